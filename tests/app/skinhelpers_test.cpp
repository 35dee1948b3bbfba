// The main window's drawing helpers: the soft picture shadow and a view's skin background.

#include "app/skinhelpers.h"
#include "tests/app/apptestenv.h"

#include <QListView>
#include <QPainter>
#include <gtest/gtest.h>

namespace {

const auto *const Environment = ::testing::AddGlobalTestEnvironment(new TAppTestEnvironment);

TEST(SkinHelpers, TheShadowIsSoftAndOffsetBehindThePicture) {
  const QImage shadow = ImageShadow(QColor(10, 20, 30), 40, 30);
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
    QPainter p(&canvas);
    DrawImageShadow(p, 20, 20, Qt::black, 40, 30);
  }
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

} // namespace
