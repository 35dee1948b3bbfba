#pragma once
// TfrmEditCalendar: the modal "Calendar Editor" of a month grid. It shows one cell of the
// calendar as a small document with a frame "kwadrat", a day-number sample "day" and a
// holiday-text sample "holiday"; moving the samples sets where the calendar draws day numbers
// and holiday texts in every cell, resizing "day" sets the day-number font height, and the
// frame controls set the grid frame. It also edits the calendar's own holiday and name-day
// entries date by date; those edits take effect at once, whatever button closes the dialog.

#include "calendar/calendarfill.h"
#include "platform/gfx/types.h"

#include <QDate>
#include <QDialog>

#include <memory>

class QCalendarWidget;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QPlainTextEdit;
class QRadioButton;
class TdtpCalendarShape;
class TdtpPolygonMemo;
class TdtpPolygonText;
class TdtpRectangleShape;
class TsColorSelectEx;

class TfrmEditCalendar : public QDialog {
public:
  // Edits Calendar, which must outlive the dialog.
  TfrmEditCalendar(TCalendarContext Context, TdtpCalendarShape &Calendar, QWidget *Parent = nullptr);
  ~TfrmEditCalendar() override;

  // What OK does, as one undo step of the main document: the offsets, the day font height
  // and the frame into this calendar (and its month and year), or with "Use to all
  // calendars" into every month grid on a page (months and years kept).
  void ApplyOk();

  // Writes the memo, the check box and Picture (a path, "none" to remove, empty to keep)
  // into the calendar's entry for the chosen date.
  void UpdateHoliday(const QString &Picture);

  // The handlers.
  void DateChanged();
  void CollectionChanged();
  void ChoosePicture();
  void RemovePicture();

  QDate Date() const;
  void SetDate(const QDate &Date);
  TdtpDocument &Editor() const { return *FEditor; }
  TdtpRectangleShape *Frame() const { return FFrame; }
  TdtpPolygonText *DaySample() const { return FDay; }
  TdtpPolygonMemo *HolidaySample() const { return FHoliday; }

protected:
  void showEvent(QShowEvent *Event) override;
  bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
  void BuildCell();
  bool NameDays() const;
  void ApplyTo(TdtpCalendarShape &Target, TFloatPoint OffsetDay, TFloatPoint OffsetHol, float FontHeight);
  void ShowPicture(const QString &Plik);

  TCalendarContext FContext;
  TdtpCalendarShape &FCalendar;
  std::unique_ptr<TdtpDocument> FEditor;
  TdtpRectangleShape *FFrame = nullptr;
  TdtpPolygonText *FDay = nullptr;
  TdtpPolygonMemo *FHoliday = nullptr;
  float FDayW0 = 0, FDayH0 = 0, FHolW0 = 0;
  bool FFitting = false;
  TFloatPoint FBaseDay, FBaseHol;

  QCalendarWidget *FMonthCalendar;
  QLabel *FDateLabel, *FPicture, *FRemovePicture;
  QComboBox *FMonth, *FYear, *FOutlineStyle;
  QRadioButton *FHolidays, *FNameDays;
  QPlainTextEdit *FOpis;
  QCheckBox *FCheckYear, *FUseOutline, *FUseForAll;
  QDoubleSpinBox *FBorderSize;
  TsColorSelectEx *FColor;
};

// The month grid's editor opener: builds the dialog, shows it modally and on OK applies it.
void OpenCalendarEditor(TCalendarContext &Context, TdtpCalendarShape &Calendar);
