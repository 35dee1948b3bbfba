// Page output arithmetic: fitting, band plans, band placement, turns and mirrors.

#include "engine/document/pageoutput.h"
#include "tests/engine/deviceorientation.h"

#include <gtest/gtest.h>

namespace {

TRect Union(const std::vector<TPageBand> &Bands, bool Source) {
  TRect u = Source ? Bands[0].Source : Bands[0].Target;
  for (const TPageBand &b : Bands) {
    const TRect &r = Source ? b.Source : b.Target;
    u = TRect{std::min(u.Left, r.Left), std::min(u.Top, r.Top), std::max(u.Right, r.Right),
              std::max(u.Bottom, r.Bottom)};
  }
  return u;
}

int64_t Area(const TRect &R) { return int64_t(R.Width()) * R.Height(); }

TEST(PageOutputPlan, A3At600DpiIsPrintedInEightBands) {
  const float r = 600 / 25.4f;
  // A device rectangle of the page's own size at that resolution.
  TPagePlacement p = PlacePage(TRect{0, 0, 7016, 9921}, 297, 420, r, 0);
  ASSERT_TRUE(p.Valid);
  EXPECT_EQ(p.Source, (TRect{0, 0, 7016, 9921}));
  EXPECT_EQ(p.Target, (TRect{0, 0, 7016, 9921}));
  std::vector<TPageBand> bands = PlanBands(p.Target, p.Source, PrinterBandBudget);
  ASSERT_EQ(bands.size(), 8u);
  EXPECT_EQ(bands[0].Source, (TRect{0, 0, 3508, 2480}));
  int64_t sourceArea = 0, targetArea = 0;
  for (size_t i = 0; i < bands.size(); ++i) {
    EXPECT_FLOAT_EQ(bands[i].Progress, float(i + 1) / 8) << i;
    EXPECT_LE(Area(bands[i].Source), PrinterBandBudget);
    sourceArea += Area(bands[i].Source);
    targetArea += Area(bands[i].Target);
  }
  // The bands tile the page exactly.
  EXPECT_EQ(sourceArea, Area(p.Source));
  EXPECT_EQ(targetArea, Area(p.Target));
  EXPECT_EQ(Union(bands, true), p.Source);
  EXPECT_EQ(Union(bands, false), p.Target);
}

TEST(PageOutputPlan, FittingAndSplittingRows) {
  // A4 at 300 dpi is one band.
  TPagePlacement a4 = PlacePage(TRect{0, 0, 2480, 3508}, 210, 297, 300 / 25.4f, 0);
  EXPECT_EQ(a4.Source, (TRect{0, 0, 2480, 3508}));
  EXPECT_EQ(PlanBands(a4.Target, a4.Source, PrinterBandBudget).size(), 1u);

  // A landscape page into a square is centred vertically; R = 0 renders at the fitted scale.
  TPagePlacement land = PlacePage(TRect{0, 0, 1000, 1000}, 297, 210, 0, 0);
  EXPECT_NEAR(land.Scale, 3.367, 0.001);
  EXPECT_FLOAT_EQ(land.Dpm, float(land.Scale));
  EXPECT_EQ(land.Target, (TRect{0, 146, 1000, 853}));
  EXPECT_EQ(land.Source, (TRect{0, 0, 1000, 707}));
  // ... so with a small budget every band is still copied 1 : 1.
  for (const TPageBand &b : PlanBands(land.Target, land.Source, 40000)) {
    EXPECT_EQ(b.Source.Width(), b.Target.Width());
    EXPECT_EQ(b.Source.Height(), b.Target.Height());
  }

  // A square source is cut into a top and a bottom half first.
  std::vector<TPageBand> sq = PlanBands(TRect{0, 0, 10, 10}, TRect{0, 0, 10, 10}, 50);
  ASSERT_EQ(sq.size(), 2u);
  EXPECT_EQ(sq[0].Source, (TRect{0, 0, 10, 5}));
  EXPECT_FLOAT_EQ(sq[0].Progress, 0.5f);
  EXPECT_EQ(sq[1].Source, (TRect{0, 5, 10, 10}));

  // The budget cannot drive the cut below single pixels.
  std::vector<TPageBand> tiny = PlanBands(TRect{0, 0, 3, 2}, TRect{0, 0, 3, 2}, 0);
  EXPECT_EQ(tiny.size(), 6u);

  // Nothing to draw.
  EXPECT_FALSE(PlacePage(TRect{0, 0, 0, 100}, 210, 297, 0, 0).Valid);
  EXPECT_FALSE(PlacePage(TRect{0, 0, 100, 100}, 0, 297, 0, 0).Valid);
  EXPECT_FALSE(PlacePage(TRect{0, 0, 100, 100}, 210, 297, -1, 0).Valid);
  EXPECT_FALSE(PlacePage(TRect{0, 0, 100, 100}, 210, 297, std::numeric_limits<float>::quiet_NaN(), 0).Valid);
}


TEST(PageOutputPlan, ASourceWithinAPixelOfTheFitIsCopiedOneToOne) {
  // A4 at 300 dpi fits 2480 x 3507.4 into 2480 x 3508; its source is 2480 x 3508 and fits too.
  struct Row {
    TRect Rect;
    float W, H, R;
    TRect Target, Source;
  } rows[] = {
      {TRect{0, 0, 2480, 3508}, 210, 297, 300 / 25.4f, TRect{0, 0, 2480, 3508}, TRect{0, 0, 2480, 3508}},
      {TRect{10, 20, 2490, 3528}, 210, 297, 300 / 25.4f, TRect{10, 20, 2490, 3528}, TRect{0, 0, 2480, 3508}},
      // One row short: the source no longer fits and the fitted target stays.
      {TRect{0, 0, 2480, 3507}, 210, 297, 300 / 25.4f, TRect{0, 0, 2480, 3507}, TRect{0, 0, 2480, 3508}},
      // A source two pixels off is rescaled as before.
      {TRect{0, 0, 1000, 1000}, 100, 100, 10.02f, TRect{0, 0, 1000, 1000}, TRect{0, 0, 1002, 1002}},
  };
  for (const Row &r : rows) {
    const TPagePlacement p = PlacePage(r.Rect, r.W, r.H, r.R, 0);
    EXPECT_EQ(p.Target, r.Target);
    EXPECT_EQ(p.Source, r.Source);
  }
}

TEST(PageOutputPlan, BandsLandTurnedAndMirroredInEveryOrientation) {
  // A 7 x 5 mm page at 1 px per mm, every pixel distinct, cut into many bands.
  const int W = 7, H = 5;
  TBitmap32 page(W, H);
  for (int v = 0; v < H; ++v)
    for (int u = 0; u < W; ++u)
      page.Pixel(u, v) = TColor32(0xFF000000u | uint32_t(v * 16 + u));
  for (int o = 0; o < 4; ++o)
    for (int m = 0; m < 4; ++m) {
      const bool lr = m & 1, tb = m & 2;
      SCOPED_TRACE(testing::Message() << "orientation " << o << " mirrors " << m);
      const bool turned = o == 1 || o == 3;
      const TRect rect{10, 20, 10 + (turned ? H : W), 20 + (turned ? W : H)};
      TPagePlacement p = PlacePage(rect, float(W), float(H), 1, o);
      ASSERT_TRUE(p.Valid);
      TBitmap32 device(40, 40);
      device.Clear(clTransparent32);
      for (const TPageBand &b : PlanBands(p.Target, p.Source, 4)) {
        TBitmap32 band(b.Source.Width(), b.Source.Height());
        for (int y = 0; y < band.Height(); ++y)
          for (int x = 0; x < band.Width(); ++x)
            band.Pixel(x, y) = page.Pixel(b.Source.Left + x, b.Source.Top + y);
        OrientBandBitmap(band, o, lr, tb);
        TRect d = BandDeviceRect(p.Target, b.Target, o, lr, tb);
        ASSERT_EQ(d.Width(), band.Width());
        ASSERT_EQ(d.Height(), band.Height());
        for (int y = 0; y < band.Height(); ++y)
          for (int x = 0; x < band.Width(); ++x)
            device.Pixel(d.Left + x, d.Top + y) = band.Pixel(x, y);
      }
      for (int v = 0; v < H; ++v)
        for (int u = 0; u < W; ++u) {
          TPoint d = DeviceOf(u, v, W, H, o, lr, tb);
          EXPECT_EQ(device.Pixel(rect.Left + d.X, rect.Top + d.Y), page.Pixel(u, v)) << u << "," << v;
        }
    }
}

TEST(PageOutputPlan, TurnedOutputIsCentredInTheDeviceRectangle) {
  // A square page turned into a tall rectangle, and a landscape A4 page turned onto portrait
  // letter paper: the turned output stays inside the rectangle, centred.
  struct Row {
    TRect Rect;
    float W, H;
    TRect Device;
  } rows[] = {
      {TRect{0, 0, 1000, 2000}, 100, 100, TRect{0, 500, 1000, 1500}},
      {TRect{0, 0, 2550, 3300}, 297, 210, TRect{108, 0, 2441, 3300}},
  };
  for (const Row &r : rows)
    for (int o : {1, 3}) {
      TPagePlacement p = PlacePage(r.Rect, r.W, r.H, 0, o);
      std::vector<TPageBand> bands = PlanBands(p.Target, p.Source, 100000);
      TRect u = BandDeviceRect(p.Target, bands[0].Target, o, false, false);
      for (const TPageBand &b : bands) {
        TRect d = BandDeviceRect(p.Target, b.Target, o, false, false);
        u = TRect{std::min(u.Left, d.Left), std::min(u.Top, d.Top), std::max(u.Right, d.Right),
                  std::max(u.Bottom, d.Bottom)};
      }
      EXPECT_EQ(u, r.Device) << o;
    }
}

} // namespace
