#pragma once
// The elements a calendar panel edits one at a time (title, weekday names, day numbers, special
// days, week numbers, event texts, grid lines), as one table shared by the day-list and the
// month-grid panels. Each row says where the element stands in either panel's element list,
// which font set its font controls act on, which colour its colour panel sets, and what its
// show box switches. The accessors read and write an element of one calendar and of the run's
// last-used values.

#include "calendar/textnewbaseshape.h"

#include <QString>

#include <cstdint>
#include <vector>

// The calendar panel an element list belongs to.
enum class TCalendarPanelKind : uint8_t { List, Grid };

// What the colour panel sets for an element.
enum class TElementColor : uint8_t {
  None,    // nothing: the colour panel is disabled
  FontSet, // the colour of the font set ColorSet
  Day,     // the colour of the special days DayColor
  Frame,   // the colour of the grid lines
};

// What the show box switches for an element.
enum class TElementShow : uint8_t {
  None,   // no show box
  Option, // a ShowOptions bit
  Frame,  // the grid lines (FrameUseOutline)
};

struct TCalendarElement {
  // Index in each panel's element list; -1 where the panel lacks the element.
  int ListIndex, GridIndex;
  // The item texts; the day list's entry of other months' days is empty.
  const char *ListItem, *GridItem;
  // The font controls act on FontSet; nothing without a font.
  bool HasFont;
  TCalendarFontSet FontSet;
  TElementColor Color;
  TCalendarFontSet ColorSet;
  TCalendarDayColor DayColor;
  // The show box in either panel, and its ShowOptions bit.
  TElementShow ListShow, GridShow;
  uint16_t ShowBit;
  // The extra box offered with the element (the year after the month name, long weekday
  // names): its ShowOptions bit, 0 for none.
  uint16_t ExtraBit;

  int Index(TCalendarPanelKind Kind) const { return Kind == TCalendarPanelKind::List ? ListIndex : GridIndex; }
  const char *Item(TCalendarPanelKind Kind) const { return Kind == TCalendarPanelKind::List ? ListItem : GridItem; }
  TElementShow Show(TCalendarPanelKind Kind) const { return Kind == TCalendarPanelKind::List ? ListShow : GridShow; }
};

// Every element, in the grid panel's order.
const std::vector<TCalendarElement> &CalendarElements();
// The panel's element at Index of its list; nil outside it.
const TCalendarElement *CalendarElementAt(TCalendarPanelKind Kind, int Index);
// The items of the panel's element list in order.
QStringList CalendarElementItems(TCalendarPanelKind Kind);

// The element's font values of one calendar; the height in millimetres.
QString ElementFontName(const TdtpTextNewBaseShape &C, const TCalendarElement &E);
void SetElementFontName(TdtpTextNewBaseShape &C, const TCalendarElement &E, const QString &Name);
float ElementFontHeight(const TdtpTextNewBaseShape &C, const TCalendarElement &E);
// The day numbers take points through SetFontHeightPts, the other sets millimetres.
void SetElementFontHeightPts(TdtpTextNewBaseShape &C, const TCalendarElement &E, float Points);
TFontStyles ElementFontStyle(const TdtpTextNewBaseShape &C, const TCalendarElement &E);
void SetElementFontStyle(TdtpTextNewBaseShape &C, const TCalendarElement &E, TFontStyles Style);
// Black for an element without a colour.
TColor ElementColor(const TdtpTextNewBaseShape &C, const TCalendarElement &E);
void SetElementColor(TdtpTextNewBaseShape &C, const TCalendarElement &E, TColor Color);
// Whether the element's show box is ticked; false without one.
bool ElementShown(const TdtpTextNewBaseShape &C, const TCalendarElement &E, TCalendarPanelKind Kind);
void SetElementShown(TdtpTextNewBaseShape &C, const TCalendarElement &E, TCalendarPanelKind Kind, bool Shown);
// A ShowOptions bit set or cleared.
void SetShowOption(TdtpTextNewBaseShape &C, uint16_t Bit, bool On);

// The element's last-used values in the panel's run values (ListCalendarDefaults or
// GridCalendarDefaults): the font name, the height (points for the day numbers, millimetres
// for the others; both event heights of the day list) and the colour. An element without a
// font or a colour leaves the values alone.
void RememberElementFontName(TCalendarPanelKind Kind, const TCalendarElement &E, const QString &Name);
void RememberElementFontHeightPts(TCalendarPanelKind Kind, const TCalendarElement &E, float Points);
void RememberElementColor(TCalendarPanelKind Kind, const TCalendarElement &E, TColor Color);
