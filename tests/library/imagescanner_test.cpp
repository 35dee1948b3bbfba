/*
 * Runs TImageScanner over folders of generated pictures and checks both what its callbacks deliver
 * and what ends up in images.adb. A request returns a number; the callbacks installed by Make
 * collect their data in Results under that number, and Wait turns the event loop until the request
 * has finished. The index is then read through separate SQLite connections, so the checks see what
 * was committed. Tests that depend on the order of requests hold the worker, post the requests and
 * then release it.
 */
#include "engine/pictures/rasterformats.h"
#include "engine/storage/sdstorage.h"
#include "library/imageindex.h"
#include "library/imagescanner.h"
#include "library/imagesearch.h"
#include "platform/gfx/bitmap32.h"
#include "tests/library/widgettest.h"
#include "tests/platform/testpictures.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <atomic>

#include <map>

namespace {

// What the events of one request brought.
struct TResult {
  QStringList Listed;
  QList<TScanEntry> Entries;
  int Batches = 0;
  QStringList Folders;
  // -1 means that no progress event came, which sets it apart from a scan that reported position
  // 0.
  int LastPosition = -1, Maximum = -1;
  bool Finished = false, Stopped = false;
  QString Failure;
};

class ImageScannerTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    // QCoreApplication keeps a reference to argc and the argv pointer for its whole life, so these
    // have to be static rather than locals.
    static int Argc = 1;
    static char Name[] = "library_index_tests";
    static char *Argv[] = {Name, nullptr};
    if (!QCoreApplication::instance())
      new QCoreApplication(Argc, Argv);
    RegisterRasterFormats();
  }
  // The index lives apart from the pictures, so its files cannot turn up in a folder listing or an
  // entry count.
  QTemporaryDir Settings, Pictures;
  // Keyed by request number. Adding to a std::map leaves its other elements where they are, so a
  // reference returned by Wait stays good while later requests run.
  std::map<int, TResult> Results;

  QString Pic(const QString &Name) const { return Pictures.filePath(Name); }
  QString Write(const QString &Name, const QByteArray &Bytes) {
    const QString Path = Pic(Name);
    QDir().mkpath(QFileInfo(Path).absolutePath());
    EXPECT_TRUE(WriteBytes(Path, Bytes));
    return Path;
  }

  // The callbacks capture the fixture and write into Results, so the scanner must not outlive the
  // test. It also gets the path of noimage.jpg, which need not exist for most of the tests.
  std::unique_ptr<TImageScanner> Make(bool ReadOnly = false) {
    auto S = std::make_unique<TImageScanner>(Settings.path(), ReadOnly, Settings.filePath(QStringLiteral("noimage.jpg")));
    S->OnListed = [this](int G, const QString &, const QStringList &P) { Results[G].Listed = P; };
    S->OnEntriesReady = [this](int G, const QList<TScanEntry> &E) {
      // Entries may come in several batches and are appended; the other callbacks overwrite what
      // they hold.
      Results[G].Entries += E;
      ++Results[G].Batches;
    };
    S->OnProgress = [this](int G, int P, int M) { Results[G].LastPosition = P, Results[G].Maximum = M; };
    S->OnFoldersListed = [this](int G, const QStringList &F) { Results[G].Folders = F; };
    S->OnFinished = [this](int G, bool Stopped) { Results[G].Finished = true, Results[G].Stopped = Stopped; };
    S->OnFailed = [this](int G, const QString &M) { Results[G].Failure = M; };
    return S;
  }
  // Turns the event loop so that the scanner's events can arrive, and returns what was collected.
  // After 20 seconds it gives up, records a failure and returns whatever came so far.
  const TResult &Wait(int G) {
    QEventLoop Loop;
    QTimer Poll;
    QObject::connect(&Poll, &QTimer::timeout, &Loop, [&] {
      // Polling the flag, rather than quitting from OnFinished, also works when the request
      // finished during an earlier Wait.
      if (Results[G].Finished)
        Loop.quit();
    });
    Poll.start(2);
    QTimer::singleShot(20000, &Loop, &QEventLoop::quit);
    Loop.exec();
    EXPECT_TRUE(Results[G].Finished) << "request " << G << " did not finish";
    return Results[G];
  }
  // Commits by any connection change it.
  int64_t DataVersion(TSqliteDatabase &Db) {
    auto Q = Db.Prepare(QStringLiteral("PRAGMA data_version"));
    Q.Step();
    return Q.ColumnInt64(0);
  }
  // Opens its own read-only connection and orders by path, so for a single folder the row numbers
  // match the positions in the listing. ID is not read and keeps its default.
  std::vector<TIndexedFile> Rows() {
    TSqliteDatabase Db(Settings.filePath(QStringLiteral("images.adb")), omReadOnly);
    auto Q = Db.Prepare(QStringLiteral("SELECT Path, Modify, Keywords, Thumb, TableID FROM Pliki ORDER BY Path"));
    std::vector<TIndexedFile> Result;
    while (Q.Step()) {
      TIndexedFile F;
      F.Path = Q.ColumnText(0), F.Modify = Q.ColumnInt64(1), F.Keywords = Q.ColumnText(2);
      F.Thumb = Q.ColumnBlob(3), F.TableID = Q.ColumnInt64(4);
      Result.push_back(F);
    }
    return Result;
  }
  // Covers the log as well as the main file, since in WAL mode a commit may sit in the log alone.
  // A file that does not exist adds nothing to the hash.
  QByteArray IndexHash() {
    QCryptographicHash Hash(QCryptographicHash::Sha256);
    for (const char *Suffix : {"", "-wal"}) {
      QFile F(Settings.filePath(QStringLiteral("images.adb") + QString::fromLatin1(Suffix)));
      if (F.open(QIODevice::ReadOnly))
        Hash.addData(F.readAll());
    }
    return Hash.result();
  }

  // A folder of the kinds the index treats apart.
  void MakePhotoFolder() {
    // Exactly 100000 bytes, the largest size that still gets no stored thumbnail.
    Write(QStringLiteral("photos/a small.jpg"), PaddedTo(JpegOf(PhotoLike(200, 150), 80), 100000));
    Write(QStringLiteral("photos/b large.jpg"), JpegOf(PhotoLike(800, 600), 95));
    const QString Exif = Write(QStringLiteral("photos/c exif.JPG"), JpegOf(PhotoLike(700, 500), 95));
    // Gives the file two keywords, an embedded thumbnail and a further text that the index also
    // counts as a keyword.
    SetTestMetadata(Exif, {"Beach", "sun set"}, JpegOf(PhotoLike(40, 30), 70), QStringLiteral("holiday"));
    TBitmap32 Alpha = PhotoLike(900, 450);
    // Clears the alpha of the left 100 columns, so the picture has real transparency and its
    // thumbnail has to be a PNG.
    for (int Y = 0; Y < 450; ++Y)
      for (int X = 0; X < 100; ++X)
        Alpha.Pixel(X, Y).ARGB &= 0x00FFFFFF;
    Write(QStringLiteral("photos/d alpha.png"), PngOf(Alpha));
    Write(QStringLiteral("photos/notes.txt"), "not a picture");
  }
};

} // namespace

TEST_F(ImageScannerTest, ViewDirIndexesNewFilesOnceAndRewritesOnlyATouchedOne) {
  MakePhotoFolder();
  auto Scanner = Make();
  const TResult &First = Wait(Scanner->FillImage(Pic(QStringLiteral("photos")), QStringLiteral("viewdir")));
  ASSERT_TRUE(First.Failure.isEmpty()) << First.Failure.toStdString();
  EXPECT_FALSE(First.Stopped);
  const QStringList Names = {QStringLiteral("a small.jpg"), QStringLiteral("b large.jpg"), QStringLiteral("c exif.JPG"),
                             QStringLiteral("d alpha.png")};
  ASSERT_EQ(First.Listed.size(), 4);
  for (int I = 0; I < 4; ++I)
    EXPECT_EQ(QFileInfo(First.Listed[I]).fileName(), Names[I]);
  EXPECT_EQ(First.Entries.size(), 4);

  std::vector<TIndexedFile> Stored = Rows();
  ASSERT_EQ(Stored.size(), 4u);
  EXPECT_TRUE(Stored[0].Thumb.isEmpty()) << "100000 bytes";
  // FF D8 is the start of a JPEG. The 800 pixel width is reduced to 60.
  EXPECT_TRUE(Stored[1].Thumb.startsWith("\xFF\xD8"));
  EXPECT_EQ(QImage::fromData(Stored[1].Thumb).width(), 60);
  EXPECT_TRUE(Stored[2].Thumb.isEmpty()) << "EXIF thumbnail";
  // "sun set" survives as one keyword despite its space, and "holiday" follows the two listed
  // keywords.
  EXPECT_EQ(SplitKeywords(Stored[2].Keywords),
            (QStringList{QStringLiteral("Beach"), QStringLiteral("sun set"), QStringLiteral("holiday")}));
  EXPECT_TRUE(Stored[3].Thumb.startsWith("\x89PNG"));
  // 900 x 450 divided by 15 gives 60 x 30.
  EXPECT_EQ(QImage::fromData(Stored[3].Thumb).size(), QSize(60, 30));
  for (const TScanEntry &E : First.Entries) {
    // Index is a position in the listing, so it also finds the matching row. A large picture
    // carries its new thumbnail, the others an empty image.
    EXPECT_EQ(E.Image, Stored[size_t(E.Index)].Thumb);
    EXPECT_EQ(E.TopText, QStringLiteral("0"));
    EXPECT_EQ(E.BottomText, Names[E.Index]);
  }

  // Stays open through the rest of the test, because data_version values can be compared only when
  // read on the same connection.
  TSqliteDatabase Watch(Settings.filePath(QStringLiteral("images.adb")), omReadOnly);
  const int64_t Before = DataVersion(Watch);
  // The closing slash names the same folder, so the stored rows must be found and not added again.
  const TResult &Second = Wait(Scanner->FillImage(Pic(QStringLiteral("photos/")), QStringLiteral("viewdir")));
  EXPECT_EQ(DataVersion(Watch), Before) << "an unchanged folder is written to";
  EXPECT_EQ(Second.Entries.size(), 4);
  EXPECT_EQ(Second.Batches, 1) << "the stored thumbnails come from one query";
  {
    // With rows on screen, their stored thumbnails go out first, before the query ends.
    TWorkerHold Worker;
    // Without the hold the scan could send its entries before SetVisibleRange is called.
    Worker.Hold(*Scanner);
    const int G = Scanner->FillImage(Pic(QStringLiteral("photos")), QStringLiteral("viewdir"));
    Scanner->SetVisibleRange(G, 1, 2);
    QList<QList<int>> Sent;
    // The replacement records only the indexes of each batch and refers to a local list, so the
    // usual callback is put back before that list goes out of scope.
    const auto Kept = Scanner->OnEntriesReady;
    Scanner->OnEntriesReady = [&](int, const QList<TScanEntry> &E) {
      Sent.append(QList<int>());
      for (const TScanEntry &Entry : E)
        Sent.back().append(Entry.Index);
    };
    Worker.Release = true;
    Wait(G);
    Scanner->OnEntriesReady = Kept;
    // Rows 1 to 2 are visible. The first batch goes out once index 2 is reached and brings row 0
    // along; row 3 follows on its own.
    EXPECT_EQ(Sent, (QList<QList<int>>{{0, 1, 2}, {3}}));
  }

  QFile Touched(Pic(QStringLiteral("photos/b large.jpg")));
  ASSERT_TRUE(Touched.open(QIODevice::ReadWrite));
  // Moves the time back an hour and leaves the bytes alone, so a changed time is enough to rewrite
  // a row, even when it is older than the stored one.
  ASSERT_TRUE(Touched.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-3600), QFileDevice::FileModificationTime));
  Touched.close();
  Wait(Scanner->FillImage(Pic(QStringLiteral("photos")), QStringLiteral("viewdir")));
  EXPECT_NE(DataVersion(Watch), Before);
  const std::vector<TIndexedFile> After = Rows();
  // The two sides agree only if row 1 changed and the other three did not.
  for (size_t I = 0; I < 4; ++I)
    EXPECT_EQ(After[I].Modify != Stored[I].Modify, I == 1) << I;
}

// A frame's mask (".msk" beside a picture of its name) belongs to the frame and is not listed;
// a mask of its own is.
TEST_F(ImageScannerTest, AFramesMaskIsNotListedBesideItsFrame) {
  const QByteArray Png = PngOf(PhotoLike(30, 40));
  // oval.MSK belongs to Oval.png although both name and extension differ in case. lone.msk has no
  // picture beside it and stays in the list.
  for (const char *Name : {"frames/Oval.png", "frames/oval.MSK", "frames/lone.msk", "frames/square.jpg"})
    Write(QString::fromLatin1(Name), Png);
  auto Scanner = Make();
  const TResult &R = Wait(Scanner->FillImage(Pic(QStringLiteral("frames")), QStringLiteral("viewdir")));
  QStringList Names;
  for (const QString &Path : R.Listed) Names << QFileInfo(Path).fileName();
  // The order ignores case; by character code Oval.png would come first.
  EXPECT_EQ(Names, (QStringList{QStringLiteral("lone.msk"), QStringLiteral("Oval.png"), QStringLiteral("square.jpg")}));
}

TEST_F(ImageScannerTest, ReadOnlyScannerShowsANewFolderAndLeavesTheIndexByteIdentical) {
  MakePhotoFolder();
  { TImageIndex Create(Settings.path()); }
  // Taken after the creating index has closed, so that its own final writes are part of the
  // reference.
  const QByteArray Before = IndexHash();
  auto Scanner = Make(true);
  const TResult &R = Wait(Scanner->FillImage(Pic(QStringLiteral("photos")), QStringLiteral("viewdir")));
  EXPECT_TRUE(R.Failure.isEmpty()) << R.Failure.toStdString();
  EXPECT_EQ(R.Entries.size(), 4);
  for (const TScanEntry &E : R.Entries)
    EXPECT_TRUE(E.Image.isEmpty()) << "the view reads the file";
  // The index holds no rows, so the keyword has to come from the picture file itself. Only c
  // exif.JPG carries it.
  const TResult &S = Wait(Scanner->SearchImageIndex(Pic(QStringLiteral("photos")), false, QStringLiteral("beach")));
  EXPECT_EQ(S.Entries.size(), 1);
  // Closes the scanner's connection before hashing, so that anything written on closing would show
  // too.
  Scanner.reset();
  EXPECT_EQ(IndexHash(), Before);
  EXPECT_TRUE(Rows().empty());

  // A second instance that finds no index at all still shows the folder and makes none.
  QFile::remove(Settings.filePath(QStringLiteral("images.adb")));
  // R and S refer into this map and must not be read after it is cleared.
  Results.clear(); // its generations count from 1 again
  auto Second = Make(true);
  const TResult &N = Wait(Second->FillImage(Pic(QStringLiteral("photos")), QStringLiteral("viewdir")));
  EXPECT_TRUE(N.Failure.isEmpty()) << N.Failure.toStdString();
  EXPECT_EQ(N.Entries.size(), 4);
  Second.reset();
  EXPECT_FALSE(QFile::exists(Settings.filePath(QStringLiteral("images.adb"))));
}

TEST_F(ImageScannerTest, SearchMatchesEveryWordInKeywordsOrFileNamesAndStoresTheKeywordsOnce) {
  MakePhotoFolder();
  // Matches by its file name alone, while the tagged file below matches by its keywords alone.
  Write(QStringLiteral("photos/sub/beach party.jpg"), JpegOf(PhotoLike(64, 64)));
  const QString Tagged = Write(QStringLiteral("photos/sub/deep/e.jpg"), JpegOf(PhotoLike(64, 64)));
  SetTestMetadata(Tagged, {"Mountain", "beach"});
  auto Scanner = Make();
  // Words are combined with "and", without regard to case, and a comma separates like a space.
  // "sunbeach" fits inside no single keyword or name. "*" finds all pictures of the folder and an
  // empty text finds none.
  const struct {
    const char *Text;
    bool AllBelow;
    QStringList Expected;
  } Cases[] = {
      {"beach", false, {QStringLiteral("c exif.JPG")}},
      {"BEACH", true, {QStringLiteral("beach party.jpg"), QStringLiteral("c exif.JPG"), QStringLiteral("e.jpg")}},
      {"beach mountain", true, {QStringLiteral("e.jpg")}},
      {"beach,sun", true, {QStringLiteral("c exif.JPG")}},
      {"large", false, {QStringLiteral("b large.jpg")}},
      {"*", false, {QStringLiteral("a small.jpg"), QStringLiteral("b large.jpg"), QStringLiteral("c exif.JPG"),
                    QStringLiteral("d alpha.png")}},
      {"sunbeach", true, {}},
      {"", true, {}},
  };
  for (const auto &Case : Cases) {
    const TResult &R = Wait(Scanner->SearchImageIndex(Pic(QStringLiteral("photos")), Case.AllBelow,
                                                      QString::fromUtf8(Case.Text)));
    QStringList Found;
    for (const TScanEntry &E : R.Entries)
      Found.append(E.BottomText);
    // A search below the folder crosses several folders, so both sides are compared in one order
    // that ignores case.
    Found.sort(Qt::CaseInsensitive);
    EXPECT_EQ(Found, Case.Expected) << Case.Text;
  }
  for (const TIndexedFile &Row : Rows()) {
    if (Row.Path == Tagged) {
      // The searches before this visited the file several times; keywords appended on each visit
      // would no longer equal the joined pair.
      EXPECT_EQ(Row.Keywords, JoinKeywords({QStringLiteral("Mountain"), QStringLiteral("beach")}));
    }
  }

  const TResult &L = Wait(Scanner->ListPictureFolders(Pic(QStringLiteral(""))));
  // Parents come before their subfolders. The root holds no picture of its own and is missing from
  // the list.
  EXPECT_EQ(L.Folders, (QStringList{Pic(QStringLiteral("photos")), Pic(QStringLiteral("photos/sub")),
                                    Pic(QStringLiteral("photos/sub/deep"))}));
}

TEST_F(ImageScannerTest, CheckIndexesSubfoldersAtEveryDepthButNotTheRootItself) {
  Write(QStringLiteral("root.jpg"), JpegOf(PhotoLike(64, 64)));
  Write(QStringLiteral("sub/b.jpg"), JpegOf(PhotoLike(64, 64)));
  Write(QStringLiteral("sub/deep/c.png"), PngOf(PhotoLike(16, 16)));
  Write(QStringLiteral("sub/deep/readme.txt"), "x");
  Write(QStringLiteral("empty/.keep"), "");
  // sub: b.jpg, deep, deep/c.png, deep/readme.txt; empty: .keep
  EXPECT_EQ(CountSubfolderEntries(Pictures.path()), 5);
  auto Scanner = Make();
  const TResult &R = Wait(Scanner->FillImage(Pictures.path(), QStringLiteral("check")));
  // The maximum counts all entries below the subfolders, folders and text files included, but the
  // position advances only for pictures. Progress therefore ends at 2 of 5.
  EXPECT_EQ(R.Maximum, 5);
  EXPECT_EQ(R.LastPosition, 2);
  const std::vector<TIndexedFile> Stored = Rows();
  ASSERT_EQ(Stored.size(), 2u);
  // root.jpg lies directly in the checked folder and has no row.
  EXPECT_EQ(Stored[0].Path, Pic(QStringLiteral("sub/b.jpg")));
  EXPECT_EQ(Stored[1].Path, Pic(QStringLiteral("sub/deep/c.png")));
  // The two files lie in different folders, so they link to different folder rows.
  EXPECT_NE(Stored[0].TableID, Stored[1].TableID);
  const TResult &Flat = Wait(Scanner->FillImage(Pic(QStringLiteral("sub/deep")), QStringLiteral("check")));
  // sub/deep does hold a picture, but as the starting folder it is not indexed itself. A position
  // of 0 instead of -1 shows that progress was still reported.
  EXPECT_EQ(Flat.LastPosition, 0) << "no subfolders, nothing indexed";
  EXPECT_EQ(Flat.Maximum, 0);
  EXPECT_EQ(Rows().size(), 2u);
}

TEST_F(ImageScannerTest, TemplatesShowEachProjectsThumbAndNoImageForADamagedOne) {
  const QByteArray Thumb = JpegOf(PhotoLike(90, 60));
  {
    TsdStorage Storage;
    // QBuffer works on the array it is given, so it gets a copy and Thumb stays untouched for the
    // comparison below.
    QByteArray Bytes = Thumb;
    QBuffer Buffer(&Bytes);
    Buffer.open(QIODevice::ReadOnly);
    Storage.WriteStream(QStringLiteral("thumb"), Buffer);
    Storage.SaveToFile(Pic(QStringLiteral("a.ovp")));
  }
  // The extension counts in any case, and a file that cannot be read as a project still gets an
  // entry. c.jpg gets none in this mode.
  Write(QStringLiteral("b.OVP"), "OVZR\x01\x01 damaged");
  Write(QStringLiteral("c.jpg"), JpegOf(PhotoLike(16, 16)));
  const QByteArray NoImage = JpegOf(PhotoLike(20, 20));
  ASSERT_TRUE(WriteBytes(Settings.filePath(QStringLiteral("noimage.jpg")), NoImage));
  auto Scanner = Make();
  const TResult &R = Wait(Scanner->FillImage(Pictures.path(), QStringLiteral("templates")));
  ASSERT_EQ(R.Entries.size(), 2);
  // The stored bytes are passed on unchanged, not decoded and scaled again.
  EXPECT_EQ(R.Entries[0].Image, Thumb);
  EXPECT_EQ(R.Entries[0].TopText, QStringLiteral("none"));
  EXPECT_EQ(R.Entries[1].Image, NoImage);
  EXPECT_EQ(R.Entries[1].BottomText, QStringLiteral("b.OVP"));
  // An unknown mode starts no request and returns -1 in place of a number.
  EXPECT_EQ(Scanner->FillImage(Pictures.path(), QStringLiteral("other")), -1);
}

TEST_F(ImageScannerTest, ANewFolderOrAStopEndsTheRunningScan) {
  for (int I = 0; I < 6; ++I)
    Write(QStringLiteral("a/%1.jpg").arg(I), JpegOf(PhotoLike(500, 400, unsigned(I)), 95));
  Write(QStringLiteral("b/x.jpg"), JpegOf(PhotoLike(64, 64)));
  auto Scanner = Make();
  // Before the first request the scanner counts as stopped; posting one clears that state.
  EXPECT_TRUE(Scanner->ScanStopped());
  // Holds the worker until the requests under test are posted.
  TWorkerHold Worker;
  auto Hold = [&] { Worker.Hold(*Scanner); };
  Hold();
  // Request A is overtaken by B while the worker is held, so it has to end as stopped without
  // having sent an entry.
  const int A = Scanner->FillImage(Pic(QStringLiteral("a")), QStringLiteral("viewdir"));
  EXPECT_FALSE(Scanner->ScanStopped());
  const int B = Scanner->FillImage(Pic(QStringLiteral("b")), QStringLiteral("viewdir"));
  Worker.Release = true;
  const TResult &RB = Wait(B);
  // Nothing waits for A: its finish has to arrive no later than that of B.
  EXPECT_TRUE(Results[A].Finished && Results[A].Stopped);
  EXPECT_TRUE(Results[A].Entries.isEmpty());
  EXPECT_FALSE(RB.Stopped);
  EXPECT_EQ(RB.Entries.size(), 1);

  Hold();
  const int C = Scanner->FillImage(Pic(QStringLiteral("a")), QStringLiteral("viewdir"));
  Scanner->Stop();
  EXPECT_TRUE(Scanner->ScanStopped());
  Worker.Release = true;
  const TResult &RC = Wait(C);
  EXPECT_TRUE(RC.Stopped);
  EXPECT_EQ(RC.Listed.size(), 6) << "every name shows even when stopped";
  // The one row is b/x.jpg. Neither stopped scan of folder a stored anything.
  EXPECT_EQ(Rows().size(), 1u);
}
