// Page output through the render path: orientations and mirrors, printer bands and their
// progress, guides in front, and the thumbnail.

#include "tests/engine/deviceorientation.h"
#include "tests/engine/pagetestkit.h"
#include "tests/engine/rendertestkit.h"

#include "platform/print/outputcanvas.h"

#include <QPainter>
#include <gtest/gtest.h>

namespace {

const TColor32 Red(0xFFFF0000), White(0xFFFFFFFF);

// A canvas over a bitmap that can pretend to be a printer without a job.
class TBitmapCanvas : public TOutputCanvas {
public:
  explicit TBitmapCanvas(TBitmap32 &B) : FImage(B.AsQImage()), FPainter(&FImage), FCanvas(FPainter) {}
  void StretchBitmap(const TRect &R, const TBitmap32 &B) override {
    ++Draws;
    FCanvas.StretchBitmap(R, B);
  }
  bool Printing() const override { return JobRunning; }
  bool JobRunning = true;
  int Draws = 0;

private:
  QImage FImage;
  QPainter FPainter;
  TPainterCanvas FCanvas;
};

class PageRenderTest : public ::testing::Test {
protected:
  void SetUp() override {
    RegisterRenderTestShapeClasses();
    RegisterPageClasses();
    Doc.Attach(Page);
    Doc.ShowGuides = false;
  }
  // A red shape over the top left quarter of the page.
  void AddQuadrant() {
    auto q = std::make_unique<TTestFillShape>();
    q->LeftColor = q->RightColor = Red;
    q->SetBounds(0, 0, Page.DocWidth() / 2, Page.DocHeight() / 2);
    Page.AddShape(std::move(q));
  }
  TTestPageDocument Doc;
  TdtpPage Page;
};


TEST_F(PageRenderTest, RedQuadrantInEveryOrientationAndMirror) {
  Page.SetSize(20, 10);
  AddQuadrant();
  const int W = 80, H = 40; // 4 pixels per mm
  for (int o = 0; o < 4; ++o)
    for (int m = 0; m < 4; ++m) {
      const bool lr = m & 1, tb = m & 2;
      SCOPED_TRACE(testing::Message() << "orientation " << o << " mirrors " << m);
      const bool turned = o == 1 || o == 3;
      TBitmap32 device(100, 100);
      device.Clear(TColor32(0xFF00FF00));
      const TRect rect{5, 7, 5 + (turned ? H : W), 7 + (turned ? W : H)};
      {
        TBitmapCanvas canvas(device);
        Page.RenderToDevice(canvas, rect, 0, o, lr, tb, true);
        EXPECT_EQ(canvas.Draws, 1);
      }
      int wrong = 0;
      for (int v = 0; v < H; ++v)
        for (int u = 0; u < W; ++u) {
          TPoint d = DeviceOf(u, v, W, H, o, lr, tb);
          wrong += device.Pixel(rect.Left + d.X, rect.Top + d.Y) != (u < W / 2 && v < H / 2 ? Red : White);
        }
      EXPECT_EQ(wrong, 0);
      // Nothing outside the rectangle.
      EXPECT_EQ(device.Pixel(rect.Left - 1, rect.Top), TColor32(0xFF00FF00));
      EXPECT_EQ(device.Pixel(rect.Right, rect.Bottom - 1), TColor32(0xFF00FF00));
    }
  EXPECT_EQ(Doc.Printing, 0);
  EXPECT_EQ(Doc.PrintBrackets, 16);
}

TEST_F(PageRenderTest, TheCurrentPageKeepsItsBandForTheNextOutputUntilTheCachesGo) {
  Page.SetSize(20, 10);
  AddQuadrant();
  TBitmap32 device(80, 40);
  auto output = [&](int Orientation) {
    device.Clear(TColor32(0xFF00FF00));
    TBitmapCanvas canvas(device);
    const bool turned = Orientation == 1 || Orientation == 3;
    Page.RenderToDevice(canvas, TRect{0, 0, turned ? 40 : 80, turned ? 80 : 40}, 0, Orientation, false, false, true);
  };
  // A page that is not the current one keeps nothing.
  output(0);
  EXPECT_EQ(Page.OutputBand(), nullptr);
  Doc.Current = &Page;
  output(0);
  ASSERT_NE(Page.OutputBand(), nullptr);
  const TBitmap32 *band = Page.OutputBand();
  const TColor32 *bits = band->Bits();
  // The quadrant moved away: the kept band holds nothing of the first output.
  Page.GetShapes(0)->SetBounds(10, 5, 10, 5);
  output(0);
  EXPECT_EQ(Page.OutputBand(), band);
  EXPECT_EQ(Page.OutputBand()->Bits(), bits);
  EXPECT_EQ(device.Pixel(10, 10), White);
  EXPECT_EQ(device.Pixel(60, 30), Red);
  // A quarter turn and back again reuse the two kept bands.
  output(1);
  output(0);
  EXPECT_EQ(device.Pixel(10, 10), White);
  EXPECT_EQ(device.Pixel(60, 30), Red);
  Page.FreeCaches();
  EXPECT_EQ(Page.OutputBand(), nullptr);
}

TEST_F(PageRenderTest, PrinterBandsReportProgressAndSkipWithoutAJob) {
  Page.SetSize(100, 100);
  AddQuadrant();
  Doc.ProgressCount = 2, Doc.ProgressTotal = 4;
  TBitmap32 device(100, 100);
  TBitmapCanvas canvas(device);
  // 4000 x 4000 render pixels: two bands of the printer budget.
  Page.PaintToPrinterCanvas(canvas, TRect{0, 0, 100, 100}, 40, 0, false, false);
  EXPECT_EQ(canvas.Draws, 2);
  ASSERT_EQ(Doc.Percents.size(), 2u);
  EXPECT_FLOAT_EQ(Doc.Percents[0], 1.5f / 4);
  EXPECT_FLOAT_EQ(Doc.Percents[1], 2.0f / 4);
  EXPECT_EQ(device.Pixel(10, 10), Red);
  EXPECT_EQ(device.Pixel(90, 90), White);

  canvas.JobRunning = false;
  Page.PaintToPrinterCanvas(canvas, TRect{0, 0, 100, 100}, 40, 0, false, false);
  EXPECT_EQ(canvas.Draws, 2);
  EXPECT_EQ(Doc.Percents.size(), 4u);
  // Without a total nothing is reported.
  Doc.ProgressTotal = 0;
  canvas.JobRunning = true;
  Page.PaintToPrinterCanvas(canvas, TRect{0, 0, 100, 100}, 1, 0, false, false);
  EXPECT_EQ(Doc.Percents.size(), 4u);
  EXPECT_EQ(canvas.Draws, 3);

  // A page without a document draws nothing.
  TdtpPage alone;
  alone.PaintToPrinterCanvas(canvas, TRect{0, 0, 100, 100}, 1, 0, false, false);
  alone.RenderToDevice(canvas, TRect{0, 0, 100, 100}, 0, 0, false, false, false);
  EXPECT_EQ(canvas.Draws, 3);
}

TEST_F(PageRenderTest, DeviceBandsFollowTheFittedScale) {
  // s = 0.1 px/mm gives a budget of 3,000 render pixels; at R = 0.2 the 200 x 200 pixel
  // render is cut into 16 bands of 50 x 50.
  Page.SetSize(1000, 1000);
  AddQuadrant();
  TBitmap32 device(100, 100);
  TBitmapCanvas canvas(device);
  Page.RenderToDevice(canvas, TRect{0, 0, 100, 100}, 0.2f, 0, false, false, false);
  EXPECT_EQ(canvas.Draws, 16);
  EXPECT_EQ(device.Pixel(10, 40), Red);
  EXPECT_EQ(device.Pixel(60, 40), White);
  EXPECT_TRUE(Doc.Percents.empty());
}

TEST_F(PageRenderTest, PaperCoversOnlyAnUncachedOpaquePrintOfThePage) {
  // Page output leaves the band uncleared when this holds, so a wrong yes shows old memory.
  Page.SetSize(20, 10);
  TDeviceContext print;
  print.DeviceType = TDeviceType::dtPrinter;
  TDeviceContext screen = print, transparent = print;
  screen.DeviceType = TDeviceType::dtScreen;
  transparent.DeviceType = TDeviceType::dtTransparent;
  const struct {
    const char *Name;
    TFloatRect R;
    const TDeviceContext &Device;
    int Alpha;
    bool Covers;
  } cases[] = {
      {"whole page", {0, 0, 20, 10}, print, 255, true},
      {"a band inside", {5, 2, 12, 9}, print, 255, true},
      {"beyond the right edge", {0, 0, 21, 10}, print, 255, false},
      {"before the top", {0, -1, 20, 10}, print, 255, false},
      {"on the screen", {0, 0, 20, 10}, screen, 255, false},
      {"transparent picture", {0, 0, 20, 10}, transparent, 255, false},
      {"a cached page", {0, 0, 20, 10}, print, 128, false},
  };
  for (const auto &c : cases) {
    Page.SetMasterAlpha(c.Alpha);
    EXPECT_EQ(Page.PaperCovers(c.R, 80, 40, c.Device), c.Covers) << c.Name;
  }
  Page.SetMasterAlpha(255);
  // Uncleared band memory full of red does not show through the paper.
  TBitmap32 band(80, 40);
  band.Clear(Red);
  ASSERT_TRUE(Page.PaperCovers({0, 0, 20, 10}, 80, 40, print));
  Page.RenderTo(band, {0, 0, 20, 10}, print, true);
  for (size_t i = 0; i < band.CellCount(); ++i)
    ASSERT_EQ(band.Bits()[i], White) << i;
}

TEST_F(PageRenderTest, GuidesAreDrawnOnTheScreenOnly) {
  Page.SetSize(20, 10);
  AddQuadrant();
  int g = Page.Guides().AddGuide(false);
  Page.Guides().SetGuide(g, TFloatPoint{15, 0}, TFloatPoint{15, 10});
  Doc.ShowGuides = true;
  for (bool front : {true, false}) {
    Doc.GuidesFront = front;
    TDeviceContext screen;
    screen.DeviceType = TDeviceType::dtScreen;
    TBitmap32 view(20, 10);
    view.Clear(White);
    Page.RenderTo(view, {0, 0, 20, 10}, screen, true);
    EXPECT_EQ(view.Pixel(15, 8), Red) << front;
    EXPECT_EQ(view.Pixel(14, 8), White) << front;
    // Printers and exports draw the page without them.
    TBitmap32 device(20, 10);
    {
      TBitmapCanvas canvas(device);
      Page.RenderToDevice(canvas, TRect{0, 0, 20, 10}, 0, 0, false, false, false);
    }
    EXPECT_EQ(device.Pixel(15, 8), White) << front;
    auto transparent = Page.RenderToBitmap(20, 10, TDeviceType::dtTransparent, 0);
    ASSERT_NE(transparent, nullptr);
    EXPECT_EQ(transparent->Pixel(15, 8).A(), 0) << front;
  }
  // Nor does the thumbnail: a guide across the whole page leaves its paper white.
  Page.SetSize(210, 297);
  Page.Guides().SetGuide(g, TFloatPoint{105, 0}, TFloatPoint{105, 297});
  Doc.GuidesFront = true;
  Doc.RenderResolution = 1;
  const QImage *t = Page.GetThumbnail();
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->pixel(40, 50), qRgb(255, 255, 255));
}

TEST_F(PageRenderTest, ThumbnailOfAnA4Page) {
  Doc.RenderResolution = 1; // keeps the render small
  const QImage *t = Page.GetThumbnail();
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->size(), QSize(80, 60));
  EXPECT_EQ(t->format(), QImage::Format_RGB888);
  const QRgb black = qRgb(0, 0, 0), grey = qRgb(0x80, 0x80, 0x80);
  EXPECT_EQ(t->pixel(19, 0), black);
  EXPECT_EQ(t->pixel(60, 59), black);
  EXPECT_EQ(t->pixel(19, 30), black);
  EXPECT_EQ(t->pixel(60, 30), black);
  EXPECT_EQ(t->pixel(18, 30), grey);
  EXPECT_EQ(t->pixel(61, 30), grey);
  EXPECT_EQ(t->pixel(40, 30), qRgb(255, 255, 255));
  // Kept until the page changes.
  EXPECT_EQ(Page.GetThumbnail(), t);
  Page.SetModified(true);
  Page.UpdateThumbnail();
  EXPECT_EQ(Doc.PageChanges, 1);
  EXPECT_FALSE(Page.ThumbnailOutOfDate());

  TdtpPage alone;
  EXPECT_EQ(alone.GetThumbnail(), nullptr);
}

} // namespace
