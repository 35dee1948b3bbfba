#pragma once
// Filling the calendars of a project from the calendar settings and the events database,
// and the other operations of the main window's calendar code, which the shell forwards to.

#include <cstdint>

class TCalendarHost;
class TCalendarSettings;
class TdtpDocument;
class TdtpShape;
class TEventsDatabase;

// What the calendar operations work on; none of it is owned.
struct TCalendarContext {
  TdtpDocument &Document;
  TEventsDatabase &Events;
  TCalendarSettings &Settings;
  TCalendarHost &Host;
};

// Fills every calendar directly on a page (not inside groups) and rewrites the texts named
// "Year" and "Month". Year non-zero shifts calendars and "Year" texts by Settings.YearShift;
// Month 1..12 sets every calendar's month, 13 keeps each; FirstDay 1..7 (1 Sunday). One undo
// step; the document's OnProgress is detached meanwhile and progress goes to the host.
void ApplyCalendarSettings(TCalendarContext &Context, int Year, int Month, uint8_t FirstDay);

// The document's OnShapeInsertClosed: a new calendar gets its height capped to the page, its
// name lists and its entries; every shape is repainted. Without a shape the status text is
// cleared.
void DocumentShapeInsertClosed(TCalendarContext &Context, TdtpShape *Shape);

// The names language (Settings.NamesLanguage) applied to the document: polygon texts named
// "Month" with a Tag other than 0 get the long name of month Tag + 1, and every calendar's
// name lists are refilled from the Language table.
void ApplyNamesLanguage(TCalendarContext &Context);
