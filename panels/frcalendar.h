#pragma once
// The calendar panels: TfrCalendarShape edits day lists, TfrCalendarShapesQ month grids. Both
// show one element of the calendar at a time (chosen in sCombopola1, see calendarelements.h)
// and act with its font, size, style, colour and show boxes on that element of every edited
// calendar; the month and year lists set the shown date, the alignment buttons the anchoring.
// Every change is one undo step and becomes the element's last-used value, which new calendars
// start from. The grid panel also takes over the values of every grid calendar it shows.

#include "panels/calendarelements.h"
#include "panels/frshape.h"

#include <QDate>

#include <functional>

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QToolButton;
class TRecentFontComboBox;
class TsColorPanel;

class TfrCalendarBase : public TfrShape {
public:
  // Typing group of edFontHeightPts.
  static constexpr int HeightTypingGroup = 2;
  // Entry of sCombopola1 a refill selects when none is.
  static constexpr int DefaultElement = 2;

  ~TfrCalendarBase() override;

  TCalendarPanelKind Kind() const { return FKind; }
  // The element sCombopola1 selects; nil while none is.
  const TCalendarElement *CurrentElement() const;
  bool HeightTyping() const { return FBinding->Typing(HeightTypingGroup); }

  // The year list runs from this year - 10 to this year + 100; set before the first refill.
  std::function<QDate()> Today = [] { return QDate::currentDate(); };

  // The handlers, as the controls call them.
  void sCombopola1Change();
  void cbbFontNameChange();
  void StyleClick(QToolButton *Button, TFontStyles Bit);
  void sBitcenterClick(int Alignment);
  void sColorPanel1Change();
  void ShowBoxClick(QCheckBox *Box);
  void sComboMonth1Change();
  void sComboYear1Change();

  QComboBox *sCombopola1 = nullptr;
  QLabel *Label7 = nullptr;
  TRecentFontComboBox *cbbFontName = nullptr;
  TsDecimalSpinEdit *edFontHeightPts = nullptr;
  QToolButton *sBitBold = nullptr, *sBitItal = nullptr, *sBitUnder = nullptr, *sBitstrike = nullptr;
  QToolButton *sBitleft = nullptr, *sBitcenter = nullptr, *sBitright = nullptr;
  QButtonGroup *AlignmentButtons = nullptr;
  TsColorPanel *sColorPanel1 = nullptr;
  QLabel *lblMonth = nullptr, *lblYear = nullptr;
  QComboBox *sComboMonth1 = nullptr, *sComboYear1 = nullptr;
  QCheckBox *scheckvisible1 = nullptr, *sCheckyear1 = nullptr, *schecklong1 = nullptr;

protected:
  TfrCalendarBase(TPanelServices &Services, TCalendarPanelKind Kind, const TShapeClassInfo &CalendarClass,
                  const QString &Section, QWidget *Parent);
  void UpdateControls() override;
  // The panel's title for the focused calendar.
  virtual QString Title(const TdtpTextNewBaseShape &Focused) = 0;
  // Run in the refill before the controls are filled, when the focused shape is a calendar.
  virtual void Capture(const TdtpTextNewBaseShape &) {}
  // Whether the list selection fills the element's font, size, style and colour controls too
  // (else only its boxes follow until the next refill).
  virtual bool FillOnElementChange() const = 0;
  // The edited shapes of the panel's calendar class, the focused one first.
  std::vector<TdtpTextNewBaseShape *> Calendars() const;
  // The focused shape when it is of the panel's class.
  TdtpTextNewBaseShape *FocusedCalendar() const;

private:
  QToolButton *AddToggle(const QString &Name, const QString &Text);
  QCheckBox *AddBox(const QString &Name, const QString &Text);
  void FillElement(const TdtpTextNewBaseShape &Focused);
  void ShowBoxes(const TdtpTextNewBaseShape &Focused);
  void FillDate(const TdtpTextNewBaseShape &Focused);
  // The bit a show box switches for the current element; 0 for the element's own box.
  uint16_t ExtraBitOf(const QCheckBox *Box) const;
  void SelectDefaultElement();

  TCalendarPanelKind FKind;
  const TShapeClassInfo &FClass;
  int FHeightRow = -1;
};

class TfrCalendarShape : public TfrCalendarBase {
public:
  explicit TfrCalendarShape(TPanelServices &Services, QWidget *Parent = nullptr);

protected:
  QString Title(const TdtpTextNewBaseShape &Focused) override;
  bool FillOnElementChange() const override { return false; }
};

class TfrCalendarShapesQ : public TfrCalendarBase {
public:
  explicit TfrCalendarShapesQ(TPanelServices &Services, QWidget *Parent = nullptr);

protected:
  QString Title(const TdtpTextNewBaseShape &Focused) override;
  void Capture(const TdtpTextNewBaseShape &Focused) override;
  bool FillOnElementChange() const override { return true; }
};
