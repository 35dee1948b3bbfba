#pragma once
// A small layer over the SQLite 3 C library: one open database file, statements whose values
// are always bound as parameters, transactions that roll back unless committed, and a schema
// version kept in PRAGMA user_version and raised step by step.
//
// Every failure raises EDatabaseError with SQLite's own message after a fixed English prefix.

#include "platform/core/errorcode.h"
#include "platform/core/exception.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

ORV_DECLARE_EXCEPTION(EDatabaseError, Exception);
// A failed SQLite call, with SQLite's result code.
class ESqliteError : public EDatabaseError, public TErrorCode {
public:
  ESqliteError(QString Message, int Code) : EDatabaseError(std::move(Message)), TErrorCode(Code) {}
};
// The file is not a database of this program (not SQLite, or made for something else).
ORV_DECLARE_EXCEPTION(EForeignDatabase, EDatabaseError);
// The file's schema version is newer than this program knows.
ORV_DECLARE_EXCEPTION(ENewerDatabase, EDatabaseError);

class TSqliteDatabase;

// One prepared statement. Parameters are numbered from 1, columns from 0.
class TSqliteStatement {
public:
  TSqliteStatement(TSqliteStatement &&Other) noexcept;
  TSqliteStatement &operator=(TSqliteStatement &&Other) noexcept;
  TSqliteStatement(const TSqliteStatement &) = delete;
  TSqliteStatement &operator=(const TSqliteStatement &) = delete;
  ~TSqliteStatement();

  TSqliteStatement &Bind(int Index, int64_t Value);
  TSqliteStatement &Bind(int Index, int Value) { return Bind(Index, int64_t(Value)); }
  TSqliteStatement &Bind(int Index, bool Value) { return Bind(Index, int64_t(Value ? 1 : 0)); }
  TSqliteStatement &Bind(int Index, double Value);
  TSqliteStatement &Bind(int Index, const QString &Value);
  // A null QString binds a null value.
  TSqliteStatement &BindNullable(int Index, const QString &Value);
  TSqliteStatement &Bind(int Index, const QByteArray &Value);
  TSqliteStatement &BindNull(int Index);

  // Runs to the next row: true while a row is ready, false when done.
  bool Step();
  // Runs a statement that returns no rows.
  void Execute();
  // Ready to run again with the same bindings.
  void Reset();

  int ColumnCount() const;
  bool IsNull(int Column) const;
  bool IsInteger(int Column) const;
  int64_t ColumnInt64(int Column) const;
  double ColumnDouble(int Column) const;
  // Null gives a null QString.
  QString ColumnText(int Column) const;
  QByteArray ColumnBlob(int Column) const;

private:
  friend class TSqliteDatabase;
  TSqliteStatement(TSqliteDatabase &Database, sqlite3_stmt *Statement);
  void Check(int Code) const;

  TSqliteDatabase *FDatabase;
  sqlite3_stmt *FStatement;
};

enum TSqliteOpenMode : uint8_t { omReadOnly, omReadWrite, omReadWriteCreate };

// One step of a schema: brings a database of version N - 1 to version N, N its 1-based place.
using TSchemaStep = std::function<void(TSqliteDatabase &)>;

class TSqliteDatabase {
public:
  // Opens the file; raises EDatabaseError when it cannot be opened.
  TSqliteDatabase(const QString &FileName, TSqliteOpenMode Mode = omReadWriteCreate);
  // A database in memory holding a copy of the file, which is only read; FileName() names the
  // file. Raises EDatabaseError when the file cannot be read.
  static std::unique_ptr<TSqliteDatabase> CopyIntoMemory(const QString &FileName);
  ~TSqliteDatabase();
  TSqliteDatabase(const TSqliteDatabase &) = delete;
  TSqliteDatabase &operator=(const TSqliteDatabase &) = delete;

  const QString &FileName() const { return FFileName; }
  bool IsReadOnly() const;

  TSqliteStatement Prepare(const QString &Sql);
  // Runs SQL text of the program's own (schema statements); it takes no outside values.
  void ExecuteSql(const QString &Sql);

  int64_t LastInsertRowId() const;
  int Changes() const;
  bool TableExists(const QString &Name);
  int64_t Count(const QString &Table);

  int UserVersion();
  int ApplicationId();

  // Checks the file and brings its schema up to date: a file that is not SQLite, or carries
  // another application id, or holds tables while its id is 0, raises EForeignDatabase; a
  // user_version beyond Steps.size() raises ENewerDatabase. Each missing step runs in a
  // transaction of its own that also sets the new user_version. Returns the version found.
  int Upgrade(int32_t ApplicationIdValue, const std::vector<TSchemaStep> &Steps);

  sqlite3 *Handle() const { return FHandle; }
  [[noreturn]] void Raise(int Code) const;

  // "ok", or the first problem SQLite's quick check finds; raises when the check cannot run.
  QString QuickCheck();
  // True when a write can be made now: a transaction that changes the header, rolled back,
  // waiting at most WaitMs for another program's lock.
  bool CanWrite(int WaitMs);

private:
  TSqliteDatabase() = default;
  QString FFileName;
  sqlite3 *FHandle = nullptr;
};

// BEGIN IMMEDIATE at construction; rolls back at destruction unless Commit was called.
class TSqliteTransaction {
public:
  explicit TSqliteTransaction(TSqliteDatabase &Database);
  ~TSqliteTransaction();
  TSqliteTransaction(const TSqliteTransaction &) = delete;
  TSqliteTransaction &operator=(const TSqliteTransaction &) = delete;
  void Commit();

private:
  TSqliteDatabase &FDatabase;
  bool FDone = false;
};

// How OpenAppDatabase found the file.
struct TAppDatabaseState {
  bool Created = false;  // the file was made (or remade after setting a foreign or damaged one aside)
  QString SetAsideName;  // where a foreign file was moved; empty when none was
  // Guarded opens only:
  QString DamagedName;   // where a damaged file was moved; empty when none was
  bool WasEmpty = false; // the file held no bytes: it was made anew like a missing one
  bool ReadOnly = false; // the file cannot be written (read-only, or locked by another program):
                         // the database is a copy in memory, and nothing written to it is kept
};

// The result of OpenAppDatabase.
struct TAppDatabaseOpen : TAppDatabaseState {
  std::unique_ptr<TSqliteDatabase> Database;
};

// Opens a database file of the program, upgrading its schema (TSqliteDatabase::Upgrade). A
// missing file is made. A foreign file is renamed to the first free "<name>.foreign<n>" beside
// it and a new one made in its place; a newer schema is refused with ENewerDatabase.
// Guarded also checks the file: an empty file counts as made; a damaged one (its pages fail
// SQLite's quick check) is renamed to the first free "<name>.damaged<n>" and made anew; one
// that cannot be written is read into memory and used from there.
TAppDatabaseOpen OpenAppDatabase(const QString &FileName, int32_t ApplicationIdValue,
                                 const std::vector<TSchemaStep> &Steps, bool Guarded = false);
