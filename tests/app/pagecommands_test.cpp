// The page commands on an engine document with a faked page list and message box.

#include "app/pages/pagecommands.h"
#include "tests/app/apptestenv.h"
#include "engine/document/document.h"
#include "engine/document/page.h"
#include "engine/engine.h"
#include "engine/shapes/polygonshape.h"

#include <QApplication>
#include <gtest/gtest.h>

namespace {

// The initializer runs before main, so the environment is registered before any test starts.
// GoogleTest takes ownership and deletes the object, so nothing here may do so.
const auto *const Environment = ::testing::AddGlobalTestEnvironment(new TAppTestEnvironment);

// Stands in for the window around the page commands: a test sets the answer, focus and selection
// beforehand, then reads which questions were asked and how often the tabs were rebuilt.
class TFakePageHost : public TPageHost {
public:
  int Message(const QString &Text, TMsgDlgType, TMsgDlgButtons) override {
    Questions << Text;
    return Answer;
  }
  // Gives short English texts for three names and an empty string for others. %s takes a page's
  // name and %d a number of pages, so the questions read "Delete P3?" or "Delete 2?".
  QString Constant(const QString &Name) override {
    if (Name == QLatin1String("strStrona")) return QStringLiteral("Page");
    if (Name == QLatin1String("strDeletePage")) return QStringLiteral("Delete %s?");
    if (Name == QLatin1String("strDeletePages")) return QStringLiteral("Delete %d?");
    return QString();
  }
  bool PageListFocused() override { return Focused; }
  std::vector<int> SelectedPageItems() override { return Selected; }
  void RebuildPageTabs() override { ++TabRebuilds; }

  QStringList Questions;
  int Answer = mrYes;
  bool Focused = false;
  // Page indexes counted from 0, so {0, 2} means P1 and P3.
  std::vector<int> Selected;
  int TabRebuilds = 0;
};

// Three pages named "P1" .. "P3", each holding one rectangle named after its page; page 2
// current.
struct TThreePages {
  TThreePages() {
    Doc.SetUseClipboard(false);
    Doc.SetPageCount(3);
    for (int i = 0; i < 3; ++i) {
      // AddShape puts the shape on the current page, so the page has to be made current first, or
      // the rectangles would not end up one to a page.
      Doc.SetCurrentPageIndex(i);
      Doc.Pages(i)->SetName(QStringLiteral("P%1").arg(i + 1));
      auto r = std::make_unique<TdtpRectangleShape>();
      r->SetName(QStringLiteral("R%1").arg(i + 1));
      Doc.AddShape(std::move(r));
    }
    // Index 1 is P2, which leaves a page on either side for the tests that move or delete.
    Doc.SetCurrentPageIndex(1);
  }
  QString Names() const {
    QStringList out;
    for (int i = 0; i < Doc.PageCount(); ++i) out << Doc.Pages(i)->GetName();
    return out.join(QLatin1Char(' '));
  }
  // The name of the first shape on a page, or an empty string where the page is missing or holds
  // nothing.
  QString ShapeOn(int Page) const {
    TdtpPage *p = Doc.Pages(Page);
    return p && p->GetShapeCount() > 0 ? p->GetShapes(0)->GetName() : QString();
  }

  TdtpDocument Doc;
  TFakePageHost Host;
  // Declared last because members are built in order of declaration: Doc and Host exist before the
  // commands are given them, and outlive them. The constructor's body fills the document after
  // that.
  TPageCommands Commands{Doc, Host};
};

class PageCommandsTest : public ::testing::Test, protected TThreePages {};

TEST_F(PageCommandsTest, AddCopyAppendsACopyOfTheCurrentPageNamedByItsNumber) {
  Commands.acPageAddCopyExecute();
  ASSERT_EQ(Doc.PageCount(), 4);
  EXPECT_EQ(Names(), QStringLiteral("P1 P2 P3 Page 4"));
  EXPECT_EQ(ShapeOn(3), QStringLiteral("R2"));
  EXPECT_EQ(Doc.CurrentPageIndex(), 3);
  EXPECT_EQ(Host.TabRebuilds, 1);

  // A plain add differs from the copy above: the new page is empty, and its name again takes the
  // new page count, now 5.
  Commands.acPageAddExecute();
  EXPECT_EQ(Names(), QStringLiteral("P1 P2 P3 Page 4 Page 5"));
  EXPECT_EQ(Doc.CurrentPageIndex(), 4);
  EXPECT_EQ(Doc.Pages(4)->GetShapeCount(), 0);
}

TEST_F(PageCommandsTest, AddWithSelectionCopiesTheSelectedShapesOntoANewLastPage) {
  // Index 0 counts the shapes of the current page, so this selects R2 on P2.
  Doc.Shapes(0)->SetSelected(true);
  Commands.acPageAddwSelectedExecute();
  ASSERT_EQ(Doc.PageCount(), 4);
  EXPECT_EQ(Doc.CurrentPageIndex(), 3);
  EXPECT_EQ(ShapeOn(3), QStringLiteral("R2"));
  // The original is still on P2, so the shape was copied and not moved.
  EXPECT_EQ(ShapeOn(1), QStringLiteral("R2"));
}

// With the document already full, adding, copying and inserting must each leave the page count as
// it is.
TEST_F(PageCommandsTest, AddingStopsAtThePageLimit) {
  Doc.SetPageCount(TdtpDocument::MaxPageCount);
  Commands.acPageAddExecute();
  Commands.acPageAddCopyExecute();
  Commands.acPageInsertExecute();
  EXPECT_EQ(Doc.PageCount(), TdtpDocument::MaxPageCount);
}

// Each row gives the focus, the selection and the answer, then the question expected and the pages
// left. The selection counts only while the page list has the focus; otherwise the current page is
// deleted. An empty selection asks nothing, and selecting all three still leaves P1, since a
// document keeps one page.
TEST(PageCommands, DeleteAsksOnceAndDeletesFromTheLastSelectedPage) {
  const struct {
    bool Focused;
    std::vector<int> Selected;
    int Answer;
    QString Question, Left;
  } cases[] = {
      {true, {0, 2}, mrYes, QStringLiteral("Delete 2?"), QStringLiteral("P2")},
      {true, {2}, mrYes, QStringLiteral("Delete P3?"), QStringLiteral("P1 P2")},
      {true, {0, 2}, mrNo, QStringLiteral("Delete 2?"), QStringLiteral("P1 P2 P3")},
      {true, {}, mrYes, QString(), QStringLiteral("P1 P2 P3")},
      {false, {0, 2}, mrYes, QStringLiteral("Delete P2?"), QStringLiteral("P1 P3")}, // current page
      {true, {0, 1, 2}, mrYes, QStringLiteral("Delete 3?"), QStringLiteral("P1")},   // one is kept
  };
  for (const auto &c : cases) {
    TThreePages pages;
    auto &Doc = pages.Doc;
    auto &Host = pages.Host;
    Host.Focused = c.Focused;
    Host.Selected = c.Selected;
    Host.Answer = c.Answer;
    std::vector<QString> deleted;
    // The event passes a shape, so the cast picks out the pages, whose names are noted in the
    // order they go.
    Doc.OnShapeDestroy = [&](TdtpDocument *, TdtpShape *Shape) {
      if (auto *page = dynamic_cast<TdtpPage *>(Shape)) deleted.push_back(page->GetName());
    };
    pages.Commands.ConfirmDeletePages();
    EXPECT_EQ(Host.Questions, c.Question.isEmpty() ? QStringList() : QStringList{c.Question}) << c.Left.toStdString();
    EXPECT_EQ(pages.Names(), c.Left);
    // True for the first row only. P3 must go before P1: deleting index 0 first would move P3 from
    // index 2 to 1, and the remaining selected index would no longer point to it.
    if (c.Selected == std::vector<int>{0, 2} && c.Answer == mrYes && c.Focused) {
      EXPECT_EQ(deleted, (std::vector<QString>{QStringLiteral("P3"), QStringLiteral("P1")}));
    }
  }
}

TEST(PageCommands, EachCommandIsUndoneByOneUndo) {
  const struct {
    const char *Action;
    bool Focused;
    std::vector<int> Selected;
  } cases[] = {
      {"acPageAdd", false, {}},    {"acPageAddCopy", false, {}}, {"acPageAddwSelected", false, {}},
      {"acPageInsert", false, {}}, {"acPageDelete", false, {}},  {"acPageDelete", true, {0, 2}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Action);
    TThreePages pages;
    pages.Host.Focused = c.Focused;
    pages.Host.Selected = c.Selected;
    // Gives acPageAddwSelected a shape to copy.
    pages.Doc.Shapes(0)->SetSelected(true);
    // Drops the steps recorded while the pages were set up, so that a count of 0 after one undo
    // proves the command recorded a single step.
    pages.Doc.ClearUndo();
    const QString before = pages.Names();
    ASSERT_TRUE(pages.Commands.Execute(QString::fromLatin1(c.Action)));
    // The command must really have changed the pages, or the comparison after the undo would pass
    // without proving anything.
    EXPECT_NE(pages.Names(), before);
    ASSERT_TRUE(pages.Doc.Undo());
    EXPECT_EQ(pages.Names(), before);
    // Page names alone would not show a page that came back without its shape.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(pages.ShapeOn(i), QStringLiteral("R%1").arg(i + 1));
    EXPECT_EQ(pages.Doc.UndoCount(), 0);
  }
}

TEST_F(PageCommandsTest, BackAndFrontStopAtTheEnds) {
  Doc.SetDefaultGridSize(7);
  Commands.acPageNextExecute();
  EXPECT_EQ(Doc.CurrentPageIndex(), 2);
  EXPECT_EQ(Doc.Pages(2)->GetGridSize(), 7);
  // Index 2 is the last page, so a second step forward stays there. Likewise, of the three steps
  // back below, the third stays at 0.
  Commands.acPageNextExecute();
  EXPECT_EQ(Doc.CurrentPageIndex(), 2);
  Commands.acPagePrevExecute();
  Commands.acPagePrevExecute();
  EXPECT_EQ(Doc.CurrentPageIndex(), 0);
  Commands.acPagePrevExecute();
  EXPECT_EQ(Doc.CurrentPageIndex(), 0);
  EXPECT_TRUE(Commands.Execute(QStringLiteral("acPageNext")));
  EXPECT_EQ(Doc.CurrentPageIndex(), 1);
  // An unknown action name is reported by false.
  EXPECT_FALSE(Commands.Execute(QStringLiteral("acPageNone")));
}

TEST_F(PageCommandsTest, InsertOnALandscapeFirstPageGivesALandscapePageOne) {
  Doc.SetCurrentPageIndex(0);
  // 297 wide by 210 high is landscape. The inserted page has to take this size from the page that
  // was first.
  Doc.Pages(0)->SetPageWidth(297);
  Doc.Pages(0)->SetPageHeight(210);
  Commands.acPageInsertExecute();
  ASSERT_EQ(Doc.PageCount(), 4);
  EXPECT_EQ(Doc.CurrentPageIndex(), 0);
  EXPECT_EQ(Doc.Pages(0)->GetPageWidth(), 297);
  EXPECT_EQ(Doc.Pages(0)->GetPageHeight(), 210);
  // No shapes means that index 0 is the inserted page and not the old first page with R1.
  EXPECT_EQ(Doc.Pages(0)->GetShapeCount(), 0);
  // Named as every new page is, beside the pages it moved up.
  EXPECT_EQ(Names(), QStringLiteral("Page 4 P1 P2 P3"));
  EXPECT_EQ(Host.TabRebuilds, 1);
}

} // namespace
