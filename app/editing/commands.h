#pragma once
// TMainCommands: the edit, arrange and view commands of the main window over the document.
// What they need of the window (the message box, the clipboard picture, the layers tab, the
// refreshes) comes through TCommandHost, so the commands run without widgets.

#include "platform/gfx/types.h"
#include "platform/ui/messdlgs.h"

#include <QImage>
#include <QLocale>
#include <QString>

class TdtpDocument;
class TdtpShape;

class TCommandHost {
public:
  virtual ~TCommandHost() = default;
  // The multilingual message box in the language of the constant "warning".
  virtual int Message(const QString &Text, TMsgDlgType Type, TMsgDlgButtons Buttons) = 0;
  // A translated constant.
  virtual QString Constant(const QString &Name) = 0;
  // The clipboard's picture; a null image when it holds none.
  virtual QImage ClipboardPicture() { return QImage(); }
  virtual void UpdateActionStates() {}
  virtual void RefreshCaptionAndState() {}
  virtual bool LayersTabActive() { return false; }
  virtual void ShowLayersTab() {}
  // The layers list rebuilt (pcEditChange while the Layers tab shows).
  virtual void RefreshLayers() {}
  // Every layer row's marks refreshed from its shape.
  virtual void RefreshLayerRows() {}
  // A shape placed as if the user had inserted it (the calendar's shape-insert-closed handler).
  virtual void ShapeInsertClosed(TdtpShape *Shape) { (void)Shape; }
  virtual void HideFloatingToolbars() {}
  // The skin's animated repaint of the document view.
  virtual void Fade() {}
  // The page list has the keyboard focus; its delete command.
  virtual bool PageListFocused() { return false; }
  virtual void PageDelete() {}
  // Opens a local file or web address with the desktop's handler; false when that failed.
  virtual bool OpenUrl(const QString &Url) { (void)Url; return false; }
  // The point (view client pixels) lies inside the document view.
  virtual bool PointInView(TPoint Point) { (void)Point; return true; }
};

// The help of a language in HelpFolder (ending with "/"): "<language>/index.html" by the
// locale's language code ("pl/index.html") where it ships, else the English "index.html".
QString HelpFileFor(const QString &HelpFolder, const QLocale &Locale);
// Whether HelpFolder ships a help of the locale's own language.
bool HasOwnHelp(const QString &HelpFolder, const QLocale &Locale);

class TMainCommands {
public:
  TMainCommands(TdtpDocument &Document, TCommandHost &Host);

  // The align command last run ("acAlignLft", ...); acAlign repeats it, acAlignLft when empty.
  QString LastAlignAction;
  // Where the mouse was last pressed on the view (client pixels).
  TPoint LastMouseDownPoint{0, 0};
  // The help file shown by acHelpContents (see HelpFileFor).
  QString HelpFile;

  void acUndoExecute();
  void acRedoExecute();
  void acCutExecute();
  void acCopyExecute();
  void acPasteExecute();
  void acDeleteExecute();
  void acShapeDeleteExecute();
  // Deletes the selection; two or more shapes only after a Yes to the "deleter" question.
  void ConfirmDeleteShapes();
  void acSelectAllShapeExecute();
  void acGroupExecute();
  void acUngroupExecute();
  void acMoveBackExecute();
  void acMoveFwdExecute();
  void acMoveToBgExecute();
  void acMoveToFgExecute();
  // Runs one of the align commands by action name and remembers it.
  void AlignExecute(const QString &Action);
  void acAlignExecute() { AlignExecute(LastAlignAction.isEmpty() ? QStringLiteral("acAlignLft") : LastAlignAction); }
  void acFitToPageExecute();
  void acZoomPlusExecute();
  void acZoomMinusExecute();
  void acZoomPageExecute();
  void acZoomWidthExecute();
  void acMarginExecute();
  // Helper method by TdtpHelperMethodType value.
  void HelpersExecute(int Method);
  void acSnapToGridExecute();
  void acStepRotationExecute();
  void ViewStyleExecute(int Style);
  void acHandlesWKExecute(bool Checked);
  // Hot-zone scrolling by TdtpHZScrollingType value; nothing while EditorRefreshing.
  void HotZoneExecute(int Scrolling, bool EditorRefreshing);
  void acRenderAtScreenResExecute(bool EditorRefreshing);
  void mniLockShape1Click();
  void mniUnlockShape1Click();
  void acHelpContentsExecute();
  // Opens the address of the constant "template", only an http or https one.
  void mniMoreTemplatesClick();

private:
  TdtpDocument &FDocument;
  TCommandHost &FHost;
  void RefreshLayersOr(bool Uas);
  void AfterReplay();
  // The one selected shape, made the focused one; nil unless exactly one is selected.
  TdtpShape *SoleSelected();
};
