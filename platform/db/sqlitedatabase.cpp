/*
 * Wraps SQLite handles and statements so that result codes become exceptions, and opens the
 * program's databases with recovery. A database prepares statements that keep a pointer back to
 * it, so it must outlive their use; failed calls of both meet in Raise, which picks the exception
 * type. OpenAppDatabase relies on that type: it opens, upgrades and, when guarded, checks the
 * file, then returns it, copies it into memory, or moves it aside and starts again. Schema steps
 * run inside transactions that roll back when an exception leaves them.
 */
#include "platform/db/sqlitedatabase.h"

#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <utility>

namespace {

// Without a handle there is no connection to ask, so the text comes from the code alone.
QString SqliteText(sqlite3 *Handle, int Code) {
  const char *Text = Handle ? sqlite3_errmsg(Handle) : sqlite3_errstr(Code);
  return QString::fromUtf8(Text ? Text : "");
}

} // namespace

// TSqliteStatement

TSqliteStatement::TSqliteStatement(TSqliteDatabase &Database, sqlite3_stmt *Statement)
    : FDatabase(&Database), FStatement(Statement) {}

// The source is left with a null statement, which its destructor finalizes as a no-op, so one
// object owns the statement at a time.
TSqliteStatement::TSqliteStatement(TSqliteStatement &&Other) noexcept
    : FDatabase(Other.FDatabase), FStatement(std::exchange(Other.FStatement, nullptr)) {}

TSqliteStatement &TSqliteStatement::operator=(TSqliteStatement &&Other) noexcept {
  // Moving onto itself would finalize the statement and then keep the dangling pointer.
  if (this != &Other) {
    sqlite3_finalize(FStatement);
    FDatabase = Other.FDatabase;
    FStatement = std::exchange(Other.FStatement, nullptr);
  }
  return *this;
}

TSqliteStatement::~TSqliteStatement() { sqlite3_finalize(FStatement); }

void TSqliteStatement::Check(int Code) const {
  if (Code != SQLITE_OK)
    FDatabase->Raise(Code);
}

TSqliteStatement &TSqliteStatement::Bind(int Index, int64_t Value) {
  Check(sqlite3_bind_int64(FStatement, Index, Value));
  return *this;
}

TSqliteStatement &TSqliteStatement::Bind(int Index, double Value) {
  Check(sqlite3_bind_double(FStatement, Index, Value));
  return *this;
}

// SQLITE_TRANSIENT makes SQLite copy the bytes at once, as Utf8 dies on return. A null QString is
// bound as empty text here, not as null; BindNullable keeps the difference.
TSqliteStatement &TSqliteStatement::Bind(int Index, const QString &Value) {
  const QByteArray Utf8 = Value.toUtf8();
  Check(sqlite3_bind_text(FStatement, Index, Utf8.constData(), int(Utf8.size()), SQLITE_TRANSIENT));
  return *this;
}

TSqliteStatement &TSqliteStatement::BindNullable(int Index, const QString &Value) {
  return Value.isNull() ? BindNull(Index) : Bind(Index, Value);
}

TSqliteStatement &TSqliteStatement::Bind(int Index, const QByteArray &Value) {
  Check(sqlite3_bind_blob(FStatement, Index, Value.constData(), int(Value.size()), SQLITE_TRANSIENT));
  return *this;
}

TSqliteStatement &TSqliteStatement::BindNull(int Index) {
  Check(sqlite3_bind_null(FStatement, Index));
  return *this;
}

bool TSqliteStatement::Step() {
  const int Code = sqlite3_step(FStatement);
  if (Code == SQLITE_ROW)
    return true;
  if (Code == SQLITE_DONE)
    return false;
  // The reset ends the failed run, so the statement holds no locks while the exception travels up.
  // Raise does not return.
  sqlite3_reset(FStatement);
  FDatabase->Raise(Code);
}

// Rows, if there are any, are skipped. The closing Reset lets the statement be bound and run
// again; SQLite refuses new bindings on one still in mid-run.
void TSqliteStatement::Execute() {
  while (Step()) {
  }
  Reset();
}

void TSqliteStatement::Reset() { sqlite3_reset(FStatement); }

int TSqliteStatement::ColumnCount() const { return sqlite3_column_count(FStatement); }

bool TSqliteStatement::IsNull(int Column) const {
  return sqlite3_column_type(FStatement, Column) == SQLITE_NULL;
}

bool TSqliteStatement::IsInteger(int Column) const {
  return sqlite3_column_type(FStatement, Column) == SQLITE_INTEGER;
}

int64_t TSqliteStatement::ColumnInt64(int Column) const { return sqlite3_column_int64(FStatement, Column); }

double TSqliteStatement::ColumnDouble(int Column) const { return sqlite3_column_double(FStatement, Column); }

QString TSqliteStatement::ColumnText(int Column) const {
  // Asked before the text is fetched, because a conversion by sqlite3_column_text can leave the
  // column's reported type undefined.
  if (IsNull(Column))
    return {};
  const auto *Text = reinterpret_cast<const char *>(sqlite3_column_text(FStatement, Column));
  // The size is read after the text, so that it counts the UTF-8 bytes of the converted value;
  // passing it on keeps embedded zero characters.
  const int Size = sqlite3_column_bytes(FStatement, Column);
  QString Result = Text ? QString::fromUtf8(Text, Size) : QString();
  // An empty text is not null: callers tell the two apart.
  return Result.isNull() ? QStringLiteral("") : Result;
}

// A null column and a blob of no bytes both give a null QByteArray; IsNull tells them apart.
QByteArray TSqliteStatement::ColumnBlob(int Column) const {
  const auto *Data = static_cast<const char *>(sqlite3_column_blob(FStatement, Column));
  return QByteArray(Data, sqlite3_column_bytes(FStatement, Column));
}

// TSqliteDatabase

TSqliteDatabase::TSqliteDatabase(const QString &FileName, TSqliteOpenMode Mode) : FFileName(FileName) {
  int Flags = SQLITE_OPEN_FULLMUTEX;
  switch (Mode) {
  case omReadOnly:
    Flags |= SQLITE_OPEN_READONLY;
    break;
  case omReadWrite:
    Flags |= SQLITE_OPEN_READWRITE;
    break;
  case omReadWriteCreate:
    Flags |= SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    break;
  }
  const int Code = sqlite3_open_v2(FileName.toUtf8().constData(), &FHandle, Flags, nullptr);
  if (Code != SQLITE_OK) {
    // SQLite usually hands out a handle even when opening fails. The message belongs to it and is
    // read before the close, which must happen here because the destructor does not run after a
    // throwing constructor.
    const QString Text = SqliteText(FHandle, Code);
    sqlite3_close_v2(FHandle);
    FHandle = nullptr;
    throw ESqliteError(QStringLiteral("Cannot open database ") + FileName + QStringLiteral(": ") + Text, Code);
  }
  // Plain result codes only: Raise and IsDamage compare with SQLITE_NOTADB and SQLITE_CORRUPT,
  // which an extended code would not equal.
  sqlite3_extended_result_codes(FHandle, 0);
  sqlite3_busy_timeout(FHandle, 2000);
}

TSqliteDatabase::~TSqliteDatabase() { sqlite3_close_v2(FHandle); }

std::unique_ptr<TSqliteDatabase> TSqliteDatabase::CopyIntoMemory(const QString &FileName) {
  TSqliteDatabase Source(FileName, omReadOnly);
  std::unique_ptr<TSqliteDatabase> Copy(new TSqliteDatabase());
  Copy->FFileName = FileName;
  const int Code = sqlite3_open_v2(":memory:", &Copy->FHandle, SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX, nullptr);
  if (Code != SQLITE_OK) Copy->Raise(Code);
  sqlite3_extended_result_codes(Copy->FHandle, 0);
  sqlite3_backup *Backup = sqlite3_backup_init(Copy->FHandle, "main", Source.FHandle, "main");
  if (!Backup) Copy->Raise(sqlite3_errcode(Copy->FHandle));
  // -1 copies all pages in one step, header included, so the copy keeps the application id and
  // user_version. The backup is finished before any error is raised, as it would otherwise leak.
  const int Step = sqlite3_backup_step(Backup, -1);
  sqlite3_backup_finish(Backup);
  if (Step != SQLITE_DONE) Source.Raise(Step);
  return Copy;
}

QString TSqliteDatabase::QuickCheck() {
  auto Query = Prepare(QStringLiteral("PRAGMA quick_check(1)"));
  return Query.Step() ? Query.ColumnText(0) : QString();
}

// Call it outside a transaction: BEGIN would fail there, and the ROLLBACK below would end the
// caller's own transaction.
bool TSqliteDatabase::CanWrite(int WaitMs) {
  if (IsReadOnly()) return false;
  sqlite3_busy_timeout(FHandle, WaitMs);
  // Taking the lock alone does not touch the file's pages, so the present user_version is written
  // over itself to make a real change.
  const QByteArray Probe = "BEGIN IMMEDIATE; PRAGMA user_version = " + QByteArray::number(UserVersion()) + ";";
  const bool Ok = sqlite3_exec(FHandle, Probe.constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
  sqlite3_exec(FHandle, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_busy_timeout(FHandle, 2000);
  return Ok;
}

bool TSqliteDatabase::IsReadOnly() const { return sqlite3_db_readonly(FHandle, "main") == 1; }

// A file that is not SQLite usually shows up at the first read rather than at the open, and
// becomes EForeignDatabase here, which is not an ESqliteError.
void TSqliteDatabase::Raise(int Code) const {
  const QString Text = SqliteText(FHandle, Code);
  if (Code == SQLITE_NOTADB)
    throw EForeignDatabase(QStringLiteral("Not a database of this program: ") + FFileName);
  throw ESqliteError(QStringLiteral("Database error: ") + Text, Code);
}

// Only the first statement of Sql is compiled; ExecuteSql runs several separated by semicolons.
TSqliteStatement TSqliteDatabase::Prepare(const QString &Sql) {
  const QByteArray Utf8 = Sql.toUtf8();
  sqlite3_stmt *Statement = nullptr;
  const int Code = sqlite3_prepare_v2(FHandle, Utf8.constData(), int(Utf8.size()), &Statement, nullptr);
  if (Code != SQLITE_OK)
    Raise(Code);
  return TSqliteStatement(*this, Statement);
}

void TSqliteDatabase::ExecuteSql(const QString &Sql) {
  char *Error = nullptr;
  const int Code = sqlite3_exec(FHandle, Sql.toUtf8().constData(), nullptr, nullptr, &Error);
  sqlite3_free(Error);
  if (Code != SQLITE_OK)
    Raise(Code);
}

int64_t TSqliteDatabase::LastInsertRowId() const { return sqlite3_last_insert_rowid(FHandle); }

int TSqliteDatabase::Changes() const { return sqlite3_changes(FHandle); }

bool TSqliteDatabase::TableExists(const QString &Name) {
  auto Query = Prepare(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?1"));
  Query.Bind(1, Name);
  return Query.Step();
}

int64_t TSqliteDatabase::Count(const QString &Table) {
  // Table names cannot be bound; they are quoted as identifiers here.
  QString Quoted = Table;
  // Doubling the quotes keeps the name one identifier: a"b becomes "a""b" in the query.
  Quoted.replace(u'"', QStringLiteral("\"\""));
  auto Query = Prepare(QStringLiteral("SELECT COUNT(*) FROM \"") + Quoted + QStringLiteral("\""));
  return Query.Step() ? Query.ColumnInt64(0) : 0;
}

int TSqliteDatabase::UserVersion() {
  auto Query = Prepare(QStringLiteral("PRAGMA user_version"));
  return Query.Step() ? int(Query.ColumnInt64(0)) : 0;
}

int TSqliteDatabase::ApplicationId() {
  auto Query = Prepare(QStringLiteral("PRAGMA application_id"));
  return Query.Step() ? int(Query.ColumnInt64(0)) : 0;
}

// With three steps and a file at version 1, Steps[1] and Steps[2] run, leaving user_version at 2
// and then 3, and 1 is returned. If the second of them throws, the file stays at version 2 and the
// next call resumes there.
int TSqliteDatabase::Upgrade(int32_t ApplicationIdValue, const std::vector<TSchemaStep> &Steps) {
  const int Version = UserVersion();
  const int Id = ApplicationId();
  if (Id != ApplicationIdValue) {
    auto Tables = Prepare(QStringLiteral("SELECT COUNT(*) FROM sqlite_master"));
    const bool Empty = Tables.Step() && Tables.ColumnInt64(0) == 0;
    // A differing id is accepted only for a blank database: id 0, version 0 and nothing in its
    // schema.
    if (Id != 0 || !Empty || Version != 0)
      throw EForeignDatabase(QStringLiteral("Not a database of this program: ") + FFileName);
  }
  if (Version < 0 || size_t(Version) > Steps.size())
    throw ENewerDatabase(QStringLiteral("The database was made by a newer version of the program: ") + FFileName);
  for (size_t Step = size_t(Version); Step < Steps.size(); ++Step) {
    TSqliteTransaction Transaction(*this);
    // The id is set in the first step's transaction, so a failure there leaves the file blank and
    // still acceptable next time.
    if (Step == 0)
      ExecuteSql(QStringLiteral("PRAGMA application_id = ") + QString::number(ApplicationIdValue));
    // A step must not open a TSqliteTransaction itself, since SQLite does not nest BEGIN.
    Steps[Step](*this);
    ExecuteSql(QStringLiteral("PRAGMA user_version = ") + QString::number(Step + 1));
    Transaction.Commit();
  }
  return Version;
}

// TSqliteTransaction

TSqliteTransaction::TSqliteTransaction(TSqliteDatabase &Database) : FDatabase(Database) {
  FDatabase.ExecuteSql(QStringLiteral("BEGIN IMMEDIATE"));
}

TSqliteTransaction::~TSqliteTransaction() {
  // Calls SQLite directly and ignores the result, because ExecuteSql could throw out of a
  // destructor.
  if (!FDone)
    sqlite3_exec(FDatabase.Handle(), "ROLLBACK", nullptr, nullptr, nullptr);
}

void TSqliteTransaction::Commit() {
  FDatabase.ExecuteSql(QStringLiteral("COMMIT"));
  // Set only after COMMIT succeeded; a failed one leaves the rollback to the destructor.
  FDone = true;
}

namespace {

// The first free "<FileName><Suffix><n>"; FileName is renamed to it.
QString MoveAside(const QString &FileName, const QString &Suffix) {
  // If "a.db.damaged1" exists, "a.db.damaged2" is tried next. A failed rename raises instead of
  // trying further names.
  for (int N = 1;; ++N) {
    const QString Name = FileName + Suffix + QString::number(N);
    if (QFileInfo::exists(Name)) continue;
    if (!QFile::rename(FileName, Name)) throw EDatabaseError(QStringLiteral("Cannot move aside the file ") + FileName);
    return Name;
  }
}

bool IsDamage(const ESqliteError &E) { return E.ErrorCode() == SQLITE_CORRUPT; }

} // namespace

TAppDatabaseOpen OpenAppDatabase(const QString &FileName, int32_t ApplicationIdValue,
                                 const std::vector<TSchemaStep> &Steps, bool Guarded) {
  TAppDatabaseOpen Result;
  const QFileInfo Info(FileName);
  // Looked up before the open below, which creates a missing file.
  Result.Created = !Info.exists();
  if (Guarded && Info.isFile() && Info.size() == 0) Result.Created = Result.WasEmpty = true;
  bool Damaged = false;
  try {
    Result.Database = std::make_unique<TSqliteDatabase>(FileName);
    Result.Database->Upgrade(ApplicationIdValue, Steps);
    if (Guarded && Result.Database->QuickCheck() != QStringLiteral("ok")) Damaged = true;
    if (!Damaged) {
      // Waits at most 250 ms for another program's lock before falling back to the copy in memory.
      if (Guarded && !Result.Database->CanWrite(250)) {
        Result.Database = TSqliteDatabase::CopyIntoMemory(FileName);
        Result.Database->Upgrade(ApplicationIdValue, Steps);
        Result.ReadOnly = true;
      }
      return Result;
    }
  } catch (const EForeignDatabase &) {
  } catch (const ESqliteError &E) {
    // Other failures, such as a full disk or a lock, say nothing about the contents, so the file
    // stays in place. ENewerDatabase passes both handlers for the same result.
    if (!Guarded || !IsDamage(E)) throw;
    Damaged = true;
  }
  // Closes the connection before its file is renamed.
  Result.Database.reset();
  if (Damaged) Result.DamagedName = MoveAside(FileName, QStringLiteral(".damaged"));
  else Result.SetAsideName = MoveAside(FileName, QStringLiteral(".foreign"));
  // These belong to the file moved away; SQLite could otherwise apply a leftover journal to the
  // new database of the same name.
  for (const char *Side : {"-journal", "-wal", "-shm"})
    QFile::remove(FileName + QLatin1String(Side));
  Result.Created = true;
  Result.Database = std::make_unique<TSqliteDatabase>(FileName);
  Result.Database->Upgrade(ApplicationIdValue, Steps);
  return Result;
}
