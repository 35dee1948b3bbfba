/*
 * Weekday, week and month arithmetic on plain values, with no shared state; WeekOfYear and
 * LeadingDays build on the Sunday-first numbers of DayOfWeekNumber.
 */
#include "calendar/dateutils.h"

#include <QLocale>

int DayOfWeekNumber(const QDate &Date) { return Date.dayOfWeek() % 7 + 1; }

uint8_t DayOfWeekToByte(TDayOfWeek Day) { return uint8_t((int(Day) + 1) % 7 + 1); }

int DaysInMonth(int Year, int Month) {
  static constexpr int Days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (Month < 1 || Month > 12) return 0;
  const bool leap = (Year % 4 == 0 && Year % 100 != 0) || Year % 400 == 0;
  return Days[Month - 1] + (Month == 2 && leap ? 1 : 0);
}

int WeekOfYear(const QDate &Date) {
  const int m = (DayOfWeekNumber(Date) + 5) % 7; // 0 Monday ... 6 Sunday
  const QDate thursday = Date.addDays(3 - m);
  // 1 January 2021 is a Friday, so m is 4 and its Thursday is 31 December 2020, 365 days after
  // that year's first day: 365 / 7 + 1 gives week 53.
  return int(QDate(thursday.year(), 1, 1).daysTo(thursday) / 7 + 1);
}

TDayOfWeek FirstDayOfWeekFromLocale() { return FirstDayOfWeekFromLocale(QLocale::system()); }

TDayOfWeek FirstDayOfWeekFromLocale(const QLocale &Locale) {
  return TDayOfWeek(int(Locale.firstDayOfWeek()) - int(Qt::Monday));
}

// A 1st on Sunday (1) in a week from Monday (2) gives -1, which the added 7 turns into 6.
int LeadingDays(int Year, int Month, int FirstDayOfWeekByte) {
  // w - first when positive, else + 7; the same for a first weekday outside 1..7.
  const int d = ((DayOfWeekNumber(QDate(Year, Month, 1)) - FirstDayOfWeekByte) % 7 + 7) % 7;
  return d == 0 ? 7 : d;
}

void PrevMonth(int &Year, int &Month) {
  if (--Month < 1) {
    Month = 12;
    --Year;
  }
}

void NextMonth(int &Year, int &Month) {
  if (++Month > 12) {
    Month = 1;
    ++Year;
  }
}
