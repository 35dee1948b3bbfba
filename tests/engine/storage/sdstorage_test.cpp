#include "engine/storage/sdstorage.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>
#include <random>
#include <thread>

namespace {

using TContents = std::map<QString, QByteArray>;

QByteArray Pattern(int Size, int Start) {
  QByteArray B(Size, '\0');
  for (int i = 0; i < Size; ++i)
    B[i] = char((i * 31 + Start * 7 + 1) & 0xFF);
  return B;
}

void Put(TsdStorage &S, const QString &Name, const QByteArray &Data) {
  QByteArray Copy = Data;
  QBuffer B(&Copy);
  B.open(QIODevice::ReadOnly);
  B.seek(Copy.size() / 2); // the source is read from its start whatever its position
  S.WriteStream(Name, B);
}

QByteArray Get(TsdStorage &S, const QString &Name) {
  QBuffer B;
  B.open(QIODevice::ReadWrite);
  S.ReadStream(Name, B);
  EXPECT_EQ(B.pos(), 0);
  return B.data();
}

TContents Contents(TsdStorage &S) {
  TContents C;
  for (int i = 0; i < S.StreamCount(); ++i)
    C[S.StreamNames(i)] = Get(S, S.StreamNames(i));
  return C;
}

QByteArray Packed(TsdStorage &S) {
  QBuffer B;
  B.open(QIODevice::ReadWrite);
  S.SaveToStream(B);
  return B.data();
}

QByteArray ReadFile(const QString &Name) {
  QFile F(Name);
  EXPECT_TRUE(F.open(QIODevice::ReadOnly)) << Name.toStdString();
  return F.readAll();
}

void WriteFile(const QString &Name, const QByteArray &Data) {
  QFile F(Name);
  ASSERT_TRUE(F.open(QIODevice::WriteOnly | QIODevice::Truncate));
  ASSERT_EQ(F.write(Data), Data.size());
}

qint64 LE(const QByteArray &B, qint64 Pos, int Bytes) {
  quint64 V = 0;
  for (int i = 0; i < Bytes; ++i)
    V |= quint64(quint8(B[Pos + i])) << (8 * i);
  return Bytes == 4 ? qint64(qint32(V)) : qint64(V);
}

// An independent reading of a container's header and index, for byte-level checks.
struct TEntry {
  qint64 Position, Size;
  QByteArray Name;
};
struct TLayout {
  qint64 IndexPos = 0;
  std::vector<TEntry> Entries;
  qint64 IndexEnd = 0;
};

TLayout Parse(const QByteArray &B) {
  TLayout L;
  EXPECT_EQ(B.left(4), QByteArray("OVZR"));
  L.IndexPos = LE(B, 6, 8);
  const qint64 Count = LE(B, L.IndexPos, 4);
  qint64 P = L.IndexPos + 4;
  for (qint64 i = 0; i < Count; ++i) {
    const qint64 N = LE(B, P + 16, 4);
    L.Entries.push_back({LE(B, P, 8), LE(B, P + 8, 8), B.mid(P + 20, N)});
    P += 20 + N;
  }
  L.IndexEnd = P;
  return L;
}

// The in-place invariants: blocks inside the file, after the index area, not overlapping.
void ExpectInPlaceInvariants(const QByteArray &File) {
  const TLayout L = Parse(File);
  EXPECT_EQ(L.IndexPos, 14);
  std::vector<std::pair<qint64, qint64>> Blocks;
  for (const auto &E : L.Entries) {
    EXPECT_GE(E.Position, L.IndexEnd);
    EXPECT_LE(E.Position + E.Size, File.size());
    if (E.Size > 0) Blocks.push_back({E.Position, E.Position + E.Size});
  }
  std::sort(Blocks.begin(), Blocks.end());
  for (size_t i = 1; i < Blocks.size(); ++i)
    EXPECT_LE(Blocks[i - 1].second, Blocks[i].first);
}

QString Message(const std::function<void()> &F) {
  try {
    F();
  } catch (const Exception &E) {
    return E.Message();
  }
  return QString();
}

// Points the system's temporary folder elsewhere for the life of the object.
class TTempDirOverride {
public:
  explicit TTempDirOverride(const QByteArray &Dir)
      : FOld(qgetenv("TMPDIR")), FHad(qEnvironmentVariableIsSet("TMPDIR")) {
    qputenv("TMPDIR", Dir);
  }
  void Set(const QByteArray &Dir) { qputenv("TMPDIR", Dir); }
  ~TTempDirOverride() {
    if (FHad)
      qputenv("TMPDIR", FOld);
    else
      qunsetenv("TMPDIR");
  }

private:
  QByteArray FOld;
  bool FHad;
};

QString FastTempRoot() {
  // fsync on tmpfs costs nothing; the cut tests sync a few thousand times.
  return QFileInfo(QStringLiteral("/dev/shm")).isWritable() ? QStringLiteral("/dev/shm/orv-XXXXXX")
                                                            : QDir::tempPath() + QStringLiteral("/orv-XXXXXX");
}

class SdStorage : public ::testing::Test {
protected:
  QTemporaryDir Dir{FastTempRoot()};
  QString Path(const char *Name) const { return Dir.filePath(QString::fromUtf8(Name)); }
};

} // namespace

TEST_F(SdStorage, PackedLayoutOfEmptyAndTwoStreams) {
  TsdStorage S;
  const QByteArray Empty = Packed(S);
  ASSERT_EQ(Empty.size(), 90);
  EXPECT_EQ(Empty.left(6), QByteArray("OVZR\x01\x01"));
  EXPECT_EQ(LE(Empty, 6, 8), 86);
  EXPECT_TRUE(Empty.mid(14, 72).startsWith("\r\nCreated with Orvatia - Info: "));
  EXPECT_EQ(LE(Empty, 86, 4), 0);

  Put(S, QStringLiteral("a"), "xyz");
  Put(S, QStringLiteral("bc"), "12345");
  const QByteArray Two = Packed(S);
  ASSERT_EQ(Two.size(), 141);
  const TLayout L = Parse(Two);
  ASSERT_EQ(L.Entries.size(), 2u);
  EXPECT_EQ(L.IndexEnd, 133);
  EXPECT_EQ(L.Entries[0].Position, 133);
  EXPECT_EQ(L.Entries[0].Size, 3);
  EXPECT_EQ(L.Entries[0].Name, QByteArray("a"));
  EXPECT_EQ(L.Entries[1].Position, 136);
  EXPECT_EQ(L.Entries[1].Size, 5);
  EXPECT_EQ(Two.mid(133), QByteArray("xyz12345"));

  // Every way of reading the packed file gives it back byte for byte.
  QBuffer In;
  In.setData(Two);
  In.open(QIODevice::ReadOnly);
  TsdStorage R;
  R.LoadFromStream(In);
  EXPECT_EQ(Packed(R), Two);
  WriteFile(Path("two.ovp"), Two);
  R.LoadFromFile(Path("two.ovp"));
  EXPECT_EQ(Packed(R), Two);
  R.OpenFile(Path("two.ovp"));
  EXPECT_EQ(R.Filename(), Path("two.ovp"));
  EXPECT_EQ(Packed(R), Two);
  R.SaveToFile(Path("copy.ovp"));
  EXPECT_EQ(ReadFile(Path("copy.ovp")), Two);
}

TEST_F(SdStorage, UpdatedFileBlockPositions) {
  const QString F = Path("upd.ovp");
  TsdStorage S;
  S.OpenForUpdate(F);
  EXPECT_EQ(S.Filename(), F);
  const QByteArray New = ReadFile(F);
  ASSERT_EQ(New.size(), 18);
  EXPECT_EQ(New, QByteArray("OVZR\x01\x01\x0e\0\0\0\0\0\0\0\0\0\0\0", 18));

  Put(S, QStringLiteral("thumb"), Pattern(100, 1));
  Put(S, QStringLiteral("pagepfnew"), Pattern(50, 2));
  const QByteArray File = ReadFile(F);
  const TLayout L = Parse(File);
  EXPECT_EQ(L.IndexPos, 14);
  ASSERT_EQ(L.Entries.size(), 2u);
  EXPECT_EQ(L.IndexEnd, 72);
  EXPECT_EQ(L.Entries[0].Position, 524);
  EXPECT_EQ(L.Entries[1].Position, 624);
  EXPECT_EQ(File.size(), 674);
  EXPECT_EQ(File.mid(524, 100), Pattern(100, 1));

  // Lazy opening reads the blocks from the file only when asked.
  TsdStorage R;
  R.OpenFile(F);
  EXPECT_EQ(R.StreamCount(), 2);
  EXPECT_EQ(Get(R, QStringLiteral("pagepfnew")), Pattern(50, 2));
}

TEST_F(SdStorage, RewritesReuseGapsAndKeepTheStoredCase) {
  const QString F = Path("gaps.ovp");
  TsdStorage S;
  S.OpenForUpdate(F);
  Put(S, QStringLiteral("a"), Pattern(10, 1));
  Put(S, QStringLiteral("b"), Pattern(10, 2));
  Put(S, QStringLiteral("c"), Pattern(10, 3));
  auto Pos = [&](int I) { return Parse(ReadFile(F)).Entries[size_t(I)].Position; };
  const qint64 A = Pos(0), B = Pos(1), C = Pos(2);
  EXPECT_EQ(A, 524); // the index was empty when "a" was placed
  EXPECT_EQ(B, A + 10);

  Put(S, QStringLiteral("B"), Pattern(20, 4)); // larger: moves behind "c" and leaves a gap
  EXPECT_EQ(Pos(1), C + 10);
  EXPECT_EQ(S.StreamNames(1), QStringLiteral("b"));
  Put(S, QStringLiteral("d"), Pattern(8, 6)); // fills the lowest gap large enough
  EXPECT_EQ(Pos(3), B);
  Put(S, QStringLiteral("A"), Pattern(5, 5)); // smaller: stays in its block
  EXPECT_EQ(Pos(0), A);
  EXPECT_EQ(S.StreamNames(0), QStringLiteral("a"));
  EXPECT_EQ(ReadFile(F).size(), C + 10 + 20);
  ExpectInPlaceInvariants(ReadFile(F));

  // A stream still in the source file of OpenFile takes the case of the call that rewrites it.
  TsdStorage R;
  R.OpenFile(F);
  Put(R, QStringLiteral("C"), "new");
  EXPECT_EQ(R.StreamNames(2), QStringLiteral("C"));
  EXPECT_EQ(Contents(R), (TContents{{QStringLiteral("a"), Pattern(5, 5)},
                                    {QStringLiteral("b"), Pattern(20, 4)},
                                    {QStringLiteral("C"), QByteArray("new")},
                                    {QStringLiteral("d"), Pattern(8, 6)}}));
}

TEST_F(SdStorage, DeleteCutsOnlyTheLastBlock) {
  const QString F = Path("del.ovp");
  TsdStorage S;
  S.OpenForUpdate(F);
  Put(S, QStringLiteral("a"), Pattern(10, 1));
  Put(S, QStringLiteral("b"), Pattern(10, 2));
  Put(S, QStringLiteral("c"), Pattern(10, 3));
  const qint64 Full = ReadFile(F).size();
  S.DeleteStream(QStringLiteral("A"));
  EXPECT_EQ(ReadFile(F).size(), Full); // a gap below the others
  S.DeleteStream(QStringLiteral("c"));
  EXPECT_EQ(ReadFile(F).size(), Full - 10); // cut back to the end of "b"
  S.DeleteStream(QStringLiteral("missing"));
  EXPECT_EQ(Contents(S), (TContents{{QStringLiteral("b"), Pattern(10, 2)}}));
  S.DeleteStream(QStringLiteral("b"));
  EXPECT_EQ(ReadFile(F), QByteArray("OVZR\x01\x01\x0e\0\0\0\0\0\0\0\0\0\0\0", 18));
}

TEST_F(SdStorage, GrowingIndexMovesTheBlocksItReaches) {
  const QString F = Path("grow.ovp");
  TsdStorage S;
  S.OpenForUpdate(F);
  Put(S, QStringLiteral("e"), QByteArray()); // an empty stream the index will grow over
  Put(S, QStringLiteral("a"), Pattern(300, 1));
  Put(S, QStringLiteral("b"), Pattern(40, 2));
  TContents Want{{QStringLiteral("e"), QByteArray()},
                 {QStringLiteral("a"), Pattern(300, 1)},
                 {QStringLiteral("b"), Pattern(40, 2)}};
  std::mt19937 Rng(7);
  for (int Round = 0; Round < 12; ++Round) {
    // Longer and longer names push the index area over the first blocks.
    const auto It = std::next(Want.begin(), Rng() % Want.size());
    const QString NewName = It->first + QString(40, QLatin1Char('x'));
    const QByteArray Data = It->second;
    S.RenameStream(It->first, NewName);
    Want.erase(It);
    Want[NewName] = Data;
    ExpectInPlaceInvariants(ReadFile(F));
    EXPECT_EQ(Contents(S), Want);
  }
  TsdStorage R;
  R.OpenFile(F);
  EXPECT_EQ(Contents(R), Want);
  S.RenameStream(QStringLiteral("missing"), QStringLiteral("x"));
  EXPECT_EQ(Contents(S), Want);
}

// The index grows over the first blocks: each lowest block below the index end moves to the first
// gap large enough above the new index end, or behind the last block, until none is left below it.
TEST_F(SdStorage, GrowingIndexMovesBlocksToTheFirstGap) {
  const QString F = Path("move.ovp");
  TsdStorage S;
  S.OpenForUpdate(F);
  Put(S, QStringLiteral("a"), Pattern(100, 1)); // 524
  Put(S, QStringLiteral("b"), Pattern(10, 2));  // 624
  Put(S, QStringLiteral("c"), Pattern(200, 3)); // 634
  Put(S, QStringLiteral("c"), Pattern(300, 4)); // moves to 834, leaving 634..834
  Put(S, QStringLiteral("d"), Pattern(10, 5));  // 634
  const QString Long(600, QLatin1Char('b'));
  S.RenameStream(QStringLiteral("b"), Long); // the index area now ends at 701
  const TLayout L = Parse(ReadFile(F));
  ASSERT_EQ(L.Entries.size(), 4u);
  EXPECT_EQ(L.IndexEnd, 701);
  EXPECT_EQ(L.Entries[0].Position, 701); // a: straight above the index area
  EXPECT_EQ(L.Entries[1].Position, 801); // b
  EXPECT_EQ(L.Entries[2].Position, 834); // c stays
  EXPECT_EQ(L.Entries[3].Position, 811); // d
  EXPECT_EQ(ReadFile(F).size(), 1134);
  EXPECT_EQ(Contents(S), (TContents{{QStringLiteral("a"), Pattern(100, 1)},
                                    {Long, Pattern(10, 2)},
                                    {QStringLiteral("c"), Pattern(300, 4)},
                                    {QStringLiteral("d"), Pattern(10, 5)}}));
}

TEST_F(SdStorage, NamesAreCaseInsensitive) {
  TsdStorage S;
  Put(S, QStringLiteral("Thumb"), "1");
  Put(S, QString::fromUtf8("Źdźbło.xml"), "2");
  EXPECT_TRUE(S.StreamExists(QStringLiteral("THUMB")));
  EXPECT_TRUE(S.StreamExists(QString::fromUtf8("źDŹBŁO.XML")));
  EXPECT_FALSE(S.StreamExists(QStringLiteral("Thumb2")));
  Put(S, QStringLiteral("thUMB"), "3");
  EXPECT_EQ(S.StreamCount(), 2);
  EXPECT_EQ(Get(S, QStringLiteral("THUMB")), QByteArray("3"));
  EXPECT_EQ(S.StreamNames(0), QStringLiteral("Thumb"));
  EXPECT_EQ(S.StreamNames(-1), QString());
  EXPECT_EQ(S.StreamNames(2), QString());
  // Names are UTF-8 in the file.
  const TLayout L = Parse(Packed(S));
  EXPECT_EQ(L.Entries[1].Name, QByteArray("\xc5\xb9"
                                          "d\xc5\xba"
                                          "b\xc5\x82o.xml"));
}

TEST_F(SdStorage, ReadStreamReplacesTheTargetAndNamesTheMissingStream) {
  TsdStorage S;
  Put(S, QStringLiteral("x"), "abc");
  QBuffer B;
  B.open(QIODevice::ReadWrite);
  B.write("a much longer old content");
  S.ReadStream(QStringLiteral("x"), B);
  EXPECT_EQ(B.data(), QByteArray("abc"));
  EXPECT_EQ(B.pos(), 0);
  QFile Target(Path("out.bin"));
  ASSERT_TRUE(Target.open(QIODevice::ReadWrite));
  Target.write(Pattern(1000, 1));
  S.ReadStream(QStringLiteral("X"), Target);
  EXPECT_EQ(Target.size(), 3);
  EXPECT_EQ(Target.readAll(), QByteArray("abc"));
  EXPECT_EQ(Message([&] { S.ReadStream(QStringLiteral("Page0001.xml"), B); }),
            QStringLiteral("Stream \"Page0001.xml\" not found in the storage"));
  EXPECT_EQ(B.data(), QByteArray("abc"));
}

TEST_F(SdStorage, OpenStreamReadsTheStreamWhereItLies) {
  const QByteArray A = Pattern(150000, 1), B = Pattern(70, 2);
  {
    TsdStorage S;
    Put(S, QStringLiteral("a"), A);
    Put(S, QStringLiteral("b"), B);
    S.SaveToFile(Path("c.ovz"));
  }
  // From the opened file and, for a stream written since, from the working store.
  TsdStorage S;
  S.OpenFile(Path("c.ovz"));
  Put(S, QStringLiteral("new"), B + A.left(100));
  for (const auto &[Name, Want] : {std::pair{"a", A}, std::pair{"B", B}, std::pair{"new", B + A.left(100)}}) {
    SCOPED_TRACE(Name);
    const std::unique_ptr<QIODevice> D = S.OpenStream(QString::fromLatin1(Name));
    EXPECT_EQ(D->size(), Want.size());
    EXPECT_EQ(D->readAll(), Want);
    ASSERT_TRUE(D->seek(Want.size() - 30));
    EXPECT_EQ(D->read(100), Want.right(30));
    EXPECT_FALSE(D->seek(Want.size() + 1));
  }
  // Streams read one after the other through the store do not disturb each other.
  const std::unique_ptr<QIODevice> Da = S.OpenStream(QStringLiteral("a")), Db = S.OpenStream(QStringLiteral("b"));
  EXPECT_EQ(Da->read(10), A.left(10));
  EXPECT_EQ(Db->read(10), B.left(10));
  EXPECT_EQ(Da->read(10), A.mid(10, 10));
  EXPECT_EQ(Message([&] { S.OpenStream(QStringLiteral("none")); }), QStringLiteral("Stream \"none\" not found in the storage"));
}

TEST_F(SdStorage, UniqueTempNames) {
  TsdStorage S;
  for (int i = 0; i < 20; ++i) {
    const QString N = S.GetUniqueStreamName(QStringLiteral(".hck"));
    ASSERT_EQ(N.size(), 14);
    EXPECT_TRUE(N.startsWith(QStringLiteral("TMP")));
    bool Ok = false;
    N.mid(3, 7).toInt(&Ok);
    EXPECT_TRUE(Ok) << N.toStdString();
    EXPECT_TRUE(N.endsWith(QStringLiteral(".hck")));
    EXPECT_TRUE(TsdStorage::IsTempStreamName(N));
    EXPECT_FALSE(TsdStorage::IsTempStreamName(QStringLiteral("tmp") + N.mid(3)));
    Put(S, N, "x");
  }
  EXPECT_EQ(S.StreamCount(), 20);
}

// A bad header is refused by every reader with its message and leaves an empty container.
TEST_F(SdStorage, HeaderChecks) {
  TsdStorage Src;
  Put(Src, QStringLiteral("a"), "abc");
  const QByteArray Good = Packed(Src);
  QByteArray Future = Good;
  Future[4] = 2;
  QByteArray Foreign = Good;
  Foreign[0] = 'X';
  const struct {
    QByteArray Data;
    const char *Message;
  } Cases[] = {
      {Future, "File is wrong (future) version"},       {Foreign, "File is not a storage file"},
      {QByteArray("OV"), "File is not a storage file"}, {QByteArray(), "File is not a storage file"},
      {Good.left(10), "Storage file is corrupted"},     {Good.left(100), "Storage file is corrupted"},
  };
  const QString F = Path("bad.ovp");
  for (const auto &C : Cases) {
    WriteFile(F, C.Data);
    const std::function<void(TsdStorage &)> Readers[] = {
        [&](TsdStorage &S) {
          QBuffer B;
          B.setData(C.Data);
          B.open(QIODevice::ReadOnly);
          S.LoadFromStream(B);
        },
        [&](TsdStorage &S) { S.LoadFromFile(F); },
        [&](TsdStorage &S) { S.OpenFile(F); },
        [&](TsdStorage &S) { S.OpenForUpdate(F); },
    };
    for (const auto &Read : Readers) {
      TsdStorage S;
      Put(S, QStringLiteral("old"), "1");
      EXPECT_EQ(Message([&] { Read(S); }), QString::fromUtf8(C.Message));
      EXPECT_EQ(S.StreamCount(), 0);
      EXPECT_EQ(S.Filename(), QString());
    }
  }
  // A missing file is no error: the container is empty.
  TsdStorage S;
  Put(S, QStringLiteral("old"), "1");
  S.OpenFile(Path("none.ovp"));
  EXPECT_EQ(S.StreamCount(), 0);
  S.LoadFromFile(Path("none.ovp"));
  EXPECT_EQ(S.StreamCount(), 0);
}

TEST_F(SdStorage, SpillsToATemporaryFileAboveMemoryCache) {
  QTemporaryDir Temp;
  TTempDirOverride TmpDir(Temp.path().toUtf8());
  auto Spilled = [&] { return QDir(Temp.path()).entryList({QStringLiteral("~DTP*.tmp")}, QDir::Files); };
  {
    TsdStorage S;
    S.SetMemoryCache(2000);
    Put(S, QStringLiteral("small"), Pattern(100, 1));
    EXPECT_TRUE(Spilled().isEmpty());
    Put(S, QStringLiteral("big"), Pattern(5000, 2));
    ASSERT_EQ(Spilled().size(), 1);
    EXPECT_GE(QFileInfo(Temp.filePath(Spilled()[0])).size(), 5000);
    EXPECT_EQ(S.Filename(), QString()); // a temporary working file is not the container's file
    EXPECT_EQ(Get(S, QStringLiteral("small")), Pattern(100, 1));
    EXPECT_EQ(Get(S, QStringLiteral("big")), Pattern(5000, 2));
    const QByteArray P = Packed(S);
    S.Clear();
    EXPECT_TRUE(Spilled().isEmpty());

    QBuffer B;
    B.setData(P);
    B.open(QIODevice::ReadOnly);
    S.LoadFromStream(B);
    EXPECT_EQ(Spilled().size(), 1);
    EXPECT_EQ(Packed(S), P);
  }
  EXPECT_TRUE(Spilled().isEmpty()); // destruction deletes it

  // When no temporary file can be made, the write fails and the container keeps what it had.
  // (Nobody, not even root, can create files in /proc.)
  TmpDir.Set("/proc");
  if (QTemporaryFile(QStringLiteral("/proc/~DTPXXXXXX.tmp")).open())
    GTEST_SKIP() << "the temporary folder cannot be made unwritable here";
  {
    TsdStorage S;
    S.SetMemoryCache(2000);
    Put(S, QStringLiteral("small"), Pattern(100, 1));
    EXPECT_EQ(Message([&] { Put(S, QStringLiteral("big"), Pattern(5000, 2)); }),
              QStringLiteral("Unable to create temporary file"));
    EXPECT_EQ(Contents(S), (TContents{{QStringLiteral("small"), Pattern(100, 1)}}));
    Put(S, QStringLiteral("more"), Pattern(100, 3));
    EXPECT_EQ(S.StreamCount(), 2);
  }
}

// A batch on a file updated in place: the file's readers see nothing of it until the commit, a
// cancel drops all of it (the file keeps its length), a commit gives all of it.
TEST_F(SdStorage, BatchesCommitOnceOrNotAtAll) {
  const QString Name = Path("batch.ovp");
  const TContents Old{{QStringLiteral("a"), Pattern(300, 1)}, {QStringLiteral("b"), Pattern(200, 2)}};
  const TContents New{{QStringLiteral("a"), Pattern(100, 3)}, {QStringLiteral("c"), Pattern(500, 4)}};
  TsdStorage S;
  S.OpenForUpdate(Name);
  for (const auto &[N, D] : Old)
    Put(S, N, D);
  const qint64 OldSize = QFileInfo(Name).size();
  auto Change = [&] {
    S.BeginBatch();
    EXPECT_TRUE(S.InBatch());
    Put(S, QStringLiteral("a"), New.at(QStringLiteral("a")));
    Put(S, QStringLiteral("c"), New.at(QStringLiteral("c")));
    S.DeleteStream(QStringLiteral("b"));
    EXPECT_EQ(Contents(S), New);
    TsdStorage R;
    R.OpenFile(Name);
    EXPECT_EQ(Contents(R), Old);
  };
  Change();
  S.CancelBatch();
  EXPECT_FALSE(S.InBatch());
  EXPECT_EQ(Contents(S), Old);
  EXPECT_EQ(QFileInfo(Name).size(), OldSize);
  Change();
  S.CommitBatch();
  EXPECT_FALSE(S.InBatch());
  TsdStorage R;
  R.OpenFile(Name);
  EXPECT_EQ(Contents(R), New);
  R.Clear();
  ExpectInPlaceInvariants(ReadFile(Name));
  // A memory store has no batches: its changes stand at once.
  TsdStorage M;
  M.BeginBatch();
  EXPECT_FALSE(M.InBatch());
}

// On a full disk (a small tmpfs that tests/engine/storage/fulldisk.sh mounts and names in
// ORV_FULL_DISK_DIR) failed updates in place, one after the other, leave the file with its old
// length and streams, in the file as in the container's own view, and give the space back; the
// working store on a full temporary folder keeps what it had as well.
TEST(SdStorageFullDisk, FailedUpdatesLeaveTheFileAsItWas) {
  const QString Root = qEnvironmentVariable("ORV_FULL_DISK_DIR");
  if (Root.isEmpty()) GTEST_SKIP() << "run by fulldisk.sh on a small tmpfs";
  const QString Name = Root + QStringLiteral("/project.ovp");
  QFile::remove(Name);
  const TContents Old{{QStringLiteral("a"), Pattern(20000, 1)}, {QStringLiteral("b"), Pattern(9000, 2)}};
  {
    TsdStorage S;
    S.OpenForUpdate(Name);
    for (const auto &[N, D] : Old)
      Put(S, N, D);
  }
  const QByteArray OldBytes = ReadFile(Name);
  const qint64 Free = QStorageInfo(Root).bytesFree();
  const qint64 Big = Free + (64 << 10);
  {
    TsdStorage S;
    S.OpenForUpdate(Name);
    const std::function<void()> Ops[] = {
        [&] { Put(S, QStringLiteral("big"), Pattern(int(Big), 3)); },
        [&] { Put(S, QStringLiteral("a"), Pattern(int(Big), 4)); },  // rewritten larger
        [&] { Put(S, QStringLiteral("b"), Pattern(int(Big), 5)); },
    };
    for (const auto &Op : Ops) {
      EXPECT_FALSE(Message(Op).isEmpty());
      EXPECT_EQ(ReadFile(Name), OldBytes);
      EXPECT_EQ(Contents(S), Old);
      QStorageInfo Now(Root);
      EXPECT_EQ(Now.bytesFree(), Free);
    }
    // Once there is room the container goes on as if nothing had happened.
    Put(S, QStringLiteral("c"), Pattern(100, 6));
  }
  TsdStorage R;
  R.OpenFile(Name);
  TContents Expected = Old;
  Expected[QStringLiteral("c")] = Pattern(100, 6);
  EXPECT_EQ(Contents(R), Expected);
  R.Clear();
  ExpectInPlaceInvariants(ReadFile(Name));

  // A working store spilled into a temporary file on the full disk.
  TTempDirOverride TmpDir(Root.toUtf8());
  {
    TsdStorage S;
    S.SetMemoryCache(4096);
    Put(S, QStringLiteral("small"), Pattern(8000, 7));
    for (int i = 0; i < 2; ++i)
      EXPECT_FALSE(Message([&] { Put(S, QStringLiteral("big"), Pattern(int(Big), 8)); }).isEmpty());
    EXPECT_EQ(Contents(S), (TContents{{QStringLiteral("small"), Pattern(8000, 7)}}));
  }
  QFile::remove(Name);
}

TEST_F(SdStorage, SaveToFileReplacesAtomically) {
  const QString F = Path("proj.ovp");
  const QString Src = Path("src.ovp");
  TsdStorage S;
  Put(S, QStringLiteral("a"), Pattern(70000, 1)); // more than one copy chunk
  S.SaveToFile(Src);
  WriteFile(F, "old content");
  S.SaveToFile(F);
  EXPECT_EQ(ReadFile(F), ReadFile(Src));
  EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files).size(), 2); // no temporary file left

  // A save that fails half way leaves the old file as it was.
  TsdStorage Lazy;
  Lazy.OpenFile(Src);
  ASSERT_TRUE(QFile::resize(Src, 1000)); // the stream's bytes vanish behind the container
  WriteFile(F, "old content");
  EXPECT_EQ(Message([&] { Lazy.SaveToFile(F); }), QStringLiteral("Stream read error"));
  EXPECT_EQ(ReadFile(F), QByteArray("old content"));
  EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files).size(), 2);
  // And a target that cannot be created is reported.
  EXPECT_FALSE(Message([&] { S.SaveToFile(Path("no/such/dir.ovp")); }).isEmpty());
}

// A new file gets the permissions of any other file the user saves, a replaced one keeps its
// own; the temporary of a killed save is removed by the next save or open of that file, that of
// a running process stays.
TEST_F(SdStorage, SaveToFileTakesTheUmaskAndRemovesStaleTemporaries) {
  const mode_t OldMask = ::umask(027);
  TsdStorage S;
  Put(S, QStringLiteral("a"), Pattern(100, 1));
  const QString F = Path("mode.ovp");
  S.SaveToFile(F);
  ::umask(OldMask);
  EXPECT_EQ(QFileInfo(F).permissions() & 0x7777, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                       QFileDevice::ReadUser | QFileDevice::WriteUser |
                                                       QFileDevice::ReadGroup);
  ASSERT_TRUE(QFile::setPermissions(F, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser |
                                           QFileDevice::WriteUser | QFileDevice::ReadOther));
  const QFileDevice::Permissions Kept = QFileInfo(F).permissions();
  const QString Dead = Path(".mode.ovp.999999999.saving"), Alive = Path(".mode.ovp.1.saving");
  const QString Other = Path(".other.ovp.999999999.saving");
  for (const QString &T : {Dead, Alive, Other})
    WriteFile(T, "left by a save");
  S.SaveToFile(F);
  EXPECT_EQ(QFileInfo(F).permissions(), Kept);
  EXPECT_FALSE(QFileInfo::exists(Dead));
  EXPECT_TRUE(QFileInfo::exists(Alive));
  EXPECT_TRUE(QFileInfo::exists(Other));
  WriteFile(Dead, "left by a save");
  TsdStorage R;
  R.OpenFile(F);
  EXPECT_FALSE(QFileInfo::exists(Dead));
  EXPECT_EQ(Contents(R), (TContents{{QStringLiteral("a"), Pattern(100, 1)}}));
}

// A stream written straight into the saved file (a nested container: its head first, its blocks
// at absolute positions and out of order) gives the file that a save of the same streams gives,
// from every kind of store; a writer that fails leaves the old file and no temporary behind.
TEST_F(SdStorage, SaveToFileWithAStreamWrittenIntoTheFile) {
  const QByteArray Nested = Pattern(200000, 5); // more than a copy chunk
  const auto Writer = [&](QIODevice &D) {
    EXPECT_EQ(D.pos(), 0);
    D.write(Nested.left(10));
    D.seek(150000);
    D.write(Nested.mid(150000));
    D.seek(10);
    D.write(Nested.mid(10, 149990));
  };
  const QByteArray Thumb = Pattern(70000, 1);
  TsdStorage Ref;
  Put(Ref, QStringLiteral("thumb"), Thumb);
  Put(Ref, QStringLiteral("big"), Nested);
  Ref.SaveToFile(Path("ref.ovp"));
  const QByteArray Want = ReadFile(Path("ref.ovp"));

  const QString F = Path("out.ovp");
  struct TCase {
    const char *Name;
    std::function<void(TsdStorage &)> Make;
  } Cases[] = {
      {"memory store; the stored stream of that name is left out",
       [&](TsdStorage &S) {
         Put(S, QStringLiteral("BIG"), "stale");
         Put(S, QStringLiteral("thumb"), Thumb);
       }},
      {"store spilled to a temporary file",
       [&](TsdStorage &S) {
         S.SetMemoryCache(1000);
         Put(S, QStringLiteral("thumb"), Thumb);
       }},
      {"saved over the file it was opened from",
       [&](TsdStorage &S) {
         TsdStorage Old;
         Put(Old, QStringLiteral("thumb"), Thumb);
         Put(Old, QStringLiteral("big"), "old");
         Old.SaveToFile(F);
         S.OpenFile(F);
       }},
  };
  for (const TCase &C : Cases) {
    TsdStorage S;
    C.Make(S);
    S.SaveToFile(F, QStringLiteral("big"), Writer);
    EXPECT_EQ(ReadFile(F), Want) << C.Name;
    EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files).size(), 2) << C.Name;
  }

  // Into the working file of an update the stream is stored in place.
  {
    TsdStorage U;
    U.OpenForUpdate(F);
    U.SaveToFile(F, QStringLiteral("big"), [](QIODevice &D) { D.write("in place"); });
  }
  TsdStorage Check;
  Check.OpenFile(F);
  EXPECT_EQ(Contents(Check), (TContents{{QStringLiteral("thumb"), Thumb}, {QStringLiteral("big"), "in place"}}));
  Check.Clear();

  const QByteArray Before = ReadFile(F);
  TsdStorage S;
  Put(S, QStringLiteral("thumb"), Thumb);
  EXPECT_EQ(Message([&] {
              S.SaveToFile(F, QStringLiteral("big"), [](QIODevice &D) {
                D.write(QByteArray(100000, 'x'));
                throw EStorageError(QStringLiteral("Stream read error"));
              });
            }),
            QStringLiteral("Stream read error"));
  EXPECT_EQ(ReadFile(F), Before);
  EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files).size(), 2);
}

TEST_F(SdStorage, SaveOverTheOpenedOrUpdatedFile) {
  const QString F = Path("self.ovp");
  TsdStorage S;
  Put(S, QStringLiteral("a"), Pattern(3000, 1));
  Put(S, QStringLiteral("b"), Pattern(10, 2));
  S.SaveToFile(F);
  const TContents Want = Contents(S);

  TsdStorage R;
  R.OpenFile(F);
  Put(R, QStringLiteral("c"), "new");
  R.SaveToFile(F); // the streams still in the file are pulled in first
  EXPECT_EQ(R.Filename(), QString());
  TContents WantC = Want;
  WantC[QStringLiteral("c")] = "new";
  EXPECT_EQ(Contents(R), WantC);
  TsdStorage Check;
  Check.LoadFromFile(F);
  EXPECT_EQ(Contents(Check), WantC);

  TsdStorage U;
  U.OpenForUpdate(F);
  Put(U, QStringLiteral("d"), "more");
  const QByteArray Before = ReadFile(F);
  U.SaveToFile(F); // the working file is already up to date
  EXPECT_EQ(ReadFile(F), Before);
  EXPECT_EQ(Parse(Before).IndexPos, 14);
}

TEST_F(SdStorage, AutoSaveAndFilename) {
  const QString F = Path("auto.ovp");
  TsdStorage S;
  S.SetAutoSave(true);
  S.SetFilename(F);
  EXPECT_EQ(S.Filename(), F);
  Put(S, QStringLiteral("a"), "direct");
  TsdStorage R;
  R.OpenFile(F);
  EXPECT_EQ(Get(R, QStringLiteral("a")), QByteArray("direct"));
  S.SetAutoSave(false); // reopens lazily
  EXPECT_EQ(S.Filename(), F);
  Put(S, QStringLiteral("b"), "memory only");
  R.OpenFile(F);
  EXPECT_EQ(R.StreamCount(), 1);
  EXPECT_TRUE(S.AutoSave() == false);
  EXPECT_EQ(S.MemoryCache(), TsdStorage::DefaultMemoryCache);
}

namespace {
// A source stream that calls back into the container while it is being read.
class TReentrantSource : public QIODevice {
public:
  TReentrantSource(TsdStorage &S) : FS(S) { open(QIODevice::ReadOnly); }
  QString Caught;
  qint64 size() const override { return 4; }
  bool isSequential() const override { return false; }

protected:
  qint64 readData(char *Data, qint64 Max) override {
    try {
      FS.StreamCount();
    } catch (const Exception &E) {
      Caught = E.Message();
    }
    const qint64 N = std::min<qint64>(Max, 4 - pos());
    memset(Data, 'r', size_t(N));
    return N;
  }
  qint64 writeData(const char *, qint64) override { return -1; }

private:
  TsdStorage &FS;
};
} // namespace

TEST_F(SdStorage, LockRefusesReentryAndSerialisesThreads) {
  TsdStorage S;
  TReentrantSource Src(S);
  S.WriteStream(QStringLiteral("r"), Src);
  EXPECT_EQ(Src.Caught, QStringLiteral("Warning: recursive call to sdStorage from event"));
  EXPECT_EQ(Get(S, QStringLiteral("r")), QByteArray("rrrr"));

  std::vector<std::thread> Threads;
  for (int T = 0; T < 4; ++T)
    Threads.emplace_back([&S, T] {
      for (int i = 0; i < 50; ++i) {
        const QString N = QStringLiteral("t%1_%2").arg(T).arg(i % 10);
        Put(S, N, Pattern(100 + i, T));
        (void)Get(S, N);
        if (i % 7 == 0) S.DeleteStream(N);
      }
    });
  for (auto &T : Threads)
    T.join();
  S.WaitIdle();
  // Name k of a thread was last written at i = 40 + k and deleted then when that is a multiple of 7.
  for (int T = 0; T < 4; ++T)
    for (int K = 0; K < 10; ++K) {
      const QString N = QStringLiteral("t%1_%2").arg(T).arg(K);
      ASSERT_EQ(S.StreamExists(N), (40 + K) % 7 != 0) << N.toStdString();
      if ((40 + K) % 7 != 0) {
        EXPECT_EQ(Get(S, N), Pattern(140 + K, T));
      }
    }
}

namespace {

// A file on which a crash cuts the writes short: once Budget bytes have been written, nothing more
// reaches the disk. A write that crosses the limit keeps only the whole 512-byte sectors of the
// file that lie below it, as a disk does.
class TCrashingFile : public QFile {
public:
  TCrashingFile(const QString &Name, qint64 &Budget) : QFile(Name), FBudget(Budget) {}
  bool resize(qint64 Size) override { return FBudget > 0 && QFile::resize(Size); }

protected:
  qint64 writeData(const char *Data, qint64 Len) override {
    if (FBudget >= Len) {
      FBudget -= Len;
      return QFile::writeData(Data, Len);
    }
    const qint64 Keep = std::min(Len, (pos() + FBudget) / 512 * 512 - pos());
    if (Keep > 0) QFile::writeData(Data, Keep);
    FBudget = 0;
    return -1;
  }

private:
  qint64 &FBudget;
};

class TCrashingStorage : public TsdStorage {
public:
  explicit TCrashingStorage(qint64 &Budget) : FBudget(Budget) {}

protected:
  std::unique_ptr<QFile> CreateUpdateFile(const QString &FileName) override {
    return std::make_unique<TCrashingFile>(FileName, FBudget);
  }

private:
  qint64 &FBudget;
};

using TOrdered = std::vector<std::pair<QString, QByteArray>>;

TOrdered Ordered(TsdStorage &S) {
  TOrdered R;
  for (int i = 0; i < S.StreamCount(); ++i)
    R.push_back({S.StreamNames(i), Get(S, S.StreamNames(i))});
  return R;
}

} // namespace

// An update in place cut short at any byte leaves a file that opens with either the streams it held
// before or the new ones, the container's own view matches that file, and the next update repairs
// the layout.
TEST(SdStorageCut, InterruptedUpdateKeepsThePreviousStreams) {
  QTemporaryDir Dir(FastTempRoot());
  ASSERT_TRUE(Dir.isValid());
  const QString Base = Dir.filePath(QStringLiteral("base.ovp"));
  const QString Packed = Dir.filePath(QStringLiteral("packed.ovp"));
  const QString Work = Dir.filePath(QStringLiteral("work.ovp"));
  {
    TsdStorage S;
    S.OpenForUpdate(Base);
    Put(S, QStringLiteral("a"), Pattern(300, 1));
    Put(S, QStringLiteral("b"), Pattern(100, 2));
    Put(S, QStringLiteral("e"), QByteArray());
    Put(S, QStringLiteral("c"), Pattern(40, 3));
    S.SaveToFile(Packed);
  }
  const struct {
    const char *Name;
    std::function<void(TsdStorage &)> Do;
  } Ops[] = {
      {"rewrite smaller in place", [](TsdStorage &S) { Put(S, QStringLiteral("a"), Pattern(250, 4)); }},
      {"rewrite larger", [](TsdStorage &S) { Put(S, QStringLiteral("b"), Pattern(200, 5)); }},
      {"add", [](TsdStorage &S) { Put(S, QStringLiteral("d"), Pattern(120, 6)); }},
      {"delete below others", [](TsdStorage &S) { S.DeleteStream(QStringLiteral("a")); }},
      {"delete the last block", [](TsdStorage &S) { S.DeleteStream(QStringLiteral("c")); }},
      {"rename over the first block",
       [](TsdStorage &S) { S.RenameStream(QStringLiteral("b"), QString(700, QLatin1Char('n'))); }},
      // One commit for all: never some of the changes without the others.
      {"batch",
       [](TsdStorage &S) {
         S.BeginBatch();
         Put(S, QStringLiteral("a"), Pattern(250, 7));
         Put(S, QStringLiteral("b"), Pattern(400, 8));
         S.DeleteStream(QStringLiteral("c"));
         Put(S, QStringLiteral("d"), Pattern(90, 9));
         S.RenameStream(QStringLiteral("e"), QString(600, QLatin1Char('m')));
         S.CommitBatch();
       }},
  };
  for (const QString &Start : {Base, Packed})
    for (const auto &Op : Ops) {
      SCOPED_TRACE(std::string(Op.Name) + (Start == Packed ? " (packed)" : ""));
      TOrdered Old, New;
      qint64 Total = 0;
      {
        QFile::remove(Work);
        QFile::copy(Start, Work);
        qint64 Budget = std::numeric_limits<qint64>::max() / 2;
        TCrashingStorage S(Budget);
        S.OpenForUpdate(Work);
        Old = Ordered(S);
        const qint64 Before = Budget;
        Op.Do(S);
        Total = Before - Budget;
        New = Ordered(S);
      }
      ASSERT_NE(Old, New);
      const qint64 Step = std::max<qint64>(1, Total / 300);
      for (qint64 Cut = 0; Cut <= Total + 1; Cut += Step) {
        QFile::remove(Work);
        QFile::copy(Start, Work);
        TOrdered Seen;
        bool Failed = false;
        {
          qint64 Budget = std::numeric_limits<qint64>::max() / 2;
          TCrashingStorage S(Budget);
          S.OpenForUpdate(Work);
          Budget = Cut;
          try {
            Op.Do(S);
          } catch (const Exception &) {
            Failed = true;
          }
          Seen = Ordered(S);
        }
        TsdStorage R;
        R.OpenFile(Work);
        TOrdered Disk = Ordered(R);
        ASSERT_TRUE(Disk == Old || Disk == New) << "cut after " << Cut << " of " << Total << " bytes";
        EXPECT_EQ(Seen, Disk) << Cut;
        if (!Failed) {
          EXPECT_EQ(Disk, New) << Cut;
        }
        R.Clear();
        TsdStorage U;
        U.OpenForUpdate(Work);
        Put(U, QStringLiteral("z"), "after");
        Disk.push_back({QStringLiteral("z"), QByteArray("after")});
        EXPECT_EQ(Ordered(U), Disk);
        ExpectInPlaceInvariants(ReadFile(Work));
      }
    }
}

// Random operations against a plain model of named byte strings, in every working-store kind.
TEST_F(SdStorage, MatchesAPlainModelOverRandomOperations) {
  QTemporaryDir Temp;
  TTempDirOverride TmpDir(Temp.path().toUtf8());
  const QString Names[] = {QStringLiteral("Index.xml"),     QStringLiteral("Page0001.xml"),
                           QStringLiteral("Thumb0001.bmp"), QStringLiteral("Fonts.dat"),
                           QStringLiteral("pagepfnew"),     QStringLiteral("thumb"),
                           QString::fromUtf8("Łódź.hck"),   QStringLiteral("e"),
                           QStringLiteral("TMP0000001.jpg")};
  enum { kMemory, kSpilled, kUpdate, kLazy };
  for (int Kind : {kMemory, kSpilled, kUpdate, kLazy})
    for (unsigned Start = 1; Start <= 3; ++Start) {
      SCOPED_TRACE(testing::Message() << "kind " << Kind << " start " << Start);
      std::mt19937 Rng(Start * 977 + unsigned(Kind));
      struct TItem {
        QString Name;
        QByteArray Data;
        bool InSource;
      };
      std::vector<TItem> Model;
      const QString F = Path("model.ovp");
      QFile::remove(F);
      TsdStorage S;
      if (Kind == kSpilled) S.SetMemoryCache(4000);
      if (Kind == kUpdate) S.OpenForUpdate(F);
      if (Kind == kLazy) {
        TsdStorage B;
        for (int i = 0; i < 5; ++i) {
          Put(B, Names[i], Pattern(int(Rng() % 2000), i));
          Model.push_back({Names[i], Get(B, Names[i]), true});
        }
        B.SaveToFile(F);
        S.OpenFile(F);
      }
      auto FindModel = [&](const QString &N) {
        for (size_t i = 0; i < Model.size(); ++i)
          if (Model[i].Name.compare(N, Qt::CaseInsensitive) == 0) return int(i);
        return -1;
      };
      auto Cased = [&](QString N) { return (Rng() % 3 == 0) ? N.toUpper() : N; };
      for (int Step = 0; Step < 250; ++Step) {
        const unsigned Kindof = Rng() % 10;
        if (Kindof < 5) {
          const QString N = Cased(Names[Rng() % std::size(Names)]);
          const int Size = Rng() % 8 == 0 ? 0 : Rng() % 20 == 0 ? 70000 : int(Rng() % 1500);
          const QByteArray D = Pattern(Size, int(Rng() % 100));
          Put(S, N, D);
          const int I = FindModel(N);
          if (I < 0)
            Model.push_back({N, D, false});
          else
            Model[size_t(I)] = {Model[size_t(I)].InSource ? N : Model[size_t(I)].Name, D, false};
        } else if (Kindof < 7) {
          const QString N = Cased(Names[Rng() % std::size(Names)]);
          S.DeleteStream(N);
          const int I = FindModel(N);
          if (I >= 0) Model.erase(Model.begin() + I);
        } else if (Kindof < 9 && !Model.empty()) {
          const size_t I = Rng() % Model.size();
          QString To = Names[Rng() % std::size(Names)] + QString(int(Rng() % 60), QLatin1Char('r'));
          if (FindModel(To) >= 0) continue;
          S.RenameStream(Cased(Model[I].Name), To);
          Model[I].Name = To;
        } else {
          Put(S, QStringLiteral("Index.xml"), "<Document/>");
          const int I = FindModel(QStringLiteral("Index.xml"));
          if (I < 0)
            Model.push_back({QStringLiteral("Index.xml"), "<Document/>", false});
          else
            Model[size_t(I)] = {Model[size_t(I)].InSource ? QStringLiteral("Index.xml") : Model[size_t(I)].Name,
                                "<Document/>", false};
        }
        TOrdered Want;
        for (const auto &It : Model)
          Want.push_back({It.Name, It.Data});
        ASSERT_EQ(Ordered(S), Want) << "step " << Step;
        if (Kind == kUpdate && Step % 25 == 0) {
          ExpectInPlaceInvariants(ReadFile(F));
          TsdStorage R;
          R.OpenFile(F);
          ASSERT_EQ(Ordered(R), Want);
        }
      }
      const QByteArray P = Packed(S);
      QBuffer B;
      B.setData(P);
      B.open(QIODevice::ReadOnly);
      TsdStorage R;
      R.LoadFromStream(B);
      EXPECT_EQ(Ordered(R), Ordered(S));
      EXPECT_EQ(Packed(R), P);
    }
}

// Truncated and bit-flipped containers either open, and then behave, or are refused with the
// container's error; nothing else may happen.
TEST_F(SdStorage, DamagedContainersAreRefusedCleanly) {
  std::vector<QByteArray> Bases;
  {
    TsdStorage S;
    Put(S, QStringLiteral("Index.xml"), Pattern(200, 1));
    Put(S, QStringLiteral("Page0001.xml"), Pattern(90, 2));
    Put(S, QStringLiteral("Fonts.dat"), QByteArray());
    Put(S, QStringLiteral("thumb"), Pattern(60, 3));
    Bases.push_back(Packed(S));
    const QString F = Path("base.ovp");
    TsdStorage U;
    U.OpenForUpdate(F);
    Put(U, QStringLiteral("a"), Pattern(80, 4));
    Put(U, QStringLiteral("b"), Pattern(30, 5));
    Put(U, QStringLiteral("c"), Pattern(50, 6));
    Put(U, QStringLiteral("a"), Pattern(100, 7));
    U.DeleteStream(QStringLiteral("b"));
    Bases.push_back(ReadFile(F));
  }
  const QString F = Path("damaged.ovp");
  auto Exercise = [&](const QByteArray &Data, int Reader) -> bool {
    TsdStorage S;
    try {
      if (Reader == 0) {
        QBuffer B;
        B.setData(Data);
        B.open(QIODevice::ReadOnly);
        S.LoadFromStream(B);
      } else {
        WriteFile(F, Data);
        Reader == 1 ? S.OpenFile(F) : S.OpenForUpdate(F);
      }
    } catch (const EStorageError &) {
      EXPECT_EQ(S.StreamCount(), 0);
      return false;
    }
    // Accepted: every stream reads, and the container goes on working.
    const TOrdered Seen = Ordered(S);
    try {
      Put(S, QStringLiteral("new"), Pattern(70, 9));
      if (!Seen.empty()) {
        S.RenameStream(Seen[0].first, QString(300, QLatin1Char('q')));
        Put(S, Seen.back().first, QByteArray("x"));
      }
      if (Seen.size() > 1) S.DeleteStream(Seen[1].first);
    } catch (const EStorageError &E) {
      ADD_FAILURE() << E.what();
    }
    const QByteArray P = Packed(S);
    QBuffer B;
    B.setData(P);
    B.open(QIODevice::ReadOnly);
    TsdStorage R;
    R.LoadFromStream(B);
    EXPECT_EQ(Ordered(R), Ordered(S));
    return true;
  };
  for (const QByteArray &Base : Bases) {
    ASSERT_TRUE(Exercise(Base, 0));
    // The last block ends at the end of the file, so every truncation is refused.
    for (qsizetype L = 0; L < Base.size(); ++L)
      EXPECT_FALSE(Exercise(Base.left(L), 0)) << L;
  }
  std::mt19937 Rng(12345);
  int Accepted = 0;
  for (int Iter = 0; Iter < 3000; ++Iter) {
    QByteArray D = Bases[Rng() % Bases.size()];
    switch (Rng() % 3) {
    case 0: // flip a few bits, mostly in the header and the index
      for (unsigned n = 1 + Rng() % 4; n > 0; --n) {
        const qsizetype At = Rng() % 2 ? Rng() % std::min<qsizetype>(D.size(), 200) : Rng() % D.size();
        D[At] = char(D[At] ^ (1 << (Rng() % 8)));
      }
      break;
    case 1: { // an extreme value in a field of the index
      static const qint64 Extremes[] = {0, -1, 1, 0x7FFFFFFF, qint64(0x80000000), 1LL << 40, 1LL << 62, 86, 14};
      const qsizetype At = 6 + Rng() % std::min<qsizetype>(D.size() - 14, 180);
      const qint64 V = Extremes[Rng() % std::size(Extremes)] + (Rng() % 3 == 0 ? qint64(D.size()) : 0);
      const int Width = Rng() % 2 ? 4 : 8;
      for (int i = 0; i < Width && At + i < D.size(); ++i)
        D[At + i] = char((quint64(V) >> (8 * i)) & 0xFF);
      break;
    }
    default: // trailing bytes or a cut
      if (Rng() % 2)
        D.append(Pattern(int(Rng() % 100), 3));
      else
        D.truncate(Rng() % D.size());
    }
    Accepted += Exercise(D, Iter % 10 == 0 ? 1 + int(Rng() % 2) : 0) ? 1 : 0;
  }
  EXPECT_GT(Accepted, 100); // the loop reaches past the header checks
}
