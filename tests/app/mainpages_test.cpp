// The pages in the main window offscreen: the page actions through the menu, the page list
// model and tabs kept in step (also after Undo), the list's choice of page, renaming, and the
// drops on the list (pages, shapes from the view, picture files).

#include "app/pages/pages.h"
#include "app/pages/pagelist.h"
#include "engine/document/document.h"
#include "engine/document/documentcontrol.h"
#include "engine/document/page.h"
#include "engine/photos/cropbitmap.h"
#include "engine/pictures/allformat.h"
#include "engine/pictures/resource.h"
#include "platform/gfx/bitmap32.h"
#include "engine/shapes/polygonshape.h"
#include "tests/app/windowtestkit.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QFile>
#include <QImage>
#include <QMenu>
#include <QMimeData>
#include <QTabBar>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

namespace {

// The test application comes from pagecommands_test.cpp.

class TQuietDialogs : public TMainDialogs {
public:
  // Answers at once, since a real modal box would wait for a user and stop the offscreen test. The
  // question is kept so that a test can check its wording and how often it was asked.
  int MessageDlg(const QString &Text, TMsgDlgType, TMsgDlgButtons, int) override {
    Messages << Text;
    return Answer;
  }
  QStringList Messages;
  // Yes lets a deletion go through unless a test sets another answer.
  int Answer = mrYes;
};

class MainPagesTest : public ::testing::Test, protected TTestWindow {
protected:
  // The window kit takes the dialogs over, and only a pointer to them is kept here. The cast holds
  // because this constructor passed in a TQuietDialogs itself; the base is built before the body
  // runs, so the window already exists.
  MainPagesTest() : TTestWindow(std::make_unique<TQuietDialogs>()) {
    Dialogs = static_cast<TQuietDialogs *>(DialogsUsed);
    Doc().SetUseClipboard(false);
  }
  TdtpDocument &Doc() { return Window->Document(); }
  TMainPages &Pages() { return *Window->Pages(); }
  // Goes through the window's own action, the one the menu holds, so the handlers behind it run as
  // they do for a user.
  void Trigger(const char *Action) { Window->Action(QString::fromLatin1(Action))->trigger(); }
  // Page names, the list's captions and the tabs' texts, each joined by blanks.
  QString Names() {
    QStringList n;
    for (int i = 0; i < Doc().PageCount(); ++i) n << Doc().Pages(i)->GetName();
    return n.join(u' ');
  }
  // Asks the model as a view does, so a model that lags behind the document shows up as a
  // difference from Names().
  QString ListCaptions() {
    QStringList n;
    for (int i = 0; i < Pages().Model().rowCount(); ++i)
      n << Pages().Model().data(Pages().Model().index(i, 0)).toString();
    return n.join(u' ');
  }
  QString TabTexts() {
    QStringList n;
    for (int i = 0; i < Pages().PageTabs().count(); ++i) n << Pages().PageTabs().tabText(i);
    return n.join(u' ');
  }
  // Three pages "Page 1" .. "Page 3" holding one rectangle each, page 1 current, no undo.
  void ThreePages() {
    // The document starts with one page, so two additions make three.
    Trigger("acPageAdd");
    Trigger("acPageAdd");
    for (int i = 0; i < 3; ++i) {
      // AddShape puts the shape on the current page, so the page has to be chosen first: i = 1
      // puts R2 on "Page 2".
      Doc().SetCurrentPageIndex(i);
      auto r = std::make_unique<TdtpRectangleShape>();
      r->SetName(QStringLiteral("R%1").arg(i + 1));
      r->SetBounds(10, 10, 20, 20);
      Doc().AddShape(std::move(r));
    }
    Doc().SetCurrentPageIndex(0);
    // Comes last, because the additions above record steps too. A test's first Undo then takes
    // back what the test itself did.
    Doc().ClearUndo();
  }
  // Names come in the page's own order: a shape that arrives after R2 reads "R2 R1".
  QString ShapesOn(int Page) {
    QStringList n;
    for (int i = 0; i < Doc().Pages(Page)->GetShapeCount(); ++i) n << Doc().Pages(Page)->GetShapes(i)->GetName();
    return n.join(u' ');
  }
  QString Picture(const char *Name) {
    const QString file = Dir.filePath(QString::fromLatin1(Name));
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::red);
    image.save(file);
    return file;
  }

  TQuietDialogs *Dialogs = nullptr;
};

// The model tester's complaints, collected while it watches.
QStringList ModelFailures;
// Qt takes a plain function as message handler, which can't capture anything, so the complaints go
// into a global list. Other messages are swallowed while it is installed.
void CollectModelFailures(QtMsgType, const QMessageLogContext &, const QString &Message) {
  if (Message.contains(QLatin1String("FAIL!"))) ModelFailures << Message;
}

TEST_F(MainPagesTest, PageActionsKeepTheListAndTabsInStepAndUndoInOneStep) {
  // The list is global and may still hold complaints from an earlier run in the same process.
  ModelFailures.clear();
  const QtMessageHandler previous = qInstallMessageHandler(CollectModelFailures);
  // Puts the old handler back even when an ASSERT leaves the test early. It is declared before the
  // tester, so the tester is destroyed first, with the collecting handler still in place.
  struct TRestore {
    QtMessageHandler Handler;
    ~TRestore() { qInstallMessageHandler(Handler); }
  } restore{previous};
  // In Warning mode the tester writes its complaints to the log instead of aborting, which is what
  // lets the handler collect them. It checks the model at each change of rows from here on.
  QAbstractItemModelTester tester(&Pages().Model(), QAbstractItemModelTester::FailureReportingMode::Warning);
  auto *menu = Window->findChild<QMenu *>(QStringLiteral("mniPage1"));
  ASSERT_NE(menu, nullptr);
  EXPECT_TRUE(menu->actions().contains(Window->Action(QStringLiteral("acPageAddCopy"))));
  EXPECT_EQ(Window->Action(QStringLiteral("acPageNext"))->toolTip(), QStringLiteral("Go to next page"));

  Trigger("acPageAdd");
  Trigger("acPageAddCopy");
  EXPECT_EQ(Names(), QStringLiteral("Page 1 Page 2 Page 3"));
  EXPECT_EQ(ListCaptions(), Names());
  EXPECT_EQ(TabTexts(), Names());
  // The copy becomes the current page. It is also the last one, so there is no next page to go to.
  EXPECT_EQ(Pages().PageTabs().currentIndex(), 2);
  EXPECT_FALSE(Window->Action(QStringLiteral("acPageNext"))->isEnabled());

  // One undo must take back the copied page and its row and tab together.
  Trigger("acUndo");
  EXPECT_EQ(Names(), QStringLiteral("Page 1 Page 2"));
  EXPECT_EQ(ListCaptions(), Names());
  EXPECT_EQ(TabTexts(), Names());
  Trigger("acRedo");
  EXPECT_EQ(TabTexts(), QStringLiteral("Page 1 Page 2 Page 3"));

  // The current page asks with the pages' own question and goes in one step.
  Doc().SetCurrentPageIndex(1);
  Trigger("acPageDelete");
  // Exactly one question: the action and the pages must not both ask.
  ASSERT_EQ(Dialogs->Messages.size(), 1);
  EXPECT_EQ(Dialogs->Messages.last(), QStringLiteral("Delete the page \"Page 2\"?"));
  EXPECT_EQ(TabTexts(), QStringLiteral("Page 1 Page 3"));
  Trigger("acUndo");
  EXPECT_EQ(TabTexts(), QStringLiteral("Page 1 Page 2 Page 3"));

  // At the page limit nothing adds a page.
  Doc().SetPageCount(TdtpDocument::MaxPageCount);
  // SetPageCount was called on the document directly, not through an action, so the states are
  // refreshed by hand before they are read.
  Window->UpdateActionStates();
  for (const char *name : {"acPageAdd", "acPageAddCopy", "acPageInsert"})
    EXPECT_FALSE(Window->Action(QString::fromLatin1(name))->isEnabled()) << name;
  // Read at the very end, so that it covers the rows added, removed and restored above.
  EXPECT_TRUE(ModelFailures.isEmpty()) << ModelFailures.join(u'\n').toStdString();
}

TEST_F(MainPagesTest, TheListAndTheTabsChooseThePageAndTheListRenamesIt) {
  ThreePages();
  // The choice is tried in both directions: a tab moves the document and the list, then the list
  // moves the document and the tabs.
  Pages().PageTabs().setCurrentIndex(2);
  EXPECT_EQ(Doc().CurrentPageIndex(), 2);
  EXPECT_EQ(Pages().PageList().currentIndex().row(), 2);
  Pages().PageList().setCurrentIndex(Pages().Model().index(1, 0));
  EXPECT_EQ(Doc().CurrentPageIndex(), 1);
  EXPECT_EQ(Pages().PageTabs().currentIndex(), 1);
  EXPECT_FALSE(Doc().HasSelection());

  // The new name is set through the model, the way an edit in the list arrives, and must reach
  // both the page and its tab.
  EXPECT_TRUE(Pages().Model().setData(Pages().Model().index(1, 0), QStringLiteral("June")));
  EXPECT_EQ(Doc().Pages(1)->GetName(), QStringLiteral("June"));
  EXPECT_EQ(Pages().PageTabs().tabText(1), QStringLiteral("June"));
  // The rename is one undo step with redo; the same name again records nothing.
  EXPECT_TRUE(Pages().Model().setData(Pages().Model().index(1, 0), QStringLiteral("June")));
  // Brings the undo action's state up to date before it is read.
  Window->UpdateActionStates();
  ASSERT_TRUE(Window->Action(QStringLiteral("acUndo"))->isEnabled());
  Trigger("acUndo");
  EXPECT_EQ(Names(), QStringLiteral("Page 1 Page 2 Page 3"));
  EXPECT_EQ(ListCaptions(), Names());
  EXPECT_EQ(TabTexts(), Names());
  // ThreePages left the stack empty and two renames followed. Nothing remains after one Undo, so
  // setting "June" a second time recorded no step.
  EXPECT_EQ(Doc().UndoStack().UndoCount(), 0);
  Trigger("acRedo");
  EXPECT_EQ(Names(), QStringLiteral("Page 1 June Page 3"));
  EXPECT_EQ(TabTexts(), Names());
  // Pictures: the placeholder until the page's thumbnail comes, then the thumbnail.
  const QPixmap picture = Pages().Model().data(Pages().Model().index(1, 0), Qt::DecorationRole).value<QPixmap>();
  EXPECT_FALSE(picture.isNull());
}

TEST_F(MainPagesTest, PagesDraggedInTheListMoveOrWithCtrlCopy) {
  ThreePages();
  // The page travels as its index in decimal digits.
  auto dragOf = [](int Page) {
    auto data = std::make_unique<QMimeData>();
    data->setData(QString::fromLatin1(PageMimeType), QByteArray::number(Page));
    return data;
  };
  TPageListView &list = Pages().PageList();
  // Gives the list room for its rows, since the drop points below are taken from where the rows
  // are laid out.
  list.resize(400, 800);
  // Used for both drops on the third row. The copy is undone in between, so the row is still the
  // last one when the move comes.
  const QPoint third = list.visualRect(Pages().Model().index(2, 0)).center();
  auto data = dragOf(0);
  EXPECT_FALSE(Pages().lvThumbsDragOver(data.get(), nullptr)); // not from this list
  // A drag marked by another list (another window's) is refused; one marked by this list is
  // taken without Qt naming its source.
  QListView other;
  QMimeData foreign, own;
  WriteDragOf(foreign, PageMimeType, other, 0);
  WriteDragOf(own, PageMimeType, list, 0);
  EXPECT_FALSE(Pages().lvThumbsDragOver(&foreign, nullptr));
  EXPECT_TRUE(Pages().lvThumbsDragOver(&own, nullptr));
  EXPECT_TRUE(Pages().lvThumbsDragOver(data.get(), &list));
  // The copy lands after the row it is dropped on, at index 3, and keeps the name of its original.
  EXPECT_TRUE(Pages().lvThumbsDragDrop(data.get(), third, Qt::ControlModifier, &list));
  EXPECT_EQ(Names(), QStringLiteral("Page 1 Page 2 Page 3 Page 1"));
  EXPECT_EQ(TabTexts(), Names());
  Trigger("acUndo");
  EXPECT_EQ(Names(), QStringLiteral("Page 1 Page 2 Page 3"));

  // With page 0 taken out the others move up, so the page dropped on the third row ends at index
  // 2: "Page 2", "Page 3", "Page 1".
  EXPECT_TRUE(Pages().lvThumbsDragDrop(data.get(), third, Qt::NoModifier, &list));
  EXPECT_EQ(Names(), QStringLiteral("Page 2 Page 3 Page 1"));
  // The shapes travel with the page, not just its name.
  EXPECT_EQ(ShapesOn(2), QStringLiteral("R1"));
  EXPECT_EQ(TabTexts(), Names());
  EXPECT_EQ(list.currentIndex().row(), 2);
  // Far below the items the nearest one is the target.
  auto back = dragOf(2);
  // The row nearest to y = 5000 is the last one, which is the dragged page itself, so the order
  // stays.
  EXPECT_TRUE(Pages().lvThumbsDragDrop(back.get(), QPoint(third.x(), 5000), Qt::NoModifier, &list));
  EXPECT_EQ(Names(), QStringLiteral("Page 2 Page 3 Page 1"));
  // One Undo restores the first order, so the drop of a page onto itself recorded no step of its
  // own.
  Trigger("acUndo");
  EXPECT_EQ(Names(), QStringLiteral("Page 1 Page 2 Page 3"));
}

TEST_F(MainPagesTest, ShapesDraggedFromTheViewOntoAPageMoveOrWithCtrlCopy) {
  ThreePages();
  TPageListView &list = Pages().PageList();
  list.resize(400, 800);
  // The source tells the list what kind of drag it is: the document's view stands here where the
  // page tests pass the list.
  QObject *view = Doc().Control();
  auto data = std::make_unique<QMimeData>();
  data->setData(QString::fromLatin1(ShapeMimeType), QByteArray::number(0));
  // Taken once for all passes: moving shapes changes neither the number of pages nor the rows.
  const QPoint second = list.visualRect(Pages().Model().index(1, 0)).center();
  const QPoint first = list.visualRect(Pages().Model().index(0, 0)).center();
  EXPECT_TRUE(Pages().lvThumbsDragOver(data.get(), view));

  const struct {
    Qt::KeyboardModifiers Modifiers;
    QPoint Target;
    // The names expected on the first two pages, in page order. A shape that arrives comes after
    // those already there.
    const char *OnFirst, *OnSecond;
  } cases[] = {
      {Qt::NoModifier, second, "", "R2 R1"},
      {Qt::ControlModifier, second, "R1", "R2 R1"},
      {Qt::NoModifier, first, "R1", "R2"}, // onto its own page
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.OnSecond);
    // Shapes(0) means the current page's first shape, so the page must be set before the
    // selection. Both are renewed in each pass, since the drop and its undo may change them.
    Doc().SetCurrentPageIndex(0);
    Doc().Shapes(0)->SetSelected(true);
    EXPECT_TRUE(Pages().lvThumbsDragDrop(data.get(), c.Target, c.Modifiers, view));
    EXPECT_EQ(ShapesOn(0), QString::fromLatin1(c.OnFirst));
    EXPECT_EQ(ShapesOn(1), QString::fromLatin1(c.OnSecond));
    // The drop onto the shape's own page leaves the stack empty and has nothing to take back. The
    // other two must be undone in one step, which also gives the next pass its starting state.
    if (Doc().UndoCount() > 0) {
      Trigger("acUndo");
      EXPECT_EQ(ShapesOn(0), QStringLiteral("R1"));
      EXPECT_EQ(ShapesOn(1), QStringLiteral("R2"));
    }
  }
}

TEST_F(MainPagesTest, APictureFileDroppedOnTheListGoesOntoThatPageOrANewOne) {
  ThreePages();
  TPageListView &list = Pages().PageList();
  list.resize(400, 800);
  const QString file = Picture("red.png");
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(file)});
  // A null source means that the drag comes from outside the program.
  EXPECT_TRUE(Pages().lvThumbsDragOver(&data, nullptr));
  EXPECT_TRUE(Pages().lvThumbsDragDrop(&data, list.visualRect(Pages().Model().index(1, 0)).center(), Qt::NoModifier, nullptr));
  // The page dropped on becomes the current one.
  EXPECT_EQ(Doc().CurrentPageIndex(), 1);
  ASSERT_EQ(Doc().Pages(1)->GetShapeCount(), 2);
  // Index 1: the photo comes after the page's rectangle.
  auto *photo = dynamic_cast<TdtpCropBitmap *>(Doc().Pages(1)->GetShapes(1));
  ASSERT_NE(photo, nullptr);
  EXPECT_FLOAT_EQ(photo->GetDocRect().Left, 5);
  EXPECT_FLOAT_EQ(photo->GetDocRect().Top, 5);
  Trigger("acUndo");
  EXPECT_EQ(Doc().Pages(1)->GetShapeCount(), 1);

  // Below the items: a new last page with the picture, undone in one step.
  EXPECT_TRUE(Pages().lvThumbsDragDrop(&data, QPoint(5, 5000), Qt::NoModifier, nullptr));
  ASSERT_EQ(Doc().PageCount(), 4);
  EXPECT_EQ(Doc().Pages(3)->GetShapeCount(), 1);
  Trigger("acUndo");
  EXPECT_EQ(Doc().PageCount(), 3);

  // Not a picture: refused, nothing changes.
  QFile text(Dir.filePath(QStringLiteral("note.txt")));
  ASSERT_TRUE(text.open(QIODevice::WriteOnly));
  text.write("hello");
  text.close();
  QMimeData other;
  other.setUrls({QUrl::fromLocalFile(text.fileName())});
  EXPECT_FALSE(Pages().lvThumbsDragOver(&other, nullptr));
  // The drop refuses by itself as well and doesn't rely on the drag having been turned away
  // before.
  EXPECT_FALSE(Pages().lvThumbsDragDrop(&other, QPoint(5, 5000), Qt::NoModifier, nullptr));
  EXPECT_EQ(Doc().PageCount(), 3);
}

// The common reader under an extension of its own, counting its decodes.
class TCountedFormat : public TdtpAllFormat {
public:
  static QString ClassName() { return QStringLiteral("TCountedFormat"); }
  void LoadFromStream(QIODevice *Stream, TBitmap32 *Bitmap, QSize MaxSize, int Page, float WidthMm, float HeightMm,
                      float Dpi) override {
    // Counted before the reading starts, so a decode that fails counts too.
    ++Decodes;
    TdtpAllFormat::LoadFromStream(Stream, Bitmap, MaxSize, Page, WidthMm, HeightMm, Dpi);
  }
  // Static, so the count doesn't depend on which reader object does the work or how long it lives.
  static inline int Decodes = 0;
};

// A picture dropped on a row is decoded once on its way onto the page: into the page's empty
// placeholder, as a new photo beside the page's shapes, or onto a new last page; and it shows.
TEST_F(MainPagesTest, APictureDroppedOnTheListIsDecodedOnce) {
  // The extension belongs to this test alone, so reading other pictures, such as the program's
  // own, can't disturb the count.
  RegisterRasterFormat(RasterClassOf<TCountedFormat>(), QStringLiteral("Counted"), QStringLiteral(".cnt;"), rfLoadsFromStream);
  ThreePages();
  Doc().SetCurrentPageIndex(1);
  auto placeholder = std::make_unique<TdtpCropBitmap>();
  placeholder->SetName(QStringLiteral("Photo"));
  placeholder->SetBounds(10, 40, 60, 40);
  // Kept to tell later whether the drop filled this very shape or put a new one beside it.
  TdtpCropBitmap *empty = placeholder.get();
  Doc().AddShape(std::move(placeholder));
  Doc().SetCurrentPageIndex(0);
  Doc().ClearUndo();
  TPageListView &list = Pages().PageList();
  list.resize(400, 800);
  const QString file = Dir.filePath(QStringLiteral("counted.cnt"));
  QImage image(40, 30, QImage::Format_RGB32);
  image.fill(Qt::red);
  // The format is named because Qt can't derive one from the extension .cnt.
  ASSERT_TRUE(image.save(file, "PNG"));
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(file)});
  // The drop that adds a page comes last, so the rows the first two points were taken from are
  // still in place when they are used. The new page then has index 3.
  const struct {
    const char *Name;
    QPoint At;
    int Page;
  } cases[] = {{"into the placeholder", list.visualRect(Pages().Model().index(1, 0)).center(), 1},
               {"beside the shapes", list.visualRect(Pages().Model().index(2, 0)).center(), 2},
               {"onto a new page", QPoint(5, 5000), 3}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Name);
    // The count is shared by the passes, so each starts it again from 0.
    TCountedFormat::Decodes = 0;
    ASSERT_TRUE(Pages().lvThumbsDragDrop(&data, c.At, Qt::NoModifier, nullptr));
    EXPECT_EQ(TCountedFormat::Decodes, 1);
    TdtpCropBitmap *photo = nullptr;
    for (int i = 0; i < Doc().Pages(c.Page)->GetShapeCount(); ++i)
      if (auto *p = dynamic_cast<TdtpCropBitmap *>(Doc().Pages(c.Page)->GetShapes(i))) photo = p;
    ASSERT_NE(photo, nullptr);
    if (c.Page == 1) {
      // The placeholder itself takes the picture; no second photo is laid over it.
      EXPECT_EQ(photo, empty);
    }
    EXPECT_EQ(photo->PictureSize(), QSize(40, 30));
    TdtpBitmapAccess shown(*photo->Image());
    ASSERT_TRUE(shown);
    // The mask drops the alpha byte, leaving the red the file was filled with. The point is the
    // middle of the 40 by 30 picture.
    EXPECT_EQ(shown->Pixel(20, 15).ARGB & 0xFFFFFF, 0xFF0000u);
    // Checked again after the pixels were read: showing the picture must use what the drop has
    // already decoded and not open the file a second time.
    EXPECT_EQ(TCountedFormat::Decodes, 1);
  }
}

} // namespace
