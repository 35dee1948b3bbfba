// Mouse and key interaction of the document, driven by decoded input: selection by click
// and band, body and handle drags with grid snapping and their undo steps, copy drags,
// placing new shapes, keys, read-only refusals, hot-zone scrolling on an injected clock.

#include "engine/document/document.h"
#include "engine/document/documentcontrol.h"
#include "engine/shapes/effectshape.h"
#include "tests/engine/shapetestkit.h"

#include <QApplication>
#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr int VK_ESCAPE = 27, VK_LEFT = 37, VK_F2 = 113, VK_A = 65;

// A shape that records its in-place editing and input.
class TInputRecorder : public TTestPictureShape {
public:
  void BeginEdit() override {}
  void KeyDown(int &Key, Qt::KeyboardModifiers) override { Keys.push_back(Key); }
  void KeyPress(QChar &Key) override { Chars += Key; }
  void DoEdit() override { ++Edits; }
  std::vector<int> Keys;
  QString Chars;
  int Edits = 0;
};

class DocumentMouseTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "documentmouse_test";
    static char *argv[] = {name, nullptr};
    if (!QApplication::instance()) new QApplication(argc, argv);
    RegisterTestShapeClasses();
    RegisterPageClasses();
    RegisterEffectShapeClasses();
  }
  // The page at the client origin, 4 pixels per mm, grid 5 mm.
  void SetUp() override {
    Doc.TickCount = [this] { return Clock; };
    Doc.SetScreenDpm(4);
    Doc.SetViewStyle(1);
  }
  template <class T = TTestPictureShape> T *Add(float Left, float Top, float W, float H) {
    auto s = std::make_unique<T>();
    s->SetBounds(Left, Top, W, H);
    T *p = s.get();
    Doc.SuspendUndo();
    Doc.AddShape(std::move(s));
    Doc.ResumeUndo();
    return p;
  }
  // Mouse data at a document point (mm).
  static TdtpMouseData At(float X, float Y, bool Left = true, bool Shift = false, bool Ctrl = false,
                          bool Alt = false) {
    TdtpMouseData m;
    m.X = int(std::lround(X * 4));
    m.Y = int(std::lround(Y * 4));
    m.Left = Left;
    m.Shift = Shift;
    m.Ctrl = Ctrl;
    m.Alt = Alt;
    return m;
  }
  void Click(const TdtpMouseData &M) {
    Doc.MouseDown(TdtpMouseButton::mbLeft, M);
    TdtpMouseData up = M;
    up.Left = false;
    Doc.MouseUp(TdtpMouseButton::mbLeft, up);
  }
  // Press at From, move in Steps to To, release there; modifiers held throughout.
  void Drag(TFloatPoint From, TFloatPoint To, bool Shift = false, bool Ctrl = false, bool Alt = false,
            int Steps = 3) {
    Doc.MouseDown(TdtpMouseButton::mbLeft, At(From.X, From.Y, true, Shift, Ctrl, Alt));
    for (int i = 1; i <= Steps; ++i) {
      const float t = float(i) / float(Steps);
      Doc.MouseMove(At(From.X + (To.X - From.X) * t, From.Y + (To.Y - From.Y) * t, true, Shift, Ctrl, Alt));
    }
    Doc.MouseUp(TdtpMouseButton::mbLeft, At(To.X, To.Y, false, Shift, Ctrl, Alt));
  }
  static TFloatRect Box(const TdtpShape *S) {
    return TFloatRect{S->DocLeft(), S->DocTop(), S->DocLeft() + S->DocWidth(), S->DocTop() + S->DocHeight()};
  }

  uint32_t Clock = 1000;
  TdtpDocument Doc;
};

void ExpectBox(const TFloatRect &R, float L, float T, float W, float H) {
  EXPECT_NEAR(R.Left, L, 1e-3);
  EXPECT_NEAR(R.Top, T, 1e-3);
  EXPECT_NEAR(R.Right - R.Left, W, 1e-3);
  EXPECT_NEAR(R.Bottom - R.Top, H, 1e-3);
}

TEST_F(DocumentMouseTest, ClicksSelectToggleAndClear) {
  TdtpShape *a = Add(10, 10, 20, 20), *b = Add(50, 10, 20, 20);
  std::vector<TShiftState> downs;
  Doc.OnMouseDown = [&](TdtpDocument *, TdtpMouseButton, TShiftState S, int, int) { downs.push_back(S); };
  struct Row {
    const char *Case;
    TdtpMouseData Mouse;
    bool A, B;
    TdtpShape *Focused;
  } rows[] = {
      {"click selects", At(15, 15), true, false, a},
      {"click on another replaces", At(55, 15), false, true, b},
      {"shift-click adds and focuses", At(15, 15, true, true), true, true, a},
      {"click on a selected body keeps both", At(55, 15), true, true, a},
      {"shift-click on a selected one removes it", At(55, 15, true, true), true, false, a},
      {"click on empty space clears", At(150, 150), false, false, nullptr},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.Case);
    Click(r.Mouse);
    EXPECT_EQ(a->Selected(), r.A);
    EXPECT_EQ(b->Selected(), r.B);
    if (r.Focused) {
      EXPECT_EQ(Doc.GetFocusedShape(), r.Focused);
    }
    EXPECT_EQ(Doc.EditState(), TdtpEditState::esIdle);
  }
  EXPECT_EQ(Doc.GetFocusedShape(), nullptr);
  EXPECT_EQ(downs[2], TShiftState(ssLeft | ssShift));
  EXPECT_EQ(downs[0], ssLeft);
  EXPECT_EQ(Doc.UndoCount(), 0); // clicks record nothing

  // msmCtrl: empty space clears too, and a Ctrl-drag draws a band.
  Doc.SetMultiSelectMethod(TMultiSelectMethodType::msmCtrl);
  Click(At(15, 15));
  Click(At(150, 150));
  EXPECT_FALSE(a->Selected());
  Drag({5, 5}, {80, 40}, false, true);
  EXPECT_TRUE(a->Selected());
  EXPECT_TRUE(b->Selected());
}

TEST_F(DocumentMouseTest, RubberBandSelectsWhatItMeets) {
  TdtpShape *a = Add(10, 10, 20, 20), *b = Add(50, 10, 20, 20), *c = Add(10, 60, 20, 20);
  // From below-right to top-left: the band is normalised.
  Drag({60, 40}, {5, 5});
  EXPECT_TRUE(a->Selected());
  EXPECT_TRUE(b->Selected());
  EXPECT_FALSE(c->Selected());
  EXPECT_EQ(Doc.EditState(), TdtpEditState::esIdle);
  EXPECT_EQ(Doc.GetFocusedShape(), a);
}

TEST_F(DocumentMouseTest, BodyDragMovesWithSnappingInOneUndoStep) {
  struct Row {
    const char *Case;
    bool SnapToGrid, Shift, Alt;
    TFloatPoint To; // the pointer starts at (30, 70)
    float Left, Top;
  } rows[] = {
      // The grabbed corner (21, 61) lands on the grid, not the pointer.
      {"grid", true, false, false, {37, 72}, 25, 60},
      {"grid, Alt moves freely", true, false, true, {37, 72}, 28, 63},
      {"no grid, Alt snaps", false, false, true, {37, 72}, 25, 60},
      {"free", false, false, false, {37, 72}, 28, 63},
      {"Shift keeps the dominant axis", false, true, false, {37, 72}, 28, 61},
      {"Shift, vertical", false, true, false, {32, 80}, 21, 71},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.Case);
    TdtpDocument &d = Doc;
    TdtpShape *s = Add(21, 61, 20, 20);
    d.SetSnapToGrid(r.SnapToGrid);
    const int undos = d.UndoCount();
    Drag({30, 70}, r.To, r.Shift, false, r.Alt, 4);
    ExpectBox(Box(s), r.Left, r.Top, 20, 20);
    EXPECT_GT(d.UndoCount(), undos);
    EXPECT_EQ(d.EditState(), TdtpEditState::esIdle);
    EXPECT_FALSE(d.DragFeedback());
    EXPECT_FALSE(d.IsUndoing());
    d.Undo();
    EXPECT_EQ(d.UndoCount(), undos); // one step
    ExpectBox(Box(s), 21, 61, 20, 20);
    d.SuspendUndo();
    d.DeleteShape(0);
    d.ResumeUndo();
  }
}

TEST_F(DocumentMouseTest, APressAfterALostReleaseClosesTheDrag) {
  TdtpShape *s = Add(20, 20, 20, 20);
  int changes = 0;
  Doc.OnShapeChanged = [&](TdtpDocument *, TdtpShape *) { ++changes; };
  Doc.MouseDown(TdtpMouseButton::mbLeft, At(30, 30));
  Doc.MouseMove(At(35, 30));
  Doc.MouseMove(At(40, 30));
  ASSERT_TRUE(Doc.IsUndoing());
  // The release never arrives; the next press starts afresh.
  Click(At(80, 80));
  EXPECT_FALSE(Doc.IsUndoing());
  EXPECT_EQ(Doc.UpdateCount(), 0);
  EXPECT_EQ(Doc.EditState(), TdtpEditState::esIdle);
  changes = 0;
  s->SetDocAngle(10);
  EXPECT_GT(changes, 0);
  s->SetDocAngle(20);
  // Each change is its own step.
  Doc.Undo();
  EXPECT_FLOAT_EQ(s->DocAngle(), 10);
}

TEST_F(DocumentMouseTest, ThumbnailsWaitWhileADragIsUnderWay) {
  Add(20, 20, 20, 20);
  Doc.SetAutoPageUpdate(true);
  TdtpPage *page = Doc.GetCurrentPage();
  Doc.MouseDown(TdtpMouseButton::mbLeft, At(30, 30));
  Doc.MouseMove(At(35, 30));
  ASSERT_EQ(Doc.EditState(), TdtpEditState::esDragging);
  ASSERT_TRUE(page->ThumbnailOutOfDate());
  for (int i = 0; i < 5; ++i) {
    Clock += 3000;
    Doc.AnimationTick();
    EXPECT_TRUE(page->ThumbnailOutOfDate()) << i;
  }
  Doc.MouseUp(TdtpMouseButton::mbLeft, At(35, 30, false));
  Clock += 3000;
  Doc.AnimationTick();
  EXPECT_FALSE(page->ThumbnailOutOfDate());
}

TEST_F(DocumentMouseTest, PressWithoutMovementAndUnmovableShapes) {
  TdtpShape *s = Add(20, 20, 20, 20);
  // Within the threshold (sqrt 3 pixels): no drag.
  Doc.MouseDown(TdtpMouseButton::mbLeft, At(30, 30));
  TdtpMouseData m = At(30, 30);
  m.X += 1;
  m.Y += 1;
  Doc.MouseMove(m);
  EXPECT_EQ(Doc.EditState(), TdtpEditState::esIdle);
  Doc.MouseUp(TdtpMouseButton::mbLeft, m);
  ExpectBox(Box(s), 20, 20, 20, 20);
  EXPECT_EQ(Doc.UndoCount(), 0);
  // Esc in the middle of a drag closes its undo group: the next change is a step of its own.
  Doc.MouseDown(TdtpMouseButton::mbLeft, At(30, 30));
  Doc.MouseMove(At(35, 30));
  Doc.MouseMove(At(40, 30));
  ASSERT_EQ(Doc.EditState(), TdtpEditState::esDragging);
  int esc = VK_ESCAPE;
  Doc.KeyDown(esc, Qt::NoModifier);
  EXPECT_EQ(Doc.EditState(), TdtpEditState::esIdle);
  EXPECT_FALSE(Doc.IsUndoing());
  Doc.MouseUp(TdtpMouseButton::mbLeft, At(40, 30, false));
  ExpectBox(Box(s), 30, 20, 20, 20);
  const int undos = Doc.UndoCount();
  s->SetBounds(0, 0, 5, 5);
  Doc.Undo();
  ExpectBox(Box(s), 30, 20, 20, 20);
  Doc.Undo();
  ExpectBox(Box(s), 20, 20, 20, 20);
  EXPECT_LE(Doc.UndoCount(), undos);
  // In browse mode nothing is dragged.
  s->SetSelected(true);
  Doc.SetMode(TdtpViewerModeType::vmBrowse);
  s->SetSelected(true);
  Drag({30, 30}, {50, 50});
  ExpectBox(Box(s), 20, 20, 20, 20);
  Doc.SetMode(TdtpViewerModeType::vmEdit);
  Doc.ClearUndo();
  // A shape that does not allow moving stays put.
  s->SetAllowMove(false);
  Drag({30, 30}, {50, 50});
  ExpectBox(Box(s), 20, 20, 20, 20);
  EXPECT_EQ(Doc.UndoCount(), 0);
}

TEST_F(DocumentMouseTest, HandleDragsResizeAndRotateInOneUndoStep) {
  TdtpShape *s = Add(20, 60, 40, 30);
  Click(At(30, 70));
  ASSERT_TRUE(s->Selected());
  // The bottom-right handle sits at (60, 90).
  Drag({60, 90}, {70, 100});
  ExpectBox(Box(s), 20, 60, 50, 40);
  EXPECT_FALSE(Doc.IsRegenerate());
  Doc.Undo();
  EXPECT_EQ(Doc.UndoCount(), 0);
  ExpectBox(Box(s), 20, 60, 40, 30);

  // The rotation knob sits 2 mm below the top edge's middle; a quarter turn around the centre.
  uint8_t kind = 0;
  EXPECT_EQ(Doc.FindSelectableShapeAt(TPoint{160, 248}, kind), s);
  EXPECT_EQ(kind, 10);
  Drag({40, 62}, {80, 75}, false, false, false, 6);
  EXPECT_NE(s->DocAngle(), 0);
  Doc.Undo();
  EXPECT_EQ(Doc.UndoCount(), 0);
  EXPECT_EQ(s->DocAngle(), 0);
  ExpectBox(Box(s), 20, 60, 40, 30);
}

TEST_F(DocumentMouseTest, CtrlDragDropsSelectedCopiesInOneUndoStep) {
  TdtpShape *s = Add(20, 20, 20, 20);
  Click(At(30, 30));
  Drag({30, 30}, {45, 40}, false, true);
  ASSERT_EQ(Doc.GetShapeCount(), 2);
  ExpectBox(Box(s), 20, 20, 20, 20);
  EXPECT_FALSE(s->Selected());
  TdtpShape *copy = Doc.Shapes(1);
  EXPECT_TRUE(copy->Selected());
  ExpectBox(Box(copy), 35, 30, 20, 20);
  Doc.Undo();
  EXPECT_EQ(Doc.UndoCount(), 0);
  EXPECT_EQ(Doc.GetShapeCount(), 1);
}

TEST_F(DocumentMouseTest, PlacingNewShapes) {
  std::vector<TdtpShape *> closed;
  Doc.OnShapeInsertClosed = [&](TdtpDocument *, TdtpShape *S) { closed.push_back(S); };
  Doc.SetSnapToGrid(true);

  // Drawn: a click without movement keeps drawing; the release after a move places it.
  auto drawn = std::make_unique<TTestPictureShape>();
  drawn->SetBounds(0, 0, 8, 6);
  TdtpShape *d = drawn.get();
  Doc.BeginDrawShape(std::move(drawn));
  EXPECT_EQ(Doc.EditState(), TdtpEditState::esInsertPending);
  Click(At(11, 9));
  EXPECT_EQ(Doc.EditState(), TdtpEditState::esInsertDrawing);
  Doc.MouseMove(At(31, 26));
  Doc.MouseUp(TdtpMouseButton::mbLeft, At(31, 26, false));
  EXPECT_EQ(Doc.EditState(), TdtpEditState::esIdle);
  ASSERT_EQ(Doc.GetShapeCount(), 1);
  EXPECT_EQ(Doc.Shapes(0), d);
  ExpectBox(Box(d), 10, 10, 20, 15); // both corners on the grid
  EXPECT_TRUE(d->Selected());

  // Inserted: placed with its own size at the snapped click point.
  auto inserted = std::make_unique<TTestPictureShape>();
  inserted->SetBounds(0, 0, 8, 6);
  TdtpShape *i = inserted.get();
  Doc.BeginInsertShape(std::move(inserted));
  EXPECT_FALSE(d->Selected());
  Click(At(61, 49));
  ASSERT_EQ(Doc.GetShapeCount(), 2);
  ExpectBox(Box(i), 60, 50, 8, 6);

  // Esc drops a waiting shape.
  Doc.BeginInsertShape(std::make_unique<TTestPictureShape>());
  int esc = VK_ESCAPE;
  Doc.KeyDown(esc, Qt::NoModifier);
  EXPECT_EQ(Doc.PendingShape(), nullptr);
  EXPECT_EQ(Doc.EditState(), TdtpEditState::esIdle);
  EXPECT_EQ(closed, (std::vector<TdtpShape *>{d, i, nullptr}));
  EXPECT_EQ(Doc.GetShapeCount(), 2);
}

TEST_F(DocumentMouseTest, KeysAndInPlaceEditing) {
  TInputRecorder *s = Add<TInputRecorder>(20, 20, 20, 20);
  std::vector<int> keys;
  Doc.OnKeyDown = [&](TdtpDocument *, int &Key, Qt::KeyboardModifiers) { keys.push_back(Key); };
  Click(At(30, 30));
  int k = VK_LEFT;
  Doc.KeyDown(k, Qt::NoModifier);
  s->SetAllowMove(false);
  k = VK_LEFT;
  Doc.KeyDown(k, Qt::ShiftModifier); // swallowed
  EXPECT_EQ(keys, std::vector<int>{VK_LEFT});
  // F2 edits the first selected shape; its keys no longer reach the application.
  k = VK_F2;
  Doc.KeyDown(k, Qt::NoModifier);
  EXPECT_EQ(Doc.EditState(), TdtpEditState::esShapeEdit);
  k = VK_A;
  Doc.KeyDown(k, Qt::NoModifier);
  QChar c(u'a');
  Doc.KeyPress(c);
  EXPECT_EQ(s->Keys, std::vector<int>{VK_A});
  EXPECT_EQ(s->Chars, QStringLiteral("a"));
  EXPECT_EQ(keys, (std::vector<int>{VK_LEFT, VK_F2}));
  Doc.EndShapeEdit(true);
  // A double click on an editable shape edits it in place.
  Doc.MouseDoubleClick(At(30, 30));
  EXPECT_EQ(Doc.EditState(), TdtpEditState::esShapeEdit);
  EXPECT_EQ(Doc.EditShape(), s);
  Doc.MouseUp(TdtpMouseButton::mbLeft, At(30, 30, false));
  EXPECT_EQ(Doc.EditState(), TdtpEditState::esShapeEdit);
  Doc.EndShapeEdit(true);
}

TEST_F(DocumentMouseTest, ReadOnlyRefusesSelectionAndEditing) {
  TInputRecorder *s = Add<TInputRecorder>(20, 20, 20, 20);
  Doc.SetReadOnly(true);
  Drag({30, 30}, {50, 50});
  EXPECT_FALSE(s->Selected());
  ExpectBox(Box(s), 20, 20, 20, 20);
  Doc.MouseDoubleClick(At(30, 30));
  EXPECT_NE(Doc.EditState(), TdtpEditState::esShapeEdit);
  // A shape that does not allow editing runs its own edit action instead.
  Doc.SetReadOnly(false);
  Doc.SetMode(TdtpViewerModeType::vmEdit);
  s->SetAllowEdit(false);
  Doc.MouseDoubleClick(At(30, 30));
  EXPECT_EQ(s->Edits, 1);
  EXPECT_NE(Doc.EditState(), TdtpEditState::esShapeEdit);
}

TEST_F(DocumentMouseTest, HandleCursorTurnsWithTheShape) {
  TdtpShape *s = Add(20, 20, 20, 20);
  struct Row {
    float Angle;
    uint8_t Kind;
    int Cursor;
  } rows[] = {{0, 2, -8}, {0, 3, -9}, {0, 4, -6}, {0, 5, -7}, {45, 2, -9}, {90, 2, -6}, {90, 9, -9}, {0, 18, -6}};
  for (const Row &r : rows) {
    s->SetDocAngle(r.Angle);
    EXPECT_EQ(Doc.GetHandleCursor(s, r.Kind), r.Cursor) << r.Angle << " " << int(r.Kind);
  }
}

TEST_F(DocumentMouseTest, HotZoneScrollsWhenThePointerRestsAndWheelSteps) {
  QWidget parent;
  TdtpDocumentControl *control = Doc.CreateControl(&parent);
  Doc.SetScreenDpm(10);
  Doc.UpdateVirtualSize();
  parent.resize(400, 300);
  control->resize(400, 300);
  parent.show();
  Doc.SetHotZoneScrolling(TdtpHZScrollingType::hzsAlways);
  const int w = control->ClientWidth(), h = control->ClientHeight();
  ASSERT_GT(w, 100);
  // A moving pointer does not scroll.
  for (int i = 0; i < 5; ++i) {
    Clock += 50;
    Doc.MouseMove(TdtpMouseData{false, false, w - 60 + 10 * i, h / 2});
  }
  EXPECT_EQ(control->ScrollPosition().x(), 0);
  // Resting 4 pixels from the right edge: speeding up over 700 ms to 73 pixels a step.
  Clock += 50;
  Doc.MouseMove(TdtpMouseData{false, false, w - 4, h / 2});
  std::vector<int> steps;
  for (int i = 0; i < 14; ++i) {
    const int x = control->ScrollPosition().x();
    Clock += 50;
    Doc.HotZoneScroll();
    steps.push_back(control->ScrollPosition().x() - x);
  }
  EXPECT_TRUE(Doc.HotZoneActive());
  const double f = std::pow(1 - 4.0 / (0.07 * w), 2);
  const int full = int(std::lround(100 * f));
  EXPECT_EQ(steps.front(), 1);
  EXPECT_EQ(steps.back(), full);
  for (size_t i = 1; i < steps.size(); ++i)
    EXPECT_GE(steps[i], steps[i - 1]);
  // Back in the middle: scrolling stops.
  Doc.MouseMove(TdtpMouseData{false, false, w / 2, h / 2});
  Clock += 50;
  Doc.HotZoneScroll();
  EXPECT_FALSE(Doc.HotZoneActive());

  // One notch towards the user with 3 lines: 1 + 2 + ... + 15 = 120 pixels down.
  QApplication::setWheelScrollLines(3);
  const int y = control->ScrollPosition().y();
  Doc.MouseWheel(-120, false);
  EXPECT_EQ(control->ScrollPosition().y() - y, 120);
  Doc.MouseWheel(120, false);
  EXPECT_EQ(control->ScrollPosition().y(), y);
}

TEST_F(DocumentMouseTest, HoverHintsAndOtherButtons) {
  TdtpShape *a = Add(10, 10, 20, 20), *b = Add(50, 10, 20, 20);
  a->SetName(QStringLiteral("first"));
  b->SetHint(QStringLiteral("second"));
  a->SetShowHint(true);
  b->SetShowHint(true);
  Doc.MouseMove(At(15, 15, false));
  EXPECT_EQ(Doc.HintShape(), a);
  EXPECT_EQ(Doc.HintTimerDelay(), Doc.HintPause());
  Doc.HintTick();
  EXPECT_TRUE(Doc.HintShowing());
  EXPECT_EQ(Doc.HintTimerDelay(), Doc.HintHidePause());
  Doc.HintHideTick();
  EXPECT_FALSE(Doc.HintShowing());
  // Staying on the same shape does not bring it back; the next shape follows quickly.
  Doc.MouseMove(At(16, 15, false));
  EXPECT_EQ(Doc.HintTimerDelay(), 0);
  Doc.MouseMove(At(55, 15, false));
  EXPECT_EQ(Doc.HintShape(), b);
  EXPECT_EQ(Doc.HintTimerDelay(), Doc.HintShortPause());
  Doc.MouseMove(At(150, 150, false));
  EXPECT_EQ(Doc.HintShape(), nullptr);
  EXPECT_EQ(Doc.ShownCursor(), crDefault);
  Doc.MouseMove(At(55, 15, false));
  EXPECT_EQ(Doc.ShownCursor(), -21); // the hand over a body
  EXPECT_EQ(Doc.HintTimerDelay(), Doc.HintPause());

  // The right button reports itself and changes nothing.
  std::vector<TShiftState> downs;
  Doc.OnMouseDown = [&](TdtpDocument *, TdtpMouseButton Button, TShiftState S, int, int) {
    EXPECT_EQ(Button, TdtpMouseButton::mbRight);
    downs.push_back(S);
  };
  TdtpMouseData m = At(15, 15, false, false, true);
  m.Right = true;
  Doc.MouseDown(TdtpMouseButton::mbRight, m);
  EXPECT_EQ(downs, std::vector<TShiftState>{TShiftState(ssRight | ssCtrl)});
  EXPECT_FALSE(a->Selected());
  EXPECT_EQ(Doc.EditState(), TdtpEditState::esIdle);
}

TEST_F(DocumentMouseTest, GuidesAreDraggedBeforeShapes) {
  TdtpShape *s = Add(10, 10, 40, 40);
  TdtpPageGuides &g = Doc.GetCurrentPage()->Guides();
  const int i = g.AddGuide(false);
  g.SetGuide(i, TFloatPoint{30, 0}, TFloatPoint{30, 297});
  int events = 0;
  Doc.OnMouseDown = [&](TdtpDocument *, TdtpMouseButton, TShiftState, int, int) { ++events; };
  Doc.OnMouseUp = [&](TdtpDocument *, TdtpMouseButton, TShiftState, int, int) { ++events; };
  Drag({30, 20}, {40, 20});
  EXPECT_EQ(events, 0);
  EXPECT_FALSE(s->Selected());
  ExpectBox(Box(s), 10, 10, 40, 40);
  EXPECT_NEAR(g.GetGuide(i)->StartPoint.X, 40, 1e-3);
  // Hidden guides are not dragged: the shape is.
  Doc.SetGuidesVisible(false);
  Drag({40, 20}, {45, 20});
  EXPECT_EQ(events, 2);
  ExpectBox(Box(s), 15, 10, 40, 40);
}

} // namespace
