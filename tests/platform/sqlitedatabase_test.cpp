/*
 * Runs the SQLite wrapper against real files in a temporary directory: bound values, transactions,
 * schema upgrades, and the opening of files that are foreign, newer, damaged, empty or locked.
 * Several tests reopen a path to see what an earlier connection left there, and connections are
 * closed, by scope or by resetting Database, before a file's bytes are rewritten. Upgrade checks a
 * file's id and version against the steps from Schema(), and OpenAppDatabase takes the same id and
 * steps when it opens a file, moves it aside or refuses it.
 */
#include "platform/db/sqlitedatabase.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

constexpr int32_t TestId = 0x54455354;

// Each step raises the version by one: the first makes T, the second adds column C. Schema(1)
// therefore plays an older program and Schema(2) a newer one.
std::vector<TSchemaStep> Schema(int Steps) {
  std::vector<TSchemaStep> Result;
  Result.push_back([](TSqliteDatabase &Db) { Db.ExecuteSql(QStringLiteral("CREATE TABLE T (A INTEGER, B TEXT)")); });
  if (Steps > 1)
    Result.push_back([](TSqliteDatabase &Db) { Db.ExecuteSql(QStringLiteral("ALTER TABLE T ADD COLUMN C REAL")); });
  return Result;
}

class SqliteDatabaseTest : public ::testing::Test {
protected:
  // Each test gets a fixture of its own, and with it an empty directory; databases local to a test
  // close before Dir removes it.
  QTemporaryDir Dir;
  QString Path(const char *Name) const { return Dir.filePath(QLatin1StringView(Name)); }
};

} // namespace

TEST_F(SqliteDatabaseTest, BoundValuesRoundTripIncludingQuotesNullAndEmpty) {
  TSqliteDatabase Db(Path("a.db"));
  Db.Upgrade(TestId, Schema(1));
  // Pasted into the statement text, this would end the literal and drop T; bound, it has to come
  // back unchanged.
  const QString Tricky = QStringLiteral("x'); DROP TABLE T; --");
  auto Insert = Db.Prepare(QStringLiteral("INSERT INTO T (A, B) VALUES (?1, ?2)"));
  Insert.Bind(1, 7).Bind(2, Tricky).Execute();
  Insert.Bind(1, 8).BindNull(2).Execute();
  Insert.Bind(1, 9).Bind(2, QStringLiteral("")).Execute();
  auto Query = Db.Prepare(QStringLiteral("SELECT A, B FROM T ORDER BY rowid"));
  ASSERT_TRUE(Query.Step());
  EXPECT_EQ(Query.ColumnInt64(0), 7);
  EXPECT_EQ(Query.ColumnText(1), Tricky);
  ASSERT_TRUE(Query.Step());
  EXPECT_TRUE(Query.ColumnText(1).isNull());
  ASSERT_TRUE(Query.Step());
  // isEmpty() is true for a null QString too, so isNull() is what tells stored empty text from
  // NULL.
  EXPECT_FALSE(Query.ColumnText(1).isNull());
  EXPECT_TRUE(Query.ColumnText(1).isEmpty());
  EXPECT_FALSE(Query.Step());
  EXPECT_TRUE(Db.TableExists(QStringLiteral("T")));
}

TEST_F(SqliteDatabaseTest, TransactionRollsBackUnlessCommitted) {
  TSqliteDatabase Db(Path("a.db"));
  Db.Upgrade(TestId, Schema(1));
  {
    // Leaving the scope without Commit undoes the insert.
    TSqliteTransaction Transaction(Db);
    Db.Prepare(QStringLiteral("INSERT INTO T (A) VALUES (1)")).Execute();
  }
  EXPECT_EQ(Db.Count(QStringLiteral("T")), 0);
  {
    TSqliteTransaction Transaction(Db);
    Db.Prepare(QStringLiteral("INSERT INTO T (A) VALUES (1)")).Execute();
    Transaction.Commit();
  }
  EXPECT_EQ(Db.Count(QStringLiteral("T")), 1);
  EXPECT_THROW(Db.Prepare(QStringLiteral("SELECT nothing FROM nowhere")), EDatabaseError);
}

TEST_F(SqliteDatabaseTest, UpgradeRunsMissingStepsAndRefusesNewerAndForeign) {
  {
    TSqliteDatabase Db(Path("a.db"));
    EXPECT_EQ(Db.Upgrade(TestId, Schema(1)), 0);
    EXPECT_EQ(Db.UserVersion(), 1);
  }
  {
    TSqliteDatabase Db(Path("a.db"));
    // Only the second step may run, since repeating CREATE TABLE would fail on the existing T. The
    // result is the version found before the upgrade, 1, while UserVersion is 2 afterwards.
    EXPECT_EQ(Db.Upgrade(TestId, Schema(2)), 1);
    EXPECT_EQ(Db.UserVersion(), 2);
    Db.Prepare(QStringLiteral("INSERT INTO T (A, C) VALUES (1, 2.5)")).Execute();
  }
  {
    TSqliteDatabase Db(Path("a.db"));
    // The file is at version 2, but this list has only one step.
    EXPECT_THROW(Db.Upgrade(TestId, Schema(1)), ENewerDatabase);
  }
  {
    TSqliteDatabase Db(Path("a.db"));
    EXPECT_THROW(Db.Upgrade(TestId + 1, Schema(2)), EForeignDatabase);
  }
}

TEST_F(SqliteDatabaseTest, OpenAppDatabaseSetsAForeignFileAsideAndKeepsANewerOne) {
  QFile Text(Path("b.db"));
  ASSERT_TRUE(Text.open(QIODevice::WriteOnly));
  Text.write(QByteArray(4096, 'x'));
  Text.close();
  TAppDatabaseOpen Opened = OpenAppDatabase(Path("b.db"), TestId, Schema(1));
  EXPECT_TRUE(Opened.Created);
  EXPECT_EQ(Opened.SetAsideName, Path("b.db") + QStringLiteral(".foreign1"));
  EXPECT_TRUE(QFile::exists(Opened.SetAsideName));
  EXPECT_TRUE(Opened.Database->TableExists(QStringLiteral("T")));
  Opened.Database.reset();

  { TSqliteDatabase(Path("c.db")).Upgrade(TestId, Schema(2)); }
  EXPECT_THROW(OpenAppDatabase(Path("c.db"), TestId, Schema(1)), ENewerDatabase);
  // A refused newer file stays under its own name.
  EXPECT_FALSE(QFile::exists(Path("c.db") + QStringLiteral(".foreign1")));
}

// A guarded open: a damaged file is moved aside and made anew, an empty one counts as made, one
// that cannot be written is used from a copy in memory that takes writes and keeps none; an
// unguarded open leaves all of them to the caller.
TEST_F(SqliteDatabaseTest, AGuardedOpenMendsDamagedEmptyAndUnwritableFiles) {
  const QString Name = Path("g.db");
  {
    TSqliteDatabase Db(Name);
    Db.Upgrade(TestId, Schema(1));
    TSqliteTransaction Transaction(Db);
    auto Insert = Db.Prepare(QStringLiteral("INSERT INTO T (A, B) VALUES (?1, ?2)"));
    for (int i = 0; i < 400; ++i) Insert.Bind(1, i).Bind(2, QString(50, QLatin1Char('b'))).Execute();
    Transaction.Commit();
  }
  QFile File(Name);
  ASSERT_TRUE(File.open(QIODevice::ReadOnly));
  const QByteArray Good = File.readAll();
  File.close();
  auto Write = [&](const QByteArray &Bytes) {
    ASSERT_TRUE(File.open(QIODevice::WriteOnly | QIODevice::Truncate));
    File.write(Bytes);
    File.close();
  };

  // Locked by another connection for writing: read into memory, the file untouched.
  {
    TSqliteDatabase Other(Name);
    Other.ExecuteSql(QStringLiteral("BEGIN IMMEDIATE"));
    // This delete is never committed, so other connections still see 400 rows, while the open
    // transaction holds the write lock.
    Other.ExecuteSql(QStringLiteral("DELETE FROM T"));
    TAppDatabaseOpen Opened = OpenAppDatabase(Name, TestId, Schema(1), true);
    EXPECT_TRUE(Opened.ReadOnly);
    EXPECT_FALSE(Opened.Created);
    EXPECT_EQ(Opened.Database->FileName(), Name);
    EXPECT_EQ(Opened.Database->Count(QStringLiteral("T")), 400);
    Opened.Database->ExecuteSql(QStringLiteral("DELETE FROM T"));
    EXPECT_EQ(Opened.Database->Count(QStringLiteral("T")), 0);
    Other.ExecuteSql(QStringLiteral("ROLLBACK"));
    // The 400 rows are back after the rollback, which shows that the delete through Opened reached
    // only its copy in memory.
    EXPECT_EQ(Other.Count(QStringLiteral("T")), 400);
  }

  // Damaged behind its header.
  QByteArray Bad = Good;
  // SQLite's file header takes the first 100 bytes; left intact, it still marks the file as a
  // database, so the damage shows only in the content behind it.
  for (qsizetype i = 100; i < Bad.size(); ++i) Bad[i] = char(0x5A);
  Write(Bad);
  EXPECT_ANY_THROW({
    TAppDatabaseOpen Plain = OpenAppDatabase(Name, TestId, Schema(1));
    Plain.Database->Count(QStringLiteral("T"));
  });
  TAppDatabaseOpen Opened = OpenAppDatabase(Name, TestId, Schema(1), true);
  EXPECT_TRUE(Opened.Created);
  EXPECT_EQ(Opened.DamagedName, Name + QStringLiteral(".damaged1"));
  EXPECT_EQ(Opened.Database->Count(QStringLiteral("T")), 0);
  QFile Aside(Opened.DamagedName);
  ASSERT_TRUE(Aside.open(QIODevice::ReadOnly));
  // The damaged file is kept byte for byte under its new name.
  EXPECT_EQ(Aside.readAll(), Bad);
  Opened.Database.reset();

  // Empty.
  Write(QByteArray());
  Opened = OpenAppDatabase(Name, TestId, Schema(1), true);
  EXPECT_TRUE(Opened.Created);
  EXPECT_TRUE(Opened.WasEmpty);
  // An empty file has nothing to keep, so none is moved aside.
  EXPECT_TRUE(Opened.DamagedName.isEmpty());
  EXPECT_TRUE(Opened.Database->TableExists(QStringLiteral("T")));
  Opened.Database.reset();
  Write(QByteArray());
  EXPECT_FALSE(OpenAppDatabase(Name, TestId, Schema(1)).Created) << "unguarded, an empty file is just opened";
}
