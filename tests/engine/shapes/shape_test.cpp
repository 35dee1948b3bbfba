// Shape tree, identities, notification, geometry and undo recording.

#include "tests/engine/shapetestkit.h"

#include <QBuffer>
#include <gtest/gtest.h>

namespace {

// Fixture shared by the shape tests: one test document and one root shape, made when first asked
// for. Shapes hung under Root() reach Doc, so their edits land in Doc.Undos, while a shape built
// on its own in a test has no document. Doc.Undos also collects the set-up steps, which is why
// many tests clear it just before the action they count.
class ShapeTest : public ::testing::Test {
protected:
  void SetUp() override { RegisterTestShapeClasses(); }

  // A root shape attached to the test document.
  TdtpShape &Root() {
    // Created on first use and then reused, so every call in one test returns the same shape.
    // Attaching the document at that moment also takes an identity from its counter.
    if (!FRoot) {
      FRoot = std::make_unique<TdtpShape>();
      FRoot->SetDocument(&Doc);
    }
    return *FRoot;
  }
  // The bounds are set while the child still stands alone, so with a parent that has a document
  // only the adding itself is recorded. Ownership moves to the parent. The plain pointer is taken
  // before the move and stays usable only as long as the child exists.
  TdtpShape *AddChild(TdtpShape &Parent, float L = 0, float T = 0, float W = 0, float H = 0) {
    auto c = std::make_unique<TdtpShape>();
    c->SetBounds(L, T, W, H);
    TdtpShape *p = c.get();
    Parent.AddShape(std::move(c));
    return p;
  }
  std::vector<QString> CommandNames() const {
    std::vector<QString> r;
    for (auto &c : Doc.Undos)
      r.push_back(c->Name);
    return r;
  }

  // Must stay declared before FRoot: members are destroyed in reverse order, so the shapes, which
  // point to the document, go first.
  TTestDocument Doc;
  std::unique_ptr<TdtpShape> FRoot;
};

// Turned positions come from sine and cosine in single precision, so they are compared with a
// tolerance and not for equality.
void ExpectPoint(TFloatPoint P, float X, float Y) {
  EXPECT_NEAR(P.X, X, 1e-4);
  EXPECT_NEAR(P.Y, Y, 1e-4);
}

TEST_F(ShapeTest, FreshShapeStartValues) {
  TdtpShape s;
  EXPECT_TRUE(s.AllowEdit() && s.AllowDelete() && s.AllowResize() && s.AllowMove() && s.AllowRotate() &&
              s.AllowSelect());
  EXPECT_TRUE(s.Visible());
  EXPECT_FALSE(s.Selected() || s.Locked() || s.Modified() || s.Flipped() || s.Mirrored() || s.Grouped());
  EXPECT_EQ(s.MasterAlpha(), 255);
  EXPECT_EQ(s.Anchors(), 0x0061);
  EXPECT_EQ(s.InsertCursor(), -3);
  EXPECT_EQ(s.BHandleEdgeColor(), TColor(0xFFFFFF));
  EXPECT_EQ(s.DocWidth(), 0);
  EXPECT_EQ(s.DocHeight(), 0);
  EXPECT_EQ(s.CosAngle(), 1);
  EXPECT_EQ(s.SinAngle(), 0);
  EXPECT_EQ(s.ShapeID(), 0);
  EXPECT_EQ(s.Document(), nullptr);
  EXPECT_EQ(s.TransStyle(), TdtpTransStyleType::tmResizeMode);
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(s.GetSkewPoints(i), (TFloatPoint{0, 0}));
  // Only indexes 0 to 3 are corners. An index past them yields the zero point instead of an error.
  EXPECT_EQ(s.GetSkewPoints(4), (TFloatPoint{0, 0}));
  EXPECT_EQ(s.GetStorageMode(), TdtpStorageMode::smEmbedded);
  EXPECT_EQ(s.GetPasteOffset(), (TFloatPoint{3, 3}));
  EXPECT_EQ(s.RenderTransform().Matrix, IdentityMatrix);
}

TEST_F(ShapeTest, RegistryLookupIsExact) {
  // However often the class has been registered before, one more call must leave exactly one entry
  // in the list.
  ShapeRegistryAdd(TTestPictureShape::StaticClass());
  int n = 0;
  for (auto &h : ShapeRegistry())
    n += h.ShapeClass == &TTestPictureShape::StaticClass();
  EXPECT_EQ(n, 1);
  EXPECT_EQ(&ShapeRegistryLookup(QStringLiteral("TTestPictureShape")), &TTestPictureShape::StaticClass());
  // Names are matched with their case. A name that doesn't match yields the base shape class, so
  // the caller gets a class it can create from in both of these failing lookups.
  EXPECT_EQ(&ShapeRegistryLookup(QStringLiteral("ttestpictureshape")), &TdtpShape::StaticClass());
  EXPECT_EQ(&ShapeRegistryLookup(QStringLiteral("TNeverRegistered")), &TdtpShape::StaticClass());
  auto made = ShapeRegistryLookup(QStringLiteral("TTestPictureShape")).Create();
  EXPECT_EQ(made->ClassName(), QStringLiteral("TTestPictureShape"));
  EXPECT_TRUE(made->InheritsFrom(TdtpShape::StaticClass()));
  EXPECT_FALSE(TdtpShape::StaticClass().InheritsFrom(TTestPictureShape::StaticClass()));
}

TEST_F(ShapeTest, IdentitiesComeFromTheDocumentCounter) {
  TdtpShape parent;
  AddChild(parent);
  AddChild(parent);
  // The children were added before any document was known. Attaching the parent numbers it first
  // and then its children in order, so a counter at 10 gives 11, 12 and 13.
  Doc.Counter = 10;
  parent.SetDocument(&Doc);
  EXPECT_EQ(parent.ShapeID(), 11);
  EXPECT_EQ(parent.GetShapes(0)->ShapeID(), 12);
  EXPECT_EQ(parent.GetShapes(1)->ShapeID(), 13);
  // Detached shapes keep their number; joining another document gives a new one.
  std::unique_ptr<TdtpShape> taken = parent.ExtractShape(parent.GetShapes(1));
  EXPECT_EQ(taken->ShapeID(), 13);
  EXPECT_EQ(taken->Document(), nullptr);
  // The second document counts for itself, so the shape becomes number 1 there, and the first
  // counter stays at 13 because a number isn't handed back.
  TTestDocument other;
  taken->SetDocument(&other);
  EXPECT_EQ(taken->ShapeID(), 1);
  EXPECT_EQ(Doc.Counter, 13);
}

TEST_F(ShapeTest, AddAndInsertRecordTheNewIndex) {
  TdtpShape &root = Root();
  EXPECT_EQ(root.AddShape(nullptr), -1);
  EXPECT_EQ(root.AddShape(std::make_unique<TdtpShape>()), 0);
  EXPECT_EQ(root.AddShape(std::make_unique<TdtpShape>()), 1);
  // An index beyond the end is treated as an append, so the shape lands at 2 and "2" is recorded,
  // not "99". The null insert after it leaves no shape and no command, which is why three commands
  // are expected below.
  root.InsertShape(99, std::make_unique<TdtpShape>());
  root.InsertShape(0, nullptr);
  ASSERT_EQ(Doc.Undos.size(), 3u);
  // Each command belongs to the parent, and its value is the index the child really got, written
  // as text.
  const char *values[] = {"0", "1", "2"};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(Doc.Undos[size_t(i)]->Kind, ckChildAdded);
    EXPECT_EQ(Doc.Undos[size_t(i)]->ShapeID, root.ShapeID());
    EXPECT_EQ(Doc.Undos[size_t(i)]->Name, QString());
    EXPECT_EQ(Doc.Undos[size_t(i)]->Value, QLatin1String(values[i]));
  }
  EXPECT_EQ(root.GetShapeCount(), 3);
  EXPECT_EQ(root.GetShapes(2)->Parent(), &root);
  EXPECT_EQ(root.GetShapes(2)->Document(), &Doc);
  EXPECT_EQ(root.GetShapes(3), nullptr);
  EXPECT_EQ(root.GetShapes(-1), nullptr);
}

TEST_F(ShapeTest, ClearUnlockedStopsAtTheFirstLockedChildFromTheTop) {
  struct Row {
    std::vector<bool> Locked;
    int Remaining;
  };
  // The scan runs from the last child down and ends at the first locked one. With {false, true,
  // false} index 2 goes, index 1 stops the scan, and the unlocked child at 0 survives, leaving 2.
  // With {true, false, false} two go and 1 is left.
  const Row rows[] = {
      {{false, true, false}, 2}, {{false, false, true}, 3}, {{false, false, false}, 0}, {{true, false, false}, 1}};
  for (const Row &r : rows) {
    TdtpShape s;
    for (bool l : r.Locked)
      AddChild(s)->SetLocked(l);
    int changes = 0;
    s.OnChange = [&](TdtpShape *) { ++changes; };
    s.ClearUnlocked();
    EXPECT_EQ(s.GetShapeCount(), r.Remaining);
    EXPECT_LE(changes, 1); // one notification at the end of the bracket
  }
}

TEST_F(ShapeTest, SelectionAndVisibility) {
  TdtpShape &s = *AddChild(Root());
  s.SetAllowSelect(false);
  // Cleared so that only the calls below are counted. The refused selection must leave it at 0.
  Doc.SelectionChanges = 0;
  s.SetSelected(true);
  EXPECT_FALSE(s.Selected());
  EXPECT_EQ(Doc.SelectionChanges, 0);
  s.SetAllowSelect(true);
  s.SetSelected(true);
  EXPECT_TRUE(s.Selected());
  EXPECT_EQ(Doc.SelectionChanges, 1);
  // Hiding a selected shape deselects it too, and the document hears of that as a second selection
  // change.
  s.SetVisible(false);
  EXPECT_FALSE(s.Selected());
  EXPECT_FALSE(s.Visible());
  EXPECT_EQ(Doc.SelectionChanges, 2);
  // Switching selection off does not deselect.
  s.SetVisible(true);
  s.SetSelected(true);
  s.SetAllowSelect(false);
  EXPECT_TRUE(s.Selected());
}

TEST_F(ShapeTest, UpdateBracketDefersOneNotification) {
  TdtpShape &s = *AddChild(Root());
  int changes = 0;
  s.OnChange = [&](TdtpShape *Sender) {
    EXPECT_EQ(Sender, &s);
    ++changes;
  };
  Doc.ShapeChanges = 0;
  // Two nested brackets: the inner EndUpdate only lowers the count and leaves the change pending.
  // The outer one then sends a single notification for the three Changed calls.
  s.BeginUpdate();
  s.BeginUpdate();
  for (int i = 0; i < 3; ++i)
    s.Changed();
  s.EndUpdate();
  EXPECT_EQ(changes, 0);
  EXPECT_TRUE(s.ChangePending());
  s.EndUpdate();
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(Doc.ShapeChanges, 1);
  EXPECT_FALSE(s.ChangePending());
  // A surplus EndUpdate throws before the count can fall below 0. A negative count would upset the
  // pairing of later brackets.
  try {
    s.EndUpdate();
    FAIL() << "no exception";
  } catch (const Exception &e) {
    EXPECT_EQ(e.Message(), QStringLiteral("EndUpdate called more often than BeginUpdate"));
  }
  EXPECT_EQ(s.UpdateCount(), 0);
  // The count stayed 0, so one bracket still works.
  s.BeginUpdate();
  s.Changed();
  s.EndUpdate();
  EXPECT_EQ(changes, 2);
}

TEST_F(ShapeTest, ChangedDoesNothingWhileLoading) {
  TdtpShape &s = *AddChild(Root());
  s.SetModified(false);
  Root().SetModified(false);
  Doc.Modified = false;
  // While the document loads, setting a property must mark neither the shape nor the document as
  // modified, or a freshly opened file would look edited.
  Doc.Loading = true;
  s.SetName(QStringLiteral("x"));
  EXPECT_FALSE(s.Modified());
  EXPECT_FALSE(Doc.Modified);
  Doc.Loading = false;
  // Outside loading, the modified mark climbs from the child through its parent to the document.
  s.SetName(QStringLiteral("y"));
  EXPECT_TRUE(s.Modified());
  EXPECT_TRUE(Root().Modified());
  EXPECT_TRUE(Doc.Modified);
  // Clearing works in the other direction: resetting the root resets its children as well.
  Root().SetModified(false);
  EXPECT_FALSE(s.Modified());
}

TEST_F(ShapeTest, ExchangeAndRemoveIgnoreBadArguments) {
  TdtpShape &root = Root();
  TdtpShape *a = AddChild(root), *b = AddChild(root);
  size_t recorded = Doc.Undos.size();
  // Swapping an index with itself and swapping with an index out of range both leave the order and
  // the undo list as they were.
  root.ExchangeShapes(1, 1);
  root.ExchangeShapes(0, 5);
  EXPECT_EQ(root.GetShapes(0), a);
  // A shape that isn't a child here is answered with -1 or null, and the children stay untouched.
  TdtpShape stranger;
  EXPECT_EQ(root.RemoveShape(&stranger), -1);
  EXPECT_EQ(root.RemoveShape(nullptr), -1);
  EXPECT_EQ(root.ExtractShape(&stranger), nullptr);
  root.DeleteShape(7);
  EXPECT_EQ(root.GetShapeCount(), 2);
  EXPECT_EQ(Doc.Undos.size(), recorded);
  root.ExchangeShapes(0, 1);
  EXPECT_EQ(root.GetShapes(0), b);
  EXPECT_EQ(Doc.Undos.size(), recorded); // not recorded
  // The result is the index the shape had. It is 1 because the exchange above moved this shape
  // from 0 to 1.
  EXPECT_EQ(root.RemoveShape(a), 1);
  EXPECT_EQ(root.GetShapeCount(), 1);
}

TEST_F(ShapeTest, DeleteRecordsAndRemovesTemporaryStreams) {
  TdtpShape &root = Root();
  auto pic = std::make_unique<TTestPictureShape>();
  TTestPictureShape *p = pic.get();
  root.AddShape(std::move(pic));
  p->SetPicture("pixels");
  // A stream the deleted shape doesn't own. It has to survive, which shows that the delete removes
  // by name and doesn't empty the archive.
  Doc.Archive.WriteStream(QStringLiteral("Kept.hck"), "other");
  // Name and identity are copied now, because p must not be used once the shape has been deleted.
  QString name = p->ArchiveName;
  int32_t id = p->ShapeID();
  Doc.Undos.clear();
  root.DeleteShape(0);
  ASSERT_EQ(Doc.Undos.size(), 1u);
  const TdtpCommand &c = *Doc.Undos[0];
  EXPECT_EQ(c.Kind, ckChildDeleted);
  EXPECT_EQ(c.ShapeID, root.ShapeID());
  EXPECT_EQ(c.Name, QStringLiteral("ClassName"));
  EXPECT_EQ(c.Value, QStringLiteral("TTestPictureShape"));
  // index, ShapeID, sized Base64 text
  QByteArray data = c.Data;
  // The buffer reads from this array in place, so the array is a local copy that outlives the
  // buffer. The reads below must follow the written order, since each one moves the position on.
  QBuffer b(&data);
  b.open(QIODevice::ReadOnly);
  EXPECT_EQ(ReadInt32(b), 0);
  EXPECT_EQ(ReadInt32(b), id);
  QByteArray text = ReadSizedUtf8(b);
  // With this option the decoder reports failure at a bad character instead of skipping it, so
  // damaged text can't pass.
  EXPECT_TRUE(QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors));
  EXPECT_EQ(b.bytesAvailable(), 0);
  // 9 and 17 are the lengths of "ClassName" and "TTestPictureShape", and the whole data block is
  // added to them along with the fixed 4.
  EXPECT_EQ(c.GetSize(), 9 + 4 + 17 + data.size());
  EXPECT_FALSE(Doc.Archive.StreamExists(name));
  EXPECT_TRUE(Doc.Archive.StreamExists(QStringLiteral("Kept.hck")));
  ASSERT_EQ(Doc.Destroyed.size(), 1u);
  EXPECT_EQ(root.GetShapeCount(), 0);
}

TEST_F(ShapeTest, DeleteWhileSuspendedRecordsNothingButRemovesStreams) {
  TdtpShape &root = Root();
  auto pic = std::make_unique<TTestPictureShape>();
  TTestPictureShape *p = pic.get();
  root.AddShape(std::move(pic));
  p->SetPicture("pixels");
  Doc.Undos.clear();
  // Suspending undo silences only the recording. The picture stream still has to go, otherwise it
  // would stay in the archive with no shape using it.
  Doc.SuspendUndo();
  root.DeleteShape(0);
  Doc.ResumeUndo();
  EXPECT_TRUE(Doc.Undos.empty());
  EXPECT_TRUE(Doc.Archive.Streams.empty());
}

TEST_F(ShapeTest, ExtractHandsOverTheShapeAndKeepsItsStreams) {
  TdtpShape &root = Root();
  auto pic = std::make_unique<TTestPictureShape>();
  TTestPictureShape *p = pic.get();
  root.AddShape(std::move(pic));
  p->SetPicture("pixels");
  p->SetSelected(true);
  Doc.Undos.clear();
  // Extraction gives ownership to the caller, clears the selection and the parent, and is recorded
  // just like a delete. Unlike DeleteShape it leaves the picture stream alone, because the shape
  // lives on.
  std::unique_ptr<TdtpShape> taken = root.ExtractShape(p);
  ASSERT_EQ(taken.get(), p);
  EXPECT_FALSE(p->Selected());
  EXPECT_EQ(p->Parent(), nullptr);
  ASSERT_EQ(Doc.Undos.size(), 1u);
  EXPECT_EQ(Doc.Undos[0]->Kind, ckChildDeleted);
  // Still in use, so its picture stays available for the next save.
  root.AddShape(std::move(taken));
  EXPECT_EQ(p->Picture(), QByteArray("pixels"));
}

TEST_F(ShapeTest, SetDocAngleNormalises) {
  struct Row {
    float Start, Set, Stored;
    bool Records;
  };
  // Stored angles lie from 0 up to but not including 360: 370 becomes 10, -90 becomes 270 and
  // 720.5 becomes 0.5. Setting 360 on a shape at 0 stores 0 again yet is still recorded, so the
  // test for "no change" looks at the value as passed. Adding 360 to -1e-6 rounds to exactly 360
  // in single precision, so that result has to be folded to 0 as well.
  const Row rows[] = {{0, 370, 10, true},  {0, -90, 270, true},  {0, 360, 0, true},       {0, 0, 0, false},
                      {30, 30, 30, false}, {0, -1e-6f, 0, true}, {10, 720.5f, 0.5f, true}};
  for (const Row &r : rows) {
    TdtpShape &s = *AddChild(Root());
    s.SetDocAngle(r.Start);
    Doc.Undos.clear();
    s.SetDocAngle(r.Set);
    EXPECT_NEAR(s.DocAngle(), r.Stored, 1e-4) << r.Set;
    EXPECT_GE(s.DocAngle(), 0);
    EXPECT_LT(s.DocAngle(), 360);
    EXPECT_EQ(Doc.Undos.size(), r.Records ? 1u : 0u) << r.Set;
  }
}

TEST_F(ShapeTest, AngleIsRecordedWithItsOldValue) {
  TdtpShape &s = *AddChild(Root());
  Doc.Undos.clear();
  s.SetDocAngle(30);
  // Setting the same angle again adds no command, so the list still holds one.
  s.SetDocAngle(30);
  ASSERT_EQ(Doc.Undos.size(), 1u);
  EXPECT_EQ(Doc.Undos[0]->Kind, ckProperty);
  EXPECT_EQ(Doc.Undos[0]->Name, QStringLiteral("DocAngle"));
  EXPECT_EQ(Doc.Undos[0]->Value, QStringLiteral("0"));
  // The float nearest to 12.4 is slightly smaller. Written out with 15 significant digits it reads
  // 12.3999996185303, which is the old value the next command records.
  s.SetDocAngle(12.4f);
  EXPECT_EQ(Doc.Undos[1]->Value, QStringLiteral("30"));
  s.SetDocAngle(0);
  EXPECT_EQ(Doc.Undos[2]->Value, QStringLiteral("12.3999996185303"));
}

TEST_F(ShapeTest, SetBoundsRecordsFourValuesInOneGroup) {
  TdtpShape &s = *AddChild(Root(), 1, 2, 3, 4);
  Doc.Undos.clear();
  int resized = 0;
  s.OnResize = [&](TdtpShape *) { ++resized; };
  s.SetBounds(10, 20, 30, 40);
  EXPECT_EQ(CommandNames(), (std::vector<QString>{QStringLiteral("DocLeft"), QStringLiteral("DocTop"),
                                                  QStringLiteral("DocWidth"), QStringLiteral("DocHeight")}));
  const char *old[] = {"1", "2", "3", "4"};
  // Only the first command starts a group and the other three continue it, so one undo takes back
  // the whole change of bounds.
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(Doc.Undos[size_t(i)]->Value, QLatin1String(old[i]));
    EXPECT_EQ(Doc.Undos[size_t(i)]->ContinuesGroup, i > 0);
  }
  EXPECT_EQ(resized, 1);
  // Only the left edge differs here. The unchanged top adds no command, so DocLeft is the last
  // entry, and it opens a group of its own.
  s.SetPosition(11, 20);
  EXPECT_EQ(resized, 1); // a move is no resize
  EXPECT_EQ(Doc.Undos.back()->Name, QStringLiteral("DocLeft"));
  EXPECT_FALSE(Doc.Undos.back()->ContinuesGroup);
}

TEST_F(ShapeTest, UndoAndRedoRestoreProperties) {
  TdtpShape &root = Root();
  auto pic = std::make_unique<TTestPictureShape>();
  TTestPictureShape *p = pic.get();
  root.AddShape(std::move(pic));
  p->SetBounds(5, 6, 7, 8);
  p->SetMasterAlpha(128);
  p->SetLevel(3);
  // The values set so far become the state to return to. From here there are three steps: bounds,
  // alpha and level.
  Doc.Undos.clear();
  p->SetBounds(50, 60, 70, 80);
  p->SetMasterAlpha(10);
  p->SetLevel(9);
  // Steps come back newest first: level, then alpha, then the bounds group.
  Doc.Undo(root);
  EXPECT_EQ(p->Level, 3);
  Doc.Undo(root);
  EXPECT_EQ(p->MasterAlpha(), 128);
  Doc.Undo(root);
  // A rectangle holds edges, not sizes: left 5 plus width 7 gives 12, and top 6 plus height 8
  // gives 14.
  EXPECT_EQ(p->GetDocRect(), (TFloatRect{5, 6, 12, 14}));
  EXPECT_TRUE(Doc.Undos.empty());
  EXPECT_EQ(Doc.Redos.size(), 3u + 3u); // the bounds step came back as four commands
  // Redo starts with the step undone last, so the bounds return first.
  Doc.Redo(root);
  EXPECT_EQ(p->GetDocRect(), (TFloatRect{50, 60, 120, 140}));
  Doc.Redo(root);
  Doc.Redo(root);
  EXPECT_EQ(p->MasterAlpha(), 10);
  EXPECT_EQ(p->Level, 9);
}

TEST_F(ShapeTest, UndoOfAnAddedChildDeletesIt) {
  TdtpShape &root = Root();
  AddChild(root);
  // The first child stays outside the undo list, so the count of 1 below shows that only the newly
  // added child was removed.
  Doc.Undos.clear();
  AddChild(root);
  Doc.Undo(root);
  EXPECT_EQ(root.GetShapeCount(), 1);
  ASSERT_EQ(Doc.Redos.size(), 1u);
  // Undoing the add runs as a delete, and that delete is what the redo list keeps, ready to bring
  // the child back.
  EXPECT_EQ(Doc.Redos[0]->Kind, ckChildDeleted);
}

TEST_F(ShapeTest, ApplyCommandFindsTheShapeByIdentity) {
  TdtpShape &root = Root();
  TdtpShape *a = AddChild(root);
  // Nested one level deeper, so the search from the root has to go down the tree. The property
  // name below is in lower case and must still match.
  TdtpShape *b = AddChild(*a, 0, 0, 1, 1);
  TdtpCommand c(ckProperty, b->ShapeID(), QStringLiteral("docwidth"), QStringLiteral("25"));
  EXPECT_TRUE(root.ApplyCommand(&c));
  EXPECT_EQ(b->DocWidth(), 25);
  // An identity that isn't in the tree is reported as false, as is a null command. Text that is no
  // number is treated differently: it throws.
  TdtpCommand missing(ckProperty, 999, QStringLiteral("DocWidth"), QStringLiteral("1"));
  EXPECT_FALSE(root.ApplyCommand(&missing));
  EXPECT_FALSE(root.ApplyCommand(nullptr));
  TdtpCommand bad(ckProperty, b->ShapeID(), QStringLiteral("DocLeft"), QStringLiteral("abc"));
  EXPECT_THROW(root.ApplyCommand(&bad), EConvertError);
  // The result tells that the shape was found. A command of kind 7 without name or value therefore
  // still returns true.
  TdtpCommand other(7, b->ShapeID(), QString(), QString());
  EXPECT_TRUE(root.ApplyCommand(&other));
}

TEST_F(ShapeTest, RotateAroundCenterKeepsTheCentre) {
  TdtpShape &s = *AddChild(Root(), 10, 10, 40, 30);
  // The centre is (30, 25). At 90 degrees a point (x, y) of the shape maps to (left + y, top - x),
  // so keeping (20, 15) on the centre needs left = 30 - 15 = 15 and top = 25 + 20 = 45.
  s.RotateAroundCenter(90);
  ExpectPoint(TFloatPoint{s.DocLeft(), s.DocTop()}, 15, 45);
  ExpectPoint(s.ShapeToParent(TFloatPoint{20, 15}), 30, 25);
  for (float a : {33.f, 181.f, 359.f}) {
    s.RotateAroundCenter(a);
    ExpectPoint(s.ShapeToParent(TFloatPoint{20, 15}), 30, 25);
  }
}

TEST_F(ShapeTest, MirrorAndFlipTurnTheOtherWayAboutTheCentre) {
  TdtpShape &s = *AddChild(Root(), 10, 10, 40, 30);
  s.RotateAroundCenter(30);
  // Mirroring reverses the sense of rotation, so 30 degrees becomes 360 - 30 = 330. The flip that
  // follows reverses it again and leads back to 30. The centre must not shift on the way.
  s.SetMirrored(true);
  EXPECT_NEAR(s.DocAngle(), 330, 1e-4);
  ExpectPoint(s.ShapeToParent(TFloatPoint{20, 15}), 30, 25);
  s.SetFlipped(true);
  EXPECT_NEAR(s.DocAngle(), 30, 1e-4);
  EXPECT_TRUE(s.IsFlippedOrMirrored());
}

TEST_F(ShapeTest, ConstrainSizeRules) {
  struct Row {
    float MinW, MaxW, MinH, MaxH;
    bool Preserve;
    float Ratio;
    bool AllowResize;
    float W, H, OutW, OutH;
    bool Result;
  };
  // The ratio is width divided by height, and the width leads: 100 by 100 at ratio 2 becomes 100
  // by 50. In the row with MinWidth 30 the limit comes into play after the aspect, and the height
  // follows: 30 by 15. A refused resize hands back the size the box already has, 7 by 9.
  const Row rows[] = {
      {5, 0, 0, 0, false, 0, true, 2, 10, 5, 10, true},          // raised to MinWidth
      {0, 0, 0, 0, false, 0, true, 5000, 10, 5000, 10, true},    // no upper limit
      {0, 50, 0, 20, false, 0, true, 80, 30, 50, 20, true},      // lowered to the maxima
      {0, 0, 0, 0, false, 0, true, 0.05f, -3, 0.1f, 0.1f, true}, // never at or below 0.1
      {0, 0, 0, 0, true, 2, true, 100, 100, 100, 50, true},      {0, 0, 0, 0, true, 2, true, 40, 100, 40, 20, true},
      {30, 0, 0, 0, true, 2, true, 10, 100, 30, 15, true}, // aspect, then MinWidth
      {0, 0, 0, 0, false, 0, false, 80, 30, 7, 9, false},  // resize refused
      {0, 0, 0, 0, true, 0, true, 40, 100, 40, 100, true},  // no ratio stored: sizes stay finite
  };
  for (const Row &r : rows) {
    TdtpShape s;
    s.SetBounds(0, 0, 7, 9);
    // The constraint takes height before width, the reverse of the row's columns, so the order of
    // these four values matters.
    s.Constraints() = TFloatSizeConstraint{r.MinH, r.MinW, r.MaxH, r.MaxW};
    if (r.Preserve) {
      // StoreAspect takes the ratio from the box, here 7 / 9, so the ratio under test has to be
      // set after it.
      s.StoreAspect();
      s.SetAspectRatio(r.Ratio);
    }
    s.SetAllowResize(r.AllowResize);
    // ConstrainSize changes its arguments in place, so each row works on copies.
    float w = r.W, h = r.H;
    EXPECT_EQ(s.ConstrainSize(w, h), r.Result);
    EXPECT_FLOAT_EQ(w, r.OutW) << r.W << "x" << r.H;
    EXPECT_FLOAT_EQ(h, r.OutH) << r.W << "x" << r.H;
  }
}

TEST_F(ShapeTest, ABoxWithoutHeightKeepsTheLastAspectRatio) {
  TdtpShape s;
  s.SetBounds(0, 0, 20, 10);
  s.StoreAspect();
  // Dividing by a zero height would give plus or minus infinity depending on the sign of the zero,
  // so both signs are tried. The ratio 20 / 10 = 2 has to survive.
  for (float h : {0.0f, -0.0f}) {
    s.SetBounds(0, 0, 20, h);
    s.StoreAspect();
    EXPECT_FLOAT_EQ(s.AspectRatio(), 2);
  }
  // Here even the width is 0, and 0 / 0 would be no number at all.
  s.SetBounds(0, 0, 0, 0);
  s.StoreAspect();
  EXPECT_FLOAT_EQ(s.AspectRatio(), 2);
  float w = 100, h = 100;
  s.ConstrainSize(w, h);
  EXPECT_FLOAT_EQ(w, 100);
  EXPECT_FLOAT_EQ(h, 50);
}

TEST_F(ShapeTest, ConstrainMoveAndBoundsRect) {
  TdtpShape s;
  s.SetBounds(5, 5, 10, 10);
  s.SetAllowMove(false);
  float l = 1, t = 2;
  // The size equals that of the box, so this is a pure move. It is refused, and both arguments are
  // set back to the current position.
  EXPECT_FALSE(s.ConstrainMove(l, t, 10, 10));
  EXPECT_EQ(l, 5);
  EXPECT_EQ(t, 5);
  l = 1, t = 2;
  s.ConstrainMove(l, t, 20, 10); // a resize that moves an edge still moves
  EXPECT_EQ(l, 1);
  TdtpShape r;
  // The edges arrive swapped and are put in order, so the box doesn't get a negative size.
  r.SetBoundsRect(TFloatRect{50, 60, 10, 20});
  EXPECT_EQ(r.GetDocRect(), (TFloatRect{10, 20, 50, 60}));
}

TEST_F(ShapeTest, GroupedChildrenFollowTheirAnchors) {
  struct Row {
    TShapeAnchors Anchors;
    bool GroupAllowResize;
    float Left, Width;
  };
  // The group grows from 100 to 200 wide around a child at 10, width 20, so its right margin is
  // 70. Both locks keep the margins: 200 - 10 - 70 = 120. The right lock alone gives left 200 - 70
  // - 20 = 110, and with proportional size 200 - 70 - 40 = 90. Proportional position alone scales
  // the centre from 20 to 40, so left is 30. A group that refuses resizing gives the default
  // anchors that same result.
  const Row rows[] = {
      {DefaultAnchors, true, 20, 40},
      {DefaultAnchors, false, 30, 20},
      {anLeftLock | anRightLock, true, 10, 120},
      {anRightLock, true, 110, 20},
      {anRightLock | anSizeXProp, true, 90, 40},
      {anLeftLock, true, 10, 20},
      {anSizeXProp, true, 10, 20}, // no effect without PosProp or a lock
      {anPosXProp, true, 30, 20},
      {anPosXProp | anSizeXProp, true, 20, 40},
  };
  for (const Row &r : rows) {
    TdtpShape group;
    group.SetBounds(0, 0, 100, 50);
    group.SetGrouped(true);
    group.SetAllowResize(r.GroupAllowResize);
    // The child joins while the group is 100 wide, because the change to 200 below is what its
    // anchors respond to. The height stays 50, so the top must stay at 5.
    TdtpShape *c = AddChild(group, 10, 5, 20, 10);
    c->SetAnchors(r.Anchors);
    group.SetBounds(0, 0, 200, 50);
    EXPECT_NEAR(c->DocLeft(), r.Left, 1e-4) << r.Anchors;
    EXPECT_NEAR(c->DocWidth(), r.Width, 1e-4) << r.Anchors;
    EXPECT_NEAR(c->DocTop(), 5, 1e-4);
  }
  // A turned child gets its angle back.
  TdtpShape group;
  group.SetBounds(0, 0, 100, 50);
  group.SetGrouped(true);
  TdtpShape *c = AddChild(group, 10, 5, 20, 10);
  c->SetDocAngle(45);
  group.SetBounds(0, 0, 200, 100);
  EXPECT_FLOAT_EQ(c->DocAngle(), 45);
}

TEST_F(ShapeTest, LayoutOfAnEmptyGroupAxis) {
  // The group had no extent on this axis before, so there is no proportion to scale by. With both
  // locks, or with position and size proportional, the child fills the new 50. Without anchors it
  // keeps position 7 and size 3.
  TAxisLayout a = LayoutAnchoredAxis(true, true, false, false, 0, 50, 7, 3);
  EXPECT_EQ(a.Pos, 0);
  EXPECT_EQ(a.Size, 50);
  TAxisLayout b = LayoutAnchoredAxis(false, false, false, false, 0, 50, 7, 3);
  EXPECT_EQ(b.Pos, 7);
  EXPECT_EQ(b.Size, 3);
  TAxisLayout c = LayoutAnchoredAxis(false, false, true, true, 0, 50, 7, 3);
  EXPECT_EQ(c.Pos, 0);
  EXPECT_EQ(c.Size, 50);
}

TEST_F(ShapeTest, CurbsInForce) {
  TdtpShape s;
  s.SetCurbs(2, 1, 5, 3);
  EXPECT_EQ(s.CurbLeft(), 2);
  // Mirrored, both sides show 5, not the swapped pair 5 and 2. The stored left margin stays 2, so
  // the change touches only the values in force.
  s.SetMirrored(true);
  s.UpdateCurbs();
  EXPECT_EQ(s.CurbLeft(), 5);
  EXPECT_EQ(s.CurbRight(), 5);
  EXPECT_EQ(s.CurbTop(), 1);
  s.SetFlipped(true);
  s.UpdateCurbs();
  EXPECT_EQ(s.CurbTop(), 3);
  EXPECT_EQ(s.CurbBottom(), 3);
  EXPECT_EQ(s.StoredCurbLeft(), 2);
  // The box itself is 0 wide, so the outer width is just the two side margins: 5 + 5.
  EXPECT_FLOAT_EQ(s.GetOuterWidth(), 10);
  // A group takes the largest margin its children need.
  TdtpShape group;
  TdtpShape *c = AddChild(group);
  c->SetMirrored(true);
  group.SetCurb(1);
  group.SetGrouped(true);
  EXPECT_EQ(group.CurbLeft(), 1); // the children's margins start from 0 and stay 0 here
}

TEST_F(ShapeTest, ConversionsBetweenShapeParentAndDocument) {
  TdtpShape &root = Root();
  TdtpShape *outer = AddChild(root, 10, 20, 100, 100);
  outer->SetDocAngle(90);
  TdtpShape *inner = AddChild(*outer, 5, 5, 10, 10);
  inner->SetDocAngle(30);
  // 90 degrees: x' = y + left, y' = -x + top.
  ExpectPoint(outer->ShapeToParent(TFloatPoint{1, 2}), 12, 19);
  // Each point goes out and comes back through two turned levels, so an error in the order of the
  // steps or in the sign of an angle shows up. Screen coordinates of the test document are twice
  // the document coordinates.
  for (TFloatPoint p : {TFloatPoint{0, 0}, TFloatPoint{3, -4}, TFloatPoint{7.5f, 2}}) {
    TFloatPoint d = inner->ShapeToDocument(p);
    ExpectPoint(inner->DocumentToShape(d), p.X, p.Y);
    ExpectPoint(outer->ParentToShape(outer->ShapeToParent(p)), p.X, p.Y);
    TFloatPoint s = inner->ShapeToScreen(p);
    ExpectPoint(s, d.X * 2, d.Y * 2);
    ExpectPoint(inner->ScreenToShape(s), p.X, p.Y);
  }
  // A vector ignores the translations.
  TFloatPoint v = inner->DocumentVectorToShape(TFloatPoint{1, 0});
  // The expected vector is the difference between two converted points, in which the translations
  // cancel out.
  TFloatPoint a = inner->DocumentToShape(TFloatPoint{0, 0}), b = inner->DocumentToShape(TFloatPoint{1, 0});
  ExpectPoint(v, b.X - a.X, b.Y - a.Y);
  // No valid cache: (-1, -1).
  ExpectPoint(inner->ShapeToCache(TFloatPoint{1, 1}), -1, -1);
  // The bounding rectangle of a turned box.
  TdtpShape box;
  box.SetBounds(0, 0, 10, 20);
  // The corner (10, 0) goes to (0, -10) and (0, 20) goes to (20, 0), so the rectangle spans 0 to
  // 20 across and -10 to 0 down.
  box.SetDocAngle(90);
  TFloatRect r = box.GetBoundingRect();
  EXPECT_NEAR(r.Left, 0, 1e-5);
  EXPECT_NEAR(r.Top, -10, 1e-5);
  EXPECT_NEAR(r.Right, 20, 1e-5);
  EXPECT_NEAR(r.Bottom, 0, 1e-5);
}

TEST_F(ShapeTest, CenterAtAndInflate) {
  TdtpShape s;
  s.SetBounds(0, 0, 40, 30);
  s.SetDocAngle(90);
  // The centre of the turned box has to land on the point, not its top left corner, so it is
  // checked through the bounding rectangle.
  s.CenterAt(100, 100);
  TFloatRect b = s.GetBoundingRect();
  EXPECT_NEAR((b.Left + b.Right) / 2, 100, 1e-4);
  EXPECT_NEAR((b.Top + b.Bottom) / 2, 100, 1e-4);
  TdtpShape t;
  t.SetBounds(10, 10, 20, 20);
  // The amounts are added on each side: left 10 - 2 = 8 and right 30 + 2 = 32, top 10 - 3 = 7 and
  // bottom 30 + 3 = 33.
  t.Inflate(2, 3);
  EXPECT_EQ(t.GetDocRect(), (TFloatRect{8, 7, 32, 33}));
}

TEST_F(ShapeTest, SkewPointsScaleWithTheBoxAndRegenerateFitsIt) {
  TdtpShape &s = *AddChild(Root(), 0, 0, 10, 20);
  s.SetTransStyle(TdtpTransStyleType::tmSkewMode);
  // The corners run top left, top right, bottom left, bottom right. They don't go round the box,
  // so 2 and 3 are easily confused.
  EXPECT_EQ(s.GetSkewPoints(1), (TFloatPoint{10, 0}));
  EXPECT_EQ(s.GetSkewPoints(2), (TFloatPoint{0, 20}));
  EXPECT_EQ(s.GetSkewPoints(3), (TFloatPoint{10, 20}));
  // The points scale with the box, by 2 across and by one half down, which takes (10, 20) to (20,
  // 10).
  s.SetBounds(0, 0, 20, 10);
  EXPECT_EQ(s.GetSkewPoints(3), (TFloatPoint{20, 10}));
  s.SetSkewPoints(9, TFloatPoint{1, 1}); // ignored
  // Move a corner outwards; the box fits the points without moving them, undo suspended.
  s.SetSkewPoints(0, TFloatPoint{-5, -2});
  size_t recorded = Doc.Undos.size();
  s.Regenerate();
  EXPECT_EQ(Doc.Undos.size(), recorded);
  // The box now spans -5 to 20 and -2 to 10, thus 25 by 12. The stored ratio follows, but
  // preserving it isn't switched on.
  EXPECT_EQ(s.GetDocRect(), (TFloatRect{-5, -2, 20, 10}));
  EXPECT_EQ(s.GetSkewPoints(0), (TFloatPoint{-5, -2}));
  EXPECT_FLOAT_EQ(s.AspectRatio(), 25.0f / 12.0f);
  EXPECT_FALSE(s.PreserveAspect());
}

TEST_F(ShapeTest, FitToChildrenKeepsTheChildrenInPlace) {
  TdtpShape group;
  TdtpShape *a = AddChild(group, 10, 20, 10, 10);
  TdtpShape *b = AddChild(group, 30, 25, 20, 20);
  b->SetPreserveAspect(true);
  a->SetSelected(true);
  group.FitToChildren();
  // The group takes the union of its children, and they move back by its new origin (10, 20).
  // Child b goes from (30, 25) to (20, 5) and so keeps its place in the parent.
  EXPECT_EQ(group.GetDocRect(), (TFloatRect{10, 20, 50, 45}));
  EXPECT_EQ(a->DocLeft(), 0);
  EXPECT_EQ(b->DocLeft(), 20);
  EXPECT_EQ(b->DocTop(), 5);
  EXPECT_FALSE(a->Selected());
  EXPECT_FALSE(a->AllowSelect());
  // One child that preserves its aspect is enough to make the whole group do so.
  EXPECT_TRUE(group.PreserveAspect());
  EXPECT_FLOAT_EQ(group.AspectRatio(), 40.0f / 25.0f);
}

TEST_F(ShapeTest, AssignHandlersFollowsChildrenOfTheSameClass) {
  TdtpShape src, dst;
  AddChild(src);
  src.AddShape(std::make_unique<TTestPictureShape>());
  AddChild(dst);
  AddChild(dst); // a plain shape where the source has a picture shape
  int hits = 0;
  src.OnChange = [&](TdtpShape *) { ++hits; };
  src.GetShapes(0)->OnEdit = [&](TdtpShape *) { hits += 10; };
  src.GetShapes(1)->OnEdit = [&](TdtpShape *) { hits += 100; };
  dst.AssignHandlers(&src);
  dst.Changed();
  dst.GetShapes(0)->DoEdit();
  dst.GetShapes(1)->DoEdit();
  // The change handler adds 1 and the first child's edit handler adds 10. The second pair differs
  // in class, so its handler isn't copied and the 100 stays out.
  EXPECT_EQ(hits, 11);
}

TEST_F(ShapeTest, PostProcessMirrorsAndFlipsTheCache) {
  struct Row {
    bool Mirrored, Flipped;
    uint32_t TopLeft; // pixel value that ends up at (0, 0)
  };
  const Row rows[] = {{false, false, 0}, {true, false, 2}, {false, true, 3}, {true, true, 5}};
  for (const Row &r : rows) {
    TBitmap32 b(3, 2);
    // Pixels are numbered 0 to 5 row by row. Opposite corners add up to 5, also after mirroring or
    // flipping, which the check of the last pixel relies on.
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 3; ++x) b.Pixel(x, y) = TColor32(uint32_t(y * 3 + x));
    TdtpShape s;
    s.SetMirrored(r.Mirrored);
    s.SetFlipped(r.Flipped);
    TDeviceContext dc;
    s.PostProcessCache(b, dc);
    EXPECT_EQ(b.Pixel(0, 0).ARGB, r.TopLeft);
    EXPECT_EQ(b.Pixel(2, 1).ARGB, 5 - r.TopLeft);
  }
  TBitmap32 m(2, 1);
  // Alpha 0 keeps the pixel's own colour and only becomes opaque. Even the smallest alpha above 0
  // makes the pixel take the given colour.
  m.Pixel(0, 0) = TColor32(0x00123456);
  m.Pixel(1, 0) = TColor32(0x01FFFFFF);
  TdtpShape s;
  s.ColorizeOpaquePixels(m, TColor32(0xFF00FF00));
  EXPECT_EQ(m.Pixel(0, 0).ARGB, 0xFF123456u);
  EXPECT_EQ(m.Pixel(1, 0).ARGB, 0xFF00FF00u);
}

TEST_F(ShapeTest, CacheInvalidationClimbsToThePage) {
  TdtpShape &root = Root();
  TdtpShape *group = AddChild(root, 0, 0, 10, 10);
  TdtpShape *leaf = AddChild(*group, 0, 0, 5, 5);
  // A non-zero value stands for a cache in use, and invalidating sets it to 0. Starting at the
  // leaf, this has to reach each shape above it.
  for (TdtpShape *s : {&root, group, leaf}) s->SetCacheDPM(4);
  leaf->InvalidateCache();
  for (TdtpShape *s : {&root, group, leaf}) EXPECT_EQ(s->CacheDPM(), 0);
  for (TdtpShape *s : {&root, group, leaf}) s->SetCacheDPM(4);
  Doc.Silent = true;
  int repaints = Doc.Repaints;
  leaf->SetDocAngle(10); // changes still mark the caches, but nothing is repainted
  EXPECT_EQ(Doc.Repaints, repaints);
  EXPECT_EQ(group->CacheDPM(), 0);
  EXPECT_TRUE(leaf->NeedsTransform());
  // Turning the leaf alters the group's picture but not the group's own transform, so only its
  // cache is dropped.
  EXPECT_FALSE(group->NeedsTransform());
  group->SetMasterAlpha(100);
  EXPECT_TRUE(group->NeedsTransform() && group->NeedsAlpha());
}

TEST(ShapeValues, TextForms) {
  EXPECT_EQ(BoolToText(true), QStringLiteral("True"));
  EXPECT_EQ(BoolToText(false), QStringLiteral("False"));
  struct Row {
    const char *Text;
    bool Shape, Effect;
  };
  // Two readers with different rules: TextToBool also takes "yes" and "T", whereas TextIsTrue is
  // true only for the exact text "True".
  const Row bools[] = {{"yes", true, false}, {"Yes", true, false},    {"T", true, false}, {"true", true, false},
                       {"True", true, true}, {"false", false, false}, {"", false, false}, {"no", false, false}};
  for (const Row &r : bools) {
    EXPECT_EQ(TextToBool(QString::fromLatin1(r.Text)), r.Shape) << r.Text;
    EXPECT_EQ(TextIsTrue(QString::fromLatin1(r.Text)), r.Effect) << r.Text;
  }
  EXPECT_EQ(FontStylesToText(fsBold | fsStrikeOut), QStringLiteral("BS"));
  // The letters are read in either order but written in a fixed one. Lower-case letters set no
  // style.
  EXPECT_EQ(TextToFontStyles(QStringLiteral("SB")), fsBold | fsStrikeOut);
  EXPECT_EQ(TextToFontStyles(QStringLiteral("biu")), 0);
  // Each set bit contributes its name, and the names are joined without a separator.
  EXPECT_EQ(ShowOptionsToText(2 + 8 + 32), QStringLiteral("SundaysTitleWeekNumbers"));
  struct FloatRow {
    double Value;
    const char *Text;
  };
  const FloatRow floats[] = {
      {double(12.4f), "12.3999996185303"}, {30, "30"}, {0, "0"}, {-0.0, "0"}, {-2.5, "-2.5"}, {1e-7, "1e-07"},
      {123456789012.0, "123456789012"}};
  for (const FloatRow &r : floats) {
    EXPECT_EQ(FloatToText(r.Value), QLatin1String(r.Text));
    // Compared as float because the text keeps 15 significant digits, enough for a float but not
    // for each double.
    EXPECT_EQ(float(TextToFloat(QLatin1String(r.Text))), float(r.Value));
  }
  // Empty text, a decimal comma, values that aren't finite and a number too large for a double are
  // refused, not turned into 0 or infinity.
  for (const char *bad : {"", "abc", "1,5", "nan", "inf", "1e999"})
    EXPECT_THROW(TextToFloat(QLatin1String(bad)), EConvertError) << bad;
  EXPECT_EQ(TextToInt(QStringLiteral(" 42 ")), 42);
  EXPECT_THROW(TextToInt(QStringLiteral("4.2")), EConvertError);
}

TEST(ShapeValues, SizedStreamsRefuseBadLengths) {
  QBuffer out;
  out.open(QIODevice::WriteOnly);
  WriteSizedUtf8("abc", out);
  WriteSizedStream(QByteArray(), out);
  // A length of four bytes, lowest first, comes before the data, and empty data still writes its
  // length. The size 11 (4 + 3 + 4) is passed because the literal contains zero bytes that would
  // otherwise end it early.
  EXPECT_EQ(out.data(), QByteArray("\x03\0\0\0abc\0\0\0\0", 11));
  struct Row {
    QByteArray Bytes;
  };
  // In turn: a length of 5 with 3 bytes left, a length of -1, a length field cut off after 2
  // bytes, and the largest positive length with no data behind it. Each must throw instead of
  // returning partial data.
  const Row bad[] = {{QByteArray("\x05\0\0\0abc", 7)},
                     {QByteArray("\xff\xff\xff\xff", 4)},
                     {QByteArray("\x01\0", 2)},
                     {QByteArray("\xff\xff\xff\x7f", 4)}};
  for (const Row &r : bad) {
    QByteArray b = r.Bytes;
    QBuffer in(&b);
    in.open(QIODevice::ReadOnly);
    EXPECT_THROW(ReadSizedUtf8(in), EInvalidFile);
  }
}

} // namespace
