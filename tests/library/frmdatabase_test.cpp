/*
 * Runs the index dialog's build and rebuild jobs over real pictures in temporary folders and
 * checks what they leave in the image index. A test writes PNG files, starts a job on a dialog
 * tied to a scanner, pumps events until the dialog is idle, then opens the index afresh to compare
 * its rows. The dialog's callbacks feed two string lists, which show how a job ended and how often
 * the user was told something.
 */
#include "engine/pictures/rasterformats.h"
#include "library/frmdatabase.h"
#include "library/imageindex.h"
#include "library/imagescanner.h"
#include "platform/gfx/bitmap32.h"
#include "tests/platform/testpictures.h"

#include "tests/library/widgettest.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>

namespace {

class FrmDatabaseTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    EnsureTestApplication();
    RegisterRasterFormats();
  }
  QTemporaryDir Settings, Pictures;
  QStringList Messages, Done;

  // An empty job result is stored as "ok", so a list holding a single "ok" proves that the job
  // ended once and without an error text.
  void Hook(TfrmDatabase &Dialog) {
    Dialog.OnMessage = [this](const QString &T) { Messages.append(T); };
    Dialog.OnJobDone = [this](const QString &F) { Done.append(F.isEmpty() ? QStringLiteral("ok") : F); };
  }
  bool WaitIdle(TfrmDatabase &Dialog) {
    return SpinUntil([&] { return !Dialog.Running(); });
  }
  QString Write(const QString &Name) {
    const QString Path = Pictures.filePath(Name);
    QDir().mkpath(QFileInfo(Path).absolutePath());
    EXPECT_TRUE(WriteBytes(Path, PngOf(PhotoLike(8, 8))));
    return Path;
  }
  // Opens the index anew and read-only, so the result is what was stored and not what the dialog
  // remembers. A caller that expects several paths has to sort them first.
  QStringList IndexedPaths() {
    TImageIndex Index(Settings.path(), true);
    QStringList Paths;
    for (const auto &[ID, Path] : Index.AllFilePaths())
      Paths.append(Path);
    return Paths;
  }
};

} // namespace

TEST_F(FrmDatabaseTest, BuildIndexesTheSubfoldersOfEachRootAndNotFilesInARoot) {
  Write(QStringLiteral("photos/in root.png"));
  const QString Deep = Write(QStringLiteral("photos/trip/day 1/a.png"));
  const QString Mask = Write(QStringLiteral("masks/round/m.png"));
  TImageScanner Scanner(Settings.path(), false, QString());
  TfrmDatabase Dialog(Scanner);
  Hook(Dialog);
  // Roots and labels run in parallel. The empty and the missing root are passed over without an
  // error, and Masks is fourth of five, which is why the last step text reads (4/5).
  Dialog.Build(QStringLiteral("Build Image Index"),
               {Pictures.filePath(QStringLiteral("photos")), QString(), Pictures.filePath(QStringLiteral("gone")),
                Pictures.filePath(QStringLiteral("masks")), QString()},
               {QStringLiteral("Photos"), QStringLiteral("Frames"), QStringLiteral("Backgrounds"),
                QStringLiteral("Masks"), QStringLiteral("Cliparts")});
  EXPECT_TRUE(Dialog.Running());
  EXPECT_TRUE(Dialog.isVisible());
  ASSERT_TRUE(WaitIdle(Dialog));
  EXPECT_EQ(Done, QStringList{QStringLiteral("ok")});
  EXPECT_FALSE(Dialog.isVisible());
  QStringList Paths = IndexedPaths();
  Paths.sort();
  EXPECT_EQ(Paths, (QStringList{Mask, Deep}));
  EXPECT_EQ(Dialog.StepText(), QStringLiteral("Build Image Index (4/5): Masks"));
  EXPECT_EQ(Dialog.CounterText(), QStringLiteral("1 / 1"));
}

TEST_F(FrmDatabaseTest, RebuildDropsRowsOfVanishedFoldersAndFilesAndCompacts) {
  const QString Kept = Write(QStringLiteral("a/kept.png"));
  const QString Gone = Write(QStringLiteral("a/gone.png"));
  const QString InGoneFolder = Write(QStringLiteral("b/x.png"));
  {
    // The inner scope closes this writing index before the scanner and the dialog open theirs.
    TImageIndex Index(Settings.path());
    for (const QString &Path : {Kept, Gone, InGoneFolder}) {
      TIndexedFile File;
      File.Path = Path;
      File.Modify = 1;
      File.TableID = *Index.EnsureFolder(QFileInfo(Path).absolutePath());
      Index.InsertFile(File);
    }
  }
  QFile::remove(Gone);
  QDir(Pictures.filePath(QStringLiteral("b"))).removeRecursively();
  TImageScanner Scanner(Settings.path(), false, QString());
  TfrmDatabase Dialog(Scanner);
  Hook(Dialog);
  Dialog.Rebuild(QStringLiteral("Compact/Rebuild Image Index"));
  ASSERT_TRUE(WaitIdle(Dialog));
  EXPECT_EQ(Done, QStringList{QStringLiteral("ok")});
  EXPECT_EQ(Dialog.StepText(), QStringLiteral("Compact/Rebuild Image Index (3/3)"));
  EXPECT_EQ(IndexedPaths(), QStringList{Kept});
  TImageIndex Index(Settings.path(), true);
  // Folder b is gone with its row, while folder a stays because kept.png is still in it.
  ASSERT_EQ(Index.AllFolders().size(), 1u);
  EXPECT_EQ(Index.AllFolders()[0].TableName, QFileInfo(Kept).absolutePath() + u'/');
}

TEST_F(FrmDatabaseTest, ReadOnlyIndexRefusesAndAFailedRebuildSaysSoAndEnds) {
  { TImageIndex Create(Settings.path()); }
  TImageScanner Scanner(Settings.path(), true, QString());
  TfrmDatabase Dialog(Scanner);
  Hook(Dialog);
  // As a second instance the dialog refuses at once with one message and starts no job, so nothing
  // is added to Done. With the flag cleared the job does start, then ends with the error text and
  // a second message.
  Dialog.SecondInstance = true;
  Dialog.Rebuild(QStringLiteral("Rebuild"));
  EXPECT_FALSE(Dialog.Running());
  ASSERT_EQ(Messages.size(), 1);
  Dialog.SecondInstance = false;
  Dialog.Rebuild(QStringLiteral("Rebuild"));
  ASSERT_TRUE(WaitIdle(Dialog));
  EXPECT_EQ(Done, QStringList{QStringLiteral("The image index is open read-only.")});
  EXPECT_EQ(Messages.size(), 2);
  EXPECT_FALSE(Dialog.isVisible());
  Dialog.Cancel();
  EXPECT_FALSE(Dialog.isVisible());
}
