// Month lengths, ISO weeks, first weekdays of locales, leading cells and month steps.

#include "calendar/dateutils.h"

#include <QLocale>
#include <gtest/gtest.h>

TEST(DateUtils, DaysInMonthAndIsoWeeks) {
  struct {
    int Year, Month, Days;
  } months[] = {{2024, 2, 29}, {1900, 2, 28}, {2000, 2, 29}, {2023, 2, 28}, {2023, 4, 30},
                {2023, 1, 31}, {2023, 12, 31}, {2023, 0, 0}, {2023, 13, 0}};
  for (const auto &m : months)
    EXPECT_EQ(DaysInMonth(m.Year, m.Month), m.Days) << m.Year << "-" << m.Month;

  struct {
    QDate Date;
    int Week;
  } weeks[] = {{QDate(2021, 1, 1), 53},   {QDate(2021, 1, 4), 1},  {QDate(2024, 12, 31), 1},
               {QDate(2020, 12, 28), 53}, {QDate(2026, 12, 15), 51}, {QDate(2027, 1, 3), 53}};
  for (const auto &w : weeks)
    EXPECT_EQ(WeekOfYear(w.Date), w.Week) << w.Date.toString(Qt::ISODate).toStdString();
  // Every day of a long span agrees with the ISO week of the platform.
  for (QDate d(1999, 12, 1); d < QDate(2031, 1, 31); d = d.addDays(1))
    ASSERT_EQ(WeekOfYear(d), d.weekNumber()) << d.toString(Qt::ISODate).toStdString();
}

TEST(DateUtils, WeekdaysOfLocalesAndLeadingCells) {
  EXPECT_EQ(DayOfWeekNumber(QDate(2026, 12, 13)), 1); // a Sunday
  EXPECT_EQ(DayOfWeekNumber(QDate(2026, 12, 19)), 7); // a Saturday
  const uint8_t bytes[] = {2, 3, 4, 5, 6, 7, 1};
  for (int d = dwMonday; d <= dwSunday; ++d)
    EXPECT_EQ(DayOfWeekToByte(TDayOfWeek(d)), bytes[d]);

  EXPECT_EQ(FirstDayOfWeekFromLocale(QLocale(QLocale::German, QLocale::Germany)), dwMonday);
  EXPECT_EQ(FirstDayOfWeekFromLocale(QLocale(QLocale::English, QLocale::UnitedStates)), dwSunday);
  const TDayOfWeek egypt = FirstDayOfWeekFromLocale(QLocale(QLocale::Arabic, QLocale::Egypt));
  EXPECT_EQ(egypt, dwSaturday);
  EXPECT_EQ(DayOfWeekToByte(egypt), 7);

  // First weekday Monday (2): June 2026 begins on a Monday, February 2026 on a Sunday,
  // December 2026 on a Tuesday.
  EXPECT_EQ(LeadingDays(2026, 6, 2), 7);
  EXPECT_EQ(LeadingDays(2026, 2, 2), 6);
  EXPECT_EQ(LeadingDays(2026, 12, 2), 1);
  EXPECT_EQ(LeadingDays(2026, 2, 1), 7); // weeks from Sunday
  for (int first = 1; first <= 7; ++first)
    for (int month = 1; month <= 12; ++month) {
      const int n = LeadingDays(2027, month, first);
      ASSERT_GE(n, 1);
      ASSERT_LE(n, 7);
      // The grid's first cell, n days before the 1st, falls on the first weekday.
      EXPECT_EQ(DayOfWeekNumber(QDate(2027, month, 1).addDays(-n)), first) << month << " " << first;
    }

  int y = 2020, m = 1;
  PrevMonth(y, m);
  EXPECT_EQ(y * 100 + m, 201912);
  NextMonth(y, m);
  EXPECT_EQ(y * 100 + m, 202001);
  y = 2020, m = 12;
  NextMonth(y, m);
  EXPECT_EQ(y * 100 + m, 202101);
}
