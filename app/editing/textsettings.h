#pragma once
// TfrmTextSettings: the floating text toolbar: font, size in points, bold, italic, underline,
// colour, and the text itself ("Text"), a month list ("Month") or a year list ("Year") by the
// shape's name, and "Add Shadow". Its controls show the focused text shape as of the last
// ShowAt; each change goes to that shape in one undo step.

#include "app/editing/floatingtoolbar.h"
#include "platform/gfx/types.h"

class QComboBox;
class QDoubleSpinBox;
class QLineEdit;
class QToolButton;
class TdtpTextBaseShape;
class TRecentFontComboBox;
class TsColorSelectEx;

class TfrmTextSettings : public TFloatingToolbarForm {
public:
  static constexpr double MinPoints = 1, MaxPoints = 250;

  explicit TfrmTextSettings(TToolbarHost &Host, QWidget *Parent = nullptr);
  ~TfrmTextSettings() override;

  QToolButton *StyleButton(int Bit) const { return FStyle[Bit]; }
  QDoubleSpinBox *FontSizeBox() const { return edFontHeightPts; }
  QLineEdit *TextBox() const { return edtext; }
  QComboBox *MonthBox() const { return sComboMonth1; }
  QComboBox *YearBox() const { return sComboYear1; }

  void RefreshFromShape() override;
  // One font-style bit (0 bold, 1 italic, 2 underline) of the focused text shape.
  void SetStyleFlag(int Bit, bool On);
  // A style button's click: its grayed (off) look toggles and the bit follows.
  void StyleButtonClick(int Bit);
  // The size box's value clamped to 1 .. 250 points, shown and given to the shape.
  void ApplyFontSize();
  void FontSizeUp();
  void FontSizeDown();
  void FontNameChange(const QString &Name);
  void TextChange(const QString &Text);
  void MonthChange(int Index);
  void YearChange(const QString &Year);
  void ColorChange(TColor Color);
  // "Add Shadow": a shadow unless the shape has one, then the Effect tab.
  void sBitBtn2Click();

protected:
  bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
  QToolButton *FStyle[3];
  TRecentFontComboBox *cbbFontName;
  QDoubleSpinBox *edFontHeightPts;
  TsColorSelectEx *sColorSelect1;
  QLineEdit *edtext;
  QComboBox *sComboMonth1, *sComboYear1;

  TdtpTextBaseShape *FocusedText() const;
};
