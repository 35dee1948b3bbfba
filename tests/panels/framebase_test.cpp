#include "panels/framebase.h"

#include "engine/document/document.h"
#include "tests/engine/shapetestkit.h"
#include "tests/panels/fakepanelservices.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>

#include <functional>
#include <stdexcept>
#include <vector>

namespace {


// Records what UpdateControls saw.
class TProbePanel : public TfrBase {
public:
  std::function<void()> OnUpdate;
  std::vector<TdtpShape *> Seen;
  bool SawUpdating = false;

protected:
  void UpdateControls() override {
    SawUpdating = Updating();
    Seen.clear();
    for (int i = 0; i < ShapeCount(); ++i)
      Seen.push_back(GetShapes(i));
    if (OnUpdate) OnUpdate();
  }
};

class FrameBaseTest : public ::testing::Test {
protected:
  void SetUp() override {
    RegisterTestShapeClasses();
    RegisterPageClasses();
  }
  TdtpShape *Add(float Left, bool Selected) {
    auto s = std::make_unique<TTestPictureShape>();
    s->SetBounds(Left, 0, 10, 10);
    TdtpShape *p = s.get();
    Doc.AddShape(std::move(s));
    p->SetSelected(Selected);
    return p;
  }
  void ExpectBalanced() {
    EXPECT_EQ(Doc.UpdateCount(), 0);
    EXPECT_EQ(Doc.UndoStack().GroupCount(), 0);
  }
  QApplication &Application = PanelTestApp(); // before the first widget
  TdtpDocument Doc;
  TProbePanel Panel;
};

TEST_F(FrameBaseTest, FocusedShapeComesFirst) {
  TdtpShape *A = Add(0, true), *B = Add(10, true), *Unselected = Add(20, false), *C = Add(30, true);
  struct Case {
    TdtpShape *Focused;
    std::vector<TdtpShape *> Expected;
  };
  const std::vector<Case> Cases = {
      {C, {C, B, A}},          // focused last: swapped with entry 0, the rest in page order
      {B, {B, A, C}},          // focused in the middle
      {A, {A, B, C}},          // already first
      {Unselected, {A, B, C}}, // a focused shape that is not selected is not listed
      {nullptr, {A, B, C}},
  };
  for (const Case &K : Cases) {
    Doc.SetFocusedShape(K.Focused);
    Panel.SetDocument(&Doc);
    EXPECT_EQ(Panel.Seen, K.Expected);
    EXPECT_TRUE(Panel.SawUpdating);
    EXPECT_FALSE(Panel.Updating());
  }
  EXPECT_EQ(Panel.GetShapes(-1), nullptr);
  EXPECT_EQ(Panel.GetShapes(3), nullptr);

  Panel.SetDocument(nullptr);
  EXPECT_EQ(Panel.ShapeCount(), 0);
  EXPECT_EQ(Panel.Document(), nullptr);
}

TEST_F(FrameBaseTest, UpdatingClearsWhenTheRefillRaises) {
  Add(0, true);
  Panel.OnUpdate = [] { throw std::runtime_error("refill failed"); };
  EXPECT_THROW(Panel.SetDocument(&Doc), std::runtime_error);
  EXPECT_FALSE(Panel.Updating());
  EXPECT_EQ(Panel.ShapeCount(), 1);
  ExpectBalanced();
}

// A shape the refill changes reports once the refill has ended: the host's refresh binds the
// panel again instead of entering the refill it came from.
TEST_F(FrameBaseTest, RefillChangesReportAfterTheRefill) {
  TdtpShape *A = Add(0, true);
  int Depth = 0, Refills = 0;
  std::vector<bool> UpdatingAtReport;
  Panel.OnUpdate = [&] {
    ++Depth;
    ++Refills;
    EXPECT_EQ(Depth, 1) << "refill entered again";
    A->SetDocLeft(A->DocLeft() < 5 ? 5 : A->DocLeft());
    --Depth;
  };
  Doc.OnShapeChanged = [&](TdtpDocument *, TdtpShape *) {
    UpdatingAtReport.push_back(Panel.Updating());
    Panel.SetDocument(&Doc);
  };
  Panel.SetDocument(&Doc);
  EXPECT_EQ(UpdatingAtReport, std::vector<bool>{false});
  EXPECT_EQ(Refills, 2);
  ExpectBalanced();
  Doc.OnShapeChanged = nullptr;
}

TEST_F(FrameBaseTest, AChangeIsOneUndoStep) {
  TdtpShape *A = Add(0, true), *B = Add(10, true);
  Panel.SetDocument(&Doc);
  Doc.ClearUndo();
  {
    TChangeScope Change(Panel);
    A->SetDocLeft(50);
    B->SetDocLeft(60);
    EXPECT_GT(Doc.UpdateCount(), 0);
  }
  ExpectBalanced();
  ASSERT_TRUE(Doc.Undo());
  EXPECT_FLOAT_EQ(A->DocLeft(), 0);
  EXPECT_FLOAT_EQ(B->DocLeft(), 10);
  EXPECT_EQ(Doc.UndoCount(), 0);

  // The plain bracket does the same.
  Panel.BeginChange();
  A->SetDocLeft(5);
  B->SetDocLeft(6);
  Panel.EndChange();
  ExpectBalanced();
  ASSERT_TRUE(Doc.Undo());
  EXPECT_FLOAT_EQ(A->DocLeft(), 0);
  EXPECT_FLOAT_EQ(B->DocLeft(), 10);
  EXPECT_EQ(Doc.UndoCount(), 0);
}

TEST_F(FrameBaseTest, NoBracketWhileUpdatingOrWithoutShapes) {
  TdtpShape *A = Add(0, false);
  Panel.SetDocument(&Doc); // nothing selected
  {
    TChangeScope Change(Panel);
    EXPECT_EQ(Doc.UpdateCount(), 0);
  }
  Panel.BeginChange();
  EXPECT_EQ(Doc.UpdateCount(), 0);
  Panel.EndChange();
  ExpectBalanced();

  // Handlers raised by the refill itself open nothing.
  A->SetSelected(true);
  int Before = -1, Inside = -1;
  Panel.OnUpdate = [&] {
    Before = Doc.UpdateCount();
    TChangeScope Change(Panel);
    Inside = Doc.UpdateCount();
  };
  Panel.SetDocument(&Doc);
  EXPECT_EQ(Inside, Before);
  ExpectBalanced();

  TProbePanel Unbound;
  Unbound.BeginChange();
  Unbound.EndChange();
  TChangeScope Change(Unbound);
}

// A setter that raises inside the step leaves the document's counters balanced, and the step
// closes on the document it opened on even when the panel is rebound meanwhile.
TEST_F(FrameBaseTest, ScopeClosesOnEveryExit) {
  TdtpShape *A = Add(0, true);
  Panel.SetDocument(&Doc);
  Doc.ClearUndo();
  EXPECT_THROW(
      {
        TChangeScope Change(Panel);
        A->SetDocLeft(40);
        throw std::runtime_error("setter failed");
      },
      std::runtime_error);
  ExpectBalanced();
  ASSERT_TRUE(Doc.Undo());
  EXPECT_FLOAT_EQ(A->DocLeft(), 0);

  {
    TChangeScope Change(Panel);
    A->SetDocLeft(41);
    Panel.SetDocument(nullptr);
  }
  ExpectBalanced();
}

TEST_F(FrameBaseTest, PendingEffectIndexIsTakenOnce) {
  EXPECT_FALSE(Panel.slabefekt1->isVisibleTo(&Panel));
  EXPECT_EQ(Panel.slabefekt1->text(), QStringLiteral("1000"));
  EXPECT_EQ(Panel.TakePendingEffectIndex(), TfrBase::NoPendingEffect);
  Panel.SetPendingEffectIndex(3);
  EXPECT_EQ(Panel.slabefekt1->text(), QStringLiteral("3"));
  EXPECT_EQ(Panel.TakePendingEffectIndex(), 3);
  EXPECT_EQ(Panel.TakePendingEffectIndex(), TfrBase::NoPendingEffect);
}

} // namespace
