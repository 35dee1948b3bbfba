// The Layers tab of the main window offscreen: captions by kind, row clicks selecting shapes,
// the toggles applying every row to its shape, the "tlo" exception, shortened captions, and
// rows rebuilt when they are out of step with the page.

#include "app/pages/layers.h"
#include "app/pages/layerstab.h"
#include "calendar/calendarshape.h"
#include "engine/document/document.h"
#include "engine/document/page.h"
#include "engine/photos/cropbitmap.h"
#include "engine/shapes/polygonshape.h"
#include "engine/text/textshape.h"
#include "tests/app/windowtestkit.h"

#include <QFontMetrics>
#include <QLabel>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class LayersTest : public ::testing::Test, protected TTestWindow {
protected:
  void SetUp() override {
    // A background photo, a text reading Hello and an ellipse.
    auto background = std::make_unique<TdtpCropBitmap>();
    background->SetName(QStringLiteral("BackGr"));
    background->SetBounds(0, 0, 100, 80);
    Doc().AddShape(std::move(background));
    auto text = std::make_unique<TdtpTextShape>();
    text->SetText(QStringLiteral("Hello"));
    text->SetBounds(10, 10, 40, 10);
    Doc().AddShape(std::move(text));
    auto ellipse = std::make_unique<TdtpEllipseShape>();
    ellipse->SetBounds(20, 20, 30, 30);
    Doc().AddShape(std::move(ellipse));
    Doc().ClearSelection();
    Doc().SetModified(false);
    ShowLayersTab();
  }
  TdtpDocument &Doc() { return Window->Document(); }
  TLayers &Panel() { return Window->Layers()->Panel(); }
  TLayerComponent &Row(int Index) { return *Panel().GetLayerComponent(Index); }
  void ShowLayersTab() {
    QTabWidget *tabs = Window->EditPages();
    tabs->setCurrentWidget(tabs->findChild<QWidget *>(QStringLiteral("tsLayer")));
  }
  void Click(QWidget *Widget, Qt::KeyboardModifiers Modifiers = Qt::NoModifier) {
    QTest::mouseClick(Widget, Qt::LeftButton, Modifiers, QPoint(2, 2));
  }
  std::vector<int> SelectedShapes() {
    std::vector<int> out;
    for (int i = 0; i < Doc().GetShapeCount(); ++i)
      if (Doc().Shapes(i)->Selected()) out.push_back(i);
    return out;
  }

};

TEST_F(LayersTest, RowsAreCaptionedByKindInPageOrder) {
  ASSERT_EQ(Panel().LayerCount(), 3);
  EXPECT_EQ(Row(0).Caption(), QStringLiteral("Back ground"));
  EXPECT_EQ(Row(1).Caption(), QStringLiteral("Hello"));
  EXPECT_EQ(Row(2).Caption(), QStringLiteral("Add Ellipse 2"));
  EXPECT_TRUE(Row(0).LayerVisible());
  EXPECT_FALSE(Row(0).LayerLocked());
  EXPECT_FALSE(Row(2).Icon->pixmap().isNull());
}

// A calendar's row names its month as it stands alone: Polish "styczeń", not "stycznia".
TEST_F(LayersTest, ACalendarsRowNamesItsMonth) {
  Window->UIFormatSettings = QLocale(QLocale::Polish, QLocale::Poland);
  TdtpCalendarShape grid;
  for (const auto &[Month, Name] : {std::pair{1, "styczeń"}, {5, "maj"}, {12, "grudzień"}}) {
    grid.SetMonth(uint16_t(Month));
    EXPECT_EQ(Window->Layers()->CaptionOf(grid, 3), QString::fromUtf8(Name));
  }
}

TEST_F(LayersTest, ClicksAndShiftClicksSelectTheShapes) {
  Click(&Row(2));
  EXPECT_EQ(SelectedShapes(), (std::vector<int>{2}));
  Click(Row(0).CaptionLabel, Qt::ShiftModifier);
  EXPECT_EQ(SelectedShapes(), (std::vector<int>{0, 2}));
  EXPECT_EQ(Panel().LayerSelectionCount(), 2);
  EXPECT_EQ(Panel().GetSelection(0), &Row(2));
  Click(&Row(2), Qt::ShiftModifier);
  EXPECT_EQ(SelectedShapes(), (std::vector<int>{0}));
  EXPECT_EQ(Panel().CurrentLayerIndex(), 2);
  // A plain click leaves only its own shape.
  Click(Row(1).Icon);
  EXPECT_EQ(SelectedShapes(), (std::vector<int>{1}));
}

TEST_F(LayersTest, ATogglePutsEveryRowsStateOnItsShape) {
  Row(0).SetLayerLocked(true); // no event: only the click below applies it
  Click(Row(2).LockDot);
  EXPECT_TRUE(Row(2).LayerLocked());
  EXPECT_FALSE(Doc().Shapes(0)->CanSelect());
  EXPECT_FALSE(Doc().Shapes(2)->CanSelect());
  EXPECT_FALSE(Doc().Shapes(2)->AllowDelete());
  EXPECT_TRUE(Doc().Shapes(1)->CanSelect());
  EXPECT_TRUE(Doc().Modified());

  // A "tlo" keeps the edit permission it had when its lock is cleared.
  Doc().Shapes(1)->SetName(QStringLiteral("tlo"));
  Doc().Shapes(1)->SetAllowEdit(false);
  Click(Row(2).LockDot);
  EXPECT_TRUE(Doc().Shapes(2)->CanSelect());
  EXPECT_TRUE(Doc().Shapes(2)->AllowEdit());
  EXPECT_FALSE(Doc().Shapes(1)->AllowEdit());

  Click(Row(1).VisibleDot);
  EXPECT_FALSE(Doc().Shapes(1)->Visible());
  // Two quick clicks: the second comes as a double click and toggles back.
  QTest::mouseDClick(Row(1).VisibleDot, Qt::LeftButton);
  EXPECT_TRUE(Doc().Shapes(1)->Visible());
  Click(Row(1).VisibleDot);
  EXPECT_FALSE(Doc().Shapes(1)->Visible());
  Click(Row(0).OutlineRect);
  EXPECT_FALSE(Doc().Shapes(0)->AllowMove());
  EXPECT_TRUE(Doc().Shapes(2)->AllowMove());
  Window->Layers()->SetAllMoveLocks(true);
  EXPECT_FALSE(Doc().Shapes(2)->AllowRotate());
  EXPECT_TRUE(Row(2).LayerMoveLocked());
}

TEST_F(LayersTest, RowsOutOfStepWithThePageAreRebuiltBeforeAnyToggleApplies) {
  TLayerComponent *old = &Row(2);
  Doc().Shapes(2)->SetSelected(false);
  // A shape comes in front of the others' indexes without the rows being told.
  Doc().GetCurrentPage()->InsertShape(0, std::make_unique<TdtpRectangleShape>());
  ASSERT_EQ(Panel().LayerCount(), 3);
  old->ClickLock();
  EXPECT_EQ(Panel().LayerCount(), 4);
  EXPECT_EQ(Row(0).Caption(), QStringLiteral("Add Rectangle 0"));
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(Doc().Shapes(i)->CanSelect()) << i;
}

TEST(LayerCaptions, ALongCaptionEndsInThreeDots) {
  const QFontMetrics metrics(QFont(QStringLiteral("sans-serif"), 10));
  const QString text = QStringLiteral("A caption far wider than the row that should show it");
  const int width = metrics.horizontalAdvance(QStringLiteral("A caption far"));
  const QString shown = ShortenCaption(text, metrics, width);
  EXPECT_TRUE(shown.endsWith(QStringLiteral("...")));
  EXPECT_TRUE(text.startsWith(shown.chopped(3)));
  EXPECT_LT(metrics.horizontalAdvance(shown), width);
  EXPECT_EQ(ShortenCaption(QStringLiteral("short"), metrics, 1000), QStringLiteral("short"));
  EXPECT_EQ(ShortenCaption(text, metrics, 1), QStringLiteral("A..."));
}

} // namespace
