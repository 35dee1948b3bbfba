// TdtpEffect, the frame and mask bases, and the effect-class registry.

#include "engine/shapes/effect.h"

#include "engine/shapes/effectshape.h"
#include "engine/storage/xmlfactory.h"
#include "platform/xml/nativexml.h"

#include <algorithm>
#include <cstring>

namespace {

// A detached deep copy of an XML node.
std::unique_ptr<TXmlNode> CopyXmlNode(const TXmlNode &Src) {
  // Nodes other than elements are copied by type, name and value alone.
  if (Src.ElementType() != xeElement) return std::make_unique<TXmlNode>(Src.ElementType(), Src.Name(), Src.Value());
  auto copy = std::make_unique<TXmlNode>(xeElement, Src.Name());
  for (int i = 0; i < Src.AttributeCount(); ++i)
    copy->AttributeAdd(Src.Attributes(i)->Name(), Src.Attributes(i)->Value());
  if (Src.HasOwnValue()) copy->SetValue(Src.Value());
  // Attributes come first in the node list and were copied above, so this loop starts after them.
  for (int i = Src.AttributeCount(); i < Src.NodeCount(); ++i)
    copy->NodeAdd(CopyXmlNode(*Src.Nodes(i)));
  return copy;
}

const QString EnabledName = QStringLiteral("Enabled");
const QString SourceName = QStringLiteral("Source");
const QString FillMethodName = QStringLiteral("FillMethod");

// The list is constructed on the first call, so it exists even for a registration made during
// static initialisation.
std::vector<TEffectClassHolder> &Registry() {
  static std::vector<TEffectClassHolder> Entries;
  return Entries;
}

} // namespace

// Classes are compared by address, which relies on each class having one static info object; a
// class counts as inheriting from itself.
bool TEffectClassInfo::InheritsFrom(const TEffectClassInfo &Base) const {
  for (const TEffectClassInfo *c = this; c; c = c->Parent)
    if (c == &Base) return true;
  return false;
}

bool TEffectClassInfo::InheritsFrom(const char *BaseName) const {
  for (const TEffectClassInfo *c = this; c; c = c->Parent)
    if (std::strcmp(c->ClassName, BaseName) == 0) return true;
  return false;
}

const TEffectClassInfo &TdtpEffect::StaticClass() {
  static const TEffectClassInfo Info{"TdtpEffect", nullptr,
                                     []() -> std::unique_ptr<TdtpEffect> { return std::make_unique<TdtpEffect>(); }};
  return Info;
}
const TEffectClassInfo &TdtpEffect::GetClass() const { return StaticClass(); }

ORV_DEFINE_EFFECT_CLASS(TdtpFrameEffectBase, TdtpEffect)
ORV_DEFINE_EFFECT_CLASS(TdtpMaskEffectBase, TdtpEffect)

TdtpEffect::~TdtpEffect() = default;

// Copies by writing Source to a temporary document and reading it back. Both calls are virtual, so
// derived classes carry their own properties along by overriding them.
void TdtpEffect::Assign(TdtpEffect &Source) {
  if (&Source == this) return;
  auto doc = CreateXmlDocument(QString());
  Source.SaveToXml(doc->Root());
  LoadFromXml(doc->Root());
}

void TdtpEffect::Invalidate() {
  if (FShape) FShape->Invalidate();
}

void TdtpEffect::Apply(TBitmap32 &Bitmap, TDeviceContext &Device) { (void)Bitmap, (void)Device; }

// Goes through the setters, so a real change is recorded for undo and an equal value does nothing.
// Text other than exactly "True" disables the effect; names not listed here are ignored.
void TdtpEffect::SetPropertyByName(const QString &Name, const QString &Value) {
  if (Name == SourceName)
    SetSource(TextToInt(Value));
  else if (Name == EnabledName)
    SetEnabled(Value == QLatin1String("True"));
}

QString TdtpEffect::GetShortName() const {
  const QString n = ClassName();
  // Cuts four characters from the front and six from the end, so "TdtpBlurEffect" would give
  // "Blur"; names of ten characters or fewer give an empty string.
  return n.size() > 10 ? n.mid(4, n.size() - 10) : QString();
}

void TdtpEffect::LoadFromXml(TXmlNode *Node) {
  if (!Node) return;
  FEnabled = Node->ReadBool(EnabledName, false);
  FSource = Node->ReadInteger(SourceName, -2);
  // Dropped first, so that loading again does not keep a node from an earlier load.
  FUnknown.reset();
  // A plain TdtpEffect reading a node stored under another class name stands in for a class that
  // FindEffectClass did not find. The whole node is kept so that SaveToXml can write it back.
  if (&GetClass() == &StaticClass()) {
    const QString stored = Node->ReadString(u"ClassName");
    if (!stored.isEmpty() && stored != ClassName()) FUnknown = CopyXmlNode(*Node);
  }
}

void TdtpEffect::SaveToXml(TXmlNode *Node) {
  if (!Node) return;
  if (FUnknown) {
    // Written back as it was read (its own "Index" is written by the shape); only the two
    // values this build can change follow the effect.
    if (FUnknown->HasOwnValue() && Node->NodeCount() == Node->AttributeCount()) Node->SetValue(FUnknown->Value());
    for (int i = 0; i < FUnknown->NodeCount(); ++i) {
      const TXmlNode *n = FUnknown->Nodes(i);
      if (n->ElementType() == xeAttribute && n->Name() == QLatin1String("Index")) continue;
      Node->NodeAdd(CopyXmlNode(*n));
    }
    // Read with the same defaults as LoadFromXml, so a value absent from the stored node stays
    // absent until the effect differs from the default.
    if (Node->ReadBool(EnabledName, false) != FEnabled) Node->WriteBool(EnabledName, FEnabled);
    if (Node->ReadInteger(SourceName, -2) != FSource) Node->WriteInteger(SourceName, FSource);
    return;
  }
  Node->WriteString(QStringLiteral("ClassName"), ClassName());
  Node->WriteBool(EnabledName, FEnabled);
  Node->WriteInteger(SourceName, FSource);
}

void TdtpEffect::Changed() {
  if (FShape) FShape->Refresh();
}

void TdtpEffect::SetEnabled(bool Value) {
  if (Value == FEnabled) return;
  // Recorded before the assignment, while the field still holds the old value; the test above
  // keeps unchanged values out of the undo list.
  RecordPropertyChange(EnabledName, BoolToText(FEnabled));
  FEnabled = Value;
  Changed();
  Update();
}

void TdtpEffect::SetSource(int32_t Value) {
  if (Value == FSource) return;
  RecordPropertyChange(SourceName, QString::number(FSource));
  FSource = Value;
  Update();
}

// Chooses the input by FSource: -2 is the bitmap passed in, -1 the shape's bitmap before effects,
// and 0 or more the snapshot of the effect at that index. Callers must expect null, which results
// from a missing shape, a missing effect or a value below -2.
TBitmap32 *TdtpEffect::SourceBitmap(TBitmap32 &Applied) const {
  if (FSource == -2) return &Applied;
  if (!FShape) return nullptr;
  if (FSource == -1) return FShape->PreEffectsBitmap();
  if (FSource < 0) return nullptr;
  TdtpEffect *e = FShape->GetEffects(FSource);
  return e ? e->Snapshot() : nullptr;
}

// Prepare runs even for an effect without a shape; the refresh and the shape's change notice
// follow it and need one.
void TdtpEffect::Update() {
  Prepare();
  Changed();
  if (FShape) FShape->Changed();
}

// The effect is identified by its current index in the shape. Without a shape nothing is recorded.
void TdtpEffect::RecordPropertyChange(const QString &Name, const QString &OldValue) {
  if (FShape) FShape->RecordEffectUndo(ckEffectProperty, this, OldValue, Name, GetIndex());
}

// Call this before altering the effect, since undo has to restore the state from before the
// change.
void TdtpEffect::RecordState() {
  if (FShape) FShape->RecordEffectUndo(ckEffectState, this, QString(), QString(), GetIndex());
}

void TdtpEffect::MergeUndo() {
  if (FShape) FShape->MergeNextUndo();
}

int TdtpEffect::GetIndex() const { return FShape ? FShape->IndexOfEffect(this) : -1; }

// ---------------------------------------------------------------------------------------

void TdtpFrameEffectBase::SetFillMethod(int32_t Value) {
  if (Value == FFillMethod) return;
  RecordPropertyChange(FillMethodName, QString::number(FFillMethod));
  FFillMethod = Value;
  Update();
}

void TdtpFrameEffectBase::SetPropertyByName(const QString &Name, const QString &Value) {
  // The base class handles its own names and ignores FillMethod, so both can be tried in turn.
  TdtpEffect::SetPropertyByName(Name, Value);
  if (Name == FillMethodName) SetFillMethod(TextToInt(Value));
}

void TdtpFrameEffectBase::LoadFromXml(TXmlNode *Node) {
  TdtpEffect::LoadFromXml(Node);
  // A null node leaves the fill method as it was; a node without the value sets it to 0.
  if (Node) FFillMethod = Node->ReadInteger(FillMethodName, 0);
}

void TdtpFrameEffectBase::SaveToXml(TXmlNode *Node) {
  TdtpEffect::SaveToXml(Node);
  if (Node) Node->WriteInteger(FillMethodName, FFillMethod);
}

// ---------------------------------------------------------------------------------------
// Registry

void RegisterEffectClass(const TEffectClassInfo &EffectClass, bool Listed, const QString &Category, int32_t Order) {
  auto &r = Registry();
  // Registering the same class again is ignored, so the first call decides its category and order.
  if (std::any_of(r.begin(), r.end(), [&](const TEffectClassHolder &h) { return h.EffectClass == &EffectClass; }))
    return;
  r.push_back(TEffectClassHolder{&EffectClass, EffectClass.Name(), Listed, Category, Order});
  // Stable, so classes of equal Order keep their registration order: 100, 50, 100 puts the 50
  // first and leaves the other two in sequence.
  std::stable_sort(r.begin(), r.end(),
                   [](const TEffectClassHolder &A, const TEffectClassHolder &B) { return A.Order < B.Order; });
}

const TEffectClassInfo &FindEffectClass(const QString &ClassName) {
  for (const TEffectClassHolder &h : Registry())
    if (h.ClassName == ClassName) return *h.EffectClass;
  // An unknown name yields the plain effect class, whose LoadFromXml preserves the stored node.
  return TdtpEffect::StaticClass();
}

// Entries of Names and Classes match by index, in registry order. Classes is optional, but without
// Names the function returns before touching it.
void GetEffectClassNames(QStringList *Names, std::vector<TEffectClass> *Classes) {
  if (!Names) return;
  Names->clear();
  if (Classes) Classes->clear();
  for (const TEffectClassHolder &h : Registry())
    if (h.Listed) {
      Names->append(h.ClassName);
      if (Classes) Classes->push_back(h.EffectClass);
    }
}

const std::vector<TEffectClassHolder> &EffectRegistry() { return Registry(); }

// Unlisted, so GetEffectClassNames leaves the class out while FindEffectClass still finds it.
void RegisterEffectBaseClasses() { RegisterEffectClass(TdtpEffect::StaticClass(), false, QString(), 100); }
