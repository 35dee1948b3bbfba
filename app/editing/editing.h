#pragma once
// TMainEditing: the editing side of the main window. It creates the edit, arrange and view
// actions with their menus and the edit pop-up pmPopupEdit, runs them through TMainCommands,
// handles the document's events (TDocumentEvents), hosts the Shape and Effect tab panels
// (TEditPanelHost, TEffectTab) and keeps the action states (UpdateActionStates) with the
// cached printer and clipboard state. It implements what those parts ask of the window.

#include "app/editing/documentevents.h"
#include "app/editing/insertcommands.h"
#include "app/editing/commands.h"
#include "panels/panelfactory.h"

#include <QObject>
#include <functional>
#include <memory>

class QAction;
class QMenu;
class TMainToolbars;
class TdtpDocument;
class TEditPanelHost;
class TEffectTab;
class TfrmMain;

// The window-size layout: large above 750 pixels high and 1020 wide.
bool UsesLargeLayout(int Width, int Height);

class TMainEditing : public QObject, public TCommandHost, public TDocumentEventsHost, public TInsertHost {
public:
  explicit TMainEditing(TfrmMain &Main);
  ~TMainEditing() override;

  TMainCommands &Commands() { return *FCommands; }
  TInsertCommands &Insert() { return *FInsert; }
  TDocumentEvents &Events() { return *FEvents; }
  TEditState &State() { return FState; }
  // The property panels by class name; the panel library registers into it.
  TPanelFactory &PanelFactory() { return FPanelFactory; }
  TEditPanelHost &PanelHost() { return *FPanelHost; }
  TEffectTab &EffectTab() { return *FEffectTab; }
  QMenu *PopupEdit() const { return FPopupEdit; }
  // The floating text and picture toolbars.
  TMainToolbars &Toolbars() { return *FToolbars; }
  // Set by ShowShapeEditor for its whole run.
  bool EditorRefreshing = false;
  // Runs after the action states were applied (the Effects menu's items follow them).
  std::function<void()> OnActionStatesApplied;

  // UpdateActionStates of the main window (also the commands' and the handlers'). Inside a
  // BatchActionStates step it runs once, when the step ends.
  void UpdateActionStates() override;
  // Every edit command and the view's keys run as one such step.
  void BatchActionStates(const std::function<void()> &Step) override;
  // ShowShapeEditor of the main window.
  void ShowShapeEditor() override;
  // The edit tab changed.
  void pcEditChange();
  // The layout for the window's size; zoom to fit.
  void FormResize();
  bool LargeLayout() const { return FLargeLayout; }
  // The replace-image question with its "do not ask again" box; 6 Yes or 7 No.
  int AskReplaceImage();
  // Printers and the clipboard looked at again (the application became active).
  void RefreshCachedStates();

  // TCommandHost
  int Message(const QString &Text, TMsgDlgType Type, TMsgDlgButtons Buttons) override;
  QString Constant(const QString &Name) override;
  QImage ClipboardPicture() override;
  void RefreshCaptionAndState() override;
  bool LayersTabActive() override;
  void ShowLayersTab() override;
  void ShapeInsertClosed(TdtpShape *Shape) override;
  void Fade() override;
  bool OpenUrl(const QString &Url) override;
  bool PointInView(TPoint Point) override;
  // The Layers tab's rows (TMainLayers).
  void RefreshLayers() override;
  void RefreshLayerRows() override;
  void RebuildLayers() override;
  // The page list's focus and the page delete (TMainPages).
  bool PageListFocused() override;
  void PageDelete() override;
  // TDocumentEventsHost
  QString EditTab() override;
  void ShowEditTab(const QString &Name) override;
  void SetStatusText(int Panel, const QString &Text) override;
  void DeleteShapes() override;
  void ShowPopup(QPoint Global) override;
  float DisplayUnitFactor() override;
  int DisplayUnitDecimals() override;
  void SetClipboardShortcuts(bool On) override;
  void SetCursor(int Cursor) override;
  TFloatingToolbar *TextToolbar() override;
  TFloatingToolbar *PictureToolbar() override;
  void PrepareToolbarEffects() override;
  // TInsertHost
  std::unique_ptr<TdtpPictureOpenDialog> CreatePictureOpenDialog() override;
  QString ChooseObjectSaveName(const QString &Folder) override;
  QString ChooseObjectFile(const QStringList &Folders) override;
  void SetStatusText(const QString &Text) override;
  void SaveProgress(float Fraction, int Step) override;
  int FirstDay() override;
  float PictureLoadDpi() override;

protected:
  // Key preview: Ctrl+C and Ctrl+V do nothing while the selected background is focused.
  bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
  TfrmMain &FMain;
  TdtpDocument &FDocument;
  TEditState FState;
  TPanelFactory FPanelFactory;
  std::unique_ptr<TMainCommands> FCommands;
  std::unique_ptr<TDocumentEvents> FEvents;
  std::unique_ptr<TInsertCommands> FInsert;
  std::unique_ptr<TEditPanelHost> FPanelHost;
  std::unique_ptr<TEffectTab> FEffectTab;
  // The floating text and picture toolbars.
  std::unique_ptr<TMainToolbars> FToolbars;
  QMenu *FPopupEdit = nullptr;
  bool FCanPaste = false;
  bool FHasPrinter = false;
  bool FInUpdate = false;
  // BatchActionStates steps open, and an update asked for in them.
  int FBatchDepth = 0;
  bool FBatchPending = false;
  // The edit pop-up is about to show: its "Unlock" item needs the hit test.
  bool FPopupOpening = false;
  bool FLargeLayout = false;

  void CreateActions();
  void CreateMenus();
  void CreatePopup();
  void CreateInsertActions();
  // The delete, undo, redo, align (with the alignments in its drop-down) and zoom buttons of
  // ToolBar1; each shows its action's caption as its hint and follows its enabled state.
  void CreateToolButtons();
  QAction *Act(const char *Name) const;
  // The action states from the document now, batch or not.
  void RefreshActionStates();
  void EndBatch();
};
