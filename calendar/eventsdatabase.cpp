/*
 * Keeps holidays, name days and calendar names in SQLite, and fills a newly made database from set
 * files and locale names. The folder constructor opens the file and, only if it was just created,
 * copies the shipped sets, writes the names and loads the default sets; the other constructor
 * opens and upgrades without filling. Event rows are addressed by SQLite's rowid, which Rows reads
 * and Append returns, while language rows are addressed by their position in rowid order. Changes
 * made of several statements run in a transaction whose Commit comes last.
 */
#include "calendar/eventsdatabase.h"

#include "calendar/holidayfiles.h"
#include "platform/core/folders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

constexpr int32_t EventsApplicationId = 0x4F525645; // "ORVE"

// The array follows the order of TEventTable. SQL cannot bind a table name as a parameter, so the
// statements join in one of these fixed names.
const QString &TableName(TEventTable Table) {
  static const QString Names[] = {QStringLiteral("Holiday"), QStringLiteral("Imiona")};
  return Names[Table];
}

// No table declares a primary key, so rows are identified by SQLite's implicit rowid. A VACUUM may
// renumber such ids, so copies held in memory would need rereading after one.
std::vector<TSchemaStep> EventsSchema() {
  return {[](TSqliteDatabase &Database) {
    for (const char *Table : {"Holiday", "Imiona"})
      Database.ExecuteSql(QStringLiteral("CREATE TABLE %1 (Day INTEGER, Month INTEGER, Year INTEGER, "
                                         "Opis TEXT NULL, Plik TEXT NULL, Oty INTEGER)")
                              .arg(QLatin1StringView(Table)));
    Database.ExecuteSql(QStringLiteral("CREATE TABLE Language (Local TEXT, LocalShort TEXT, English TEXT, "
                                       "EnglishShort TEXT, Custom TEXT, CustomShort TEXT)"));
  }};
}

// A stored day, month or year: a whole number, or 0 for anything else.
int ReadNumber(const TSqliteStatement &Query, int Column) {
  // SQLite lets an INTEGER column hold other types, so the stored type is tested first. An integer
  // outside the int range, such as 3000000000, reads as 0 instead of wrapping.
  if (Query.IsInteger(Column)) {
    const int64_t Value = Query.ColumnInt64(Column);
    return Value >= INT32_MIN && Value <= INT32_MAX ? int(Value) : 0;
  }
  bool Ok = false;
  const int Value = Query.ColumnText(Column).trimmed().toInt(&Ok);
  return Ok ? Value : 0;
}

// Fills parameters 1 to 6, the numbering shared by the insert and update statements; Update binds
// the row id as parameter 7 itself.
void BindRow(TSqliteStatement &Query, const TEventRow &Row) {
  Query.Bind(1, Row.Day).Bind(2, Row.Month).Bind(3, Row.Year);
  Query.BindNullable(4, Row.Opis).BindNullable(5, Row.Plik).Bind(6, Row.Oty);
}

QString NonNull(const QString &Text) { return Text.isNull() ? QStringLiteral("") : Text; }

} // namespace

TCalendarFormatSettings TCalendarFormatSettings::FromLocale(const QLocale &Locale) {
  TCalendarFormatSettings Names;
  for (int M = 0; M < 12; ++M) {
    Names.LongMonthNames[size_t(M)] = Locale.standaloneMonthName(M + 1, QLocale::LongFormat);
    Names.ShortMonthNames[size_t(M)] = Locale.standaloneMonthName(M + 1, QLocale::ShortFormat);
  }
  // Qt numbers Monday 1 to Sunday 7; the calendar starts on Sunday.
  for (int D = 0; D < 7; ++D) {
    // Day 0 becomes Qt's 7, Sunday, while 1 to 6 already match Monday to Saturday.
    const int QtDay = D == 0 ? 7 : D;
    Names.LongDayNames[size_t(D)] = Locale.standaloneDayName(QtDay, QLocale::LongFormat);
    Names.ShortDayNames[size_t(D)] = Locale.standaloneDayName(QtDay, QLocale::ShortFormat);
  }
  return Names;
}

TEventsDatabase::TEventsDatabase(const QString &DataFolder, const QString &ShippedEventsFolder,
                                 const QLocale &SystemLanguage) {
  // SQLite does not create missing folders, so the folder has to exist before the file is opened.
  QDir().mkpath(DataFolder);
  TAppDatabaseOpen Opened = OpenAppDatabase(QDir(DataFolder).filePath(QStringLiteral("events.adb")),
                                            EventsApplicationId, EventsSchema(), true);
  FDatabase = std::move(Opened.Database);
  FState = Opened;
  // An existing database keeps its contents; everything below is the first filling.
  if (!FState.Created)
    return;

  const QString EventsFolder = IncludeTrailingPathDelimiter(QDir(DataFolder).filePath(QStringLiteral("events")));
  QDir().mkpath(EventsFolder);
  const QDir Shipped(ShippedEventsFolder);
  // An empty folder name must give an empty list, since QDir would take it as the current
  // directory and copy whatever lies there. Files already present in the target are kept.
  for (const QString &Name : ShippedEventsFolder.isEmpty() ? QStringList() : Shipped.entryList(QDir::Files)) {
    const QString Target = EventsFolder + Name;
    if (!QFileInfo::exists(Target))
      QFile::copy(Shipped.filePath(Name), Target);
  }

  RefillLanguage(TCalendarFormatSettings::FromLocale(SystemLanguage));
  // Sets, Extensions and TEventTable share the index T. Polish loads Polska.evn into Holiday and
  // Imieniny.nmd into Imiona; other languages load English.evn and skip the second turn because
  // the name is empty.
  const QString Sets[2] = {DefaultHolidaySet(SystemLanguage), DefaultNameDaySet(SystemLanguage)};
  const QString Extensions[2] = {QStringLiteral(".evn"), QStringLiteral(".nmd")};
  for (int T = 0; T < 2; ++T) {
    if (Sets[T].isEmpty() || !QFileInfo::exists(EventsFolder + Sets[T] + Extensions[T]))
      continue;
    const QString File = EventsFolder + Sets[T] + Extensions[T];
    // Each set is tried on its own, so one unreadable file is noted in FSetFileErrors and does not
    // stop the other set or the opening. A set file that does not exist is skipped above without a
    // note.
    try {
      if (auto Rows = ReadSetFile(File))
        ReplaceRows(TEventTable(T), *Rows);
      else
        FSetFileErrors << File;
    } catch (const Exception &E) {
      FSetFileErrors << File + QStringLiteral(": ") + E.Message();
    }
  }
}

TEventsDatabase::TEventsDatabase(const QString &FileName, TSqliteOpenMode Mode) {
  FDatabase = std::make_unique<TSqliteDatabase>(FileName, Mode);
  FDatabase->Upgrade(EventsApplicationId, EventsSchema());
}

TEventsDatabase::~TEventsDatabase() = default;

QString TEventsDatabase::DefaultHolidaySet(const QLocale &Language) {
  return Language.language() == QLocale::Polish ? QStringLiteral("Polska") : QStringLiteral("English");
}

QString TEventsDatabase::DefaultNameDaySet(const QLocale &Language) {
  return Language.language() == QLocale::Polish ? QStringLiteral("Imieniny") : QString();
}

std::vector<TEventRow> TEventsDatabase::Rows(TEventTable Table) {
  std::vector<TEventRow> Result;
  // The explicit order matters, because SQL promises none without it and the models show rows as
  // they come. The rowid takes column 0, so the fields start at 1.
  auto Query = FDatabase->Prepare(QStringLiteral("SELECT rowid, Day, Month, Year, Opis, Plik, Oty FROM ") +
                                  TableName(Table) + QStringLiteral(" ORDER BY rowid"));
  while (Query.Step()) {
    TEventRow Row;
    Row.RowId = Query.ColumnInt64(0);
    Row.Day = ReadNumber(Query, 1);
    Row.Month = ReadNumber(Query, 2);
    Row.Year = ReadNumber(Query, 3);
    Row.Opis = Query.ColumnText(4);
    Row.Plik = Query.ColumnText(5);
    // Any nonzero number counts as set; a value that is not a whole number reads as not set.
    Row.Oty = ReadNumber(Query, 6) != 0;
    Result.push_back(std::move(Row));
  }
  return Result;
}

int64_t TEventsDatabase::RowCount(TEventTable Table) { return FDatabase->Count(TableName(Table)); }

void TEventsDatabase::ReplaceRows(TEventTable Table, const std::vector<TEventRow> &Rows) {
  // The delete and the inserts stand or fall together: if an insert throws, Commit is not reached
  // and the old rows remain. The new rows get ids of their own, so a model showing this table must
  // Reload.
  TSqliteTransaction Transaction(*FDatabase);
  FDatabase->Prepare(QStringLiteral("DELETE FROM ") + TableName(Table)).Execute();
  InsertRows(Table, Rows);
  Transaction.Commit();
}

void TEventsDatabase::AppendRows(TEventTable Table, const std::vector<TEventRow> &Rows) {
  TSqliteTransaction Transaction(*FDatabase);
  InsertRows(Table, Rows);
  Transaction.Commit();
}

void TEventsDatabase::InsertRows(TEventTable Table, const std::vector<TEventRow> &Rows) {
  // Prepared once and run for each row; BindRow sets all six parameters every time, so no value
  // carries over from the row before. Row.RowId is ignored and SQLite assigns the id.
  auto Insert = FDatabase->Prepare(QStringLiteral("INSERT INTO ") + TableName(Table) +
                                   QStringLiteral(" (Day, Month, Year, Opis, Plik, Oty) VALUES (?1, ?2, ?3, ?4, ?5, ?6)"));
  for (const TEventRow &Row : Rows) {
    BindRow(Insert, Row);
    Insert.Execute();
  }
}

void TEventsDatabase::Clear(TEventTable Table) {
  // A single statement is atomic in SQLite, so no explicit transaction is needed.
  FDatabase->Prepare(QStringLiteral("DELETE FROM ") + TableName(Table)).Execute();
}

int64_t TEventsDatabase::Append(TEventTable Table, const TEventRow &Row) {
  auto Insert = FDatabase->Prepare(QStringLiteral("INSERT INTO ") + TableName(Table) +
                                   QStringLiteral(" (Day, Month, Year, Opis, Plik, Oty) VALUES (?1, ?2, ?3, ?4, ?5, ?6)"));
  BindRow(Insert, Row);
  Insert.Execute();
  // Must be read before any other insert on this connection, which would replace the value.
  return FDatabase->LastInsertRowId();
}

// Rewrites all six fields of the row with Row.RowId. An id that matches no row changes nothing and
// is not an SQL error, so the caller must pass a row that was stored.
void TEventsDatabase::Update(TEventTable Table, const TEventRow &Row) {
  auto Query = FDatabase->Prepare(QStringLiteral("UPDATE ") + TableName(Table) +
                                  QStringLiteral(" SET Day = ?1, Month = ?2, Year = ?3, Opis = ?4, Plik = ?5, Oty = ?6 "
                                                 "WHERE rowid = ?7"));
  BindRow(Query, Row);
  Query.Bind(7, Row.RowId);
  Query.Execute();
}

void TEventsDatabase::Delete(TEventTable Table, int64_t RowId) {
  auto Query = FDatabase->Prepare(QStringLiteral("DELETE FROM ") + TableName(Table) + QStringLiteral(" WHERE rowid = ?1"));
  Query.Bind(1, RowId);
  Query.Execute();
}

TEventRow TEventsDatabase::NewRecord(int NewRecordYear) {
  TEventRow Row;
  Row.Day = 1;
  Row.Month = 1;
  Row.Year = NewRecordYear;
  // Empty rather than null texts, unlike rows read from storage, where both fields may be null.
  Row.Opis = QStringLiteral("");
  Row.Plik = QStringLiteral("");
  Row.Oty = false;
  return Row;
}

std::vector<TLanguageRow> TEventsDatabase::LanguageRows() {
  std::vector<TLanguageRow> Result;
  auto Query = FDatabase->Prepare(
      QStringLiteral("SELECT Local, LocalShort, English, EnglishShort, Custom, CustomShort FROM Language ORDER BY rowid"));
  // Rows past the 19th are ignored, and the resize below adds empty ones when there are fewer, so
  // callers can index 0 to 18 without checking.
  while (Query.Step() && Result.size() < size_t(LanguageRowCount)) {
    TLanguageRow Row;
    // C is a TNamesLanguage value: 1 reads columns 2 and 3, English and EnglishShort.
    for (int C = 0; C < 3; ++C) {
      Row.Long[C] = NonNull(Query.ColumnText(2 * C));
      Row.Short[C] = NonNull(Query.ColumnText(2 * C + 1));
    }
    Result.push_back(std::move(Row));
  }
  Result.resize(size_t(LanguageRowCount));
  return Result;
}

void TEventsDatabase::SetLanguageRow(int Index, const TLanguageRow &Row) {
  if (Index < 0 || Index >= LanguageRowCount)
    throw EDatabaseError(QStringLiteral("Language row out of range"));
  // Rows are kept complete, so the Index-th row in rowid order is the one to change.
  TSqliteTransaction Transaction(*FDatabase);
  // Pads a short table with blank rows until the wanted one exists: with 5 rows and Index 7, three
  // are added. The padding and the update share the transaction.
  while (FDatabase->Count(QStringLiteral("Language")) <= Index)
    FDatabase->Prepare(QStringLiteral("INSERT INTO Language (Local, LocalShort, English, EnglishShort, Custom, CustomShort) "
                                      "VALUES ('', '', '', '', '', '')"))
        .Execute();
  // The subquery turns the position into a rowid, because rowids need not run from 1 without gaps.
  auto Query = FDatabase->Prepare(
      QStringLiteral("UPDATE Language SET Local = ?1, LocalShort = ?2, English = ?3, EnglishShort = ?4, Custom = ?5, "
                     "CustomShort = ?6 WHERE rowid = (SELECT rowid FROM Language ORDER BY rowid LIMIT 1 OFFSET ?7)"));
  for (int C = 0; C < 3; ++C) {
    // Parameters count from 1, so C = 2 fills 5 and 6, leaving 7 for the offset.
    Query.Bind(2 * C + 1, NonNull(Row.Long[C]));
    Query.Bind(2 * C + 2, NonNull(Row.Short[C]));
  }
  Query.Bind(7, Index);
  Query.Execute();
  Transaction.Commit();
}

void TEventsDatabase::RefillLanguage(const TCalendarFormatSettings &Names) {
  static const TCalendarFormatSettings English = TCalendarFormatSettings::FromLocale(QLocale(QLocale::English));
  // Read before the table is emptied below, as this copy carries the Custom names and existing
  // English names over.
  std::vector<TLanguageRow> Rows = LanguageRows();
  for (int I = 0; I < LanguageRowCount; ++I) {
    TLanguageRow &Row = Rows[size_t(I)];
    const bool IsMonth = I < 12;
    // Rows 0 to 11 are months and 12 to 18 weekdays, so I = 12 gives N = 0, Sunday, and I = 18
    // gives N = 6, Saturday.
    const size_t N = size_t(IsMonth ? I : I - 12);
    Row.Long[nlLocal] = IsMonth ? Names.LongMonthNames[N] : Names.LongDayNames[N];
    Row.Short[nlLocal] = IsMonth ? Names.ShortMonthNames[N] : Names.ShortDayNames[N];
    // Only an empty English name is filled, so one the user has changed survives; long and short
    // are tested separately.
    if (Row.Long[nlEnglish].isEmpty())
      Row.Long[nlEnglish] = IsMonth ? English.LongMonthNames[N] : English.LongDayNames[N];
    if (Row.Short[nlEnglish].isEmpty())
      Row.Short[nlEnglish] = IsMonth ? English.ShortMonthNames[N] : English.ShortDayNames[N];
  }
  TSqliteTransaction Transaction(*FDatabase);
  // Deleting and inserting again leaves exactly 19 rows in calendar order, whatever number the
  // table held before. Inside the transaction, a failure brings the old names back.
  FDatabase->ExecuteSql(QStringLiteral("DELETE FROM Language"));
  auto Insert = FDatabase->Prepare(QStringLiteral(
      "INSERT INTO Language (Local, LocalShort, English, EnglishShort, Custom, CustomShort) VALUES (?1, ?2, ?3, ?4, ?5, ?6)"));
  for (const TLanguageRow &Row : Rows) {
    for (int C = 0; C < 3; ++C) {
      Insert.Bind(2 * C + 1, NonNull(Row.Long[C]));
      Insert.Bind(2 * C + 2, NonNull(Row.Short[C]));
    }
    Insert.Execute();
  }
  Transaction.Commit();
}
