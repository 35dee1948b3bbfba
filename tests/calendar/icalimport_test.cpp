// The dates an iCalendar event gives the holiday table: its days, the years of its rule, and
// what is kept only on its first date.

#include "calendar/holidayfiles.h"
#include "calendar/icalpackage.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QFile>
#include <QTemporaryDir>

namespace {

QByteArray Calendar(const QByteArray &EventLines) {
  return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VEVENT\r\n" + EventLines + "SUMMARY:Trip\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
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

constexpr int LastYear = 2032;

} // namespace

TEST(ICalendarDates, EachEventGivesTheDatesItsLinesSay) {
  struct TCase {
    const char *Name;
    QByteArray Lines;
    std::vector<std::string> Dates;
    bool FirstDateOnly = false;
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
      // Dates as written: neither the zone nor UTC moves the day.
      {"a start in a named time zone", "DTSTART;TZID=America/New_York:20280612T230000\r\n", {"2028-06-12"}},
      {"a start in UTC", "DTSTART:20280612T233000Z\r\n", {"2028-06-12"}},
      {"every year without end", "DTSTART;VALUE=DATE:19800120\r\nRRULE:FREQ=YEARLY\r\n", {"*-01-20"}},
      {"every year, its own month and day named", "DTSTART;VALUE=DATE:19800120\r\nRRULE:FREQ=YEARLY;BYMONTH=1;BYMONTHDAY=20\r\n",
       {"*-01-20"}},
      {"a yearly trip every year", "DTSTART;VALUE=DATE:20280612\r\nDTEND;VALUE=DATE:20280614\r\nRRULE:FREQ=YEARLY\r\n",
       {"*-06-12", "*-06-13"}},
      {"yearly until a date", "DTSTART;VALUE=DATE:20280612\r\nRRULE:FREQ=YEARLY;UNTIL=20300612\r\n",
       {"2028-06-12", "2029-06-12", "2030-06-12"}},
      {"yearly until a UTC time, its written date", "DTSTART:20280612T100000Z\r\nRRULE:FREQ=YEARLY;UNTIL=20290612T000000Z\r\n",
       {"2028-06-12", "2029-06-12"}},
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
      {"a start after the last year", "DTSTART;VALUE=DATE:20400612\r\nRRULE:FREQ=YEARLY;COUNT=3\r\n", {"2040-06-12"}},
      // What the table cannot hold: the first date only.
      {"monthly", "DTSTART;VALUE=DATE:20280612\r\nRRULE:FREQ=MONTHLY;COUNT=5\r\n", {"2028-06-12"}, true},
      {"weekly", "DTSTART;VALUE=DATE:20280612\r\nDTEND;VALUE=DATE:20280613\r\nRRULE:FREQ=WEEKLY\r\n", {"2028-06-12"}, true},
      {"a yearly rule on a weekday", "DTSTART;VALUE=DATE:20280514\r\nRRULE:FREQ=YEARLY;BYMONTH=5;BYDAY=2SU\r\n",
       {"2028-05-14"}, true},
      {"a rule without a frequency", "DTSTART;VALUE=DATE:20280612\r\nRRULE:COUNT=2\r\n", {"2028-06-12"}, true},
      {"added dates", "DTSTART;VALUE=DATE:20280612\r\nRDATE;VALUE=DATE:20280701\r\n", {"2028-06-12"}, true},
  };
  for (const TCase &C : Cases) {
    SCOPED_TRACE(C.Name);
    const TiCalPackage Package(Calendar(C.Lines));
    QStringList FirstOnly;
    EXPECT_EQ(Dates(Package.HolidayRows(LastYear, &FirstOnly)), C.Dates);
    EXPECT_EQ(FirstOnly, C.FirstDateOnly ? QStringList{QStringLiteral("Trip")} : QStringList());
  }
}

TEST(ICalendarDates, ALongSpanIsCut) {
  const TiCalPackage Package(Calendar("DTSTART;VALUE=DATE:20000101\r\nDTEND;VALUE=DATE:20990101\r\n"));
  const std::vector<TEventRow> Rows = Package.HolidayRows(LastYear);
  ASSERT_EQ(Rows.size(), size_t(TiCalPackage::MaxEventDays));
  EXPECT_EQ(QDate(Rows.back().Year, Rows.back().Month, Rows.back().Day), QDate(2000, 12, 31));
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
             "END:VCALENDAR\r\n");
  File.close();
  TImportReport Report;
  ASSERT_EQ(ImportTableXml(Db, etHoliday, Path, &Report), 1);
  EXPECT_TRUE(Report.Calendar);
  EXPECT_EQ(Report.Events, 2);
  EXPECT_EQ(Report.Rows, 4);
  EXPECT_EQ(Report.Skipped, 1);
  EXPECT_EQ(Report.FirstDateOnly, QStringList{QStringLiteral("Swimming")});
  std::vector<std::string> Rows;
  for (const TEventRow &R : Db.Rows(etHoliday))
    Rows.push_back((QDate(R.Year, R.Month, R.Day).toString(Qt::ISODate) + u' ' + R.Opis).toStdString());
  EXPECT_EQ(Rows, (std::vector<std::string>{"2028-06-01 Swimming", "2028-06-12 Trip", "2028-06-13 Trip", "2028-06-14 Trip"}));
}
