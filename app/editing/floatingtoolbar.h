#pragma once
// TFloatingToolbarForm: the base of the two borderless toolbars that float above the page next
// to the focused shape. ShowAt fades it in from alpha 55 to 255, DimAt fades it out to 55
// (it stays on screen and works); each tick moves the alpha by 10. Every change a toolbar
// makes to the shape runs inside one TShapeChange, so one click is one undo step. A toolbar is
// a tool window of its parent (the main window): it stays above that window only, and hides
// when a modal dialog other than its own blocks it.

#include "app/editing/documentevents.h"

#include <QDate>
#include <QLocale>
#include <QWidget>

class QComboBox;
class QLayout;
class QTimer;
class QToolButton;
class TdtpDocument;
class TdtpEffect;
class TdtpEffectShape;
struct TEffectClassInfo;

// A button of a toolbar with its objectName, text and hint, added to Layout.
QToolButton *ToolbarButton(QWidget *Parent, QLayout *Layout, const char *Name, const QString &Text, const QString &Hint);
// The shape's effect of that class; when it has none, a new enabled one placed just before a
// trailing CMYK effect, else at the end.
TdtpEffect *EnsureEffectBeforeCmyk(TdtpEffectShape &Shape, const TEffectClassInfo &EffectClass);

// What the toolbars ask of the main window; tests hand in a fake.
class TToolbarHost {
public:
  virtual ~TToolbarHost() = default;
  virtual TdtpDocument &Document() = 0;
  // The locale of the user-interface language and today's date.
  virtual QLocale UIFormatSettings() = 0;
  virtual QDate Today() { return QDate::currentDate(); }
  // The file of the recent fonts; empty keeps them in memory.
  virtual QString RecentFontsFile() { return {}; }
  // The edit panel's Effect tab, then its panels refreshed; the panels refreshed alone.
  virtual void ShowEffectTab() {}
  virtual void ShowShapeEditor() {}
  // The picture open dialog (without the video entry) in Folder; empty when cancelled.
  virtual QString ChoosePicture(const QString &Folder) = 0;
  virtual QString FramesFolder() { return {}; }
  virtual QString MasksFolder() { return {}; }
  virtual int ResampleDivisor() { return 1; }
  // The effect list as the Effects menu has it, and the choice of its entry Index.
  virtual void FillEffects(QComboBox *List) { (void)List; }
  virtual void SelectEffect(int Index) { (void)Index; }
};

class TFloatingToolbarForm : public QWidget, public TFloatingToolbar {
public:
  static constexpr int MinAlpha = 55, MaxAlpha = 255;
  // The fade timer's tick (a 1 ms timer fires about every 15 ms on the system it comes from).
  static constexpr int FadeTickMs = 15;

  explicit TFloatingToolbarForm(TToolbarHost &Host, QWidget *Parent = nullptr);
  ~TFloatingToolbarForm() override;

  void ShowAt(QPoint Point) override;
  void DimAt(QPoint Point) override;
  bool Showing() const override { return isVisible(); }
  void HideToolbar() override { hide(); }
  // Before its first showing a window has no size of its own yet: its layout's says it.
  int ToolbarHeight() const override { return testAttribute(Qt::WA_Resized) || isVisible() ? height() : sizeHint().height(); }
  int ToolbarWidth() const override { return testAttribute(Qt::WA_Resized) || isVisible() ? width() : sizeHint().width(); }

  int Alpha() const { return FAlpha; }
  bool Dimming() const { return FDimming; }
  QTimer *FadeTimer() const { return fadeTimer; }
  // One step of the fade.
  void fadeTimerTimer();

  // The change bracket: an undo group and an update bracket around the change, unless the
  // toolbar is refilling its controls or the current page holds fewer than two shapes (each
  // setter then records its own step).
  class TShapeChange {
  public:
    explicit TShapeChange(TFloatingToolbarForm &Toolbar);
    ~TShapeChange();
    TShapeChange(const TShapeChange &) = delete;
    TShapeChange &operator=(const TShapeChange &) = delete;

  private:
    TdtpDocument &FDocument;
    bool FOpen;
  };

protected:
  bool event(QEvent *Event) override;

  TToolbarHost &FHost;
  // Set while the controls are filled from the shape: no handler changes it then.
  bool FRefreshing = false;
  // The text toolbar fills its controls from the focused shape.
  virtual void RefreshFromShape() {}
  void SetAlpha(int Value);

private:
  QTimer *fadeTimer;
  bool FDimming = false;
  int FAlpha = MaxAlpha;
};
