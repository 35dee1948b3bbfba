// Selection, focus and arrangement of the shapes of the current page.

#include "engine/document/document.h"
#include "engine/document/documentbracket.h"
#include "engine/shapes/effectshape.h"
#include "platform/core/numeric.h"

#include <algorithm>

// No list of selected shapes is kept: the Selected flags of the current shapes are the state, and
// each query walks them afresh.
int TdtpDocument::GetSelectionCount() const {
  int n = 0;
  for (int i = 0; i < GetShapeCount(); ++i)
    if (Shapes(i)->Selected()) ++n;
  return n;
}

TdtpShape *TdtpDocument::Selection(int Index) const {
  if (Index < 0) return nullptr;
  // Index drops only at selected shapes, because && skips the decrement for the others. With
  // shapes 2, 5 and 7 selected, Selection(1) passes 2 and returns 5. An index past the last one
  // ends in null.
  for (int i = 0; i < GetShapeCount(); ++i)
    if (Shapes(i)->Selected() && Index-- == 0) return Shapes(i);
  return nullptr;
}

// A snapshot in stacking order, which stays the same while the caller changes the selection. The
// pointers are not owned.
std::vector<TdtpShape *> TdtpDocument::SelectedShapes() const {
  std::vector<TdtpShape *> selected;
  for (int i = 0; i < GetShapeCount(); ++i)
    if (Shapes(i)->Selected()) selected.push_back(Shapes(i));
  return selected;
}

bool TdtpDocument::HasSelection() const { return Selection(0) != nullptr; }

// One immovable shape blocks the whole selection; an empty selection counts as movable.
bool TdtpDocument::AllowMoveSelection() const {
  for (int i = 0; i < GetShapeCount(); ++i)
    if (Shapes(i)->Selected() && !Shapes(i)->AllowMove()) return false;
  return true;
}

void TdtpDocument::SelectAll() {
  ORV_UPDATE_BRACKET;
  for (int i = 0; i < GetShapeCount(); ++i) {
    TdtpShape *s = Shapes(i);
    // Also shapes that cannot be selected by the pointer, and hidden ones.
    const bool allow = s->AllowSelect();
    // Selection is allowed only around the SetSelected call, and the flag is put back just for the
    // shapes where it was off.
    if (!allow) s->SetAllowSelect(true);
    s->SetSelected(true);
    if (!allow) s->SetAllowSelect(false);
  }
}

void TdtpDocument::ClearSelection() {
  ORV_UPDATE_BRACKET;
  for (int i = 0; i < GetShapeCount(); ++i)
    Shapes(i)->SetSelected(false);
}

void TdtpDocument::ToggleSelection(TdtpShape *Shape) {
  if (FSilentUpdate || !Shape) return;
  const bool select = !Shape->Selected();
  // Checked only on the way in, so a shape that has since become unselectable can still be
  // deselected. Deselecting leaves the focus where it is.
  if (select && !Shape->CanSelect()) return;
  Shape->SetSelected(select);
  if (select) SetFocusedShape(Shape);
}

void TdtpDocument::SetFocusedShape(TdtpShape *Shape) {
  if (Shape == FFocusedShape) return;
  // Set before DoFocusShape, so whatever runs from there already finds the new focus.
  FFocusedShape = Shape;
  DoFocusShape(Shape);
}

TdtpShape *TdtpDocument::GetFocusedShape() const {
  TdtpPage *p = GetCurrentPage();
  // The stored pointer may name a shape that is not on the current page; it is then reported as
  // null but not cleared.
  return p && FFocusedShape && p->IndexOfShape(FFocusedShape) >= 0 ? FFocusedShape : nullptr;
}

TRect TdtpDocument::DocRectToScreen(const TFloatRect &R) const {
  // Sorting the corners first lets a band dragged up or to the left give the same rectangle as one
  // dragged down and right.
  TFloatPoint a = DocToScreen(TFloatPoint{std::min(R.Left, R.Right), std::min(R.Top, R.Bottom)});
  TFloatPoint b = DocToScreen(TFloatPoint{std::max(R.Left, R.Right), std::max(R.Top, R.Bottom)});
  return TRect{Round(a.X), Round(a.Y), Round(b.X), Round(b.Y)};
}

void TdtpDocument::SelectInRubberBand(const TFloatRect &Band) {
  const TRect r = DocRectToScreen(Band);
  {
    ORV_UPDATE_BRACKET;
    for (int i = 0; i < GetShapeCount(); ++i) {
      TdtpShape *s = Shapes(i);
      // The band replaces the selection among visible, selectable shapes, so those outside it are
      // deselected. Hidden or unselectable shapes keep their state.
      if (s->CanSelect() && s->Visible()) s->SetSelected(s->IntersectsRect(r));
    }
  }
  SetFocusedShape(Selection(0));
}

// Two passes from the frontmost shape: the handles of selected shapes (HitTestHandles answers
// only for those), then the bodies.
template <class TFn1, class TFn2>
TdtpShape *TdtpDocument::HitShapes(TPoint P, uint8_t &Kind, TFn1 &&HandleFilter, TFn2 &&BodyFilter) const {
  Kind = 0;
  if (FReadOnly) return nullptr;
  for (int i = GetShapeCount() - 1; i >= 0; --i) {
    TdtpShape *s = Shapes(i);
    if (!s->Selected() || !HandleFilter(*s)) continue;
    // Handles go first so that a selected shape can be grabbed by them even where another shape
    // lies on top. A nonzero Kind from here names the handle; the second pass reports 1 for a
    // body.
    Kind = s->HitTestHandles(P);
    if (Kind != 0) return s;
  }
  for (int i = GetShapeCount() - 1; i >= 0; --i) {
    TdtpShape *s = Shapes(i);
    if (BodyFilter(*s) && s->PtInShape(P)) {
      Kind = 1;
      return s;
    }
  }
  return nullptr;
}

TdtpShape *TdtpDocument::FindSelectableShapeAt(TPoint P, uint8_t &Kind) const {
  auto selectable = [](const TdtpShape &S) { return S.CanSelect() && S.Visible(); };
  return HitShapes(P, Kind, selectable, selectable);
}

TdtpShape *TdtpDocument::FindShapeAt(TPoint P, uint8_t &Kind) const {
  // Differs from FindSelectableShapeAt in that visibility is not tested, and handles of selected
  // shapes count whether or not the shape can be selected.
  return HitShapes(
      P, Kind, [](const TdtpShape &) { return true; }, [](const TdtpShape &S) { return S.CanSelect(); });
}

TdtpShape *TdtpDocument::HitTest(TPoint P, uint8_t &Kind) const {
  // Nothing on a page that could not be read is offered for editing.
  if (const TdtpPage *page = GetCurrentPage(); page && page->LoadFailed()) {
    // HitShapes is not reached on this path, so Kind has to be cleared here.
    Kind = 0;
    return nullptr;
  }
  auto any = [](const TdtpShape &) { return true; };
  return HitShapes(P, Kind, any, any);
}

// ---------------------------------------------------------------------------------------
// Alignment: on the axis-parallel bounds of the rotated shapes, without resizing.

template <class TFn> void TdtpDocument::Align(TFn &&Move) {
  // Runs Move on each selected shape inside one undo bracket. Callers take the common bounds
  // beforehand, since every move could change them.
  CheckBusy();
  ORV_UNDO_BRACKET;
  for (int i = 0; i < GetShapeCount(); ++i)
    if (Shapes(i)->Selected()) Move(*Shapes(i));
}

namespace {
struct TSelectionBounds {
  float L, T, R, B;
};
TSelectionBounds Bounds(const TdtpDocument &Doc) {
  // The start values are the reverse of a real rectangle, so the first shape on the page replaces
  // all four. With nothing selected they come back as they are, and Align then has no shape to
  // move.
  TSelectionBounds b{Doc.PageWidth(), Doc.PageHeight(), 0, 0};
  for (int i = 0; i < Doc.GetShapeCount(); ++i) {
    TdtpShape *s = Doc.Shapes(i);
    if (!s->Selected()) continue;
    TFloatRect r = s->GetBoundingRect();
    b.L = std::min(b.L, r.Left);
    b.T = std::min(b.T, r.Top);
    b.R = std::max(b.R, r.Right);
    b.B = std::max(b.B, r.Bottom);
  }
  return b;
}
} // namespace

void TdtpDocument::AlignLeft() {
  const float l = Bounds(*this).L;
  Align([&](TdtpShape &S) { S.SetBoundingLeft(l); });
}

void TdtpDocument::AlignTop() {
  const float t = Bounds(*this).T;
  Align([&](TdtpShape &S) { S.SetBoundingTop(t); });
}

void TdtpDocument::AlignRight() {
  const float r = Bounds(*this).R;
  Align([&](TdtpShape &S) { S.SetBoundingRight(r); });
}

void TdtpDocument::AlignBottom() {
  const float b = Bounds(*this).B;
  Align([&](TdtpShape &S) { S.SetBoundingBottom(b); });
}

void TdtpDocument::AlignHorzCenter() {
  const TSelectionBounds b = Bounds(*this);
  Align([&](TdtpShape &S) {
    TFloatRect r = S.GetBoundingRect();
    // Half the shape's own width is taken off the common centre. For bounds from 10 to 110 the
    // centre is 60, so a shape 20 wide gets its left side at 50.
    S.SetBoundingLeft((b.L + b.R) / 2 - (r.Right - r.Left) / 2);
  });
}

void TdtpDocument::AlignVertCenter() {
  const TSelectionBounds b = Bounds(*this);
  Align([&](TdtpShape &S) {
    TFloatRect r = S.GetBoundingRect();
    S.SetBoundingTop((b.T + b.B) / 2 - (r.Bottom - r.Top) / 2);
  });
}

// ---------------------------------------------------------------------------------------
// Stacking order: every exchange is recorded, the whole move is one undo step.

void TdtpDocument::SendBackward() {
  CheckBusy();
  ORV_UNDO_BRACKET;
  // Going upward moves each selected shape down by one place and keeps neighbours together: from
  // a, B, C with B and C selected, the exchanges give B, a, C and then B, C, a. A selected block
  // already at the bottom stays put.
  for (int i = 1; i < GetShapeCount(); ++i)
    if (!Shapes(i - 1)->Selected() && Shapes(i)->Selected()) ExchangeShapes(i - 1, i);
}

void TdtpDocument::BringForward() {
  CheckBusy();
  ORV_UNDO_BRACKET;
  // Must run downward: in the other direction a shape just moved up would be met again and carried
  // on to the top.
  for (int i = GetShapeCount() - 2; i >= 0; --i)
    if (!Shapes(i + 1)->Selected() && Shapes(i)->Selected()) ExchangeShapes(i, i + 1);
}

void TdtpDocument::DeleteSelection() {
  CheckBusy();
  ORV_UPDATE_BRACKET;
  // From the end, so that a deletion does not shift the shapes still to be visited. Those that
  // disallow deletion stay.
  for (int i = GetShapeCount() - 1; i >= 0; --i) {
    TdtpShape *s = Shapes(i);
    if (s && s->Selected() && s->AllowDelete()) DeleteShape(i);
  }
}

// ---------------------------------------------------------------------------------------
// Grouping

void TdtpDocument::GroupSelection() {
  CheckBusy();
  TdtpShape *first = Selection(0);
  if (!first) return;
  TdtpShape *group = nullptr;
  {
    ORV_UNDO_BRACKET;
    auto made = std::make_unique<TdtpGroupShape>();
    // The raw pointer is kept because ownership passes to the document in the next call.
    group = made.get();
    // The group takes the place of the lowest selected shape in the stacking order.
    InsertShape(first->GetIndex(), std::move(made));
    static_cast<TdtpGroupShape *>(group)->GroupSelected();
  }
  SetFocusedShape(group);
}

void TdtpDocument::UngroupSelection() {
  CheckBusy();
  ORV_UNDO_BRACKET;
  for (int i = GetShapeCount() - 1; i >= 0; --i) {
    auto *group = dynamic_cast<TdtpGroupShape *>(Shapes(i));
    if (!group || !group->Selected()) continue;
    group->Ungroup();
    // The index is asked for again after Ungroup, as the group need not be at i any more.
    DeleteShape(group->GetIndex());
  }
}
