/*
 * Lays out and paints a month as a list of days, running down the page or, with coVertical, across
 * it. CountLayout derives rows, columns and list width from the options and entry texts, and the
 * base class's Relayout then works from them. Painting and picture placement both take a day's
 * position from DayPoint, so numbers, texts and pictures stay aligned. UpdateDayColor leaves its
 * result in FColors, which the following DrawText calls use, so it has to run before each day is
 * drawn.
 */
#include "calendar/calendarlistshape.h"

#include "platform/xml/xmlnode.h"

#include <algorithm>

ORV_DEFINE_SHAPE_CLASS(TdtpCalendarListShape, TdtpTextNewBaseShape)

namespace {

// The lines of an entry's text as one line, each followed by a blank.
QString JoinedLines(const QString &Opis) {
  // An empty text still yields one blank, so callers that care test Opis itself.
  QString text;
  for (const QString &line : Opis.split(QLatin1Char('\n')))
    text += line + QLatin1Char(' ');
  return text;
}

} // namespace

TdtpCalendarListShape::TdtpCalendarListShape() {
  SetPreserveAspect(false);
  FNumCols = 1;
  FNumRows = 1;
  SetFirstDayOfWeek(FirstDayOfWeekFromLocale());
  SetForceCached(false);
  SetAutoSize(true);
  FListWidth = 1.0f;
  // Virtual calls in a constructor stop at this class, so this runs the Relayout below.
  Relayout();
}

void TdtpCalendarListShape::UpdateDayColor(TBitmap32 *Target, int Year, int Month, int Day) {
  (void)Target;
  FColors = DayColorOf(FData, Year, Month, Day);
}

// A holiday takes precedence over a name day. With coHolidays off the day shows no entry at all,
// not the name day, though IsHoliday is still true.
const THoliday *TdtpCalendarListShape::ShownEntry(int Day, bool &IsHoliday) const {
  IsHoliday = false;
  if (!HasOption(coDaysImie)) return nullptr;
  const QDate date(FYear, FMonth, Day);
  if (const THoliday *h = FData.FindHoliday(date)) {
    IsHoliday = true;
    return HasOption(coHolidays) ? h : nullptr;
  }
  return FData.FindNameDay(date);
}

// Returns whether rows, columns or width differ from before, which tells UpdateDerivedChildren to
// lay out again. A 30-day month with a title has 30 columns and 4 rows when vertical, otherwise 31
// rows.
bool TdtpCalendarListShape::CountLayout() {
  const int rows = FNumRows, cols = FNumCols;
  const float width = FListWidth;
  FLeadCount = uint16_t(LeadingDays());
  const int days = DaysInMonth(FYear, FMonth), t = HasOption(coTitle) ? 1 : 0;
  if (HasOption(coVertical)) {
    FNumCols = days;
    FNumRows = t + 3;
    FListWidth = 0;
  } else {
    FNumRows = days + t;
    float widest = 0;
    for (int d = 1; d <= days; ++d) {
      double text = 1.0;
      bool holiday = false;
      const THoliday *e = HasOption(coHorizontal) ? ShownEntry(d, holiday) : nullptr;
      if (e && !e->Opis.isEmpty()) text = MeasureText(cfEvent, JoinedLines(e->Opis));
      // Three cells plus the text; days without a shown text count as 1.0 wide, so the list never
      // shrinks to the cells alone.
      widest = std::max(widest, float(3 * FCellWidth + text));
    }
    FListWidth = widest;
  }
  return rows != FNumRows || cols != FNumCols || width != FListWidth;
}

void TdtpCalendarListShape::Relayout() {
  // Rows, columns and the list width are known before the paint, which never changes them.
  CountLayout();
  AcquireGeneralFont();
  TdtpTextNewBaseShape::Relayout();
}

// The centre x and the baseline y of the day's number. With a title and no week numbers, day 3
// lies at (2.5 w, 3 h) when vertical and at (1.5 w, 5 h) otherwise.
TFloatPoint TdtpCalendarListShape::DayPoint(int Day) const {
  const float w = FCellWidth, h = FCellHeight;
  const int wk = HasOption(coWeekNumbers) ? 1 : 0, t = HasOption(coTitle) ? 1 : 0;
  if (HasOption(coVertical)) return TFloatPoint{(Day - 1 + wk) * w + w / 2, (2 + t) * h};
  return TFloatPoint{(1 + wk) * w + w / 2, (Day + t) * h};
}

// ---- painting -----------------------------------------------------------------------------

void TdtpCalendarListShape::Paint(TBitmap32 &Bitmap, TDeviceContext &Device) {
  (void)Device;
  const float w = FCellWidth, h = FCellHeight;
  const int t = HasOption(coTitle) ? 1 : 0, days = DaysInMonth(FYear, FMonth);
  if (t) PaintTitle(Bitmap, FData);

  const bool vertical = HasOption(coVertical);
  const double nameY = vertical ? FontAscent(cfDays) + t * h + h / 2 : 0;
  for (int d = 1; d <= days; ++d) {
    const QString text = NameAt(FData.DayShortName, DayOfWeekNumber(QDate(FYear, FMonth, d)) - 1);
    UpdateDayColor(&Bitmap, FYear, FMonth, d);
    const double x = (vertical ? w / 2 + (d - 1) * w : w / 2) - MeasureText(cfDays, text) / 2;
    DrawText(Bitmap, cfDays, text, x, vertical ? nameY : (d + t) * h, FColors);
  }

  FLeadCount = uint16_t(LeadingDays());
  for (int d = 1; d <= days; ++d)
    PaintDay(Bitmap, d);
}

void TdtpCalendarListShape::PaintDay(TBitmap32 &Bitmap, int Day) {
  UpdateDayColor(&Bitmap, FYear, FMonth, Day);
  const TFloatPoint p = DayPoint(Day);
  const QString number = QString::number(Day);
  DrawText(Bitmap, cfGeneral, number, p.X - MeasureText(cfGeneral, number) / 2, p.Y, FColors);

  bool holiday = false;
  const THoliday *e = ShownEntry(Day, holiday);
  if (!e) return;
  const float eh = GetFontEventHeight();
  // Only holidays have pictures; name days start their text without a gap.
  const int pictures = holiday ? PictureCount(CalendarPictureName(FYear, FMonth, Day)) : 0;
  if (HasOption(coVertical)) {
    // Each picture moves the text down by 4.5 event heights. With one picture the first line sits
    // 6 event heights below the number's baseline.
    double y = p.Y + 3 * eh * 1.5 * pictures;
    for (const QString &line : e->Opis.split(QLatin1Char('\n'))) {
      y += eh * 1.5;
      DrawText(Bitmap, cfEvent, line, p.X - MeasureText(cfEvent, line) / 2, y, FColors);
    }
  } else if (HasOption(coHorizontal)) {
    const double x = p.X + FCellWidth + eh * 1.5 * pictures;
    DrawText(Bitmap, cfEvent, JoinedLines(e->Opis), x, p.Y, FColors);
  }
}

// ---- derived children ---------------------------------------------------------------------

void TdtpCalendarListShape::UpdateDerivedChildren() {
  // Entries are filled without a setter: their texts may ask for another width.
  if (CountLayout()) {
    // CountLayout has just stored the new values, so only the remaining steps of Relayout are
    // needed. They come before the pictures, whose places depend on the cell size.
    AcquireGeneralFont();
    TdtpTextNewBaseShape::Relayout();
  }
  for (int d = 1; d <= DaysInMonth(FYear, FMonth); ++d)
    UpdatePictures(d);
}

void TdtpCalendarListShape::UpdatePictures(int Day) {
  const QString name = CalendarPictureName(FYear, FMonth, Day);
  const THoliday *holiday = FData.FindHoliday(QDate(FYear, FMonth, Day));
  // Clears pictures left from an earlier state when the day has no holiday or entries are switched
  // off.
  if (!holiday || !HasOption(coDaysImie)) HidePictures(name);
  const bool vertical = HasOption(coVertical);
  if (!holiday || !HasOption(coDaysImie) || !HasOption(coHolidays) || !(vertical || HasOption(coHorizontal))) return;

  const TFloatPoint p = DayPoint(Day);
  const float eh = GetFontEventHeight();
  // Vertical: pictures of three event heights under the number; horizontal: one event height,
  // one cell right of the number, their top 0.8 event heights above the baseline.
  const float size = vertical ? 3 * eh : eh;
  const float x = vertical ? p.X - size / 2 : p.X + FCellWidth;
  // With an event height of 2, a vertical picture is 6 high and spans p.Y + 2 to p.Y + 8, above
  // the text that starts at p.Y + 12.
  const float y = vertical ? p.Y + size / 3 : p.Y - eh + eh / 5;
  UpdateHolidayPictures(name, *holiday, TFloatRect{x, y, x + size, y + size}, vertical ? 0 : eh * 1.5f, true);
}

// ---- XML ----------------------------------------------------------------------------------

void TdtpCalendarListShape::SaveToXml(TXmlNode *Node) {
  TdtpTextNewBaseShape::SaveToXml(Node);
  if (Node) FData.SaveToXml(*Node);
}

void TdtpCalendarListShape::LoadFromXml(TXmlNode *Node) {
  TdtpTextNewBaseShape::LoadFromXml(Node);
  if (!Node) return;
  // With neither direction set, PaintDay would draw numbers but no entry texts, so such a node is
  // read as horizontal.
  if (!HasOption(coVertical) && !HasOption(coHorizontal)) SetShowOptions(GetShowOptions() | coHorizontal);
  FData.LoadFromXml(*Node);
  // The list width follows the texts just read.
  Relayout();
}
