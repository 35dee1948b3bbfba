// The main window's drawing and layout helpers: the soft picture shadow, a view's skin
// background and the browser panel's size by layout.

#include "app/library/browserlayout.h"
#include "app/window/skinhelpers.h"
#include "engine/document/rsruler.h"
#include "library/thumbnailgrid.h"
#include "tests/app/apptestenv.h"

#include <QListView>
#include <QPainter>
#include <gtest/gtest.h>

namespace {

// Checks the helpers by what they leave behind: pixels of the shadow image, palette colours of
// widgets and the size limits set on them. The environment is registered during static
// initialisation, so googletest sets it up before the first test and deletes it at the end. Each
// test builds its own images and widgets, so no state passes from one to the next.
const auto *const Environment = ::testing::AddGlobalTestEnvironment(new TAppTestEnvironment);

TEST(SkinHelpers, TheShadowIsSoftAndOffsetBehindThePicture) {
  const QImage shadow = ImageShadow(QColor(10, 20, 30), 40, 30);
  // The image is 15 pixels larger than the picture each way: 40 + 15 = 55 and 30 + 15 = 45. The
  // pixel positions below rest on this size, so a wrong one ends the test.
  ASSERT_EQ(shadow.size(), QSize(55, 45));
  EXPECT_EQ(qAlpha(shadow.pixel(0, 0)), 0);
  const QRgb middle = shadow.pixel(27, 22);
  EXPECT_EQ(qAlpha(middle), 255);
  EXPECT_EQ(QColor(middle).rgb(), QColor(10, 20, 30).rgb());
  // Soft edges: the first row of the rectangle is neither clear nor solid.
  const int edge = qAlpha(shadow.pixel(27, 7));
  EXPECT_GT(edge, 0);
  EXPECT_LT(edge, 255);
  // The picture covers rows 5 to 34: offset 2, 2, the shadow shows more below it than above.
  EXPECT_GT(qAlpha(shadow.pixel(27, 36)), 4 * qAlpha(shadow.pixel(27, 4)));
  EXPECT_TRUE(ImageShadow(Qt::black, 0, 10).isNull());

  QImage canvas(100, 100, QImage::Format_ARGB32);
  canvas.fill(Qt::white);
  {
    // The inner block ends the painter before the canvas is read.
    QPainter p(&canvas);
    DrawImageShadow(p, 20, 20, Qt::black, 40, 30);
  }
  // The middle of a 40 x 30 picture at 20, 20 is 20 + 20 = 40 and 20 + 15 = 35; the point 5, 5
  // lies outside the shadow.
  EXPECT_EQ(canvas.pixel(40, 35), qRgb(0, 0, 0));
  EXPECT_EQ(canvas.pixel(5, 5), qRgb(255, 255, 255));
}

TEST(SkinHelpers, AViewTakesTheColourOfWhatLiesBehindIt) {
  QWidget parent;
  parent.resize(300, 300);
  QPalette palette = parent.palette();
  palette.setColor(QPalette::Window, QColor(200, 40, 40));
  parent.setPalette(palette);
  parent.setAutoFillBackground(true);
  QListView view(&parent);
  view.setGeometry(10, 10, 150, 150);
  parent.show();
  const QColor colour = ApplySkinBackground(view);
  EXPECT_EQ(colour.rgb(), QColor(200, 40, 40).rgb());
  EXPECT_EQ(view.palette().color(QPalette::Base).rgb(), QColor(200, 40, 40).rgb());
  EXPECT_TRUE(view.isVisible());
}

TEST(SkinHelpers, TheBrowserPanelFollowsTheLayoutState) {
  const struct {
    // A size of -1 is one the state does not fix: 47 and 48 give a height, 82 and 81 give widths.
    // In the last two the view is 160 narrower than the panel: 430 - 160 = 270 and 1008 - 160 =
    // 848.
    int State, FormWidth, Height, Width, ViewWidth;
  } cases[] = {
      {47, 1024, 182, -1, -1}, {48, 1024, 28, -1, -1}, {82, 1024, -1, 430, 270}, {81, 1024, -1, 1008, 848},
  };
  for (const auto &c : cases) {
    const TBrowserPanelSize s = BrowserPanelSize(c.State, c.FormWidth);
    EXPECT_EQ(s.Height, c.Height) << c.State;
    EXPECT_EQ(s.Width, c.Width) << c.State;
    EXPECT_EQ(s.ViewWidth, c.ViewWidth) << c.State;
  }
  QWidget panel, view;
  ApplyBrowserPanelSize(panel, &view, BrowserPanelSize(82, 1024));
  EXPECT_EQ(panel.maximumWidth(), 430);
  EXPECT_EQ(view.maximumWidth(), 270);
  // Back in the editor the panel follows the document's width again.
  ApplyBrowserPanelSize(panel, &view, BrowserPanelSize(48, 1024));
  EXPECT_EQ(panel.maximumHeight(), 28);
  // State 48 has no width, so the limit of 430 left by state 82 must be lifted to Qt's maximum;
  // otherwise the panel would stay narrow.
  EXPECT_EQ(panel.maximumWidth(), QWIDGETSIZE_MAX);
  EXPECT_EQ(view.minimumWidth(), 0);
}

// The skin's colours reach every ruler and thumbnail view of the window.
TEST(SkinHelpers, SkinColoursReachTheRulersAndThumbnailViews) {
  QWidget window;
  auto *ruler = new TdtpRsRuler(&window);
  auto *corner = new TdtpRsRulerCorner(&window);
  auto *grid = new TThumbnailGrid(&window);
  auto *tiles = new QListView(&window);
  // The object name is what tells this list from the next one, which has the same class and must
  // keep its colours.
  tiles->setObjectName(QStringLiteral("ImageEnMView2"));
  auto *other = new QListView(&window);
  // Read before the call, as the value to compare with afterwards.
  const QColor otherBase = other->palette().color(QPalette::Base);
  const QColor background(12, 34, 56), text(210, 220, 230);
  ApplySkinColors(window, background, text);
  for (TdtpRsBaseRuler *r : {static_cast<TdtpRsBaseRuler *>(ruler), static_cast<TdtpRsBaseRuler *>(corner)}) {
    EXPECT_EQ(r->ScaleColor(), background);
    EXPECT_EQ(r->TickColor(), text);
    EXPECT_EQ(r->palette().color(QPalette::Window), background);
    EXPECT_EQ(r->palette().color(QPalette::WindowText), text);
  }
  EXPECT_EQ(grid->BorderColor(), text);
  EXPECT_EQ(grid->palette().color(QPalette::Base), background);
  EXPECT_EQ(tiles->palette().color(QPalette::Base), background);
  EXPECT_EQ(other->palette().color(QPalette::Base), otherBase) << "other views keep their colours";
}

} // namespace
