// The floating text toolbar as a person meets it beside other windows: it belongs to its own
// main window, gives way to the dialogs that open over it, and goes with its text: when the
// text is left, deleted, or the project is replaced.

#include "editorsteps.h"
#include "fixtures.h"
#include "journey.h"

#include "engine/document/document.h"
#include "engine/text/textbaseshape.h"

#include <QApplication>
#include <QTest>
#include <QWindow>

using namespace editorsteps;
using namespace journeyfixture;

namespace {

// The pointer brought to the text's top-left corner from below; the text toolbar then shown, or
// nil.
QWidget *ToolbarNear(TJourney &j, const TdtpShape &Shape) {
  for (int dy = 8; dy >= -12; dy -= 2) {
    QTest::mouseMove(PageSurface(j), OnPage(j, Shape.DocLeft() + 3, Shape.DocTop()) + QPoint(0, dy));
    j.Settle(20);
  }
  for (QWidget *w : QApplication::topLevelWidgets())
    if (w->isVisible() && w->objectName() == QLatin1String("frmTextSettings")) return w;
  return nullptr;
}

// A text typed on the page at (20, 20), chosen.
TdtpShape *TypeText(TJourney &j, const QString &Text) {
  TdtpDocument &doc = j.Main().Document();
  EXPECT_TRUE(j.ChooseMenu({QStringLiteral("Insert"), QStringLiteral("Add Text")}));
  j.Settle(100);
  Drag(PageSurface(j), OnPage(j, 20, 20), OnPage(j, 100, 45));
  auto *text = doc.GetShapeCount() > 0 ? dynamic_cast<TdtpTextBaseShape *>(doc.Shapes(doc.GetShapeCount() - 1)) : nullptr;
  if (!text) {
    ADD_FAILURE() << "no text drawn";
    return nullptr;
  }
  j.DoubleClick(PageSurface(j), OnPage(j, text->DocLeft() + 10, text->DocTop() + text->DocHeight() / 2));
  QTest::keyClicks(PageSurface(j), Text);
  j.Settle(100);
  j.Click(PageSurface(j), OnPage(j, 130, 90));
  j.Click(PageSurface(j), OnPage(j, text->DocLeft() + 5, text->DocTop() + text->DocHeight() / 2));
  EXPECT_TRUE(text->Selected());
  return text;
}

} // namespace

TEST(Journeys, TheTextToolbarKeepsToItsWindowAndItsText) {
  TJourney j(QStringLiteral("texttoolbar_owner"));
  ToTheEditor(j);
  TdtpDocument &doc = j.Main().Document();
  TdtpShape *text = TypeText(j, QStringLiteral("Hello"));
  ASSERT_TRUE(text);
  QWidget *toolbar = ToolbarNear(j, *text);
  ASSERT_TRUE(toolbar) << "the text toolbar shows";
  j.Shot(QStringLiteral("toolbar"));
  // A tool window of the main window: kept above that window, never above all others.
  EXPECT_FALSE(toolbar->windowFlags() & Qt::WindowStaysOnTopHint);
  ASSERT_TRUE(toolbar->windowHandle());
  EXPECT_EQ(toolbar->windowHandle()->transientParent(), j.Main().windowHandle());

  // File, Open: the save question, then the templates with their Open button come over the
  // page; the toolbar gives way to each.
  j.WhenModal(QStringLiteral("Warning"), [&](QWidget &d) {
    EXPECT_FALSE(toolbar->isVisible()) << "the toolbar covers the question";
    j.ClickButton(&d, QStringLiteral("No"));
  });
  j.WhenModal(QStringLiteral("Orvatia 2016"), [&](QWidget &browser) {
    j.Shot(QStringLiteral("templates"));
    EXPECT_FALSE(toolbar->isVisible()) << "the toolbar covers the templates";
    j.PressKey(&browser, Qt::Key_Escape);
  });
  ASSERT_TRUE(j.ChooseMenu({QStringLiteral("File"), QStringLiteral("Open")}));
  ASSERT_TRUE(j.WaitForModals());
  j.Main().activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&j.Main()));
  EXPECT_FALSE(toolbar->isVisible());
  // Its text still chosen, the pointer brings it back.
  ASSERT_TRUE(text->Selected());
  QTest::mouseMove(PageSurface(j), OnPage(j, 130, 90));
  j.Settle(50);
  ASSERT_EQ(ToolbarNear(j, *text), toolbar) << "the toolbar comes back for its text";

  // The text left for an empty part of the page: the toolbar goes with it.
  j.Click(PageSurface(j), OnPage(j, 130, 90));
  j.Settle(50);
  EXPECT_FALSE(toolbar->isVisible()) << "the text is no longer chosen";

  // Chosen again and deleted.
  j.Click(PageSurface(j), OnPage(j, text->DocLeft() + 5, text->DocTop() + text->DocHeight() / 2));
  ASSERT_TRUE(text->Selected());
  ASSERT_EQ(ToolbarNear(j, *text), toolbar);
  j.PressKey(PageSurface(j), Qt::Key_Delete);
  j.Settle(50);
  ASSERT_EQ(doc.GetShapeCount(), 0);
  EXPECT_FALSE(toolbar->isVisible()) << "its text is gone";

  // A new text, then the project replaced by a new one: the save question comes over the page,
  // and the toolbar does not come back with the new project.
  text = TypeText(j, QStringLiteral("Bye"));
  ASSERT_TRUE(text);
  ASSERT_EQ(ToolbarNear(j, *text), toolbar);
  j.WhenModal(QStringLiteral("Warning"), [&](QWidget &d) {
    EXPECT_FALSE(toolbar->isVisible()) << "the toolbar covers the question";
    j.ClickButton(&d, QStringLiteral("No"));
  });
  ASSERT_TRUE(j.ChooseMenu({QStringLiteral("File"), QStringLiteral("New")}));
  ASSERT_TRUE(j.WaitForModals());
  QWidget *welcome = j.TopWindow(j.Lng(QStringLiteral("frmMain/acFileNew.Hint"), QStringLiteral("New")));
  ASSERT_TRUE(welcome);
  EXPECT_FALSE(toolbar->isVisible());
  j.WhenModal(QStringLiteral("Calendar Settings"), [&](QWidget &d) { j.ClickButton(&d, QStringLiteral("Apply")); });
  ASSERT_TRUE(j.ClickButton(welcome, j.Lng(QStringLiteral("strBackToEditor"))));
  ASSERT_TRUE(j.WaitForModals());
  j.Settle(100);
  EXPECT_EQ(doc.GetShapeCount(), 0);
  EXPECT_FALSE(toolbar->isVisible()) << "the toolbar outlives its project";
  j.Shot(QStringLiteral("new-project"));
  if (doc.Modified()) QuitWithoutSaving(j);
  else j.Stop();
}
