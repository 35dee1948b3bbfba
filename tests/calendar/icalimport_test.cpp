// The dates an iCalendar event gives the holiday table: its days, the years of its rule, what
// is kept only on its first date, cut short or left out. The expected days are those RFC 5545
// gives. CTest runs these tests once more with TZ=America/Santiago, whose clocks skip midnight
// on 5 September 2027: no date may depend on the computer's own zone.

#include "calendar/dateutils.h"
#include "calendar/holidayfiles.h"
#include "calendar/icalpackage.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QFile>
#include <QTemporaryDir>

namespace {

QByteArray Calendar(const QByteArray &EventLines, const QByteArray &CalendarLines = {}) {
  return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\n" + CalendarLines + "BEGIN:VEVENT\r\n" + EventLines +
         "SUMMARY:Trip\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
}

// "yyyy-MM-dd" for a row shown only in its year, "*-MM-dd" for one shown every year.
std::vector<std::string> Dates(const std::vector<TEventRow> &Rows) {
  std::vector<std::string> Result;
  for (const TEventRow &R : Rows) {
    const QString Date = QDate(R.Year, R.Month, R.Day).toString(Qt::ISODate);
    Result.push_back((R.Oty ? Date : u'*' + Date.mid(4)).toStdString());
  }
  return Result;
}

// The day MonthDay ("-06-12") of every year from First to Last.
std::vector<std::string> EveryYear(const char *MonthDay, int First, int Last) {
  std::vector<std::string> Result;
  for (int Y = First; Y <= Last; ++Y)
    Result.push_back(std::to_string(Y) + MonthDay);
  return Result;
}

constexpr int FirstYear = 2000, LastYear = 2032;

// Where the import's message names an event.
enum TNamed { nmNowhere, nmFirstDateOnly, nmCutShort, nmOutsideYears, nmOverLimit };

TNamed NamedIn(const TiCalImport &Import, const QString &Summary) {
  if (Import.FirstDateOnly.contains(Summary))
    return nmFirstDateOnly;
  if (Import.CutShort.contains(Summary))
    return nmCutShort;
  if (Import.OutsideYears.contains(Summary))
    return nmOutsideYears;
  return Import.OverLimit.contains(Summary) ? nmOverLimit : nmNowhere;
}

} // namespace

TEST(ICalendarDates, EachEventGivesTheDatesItsLinesSay) {
  struct TCase {
    const char *Name;
    QByteArray Lines;
    std::vector<std::string> Dates;
    TNamed Named = nmNowhere;
    QByteArray CalendarLines = {};
  } Cases[] = {
      {"one all-day date", "DTSTART;VALUE=DATE:20280612\r\n", {"2028-06-12"}},
      {"an all-day trip: DTEND is the day after the last",
       "DTSTART;VALUE=DATE:20280612\r\nDTEND;VALUE=DATE:20280615\r\n", {"2028-06-12", "2028-06-13", "2028-06-14"}},
      {"an all-day span over the new year", "DTSTART;VALUE=DATE:20281231\r\nDTEND;VALUE=DATE:20290102\r\n",
       {"2028-12-31", "2029-01-01"}},
      {"a span given by DURATION", "DTSTART;VALUE=DATE:20280612\r\nDURATION:P2D\r\n", {"2028-06-12", "2028-06-13"}},
      {"a timed event within a day", "DTSTART:20280612T100000\r\nDTEND:20280612T120000\r\n", {"2028-06-12"}},
      {"a timed event over midnight", "DTSTART:20280612T220000\r\nDTEND:20280613T020000\r\n",
       {"2028-06-12", "2028-06-13"}},
      {"a timed event ending at midnight", "DTSTART:20280612T200000\r\nDTEND:20280613T000000\r\n", {"2028-06-12"}},
      {"an end before the start", "DTSTART;VALUE=DATE:20280612\r\nDTEND;VALUE=DATE:20280601\r\n", {"2028-06-12"}},
      // A time is on the clock of its own zone: neither the zone nor UTC moves the day.
      {"a start in a named time zone", "DTSTART;TZID=America/New_York:20280612T230000\r\n", {"2028-06-12"}},
      {"a start in UTC", "DTSTART:20280612T233000Z\r\n", {"2028-06-12"}},
      {"an end in another zone, read on the start's clock",
       "DTSTART;TZID=Europe/Warsaw:20280612T220000\r\nDTEND:20280612T230000Z\r\n", {"2028-06-12", "2028-06-13"}},
      {"every year without end", "DTSTART;VALUE=DATE:19800120\r\nRRULE:FREQ=YEARLY\r\n", {"*-01-20"}},
      {"every year, its own month and day named", "DTSTART;VALUE=DATE:19800120\r\nRRULE:FREQ=YEARLY;BYMONTH=1;BYMONTHDAY=20\r\n",
       {"*-01-20"}},
      {"a yearly trip every year since before the first year",
       "DTSTART;VALUE=DATE:19980612\r\nDTEND;VALUE=DATE:19980614\r\nRRULE:FREQ=YEARLY\r\n", {"*-06-12", "*-06-13"}},
      // Every year, but from its start: a child's birthday is not in the years before it.
      {"every year from a year after the first", "DTSTART;VALUE=DATE:20290612\r\nRRULE:FREQ=YEARLY\r\n",
       EveryYear("-06-12", 2029, LastYear)},
      {"yearly until a date", "DTSTART;VALUE=DATE:20280612\r\nRRULE:FREQ=YEARLY;UNTIL=20300612\r\n",
       {"2028-06-12", "2029-06-12", "2030-06-12"}},
      {"yearly until a UTC time before the last start", "DTSTART:20280612T100000Z\r\nRRULE:FREQ=YEARLY;UNTIL=20290612T000000Z\r\n",
       {"2028-06-12"}},
      {"yearly, a count", "DTSTART;VALUE=DATE:20280612\r\nRRULE:FREQ=YEARLY;COUNT=2\r\n", {"2028-06-12", "2029-06-12"}},
      {"yearly, dates taken out (the count before them)",
       "DTSTART;VALUE=DATE:20280612\r\nRRULE:FREQ=YEARLY;COUNT=4\r\nEXDATE;VALUE=DATE:20290612,20300612\r\n",
       {"2028-06-12", "2031-06-12"}},
      {"yearly without end, a date taken out",
       "DTSTART;VALUE=DATE:20280612\r\nRRULE:FREQ=YEARLY\r\nEXDATE;TZID=Europe/Warsaw:20300612T000000\r\n",
       {"2028-06-12", "2029-06-12", "2031-06-12", "2032-06-12"}},
      {"every other year", "DTSTART;VALUE=DATE:20280612\r\nRRULE:FREQ=YEARLY;INTERVAL=2\r\n",
       {"2028-06-12", "2030-06-12", "2032-06-12"}},
      {"a yearly trip with a count", "DTSTART;VALUE=DATE:20280612\r\nDTEND;VALUE=DATE:20280614\r\nRRULE:FREQ=YEARLY;COUNT=2\r\n",
       {"2028-06-12", "2028-06-13", "2029-06-12", "2029-06-13"}},
      {"29 February only in leap years", "DTSTART;VALUE=DATE:20280229\r\nRRULE:FREQ=YEARLY;COUNT=2\r\n",
       {"2028-02-29", "2032-02-29"}},
      // UNTIL and EXDATE in UTC, on the clock of the event's zone.
      {"UNTIL in UTC, a zone east of UTC: the last start at UNTIL counts",
       "DTSTART;TZID=Europe/Warsaw:20280615T003000\r\nRRULE:FREQ=YEARLY;UNTIL=20300614T223000Z\r\n",
       {"2028-06-15", "2029-06-15", "2030-06-15"}},
      {"UNTIL in UTC, a zone west of UTC: a start after UNTIL does not",
       "DTSTART;TZID=America/New_York:20280614T220000\r\nRRULE:FREQ=YEARLY;UNTIL=20300615T015959Z\r\n",
       {"2028-06-14", "2029-06-14"}},
      {"UNTIL in UTC for dates, on the calendar's clock",
       "DTSTART;VALUE=DATE:20280315\r\nRRULE:FREQ=YEARLY;UNTIL=20300315T035959Z\r\n", {"2028-03-15", "2029-03-15"},
       nmNowhere, "X-WR-TIMEZONE:America/New_York\r\n"},
      {"UNTIL in UTC for dates, on the clock of the calendar's one VTIMEZONE",
       "DTSTART;VALUE=DATE:20280315\r\nRRULE:FREQ=YEARLY;UNTIL=20300315T035959Z\r\n", {"2028-03-15", "2029-03-15"},
       nmNowhere, "BEGIN:VTIMEZONE\r\nTZID:America/New_York\r\nEND:VTIMEZONE\r\n"},
      {"a zone by its Windows name",
       "DTSTART;TZID=\"W. Europe Standard Time\":20280615T003000\r\nRRULE:FREQ=YEARLY;UNTIL=20300614T223000Z\r\n",
       {"2028-06-15", "2029-06-15", "2030-06-15"}},
      {"a zone behind a program's prefix",
       "DTSTART;TZID=/mozilla.org/20050126_1/Europe/Warsaw:20280615T003000\r\nRRULE:FREQ=YEARLY;UNTIL=20300614T223000Z\r\n",
       {"2028-06-15", "2029-06-15", "2030-06-15"}},
      {"EXDATE in UTC", "DTSTART;TZID=Europe/Warsaw:20280612T000000\r\nRRULE:FREQ=YEARLY;COUNT=3\r\nEXDATE:20290611T220000Z\r\n",
       {"2028-06-12", "2030-06-12"}},
      {"EXDATE of another zone",
       "DTSTART;TZID=Europe/Warsaw:20280612T000000\r\nRRULE:FREQ=YEARLY;COUNT=3\r\nEXDATE;TZID=America/New_York:20290611T180000\r\n",
       {"2028-06-12", "2030-06-12"}},
      // Dates inside a clock change: America/Santiago skips midnight on 5 September 2027.
      {"an all-day date inside a clock change", "DTSTART;VALUE=DATE:20270905\r\n", {"2027-09-05"}},
      {"an all-day span ending on a clock change", "DTSTART;VALUE=DATE:20270903\r\nDTEND;VALUE=DATE:20270905\r\n",
       {"2027-09-03", "2027-09-04"}},
      {"an all-day span over a clock change", "DTSTART;VALUE=DATE:20270904\r\nDTEND;VALUE=DATE:20270907\r\n",
       {"2027-09-04", "2027-09-05", "2027-09-06"}},
      {"a floating time inside a clock change", "DTSTART:20270905T003000\r\nDTEND:20270905T013000\r\n", {"2027-09-05"}},
      {"a time inside its own zone's clock change",
       "DTSTART;TZID=America/Santiago:20270905T003000\r\nDTEND;TZID=America/Santiago:20270905T020000\r\n", {"2027-09-05"}},
      {"a yearly date through a clock change", "DTSTART;VALUE=DATE:20250905\r\nRRULE:FREQ=YEARLY;COUNT=3\r\n",
       {"2025-09-05", "2026-09-05", "2027-09-05"}},
      // Only the years asked for.
      {"from year 1 until 9999", "DTSTART;VALUE=DATE:00010101\r\nDTEND;VALUE=DATE:00010102\r\nRRULE:FREQ=YEARLY;UNTIL=99991231\r\n",
       EveryYear("-01-01", FirstYear, LastYear)},
      {"a span into the first year", "DTSTART;VALUE=DATE:19991231\r\nDTEND;VALUE=DATE:20000102\r\n", {"2000-01-01"}},
      {"a date before the first year", "DTSTART;VALUE=DATE:19990612\r\n", {}, nmOutsideYears},
      {"a count that ends before the first year", "DTSTART;VALUE=DATE:19900612\r\nRRULE:FREQ=YEARLY;COUNT=3\r\n", {},
       nmOutsideYears},
      {"a start after the last year", "DTSTART;VALUE=DATE:20400612\r\nRRULE:FREQ=YEARLY;COUNT=3\r\n", {}, nmOutsideYears},
      // What the table cannot hold: the first date only.
      {"monthly", "DTSTART;VALUE=DATE:20280612\r\nRRULE:FREQ=MONTHLY;COUNT=5\r\n", {"2028-06-12"}, nmFirstDateOnly},
      {"weekly", "DTSTART;VALUE=DATE:20280612\r\nDTEND;VALUE=DATE:20280613\r\nRRULE:FREQ=WEEKLY\r\n", {"2028-06-12"},
       nmFirstDateOnly},
      {"a yearly rule on a weekday", "DTSTART;VALUE=DATE:20280514\r\nRRULE:FREQ=YEARLY;BYMONTH=5;BYDAY=2SU\r\n",
       {"2028-05-14"}, nmFirstDateOnly},
      {"a yearly day of the month, in every month", "DTSTART;VALUE=DATE:20280612\r\nRRULE:FREQ=YEARLY;BYMONTHDAY=12\r\n",
       {"2028-06-12"}, nmFirstDateOnly},
      {"a rule without a frequency", "DTSTART;VALUE=DATE:20280612\r\nRRULE:COUNT=2\r\n", {"2028-06-12"}, nmFirstDateOnly},
      {"added dates", "DTSTART;VALUE=DATE:20280612\r\nRDATE;VALUE=DATE:20280701\r\n", {"2028-06-12"}, nmFirstDateOnly},
  };
  for (const TCase &C : Cases) {
    SCOPED_TRACE(C.Name);
    const TiCalPackage Package(Calendar(C.Lines, C.CalendarLines));
    TiCalImport Import;
    EXPECT_EQ(Dates(Package.HolidayRows(FirstYear, LastYear, &Import)), C.Dates);
    EXPECT_EQ(NamedIn(Import, QStringLiteral("Trip")), C.Named);
    EXPECT_EQ(Import.Events, C.Dates.empty() ? 0 : 1);
  }
}

// The computer's zone of the run: under TZ=America/Santiago its clocks skip midnight on
// 5 September 2027, which the dates above must not feel.
TEST(ICalendarDates, TheRunsZoneIsTheOneItNames) {
  if (qEnvironmentVariable("TZ") != u"America/Santiago")
    GTEST_SKIP() << "run with TZ=America/Santiago";
  const QDateTime Midnight(QDate(2027, 9, 5), QTime(0, 0));
  EXPECT_TRUE(!Midnight.isValid() || Midnight.time() != QTime(0, 0));
}

// A span longer than the table holds keeps its first days, and the message names it.
TEST(ICalendarDates, ALongSpanIsCut) {
  const TiCalPackage Package(Calendar("DTSTART;VALUE=DATE:20000101\r\nDTEND;VALUE=DATE:20990101\r\n"));
  TiCalImport Import;
  const std::vector<TEventRow> Rows = Package.HolidayRows(FirstYear, LastYear, &Import);
  ASSERT_EQ(Rows.size(), size_t(TiCalPackage::MaxEventDays));
  EXPECT_EQ(QDate(Rows.back().Year, Rows.back().Month, Rows.back().Day), QDate(2000, 12, 31));
  EXPECT_EQ(Import.CutShort, QStringList{QStringLiteral("Trip")});
  const TiCalPackage Year(Calendar("DTSTART;VALUE=DATE:20280101\r\nDTEND;VALUE=DATE:20290101\r\n"));
  Year.HolidayRows(FirstYear, LastYear, &Import);
  EXPECT_TRUE(Import.CutShort.isEmpty()) << "366 days of a leap year are held";
}

// Yearly rules reach the last year the calendar editor offers, from the first year it offers.
TEST(ICalendarDates, YearlyRulesReachTheEditorsLastYear) {
  struct TCase {
    const char *Name;
    QByteArray Lines;
    const char *First, *Last;
    size_t Count;
  } Cases[] = {
      {"a count", "DTSTART;VALUE=DATE:19900612\r\nRRULE:FREQ=YEARLY;COUNT=300\r\n", "2000-06-12", "2200-06-12", 201},
      {"a date taken out", "DTSTART;VALUE=DATE:20280612\r\nRRULE:FREQ=YEARLY\r\nEXDATE;VALUE=DATE:20300612\r\n", "2028-06-12",
       "2200-06-12", 172},
      {"every fourth year", "DTSTART;VALUE=DATE:20000229\r\nRRULE:FREQ=YEARLY;INTERVAL=4\r\n", "2000-02-29", "2196-02-29", 49}, // not 2100
      {"until the year 9999 from the year 1", "DTSTART;VALUE=DATE:00010612\r\nRRULE:FREQ=YEARLY;UNTIL=99991231\r\n",
       "2000-06-12", "2200-06-12", 201},
  };
  for (const TCase &C : Cases) {
    SCOPED_TRACE(C.Name);
    const std::vector<std::string> Days = Dates(TiCalPackage(Calendar(C.Lines)).HolidayRows(FirstEditorYear, LastEditorYear));
    ASSERT_EQ(Days.size(), C.Count);
    EXPECT_EQ(Days.front(), C.First);
    EXPECT_EQ(Days.back(), C.Last);
  }
}

// A file whose events would give more than MaxRows dates: the event that would pass the bound
// is left out whole and named; the events before and after it that fit are kept.
TEST(ICalendarDates, TheDatesOfAFileAreBounded) {
  // 201 years of 366 days: 73,566 dates each.
  QByteArray Text = "BEGIN:VCALENDAR\r\n";
  const int Full = TiCalPackage::MaxRows / 73566;
  for (int I = 0; I <= Full; ++I)
    Text += "BEGIN:VEVENT\r\nDTSTART;VALUE=DATE:19990101\r\nDURATION:P366D\r\nRRULE:FREQ=YEARLY;INTERVAL=1;COUNT=1000\r\n"
            "SUMMARY:Year " + QByteArray::number(I) + "\r\nEND:VEVENT\r\n";
  Text += "BEGIN:VEVENT\r\nDTSTART;VALUE=DATE:20280612\r\nSUMMARY:Small\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
  TiCalImport Import;
  const std::vector<TEventRow> Rows = TiCalPackage(Text).HolidayRows(FirstEditorYear, LastEditorYear, &Import);
  EXPECT_EQ(Rows.size(), size_t(Full) * 73566 + 1);
  EXPECT_LE(Rows.size(), size_t(TiCalPackage::MaxRows));
  EXPECT_EQ(Import.OverLimit, QStringList{QStringLiteral("Year ") + QString::number(Full)});
  EXPECT_EQ(Import.Events, Full + 1);
}

// The import's report: events that gave rows, those kept only on their first date, those
// skipped; the rows in date order.
TEST(ICalendarDates, TheImportReportsWhatItBrought) {
  QTemporaryDir Home;
  TEventsDatabase Db(Home.filePath(QStringLiteral("data")), QString(), QLocale(QLocale::English));
  const QString Path = Home.filePath(QStringLiteral("family.ics"));
  QFile File(Path);
  ASSERT_TRUE(File.open(QIODevice::WriteOnly));
  File.write("BEGIN:VCALENDAR\r\n"
             "BEGIN:VEVENT\r\nDTSTART;VALUE=DATE:20280612\r\nDTEND;VALUE=DATE:20280615\r\nSUMMARY:Trip\r\nEND:VEVENT\r\n"
             "BEGIN:VEVENT\r\nDTSTART;VALUE=DATE:20280601\r\nRRULE:FREQ=WEEKLY\r\nSUMMARY:Swimming\r\nEND:VEVENT\r\n"
             "BEGIN:VEVENT\r\nSUMMARY:No date\r\nEND:VEVENT\r\n"
             "BEGIN:VEVENT\r\nDTSTART;VALUE=DATE:18900101\r\nSUMMARY:Long ago\r\nEND:VEVENT\r\n"
             "END:VCALENDAR\r\n");
  File.close();
  TImportReport Report;
  ASSERT_EQ(ImportTableXml(Db, etHoliday, Path, &Report), 1);
  EXPECT_TRUE(Report.Calendar);
  EXPECT_EQ(Report.Events, 2);
  EXPECT_EQ(Report.Rows, 4);
  EXPECT_EQ(Report.Skipped, 1);
  EXPECT_EQ(Report.Calendars.FirstDateOnly, QStringList{QStringLiteral("Swimming")});
  EXPECT_EQ(Report.Calendars.OutsideYears, QStringList{QStringLiteral("Long ago")});
  std::vector<std::string> Rows;
  for (const TEventRow &R : Db.Rows(etHoliday))
    Rows.push_back((QDate(R.Year, R.Month, R.Day).toString(Qt::ISODate) + u' ' + R.Opis).toStdString());
  EXPECT_EQ(Rows, (std::vector<std::string>{"2028-06-01 Swimming", "2028-06-12 Trip", "2028-06-13 Trip", "2028-06-14 Trip"}));
}
