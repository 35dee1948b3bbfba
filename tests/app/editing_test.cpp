// Editing from the main window without the window: the action states as a table and the
// commands on an engine document with a faked host.

#include "app/window/actionstates.h"
#include "tests/app/apptestenv.h"
#include "app/editing/commands.h"
#include "calendar/calendar.h"
#include "effects/effects.h"
#include "engine/document/document.h"
#include "engine/document/documentcontrol.h"
#include "engine/document/page.h"
#include "engine/engine.h"
#include "platform/core/folders.h"
#include "engine/photos/cropbitmap.h"
#include "engine/pictures/bitmapresource.h"
#include "engine/shapes/polygonshape.h"
#include "platform/gfx/bitmap32.h"

#include <QApplication>
#include <QImage>
#include <QTemporaryDir>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <map>

namespace {

// Feeds hand-made snapshots to ComputeActionStates and runs the commands of TMainCommands on a
// small document, with a fake host in place of the window. The fake records messages and opened
// addresses and hands back answers set beforehand, so a test reads its result from the host, the
// shapes and the undo list. Tests that count undo steps call ClearUndo once their shapes are in
// place. The environment has to be registered before the tests start, which this initialiser does
// at program start; googletest owns the object and deletes it.
const auto *const Environment = ::testing::AddGlobalTestEnvironment(new TAppTestEnvironment);

// Enabled states by action name.
std::map<QString, bool> EnabledOf(const TActionSnapshot &S) {
  // Actions with no Enabled value are left out. Reading a missing name with [] gives false, so a
  // row that expects true also shows that the action is there.
  std::map<QString, bool> out;
  for (const TActionState &s : ComputeActionStates(S))
    if (s.Enabled) out[s.Name] = *s.Enabled;
  return out;
}

TEST(ActionStates, ZOrderFollowsTheTopSelectedShapeAndTheBackground) {
  // n is the number of selected shapes, S the number on the page, r the index of the topmost
  // selected one, counted from the bottom. Moving back needs something below that is not the
  // background: with r = 1 it is on for a plain page and off when index 0 holds the background.
  // Moving forward needs r below S - 1. With n = S both are off.
  const struct {
    int n, S, r;
    bool Background, TopIsBackground;
    bool Back, Front;
  } cases[] = {
      {0, 0, -1, false, false, false, false}, // empty page
      {0, 3, -1, false, false, false, false}, // nothing selected
      {1, 1, 0, false, false, false, false},  // n = S
      {1, 3, 0, false, false, false, true},   // bottom shape
      {1, 3, 1, false, false, true, true},
      {1, 3, 2, false, false, true, false},   // top shape
      {1, 3, 1, true, false, false, true},    // right above the background
      {1, 3, 2, true, false, true, false},
      {1, 3, 0, true, true, false, false},    // the background itself
      {2, 4, 3, false, false, true, false},
      {3, 3, 2, false, false, false, false},  // everything selected
  };
  for (const auto &c : cases) {
    TActionSnapshot s;
    s.SelectionCount = c.n;
    s.ShapeCount = c.S;
    s.TopSelectedIndex = c.r;
    s.PageHasBackground = c.Background;
    s.TopSelectedIsBackground = c.TopIsBackground;
    auto e = EnabledOf(s);
    const std::string where = "n " + std::to_string(c.n) + " S " + std::to_string(c.S) + " r " + std::to_string(c.r) +
                              (c.Background ? " with background" : "");
    EXPECT_EQ(e[QStringLiteral("acMoveBack")], c.Back) << where;
    EXPECT_EQ(e[QStringLiteral("acMoveToBg")], c.Back) << where;
    EXPECT_EQ(e[QStringLiteral("acMoveFwd")], c.Front) << where;
    EXPECT_EQ(e[QStringLiteral("acMoveToFg")], c.Front) << where;
  }
}

TEST(ActionStates, SelectionCountsGroupsPrintersAndPaste) {
  const struct {
    int n, S;
    bool Group, Printer, CanPaste;
  } cases[] = {
      {0, 0, false, false, false}, {1, 2, false, true, true}, {1, 2, true, false, false},
      {2, 2, false, true, false},  {3, 5, false, false, true},
  };
  for (const auto &c : cases) {
    TActionSnapshot s;
    s.SelectionCount = c.n;
    s.ShapeCount = c.S;
    s.TopSelectedIndex = c.n > 0 ? c.S - 1 : -1;
    s.SelectedIsGroup = c.Group;
    s.HasPrinter = c.Printer;
    s.CanPaste = c.CanPaste;
    auto e = EnabledOf(s);
    const std::string where = "n " + std::to_string(c.n);
    EXPECT_EQ(e[QStringLiteral("acGroup")], c.n > 1) << where;
    EXPECT_EQ(e[QStringLiteral("acUngroup")], c.n == 1 && c.Group) << where;
    // Lining up edges needs a second shape to line up with; centring, in the next list, starts at
    // one, since a single shape is centred on the page.
    for (const char *a : {"acAlignLft", "acAlignRgt", "acAlignTop", "acAlignBtm"})
      EXPECT_EQ(e[QString::fromLatin1(a)], c.n > 1) << a << ' ' << where;
    for (const char *a : {"acAlignCtr", "acAlignMid", "acAlign", "acCut", "acCopy", "acShapeDelete", "acDelete"})
      EXPECT_EQ(e[QString::fromLatin1(a)], c.n > 0) << a << ' ' << where;
    EXPECT_EQ(e[QStringLiteral("acSaveShapeToFile")], c.n == 1) << where;
    EXPECT_EQ(e[QStringLiteral("mniLockShape1")], c.n == 1) << where;
    EXPECT_EQ(e[QStringLiteral("acSelectAllShape")], c.S > 0) << where;
    EXPECT_EQ(e[QStringLiteral("acPrintPreview")], c.Printer) << where;
    EXPECT_EQ(e[QStringLiteral("acPaste")], c.CanPaste) << where;
  }
}

TEST(ActionStates, ChecksVisibilityAndTheUnlockItem) {
  TActionSnapshot s;
  s.HotZoneScrolling = int(TdtpHZScrollingType::hzsAlways);
  s.HelperMethod = int(TdtpHelperMethodType::hmDots);
  s.ViewStyle = 1;
  s.SelectionCount = 2;
  s.ShapeCount = 2;
  s.FocusedIsPhoto = true;
  s.TwoSelectedSameName = true;
  std::map<QString, TActionState> by;
  for (const TActionState &a : ComputeActionStates(s)) by[a.Name] = a;
  for (const char *a : {"acHotZoneAlways", "acHelpersDots", "acStyleNormal"}) EXPECT_TRUE(*by[QString::fromLatin1(a)].Checked) << a;
  for (const char *a : {"acHotZoneNever", "acHotZoneMouseDown", "acHelpersNone", "acHelpersGrid", "acStyleLayout"})
    EXPECT_FALSE(*by[QString::fromLatin1(a)].Checked) << a;
  EXPECT_TRUE(*by[QStringLiteral("acSwapImage")].Visible);
  EXPECT_FALSE(*by[QStringLiteral("acFitToPage")].Visible);
  EXPECT_EQ(by.count(QStringLiteral("mniUnlockShape1")), 0u) << "left alone without a press in the view";
  s.PressInView = true;
  s.UnlockableHit = true;
  for (const TActionState &a : ComputeActionStates(s)) {
    if (a.Name == QStringLiteral("mniUnlockShape1")) {
      EXPECT_TRUE(*a.Enabled);
    }
  }
}

class TFakeCommandHost : public TCommandHost {
public:
  int Message(const QString &Text, TMsgDlgType, TMsgDlgButtons) override {
    Messages << Text;
    return Answer;
  }
  // The %d is filled in by the command, so a message read back by a test shows the count it used.
  // Names other than these two give an empty string.
  QString Constant(const QString &Name) override {
    if (Name == QStringLiteral("template")) return Template;
    return Name == QStringLiteral("deleter") ? QStringLiteral("Delete %d shapes?") : QString();
  }
  QImage ClipboardPicture() override { return Picture; }
  bool OpenUrl(const QString &Url) override {
    Opened << Url;
    return true;
  }
  QStringList Opened;
  QString Template;
  void ShapeInsertClosed(TdtpShape *Shape) override { Inserted = Shape; }
  // Any point counts as inside the view, so a test can set LastMouseDownPoint without a real
  // press.
  bool PointInView(TPoint) override { return true; }
  QStringList Messages;
  int Answer = mrYes;
  QImage Picture;
  TdtpShape *Inserted = nullptr;
};

class CommandsTest : public ::testing::Test {
protected:
  void SetUp() override {
    Doc.SetRenderDPI(300);
    Doc.SetUndoEnabled(true);
    Doc.SetUseClipboard(false);
    // The page size behind the expected numbers: centring gives 90 and 45, filling the page gives
    // 200 by 100.
    Doc.Pages(0)->SetPageWidth(200);
    Doc.Pages(0)->SetPageHeight(100);
  }
  // The new shape goes on top, so indexes follow the order of the Add calls. The pointer returned
  // is not an owner; the document is.
  TdtpShape *Add(const char *Name, float X, float Y, float W = 20, float H = 10) {
    auto r = std::make_unique<TdtpRectangleShape>();
    r->SetBounds(X, Y, W, H);
    r->SetName(QString::fromLatin1(Name));
    TdtpShape *p = r.get();
    Doc.AddShape(std::move(r));
    return p;
  }
  QString Order() const {
    QString s;
    for (int i = 0; i < Doc.GetShapeCount(); ++i)
      s += Doc.Shapes(i)->GetName() + (Doc.Shapes(i)->Selected() ? QStringLiteral("* ") : QStringLiteral(" "));
    return s.trimmed();
  }
  // Doc and Host stand before Commands because members are built in this order and Commands takes
  // both in its initialiser.
  TdtpDocument Doc;
  TFakeCommandHost Host;
  TMainCommands Commands{Doc, Host};
};

TEST_F(CommandsTest, ToBackgroundKeepsTheBackgroundAtTheBottom) {
  Add("BackGr", 0, 0, 200, 100);
  Add("a", 10, 10);
  Add("b", 20, 20);
  Add("c", 30, 30);
  // Indexes 2 and 3 are b and c. They land right above BackGr and keep their own order, leaving a
  // on top.
  Doc.Shapes(2)->SetSelected(true);
  Doc.Shapes(3)->SetSelected(true);
  Doc.ClearUndo();
  Commands.acMoveToBgExecute();
  EXPECT_EQ(Order(), QStringLiteral("BackGr b* c* a"));
  Doc.Undo();
  Doc.ClearSelection();
  EXPECT_EQ(Order(), QStringLiteral("BackGr a b c")) << "one step";
  Doc.Redo();
  // The background selected with the others stays where it is.
  for (int i : {0, 1, 2}) Doc.Shapes(i)->SetSelected(true);
  Commands.acMoveToBgExecute();
  EXPECT_EQ(Order(), QStringLiteral("BackGr* b* c* a"));
  Doc.Shapes(1)->SetSelected(false);
  Doc.Shapes(2)->SetSelected(false);
  // BackGr alone is still selected. Moving it forward on its own is allowed, and it ends above the
  // other three.
  Commands.acMoveToFgExecute();
  EXPECT_EQ(Order(), QStringLiteral("b c a BackGr*"));
  Doc.Undo();
  Doc.Undo();
  Doc.Undo();
  Doc.ClearSelection();
  EXPECT_EQ(Order(), QStringLiteral("BackGr a b c"));
  EXPECT_EQ(Doc.UndoCount(), 0);
}

TEST_F(CommandsTest, PasteOfAPictureSizesItFromTheRenderResolution) {
  // 600 pixels at 300 dpi are 50.8 mm. The photo gets half of that, 25.4, and the 400 pixels of
  // height give 33.867 / 2 = 16.933, so the picture keeps its proportions.
  Host.Picture = QImage(600, 400, QImage::Format_ARGB32);
  Host.Picture.fill(Qt::red);
  Doc.ClearUndo();
  Commands.acPasteExecute();
  ASSERT_EQ(Doc.GetShapeCount(), 1);
  auto *photo = dynamic_cast<TdtpCropBitmap *>(Doc.Shapes(0));
  ASSERT_TRUE(photo);
  EXPECT_EQ(photo->GetName(), QStringLiteral("Photo"));
  EXPECT_NEAR(photo->DocLeft(), 5, 1e-3);
  EXPECT_NEAR(photo->DocTop(), 5, 1e-3);
  EXPECT_NEAR(photo->DocWidth(), 25.4, 1e-3);
  EXPECT_NEAR(photo->DocHeight(), 16.933, 1e-3);
  EXPECT_EQ(Host.Inserted, photo);
  Doc.Undo();
  EXPECT_EQ(Doc.GetShapeCount(), 0);
}

TEST_F(CommandsTest, DeletingAsksOnlyForTwoOrMoreShapes) {
  Add("a", 10, 10)->SetSelected(true);
  Commands.acShapeDeleteExecute();
  EXPECT_TRUE(Host.Messages.isEmpty());
  EXPECT_EQ(Doc.GetShapeCount(), 0);
  Add("b", 10, 10)->SetSelected(true);
  Add("c", 20, 10)->SetSelected(true);
  Host.Answer = mrNo;
  Commands.acShapeDeleteExecute();
  ASSERT_EQ(Host.Messages.size(), 1);
  EXPECT_EQ(Host.Messages[0], QStringLiteral("Delete 2 shapes?"));
  EXPECT_EQ(Doc.GetShapeCount(), 2);
  Host.Answer = mrYes;
  Commands.acShapeDeleteExecute();
  EXPECT_EQ(Doc.GetShapeCount(), 0);
  // Both come back with one undo.
  Doc.Undo();
  // Shape a went in an earlier step of its own and stays deleted, so the count is 2, not 3.
  EXPECT_EQ(Doc.GetShapeCount(), 2);
}

TEST_F(CommandsTest, CentringOneShapeUsesThePageSeveralTheirExtent) {
  TdtpShape *a = Add("a", 10, 10);
  a->SetSelected(true);
  Commands.AlignExecute(QStringLiteral("acAlignCtr"));
  // (200 - 20) / 2 = 90 across, and below (100 - 10) / 2 = 45 down.
  EXPECT_NEAR(a->DocLeft(), 90, 1e-3);
  Commands.AlignExecute(QStringLiteral("acAlignMid"));
  EXPECT_NEAR(a->DocTop(), 45, 1e-3);
  EXPECT_EQ(Commands.LastAlignAction, QStringLiteral("acAlignMid"));
  TdtpShape *b = Add("b", 0, 0, 10, 10);
  TdtpShape *c = Add("c", 30, 0, 10, 10);
  // Left selected, a would stretch the common extent to 110, where its right edge now is.
  a->SetSelected(false);
  b->SetSelected(true);
  c->SetSelected(true);
  Add("d", 0, 50, 40, 10)->SetSelected(true);
  Commands.AlignExecute(QStringLiteral("acAlignCtr"));
  // Centred on their common extent 0..40.
  EXPECT_NEAR(b->DocLeft() + 5, 20, 1e-3);
  // The shapes are centred one by one, not as a block: b and c both end at 15 to 25, one on top of
  // the other.
  EXPECT_NEAR(c->DocLeft() + 5, 20, 1e-3);
}

TEST_F(CommandsTest, FitToPageFillsThePageAndCentresThePhotosCrop) {
  auto photo = std::make_unique<TdtpCropBitmap>();
  TBitmap32 picture;
  picture.SetSize(400, 400);
  photo->Image()->AssignBitmap(&picture, QStringLiteral(".hck"));
  // The whole square picture shows at first. A page of 200 by 100 needs 2 to 1, so of the 400 rows
  // 200 remain, and (400 - 200) / 2 = 100 puts them at 100 to 300.
  photo->SetCropRect(TRect{0, 0, 400, 400});
  photo->SetBounds(10, 10, 30, 30);
  TdtpCropBitmap *p = photo.get();
  Doc.AddShape(std::move(photo));
  p->SetSelected(true);
  Doc.ClearUndo();
  Commands.acFitToPageExecute();
  EXPECT_NEAR(p->DocWidth(), 200, 1e-3);
  EXPECT_NEAR(p->DocHeight(), 100, 1e-3);
  EXPECT_NEAR(p->DocLeft(), 0, 1e-3);
  EXPECT_EQ(p->CropRect(), (TRect{0, 100, 400, 300}));
  Doc.Undo();
  EXPECT_EQ(p->GetDocRect(), (TFloatRect{10, 10, 40, 40})) << "one step";
  EXPECT_EQ(p->CropRect(), (TRect{0, 0, 400, 400}));
  EXPECT_EQ(Doc.UndoCount(), 0);
}

TEST_F(CommandsTest, ZoomWidthShowsOnePixelPerPagePixelAndLeavesTheZoomAt100) {
  std::unique_ptr<TdtpDocumentControl> control(Doc.CreateControl());
  control->resize(800, 600);
  Doc.ZoomToFit();
  Commands.acZoomWidthExecute();
  EXPECT_FLOAT_EQ(Doc.ZoomPercent(), 100);
  // 300 dots per inch over 25.4 mm is about 11.81 dots per mm, the page's own resolution. The
  // percentage reads 100 although the scale is no longer that of ZoomToFit.
  EXPECT_NEAR(Doc.ScreenDpm(), 300 / 25.4, 1e-3);
  // A page of no width on screen changes nothing.
  Doc.Pages(0)->SetPageWidth(0);
  const float before = Doc.ScreenDpm();
  Commands.acZoomWidthExecute();
  EXPECT_EQ(Doc.ScreenDpm(), before);
}

TEST_F(CommandsTest, LockAndUnlock) {
  TdtpShape *a = Add("a", 10, 10);
  a->SetSelected(true);
  Commands.mniLockShape1Click();
  EXPECT_FALSE(a->Selected());
  EXPECT_FALSE(a->CanSelect());
  EXPECT_FALSE(a->AllowMove());
  EXPECT_FALSE(a->AllowDelete());
  std::unique_ptr<TdtpDocumentControl> control(Doc.CreateControl());
  control->resize(800, 600);
  Doc.ZoomToFit();
  // The middle of a: 10 + 20 / 2 = 20 and 10 + 10 / 2 = 15. A locked shape can't be selected, so
  // the unlock command finds it by the last press point, in screen pixels.
  const TFloatPoint centre = Doc.DocToScreen(TFloatPoint{20, 15});
  Commands.LastMouseDownPoint = TPoint{int(centre.X), int(centre.Y)};
  Commands.mniUnlockShape1Click();
  EXPECT_TRUE(a->CanSelect());
  EXPECT_TRUE(a->AllowMove());
  EXPECT_TRUE(a->AllowDelete());
  EXPECT_TRUE(a->AllowEdit());
}

TEST_F(CommandsTest, TemplatesOpenOnlyWebAddresses) {
  const struct {
    const char *Address;
    bool Opened;
  } cases[] = {{"https://example.org/templates", true}, {"http://example.org/t?x=1", true},
               {"file:///etc/passwd", false},          {"javascript:alert(1)", false},
               {"", false},                             {"/usr/bin/xterm", false}};
  for (const auto &c : cases) {
    Host.Opened.clear();
    // The address reaches the command through Constant. Of the rows, the http and https ones get
    // to OpenUrl; a file address, a script, a bare path and an empty text do not.
    Host.Template = QString::fromLatin1(c.Address);
    Commands.mniMoreTemplatesClick();
    EXPECT_EQ(Host.Opened.size(), c.Opened ? 1 : 0) << c.Address;
  }
}

TEST_F(CommandsTest, AMissingHelpFileIsReported) {
  Commands.HelpFile = QStringLiteral("/nonexistent/help/index.html");
  Commands.acHelpContentsExecute();
  ASSERT_EQ(Host.Messages.size(), 1);
  EXPECT_TRUE(Host.Messages[0].contains(QStringLiteral("/nonexistent/help/index.html")));
  EXPECT_TRUE(Host.Opened.isEmpty());
}

// The help of the interface's language where one ships, the English one for every other.
TEST(HelpFiles, TheInterfaceLanguagesHelpOrTheEnglishOne) {
  QTemporaryDir dir;
  const QString folder = dir.path() + QStringLiteral("/help/");
  ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("pl")));
  // Opening for writing creates the files; empty ones will do, since the checks below compare
  // paths and not contents.
  for (const QString &file : {folder + QStringLiteral("index.html"), folder + QStringLiteral("pl/index.html")}) {
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  // Polish has a folder of its own. English counts as having none: its help is the index.html at
  // the top, the same file the languages without a folder fall back to.
  const struct {
    QLocale Locale;
    const char *File;
    bool Own;
  } cases[] = {{QLocale(QLocale::Polish, QLocale::Poland), "pl/index.html", true},
               {QLocale(QLocale::English, QLocale::UnitedStates), "index.html", false},
               {QLocale(QLocale::Romanian, QLocale::Romania), "index.html", false},
               {QLocale(QLocale::German, QLocale::Germany), "index.html", false}};
  for (const auto &c : cases) {
    EXPECT_EQ(HelpFileFor(folder, c.Locale), folder + QString::fromLatin1(c.File)) << c.Locale.name().toStdString();
    EXPECT_EQ(HasOwnHelp(folder, c.Locale), c.Own) << c.Locale.name().toStdString();
  }
  // The program's own help folder ships both.
  const QString shipped = ProgramFolder() + QStringLiteral("help/");
  // Looks at the files that come with the program, so this fails when the Polish help was not put
  // into its help folder.
  EXPECT_TRUE(QFileInfo(HelpFileFor(shipped, QLocale(QLocale::Polish))).isFile());
  EXPECT_TRUE(HasOwnHelp(shipped, QLocale(QLocale::Polish)));
}

} // namespace
