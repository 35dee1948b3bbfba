/*
 * Checks how holiday and name-day tables travel to and from files: the XML set files, and
 * iCalendar files, which the same import call accepts. Most tests put a known row in the table,
 * write a small input file, import it and compare the table afterwards. That known row shows
 * whether an import replaced the table or left it alone. The remaining checks cover set names,
 * folder listings and the iCalendar reader by itself.
 */
#include "calendar/holidayfiles.h"
#include "calendar/icalpackage.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

QString IcsPath() { return QStringLiteral(ORV_TEST_DATA "/calendar/holidays.ics"); }

class SetFileTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Held by pointer so that a test can close the database early and open its file again in
    // another mode.
    Db = std::make_unique<TEventsDatabase>(Home.filePath(QStringLiteral("data")), QString(), QLocale(QLocale::English));
  }
  // Replaces an earlier file of the same name. The QFile closes when the function returns, so the
  // bytes are on disk before the caller uses the path.
  QString Write(const char *Name, const QByteArray &Bytes) {
    const QString Path = Home.filePath(QLatin1StringView(Name));
    QFile File(Path);
    EXPECT_TRUE(File.open(QIODevice::WriteOnly));
    File.write(Bytes);
    return Path;
  }
  QTemporaryDir Home;
  // Declared after Home and therefore destroyed before it, which closes the database before its
  // folder is deleted.
  std::unique_ptr<TEventsDatabase> Db;
};

// The text holds characters that XML must escape, and the null Plik exercises the way empty texts
// are written.
const TEventRow Christmas{0, 24, 12, 2016, QStringLiteral("Wigilia & <Kolacja>"), QString(), false};

} // namespace

TEST_F(SetFileTest, ExportWritesNullForEmptyTextsAndImportReadsThemBackEmpty) {
  Db->ReplaceRows(etHoliday, {Christmas});
  const QString First = Home.filePath(QStringLiteral("a.evn"));
  EXPECT_TRUE(ExportTableXml(*Db, etHoliday, First));
  QFile File(First);
  ASSERT_TRUE(File.open(QIODevice::ReadOnly));
  const QByteArray Bytes = File.readAll();
  EXPECT_TRUE(Bytes.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
  // The layout is compared to the byte, indentation included. The null text appears as the word
  // null, and the ampersand and angle brackets as entities.
  EXPECT_TRUE(Bytes.contains("<Name>Polska</Name>\n  <Records>\n    <Day>24</Day>\n    <Month>12</Month>\n"
                             "    <Year>2016</Year>\n    <Opis>Wigilia &amp; &lt;Kolacja&gt;</Opis>\n"
                             "    <Plik>null</Plik>\n    <Oty>False</Oty>\n  </Records>"))
      << Bytes.constData();

  // Emptied first, so the row found afterwards can only have come from the file.
  Db->Clear(etHoliday);
  EXPECT_EQ(ImportTableXml(*Db, etHoliday, First), 1);
  const auto Rows = Db->Rows(etHoliday);
  ASSERT_EQ(Rows.size(), 1u);
  EXPECT_EQ(Rows[0].Opis, Christmas.Opis);
  EXPECT_TRUE(Rows[0].Plik.isEmpty());
  // The word null in the file stands for an empty text and must not come back as four letters.
  EXPECT_FALSE(Rows[0].Plik.contains(QStringLiteral("null")));
  const QString Second = Home.filePath(QStringLiteral("b.evn"));
  ExportTableXml(*Db, etHoliday, Second);
  QFile Again(Second);
  ASSERT_TRUE(Again.open(QIODevice::ReadOnly));
  // Export, import and a second export give identical bytes, so nothing is lost or altered on the
  // way.
  EXPECT_EQ(Again.readAll(), Bytes);
}

TEST_F(SetFileTest, ImportCases) {
  struct TCase {
    const char *Name;
    QByteArray Xml;
    // 1 means the table was replaced, even by nothing, as with a file that has a table name but no
    // records. 0 means the file had no content to import and the old rows stay.
    int Result;
    std::vector<QString> Opis; // the table afterwards; "kept" when Result is 0
  } Cases[] = {
      {"empty table file", "<Table><Name>Polska</Name></Table>", 1, {}},
      {"empty root", "<?xml version=\"1.0\"?><Table/>", 0, {QStringLiteral("old")}},
      {"missing and empty Opis skipped",
       "<Table><Name>x</Name><Records><Day>1</Day></Records><Records><Opis></Opis></Records>"
       "<Records><Opis>null</Opis></Records><RECORDS><Opis>kept</Opis><Day>q</Day></RECORDS></Table>",
       1,
       {QStringLiteral("kept")}},
  };
  for (const TCase &Case : Cases) {
    // Each case starts from the same single row, so what an earlier case imported cannot affect
    // the next.
    Db->ReplaceRows(etImiona, {TEventRow{0, 1, 1, 2016, QStringLiteral("old"), {}, false}});
    EXPECT_EQ(ImportTableXml(*Db, etImiona, Write("case.nmd", Case.Xml)), Case.Result) << Case.Name;
    std::vector<QString> Opis;
    for (const TEventRow &Row : Db->Rows(etImiona))
      Opis.push_back(Row.Opis);
    EXPECT_EQ(Opis, Case.Opis) << Case.Name;
  }
  // Looks at the row left by the last case of the table, so a case added after it would change
  // what is checked here. Its day "q" reads as 0 and its absent Oty as false.
  const auto Rows = Db->Rows(etImiona);
  EXPECT_EQ(Rows[0].Day, 0);
  EXPECT_FALSE(Rows[0].Oty);
}

TEST_F(SetFileTest, AFailingImportLeavesTheTable) {
  Db->ReplaceRows(etHoliday, {Christmas});
  // The elements are never closed, so the parser fails and the import throws before the stored row
  // is touched.
  EXPECT_THROW(ImportTableXml(*Db, etHoliday, Write("bad.evn", "<Table><Records>")), EInvalidFile);
  EXPECT_THROW(ImportTableXml(*Db, etHoliday, Home.filePath(QStringLiteral("missing.evn"))), EFileNoExists);
  EXPECT_EQ(Db->RowCount(etHoliday), 1);

  const QString Good = Write("good.evn", "<Table><Records><Opis>new</Opis></Records></Table>");
  // The path has to be taken while the database object still exists.
  const QString File = Db->Database().FileName();
  // Closes the writable database, so the file is opened again by the read-only object alone.
  Db.reset();
  TEventsDatabase ReadOnly(File, omReadOnly);
  ASSERT_TRUE(ReadOnly.IsReadOnly());
  // The file itself is well formed, so the error comes from writing to the database, and the old
  // row must still be there.
  EXPECT_THROW(ImportTableXml(ReadOnly, etHoliday, Good), EDatabaseError);
  ASSERT_EQ(ReadOnly.RowCount(etHoliday), 1);
  EXPECT_EQ(ReadOnly.Rows(etHoliday)[0].Opis, Christmas.Opis);
}

TEST_F(SetFileTest, SetNamesStayInsideTheEventsFolder) {
  EXPECT_EQ(SetFilePath(QStringLiteral("/e"), QStringLiteral("Polska"), QStringLiteral(".evn")),
            QStringLiteral("/e/Polska.evn"));
  // Separators of either kind, a leading dot and an empty name are all refused, which keeps the
  // resulting path directly inside the folder.
  for (const char *Bad : {"../x", "a/b", "a\\b", ".hidden", ""})
    EXPECT_THROW(SetFilePath(QStringLiteral("/e/"), QString::fromLatin1(Bad), QStringLiteral(".evn")), EInvalidOperation)
        << Bad;

  const QString Folder = Home.filePath(QStringLiteral("sets"));
  QDir().mkpath(Folder);
  // Opening for writing is enough to create each empty file. Only two qualify: the suffix matches
  // in any case, while a hidden file, another suffix and a name without a dot are left out.
  for (const char *Name : {"b.evn", "A.EVN", ".x.evn", "c.nmd", "evn"})
    QFile(Folder + u'/' + QLatin1StringView(Name)).open(QIODevice::WriteOnly);
  EXPECT_EQ(ListSetFiles(Folder, QStringLiteral(".evn")), (QStringList{QStringLiteral("A"), QStringLiteral("b")}));
  // A folder that does not exist gives an empty list, not an exception.
  EXPECT_TRUE(ListSetFiles(Folder + QStringLiteral("/none"), QStringLiteral(".evn")).isEmpty());
  EXPECT_EQ(FileBaseName(QStringLiteral("/a/b/Polska.evn")), QStringLiteral("Polska"));
}

TEST_F(SetFileTest, ICalendarFileGivesSortedRowsWithoutWritingAFile) {
  // The capital suffix shows that a calendar file is recognised whatever the case of its
  // extension.
  const QString Copy = Home.filePath(QStringLiteral("sets/holidays.ICS"));
  QDir().mkpath(Home.filePath(QStringLiteral("sets")));
  ASSERT_TRUE(QFile::copy(IcsPath(), Copy));
  EXPECT_EQ(ImportTableXml(*Db, etHoliday, Copy), 1);
  const auto Rows = Db->Rows(etHoliday);
  // The yearly event is stored as one dated row per year: 2200 - 2016 + 1 = 185, next to two
  // single events.
  ASSERT_EQ(Rows.size(), 2u + 185u); // Wigilia in each year from 2016 to 2200
  EXPECT_EQ(Rows[0].Opis, QStringLiteral("Nowy Rok Święto"));
  EXPECT_EQ(QDate(Rows[0].Year, Rows[0].Month, Rows[0].Day), QDate(2016, 1, 1));
  EXPECT_EQ(Rows[1].Opis, QStringLiteral("Picnic & games, outdoors"));
  EXPECT_EQ(QDate(Rows[1].Year, Rows[1].Month, Rows[1].Day), QDate(2016, 5, 1)); // not the DTSTART of DESCRIPTION
  EXPECT_TRUE(Rows[1].Oty);
  EXPECT_EQ(Rows[2].Opis, QStringLiteral("Wigilia")); // the VALARM's summary does not count
  EXPECT_EQ(QDate(Rows[2].Year, Rows[2].Month, Rows[2].Day), QDate(2016, 12, 24));
  EXPECT_TRUE(Rows[2].Oty) << "every year from its first, not before";
  EXPECT_EQ(QDate(Rows.back().Year, Rows.back().Month, Rows.back().Day), QDate(2200, 12, 24));
  // The copy has a folder of its own, so any set file written beside it during the import would
  // show up in this list.
  EXPECT_EQ(QDir(Home.filePath(QStringLiteral("sets"))).entryList(QDir::Files), QStringList{QStringLiteral("holidays.ICS")});

  const TiCalPackage Package = TiCalPackage::FromFile(IcsPath());
  // Counts events as read, before yearly ones are spread over the years, hence 4 here against 187
  // rows above.
  EXPECT_EQ(Package.Count(), 4); // the event after END:VCALENDAR is not read
  EXPECT_EQ(Package.Events()[1].Description, QStringLiteral("Starts at noon, see DTSTART:20990101"));
}

TEST_F(SetFileTest, ICalendarEdgeCases) {
  Db->ReplaceRows(etHoliday, {Christmas});
  // There is no enclosing calendar, and an END stands before the first BEGIN and another after the
  // last. Neither adds an event nor loses the real one.
  const QByteArray Stray = "END:VEVENT\nBEGIN:VEVENT\nDTSTART:20160105\nSUMMARY:Only\nEND:VEVENT\nEND:VEVENT\n";
  EXPECT_EQ(TiCalPackage(Stray).Count(), 1);
  EXPECT_THROW(ImportTableXml(*Db, etHoliday, Home.filePath(QStringLiteral("gone.ics"))), EFileNoExists);
  ASSERT_EQ(Db->RowCount(etHoliday), 1);
}

// Calendars from other programs: what each import gives, how many events it skips, or the
// message it stops with (the table then unchanged).
TEST_F(SetFileTest, ICalendarImportTable) {
  // The lines passed in must end with their own line break, since END:VEVENT is joined on
  // directly.
  auto Event = [](const char *Lines) {
    return QByteArray("BEGIN:VEVENT\r\n") + Lines + "END:VEVENT\r\n";
  };
  auto Calendar = [](const QByteArray &Events) {
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\n" + Events + "END:VCALENDAR\r\n";
  };
  // A sound event added after faulty ones, to show that the import carries on past them.
  const QByteArray May = Event("DTSTART;VALUE=DATE:20160501\r\nSUMMARY:May Day\r\n");
  struct TCase {
    const char *Name;
    QByteArray Text;
    std::vector<std::string> Rows; // "yyyy-MM-dd Opis", in table order
    // Events dropped while others were imported. One event without a start and one with an
    // unreadable start, followed by May Day, give 2 and a single row.
    int Skipped;
    QString Error;
  } Cases[] = {
      {"a bad date in a property the import does not use",
       Calendar(Event("CREATED:00001231T000000Z\r\nDTSTAMP:garbage\r\nLAST-MODIFIED:1\r\nDTEND:2016XX02\r\n"
                      "DTSTART:20160101\r\nSUMMARY:New Year\r\n") + May),
       {"2016-01-01 New Year", "2016-05-01 May Day"}, 0, {}},
      {"an event without a start and one whose start does not read",
       Calendar(Event("SUMMARY:Sometime\r\n") + Event("DTSTART:2016AB01\r\nSUMMARY:Bad\r\n") + May),
       {"2016-05-01 May Day"}, 2, {}},
      {"an event without a summary", Calendar(Event("DTSTART:20160102\r\n") + May), {"2016-05-01 May Day"}, 1, {}},
      {"blank lines inside the calendar",
       "BEGIN:VCALENDAR\r\n\r\nVERSION:2.0\r\n\r\nBEGIN:VEVENT\r\n\r\nDTSTART:20161224\r\n  \r\n\r\n"
       "SUMMARY:Wigilia\r\n\r\nEND:VEVENT\r\n\n\nEND:VCALENDAR\r\n",
       {"2016-12-24 Wigilia"}, 0, {}},
      {"only the first calendar's events", Calendar(May) + Calendar(Event("DTSTART:20160606\r\nSUMMARY:Later\r\n")),
       {"2016-05-01 May Day"}, 0, {}},
      {"no usable event", Calendar(Event("SUMMARY:Sometime\r\n") + Event("DTSTART:20160102\r\n")), {}, 0,
       QStringLiteral("no events found")},
      {"an empty calendar", Calendar({}), {}, 0, QStringLiteral("no events found")},
      {"a bad start date alone", Calendar(Event("DTSTART:2016AB01\r\nSUMMARY:x\r\n")), {}, 0,
       QStringLiteral("no events found")},
  };
  for (const TCase &C : Cases) {
    SCOPED_TRACE(C.Name);
    Db->ReplaceRows(etHoliday, {Christmas});
    TImportReport Report;
    // A value no import would report, so even a count of 0 has to be written by the call.
    Report.Skipped = -1;
    QString Error;
    // The message is kept for comparison instead of ending the test, so one table can hold both
    // successes and failures. On success it stays empty, as the expected text does.
    try {
      EXPECT_EQ(ImportTableXml(*Db, etHoliday, Write("case.ics", C.Text), &Report), 1);
    } catch (const Exception &E) {
      Error = E.Message();
    }
    EXPECT_EQ(Error, C.Error);
    std::vector<std::string> Rows;
    for (const TEventRow &R : Db->Rows(etHoliday))
      Rows.push_back((QDate(R.Year, R.Month, R.Day).toString(Qt::ISODate) + u' ' + R.Opis).toStdString());
    // The skipped count is compared only after a successful import; the zeros in the failing cases
    // are just fillers.
    if (C.Error.isEmpty()) {
      EXPECT_EQ(Rows, C.Rows);
      EXPECT_EQ(Report.Skipped, C.Skipped);
    } else {
      EXPECT_EQ(Rows, std::vector<std::string>{"2016-12-24 " + Christmas.Opis.toStdString()}); // unchanged
    }
  }
}
