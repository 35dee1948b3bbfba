#pragma once
// Calendar dates: the value types of days, months, years and weekdays, and the helpers the
// calendar layouts use. Weekday numbers are 1..7 with 1 Sunday, 2 Monday ... 7 Saturday;
// TDayOfWeek counts from Monday.

#include <QDate>

#include <cstdint>

class QLocale;

using TDay = uint8_t;    // 1..31
using TMonth = uint8_t;  // 1..12
using TYear = uint16_t;  // 2000..2200 in the shipped holiday sets

// The years the calendar editor offers, those of the shipped holiday sets.
constexpr int FirstEditorYear = 2000;
constexpr int LastEditorYear = 2200;

enum TDayOfWeek : uint8_t { dwMonday, dwTuesday, dwWednesday, dwThursday, dwFriday, dwSaturday, dwSunday };

// 1 Sunday .. 7 Saturday.
int DayOfWeekNumber(const QDate &Date);
// The weekday number of a first weekday: dwMonday 2 ... dwSaturday 7, dwSunday 1.
uint8_t DayOfWeekToByte(TDayOfWeek Day);

// 28..31; February has 29 days in years divisible by 4 and not by 100, or by 400. 0 for a
// month outside 1..12.
int DaysInMonth(int Year, int Month);
// The ISO 8601 week number (1..53): weeks run Monday to Sunday and belong to the year of their
// Thursday.
int WeekOfYear(const QDate &Date);
// The first day of the week of the user's locale (or of the given one).
TDayOfWeek FirstDayOfWeekFromLocale();
TDayOfWeek FirstDayOfWeekFromLocale(const QLocale &Locale);
// 1..7: the cells before the 1st of the month in a week that begins on FirstDayOfWeekByte
// (7 when the month begins on that weekday).
int LeadingDays(int Year, int Month, int FirstDayOfWeekByte);
void PrevMonth(int &Year, int &Month);
void NextMonth(int &Year, int &Month);
