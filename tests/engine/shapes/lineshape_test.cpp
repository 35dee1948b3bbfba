// Lines with arrow heads and freehand strokes: outline geometry, undo, handles, filing,
// painting, and drawing strokes through the shape's mouse and key hooks.

#include "tests/engine/shapetestkit.h"

#include "engine/document/document.h"
#include "engine/document/undostack.h"
#include "engine/shapes/handles.h"
#include "engine/shapes/lineshape.h"
#include "engine/shapes/polygonpoints.h"
#include "engine/storage/xmlfactory.h"
#include "platform/core/numeric.h"
#include "platform/xml/nativexml.h"

#include <QImage>
#include <QPainter>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace {

void ExpectPoint(TFloatPoint P, float X, float Y, float Tolerance = 1e-4f) {
  EXPECT_NEAR(P.X, X, Tolerance);
  EXPECT_NEAR(P.Y, Y, Tolerance);
}

void ExpectPoints(const TArrayOfFloatPoint &Got, const std::vector<TFloatPoint> &Want, const char *Label) {
  ASSERT_EQ(Got.size(), Want.size()) << Label;
  for (size_t i = 0; i < Got.size(); ++i) {
    EXPECT_NEAR(Got[i].X, Want[i].X, 1e-3) << Label << " point " << i;
    EXPECT_NEAR(Got[i].Y, Want[i].Y, 1e-3) << Label << " point " << i;
  }
}

void RegisterAll() {
  RegisterShapeBaseClasses();
  RegisterEffectShapeClasses();
  RegisterPolygonShapeClasses();
  RegisterLineShapeClasses();
}

// A line from (0, 0) to (Length, 0) whose second end has the given head; the first end has none.
std::unique_ptr<TdtpLineShape> HorizontalLine(float Length, float LineWidth, TdtpArrowStyle Style, float Width,
                                              float HeadLength) {
  auto l = std::make_unique<TdtpLineShape>();
  l->SetLinePoints(TFloatPoint{0, 0}, TFloatPoint{Length, 0});
  l->SetLineWidth(LineWidth);
  l->Arrows(1)->SetStyle(Style);
  l->Arrows(1)->SetWidth(Width);
  l->Arrows(1)->SetLength(HeadLength);
  l->BuildPolygon();
  return l;
}

// The points the second end contributes (after the first end's two).
TArrayOfFloatPoint SecondEnd(const TdtpLineShape &L) {
  const TArrayOfFloatPoint &o = L.Polylines().at(0);
  return TArrayOfFloatPoint(o.begin() + 2, o.end());
}

// ---------------------------------------------------------------------------------------
// Geometry of the outline

TEST(LineOutline, HorizontalBandAndBox) {
  TdtpLineShape l;
  l.SetLinePoints(TFloatPoint{0, 10}, TFloatPoint{100, 10});
  EXPECT_EQ(l.GetDocRect(), (TFloatRect{0, 10, 100, 11})); // a flat side becomes 1 mm
  EXPECT_EQ(l.RelativePoint(0), (TFloatPoint{0, 0}));
  EXPECT_EQ(l.RelativePoint(1), (TFloatPoint{1, 0}));
  EXPECT_EQ(l.Points(1), (TFloatPoint{100, 10}));
  EXPECT_EQ(l.Points(2), (TFloatPoint{0, 0}));
  l.BuildPolygon();
  ASSERT_EQ(l.Polylines().size(), 1u);
  ExpectPoints(l.Polylines()[0], {{0, 0.5f}, {0, -0.5f}, {100, -0.5f}, {100, 0.5f}}, "band");
  // The half above the box is inside the render margins.
  EXPECT_GE(l.CurbTop(), 0.5f);
  EXPECT_GE(l.CurbBottom(), 0.0f);
}

TEST(LineOutline, HeadsByStyle) {
  using S = TdtpArrowStyle;
  const struct {
    const char *Label;
    S Style;
    float Length, LineWidth, Width, HeadLength;
    std::vector<TFloatPoint> End;
  } rows[] = {
      {"arrow", S::Arrow, 100, 1, 5, 7, {{93, -0.5f}, {93, -2.5f}, {100, 0}, {93, 2.5f}, {93, 0.5f}}},
      // A 5 mm line: the head is 0.7 x 5 = 3.5 mm long.
      {"short", S::Arrow, 5, 1, 5, 7, {{1.5f, -0.5f}, {1.5f, -2.5f}, {5, 0}, {1.5f, 2.5f}, {1.5f, 0.5f}}},
      // A head no wider than the line is no head.
      {"narrow", S::Arrow, 100, 1, 1, 7, {{100, -0.5f}, {100, 0.5f}}},
      {"none", S::NoArrow, 100, 1, 10, 7, {{100, -0.5f}, {100, 0.5f}}},
      {"diamond", S::Diamond, 100, 1, 6, 8, {{92, -0.5f}, {96, -3}, {100, 0}, {96, 3}, {92, 0.5f}}},
      {"rectangle", S::Rectangle, 100, 2, 6, 4, {{96, -1}, {96, -3}, {100, -3}, {100, 3}, {96, 3}, {96, 1}}},
      {"flat", S::Arrow, 100, 1, 5, 0, {{100, -0.5f}, {100, -2.5f}, {100, 0}, {100, 2.5f}, {100, 0.5f}}},
      {"negative", S::Arrow, 100, 1, 5, -3, {{100, -0.5f}, {100, -2.5f}, {100, 0}, {100, 2.5f}, {100, 0.5f}}},
  };
  for (const auto &r : rows) {
    auto l = HorizontalLine(r.Length, r.LineWidth, r.Style, r.Width, r.HeadLength);
    ExpectPoints(SecondEnd(*l), r.End, r.Label);
    // The first end is the plain band end.
    ExpectPoint(l->Polylines()[0][0], 0, r.LineWidth / 2);
    ExpectPoint(l->Polylines()[0][1], 0, -r.LineWidth / 2);
  }
}

TEST(LineOutline, OpenArrowIsABandOfTheLineWidth) {
  // L = 8, W = 6, LW = 1: w = 8 / 3, l = 8 - (sqrt(w^2 + 1) + w / 2).
  auto l = HorizontalLine(100, 1, TdtpArrowStyle::OpenArrow, 6, 8);
  const TArrayOfFloatPoint e = SecondEnd(*l);
  ASSERT_EQ(e.size(), 9u);
  const double w = 8.0 / 3, len = 8 - (std::sqrt(w * w + 1) + w / 2);
  ExpectPoint(e[0], 92, -0.5f);
  ExpectPoint(e[1], float(92 + len), -0.5f);
  ExpectPoint(e[4], 100, 0);
  ExpectPoint(e[8], 92, 0.5f);
  // The inner edge (e1 -> e2) runs parallel to the outer edge (e3 -> tip), one line width in.
  const double ox = e[4].X - e[3].X, oy = e[4].Y - e[3].Y, on = std::hypot(ox, oy);
  const double ix = e[2].X - e[1].X, iy = e[2].Y - e[1].Y;
  EXPECT_NEAR(ox * iy - oy * ix, 0, 1e-3);
  EXPECT_NEAR(std::fabs((e[2].X - e[3].X) * oy - (e[2].Y - e[3].Y) * ox) / on, 1, 1e-4);
  // Mirrored about the line's axis.
  for (size_t i = 0; i < e.size(); ++i)
    ExpectPoint(e[e.size() - 1 - i], e[i].X, -e[i].Y);
  // A line too thick for the hollow gives a plain head with the band ends.
  EXPECT_EQ(SecondEnd(*HorizontalLine(100, 2.9f, TdtpArrowStyle::OpenArrow, 6, 8)).size(), 5u);
}

TEST(LineOutline, StealthAndOvalHeads) {
  {
    auto l = HorizontalLine(100, 1, TdtpArrowStyle::StealthArrow, 6, 8);
    const TArrayOfFloatPoint e = SecondEnd(*l);
    const double w = 8.0 / 3, len = 8 - (std::sqrt(w * w + 1) + w / 2), k = 3 - 0.75 - len / w;
    std::vector<TFloatPoint> unit;
    const size_t m = size_t(QuarterArcPoints(unit, len)); // render scale 1
    ASSERT_EQ(e.size(), 2 * (m + 1) + 5);
    ExpectPoint(e[0], 92, -0.5f);
    ExpectPoint(e[1], float(92 + len), -0.5f);                // the arc starts on the band edge
    ExpectPoint(e[m + 1], 92, float(-0.5 - k - len / w));      // and ends k + l / w further out
    ExpectPoint(e[m + 3], 100, 0);
    for (size_t i = 0; i < e.size(); ++i)
      ExpectPoint(e[e.size() - 1 - i], e[i].X, -e[i].Y);
  }
  {
    // Centre B + u l = (97, 0), half-axes 3 along the line and 2.5 across.
    auto l = HorizontalLine(100, 1, TdtpArrowStyle::Oval, 5, 6);
    const TArrayOfFloatPoint e = SecondEnd(*l);
    ExpectPoint(e.front(), 94, -0.5f);
    ExpectPoint(e.back(), 94, 0.5f);
    bool tip = false;
    for (size_t i = 1; i + 1 < e.size(); ++i) {
      const double dx = (e[i].X - 97) / 3, dy = e[i].Y / 2.5;
      EXPECT_NEAR(dx * dx + dy * dy, 1, 1e-4) << i;
      // The back half leaves out what lies inside the band.
      if (e[i].X < 97) {
        EXPECT_GT(std::fabs(e[i].Y), 0.5f) << i;
      }
      tip = tip || (std::fabs(e[i].X - 100) < 1e-4 && std::fabs(e[i].Y) < 1e-4);
    }
    EXPECT_TRUE(tip);
    for (size_t i = 0; i < e.size(); ++i)
      ExpectPoint(e[e.size() - 1 - i], e[i].X, -e[i].Y);
  }
}

TEST(LineOutline, BothEndsAreTheSameConstruction) {
  TdtpLineShape l;
  l.SetLinePoints(TFloatPoint{10, 40}, TFloatPoint{50, 10});
  for (int i = 0; i < 2; ++i) {
    l.Arrows(i)->SetStyle(TdtpArrowStyle::Oval);
    l.Arrows(i)->SetWidth(4);
  }
  l.BuildPolygon();
  // Point-symmetric about the middle of the segment (shape coordinates: box 10, 10, 40 x 30).
  const TArrayOfFloatPoint &o = l.Polylines()[0];
  ASSERT_EQ(o.size() % 2, 0u);
  const size_t half = o.size() / 2;
  for (size_t i = 0; i < half; ++i)
    ExpectPoint(o[half + i], 40 - o[i].X, 30 - o[i].Y, 1e-3f);
}

TEST(LineOutline, DegenerateLines) {
  // Moving an end onto the other keeps the previous outline; the box is 1 x 1 mm.
  TdtpLineShape l;
  l.SetLinePoints(TFloatPoint{0, 0}, TFloatPoint{20, 0});
  l.BuildPolygon();
  const TArrayOfArrayOfFloatPoint before = l.Polylines();
  l.SetPoints(1, TFloatPoint{0, 0});
  EXPECT_EQ(l.GetDocRect(), (TFloatRect{0, 0, 1, 1}));
  l.UpdatePolygon();
  EXPECT_EQ(l.Polylines(), before);
  // Points that are not finite and indexes other than 0 and 1 are refused.
  l.SetPoints(0, TFloatPoint{std::numeric_limits<float>::quiet_NaN(), 1});
  l.SetPoints(2, TFloatPoint{5, 5});
  l.SetPoints(-1, TFloatPoint{5, 5});
  l.SetLinePoints(TFloatPoint{-3e38f, 0}, TFloatPoint{3e38f, 1}); // a box beyond the float range
  EXPECT_EQ(l.GetDocRect(), (TFloatRect{0, 0, 1, 1}));
  EXPECT_EQ(l.GetPointCount(), 2);

  // Huge widths: finite points, margins and a painted band, never a crash.
  auto huge = HorizontalLine(50, 1e6f, TdtpArrowStyle::Arrow, 1e7f, 1e6f);
  for (const TFloatPoint &p : huge->Polylines()[0])
    EXPECT_TRUE(std::isfinite(p.X) && std::isfinite(p.Y));
  EXPECT_TRUE(std::isfinite(huge->CurbTop()) && std::isfinite(huge->CurbRight()));
  TBitmap32 b(40, 40);
  b.Clear(clWhite32);
  b.DrawMode = TDrawMode::dmBlend;
  huge->SetTransformMatrix(MakeMatrix(4, 0, 0, 4, 0, 0));
  TDeviceContext dc;
  huge->Paint(b, dc);
  EXPECT_EQ(b.Pixel(20, 20), clBlack32);
}

// ---------------------------------------------------------------------------------------
// Painting: 4 pixels per millimetre, 8 pixels of border, over white.

TBitmap32 PaintLine(TdtpLineShape &L, int W, int H) {
  TBitmap32 b(W, H);
  b.Clear(clWhite32);
  b.DrawMode = TDrawMode::dmBlend;
  L.SetTransformMatrix(MakeMatrix(4, 0, 0, 4, 8, 20));
  TDeviceContext dc;
  dc.Dpm = dc.TargetDpm = 4;
  L.Paint(b, dc);
  return b;
}

TEST(LinePaint, ThickLineWithHeads) {
  // (2, 5) to (42, 5): the box is (2, 5, 40 x 1), so the axis lies 20 pixels down.
  TdtpLineShape l;
  l.SetLinePoints(TFloatPoint{2, 5}, TFloatPoint{42, 5});
  l.SetLineWidth(2);
  for (int i = 0; i < 2; ++i) {
    l.Arrows(i)->SetStyle(TdtpArrowStyle::Rectangle);
    l.Arrows(i)->SetWidth(6);
    l.Arrows(i)->SetLength(4);
  }
  const TBitmap32 b = PaintLine(l, 180, 40);
  const int axis = 20;
  auto px = [&](float Xmm, float Dy) { return b.Pixel(8 + int(std::floor(Xmm * 4)), axis + int(std::floor(Dy * 4))); };
  EXPECT_EQ(px(20, 0.1f), clBlack32);   // inside the band
  EXPECT_EQ(px(20, -0.9f), clBlack32);
  EXPECT_EQ(px(20, 1.2f), clWhite32);   // beside the band
  EXPECT_EQ(px(20, -1.3f), clWhite32);
  EXPECT_EQ(px(39, 2.6f), clBlack32);   // inside the head at the second end
  EXPECT_EQ(px(1, -2.6f), clBlack32);   // and at the first
  EXPECT_EQ(px(34, 2.6f), clWhite32);   // before the head
  EXPECT_EQ(px(40.2f, 0.5f), clWhite32); // beyond the end
  // Without fill nothing is drawn: the line has no outline of its own.
  l.SetUseFill(false);
  EXPECT_EQ(PaintLine(l, 180, 40).Pixel(8 + 80, axis), clWhite32);
}

TEST(LinePaint, DashedLineOfWidthZero) {
  // Width 0: the outline draws the line, dashed (5 x 2 pixels on, 5 x 2 off, starting 2 in).
  TdtpLineShape l;
  l.SetLinePoints(TFloatPoint{0, 0}, TFloatPoint{40, 0});
  l.SetLineWidth(0);
  EXPECT_TRUE(l.UseStipple());
  l.SetUseOutline(true);
  l.SetOutlineWidth(0.5f);
  l.SetOutlineColor(TColor(0x0000FF));
  l.SetStippleSize(0);
  const TBitmap32 b = PaintLine(l, 180, 40);
  const TColor32 red = TColor32::FromChannels(255, 0, 0);
  const struct {
    int X;
    bool On;
  } rows[] = {{4, true}, {13, false}, {23, true}, {33, false}, {43, true}};
  for (const auto &r : rows) {
    EXPECT_EQ(b.Pixel(8 + r.X, 20) == red, r.On) << r.X;
    EXPECT_EQ(b.Pixel(8 + r.X, 19) == red, r.On) << r.X;
  }
  EXPECT_EQ(b.Pixel(8 + 4, 22), clWhite32);
  EXPECT_EQ(b.Pixel(8 + 4, 17), clWhite32);
}

// ---------------------------------------------------------------------------------------
// Undo, handles and drags

class LineUndoTest : public ::testing::Test {
protected:
  void SetUp() override {
    RegisterAll();
    Line.SetDocument(&Doc);
    Line.SetLinePoints(TFloatPoint{10, 40}, TFloatPoint{50, 10});
    Doc.Undos.clear();
  }
  std::pair<TFloatPoint, TFloatPoint> Ends() const { return {Line.Points(0), Line.Points(1)}; }

  TTestDocument Doc;
  TdtpLineShape Line;
};

TEST_F(LineUndoTest, MovingAnEndIsOneUndoStep) {
  const auto before = Ends();
  Line.SetPoints(1, TFloatPoint{0, 60});
  EXPECT_EQ(Line.GetDocRect(), (TFloatRect{0, 40, 10, 60}));
  ExpectPoint(Line.Points(0), 10, 40);
  ExpectPoint(Line.Points(1), 0, 60);
  ASSERT_GE(Doc.Undos.size(), 2u);
  EXPECT_EQ(Doc.Undos[0]->Name, QStringLiteral("Points"));
  for (size_t i = 1; i < Doc.Undos.size(); ++i)
    EXPECT_TRUE(Doc.Undos[i]->ContinuesGroup);
  const auto after = Ends();
  Doc.Undo(Line);
  EXPECT_TRUE(Doc.Undos.empty());
  EXPECT_EQ(Ends(), before);
  Doc.Redo(Line);
  EXPECT_EQ(Ends(), after);

  // Turning the line turns its points about the box's top-left corner; undone in one step.
  Doc.Undos.clear();
  const auto unturned = Ends();
  Line.SetDocAngle(90); // (X, Y) -> (Y, -X) from the corner (0, 40)
  EXPECT_EQ(Line.DocAngle(), 0);
  ExpectPoint(Line.Points(0), 0, 30);
  ExpectPoint(Line.Points(1), 20, 40);
  Doc.Undo(Line);
  EXPECT_EQ(Ends(), unturned);
}

TEST_F(LineUndoTest, UnrecordedAndRecordedSetters) {
  const int changes = Doc.ShapeChanges;
  Line.SetLineWidth(2.5f);
  Line.SetLineWidth(2.5f);
  Line.Arrows(0)->SetStyle(TdtpArrowStyle::Diamond);
  Line.Arrows(0)->SetWidth(9);
  Line.Arrows(1)->SetLength(3);
  Line.Arrows(1)->SetLength(std::numeric_limits<float>::infinity());
  EXPECT_TRUE(Doc.Undos.empty());
  EXPECT_EQ(Doc.ShapeChanges, changes + 4);
  EXPECT_EQ(Line.Arrows(1)->Length(), 3);
  EXPECT_EQ(Line.Arrows(2), nullptr);
  EXPECT_FALSE(Line.UseStipple());
  Line.SetLineWidth(0);
  EXPECT_TRUE(Line.UseStipple());
  // The polygon's recorded setters work on a line as on any polygon shape.
  Line.SetFillColor(TColor(0x00FF00));
  ASSERT_EQ(Doc.Undos.size(), 1u);
  Doc.Undo(Line);
  EXPECT_EQ(Line.FillColor(), TColor(0));
  // A bad replayed point text changes nothing.
  Line.SetPropertyByName(QStringLiteral("points"), QStringLiteral("1;x;0;1"));
  Line.SetPropertyByName(QStringLiteral("Points"), QStringLiteral("1;0;0"));
  EXPECT_EQ(Line.RelativePoint(0), (TFloatPoint{0, 1}));
}

TEST_F(LineUndoTest, HandlesAtTheDrawnEnds) {
  Line.UpdateHandles();
  const TdtpHandlePainter &p = *Line.HandlePainter();
  ASSERT_EQ(p.HandleCount(), 2);
  ASSERT_EQ(p.DragLineCount(), 1);
  EXPECT_EQ(p.GetDragLines(0)->Kind, hkMove);
  EXPECT_EQ(p.GetDragLines(0)->ToHandle, 1);
  const struct {
    bool Flipped, Mirrored;
    TFloatPoint H0, H1;
  } rows[] = {
      {false, false, {0, 30}, {40, 0}},
      {true, false, {0, 0}, {40, 30}}, // upside down
      {false, true, {40, 30}, {0, 0}}, // left-right
  };
  for (const auto &r : rows) {
    TdtpLineShape l;
    l.SetLinePoints(TFloatPoint{10, 40}, TFloatPoint{50, 10});
    l.SetFlipped(r.Flipped);
    l.SetMirrored(r.Mirrored);
    l.UpdateHandles();
    EXPECT_EQ(l.HandlePainter()->GetHandles(0)->Kind, hkPoint);
    ExpectPoint(l.HandlePainter()->GetHandles(0)->Position, r.H0.X, r.H0.Y);
    ExpectPoint(l.HandlePainter()->GetHandles(1)->Position, r.H1.X, r.H1.Y);
  }

  // Hit tests on the selected line (2 pixels per mm): an end is a point handle, the middle
  // of the line the move line.
  Line.SetSelected(true);
  auto screen = [&](float X, float Y) {
    const TFloatPoint s = Line.ShapeToScreen(TFloatPoint{X, Y});
    return TPoint{Round(s.X), Round(s.Y)};
  };
  EXPECT_EQ(Line.HitTestHandles(screen(40, 0)), hkPoint);
  EXPECT_EQ(Line.ActiveHandle, 1);
  EXPECT_EQ(Line.HitTestHandles(screen(20, 15)), hkMove);
  EXPECT_EQ(Line.ActiveHandle, -1);
  EXPECT_EQ(Line.HitTestHandles(screen(30, 25)), hkNone);
}

TEST_F(LineUndoTest, DraggingTheEnds) {
  TFloatMatrix m;
  // End 1 dragged by (5, -4) document mm: only that end moves.
  Line.UpdateHandles();
  Line.ActiveHandle = 1;
  Line.ComputeHandleDrag(TFloatPoint{5, -4}, false, m, hkPoint);
  Line.ApplyHandleDrag();
  ExpectPoint(Line.Points(0), 10, 40);
  ExpectPoint(Line.Points(1), 55, 6);
  EXPECT_EQ(Line.GetDocRect(), (TFloatRect{10, 6, 55, 40}));
  // A move drag moves the whole line, whatever handle was left active.
  Line.ActiveHandle = 0;
  Line.ComputeHandleDrag(TFloatPoint{-10, 2}, false, m, hkMove);
  Line.ApplyHandleDrag();
  ExpectPoint(Line.Points(0), 0, 42);
  ExpectPoint(Line.Points(1), 45, 8);
  // Undo takes the drag steps back.
  Doc.Undo(Line);
  Doc.Undo(Line);
  ExpectPoint(Line.Points(0), 10, 40);
  ExpectPoint(Line.Points(1), 50, 10);

  // On a mirrored line the dragged end follows the pointer and the other end stays.
  TdtpLineShape mirrored;
  mirrored.SetLinePoints(TFloatPoint{10, 40}, TFloatPoint{50, 10});
  mirrored.SetMirrored(true);
  mirrored.UpdateHandles();
  const TFloatPoint other = mirrored.HandlePainter()->GetHandles(1)->Position;
  const TFloatPoint otherParent{other.X + 10, other.Y + 10};
  mirrored.ActiveHandle = 0;
  mirrored.ComputeHandleDrag(TFloatPoint{-6, 3}, false, m, hkPoint);
  mirrored.ApplyHandleDrag();
  mirrored.UpdateHandles();
  const TdtpHandle &h0 = *mirrored.HandlePainter()->GetHandles(0), &h1 = *mirrored.HandlePainter()->GetHandles(1);
  ExpectPoint(OffsetFloatPoint(h0.Position, mirrored.DocLeft(), mirrored.DocTop()), 50 - 6, 40 + 3);
  ExpectPoint(OffsetFloatPoint(h1.Position, mirrored.DocLeft(), mirrored.DocTop()), otherParent.X, otherParent.Y);
}

TEST_F(LineUndoTest, InsertingTowardsTheUpperLeft) {
  // Dragged from (50, 40) to (10, 10): point 0 lies at the press position.
  TdtpLineShape l;
  l.SetBoundsRect(TFloatRect{50, 40, 10, 10});
  ExpectPoint(l.Points(0), 50, 40);
  ExpectPoint(l.Points(1), 10, 10);
  TdtpLineShape down;
  down.SetBoundsRect(TFloatRect{10, 40, 50, 10}); // up and to the right
  ExpectPoint(down.Points(0), 10, 40);
  ExpectPoint(down.Points(1), 50, 10);
  EXPECT_EQ(l.InsertCursor(), -33);

  // The insert feedback is a diagonal, not a frame.
  QImage img(20, 20, QImage::Format_RGB32);
  img.fill(Qt::black);
  {
    QPainter p(&img);
    l.DrawXorFrame(p, TRect{2, 2, 18, 18}, TColor(0xFFFFFF));
  }
  int onDiagonal = 0, elsewhere = 0;
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x)
      if (img.pixelColor(x, y) != QColor(Qt::black)) ++(std::abs(x - y) <= 1 ? onDiagonal : elsewhere);
  EXPECT_GE(onDiagonal, 6); // dotted: every other pixel
  EXPECT_EQ(elsewhere, 0);
}

// ---------------------------------------------------------------------------------------
// Filing

class LineFilingTest : public ::testing::Test {
protected:
  void SetUp() override { RegisterAll(); }
};

TEST_F(LineFilingTest, StartValuesAndRoundTrip) {
  TdtpLineShape l;
  EXPECT_EQ(l.LineWidth(), 1);
  EXPECT_EQ(l.FillColor(), TColor(0));
  EXPECT_TRUE(l.IsClosed() && l.UseFill() && l.UseStipple());
  EXPECT_FALSE(l.UseOutline() || l.StorePoints());
  EXPECT_EQ(l.RelativePoint(1), (TFloatPoint{1, 1}));
  EXPECT_EQ(l.Arrows(0)->Style(), TdtpArrowStyle::NoArrow);
  EXPECT_EQ(l.Arrows(0)->Width(), 5);
  EXPECT_EQ(l.Arrows(0)->Length(), 7);
  TdtpFreehandShape f;
  EXPECT_TRUE(f.AutoRestart() && f.StorePoints() && f.UseOutline());
  EXPECT_FALSE(f.IsClosed() || f.UseFill() || f.Drawing());

  // Element order: the line's own children first, then the shape's values.
  auto doc = CreateXmlDocument(QStringLiteral("shape"));
  l.SaveToXml(doc->Root());
  const std::vector<QString> names = ElementNames(*doc->Root());
  ASSERT_GE(names.size(), 5u);
  EXPECT_EQ(std::vector<QString>(names.begin(), names.begin() + 5),
            (std::vector<QString>{QStringLiteral("Arrow0"), QStringLiteral("Arrow1"), QStringLiteral("Points"),
                                  QStringLiteral("LineWidth"), QStringLiteral("ClassName")}));
  EXPECT_EQ(doc->Root()->NodeByName(u"Arrow0")->ReadString(u"Style"), QStringLiteral("NoArrow"));

  auto line = std::make_unique<TdtpLineShape>();
  line->SetLinePoints(TFloatPoint{3.5f, 20}, TFloatPoint{-7, 2.25f});
  line->SetLineWidth(0.75f);
  line->Arrows(0)->SetStyle(TdtpArrowStyle::StealthArrow);
  line->Arrows(1)->SetStyle(TdtpArrowStyle::Rectangle);
  line->Arrows(1)->SetWidth(3.5f);
  line->SetFillColor(TColor(0x123456));
  auto free = std::make_unique<TdtpFreehandShape>();
  free->SetAutoRestart(false);
  free->AddPointXY(1, 2);
  free->AddPointXY(4, 0.5f);
  free->NewPolyline();
  free->AddPointXY(3, 3);
  free->AddPointXY(0, 1);
  std::vector<std::unique_ptr<TdtpPolygonShape>> shapes;
  shapes.push_back(std::move(line));
  shapes.push_back(std::move(free));
  for (auto &s : shapes) {
    s->InvalidateCache(); // margins for the points added by hand
    const QByteArray text = SaveText(*s), binary = SaveBinary(*s);
    for (const QByteArray &bytes : {text, binary}) {
      std::unique_ptr<TdtpShape> back = LoadShape(bytes);
      ASSERT_EQ(back->ClassName(), s->ClassName());
      EXPECT_EQ(SaveText(*back), text);
      auto &p = static_cast<TdtpPolygonShape &>(*back);
      s->BuildPolygon();
      EXPECT_EQ(p.Polylines(), s->Polylines());
      EXPECT_EQ(p.GetDocRect(), s->GetDocRect());
    }
  }
  const std::unique_ptr<TdtpShape> loaded = LoadShape(SaveText(*shapes[0]));
  auto &ln = static_cast<TdtpLineShape &>(*loaded);
  ExpectPoint(ln.Points(0), 3.5f, 20);
  ExpectPoint(ln.Points(1), -7, 2.25f);
  EXPECT_EQ(ln.Arrows(0)->Style(), TdtpArrowStyle::StealthArrow);
  EXPECT_EQ(ln.Arrows(1)->Width(), 3.5f);
  EXPECT_EQ(ln.LineWidth(), 0.75f);
  EXPECT_FALSE(ln.UseStipple());
  EXPECT_FALSE(static_cast<TdtpFreehandShape &>(*LoadShape(SaveText(*shapes[1]))).AutoRestart());
}

TEST_F(LineFilingTest, ReadDefaultsAndOddPoints) {
  auto load = [](const char *Class, const char *Extra) {
    return LoadShape(QStringLiteral("<shape><ClassName>%1</ClassName>%2</shape>")
                         .arg(QLatin1String(Class), QLatin1String(Extra))
                         .toUtf8());
  };
  // Nothing stored: no points, no outline, width 0 (so the outline would draw it), arrows as new.
  auto empty = load("TdtpLineShape", "");
  auto &e = static_cast<TdtpLineShape &>(*empty);
  EXPECT_EQ(e.GetPointCount(), 0);
  EXPECT_EQ(e.LineWidth(), 0);
  EXPECT_TRUE(e.UseStipple());
  EXPECT_TRUE(e.IsEmpty());
  EXPECT_EQ(e.Arrows(1)->Width(), 5);
  e.UpdateHandles();
  EXPECT_EQ(e.HandlePainter()->HandleCount(), 0);
  EXPECT_EQ(e.HandlePainter()->DragLineCount(), 0);

  // Three points: the first two are the line; an unknown style name keeps the style; the
  // arrow's missing values read as 0.
  auto three = load("TdtpLineShape", "<Arrow0><Style>arrow</Style></Arrow0><Arrow1><Style>Oval</Style></Arrow1>"
                                     "<Points><Point><X>1</X><Y>2</Y></Point><Point><X>11</X><Y>7</Y></Point>"
                                     "<Point><X>90</X><Y>90</Y></Point></Points><LineWidth>2</LineWidth>");
  auto &t = static_cast<TdtpLineShape &>(*three);
  EXPECT_EQ(t.GetPointCount(), 2);
  EXPECT_EQ(t.GetDocRect(), (TFloatRect{1, 2, 11, 7}));
  EXPECT_EQ(t.Arrows(0)->Style(), TdtpArrowStyle::NoArrow);
  EXPECT_EQ(t.Arrows(1)->Style(), TdtpArrowStyle::Oval);
  EXPECT_EQ(t.Arrows(0)->Width(), 0);
  EXPECT_EQ(t.Arrows(1)->Length(), 0);
  // The first end: S1 = P - n x LW / 2 with n = (-u.y, u.x), u pointing from (11, 7) to (1, 2).
  const float k = 1 / std::sqrt(5.0f);
  ExpectPoint(t.Polylines()[0].front(), -k, 2 * k);

  // One point: a 1 x 1 mm box at it and no outline.
  auto one = load("TdtpLineShape", "<Points><Point><X>4</X><Y>NaN</Y></Point></Points>");
  auto &o = static_cast<TdtpLineShape &>(*one);
  EXPECT_EQ(o.GetPointCount(), 1);
  EXPECT_EQ(o.GetDocRect(), (TFloatRect{4, 0, 5, 1}));
  EXPECT_TRUE(o.IsEmpty());
  // Coincident points: nothing drawn (no outline from before the points were read).
  auto same = load("TdtpLineShape", "<DocWidth>40</DocWidth><DocHeight>30</DocHeight><Points><Point><X>4</X>"
                                    "<Y>4</Y></Point><Point><X>4</X><Y>4</Y></Point></Points>");
  EXPECT_TRUE(static_cast<TdtpLineShape &>(*same).IsEmpty());
  EXPECT_FALSE(static_cast<TdtpFreehandShape &>(*load("TdtpFreehandShape", "")).AutoRestart());
}

// ---------------------------------------------------------------------------------------
// Freehand drawing through the shape's hooks, on a document zoomed to 400 %.

class FreehandTest : public ::testing::Test {
protected:
  void SetUp() override {
    RegisterAll();
    RegisterPageClasses();
    Doc.SetZoomPercent(400);
  }
  // A new freehand shape placed on the page at (20, 20) and put into its edit state.
  TdtpFreehandShape &Start(bool AutoRestart = true) {
    auto s = std::make_unique<TdtpFreehandShape>();
    s->SetAutoRestart(AutoRestart);
    s->SetBounds(20, 20, 40, 30);
    TdtpFreehandShape &f = *s;
    Doc.AddShape(std::move(s));
    Doc.BeginShapeEdit(&f);
    return f;
  }
  // Mouse data at a point of the page (mm).
  TdtpMouseData At(const TdtpShape &S, float X, float Y, bool Right = false) const {
    const TFloatPoint d = S.Parent()->ShapeToDocument(TFloatPoint{X, Y});
    const TFloatPoint s = Doc.DocToScreen(d);
    TdtpMouseData m;
    m.Left = !Right;
    m.Right = Right;
    m.X = Round(s.X);
    m.Y = Round(s.Y);
    return m;
  }
  size_t LastStroke(const TdtpFreehandShape &F) const { return F.Polylines().back().size(); }
  int Groups() const { return Doc.UndoStack().GroupCount(); }

  TdtpDocument Doc;
};

TEST_F(FreehandTest, StrokesPointsAndBounds) {
  TdtpFreehandShape &f = Start();
  EXPECT_TRUE(f.IsEditing());
  EXPECT_EQ(Groups(), 1);
  const int shapes = Doc.GetShapeCount();
  f.MouseDown(At(f, 30, 30));
  EXPECT_TRUE(f.Drawing());
  EXPECT_EQ(LastStroke(f), 1u);
  // 0.4 mm adds nothing, 0.6 mm adds a point (measured from the last point added).
  const struct {
    float X, Y;
    size_t Points;
  } moves[] = {{30.4f, 30, 1}, {30.6f, 30, 2}, {31, 30, 2}, {31.3f, 30.3f, 3}, {35, 34, 4}, {35, 33.7f, 4}};
  for (const auto &m : moves) {
    f.MouseMove(At(f, m.X, m.Y));
    EXPECT_EQ(LastStroke(f), m.Points) << m.X << ", " << m.Y;
  }
  ASSERT_EQ(LastStroke(f), 4u); // (30, 30), (30.6, 30), (31.3, 30.3), (35, 34)
  // The box is the points' bounds, the points start at 0, 0.
  const TFloatRect box = f.GetDocRect();
  EXPECT_NEAR(box.Left, 30, 0.02);
  EXPECT_NEAR(box.Top, 30, 0.02);
  EXPECT_NEAR(box.Right, 35, 0.02);
  EXPECT_NEAR(box.Bottom, 34, 0.02);
  EXPECT_EQ(f.GetPointsBounds().Left, 0);
  EXPECT_EQ(f.LastPoint(), f.Polylines().back().back());
  // The release at the last point adds nothing; the next stroke starts at once.
  f.MouseUp(At(f, 35, 34));
  EXPECT_FALSE(f.Drawing());
  EXPECT_TRUE(f.IsEditing());
  ASSERT_EQ(f.Polylines().size(), 2u);
  EXPECT_TRUE(f.Polylines()[1].empty());
  // A stroke to the upper left moves the box and keeps the first stroke where it was.
  f.MouseDown(At(f, 25, 25));
  f.MouseMove(At(f, 24, 26));
  f.MouseUp(At(f, 23, 24));
  EXPECT_EQ(f.Polylines()[1].size(), 3u);
  EXPECT_NEAR(f.DocLeft(), 23, 0.02);
  EXPECT_NEAR(f.ShapeToParent(f.Polylines()[0][0]).X, 30, 0.02);
  EXPECT_NEAR(f.ShapeToParent(f.Polylines()[0][0]).Y, 30, 0.02);
  // No handles while drawing; once the drawing ends the selected shape shows them again.
  auto paintsHandles = [&] {
    const TRect r = f.GetUpdateRect();
    if (r.Left < 0 || r.Top < 0 || r.Right > 4000 || r.Bottom > 4000) {
      ADD_FAILURE() << "handles off the test canvas";
      return false;
    }
    QImage img(r.Right + 10, r.Bottom + 10, QImage::Format_RGB32);
    img.fill(Qt::black);
    QPainter p(&img);
    f.PaintHandles(p);
    p.end();
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x)
        if (img.pixel(x, y) != qRgb(0, 0, 0)) return true;
    return false;
  };
  f.SetSelected(true);
  EXPECT_FALSE(paintsHandles());
  // Enter keeps the drawing; the empty third stroke is dropped and the undo group closed.
  int key = 13;
  f.KeyDown(key, Qt::NoModifier);
  EXPECT_EQ(Doc.EditState(), TdtpEditState::esIdle);
  EXPECT_EQ(Groups(), 0);
  EXPECT_EQ(f.Polylines().size(), 2u);
  EXPECT_EQ(Doc.GetShapeCount(), shapes);
  EXPECT_TRUE(paintsHandles());
}

TEST_F(FreehandTest, EndingTheDrawing) {
  const int shapes = Doc.GetShapeCount();
  const struct {
    const char *Label;
    bool AutoRestart;
    int Key;     // 0: no key
    bool Right;  // a right press after the stroke
    bool Stroke; // a stroke of two points before
    bool Kept, Closed;
  } rows[] = {
      {"release without restart", false, 0, false, true, true, false},
      {"escape", true, 27, false, true, false, false},
      {"code 3", true, 3, false, true, false, false},
      {"space", true, 32, false, true, true, true},
      {"tab", true, 9, false, true, true, false},
      {"f2", true, 113, false, true, true, false},
      {"right button", true, 0, true, true, true, false},
      {"empty drawing", true, 13, false, false, false, false},
  };
  for (const auto &r : rows) {
    TdtpFreehandShape &f = Start(r.AutoRestart);
    const int32_t id = f.ShapeID();
    if (r.Stroke) {
      f.MouseDown(At(f, 30, 30));
      f.MouseMove(At(f, 33, 32));
      // An unknown key changes nothing.
      int other = 65;
      f.KeyDown(other, Qt::NoModifier);
      EXPECT_TRUE(f.Drawing()) << r.Label;
      f.MouseUp(At(f, 34, 34));
    }
    if (r.Key) {
      int key = r.Key;
      f.KeyDown(key, Qt::NoModifier);
    }
    if (r.Right) f.MouseDown(At(f, 0, 0, true));
    EXPECT_EQ(Doc.EditState(), TdtpEditState::esIdle) << r.Label;
    EXPECT_EQ(Groups(), 0) << r.Label;
    TdtpShape *found = Doc.FindShapeByID(id);
    EXPECT_EQ(found != nullptr, r.Kept) << r.Label;
    if (found) {
      auto &k = static_cast<TdtpFreehandShape &>(*found);
      EXPECT_EQ(k.IsClosed(), r.Closed) << r.Label;
      EXPECT_EQ(k.Polylines().size(), 1u) << r.Label;
      EXPECT_EQ(k.Polylines()[0].size(), 3u) << r.Label;
      Doc.RemoveShape(found);
    }
    EXPECT_EQ(Doc.GetShapeCount(), shapes) << r.Label;
  }
}

TEST_F(FreehandTest, OnePointDrawingIsRemoved) {
  // A click without moving, with AutoRestart off: a stroke of one point, which cannot show;
  // the drawing is empty once it is dropped, so the shape goes.
  const int shapes = Doc.GetShapeCount();
  TdtpFreehandShape &f = Start(false);
  const int32_t id = f.ShapeID();
  f.MouseDown(At(f, 30, 30));
  f.MouseUp(At(f, 30, 30));
  EXPECT_EQ(Doc.FindShapeByID(id), nullptr);
  EXPECT_EQ(Doc.GetShapeCount(), shapes);
  EXPECT_EQ(Groups(), 0);
  // Without a document the hooks still draw, and the shape keeps its points.
  TdtpFreehandShape loose;
  loose.SetAutoRestart(false);
  loose.MouseDown(TdtpMouseData{true, false, 0, 0});
  loose.MouseMove(TdtpMouseData{true, false, 10, 0});
  loose.MouseUp(TdtpMouseData{true, false, 10, 10});
  EXPECT_EQ(loose.Polylines().back().size(), 3u);
  loose.EditEnd(false);
  EXPECT_FALSE(loose.IsEmpty());
}

} // namespace
