// Effect framework: registry, the render pipeline with recording test effects, effect undo
// and redo, effect XML, and grouping.

#include "tests/engine/rendertestkit.h"

#include "engine/shapes/effectshape.h"
#include "engine/storage/xmlfactory.h"
#include "platform/xml/nativexml.h"

#include <gtest/gtest.h>

namespace {

// One Apply as the test effects record it.
struct TApplyRecord {
  // The frame and mask effects have no Id and log the fixed values 100 and 200, so ids of record
  // effects must differ from these.
  int Id;
  bool OnRender;      // applied to the shape's render (its cache), not to the layer
  TColor32 SourcePix; // pixel (0, 0) of SourceBitmap, 0 when there is none
  // Tells a missing source from a source whose first pixel is itself 0.
  bool HasSource;
};
// Filled in Apply order and shared by the whole file. SetUp clears it, but a test that renders
// twice must clear it in between, or LoggedIds returns both passes.
std::vector<TApplyRecord> Log;

// Records its Apply, then writes its mark into pixel (0, 0) and column Id + 1 of row 0.
class TdtpRecordEffect : public TdtpEffect {
  ORV_EFFECT_CLASS(TdtpRecordEffect)
public:
  // Sets both the mark's colour and its column, so ids within a test must differ and stay small:
  // on a 10 pixel row, Id 8 marks column 9 and Id 9 marks column 0 alone.
  int Id = 0;
  int Level = 0;
  QString Picture; // a storage stream the effect owns
  float Margin = 0;

  TColor32 Mark() const { return TColor32(0xFF000000u | uint32_t(Id)); }
  void Apply(TBitmap32 &Bitmap, TDeviceContext &) override {
    // The source pixel has to be read before the marks are written. With source -2 the source is
    // the bitmap being changed, and a later read would return this effect's own mark.
    TBitmap32 *src = SourceBitmap(Bitmap);
    // Comparing addresses tells the stages apart: on the render an effect gets the shape's cache
    // bitmap itself, in the layer stage a different one.
    Log.push_back({Id, &Bitmap == Shape()->CacheBitmap(), src ? src->Pixel(0, 0) : TColor32(), src != nullptr});
    Bitmap.Pixel(0, 0) = Mark();
    // Column 0 shows which record effect wrote last, while column Id + 1 keeps this effect's mark
    // when later effects overwrite column 0.
    if (Id + 1 < Bitmap.Width()) Bitmap.Pixel(Id + 1, 0) = Mark();
  }
  void SetLevel(int Value) {
    if (Value == Level) return;
    // Recorded before the assignment, because undo needs the old value: a change from 7 to 9
    // records "7". An unchanged value has already returned above and leaves no record.
    RecordPropertyChange(QStringLiteral("Level"), QString::number(Level));
    Level = Value;
    Update();
  }
  // Takes a value back from its recorded text. "Level" goes through SetLevel, so a replay passes
  // the same equality check, recording and update as a direct change; the base call covers shared
  // properties such as Enabled.
  void SetPropertyByName(const QString &Name, const QString &Value) override {
    TdtpEffect::SetPropertyByName(Name, Value);
    if (Name == QLatin1String("Level")) SetLevel(TextToInt(Value));
  }
  void AdjustMargins(float &L, float &T, float &R, float &B) const override {
    // Adds to the arguments instead of assigning, so margins that are already in them are kept.
    L += Margin, T += Margin, R += Margin, B += Margin;
  }
  // Ties the stream to the effect's life: DeleteEffect takes the streams named here out of the
  // archive and undo puts them back. An effect without a picture names none.
  void ListStorageNames(QStringList &Names) const override {
    if (!Picture.isEmpty()) Names.append(Picture);
  }
  // Undoing a deletion and Assign both rebuild an effect from its XML, so a field that is missing
  // here or in SaveToXml is lost on the way. Margin is not stored and is 0 in a rebuilt effect.
  void LoadFromXml(TXmlNode *Node) override {
    TdtpEffect::LoadFromXml(Node);
    Id = Node->ReadInteger(u"Id", 0);
    Level = Node->ReadInteger(u"Level", 0);
    Picture = Node->ReadString(u"Picture");
  }
  void SaveToXml(TXmlNode *Node) override {
    TdtpEffect::SaveToXml(Node);
    Node->WriteInteger(QStringLiteral("Id"), Id);
    Node->WriteInteger(QStringLiteral("Level"), Level);
    Node->WriteString(QStringLiteral("Picture"), Picture);
  }
};
ORV_DEFINE_EFFECT_CLASS(TdtpRecordEffect, TdtpEffect)

// Short name "Frame": the layer stage starts at it when FillMethod is 1.
class TdtpFrameEffect : public TdtpFrameEffectBase {
  ORV_EFFECT_CLASS(TdtpFrameEffect)
public:
  void Apply(TBitmap32 &Bitmap, TDeviceContext &) override {
    Log.push_back({100, &Bitmap == Shape()->CacheBitmap(), TColor32(), false});
    // The far end of row 0 is clear of the low columns the record effects mark, so both can be
    // checked in one bitmap.
    Bitmap.Pixel(Bitmap.Width() - 1, 0) = TColor32(0xFF00FF00u);
  }
};
ORV_DEFINE_EFFECT_CLASS(TdtpFrameEffect, TdtpFrameEffectBase)

class TdtpMaskEffect : public TdtpMaskEffectBase {
  ORV_EFFECT_CLASS(TdtpMaskEffect)
public:
  void Apply(TBitmap32 &Bitmap, TDeviceContext &) override {
    // Leaves the bitmap alone, so later pixel checks see just the marks of the record and frame
    // effects.
    Log.push_back({200, &Bitmap == Shape()->CacheBitmap(), TColor32(), false});
  }
};
ORV_DEFINE_EFFECT_CLASS(TdtpMaskEffect, TdtpMaskEffectBase)

// Runs out of memory in Apply.
class TdtpGreedyEffect : public TdtpEffect {
  ORV_EFFECT_CLASS(TdtpGreedyEffect)
public:
  // std::bad_alloc is what a failed allocation throws, so the out-of-memory path runs without
  // using up any memory.
  void Apply(TBitmap32 &, TDeviceContext &) override { throw std::bad_alloc(); }
};
ORV_DEFINE_EFFECT_CLASS(TdtpGreedyEffect, TdtpEffect)

class TdtpShadowEffect : public TdtpEffect {
  // Has no Apply of its own: the tests need its class alone, for registry order and HasEffect.
  ORV_EFFECT_CLASS(TdtpShadowEffect)
};
ORV_DEFINE_EFFECT_CLASS(TdtpShadowEffect, TdtpEffect)

// An effect shape that fills its box with opaque red.
class TTestEffectShape : public TdtpEffectShape {
  ORV_SHAPE_CLASS(TTestEffectShape)
public:
  void Paint(TBitmap32 &Bitmap, TDeviceContext &) override {
    TRect r = GetDeviceRect();
    // Shrinks the device rectangle by one pixel per side, then clips it to the bitmap: (-1, -1,
    // 11, 11) on a 10 x 10 bitmap fills (0, 0, 10, 10). Pixel (0, 0) has to come out red, since
    // the pipeline test compares it with RedPix.
    Bitmap.FillRect(TRect{std::max(r.Left + 1, 0), std::max(r.Top + 1, 0), std::min(r.Right - 1, Bitmap.Width()),
                          std::min(r.Bottom - 1, Bitmap.Height())},
                    TColor32(0xFFFF0000u));
  }
};
ORV_DEFINE_SHAPE_CLASS(TTestEffectShape, TdtpEffectShape)

constexpr TColor32 RedPix(0xFFFF0000u);

class EffectTest : public ::testing::Test {
protected:
  void SetUp() override {
    RegisterRenderTestShapeClasses();
    RegisterEffectShapeClasses();
    ShapeRegistryAdd(TTestEffectShape::StaticClass());
    // Runs again for every test; a class that is already known is ignored. The order numbers 5, 1,
    // 2, 0 differ from the call order, so a registry that kept insertion order would fail the
    // sorting test.
    RegisterEffectClass(TdtpRecordEffect::StaticClass(), true, QStringLiteral("Efekt"), 5);
    RegisterEffectClass(TdtpFrameEffect::StaticClass(), true, QStringLiteral("Dekor"), 1);
    RegisterEffectClass(TdtpMaskEffect::StaticClass(), true, QStringLiteral("Dekor"), 2);
    RegisterEffectClass(TdtpShadowEffect::StaticClass(), true, QStringLiteral("Efekt"), 0);
    Log.clear();
    Root.SetDocument(&Doc);
    Root.SetBounds(0, 0, 40, 40);
    auto s = std::make_unique<TTestEffectShape>();
    s->SetBounds(0, 0, 10, 10);
    // Taken before the move, which empties the unique_ptr. Root owns the shape from then on.
    Shape = s.get();
    Root.AddShape(std::move(s));
    // Drops whatever the setup recorded, so that tests can count undo records from zero.
    Doc.Undos.clear();
  }
  // Source -2 means the bitmap being worked on, -1 the render before any effect, and 0 or more the
  // result right after the effect at that index. The shape owns the returned effect, so the
  // pointer ends with its deletion, even if that is undone later.
  TdtpRecordEffect *AddRecord(int Id, int Source = -2, bool Enabled = true) {
    auto e = std::make_unique<TdtpRecordEffect>();
    e->Id = Id;
    TdtpRecordEffect *p = e.get();
    p->SetSource(Source);
    p->SetEnabled(Enabled);
    Shape->AddEffect(std::move(e));
    return p;
  }
  void RenderOnce() {
    // Without this a cache from an earlier pass could be reused, and the effects would not run
    // again.
    Shape->InvalidateCache();
    TBitmap32 b(40, 40);
    // One pixel per millimetre, so positions and sizes in the tests are the same numbers in
    // document units and in pixels.
    TDeviceContext dc = ScreenContext(1);
    Root.Render(b, TFloatRect{0, 0, 40, 40}, dc);
  }
  std::vector<int> LoggedIds() const {
    std::vector<int> r;
    for (auto &l : Log)
      r.push_back(l.Id);
    return r;
  }

  // Declared before Root and therefore destroyed after it, so Root's document outlives the shapes
  // that refer to it.
  TTestDocument Doc;
  TdtpShape Root;
  TTestEffectShape *Shape = nullptr;
};

TEST_F(EffectTest, RegistryIsSortedAndFindsClassesByExactName) {
  RegisterEffectClass(TdtpRecordEffect::StaticClass(), false, QStringLiteral("none"), 0); // ignored: known
  const auto &r = EffectRegistry();
  for (size_t i = 1; i < r.size(); ++i)
    EXPECT_LE(r[i - 1].Order, r[i].Order);
  EXPECT_EQ(std::count_if(r.begin(), r.end(), [](auto &h) { return h.ClassName == QLatin1String("TdtpRecordEffect"); }),
            1);
  EXPECT_EQ(&FindEffectClass(QStringLiteral("TdtpFrameEffect")), &TdtpFrameEffect::StaticClass());
  // Lookup is case-sensitive and falls back to the base class instead of failing. That fallback is
  // what lets a file with an unknown effect class still load.
  EXPECT_EQ(&FindEffectClass(QStringLiteral("tdtpframeeffect")), &TdtpEffect::StaticClass());
  EXPECT_EQ(&FindEffectClass(QStringLiteral("TdtpNoSuchEffect")), &TdtpEffect::StaticClass());
  QStringList names;
  std::vector<TEffectClass> classes;
  GetEffectClassNames(&names, &classes);
  EXPECT_FALSE(names.contains(QStringLiteral("TdtpEffect"))) << "not listed";
  ASSERT_EQ(names.size(), qsizetype(classes.size()));
  // Order 0 puts the shadow effect first although SetUp registers it after the other three; the
  // mask with order 2 then precedes the record effect with order 5.
  EXPECT_EQ(names.indexOf(QStringLiteral("TdtpShadowEffect")), 0);
  EXPECT_LT(names.indexOf(QStringLiteral("TdtpMaskEffect")), names.indexOf(QStringLiteral("TdtpRecordEffect")));

  // The short names are the class names without "Tdtp" and "Effect": "TdtpFrameEffect" gives
  // "Frame", while in "TdtpEffect" nothing is left between the two.
  EXPECT_EQ(TdtpEffect().GetShortName(), QString());
  EXPECT_EQ(TdtpFrameEffect().GetShortName(), QStringLiteral("Frame"));
  EXPECT_EQ(TdtpMaskEffect().GetShortName(), QStringLiteral("Mask"));
}

TEST_F(EffectTest, PipelineResolvesSourcesAndSnapshots) {
  AddRecord(1);           // 0
  AddRecord(2, 2);        // 1: names a later effect: no snapshot yet
  AddRecord(3, -1);       // 2: the render before any effect
  AddRecord(4, 0);        // 3: the render right after effect 0
  AddRecord(5, -2);       // 4: the bitmap it is applied to
  AddRecord(6, 4, false); // 5: disabled, never runs
  RenderOnce();
  ASSERT_EQ(LoggedIds(), (std::vector<int>{1, 2, 3, 4, 5}));
  // Log positions equal effect indexes here, because the one skipped effect is the last. Effect 1
  // asks for the result of effect 2, which has not run yet, and must get no bitmap instead of a
  // stale one.
  EXPECT_FALSE(Log[1].HasSource);
  EXPECT_EQ(Log[2].SourcePix, RedPix);
  // Effects 1 and 2 have overwritten pixel (0, 0) by now, so seeing the mark of id 1 proves that a
  // snapshot was taken right after effect 0.
  EXPECT_EQ(Log[3].SourcePix, TColor32(0xFF000001u));
  // Source -2 reads the live bitmap, last marked by id 4.
  EXPECT_EQ(Log[4].SourcePix, TColor32(0xFF000004u));
  for (auto &l : Log)
    EXPECT_TRUE(l.OnRender);
  // Transient state is gone after the pass.
  EXPECT_EQ(Shape->PreEffectsBitmap(), nullptr);
  for (int i = 0; i < Shape->EffectCount(); ++i) {
    EXPECT_EQ(Shape->GetEffects(i)->Snapshot(), nullptr);
    EXPECT_FALSE(Shape->GetEffects(i)->NeededAsSource());
  }
}

TEST_F(EffectTest, FrameOfFillMethodOneStartsTheLayerAndMasksStayOnTheRender) {
  AddRecord(1);                                     // 0: on the render
  auto frame = std::make_unique<TdtpFrameEffect>(); // 1
  TdtpFrameEffect *f = frame.get();
  Shape->AddEffect(std::move(frame));
  AddRecord(2);                                         // 2: into the layer
  Shape->AddEffect(std::make_unique<TdtpMaskEffect>()); // 3: on the render
  AddRecord(3);                                         // 4: into the layer

  RenderOnce();
  ASSERT_EQ(LoggedIds(), (std::vector<int>{1, 100, 2, 200, 3}));
  for (auto &l : Log)
    EXPECT_TRUE(l.OnRender) << "FillMethod 0 starts no layer (" << l.Id << ")";

  f->SetFillMethod(1);
  Log.clear();
  RenderOnce();
  ASSERT_EQ(LoggedIds(), (std::vector<int>{1, 100, 2, 200, 3}));
  // Stages by list position: id 1 precedes the frame and stays on the render; the frame and ids 2
  // and 3 go into the layer; the mask goes back to the render although it follows the frame.
  const bool onRender[] = {true, false, false, true, false};
  for (size_t i = 0; i < Log.size(); ++i)
    EXPECT_EQ(Log[i].OnRender, onRender[i]) << Log[i].Id;
  // The layer accumulates and is blended over the render after each effect: the marks of
  // effects 2 and 3 written into the layer, and the frame's green pixel, show in the cache.
  const TBitmap32 &cache = *Shape->CacheBitmap();
  // Id 2 marks column 3, id 3 column 4 and the frame the last column. If the layer were not
  // blended in, Paint's red would still be there.
  EXPECT_EQ(cache.Pixel(3, 0), TColor32(0xFF000002u));
  EXPECT_EQ(cache.Pixel(4, 0), TColor32(0xFF000003u));
  EXPECT_EQ(cache.Pixel(cache.Width() - 1, 0), TColor32(0xFF00FF00u));
  EXPECT_EQ(cache.Pixel(2, 0), TColor32(0xFF000001u)) << "from effect 0 on the render";

  // A disabled frame starts nothing.
  f->SetEnabled(false);
  Log.clear();
  RenderOnce();
  for (auto &l : Log)
    EXPECT_TRUE(l.OnRender);
}

TEST_F(EffectTest, EnabledEffectsForceTheCacheAndMarginsWidenTheCurbs) {
  TdtpRecordEffect *e = AddRecord(1, -2, false);
  EXPECT_FALSE(Shape->NeedsTransform());
  e->SetEnabled(true);
  EXPECT_TRUE(Shape->NeedsTransform());
  e->Margin = 2;
  // Margin is a plain field, so the shape has to be told by hand before its curbs take in the new
  // value.
  e->Changed();
  EXPECT_FLOAT_EQ(Shape->CurbLeft(), 2);
  EXPECT_FLOAT_EQ(Shape->CurbBottom(), 2);
  RenderOnce();
  // 10 pixels of shape plus a margin of 2 on either side.
  EXPECT_EQ(Shape->CacheBitmap()->Width(), 14);
}

TEST_F(EffectTest, AShapeThatRunsOutOfMemoryIsSkipped) {
  // Source -1 makes the pass keep the render before any effect, so the later check for a null
  // PreEffectsBitmap covers a bitmap that was in use.
  AddRecord(1, -1);
  Shape->AddEffect(std::make_unique<TdtpGreedyEffect>());
  auto other = std::make_unique<TTestFillShape>();
  other->SetBounds(20, 20, 10, 10);
  Root.AddShape(std::move(other));
  TBitmap32 b(40, 40);
  TDeviceContext dc = ScreenContext(1);
  EXPECT_NO_THROW(Root.Render(b, TFloatRect{0, 0, 40, 40}, dc));
  EXPECT_EQ(Shape->CacheBitmap(), nullptr);
  EXPECT_EQ(Shape->PreEffectsBitmap(), nullptr) << "the pass cleans up after the failure";
  // Neither Paint's red nor the mark of the effect that did succeed may reach the target.
  EXPECT_EQ(b.Pixel(5, 5), clTransparent32);
  // The second shape covers x 20 to 29 and its left half ends before 25, so (22, 22) shows
  // LeftColor.
  EXPECT_EQ(b.Pixel(22, 22), TColor32(0xFFFF0000u)) << "the next shape is still drawn";
}

TEST_F(EffectTest, UndoRedoOfAddDeleteAndProperty) {
  Doc.Archive.WriteStream(QStringLiteral("TMP0000042.hck"), QByteArray("picture"));
  TdtpRecordEffect *a = AddRecord(1);
  TdtpRecordEffect *b = AddRecord(2);
  b->Picture = QStringLiteral("TMP0000042.hck");
  b->SetLevel(7);
  Doc.Undos.clear();

  // Property: kind 5 "index.name".
  b->SetLevel(9);
  ASSERT_EQ(Doc.Undos.size(), 1u);
  EXPECT_EQ(Doc.Undos[0]->Kind, ckEffectProperty);
  // The index is the effect's place in the list at the time of the change, and Value holds the old
  // level, not the new one.
  EXPECT_EQ(Doc.Undos[0]->Name, QStringLiteral("1.Level"));
  EXPECT_EQ(Doc.Undos[0]->Value, QStringLiteral("7"));
  Doc.Undo(Root);
  EXPECT_EQ(b->Level, 7);
  Doc.Redo(Root);
  EXPECT_EQ(b->Level, 9);

  // Deletion: the stream moves into the record and comes back with the effect.
  Doc.Undos.clear();
  Shape->DeleteEffect(1);
  ASSERT_EQ(Doc.Undos.size(), 1u);
  EXPECT_EQ(Doc.Undos[0]->Kind, ckEffectDeleted);
  EXPECT_EQ(Doc.Undos[0]->Name, QStringLiteral("1"));
  EXPECT_EQ(Doc.Undos[0]->Value, QStringLiteral("TdtpRecordEffect"));
  EXPECT_FALSE(Doc.Archive.StreamExists(QStringLiteral("TMP0000042.hck")));
  EXPECT_EQ(Shape->EffectCount(), 1);
  Doc.Undo(Root);
  ASSERT_EQ(Shape->EffectCount(), 2);
  // The restored effect has to be fetched again, since b pointed to the deleted one. Its level is
  // 9 because the redo above had put that back before the deletion.
  auto *back = dynamic_cast<TdtpRecordEffect *>(Shape->GetEffects(1));
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->Id, 2);
  EXPECT_EQ(back->Level, 9);
  EXPECT_EQ(back->Shape(), Shape);
  EXPECT_EQ(Doc.Archive.ReadStream(QStringLiteral("TMP0000042.hck")), QByteArray("picture"));
  Doc.Redo(Root);
  EXPECT_EQ(Shape->EffectCount(), 1);
  EXPECT_EQ(Shape->GetEffects(0), a);

  // Addition: kind 3 with the index; undo deletes, redo brings it back.
  Doc.Undos.clear();
  Doc.Redos.clear();
  AddRecord(3); // Source and Enabled were set before it had a shape: no records
  ASSERT_EQ(Doc.Undos.size(), 1u);
  EXPECT_EQ(Doc.Undos[0]->Kind, ckEffectAdded);
  // An addition keeps the index in Value, whereas a deletion keeps it in Name and uses Value for
  // the class name.
  EXPECT_EQ(Doc.Undos[0]->Value, QStringLiteral("1"));
}

TEST_F(EffectTest, UndoOfAddThenRedo) {
  auto e = std::make_unique<TdtpRecordEffect>();
  e->Id = 5;
  Shape->AddEffect(std::move(e));
  ASSERT_EQ(Doc.Undos.size(), 1u);
  EXPECT_EQ(Doc.Undos[0]->Kind, ckEffectAdded);
  EXPECT_EQ(Doc.Undos[0]->Value, QStringLiteral("0"));
  Doc.Undo(Root);
  EXPECT_EQ(Shape->EffectCount(), 0);
  Doc.Redo(Root);
  ASSERT_EQ(Shape->EffectCount(), 1);
  // Undo took the effect out of the shape, so its state must have been kept for the redo; Id would
  // otherwise be back at its default 0.
  EXPECT_EQ(static_cast<TdtpRecordEffect *>(Shape->GetEffects(0))->Id, 5);
  // Enabled is recorded as "True"/"False" and replayed by the base.
  Doc.Undos.clear();
  Shape->GetEffects(0)->SetEnabled(false);
  EXPECT_EQ(Doc.Undos.back()->Value, QStringLiteral("True"));
  Doc.Undo(Root);
  EXPECT_TRUE(Shape->GetEffects(0)->Enabled());
}

TEST_F(EffectTest, ExchangeIsItsOwnUndoStepSoIndexedCommandsStayRight) {
  TdtpRecordEffect *a = AddRecord(1);
  AddRecord(2);
  TdtpRecordEffect *c = AddRecord(3);
  Doc.Undos.clear();
  c->SetLevel(5); // recorded as "2.Level"
  Shape->ExchangeEffects(0, 2);
  EXPECT_EQ(Shape->GetEffects(0), c);
  ASSERT_EQ(Doc.Undos.size(), 2u);
  EXPECT_EQ(Doc.Undos[1]->Kind, ckEffectExchange);
  c->SetLevel(6); // recorded as "0.Level"

  // Records are undone newest first, which keeps each index valid: "0.Level" finds c at 0, the
  // exchange moves c back to 2, and "2.Level" finds it there. Without a record for the exchange,
  // the last step would change a instead.
  Doc.Undo(Root);
  EXPECT_EQ(c->Level, 5);
  Doc.Undo(Root);
  EXPECT_EQ(Shape->GetEffects(2), c);
  EXPECT_EQ(Shape->GetEffects(0), a);
  Doc.Undo(Root);
  EXPECT_EQ(c->Level, 0);
  EXPECT_EQ(a->Level, 0);

  for (int i = 0; i < 3; ++i)
    Doc.Redo(Root);
  EXPECT_EQ(Shape->GetEffects(0), c);
  EXPECT_EQ(c->Level, 6);
  EXPECT_EQ(a->Level, 0);

  Doc.Undos.clear();
  // Swapping an effect with itself, or with index 3 in a list of 0 to 2, must change nothing and
  // leave no undo step.
  Shape->ExchangeEffects(1, 1);
  Shape->ExchangeEffects(0, 3);
  EXPECT_TRUE(Doc.Undos.empty());
}

// Compares two element trees by kind, name and value.
void ExpectSameTree(const TXmlNode &A, const TXmlNode &B) {
  EXPECT_EQ(A.ElementType(), B.ElementType());
  EXPECT_EQ(A.Name(), B.Name());
  EXPECT_EQ(A.Value(), B.Value()) << A.Name().toStdString();
  // A fatal assertion, so that the loop below cannot run past the end of the shorter child list.
  // It leaves just this call; the callers go on comparing.
  ASSERT_EQ(A.NodeCount(), B.NodeCount()) << A.Name().toStdString();
  for (int i = 0; i < A.NodeCount(); ++i)
    ExpectSameTree(*A.Nodes(i), *B.Nodes(i));
}

TEST_F(EffectTest, EffectXmlWritesIndexFirstAndReadsDocumentOrder) {
  AddRecord(1);
  AddRecord(2)->SetLevel(4);
  auto frame = std::make_unique<TdtpFrameEffect>();
  frame->SetFillMethod(1);
  Shape->AddEffect(std::move(frame));
  auto doc = CreateXmlDocument(QStringLiteral("shape"));
  Shape->SaveToXml(doc->Root());
  std::vector<TXmlNode *> effects = doc->Root()->NodesByName(u"Effect");
  ASSERT_EQ(effects.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    ASSERT_GT(effects[size_t(i)]->NodeCount(), 0);
    EXPECT_EQ(effects[size_t(i)]->Nodes(0)->ElementType(), xeAttribute);
    EXPECT_EQ(effects[size_t(i)]->Nodes(0)->Name(), QStringLiteral("Index"));
    // The stored index counts from 1, the list from 0.
    EXPECT_EQ(effects[size_t(i)]->ReadAttributeInteger(u"Index"), i + 1);
  }
  EXPECT_EQ(effects[2]->ReadString(u"ClassName"), QStringLiteral("TdtpFrameEffect"));
  EXPECT_EQ(effects[2]->ReadInteger(u"FillMethod"), 1);
  EXPECT_EQ(effects[0]->ReadString(u"Enabled"), QStringLiteral("true"));

  // Index values in another order: the document order counts.
  effects[0]->WriteAttributeInteger(QStringLiteral("Index"), 3);
  // The frame now claims place 1 and the first record effect place 3, so a loader that sorted by
  // Index would return them reversed.
  effects[2]->WriteAttributeInteger(QStringLiteral("Index"), 1);
  auto copy = TdtpShape::CreateFromXml(TTestEffectShape::StaticClass(), doc->Root());
  auto *c = static_cast<TTestEffectShape *>(copy.get());
  ASSERT_EQ(c->EffectCount(), 3);
  EXPECT_EQ(static_cast<TdtpRecordEffect *>(c->GetEffects(0))->Id, 1);
  EXPECT_EQ(static_cast<TdtpRecordEffect *>(c->GetEffects(1))->Level, 4);
  EXPECT_EQ(static_cast<TdtpFrameEffect *>(c->GetEffects(2))->FillMethod(), 1);
  // A loaded effect must belong to the new shape, not to the one it was saved from.
  EXPECT_EQ(c->GetEffects(2)->Shape(), c);
}

TEST_F(EffectTest, UnknownEffectClassRoundTripsUnchanged) {
  const QByteArray xml = "<shape><ClassName>TTestEffectShape</ClassName><DocWidth>10</DocWidth>"
                         "<DocHeight>10</DocHeight>"
                         "<Effect Index=\"1\"><ClassName>TdtpFutureEffect</ClassName><Enabled>True</Enabled>"
                         "<Source>-2</Source><Strength>0.75</Strength><Curve Kind=\"spline\"><P>1</P><P>2</P>"
                         "</Curve></Effect>"
                         "<Effect Index=\"2\"><ClassName>TdtpRecordEffect</ClassName><Enabled>true</Enabled>"
                         "<Id>9</Id></Effect></shape>";
  auto in = CreateXmlDocument(QString());
  in->ReadFromString(xml);
  Doc.Undos.clear();
  Shape->LoadFromXml(in->Root());
  ASSERT_EQ(Shape->EffectCount(), 2);
  TdtpEffect *unknown = Shape->GetEffects(0);
  // The unknown class becomes a plain base effect that holds on to its XML, which is the reason
  // saving can write back elements it does not understand.
  EXPECT_EQ(&unknown->GetClass(), &TdtpEffect::StaticClass());
  EXPECT_TRUE(unknown->Enabled());

  auto out = CreateXmlDocument(QStringLiteral("shape"));
  Shape->SaveToXml(out->Root());
  std::vector<TXmlNode *> written = out->Root()->NodesByName(u"Effect");
  ASSERT_EQ(written.size(), 2u);
  // Covers nested and repeated elements, attributes and exact text: "True" must stay as it was
  // read, although a known effect writes "true".
  ExpectSameTree(*written[0], *in->Root()->NodesByName(u"Effect")[0]);

  // It survives a deletion and its undo (the blob carries its XML), and a copy.
  Doc.Undos.clear();
  Shape->DeleteEffect(0);
  Doc.Undo(Root);
  ASSERT_EQ(Shape->EffectCount(), 2);
  // Has no shape, so Assign and SaveToXml must work on a detached effect too.
  TdtpEffect copy;
  copy.Assign(*Shape->GetEffects(0));
  auto again = CreateXmlDocument(QStringLiteral("e"));
  copy.SaveToXml(again->Root());
  EXPECT_EQ(again->Root()->ReadString(u"ClassName"), QStringLiteral("TdtpFutureEffect"));
  EXPECT_EQ(again->Root()->ReadString(u"Strength"), QStringLiteral("0.75"));
  ASSERT_NE(again->Root()->NodeByName(u"Curve"), nullptr);
  EXPECT_EQ(again->Root()->NodeByName(u"Curve")->NodesByName(u"P").size(), 2u);
}

TEST_F(EffectTest, ShadowEffectIsFoundByClassAndAssignCopiesThroughXml) {
  Shape->AddEffect(std::make_unique<TdtpShadowEffect>());
  EXPECT_TRUE(Shape->HasEffect(TdtpShadowEffect::StaticClass()));
  // Asking for a base class also finds effects derived from it.
  EXPECT_TRUE(Shape->HasEffect(TdtpEffect::StaticClass()));
  EXPECT_FALSE(Shape->HasEffect(TdtpMaskEffect::StaticClass()));
  TdtpRecordEffect a, b;
  a.Id = 4;
  a.SetLevel(3);
  a.SetSource(1);
  b.Assign(a);
  EXPECT_EQ(b.Id, 4);
  EXPECT_EQ(b.Level, 3);
  EXPECT_EQ(b.Source(), 1);
  EXPECT_EQ(Shape->IndexOfEffect(nullptr), -1);
  // The effect lives on the stack and is not in the list, so the call must report -1 and take no
  // ownership.
  EXPECT_EQ(Shape->RemoveEffect(&a), -1);
  Shape->InsertEffect(5, std::make_unique<TdtpRecordEffect>()); // bad index: freed
  EXPECT_EQ(Shape->EffectCount(), 1);
}

class GroupTest : public EffectTest {
protected:
  TdtpShape *AddPlain(float L, float T) {
    auto s = std::make_unique<TTestFillShape>();
    s->SetBounds(L, T, 4, 2);
    TdtpShape *p = s.get();
    Root.AddShape(std::move(s));
    return p;
  }
};

TEST_F(GroupTest, GroupKeepsOrderAndUngroupKeepsPlaceAndAngle) {
  // Removes the fixture's effect shape so that the indexes below count just the plain shapes.
  // Shape must not be used after this.
  Root.DeleteAll();
  TdtpShape *s0 = AddPlain(0, 0), *s1 = AddPlain(10, 10), *s2 = AddPlain(20, 0), *s3 = AddPlain(14, 16);
  s1->SetSelected(true);
  s3->SetSelected(true);
  auto g = std::make_unique<TdtpGroupShape>();
  TdtpGroupShape *group = g.get();
  // Index 1 is the place of the first selected shape. The list is briefly s0, group, s1, s2, s3,
  // and grouping then moves s1 and s3 out of it.
  Root.InsertShape(1, std::move(g));
  group->GroupSelected();
  ASSERT_EQ(Root.GetShapeCount(), 3);
  EXPECT_EQ(Root.GetShapes(0), s0);
  EXPECT_EQ(Root.GetShapes(1), group);
  EXPECT_EQ(Root.GetShapes(2), s2);
  ASSERT_EQ(group->GetShapeCount(), 2);
  EXPECT_EQ(group->GetShapes(0), s1);
  EXPECT_EQ(group->GetShapes(1), s3);
  EXPECT_TRUE(group->Selected());
  // The group takes the union of its children: (10, 10)-(14, 12) and (14, 16)-(18, 18) give (10,
  // 10)-(18, 18), which is 8 x 8.
  EXPECT_FLOAT_EQ(group->DocLeft(), 10);
  EXPECT_FLOAT_EQ(group->DocTop(), 10);
  EXPECT_FLOAT_EQ(group->DocWidth(), 8);
  EXPECT_FLOAT_EQ(group->DocHeight(), 8);

  // Turn the group; ungrouping keeps where the children are on the page.
  group->SetDocAngle(90);
  // Place and angle must be read before Ungroup, while s3 is still inside the turned group; its
  // own angle does not include the group's 90 degrees yet.
  const TFloatPoint p3 = s3->ShapeToDocument(TFloatPoint{0, 0});
  const float a3 = s3->DocAngle();
  group->Ungroup();
  EXPECT_EQ(group->GetShapeCount(), 0);
  // The emptied group stays in the list and its children follow it directly: s0, group, s1, s3,
  // s2.
  ASSERT_EQ(Root.GetShapeCount(), 5);
  EXPECT_EQ(Root.GetShapes(2), s1);
  EXPECT_EQ(Root.GetShapes(3), s3);
  EXPECT_NEAR(s3->DocLeft(), p3.X, 1e-4);
  EXPECT_NEAR(s3->DocTop(), p3.Y, 1e-4);
  EXPECT_FLOAT_EQ(s3->DocAngle(), a3 + 90);
  EXPECT_TRUE(s3->Selected() && s3->AllowSelect());
  EXPECT_FLOAT_EQ(s3->DocWidth(), 4);
}

} // namespace
