// Shape rendering: direct and cached paths, turned, mirrored and transparent shapes against
// expected pixels, cache invalidation and limits, RenderToBitmap, regions and hit tests.

#include "tests/engine/rendertestkit.h"

#include "engine/document/document.h"
#include "engine/document/page.h"
#include "engine/shapes/polygonshape.h"
#include "engine/text/transformtext.h"
#include "platform/core/rowpool.h"

#include <QPainter>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

class RenderTest : public ::testing::Test {
protected:
  void SetUp() override {
    RegisterRenderTestShapeClasses();
    Root.SetDocument(&Doc);
    Root.SetBounds(0, 0, 20, 20);
  }
  TTestFillShape *Add(float L, float T, float W, float H) {
    auto s = std::make_unique<TTestFillShape>();
    s->SetBounds(L, T, W, H);
    TTestFillShape *p = s.get();
    Root.AddShape(std::move(s));
    return p;
  }
  // The root's page area (0, 0)-(20, 20) mm at Dpm pixels per mm.
  TBitmap32 RenderRoot(float Dpm, TColor32 Background = clTransparent32) {
    TBitmap32 b(int(20 * Dpm), int(20 * Dpm));
    b.Clear(Background);
    TDeviceContext dc = ScreenContext(Dpm);
    Root.Render(b, TFloatRect{0, 0, 20, 20}, dc);
    return b;
  }

  TTestDocument Doc;
  TdtpShape Root;
};

constexpr TColor32 Red(0xFFFF0000u), Blue(0xFF0000FFu);

TEST_F(RenderTest, PlainShapePaintsDirectlyAndATurnMakesACache) {
  TTestFillShape *s = Add(2, 2, 10, 6);
  TBitmap32 b = RenderRoot(1);
  EXPECT_EQ(s->CacheBitmap(), nullptr);
  EXPECT_EQ(b.Pixel(3, 3), Red);
  EXPECT_EQ(b.Pixel(10, 7), Blue);
  EXPECT_EQ(b.Pixel(12, 3), clTransparent32);
  EXPECT_EQ(b.Pixel(3, 8), clTransparent32);

  s->SetDocAngle(1);
  RenderRoot(1);
  ASSERT_NE(s->CacheBitmap(), nullptr);
  EXPECT_FLOAT_EQ(s->CacheDPM(), 1);
  s->SetDocAngle(0);
  RenderRoot(1);
  EXPECT_EQ(s->CacheBitmap(), nullptr);
}

// Expected pixels of a 10 x 10 mm shape at (10, 10) rendered at 4 px/mm: the sampled edges
// are soft, so only pixels at least one pixel away from an edge are compared.
struct TPixelCase {
  const char *Name;
  float Angle;
  bool Mirrored, Flipped;
  int Alpha;
  // Colour at the centre of the page quadrant (col, row) of the shape's square 10..20 mm,
  // split in four 5 x 5 mm quarters: top-left, top-right, bottom-left, bottom-right.
  TColor32 Quarters[4];
};

class RenderPixelTest : public RenderTest, public ::testing::WithParamInterface<TPixelCase> {};

TEST_P(RenderPixelTest, MatchesExpectedPixels) {
  const TPixelCase &c = GetParam();
  // Shape point (x, y) goes to parent (cos x + sin y + L, -sin x + cos y + T); for each angle
  // the origin is placed so that the box covers the square 10..20 mm.
  float l = 10, t = 10;
  if (c.Angle == 90) t = 20;
  if (c.Angle == 180) l = 20, t = 20;
  if (c.Angle == 270) l = 20;
  TTestFillShape *s = Add(l, t, 10, 10);
  s->SetDocAngle(c.Angle);
  // Mirroring turns the shape to -angle about its centre: a mirror of what the page shows.
  s->SetMirrored(c.Mirrored);
  s->SetFlipped(c.Flipped);
  s->SetMasterAlpha(c.Alpha);
  TBitmap32 b = RenderRoot(4, clWhite32);
  const int centres[4][2] = {{50, 50}, {70, 50}, {50, 70}, {70, 70}};
  for (int q = 0; q < 4; ++q) {
    TColor32 got = b.Pixel(centres[q][0], centres[q][1]);
    EXPECT_TRUE(NearColor(got, c.Quarters[q], 2))
        << c.Name << " quarter " << q << ": " << std::hex << got.ARGB << " expected " << c.Quarters[q].ARGB;
  }
  // Outside the square the white background is untouched.
  EXPECT_EQ(b.Pixel(20, 20), clWhite32);
  EXPECT_EQ(b.Pixel(79 - 2, 30), clWhite32);
}

constexpr TColor32 Pink(0xFFFF7F7Fu), LightBlue(0xFF7F7FFFu);

INSTANTIATE_TEST_SUITE_P(
    Shapes, RenderPixelTest,
    ::testing::Values(TPixelCase{"plain cached", 0, false, false, 254, {Red, Blue, Red, Blue}},
                      TPixelCase{"mirrored", 0, true, false, 255, {Blue, Red, Blue, Red}},
                      TPixelCase{"flipped", 0, false, true, 255, {Red, Blue, Red, Blue}},
                      TPixelCase{"turned 90", 90, false, false, 255, {Blue, Blue, Red, Red}},
                      TPixelCase{"turned 180", 180, false, false, 255, {Blue, Red, Blue, Red}},
                      TPixelCase{"turned 270", 270, false, false, 255, {Red, Red, Blue, Blue}},
                      TPixelCase{"turned 90 mirrored", 90, true, false, 255, {Blue, Blue, Red, Red}},
                      TPixelCase{"half transparent", 0, false, false, 128, {Pink, LightBlue, Pink, LightBlue}}),
    [](const auto &Info) {
      std::string n = Info.param.Name;
      for (char &ch : n)
        if (ch == ' ') ch = '_';
      return n;
    });

// Draws with Qt's painter after Paint; pixels drawn before keep their alpha.
class TCanvasShape : public TTestFillShape {
public:
  bool UsesCanvas() const override { return true; }
  void PaintCanvas(QPainter &Canvas, TDeviceContext &) override {
    Canvas.fillRect(QRect(0, 0, 4, 4), QColor(0, 255, 0));
  }
};

TEST_F(RenderTest, CanvasDrawsOpaquePixelsOverThePaint) {
  auto s = std::make_unique<TCanvasShape>();
  s->SetBounds(0, 0, 10, 10);
  Root.AddShape(std::move(s));
  TBitmap32 b = RenderRoot(1);
  EXPECT_EQ(b.Pixel(1, 1), TColor32(0xFF00FF00u));
  EXPECT_EQ(b.Pixel(6, 6), Blue);
  EXPECT_EQ(b.Pixel(15, 15), clTransparent32);
}

TEST_F(RenderTest, CacheIsMadeOnlyWhenStaleOrOfAnotherExactResolution) {
  TTestFillShape *s = Add(2, 2, 10, 6);
  s->SetDocAngle(30);
  RenderRoot(2);
  EXPECT_EQ(s->Paints, 1);
  RenderRoot(2);
  EXPECT_EQ(s->Paints, 1) << "a valid cache is reused";

  // Without ExactDpm a cache of another resolution is reused as it is.
  TBitmap32 b(40, 40);
  TDeviceContext dc = ScreenContext(3);
  dc.ExactDpm = false;
  Root.Render(b, TFloatRect{0, 0, 20, 20}, dc);
  EXPECT_EQ(s->Paints, 1);
  EXPECT_FLOAT_EQ(s->CacheDPM(), 2);
  // With ExactDpm it is made again.
  RenderRoot(3);
  EXPECT_EQ(s->Paints, 2);
  EXPECT_FLOAT_EQ(s->CacheDPM(), 3);

  TBitmap32 *bitmapBefore = s->CacheBitmap();
  s->SetSize(8, 6);
  EXPECT_EQ(s->CacheDPM(), 0) << "a change makes the cache stale";
  EXPECT_EQ(s->CacheBitmap(), bitmapBefore) << "the bitmap object stays for reuse";
  RenderRoot(3);
  EXPECT_EQ(s->Paints, 3);
  // Made again at the same size, the cache renders into the pixels it had.
  const TColor32 *bitsBefore = s->CacheBitmap()->Bits();
  s->InvalidateCache();
  RenderRoot(3);
  EXPECT_EQ(s->Paints, 4);
  EXPECT_EQ(s->CacheBitmap()->Bits(), bitsBefore);

  // A change inside a group makes every cache up the chain stale.
  auto group = std::make_unique<TTestFillShape>();
  group->SetBounds(0, 0, 20, 20);
  group->SetForceCached(true);
  TTestFillShape *g = group.get();
  Root.AddShape(std::move(group));
  auto inner = std::make_unique<TTestFillShape>();
  inner->SetBounds(1, 1, 4, 4);
  TTestFillShape *in = inner.get();
  g->AddShape(std::move(inner));
  RenderRoot(3);
  ASSERT_GT(g->CacheDPM(), 0);
  in->InvalidateCache();
  EXPECT_EQ(g->CacheDPM(), 0);

  TDeviceContext drop = ScreenContext(3);
  drop.DropCaches = true;
  TBitmap32 d(60, 60);
  Root.Render(d, TFloatRect{0, 0, 20, 20}, drop);
  EXPECT_EQ(s->CacheBitmap(), nullptr);
  EXPECT_EQ(g->CacheBitmap(), nullptr);
}

TEST_F(RenderTest, CacheLayoutRoundsOutwardsAndIsCapped) {
  TTestFillShape *s = Add(0, 0, 10, 5);
  s->SetCurbs(0.3f, 0.1f, 0.3f, 0.1f);
  TdtpShape::TCacheLayout l = s->GetCacheLayout(2);
  EXPECT_EQ(l.Left, 1);
  EXPECT_EQ(l.Top, 1);
  EXPECT_EQ(l.Right, 21);
  EXPECT_EQ(l.Bottom, 11);
  EXPECT_FLOAT_EQ(l.Dpm, 2);

  // A huge shape at a high resolution gets a lower one within the pixel cap.
  s->SetSize(5000, 3000);
  l = s->GetCacheLayout(100);
  EXPECT_LT(l.Dpm, 100);
  EXPECT_GT(l.Dpm, 0);
  EXPECT_LE(int64_t(l.Width()) * l.Height(), TdtpShape::MaxCachePixels);
  EXPECT_LE(l.Width(), TdtpShape::MaxCacheSide);

  for (float bad : {0.0f, -1.0f, NAN, INFINITY})
    EXPECT_TRUE(s->GetCacheLayout(bad).IsEmpty());
  // Non-finite margins count as none; an extent that ends up negative gives no cache.
  s->SetSize(10, 5);
  s->SetCurbs(NAN, INFINITY, 0, 0);
  l = s->GetCacheLayout(2);
  EXPECT_EQ(l.Width(), 20);
  EXPECT_EQ(l.Height(), 10);
  s->SetCurbs(0, 0, -1e30f, 0);
  EXPECT_TRUE(s->GetCacheLayout(2).IsEmpty());
  s->SetDocAngle(10);
  EXPECT_NO_THROW(RenderRoot(1));
}

TEST_F(RenderTest, RenderToBitmap) {
  TTestFillShape s;
  s.SetBounds(0, 0, 100, 50);
  EXPECT_EQ(s.RenderToBitmap(0, 50, TDeviceType::dtScreen, 0), nullptr);
  EXPECT_EQ(s.RenderToBitmap(200, 100, TDeviceType::dtScreen, -1), nullptr);
  auto b = s.RenderToBitmap(200, 100, TDeviceType::dtPrinter, 10);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->Width(), 220);
  EXPECT_EQ(b->Height(), 120);
  EXPECT_EQ(s.LastRect, (TFloatRect{-5, -5, 105, 55}));
  EXPECT_EQ(b->Pixel(15, 15), Red);
  EXPECT_EQ(b->Pixel(205, 105), Blue);
  EXPECT_EQ(b->Pixel(5, 5), TColor32(0x00FFFFFFu)) << "cleared to the edge colour with alpha 0";

  // A shape without size gives the cleared bitmap, without dividing by zero.
  TTestFillShape flat;
  auto f = flat.RenderToBitmap(20, 10, TDeviceType::dtScreen, 2);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->Width(), 24);
  EXPECT_EQ(flat.Paints, 0);
}

TEST_F(RenderTest, ScreenRectAndRegions) {
  // The test document's screen is the document at zoom 2.
  TTestFillShape *s = Add(2, 3, 10, 5);
  EXPECT_EQ(s->GetScreenRect(), (TRect{4, 6, 24, 16}));
  QRegion r = s->GetOutlineRegion();
  EXPECT_TRUE(r.contains(QPoint(5, 7)));
  EXPECT_FALSE(r.contains(QPoint(25, 7)));
  EXPECT_TRUE(s->IntersectsRect(TRect{20, 10, 40, 40}));
  EXPECT_FALSE(s->IntersectsRect(TRect{30, 10, 40, 40}));
}

// A cached shape whose cache holds one alpha value everywhere.
class HitTest : public RenderTest {
protected:
  TTestFillShape *Make(int PixelAlpha, int MasterAlpha) {
    TTestFillShape *s = Add(0, 0, 10, 10);
    s->LeftColor = s->RightColor = TColor32::FromChannels(0, 0, 0, uint8_t(PixelAlpha));
    s->SetMasterAlpha(MasterAlpha);
    s->SetForceCached(true);
    RenderRoot(2); // the cache at the screen resolution: one cache pixel per screen pixel
    return s;
  }
};

TEST_F(HitTest, AlphaThresholdFollowsMasterAlpha) {
  struct Row {
    int PixelAlpha, MasterAlpha;
    bool Hit;
  } rows[] = {{26, 128, true}, {25, 128, false}, {51, 255, true}, {50, 255, false}, {1, 0, true}, {0, 0, false}};
  for (const Row &r : rows) {
    Root.DeleteAll();
    TTestFillShape *s = Make(r.PixelAlpha, r.MasterAlpha);
    ASSERT_NE(s->CacheBitmap(), nullptr);
    EXPECT_EQ(s->HitTestPixel(TPoint{6, 6}), r.Hit) << r.PixelAlpha << " " << r.MasterAlpha;
    EXPECT_EQ(s->PtInShape(TPoint{6, 6}), r.Hit);
  }
}

TEST_F(HitTest, SmartHitPointsOutsideAndWithoutCache) {
  TTestFillShape *s = Add(0, 0, 10, 10);
  s->SetCurbs(2, 2, 2, 2);
  s->LeftColor = s->RightColor = clTransparent32;
  s->SetForceCached(true);
  RenderRoot(2);
  ASSERT_NE(s->CacheBitmap(), nullptr);
  // Paint a single opaque cache pixel at the shape's (5, 5) mm.
  const TFloatPoint c = s->ShapeToCache(TFloatPoint{5, 5});
  s->CacheBitmap()->Pixel(int(c.X), int(c.Y)) = clBlack32;
  EXPECT_TRUE(s->HitTestPixel(TPoint{10, 10}));
  EXPECT_FALSE(s->HitTestPixel(TPoint{13, 10}));
  Doc.HitPoints = {TPoint{0, 0}, TPoint{-3, 0}};
  EXPECT_TRUE(s->HitTestPixel(TPoint{13, 10})) << "a smart hit point finds the pixel";
  // A point beyond the cache bitmap counts as a hit.
  EXPECT_TRUE(s->HitTestPixel(TPoint{200, 200}));

  // Without a cache: the box polygon decides, with the smart hit points.
  s->FreeCache();
  Doc.HitPoints = {TPoint{0, 0}};
  EXPECT_TRUE(s->PtInShape(TPoint{10, 10}));
  EXPECT_FALSE(s->PtInShape(TPoint{22, 10})) << "in the curbs but outside the box";
  Doc.HitPoints = {TPoint{0, 0}, TPoint{-3, 0}};
  EXPECT_TRUE(s->PtInShape(TPoint{22, 10}));
  EXPECT_FALSE(s->PtInShape(TPoint{40, 10})) << "outside the outline region";

  TTestFillShape lone;
  lone.SetBounds(0, 0, 10, 10);
  EXPECT_FALSE(lone.PtInShape(TPoint{5, 5})) << "no document";
}

TEST_F(HitTest, FindShapeAtPrefersTheTopmostChild) {
  auto group = std::make_unique<TTestFillShape>();
  group->SetBounds(0, 0, 20, 20);
  group->LeftColor = group->RightColor = clTransparent32;
  group->SetForceCached(true);
  TTestFillShape *g = group.get();
  Root.AddShape(std::move(group));
  auto a = std::make_unique<TTestFillShape>();
  a->SetBounds(0, 0, 10, 10);
  TTestFillShape *pa = a.get();
  g->AddShape(std::move(a));
  auto b = std::make_unique<TTestFillShape>();
  b->SetBounds(5, 5, 10, 10);
  TTestFillShape *pb = b.get();
  g->AddShape(std::move(b));
  g->LeftColor = g->RightColor = clTransparent32;
  RenderRoot(2);

  TdtpShape *found = nullptr;
  EXPECT_TRUE(Root.FindShapeAt(TPoint{15, 15}, found));
  EXPECT_EQ(found, pb) << "the later child is on top";
  EXPECT_TRUE(Root.FindShapeAt(TPoint{4, 4}, found));
  EXPECT_EQ(found, pa);
  // The group's own pixels are transparent: outside its children nothing is found in it.
  EXPECT_FALSE(g->FindShapeAt(TPoint{36, 4}, found));
  EXPECT_EQ(found, nullptr);
}

} // namespace

namespace {

// A shape whose picture is still being decoded while Waiting is set.
class TWaitingRectangle : public TdtpRectangleShape {
public:
  bool WaitsForPicture(const TDeviceContext &) override { return Waiting; }
  bool Waiting = false;
};

// Counts what it did ahead of its paint.
class TCountingText : public TdtpCurvedText {
public:
  void PaintAhead(TBitmap32 &Bitmap, TDeviceContext &Device) override {
    ++Ahead;
    TdtpCurvedText::PaintAhead(Bitmap, Device);
  }
  int Ahead = 0;
};

// A page of polygons and texts over a shape that waits for its picture: with a processor left
// to the paint (a thread's jobs spare a worker), the shapes after it make their caches and the
// coverage of their fills and outlines first, and the page shows the same pixels as when
// nothing waits.
TEST(RenderAhead, ShapesAfterAWaitingPictureDoAheadWhatShowsTheSame) {
  auto build = [](TdtpDocument &Doc, TWaitingRectangle *&Waiting, std::vector<TCountingText *> &Texts) {
    Doc.SetUndoEnabled(false);
    auto waiting = std::make_unique<TWaitingRectangle>();
    Waiting = waiting.get();
    Doc.AddShape(std::move(waiting));
    Waiting->SetBounds(10, 10, 150, 90);
    Waiting->SetFillColor(TColor(0x2060A0));
    struct TSpec {
      std::unique_ptr<TdtpPolygonShape> Shape;
      float L, T, W, H, Angle;
      int Alpha;
      float Stipple;
      bool Fill;
    };
    TSpec specs[] = {{std::make_unique<TdtpRectangleShape>(), 5, 80, 190, 80, 0, 128, 2, true},
                     {std::make_unique<TdtpEllipseShape>(), 30, 60, 60, 40, 0, 255, 2, true},
                     {std::make_unique<TdtpRoundRectShape>(), 100, 90, 50, 30, 0, 255, 0, true},
                     {std::make_unique<TdtpStarShape>(), 140, 20, 40, 40, 20, 255, 1, true},
                     {std::make_unique<TdtpTriangleShape>(), 60, 120, 40, 30, 0, 255, 2, false}};
    for (TSpec &s : specs) {
      TdtpPolygonShape *p = s.Shape.get();
      Doc.AddShape(std::move(s.Shape));
      p->SetBounds(s.L, s.T, s.W, s.H);
      p->SetDocAngle(s.Angle);
      p->SetMasterAlpha(s.Alpha);
      p->SetFillColor(TColor(0x40C080));
      p->SetUseFill(s.Fill);
      p->SetUseOutline(true);
      p->SetOutlineColor(TColor(0x202020));
      p->SetOutlineWidth(1.5f);
      p->SetStippleSize(s.Stipple);
    }
    for (int i = 0; i < 4; ++i) {
      auto text = std::make_unique<TCountingText>();
      TCountingText *t = text.get();
      Doc.AddShape(std::move(text));
      t->SetBounds(20 + 35 * i, 70 + 12 * i, 60, 16);
      t->SetFontName(QStringLiteral("Liberation Sans"));
      t->SetFontHeight(12);
      t->SetFontColor(TColor(0x1030F0 + 0x30 * i));
      t->SetFontUseOutline(i % 2 == 1);
      t->SetFontOutlineWidth(0.4f);
      t->SetText(QStringLiteral("Sept %1").arg(i));
      Texts.push_back(t);
    }
  };
  TdtpDocument plain, ahead;
  TWaitingRectangle *plainWaiting = nullptr, *aheadWaiting = nullptr;
  std::vector<TCountingText *> plainTexts, aheadTexts;
  build(plain, plainWaiting, plainTexts);
  build(ahead, aheadWaiting, aheadTexts);
  const std::unique_ptr<TBitmap32> expected = plain.Pages(0)->RenderToBitmap(1024, 1448, TDeviceType::dtScreen, 0);

  aheadWaiting->Waiting = true;
  std::atomic<int> step{0};
  std::thread sparer([&step] {
    const TRowPool::TSpare spare(1);
    step = 1;
    while (step.load() != 2)
      std::this_thread::yield();
  });
  while (step.load() != 1)
    std::this_thread::yield();
  const std::unique_ptr<TBitmap32> shown = ahead.Pages(0)->RenderToBitmap(1024, 1448, TDeviceType::dtScreen, 0);
  step = 2;
  sparer.join();
  ASSERT_TRUE(expected && shown);
  EXPECT_TRUE(shown->AsQImage() == expected->AsQImage());
  for (size_t i = 0; i < aheadTexts.size(); ++i) {
    EXPECT_EQ(plainTexts[i]->Ahead, 0);
    EXPECT_EQ(aheadTexts[i]->Ahead, 1);
  }
  // Nothing done ahead is kept for a later paint.
  aheadWaiting->Waiting = false;
  aheadTexts[0]->SetText(QStringLiteral("Oct"));
  plainTexts[0]->SetText(QStringLiteral("Oct"));
  const std::unique_ptr<TBitmap32> again = ahead.Pages(0)->RenderToBitmap(1024, 1448, TDeviceType::dtScreen, 0),
                                   want = plain.Pages(0)->RenderToBitmap(1024, 1448, TDeviceType::dtScreen, 0);
  EXPECT_TRUE(again->AsQImage() == want->AsQImage());
  EXPECT_FALSE(again->AsQImage() == shown->AsQImage());
}

} // namespace
