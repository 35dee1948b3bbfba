#pragma once
// TdtpCalendarShape: the month grid. One month as a table of weeks: an optional title row,
// the weekday names, the days in seven columns from the first weekday, an optional column of
// ISO week numbers, optional days of the neighbouring months, a colour per day, the holiday
// and name-day texts under the numbers, a picture per holiday that names one, and the grid
// lines. Texts are drawn into the render bitmap; grid lines ("row_<i>", "col_<j>") and
// pictures (named by CalendarPictureName) are child shapes derived from the layout.

#include "calendar/textnewbaseshape.h"

#include <functional>

class TdtpCalendarShape;

// Opens the calendar editor for a month grid that is edited; the calendar dialogs register it.
using TCalendarEditorOpener = std::function<void(TdtpCalendarShape &)>;
// Replaces the opener; an empty one makes editing a grid the base's (no editor).
void SetCalendarEditorOpener(TCalendarEditorOpener Opener);

class TdtpCalendarShape : public TdtpTextNewBaseShape {
  ORV_SHAPE_CLASS(TdtpCalendarShape)
public:
  TdtpCalendarShape();

  // Also Changed.
  void SetFirstDayOfWeek(TDayOfWeek Value) override;

  // The colour of the day being drawn becomes the day's colour (the target is not used).
  virtual void UpdateDayColor(TBitmap32 *Target, int Year, int Month, int Day);
  TColor CurrentDayColor() const { return FDayColor; }

  // Shift of every day number, and of every holiday and name-day text line, mm. Not recorded;
  // a change repaints and reports.
  TFloatPoint OffsetDay() const { return FOffsetDay; }
  void SetOffsetDay(TFloatPoint Value);
  TFloatPoint OffsetHol() const { return FOffsetHol; }
  void SetOffsetHol(TFloatPoint Value);

  // The week rows of the shown month (from the lead and the days).
  int WeekRows() const;

  // Counts the rows for the shown month, takes the general font, then the base's relayout.
  void Relayout() override;
  // With an OnEdit handler, or without a registered opener, the base's; else the calendar
  // editor, after which the document's edit ends and its mouse gesture is released.
  void BeginEdit() override;
  // Title, weekday names, days with their texts, week numbers.
  void Paint(TBitmap32 &Bitmap, TDeviceContext &Device) override;
  // The base values, the calendar data, then "OffsetDayX", "OffsetDayY", "OffsetHolX",
  // "OffsetHolY".
  void SaveToXml(TXmlNode *Node) override;
  void LoadFromXml(TXmlNode *Node) override;

protected:
  // Pictures of the shown cells and the grid lines.
  void UpdateDerivedChildren() override;

private:
  // One day cell: its centre and its date.
  struct TCell {
    float X, Y;
    int Year, Month, Day;
  };
  // The cells the grid draws, in reading order (days of other months only with Trailing).
  std::vector<TCell> Cells() const;
  bool HasTexts() const { return HasOption(coDaysImie) || HasOption(coHolidays); }
  void PaintDay(TBitmap32 &Bitmap, const TCell &Cell);
  void UpdatePictures(const TCell &Cell);
  void UpdateGridLines();
  void SetGridLine(const QString &Name, const TFloatRect &Box, float LineWidth);

  TColor FDayColor{0};
  TFloatPoint FOffsetDay{0, 0};
  TFloatPoint FOffsetHol{0, 0};
};
