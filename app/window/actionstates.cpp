/*
 * Works out the states of the window's actions in three steps that share no state.
 * SnapshotDocument copies the document's side into plain values, ComputeActionStates turns a
 * snapshot into a list of named states without touching document or widgets, and ApplyActionStates
 * writes that list to the registered actions. The caller must complete the snapshot between the
 * first two steps, because the document knows nothing of the printer or the page list.
 */
#include "app/window/actionstates.h"

#include "app/window/actionregistry.h"
#include "engine/document/document.h"
#include "engine/document/page.h"
#include "engine/photos/cropbitmap.h"
#include "engine/shapes/effectshape.h"

#include <QAction>

namespace {

// The name is the only mark of a background here, and it is compared exactly, including case.
const QString BackgroundName = QStringLiteral("BackGr");

} // namespace

std::vector<TActionState> ComputeActionStates(const TActionSnapshot &S) {
  std::vector<TActionState> out;
  // Each helper fills one of the three optionals, in the order Enabled, Checked, Visible, and
  // leaves the others unset, so applying an entry changes only that one property.
  auto enable = [&out](const char *Name, bool On) { out.push_back({QString::fromLatin1(Name), On, {}, {}}); };
  auto check = [&out](const char *Name, bool On) { out.push_back({QString::fromLatin1(Name), {}, On, {}}); };
  auto show = [&out](const char *Name, bool On) { out.push_back({QString::fromLatin1(Name), {}, {}, On}); };
  const int n = S.SelectionCount, shapes = S.ShapeCount;

  // Without a press in the view no entry is made, and the action keeps its earlier state. The
  // margin check mark below is left alone in the same way when there is no page.
  if (S.PressInView) enable("mniUnlockShape1", S.UnlockableHit);
  show("acLoadFromFile", n == 1 && S.FocusedIsPhoto);
  show("acFitToPage", n == 1 && S.FocusedIsPhoto);
  show("acSwapImage", n == 2 && S.TwoSelectedSameName && S.FocusedIsPhoto);

  enable("acPageDelete", S.PageCount > 1);
  // With no pages the defaults give -1 < -1, which is false, so the action is disabled then too.
  enable("acPageNext", S.PageIndex < S.PageCount - 1);
  enable("acPagePrev", S.PageIndex > 0);
  enable("acSelectAllShape", shapes > 0);
  enable("acUndo", S.UndoCount > 0);
  enable("acRedo", S.RedoCount > 0);

  check("acStyleLayout", S.ViewStyle == 0);
  check("acStyleNormal", S.ViewStyle == 1);
  check("acHelpersNone", S.HelperMethod == int(TdtpHelperMethodType::hmNone));
  check("acHelpersDots", S.HelperMethod == int(TdtpHelperMethodType::hmDots));
  check("acHelpersGrid", S.HelperMethod == int(TdtpHelperMethodType::hmGrid));
  check("acHelpersPattern", S.HelperMethod == int(TdtpHelperMethodType::hmPattern));
  check("acAutoThumbUpdate", S.AutoPageUpdate);
  check("acHotZoneNever", S.HotZoneScrolling == int(TdtpHZScrollingType::hzsNoScroll));
  check("acHotZoneAlways", S.HotZoneScrolling == int(TdtpHZScrollingType::hzsAlways));
  check("acHotZoneMouseDown", S.HotZoneScrolling == int(TdtpHZScrollingType::hzsWhenMouseDown));
  check("acRenderAtScreenRes", S.RenderAtScreenRes);
  check("acSnapToGrid", S.SnapToGrid);
  check("acStepRotation", S.StepAngle > 0);

  enable("acPrintPreview", S.HasPrinter);
  if (S.HasPage) check("acMargin", S.PageShowsMargins);

  enable("acGroup", n > 1);
  enable("acUngroup", n == 1 && S.SelectedIsGroup);

  // A background stays at the bottom: nothing moves below it, and it moves nowhere.
  const int bottom = S.PageHasBackground ? 1 : 0;
  // Selecting every shape leaves nothing to move past, hence n < shapes.
  const bool movable = n > 0 && shapes > 0 && n < shapes && !S.TopSelectedIsBackground;
  // With five shapes, a background at index 0 and the selection at index 1, bottom is 1: 1 > 1
  // fails, so moving back is off, while 1 < 4 leaves moving forward on. Without a background the
  // same shape could still go down to index 0.
  const bool back = movable && S.TopSelectedIndex > bottom;
  const bool front = movable && S.TopSelectedIndex < shapes - 1;
  enable("acMoveBack", back);
  enable("acMoveToBg", back);
  enable("acMoveFwd", front);
  enable("acMoveToFg", front);

  enable("mniLockShape1", n == 1);
  for (const char *a : {"acAlignLft", "acAlignRgt", "acAlignTop", "acAlignBtm"}) enable(a, n > 1);
  for (const char *a : {"acAlignCtr", "acAlignMid", "acAlign"}) enable(a, n > 0);
  // The adding page commands stop at the document's page limit.
  const bool room = S.PageCount < TdtpDocument::MaxPageCount;
  for (const char *a : {"acPageAdd", "acPageAddCopy", "acPageInsert"}) enable(a, room);
  enable("acPageAddwSelected", n > 0 && room);
  for (const char *a : {"acCut", "acCopy", "acShapeDelete", "acToolHistogram", "acToolAutoLevels"}) enable(a, n > 0);
  enable("acSaveShapeToFile", n == 1);
  enable("acPaste", S.CanPaste);
  // Serves both the page list and the shapes, so either selection enables it.
  enable("acDelete", S.PageListHasSelection || n > 0);
  enable("acFileSave", S.Modified);
  check("acViewEditpane", S.EditPanelVisible);
  return out;
}

TActionSnapshot SnapshotDocument(const TdtpDocument &Doc) {
  TActionSnapshot s;
  s.SelectionCount = Doc.GetSelectionCount();
  s.ShapeCount = Doc.GetShapeCount();
  // Indices rise from bottom to top and later hits overwrite earlier ones, so the last selected
  // shape wins. With shapes 1 and 3 selected, TopSelectedIndex ends as 3, and the background flag
  // describes that same shape.
  for (int i = 0; i < s.ShapeCount; ++i) {
    const TdtpShape *shape = Doc.Shapes(i);
    if (!shape) continue;
    if (shape->GetName() == BackgroundName) s.PageHasBackground = true;
    if (shape->Selected()) {
      s.TopSelectedIndex = i;
      s.TopSelectedIsBackground = shape->GetName() == BackgroundName;
    }
  }
  const TdtpShape *focused = Doc.GetFocusedShape();
  // The cast of a null pointer gives null, so no focused shape simply means false.
  s.FocusedIsPhoto = dynamic_cast<const TdtpCropBitmap *>(focused) != nullptr;
  if (s.SelectionCount == 2 && Doc.Selection(0) && Doc.Selection(1))
    s.TwoSelectedSameName = Doc.Selection(0)->GetName() == Doc.Selection(1)->GetName();
  if (s.SelectionCount == 1) s.SelectedIsGroup = dynamic_cast<const TdtpGroupShape *>(Doc.Selection(0)) != nullptr;
  if (const TdtpPage *page = Doc.GetCurrentPage()) {
    s.HasPage = true;
    s.PageShowsMargins = page->GetShowMargins();
  }
  s.PageCount = Doc.PageCount();
  s.PageIndex = Doc.CurrentPageIndex();
  s.UndoCount = Doc.UndoCount();
  s.RedoCount = Doc.RedoCount();
  s.Modified = Doc.Modified();
  s.ViewStyle = Doc.ViewStyle();
  s.HelperMethod = int(Doc.HelperMethod());
  s.AutoPageUpdate = Doc.AutoPageUpdate();
  s.HotZoneScrolling = int(Doc.HotZoneScrolling());
  s.RenderAtScreenRes = Doc.RenderAtScreenRes();
  s.SnapToGrid = Doc.SnapToGrid();
  s.StepAngle = Doc.StepAngle();
  return s;
}

// An optional is read only when it is set, so a false value is applied but an absent one is not.
void ApplyActionStates(const TActionRegistry &Actions, const std::vector<TActionState> &States) {
  for (const TActionState &s : States) {
    QAction *a = Actions.Find(s.Name);
    if (!a) continue;
    if (s.Enabled) a->setEnabled(*s.Enabled);
    if (s.Visible) a->setVisible(*s.Visible);
    // Handlers listen to triggered, so setting a check mark runs no command.
    if (s.Checked && a->isCheckable()) a->setChecked(*s.Checked);
  }
}
