// Four-corner transform: the projective map, identity corners, a moved corner, the outside
// of the quadrilateral, margins and XML.

#include "effecttestkit.h"

#include "effects/transformeffect.h"

#include "platform/core/rowpool.h"

#include <cstring>
#include <random>

namespace {

// Paints every visible pixel with a colour that encodes its place: red = x, green = y.
class TPatternEffect : public TdtpEffect {
public:
  void Apply(TBitmap32 &B, TDeviceContext &) override {
    for (int y = 0; y < B.Height(); ++y)
      for (int x = 0; x < B.Width(); ++x)
        if (B.Pixel(x, y).A()) B.Pixel(x, y) = TColor32::FromChannels(uint8_t(x), uint8_t(y), 128);
  }
};

// Adds Margin millimetres on every side and paints nothing, as a blur's margins do.
class TMarginEffect : public TdtpEffect {
public:
  explicit TMarginEffect(float Margin) : FMargin(Margin) {}
  void AdjustMargins(float &Left, float &Top, float &Right, float &Bottom) const override {
    Left += FMargin, Top += FMargin, Right += FMargin, Bottom += FMargin;
  }
  void Apply(TBitmap32 &, TDeviceContext &) override {}

private:
  float FMargin;
};

TEST(ProjectiveMap, MapsTheCornersAndInvertsRandomPoints) {
  std::mt19937 gen(11);
  std::uniform_real_distribution<float> jitter(-20, 20);
  for (int n = 0; n < 200; ++n) {
    const TFloatPoint q[4] = {{0 + jitter(gen), 0 + jitter(gen)},
                              {100 + jitter(gen), 0 + jitter(gen)},
                              {100 + jitter(gen), 80 + jitter(gen)},
                              {0 + jitter(gen), 80 + jitter(gen)}};
    TdtpProjectiveMap m;
    ASSERT_TRUE(m.SetQuad(q));
    const double corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int i = 0; i < 4; ++i) {
      TFloatPoint p = m.Forward(corners[i][0], corners[i][1]);
      EXPECT_NEAR(p.X, q[i].X, 1e-3);
      EXPECT_NEAR(p.Y, q[i].Y, 1e-3);
    }
    const double u = std::uniform_real_distribution<double>(0, 1)(gen);
    const double v = std::uniform_real_distribution<double>(0, 1)(gen);
    TFloatPoint p = m.Forward(u, v);
    double bu, bv;
    ASSERT_TRUE(m.Inverse(p.X, p.Y, bu, bv));
    EXPECT_NEAR(bu, u, 1e-4);
    EXPECT_NEAR(bv, v, 1e-4);
  }
  TdtpProjectiveMap flat;
  const TFloatPoint line[4] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}};
  EXPECT_FALSE(flat.SetQuad(line));
}

class TransformEffectTest : public BoxEffectTest {
protected:
  void SetUp() override {
    BoxEffectTest::SetUp();
    Shape->SetTransStyle(TdtpTransStyleType::tmSkewMode);
    Add(std::make_unique<TPatternEffect>());
  }
  TdtpTransformEffect *AddTransform() { return Add(std::make_unique<TdtpTransformEffect>()); }
};

TEST_F(TransformEffectTest, CornersAtTheBoxGiveThePictureItself) {
  const TBitmap32 before = RenderCache(3);
  AddTransform();
  const TBitmap32 &after = RenderCache(3);
  ASSERT_EQ(after.Width(), before.Width());
  ASSERT_EQ(after.Height(), before.Height());
  for (int y = 0; y < after.Height(); ++y)
    for (int x = 0; x < after.Width(); ++x)
      ASSERT_TRUE(NearColor(after.Pixel(x, y), before.Pixel(x, y), 1)) << x << "," << y;
}

// Every corner moved right moves the picture right by as much, and margins of an effect before
// the transform shift nothing: each shape point lands where the cache shows that point.
// Parameters: the other effect's margin and the corners' shift, in millimetres.
class TransformPlacementTest : public TransformEffectTest,
                               public ::testing::WithParamInterface<std::pair<float, float>> {};

TEST_P(TransformPlacementTest, ThePictureFollowsTheCornersWhateverTheMargins) {
  const float k = 3, margin = GetParam().first, moved = GetParam().second;
  if (margin > 0) Add(std::make_unique<TMarginEffect>(margin));
  const TBitmap32 before = RenderCache(k);
  AddTransform();
  const float corners[4][2] = {{0, 0}, {10, 0}, {0, 10}, {10, 10}};
  for (int i = 0; i < 4; ++i)
    Shape->SetSkewPoints(i, TFloatPoint{corners[i][0] + moved, corners[i][1]});
  const TBitmap32 &after = RenderCache(k);
  const int left = int(margin * k), top = left, shift = int(moved * k), side = int(10 * k);
  ASSERT_EQ(after.Height(), before.Height());
  ASSERT_EQ(after.Width(), before.Width() + shift);
  // The box's picture (red and green: its pixel in the cache before) now starts at the
  // shifted left edge; what lies left of it is empty.
  for (int y = top + 1; y < top + side - 1; ++y) {
    for (int x = left + 1; x < left + side - 1; ++x)
      ASSERT_TRUE(NearColor(after.Pixel(x + shift, y), before.Pixel(x, y), 2)) << x << "," << y;
    if (shift > 0) {
      ASSERT_EQ(after.Pixel(left + shift / 2, y).A(), 0) << y;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(MarginsAndShifts, TransformPlacementTest,
                         ::testing::Values(std::pair{0.0f, 5.0f}, std::pair{3.0f, 0.0f}, std::pair{3.0f, 5.0f}));

TEST_F(TransformEffectTest, AMovedCornerWidensAndStretchesTheTopEdge) {
  AddTransform();
  const float k = 3;
  const TBitmap32 plain = RenderCache(k);
  const int plainWidth = plain.Width();
  Shape->SetSkewPoints(1, TFloatPoint{20, 0}); // top-right 10 mm further right
  EXPECT_FLOAT_EQ(Shape->CurbRight(), 10);
  EXPECT_FLOAT_EQ(Shape->CurbLeft(), 0);
  const TBitmap32 &c = RenderCache(k);
  EXPECT_EQ(c.Width(), plainWidth + int(10 * k));
  // The top row now spans 20 mm; the bottom row still 10 mm.
  auto span = [&](int y) {
    int n = 0;
    for (int x = 0; x < c.Width(); ++x)
      n += c.Pixel(x, y).A() > 128;
    return n;
  };
  EXPECT_NEAR(span(0), 20 * k, 2);
  EXPECT_NEAR(span(c.Height() - 1), 10 * k, 2);
  // The far end of the top edge shows the picture's top-right pixel (red = its column).
  const TColor32 far = c.Pixel(int(20 * k) - 2, 0);
  EXPECT_GT(far.R(), 25);
  // Outside the quadrilateral: white with alpha 0.
  EXPECT_EQ(c.Pixel(c.Width() - 1, c.Height() - 1), TColor32(0x00FFFFFFu));
}

TEST_F(TransformEffectTest, OneWorkerAndManyGiveTheSameResult) {
  AddTransform();
  Shape->SetSkewPoints(1, TFloatPoint{14, -3});
  Shape->SetSkewPoints(2, TFloatPoint{-2, 12});
  const int workers = TRowPool::Instance().WorkerCount();
  TRowPool::Instance().SetWorkerCount(1);
  const TBitmap32 one = RenderCache(3);
  TRowPool::Instance().SetWorkerCount(4);
  const TBitmap32 &many = RenderCache(3);
  TRowPool::Instance().SetWorkerCount(workers);
  ASSERT_EQ(one.Width(), many.Width());
  ASSERT_EQ(one.Height(), many.Height());
  EXPECT_EQ(std::memcmp(one.Bits(), many.Bits(), one.CellCount() * 4), 0);
}

TEST_F(TransformEffectTest, AShapeNeverInSkewModeIsLeftAlone) {
  auto plain = std::make_unique<TTestBoxShape>();
  plain->SetBounds(20, 20, 5, 5);
  TTestBoxShape *p = plain.get();
  Root.AddShape(std::move(plain));
  p->AddEffect(std::make_unique<TdtpTransformEffect>());
  EXPECT_FLOAT_EQ(p->CurbRight(), 0);
  p->InvalidateCache();
  TBitmap32 b(80, 80);
  TDeviceContext dc = ScreenContext(2);
  Root.Render(b, TFloatRect{0, 0, 40, 40}, dc);
  ASSERT_NE(p->CacheBitmap(), nullptr);
  EXPECT_EQ(p->CacheBitmap()->Pixel(5, 5), TColor32(0xFFFF0000u)) << "all skew points at the origin: no quadrilateral";
}

TEST_F(TransformEffectTest, CornersBeyondTheTopLeftGrowThoseMargins) {
  AddTransform();
  Shape->SetSkewPoints(0, TFloatPoint{-4, -2});
  EXPECT_FLOAT_EQ(Shape->CurbLeft(), 4);
  EXPECT_FLOAT_EQ(Shape->CurbTop(), 2);
  EXPECT_FLOAT_EQ(Shape->CurbRight(), 0);
  const TBitmap32 &c = RenderCache(2);
  EXPECT_EQ(c.Width(), 28);
  EXPECT_EQ(c.Height(), 24);
  // P0 lands at the result's top-left, the untouched corners where the box has them.
  EXPECT_GT(c.Pixel(1, 1).A(), 0);
  EXPECT_EQ(c.Pixel(c.Width() - 1, 0).A(), 0) << "top-right of the extent is outside";
  EXPECT_GT(c.Pixel(c.Width() - 1, 5).A(), 0) << "P1 at (10, 0) mm is 2 mm below the top";
  EXPECT_GT(c.Pixel(c.Width() - 1, c.Height() - 1).A(), 0);
}

TEST_F(TransformEffectTest, HiddenRegistrationAndOnlyFrameworkValues) {
  ASSERT_TRUE(IsRegistered("TdtpTransformEffect", false, "none", 101));
  TdtpTransformEffect *t = AddTransform();
  EXPECT_EQ(t->Category(), QStringLiteral("none"));
  EXPECT_EQ(t->Order(), 101);
  auto doc = SaveEffect(*t);
  EXPECT_EQ(ChildNames(*doc->Root()),
            (QStringList{QStringLiteral("ClassName"), QStringLiteral("Enabled"), QStringLiteral("Source")}));
  // Without a shape nothing happens.
  TdtpTransformEffect loose;
  TBitmap32 b(3, 3);
  b.Clear(clWhite32);
  TDeviceContext dc = ScreenContext(2);
  loose.Apply(b, dc);
  EXPECT_EQ(b.Width(), 3);
  EXPECT_EQ(b.Pixel(1, 1), clWhite32);
}

} // namespace
