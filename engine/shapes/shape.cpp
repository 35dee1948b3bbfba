/*
 * Implements the tree node that shapes derive from: it owns its children, maps coordinates through
 * its ancestors, keeps cached pictures current and writes undo records. Bounds setters lead to
 * SetBoundsAngle, which lays out group children against the old size before the new one is stored.
 * Setters record the old value before overwriting it, then call Invalidate for the picture and
 * Changed for listeners. Replay goes through ApplyCommand, which finds the target by shape ID and
 * reuses the same recording setters, so undoing produces the redo records. A cache resolution of 0
 * marks a cached picture as stale throughout.
 */
#include "engine/shapes/shape.h"

#include "engine/shapes/handles.h"
#include "platform/core/numeric.h"

#include <QBuffer>
#include <cstring>

#include <algorithm>
#include <cmath>
#include <numbers>

// ---------------------------------------------------------------------------------------
// Classes and registry

bool TShapeClassInfo::InheritsFrom(const TShapeClassInfo &Base) const {
  // The walk starts at this class, so a class counts as inheriting from itself; the root's null
  // parent ends it.
  for (const TShapeClassInfo *c = this; c; c = c->Parent)
    if (c == &Base) return true;
  return false;
}

// Compares names instead of addresses, so a caller can test for a class whose declaration it does
// not include, as ShowPlaceHolder does.
bool TShapeClassInfo::InheritsFrom(const char *BaseName) const {
  for (const TShapeClassInfo *c = this; c; c = c->Parent)
    if (std::strcmp(c->ClassName, BaseName) == 0) return true;
  return false;
}

namespace {
// A function-local static is built on first use, so registration works even when it runs during
// static initialisation of another source file.
std::vector<TShapeClassHolder> &Registry() {
  static std::vector<TShapeClassHolder> R;
  return R;
}

TPlaceHolderFactory &PlaceHolderFactory() {
  static TPlaceHolderFactory F = nullptr;
  return F;
}

// Sine and cosine of an angle in degrees, exact at the multiples of 90.
void SinCosDeg(double Deg, double &S, double &C) {
  // fmod keeps the sign of its argument, so negative angles are lifted into 0..360 first: -90
  // becomes 270 and yields sine -1, cosine 0. The exact cases keep right-angled boxes free of the
  // tiny residue that sin and cos of a rounded pi would leave.
  double r = std::fmod(Deg, 360.0);
  if (r < 0) r += 360.0;
  if (r == 0)
    S = 0, C = 1;
  else if (r == 90)
    S = 1, C = 0;
  else if (r == 180)
    S = 0, C = -1;
  else if (r == 270)
    S = -1, C = 0;
  else {
    double a = r * std::numbers::pi / 180.0;
    S = std::sin(a);
    C = std::cos(a);
  }
}

// Keeps an update bracket balanced when the body raises.
class TUpdateGuard {
public:
  explicit TUpdateGuard(TdtpShape &Shape) : FShape(Shape) { FShape.BeginUpdate(); }
  ~TUpdateGuard() noexcept(false) {
    // A higher count than at construction means this scope is being left by an exception. A second
    // exception escaping during unwinding would terminate the program, so it is swallowed here; on
    // a normal exit errors from EndUpdate reach the caller, which is why the destructor is
    // noexcept(false).
    if (std::uncaught_exceptions() > FExceptions) {
      try {
        FShape.EndUpdate();
      } catch (...) {
      }
    } else {
      FShape.EndUpdate();
    }
  }

private:
  TdtpShape &FShape;
  int FExceptions = std::uncaught_exceptions();
};

// Same scheme as TUpdateGuard, applied to the document's undo bracket, so records made inside one
// scope stay bracketed even when the body raises.
class TUndoGuard {
public:
  explicit TUndoGuard(TdtpShape &Shape) : FShape(Shape) { FShape.BeginUndo(); }
  ~TUndoGuard() noexcept(false) {
    if (std::uncaught_exceptions() > FExceptions) {
      try {
        FShape.EndUndo();
      } catch (...) {
      }
    } else {
      FShape.EndUndo();
    }
  }

private:
  TdtpShape &FShape;
  int FExceptions = std::uncaught_exceptions();
};
} // namespace

// Adding the same class object twice has no effect. Duplicates are detected by address, not by
// name; of two classes sharing a name, the lookup returns the one added first.
void ShapeRegistryAdd(const TShapeClassInfo &ShapeClass) {
  auto &r = Registry();
  for (const auto &h : r)
    if (h.ShapeClass == &ShapeClass) return;
  r.push_back(TShapeClassHolder{&ShapeClass, ShapeClass.Name()});
}

// An unknown name yields the base class rather than an error, so undo replay can still create a
// plain shape for it.
const TShapeClassInfo &ShapeRegistryLookup(const QString &ClassName) {
  for (const auto &h : Registry())
    if (h.ClassName == ClassName) return *h.ShapeClass;
  return TdtpShape::StaticClass();
}

const std::vector<TShapeClassHolder> &ShapeRegistry() { return Registry(); }

void RegisterShapeBaseClasses() { ShapeRegistryAdd(TdtpShape::StaticClass()); }

void RegisterPlaceHolderFactory(TPlaceHolderFactory Factory) { PlaceHolderFactory() = Factory; }

const char *const AnchorNames[9] = {"default",  "PosXProp", "PosYProp",  "SizeXProp", "SizeYProp",
                                    "LeftLock", "TopLock",  "RightLock", "BottomLock"};

// Computes one axis of a child's box when its group goes from OldGroupSize to NewGroupSize. A
// proportional position outranks the locks, and with neither a position flag nor a lock the child
// stays as it is, even if SizeProp is set. Example for a group going from 100 to 200 with a child
// at 10, size 20: both locks give position 10 and size 120, the far lock alone gives position 110
// and size 20.
TAxisLayout LayoutAnchoredAxis(bool PosProp, bool SizeProp, bool NearLock, bool FarLock, float OldGroupSize,
                               float NewGroupSize, float Pos, float Size) {
  const float G = OldGroupSize, G2 = NewGroupSize, p = Pos, s = Size;
  // An empty group has no ratio to scale by. Position-bound children go to 0, and children with a
  // proportional size or a far lock fill the new size.
  if (G == 0) return TAxisLayout{(PosProp || NearLock) ? 0.0f : p, (SizeProp || FarLock) ? G2 : s};
  const float r = G2 / G;
  // Gap between the child's far edge and the group's far edge; the far lock keeps this distance
  // constant.
  const float f = G - p - s;
  if (PosProp) {
    float s2 = SizeProp ? s * r : s;
    // Scales the child's centre, not its near edge. With the group doubling, a child at 10 of size
    // 20 has its centre moved from 20 to 40: it lands at 20 if its size doubles too, or at 30 if
    // its size is fixed.
    return TAxisLayout{(p + s / 2) * r - s2 / 2, s2};
  }
  if (NearLock && FarLock) return TAxisLayout{p, G2 - f - p};
  if (NearLock) return TAxisLayout{p, SizeProp ? s * r : s};
  if (FarLock) {
    float s2 = SizeProp ? s * r : s;
    return TAxisLayout{G2 - f - s2, s2};
  }
  return TAxisLayout{p, s};
}

TFloatRect UnionFloatRect(const TFloatRect &A, const TFloatRect &B) {
  return TFloatRect{std::min(A.Left, B.Left), std::min(A.Top, B.Top), std::max(A.Right, B.Right),
                    std::max(A.Bottom, B.Bottom)};
}

// ---------------------------------------------------------------------------------------
// Construction

const TShapeClassInfo &TdtpShape::StaticClass() {
  // The null parent ends the InheritsFrom walks, and the factory lets a shape be created from
  // nothing more than its registered name.
  static const TShapeClassInfo Info{"TdtpShape", nullptr,
                                    []() -> std::unique_ptr<TdtpShape> { return std::make_unique<TdtpShape>(); }};
  return Info;
}

const TShapeClassInfo &TdtpShape::GetClass() const { return StaticClass(); }

TdtpShape::TdtpShape() {
  // The skew points start on the corners of the (still empty) box.
  FSkewPoints = {TFloatPoint{0, 0}, TFloatPoint{FDocWidth, 0}, TFloatPoint{0, FDocHeight},
                 TFloatPoint{FDocWidth, FDocHeight}};
}

// Children go with the list; nothing is recorded and the shape is not detached.
TdtpShape::~TdtpShape() = default;

// ---------------------------------------------------------------------------------------
// Children

TdtpShape *TdtpShape::GetShapes(int Index) const {
  // Out-of-range indexes give null instead of failing; AssignHandlers and ShowPlaceHolder rely on
  // that.
  if (Index < 0 || Index >= int(FShapes.size())) return nullptr;
  return FShapes[size_t(Index)].get();
}

int TdtpShape::GetIndex() const { return FParent ? FParent->IndexOfShape(this) : -1; }

int TdtpShape::IndexOfShape(const TdtpShape *Shape) const {
  for (size_t i = 0; i < FShapes.size(); ++i)
    if (FShapes[i].get() == Shape) return int(i);
  return -1;
}

// Takes ownership and returns the new index, or -1 for null. The undo record holds the index the
// child is about to get, since undoing an addition means deleting the child at that index.
int TdtpShape::AddShape(std::unique_ptr<TdtpShape> Shape) {
  if (!Shape) return -1;
  int index = int(FShapes.size());
  RecordUndoInteger(ckChildAdded, QString(), index);
  TdtpShape *child = Shape.get();
  FShapes.push_back(std::move(Shape));
  child->SetDocument(FDocument);
  child->SetParent(this);
  Invalidate();
  Changed();
  return index;
}

void TdtpShape::InsertShape(int Index, std::unique_ptr<TdtpShape> Shape) {
  if (!Shape) return;
  // Out-of-range positions are clamped to the ends. This happens before recording, so the undo
  // record names the slot really used.
  Index = std::clamp(Index, 0, int(FShapes.size()));
  RecordUndoInteger(ckChildAdded, QString(), Index);
  TdtpShape *child = Shape.get();
  FShapes.insert(FShapes.begin() + Index, std::move(Shape));
  child->SetParent(this);
  child->SetDocument(FDocument);
  Invalidate();
  Changed();
}

// Removes the temporary streams named by the child and its descendants from the archive; streams
// with other names stay.
void TdtpShape::DeleteTempStreams(const TdtpShape &Child) {
  TdtpArchive *archive = Child.GetStorage();
  if (!archive) return;
  QStringList names;
  Child.ListStorageNames(names);
  for (const QString &n : names)
    if (TdtpArchive::IsTempStreamName(n)) archive->DeleteStream(n);
}

// Runs the leaving steps while the child is still in the list. Deselection, the destroy notice and
// the Removing hook come first because they may need the parent and document, which are cleared
// last. The caller still has to erase the list entry.
void TdtpShape::DetachChild(TdtpShape &Child) {
  DeleteTempStreams(Child);
  Child.SetSelected(false);
  if (FDocument) FDocument->DoShapeDestroy(&Child);
  Child.Removing();
  Child.SetParent(nullptr);
  Child.SetDocument(nullptr);
}

void TdtpShape::DeleteShape(int Index) {
  if (Index < 0 || Index >= int(FShapes.size())) return;
  TdtpShape *child = FShapes[size_t(Index)].get();
  // Recorded before anything is detached, because the record needs the child's state, its ID and
  // the contents of its temporary streams.
  RecordChildDeletion(child, Index, true);
  Invalidate();
  DetachChild(*child);
  // The child may have moved while its hooks ran; remove it by identity.
  const int at = Index < int(FShapes.size()) && FShapes[size_t(Index)].get() == child ? Index : IndexOfShape(child);
  if (at >= 0) FShapes.erase(FShapes.begin() + at);
  Changed();
}

void TdtpShape::RecordChildState(TdtpShape *Child) {
  const int index = IndexOfShape(Child);
  if (index < 0 || !(UndoEnabled() || RecordsRedo())) return;
  // Replayed last to first: the changed child goes, then this state comes back with its ID.
  RecordChildDeletion(Child, index, false);
  // Uses the index the child already has, so replaying this record deletes the changed child from
  // the slot where the saved one is then put back.
  RecordUndoInteger(ckChildAdded, QString(), index);
}

// Detaches and destroys the child without an undo record and without calling Changed on this
// shape. It serves RemoveAll and the rollback in ApplyChildDeleted.
void TdtpShape::DeleteShapeSilent(int Index) {
  if (Index < 0 || Index >= int(FShapes.size())) return;
  TdtpShape *child = FShapes[size_t(Index)].get();
  DetachChild(*child);
  const int at = Index < int(FShapes.size()) && FShapes[size_t(Index)].get() == child ? Index : IndexOfShape(child);
  if (at >= 0) FShapes.erase(FShapes.begin() + at);
}

// Hands ownership to the caller, or returns null when the shape is not a direct child. Because the
// document is cleared here, inserting the shape into a document again gives it a new ID.
std::unique_ptr<TdtpShape> TdtpShape::ExtractShape(TdtpShape *Shape) {
  if (!Shape) return nullptr;
  int index = IndexOfShape(Shape);
  if (index < 0) return nullptr;
  // The extracted shape lives on (it is usually inserted elsewhere at once), so its
  // temporary streams stay in the archive; the record carries its own copy of them.
  RecordChildDeletion(Shape, index, false);
  Invalidate();
  Shape->SetSelected(false);
  Shape->SetParent(nullptr);
  Shape->SetDocument(nullptr);
  // Looked up again because deselecting notifies the document, whose handlers may have reordered
  // the list.
  index = IndexOfShape(Shape);
  std::unique_ptr<TdtpShape> owned = std::move(FShapes[size_t(index)]);
  FShapes.erase(FShapes.begin() + index);
  Changed();
  return owned;
}

int TdtpShape::RemoveShape(TdtpShape *Shape) {
  if (!Shape) return -1;
  int index = IndexOfShape(Shape);
  if (index >= 0) DeleteShape(index);
  return index;
}

// Swaps two slots; bad or equal indexes are ignored. Both children are invalidated because their
// place in the order has changed.
void TdtpShape::ExchangeShapes(int Index1, int Index2) {
  int n = int(FShapes.size());
  if (Index1 < 0 || Index1 >= n || Index2 < 0 || Index2 >= n || Index1 == Index2) return;
  std::swap(FShapes[size_t(Index1)], FShapes[size_t(Index2)]);
  FShapes[size_t(Index1)]->Invalidate();
  FShapes[size_t(Index2)]->Invalidate();
  Changed();
}

void TdtpShape::DeleteAll() {
  while (!FShapes.empty())
    DeleteShape(0);
}

void TdtpShape::RemoveAll() {
  while (!FShapes.empty())
    DeleteShapeSilent(0);
}

void TdtpShape::ClearUnlocked() {
  // Holds back this shape's change notice until the loop ends, so a run of deletions is reported
  // once.
  TUpdateGuard guard(*this);
  // Works from the end and stops at the first locked child it meets: with A, a locked B, C and D,
  // the shapes D and C go while A and B stay.
  for (int i = int(FShapes.size()) - 1; i >= 0; --i) {
    // Hooks run by a deletion may have removed further children, leaving the counter past the end
    // of the list.
    if (i >= int(FShapes.size())) continue;
    if (FShapes[size_t(i)]->Locked()) break;
    DeleteShape(i);
  }
}

void TdtpShape::AddPlaceHolder() {
  // The placeholder group is not in the shape registry: its picture shapes hand in a factory.
  if (!PlaceHolderFactory()) return;
  std::unique_ptr<TdtpShape> holder = PlaceHolderFactory()();
  // The raw pointer stays valid after the move, since the list then owns the same object.
  TdtpShape *h = holder.get();
  InsertShape(0, std::move(holder));
  h->SetDocSize(40, 30);
  // Left and top stay put while the size follows the group, so the placeholder grows with it: if
  // the group's width doubles, 40 becomes 80.
  h->SetAnchors(anSizeXProp | anSizeYProp | anLeftLock | anTopLock);
  h->SetLocked(true);
  FitToChildren();
}

void TdtpShape::ShowPlaceHolder(bool Visible) {
  TdtpShape *c = GetShapes(0);
  // AddPlaceHolder inserts at index 0, so that slot is the one checked; an ordinary shape found
  // there is left alone.
  if (c && c->GetClass().InheritsFrom("TdtpPlaceHolder")) c->SetVisible(Visible);
}

// ---------------------------------------------------------------------------------------
// Tree membership, identity, appearance

void TdtpShape::SetParent(TdtpShape *Value) {
  // The pointer is changed before Invalidate, so it is the new parent whose cache goes stale. The
  // old parent has to be invalidated by the code that removes the child.
  if (Value == FParent) return;
  FParent = Value;
  Invalidate();
}

// Passes the document down the whole subtree. Every shape entering a document takes a fresh ID
// from it, so code that must keep an old ID, such as undo replay, sets it afterwards. Clearing the
// document leaves the last ID in place.
void TdtpShape::SetDocument(TdtpShapeDocument *Value) {
  if (Value == FDocument) return;
  FDocument = Value;
  if (FDocument) FShapeID = FDocument->NextShapeID();
  Invalidate();
  for (auto &c : FShapes)
    c->SetDocument(Value);
}

void TdtpShape::SetName(const QString &Value) {
  if (Value == FName) return;
  FName = Value;
  Changed();
}

void TdtpShape::SetTag(int32_t Value) {
  if (Value == FTag) return;
  FTag = Value;
  Changed();
}

// Follows the document's setting until SetShowHint is called once; from then on the shape's own
// value counts.
bool TdtpShape::GetShowHint() const {
  if (FParentShowHint && FDocument) return FDocument->GetShowHint();
  return FShowHint;
}

void TdtpShape::SetShowHint(bool Value) {
  FShowHint = Value;
  FParentShowHint = false;
}

void TdtpShape::SetVisible(bool Value) {
  if (Value == FVisible) return;
  // A hidden shape must not remain selected, so it is deselected before the flag changes.
  if (!Value) SetSelected(false);
  FVisible = Value;
  Invalidate();
  Changed();
}

// Requests a repaint on both sides of the change, so the display is refreshed for the old and the
// new state. An existing selection is not cleared here; FitToChildren deselects first for that
// reason.
void TdtpShape::SetAllowSelect(bool Value) {
  if (Value == FAllowSelect) return;
  SelectionChanged();
  FAllowSelect = Value;
  SelectionChanged();
}

void TdtpShape::SetSelected(bool Value) {
  // CanSelect is asked when selecting but not when deselecting, so a shape that has become
  // unselectable can still be released.
  if ((Value && !CanSelect()) || Value == FSelected) return;
  FSelected = Value;
  if (FDocument) FDocument->DoSelectionChanged();
  SelectionChanged();
}

void TdtpShape::SelectionChanged() {
  if (FDocument && !FDocument->SilentUpdate()) FDocument->InvalidateShape(this);
}

void TdtpShape::DoEdit() {
  if (OnEdit) OnEdit(this);
}

// Copies event handlers down two parallel trees. Children are paired by index and skipped, with
// their subtrees, when their classes differ or one side has no such child.
void TdtpShape::AssignHandlers(const TdtpShape *Source) {
  if (!Source) return;
  for (int i = 0; i < GetShapeCount(); ++i) {
    TdtpShape *mine = GetShapes(i);
    const TdtpShape *theirs = Source->GetShapes(i);
    if (mine && theirs && &mine->GetClass() == &theirs->GetClass()) mine->AssignHandlers(theirs);
  }
  OnChange = Source->OnChange;
  OnResize = Source->OnResize;
  OnEdit = Source->OnEdit;
}

// ---------------------------------------------------------------------------------------
// Change notification

void TdtpShape::Changed() {
  // Cleared even while loading, so that after any change a rendering error can be reported anew.
  FRenderErrorReported = false;
  if (FDocument && FDocument->IsLoading()) return;
  // The modified mark is set at once, even inside an update bracket; only the notifications wait
  // for the last EndUpdate.
  SetModified(true);
  if (FUpdateCount > 0) {
    FChangePending = true;
    return;
  }
  if (OnChange) OnChange(this);
  if (FDocument) FDocument->DoShapeChanged(this);
  FChangePending = false;
}

void TdtpShape::EndUpdate() {
  if (FUpdateCount <= 0) {
    // The count is put back to 0 before raising, so one surplus call does not upset later
    // brackets.
    FUpdateCount = 0;
    throw EShapeError(QStringLiteral("EndUpdate called more often than BeginUpdate"));
  }
  --FUpdateCount;
  // Many changes inside a bracket collapse into this one notification, and a bracket without
  // changes sends none.
  if (FUpdateCount == 0 && FChangePending) Changed();
}

// Setting the mark travels up to the parents and the document, clearing it travels down to the
// children. Clearing stops at a shape that is already unmodified, which works because a modified
// child has marked its ancestors.
void TdtpShape::SetModified(bool Value) {
  if (Value != FModified) {
    FModified = Value;
    if (!Value)
      for (auto &c : FShapes)
        c->SetModified(false);
  }
  if (Value) {
    if (FParent) FParent->SetModified(true);
    if (FDocument) FDocument->SetModified(true);
  }
}

// Asks the document for a repaint and marks the ancestors' cached pictures stale, since they may
// contain this shape. During a silent update neither happens.
void TdtpShape::Invalidate() {
  if (FDocument && FDocument->SilentUpdate()) return;
  if (FDocument) FDocument->InvalidateShape(this);
  if (FParent) FParent->InvalidateCache();
}

// ---------------------------------------------------------------------------------------
// Undo

void TdtpShape::BeginUndo() {
  if (FDocument) FDocument->BeginUndo();
}
void TdtpShape::EndUndo() {
  if (FDocument) FDocument->EndUndo();
}
void TdtpShape::SuspendUndo() {
  if (FDocument) FDocument->SuspendUndo();
}
void TdtpShape::ResumeUndo() {
  if (FDocument) FDocument->ResumeUndo();
}
void TdtpShape::MergeNextUndo() {
  if (FDocument) FDocument->MergeNextUndo();
}
bool TdtpShape::UndoEnabled() const { return FDocument && FDocument->UndoEnabled(); }
bool TdtpShape::RecordsRedo() const { return FDocument && FDocument->RecordsRedo(); }

// Files the old value under this shape's ID: as an undo record in normal editing, otherwise as a
// redo record when the document is collecting those. It must run before the new value is stored,
// and without a document nothing is recorded.
void TdtpShape::RecordUndoText(uint8_t Kind, const QString &Name, const QString &OldValue) {
  if (UndoEnabled())
    FDocument->AddUndoCommand(std::make_unique<TdtpCommand>(Kind, FShapeID, Name, OldValue));
  else if (RecordsRedo())
    FDocument->AddRedoCommand(std::make_unique<TdtpCommand>(Kind, FShapeID, Name, OldValue));
}

void TdtpShape::RecordUndoFloat(uint8_t Kind, const QString &Name, double OldValue) {
  RecordUndoText(Kind, Name, FloatToText(OldValue));
}
void TdtpShape::RecordUndoInteger(uint8_t Kind, const QString &Name, int32_t OldValue) {
  RecordUndoText(Kind, Name, QString::number(OldValue));
}
void TdtpShape::RecordUndoBoolean(uint8_t Kind, const QString &Name, bool OldValue) {
  RecordUndoText(Kind, Name, BoolToText(OldValue));
}
void TdtpShape::RecordUndoFontStyle(uint8_t Kind, const QString &Name, TFontStyles OldValue) {
  RecordUndoText(Kind, Name, FontStylesToText(OldValue));
}
void TdtpShape::RecordUndoShowOptions(uint8_t Kind, const QString &Name, int32_t OldValue) {
  RecordUndoText(Kind, Name, ShowOptionsToText(OldValue));
}

namespace {
// The state name that records the whole shape.
const QString WholeShapeState = QStringLiteral("Shape");
// The state name that records the name.
const QString NameState = QStringLiteral("Name");

// Maps a state name to the caller's variable, so RecordState and ApplyCommand share one list of
// flags. Null means the name is not a flag.
bool *StateFlag(const QString &Name, bool &Mirrored, bool &Flipped, bool &PreserveAspect) {
  if (Name == QLatin1String("Mirrored")) return &Mirrored;
  if (Name == QLatin1String("Flipped")) return &Flipped;
  if (Name == QLatin1String("PreserveAspect")) return &PreserveAspect;
  return nullptr;
}
} // namespace

void TdtpShape::RecordState(const QString &Flag) {
  if (Flag == WholeShapeState) {
    // Checked before the state is written out, because serialising the whole shape would be wasted
    // work when no record is kept.
    if (!(UndoEnabled() || RecordsRedo())) return;
    auto command = std::make_unique<TdtpCommand>(ckShapeState, FShapeID, Flag, QString(), SaveStateXml());
    if (UndoEnabled())
      FDocument->AddUndoCommand(std::move(command));
    else
      FDocument->AddRedoCommand(std::move(command));
    return;
  }
  // Names that are neither the whole shape, the name nor a known flag fall through and record
  // nothing.
  if (Flag == NameState) RecordUndoText(ckShapeState, Flag, FName);
  if (const bool *f = StateFlag(Flag, FMirrored, FFlipped, FPreserveAspect)) RecordUndoBoolean(ckShapeState, Flag, *f);
}

void TdtpShape::RecordUndoDeleteChild(uint8_t Kind, TdtpShape *Child) {
  if (Kind != ckChildDeleted) return;
  RecordChildDeletion(Child, IndexOfShape(Child), true);
}

// Applies a recorded property during replay. It goes through the ordinary setters, so the value
// being replaced is recorded in turn; names are matched without regard to case and unknown ones
// are ignored.
void TdtpShape::SetPropertyByName(const QString &Name, const QString &Value) {
  auto is = [&](const char *n) { return Name.compare(QLatin1String(n), Qt::CaseInsensitive) == 0; };
  if (is("DocLeft")) SetDocLeft(float(TextToFloat(Value)));
  if (is("DocTop")) SetDocTop(float(TextToFloat(Value)));
  if (is("DocWidth")) SetDocWidth(float(TextToFloat(Value)));
  if (is("DocHeight")) SetDocHeight(float(TextToFloat(Value)));
  if (is("DocAngle")) SetDocAngle(float(TextToFloat(Value)));
  if (is("MasterAlpha")) SetMasterAlpha(TextToInt(Value));
  for (int i = 0; i < 4; ++i) {
    // X and Y arrive as separate commands, so each one keeps the point's other coordinate as it
    // currently is.
    const TFloatPoint p = FSkewPoints[size_t(i)];
    if (Name.compare(QStringLiteral("SkewPointX%1").arg(i), Qt::CaseInsensitive) == 0)
      SetSkewPointRecorded(i, TFloatPoint{float(TextToFloat(Value)), p.Y});
    if (Name.compare(QStringLiteral("SkewPointY%1").arg(i), Qt::CaseInsensitive) == 0)
      SetSkewPointRecorded(i, TFloatPoint{p.X, float(TextToFloat(Value))});
  }
}

// ---------------------------------------------------------------------------------------
// Geometry

void TdtpShape::SetDocLeft(float Value) {
  if (Value != FDocLeft) SetBounds(Value, FDocTop, FDocWidth, FDocHeight);
}
void TdtpShape::SetDocTop(float Value) {
  if (Value != FDocTop) SetBounds(FDocLeft, Value, FDocWidth, FDocHeight);
}
void TdtpShape::SetDocWidth(float Value) {
  if (Value != FDocWidth) SetBounds(FDocLeft, FDocTop, Value, FDocHeight);
}
void TdtpShape::SetDocHeight(float Value) {
  if (Value != FDocHeight) SetBounds(FDocLeft, FDocTop, FDocWidth, Value);
}

void TdtpShape::SetBounds(float Left, float Top, float Width, float Height) {
  SetBoundsAngle(Left, Top, Width, Height, FDocAngle);
}

// Records and stores the position but neither repaints nor reports a change; SetBoundsAngle does
// both around this call.
void TdtpShape::SetDocPosition(float Left, float Top) {
  {
    TUndoGuard undo(*this);
    if (Left != FDocLeft) RecordUndoFloat(ckProperty, QStringLiteral("DocLeft"), FDocLeft);
    if (Top != FDocTop) RecordUndoFloat(ckProperty, QStringLiteral("DocTop"), FDocTop);
  }
  FDocLeft = Left;
  FDocTop = Top;
}

void TdtpShape::StoreDocSize(float Width, float Height) {
  FDocWidth = Width;
  FDocHeight = Height;
}

// Stores the size without moving children or scaling skew points. A resize that should carry them
// along has to come through SetBounds.
void TdtpShape::SetDocSize(float Width, float Height) {
  {
    TUndoGuard undo(*this);
    if (Width != FDocWidth) RecordUndoFloat(ckProperty, QStringLiteral("DocWidth"), FDocWidth);
    if (Height != FDocHeight) RecordUndoFloat(ckProperty, QStringLiteral("DocHeight"), FDocHeight);
  }
  StoreDocSize(Width, Height);
  InvalidateCache();
}

// The cosine and sine must always match the angle, because the coordinate conversions read them
// and never the angle itself.
void TdtpShape::SetAngleFields(float Angle) {
  FDocAngle = Angle;
  double s, c;
  SinCosDeg(Angle, s, c);
  FCosAngle = float(c);
  FSinAngle = float(s);
}

void TdtpShape::SetDocAngle(float Value) {
  // Infinite and NaN angles are refused, since they could not be wrapped and would spoil later
  // coordinates.
  if (Value == FDocAngle || !std::isfinite(Value)) return;
  RecordUndoFloat(ckProperty, QStringLiteral("DocAngle"), FDocAngle);
  // Invalidated before and after the turn, so both the area the shape leaves and the area it
  // enters are repainted.
  Invalidate();
  // Wraps into 0..360 using floor, which also handles negatives: -90 / 360 floors to -1, giving
  // 270, and 450 gives 90.
  float a = float(double(Value) - std::floor(double(Value) / 360.0) * 360.0);
  // A tiny negative angle rounds up to 360 in single precision.
  if (!(a >= 0 && a < 360)) a = 0;
  SetAngleFields(a);
  if (FParent) FParent->InvalidateCache();
  Invalidate();
  Changed();
}

// Fits one child to the group's coming size. It reads the group's current width and height as the
// old size, so it must run before SetDocSize stores the new ones.
void TdtpShape::LayoutGroupChild(TdtpShape &C, float NewWidth, float NewHeight) {
  float angle = C.DocAngle();
  // The layout works on the unrotated box, so the child is turned to 0 for the calculation and
  // back to its own angle at the end.
  C.SetDocAngle(0);
  TShapeAnchors a = C.Anchors();
  // The default anchor scales the child's centre with the group; its size scales only when the
  // group itself may be resized.
  bool def = (a & anDefault) != 0;
  TAxisLayout x =
      def ? LayoutAnchoredAxis(true, FAllowResize, false, false, FDocWidth, NewWidth, C.DocLeft(), C.DocWidth())
          : LayoutAnchoredAxis(a & anPosXProp, a & anSizeXProp, a & anLeftLock, a & anRightLock, FDocWidth, NewWidth,
                               C.DocLeft(), C.DocWidth());
  TAxisLayout y =
      def ? LayoutAnchoredAxis(true, FAllowResize, false, false, FDocHeight, NewHeight, C.DocTop(), C.DocHeight())
          : LayoutAnchoredAxis(a & anPosYProp, a & anSizeYProp, a & anTopLock, a & anBottomLock, FDocHeight, NewHeight,
                               C.DocTop(), C.DocHeight());
  // While Regenerate is running, children keep their bounds.
  if (!FRegenerating) C.SetBounds(x.Pos, y.Pos, x.Size, y.Size);
  // This also runs during regeneration, where a child locked on both sides of an axis keeps its
  // size and moves to the middle of its computed box.
  if (((a & anLeftLock) && (a & anRightLock)) || ((a & anTopLock) && (a & anBottomLock)))
    C.CenterAt(x.Pos + x.Size / 2, y.Pos + y.Size / 2);
  C.SetDocAngle(angle);
}

// Bounds changes end up here. The order matters: repaint the old area, derive the scale factors
// and lay out the children from the old size, store the new values, then repaint and notify.
// OnResize comes last, so its handler sees the finished geometry.
void TdtpShape::SetBoundsAngle(float Left, float Top, float Width, float Height, float Angle) {
  if (Left == FDocLeft && Top == FDocTop && Width == FDocWidth && Height == FDocHeight && Angle == FDocAngle) return;
  Invalidate();
  const bool sizeChanges = Width != FDocWidth || Height != FDocHeight;
  float sx = 1, sy = 1;
  // A box without area gives no scale factor, so the skew points stay as they are until
  // SetTransStyle sets them up.
  if (sizeChanges && FDocWidth * FDocHeight > 0) {
    sx = Width / FDocWidth;
    sy = Height / FDocHeight;
  }
  if (FGrouped && sizeChanges) {
    try {
      for (size_t i = 0; i < FShapes.size(); ++i)
        LayoutGroupChild(*FShapes[i], Width, Height);
    } catch (const Exception &) {
      // A child that cannot follow ends the layout; the group still takes its new bounds.
    }
  }
  {
    TUndoGuard undo(*this);
    if (Left != FDocLeft || Top != FDocTop) SetDocPosition(Left, Top);
    if (sizeChanges) SetDocSize(Width, Height);
    if (Angle != FDocAngle) SetDocAngle(Angle);
    // Skew points follow the box: widening 100 to 150 moves a point from X 100 to X 150.
    // Regenerate derives the box from these points, so scaling them there would feed the result
    // back into its source.
    if (sizeChanges && !FRegenerating)
      for (TFloatPoint &p : FSkewPoints)
        p = TFloatPoint{p.X * sx, p.Y * sy};
  }
  Invalidate();
  Changed();
  if (sizeChanges && OnResize) OnResize(this);
}

// The size is settled first because ConstrainMove compares it with the current size. Note that
// ConstrainMove takes height before width.
void TdtpShape::SetBoundsConstrained(float Left, float Top, float Width, float Height) {
  ConstrainSize(Width, Height);
  ConstrainMove(Left, Top, Height, Width);
  SetBounds(Left, Top, Width, Height);
}

// Accepts rectangles with swapped edges: Left 50 and Right 20 become position 20 and width 30.
void TdtpShape::SetBoundsRect(const TFloatRect &R) {
  SetBoundsConstrained(std::min(R.Left, R.Right), std::min(R.Top, R.Bottom), std::fabs(R.Right - R.Left),
                       std::fabs(R.Bottom - R.Top));
}

void TdtpShape::ApplyConstraints() {
  float w = FDocWidth, h = FDocHeight;
  ConstrainSize(w, h);
  SetBounds(FDocLeft, FDocTop, w, h);
}

// Centres the bounding rectangle, not the unrotated box, on a point in parent coordinates. Its
// size is measured once, as moving does not alter it.
void TdtpShape::CenterAt(float X, float Y) {
  TFloatRect b = GetBoundingRect();
  float w = b.Right - b.Left, h = b.Bottom - b.Top;
  SetBoundingLeft(X - w / 2);
  SetBoundingTop(Y - h / 2);
}

void TdtpShape::Inflate(float Dx, float Dy) {
  SetBounds(FDocLeft - Dx, FDocTop - Dy, FDocWidth + 2 * Dx, FDocHeight + 2 * Dy);
}

void TdtpShape::RotateAroundCenter(float Angle) {
  if (Angle == FDocAngle) return;
  double sa, ca, sb, cb;
  SinCosDeg(FDocAngle, sa, ca);
  SinCosDeg(Angle, sb, cb);
  double w = FDocWidth / 2.0, h = FDocHeight / 2.0;
  // Finds the position that keeps the centre fixed: add the old rotated half-diagonal, subtract
  // the new one. A 100 by 40 box at 0,0 turned from 0 to 90 degrees moves to 30,70, and its centre
  // stays at 50,20.
  double left = FDocLeft + (w * ca + h * sa) - (w * cb + h * sb);
  double top = FDocTop + (-w * sa + h * ca) - (-w * sb + h * cb);
  SetBoundsAngle(float(left), float(top), FDocWidth, FDocHeight, Angle);
}

void TdtpShape::SetFlipped(bool Value) {
  if (Value == FFlipped) return;
  FFlipped = Value;
  // Flipping a tilted shape reverses its tilt, so 30 degrees becomes 330 while the pixels are
  // flipped in PostProcessCache. The new angle and position are recorded by their setters, the
  // flag is not; RecordState covers that.
  RotateAroundCenter(-FDocAngle);
  InvalidateCaches();
  Changed();
}

void TdtpShape::SetMirrored(bool Value) {
  if (Value == FMirrored) return;
  FMirrored = Value;
  RotateAroundCenter(-FDocAngle);
  InvalidateCaches();
  Changed();
}

void TdtpShape::SetGrouped(bool Value) {
  if (Value == FGrouped) return;
  FGrouped = Value;
  // Being grouped decides whether the children's curbs count, so the curbs are recomputed along
  // with the cache.
  Refresh();
}

void TdtpShape::SetAnchors(TShapeAnchors Value) {
  if (Value == FAnchors) return;
  FAnchors = Value;
  Changed();
}

void TdtpShape::SetPreserveAspect(bool Value) {
  if (Value == FPreserveAspect) return;
  if (Value) StoreAspect();
  FPreserveAspect = Value;
}

// Besides storing the ratio this switches aspect preservation on; a caller that wants the previous
// setting must restore it, as Regenerate does.
void TdtpShape::StoreAspect() {
  FPreserveAspect = true;
  // A box without height (or width) has no ratio: the last one stays.
  const float ratio = FDocWidth / FDocHeight;
  if (std::isfinite(ratio) && ratio > 0) FAspectRatio = ratio;
}

// Adjusts the proposed size in place and returns false when resizing is disallowed, in which case
// the current size is handed back. A limit of 0 or less means no limit.
bool TdtpShape::ConstrainSize(float &Width, float &Height) {
  if (!FAllowResize) {
    Width = FDocWidth;
    Height = FDocHeight;
    return false;
  }
  const TFloatSizeConstraint &c = FConstraints;
  if (c.MinWidth > 0 && Width < c.MinWidth) Width = c.MinWidth;
  if (c.MaxWidth > 0 && Width > c.MaxWidth) Width = c.MaxWidth;
  if (c.MinHeight > 0 && Height < c.MinHeight) Height = c.MinHeight;
  if (c.MaxHeight > 0 && Height > c.MaxHeight) Height = c.MaxHeight;
  // The floor of 0.1 keeps the division by Height below from meeting zero.
  if (Width <= 0.1f) Width = 0.1f;
  if (Height <= 0.1f) Height = 0.1f;
  // A ratio of 0, read from a file or never stored, would give a size of 0 or infinity.
  if (FPreserveAspect && std::isfinite(FAspectRatio) && FAspectRatio > 0) {
    // Shrinks whichever side is too long for the ratio. With a ratio of 2, 300 by 100 becomes 200
    // by 100, and 100 by 100 becomes 100 by 50.
    if (Width / Height > FAspectRatio)
      Width = Height * FAspectRatio;
    else
      Height = Width / FAspectRatio;
    // Shrinking may have gone below a minimum, so the minimums are applied again with the other
    // side following the ratio. With a ratio of 2 and a minimum height of 60, 100 by 50 becomes
    // 120 by 60. Both steps only enlarge, so they cannot break each other, but the result may
    // exceed a maximum.
    if (Width < c.MinWidth) {
      Width = c.MinWidth;
      Height = c.MinWidth / FAspectRatio;
    }
    if (Height < c.MinHeight) {
      Height = c.MinHeight;
      Width = c.MinHeight * FAspectRatio;
    }
  }
  return true;
}

bool TdtpShape::ConstrainMove(float &Left, float &Top, float Height, float Width) {
  // A shape that may not move is held in place only while its size is unchanged, because resizing
  // from the left or top edge has to shift the position.
  if (!FAllowMove && Width == FDocWidth && Height == FDocHeight) {
    Left = FDocLeft;
    Top = FDocTop;
  }
  return FAllowMove;
}

// The requested curbs are kept apart from the effective ones. Mirroring may widen a curb, and the
// stored values let it shrink back: 5 and 10 become 10 and 10 while mirrored, then 5 and 10 again.
void TdtpShape::SetCurbs(float Left, float Top, float Right, float Bottom) {
  FStoredCurbLeft = Left;
  FStoredCurbTop = Top;
  FStoredCurbRight = Right;
  FStoredCurbBottom = Bottom;
  UpdateCurbs();
  FCacheDPM = 0;
}

void TdtpShape::UpdateCurbs() {
  FCurbLeft = FStoredCurbLeft;
  FCurbTop = FStoredCurbTop;
  FCurbRight = FStoredCurbRight;
  FCurbBottom = FStoredCurbBottom;
  AdjustCurbs(FCurbLeft, FCurbTop, FCurbRight, FCurbBottom);
  if (FGrouped) {
    // These values pass through each child's AdjustCurbs in turn, and the group widens a side only
    // where the result exceeds its own curb.
    float l = 0, t = 0, r = 0, b = 0;
    for (auto &c : FShapes)
      c->AdjustCurbs(l, t, r, b);
    FCurbLeft = std::max(FCurbLeft, l);
    FCurbTop = std::max(FCurbTop, t);
    FCurbRight = std::max(FCurbRight, r);
    FCurbBottom = std::max(FCurbBottom, b);
  }
}

void TdtpShape::AdjustCurbs(float &Left, float &Top, float &Right, float &Bottom) const {
  // Mirroring reverses the whole cached picture including its margins. With curbs of 5 and 10 the
  // box would shift by 5 inside the picture, so both sides take the larger one.
  if (FMirrored) Left = Right = std::max(Left, Right);
  if (FFlipped) Top = Bottom = std::max(Top, Bottom);
}

// The points run top left, top right, bottom left, bottom right, which differs from the order of
// GetBoxCorners. An index outside 0..3 gives the origin.
TFloatPoint TdtpShape::GetSkewPoints(int Index) const {
  if (Index < 0 || Index >= 4) return TFloatPoint{0, 0};
  return FSkewPoints[size_t(Index)];
}

// Sets the point without an undo record; SetSkewPointRecorded is the variant that keeps one.
void TdtpShape::SetSkewPoints(int Index, TFloatPoint P) {
  if (Index < 0 || Index >= 4) return;
  FSkewPoints[size_t(Index)] = P;
  Invalidate();
  InvalidateCaches();
}

void TdtpShape::SetSkewPointRecorded(int Index, TFloatPoint P) {
  if (Index < 0 || Index >= 4) return;
  const TFloatPoint old = FSkewPoints[size_t(Index)];
  {
    TUndoGuard undo(*this);
    // Each coordinate is recorded separately and only if it changes, matching the names
    // SetPropertyByName reads back.
    if (P.X != old.X) RecordUndoFloat(ckProperty, QStringLiteral("SkewPointX%1").arg(Index), old.X);
    if (P.Y != old.Y) RecordUndoFloat(ckProperty, QStringLiteral("SkewPointY%1").arg(Index), old.Y);
  }
  SetSkewPoints(Index, P);
}

void TdtpShape::SetTransStyle(TdtpTransStyleType Value) {
  if (Value == FTransStyle) return;
  FTransStyle = Value;
  // A last point at the origin means the points still date from the empty box of the constructor,
  // so they are placed on the corners of the present one.
  if (FSkewPoints[3] == TFloatPoint{0, 0})
    FSkewPoints = {TFloatPoint{0, 0}, TFloatPoint{FDocWidth, 0}, TFloatPoint{0, FDocHeight},
                   TFloatPoint{FDocWidth, FDocHeight}};
  Regenerate();
  Changed();
  Invalidate();
}

// Fits the box to the extent of the skew points. Undo is suspended meanwhile, and FRegenerating
// both blocks re-entry and keeps SetBounds from scaling the points or resizing children.
void TdtpShape::Regenerate() {
  if (FRegenerating) return;
  SuspendUndo();
  FRegenerating = true;
  try {
    if (FDocWidth * FDocHeight > 0) {
      float minX = FSkewPoints[0].X, maxX = minX, minY = FSkewPoints[0].Y, maxY = minY;
      for (const TFloatPoint &p : FSkewPoints) {
        minX = std::min(minX, p.X);
        maxX = std::max(maxX, p.X);
        minY = std::min(minY, p.Y);
        maxY = std::max(maxY, p.Y);
      }
      bool preserve = FPreserveAspect;
      FPreserveAspect = false;
      // Converted before SetBounds, because the conversion depends on the position and angle the
      // shape has now.
      TFloatPoint origin = ShapeToParent(TFloatPoint{minX, minY});
      SetBounds(origin.X, origin.Y, maxX - minX, maxY - minY);
      // Stores the ratio of the new box. The call also turns preservation on, so the saved setting
      // is put back right after it.
      StoreAspect();
      FPreserveAspect = preserve;
    }
  } catch (...) {
    // The flag and the undo suspension must be released on failure too, or later regenerations
    // would be skipped and recording would stay off.
    FRegenerating = false;
    ResumeUndo();
    throw;
  }
  FRegenerating = false;
  ResumeUndo();
}

void TdtpShape::FitToChildren() {
  if (FShapes.empty()) return;
  float x0 = FDocLeft, y0 = FDocTop;
  TFloatRect r = GetChildrenRect();
  for (auto &c : FShapes)
    c->SetPosition(c->DocLeft() + x0 - r.Left, c->DocTop() + y0 - r.Top);
  bool grouped = FGrouped;
  // With grouping off, SetBounds treats the shape as a plain box and does not rescale the children
  // it is being fitted to. The old setting returns even when the call raises.
  FGrouped = false;
  try {
    SetBoundsConstrained(r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top);
  } catch (...) {
    FGrouped = grouped;
    throw;
  }
  FGrouped = grouped;
  bool anyAspect = std::any_of(FShapes.begin(), FShapes.end(), [](auto &c) { return c->PreserveAspect(); });
  if (anyAspect) StoreAspect();
  for (auto &c : FShapes) {
    // Children are deselected before selection is disallowed, since SetAllowSelect does not do it.
    c->SetSelected(false);
    c->SetAllowSelect(false);
  }
}

// Passes the point up in parent coordinates and brings the answer back into this shape's own. A
// shape without a parent returns it unchanged.
TFloatPoint TdtpShape::SnapPoint(TFloatPoint P) const {
  if (!FParent) return P;
  return ParentToShape(FParent->SnapPoint(ShapeToParent(P)));
}

// The corners go round the outline, top left, bottom left, bottom right, top right, so they can be
// used as a polygon.
std::array<TFloatPoint, 4> TdtpShape::GetBoxCorners() const {
  return {TFloatPoint{0, 0}, TFloatPoint{0, FDocHeight}, TFloatPoint{FDocWidth, FDocHeight}, TFloatPoint{FDocWidth, 0}};
}

std::array<TFloatPoint, 4> TdtpShape::GetCurbCorners() const {
  float l = -FCurbLeft, t = -FCurbTop, r = FDocWidth + FCurbRight, b = FDocHeight + FCurbBottom;
  return {TFloatPoint{l, t}, TFloatPoint{l, b}, TFloatPoint{r, b}, TFloatPoint{r, t}};
}

TFloatRect TdtpShape::GetCurbRect() const {
  return TFloatRect{-FCurbLeft, -FCurbTop, FDocWidth + FCurbRight, FDocHeight + FCurbBottom};
}

std::array<TFloatPoint, 4> TdtpShape::GetScreenCurbCorners() const {
  auto c = GetCurbCorners();
  for (auto &p : c)
    p = ShapeToScreen(p);
  return c;
}

// Gives the upright rectangle around the rotated box in parent coordinates. A 100 by 40 box at
// 30,70 turned by 90 degrees covers 30,-30 to 70,70.
TFloatRect TdtpShape::GetBoundingRect(bool WithCurbs) const {
  auto c = WithCurbs ? GetCurbCorners() : GetBoxCorners();
  TFloatPoint p = ShapeToParent(c[0]);
  TFloatRect r{p.X, p.Y, p.X, p.Y};
  for (int i = 1; i < 4; ++i) {
    p = ShapeToParent(c[size_t(i)]);
    r.Left = std::min(r.Left, p.X);
    r.Top = std::min(r.Top, p.Y);
    r.Right = std::max(r.Right, p.X);
    r.Bottom = std::max(r.Bottom, p.Y);
  }
  return r;
}

TFloatRect TdtpShape::GetChildrenRect() const {
  if (FShapes.empty()) return TFloatRect{};
  // Seeded with the first child instead of an empty rectangle, which would pull the origin into
  // the result.
  TFloatRect r = FShapes[0]->GetBoundingRect();
  for (size_t i = 1; i < FShapes.size(); ++i)
    r = UnionFloatRect(r, FShapes[i]->GetBoundingRect());
  return r;
}

// Rotates about the shape's top left corner, then adds its position. Y grows downwards, so
// positive angles turn counter-clockwise: at 90 degrees the point 100,0 goes to 0,-100 before the
// shift.
TFloatPoint TdtpShape::ShapeToParent(TFloatPoint P) const {
  return TFloatPoint{FCosAngle * P.X + FSinAngle * P.Y + FDocLeft, -FSinAngle * P.X + FCosAngle * P.Y + FDocTop};
}

// Exact reverse of ShapeToParent: the position comes off first, then the opposite rotation is
// applied. The two must be changed together.
TFloatPoint TdtpShape::ParentToShape(TFloatPoint P) const {
  float x = P.X - FDocLeft, y = P.Y - FDocTop;
  return TFloatPoint{FCosAngle * x - FSinAngle * y, FSinAngle * x + FCosAngle * y};
}

TFloatPoint TdtpShape::ShapeToDocument(TFloatPoint P) const {
  TFloatPoint q = ShapeToParent(P);
  return FParent ? FParent->ShapeToDocument(q) : q;
}

TFloatPoint TdtpShape::DocumentToShape(TFloatPoint P) const {
  // The outermost ancestor converts first, the reverse of the order in ShapeToDocument.
  if (FParent) P = FParent->DocumentToShape(P);
  return ParentToShape(P);
}

// Converts a distance rather than a place, so the rotations of the ancestors apply and their
// positions do not.
TFloatPoint TdtpShape::DocumentVectorToShape(TFloatPoint V) const {
  if (FParent) V = FParent->DocumentVectorToShape(V);
  return TFloatPoint{FCosAngle * V.X - FSinAngle * V.Y, FSinAngle * V.X + FCosAngle * V.Y};
}

TFloatPoint TdtpShape::ShapeToScreen(TFloatPoint P) const {
  TFloatPoint d = ShapeToDocument(P);
  return FDocument ? FDocument->DocToScreen(d) : d;
}

TFloatPoint TdtpShape::ScreenToShape(TFloatPoint P) const {
  if (FDocument) P = FDocument->ScreenToDoc(P);
  return DocumentToShape(P);
}

TFloatPoint TdtpShape::ShapeToCache(TFloatPoint P) const {
  // The point -1,-1 tells the caller that there is no usable cache.
  if (!HasValidCache()) return TFloatPoint{-1, -1};
  const float d = FCacheDPM;
  // The curb margin is rounded up to whole pixels before the point is added. With a curb of 2.5 at
  // 3 pixels per unit the margin is 8, so X 10 lands at 38.
  return TFloatPoint{float(std::ceil(double(FCurbLeft) * d) + double(P.X) * d),
                     float(std::ceil(double(FCurbTop) * d) + double(P.Y) * d)};
}

// ---------------------------------------------------------------------------------------
// Render state

TPoint TdtpShape::TransformPointRounded(TFloatPoint P) const {
  TFloatPoint q = TransformPoint(P);
  return TPoint{Round(q.X), Round(q.Y)};
}

int TdtpShape::TransformX(float X) const { return Round(FRenderTransform.TransformX(X)); }
int TdtpShape::TransformY(float Y) const { return Round(FRenderTransform.TransformY(Y)); }

TRect TdtpShape::GetDeviceRect() const {
  // Two opposite corners are rounded, then the rectangle grows by one pixel on each side to absorb
  // the rounding.
  TPoint a = TransformPointRounded(TFloatPoint{0, 0});
  TPoint b = TransformPointRounded(TFloatPoint{FDocWidth, FDocHeight});
  return TRect{a.X - 1, a.Y - 1, b.X + 1, b.Y + 1};
}

TRect TdtpShape::GetScreenRect() const {
  auto c = GetScreenCurbCorners();
  float minX = c[0].X, maxX = minX, minY = c[0].Y, maxY = minY;
  for (const auto &p : c) {
    minX = std::min(minX, p.X);
    maxX = std::max(maxX, p.X);
    minY = std::min(minY, p.Y);
    maxY = std::max(maxY, p.Y);
  }
  // Moving the edges out by half a pixel before rounding takes in partly covered pixels: 10.3 to
  // 20.3 becomes 10 to 21.
  return TRect{Round(minX - 0.5), Round(minY - 0.5), Round(maxX + 0.5), Round(maxY + 0.5)};
}

void TdtpShape::SetMasterAlpha(int Value) {
  // Clamped before the comparison, so asking for 300 on a shape already at 255 changes and records
  // nothing.
  Value = std::clamp(Value, 0, 255);
  if (Value == FMasterAlpha) return;
  RecordUndoFloat(ckProperty, QStringLiteral("MasterAlpha"), FMasterAlpha);
  FMasterAlpha = Value;
  Invalidate();
  Changed();
}

void TdtpShape::SetDraftRender(bool Value) {
  if (Value == FDraftRender) return;
  FDraftRender = Value;
  // Leaving draft mode marks the draft picture stale and repaints; entering it keeps the picture
  // already there.
  if (!Value) InvalidateScreen();
}

// Releases the bitmap itself, whereas InvalidateCache keeps it and only marks it stale.
void TdtpShape::FreeCache() {
  FCacheBitmap.reset();
  FCacheDPM = 0;
}

void TdtpShape::FreeCaches() {
  FreeCache();
  for (auto &c : FShapes)
    c->FreeCaches();
}

// Climbs to the root because each ancestor's cached picture may contain this one; curbs are
// refreshed on the way.
void TdtpShape::InvalidateCache() {
  for (TdtpShape *s = this; s; s = s->FParent) {
    s->UpdateCurbs();
    s->FCacheDPM = 0;
  }
}

// Reaches in both directions: ancestors through InvalidateCache, descendants through the
// recursion.
void TdtpShape::InvalidateCaches() {
  InvalidateCache();
  for (auto &c : FShapes)
    c->InvalidateCaches();
  UpdateCurbs();
  Invalidate();
}

// Repaints the shape's screen area and marks its own cache stale, leaving the ancestors' caches as
// they are.
void TdtpShape::InvalidateScreen() {
  FCacheDPM = 0;
  if (FDocument) FDocument->InvalidateScreenRect(GetScreenRect());
}

void TdtpShape::Refresh() {
  InvalidateCache();
  UpdateCurbs();
  Invalidate();
}

// Mirrors and flips the finished pixels in place, so drawing code needs no knowledge of either
// flag.
void TdtpShape::PostProcessCache(TBitmap32 &Bitmap, TDeviceContext &Device) {
  (void)Device;
  const int w = Bitmap.Width(), h = Bitmap.Height();
  if (FMirrored)
    for (int y = 0; y < h; ++y) {
      TColor32 *row = Bitmap.ScanLine(y);
      std::reverse(row, row + w);
    }
  // Stops at half the height, as going further would swap the rows back. With 5 rows, 0 trades
  // with 4 and 1 with 3, while the middle row stays.
  if (FFlipped)
    for (int y = 0; y < h / 2; ++y)
      std::swap_ranges(Bitmap.ScanLine(y), Bitmap.ScanLine(y) + w, Bitmap.ScanLine(h - 1 - y));
}

// Every pixel with some alpha takes the given colour, even a faint one. Fully transparent pixels
// keep their colour bits and become opaque.
void TdtpShape::ColorizeOpaquePixels(TBitmap32 &Bitmap, TColor32 Color) {
  const int w = Bitmap.Width(), h = Bitmap.Height();
  for (int y = 0; y < h; ++y) {
    TColor32 *row = Bitmap.ScanLine(y);
    for (int x = 0; x < w; ++x)
      row[x] = row[x].A() == 0 ? TColor32(row[x].ARGB | 0xFF000000u) : Color;
  }
}

// Adds nothing of its own and gathers the names its children report.
void TdtpShape::ListStorageNames(QStringList &Names) const {
  for (const auto &c : FShapes)
    c->ListStorageNames(Names);
}

// ---------------------------------------------------------------------------------------
// Child-deleted undo records

void TdtpShape::RecordChildDeletion(TdtpShape *Child, int Index, bool TakeStreams) {
  // Builds the record ApplyChildDeleted reads: index, shape ID, then the sized Base64 text of the
  // child. The order of the fields must match on both sides.
  if (!Child || !(UndoEnabled() || RecordsRedo())) return;
  const QByteArray blob = SaveShapeBlob(*Child).toBase64();
  // The record is made at its size: a deletion of many shapes keeps no spare room per record.
  QByteArray data;
  // 12 bytes for the index, the ID and the length prefix, plus the text. A blob of 100 bytes gives
  // 136 Base64 characters, so 148 are reserved.
  data.reserve(12 + blob.size());
  AppendInt32(data, Index);
  AppendInt32(data, Child->ShapeID());
  AppendSized(data, blob);
  // The streams may go only now, after SaveShapeBlob has read them.
  if (TakeStreams && GetStorage()) DeleteTempStreams(*Child);
  auto command = std::make_unique<TdtpCommand>(ckChildDeleted, FShapeID, QStringLiteral("ClassName"),
                                               Child->ClassName(), data);
  if (UndoEnabled())
    FDocument->AddUndoCommand(std::move(command));
  else
    FDocument->AddRedoCommand(std::move(command));
}

void TdtpShape::ApplyChildDeleted(const TdtpCommand &Command) {
  // QBuffer needs a modifiable array, and the command is const.
  QByteArray bytes = Command.Data;
  QBuffer data(&bytes);
  data.open(QIODevice::ReadOnly);
  const int32_t index = ReadInt32(data);
  const int32_t id = ReadInt32(data);
  auto decoded = QByteArray::fromBase64Encoding(ReadSizedUtf8(data), QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded) throw EInvalidFile(QStringLiteral("Shape blob is corrupted"));
  std::unique_ptr<TdtpShape> made = ShapeRegistryLookup(Command.Value).Create();
  TdtpShape *child = made.get();
  // Inserted before loading, so the child already has its parent and document when the blob is
  // read.
  InsertShape(index, std::move(made));
  try {
    LoadShapeBlob(*child, *decoded);
  } catch (...) {
    // A child that fails to load is removed again without a deletion record, and the error is
    // passed on.
    int at = IndexOfShape(child);
    if (at >= 0) DeleteShapeSilent(at);
    throw;
  }
  // Insertion gave the child a fresh ID. The old one is restored last, so other commands recorded
  // for this shape still find it.
  child->SetShapeID(id);
}

// Searches the tree depth first for the shape the command names. The result tells whether it was
// found, not whether anything changed: an unknown kind on the right shape still returns true.
bool TdtpShape::ApplyCommand(const TdtpCommand *Command) {
  if (!Command) return false;
  if (Command->ShapeID == FShapeID) {
    switch (Command->Kind) {
    case ckProperty:
      SetPropertyByName(Command->Name, Command->Value);
      break;
    case ckChildAdded:
      // Undoing an addition is an ordinary deletion, which records the child again so that it can
      // be brought back.
      DeleteShape(TextToInt(Command->Value));
      break;
    case ckChildDeleted:
      ApplyChildDeleted(*Command);
      break;
    case ckShapeState:
      if (Command->Name == WholeShapeState) {
        // The present state is recorded before being overwritten, which makes the replay itself
        // reversible.
        RecordState(WholeShapeState);
        RestoreStateXml(Command->Data);
        break;
      }
      if (Command->Name == NameState) {
        RecordState(NameState);
        SetName(Command->Value);
        break;
      }
      // The geometry the flag's setter moved is restored by its own commands of the step.
      if (bool *f = StateFlag(Command->Name, FMirrored, FFlipped, FPreserveAspect)) {
        RecordUndoBoolean(ckShapeState, Command->Name, *f);
        *f = Command->Value == BoolToText(true);
        // The flag is written directly, without its setter, so caches and curbs have to be
        // refreshed here.
        InvalidateCaches();
        Changed();
      }
      break;
    default:
      break;
    }
    return true;
  }
  for (size_t i = 0; i < FShapes.size(); ++i)
    if (FShapes[i]->ApplyCommand(Command)) return true;
  return false;
}
