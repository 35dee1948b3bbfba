#include "platform/ui/bufferscrollbox.h"

#include <gtest/gtest.h>

#include "tests/platform/uitestapp.h"

#include <QApplication>
#include <QScrollBar>

namespace {
class TProbe : public TsdBufferScrollbox {
public:
  int AfterScrolls = 0;
  QRect LastClip;
  void AfterScroll() override { ++AfterScrolls; }
  void PaintBuffer(const QRect &Clip) override {
    LastClip = Clip;
    // Paint the virtual x of each pixel into red so the test can check the mapping.
    for (int y = 0; y < Buffer().Height(); ++y)
      for (int x = 0; x < Buffer().Width(); ++x) Buffer().Pixel(x, y) = TColor32::FromChannels(uint8_t(x + Clip.left()), 0, 0);
  }
  using TsdBufferScrollbox::paintEvent;
};

} // namespace

TEST(BufferScrollbox, ScrollingIsClampedAndReported) {
  App();
  TProbe box;
  box.resize(200, 150);
  box.show();
  box.SetScrollBounds(0, 0, 1000, 800);
  box.ScrollBy(50, 20);
  EXPECT_EQ(box.ScrollPosition(), QPoint(50, 20));
  EXPECT_EQ(box.horizontalScrollBar()->value(), 50);
  EXPECT_EQ(box.AfterScrolls, 1);
  box.ScrollBy(-500, 5000);
  EXPECT_EQ(box.ScrollPosition().x(), 0);
  EXPECT_EQ(box.ScrollPosition().y(), 800 - box.ClientHeight());
  EXPECT_EQ(box.AfterScrolls, 2);
  box.ScrollBy(-1, 0); // already at the edge
  EXPECT_EQ(box.AfterScrolls, 2);
  // Shrinking the virtual area pulls the position back inside.
  box.SetScrollBounds(0, 0, 100, 100);
  EXPECT_EQ(box.ScrollPosition(), QPoint(0, 0));
  EXPECT_EQ(box.AfterScrolls, 3);
}

TEST(BufferScrollbox, PaintsTheBufferAtItsClip) {
  App();
  TProbe box;
  box.resize(120, 90);
  box.show();
  QImage shot = box.viewport()->grab().toImage().convertToFormat(QImage::Format_ARGB32);
  ASSERT_FALSE(shot.isNull());
  EXPECT_EQ(qRed(shot.pixel(7, 3)), 7);
  EXPECT_EQ(box.Buffer().Width(), 0); // emptied after painting
}
