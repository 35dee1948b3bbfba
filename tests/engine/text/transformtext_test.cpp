#include "engine/storage/xmlfactory.h"
#include "engine/text/transformtext.h"
#include "platform/core/numeric.h"
#include "platform/xml/nativexml.h"
#include "platform/xml/xmlnode.h"
#include "tests/engine/shapetestkit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {
class TFontDocument : public TTestDocument {
public:
  TFontDocument() {
    Fonts.GlyphContext().RegisterFontFile(
        QStringLiteral("/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf"));
  }
  TdtpFontManager *GetFontManager() override { return &Fonts; }
  TdtpFontManager Fonts;
};

const QString Sans = QStringLiteral("Liberation Sans");
constexpr double Pi = std::numbers::pi;

struct P2 {
  double X, Y;
};
P2 Mm(TFixedPoint P) { return P2{P.X / 65536.0, P.Y / 65536.0}; }

// The centre and radius of the circle through three points.
void CircleThrough(P2 A, P2 B, P2 C, P2 &Centre, double &Radius) {
  const double d = 2 * (A.X * (B.Y - C.Y) + B.X * (C.Y - A.Y) + C.X * (A.Y - B.Y));
  const double a2 = A.X * A.X + A.Y * A.Y, b2 = B.X * B.X + B.Y * B.Y, c2 = C.X * C.X + C.Y * C.Y;
  Centre = P2{(a2 * (B.Y - C.Y) + b2 * (C.Y - A.Y) + c2 * (A.Y - B.Y)) / d,
              (a2 * (C.X - B.X) + b2 * (A.X - C.X) + c2 * (B.X - A.X)) / d};
  Radius = std::hypot(A.X - Centre.X, A.Y - Centre.Y);
}

// Angle difference folded into (-pi, pi].
double Fold(double A) { return std::remainder(A, 2 * Pi); }

// All points of a polygon, polyline after polyline.
std::vector<TFixedPoint> Flat(const TPolygon32Ex &Polygon) {
  std::vector<TFixedPoint> all;
  for (const auto &line : Polygon.Points)
    all.insert(all.end(), line.begin(), line.end());
  return all;
}

// The shape's text rendered straight, as its build does before bending.
struct TStraight {
  TPolygon32Ex Polygon;
  TdtpGlyphPlacementList Placements;
  double Ascent = 0, Width = 0, Height = 0;
};
TStraight RenderStraight(TdtpTransFormText &T) {
  TStraight s;
  TdtpFontRenderer r(T.Font());
  r.Size = T.GetFontHeight();
  r.TightEnds = true;
  r.EdgeStep = T.SubdivideEdges() ? 1.0 : 0.0;
  r.Placements = &s.Placements;
  s.Ascent = r.GetAscent();
  r.RenderText(T.Text(), s.Polygon, 0, s.Ascent, 1);
  r.MeasureText(T.Text(), s.Width, s.Height);
  return s;
}

class TransformTextTest : public ::testing::Test {
protected:
  void SetUp() override {
    RegisterShapeBaseClasses();
    RegisterEffectShapeClasses();
    RegisterTextShapeClasses();
    RegisterTransformTextClasses();
    Root = std::make_unique<TdtpShape>();
    Root->SetDocument(&Doc);
  }
  template <class T> T *Add(const QString &Text, float Height = 10) {
    auto shape = std::make_unique<T>();
    T *raw = shape.get();
    Root->AddShape(std::move(shape));
    raw->SetFontName(Sans);
    raw->SetFontHeight(Height);
    raw->SetText(Text);
    return raw;
  }
  // The fitted polygon starts at (0, 0) and the shape takes its bounds, but never less
  // height than a line.
  static void ExpectFitted(TdtpTransFormText &T) {
    int64_t minX = INT64_MAX, minY = INT64_MAX, maxX = INT64_MIN, maxY = INT64_MIN;
    for (TFixedPoint p : Flat(T.GlyphPolygon())) {
      minX = std::min<int64_t>(minX, p.X), maxX = std::max<int64_t>(maxX, p.X);
      minY = std::min<int64_t>(minY, p.Y), maxY = std::max<int64_t>(maxY, p.Y);
    }
    EXPECT_EQ(minX, 0);
    EXPECT_EQ(minY, 0);
    EXPECT_NEAR(T.DocWidth(), (maxX - minX) / 65536.0, 1e-4);
    const double line = T.Font()->GetLineSpacing(T.GetFontHeight());
    EXPECT_NEAR(T.DocHeight(), std::max((maxY - minY) / 65536.0, line), 1e-4);
    EXPECT_NEAR(T.TextWidth(), T.DocWidth(), 1e-4);
  }

  TFontDocument Doc;
  std::unique_ptr<TdtpShape> Root;
};
} // namespace

TEST(FixedTransformTest, ComposesAndMapsInFixedPoint) {
  TFixedTransform t;
  EXPECT_EQ(t.Transform(TFixedPoint{123456, -98765}), (TFixedPoint{123456, -98765}));
  // A quarter turn about (10, 20) mm takes a point 1 mm to the right of it to 1 mm above it.
  t.Rotate(10 << 16, 20 << 16, Pi / 2);
  EXPECT_EQ(t.Transform(TFixedPoint{11 << 16, 20 << 16}), (TFixedPoint{10 << 16, 19 << 16}));
  t.Translate(FixedOne, -FixedOne); // applied after the turn
  EXPECT_EQ(t.Transform(TFixedPoint{11 << 16, 20 << 16}), (TFixedPoint{11 << 16, 18 << 16}));
  // Products shift right, so halves of one unit round down.
  t.Reset();
  t.M[0][0] = FixedOne / 2;
  EXPECT_EQ(t.Transform(TFixedPoint{-1, 0}).X, -1);
  EXPECT_EQ(t.Transform(TFixedPoint{3, 0}).X, 1);
}

TEST_F(TransformTextTest, DefaultsRegistryAndXml) {
  auto *c = Add<TdtpCurvedText>(QStringLiteral("Juni"));
  EXPECT_EQ(c->TransformMethod(), 1);
  EXPECT_TRUE(c->SubdivideEdges());
  EXPECT_FLOAT_EQ(c->CurveAngle(), 0);
  auto *w = Add<TdtpWavyText>(QStringLiteral("Mai"));
  EXPECT_EQ(w->TransformMethod(), 0);
  EXPECT_TRUE(w->SubdivideEdges());
  EXPECT_TRUE(w->FitToBentBounds());
  EXPECT_EQ(w->WaveX().WaveLength(), 0);
  EXPECT_EQ(w->WaveY().Amplitude(), 0);
  EXPECT_EQ(&ShapeRegistryLookup(QStringLiteral("TdtpCurvedText")), &TdtpCurvedText::StaticClass());
  EXPECT_EQ(&ShapeRegistryLookup(QStringLiteral("TdtpWavyText")), &TdtpWavyText::StaticClass());
  EXPECT_EQ(&ShapeRegistryLookup(QStringLiteral("TdtpTransFormText")), &TdtpShape::StaticClass());

  c->SetCurveAngle(-35.5f);
  c->SetTransformMethod(0);
  w->WaveX().SetWaveLength(20);
  w->WaveX().SetAmplitude(2);
  w->WaveY().SetWaveShift(1.5f);
  for (TdtpTransFormText *s : {static_cast<TdtpTransFormText *>(c), static_cast<TdtpTransFormText *>(w)}) {
    const QByteArray first = SaveText(*s);
    std::unique_ptr<TdtpShape> copy = LoadShape(first);
    ASSERT_EQ(&copy->GetClass(), &s->GetClass());
    Root->AddShape(std::move(copy));
    auto *u = static_cast<TdtpTransFormText *>(Root->GetShapes(Root->GetShapeCount() - 1));
    EXPECT_EQ(SaveText(*u), first);
    EXPECT_EQ(u->TransformMethod(), s->TransformMethod());
    EXPECT_NEAR(u->DocWidth(), s->DocWidth(), 1e-5);
    EXPECT_NEAR(u->DocHeight(), s->DocHeight(), 1e-5);
  }
  auto *cu = static_cast<TdtpCurvedText *>(Root->GetShapes(2));
  EXPECT_FLOAT_EQ(cu->CurveAngle(), -35.5f);
  EXPECT_TRUE(cu->SubdivideEdges());
  auto *wu = static_cast<TdtpWavyText *>(Root->GetShapes(3));
  EXPECT_FLOAT_EQ(wu->WaveX().WaveLength(), 20);
  EXPECT_FLOAT_EQ(wu->WaveX().Amplitude(), 2);
  EXPECT_FLOAT_EQ(wu->WaveY().WaveShift(), 1.5f);
  // The waves follow the text's values, "WaveX" before "WaveY".
  auto xml = CreateXmlDocument(QStringLiteral("Shape"));
  w->SaveToXml(xml->Root());
  std::vector<QString> names = ElementNames(*xml->Root());
  auto at = [&](const char *n) {
    return std::find(names.begin(), names.end(), QString::fromLatin1(n)) - names.begin();
  };
  EXPECT_EQ(at("WaveX") + 1, at("WaveY"));

  // Missing values: TransformMethod 0 (edges split), CurveAngle kept, waves untouched.
  auto bare = CreateXmlDocument(QStringLiteral("Shape"));
  bare->Root()->WriteString(QStringLiteral("Text"), QStringLiteral("x"));
  auto *b = Add<TdtpCurvedText>(QString());
  b->SetCurveAngle(12);
  b->LoadFromXml(bare->Root());
  EXPECT_EQ(b->TransformMethod(), 0);
  EXPECT_TRUE(b->SubdivideEdges());
  EXPECT_FLOAT_EQ(b->CurveAngle(), 12);
  auto *bw = Add<TdtpWavyText>(QString());
  bw->WaveY().SetAmplitude(3);
  bw->LoadFromXml(bare->Root());
  EXPECT_FLOAT_EQ(bw->WaveY().Amplitude(), 3);
}

TEST_F(TransformTextTest, SettersRecordUndoAndReplayByName) {
  auto *c = Add<TdtpCurvedText>(QStringLiteral("Oktober"));
  auto *w = Add<TdtpWavyText>(QStringLiteral("Oktober"));
  const float straightWidth = c->DocWidth(), straightHeight = c->DocHeight();
  Doc.Undos.clear();
  Doc.BeginUndo();
  c->SetCurveAngle(45);
  c->SetTransformMethod(0);
  Doc.EndUndo();
  EXPECT_TRUE(c->SubdivideEdges());
  EXPECT_GT(c->DocHeight(), straightHeight + 1); // the arch rises at its middle
  ASSERT_EQ(Doc.Undos.size(), 2u);
  // The waves relayout but record nothing.
  const float wavyHeight = w->DocHeight();
  w->WaveX().SetWaveLength(15);
  w->WaveX().SetAmplitude(3);
  EXPECT_GT(w->DocHeight(), wavyHeight + 1);
  EXPECT_EQ(Doc.Undos.size(), 2u);

  Doc.Undo(*Root);
  EXPECT_FLOAT_EQ(c->CurveAngle(), 0);
  EXPECT_EQ(c->TransformMethod(), 1);
  EXPECT_FALSE(c->SubdivideEdges()); // back to glyph by glyph: no edge splitting
  EXPECT_FALSE(c->FitToBentBounds());
  EXPECT_NEAR(c->DocWidth(), straightWidth, 1e-4);
  Doc.Redo(*Root);
  EXPECT_FLOAT_EQ(c->CurveAngle(), 45);
  EXPECT_EQ(c->TransformMethod(), 0);

  c->SetPropertyByName(QStringLiteral("curveangle"), QStringLiteral("-12.5"));
  c->SetPropertyByName(QStringLiteral("TRANSFORMMETHOD"), QStringLiteral("1"));
  c->SetPropertyByName(QStringLiteral("FontHeight"), QStringLiteral("8"));
  EXPECT_FLOAT_EQ(c->CurveAngle(), -12.5f);
  EXPECT_EQ(c->TransformMethod(), 1);
  EXPECT_FLOAT_EQ(c->GetFontHeight(), 8);
  // Values that are no number change nothing.
  c->SetCurveAngle(NAN);
  c->SetCurveAngle(INFINITY);
  EXPECT_FLOAT_EQ(c->CurveAngle(), -12.5f);
}

// Point by point, the baseline follows a circle: its radius is R plus the distance of the
// baseline from the line's bottom (arch) or top (valley), and the angle a point turns through
// is its distance along the text over R, so the text's width covers 2 x CurveAngle degrees.
TEST_F(TransformTextTest, PointByPointBaselineLiesOnTheArc) {
  for (float angle : {30.0f, -30.0f, 180.0f, 400.0f}) {
    SCOPED_TRACE(angle);
    auto *c = Add<TdtpCurvedText>(QStringLiteral("HIHIHIHI HIHI"));
    c->SetTransformMethod(0);
    TStraight s = RenderStraight(*c);
    c->SetCurveAngle(angle);
    ExpectFitted(*c);
    const std::vector<TFixedPoint> bent = Flat(c->GlyphPolygon()), straight = Flat(s.Polygon);
    ASSERT_EQ(bent.size(), straight.size());
    const TFixed baseline = Round(s.Ascent * 65536);
    std::vector<size_t> onBase;
    for (size_t i = 0; i < straight.size(); ++i)
      if (straight[i].Y == baseline) onBase.push_back(i);
    ASSERT_GT(onBase.size(), 20u);
    const double radius = 180 * s.Width / (2 * Pi * std::fabs(angle));
    const double expected = angle > 0 ? radius + s.Height - s.Ascent : radius + s.Ascent;
    // The first, a middle and the last baseline point fix the circle; 400 degrees wrap, so
    // the circle is taken through points less than a half turn apart.
    const size_t i0 = onBase.front(), i1 = onBase[onBase.size() / 5], i2 = onBase[2 * onBase.size() / 5];
    P2 centre;
    double r;
    CircleThrough(Mm(bent[i0]), Mm(bent[i1]), Mm(bent[i2]), centre, r);
    EXPECT_NEAR(r, expected, 2e-3);
    const double a0 = std::atan2(Mm(bent[i0]).Y - centre.Y, Mm(bent[i0]).X - centre.X);
    for (size_t i : onBase) {
      const P2 b = Mm(bent[i]);
      EXPECT_NEAR(std::hypot(b.X - centre.X, b.Y - centre.Y), expected, 2e-3);
      // Screen y grows downwards: the arch turns clockwise along the text, the valley against it.
      const double turned = std::atan2(b.Y - centre.Y, b.X - centre.X) - a0;
      const double along = (straight[i].X - straight[i0].X) / 65536.0 / radius;
      EXPECT_NEAR(Fold(turned - (angle > 0 ? along : -along)), 0, 1e-4);
    }
    // An arch lies above its centre, a valley below it.
    if (std::fabs(angle) < 90) {
      EXPECT_EQ(centre.Y > c->DocHeight(), angle > 0);
    }
  }
}

// The bend as plainly written, with the circle's centre at the origin, then moved to (0, 0).
std::vector<TFixedPoint> PlainBend(const TStraight &S, double A, bool PointByPoint) {
  const TFixed W = Round(S.Width * 65536), H = Round(S.Height * 65536);
  const double R = 180 * (W / 65536.0) / (2 * Pi * A);
  TPolygon32Ex poly = S.Polygon;
  if (PointByPoint) {
    const double r0 = std::fabs(R);
    poly.Offset(-(W / 2), A > 0 ? -H : 0);
    for (auto &line : poly.Points)
      for (TFixedPoint &p : line) {
        const double x = p.X / 65536.0, y = p.Y / 65536.0, theta = -x / r0;
        const double r = A > 0 ? r0 - y : y + r0;
        p = TFixedPoint{-Round(std::sin(theta) * r * 65536),
                        A > 0 ? -Round(std::cos(theta) * r * 65536) : Round(std::cos(theta) * r * 65536)};
      }
  } else {
    const TFixed cy = Round(H * (A > 0 ? 0.7 : 0.3));
    for (const TdtpGlyphPlacement &g : S.Placements) {
      const TFixed cx = (g.PenX + g.InkRightX) / 2;
      const double theta = -(cx - W / 2) / 65536.0 / R;
      const TFixed px = -Round(std::sin(theta) * R * 65536), py = -Round(std::cos(theta) * R * 65536);
      TFixedTransform t;
      t.Rotate(cx, cy, theta);
      t.Translate(px - cx, py - cy);
      for (int i = g.FirstPolyline; i < g.FirstPolyline + g.PolylineCount; ++i)
        for (TFixedPoint &p : poly.Points[size_t(i)])
          p = t.Transform(p);
    }
  }
  std::vector<TFixedPoint> all = Flat(poly);
  TFixed minX = INT32_MAX, minY = INT32_MAX;
  for (TFixedPoint p : all)
    minX = std::min(minX, p.X), minY = std::min(minY, p.Y);
  for (TFixedPoint &p : all)
    p = TFixedPoint{p.X - minX, p.Y - minY};
  return all;
}

// The bend keeps its circle's centre near the text (so that huge radii fit the fixed-point
// range); the fitted result is the plain one to within a unit of rounding.
TEST_F(TransformTextTest, BendMatchesThePlainFormulas) {
  for (float angle : {30.0f, -30.0f, 180.0f, -75.0f}) {
    for (uint8_t method : {0, 1}) {
      SCOPED_TRACE(testing::Message() << angle << " " << int(method));
      auto *c = Add<TdtpCurvedText>(QStringLiteral("Geburtstag"));
      c->SetTransformMethod(method);
      c->SetCurveAngle(angle);
      const std::vector<TFixedPoint> want = PlainBend(RenderStraight(*c), angle, method == 0);
      const std::vector<TFixedPoint> got = Flat(c->GlyphPolygon());
      ASSERT_EQ(got.size(), want.size());
      int worst = 0;
      for (size_t i = 0; i < got.size(); ++i)
        worst = std::max({worst, std::abs(got[i].X - want[i].X), std::abs(got[i].Y - want[i].Y)});
      EXPECT_LE(worst, 2);
    }
  }
}

// Glyph by glyph, each letter is turned whole about a pivot at 0.7 (arch) or 0.3 (valley) of
// the line height above its middle, and the pivots lie on the circle of radius R.
TEST_F(TransformTextTest, GlyphByGlyphTurnsUndistortedLetters) {
  for (float angle : {40.0f, -40.0f}) {
    SCOPED_TRACE(angle);
    auto *c = Add<TdtpCurvedText>(QStringLiteral("Kalender"));
    c->SetCurveAngle(angle);
    ExpectFitted(*c);
    TStraight s = RenderStraight(*c);
    ASSERT_EQ(c->Placements().size(), 8u);
    const TFixed W = Round(s.Width * 65536), H = Round(s.Height * 65536);
    const double radius = 180 * s.Width / (2 * Pi * angle);
    const double cy = Round(H * (angle > 0 ? 0.7 : 0.3)) / 65536.0;
    std::vector<P2> pivots;
    for (const TdtpGlyphPlacement &g : s.Placements) {
      const double cx = ((int64_t(g.PenX) + g.InkRightX) / 2) / 65536.0;
      const double theta = -(cx - (W / 2) / 65536.0) / radius;
      const auto &src = s.Polygon.Points[size_t(g.FirstPolyline)];
      const auto &dst = c->GlyphPolygon().Points[size_t(g.FirstPolyline)];
      ASSERT_EQ(src.size(), dst.size());
      const P2 p0 = Mm(src[0]), b0 = Mm(dst[0]);
      for (size_t k = 1; k < src.size(); ++k) {
        const P2 p = Mm(src[k]), b = Mm(dst[k]);
        // Distances inside the letter are kept; the letter is turned by theta.
        EXPECT_NEAR(std::hypot(b.X - b0.X, b.Y - b0.Y), std::hypot(p.X - p0.X, p.Y - p0.Y), 1e-3);
        if (std::hypot(p.X - p0.X, p.Y - p0.Y) > 1) {
          const double turn = std::atan2(p.Y - p0.Y, p.X - p0.X) - std::atan2(b.Y - b0.Y, b.X - b0.X);
          EXPECT_NEAR(Fold(turn - theta), 0, 1e-3);
        }
      }
      // Where the pivot went: b0 minus the turned offset of p0 from the pivot.
      const double dx = p0.X - cx, dy = p0.Y - cy, co = std::cos(theta), si = std::sin(theta);
      pivots.push_back(P2{b0.X - (co * dx + si * dy), b0.Y - (-si * dx + co * dy)});
    }
    P2 centre;
    double r;
    CircleThrough(pivots.front(), pivots[pivots.size() / 2], pivots.back(), centre, r);
    EXPECT_NEAR(r, std::fabs(radius), 2e-3);
    for (const P2 &p : pivots)
      EXPECT_NEAR(std::hypot(p.X - centre.X, p.Y - centre.Y), r, 2e-3);
  }
}

// Straight (angle 0) the polygon is the rendered text and the shape keeps the straight
// extent; an empty text has the extent of "W" whatever the angle.
TEST_F(TransformTextTest, StraightAndEmptyExtents) {
  auto *c = Add<TdtpCurvedText>(QStringLiteral("Woche"));
  c->SetCurveAngle(25);
  c->SetCurveAngle(0);
  EXPECT_FALSE(c->FitToBentBounds());
  TStraight s = RenderStraight(*c);
  EXPECT_EQ(c->GlyphPolygon().Points, s.Polygon.Points);
  EXPECT_NEAR(c->DocWidth(), s.Width, 1e-5);
  EXPECT_NEAR(c->DocHeight(), s.Height, 1e-5);
  EXPECT_EQ(c->GetLineHeight(), c->GetSpans(0)->Height);
  // Carets: the pen of every glyph, and the ink's right end after the last one.
  c->UpdateCharPositions();
  ASSERT_EQ(c->CharPositions.size(), 6u);
  for (size_t i = 0; i < 5; ++i)
    EXPECT_FLOAT_EQ(c->CharPositions[i].X, float(s.Placements[i].PenX / 65536.0));
  EXPECT_FLOAT_EQ(c->CharPositions[5].X, float(s.Placements[4].InkRightX / 65536.0));

  TdtpFontRenderer r(c->Font());
  r.Size = 10;
  r.TightEnds = true;
  double wW, hW;
  r.MeasureText(QStringLiteral("W"), wW, hW);
  for (float angle : {0.0f, 30.0f}) {
    for (uint8_t method : {0, 1}) {
      auto *e = Add<TdtpCurvedText>(QString());
      e->SetTransformMethod(method);
      e->SetCurveAngle(angle);
      EXPECT_TRUE(Flat(e->GlyphPolygon()).empty());
      EXPECT_NEAR(e->DocWidth(), wW, 1e-5);
      EXPECT_NEAR(e->DocHeight(), hW, 1e-5);
    }
  }
}

TEST_F(TransformTextTest, DegenerateInputsStayBounded) {
  // Huge curvature: a tiny circle; the bent text stays within the circle's reach.
  for (uint8_t method : {0, 1}) {
    SCOPED_TRACE(int(method));
    auto *c = Add<TdtpCurvedText>(QStringLiteral("Dezember"));
    c->SetTransformMethod(method);
    const double h = c->DocHeight();
    double letter = 0;
    for (const TdtpGlyphPlacement &g : c->Placements())
      letter = std::max(letter, (g.InkRightX - g.PenX) / 65536.0);
    c->SetCurveAngle(1e6f);
    ExpectFitted(*c);
    EXPECT_LT(c->DocWidth(), 2 * (h + letter));
    EXPECT_LT(c->DocHeight(), 2 * (h + letter));
    // A tiny angle: a radius far beyond the fixed-point range, and the text stays straight.
    TStraight s = RenderStraight(*c);
    c->SetCurveAngle(1e-5f);
    ExpectFitted(*c);
    int64_t minX = INT64_MAX, maxX = INT64_MIN, minY = INT64_MAX, maxY = INT64_MIN;
    for (TFixedPoint p : Flat(s.Polygon)) {
      minX = std::min<int64_t>(minX, p.X), maxX = std::max<int64_t>(maxX, p.X);
      minY = std::min<int64_t>(minY, p.Y), maxY = std::max<int64_t>(maxY, p.Y);
    }
    EXPECT_NEAR(c->DocWidth(), (maxX - minX) / 65536.0, 1e-3);
    EXPECT_NEAR(c->DocHeight(), std::max((maxY - minY) / 65536.0, s.Height), 1e-3);
  }
  // A zero font height gives no polygon and a zero extent (no radius at all).
  auto *z = Add<TdtpCurvedText>(QStringLiteral("Mo"), 0);
  z->SetCurveAngle(90);
  EXPECT_TRUE(Flat(z->GlyphPolygon()).empty());
  EXPECT_EQ(z->DocWidth(), 0);
  // Without a document there is no font: nothing is built.
  TdtpCurvedText loose;
  loose.SetText(QStringLiteral("Di"));
  loose.SetCurveAngle(20);
  loose.BuildTextPolygon();
  EXPECT_EQ(loose.TextWidth(), 0);
  // Huge amplitudes saturate instead of wrapping.
  auto *wv = Add<TdtpWavyText>(QStringLiteral("Fr"));
  wv->WaveX().SetWaveLength(1e-3f);
  wv->WaveX().SetAmplitude(1e9f);
  wv->WaveX().SetAmplitude(NAN);
  EXPECT_FLOAT_EQ(wv->WaveX().Amplitude(), 1e9f);
  for (TFixedPoint p : Flat(wv->GlyphPolygon()))
    EXPECT_GE(p.Y, 0);
}

// A wave of 20 mm and 2 mm moves every point by -2 sin(2 pi / 20 (x + shift)) mm across the
// text's direction; idle waves leave the text straight (only moved to the origin).
TEST_F(TransformTextTest, WavesDisplaceByTheirSine) {
  struct Row {
    float Length, Shift, Amplitude;
    bool AlongX; // WaveX (y moves along x) or WaveY (x moves along y)
  };
  for (const Row &row : {Row{20, 5, 2, true}, Row{8, -1, 0.5f, false}, Row{0, 0, 2, true}, Row{20, 0, 0, false}}) {
    SCOPED_TRACE(row.Length);
    auto *w = Add<TdtpWavyText>(QStringLiteral("Sommerferien"));
    TWaveTransform &wave = row.AlongX ? w->WaveX() : w->WaveY();
    wave.SetWaveLength(row.Length);
    wave.SetWaveShift(row.Shift);
    wave.SetAmplitude(row.Amplitude);
    ExpectFitted(*w);
    TStraight s = RenderStraight(*w);
    const std::vector<TFixedPoint> bent = Flat(w->GlyphPolygon()), straight = Flat(s.Polygon);
    ASSERT_EQ(bent.size(), straight.size());
    const bool active = row.Length > 0 && row.Amplitude != 0;
    // Apart from the wave, every point moves by the same offset (the fit to the origin).
    double movedOffset = 0, keptOffset = 0, worst = 0, largest = 0;
    for (size_t i = 0; i < bent.size(); ++i) {
      const P2 b = Mm(bent[i]), p = Mm(straight[i]);
      const double along = row.AlongX ? p.X : p.Y;
      const double want = active ? -row.Amplitude * std::sin(2 * Pi / row.Length * (along + row.Shift)) : 0;
      const double moved = row.AlongX ? b.Y - p.Y : b.X - p.X, kept = row.AlongX ? b.X - p.X : b.Y - p.Y;
      if (i == 0) movedOffset = moved - want, keptOffset = kept;
      worst = std::max({worst, std::fabs(moved - want - movedOffset), std::fabs(kept - keptOffset)});
      largest = std::max(largest, std::fabs(want));
    }
    EXPECT_LT(worst, 1e-4);
    EXPECT_LE(largest, row.Amplitude + 1e-9);
    if (active && row.AlongX) {
      EXPECT_GT(largest, row.Amplitude * 0.95); // the text spans a period
    }
  }
}

namespace {
// Rows and columns holding ink, and the ink's centroid.
struct TInk {
  double Cx = 0, Cy = 0;
  int Count = 0;
};
TInk InkOf(const TBitmap32 &B) {
  TInk ink;
  for (int y = 0; y < B.Height(); ++y)
    for (int x = 0; x < B.Width(); ++x)
      if (B.Pixel(x, y).A() > 128) ink.Cx += x, ink.Cy += y, ++ink.Count;
  if (ink.Count) ink.Cx /= ink.Count, ink.Cy /= ink.Count;
  return ink;
}
// The mean topmost ink row over columns [X0, X1).
double TopOfInk(const TBitmap32 &B, int X0, int X1) {
  double sum = 0;
  int n = 0;
  for (int x = X0; x < X1; ++x)
    for (int y = 0; y < B.Height(); ++y)
      if (B.Pixel(x, y).A() > 128) {
        sum += y, ++n;
        break;
      }
  return n ? sum / n : -1;
}
} // namespace

// Painted, an arch is high in the middle and a valley at its ends; mirroring and flipping
// reflect the picture.
TEST_F(TransformTextTest, PaintsTheBentPolygon) {
  for (float angle : {50.0f, -50.0f}) {
    SCOPED_TRACE(angle);
    auto *c = Add<TdtpCurvedText>(QStringLiteral("IIIIIIIIIIII"), 12);
    c->SetCurveAngle(angle);
    c->SetFontColor(TColor::FromRGB(0, 128, 0));
    const int w = int(std::lround(c->DocWidth() * 8)), h = int(std::lround(c->DocHeight() * 8));
    auto plain = c->RenderToBitmap(w, h, TDeviceType::dtTransparent, 0);
    ASSERT_TRUE(plain);
    const TInk ink = InkOf(*plain);
    ASSERT_GT(ink.Count, 2000);
    const double ends = (TopOfInk(*plain, 0, w / 8) + TopOfInk(*plain, w - w / 8, w)) / 2;
    const double middle = TopOfInk(*plain, w / 2 - w / 16, w / 2 + w / 16);
    if (angle > 0) {
      EXPECT_LT(middle + 30, ends);
    } else {
      EXPECT_GT(middle, ends + 30);
    }

    c->SetText(QStringLiteral("Fjord"));
    const int w2 = int(std::lround(c->DocWidth() * 8)), h2 = int(std::lround(c->DocHeight() * 8));
    const TInk straight = InkOf(*c->RenderToBitmap(w2, h2, TDeviceType::dtTransparent, 0));
    c->SetMirrored(true);
    const TInk mirrored = InkOf(*c->RenderToBitmap(w2, h2, TDeviceType::dtTransparent, 0));
    EXPECT_NEAR(mirrored.Cx, w2 - 1 - straight.Cx, 1.0);
    EXPECT_NEAR(mirrored.Cy, straight.Cy, 1.0);
    c->SetMirrored(false);
    c->SetFlipped(true);
    const TInk flipped = InkOf(*c->RenderToBitmap(w2, h2, TDeviceType::dtTransparent, 0));
    EXPECT_NEAR(flipped.Cy, h2 - 1 - straight.Cy, 1.0);
    EXPECT_NEAR(flipped.Cx, straight.Cx, 1.0);
    EXPECT_NEAR(flipped.Count, straight.Count, straight.Count * 0.03);
  }
}
