/*
 * Drives TImageIndex against a real SQLite file, images.adb, in a temporary directory. Rows go in
 * through the index and are read back through its own lookups or by raw SQL on its database.
 * Several tests close the index by ending a block, then hash, alter or overwrite the file and open
 * it again, so the order of those blocks builds the state under test. The column lookup of
 * TFieldList is checked on the same database.
 */
#include "library/fieldlist.h"
#include "library/imageindex.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>

#include <sqlite3.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

class ImageIndexTest : public ::testing::Test {
protected:
  // gtest builds a new fixture for each test, so no index file is carried from one test to the
  // next.
  QTemporaryDir Dir;
  QString IndexPath() const { return Dir.filePath(QStringLiteral("images.adb")); }
  // A failed open is recorded as a test failure but does not end the test; the hash is then that
  // of no data.
  QByteArray Hash(const QString &Path) const {
    QFile File(Path);
    EXPECT_TRUE(File.open(QIODevice::ReadOnly));
    return QCryptographicHash::hash(File.readAll(), QCryptographicHash::Sha256);
  }
};

// Leaves ID at its default. A caller that compares whole records must first store the number
// returned by InsertFile in it.
TIndexedFile File(const QString &Path, int64_t TableID, const QString &Keywords = {}) {
  TIndexedFile Result;
  Result.Path = Path;
  // Uses all digits down to the nanosecond. The value is far above 2^53, so a detour through a
  // double would change it and fail the comparisons.
  Result.Modify = 1'700'000'000'123'456'789;
  Result.Keywords = Keywords;
  // The length is given because the fifth byte is zero; taken as a C string the array would stop
  // after 4 bytes, and a blob cut at a zero would go unnoticed.
  Result.Thumb = QByteArray("\x89PNG\0\x01", 6);
  Result.TableID = TableID;
  return Result;
}

} // namespace

TEST_F(ImageIndexTest, NewIndexHasBothTablesAndFolderRowsLinkFilesByTableID) {
  TImageIndex Index(Dir.path());
  EXPECT_TRUE(Index.Created());
  EXPECT_EQ(Index.Database().UserVersion(), 1);
  auto Mode = Index.Database().Prepare(QStringLiteral("PRAGMA journal_mode"));
  ASSERT_TRUE(Mode.Step());
  EXPECT_EQ(Mode.ColumnText(0), QStringLiteral("wal"));

  const int64_t A = Index.AddFolder(QStringLiteral("/pics/a"));
  const int64_t B = Index.AddFolder(QStringLiteral("/pics/b/"));
  EXPECT_NE(A, B);
  // Reads the row by raw SQL to show two things: the name is stored with its closing slash, and
  // TableID repeats the row's own ID, the number that file rows carry.
  auto Row = Index.Database().Prepare(QStringLiteral("SELECT ID, TableID FROM Foldery WHERE TableName = ?1"));
  Row.Bind(1, QStringLiteral("/pics/b/"));
  ASSERT_TRUE(Row.Step());
  EXPECT_EQ(Row.ColumnInt64(0), Row.ColumnInt64(1));
  // Folder A was added without a closing slash and B with one; looking each up in the other
  // spelling shows that both forms reach the same row. The parent /pics is not matched by prefix.
  EXPECT_EQ(Index.FindFolder(QStringLiteral("/pics/a/")), A);
  EXPECT_EQ(Index.FindFolder(QStringLiteral("/pics/b")), B);
  EXPECT_EQ(Index.FindFolder(QStringLiteral("/pics")), std::nullopt);
  // EnsureFolder hands back the existing row where AddFolder throws on the duplicate.
  EXPECT_EQ(Index.EnsureFolder(QStringLiteral("/pics/a")), A);
  EXPECT_THROW(Index.AddFolder(QStringLiteral("/pics/a")), EDatabaseError);

  // Quotes and long texts are stored as they stand.
  const QString Odd = QStringLiteral("/pics/a/it's \"x\"; DROP TABLE Pliki;--.jpg");
  const QString Long = QString(300, u'k');
  TIndexedFile One = File(Odd, A, Long);
  // The comparisons below cover the whole record, so the ID given by the insert has to be put into
  // the expected one as well.
  One.ID = Index.InsertFile(One);
  TIndexedFile Two = File(QStringLiteral("/pics/b/two.png"), B);
  Two.ID = Index.InsertFile(Two);
  EXPECT_EQ(Index.FindFile(Odd), One);
  // Paths are told apart by case, unlike the field names in TFieldList.
  EXPECT_EQ(Index.FindFile(QStringLiteral("/pics/a/IT'S \"x\"; DROP TABLE Pliki;--.jpg")), std::nullopt);
  EXPECT_EQ(Index.FolderFiles(A), std::vector<TIndexedFile>{One});
  EXPECT_EQ(Index.FolderFiles(B), std::vector<TIndexedFile>{Two});
  // A path may occur once in the index. The second insert differs in its keywords and still
  // throws.
  EXPECT_THROW(Index.InsertFile(File(Odd, A)), EDatabaseError);

  // One nanosecond is the smallest change Modify can hold, so this also shows that an update does
  // not round it.
  One.Modify += 1;
  One.Keywords = QStringLiteral("new");
  One.Thumb.clear();
  Index.UpdateFile(One);
  EXPECT_EQ(Index.FindFile(Odd), One);
  Index.DeleteFile(One.ID);
  EXPECT_EQ(Index.FindFile(Odd), std::nullopt);
  EXPECT_EQ(Index.FolderFiles(B).size(), 1u);
}

TEST_F(ImageIndexTest, ReadOnlyInstanceReadsAndNeverWrites) {
  {
    TImageIndex Index(Dir.path());
    const int64_t A = Index.AddFolder(QStringLiteral("/pics/a"));
    Index.InsertFile(File(QStringLiteral("/pics/a/1.jpg"), A, QStringLiteral("sea")));
  }
  // Closing the last connection in WAL mode copies the log into the main file and removes it. Only
  // then does a hash of images.adb alone cover all the data.
  ASSERT_FALSE(QFile::exists(IndexPath() + QStringLiteral("-wal")));
  const QByteArray Before = Hash(IndexPath());
  {
    TImageIndex Index(Dir.path(), true);
    EXPECT_TRUE(Index.IsReadOnly());
    const auto A = Index.FindFolder(QStringLiteral("/pics/a"));
    ASSERT_TRUE(A.has_value());
    EXPECT_EQ(Index.FolderFiles(*A).size(), 1u);
    // With no right to write, EnsureFolder reports a missing folder as an empty result, while the
    // direct writes below throw.
    EXPECT_EQ(Index.EnsureFolder(QStringLiteral("/pics/new")), std::nullopt);
    EXPECT_THROW(Index.AddFolder(QStringLiteral("/pics/new")), EDatabaseError);
    EXPECT_THROW(Index.InsertFile(File(QStringLiteral("/pics/a/2.jpg"), *A)), EDatabaseError);
    // Counts the rows changed through this connection since it was opened, which would also reveal
    // a write that was later undone.
    EXPECT_EQ(sqlite3_total_changes(Index.Database().Handle()), 0);
  }
  EXPECT_EQ(Hash(IndexPath()), Before);
  EXPECT_THROW(TImageIndex(Dir.filePath(QStringLiteral("none")), true), EDatabaseError);
}

TEST_F(ImageIndexTest, NewerIndexIsRefusedAndDamagedOneReplaced) {
  { TImageIndex Index(Dir.path()); }
  {
    // Raises the version from 1 to 7 behind the index's back. The block closes this connection
    // before the index is opened again.
    TSqliteDatabase Db(IndexPath());
    Db.ExecuteSql(QStringLiteral("PRAGMA user_version = 7"));
  }
  EXPECT_THROW(TImageIndex Index(Dir.path()), ENewerDatabase);
  EXPECT_THROW(TImageIndex Index(Dir.path(), true), ENewerDatabase);
  // A newer index is left in place, not set aside like a damaged one.
  EXPECT_TRUE(QFile::exists(IndexPath()));

  QFile::remove(IndexPath());
  {
    QFile Junk(IndexPath());
    ASSERT_TRUE(Junk.open(QIODevice::WriteOnly));
    // 4096 bytes without a SQLite header. Such a file is recognised even by a plain open, without
    // the page check used in the last test.
    Junk.write(QByteArray(4096, 'x'));
  }
  TImageIndex Index(Dir.path());
  EXPECT_TRUE(Index.Created());
  EXPECT_FALSE(Index.SetAsideName().isEmpty());
  EXPECT_TRUE(QFile::exists(Index.SetAsideName()));
  const int64_t A = Index.AddFolder(QStringLiteral("/x"));
  EXPECT_EQ(Index.FindFolder(QStringLiteral("/x/")), A);
}

TEST_F(ImageIndexTest, ModifyTimeIsUtcNanosecondsAndFolderKeyHasOneSlash) {
  const QString Path = Dir.filePath(QStringLiteral("p.jpg"));
  {
    QFile F(Path);
    ASSERT_TRUE(F.open(QIODevice::WriteOnly));
    F.write("x");
  }
  // Summer time began in the EU at 01:00 UTC on this day, so half an hour later is a good moment
  // to expose a conversion through local time.
  const QDateTime When(QDate(2024, 3, 31), QTime(1, 30, 0), QTimeZone::utc());
  // The first entry is the access time and the second the modification time. Only the second has a
  // fraction, so reading the wrong one would lose the 123456789.
  const timespec Times[2] = {{When.toSecsSinceEpoch(), 0}, {When.toSecsSinceEpoch(), 123456789}};
  ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(Path).constData(), Times, 0), 0);
  // Worked through: 1711848600 seconds become 1711848600123456789.
  EXPECT_EQ(TImageIndex::FileModifyTime(Path), When.toSecsSinceEpoch() * 1'000'000'000 + 123456789);
  EXPECT_EQ(TImageIndex::FileModifyTime(Dir.filePath(QStringLiteral("gone.jpg"))), 0);

  struct Case {
    const char *In, *Out;
  };
  // The root is the edge case: it is already its own closing slash and must not become empty or
  // doubled.
  for (const Case &C : {Case{"/a/b", "/a/b/"}, Case{"/a/b/", "/a/b/"}, Case{"/a/b//", "/a/b/"}, Case{"/", "/"}})
    EXPECT_EQ(TImageIndex::FolderKey(QString::fromUtf8(C.In)), QString::fromUtf8(C.Out)) << C.In;
}

TEST_F(ImageIndexTest, FieldListLooksUpCaseInsensitivelyAndNamesTheMissingField) {
  TImageIndex Index(Dir.path());
  TFieldList Fields(Index.Database(), QStringLiteral("Pliki"));
  EXPECT_EQ(Fields.Count(), 6);
  // Columns count from 0, so TableID, the last of the six, is 5.
  EXPECT_EQ(Fields.FieldByName(QStringLiteral("tableid")).Column, 5);
  // The name comes back as the table spells it, not as the caller typed it.
  EXPECT_EQ(Fields.FieldByName(QStringLiteral("PATH")).Name, QStringLiteral("Path"));
  EXPECT_TRUE(Fields.Contains(QStringLiteral("thumb")));
  try {
    Fields.FieldByName(QStringLiteral("Size"));
    FAIL();
  } catch (const EDatabaseError &E) {
    EXPECT_EQ(E.Message(), QStringLiteral("Pliki: Field 'Size' not found"));
  }
  EXPECT_THROW(TFieldList(Index.Database(), QStringLiteral("Pliki') --")), EDatabaseError);
}

// Damage behind a sound header (or a file cut short) is only found by checking the pages: the
// start-up open moves such a file aside and makes a new, empty index; a plain open keeps it.
TEST_F(ImageIndexTest, CheckedOpenMovesADamagedIndexAside) {
  {
    TImageIndex Index(Dir.path());
    const int64_t Folder = Index.AddFolder(QStringLiteral("/pictures"));
    for (int I = 0; I < 200; ++I)
      Index.InsertFile(File(QStringLiteral("/pictures/%1.jpg").arg(I), Folder, QStringLiteral("beach")));
  }
  // A leftover log could be replayed over the bad bytes written below and hide the damage.
  QFile::remove(IndexPath() + QStringLiteral("-wal"));
  QFile::remove(IndexPath() + QStringLiteral("-shm"));
  QFile In(IndexPath());
  ASSERT_TRUE(In.open(QIODevice::ReadOnly));
  const QByteArray Good = In.readAll();
  In.close();
  // Makes sure the 200 rows fill more than eight pages of 4096 bytes, so that half the file still
  // cuts off real content.
  ASSERT_GT(Good.size(), 8 * 4096);
  QByteArray Garbage = Good;
  // The SQLite header takes the first 100 bytes. Keeping it lets the file pass as a database until
  // its pages are checked.
  for (qsizetype I = 100; I < Garbage.size(); ++I) Garbage[I] = char(0x5A);
  const QByteArray Cases[] = {Garbage, Good.left(Good.size() / 2)};
  int N = 0;
  for (const QByteArray &Bad : Cases) {
    SCOPED_TRACE(N);
    ++N;
    QFile Out(IndexPath());
    ASSERT_TRUE(Out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    Out.write(Bad);
    Out.close();
    // The third argument asks for the page check. This index closes at the end of the pass, before
    // the next pass overwrites the file.
    TImageIndex Index(Dir.path(), false, true);
    EXPECT_TRUE(Index.Created());
    // The first pass gives .damaged1 and the second .damaged2, so a file set aside earlier is not
    // overwritten.
    EXPECT_EQ(Index.DamagedName(), IndexPath() + QStringLiteral(".damaged") + QString::number(N));
    EXPECT_TRUE(Index.AllFilePaths().empty());
    QFile Aside(Index.DamagedName());
    ASSERT_TRUE(Aside.open(QIODevice::ReadOnly));
    EXPECT_EQ(Aside.readAll(), Bad);
  }
  // A sound index is kept as it is.
  TImageIndex Index(Dir.path(), false, true);
  // The index opened here is the empty one made by the second pass.
  EXPECT_FALSE(Index.Created());
  EXPECT_TRUE(Index.DamagedName().isEmpty());
}
