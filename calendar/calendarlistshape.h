#pragma once
// TdtpCalendarListShape: the day list. The days of one month as a list in one of two forms:
// Horizontal, one row per day (weekday name, number, then the day's text running right), or
// Vertical, one column per day (weekday name, number under it, texts under the number); an
// optional title row. Days are coloured as in the month grid; a holiday may bring a picture,
// a child picture shape named by CalendarPictureName. No grid lines, week numbers or days of
// other months.

#include "calendar/textnewbaseshape.h"

class TdtpCalendarListShape : public TdtpTextNewBaseShape {
  ORV_SHAPE_CLASS(TdtpCalendarListShape)
public:
  // A new list has neither direction; the commands that insert one set Vertical or Horizontal.
  TdtpCalendarListShape();

  // The colour of the day being drawn; SetColors only stores it.
  TColor Colors() const { return FColors; }
  void SetColors(TColor Value) { FColors = Value; }
  // Colors becomes the day's colour, by the month grid's rule (the target is not used).
  virtual void UpdateDayColor(TBitmap32 *Target, int Year, int Month, int Day);

  // Counts rows and columns and measures the event texts for ListWidth, takes the general
  // font, then the base's relayout.
  void Relayout() override;
  // Title, weekday names, days with their texts.
  void Paint(TBitmap32 &Bitmap, TDeviceContext &Device) override;
  // The base values, then the calendar data.
  void SaveToXml(TXmlNode *Node) override;
  // A list without a direction becomes Horizontal (through SetShowOptions).
  void LoadFromXml(TXmlNode *Node) override;

protected:
  // A layout that the entries filled since outgrew, then the holiday pictures of the days.
  void UpdateDerivedChildren() override;

private:
  // NumRows, NumCols and ListWidth for the shown month, the options and the entries' texts;
  // true when one of them changed.
  bool CountLayout();
  // Where day Day's number stands, centred with its baseline on the point.
  TFloatPoint DayPoint(int Day) const;
  // The entry whose text a day shows in the horizontal form, nil for none, and whether it is
  // a holiday.
  const THoliday *ShownEntry(int Day, bool &IsHoliday) const;
  void PaintDay(TBitmap32 &Bitmap, int Day);
  void UpdatePictures(int Day);

  TColor FColors{0};
};
