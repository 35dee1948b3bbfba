/*
 * Builds the editing commands of the main window as named actions, places them in menus, tool bar
 * and pop-up, and connects them to the command objects. Most of the table's commands run inside a
 * batch: requests to update the action states are held back until the command ends and then lead
 * to one refresh. A refresh takes a snapshot of the document, adds cached clipboard and window
 * facts, computes the states and applies them. The same object is the host through which the
 * commands and the document's event handlers reach tabs, dialogs, toolbars and the status bar.
 * Actions have to exist before anything that looks them up by name.
 */
#include "app/editing/editing.h"

#include "app/window/actionregistry.h"
#include "app/window/actionstates.h"
#include "app/editing/effecttab.h"
#include "app/program/exceptionhandler.h"
#include "app/program/progresswindow.h"
#include "app/window/skinhelpers.h"
#include "library/openimagedialog.h"
#include "app/output/assistants.h"
#include "app/editing/toolbarhost.h"
#include "app/editing/imagesettings.h"
#include "app/editing/textsettings.h"
#include "app/window/mainwindow.h"
#include "app/pages/layerstab.h"
#include "app/pages/pages.h"
#include "app/window/panelhost.h"
#include "engine/document/document.h"
#include "engine/document/documentcontrol.h"
#include "engine/photos/bitmapshape.h"
#include "engine/photos/cropbitmap.h"
#include "engine/shapes/polygonshape.h"
#include "engine/text/textbaseshape.h"
#include "platform/core/exception.h"
#include "platform/core/finally.h"
#include "platform/ui/fadein.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QCheckBox>
#include <QCursor>
#include <QDialog>
#include <QToolBar>
#include <QToolButton>
#include <QFileDialog>
#include <QTabWidget>
#include <QUrl>

namespace {

// A row that ends after its shortcuts describes a plain command. CreateActions copies Checkable
// first and Checked second, since a check mark has a meaning only on a checkable action.
struct TActionDef {
  const char *Name;
  const char *Caption;
  QList<QKeySequence> Shortcuts;
  bool Checkable = false;
  bool Checked = false;
};

QKeySequence Keys(QKeyCombination Combination) { return QKeySequence(Combination); }

// Built on the first call and kept until the program ends, so the returned reference stays valid.
// The name is the key by which connections, menus and tool buttons find the action; a row that
// gets a new name needs it in those lists as well.
const QList<TActionDef> &EditActionDefs() {
  static const QList<TActionDef> defs = {
      {"acUndo", "&Undo", {Keys(Qt::CTRL | Qt::Key_Z)}},
      {"acRedo", "Redo", {Keys(Qt::SHIFT | Qt::CTRL | Qt::Key_Z), Keys(Qt::CTRL | Qt::Key_Y)}},
      {"acCut", "Cut", {Keys(Qt::CTRL | Qt::Key_X)}},
      {"acCopy", "Copy", {Keys(Qt::CTRL | Qt::Key_C)}},
      {"acPaste", "Paste", {Keys(Qt::CTRL | Qt::Key_V)}},
      {"acDelete", "Delete", {}},
      {"acShapeDelete", "Delete Shape(s)", {Keys(Qt::SHIFT | Qt::Key_Delete)}},
      {"acSelectAllShape", "Select All ", {Keys(Qt::CTRL | Qt::Key_A)}},
      {"acGroup", "Group", {Keys(Qt::CTRL | Qt::Key_G)}},
      {"acUngroup", "Ungroup", {Keys(Qt::SHIFT | Qt::CTRL | Qt::Key_G)}},
      {"acMoveBack", "Move Back", {Keys(Qt::CTRL | Qt::Key_BracketLeft), Keys(Qt::CTRL | Qt::Key_PageDown)}},
      {"acMoveFwd", "Move Fwd", {Keys(Qt::CTRL | Qt::Key_BracketRight), Keys(Qt::CTRL | Qt::Key_PageUp)}},
      {"acMoveToBg", "To Bkgnd", {Keys(Qt::SHIFT | Qt::CTRL | Qt::Key_BracketLeft), Keys(Qt::CTRL | Qt::Key_End)}},
      {"acMoveToFg", "To Fgnd", {Keys(Qt::SHIFT | Qt::CTRL | Qt::Key_BracketRight), Keys(Qt::CTRL | Qt::Key_Home)}},
      {"acAlignLft", "Align Left", {}},
      {"acAlignRgt", "Align Right", {}},
      {"acAlignTop", "Align Top", {}},
      {"acAlignBtm", "Align Bottom", {}},
      {"acAlignCtr", "Align Center", {}},
      {"acAlignMid", "Align Middle", {}},
      {"acAlign", "Align", {}},
      {"acFitToPage", "Fit To Page", {}},
      {"acZoomPlus", "Zoom In", {Keys(Qt::CTRL | Qt::Key_Equal)}},
      {"acZoomMinus", "Zoom out", {Keys(Qt::CTRL | Qt::Key_Minus)}},
      {"acZoomPage", "Zoom Page", {Keys(Qt::CTRL | Qt::Key_0)}},
      {"acZoomWidth", "Zoom Width", {}},
      {"acRulers", "Rulers", {}, true, true},
      {"acMargin", "Show Margins", {}, true},
      {"acHelpersNone", "No Helpers", {}, true, true},
      {"acHelpersDots", "Show Dots", {}, true},
      {"acHelpersPattern", "Show Pattern", {}, true},
      {"acStepRotation", "Step-Rotation", {}, true},
      {"acStyleLayout", "Print Layout", {}, true, true},
      {"acStyleNormal", "No borders", {}, true},
      {"acHandlesWK", "Word2003 Handles", {}, true, true},
      {"acHotZoneAlways", "Always", {}, true},
      {"acHotZoneMouseDown", "When mouse down", {}, true},
      {"acHotZoneNever", "Never", {}, true, true},
      {"acRenderAtScreenRes", "Render at screen resolution", {}, true},
      {"acAutoThumbUpdate", "Automatic Thumbnail update", {}, true},
      {"acViewEditpane", "Edit panel", {}, true, true},
      {"acViewThumbs", "Page thumbnails", {}, true, true},
      {"acViewToolBar", "ToolBar", {}, true, true},
      {"mniLockShape1", "Lock", {}},
      {"mniUnlockShape1", "Unlock", {}},
      {"mniMoreTemplates", "Templates", {}},
  };
  return defs;
}

// A shape of this name counts as the page's background. While one has the focus and something is
// selected, the pop-up disables Cut and Copy, and eventFilter swallows Ctrl+C and Ctrl+V.
const QString BackgroundName = QStringLiteral("BackGr");

struct TInsertDef {
  const char *Name;
  const char *Caption;
};
// The order here is the order in both the Insert menu and the menu of the Add button. The name is
// also what TInsertCommands::Execute receives to tell which shape is wanted.
constexpr TInsertDef InsertDefs[] = {
    {"acShapeAddPolygonText", "Add Text"},
    {"acShapeAddCurvedText", "Add Curved Text"},
    {"acShapeAddWavyText", "Add Wavy Text"},
    {"acShapeAddProjectiveText", "Add Projective Text"},
    {"acShapeAddText", "Add Text Shape"},
    {"acShapeAddMemo", "Add Memo Shape"},
    {"acShapeAddLine", "Add Line Shape"},
    {"acShapeAddPolyline", "Add Polyline"},
    {"acShapeAddFreehand", "Add Freehand"},
    {"acShapeAddEllipse", "Add Ellipse"},
    {"acShapeAddRectangle", "Add Rectangle"},
    {"acShapeAddTriangle", "Add Triangle"},
    {"acShapeAddRoundRect", "Add Rounded Rectangle"},
    {"acShapeAddStar", "Add Star"},
    {"acShapeAddBitmap", "Add Image"},
    {"acShapeAddCalendar", "Calendar Vertical"},
    {"acShapeAddCalendarH", "Calendar Horizontal"},
    {"acShapeAddCalendarSQ", "Calendar Square"},
};

} // namespace

// The command objects receive this object as their host while it is still being built, so nothing
// may run a command before the constructor has ended.
TMainEditing::TMainEditing(TfrmMain &Main)
    : QObject(&Main), FMain(Main), FDocument(Main.Document()),
      FCommands(std::make_unique<TMainCommands>(Main.Document(), *this)) {
  FCommands->HelpFile = Main.Folders().ProgramFolder + QStringLiteral("help/index.html");
  FInsert = std::make_unique<TInsertCommands>(FDocument, *this, FState, Main.Folders().ProgramFolder,
                                              Main.Folders().SettingsFolder);
  FInsert->Defaults = PanelShapeDefaults();
  FToolbars = std::make_unique<TMainToolbars>(Main);
  // The order of these calls matters. Menus look up the actions made first, the Align tool button
  // needs the mniAlign2 menu from CreateMenus, and the pop-up needs acSaveShapeToFile from
  // CreateInsertActions. Many lookups pass over a missing name, so a wrong order would show as a
  // missing entry and not as an error.
  CreateActions();
  CreateMenus();
  CreateInsertActions();
  CreateToolButtons();
  CreatePopup();
  FEvents = std::make_unique<TDocumentEvents>(FDocument, *this, FState);
  QTabWidget *tabs = FMain.EditPages();
  // Both tab pages must exist in the window before this object is built, since references to them
  // go to the panel host and the effect tab.
  auto *shapeTab = tabs->findChild<QWidget *>(QStringLiteral("tsShape"));
  auto *effectTab = tabs->findChild<QWidget *>(QStringLiteral("tsEffect"));
  FPanelHost = std::make_unique<TEditPanelHost>(FDocument, FPanelFactory, *shapeTab, *effectTab);
  FEffectTab = std::make_unique<TEffectTab>(*effectTab, Main.Folders().ProgramFolder + QStringLiteral("styles/"),
                                            QStringList{Main.Folders().ProgramFolder + QStringLiteral("objects/"),
                                                        Main.Folders().SettingsFolder + QStringLiteral("objects/")});
  connect(FEffectTab->sAdvanced1, &QPushButton::clicked, this, [this] {
    // The tiles are switched first because ShowShapeEditor passes TilesShowing on to the panel
    // host; the other way round the panel would be built for the old layout.
    FEffectTab->ToggleTiles();
    ShowShapeEditor();
  });
  connect(tabs, &QTabWidget::currentChanged, this, [this] { pcEditChange(); });
  // Installed on the application, since a key press goes to whichever widget has the focus. The
  // filter therefore sees the events of other windows too and has to pick out its own.
  qApp->installEventFilter(this);
  if (QClipboard *clipboard = QGuiApplication::clipboard())
    connect(clipboard, &QClipboard::dataChanged, this, [this] {
      RefreshCachedStates();
      UpdateActionStates();
    });
  // Coming back to the foreground reads the clipboard again, so that something copied in another
  // program meanwhile counts even if no dataChanged signal has arrived.
  connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState State) {
    if (State != Qt::ApplicationActive) return;
    RefreshCachedStates();
    UpdateActionStates();
  });
  RefreshCachedStates();
}

TMainEditing::~TMainEditing() {
  // The filter goes first, so that no event reaches an object half taken down. The event handlers
  // and the panel host are then released ahead of the other members; a refresh or panel update
  // that still comes finds a null pointer and skips them.
  qApp->removeEventFilter(this);
  FEvents.reset();
  FPanelHost.reset();
}

QAction *TMainEditing::Act(const char *Name) const { return FMain.Action(QString::fromLatin1(Name)); }

void TMainEditing::CreateActions() {
  TActionRegistry &reg = FMain.Actions();
  for (const TActionDef &d : EditActionDefs()) {
    QAction *a = reg.Add(&FMain, QString::fromLatin1(d.Name), QString::fromLatin1(d.Caption), d.Shortcuts);
    a->setCheckable(d.Checkable);
    a->setChecked(d.Checked);
    // Shortcuts work wherever the window has the focus, also with the menus closed.
    FMain.addAction(a);
  }
  TMainCommands &c = *FCommands;
  // Fn is copied into the connection, while the c it captures refers to the object that FCommands
  // owns, so FCommands must not be replaced after this point. BatchActionStates wraps the call: a
  // command that asks for five updates causes one refresh, after it has finished.
  auto on = [this](const char *Name, auto Fn) {
    connect(Act(Name), &QAction::triggered, this, [this, Fn] { BatchActionStates(Fn); });
  };
  on("acUndo", [&c] { c.acUndoExecute(); });
  on("acRedo", [&c] { c.acRedoExecute(); });
  on("acCut", [&c] { c.acCutExecute(); });
  on("acCopy", [&c] { c.acCopyExecute(); });
  on("acPaste", [&c] { c.acPasteExecute(); });
  on("acDelete", [&c] { c.acDeleteExecute(); });
  on("acShapeDelete", [&c] { c.acShapeDeleteExecute(); });
  on("acSelectAllShape", [&c] { c.acSelectAllShapeExecute(); });
  on("acGroup", [&c] { c.acGroupExecute(); });
  on("acUngroup", [&c] { c.acUngroupExecute(); });
  on("acMoveBack", [&c] { c.acMoveBackExecute(); });
  on("acMoveFwd", [&c] { c.acMoveFwdExecute(); });
  on("acMoveToBg", [&c] { c.acMoveToBgExecute(); });
  on("acMoveToFg", [&c] { c.acMoveToFgExecute(); });
  for (const char *name : {"acAlignLft", "acAlignRgt", "acAlignTop", "acAlignBtm", "acAlignCtr", "acAlignMid"}) {
    // The lambda keeps its own copy of the name, as it runs long after the loop. After Align Top,
    // for instance, the tooltip of acAlign reads "Align Top", which shows the alignment last
    // chosen.
    const QString n = QString::fromLatin1(name);
    on(name, [this, &c, n] {
      c.AlignExecute(n);
      if (QAction *a = Act("acAlign")) a->setToolTip(FMain.Action(n)->text());
    });
  }
  on("acAlign", [&c] { c.acAlignExecute(); });
  on("acFitToPage", [&c] { c.acFitToPageExecute(); });
  on("acZoomPlus", [&c] { c.acZoomPlusExecute(); });
  on("acZoomMinus", [&c] { c.acZoomMinusExecute(); });
  on("acZoomPage", [&c] { c.acZoomPageExecute(); });
  on("acZoomWidth", [&c] { c.acZoomWidthExecute(); });
  on("acMargin", [&c] { c.acMarginExecute(); });
  on("acHelpersNone", [&c] { c.HelpersExecute(int(TdtpHelperMethodType::hmNone)); });
  on("acHelpersDots", [&c] { c.HelpersExecute(int(TdtpHelperMethodType::hmDots)); });
  on("acHelpersPattern", [&c] { c.HelpersExecute(int(TdtpHelperMethodType::hmPattern)); });
  on("acStepRotation", [&c] { c.acStepRotationExecute(); });
  on("acStyleLayout", [&c] { c.ViewStyleExecute(0); });
  on("acStyleNormal", [&c] { c.ViewStyleExecute(1); });
  // Connected directly because the command needs the new checked state, which the helper above
  // does not pass on. It therefore runs outside a batch.
  connect(Act("acHandlesWK"), &QAction::triggered, this, [&c](bool On) { c.acHandlesWKExecute(On); });
  // Captures this and not the flag's value, so EditorRefreshing is read when the action is
  // triggered and tells the command whether the panel is just being filled.
  on("acHotZoneAlways", [this, &c] { c.HotZoneExecute(int(TdtpHZScrollingType::hzsAlways), EditorRefreshing); });
  on("acHotZoneMouseDown",
     [this, &c] { c.HotZoneExecute(int(TdtpHZScrollingType::hzsWhenMouseDown), EditorRefreshing); });
  on("acHotZoneNever", [this, &c] { c.HotZoneExecute(int(TdtpHZScrollingType::hzsNoScroll), EditorRefreshing); });
  on("acRenderAtScreenRes", [this, &c] { c.acRenderAtScreenResExecute(EditorRefreshing); });
  on("acAutoThumbUpdate", [this] { UpdateActionStates(); });
  on("acViewToolBar", [this] { UpdateActionStates(); });
  connect(Act("acRulers"), &QAction::triggered, this, [this](bool On) {
    for (const char *name : {"pnlRulerTop", "pnlRulerLeft", "RulerCorner"})
      if (auto *w = FMain.findChild<QWidget *>(QString::fromLatin1(name))) w->setVisible(On);
  });
  connect(Act("acViewEditpane"), &QAction::triggered, this, [this](bool On) {
    // Shown or hidden before the update, because RefreshActionStates takes EditPanelVisible from
    // this very widget.
    if (auto *w = FMain.findChild<QWidget *>(QStringLiteral("pnlLeft"))) w->setVisible(On);
    UpdateActionStates();
  });
  connect(Act("acViewThumbs"), &QAction::triggered, this, [this](bool On) {
    if (auto *w = FMain.findChild<QWidget *>(QStringLiteral("lvThumbs"))) w->setVisible(On);
    UpdateActionStates();
  });
  on("mniLockShape1", [&c] { c.mniLockShape1Click(); });
  on("mniMoreTemplates", [&c] { c.mniMoreTemplatesClick(); });
  on("mniUnlockShape1", [this, &c] {
    // The command gets the last pointer position recorded over the view. It is the same point that
    // RefreshActionStates hit-tests when the pop-up opens, so the shape that enabled Unlock is the
    // one the command is pointed at.
    c.LastMouseDownPoint = FState.LastMouseDownPoint;
    c.mniUnlockShape1Click();
  });
  if (QAction *help = Act("acHelpContents")) connect(help, &QAction::triggered, this, [&c] { c.acHelpContentsExecute(); });

  // Exclusive choices; the grid helper may also be switched off by itself.
  auto group = [this](std::initializer_list<const char *> Names, QActionGroup::ExclusionPolicy Policy) {
    // The group is a child of this object and lives as long as it does. Names that find no action
    // are passed over, so a list may name an action that is not registered.
    auto *g = new QActionGroup(this);
    g->setExclusionPolicy(Policy);
    for (const char *name : Names)
      if (QAction *a = Act(name)) g->addAction(a);
  };
  group({"acHelpersNone", "acHelpersDots", "acHelpersGrid", "acHelpersPattern"},
        QActionGroup::ExclusionPolicy::ExclusiveOptional);
  // acHelpersNone, acHotZoneNever and acStyleLayout start out checked in the action table, so each
  // of the three groups begins with a choice made.
  group({"acHotZoneNever", "acHotZoneAlways", "acHotZoneMouseDown"}, QActionGroup::ExclusionPolicy::Exclusive);
  group({"acStyleLayout", "acStyleNormal"}, QActionGroup::ExclusionPolicy::Exclusive);
}

// Each insert action is put into two menus, the window's Insert menu and a new one for the Add
// button. The same QAction serves both, so its enabled state, text and icon stay equal. The Insert
// menu may be absent; the actions are then still made and reachable from the button.
void TMainEditing::CreateInsertActions() {
  TActionRegistry &reg = FMain.Actions();
  auto *insert = FMain.findChild<QMenu *>(QStringLiteral("mniInsert1"));
  auto *shapes = new QMenu(&FMain);
  shapes->setObjectName(QStringLiteral("pmShapes"));
  for (const TInsertDef &d : InsertDefs) {
    QAction *a = reg.Add(&FMain, QString::fromLatin1(d.Name), QString::fromLatin1(d.Caption));
    const QString name = a->objectName();
    connect(a, &QAction::triggered, this, [this, name] {
      FInsert->Execute(name);
      // acShape shows the hint and the picture of the command it repeats.
      QAction *shape = Act("acShape");
      // Looked up after Execute, so that a shape just inserted is the one acShape shows. While
      // LastShapeAction is still empty the rectangle takes its place, in line with the caption
      // "Add Rectangle" that acShape starts with.
      QAction *last = FMain.Action(FInsert->LastShapeAction.isEmpty() ? QStringLiteral("acShapeAddRectangle")
                                                                      : FInsert->LastShapeAction);
      if (shape && last) {
        shape->setToolTip(last->text());
        shape->setIcon(last->icon());
      }
    });
    if (insert) insert->addAction(a);
    shapes->addAction(a);
  }
  // This action and the four after it are connected straight to the insert commands, without
  // BatchActionStates, so an update they ask for is carried out at once unless a batch is already
  // open.
  QAction *shape = reg.Add(&FMain, QStringLiteral("acShape"), QStringLiteral("Add Rectangle"));
  connect(shape, &QAction::triggered, this, [this] { FInsert->acShapeExecute(); });
  QAction *picture = reg.Add(&FMain, QStringLiteral("acshapeaddbackground"), QStringLiteral("Back ground"));
  connect(picture, &QAction::triggered, this, [this] { FInsert->acshapeaddbackgroundExecute(EditorRefreshing); });
  QAction *colour = reg.Add(&FMain, QStringLiteral("acAddColorBackground"), QStringLiteral("Color"));
  connect(colour, &QAction::triggered, this, [this] { FInsert->acAddColorBackgroundExecute(EditorRefreshing); });
  QAction *save = reg.Add(&FMain, QStringLiteral("acSaveShapeToFile"), QStringLiteral("Save object"));
  connect(save, &QAction::triggered, this, [this] { FInsert->acSaveShapeToFileExecute(); });
  QAction *more = reg.Add(&FMain, QStringLiteral("AddMoreObject"), QStringLiteral("more objects..."));
  connect(more, &QAction::triggered, this, [this] { FInsert->AddMoreObjectClick(); });
  if (insert) {
    insert->addSeparator();
    insert->addAction(picture);
    insert->addAction(colour);
    insert->addSeparator();
    insert->addAction(save);
    insert->addAction(more);
  }
  shapes->addSeparator();
  shapes->addAction(more);
  // The "Add" tool button opens the shape commands.
  if (auto *tools = FMain.findChild<QToolBar *>(QStringLiteral("ToolBar1"))) {
    auto *add = new QToolButton(tools);
    add->setObjectName(QStringLiteral("tbAdd"));
    add->setText(QStringLiteral("Add"));
    add->setMenu(shapes);
    // The button has no command of its own, so a click anywhere on it opens the menu. acShape is
    // placed beside it for repeating the last shape without going through the menu.
    add->setPopupMode(QToolButton::InstantPopup);
    tools->addWidget(add);
    tools->addAction(shape);
  }
}

void TMainEditing::CreateToolButtons() {
  auto *tools = FMain.findChild<QToolBar *>(QStringLiteral("ToolBar1"));
  if (!tools) return;
  // Gives null when the action does not exist, and then adds no button. As the default action, the
  // QAction supplies the button's text, icon, tooltip and enabled state, so these need no updating
  // here.
  auto button = [this, tools](const char *Name, const char *Action) -> QToolButton * {
    QAction *a = Act(Action);
    if (!a) return nullptr;
    auto *b = new QToolButton(tools);
    b->setObjectName(QString::fromLatin1(Name));
    b->setDefaultAction(a);
    tools->addWidget(b);
    return b;
  };
  tools->addSeparator();
  button("ToolButton9", "acShapeDelete");
  button("ToolButton5", "acUndo");
  button("ToolButton6", "acRedo");
  tools->addSeparator();
  if (QToolButton *align = button("ToolButton20", "acAlign")) {
    align->setMenu(FMain.findChild<QMenu *>(QStringLiteral("mniAlign2")));
    // Divides the button in two: its main part triggers acAlign, its arrow opens the menu with the
    // six alignments.
    align->setPopupMode(QToolButton::MenuButtonPopup);
  }
  tools->addSeparator();
  button("ToolButton13", "acZoomMinus");
  button("ToolButton14", "acZoomPlus");
}

void TMainEditing::CreateMenus() {
  // An empty name stands for a separator. A name without an action is left out without a gap.
  auto add = [this](QMenu *Menu, std::initializer_list<const char *> Names) {
    for (const char *name : Names) {
      if (!*name) Menu->addSeparator();
      else if (QAction *a = Act(name)) Menu->addAction(a);
    }
  };
  if (auto *edit = FMain.findChild<QMenu *>(QStringLiteral("mniEdit1"))) {
    add(edit, {"acUndo", "acRedo", "", "acCut", "acCopy", "acPaste", "acShapeDelete", "", "acSelectAllShape", "",
               "acGroup", "acUngroup", "", "acMoveFwd", "acMoveBack", "acMoveToFg", "acMoveToBg", ""});
    QMenu *align = edit->addMenu(QStringLiteral("Align"));
    align->setObjectName(QStringLiteral("mniAlign2"));
    add(align, {"acAlignLft", "acAlignRgt", "acAlignTop", "acAlignBtm", "acAlignCtr", "acAlignMid"});
    add(edit, {"acFitToPage"});
  }
  if (auto *view = FMain.findChild<QMenu *>(QStringLiteral("mniView1"))) {
    QList<QAction *> existing = view->actions();
    // The zoom commands are inserted before the entry that was first, so they land at the top in
    // the order listed, followed by a separator. With an empty menu first is null, and Qt then
    // appends them. All later entries go to the end.
    QAction *first = existing.isEmpty() ? nullptr : existing.first();
    for (const char *name : {"acZoomPlus", "acZoomMinus", "acZoomPage", "acZoomWidth"}) view->insertAction(first, Act(name));
    view->insertSeparator(first);
    add(view, {"acHelpersNone", "acHelpersDots", "acHelpersPattern", "", "acStepRotation", "acMargin", "acRulers", "",
               "acStyleLayout", "acStyleNormal", "acHandlesWK", ""});
    QMenu *hot = view->addMenu(QStringLiteral("Hot zone scrolling"));
    hot->setObjectName(QStringLiteral("mniHotZone1"));
    add(hot, {"acHotZoneAlways", "acHotZoneMouseDown", "acHotZoneNever"});
    add(view, {"acRenderAtScreenRes", "acAutoThumbUpdate", "", "acViewEditpane", "acViewThumbs", "acViewToolBar"});
  }
  if (auto *info = FMain.findChild<QMenu *>(QStringLiteral("mniHelp1"))) add(info, {"mniMoreTemplates"});
}

void TMainEditing::CreatePopup() {
  FPopupEdit = new QMenu(&FMain);
  FPopupEdit->setObjectName(QStringLiteral("pmPopupEdit"));
  for (const char *name : {"acUndo", "acRedo", "", "acCopy", "acCut", "acPaste", "acShapeDelete", "", "acMoveFwd",
                           "acMoveBack", "acMoveToFg", "acMoveToBg", "", "acGroup", "acUngroup"}) {
    if (!*name) FPopupEdit->addSeparator();
    else FPopupEdit->addAction(Act(name));
  }
  QMenu *align = FPopupEdit->addMenu(QStringLiteral("Align"));
  align->setObjectName(QStringLiteral("mniAlign3"));
  for (const char *name : {"acAlignLft", "acAlignRgt", "acAlignTop", "acAlignBtm", "acAlignCtr", "acAlignMid"})
    align->addAction(Act(name));
  // These names are checked one by one, because some of the actions are not made by this class;
  // one that is not registered by now does not appear in the pop-up.
  for (const char *name : {"acFitToPage", "acSaveShapeToFile", "acSwapImage", "acLoadFromFile", "mniLockShape1",
                           "mniUnlockShape1"})
    if (QAction *a = Act(name)) FPopupEdit->addAction(a);
  // The menu shows now: its states are brought up to date at once, also inside a step.
  connect(FPopupEdit, &QMenu::aboutToShow, this, [this] {
    // aboutToShow comes before the menu is visible, so isVisible is still false here. The flag
    // tells RefreshActionStates that the pop-up counts as open, and TFinally clears it even when
    // the refresh throws.
    FPopupOpening = true;
    TFinally opened([this] { FPopupOpening = false; });
    RefreshActionStates();
  });
}

// Fills the values that would be costly to ask for at each refresh. It runs at construction, when
// the clipboard changes and when the program becomes active; between those moments
// RefreshActionStates uses the stored answers.
void TMainEditing::RefreshCachedStates() {
  // The PDF output is always among the printers.
  FHasPrinter = true;
  bool picture = false;
  if (QClipboard *clipboard = QGuiApplication::clipboard())
    if (const QMimeData *data = clipboard->mimeData()) picture = data->hasImage();
  bool own = false;
  // A clipboard that cannot be read counts as holding nothing of the document's own. A picture
  // still allows pasting: if CanPaste throws while an image is there, FCanPaste becomes true.
  try {
    own = FDocument.CanPaste();
  } catch (...) {
    own = false;
  }
  FCanPaste = own || picture;
}

// Can be called as often as needed. Inside a batch it only leaves a note for EndBatch; outside one
// it refreshes at once.
void TMainEditing::UpdateActionStates() {
  if (FBatchDepth > 0) {
    FBatchPending = true;
    return;
  }
  RefreshActionStates();
}

void TMainEditing::BatchActionStates(const std::function<void()> &Step) {
  // The depth counts nested batches. A command that opens another batch takes it through 1, 2, 1,
  // 0, and the refresh comes once, at 0.
  ++FBatchDepth;
  try {
    Step();
  } catch (...) {
    // Closed before the exception goes on: a depth left at 1 would hold back all later updates.
    EndBatch();
    throw;
  }
  EndBatch();
}

void TMainEditing::EndBatch() {
  // The count goes down in every case, before anything is decided. A batch in which nobody asked
  // for an update ends without a refresh.
  if (--FBatchDepth > 0 || !FBatchPending) return;
  FBatchPending = false;
  RefreshActionStates();
}

void TMainEditing::RefreshActionStates() {
  // Applying the states can set off code that asks for another refresh, such as
  // OnActionStatesApplied. Such a request is dropped, not queued, which keeps this method from
  // calling itself without end.
  if (FInUpdate) return;
  FInUpdate = true;
  TActionSnapshot s = SnapshotDocument(FDocument);
  s.CanPaste = FCanPaste;
  s.HasPrinter = FHasPrinter;
  // isHidden tells whether the panel itself was hidden. isVisible would also be false while the
  // main window is not shown, and the panel would then seem switched off.
  if (auto *left = FMain.findChild<QWidget *>(QStringLiteral("pnlLeft"))) s.EditPanelVisible = !left->isHidden();
  // A selection in the page list counts only while the list has the keyboard focus; otherwise it
  // is reported as no selection, even if pages are marked.
  if (TMainPages *pages = FMain.Pages()) s.PageListHasSelection = pages->PageListFocused() && !pages->SelectedPageItems().empty();
  const TPoint p = FState.LastMouseDownPoint;
  // "Unlock" is an item of the edit pop-up only: the hit test (a pass over every selected
  // shape's handles) waits until the pop-up shows.
  const bool popup = FPopupEdit && (FPopupOpening || FPopupEdit->isVisible());
  if (popup && PointInView(p)) {
    s.PressInView = true;
    uint8_t kind = 0;
    const TdtpShape *hit = FDocument.HitTest(p, kind);
    const bool kindOk = dynamic_cast<const TdtpBitmapShape *>(hit) || dynamic_cast<const TdtpTextBaseShape *>(hit) ||
                        dynamic_cast<const TdtpPolygonShape *>(hit);
    // Set only for a bitmap, text or polygon shape under the pointer that refuses to be selected.
    // A selectable shape, another kind of shape or an empty spot leaves it false.
    s.UnlockableHit = hit && kindOk && !hit->CanSelect();
  }
  ApplyActionStates(FMain.Actions(), ComputeActionStates(s));
  // A background is never cut or copied from the pop-up.
  const TdtpShape *focused = FDocument.GetFocusedShape();
  // Has to follow ApplyActionStates, which would otherwise set both actions again. The restriction
  // is not stored: a refresh with the pop-up closed leaves them as ComputeActionStates decides.
  if (popup && s.SelectionCount > 0 && focused && focused->GetName() == BackgroundName)
    for (const char *name : {"acCut", "acCopy"}) Act(name)->setEnabled(false);
  if (FEvents) FEvents->HideStaleToolbars();
  if (FEffectTab) FEffectTab->sAdvanced1->setVisible(s.SelectionCount > 0);
  if (OnActionStatesApplied) OnActionStatesApplied();
  // Every change of the document (Undo and Redo among them) comes through here: the browser's
  // usage counts follow it.
  FMain.UpdateUsageCounts();
  FInUpdate = false;
}

void TMainEditing::ShowShapeEditor() {
  if (!FPanelHost) return;
  // The old values are kept and put back instead of clearing the flags. In a nested call both are
  // already true and stay true, so the outer call remains covered until it ends, also when an
  // exception passes through.
  const bool refreshing = EditorRefreshing, suppressed = FMain.SuppressControlEvents();
  EditorRefreshing = true;
  FMain.SuppressControlEvents() = true;
  TFinally restore([this, refreshing, suppressed] {
    EditorRefreshing = refreshing;
    FMain.SuppressControlEvents() = suppressed;
  });
  FDocument.SetAutoPageUpdate(EditTab() == QStringLiteral("sTabSheet7"));
  FPanelHost->ShowShapeEditor(FEffectTab && FEffectTab->TilesShowing());
}

void TMainEditing::pcEditChange() {
  const QString tab = EditTab();
  // Giving the focus to the first selected shape can make a focus handler switch tabs. The tab
  // chosen by the person was read beforehand and is shown again afterwards.
  if ((tab == QStringLiteral("tsShape") || tab == QStringLiteral("tsEffect")) && FDocument.HasSelection()) {
    if (TdtpShape *first = FDocument.Selection(0)) FDocument.SetFocusedShape(first);
    ShowEditTab(tab);
  }
  FDocument.SetAutoPageUpdate(tab == QStringLiteral("sTabSheet7"));
  if (tab == QStringLiteral("tsEffect") && FEffectTab) {
    FEffectTab->Activate(FDocument.HasSelection());
    ApplySkinBackground(*FEffectTab->ImageEnMView2);
  }
  if (tab == QStringLiteral("tsLayer")) RefreshLayers();
}

// Both limits are exclusive: a window of 1021 by 751 gets the large layout, one of 1020 by 800
// does not.
bool UsesLargeLayout(int Width, int Height) { return Height > 750 && Width > 1020; }

// Called by eventFilter for every resize of the main window, so each one sets the tool bar's icon
// size and height anew and ends with ZoomToFit.
void TMainEditing::FormResize() {
  const bool large = UsesLargeLayout(FMain.width(), FMain.height());
  if (auto *tools = FMain.findChild<QToolBar *>(QStringLiteral("ToolBar1"))) {
    tools->setIconSize(large ? QSize(24, 24) : QSize(20, 20));
    tools->setFixedHeight(large ? 47 : 37);
  }
  FLargeLayout = large;
  FDocument.ZoomToFit();
}

int TMainEditing::AskReplaceImage() {
  std::unique_ptr<QDialog> box = CreateLocalizedMessageDialog(Constant(QStringLiteral("strImagePrompt")),
                                                              TMsgDlgType::mtConfirmation, mbYes | mbNo,
                                                              FMain.WarningLanguageIndex());
  auto *ask = new QCheckBox(Constant(QStringLiteral("strAskPrompt")), box.get());
  // The check box is placed by hand, outside the message box's own layout, so adjustSize does not
  // make room for it. The next lines do: with its right edge at 220 the box becomes at least 236
  // wide, and in any case at least 184 high. A box that is already larger keeps its size.
  ask->move(8, 129);
  box->adjustSize();
  box->resize(std::max(box->width(), ask->geometry().right() + 16), std::max(box->height(), 184));
  box->move(QCursor::pos());
  const int result = box->exec();
  box->hide();
  FDocument.Invalidate();
  // Taken over whatever the answer was: ticking the box and choosing No also ends the asking.
  FMain.AskBeforeReplace = !ask->isChecked();
  // Closing the box in any way other than Yes counts as No, so callers have just two results to
  // handle.
  return result == mrYes ? mrYes : mrNo;
}

bool TMainEditing::eventFilter(QObject *Watched, QEvent *Event) {
  const QEvent::Type type = Event->type();
  // The resize is only observed; it goes on to the window as usual.
  if (type == QEvent::Resize && Watched == &FMain) FormResize();
  if (type != QEvent::ShortcutOverride && type != QEvent::KeyPress) return QObject::eventFilter(Watched, Event);
  auto *widget = qobject_cast<QWidget *>(Watched);
  // Keys for dialogs and other windows pass through, so copying and pasting in their fields is not
  // affected.
  if (!widget || widget->window() != &FMain) return QObject::eventFilter(Watched, Event);
  auto *key = static_cast<QKeyEvent *>(Event);
  // Other modifier bits, such as the one for the keypad, are masked away before the comparison.
  // Only Ctrl by itself matches: Ctrl+Shift+C passes on, and so does Ctrl+X.
  const Qt::KeyboardModifiers mods = key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
  if (mods != Qt::ControlModifier || (key->key() != Qt::Key_C && key->key() != Qt::Key_V))
    return QObject::eventFilter(Watched, Event);
  const TdtpShape *focused = FDocument.GetFocusedShape();
  if (!FDocument.HasSelection() || !focused || focused->GetName() != BackgroundName)
    return QObject::eventFilter(Watched, Event);
  // Taken as a plain key, so the shortcut does not run, and then dropped.
  Event->accept();
  return true;
}

int TMainEditing::Message(const QString &Text, TMsgDlgType Type, TMsgDlgButtons Buttons) {
  return FMain.LocalizedMessageDlg(Text, Type, Buttons);
}

QString TMainEditing::Constant(const QString &Name) { return FMain.Lang().Constant(Name); }

// Gives a null image when there is no clipboard or no picture on it, so a caller has to test
// isNull before using the result.
QImage TMainEditing::ClipboardPicture() {
  QClipboard *clipboard = QGuiApplication::clipboard();
  const QMimeData *data = clipboard ? clipboard->mimeData() : nullptr;
  return data && data->hasImage() ? clipboard->image() : QImage();
}

void TMainEditing::RefreshCaptionAndState() { FMain.RefreshCaptionAndState(); }

bool TMainEditing::LayersTabActive() { return EditTab() == QStringLiteral("tsLayer"); }

void TMainEditing::ShowLayersTab() { ShowEditTab(QStringLiteral("tsLayer")); }

void TMainEditing::ShapeInsertClosed(TdtpShape *Shape) {
  FDocument.DoShapeInsertClosed(Shape);
  UpdateActionStates();
}

void TMainEditing::Fade() { FadeInWidget(FDocument.Control()); }

// Tabs are told apart by objectName, not by index or caption, so moving or translating them
// changes nothing here. The result is empty when no tab is current.
QString TMainEditing::EditTab() {
  QTabWidget *tabs = FMain.EditPages();
  return tabs && tabs->currentWidget() ? tabs->currentWidget()->objectName() : QString();
}

void TMainEditing::ShowEditTab(const QString &Name) {
  // An unknown name leaves the current tab as it is. Switching to a different tab emits
  // currentChanged and so runs pcEditChange; naming the tab that already shows does not, which is
  // why pcEditChange can call this without looping.
  if (QTabWidget *tabs = FMain.EditPages())
    if (auto *page = tabs->findChild<QWidget *>(Name)) tabs->setCurrentWidget(page);
}

void TMainEditing::SetStatusText(int Panel, const QString &Text) { FMain.SetStatusPanel(Panel, Text); }

// Calls the command itself and not its action, so it neither depends on the action being enabled
// nor opens a batch of its own.
void TMainEditing::DeleteShapes() { FCommands->acShapeDeleteExecute(); }

// popup returns without waiting for a choice. aboutToShow is emitted on the way, so the states are
// current before the menu appears.
void TMainEditing::ShowPopup(QPoint Global) { FPopupEdit->popup(Global); }

float TMainEditing::DisplayUnitFactor() { return FMain.DisplayUnitFactor; }

int TMainEditing::DisplayUnitDecimals() { return FMain.DisplayUnitDecimals; }

// With On false the actions stay usable from the menus, but the keys are free for the widget that
// has the focus. The pairs repeat the shortcuts in the action table, so a change in one place is
// needed in the other too.
void TMainEditing::SetClipboardShortcuts(bool On) {
  const std::pair<const char *, Qt::Key> keys[] = {{"acCut", Qt::Key_X}, {"acCopy", Qt::Key_C}, {"acPaste", Qt::Key_V}};
  for (const auto &[name, key] : keys)
    if (QAction *a = Act(name)) a->setShortcut(On ? QKeySequence(Qt::CTRL | key) : QKeySequence());
}

std::unique_ptr<TdtpPictureOpenDialog> TMainEditing::CreatePictureOpenDialog() {
  auto dialog = std::make_unique<TOpenImageEnDialog>(&FMain);
  // The dialog takes its language as a number, which the language file keeps as text; text that is
  // not a number gives 0.
  dialog->MsgLanguage = FMain.Lang().Constant(QStringLiteral("effectsdialog")).toInt();
  return dialog;
}

// Returns an empty string when the person cancels, which the caller has to take as "do not save".
QString TMainEditing::ChooseObjectSaveName(const QString &Folder) {
  return QFileDialog::getSaveFileName(&FMain, QString(), Folder, QStringLiteral("Objects (*.qbw)"));
}

// Both toolbars belong to FToolbars, which is made before the event handlers; callers get a
// pointer to use, not to delete.
TFloatingToolbar *TMainEditing::TextToolbar() { return &FToolbars->TextSettings(); }
TFloatingToolbar *TMainEditing::PictureToolbar() { return &FToolbars->ImageSettings(); }
void TMainEditing::PrepareToolbarEffects() { FToolbars->PrepareEffects(); }

QString TMainEditing::ChooseObjectFile(const QStringList &) {
  return FMain.Start().BrowseTemplates(&FMain, QStringLiteral("style"));
}

void TMainEditing::SetStatusText(const QString &Text) { FMain.SetStatusText(Text); }

void TMainEditing::SaveProgress(float Fraction, int Step) {
  // Keeps a running save above zero and caps it at the end: 0 is reported as 0.01, 0.5 as it is,
  // and 1 or more as 1.
  FMain.DocumentProgress(TdtpProgressType::ptSaveFile, Fraction >= 1 ? 1.0f : std::max(Fraction, 0.01f), 10, Step);
}

int TMainEditing::FirstDay() { return FMain.Settings.Calendar.EffectiveFirstDay(); }

float TMainEditing::PictureLoadDpi() {
  // Twice the render resolution, divided by the resample divisor. At 150 dpi a divisor of 2 gives
  // 150; a divisor of 0 is treated as 1 and gives 300, so there is no division by zero.
  return FDocument.RenderDPI() * 2 / float(std::max(1, FMain.ResampleDivisor()));
}

void TMainEditing::SetCursor(int Cursor) {
  FDocument.SetCursor(Cursor);
  FMain.SetScreenCursor(Cursor);
}

bool TMainEditing::OpenUrl(const QString &Url) { return QDesktopServices::openUrl(QUrl(Url)); }

// Takes client pixels of the view, with 0,0 at its top left. In a view 800 pixels wide, X = 799 is
// inside and 800 is not. Without a view no point is inside.
bool TMainEditing::PointInView(TPoint Point) {
  const TdtpDocumentControl *control = FDocument.Control();
  return control && control->rect().contains(Point.X, Point.Y);
}

bool TMainEditing::PageListFocused() { return FMain.Pages() && FMain.Pages()->PageListFocused(); }

void TMainEditing::PageDelete() {
  if (TMainPages *pages = FMain.Pages()) pages->Commands().ConfirmDeletePages();
}

void TMainEditing::RefreshLayers() {
  TMainLayers *layers = FMain.Layers();
  if (!layers) return;
  // Called from a tab change, that is, from within a Qt signal, which exceptions should not leave.
  // An Exception raised while filling the list is therefore reported by the window's handler, and
  // the tab stays open.
  try {
    layers->Fill();
  } catch (const Exception &e) {
    FMain.ExceptionHandler1().HandleException(this, e.Message());
  }
}

void TMainEditing::RefreshLayerRows() {
  if (TMainLayers *layers = FMain.Layers()) layers->RefreshRows();
}

// Leaves it to the layer list to decide whether a rebuild is needed; without a layer list the call
// does nothing.
void TMainEditing::RebuildLayers() {
  if (TMainLayers *layers = FMain.Layers()) layers->RebuildIfOutOfStep();
}
