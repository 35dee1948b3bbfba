// TdtpEffectShape: the effect list, its render pipeline, undo records, XML and grouping;
// TdtpGroupShape.

#include "engine/shapes/effectshape.h"

#include "engine/pixels/bitmapops.h"

#include "engine/storage/xmlfactory.h"
#include "platform/core/rowpool.h"
#include "platform/xml/nativexml.h"

#include <QBuffer>
#include <QtEndian>
#include <algorithm>

// Keeps a shape's effects in an ordered list and runs them over the shape's rendered bitmap, where
// list order is paint order. An edit of the list repaints the old area, records an undo command,
// changes the list and then refreshes, so the record still sees the list as it was. ApplyCommand
// plays such records back through the same editing methods, which thereby record the reverse
// command. Effects travel as XML elements inside the shape's own XML, or singly as blobs that also
// carry their storage streams. Grouping moves whole shapes between the page and this shape,
// ownership included.
ORV_DEFINE_SHAPE_CLASS(TdtpEffectShape, TdtpShape)
ORV_DEFINE_SHAPE_CLASS(TdtpGroupShape, TdtpEffectShape)

namespace {

const QString EffectElement = QStringLiteral("Effect");

// Raised while a blob is still being checked, so a blob refused here leaves both the archive and
// the effect untouched.
[[noreturn]] void RaiseBadEffectBlob() { throw EInvalidFile(QStringLiteral("Effect blob is corrupted")); }

} // namespace

TdtpEffectShape::TdtpEffectShape() = default;

TdtpEffectShape::~TdtpEffectShape() {
  // The members are destroyed after this body, so each effect meets its own destructor with no
  // pointer back to a half-destroyed shape.
  for (auto &e : FEffects)
    e->FShape = nullptr;
}

TdtpEffect *TdtpEffectShape::GetEffects(int Index) const {
  return Index >= 0 && Index < int(FEffects.size()) ? FEffects[size_t(Index)].get() : nullptr;
}

// Index must lie in 0..count and Effect must not be null; the callers check both. The raw pointer
// is taken first because the move empties Effect.
void TdtpEffectShape::AttachEffect(int Index, std::unique_ptr<TdtpEffect> Effect) {
  TdtpEffect *e = Effect.get();
  FEffects.insert(FEffects.begin() + Index, std::move(Effect));
  e->SetShape(this);
}

int TdtpEffectShape::AddEffect(std::unique_ptr<TdtpEffect> Effect) {
  if (!Effect) return -1;
  // Runs while AdjustCurbs still gives the margins without the new effect; Refresh follows once
  // the list has changed.
  Invalidate();
  const int index = int(FEffects.size());
  // The record holds only the position the effect is about to take: with two effects in the list
  // it is 2, and undo deletes effect 2.
  RecordEffectUndo(ckEffectAdded, Effect.get(), QString(), QString(), index);
  AttachEffect(index, std::move(Effect));
  Refresh();
  Changed();
  return index;
}

int TdtpEffectShape::AddEffectByClass(TEffectClass EffectClass, bool Enabled) {
  if (!EffectClass) return -1;
  std::unique_ptr<TdtpEffect> e = EffectClass->Create();
  // Set before the effect has a shape, so adding it leaves one "added" record and no separate
  // property record.
  e->SetEnabled(Enabled);
  return AddEffect(std::move(e));
}

void TdtpEffectShape::InsertEffect(int Index, std::unique_ptr<TdtpEffect> Effect) {
  // Index equal to the count is valid and appends.
  if (!Effect || Index < 0 || Index > int(FEffects.size())) return;
  Invalidate();
  RecordEffectUndo(ckEffectAdded, Effect.get(), QString(), QString(), Index);
  AttachEffect(Index, std::move(Effect));
  Refresh();
  Changed();
}

void TdtpEffectShape::InsertEffectByClass(int Index, TEffectClass EffectClass, bool Enabled) {
  if (!EffectClass) return;
  std::unique_ptr<TdtpEffect> e = EffectClass->Create();
  e->SetEnabled(Enabled);
  InsertEffect(Index, std::move(e));
}

void TdtpEffectShape::DeleteEffect(int Index) {
  if (Index < 0 || Index >= int(FEffects.size())) return;
  Invalidate();
  // Must come before the removal: the record saves the effect's XML and streams, which need the
  // living effect.
  RecordEffectUndo(ckEffectDeleted, FEffects[size_t(Index)].get(), QString(), QString(), Index);
  // The effect leaves the list and loses its shape before it is destroyed, so its destructor can't
  // reach a list that still holds it.
  std::unique_ptr<TdtpEffect> gone = std::move(FEffects[size_t(Index)]);
  FEffects.erase(FEffects.begin() + Index);
  gone->FShape = nullptr;
  gone.reset();
  Refresh();
  Changed();
}

int TdtpEffectShape::RemoveEffect(TdtpEffect *Effect) {
  const int index = IndexOfEffect(Effect);
  if (index >= 0) DeleteEffect(index);
  return index;
}

int TdtpEffectShape::IndexOfEffect(const TdtpEffect *Effect) const {
  if (!Effect) return -1;
  for (size_t i = 0; i < FEffects.size(); ++i)
    if (FEffects[i].get() == Effect) return int(i);
  return -1;
}

void TdtpEffectShape::ExchangeEffects(int Index1, int Index2) {
  const int n = int(FEffects.size());
  if (Index1 == Index2 || Index1 < 0 || Index2 < 0 || Index1 >= n || Index2 >= n) return;
  Invalidate();
  // A swap is its own inverse, so the record needs just the two indexes: exchanging 1 and 3 a
  // second time restores the order.
  RecordEffectUndo(ckEffectExchange, nullptr, QString::number(Index2), QString::number(Index1), Index1);
  std::swap(FEffects[size_t(Index1)], FEffects[size_t(Index2)]);
  Refresh();
  Changed();
}

TdtpEffect *TdtpEffectShape::FindEffect(const TEffectClassInfo &EffectClass) const {
  for (const auto &e : FEffects)
    if (e->InheritsFrom(EffectClass)) return e.get();
  return nullptr;
}

bool TdtpEffectShape::HasEffectOfClass(const char *EffectClassName) const {
  return std::any_of(FEffects.begin(), FEffects.end(),
                     [&](const auto &e) { return e->GetClass().InheritsFrom(EffectClassName); });
}

bool TdtpEffectShape::IsFlippedOrMirrored() const {
  return TdtpShape::IsFlippedOrMirrored() ||
         std::any_of(FEffects.begin(), FEffects.end(), [](const auto &e) { return e->Enabled(); });
}

void TdtpEffectShape::PostProcessCache(TBitmap32 &Bitmap, TDeviceContext &Device) {
  if (!FEffects.empty()) {
    // Clears the transient state of the run, also when an effect raises.
    struct TGuard {
      TdtpEffectShape &Shape;
      ~TGuard() {
        for (auto &e : Shape.FEffects) {
          e->FNeededAsSource = false;
          e->FSnapshot.reset();
        }
        Shape.FPreEffectsBitmap.reset();
      }
    } guard{*this};
    const int n = int(FEffects.size());
    // Sources are settled before any effect runs, because the copy for Source -1 must show the
    // untouched render. One copy serves all effects that ask for it. Source -2 and indexes past
    // the end need nothing here.
    for (auto &e : FEffects) {
      if (e->FSource == -1) {
        if (!FPreEffectsBitmap) FPreEffectsBitmap = std::make_unique<TBitmap32>(Bitmap);
      } else if (e->FSource >= 0 && e->FSource < n) {
        FEffects[size_t(e->FSource)]->FNeededAsSource = true;
      }
    }
    // The layer is made when the first effect paints into it; until then it would hold
    // nothing but its transparent clear colour.
    std::unique_ptr<TBitmap32> layer;
    // Stands for "no layer stage": the loop index stays below it until a frame with FillMethod 1
    // sets the real start.
    int layerStart = 1000000;
    for (int i = 0; i < n; ++i) {
      TdtpEffect &e = *FEffects[size_t(i)];
      if (e.Enabled()) {
        const QString shortName = e.GetShortName();
        if (shortName == QLatin1String("Frame")) {
          auto *frame = dynamic_cast<TdtpFrameEffectBase *>(&e);
          if (frame && frame->FillMethod() == 1) layerStart = i;
        }
        // From the frame on, effects paint into the layer, but masks still work on the bitmap.
        // With a shadow at 0, such a frame at 1, a mask at 2 and another effect at 3, effects 0
        // and 2 get Bitmap while 1 and 3 get the layer.
        if (i >= layerStart && shortName != QLatin1String("Mask")) {
          if (!layer) {
            layer = std::make_unique<TBitmap32>(Bitmap.Width(), Bitmap.Height());
            layer->Clear(TColor32(0x00FF00FFu));
          }
          e.Apply(*layer, Device);
          // Blended after each effect and not once at the end, so that a following mask or
          // snapshot sees the painting. The layer isn't cleared in between and keeps what earlier
          // effects drew.
          BlendLayer(*layer, Bitmap, 0, 0, 255);
        } else {
          e.Apply(Bitmap, Device);
        }
      }
      // Outside the Enabled test: a disabled effect named as a source still yields the render as
      // it stood at its place in the list.
      if (e.FNeededAsSource) e.FSnapshot = std::make_unique<TBitmap32>(Bitmap);
    }
  }
  // Runs with or without effects, and after the guard has freed the snapshots and the copy made
  // before the effects.
  TdtpShape::PostProcessCache(Bitmap, Device);
}

void TdtpEffectShape::AdjustCurbs(float &Left, float &Top, float &Right, float &Bottom) const {
  // Enabled is not tested here; an effect that wants no margins while disabled has to see to that
  // in AdjustMargins.
  for (const auto &e : FEffects)
    e->AdjustMargins(Left, Top, Right, Bottom);
  TdtpShape::AdjustCurbs(Left, Top, Right, Bottom);
}

void TdtpEffectShape::ClearUnlocked() {
  for (auto &e : FEffects)
    e->FShape = nullptr;
  FEffects.clear();
  TdtpShape::ClearUnlocked();
}

void TdtpEffectShape::ReloadState(TXmlNode *Node) {
  // Cleared directly and not through DeleteEffect, so no deletion records are made.
  for (auto &e : FEffects)
    e->FShape = nullptr;
  FEffects.clear();
  TdtpShape::ReloadState(Node);
}

void TdtpEffectShape::ListStorageNames(QStringList &Names) const {
  TdtpShape::ListStorageNames(Names);
  for (const auto &e : FEffects)
    e->ListStorageNames(Names);
}

// ---------------------------------------------------------------------------------------
// XML

void TdtpEffectShape::SaveToXml(TXmlNode *Node) {
  TdtpShape::SaveToXml(Node);
  if (!Node) return;
  for (size_t i = 0; i < FEffects.size(); ++i) {
    TXmlNode *e = Node->NodeNew(EffectElement);
    e->WriteAttributeInteger(QStringLiteral("Index"), int32_t(i) + 1);
    FEffects[i]->SaveToXml(e);
  }
}

void TdtpEffectShape::LoadFromXml(TXmlNode *Node) {
  TdtpShape::LoadFromXml(Node);
  // Node must not be null. This loop only appends, so effects already in the list would stay in
  // front of those read.
  for (int i = 0; i < Node->NodeCount(); ++i) {
    TXmlNode *n = Node->Nodes(i);
    if (n->ElementType() != xeElement || n->Name() != EffectElement) continue;
    // An unknown class name yields a plain TdtpEffect, which keeps the element and writes it back
    // on saving.
    std::unique_ptr<TdtpEffect> made = FindEffectClass(n->ReadString(u"ClassName")).Create();
    TdtpEffect *e = made.get();
    // Attached before reading, so the effect already knows its shape in LoadFromXml. The raw
    // pointer stays valid because the list now owns the effect.
    AddEffect(std::move(made));
    e->LoadFromXml(n);
    e->Prepare();
  }
  // The margins of the effects as they were read.
  UpdateCurbs();
}

// ---------------------------------------------------------------------------------------
// Undo

QByteArray TdtpEffectShape::SaveEffectToBlob(TdtpEffect &Effect) const {
  // Blob layout: the stream count, a name and data pair for each stream, then the XML.
  // LoadEffectFromBlob reads in exactly this order, so both must change together. Without an
  // archive the count is 0.
  QBuffer buf;
  buf.open(QIODevice::WriteOnly);
  QStringList names;
  TdtpArchive *archive = GetStorage();
  if (archive) Effect.ListStorageNames(names);
  WriteInt32(int32_t(names.size()), buf);
  for (const QString &name : names) {
    WriteSizedUtf8(name.toUtf8(), buf);
    // A missing stream is written as empty data so that the pairs still match the count; loading
    // skips empty ones.
    WriteSizedStream(archive->StreamExists(name) ? archive->ReadStream(name) : QByteArray(), buf);
  }
  auto doc = CreateXmlDocument(QStringLiteral("effect"));
  Effect.SaveToXml(doc->Root());
  WriteSizedStream(doc->WriteToString(), buf);
  return buf.data();
}

void TdtpEffectShape::LoadEffectFromBlob(TdtpEffect &Effect, const QByteArray &Blob) {
  if (Blob.isEmpty()) return;
  // The whole blob is checked before anything is written.
  QByteArray bytes = Blob;
  QBuffer buf(&bytes);
  buf.open(QIODevice::ReadOnly);
  const int32_t count = ReadInt32(buf);
  // Reckons at least 8 bytes for each stream, so a damaged count can't drive the loop: with 40
  // bytes left, 5 passes and 6 is refused.
  if (count < 0 || count > (buf.size() - buf.pos()) / 8) RaiseBadEffectBlob();
  std::vector<std::pair<QString, QByteArray>> streams;
  for (int32_t i = 0; i < count; ++i) {
    // Name and data are read in separate statements because C++ leaves the evaluation order of
    // arguments within one call open.
    QString name = QString::fromUtf8(ReadSizedUtf8(buf));
    QByteArray data = ReadSizedStream(buf);
    streams.emplace_back(std::move(name), std::move(data));
  }
  const QByteArray xml = ReadSizedStream(buf);
  auto doc = CreateXmlDocument(QString());
  doc->ReadFromString(xml);
  if (!doc->Root()) RaiseBadEffectBlob();
  // Streams go back into the archive before LoadFromXml, so the effect can find them while it
  // reads its parameters.
  if (TdtpArchive *archive = GetStorage())
    for (const auto &[name, data] : streams)
      if (!data.isEmpty() && !name.isEmpty()) archive->WriteStream(name, data);
  Effect.LoadFromXml(doc->Root());
  Effect.Prepare();
}

void TdtpEffectShape::RecordEffectUndo(uint8_t Kind, TdtpEffect *Effect, const QString &OldValue,
                                       const QString &PropertyName, int Index) {
  if (!(UndoEnabled() || RecordsRedo())) return;
  std::unique_ptr<TdtpCommand> command;
  switch (Kind) {
  case ckEffectAdded:
    // Unlike the other kinds, this one carries the index in Value and leaves Name empty;
    // ApplyCommand reads it from there.
    command = std::make_unique<TdtpCommand>(Kind, FShapeID, QString(), QString::number(Index));
    break;
  case ckEffectDeleted: {
    QBuffer data;
    data.open(QIODevice::WriteOnly);
    WriteSizedStream(SaveEffectToBlob(*Effect), data);
    // The streams now live in the record.
    if (TdtpArchive *archive = GetStorage()) {
      QStringList names;
      Effect->ListStorageNames(names);
      // Only temporary streams are deleted; any others the effect lists stay in the archive. The
      // blob above had to be written first, as it reads them.
      for (const QString &name : names)
        if (TdtpArchive::IsTempStreamName(name)) archive->DeleteStream(name);
    }
    command = std::make_unique<TdtpCommand>(Kind, FShapeID, QString::number(Index), Effect->ClassName(), data.data());
    break;
  }
  case ckEffectProperty:
    // Name joins index and property, as in "2.Enabled"; ApplyCommand splits it at the first dot.
    command =
        std::make_unique<TdtpCommand>(Kind, FShapeID, QStringLiteral("%1.%2").arg(Index).arg(PropertyName), OldValue);
    break;
  case ckEffectExchange:
    command = std::make_unique<TdtpCommand>(Kind, FShapeID, QString::number(Index), OldValue);
    break;
  // Like a deletion record, but the streams stay in the archive because the effect lives on.
  case ckEffectState: {
    QBuffer data;
    data.open(QIODevice::WriteOnly);
    WriteSizedStream(SaveEffectToBlob(*Effect), data);
    command = std::make_unique<TdtpCommand>(Kind, FShapeID, QString::number(Index), Effect->ClassName(), data.data());
    break;
  }
  default:
    return;
  }
  // During a replay that collects reverse commands, undo recording is off and the record goes to
  // the redo side; if both are on, undo wins.
  if (UndoEnabled())
    FDocument->AddUndoCommand(std::move(command));
  else
    FDocument->AddRedoCommand(std::move(command));
}

bool TdtpEffectShape::ApplyCommand(const TdtpCommand *Command) {
  // The range test relies on the kinds from ckEffectAdded to ckEffectExchange being consecutive;
  // ckEffectState is tested by itself. A matching command returns true even when its index no
  // longer fits and nothing was changed.
  if (!Command || Command->ShapeID != FShapeID ||
      !((Command->Kind >= ckEffectAdded && Command->Kind <= ckEffectExchange) || Command->Kind == ckEffectState))
    return TdtpShape::ApplyCommand(Command);
  switch (Command->Kind) {
  case ckEffectAdded:
    DeleteEffect(TextToInt(Command->Value));
    break;
  case ckEffectDeleted: {
    const int index = TextToInt(Command->Name);
    // Checked here although InsertEffect checks too: there a bad index would free the effect and
    // leave e dangling for the load below.
    if (index < 0 || index > int(FEffects.size())) break;
    std::unique_ptr<TdtpEffect> made = FindEffectClass(Command->Value).Create();
    TdtpEffect *e = made.get();
    InsertEffect(index, std::move(made));
    QByteArray bytes = Command->Data;
    QBuffer data(&bytes);
    data.open(QIODevice::ReadOnly);
    LoadEffectFromBlob(*e, ReadSizedStream(data));
    // InsertEffect refreshed the shape while the effect still had its default values, so it is
    // needed again after the load.
    Refresh();
    break;
  }
  case ckEffectProperty: {
    const int dot = Command->Name.indexOf(QLatin1Char('.'));
    if (dot < 0) break;
    if (TdtpEffect *e = GetEffects(TextToInt(Command->Name.left(dot))))
      e->SetPropertyByName(Command->Name.mid(dot + 1), Command->Value);
    break;
  }
  case ckEffectExchange:
    ExchangeEffects(TextToInt(Command->Name), TextToInt(Command->Value));
    break;
  case ckEffectState: {
    TdtpEffect *e = GetEffects(TextToInt(Command->Name));
    if (!e || e->ClassName() != Command->Value) break;
    // The present state is recorded before the blob overwrites it; that record is the reverse
    // command.
    RecordEffectUndo(ckEffectState, e, QString(), QString(), e->GetIndex());
    QByteArray bytes = Command->Data;
    QBuffer data(&bytes);
    data.open(QIODevice::ReadOnly);
    e->Invalidate();
    LoadEffectFromBlob(*e, ReadSizedStream(data));
    e->Update();
    break;
  }
  default:
    break;
  }
  return true;
}

// ---------------------------------------------------------------------------------------
// Grouping

void TdtpEffectShape::GroupSelected() {
  TdtpShape *page = Parent();
  if (!FDocument || !page) return;
  // Walking backwards keeps the indexes still to visit valid after each extraction, and inserting
  // at 0 restores the order: with A and C selected, C goes in first and then A in front of it.
  for (int i = page->GetShapeCount() - 1; i >= 0; --i) {
    TdtpShape *s = page->GetShapes(i);
    if (!s || s == this || !s->Selected()) continue;
    std::unique_ptr<TdtpShape> taken = page->ExtractShape(s);
    if (taken) InsertShape(0, std::move(taken));
  }
  FitToChildren();
  SetSelected(true);
}

void TdtpEffectShape::Ungroup() {
  TdtpShape *page = Parent();
  if (!FDocument || !page) return;
  // The first child lands right after the group and each next one a place further on, so their
  // order is kept.
  int at = GetIndex() + 1;
  while (GetShapeCount() > 0) {
    TdtpShape *c = GetShapes(0);
    c->SetAllowSelect(true);
    // Computed while the child is still inside, since its position is relative to the group. The
    // angles add up: a child at 30 in a group at 45 ends at 75.
    const TFloatPoint p = ShapeToParent(TFloatPoint{c->DocLeft(), c->DocTop()});
    c->SetBoundsAngle(p.X, p.Y, c->DocWidth(), c->DocHeight(), c->DocAngle() + DocAngle());
    std::unique_ptr<TdtpShape> taken = ExtractShape(c);
    // Without this, a child that can't be extracted would keep the count above zero and the loop
    // would never end.
    if (!taken) break;
    page->InsertShape(at++, std::move(taken));
    c->SetSelected(true);
  }
}

void RegisterEffectShapeClasses() {
  RegisterEffectBaseClasses();
  ShapeRegistryAdd(TdtpEffectShape::StaticClass());
  ShapeRegistryAdd(TdtpGroupShape::StaticClass());
}
