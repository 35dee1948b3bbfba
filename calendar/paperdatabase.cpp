/*
 * Keeps a table of paper sizes in an SQLite file, each row a name, width, height and unit. Rows
 * are addressed by SQLite's rowid: reads deliver it in RowId, Append returns it, and Update and
 * Delete need it back. The statements share two helpers that fix the order of columns and
 * parameters.
 */
#include "calendar/paperdatabase.h"

#include <QDir>

namespace {

constexpr int32_t PaperApplicationId = 0x4F525650; // "ORVP"

// Expects the column order rowid, Paper, Width, Height, Units; a SELECT passed here must keep it.
TPaperRow ReadRow(const TSqliteStatement &Query) {
  TPaperRow Row;
  Row.RowId = Query.ColumnInt64(0);
  Row.Paper = Query.ColumnText(1);
  Row.Width = Query.ColumnDouble(2);
  Row.Height = Query.ColumnDouble(3);
  Row.Units = Query.ColumnText(4);
  return Row;
}

// Fills parameters 1 to 4 and leaves out RowId: an insert gets a new one, and Update binds it as
// parameter 5.
void BindRow(TSqliteStatement &Query, const TPaperRow &Row) {
  Query.Bind(1, Row.Paper).Bind(2, Row.Width).Bind(3, Row.Height).Bind(4, Row.Units);
}

} // namespace

TPaperDatabase::TPaperDatabase(const QString &DataFolder) {
  // SQLite creates a missing database file but not its folder, so the folder has to exist first.
  QDir().mkpath(DataFolder);
  const std::vector<TSchemaStep> Schema = {[](TSqliteDatabase &Database) {
    Database.ExecuteSql(QStringLiteral("CREATE TABLE Paper (Paper TEXT, Width REAL, Height REAL, Units TEXT)"));
  }};
  TAppDatabaseOpen Opened =
      OpenAppDatabase(QDir(DataFolder).filePath(QStringLiteral("paper.adb")), PaperApplicationId, Schema, true);
  FDatabase = std::move(Opened.Database);
  FState = Opened;
}

TPaperDatabase::~TPaperDatabase() = default;

std::vector<TPaperRow> TPaperDatabase::Rows() {
  std::vector<TPaperRow> Result;
  auto Query = FDatabase->Prepare(QStringLiteral("SELECT rowid, Paper, Width, Height, Units FROM Paper ORDER BY rowid"));
  while (Query.Step())
    Result.push_back(ReadRow(Query));
  return Result;
}

QStringList TPaperDatabase::Names() {
  QStringList Result;
  for (const TPaperRow &Row : Rows())
    if (!Row.Paper.isEmpty())
      Result << Row.Paper;
  return Result;
}

// Names need not be unique; of several equal ones the row with the lowest rowid is returned. The
// comparison is case-sensitive.
std::optional<TPaperRow> TPaperDatabase::FindByName(const QString &Name) {
  auto Query = FDatabase->Prepare(
      QStringLiteral("SELECT rowid, Paper, Width, Height, Units FROM Paper WHERE Paper = ?1 ORDER BY rowid LIMIT 1"));
  Query.Bind(1, Name);
  if (!Query.Step())
    return std::nullopt;
  return ReadRow(Query);
}

int64_t TPaperDatabase::Append(const TPaperRow &Row) {
  auto Query = FDatabase->Prepare(QStringLiteral("INSERT INTO Paper (Paper, Width, Height, Units) VALUES (?1, ?2, ?3, ?4)"));
  BindRow(Query, Row);
  Query.Execute();
  return FDatabase->LastInsertRowId();
}

void TPaperDatabase::Update(const TPaperRow &Row) {
  auto Query = FDatabase->Prepare(
      QStringLiteral("UPDATE Paper SET Paper = ?1, Width = ?2, Height = ?3, Units = ?4 WHERE rowid = ?5"));
  BindRow(Query, Row);
  Query.Bind(5, Row.RowId);
  Query.Execute();
}

void TPaperDatabase::Delete(int64_t RowId) {
  auto Query = FDatabase->Prepare(QStringLiteral("DELETE FROM Paper WHERE rowid = ?1"));
  Query.Bind(1, RowId);
  Query.Execute();
}

// NULL is tested separately because comparing NULL with '' is never true in SQL. A width or height
// of 0 does not count as incomplete. Returns the number of rows removed.
int TPaperDatabase::DeleteIncomplete() {
  FDatabase->Prepare(QStringLiteral("DELETE FROM Paper WHERE Paper IS NULL OR Paper = '' OR Width IS NULL OR "
                                    "Height IS NULL OR Units IS NULL OR Units = ''"))
      .Execute();
  return FDatabase->Changes();
}

int64_t TPaperDatabase::Count() { return FDatabase->Count(QStringLiteral("Paper")); }

// Millimetres in one unit: 21 cm gives 21 * 10 = 210, and 8.5 inch gives 215.9. The match is
// exact, so "MM" or an unknown unit yields 0, which a caller must check before dividing.
double TPaperDatabase::UnitFactor(const QString &Units) {
  if (Units == u"mm")
    return 1;
  if (Units == u"cm")
    return 10;
  if (Units == u"inch")
    return 25.4;
  if (Units == u"pixels")
    return 0.08466667;
  return 0;
}
