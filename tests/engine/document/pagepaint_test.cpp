// Page painting: paper, chequer, grid lines and dots, guides and the dimmed surround.

#include "tests/engine/pagetestkit.h"

#include <gtest/gtest.h>

namespace {

// Fixture that paints a page at one pixel per millimetre, so a pixel coordinate in the checks is
// also a page position. The bitmap is 230 x 310 for a 210 x 297 page, which leaves 20 columns on
// the right and 13 rows below to show what happens outside the paper.
class PagePaintTest : public ::testing::Test {
protected:
  void SetUp() override {
    Doc.Attach(Page);
    Doc.GuidesFront = false;
    Page.SetTransformMatrix(IdentityMatrix); // 1 pixel per mm
    // A marker fill: a pixel that still holds this value was left untouched by the paint.
    Bitmap.Clear(TColor32(0xFF102030));
  }
  TDeviceContext Device(TDeviceType Type) {
    TDeviceContext d;
    d.DeviceType = Type;
    return d;
  }
  int CountColumns(int Y, TColor32 C) {
    int n = 0;
    for (int x = 0; x < Bitmap.Width(); ++x)
      n += Bitmap.Pixel(x, Y) == C;
    return n;
  }
  TTestPageDocument Doc;
  TdtpPage Page;
  TBitmap32 Bitmap{230, 310};
};

TEST_F(PagePaintTest, PaperChequerAndTransparency) {
  // TColor keeps red in its low byte while TColor32 has it just below alpha, so this value is read
  // back as 0xFFFF0000.
  Doc.PageColor = TColor(0x0000FF);
  TDeviceContext printer = Device(TDeviceType::dtPrinter);
  Page.Paint(Bitmap, printer);
  EXPECT_EQ(Bitmap.Pixel(0, 0), TColor32(0xFFFF0000));
  EXPECT_EQ(Bitmap.Pixel(209, 296), TColor32(0xFFFF0000));
  EXPECT_EQ(Bitmap.Pixel(210, 100), TColor32(0xFF102030));

  Bitmap.Clear(TColor32(0xFF102030));
  TDeviceContext clear = Device(TDeviceType::dtTransparent);
  Doc.Background = true;
  Page.Paint(Bitmap, clear);
  EXPECT_EQ(Bitmap.Pixel(5, 5), TColor32(0xFF102030));
  EXPECT_EQ(Doc.BackgroundCalls, 1);
  EXPECT_EQ(Doc.BackgroundRect, (TRect{0, 0, 210, 297}));

  // The chequer replaces the paper on the screen only.
  Doc.Helper = TdtpHelperMethodType::hmPattern;
  TDeviceContext screen = Device(TDeviceType::dtScreen);
  Page.Paint(Bitmap, screen);
  EXPECT_EQ(Bitmap.Pixel(0, 0), TColor32(0xFFB0B0B0));
  // Squares are 8 pixels wide: (7, 7) ends the first grey one, (8, 0) starts its white neighbour
  // and (8, 8) is grey again on the diagonal.
  EXPECT_EQ(Bitmap.Pixel(7, 7), TColor32(0xFFB0B0B0));
  EXPECT_EQ(Bitmap.Pixel(8, 0), clWhite32);
  EXPECT_EQ(Bitmap.Pixel(8, 8), TColor32(0xFFB0B0B0));
  EXPECT_EQ(Bitmap.Pixel(215, 0), TColor32(0xFF102030));
  Page.Paint(Bitmap, printer);
  EXPECT_EQ(Bitmap.Pixel(8, 0), TColor32(0xFFFF0000));
}

TEST_F(PagePaintTest, GridLinesStopBeforeTheEdgeButDotsReachIt) {
  const TColor32 grid(0xFFC0FFFF);
  TDeviceContext screen = Device(TDeviceType::dtScreen);
  Doc.Helper = TdtpHelperMethodType::hmGrid;
  Page.Paint(Bitmap, screen);
  // Row 101 lies between horizontal lines, so it meets only the vertical ones: 5, 10 and so on to
  // 205, which is 41.
  EXPECT_EQ(CountColumns(101, grid), 41);
  EXPECT_EQ(Bitmap.Pixel(5, 1), grid);
  EXPECT_EQ(Bitmap.Pixel(5, 0), clWhite32);
  EXPECT_EQ(Bitmap.Pixel(5, 294), grid);
  EXPECT_EQ(Bitmap.Pixel(5, 295), clWhite32);

  Doc.Helper = TdtpHelperMethodType::hmDots;
  Page.Paint(Bitmap, screen);
  // Row 5 carries dots at 5, 10 and so on to 210, one more than the lines because 210 is the first
  // column past the paper.
  EXPECT_EQ(CountColumns(5, grid), 42);
  EXPECT_EQ(Bitmap.Pixel(210, 5), grid);
  EXPECT_EQ(Bitmap.Pixel(6, 5), clWhite32);

  // No helpers on paper.
  TDeviceContext printer = Device(TDeviceType::dtPrinter);
  Page.Paint(Bitmap, printer);
  EXPECT_EQ(CountColumns(5, grid), 1); // the dot beyond the page is not painted over
}

TEST_F(PagePaintTest, GuidesBelowShapesAndTheDimmedSurround) {
  int g = Page.Guides().AddGuide(false);
  Page.Guides().SetGuide(g, TFloatPoint{50, 0}, TFloatPoint{50, 297});
  TDeviceContext screen = Device(TDeviceType::dtScreen);
  Page.Paint(Bitmap, screen);
  EXPECT_EQ(Bitmap.Pixel(50, 100), TColor32(0xFFFF0000)); // red over white
  EXPECT_EQ(Page.DraggedGuide(), -1);
  // In front of the shapes the page's Render draws them; its Paint does not.
  Doc.GuidesFront = true;
  // The paper covers the red line of the previous paint, so white here proves that the guide was
  // left out.
  Page.Paint(Bitmap, screen);
  EXPECT_EQ(Bitmap.Pixel(50, 100), clWhite32);

  // No foreground handler: nothing.
  Page.PaintOverlay(Bitmap, screen);
  EXPECT_EQ(Bitmap.Pixel(220, 10), TColor32(0xFF102030));
  Doc.Foreground = true;
  Page.PaintOverlay(Bitmap, screen);
  const TColor32 dimmed = Bitmap.Pixel(220, 10);
  EXPECT_NE(dimmed, TColor32(0xFF102030));
  EXPECT_EQ(Bitmap.Pixel(220, 300), dimmed);
  EXPECT_EQ(Bitmap.Pixel(100, 100), clWhite32);
  EXPECT_EQ(Doc.ForegroundCalls, 1);
  EXPECT_EQ(Doc.ForegroundRect, (TRect{0, 0, 210, 297}));

  // After a paint for paper the surround is left alone.
  TDeviceContext printer = Device(TDeviceType::dtPrinter);
  // Needed because the surround still holds the dimmed colour from the screen overlay.
  Bitmap.Clear(TColor32(0xFF102030));
  Page.Paint(Bitmap, printer);
  Page.PaintOverlay(Bitmap, printer);
  EXPECT_EQ(Bitmap.Pixel(220, 10), TColor32(0xFF102030));
  // The handler runs for the printer too; only the dimming is dropped.
  EXPECT_EQ(Doc.ForegroundCalls, 2);
}

} // namespace
