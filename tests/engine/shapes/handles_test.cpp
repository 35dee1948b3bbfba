// Selection handles and handle drags: layout of both painters, hit tests of handles and drag
// lines in screen pixels, the drag computation of every handle kind with its application and
// undo, painting on the control's bitmap, and the editing hooks.

#include "engine/document/document.h"
#include "engine/document/documentcontrol.h"
#include "engine/shapes/effectshape.h"
#include "engine/shapes/handles.h"
#include "engine/shapes/polygonshape.h"
#include "tests/engine/shapetestkit.h"

#include <QApplication>
#include <QPainter>
#include <gtest/gtest.h>

#include <cmath>

namespace {

// A shape that records its editing hooks; with OwnEditor it stays in edit until ended.
class TEditRecorder : public TdtpShape {
public:
  void BeginEdit() override {
    if (!OwnEditor) TdtpShape::BeginEdit();
  }
  void EditEnd(bool Accept) override { Ends.push_back(Accept); }
  // Kind 12 doubles the width.
  void DragCustomHandle(float &Dx, float &Dy, float &Sx, float &Sy, float &AngleDelta, TFloatPoint LocalDelta,
                        uint8_t Kind) override {
    (void)Dx, (void)Dy, (void)Sy, (void)AngleDelta, (void)LocalDelta;
    if (Kind == 12) Sx = 2;
  }
  bool OwnEditor = false;
  std::vector<bool> Ends;
};

class HandlesTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "handles_test";
    static char *argv[] = {name, nullptr};
    if (!QApplication::instance()) new QApplication(argc, argv);
    RegisterTestShapeClasses();
    RegisterPageClasses();
    RegisterEffectShapeClasses();
    RegisterPolygonShapeClasses();
  }

  // The page at the client origin; a shape's mm are Dpm pixels each.
  void SetUp() override { SetZoom(4); }
  void SetZoom(float Dpm) {
    Doc.SetScreenDpm(Dpm);
    Doc.SetViewStyle(1);
  }

  // A 40 x 30 mm shape at (20, 60), selected, with the given painter.
  template <class T = TEditRecorder> T &AddShape(TdtpHandlePainterType Painter = TdtpHandlePainterType::hpW2K3Handle) {
    Doc.SetHandlePainter(Painter);
    auto owned = std::make_unique<T>();
    T &s = *owned;
    Doc.AddShape(std::move(owned));
    s.SetBounds(20, 60, 40, 30);
    s.SetSelected(true);
    return s;
  }

  TdtpDocument Doc;
};

struct TExpectedHandle {
  uint8_t Kind;
  TPoint Screen;
};

void ExpectHandles(TdtpShape &S, const std::vector<TExpectedHandle> &Expected) {
  S.UpdateHandles();
  const TdtpHandlePainter &p = *S.HandlePainter();
  ASSERT_EQ(p.HandleCount(), int(Expected.size()));
  for (int i = 0; i < p.HandleCount(); ++i) {
    SCOPED_TRACE(testing::Message() << "handle " << i);
    EXPECT_EQ(p.GetHandles(i)->Kind, Expected[size_t(i)].Kind);
    if (Expected[size_t(i)].Kind == hkNone) continue;
    const TPoint c = Expected[size_t(i)].Screen;
    EXPECT_EQ(p.GetHandleRect(i), (TRect{c.X - 4, c.Y - 4, c.X + 5, c.Y + 5}));
  }
}

// ---------------------------------------------------------------------------------------
// Layout

TEST_F(HandlesTest, LayoutOfPlainTurnedAndFlippedShapes) {
  // At 4 px/mm the box covers (80, 240) to (240, 360) on the screen.
  const std::vector<TExpectedHandle> w2k3 = {{2, {80, 240}},   {9, {160, 240}}, {8, {240, 240}}, {7, {240, 300}},
                                             {6, {240, 360}},  {5, {160, 360}}, {4, {80, 360}},  {3, {80, 300}},
                                             {10, {160, 248}}, {0, {}}};
  TdtpShape &s = AddShape();
  ExpectHandles(s, w2k3);
  // Flipping turns the content, not the box: the handles stay.
  s.SetFlipped(true);
  ExpectHandles(s, w2k3);
  s.SetFlipped(false);
  // Turned by 90 degrees about its origin: the shape's x axis points up the screen.
  s.SetDocAngle(90);
  ExpectHandles(s, {{2, {80, 240}},
                    {9, {80, 160}},
                    {8, {80, 80}},
                    {7, {140, 80}},
                    {6, {200, 80}},
                    {5, {200, 160}},
                    {4, {200, 240}},
                    {3, {140, 240}},
                    {10, {88, 160}},
                    {0, {}}});
  const TdtpHandlePainter &p = *s.HandlePainter();
  ASSERT_EQ(p.DragLineCount(), 5);
  for (int i = 0; i < 4; ++i)
    EXPECT_FALSE(p.GetDragLines(i)->Visible);
  EXPECT_TRUE(p.GetDragLines(4)->Visible);
  s.SetAllowRotate(false);
  s.UpdateHandles();
  EXPECT_FALSE(p.GetDragLines(4)->Visible);
}

TEST_F(HandlesTest, StippleLayoutAndSkewLayouts) {
  TdtpShape &s = AddShape<TdtpShape>(TdtpHandlePainterType::hpStippleHandle);
  // The knob sits 3 % of the width right of the box: (20 + 41.2) x 4 = 244.8.
  ExpectHandles(s, {{2, {80, 240}}, {4, {80, 360}}, {6, {240, 360}}, {8, {240, 240}}, {10, {245, 300}}});
  const TdtpHandlePainter &p = *s.HandlePainter();
  const uint8_t edgeKinds[] = {hkLeft, hkBottom, hkRight, hkTop};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(p.GetDragLines(i)->Kind, edgeKinds[i]);
    EXPECT_TRUE(p.GetDragLines(i)->Visible);
  }
  s.SetAllowRotate(false);
  ExpectHandles(s, {{2, {80, 240}}, {4, {80, 360}}, {6, {240, 360}}, {8, {240, 240}}});
  // The stipple painter shows the same handles in skew mode.
  s.SetTransStyle(TdtpTransStyleType::tmSkewMode);
  ExpectHandles(s, {{2, {80, 240}}, {4, {80, 360}}, {6, {240, 360}}, {8, {240, 240}}});

  // Office look in skew mode: the four skew points and the knob right of the right edge.
  TdtpShape &k = AddShape<TdtpShape>(TdtpHandlePainterType::hpW2K3Handle);
  k.SetTransStyle(TdtpTransStyleType::tmSkewMode);
  k.SetSkewPoints(1, TFloatPoint{36, 2});
  // Knob: ((36 + 40) / 2 + 1.2, (2 + 30) / 2) = (39.2, 16) mm.
  ExpectHandles(k, {{11, {80, 240}}, {11, {224, 248}}, {11, {80, 360}}, {11, {240, 360}}, {10, {237, 304}}});
  const TdtpHandlePainter &q = *k.HandlePainter();
  ASSERT_EQ(q.DragLineCount(), 4);
  // A new painter's skew lines are visible; after a resize layout they stay hidden.
  EXPECT_TRUE(q.GetDragLines(0)->Visible);
  k.SetTransStyle(TdtpTransStyleType::tmResizeMode);
  k.UpdateHandles();
  k.SetTransStyle(TdtpTransStyleType::tmSkewMode);
  k.UpdateHandles();
  const uint8_t skewKinds[] = {hkTop, hkRight, hkBottom, hkLeft};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(q.GetDragLines(i)->Kind, skewKinds[i]);
    EXPECT_FALSE(q.GetDragLines(i)->Visible);
  }
}

TEST_F(HandlesTest, PainterChoiceAndMissingShape) {
  struct TCustom : TdtpHandlePainter {};
  struct Row {
    TdtpHandlePainterType Type;
    bool Handler;
    const char *Expected;
  };
  const Row rows[] = {{TdtpHandlePainterType::hpStippleHandle, false, "stipple"},
                      {TdtpHandlePainterType::hpW2K3Handle, false, "w2k3"},
                      {TdtpHandlePainterType::hpW2K3SkewHandle, false, "w2k3"},
                      {TdtpHandlePainterType::hpCustomHandle, true, "custom"},
                      {TdtpHandlePainterType::hpCustomHandle, false, "stipple"}};
  for (const Row &r : rows) {
    SCOPED_TRACE(r.Expected);
    Doc.OnCreateHandlePainter = nullptr;
    if (r.Handler)
      Doc.OnCreateHandlePainter = [](TdtpDocument *, TdtpShape *, std::unique_ptr<TdtpHandlePainter> &P) {
        P = std::make_unique<TCustom>();
      };
    TdtpShape &s = AddShape<TdtpShape>(r.Type);
    s.EnsureHandlePainter();
    TdtpHandlePainter *p = s.HandlePainter();
    ASSERT_TRUE(p);
    EXPECT_EQ(p->Shape(), &s);
    const char *kind = dynamic_cast<TCustom *>(p)                 ? "custom"
                       : dynamic_cast<TdtpW2K3HandlePainter *>(p) ? "w2k3"
                                                                  : "stipple";
    EXPECT_STREQ(kind, r.Expected);
  }
  // A shape outside any document gets the stipple painter.
  TdtpShape loose;
  loose.EnsureHandlePainter();
  EXPECT_EQ(typeid(*loose.HandlePainter()), typeid(TdtpHandlePainter));

  TdtpW2K3HandlePainter orphan;
  try {
    orphan.LayoutResizeHandles();
    FAIL() << "no exception";
  } catch (const EHandlePainterError &e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Shape object must be assigned"));
  }
  EXPECT_THROW(orphan.GetHandleRect(0), EHandlePainterError);
  QImage image(4, 4, QImage::Format_ARGB32);
  QPainter canvas(&image);
  // Without drag lines the feedback hook needs no shape.
  EXPECT_NO_THROW(orphan.PaintDragFeedback(canvas));
  orphan.SetDragLineCount(1);
  EXPECT_THROW(orphan.PaintDragFeedback(canvas), EHandlePainterError);
  EXPECT_EQ(orphan.GetHandles(0), nullptr);
  EXPECT_EQ(orphan.GetDragLines(1), nullptr);
}

TEST_F(HandlesTest, UpdateRectCoversTheHandles) {
  TdtpShape &s = AddShape<TdtpShape>();
  EXPECT_EQ(s.GetScreenRect(), (TRect{80, 240, 240, 360}));
  EXPECT_EQ(s.GetUpdateRect(), (TRect{76, 236, 245, 365}));
  // Also when not selected, so that deselecting repaints the handles; not for a shape that
  // cannot be selected.
  s.SetSelected(false);
  EXPECT_EQ(s.GetUpdateRect(), (TRect{76, 236, 245, 365}));
  s.SetAllowSelect(false);
  EXPECT_EQ(s.GetUpdateRect(), s.GetScreenRect());
}

// ---------------------------------------------------------------------------------------
// Hit tests

TEST_F(HandlesTest, HandleAndDragLineHitsInScreenPixels) {
  struct Row {
    TdtpHandlePainterType Painter;
    float Zoom;
    TPoint Point;
    bool Resize, Rotate, Selected;
    uint8_t Kind;
    int Active;
  };
  const auto w2k3 = TdtpHandlePainterType::hpW2K3Handle, stipple = TdtpHandlePainterType::hpStippleHandle;
  // At zoom 4 the box is (80, 240)-(240, 360); at zoom 8 (160, 480)-(480, 720).
  const Row rows[] = {
      {w2k3, 4, {160, 240}, true, true, true, 9, 1},     // top centre
      {w2k3, 4, {164, 244}, true, true, true, 9, 1},     // its last pixel
      {w2k3, 4, {165, 240}, true, true, true, 0, -1},    // just outside it, on the hidden edge
      {w2k3, 8, {320, 480}, true, true, true, 9, 1},     //
      {w2k3, 8, {323, 477}, true, true, true, 9, 1},     //
      {w2k3, 4, {160, 240}, false, true, true, 0, -1},   // dead without AllowResize
      {w2k3, 4, {240, 300}, true, true, true, 7, 3},     // right centre
      {w2k3, 8, {320, 496}, true, true, true, 10, 8},    // rotation knob
      {w2k3, 8, {320, 496}, true, false, true, 0, -1},   // knob without AllowRotate
      {w2k3, 8, {320, 496}, false, true, true, 10, 8},   // the knob works without AllowResize
      {w2k3, 4, {81, 300}, true, true, true, 3, 7},      // on the left-centre handle
      {w2k3, 8, {161, 560}, true, true, true, 0, -1},    // the edges cannot be dragged
      {w2k3, 4, {160, 240}, true, true, false, 0, 99},   // not selected
      {stipple, 8, {161, 560}, true, true, true, 3, -1}, // one pixel right of the left edge
      {stipple, 8, {159, 561}, true, true, true, 3, -1}, // one pixel left of it
      {stipple, 8, {162, 560}, true, true, true, 0, -1}, // two pixels off
      {stipple, 4, {160, 359}, true, true, true, 5, -1}, // bottom edge
      {stipple, 4, {160, 359}, false, true, true, 0, -1},
      {stipple, 8, {480, 720}, true, true, true, 6, 2},   // bottom-right corner
      {stipple, 8, {490, 600}, true, true, true, 10, 4},  // knob at (61.2 x 8, 75 x 8)
      {stipple, 8, {490, 600}, true, false, true, 0, 99}, // no knob: outside the update area
      {stipple, 4, {40, 40}, true, true, true, 0, 99},    // outside the update area
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(testing::Message() << (r.Painter == w2k3 ? "w2k3" : "stipple") << " zoom " << r.Zoom << " at "
                                    << r.Point.X << "," << r.Point.Y);
    TdtpDocument doc;
    doc.SetScreenDpm(r.Zoom);
    doc.SetViewStyle(1);
    doc.SetHandlePainter(r.Painter);
    auto owned = std::make_unique<TdtpShape>();
    TdtpShape &s = *owned;
    doc.AddShape(std::move(owned));
    s.SetBounds(20, 60, 40, 30);
    s.SetSelected(r.Selected);
    s.SetAllowResize(r.Resize);
    s.SetAllowRotate(r.Rotate);
    s.ActiveHandle = 99;
    EXPECT_EQ(s.HitTestHandles(r.Point), r.Kind);
    EXPECT_EQ(s.ActiveHandle, r.Active);
  }
}

TEST_F(HandlesTest, DocumentHitTestsAskTheHandlesFirst) {
  TdtpShape &back = AddShape<TdtpShape>();
  // An unselected shape in front covers the back shape's top-centre handle.
  TdtpShape &front = AddShape<TdtpShape>();
  front.SetSelected(false);
  front.SetBounds(30, 50, 20, 20);
  uint8_t kind = 0;
  EXPECT_EQ(Doc.FindSelectableShapeAt(TPoint{160, 240}, kind), &back);
  EXPECT_EQ(kind, 9);
  EXPECT_EQ(Doc.HitTest(TPoint{160, 240}, kind), &back);
  EXPECT_EQ(kind, 9);
  // Away from the handles the bodies answer, frontmost first.
  EXPECT_EQ(Doc.FindShapeAt(TPoint{160, 260}, kind), &front);
  EXPECT_EQ(kind, 1);
  // A hidden selected shape shows no handles to the mouse, but the plain hit test finds them.
  back.SetVisible(false);
  back.SetAllowSelect(true);
  Doc.SelectAll();
  front.SetSelected(false);
  EXPECT_EQ(Doc.FindSelectableShapeAt(TPoint{80, 360}, kind), nullptr);
  EXPECT_EQ(Doc.HitTest(TPoint{80, 360}, kind), &back);
  EXPECT_EQ(kind, 4);
  Doc.SetReadOnly(true);
  EXPECT_EQ(Doc.HitTest(TPoint{80, 360}, kind), nullptr);
  EXPECT_EQ(kind, 0);
}

// ---------------------------------------------------------------------------------------
// Drags

TEST_F(HandlesTest, DragComputationForEveryHandleKind) {
  struct Row {
    const char *Name;
    uint8_t Kind;
    int Active;
    TFloatPoint Delta; // document mm
    float Angle;       // the shape's angle before the drag
    TFloatRect Box;    // expected DragLeft, DragTop, DragWidth, DragHeight
    TFloatPoint Far;   // expected drag matrix image of the corner (W, H)
    bool Aspect = false;
    const char *ShapeName = "";
    float MinWidth = 0;
    bool Resize = true;
  };
  const Row rows[] = {
      {"move", 1, -1, {5, -3}, 0, {25, 57, 40, 30}, {45, 27}},
      {"move turned", 1, -1, {5, -3}, 90, {25, 57, 40, 30}, {43, 35}},
      {"right edge", 7, 3, {10, 0}, 0, {20, 60, 50, 30}, {50, 30}},
      {"left edge", 3, 7, {10, 0}, 0, {30, 60, 30, 30}, {40, 30}},
      {"top left", 2, 0, {-10, -10}, 0, {10, 50, 50, 40}, {40, 30}},
      {"top edge", 9, 1, {0, 6}, 0, {20, 66, 40, 24}, {40, 30}},
      {"bottom left", 4, 6, {4, 6}, 0, {24, 60, 36, 36}, {40, 36}},
      {"top right", 8, 2, {4, 6}, 0, {20, 66, 44, 24}, {44, 30}},
      // The shape's x axis points up the screen: a drag up widens it.
      {"right edge turned", 7, 3, {0, -10}, 90, {20, 60, 50, 30}, {50, 30}},
      {"past the far edge", 7, 3, {-45, 0}, 0, {20, 60, 1, 30}, {1, 30}},
      {"minimum width", 7, 3, {-30, 0}, 0, {20, 60, 20, 30}, {20, 30}, false, "", 20},
      {"no resize", 7, 3, {10, 0}, 0, {20, 60, 40, 30}, {40, 30}, false, "", 0, false},
      // Bottom edge grown by 30 % keeping the aspect: centred horizontally.
      {"aspect bottom", 5, 5, {0, 9}, 0, {14, 60, 52, 39}, {46, 39}, true},
      {"aspect right", 7, 3, {-10, 0}, 0, {20, 63.75f, 30, 22.5f}, {30, 26.25f}, true},
      // A photo keeps its aspect on corners only.
      {"photo corner", 6, 4, {0, 6}, 0, {20, 60, 48, 36}, {48, 36}, false, "Photo"},
      {"photo edge", 5, 5, {0, 6}, 0, {20, 60, 40, 36}, {40, 36}, false, "Photo"},
      {"unknown kind", 0, -1, {5, 5}, 0, {20, 60, 40, 30}, {40, 30}},
      {"custom kind", 12, -1, {5, 5}, 0, {20, 60, 80, 30}, {80, 30}},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.Name);
    TEditRecorder &s = AddShape();
    s.SetDocAngle(r.Angle);
    s.SetName(QString::fromLatin1(r.ShapeName));
    s.Constraints().MinWidth = r.MinWidth;
    s.SetAllowResize(r.Resize);
    if (r.Aspect) s.SetPreserveAspect(true);
    s.ActiveHandle = r.Active;
    TFloatMatrix m;
    s.ComputeHandleDrag(r.Delta, false, m, r.Kind);
    EXPECT_NEAR(s.DragLeft, r.Box.Left, 1e-4);
    EXPECT_NEAR(s.DragTop, r.Box.Top, 1e-4);
    EXPECT_NEAR(s.DragWidth, r.Box.Right, 1e-4);
    EXPECT_NEAR(s.DragHeight, r.Box.Bottom, 1e-4);
    EXPECT_EQ(s.DragAngle, r.Angle);
    const TFloatPoint far = MatrixApply(m, TFloatPoint{40, 30});
    EXPECT_NEAR(far.X, r.Far.X, 1e-4);
    EXPECT_NEAR(far.Y, r.Far.Y, 1e-4);
    EXPECT_EQ(s.PreserveAspect(), r.Aspect);
    // Every handle of kinds 1 to 10 follows the matrix.
    const TdtpHandle &h = *s.HandlePainter()->GetHandles(4);
    const TFloatPoint expected = r.Kind >= 1 && r.Kind <= 10 ? MatrixApply(m, h.Position) : h.Position;
    EXPECT_NEAR(h.DragPosition.X, expected.X, 1e-4);
    EXPECT_NEAR(h.DragPosition.Y, expected.Y, 1e-4);

    s.ApplyHandleDrag();
    EXPECT_NEAR(s.DocLeft(), r.Box.Left, 1e-4);
    EXPECT_NEAR(s.DocTop(), r.Box.Top, 1e-4);
    EXPECT_NEAR(s.DocWidth(), r.Box.Right, 1e-4);
    EXPECT_NEAR(s.DocHeight(), r.Box.Bottom, 1e-4);
  }
}

TEST_F(HandlesTest, PhotoCornerOfTheStipplePainterKeepsTheAspect) {
  TdtpShape &s = AddShape<TdtpShape>(TdtpHandlePainterType::hpStippleHandle);
  s.SetName(QStringLiteral("Photo"));
  ASSERT_EQ(s.HitTestHandles(TPoint{80, 360}), hkBottomLeft);
  ASSERT_EQ(s.ActiveHandle, 1);
  TFloatMatrix m;
  s.ComputeHandleDrag(TFloatPoint{0, 6}, false, m, hkBottomLeft);
  EXPECT_NEAR(s.DragWidth, 48, 1e-4);
  EXPECT_NEAR(s.DragHeight, 36, 1e-4);
  EXPECT_NEAR(s.DragLeft, 12, 1e-4);
  EXPECT_FALSE(s.PreserveAspect());
}

TEST_F(HandlesTest, RotationSnapsToTheStepAngle) {
  struct Row {
    float Step;
    bool Alt;
    double Turn, Angle;
  };
  const Row rows[] = {
      {15, false, 20, 15}, {15, true, 20, 20}, {0, true, 22, 20}, {0, false, 22, 22}, {15, false, -20, 345}};
  for (const Row &r : rows) {
    SCOPED_TRACE(testing::Message() << "step " << r.Step << " alt " << r.Alt << " turn " << r.Turn);
    Doc.SetStepAngle(r.Step);
    TdtpShape &s = AddShape<TdtpShape>();
    const TFloatRect before = s.GetBoundingRect();
    // The knob sits 13 mm above the centre; move it along the circle by Turn degrees
    // (counter-clockwise on the screen).
    ASSERT_EQ(s.HitTestHandles(TPoint{160, 248}), hkRotate);
    const double a = (-90 - r.Turn) * M_PI / 180;
    const TFloatPoint to{float(20 + 13 * std::cos(a)), float(15 + 13 * std::sin(a))};
    TFloatMatrix m;
    s.ComputeHandleDrag(TFloatPoint{to.X - 20, to.Y - 2}, r.Alt, m, hkRotate);
    EXPECT_NEAR(std::fmod(s.DragAngle + 360, 360), r.Angle, 1e-3);
    // The matrix turns about the centre, which stays.
    const TFloatPoint c = MatrixApply(m, TFloatPoint{20, 15});
    EXPECT_NEAR(c.X, 20, 1e-4);
    EXPECT_NEAR(c.Y, 15, 1e-4);
    s.ApplyHandleDrag();
    EXPECT_NEAR(s.DocAngle(), r.Angle, 1e-3);
    const TFloatRect after = s.GetBoundingRect();
    EXPECT_NEAR((after.Left + after.Right) / 2, (before.Left + before.Right) / 2, 1e-3);
    EXPECT_NEAR((after.Top + after.Bottom) / 2, (before.Top + before.Bottom) / 2, 1e-3);
  }
}

TEST_F(HandlesTest, SkewPointDragMovesOnlyThatPoint) {
  TdtpShape &s = AddShape<TdtpShape>();
  s.SetTransStyle(TdtpTransStyleType::tmSkewMode);
  // Skew handle 2 is the bottom-left point.
  ASSERT_EQ(s.HitTestHandles(TPoint{80, 360}), hkPoint);
  ASSERT_EQ(s.ActiveHandle, 2);
  TFloatMatrix m;
  s.ComputeHandleDrag(TFloatPoint{3, 4}, false, m, hkPoint);
  EXPECT_EQ(m, IdentityMatrix);
  Doc.ClearUndo();
  s.ApplyHandleDrag();
  EXPECT_EQ(s.GetSkewPoints(2), (TFloatPoint{3, 34}));
  EXPECT_EQ(s.GetSkewPoints(0), (TFloatPoint{0, 0}));
  EXPECT_EQ(s.GetSkewPoints(3), (TFloatPoint{40, 30}));
  EXPECT_EQ(s.GetDocRect(), (TFloatRect{20, 60, 60, 90}));
  EXPECT_EQ(s.DocAngle(), 0);
  // The skew drag is one undo step like any other drag.
  EXPECT_TRUE(Doc.Undo());
  EXPECT_EQ(s.GetSkewPoints(2), (TFloatPoint{0, 30}));
  EXPECT_TRUE(Doc.Redo());
  EXPECT_EQ(s.GetSkewPoints(2), (TFloatPoint{3, 34}));
  // A flat shape gets 1 mm before the scales divide by its size.
  TdtpShape &flat = AddShape<TdtpShape>();
  flat.SetBounds(20, 60, 0, 30);
  flat.ComputeHandleDrag(TFloatPoint{10, 0}, false, m, hkRight);
  EXPECT_EQ(flat.DragWidth, 11);
}

TEST_F(HandlesTest, OneUndoRevertsAWholeDrag) {
  TdtpShape &s = AddShape<TdtpShape>();
  Doc.ClearUndo();
  TFloatMatrix m;
  Doc.BeginUndo();
  for (int step = 0; step < 3; ++step) {
    s.ActiveHandle = 3;
    s.ComputeHandleDrag(TFloatPoint{5, 0}, false, m, hkRight);
    s.SetDragMatrix(m);
    s.ApplyHandleDrag();
  }
  s.ActiveHandle = 0;
  s.ComputeHandleDrag(TFloatPoint{2, 1}, false, m, hkMove);
  s.ApplyHandleDrag();
  Doc.EndUndo();
  EXPECT_NEAR(s.DragTransform.Matrix.A, 55.0 / 50, 1e-6);
  EXPECT_EQ(s.GetDocRect(), (TFloatRect{22, 61, 77, 91}));
  EXPECT_TRUE(Doc.Undo());
  EXPECT_EQ(s.GetDocRect(), (TFloatRect{20, 60, 60, 90}));
  EXPECT_EQ(Doc.UndoCount(), 0);
  EXPECT_TRUE(Doc.Redo());
  EXPECT_EQ(s.GetDocRect(), (TFloatRect{22, 61, 77, 91}));
}

TEST_F(HandlesTest, PolygonExtraHandles) {
  auto &round = AddShape<TdtpRoundRectShape>();
  round.UpdateHandles();
  ASSERT_EQ(round.CornerHandle(), 10);
  const TdtpHandle &corner = *round.HandlePainter()->GetHandles(10);
  EXPECT_EQ(corner.Kind, hkPoint);
  EXPECT_EQ(corner.Position, (TFloatPoint{10, 7.5f}));
  // The corner handle at (10, 7.5) mm is (120, 270) on the screen.
  ASSERT_EQ(round.HitTestHandles(TPoint{120, 270}), hkPoint);
  ASSERT_EQ(round.ActiveHandle, 10);
  TFloatMatrix m;
  round.ComputeHandleDrag(TFloatPoint{2, 1}, false, m, hkPoint);
  round.ApplyHandleDrag();
  EXPECT_EQ(round.CornerWidth(), 12);
  EXPECT_EQ(round.CornerHeight(), 8.5f);
  EXPECT_EQ(round.GetDocRect(), (TFloatRect{20, 60, 60, 90}));
  // Outside the box the corner stays.
  round.ComputeHandleDrag(TFloatPoint{40, 0}, false, m, hkPoint);
  round.ApplyHandleDrag();
  EXPECT_EQ(round.CornerWidth(), 12);

  auto &star = AddShape<TdtpStarShape>();
  star.BuildPolygon();
  star.UpdateHandles();
  ASSERT_EQ(star.InnerHandle(), 10);
  // The inner point (20, 25) mm is (160, 340) on the screen.
  ASSERT_EQ(star.HitTestHandles(TPoint{160, 340}), hkBottom);
  ASSERT_EQ(star.ActiveHandle, 10);
  // A bottom-edge drag by 3 mm takes the point to y = 25 x 33 / 30 = 27.5.
  star.ComputeHandleDrag(TFloatPoint{0, 3}, false, m, hkBottom);
  star.ApplyHandleDrag();
  EXPECT_NEAR(star.StarInner(), 100 - 12.5f * 100 / 15, 1e-3);
  EXPECT_EQ(star.GetDocRect(), (TFloatRect{20, 60, 60, 90}));
  // The bottom-centre handle resizes as usual.
  star.ActiveHandle = 5;
  star.ComputeHandleDrag(TFloatPoint{0, 3}, false, m, hkBottom);
  star.ApplyHandleDrag();
  EXPECT_EQ(star.DocHeight(), 33);
}

// ---------------------------------------------------------------------------------------
// Painting

TColor32 Argb(uint32_t Rgb) { return TColor32(0xFF000000u | Rgb); }

TEST_F(HandlesTest, PaintsHandleMarksAtTheirScreenRectangles) {
  SetZoom(8);
  const TColor32 back = Argb(0x102030);
  auto paint = [&](int Shift = 0) {
    TBitmap32 bitmap(600, 800);
    bitmap.Clear(back);
    QImage image = bitmap.AsQImage();
    {
      QPainter canvas(&image);
      // A shifted painter draws the marks instead of copying them.
      if (Shift) canvas.setTransform(QTransform::fromTranslate(Shift, 0));
      Doc.PaintHandles(canvas);
    }
    return bitmap;
  };
  TdtpShape &s = AddShape<TdtpShape>();
  {
    // The copied marks are the pixels the drawn ones are, on the second paint as on the first.
    const TBitmap32 copied = paint(), drawn = paint(1), again = paint();
    int differ = 0;
    for (int y = 0; y < 800; ++y)
      for (int x = 0; x + 1 < 600; ++x) {
        differ += copied.Pixel(x, y) != drawn.Pixel(x + 1, y);
        differ += copied.Pixel(x, y) != again.Pixel(x, y);
      }
    EXPECT_EQ(differ, 0);
  }
  {
    // Office look at 8 px/mm: handles on the box (160, 480)-(480, 720), knob at (320, 496).
    const TBitmap32 b = paint();
    struct Mark {
      TPoint Centre;
      uint32_t Fill;
    };
    const Mark marks[] = {{{160, 480}, 0xEEEEEE},
                          {{320, 480}, 0xEEEEEE},
                          {{480, 600}, 0xEEEEEE},
                          {{160, 720}, 0xEEEEEE},
                          {{320, 496}, 0x88EE88}};
    for (const Mark &k : marks) {
      SCOPED_TRACE(testing::Message() << k.Centre.X << "," << k.Centre.Y);
      EXPECT_EQ(b.Pixel(k.Centre.X, k.Centre.Y), Argb(k.Fill));
      // The outline runs along the rectangle's sides; the pixels beyond are untouched.
      EXPECT_EQ(b.Pixel(k.Centre.X - 4, k.Centre.Y), Argb(0x888888));
      EXPECT_EQ(b.Pixel(k.Centre.X + 4, k.Centre.Y), Argb(0x888888));
      EXPECT_EQ(b.Pixel(k.Centre.X - 5, k.Centre.Y), back);
      EXPECT_EQ(b.Pixel(k.Centre.X + 5, k.Centre.Y), back);
    }
    // The round mark leaves its rectangle's corners alone.
    EXPECT_EQ(b.Pixel(156, 476), back);
    // The stalk to the knob is dotted grey; the edges are not drawn.
    int grey = 0, clear = 0;
    for (int y = 485; y <= 491; ++y) {
      grey += b.Pixel(320, y) == Argb(0x808080);
      clear += b.Pixel(320, y) == back;
    }
    EXPECT_EQ(grey + clear, 7);
    EXPECT_GT(grey, 1);
    EXPECT_GT(clear, 1);
    EXPECT_EQ(b.Pixel(240, 480), back);
    EXPECT_EQ(b.Pixel(400, 600), back); // inside the box
  }
  {
    s.SetAllowRotate(false);
    const TBitmap32 b = paint();
    EXPECT_EQ(b.Pixel(320, 496), back);
    EXPECT_EQ(b.Pixel(320, 488), back);
    s.SetAllowRotate(true);
  }
  {
    // Stipple: square marks in the document's colours, edges dotted over a white band.
    Doc.SetHandleColor(TColor(0x00FF00));
    Doc.SetHandleEdgeColor(TColor(0x0000FF));
    Doc.SetHandlePainter(TdtpHandlePainterType::hpStippleHandle);
    TdtpShape &t = AddShape<TdtpShape>(TdtpHandlePainterType::hpStippleHandle);
    s.SetSelected(false);
    const TBitmap32 b = paint();
    EXPECT_EQ(b.Pixel(480, 720), Argb(0x00FF00));
    EXPECT_EQ(b.Pixel(476, 716), Argb(0xFF0000)); // the square's corner
    EXPECT_EQ(b.Pixel(475, 715), back);
    // The left edge at x = 160 between the corners.
    int red = 0, white = 0, other = 0;
    for (int y = 500; y < 700; ++y) {
      const TColor32 p = b.Pixel(160, y);
      (p == Argb(0xFF0000) ? red : p == Argb(0xFFFFFF) ? white : other)++;
    }
    EXPECT_GT(red, 50);
    EXPECT_GT(white, 50);
    EXPECT_EQ(other, 0);
    EXPECT_EQ(b.Pixel(156, 600), back);
    EXPECT_EQ(b.Pixel(164, 600), back);
    // Read-only documents show no handles.
    Doc.SetReadOnly(true);
    const TBitmap32 none = paint();
    EXPECT_EQ(none.Pixel(480, 720), back);
    Doc.SetReadOnly(false);
    t.SetSelected(false);
  }
  {
    // The extra handles of polygon shapes: a yellow circle over the painted handle.
    Doc.SetHandlePainter(TdtpHandlePainterType::hpW2K3Handle);
    auto &round = AddShape<TdtpRoundRectShape>();
    const TBitmap32 b = paint();
    EXPECT_EQ(b.Pixel(240, 540), Argb(0xFFFF00)); // (10, 7.5) mm
    EXPECT_EQ(b.Pixel(160, 480), Argb(0xEEEEEE));
    round.SetSelected(false);
    // An edited shape shows its handles also when it is not selected.
    auto &edited = AddShape();
    edited.SetSelected(false);
    edited.OwnEditor = true;
    Doc.BeginShapeEdit(&edited);
    EXPECT_EQ(paint().Pixel(320, 480), Argb(0xEEEEEE));
    Doc.EndShapeEdit(true);
    EXPECT_EQ(paint().Pixel(320, 480), back);
  }
}

TEST_F(HandlesTest, TheControlPaintsHandlesOverThePage) {
  QWidget parent;
  TdtpDocumentControl *control = Doc.CreateControl(&parent);
  control->setFrameShape(QFrame::NoFrame);
  parent.resize(400, 500);
  control->setGeometry(0, 0, 400, 500);
  parent.show();
  QApplication::processEvents();
  SetZoom(4);
  TdtpShape &s = AddShape<TdtpShape>();
  const auto pixel = [&](int X, int Y) { return control->viewport()->grab().toImage().pixel(X, Y); };
  // The top-centre handle at (160, 240) over the white page.
  EXPECT_EQ(pixel(160, 240), 0xFFEEEEEEu);
  EXPECT_EQ(pixel(155, 240), 0xFFFFFFFFu);
  s.SetSelected(false);
  EXPECT_EQ(pixel(160, 240), 0xFFFFFFFFu);
}

TEST_F(HandlesTest, XorFrameErasesItselfWhenDrawnAgain) {
  TdtpShape &s = AddShape<TdtpShape>();
  TBitmap32 bitmap(40, 40);
  bitmap.Clear(Argb(0x336699));
  const TBitmap32 before = bitmap;
  QImage image = bitmap.AsQImage();
  QPainter canvas(&image);
  s.DrawXorFrame(canvas, TRect{5, 5, 25, 15}, TColor(0xFFFFFF));
  canvas.end();
  int changed = 0;
  for (int x = 5; x < 25; ++x)
    changed += bitmap.Pixel(x, 5) == Argb(0x336699 ^ 0xFFFFFF);
  EXPECT_GT(changed, 5);
  EXPECT_LT(changed, 20); // dotted
  EXPECT_EQ(bitmap.Pixel(15, 10), Argb(0x336699));
  EXPECT_EQ(bitmap.Pixel(25, 10), Argb(0x336699));
  canvas.begin(&image);
  s.DrawXorFrame(canvas, TRect{5, 5, 25, 15}, TColor(0xFFFFFF));
  canvas.end();
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 40; ++x)
      ASSERT_EQ(bitmap.Pixel(x, y), before.Pixel(x, y)) << x << "," << y;
}

// ---------------------------------------------------------------------------------------
// Editing hooks

TEST_F(HandlesTest, EditingHooks) {
  TEditRecorder &plain = AddShape();
  int edits = 0, started = 0;
  std::vector<TdtpShape *> closed;
  plain.OnEdit = [&](TdtpShape *) { ++edits; };
  Doc.OnShapeEditStart = [&](TdtpDocument *, TdtpShape *) { ++started; };
  Doc.OnShapeEditClosed = [&](TdtpDocument *, TdtpShape *S) { closed.push_back(S); };
  // The base shape has no editor: its edit action runs and the edit ends at once, cancelled.
  Doc.BeginShapeEdit(&plain);
  EXPECT_EQ(edits, 1);
  EXPECT_EQ(started, 0);
  EXPECT_EQ(closed, std::vector<TdtpShape *>{&plain});
  EXPECT_EQ(plain.Ends, std::vector<bool>{false});
  EXPECT_EQ(Doc.EditState(), TdtpEditState::esIdle);
  EXPECT_FALSE(plain.IsEditing());

  TEditRecorder &editor = AddShape();
  editor.OwnEditor = true;
  Doc.BeginShapeEdit(&editor);
  EXPECT_EQ(started, 1);
  EXPECT_TRUE(editor.IsEditing());
  EXPECT_FALSE(plain.IsEditing());
  Doc.EndShapeEdit(true);
  EXPECT_FALSE(editor.IsEditing());
  EXPECT_EQ(editor.Ends, std::vector<bool>{true});
  EXPECT_EQ(Doc.EditState(), TdtpEditState::esIdle);
  EXPECT_EQ(Doc.EditShape(), nullptr);
  // A shape outside a document is never edited.
  TdtpShape loose;
  EXPECT_FALSE(loose.IsEditing());
}

} // namespace
