/*
 * Checks the stored calendar events in two ways. The shipped-set tests only read the set files of
 * the source tree, and compare their Easter dates with a separate calculation. The fixture tests
 * open a database in a temporary folder, change it through its row calls or raw SQL, and read it
 * back. Where a test opens the same folder twice, an inner scope destroys the first object, so the
 * second sees just what was left on disk.
 */
#include "calendar/eventsdatabase.h"
#include "calendar/holidayfiles.h"
#include "calendar/paperdatabase.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <map>
#include <set>

namespace {

// Ends in a slash because callers append the bare file name to it.
QString Shipped() { return QStringLiteral(ORV_SOURCE_DIR "/resources/events/"); }

// Easter Sunday by the method of Knuth (The Art of Computer Programming 1.3.2, exercise 14).
QDate KnuthEaster(int Y) {
  // Integer division is intended throughout. For 2024: G = 11, C = 21, X = 3, Z = 1, D = 2517, E =
  // 19 and N = 25; (D + N) % 7 is 1, so N becomes 31, which is 31 March.
  const int G = Y % 19 + 1, C = Y / 100 + 1, X = 3 * C / 4 - 12, Z = (8 * C + 5) / 25 - 5;
  const int D = 5 * Y / 4 - X - 10;
  int E = (11 * G + 20 + Z - X) % 30;
  if ((E == 25 && G > 11) || E == 24)
    ++E;
  // N counts days from the start of March, so values above 31 run on into April: 51 is 20 April,
  // the result for 2025.
  int N = 44 - E;
  if (N < 21)
    N += 30;
  // Moves to the Sunday strictly after day N. When N is itself a Sunday the remainder is 0 and a
  // whole week is added, as in 2025, where 44 becomes 51.
  N = N + 7 - (D + N) % 7;
  return N > 31 ? QDate(Y, 4, N - 31) : QDate(Y, 3, N);
}

// Uses EXPECT because ASSERT cannot return from a function with a result. An unreadable file is
// reported as a failure and then gives no rows, so the caller's loops still run to their end.
std::vector<TEventRow> ShippedRows(const char *Name) {
  auto Rows = ReadSetFile(Shipped() + QLatin1StringView(Name));
  EXPECT_TRUE(Rows.has_value());
  return Rows.value_or(std::vector<TEventRow>{});
}

class EventsDatabaseTest : public ::testing::Test {
protected:
  // A new folder for each test, deleted with the fixture. Its data subfolder does not exist yet: a
  // test that puts files there before opening the database has to make it first.
  QTemporaryDir Home;
  QString Data() const { return Home.filePath(QStringLiteral("data/")); }
};

} // namespace

TEST(ShippedSets, EasterRowsMatchASecondAlgorithm) {
  EXPECT_EQ(KnuthEaster(2016), QDate(2016, 3, 27));
  EXPECT_EQ(KnuthEaster(2024), QDate(2024, 3, 31));
  EXPECT_EQ(KnuthEaster(2025), QDate(2025, 4, 20));
  EXPECT_EQ(KnuthEaster(2038), QDate(2038, 4, 25));
  struct TCase {
    const char *File, *Name;
    int Offset;
  } Cases[] = {{"Polska.evn", "Wielkanoc", 0},    {"Polska.evn", "Poniedziałek Wielkanocny", 1},
               {"Polska.evn", "Zielone Świątki", 49}, {"Polska.evn", "Boże Ciało", 60},
               {"English.evn", "Good Friday", -2}, {"English.evn", "Easter Sunday", 0},
               {"English.evn", "Easter Monday", 1}};
  for (const TCase &Case : Cases) {
    std::map<int, QDate> ByYear;
    for (const TEventRow &Row : ShippedRows(Case.File))
      if (Row.Opis == QString::fromUtf8(Case.Name)) {
        EXPECT_TRUE(Row.Oty) << Case.Name;
        // emplace refuses a key it already holds, so a second row for the same feast and year
        // fails here.
        EXPECT_TRUE(ByYear.emplace(Row.Year, QDate(Row.Year, Row.Month, Row.Day)).second) << Case.Name << Row.Year;
      }
    // Every year the calendar settings offer (the current one - 10 to + 100) has its row.
    for (int Year = 2000; Year <= QDate::currentDate().year() + 100; ++Year)
      EXPECT_TRUE(ByYear.count(Year)) << Case.Name << " " << Year;
    // Runs over what the file holds, not over the required range, so rows outside that range must
    // be right as well.
    for (const auto &[Year, Date] : ByYear)
      EXPECT_EQ(Date, KnuthEaster(Year).addDays(Case.Offset)) << Case.Name << " " << Year;
  }
  // Past the end of the century: Easter Sunday and the feasts that follow it.
  struct TYearCase {
    const char *File, *Name;
    QDate Date;
  } Years[] = {{"English.evn", "Easter Sunday", QDate(2099, 4, 12)},
               {"English.evn", "Good Friday", QDate(2100, 3, 26)},
               {"English.evn", "Easter Sunday", QDate(2100, 3, 28)},
               {"English.evn", "Easter Monday", QDate(2126, 4, 15)},
               {"Polska.evn", "Wielkanoc", QDate(2101, 4, 17)},
               {"Polska.evn", "Boże Ciało", QDate(2126, 6, 13)},
               {"Polska.evn", "Zielone Świątki", QDate(2126, 6, 2)}};
  // These dates are written out by hand and do not pass through KnuthEaster, so a slip in that
  // function cannot hide a wrong row.
  for (const TYearCase &Case : Years) {
    bool Found = false;
    for (const TEventRow &Row : ShippedRows(Case.File))
      Found = Found || (Row.Opis == QString::fromUtf8(Case.Name) && Row.Oty &&
                        QDate(Row.Year, Row.Month, Row.Day) == Case.Date);
    EXPECT_TRUE(Found) << Case.Name << " " << Case.Date.toString(Qt::ISODate).toStdString();
  }
  // The fixed-date holidays are one row shown every year.
  for (const TEventRow &Row : ShippedRows("English.evn")) {
    if (Row.Opis == u"Christmas Day") {
      EXPECT_FALSE(Row.Oty);
    }
  }
}

TEST(ShippedSets, NameDaysHoldEveryDayOfALeapYearOnce) {
  std::set<std::pair<int, int>> Days;
  std::map<std::pair<int, int>, QString> Texts;
  for (const TEventRow &Row : ShippedRows("Imieniny.nmd")) {
    // The year must be a leap year, or 29 February would count as invalid. The year stored in the
    // row plays no part.
    ASSERT_TRUE(QDate(2016, Row.Month, Row.Day).isValid());
    EXPECT_TRUE(Days.insert({Row.Month, Row.Day}).second) << Row.Month << "/" << Row.Day;
    EXPECT_FALSE(Row.Opis.isEmpty());
    EXPECT_FALSE(Row.Oty);
    Texts[{Row.Month, Row.Day}] = Row.Opis;
  }
  // Valid dates, no repeats and 366 of them together prove that no day is missing.
  EXPECT_EQ(Days.size(), 366u);
  // The extra parentheses keep the comma inside the braces from splitting the macro's argument in
  // two.
  EXPECT_TRUE((Texts[{3, 19}].contains(QStringLiteral("Józefa"))));
  EXPECT_TRUE((Texts[{12, 6}].contains(QStringLiteral("Mikołaja"))));
}

TEST_F(EventsDatabaseTest, NewFileIsSeededByTheSystemLanguage) {
  {
    TEventsDatabase Db(Data(), Shipped(), QLocale(QLocale::Polish, QLocale::Poland));
    EXPECT_TRUE(Db.Created());
    EXPECT_EQ(Db.RowCount(etHoliday), int64_t(ShippedRows("Polska.evn").size()));
    EXPECT_EQ(Db.RowCount(etImiona), 366);
    const auto Language = Db.LanguageRows();
    // Twelve months come first and seven weekdays follow from Sunday, so index 12 is Sunday and 18
    // is Saturday.
    ASSERT_EQ(Language.size(), 19u);
    EXPECT_EQ(Language[0].Long[nlLocal], QStringLiteral("styczeń"));
    EXPECT_EQ(Language[0].Long[nlEnglish], QStringLiteral("January"));
    EXPECT_EQ(Language[12].Long[nlEnglish], QStringLiteral("Sunday"));
    EXPECT_EQ(Language[12].Long[nlLocal], QStringLiteral("niedziela"));
    EXPECT_TRUE(Language[0].Long[nlCustom].isEmpty());
    // All three set files are copied to the data folder, including the English one, whose rows
    // were not loaded for this locale.
    for (const char *Name : {"Polska.evn", "English.evn", "Imieniny.nmd"})
      EXPECT_TRUE(QFile::exists(Data() + QStringLiteral("events/") + QLatin1StringView(Name)));
  }
  QTemporaryDir Other;
  TEventsDatabase English(Other.path(), Shipped(), QLocale(QLocale::English, QLocale::UnitedKingdom));
  EXPECT_EQ(English.RowCount(etHoliday), int64_t(ShippedRows("English.evn").size()));
  EXPECT_EQ(English.RowCount(etImiona), 0);
}

TEST_F(EventsDatabaseTest, AUsersSetFileIsKeptAndAnExistingDatabaseIsNotReseeded) {
  QDir().mkpath(Data() + QStringLiteral("events"));
  const QString Mine = Data() + QStringLiteral("events/English.evn");
  // The file is in place before the database is first opened, so seeding finds it and takes its
  // single row instead of the shipped holidays.
  const QByteArray Own = SetFileBytes({TEventRow{0, 2, 3, 2020, QStringLiteral("Mine"), {}, false}});
  QFile File(Mine);
  ASSERT_TRUE(File.open(QIODevice::WriteOnly));
  File.write(Own);
  File.close();
  {
    TEventsDatabase Db(Data(), Shipped(), QLocale(QLocale::English));
    ASSERT_EQ(Db.RowCount(etHoliday), 1);
    EXPECT_EQ(Db.Rows(etHoliday)[0].Opis, QStringLiteral("Mine"));
    // An emptied table makes reseeding visible: had the row stayed, a count of 1 would prove
    // nothing after the second opening.
    Db.Clear(etHoliday);
  }
  TEventsDatabase Again(Data(), Shipped(), QLocale(QLocale::English));
  EXPECT_FALSE(Again.Created());
  EXPECT_EQ(Again.RowCount(etHoliday), 0);
  ASSERT_TRUE(File.open(QIODevice::ReadOnly));
  // Neither opening may have rewritten the user's file, so its bytes are compared and not just its
  // rows.
  EXPECT_EQ(File.readAll(), Own);
}

TEST_F(EventsDatabaseTest, ForeignFileIsSetAsideAndNewerVersionRefused) {
  QDir().mkpath(Data());
  QFile Foreign(Data() + QStringLiteral("events.adb"));
  ASSERT_TRUE(Foreign.open(QIODevice::WriteOnly));
  // This text lacks the header that an SQLite file starts with, so it cannot be opened as a
  // database.
  Foreign.write("not a database at all, but some text of another program");
  Foreign.close();
  {
    TEventsDatabase Db(Data(), Shipped(), QLocale(QLocale::English));
    EXPECT_TRUE(Db.Created());
    EXPECT_FALSE(Db.SetAsideName().isEmpty());
    // The foreign file has to survive under its new name while a fresh, seeded database takes its
    // place.
    EXPECT_TRUE(QFile::exists(Db.SetAsideName()));
    EXPECT_GT(Db.RowCount(etHoliday), 0);
    // SQLite keeps user_version in the file for the application's own use. The value 99 outlives
    // this scope and makes the next opening fail.
    Db.Database().ExecuteSql(QStringLiteral("PRAGMA user_version = 99"));
  }
  EXPECT_THROW(TEventsDatabase(Data(), Shipped(), QLocale(QLocale::English)), ENewerDatabase);
}

TEST_F(EventsDatabaseTest, RowsKeepOrderNullsAndReadBadNumbersAsZero) {
  TEventsDatabase Db(Data(), Shipped(), QLocale(QLocale::English));
  // The later date goes in first, so a result sorted by date would differ from one in insertion
  // order.
  Db.ReplaceRows(etImiona, {TEventRow{0, 5, 6, 2017, QStringLiteral("B"), QString(), true},
                            TEventRow{0, 1, 2, 2016, QStringLiteral("A"), QStringLiteral("/p.png"), false}});
  // Raw SQL can store values the row calls would not: text for the day, a number as text for the
  // month and a fraction for the year. They read back as 0, 12 and 0.
  Db.Database().ExecuteSql(QStringLiteral("INSERT INTO Imiona (Day, Month, Year, Opis) VALUES ('x', '12', 2.5, 'C')"));
  const auto Rows = Db.Rows(etImiona);
  ASSERT_EQ(Rows.size(), 3u);
  EXPECT_EQ(Rows[0].Opis, QStringLiteral("B"));
  // A null text must come back null, not merely empty.
  EXPECT_TRUE(Rows[0].Plik.isNull());
  EXPECT_TRUE(Rows[0].Oty);
  EXPECT_EQ(Rows[1].Plik, QStringLiteral("/p.png"));
  EXPECT_EQ(Rows[2].Day, 0);
  EXPECT_EQ(Rows[2].Month, 12);
  EXPECT_EQ(Rows[2].Year, 0);

  const TEventRow New = TEventsDatabase::NewRecord(2017);
  EXPECT_EQ(New.Day, 1);
  EXPECT_EQ(New.Month, 1);
  EXPECT_EQ(New.Year, 2017);
  EXPECT_FALSE(New.Oty);
  TEventRow Stored = New;
  // Append returns the id of the stored row. Update and Delete find the row by it, so the copy
  // needs it before either call.
  Stored.RowId = Db.Append(etImiona, New);
  Stored.Opis = QStringLiteral("changed");
  Db.Update(etImiona, Stored);
  EXPECT_EQ(Db.Rows(etImiona).back().Opis, QStringLiteral("changed"));
  Db.Delete(etImiona, Stored.RowId);
  EXPECT_EQ(Db.RowCount(etImiona), 3);
}

TEST_F(EventsDatabaseTest, LanguageRefillKeepsTypedNames) {
  TEventsDatabase Db(Data(), Shipped(), QLocale(QLocale::English));
  TLanguageRow Row = Db.LanguageRows()[2];
  Row.Long[nlCustom] = QStringLiteral("Marzec");
  // Differs from the seeded name only in case, so a refill that wrote the English column again
  // would show.
  Row.Long[nlEnglish] = QStringLiteral("MARCH");
  Db.SetLanguageRow(2, Row);
  Db.RefillLanguage(TCalendarFormatSettings::FromLocale(QLocale(QLocale::German)));
  const auto Rows = Db.LanguageRows();
  EXPECT_EQ(Rows[2].Long[nlLocal], QStringLiteral("März"));
  EXPECT_EQ(Rows[2].Long[nlCustom], QStringLiteral("Marzec"));
  EXPECT_EQ(Rows[2].Long[nlEnglish], QStringLiteral("MARCH"));
  EXPECT_EQ(Rows[18].Long[nlLocal], QStringLiteral("Samstag"));
  // The refill passes a German locale, yet the English column keeps its own short name.
  EXPECT_EQ(Rows[18].Short[nlEnglish], QStringLiteral("Sat"));
}

TEST_F(EventsDatabaseTest, PaperRowsAreFoundByNameBehindAnEmptyNamedRow) {
  TPaperDatabase Paper(Data());
  EXPECT_EQ(Paper.Count(), 0);
  // The unnamed row goes in first, to show that it neither appears among the names nor stops the
  // search for rows behind it.
  Paper.Append({0, QStringLiteral(""), 1, 1, QStringLiteral("mm")});
  Paper.Append({0, QStringLiteral("A4"), 210, 297, QStringLiteral("mm")});
  Paper.Append({0, QStringLiteral("Letter' OR '1'='1"), 8.5, 11, QStringLiteral("inch")});
  Paper.Append({0, QStringLiteral("NoUnits"), 100, 100, QStringLiteral("")});
  EXPECT_EQ(Paper.Names(),
            (QStringList{QStringLiteral("A4"), QStringLiteral("Letter' OR '1'='1"), QStringLiteral("NoUnits")}));
  ASSERT_TRUE(Paper.FindByName(QStringLiteral("A4")));
  EXPECT_EQ(Paper.FindByName(QStringLiteral("A4"))->Width, 210);
  // The quotes are plain characters of the name. Read as part of a query they would match every
  // row; compared as text they match none.
  EXPECT_FALSE(Paper.FindByName(QStringLiteral("x' OR '1'='1")));
  // Removes the row without a name and the row without units, leaving A4 and the inch format.
  EXPECT_EQ(Paper.DeleteIncomplete(), 2);
  EXPECT_EQ(Paper.Count(), 2);
  // The factor converts to millimetres, and an unknown unit gives 0, so a caller can tell it from
  // a real factor.
  EXPECT_DOUBLE_EQ(TPaperDatabase::UnitFactor(QStringLiteral("inch")), 25.4);
  EXPECT_EQ(TPaperDatabase::UnitFactor(QStringLiteral("furlong")), 0);
}
