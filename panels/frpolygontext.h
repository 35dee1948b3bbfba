#pragma once
// The outline-text panels. TfrPolygonText: the one-line text with the insert-symbol dialog,
// and the content kind, which is the shape's name: "Text", "Month" (the month's index in the
// Tag) or "Year". TfrCurvedText adds the curve angle and the perspective switch, TfrWavyText
// the two waves, each value an edit with arrows holding 0..100.

#include "panels/frtextbaseshape.h"

#include <QDate>
#include <QWidget>

#include <functional>
#include <memory>

class QComboBox;
class QLabel;
class QRadioButton;
class QSlider;
class TdtpPolygonText;
class TdtpWavyText;
class TmxSymbolDialog;
class TWaveTransform;

class TfrPolygonText : public TfrTextBaseShape {
public:
  explicit TfrPolygonText(TPanelServices &Services, QWidget *Parent = nullptr);
  ~TfrPolygonText() override;

  // The years offered run from ten before to a hundred after Today's year.
  std::function<QDate()> Today = [] { return QDate::currentDate(); };

  // Every outline text takes the kind as its name; a month or year text then takes the
  // month or year the list shows. One undo step.
  void SetKind(const QString &Kind);
  // The focused outline text takes the chosen month (its index as Tag) or year.
  void sComboMonth1Change();
  void sComboYear1Change();
  // Opens the insert-symbol dialog on the focused text's font.
  void symbolbuttonClick();
  // Appends the character of a Windows-1252 code to the text box, which applies it.
  void mxSymbolDlg1InsertSymbol(int Code);
  // Nil until the symbol button was clicked once.
  TmxSymbolDialog *SymbolDialog() const { return FSymbolDialog.get(); }

  QRadioButton *sText1 = nullptr, *sMonth1 = nullptr, *sYear1 = nullptr;
  QLineEdit *edText = nullptr;
  QToolButton *symbolbutton = nullptr;
  QComboBox *sComboMonth1 = nullptr, *sComboYear1 = nullptr;

protected:
  void UpdateControls() override;
  // The title for one shape and for several.
  void SetTitle(const QString &Action);
  // A column of this panel's own controls below the text rows (the derived panels fill it).
  QWidget *ExtraBox = nullptr;

private:
  void FillMonths();
  void FillYears();
  // The focused shape when it is an outline text.
  TdtpPolygonText *FirstOutlineText() const;
  void edTextChange();

  std::unique_ptr<TmxSymbolDialog> FSymbolDialog;
  QLabel *FMonthLabel = nullptr, *FYearLabel = nullptr;
};

class TfrCurvedText : public TfrPolygonText {
public:
  // Typing group of the curve angle edit.
  static constexpr int CurveTyping = 3;

  explicit TfrCurvedText(TPanelServices &Services, QWidget *Parent = nullptr);

  QSlider *sTrackBar1 = nullptr;
  TsDecimalSpinEdit *sDecimalSpinEdit11 = nullptr;
  QCheckBox *chbPerspective = nullptr;

protected:
  void UpdateControls() override;
};

// The arrows of a wave edit: a position 0..100 written into the edit it is attached to.
class TsUpDown : public QWidget {
public:
  explicit TsUpDown(QWidget *Parent = nullptr);

  int Position() const { return FPosition; }
  // Clamped into 0..100; written into the attached edit.
  void SetPosition(int Value);
  // Nil detaches.
  void SetAssociate(QLineEdit *Edit);
  QLineEdit *Associate() const { return FAssociate; }
  // One step up or down from the position the edit shows, as a click on an arrow.
  void Step(int Delta);

  QToolButton *Up = nullptr, *Down = nullptr;
  // The mouse released on an arrow.
  std::function<void()> OnMouseUp;

private:
  QLineEdit *FAssociate = nullptr;
  int FPosition = 0;
};

class TfrWavyText : public TfrPolygonText {
public:
  explicit TfrWavyText(TPanelServices &Services, QWidget *Parent = nullptr);

  // The edit's text applies to every wavy text; text that is not a number is refused and
  // the shown value comes back. Empty text applies nothing when Leaving.
  void ApplyWaveEdit(QLineEdit *Edit, bool Leaving);

  QLineEdit *edXLen = nullptr, *edXAmp = nullptr, *edXOfs = nullptr;
  QLineEdit *edYLen = nullptr, *edYAmp = nullptr, *edYOfs = nullptr;
  TsUpDown *sUpDown3 = nullptr, *sUpDown4 = nullptr, *sUpDown7 = nullptr;
  TsUpDown *sUpDown5 = nullptr, *sUpDown6 = nullptr, *sUpDown8 = nullptr;

protected:
  void UpdateControls() override;
  bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
  struct TWaveRow {
    QLineEdit *Edit;
    TsUpDown *Arrows;
    bool X;     // WaveX, else WaveY
    int Value;  // 0 wave length, 1 amplitude, 2 shift
  };
  const TWaveRow *RowOf(const QObject *Edit) const;
  static float WaveValue(TdtpWavyText &Shape, const TWaveRow &Row);
  static void SetWaveValue(TdtpWavyText &Shape, const TWaveRow &Row, float Value);
  void ShowWave(const TWaveRow &Row);

  std::vector<TWaveRow> FRows;
};

class TPanelFactory;
// Registers the outline-text panels by class name.
void RegisterOutlineTextPanels(TPanelFactory &Factory, TPanelServices &Services);
