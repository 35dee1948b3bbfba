// Polygon shapes: point generators, property undo, filing and golden renders.

#include "tests/engine/shapetestkit.h"

#include "engine/document/document.h"
#include "engine/shapes/effect.h"
#include "engine/shapes/polygonpoints.h"
#include "engine/shapes/polygonshape.h"
#include "engine/storage/xmlfactory.h"
#include "platform/core/numeric.h"
#include "platform/xml/nativexml.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <numbers>

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

void ExpectPoint(TFloatPoint P, float X, float Y, float Tolerance = 1e-4f) {
  EXPECT_NEAR(P.X, X, Tolerance);
  EXPECT_NEAR(P.Y, Y, Tolerance);
}

size_t PointCount(const TArrayOfArrayOfFloatPoint &Lines) {
  size_t n = 0;
  for (const auto &l : Lines)
    n += l.size();
  return n;
}

// The n of QuarterArcPoints for a size.
int ArcSegments(double Size) {
  std::vector<TFloatPoint> p;
  return QuarterArcPoints(p, Size);
}

TFloatMatrix ScaleMatrix(double S, double Dx = 0, double Dy = 0) { return MakeMatrix(S, 0, 0, S, Dx, Dy); }

// ---------------------------------------------------------------------------------------
// Point helpers

TEST(PolygonPoints, QuarterArcCounts) {
  const struct {
    double Size;
    int N;
  } rows[] = {
      {0.3, 1},  // L = 0.47
      {2, 3},    // L = 3.14
      {100, 16}, // L = 157.08
      {0, 1},    // nothing to draw
      {-7, 1},   // negative sizes draw as small as possible
      {1.5, 2},  // L = 2.36
      {4, 3},    // L = 6.28
      {60, 19},  // L = 94.2: ceil(L / 5)
      {1e12, MaxQuarterArcSegments},
      {double(kInf), MaxQuarterArcSegments},
      {double(kNaN), 1},
  };
  for (const auto &r : rows) {
    std::vector<TFloatPoint> p;
    int n = QuarterArcPoints(p, r.Size);
    EXPECT_EQ(n, r.N) << r.Size;
    ASSERT_EQ(p.size(), size_t(n) + 1);
    EXPECT_EQ(p.front(), (TFloatPoint{1, 0}));
    EXPECT_EQ(p.back(), (TFloatPoint{0, 1}));
    for (int i = 1; i < n; ++i) {
      EXPECT_NEAR(std::hypot(p[size_t(i)].X, p[size_t(i)].Y), 1.0, 1e-6);
      EXPECT_LT(p[size_t(i)].X, p[size_t(i) - 1].X); // walks from (1, 0) to (0, 1)
    }
  }
  // Size 0.3 gives exactly the two end points.
  std::vector<TFloatPoint> p;
  QuarterArcPoints(p, 0.3);
  EXPECT_EQ(p, (std::vector<TFloatPoint>{{1, 0}, {0, 1}}));
}

TEST(PolygonPoints, RectangleAndRoundRect) {
  TArrayOfArrayOfFloatPoint lines;
  AppendRectanglePoints(lines, 1, 2, 10, 5);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], (TArrayOfFloatPoint{{1, 2}, {1, 7}, {11, 7}, {11, 2}}));

  // Radii 4 x 2 at scale 1: QuarterArcPoints(4) has n = 2, so 3 points per corner.
  TArrayOfArrayOfFloatPoint rr(1);
  AppendRoundRectPoints(rr, 10, 20, 40, 30, 4, 2, 1);
  const int n = ArcSegments(4);
  ASSERT_EQ(rr[0].size(), 4 * size_t(n + 1));
  const auto &l = rr[0];
  const size_t c = size_t(n) + 1;
  ExpectPoint(l[0], 10, 22);         // top-left from (x, y + ry)
  ExpectPoint(l[c - 1], 14, 20);     // ... to (x + rx, y)
  ExpectPoint(l[c], 46, 20);         // top-right from (x + w - rx, y)
  ExpectPoint(l[2 * c - 1], 50, 22); // ... to (x + w, y + ry)
  ExpectPoint(l[2 * c], 50, 48);     // bottom-right from (x + w, y + h - ry)
  ExpectPoint(l[3 * c - 1], 46, 50); // ... to (x + w - rx, y + h)
  ExpectPoint(l[3 * c], 14, 50);     // bottom-left from (x + rx, y + h)
  ExpectPoint(l[4 * c - 1], 10, 48); // ... to (x, y + h - ry)
  // The outline is symmetric about both centre lines of the box.
  for (size_t i = 0; i < c; ++i) {
    ExpectPoint(l[2 * c - 1 - i], 60 - l[i].X, l[i].Y);
    ExpectPoint(l[4 * c - 1 - i], l[i].X, 70 - l[i].Y);
  }
  // The point count follows the larger radius times the scale.
  TArrayOfArrayOfFloatPoint big(1);
  AppendRoundRectPoints(big, 0, 0, 40, 30, 2, 4, 25);
  EXPECT_EQ(big[0].size(), 4 * size_t(ArcSegments(100) + 1));
}

TEST(PolygonPoints, PolylinesToPolygon32) {
  const TArrayOfArrayOfFloatPoint lines = {{{0, 0}, {1.5f, 2}}, {}, {{-1, 0.25f}}};
  auto p = PolylinesToPolygon32(lines, ScaleMatrix(2, 10, -1), false);
  ASSERT_EQ(p->Points.size(), 3u);
  EXPECT_EQ(p->FillMode, 0);
  EXPECT_FALSE(p->Closed);
  EXPECT_EQ(p->Points[0], (TArrayOfFixedPoint{{10 * 65536, -65536}, {13 * 65536, 3 * 65536}}));
  EXPECT_TRUE(p->Points[1].empty());
  EXPECT_EQ(p->Points[2], (TArrayOfFixedPoint{{8 * 65536, -32768}}));
  // Points beyond the fixed-point range saturate instead of wrapping.
  auto far = PolylinesToPolygon32({{{1e6f, -1e6f}, {kNaN, 0}}}, IdentityMatrix, true);
  EXPECT_EQ(far->Points[0][0], (TFixedPoint{INT32_MAX, INT32_MIN}));
  EXPECT_EQ(far->Points[0][1], (TFixedPoint{0, 0}));
  EXPECT_TRUE(far->Closed);
  // No polyline still gives the polygon's one empty line.
  EXPECT_EQ(PolylinesToPolygon32({}, IdentityMatrix, true)->Points.size(), 1u);
}

// ---------------------------------------------------------------------------------------
// Point operations of the base

TEST(PolygonShape, PointOperations) {
  TdtpPolygonShape s;
  EXPECT_TRUE(s.IsEmpty());
  EXPECT_EQ(s.GetPointsBounds(), (TFloatRect{0, 0, 0, 0}));
  s.AddPointXY(2, 3);
  s.AddPoint(TFloatPoint{6, 5});
  s.NewPolyline();
  EXPECT_FALSE(s.IsEmpty());
  s.AddPointXY(4, 11);
  ASSERT_EQ(s.Polylines().size(), 2u);
  EXPECT_EQ(s.GetPointsBounds(), (TFloatRect{2, 3, 6, 11}));

  s.FitPointsToRect(TFloatRect{10, 20, 18, 36}); // 4 x 8 bounds to 8 x 16
  EXPECT_EQ(s.Polylines()[0], (TArrayOfFloatPoint{{10, 20}, {18, 24}}));
  EXPECT_EQ(s.Polylines()[1], (TArrayOfFloatPoint{{14, 36}}));
  s.FitPointsToRect(TFloatRect{0, 0, 0, 5}); // empty rectangle: moved only
  EXPECT_EQ(s.GetPointsBounds(), (TFloatRect{0, 0, 8, 16}));

  s.OffsetPoints(1, -1);
  s.ScalePoints(0.5f, 2);
  EXPECT_EQ(s.GetPointsBounds(), (TFloatRect{0.5f, -2, 4.5f, 30}));

  // A turn by 90 degrees about (1, 1) takes (2, 1) to (1, 2); -270 is the same turn.
  TdtpPolygonShape r;
  r.AddPointXY(2, 1);
  r.AddPointXY(1, 1);
  r.RotatePoints(1, 1, 90);
  ExpectPoint(r.Polylines()[0][0], 1, 2);
  ExpectPoint(r.Polylines()[0][1], 1, 1);
  r.RotatePoints(1, 1, -270);
  ExpectPoint(r.Polylines()[0][0], 0, 1);
  r.ClearPoints();
  EXPECT_TRUE(r.IsEmpty());
  EXPECT_EQ(r.Polylines().size(), 1u);
}

TEST(PolygonShape, StartValues) {
  TdtpPolygonShape s;
  EXPECT_EQ(s.DocWidth(), 40);
  EXPECT_EQ(s.DocHeight(), 30);
  EXPECT_TRUE(s.IsClosed() && s.UseFill() && s.UseOutline());
  EXPECT_FALSE(s.UseStipple() || s.StorePoints() || s.PolygonDirty());
  EXPECT_EQ(s.OutlineWidth(), 0.5f);
  EXPECT_EQ(s.FillAlpha(), 255);
  EXPECT_EQ(s.FillColor(), TColor(0xFF0000));
  EXPECT_EQ(s.OutlineColor(), TColor(0));
  EXPECT_EQ(s.StippleSize(), 2.0f);
  EXPECT_EQ(s.RenderPolygon().FillMode, 0);
  EXPECT_EQ(s.InsertCursor(), -3);
  EXPECT_EQ(TdtpEllipseShape().InsertCursor(), -36);
  EXPECT_EQ(TdtpStarShape().InsertCursor(), -35);
  TdtpRoundRectShape rr;
  EXPECT_EQ(rr.CornerWidth(), 10);
  EXPECT_EQ(rr.CornerHeight(), 7.5f);
  EXPECT_FALSE(rr.CornerPropertiesArePercentage());
  TdtpStarShape star;
  EXPECT_EQ(star.StarOuter(), 2);
  EXPECT_EQ(star.StarInner(), 50);
  EXPECT_EQ(star.StarRamiona(), 5);
  EXPECT_EQ(star.InnerHandlePoint(), (TFloatPoint{1, 1}));
}

// ---------------------------------------------------------------------------------------
// Generators

TEST(PolygonGenerators, RectangleTriangleEllipse) {
  TdtpRectangleShape rect;
  rect.BuildPolygon();
  EXPECT_EQ(rect.Polylines(), (TArrayOfArrayOfFloatPoint{{{0, 0}, {0, 30}, {40, 30}, {40, 0}}}));
  TdtpTriangleShape tri;
  tri.BuildPolygon();
  EXPECT_EQ(tri.Polylines(), (TArrayOfArrayOfFloatPoint{{{0, 30}, {40, 30}, {20, 0}}}));

  TdtpEllipseShape e;
  e.BuildPolygon();
  const int n = ArcSegments(40 * 2 * std::numbers::pi);
  EXPECT_EQ(n, 40);
  const auto &l = e.Polylines()[0];
  ASSERT_EQ(l.size(), 4 * size_t(n));
  const size_t q = size_t(n);
  ExpectPoint(l[0], 40, 15);
  ExpectPoint(l[q], 20, 30);
  ExpectPoint(l[2 * q], 0, 15);
  ExpectPoint(l[3 * q], 20, 0);
  for (size_t i = 0; i < l.size(); ++i) {
    const float dx = (l[i].X - 20) / 20, dy = (l[i].Y - 15) / 15;
    EXPECT_NEAR(dx * dx + dy * dy, 1, 1e-5) << i;
    // Point-symmetric about the centre, and mirrored about the vertical centre line.
    ExpectPoint(l[(i + 2 * q) % l.size()], 40 - l[i].X, 30 - l[i].Y);
    ExpectPoint(l[(2 * q - i + l.size()) % l.size()], 40 - l[i].X, l[i].Y);
  }
  // The outline runs clockwise on the screen (y down): first down the right side.
  EXPECT_GT(l[1].Y, l[0].Y);
}

TEST(PolygonGenerators, PointCountsFollowTheDrawnSize) {
  const struct {
    double Scale;
    size_t Ellipse, RoundRect;
  } rows[] = {
      {1, 4 * 40, 4 * size_t(ArcSegments(10) + 1)},
      {10, 4 * size_t(ArcSegments(10 * 40 * 2 * std::numbers::pi)), 4 * size_t(ArcSegments(100) + 1)},
      {0.001, 4 * 1, 4 * 2},
      // A huge render scale (a degenerate transform or an absurd resolution) is capped.
      {1e9, 4 * size_t(MaxQuarterArcSegments), 4 * size_t(MaxQuarterArcSegments + 1)},
  };
  for (const auto &r : rows) {
    TdtpEllipseShape e;
    TdtpRoundRectShape rr;
    e.SetTransformMatrix(ScaleMatrix(r.Scale));
    rr.SetTransformMatrix(ScaleMatrix(r.Scale));
    EXPECT_FLOAT_EQ(e.GetRenderScale(), float(r.Scale));
    e.BuildPolygon();
    rr.BuildPolygon();
    EXPECT_EQ(PointCount(e.Polylines()), r.Ellipse) << r.Scale;
    EXPECT_EQ(PointCount(rr.Polylines()), r.RoundRect) << r.Scale;
  }
}

TEST(PolygonGenerators, RoundRectRadii) {
  const struct {
    float W, H, Cw, Ch;
    float Rx, Ry;
  } rows[] = {
      {40, 30, 10, 7.5f, 10, 7.5f}, // start values
      {40, 30, 30, 30, 20, 15},     // limited to half the box
      {40, 30, 0, 0, 0, 0},
      {40, 30, -5, 3, 0, 3}, // a negative corner draws square
  };
  for (const auto &r : rows) {
    TdtpRoundRectShape s;
    s.SetSize(r.W, r.H);
    s.SetCornerWidth(r.Cw);
    s.SetCornerHeight(r.Ch);
    EXPECT_EQ(s.CornerRadiusX(), r.Rx);
    EXPECT_EQ(s.CornerRadiusY(), r.Ry);
    s.BuildPolygon();
    const auto &l = s.Polylines()[0];
    ExpectPoint(l.front(), 0, r.Ry);
    const size_t c = l.size() / 4;
    ExpectPoint(l[c - 1], r.Rx, 0);
    const TFloatRect b = s.GetPointsBounds();
    EXPECT_EQ(b, (TFloatRect{0, 0, r.W, r.H}));
  }
}

TEST(PolygonGenerators, Star) {
  TdtpStarShape s;
  s.BuildPolygon();
  const auto &l = s.Polylines()[0];
  ASSERT_EQ(l.size(), 10u);
  // Inner radius W / 4 at the even indexes, outer radius W / 2 at the odd ones.
  for (size_t i = 0; i < l.size(); ++i)
    EXPECT_NEAR(std::hypot(l[i].X - 20, l[i].Y - 15), i % 2 ? 20 : 10, 1e-4) << i;
  ExpectPoint(l[3], 20, -5); // the outer point of arm 2 points straight up
  ExpectPoint(l[8], 20, 25); // the inner point of arm N lies straight below the centre
  EXPECT_EQ(s.InnerHandlePoint(), l[8]);
  for (size_t i = 0; i < l.size(); ++i) // mirrored about the vertical centre line
    ExpectPoint(l[(16 - i) % 10], 40 - l[i].X, l[i].Y);

  const struct {
    float Arms;
    size_t Points;
  } arms[] = {{5.5f, 12}, {4.5f, 8}, {3, 6}, {0.4f, 0}, {1e9f, 2 * size_t(MaxStarArms)}};
  for (const auto &a : arms) {
    TdtpStarShape t;
    t.SetStarRamiona(a.Arms);
    t.BuildPolygon();
    EXPECT_EQ(PointCount(t.Polylines()), a.Points) << a.Arms;
  }
}

TEST(PolygonGenerators, BadParametersAndSizes) {
  // A star with a parameter that is not positive keeps its previous points.
  TdtpStarShape star;
  star.BuildPolygon();
  const TArrayOfArrayOfFloatPoint before = star.Polylines();
  const TFloatPoint handle = star.InnerHandlePoint();
  star.SetStarInner(0);
  star.BuildPolygon();
  star.SetStarInner(50);
  star.SetStarOuter(-1);
  star.UpdatePolygon();
  EXPECT_EQ(star.Polylines(), before);
  EXPECT_EQ(star.InnerHandlePoint(), handle);
  // Non-finite values are refused by the setters.
  star.SetStarOuter(kInf);
  star.SetStarRamiona(kNaN);
  EXPECT_EQ(star.StarOuter(), -1);
  EXPECT_EQ(star.StarRamiona(), 5);

  // A box that is not finite gives no points, never a huge or NaN outline.
  std::unique_ptr<TdtpPolygonShape> shapes[] = {
      std::make_unique<TdtpEllipseShape>(), std::make_unique<TdtpRectangleShape>(),
      std::make_unique<TdtpTriangleShape>(), std::make_unique<TdtpRoundRectShape>(), std::make_unique<TdtpStarShape>()};
  for (auto &s : shapes) {
    s->SetSize(kInf, 30);
    s->BuildPolygon();
    EXPECT_TRUE(s->IsEmpty()) << s->ClassName().toStdString();
    s->SetSize(40, kNaN);
    s->BuildPolygon();
    EXPECT_TRUE(s->IsEmpty()) << s->ClassName().toStdString();
  }
}

TEST(PolygonGenerators, MarginsCoverThePointsAndOutline) {
  // The default star sticks 5 mm out of the top of its box and 1.18 mm out of the bottom;
  // the outline adds max(width, 0.5).
  TdtpStarShape star; // a new shape has its margins already
  EXPECT_NEAR(star.CurbTop(), 5.5, 1e-4);
  EXPECT_NEAR(star.CurbBottom(), 15 + 20 * std::cos(std::numbers::pi / 5) - 30 + 0.5, 1e-4);
  star.SetUseOutline(false);
  EXPECT_NEAR(star.CurbTop(), 5, 1e-4);

  TdtpRectangleShape rect;
  rect.SetOutlineWidth(3); // stored margins 1.5, widened to the outline's 3
  EXPECT_EQ(rect.StoredCurbLeft(), 1.5f);
  EXPECT_NEAR(rect.CurbLeft(), 3, 1e-6);
  EXPECT_NEAR(rect.CurbBottom(), 3, 1e-6);
  rect.SetOutlineWidth(0.1f);
  EXPECT_EQ(rect.StoredCurbLeft(), 0.1f);
  EXPECT_NEAR(rect.CurbRight(), 0.5, 1e-6);
  // The same width again still sets the stored margins.
  rect.SetCurbs(7, 7, 7, 7);
  rect.SetOutlineWidth(0.1f);
  EXPECT_EQ(rect.StoredCurbTop(), 0.1f);
}

TEST(PolygonGenerators, StoredPointsScaleWithTheBox) {
  TdtpPolygonShape s;
  s.SetStorePoints(true);
  s.AddPointXY(10, 5);
  s.AddPointXY(40, 30);
  s.SetSize(80, 30);
  EXPECT_EQ(s.Polylines()[0], (TArrayOfFloatPoint{{20, 5}, {80, 30}}));
  s.SetSize(40, 15);
  EXPECT_EQ(s.Polylines()[0], (TArrayOfFloatPoint{{10, 2.5f}, {40, 15}}));
  // A generated shape is built again instead; a stored-points shape keeps its points when
  // regenerating.
  s.UpdatePolygon();
  EXPECT_EQ(s.Polylines()[0].size(), 2u);
  // No scaling from or to an empty box.
  s.SetSize(0, 15);
  s.SetSize(40, 15);
  EXPECT_EQ(s.Polylines()[0], (TArrayOfFloatPoint{{10, 2.5f}, {40, 15}}));
}

// A rectangle with stored points that stays in in-place editing until the document ends it:
// while edited, a new box builds its points anew; otherwise the stored points scale.
TEST(PolygonGenerators, StoredPointsOfAShapeEditedInPlaceAreBuiltForTheNewBox) {
  RegisterPageClasses();
  struct TEditedRectangle : TdtpRectangleShape {
    void BeginEdit() override {}
  };
  TdtpDocument Doc;
  auto Owned = std::make_unique<TEditedRectangle>();
  TEditedRectangle &S = *Owned;
  S.SetBounds(10, 10, 40, 20);
  Doc.AddShape(std::move(Owned));
  S.SetStorePoints(true);
  S.ClearPoints();
  S.AddPointXY(0, 0);
  S.AddPointXY(40, 20);
  S.SetSize(80, 40);
  EXPECT_EQ(S.Polylines()[0], (TArrayOfFloatPoint{{0, 0}, {80, 40}})) << "scaled outside editing";
  Doc.BeginShapeEdit(&S);
  ASSERT_TRUE(S.IsEditing());
  S.SetSize(60, 30);
  ASSERT_EQ(S.Polylines().size(), 1u);
  EXPECT_EQ(S.Polylines()[0].size(), 4u) << "the rectangle's own points";
  EXPECT_EQ(S.GetPointsBounds().Right, 60);
  EXPECT_EQ(S.GetPointsBounds().Bottom, 30);
  Doc.EndShapeEdit(true);
  S.SetSize(30, 15);
  EXPECT_EQ(S.GetPointsBounds().Right, 30);
  EXPECT_EQ(S.GetPointsBounds().Bottom, 15);
  EXPECT_EQ(S.Polylines()[0].size(), 4u) << "scaled again once the edit ended";
}

// ---------------------------------------------------------------------------------------
// Setters, undo and handles

class PolygonUndoTest : public ::testing::Test {
protected:
  void SetUp() override { RegisterTestShapeClasses(); }

  template <class T> T &Attach(std::unique_ptr<T> Shape) {
    T &s = *Shape;
    s.SetDocument(&Doc);
    FShape = std::move(Shape);
    return s;
  }

  TTestDocument Doc;
  std::unique_ptr<TdtpShape> FShape;
};

TEST_F(PolygonUndoTest, SettersRecordAndUndo) {
  using TPolygonSetter = std::function<void(TdtpStarShape &)>;
  using TPolygonGetter = std::function<QString(const TdtpStarShape &)>;
  const struct {
    const char *Name;
    const char *Old;
    TPolygonSetter Set;
    TPolygonGetter Get;
    const char *New;
  } rows[] = {
      {"FillAlpha", "255", [](auto &s) { s.SetFillAlpha(100); }, [](auto &s) { return QString::number(s.FillAlpha()); },
       "100"},
      {"FillColor", "16711680", [](auto &s) { s.SetFillColor(TColor(0x123456)); },
       [](auto &s) { return QString::number(s.FillColor().Value); }, "1193046"},
      {"OutlineColor", "0", [](auto &s) { s.SetOutlineColor(TColor(0xFFFFFFFF)); },
       [](auto &s) { return QString::number(s.OutlineColor().Value); }, "4294967295"},
      {"OutlineWidth", "0.5", [](auto &s) { s.SetOutlineWidth(1.25f); },
       [](auto &s) { return FloatToText(s.OutlineWidth()); }, "1.25"},
      {"IsClosed", "True", [](auto &s) { s.SetIsClosed(false); }, [](auto &s) { return BoolToText(s.IsClosed()); },
       "False"},
      {"UseFill", "True", [](auto &s) { s.SetUseFill(false); }, [](auto &s) { return BoolToText(s.UseFill()); },
       "False"},
      {"UseOutline", "True", [](auto &s) { s.SetUseOutline(false); },
       [](auto &s) { return BoolToText(s.UseOutline()); }, "False"},
      {"StarOuter", "2", [](auto &s) { s.SetStarOuter(3); }, [](auto &s) { return FloatToText(s.StarOuter()); }, "3"},
      {"StarInner", "50", [](auto &s) { s.SetStarInner(20.5f); }, [](auto &s) { return FloatToText(s.StarInner()); },
       "20.5"},
      {"StarRamiona", "5", [](auto &s) { s.SetStarRamiona(7); }, [](auto &s) { return FloatToText(s.StarRamiona()); },
       "7"},
  };
  for (const auto &r : rows) {
    Doc.Undos.clear();
    Doc.Redos.clear();
    TdtpStarShape &s = Attach(std::make_unique<TdtpStarShape>());
    const int changes = Doc.ShapeChanges;
    r.Set(s);
    ASSERT_EQ(Doc.Undos.size(), 1u) << r.Name;
    EXPECT_EQ(Doc.Undos[0]->Kind, ckProperty);
    EXPECT_EQ(Doc.Undos[0]->ShapeID, s.ShapeID());
    EXPECT_EQ(Doc.Undos[0]->Name, QString::fromLatin1(r.Name));
    EXPECT_EQ(Doc.Undos[0]->Value, QString::fromLatin1(r.Old));
    EXPECT_EQ(Doc.ShapeChanges, changes + 1) << r.Name;
    EXPECT_EQ(r.Get(s), QString::fromLatin1(r.New));
    // The same value again records and notifies nothing.
    r.Set(s);
    EXPECT_EQ(Doc.Undos.size(), 1u) << r.Name;
    EXPECT_EQ(Doc.ShapeChanges, changes + 1) << r.Name;
    Doc.Undo(s);
    EXPECT_EQ(r.Get(s), QString::fromLatin1(r.Old)) << r.Name;
    ASSERT_EQ(Doc.Redos.size(), 1u);
    Doc.Redo(s);
    EXPECT_EQ(r.Get(s), QString::fromLatin1(r.New)) << r.Name;
    EXPECT_EQ(Doc.Undos.size(), 1u);
  }
}

TEST_F(PolygonUndoTest, UnrecordedSettersAndPropertyNames) {
  TdtpRoundRectShape &s = Attach(std::make_unique<TdtpRoundRectShape>());
  s.SetUseStipple(true);
  s.SetStippleSize(0);
  EXPECT_TRUE(s.UseStipple());
  EXPECT_EQ(s.StippleSize(), 0);
  EXPECT_TRUE(Doc.Undos.empty());
  // Replayed names compare without regard to case; booleans take "T" and "Y".
  s.SetPropertyByName(QStringLiteral("isclosed"), QStringLiteral("no"));
  s.SetPropertyByName(QStringLiteral("USESTIPPLE"), QStringLiteral("false"));
  s.SetPropertyByName(QStringLiteral("UseFill"), QStringLiteral("yes"));
  s.SetPropertyByName(QStringLiteral("cornerwidth"), QStringLiteral("3.5"));
  s.SetPropertyByName(QStringLiteral("CornerHeight"), QStringLiteral("2"));
  s.SetPropertyByName(QStringLiteral("fillcolor"), QStringLiteral("-16777216"));
  s.SetPropertyByName(QStringLiteral("DocWidth"), QStringLiteral("50"));
  EXPECT_FALSE(s.IsClosed());
  EXPECT_FALSE(s.UseStipple());
  EXPECT_TRUE(s.UseFill());
  EXPECT_EQ(s.CornerWidth(), 3.5f);
  EXPECT_EQ(s.CornerHeight(), 2);
  EXPECT_EQ(s.FillColor(), TColor(0xFF000000));
  EXPECT_EQ(s.DocWidth(), 50);
  EXPECT_THROW(s.SetPropertyByName(QStringLiteral("OutlineWidth"), QStringLiteral("wide")), EConvertError);
  // FillAlpha keeps to a byte.
  s.SetFillAlpha(300);
  EXPECT_EQ(s.FillAlpha(), 255);
  s.SetFillAlpha(-3);
  EXPECT_EQ(s.FillAlpha(), 0);
}

TEST_F(PolygonUndoTest, CornerHandleDrag) {
  TdtpRoundRectShape &s = Attach(std::make_unique<TdtpRoundRectShape>());
  EXPECT_EQ(s.CornerHandlePosition(), (TFloatPoint{10, 7.5f}));
  EXPECT_EQ(s.CornerHandle(), -1);
  s.DragCornerHandle(TFloatPoint{12, 4});
  EXPECT_EQ(s.CornerHandlePosition(), (TFloatPoint{12, 4}));
  ASSERT_EQ(Doc.Undos.size(), 2u);
  EXPECT_FALSE(Doc.Undos[0]->ContinuesGroup);
  EXPECT_TRUE(Doc.Undos[1]->ContinuesGroup); // one undo step
  // Positions outside the box change nothing.
  for (TFloatPoint p : {TFloatPoint{-0.1f, 4}, TFloatPoint{41, 4}, TFloatPoint{12, 30.5f}, TFloatPoint{kNaN, 1}})
    s.DragCornerHandle(p);
  EXPECT_EQ(Doc.Undos.size(), 2u);
  s.DragCornerHandle(TFloatPoint{40, 30}); // the far corner is still inside
  EXPECT_EQ(s.CornerHandlePosition(), (TFloatPoint{40, 30}));
  Doc.Undo(s);
  EXPECT_EQ(s.CornerHandlePosition(), (TFloatPoint{12, 4}));
  Doc.Undo(s);
  EXPECT_EQ(s.CornerHandlePosition(), (TFloatPoint{10, 7.5f}));
}

TEST_F(PolygonUndoTest, InnerHandleDrag) {
  TdtpStarShape &s = Attach(std::make_unique<TdtpStarShape>());
  // H = 30: v = (y - 15) x 100 / 15.
  const struct { float Y, Inner; } rows[] = {{18, 80}, {27, 20}, {15.1f, 20}, {30, 20}, {0, 20}, {22.5f, 50}};
  for (const auto &r : rows) {
    s.DragInnerHandle(TFloatPoint{20, r.Y});
    EXPECT_NEAR(s.StarInner(), r.Inner, 1e-4) << r.Y;
  }
  s.BuildPolygon();
  ExpectPoint(s.InnerHandlePoint(), 20, 25);
  EXPECT_EQ(Doc.Undos.size(), 3u);
  // A flat star has no handle range.
  s.SetSize(40, 0);
  s.DragInnerHandle(TFloatPoint{20, 5});
  EXPECT_EQ(s.StarInner(), 50);
}

// ---------------------------------------------------------------------------------------
// Filing

std::unique_ptr<TNativeXml> LoadShapeNode(const QByteArray &Bytes) {
  auto doc = CreateXmlDocument(QString());
  doc->ReadFromString(Bytes);
  return doc;
}

class PolygonFilingTest : public ::testing::Test {
protected:
  void SetUp() override {
    RegisterShapeBaseClasses();
    RegisterEffectShapeClasses();
    RegisterPolygonShapeClasses();
  }
};

TEST_F(PolygonFilingTest, RegistryOrder) {
  const char *names[] = {"TdtpPolygonShape",  "TdtpEllipseShape",   "TdtpRectangleShape",
                         "TdtpTriangleShape", "TdtpRoundRectShape", "TdtpStarShape"};
  std::vector<QString> registered;
  for (const auto &h : ShapeRegistry())
    registered.push_back(h.ClassName);
  auto it = std::find(registered.begin(), registered.end(), QStringLiteral("TdtpPolygonShape"));
  ASSERT_NE(it, registered.end());
  for (const char *n : names) {
    ASSERT_NE(it, registered.end());
    EXPECT_EQ(*it++, QString::fromLatin1(n));
    auto made = ShapeRegistryLookup(QString::fromLatin1(n)).Create();
    EXPECT_EQ(made->ClassName(), QString::fromLatin1(n));
    EXPECT_TRUE(made->InheritsFrom(TdtpPolygonShape::StaticClass()));
  }
}

TEST_F(PolygonFilingTest, ValueElementsInOrder) {
  TdtpRoundRectShape s;
  auto doc = CreateXmlDocument(QStringLiteral("shape"));
  s.SaveToXml(doc->Root());
  std::vector<QString> names = ElementNames(*doc->Root());
  const std::vector<QString> tail = {QStringLiteral("OutlineWidth"),
                                     QStringLiteral("FillAlpha"),
                                     QStringLiteral("FillColor"),
                                     QStringLiteral("OutlineColor"),
                                     QStringLiteral("UseFill"),
                                     QStringLiteral("UseOutline"),
                                     QStringLiteral("UseStipple"),
                                     QStringLiteral("StippleSize"),
                                     QStringLiteral("IsClosed"),
                                     QStringLiteral("StorePoints"),
                                     QStringLiteral("CornerWidth"),
                                     QStringLiteral("CornerHeight"),
                                     QStringLiteral("CornerPropertiesArePercentage")};
  ASSERT_GE(names.size(), tail.size());
  EXPECT_EQ(std::vector<QString>(names.end() - tail.size(), names.end()), tail);
  const TXmlNode &root = *doc->Root();
  EXPECT_EQ(root.ReadString(u"FillColor"), QStringLiteral("$00FF0000"));
  EXPECT_EQ(root.ReadString(u"OutlineColor"), QStringLiteral("$00000000"));
  EXPECT_EQ(root.ReadString(u"UseStipple"), QStringLiteral("false"));
  EXPECT_EQ(root.ReadString(u"StippleSize"), QStringLiteral("2"));
  EXPECT_EQ(root.ReadString(u"CornerHeight"), QStringLiteral("7.5"));
  // Generated points are never written.
  EXPECT_EQ(root.NodeByName(u"Polygon"), nullptr);
}

TEST_F(PolygonFilingTest, RoundTripTextAndBinary) {
  std::vector<std::unique_ptr<TdtpPolygonShape>> shapes;
  {
    auto e = std::make_unique<TdtpEllipseShape>();
    e->SetBounds(3.5f, -2, 61, 17.25f);
    e->SetFillColor(TColor(0x80FF7F));
    e->SetFillAlpha(77);
    e->SetOutlineWidth(1.75f);
    e->SetUseStipple(true);
    e->SetStippleSize(1);
    shapes.push_back(std::move(e));
    auto rr = std::make_unique<TdtpRoundRectShape>();
    rr->SetCornerWidth(3.25f);
    rr->SetCornerHeight(12);
    rr->SetUseOutline(false);
    shapes.push_back(std::move(rr));
    auto star = std::make_unique<TdtpStarShape>();
    star->SetStarOuter(2.5f);
    star->SetStarInner(33.3f);
    star->SetStarRamiona(7);
    star->SetDocAngle(30);
    shapes.push_back(std::move(star));
    auto free = std::make_unique<TdtpPolygonShape>();
    free->SetStorePoints(true);
    free->AddPointXY(1.5f, 2);
    free->AddPointXY(30.125f, 0.001f);
    free->NewPolyline();
    free->NewPolyline();
    free->AddPointXY(-4, 28);
    free->SetIsClosed(false);
    free->SetOutlineColor(TColor(0x00C0FFEE));
    shapes.push_back(std::move(free));
    shapes.push_back(std::make_unique<TdtpRectangleShape>());
    shapes.push_back(std::make_unique<TdtpTriangleShape>());
  }
  for (auto &s : shapes) {
    const std::string cls = s->ClassName().toStdString();
    const QByteArray text = SaveText(*s), binary = SaveBinary(*s);
    for (const QByteArray &bytes : {text, binary}) {
      std::unique_ptr<TdtpShape> back = LoadShape(bytes);
      ASSERT_EQ(back->ClassName(), s->ClassName());
      auto &p = static_cast<TdtpPolygonShape &>(*back);
      EXPECT_EQ(SaveText(p), text) << cls;
      EXPECT_EQ(SaveBinary(p), binary) << cls;
      EXPECT_EQ(p.FillAlpha(), s->FillAlpha());
      EXPECT_EQ(p.FillColor(), s->FillColor());
      EXPECT_EQ(p.OutlineColor(), s->OutlineColor());
      EXPECT_EQ(p.OutlineWidth(), s->OutlineWidth());
      EXPECT_EQ(p.UseFill(), s->UseFill());
      EXPECT_EQ(p.UseOutline(), s->UseOutline());
      EXPECT_EQ(p.UseStipple(), s->UseStipple());
      EXPECT_EQ(p.StippleSize(), s->StippleSize());
      EXPECT_EQ(p.IsClosed(), s->IsClosed());
      EXPECT_EQ(p.StorePoints(), s->StorePoints());
      // Generated shapes come back with their points built.
      s->BuildPolygon();
      EXPECT_EQ(p.Polylines(), s->Polylines()) << cls;
    }
  }
  auto &free = *shapes[3];
  EXPECT_EQ(free.Polylines().size(), 3u);
  EXPECT_TRUE(free.Polylines()[1].empty());
}

TEST_F(PolygonFilingTest, ReadDefaultsAndBadValues) {
  // Everything missing: the read defaults, not the constructor's values.
  auto minimal = [](const QString &Class, const QString &Extra) {
    return (QStringLiteral("<shape><ClassName>%1</ClassName>%2</shape>").arg(Class, Extra)).toUtf8();
  };
  auto star = LoadShape(minimal(QStringLiteral("TdtpStarShape"), QString()));
  auto &s = static_cast<TdtpStarShape &>(*star);
  EXPECT_EQ(s.OutlineWidth(), 0);
  EXPECT_EQ(s.FillAlpha(), 0);
  EXPECT_EQ(s.FillColor(), TColor(0));
  EXPECT_FALSE(s.UseFill() || s.UseOutline() || s.UseStipple() || s.StorePoints());
  EXPECT_EQ(s.StippleSize(), 2);
  EXPECT_TRUE(s.IsClosed());
  EXPECT_EQ(s.StarOuter(), 0);

  // A percentage corner: 10 % of a 40 mm width.
  auto rr = LoadShape(minimal(QStringLiteral("TdtpRoundRectShape"),
                              QStringLiteral("<DocWidth>40</DocWidth><DocHeight>30</DocHeight>"
                                             "<CornerWidth>10</CornerWidth><CornerHeight>50</CornerHeight>"
                                             "<CornerPropertiesArePercentage>true</CornerPropertiesArePercentage>")));
  auto &r = static_cast<TdtpRoundRectShape &>(*rr);
  EXPECT_TRUE(r.CornerPropertiesArePercentage());
  EXPECT_FLOAT_EQ(r.CornerRadiusX(), 4);
  EXPECT_FLOAT_EQ(r.CornerRadiusY(), 15);
  ExpectPoint(r.Polylines()[0].front(), 0, 15);

  // Stored points without a "Polygon" element: one empty polyline.
  auto p = LoadShape(minimal(QStringLiteral("TdtpPolygonShape"), QStringLiteral("<StorePoints>true</StorePoints>")));
  EXPECT_TRUE(static_cast<TdtpPolygonShape &>(*p).IsEmpty());
  EXPECT_EQ(static_cast<TdtpPolygonShape &>(*p).Polylines().size(), 1u);

  // Out-of-range values from a file: alpha kept to a byte, floats beyond the float range and
  // unreadable ones take their defaults, an absurd arm count is capped.
  auto bad = LoadShape(minimal(QStringLiteral("TdtpStarShape"),
                               QStringLiteral("<FillAlpha>999</FillAlpha><OutlineWidth>1e300</OutlineWidth>"
                                              "<StippleSize>x</StippleSize><StarOuter>2</StarOuter>"
                                              "<StarInner>50</StarInner><StarRamiona>1E9</StarRamiona>"
                                              "<DocWidth>40</DocWidth><DocHeight>30</DocHeight>")));
  auto &b = static_cast<TdtpStarShape &>(*bad);
  EXPECT_EQ(b.FillAlpha(), 255);
  EXPECT_EQ(b.OutlineWidth(), 0);
  EXPECT_EQ(b.StippleSize(), 2);
  EXPECT_EQ(PointCount(b.Polylines()), 2 * size_t(MaxStarArms));

  // Stored points with unreadable coordinates read as 0; the "Polygon" element is the first.
  auto pts = LoadShape(minimal(QStringLiteral("TdtpPolygonShape"),
                               QStringLiteral("<StorePoints>true</StorePoints><Polygon><Line><Point><X>1</X>"
                                              "<Y>NAN</Y></Point><Point><Y>2</Y></Point></Line><Line/></Polygon>"
                                              "<Polygon><Line><Point><X>9</X></Point></Line></Polygon>")));
  EXPECT_EQ(static_cast<TdtpPolygonShape &>(*pts).Polylines(), (TArrayOfArrayOfFloatPoint{{{1, 0}, {0, 2}}, {}}));
}

TEST_F(PolygonFilingTest, ChildPolygonsOfAGroup) {
  TdtpShape group;
  auto star = std::make_unique<TdtpStarShape>();
  star->SetStarRamiona(6);
  group.AddShape(std::move(star));
  auto e = std::make_unique<TdtpEllipseShape>();
  e->SetFillAlpha(10);
  group.AddShape(std::move(e));
  const QByteArray text = SaveText(group);
  auto back = LoadShape(text);
  ASSERT_EQ(back->GetShapeCount(), 2);
  EXPECT_EQ(back->GetShapes(0)->ClassName(), QStringLiteral("TdtpStarShape"));
  EXPECT_EQ(static_cast<TdtpStarShape *>(back->GetShapes(0))->StarRamiona(), 6);
  EXPECT_EQ(static_cast<TdtpEllipseShape *>(back->GetShapes(1))->FillAlpha(), 10);
  EXPECT_EQ(SaveText(*back), text);
  // A clone is an equal shape.
  auto clone = back->GetShapes(0)->CloneShape();
  EXPECT_EQ(SaveText(*clone), SaveText(*back->GetShapes(0)));
}

// Effects on polygon shapes: a test effect that needs 3 mm around the box and paints nothing.
class TGrowEffect : public TdtpEffect {
  ORV_EFFECT_CLASS(TGrowEffect)
public:
  void AdjustMargins(float &Left, float &Top, float &Right, float &Bottom) const override {
    Left += 3, Top += 3, Right += 3, Bottom += 3;
  }
};
ORV_DEFINE_EFFECT_CLASS(TGrowEffect, TdtpEffect)

TEST_F(PolygonFilingTest, PolygonShapesCarryEffects) {
  RegisterEffectClass(TGrowEffect::StaticClass(), false, QString(), 100);
  TTestDocument doc;
  TdtpStarShape star;
  star.SetDocument(&doc);
  ASSERT_TRUE(star.InheritsFrom(TdtpEffectShape::StaticClass()));
  EXPECT_FALSE(star.NeedsTransform());
  EXPECT_EQ(star.AddEffectByClass(&TGrowEffect::StaticClass(), true), 0);
  // An enabled effect makes the shape render through its cache.
  EXPECT_TRUE(star.NeedsTransform());
  // The effect's margins come on top of what the points and the outline need: the top arm
  // sticks 5 mm out, the outline adds 0.5 mm.
  EXPECT_NEAR(star.CurbTop(), 8.5, 1e-4);
  EXPECT_NEAR(star.CurbLeft(), 3, 1e-4); // the points stay inside on the left

  // The effect list follows the polygon's own values in the element and comes back.
  const QByteArray text = SaveText(star);
  auto back = LoadShape(text);
  auto &b = static_cast<TdtpStarShape &>(*back);
  ASSERT_EQ(b.EffectCount(), 1);
  EXPECT_EQ(b.GetEffects(0)->ClassName(), QStringLiteral("TGrowEffect"));
  EXPECT_EQ(b.StarRamiona(), 5);
  EXPECT_EQ(SaveText(b), text);
  EXPECT_EQ(SaveBinary(b), SaveBinary(star));

  // Undo removes the effect again; a reload clears the effects along with the points.
  doc.Undo(star);
  EXPECT_EQ(star.EffectCount(), 0);
  back->LoadFromXml(LoadShapeNode(text).get()->Root());
  EXPECT_EQ(b.EffectCount(), 1);

  // Rendered through the cache, the effect shape's star still shows its arm above the box.
  std::unique_ptr<TBitmap32> bitmap = b.RenderToBitmap(160, 120, TDeviceType::dtScreen, 32);
  ASSERT_NE(bitmap, nullptr);
  EXPECT_NE(b.CacheBitmap(), nullptr);
  EXPECT_GT(bitmap->Pixel(32 + 80, 32 - 16).A(), 0);
}

// ---------------------------------------------------------------------------------------
// Hit tests: screen pixels of a document zoomed to 2 pixels per millimetre.

class PolygonHitTest : public ::testing::Test {
protected:
  void SetUp() override {
    RegisterShapeBaseClasses();
    RegisterEffectShapeClasses();
    RegisterPolygonShapeClasses();
    Root.SetDocument(&Doc);
    Root.SetBounds(0, 0, 100, 100);
  }
  template <class T> T *Add(std::unique_ptr<T> Shape) {
    T *s = Shape.get();
    s->SetBounds(10, 10, 40, 40);
    Root.AddShape(std::move(Shape));
    return s;
  }
  TPoint Screen(const TdtpShape &S, float X, float Y) const {
    const TFloatPoint p = S.ShapeToScreen(TFloatPoint{X, Y});
    return TPoint{Round(p.X), Round(p.Y)};
  }
  // Renders the page at the screen's resolution, which makes the caches of shapes that need them.
  void RenderPage() {
    TBitmap32 page(200, 200);
    TDeviceContext dc;
    dc.Dpm = dc.TargetDpm = 2;
    dc.ExactDpm = true;
    Root.Render(page, TFloatRect{0, 0, 100, 100}, dc);
  }

  TTestDocument Doc;
  TdtpShape Root;
};

TEST_F(PolygonHitTest, UncachedShapesHitTheirOutline) {
  TdtpStarShape *star = Add(std::make_unique<TdtpStarShape>());
  RenderPage();
  ASSERT_EQ(star->CacheBitmap(), nullptr);
  EXPECT_TRUE(star->PtInShape(Screen(*star, 20, 20)));
  EXPECT_TRUE(star->PtInShape(Screen(*star, 20, 2)));   // inside the upper arm
  EXPECT_FALSE(star->PtInShape(Screen(*star, 2, 2)));   // in the box, between the arms
  EXPECT_FALSE(star->PtInShape(Screen(*star, 20, 33))); // below the inner point of the last arm

  // A frame of two polylines: the hole does not hit.
  auto frame = std::make_unique<TdtpPolygonShape>();
  frame->SetStorePoints(true);
  for (TFloatPoint p : {TFloatPoint{0, 0}, TFloatPoint{0, 40}, TFloatPoint{40, 40}, TFloatPoint{40, 0}})
    frame->AddPoint(p);
  frame->NewPolyline();
  for (TFloatPoint p : {TFloatPoint{10, 10}, TFloatPoint{10, 30}, TFloatPoint{30, 30}, TFloatPoint{30, 10}})
    frame->AddPoint(p);
  TdtpPolygonShape *f = Add(std::move(frame));
  EXPECT_TRUE(f->PtInShape(Screen(*f, 5, 20)));
  EXPECT_FALSE(f->PtInShape(Screen(*f, 20, 20)));
  // The region follows a resize at once, before the next paint.
  star->SetSize(80, 40);
  EXPECT_TRUE(star->PtInShape(Screen(*star, 40, 20)));
}

TEST_F(PolygonHitTest, CachedShapesHitAtTheAlphaThreshold) {
  const struct {
    int MasterAlpha, FillAlpha;
    bool Hit;
  } rows[] = {{255, 50, false}, {255, 51, true}, {128, 25, false}, {128, 26, true}};
  for (const auto &r : rows) {
    TdtpEllipseShape *e = Add(std::make_unique<TdtpEllipseShape>());
    e->SetDocAngle(30); // turned shapes render through their cache
    e->SetUseOutline(false);
    e->SetFillAlpha(r.FillAlpha);
    e->SetMasterAlpha(r.MasterAlpha);
    RenderPage();
    ASSERT_NE(e->CacheBitmap(), nullptr);
    EXPECT_EQ(e->PtInShape(Screen(*e, 20, 20)), r.Hit) << r.MasterAlpha << " " << r.FillAlpha;
    EXPECT_FALSE(e->PtInShape(Screen(*e, 3, 3)));
    Root.DeleteShape(Root.GetShapeCount() - 1);
  }
}

// ---------------------------------------------------------------------------------------
// Golden renders: each shape painted at 4 pixels per millimetre over white, compared with the
// committed pictures (a tolerance of 1 per channel). Set ORV_WRITE_GOLDENS=1 to write them.

constexpr double kGoldenDpm = 4;
constexpr int kGoldenMargin = 8;

TBitmap32 PaintGolden(TdtpPolygonShape &Shape) {
  TBitmap32 b(int(Shape.DocWidth() * kGoldenDpm) + 2 * kGoldenMargin,
              int(Shape.DocHeight() * kGoldenDpm) + 2 * kGoldenMargin);
  b.Clear(clWhite32);
  b.DrawMode = TDrawMode::dmBlend;
  Shape.SetTransformMatrix(ScaleMatrix(kGoldenDpm, kGoldenMargin, kGoldenMargin));
  TDeviceContext dc;
  dc.Dpm = dc.TargetDpm = float(kGoldenDpm);
  Shape.Paint(b, dc);
  return b;
}

struct TGoldenCase {
  const char *Name;
  std::function<std::unique_ptr<TdtpPolygonShape>()> Make;
};

void CheckGolden(const char *Name, const TBitmap32 &b) {
  const QString file = QStringLiteral(ORV_TEST_DATA "/polygons/%1.png").arg(QString::fromLatin1(Name));
  if (qEnvironmentVariableIntValue("ORV_WRITE_GOLDENS") == 1) {
    QDir().mkpath(QFileInfo(file).path());
    ASSERT_TRUE(b.AsQImage().save(file));
    return;
  }
  QImage golden(file);
  ASSERT_FALSE(golden.isNull()) << file.toStdString();
  golden = golden.convertToFormat(QImage::Format_ARGB32);
  ASSERT_EQ(golden.width(), b.Width());
  ASSERT_EQ(golden.height(), b.Height());
  int bad = 0;
  for (int y = 0; y < b.Height(); ++y) {
    const QRgb *g = reinterpret_cast<const QRgb *>(golden.constScanLine(y));
    for (int x = 0; x < b.Width(); ++x) {
      const TColor32 c = b.Pixel(x, y);
      const int d = std::max({std::abs(int(c.A()) - qAlpha(g[x])), std::abs(int(c.R()) - qRed(g[x])),
                              std::abs(int(c.G()) - qGreen(g[x])), std::abs(int(c.B()) - qBlue(g[x]))});
      if (d > 1 && bad++ < 5) ADD_FAILURE() << Name << " differs at " << x << ", " << y;
    }
  }
  EXPECT_EQ(bad, 0) << Name;
}

const TGoldenCase kGoldenCases[] = {
    {"ellipse",
     [] {
       auto s = std::make_unique<TdtpEllipseShape>();
       s->SetOutlineWidth(1);
       return s;
     }},
    {"rectangle",
     [] {
       auto s = std::make_unique<TdtpRectangleShape>();
       s->SetFillColor(TColor(0x3080F0));
       s->SetFillAlpha(128);
       s->SetOutlineColor(TColor(0x800000));
       s->SetOutlineWidth(2);
       return s;
     }},
    {"triangle",
     [] {
       auto s = std::make_unique<TdtpTriangleShape>();
       s->SetFillColor(TColor(0x00A000));
       s->SetUseOutline(false);
       return s;
     }},
    {"roundrect",
     [] {
       auto s = std::make_unique<TdtpRoundRectShape>();
       s->SetFillColor(TColor(0x00C0FF));
       s->SetOutlineWidth(1.5f);
       s->SetStippleSize(0); // dashed
       return s;
     }},
    {"star",
     [] {
       auto s = std::make_unique<TdtpStarShape>();
       s->SetSize(40, 40);
       s->SetFillColor(TColor(0x0000FF));
       s->SetOutlineColor(TColor(0x004080));
       s->SetOutlineWidth(1);
       s->SetStippleSize(1); // dotted
       s->SetUseStipple(true);
       return s;
     }},
    {"openpolyline",
     [] {
       auto s = std::make_unique<TdtpPolygonShape>();
       s->SetStorePoints(true);
       for (TFloatPoint p : {TFloatPoint{2, 28}, TFloatPoint{12, 4}, TFloatPoint{22, 26}, TFloatPoint{38, 2}})
         s->AddPoint(p);
       s->NewPolyline();
       for (TFloatPoint p : {TFloatPoint{4, 14}, TFloatPoint{36, 14}, TFloatPoint{36, 24}})
         s->AddPoint(p);
       s->SetIsClosed(false);
       s->SetUseFill(false);
       s->SetOutlineColor(TColor(0x6000A0));
       s->SetOutlineWidth(1.25f);
       return s;
     }},
};

TEST(PolygonGolden, Renders) {
  for (const TGoldenCase &c : kGoldenCases) {
    std::unique_ptr<TdtpPolygonShape> shape = c.Make();
    CheckGolden(c.Name, PaintGolden(*shape));
  }
}

TEST(PolygonGolden, ThroughTheCache) {
  // Flipped and half transparent, so the star renders through its cache: the arm that sticks
  // 5 mm out of the box must survive the margins, the flip and the sampler.
  TdtpStarShape star;
  star.SetFlipped(true);
  star.SetMasterAlpha(160);
  star.SetOutlineWidth(1);
  std::unique_ptr<TBitmap32> b = star.RenderToBitmap(160, 120, TDeviceType::dtScreen, 32);
  ASSERT_NE(b, nullptr);
  EXPECT_NE(star.CacheBitmap(), nullptr);
  CheckGolden("star_flipped_cached", *b);
  // The tip of the arm, now pointing down, 4 mm below the box (4 pixels per millimetre).
  EXPECT_GT(b->Pixel(32 + 80, 32 + 120 + 16).A(), 0);
}

TEST(PolygonGolden, PaintFollowsTheProperties) {
  // Centre pixel: the fill with its alpha over white; nothing without the fill.
  TdtpRectangleShape s;
  s.SetFillColor(TColor(0x0000FF)); // red
  s.SetFillAlpha(0);
  TBitmap32 b = PaintGolden(s);
  EXPECT_EQ(b.Pixel(b.Width() / 2, b.Height() / 2), clWhite32);
  s.SetFillAlpha(255);
  b = PaintGolden(s);
  EXPECT_EQ(b.Pixel(b.Width() / 2, b.Height() / 2), TColor32::FromChannels(255, 0, 0));
  // The outline is OutlineWidth mm wide at the render scale: 2 mm = 8 pixels about the edge.
  s.SetOutlineWidth(2);
  s.SetOutlineColor(TColor(0x00FF00));
  b = PaintGolden(s);
  const int y = b.Height() / 2;
  EXPECT_EQ(b.Pixel(kGoldenMargin - 4, y), TColor32::FromChannels(0, 255, 0));
  EXPECT_EQ(b.Pixel(kGoldenMargin + 3, y), TColor32::FromChannels(0, 255, 0));
  EXPECT_EQ(b.Pixel(kGoldenMargin - 5, y), clWhite32);
  EXPECT_EQ(b.Pixel(kGoldenMargin + 4, y), TColor32::FromChannels(255, 0, 0));
  s.SetUseOutline(false);
  b = PaintGolden(s);
  EXPECT_EQ(b.Pixel(kGoldenMargin - 4, y), clWhite32);
  s.SetUseFill(false);
  b = PaintGolden(s);
  EXPECT_EQ(b.Pixel(b.Width() / 2, y), clWhite32);
  // A changed transform rebuilds the render polygon.
  EXPECT_FALSE(s.PolygonDirty());
  s.SetTransformMatrix(ScaleMatrix(1));
  EXPECT_TRUE(s.PolygonDirty());
}

} // namespace
