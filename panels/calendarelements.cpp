/*
 * Maps the elements of a calendar panel to the fonts, colours and show switches behind them. A
 * panel turns a list index into a row of one constant table, then hands that row to the accessors,
 * which choose the calendar's getter or setter from the row's fields. The Remember functions use
 * the same fields to pick a cell in the list's or grid's shared defaults, so later changes there
 * are seen by whoever reads those defaults.
 */
#include "panels/calendarelements.h"

#include "panels/shapedefaults.h"

#include <QStringList>

namespace {

using K = TElementShow;
// Fillers for columns a row does not use. They are also real values, so HasFont and Color must be
// tested before FontSet, ColorSet or DayColor is read.
constexpr TCalendarFontSet NoSet = cfGeneral;
constexpr TCalendarDayColor NoDay = cdSunday;

// Rows stand in grid order, and the first two numbers place them in each panel. The day list swaps
// two of them: event texts are 6 there and 8 in the grid, other months' days 7 in both, and week
// numbers and frame are absent. A show bit may be filled in for a panel without the box, as for
// holidays in the day list, so the show kind decides and not the bit.
const std::vector<TCalendarElement> Elements = {
    {0, 0, "Month", "Month", true, cfMonth, TElementColor::FontSet, cfMonth, NoDay, K::Option, K::Option, coTitle, coYear},
    {1, 1, "Days Name", "Days Name", true, cfDays, TElementColor::FontSet, cfDays, NoDay, K::None, K::None, 0,
     coLongName},
    {2, 2, "Normal Days", "Normal Days", true, cfGeneral, TElementColor::FontSet, cfGeneral, NoDay, K::None, K::None, 0,
     0},
    {3, 3, "Sundays", "Sundays", false, NoSet, TElementColor::Day, NoSet, cdSunday, K::None, K::None, 0, 0},
    {4, 4, "Saturdays", "Saturdays", false, NoSet, TElementColor::Day, NoSet, cdSaturday, K::Option, K::Option,
     coSaturdays, 0},
    {5, 5, "Holidays", "Holidays", false, NoSet, TElementColor::Day, NoSet, cdHoliday, K::None, K::Option, coHolidays,
     0},
    {-1, 6, "Weekdays", "Weekdays", true, cfWeeks, TElementColor::FontSet, cfWeeks, NoDay, K::None, K::Option,
     coWeekNumbers, 0},
    {7, 7, "", "Prev/Next month days", false, NoSet, TElementColor::Day, NoSet, cdOther, K::Option, K::Option,
     coTrailing, 0},
    {6, 8, "Event Description", "Event Description", true, cfEvent, TElementColor::None, NoSet, NoDay, K::Option,
     K::Option, coDaysImie, 0},
    {-1, 9, "Frame", "Frame", false, NoSet, TElementColor::Frame, NoSet, NoDay, K::None, K::Frame, 0, 0},
};

// Returns a reference to the shared values, so writes through it last beyond the call. Fields that
// belong to one panel only are reached through that panel's own function instead.
TCalendarFontDefaults &Defaults(TCalendarPanelKind Kind) {
  if (Kind == TCalendarPanelKind::List) return ListCalendarDefaults();
  return GridCalendarDefaults();
}

// Gives the address of the field so that one caller can write whichever name the set selects.
// RememberElementFontName dereferences it unchecked, so a new font set used by a row with a font
// needs a case here.
QString *DefaultName(TCalendarFontDefaults &D, TCalendarFontSet Set) {
  switch (Set) {
  case cfGeneral:
    return &D.FontName;
  case cfMonth:
    return &D.FontMonthName;
  case cfDays:
    return &D.FontDaysName;
  case cfWeeks:
    return &D.FontWeeksName;
  case cfEvent:
    return &D.FontEventName;
  }
  return nullptr;
}

// Millimetres; the day numbers' height is kept in points apart.
float *DefaultHeight(TCalendarFontDefaults &D, TCalendarFontSet Set) {
  switch (Set) {
  case cfGeneral:
    return nullptr;
  case cfMonth:
    return &D.FontMonthHeight;
  case cfDays:
    return &D.FontDaysHeight;
  case cfWeeks:
    return &D.FontWeeksHeight;
  case cfEvent:
    return &D.FontEventHeight;
  }
  return nullptr;
}

// Null means there is no colour cell to write: for the event set, for the frame, whose colour only
// the grid keeps, and for elements without a colour. Callers must test for it.
TColor *DefaultColor(TCalendarFontDefaults &D, const TCalendarElement &E) {
  if (E.Color == TElementColor::FontSet) {
    switch (E.ColorSet) {
    case cfGeneral:
      return &D.FontColor;
    case cfMonth:
      return &D.FontMonthColor;
    case cfDays:
      return &D.FontDaysColor;
    case cfWeeks:
      return &D.FontWeeksColor;
    case cfEvent:
      return nullptr;
    }
  } else if (E.Color == TElementColor::Day) {
    switch (E.DayColor) {
    case cdSunday:
      return &D.FontSunColor;
    case cdSaturday:
      return &D.FontSatColor;
    case cdOther:
      return &D.FontOthColor;
    case cdHoliday:
      return &D.FontHolColor;
    }
  }
  return nullptr;
}

} // namespace

const std::vector<TCalendarElement> &CalendarElements() { return Elements; }

const TCalendarElement *CalendarElementAt(TCalendarPanelKind Kind, int Index) {
  // The Index >= 0 test matters because absent elements carry -1: without it, asking the day list
  // for -1 would return the week numbers row.
  for (const TCalendarElement &E : Elements)
    if (Index >= 0 && E.Index(Kind) == Index) return &E;
  return nullptr;
}

QStringList CalendarElementItems(TCalendarPanelKind Kind) {
  QStringList Items;
  // Stops at the first index without a row, so each panel's indexes must run from 0 without gaps
  // or the items after a gap are lost. The day list gives eight items, 0 to 7, and the grid ten.
  for (int i = 0; const TCalendarElement *E = CalendarElementAt(Kind, i); ++i)
    Items << QString::fromLatin1(E->Item(Kind));
  return Items;
}

QString ElementFontName(const TdtpTextNewBaseShape &C, const TCalendarElement &E) {
  return E.HasFont ? C.GetFontSetName(E.FontSet) : QString();
}

void SetElementFontName(TdtpTextNewBaseShape &C, const TCalendarElement &E, const QString &Name) {
  if (E.HasFont) C.SetFontSetName(E.FontSet, Name);
}

float ElementFontHeight(const TdtpTextNewBaseShape &C, const TCalendarElement &E) {
  return E.HasFont ? C.GetFontSetHeight(E.FontSet) : 0;
}

void SetElementFontHeightPts(TdtpTextNewBaseShape &C, const TCalendarElement &E, float Points) {
  if (!E.HasFont) return;
  // Points go straight to the day numbers' own setter; every other set is converted first, because
  // GetFontSetHeight and SetFontSetHeight work in millimetres.
  if (E.FontSet == cfGeneral)
    C.SetFontHeightPts(Points);
  else
    C.SetFontSetHeight(E.FontSet, PointsToMm(Points));
}

TFontStyles ElementFontStyle(const TdtpTextNewBaseShape &C, const TCalendarElement &E) {
  return E.HasFont ? C.GetFontSetStyle(E.FontSet) : TFontStyles(0);
}

void SetElementFontStyle(TdtpTextNewBaseShape &C, const TCalendarElement &E, TFontStyles Style) {
  if (E.HasFont) C.SetFontSetStyle(E.FontSet, Style);
}

TColor ElementColor(const TdtpTextNewBaseShape &C, const TCalendarElement &E) {
  switch (E.Color) {
  case TElementColor::FontSet:
    return C.GetFontSetColor(E.ColorSet);
  case TElementColor::Day:
    return C.GetDayColor(E.DayColor);
  case TElementColor::Frame:
    return C.FrameOutlineColor();
  case TElementColor::None:
    break;
  }
  return TColor(0);
}

void SetElementColor(TdtpTextNewBaseShape &C, const TCalendarElement &E, TColor Color) {
  switch (E.Color) {
  case TElementColor::FontSet:
    C.SetFontSetColor(E.ColorSet, Color);
    break;
  case TElementColor::Day:
    C.SetDayColor(E.DayColor, Color);
    break;
  case TElementColor::Frame:
    C.SetFrameOutlineColor(Color);
    break;
  case TElementColor::None:
    break;
  }
}

bool ElementShown(const TdtpTextNewBaseShape &C, const TCalendarElement &E, TCalendarPanelKind Kind) {
  switch (E.Show(Kind)) {
  case TElementShow::Option:
    // Any non-zero result of the mask counts as shown.
    return C.GetShowOptions() & E.ShowBit;
  case TElementShow::Frame:
    return C.FrameUseOutline();
  case TElementShow::None:
    break;
  }
  return false;
}

void SetElementShown(TdtpTextNewBaseShape &C, const TCalendarElement &E, TCalendarPanelKind Kind, bool Shown) {
  switch (E.Show(Kind)) {
  case TElementShow::Option:
    SetShowOption(C, E.ShowBit, Shown);
    break;
  case TElementShow::Frame:
    C.SetFrameUseOutline(Shown);
    break;
  case TElementShow::None:
    break;
  }
}

void SetShowOption(TdtpTextNewBaseShape &C, uint16_t Bit, bool On) {
  const uint16_t Old = C.GetShowOptions();
  // The other bits are kept. With options 5 and bit 4, clearing gives 1 and setting leaves 5. The
  // complement is computed as an int, so the cast brings it back to 16 bits.
  C.SetShowOptions(On ? uint16_t(Old | Bit) : uint16_t(Old & ~Bit));
}

void RememberElementFontName(TCalendarPanelKind Kind, const TCalendarElement &E, const QString &Name) {
  if (E.HasFont) *DefaultName(Defaults(Kind), E.FontSet) = Name;
}

void RememberElementFontHeightPts(TCalendarPanelKind Kind, const TCalendarElement &E, float Points) {
  if (!E.HasFont) return;
  TCalendarFontDefaults &D = Defaults(Kind);
  // The day numbers must leave here: DefaultHeight returns null for them, and the assignment below
  // dereferences its result unchecked.
  if (E.FontSet == cfGeneral) {
    D.FontHeightPts = Points;
    return;
  }
  *DefaultHeight(D, E.FontSet) = PointsToMm(Points);
  // The day list keeps a second event height beside the common one; both are written so that they
  // stay equal after an edit.
  if (Kind == TCalendarPanelKind::List && E.FontSet == cfEvent) ListCalendarDefaults().FontEventHeightH = PointsToMm(Points);
}

void RememberElementColor(TCalendarPanelKind Kind, const TCalendarElement &E, TColor Color) {
  if (E.Color == TElementColor::Frame) {
    // Only the grid's defaults have a frame colour; for the day list the call changes nothing.
    if (Kind == TCalendarPanelKind::Grid) GridCalendarDefaults().FrameOutlineColor = Color;
    return;
  }
  if (TColor *Cell = DefaultColor(Defaults(Kind), E)) *Cell = Color;
}
