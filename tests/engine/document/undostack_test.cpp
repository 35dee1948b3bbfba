// The undo and redo stacks over a small shape tree.

#include "engine/document/undostack.h"
#include "tests/engine/shapetestkit.h"

#include <gtest/gtest.h>

namespace {

// A test document whose recording goes through a real undo stack.
class TStackDocument : public TTestDocument, public TdtpUndoHost {
public:
  TStackDocument() { Root.SetDocument(this); }

  bool UndoEnabled() const override { return Stack.UndoEnabled(); }
  bool RecordsRedo() const override { return Stack.IsUndoing(); }
  void AddUndoCommand(std::unique_ptr<TdtpCommand> C) override { Stack.AddUndoCommand(std::move(C)); }
  void AddRedoCommand(std::unique_ptr<TdtpCommand> C) override { Stack.AddRedoCommand(std::move(C)); }
  void BeginUndo() override { Stack.BeginUndo(); }
  void EndUndo() override { Stack.EndUndo(); }
  void SuspendUndo() override { Stack.SuspendUndo(); }
  void ResumeUndo() override { Stack.ResumeUndo(); }
  void MergeNextUndo() override { Stack.MergeNextUndo(); }

  void BeginUpdate() override { ++Updates; }
  void EndUpdate() override { --Updates; }
  bool ApplyCommand(const TdtpCommand *C) override {
    ++Applied;
    if (OnApply) OnApply(*C);
    return Root.ApplyCommand(C);
  }
  void CheckBusy() const override {}

  TdtpUndoStack Stack{*this};
  TdtpShape Root;
  int Updates = 0, Applied = 0;
  std::function<void(const TdtpCommand &)> OnApply;
};

class UndoStackTest : public ::testing::Test {
protected:
  void SetUp() override { RegisterTestShapeClasses(); }
  TTestPictureShape *AddShape() {
    auto s = std::make_unique<TTestPictureShape>();
    TTestPictureShape *p = s.get();
    Doc.SuspendUndo();
    Doc.Root.AddShape(std::move(s));
    Doc.ResumeUndo();
    return p;
  }
  static std::unique_ptr<TdtpCommand> Property(int32_t Id, const char *Name, const char *Value,
                                               uint8_t Kind = ckProperty) {
    return std::make_unique<TdtpCommand>(Kind, Id, QString::fromLatin1(Name), QString::fromLatin1(Value));
  }
  TStackDocument Doc;
};

TEST_F(UndoStackTest, SetBoundsIsOneStepReplayedInReverseOrder) {
  TTestPictureShape *s = AddShape();
  s->SetBounds(1, 2, 3, 4);
  ASSERT_EQ(Doc.Stack.UndoCount(), 4);
  EXPECT_FALSE(Doc.Stack.Undos(0)->ContinuesGroup);
  for (int i = 1; i < 4; ++i)
    EXPECT_TRUE(Doc.Stack.Undos(i)->ContinuesGroup);

  std::vector<QString> order;
  Doc.OnApply = [&](const TdtpCommand &C) { order.push_back(C.Name); };
  ASSERT_TRUE(Doc.Stack.Undo());
  EXPECT_EQ(Doc.Stack.UndoCount(), 0);
  EXPECT_EQ(s->GetDocRect(), (TFloatRect{0, 0, 0, 0}));
  std::vector<QString> undone = order;
  EXPECT_EQ(undone.size(), 4u);
  // The reverse commands form one redo group, started by the first one undone.
  ASSERT_EQ(Doc.Stack.RedoCount(), 4);
  EXPECT_FALSE(Doc.Stack.Redos(0)->ContinuesGroup);
  EXPECT_TRUE(Doc.Stack.Redos(3)->ContinuesGroup);

  order.clear();
  ASSERT_TRUE(Doc.Stack.Redo());
  EXPECT_EQ(Doc.Stack.RedoCount(), 0);
  EXPECT_EQ(s->GetDocRect(), (TFloatRect{1, 2, 4, 6}));
  // Redo replays in the order of the original recording.
  EXPECT_EQ(order, std::vector<QString>(undone.rbegin(), undone.rend()));
  EXPECT_EQ(Doc.Updates, 0);
  EXPECT_EQ(Doc.Stack.GroupCount(), 0);
}

TEST_F(UndoStackTest, MergeRules) {
  struct Row {
    const char *Case;
    uint8_t Kind;
    bool MergeFlag;
    const char *Second;
    const char *SecondName;
    int SecondId;
    int Expected;
  } rows[] = {
      {"same value folds", ckProperty, false, "a", "P", 7, 1},
      {"other value stays", ckProperty, false, "b", "P", 7, 2},
      {"merge flag folds", ckProperty, true, "b", "P", 7, 1},
      {"other shape", ckProperty, true, "b", "P", 8, 2},
      {"name is case-sensitive", ckProperty, true, "b", "p", 7, 2},
      {"effect property folds", ckEffectProperty, true, "b", "0.Radius", 7, 1},
      {"effect same value folds", ckEffectProperty, false, "a", "0.Radius", 7, 1},
      {"child kinds never fold", ckChildAdded, true, "a", "P", 7, 2},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.Case);
    Doc.Stack.ClearUndo();
    const char *firstName = r.Kind == ckEffectProperty ? "0.Radius" : "P";
    Doc.Stack.AddUndoCommand(Property(7, firstName, "a", r.Kind));
    if (r.MergeFlag) Doc.Stack.MergeNextUndo();
    Doc.Stack.AddUndoCommand(Property(r.SecondId, r.SecondName, r.Second, r.Kind));
    EXPECT_EQ(Doc.Stack.UndoCount(), r.Expected);
    EXPECT_EQ(Doc.Stack.Undos(0)->Value, QStringLiteral("a"));
  }
}

// A drag over several shapes: each change is a group of one command per shape, and a
// requested merge folds into that shape's command of the last step only.
TEST_F(UndoStackTest, AMergeFoldsIntoTheLastStepOnly) {
  auto Group = [&](std::initializer_list<int> Ids, const char *Value, bool Merge) {
    Doc.Stack.BeginUndo();
    for (int Id : Ids) {
      if (Merge) Doc.Stack.MergeNextUndo();
      Doc.Stack.AddUndoCommand(Property(Id, "MasterAlpha", Value));
    }
    Doc.Stack.EndUndo();
  };
  Group({1, 2, 3}, "255", false);
  Group({1, 2, 3}, "200", true);
  Group({1, 2, 3}, "150", true);
  EXPECT_EQ(Doc.Stack.UndoCount(), 3);
  EXPECT_EQ(Doc.Stack.Undos(0)->Value, QStringLiteral("255"));
  EXPECT_FALSE(Doc.Stack.MergePending()); // used up by each command
  // An earlier step is never reached: shape 4 is not in the last step.
  Group({4}, "10", false);
  Group({1}, "20", true);
  EXPECT_EQ(Doc.Stack.UndoCount(), 5);
  // Without the request only the last command with the same old value folds.
  Group({1}, "20", false);
  EXPECT_EQ(Doc.Stack.UndoCount(), 5);
}

TEST_F(UndoStackTest, MergedSeriesUndoesToTheFirstValue) {
  TTestPictureShape *s = AddShape();
  // A slider drag: every change after the first asks to be merged.
  for (int v = 1; v <= 3; ++v) {
    s->SetLevel(v);
    Doc.Stack.MergeNextUndo();
  }
  ASSERT_EQ(Doc.Stack.UndoCount(), 1);
  EXPECT_TRUE(Doc.Stack.MergePending()); // stays set while commands fold
  Doc.Stack.Undo();
  EXPECT_EQ(s->Level, 0);
  // The reverse command of a redo is kept even though the merge flag is set again.
  s->SetLevel(5);
  s->SetLevel(6);
  Doc.Stack.Undo();
  Doc.Stack.MergeNextUndo();
  Doc.Stack.Redo();
  EXPECT_EQ(Doc.Stack.UndoCount(), 2);
  Doc.Stack.Undo();
  EXPECT_EQ(s->Level, 5);
}

TEST_F(UndoStackTest, RedoListEmptiedByNewChangeOnly) {
  TTestPictureShape *s = AddShape();
  s->SetLevel(1);
  s->SetLevel(2);
  Doc.Stack.Undo();
  Doc.Stack.Undo();
  EXPECT_EQ(Doc.Stack.RedoCount(), 2);
  Doc.Stack.Redo();
  EXPECT_EQ(Doc.Stack.RedoCount(), 1);
  s->SetTag(3);   // not recorded
  s->SetLevel(9); // a new change
  EXPECT_EQ(Doc.Stack.RedoCount(), 0);
  EXPECT_FALSE(Doc.Stack.Redo());
}

TEST_F(UndoStackTest, Budget) {
  const qsizetype big = qsizetype(TdtpUndoStack::MaxUndoSize / 3);
  auto blob = [&](int Id, qsizetype Bytes) {
    return std::make_unique<TdtpCommand>(ckChildDeleted, Id, QString(), QString(), QByteArray(Bytes, 'x'));
  };
  // Larger than the budget on its own: kept while it is the last step, dropped by the next.
  Doc.Stack.AddUndoCommand(blob(1, qsizetype(TdtpUndoStack::MaxUndoSize)));
  EXPECT_EQ(Doc.Stack.UndoCount(), 1);
  for (int i = 1; i <= 4; ++i)
    Doc.Stack.AddUndoCommand(blob(i, big));
  ASSERT_EQ(Doc.Stack.UndoCount(), 2);
  EXPECT_EQ(Doc.Stack.Undos(0)->ShapeID, 3);
  EXPECT_EQ(Doc.Stack.UndoSize(), Doc.Stack.Undos(0)->GetSize() + Doc.Stack.Undos(1)->GetSize());

  // One step over the budget (a delete of many shapes) stays whole: the older steps go, and
  // the step is undone whole.
  Doc.Stack.BeginUndo();
  for (int i = 5; i <= 8; ++i)
    Doc.Stack.AddUndoCommand(blob(i, big));
  Doc.Stack.EndUndo();
  ASSERT_EQ(Doc.Stack.UndoCount(), 4);
  EXPECT_EQ(Doc.Stack.Undos(0)->ShapeID, 5);
  EXPECT_TRUE(Doc.Stack.Undo());
  EXPECT_EQ(Doc.Stack.UndoCount(), 0);

  // Undo and redo of a large change again and again keeps the size equal to the list's sum.
  Doc.Stack.ClearUndo();
  TTestPictureShape *s = AddShape();
  s->SetName(QString(1000, QLatin1Char('n')));
  auto sum = [&] {
    int64_t total = 0;
    for (int i = 0; i < Doc.Stack.UndoCount(); ++i)
      total += Doc.Stack.Undos(i)->GetSize();
    return total;
  };
  Doc.SuspendUndo();
  Doc.ResumeUndo();
  s->SetBounds(5, 5, 50, 50);
  for (int k = 0; k < 5; ++k) {
    Doc.Stack.Undo();
    EXPECT_EQ(Doc.Stack.UndoSize(), sum());
    Doc.Stack.Redo();
    EXPECT_EQ(Doc.Stack.UndoSize(), sum());
  }
}

TEST_F(UndoStackTest, DisabledAndSuspended) {
  TTestPictureShape *s = AddShape();
  Doc.Stack.SuspendUndo();
  s->SetLevel(1);
  Doc.Stack.ResumeUndo();
  EXPECT_EQ(Doc.Stack.UndoCount(), 0);
  s->SetLevel(2);
  Doc.Stack.SetUndoEnabled(false);
  EXPECT_EQ(Doc.Stack.UndoCount(), 0); // switching off empties the lists
  s->SetLevel(3);
  EXPECT_EQ(Doc.Stack.UndoCount(), 0);
  EXPECT_FALSE(Doc.Stack.Undo());
  EXPECT_EQ(s->Level, 3);
}

TEST_F(UndoStackTest, EndUndoOnceTooOften) {
  Doc.Stack.BeginUndo();
  Doc.Stack.EndUndo();
  try {
    Doc.Stack.EndUndo();
    FAIL();
  } catch (const EUndoError &e) {
    EXPECT_EQ(e.Message(), QStringLiteral("EndUndo called more often than BeginUndo"));
  }
  EXPECT_EQ(Doc.Stack.GroupCount(), 0);
  EXPECT_EQ(Doc.Updates, 0); // the update bracket was left alone
  Doc.Stack.BeginUndo();
  EXPECT_NO_THROW(Doc.Stack.EndUndo());
  EXPECT_EQ(Doc.Stack.GroupCount(), 0);
  // One ResumeUndo too many raises and leaves recording on.
  EXPECT_THROW(Doc.Stack.ResumeUndo(), EUndoError);
  EXPECT_TRUE(Doc.Stack.UndoEnabled());
}

TEST_F(UndoStackTest, NestedUndoAndRedoAreRefused) {
  TTestPictureShape *s = AddShape();
  s->SetLevel(1);
  s->SetLevel(2);
  bool nestedUndo = true, nestedRedo = true;
  Doc.OnApply = [&](const TdtpCommand &) {
    nestedUndo = Doc.Stack.Undo();
    nestedRedo = Doc.Stack.Redo();
  };
  Doc.Stack.Undo();
  EXPECT_FALSE(nestedUndo);
  EXPECT_FALSE(nestedRedo);
  EXPECT_EQ(s->Level, 1);
  EXPECT_EQ(Doc.Stack.UndoCount(), 1);
  nestedUndo = nestedRedo = true;
  Doc.Stack.Redo();
  EXPECT_FALSE(nestedUndo);
  EXPECT_FALSE(nestedRedo);
  EXPECT_EQ(s->Level, 2);
}

TEST_F(UndoStackTest, ExceptionEndsTheStep) {
  TTestPictureShape *s = AddShape();
  s->SetBounds(1, 2, 3, 4);
  int calls = 0;
  Doc.OnApply = [&](const TdtpCommand &) {
    if (++calls == 2) throw EInvalidFile(QStringLiteral("bad"));
  };
  EXPECT_THROW(Doc.Stack.Undo(), EInvalidFile);
  EXPECT_EQ(Doc.Stack.UndoCount(), 2); // the failing command is gone, the rest stay
  EXPECT_FALSE(Doc.Stack.IsUndoing());
  EXPECT_EQ(Doc.Stack.SuspendCount(), 0);
  EXPECT_EQ(Doc.Stack.GroupCount(), 0);
  EXPECT_EQ(Doc.Updates, 0);
  EXPECT_TRUE(Doc.Stack.UndoEnabled());
}

} // namespace
