#pragma once
// TMainEditing: the editing side of the main window. It creates the edit, arrange and view
// actions with their menus and the edit pop-up pmPopupEdit, runs them through TMainCommands,
// implements what the commands ask of the window, and keeps the action states
// (UpdateActionStates) with the cached printer and clipboard state.

#include "app/maincommands.h"

#include <QObject>
#include <memory>

class QAction;
class QMenu;
class TActionRegistry;
class TdtpDocument;
class TfrmMain;

class TMainEditing : public QObject, public TCommandHost {
public:
  explicit TMainEditing(TfrmMain &Main);
  ~TMainEditing() override;

  TMainCommands &Commands() { return *FCommands; }
  QMenu *PopupEdit() const { return FPopupEdit; }
  // Set by ShowShapeEditor for its whole run.
  bool EditorRefreshing = false;

  // UpdateActionStates of the main window (also TCommandHost's).
  void UpdateActionStates() override;
  // Printers and the clipboard looked at again (the application became active).
  void RefreshCachedStates();
  bool ClipboardCanPaste() const { return FCanPaste; }
  bool HasPrinter() const { return FHasPrinter; }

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

private:
  TfrmMain &FMain;
  TdtpDocument &FDocument;
  std::unique_ptr<TMainCommands> FCommands;
  QMenu *FPopupEdit = nullptr;
  bool FCanPaste = false;
  bool FHasPrinter = false;
  bool FInUpdate = false;

  void CreateActions();
  void CreateMenus();
  void CreatePopup();
  QAction *Act(const char *Name) const;
};
