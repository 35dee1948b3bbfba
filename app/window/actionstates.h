#pragma once
// The enabled, checked and visible states of the main window's actions, computed from a
// snapshot of the document and the shell (ComputeActionStates) and then applied by action
// name; actions the window does not have (yet) are skipped.

#include <QString>
#include <optional>
#include <vector>

class TActionRegistry;
class TdtpDocument;

// What the action states depend on.
struct TActionSnapshot {
  int SelectionCount = 0;    // n
  int ShapeCount = 0;        // S, shapes of the current page
  int TopSelectedIndex = -1; // r, index of the top-most selected shape
  bool TopSelectedIsBackground = false;
  bool PageHasBackground = false; // some shape of the page is named "BackGr"
  bool FocusedIsPhoto = false;    // the focused shape is a TdtpCropBitmap
  bool TwoSelectedSameName = false;
  bool SelectedIsGroup = false; // the one selected shape is a group
  bool HasPage = false;
  bool PageShowsMargins = false;
  int PageCount = 0;
  int PageIndex = -1;
  int UndoCount = 0;
  int RedoCount = 0;
  bool Modified = false;
  bool CanPaste = false;       // the document's own clipboard data, or a picture there
  bool HasPrinter = false;
  int ViewStyle = 0;
  int HelperMethod = 0;        // TdtpHelperMethodType
  bool AutoPageUpdate = false;
  int HotZoneScrolling = 0;    // TdtpHZScrollingType
  bool RenderAtScreenRes = false;
  bool SnapToGrid = false;
  float StepAngle = 0;
  bool PageListHasSelection = false; // the page list has the focus and a selected page
  bool EditPanelVisible = true;
  // The pointer's last press lies in the view: whether it hit a locked picture, text or
  // polygon shape there.
  bool PressInView = false;
  bool UnlockableHit = false;
};

// One action's states; an unset state is left as it is.
struct TActionState {
  QString Name;
  std::optional<bool> Enabled, Checked, Visible;
};

std::vector<TActionState> ComputeActionStates(const TActionSnapshot &S);

// The snapshot of the document; the shell's parts (printer, clipboard picture, page list,
// edit panel, last press) are filled in by the caller.
TActionSnapshot SnapshotDocument(const TdtpDocument &Document);

// Sets the states on the actions of that name; absent actions are skipped.
void ApplyActionStates(const TActionRegistry &Actions, const std::vector<TActionState> &States);
