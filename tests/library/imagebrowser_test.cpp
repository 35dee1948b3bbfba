/*
 * Exercises the thumbnail browser and its grid with real widgets, a real scanner and pictures in
 * temporary folders. The browser has the scanner fill the grid in the background, so a test pumps
 * events until the count is right and the scan has stopped, and only then looks at the items.
 * Whatever the browser passes to its surroundings, such as dropped paths, slideshows, layout
 * states and messages, ends up in a fake host that records it. The last two tests use the grid
 * without a browser, where it reads the picture files itself.
 */
#include "engine/pictures/rasterformats.h"
#include "library/imagebrowser.h"
#include "library/imagescanner.h"
#include "platform/gfx/bitmap32.h"
#include "platform/imaging/picturemeta.h"
#include "tests/platform/testpictures.h"

#include "tests/library/widgettest.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMimeData>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QThread>
#include <QTreeView>

#include <atomic>

namespace {

// Takes the place of the program around the browser. Calls are kept in lists for the tests to
// compare, and the folder question is answered with Choice at once, so no dialog opens and blocks
// the test.
class TFakeHost : public TBrowserHost {
public:
  QStringList Dropped, Messages, SlideShows;
  QString Choice;
  QStringList OfferedRecent;
  std::vector<int> Layouts;
  void DropThumbnail(int, const QString &Path) override { Dropped.append(Path); }
  QString ChooseFolder(const QString &, const QString &, const QStringList &Recent, const QString &) override {
    OfferedRecent = Recent;
    return Choice;
  }
  void ShowSlideShow(const QString &Path) override { SlideShows.append(Path); }
  QHash<QString, int> ThumbnailUsage(bool) override { return {}; }
  void LayoutChanged(int State) override { Layouts.push_back(State); }
  void ShowMessage(const QString &Text) override { Messages.append(Text); }
};

class ImageBrowserTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    EnsureTestApplication();
    RegisterRasterFormats();
  }
  // The order of these members matters: Scanner is built from the path of Settings, so Settings
  // has to come first. Destruction runs backwards, so the scanner is gone before the host and the
  // folders are.
  QTemporaryDir Settings, Data, Pictures;
  TFakeHost Host;
  TImageScanner Scanner{Settings.path(), false, QString()};

  // Fills the folder with copies of one small picture, named p000.png, p001.png and so on. The
  // three digits make name order equal number order, so the picture at index 199 is p199.png. The
  // returned path has no slash at its end. A repeated call with 0 pictures just gives the path
  // again, which the root folder test relies on.
  QString Folder(const char *Name, int Pictures) {
    const QString Path = this->Pictures.filePath(QString::fromLatin1(Name));
    QDir().mkpath(Path);
    const QByteArray Png = PngOf(PhotoLike(12, 9));
    for (int I = 0; I < Pictures; ++I)
      WriteBytes(Path + QStringLiteral("/p%1.png").arg(I, 3, 10, QLatin1Char('0')), Png);
    return Path;
  }
};

} // namespace

TEST_F(ImageBrowserTest, AFolderOf200PicturesIsListedAndTheClearButtonStopsThenReloads) {
  const QString Path = Folder("many", 200);
  TImageBrowser Browser(Scanner, Host, Data.path(), Data.path());
  Browser.resize(800, 300);
  Browser.show();
  Browser.BrowseFolder(Path);
  // Both conditions are needed: a stopped scan alone could have ended early, and a full grid alone
  // does not show that the scan is over.
  EXPECT_TRUE(SpinUntil([&] { return Browser.Grid().Count() == 200 && Scanner.ScanStopped(); }));
  EXPECT_EQ(Browser.Grid().SelectedIndex(), 0);
  EXPECT_EQ(Browser.Grid().Item(199).BottomText, QStringLiteral("p199.png"));
  EXPECT_EQ(Browser.Grid().Item(0).TopText, QStringLiteral("0"));

  // The worker is held, so the fill is still running when the button is pressed.
  TWorkerHold Worker;
  Worker.Hold(Scanner);
  Browser.BrowseFolder(Path);
  // The generation tells the button's two effects apart: stopping a fill leaves the number as it
  // is, a reload changes it.
  const int Running = Browser.FillGeneration();
  EXPECT_FALSE(Scanner.ScanStopped());
  Browser.ClearButton();
  EXPECT_TRUE(Scanner.ScanStopped()) << "the first press stops the fill";
  EXPECT_EQ(Browser.FillGeneration(), Running);
  Worker.Release = true;
  EXPECT_TRUE(SpinUntil([&] { return Scanner.ScanStopped(); }));
  // An update lock is left on the grid on purpose. The reload has to bring the count back to 0, or
  // the grid would stay unpainted.
  Browser.Grid().LockUpdate();
  Browser.ClearButton();
  EXPECT_NE(Browser.FillGeneration(), Running) << "the second press reloads";
  EXPECT_EQ(Browser.Grid().UpdateLock(), 0);
  EXPECT_TRUE(SpinUntil([&] { return Browser.Grid().Count() == 200 && Scanner.ScanStopped(); }));

  // Esc stops a running fill and lets the grid paint; with nothing running it does nothing.
  Worker.Hold(Scanner);
  Browser.BrowseFolder(Path);
  Browser.Grid().LockUpdate();
  EXPECT_TRUE(Browser.StopScan());
  EXPECT_TRUE(Scanner.ScanStopped());
  EXPECT_EQ(Browser.Grid().UpdateLock(), 0);
  Worker.Release = true;
  EXPECT_TRUE(SpinUntil([&] { return Scanner.ScanStopped(); }));
  const int Stopped = Browser.FillGeneration();
  // With no fill running StopScan returns false, which tells the caller that there was nothing to
  // stop.
  EXPECT_FALSE(Browser.StopScan());
  EXPECT_EQ(Browser.FillGeneration(), Stopped);
}

TEST_F(ImageBrowserTest, DoubleClickAsksTheDropHandlerAndCtrlAltKeyTheSlideshow) {
  const QString Path = Folder("few", 3);
  TImageBrowser Browser(Scanner, Host, Data.path(), Data.path());
  Browser.resize(800, 300);
  Browser.show();
  Browser.BrowseFolder(Path);
  ASSERT_TRUE(SpinUntil([&] { return Browser.Grid().Count() == 3 && Scanner.ScanStopped(); }));
  QWidget *View = Browser.Grid().viewport();
  // The centre of cell 1 belongs to the second picture, so p001.png is expected from here on. The
  // events go straight to the viewport, which needs neither a real mouse nor an active window.
  const QPointF At = Browser.Grid().CellRect(1).center();
  QMouseEvent Press(QEvent::MouseButtonPress, At, View->mapToGlobal(At), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(View, &Press);
  EXPECT_EQ(Browser.DraggedThumbnailIndex, 1);
  QMouseEvent Double(QEvent::MouseButtonDblClick, At, View->mapToGlobal(At), Qt::LeftButton, Qt::LeftButton,
                     Qt::NoModifier);
  QApplication::sendEvent(View, &Double);
  EXPECT_EQ(Host.Dropped, QStringList{Path + QStringLiteral("/p001.png")});
  // The key event carries no position, so the slideshow starts from the picture that the clicks
  // above selected.
  QKeyEvent Key(QEvent::KeyPress, Qt::Key_S, Qt::ControlModifier | Qt::AltModifier);
  QApplication::sendEvent(&Browser.Grid(), &Key);
  EXPECT_EQ(Host.SlideShows, QStringList{Path + QStringLiteral("/p001.png")});
}

TEST_F(ImageBrowserTest, FolderListKeeps21LinesInsertsAtLine2AndDropsVanishedFolders) {
  QStringList List;
  // The folders are really created, because UpdateFolderList drops lines whose folder does not
  // exist.
  for (int I = 0; I < 21; ++I)
    List.append(Folder(QByteArray("d" + QByteArray::number(I)).constData(), 0) + u'/');
  const QString New = Folder("new", 0);
  // The list is cut before the new line goes in: 21 lines are within the limit, so none is lost
  // and the insertion makes 22. The first line keeps its place.
  QStringList After = UpdateFolderList(List, New);
  ASSERT_EQ(After.size(), 22);
  EXPECT_EQ(After[0], List[0]);
  EXPECT_EQ(After[1], New);
  EXPECT_EQ(After.last(), List[20]);
  // The slash at the end does not make this a different folder. Nothing is inserted, the stored
  // line keeps its spelling, and the cut takes 22 lines down to 21.
  After = UpdateFolderList(After, New + u'/');
  EXPECT_EQ(After.size(), 21) << "the next use drops the last line, and the folder is already listed";
  EXPECT_EQ(After[1], New);
  QDir(List[5]).removeRecursively();
  // List[0] is already listed, so the only change is the loss of the removed folder, from 21 lines
  // to 20.
  After = UpdateFolderList(After, List[0]);
  EXPECT_EQ(After.size(), 20);
  EXPECT_FALSE(After.contains(List[5]));
  // With no first line to stay behind, the new folder becomes the first line itself.
  EXPECT_EQ(UpdateFolderList({}, New), QStringList{New});
}

TEST_F(ImageBrowserTest, ChangingTheRootRecordsItInTheTabsListFile) {
  TImageBrowser Browser(Scanner, Host, Data.path(), Data.path());
  const QString Root = Folder("root", 0);
  Browser.TabRootFolder[0] = Folder("first", 0) + u'/';
  Browser.SetActiveTab(0);
  Host.Choice = Root + u'/';
  Browser.ChangeRootFolder();
  // The tab's root is the new folder by now, so the condition is false and the expected list holds
  // the old root, the one entry that was offered.
  EXPECT_EQ(Host.OfferedRecent, QStringList{Browser.TabRootFolder[0].isEmpty() ? QString() : Folder("first", 0) + u'/'});
  EXPECT_EQ(Browser.TabRootFolder[0], Root + u'/');
  QFile File(Data.filePath(QStringLiteral("sTabSheet1.ini")));
  ASSERT_TRUE(File.open(QIODevice::ReadOnly));
  EXPECT_EQ(QString::fromUtf8(File.readAll()).split(u'\n', Qt::SkipEmptyParts),
            (QStringList{Folder("first", 0) + u'/', Root + u'/'}));
  // A vanished root falls back to its default on the next tab change.
  QDir(Root).removeRecursively();
  Browser.TabChange();
  EXPECT_EQ(Browser.TabRootFolder[0], Browser.DefaultRoot(0));
}

// Each tab shows its own pictures: the root's own ones when no folder below was chosen (the
// root is the tree's top node), none when its folder is missing, never the previous tab's.
TEST_F(ImageBrowserTest, EachTabShowsItsRootsOwnPicturesOrNone) {
  const QString Photos = Folder("photos", 3);
  // The two pictures in the sub-folder must not be counted: the photos tab is expected to show 3,
  // not 5.
  Folder("photos/holiday", 2);
  // Only backgrounds exists below the program folder. That tab therefore shows one picture, and
  // the other tabs that look there find no folder and stay empty.
  const QString Program = Pictures.filePath(QStringLiteral("program"));
  QDir().mkpath(Program + QStringLiteral("/backgrounds"));
  WriteBytes(Program + QStringLiteral("/backgrounds/sky.png"), PngOf(PhotoLike(12, 9)));
  TImageBrowser Browser(Scanner, Host, Program, Data.path());
  Browser.resize(800, 300);
  Browser.show();
  Browser.TabRootFolder[btPhotos] = Photos + u'/';
  Browser.SetActiveTab(btPhotos);
  EXPECT_TRUE(SpinUntil([&] { return Browser.Grid().Count() == 3 && Scanner.ScanStopped(); }));
  EXPECT_EQ(Browser.SelectedFolder(), Photos + u'/');
  // The root is the one top node of the tree, its sub-folder under it.
  const QModelIndex Top = Browser.Tree().rootIndex();
  ASSERT_EQ(Browser.Tree().model()->rowCount(Top), 1);
  const QModelIndex RootNode = Browser.Tree().model()->index(0, 0, Top);
  EXPECT_EQ(RootNode.data().toString(), QStringLiteral("photos"));
  EXPECT_EQ(Browser.Tree().currentIndex(), RootNode);
  // The sub-folder's node may arrive later than the root's, so this check waits while the ones
  // above do not.
  EXPECT_TRUE(SpinUntil([&] { return Browser.Tree().model()->rowCount(RootNode) == 1; }));

  // The order is part of the test: masks follows a tab with a picture, so a grid that was not
  // emptied would show 1 instead of 0. Photos comes last to prove that its 3 pictures return.
  const struct {
    int Tab;
    int Count;
  } Tabs[] = {{btBackgrounds, 1}, {btMasks, 0}, {btFrames, 0}, {btCliparts, 0}, {btTextFx, 0}, {btPhotos, 3}};
  for (const auto &T : Tabs) {
    SCOPED_TRACE(T.Tab);
    Browser.SetActiveTab(T.Tab);
    EXPECT_TRUE(SpinUntil([&] { return Scanner.ScanStopped(); }));
    // Delivers what is still queued after the scan has stopped, so that a late picture would be
    // counted too.
    QCoreApplication::processEvents();
    EXPECT_EQ(Browser.Grid().Count(), T.Count);
    for (int I = 0; I < Browser.Grid().Count(); ++I)
      EXPECT_TRUE(Browser.Grid().Item(I).Path.startsWith(T.Tab == btPhotos ? Photos : Program));
  }
}

TEST_F(ImageBrowserTest, KeywordEditorOfTheFullWindowBrowserSavesIptcKeywords) {
  const QString Path = Pictures.filePath(QStringLiteral("kw"));
  QDir().mkpath(Path);
  const QString Jpeg = Path + QStringLiteral("/a.jpg");
  WriteBytes(Jpeg, JpegOf(PhotoLike(120, 80)));
  SetTestMetadata(Jpeg, {"old"});
  WriteBytes(Path + QStringLiteral("/b.png"), PngOf(PhotoLike(12, 12)));
  TImageBrowser Browser(Scanner, Host, Data.path(), Data.path());
  Browser.resize(900, 400);
  Browser.show();
  Browser.BrowseFolder(Path);
  ASSERT_TRUE(SpinUntil([&] { return Browser.Grid().Count() == 2 && Scanner.ScanStopped(); }));
  Browser.SetFullWindow(true);
  EXPECT_EQ(Host.Layouts.back(), 82);
  // In name order a.jpg comes before b.png, so index 0 is the picture that has a keyword.
  Browser.Grid().SetSelectedIndex(0);
  EXPECT_TRUE(Browser.KeywordEditorShown());
  EXPECT_EQ(Browser.EditedKeywords(), QStringList{QStringLiteral("old")});
  // The blank entry is there to be dropped: three go in, and both the file and the editor have two
  // after saving.
  Browser.SetEditedKeywords({QStringLiteral("new one"), QStringLiteral(" "), QStringLiteral("zwei")});
  ASSERT_TRUE(Browser.SaveKeywords()) << Host.Messages.join(u'\n').toStdString();
  EXPECT_EQ(ReadPictureMetadata(Jpeg).IptcKeywords, (QStringList{QStringLiteral("new one"), QStringLiteral("zwei")}));
  EXPECT_EQ(Browser.EditedKeywords(), (QStringList{QStringLiteral("new one"), QStringLiteral("zwei")}));
  Browser.Grid().SetSelectedIndex(1);
  EXPECT_FALSE(Browser.KeywordEditorShown()) << "PNG carries no keywords";
  // Inside the full window the toggle goes from 82 to 81. Leaving the full window then gives 47.
  Browser.ToggleLayout();
  EXPECT_EQ(Browser.LayoutState(), 81);
  Browser.SetFullWindow(false);
  EXPECT_EQ(Browser.LayoutState(), 47);
}

TEST_F(ImageBrowserTest, GridReadsFilesOfEntriesWithoutPictureAndReportsDragData) {
  const QString Path = Folder("grid", 2);
  TThumbnailGrid Grid;
  Grid.resize(400, 300);
  Grid.show();
  TThumbnailItem Item;
  Item.Path = Path + QStringLiteral("/p000.png");
  Grid.Append(Item);
  Item.Path = Path + QStringLiteral("/missing.png");
  Grid.Append(Item);
  // This entry has no path but a picture of its own, so it is shown without reading a file. Its
  // pixels are never set, as only its presence is checked.
  Item.Path.clear();
  Item.Picture = QImage(10, 10, QImage::Format_ARGB32);
  Grid.Append(Item);
  // Waiting for the pending loads as well gives the missing file time to fail. Without that, an
  // empty entry 1 could just mean that its load had not run yet.
  EXPECT_TRUE(SpinUntil([&] { return !Grid.Shown(0).isNull() && Grid.LoadsPending() == 0; }));
  EXPECT_TRUE(Grid.Shown(1).isNull());
  EXPECT_FALSE(Grid.Shown(2).isNull());
  EXPECT_EQ(Grid.IndexAt(Grid.CellRect(2).center()), 2);

  QMimeData Data;
  // The drag data is text: the thumbnail's index, a line break, then the path. Here that gives 7
  // and /a/b.jpg, and data without this type is turned down.
  Data.setData(QString::fromLatin1(ThumbnailMimeType), QByteArray("7\n/a/b.jpg"));
  int Index = -1;
  QString File;
  ASSERT_TRUE(ReadThumbnailDrag(&Data, Index, File));
  EXPECT_EQ(Index, 7);
  EXPECT_EQ(File, QStringLiteral("/a/b.jpg"));
  QMimeData Other;
  EXPECT_FALSE(ReadThumbnailDrag(&Other, Index, File));
}

// Pictures of exactly the thumbnail's size are shown as they are: each keeps its own pixels
// once the loaders' bitmaps are gone.
TEST_F(ImageBrowserTest, PicturesOfTheThumbnailsOwnSizeShowTheirOwnPixels) {
  const QString Path = Pictures.filePath(QStringLiteral("exact"));
  QDir().mkpath(Path);
  TThumbnailGrid Grid;
  Grid.SetThumbnailSize(40, 30);
  Grid.resize(600, 300);
  Grid.show();
  // Six different colours, so that a thumbnail showing another picture's memory is caught by its
  // colour.
  const TColor32 Colours[] = {TColor32(0xFFC01010u), TColor32(0xFF10C010u), TColor32(0xFF1010C0u),
                              TColor32(0xFFC0C010u), TColor32(0xFF10C0C0u), TColor32(0xFFC010C0u)};
  for (int I = 0; I < 6; ++I) {
    TBitmap32 Picture(40, 30);
    Picture.Clear(Colours[I]);
    const QString File = Path + QStringLiteral("/e%1.png").arg(I);
    ASSERT_TRUE(WriteBytes(File, PngOf(Picture)));
    TThumbnailItem Item;
    Item.Path = File;
    Grid.Append(Item);
  }
  ASSERT_TRUE(SpinUntil([&] {
    for (int I = 0; I < 6; ++I)
      if (Grid.Shown(I).isNull()) return false;
    return Grid.LoadsPending() == 0;
  }));
  for (int I = 0; I < 6; ++I) {
    // PNG keeps colours exactly, so the centre pixel can be compared for equality, without a
    // tolerance.
    const QImage Shown = Grid.Shown(I);
    EXPECT_EQ(Shown.size(), QSize(40, 30)) << I;
    EXPECT_EQ(Shown.pixel(20, 15), Colours[I].ARGB) << I;
  }
}
