/*
 * Connects the picture commands and the effect list to the main window's menus, toolbars and crop
 * bitmap. The constructor registers the actions, builds the menus and installs callbacks that
 * capture this object; the destructor takes those callbacks back. An effect chosen in the menu or
 * in the toolbar box ends in SelectEffect, which changes the document first and then brings the
 * Effect tab up to date. The "Efekty" menu is the master list: a toolbar box is filled from its
 * actions and its choices are mapped back to them by position, so both must keep the same order.
 */
#include "app/editing/pictures.h"

#include "platform/core/folders.h"

#include "app/editing/effectpictures.h"
#include "app/editing/effecttab.h"
#include "app/editing/effectsmenu.h"
#include "app/editing/imagesettings.h"
#include "app/editing/editing.h"
#include "app/editing/toolbarhost.h"
#include "app/window/mainwindow.h"
#include "app/window/panelhost.h"
#include "effects/histogramdialog.h"
#include "engine/document/document.h"
#include "engine/photos/cropservices.h"
#include "engine/pictures/resource.h"
#include "platform/imaging/pictureerror.h"

#include <QAction>
#include <QComboBox>
#include <QIcon>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QTabWidget>

namespace {

QMenu *FindMenu(TfrmMain &Main, const char *Name) { return Main.findChild<QMenu *>(QString::fromLatin1(Name)); }

} // namespace

// FCommands receives this object as its host while construction is still under way. The menus must
// exist before BuildEffectMenu runs, and the editing toolbars must exist before their callbacks
// are set.
TMainPictures::TMainPictures(TfrmMain &Main)
    : QObject(&Main), FMain(Main), FDialogs(Main),
      FCommands(std::make_unique<TPictureCommands>(Main.Document(), *this)) {
  TActionRegistry &reg = FMain.Actions();
  auto add = [this, &reg](const char *Name, const char *Caption, auto Handler) {
    QAction *a = reg.Add(&FMain, QString::fromLatin1(Name), QString::fromLatin1(Caption), {});
    // With this object as the connection's context, Qt drops the connection when it is destroyed,
    // so the handlers' reference to *FCommands is not used after that.
    connect(a, &QAction::triggered, this, Handler);
    return a;
  };
  TPictureCommands &c = *FCommands;
  QAction *swap = add("acSwapImage", "Swap Image", [&c] { c.acSwapImageExecute(); });
  QAction *replace = add("acLoadFromFile", "Replace Image", [&c] { c.acLoadFromFileExecute(); });
  QAction *histogram = add("acToolHistogram", "Histogram", [&c] { c.acToolHistogramExecute(); });
  QAction *levels = add("acToolAutoLevels", "AutoLevels", [&c] { c.acToolAutoLevelsExecute(); });
  // Registered without a handler: BuildEffectMenu keeps its text equal to the Effect tab's
  // caption.
  reg.Add(&FMain, QStringLiteral("acSelectEffects"), QStringLiteral("Effect"), {});

  // The edit pop-up holds both picture commands before "Lock".
  if (QMenu *popup = FMain.Editing().PopupEdit()) {
    QAction *before = FMain.Action(QStringLiteral("mniLockShape1"));
    // A null position makes insertAction append, so the commands still appear when "Lock" is
    // absent. Both go before the same action, which gives the order Swap Image, Replace Image,
    // Lock.
    popup->insertAction(before && popup->actions().contains(before) ? before : nullptr, swap);
    popup->insertAction(before && popup->actions().contains(before) ? before : nullptr, replace);
  }

  QMenuBar *bar = FMain.menuBar();
  QMenu *help = FindMenu(FMain, "mniHelp1");
  auto *tools = new QMenu(QStringLiteral("Tools"), bar);
  tools->setObjectName(QStringLiteral("mniTools1"));
  tools->addAction(histogram);
  tools->addAction(levels);
  // Without a Help menu the null position puts Tools last.
  bar->insertMenu(help ? help->menuAction() : nullptr, tools);

  FEffects = new QMenu(EffectTabCaption(), bar);
  FEffects->setObjectName(QStringLiteral("Efekty"));
  QMenu *insert = FindMenu(FMain, "mniInsert1");
  const QList<QAction *> menus = bar->actions();
  // The effects menu goes right after Insert. With Insert at index 2 it is placed before menus[3];
  // if Insert is last or not found, it is appended.
  const qsizetype at = insert ? menus.indexOf(insert->menuAction()) : -1;
  bar->insertMenu(at >= 0 && at + 1 < menus.size() ? menus[at + 1] : nullptr, FEffects);
  // The one call that appends the effect items to "Efekty". The menu is not cleared first, so a
  // second such call would list every effect twice.
  BuildEffectMenu(true, true, false, true);
  // A selection change needs only the enabled states renewed; the items and captions stay.
  FMain.Editing().OnActionStatesApplied = [this] { BuildEffectMenu(false, false, false, true); };
  TMainToolbars &toolbars = FMain.Editing().Toolbars();
  toolbars.OnFillEffects = [this](QComboBox *Box) { BuildEffectMenu(true, true, true, true, Box); };
  toolbars.OnEffectChosen = [this](QComboBox &Box) { EffectBoxChosen(Box); };
  if (auto *label = FMain.findChild<QWidget *>(QStringLiteral("sLabel5"))) label->installEventFilter(this);
  SetCropServices(this);
  // A decode may run on another thread and within a paint: the message waits for the event loop.
  SetIncompletePictureHandler([this](const QString &FileName, const QString &Warning) {
    // The lambda copies both strings because it runs after the handler has returned. With this
    // object as context, a message still queued when it is destroyed is discarded.
    QMetaObject::invokeMethod(
        this, [this, FileName, Warning] { TellIncomplete(FileName, Warning); }, Qt::QueuedConnection);
  });
}

// The message box runs its own event loop, so another queued notice can enter here while it is
// open. The file name stays in FTelling for just that time; a later import of the same file is
// told again.
void TMainPictures::TellIncomplete(const QString &FileName, const QString &Warning) {
  if (FTelling.contains(FileName)) return;
  FTelling.insert(FileName);
  // The standard incomplete-picture text is replaced by its translated constant; other warnings
  // are shown as they came.
  const QString text = Warning == PictureMessages::Incomplete()
                           ? FMain.Lang().Constant(QStringLiteral("strPictureIncomplete"))
                           : Warning;
  FMain.LocalizedMessageDlg(text, TMsgDlgType::mtWarning, mbOK);
  FTelling.remove(FileName);
}

// The filter is installed on sLabel5 alone, so Watched needs no test. The event is passed on and
// the label still handles the release.
bool TMainPictures::eventFilter(QObject *Watched, QEvent *Event) {
  if (Event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent *>(Event)->button() == Qt::LeftButton)
    FCommands->sLabel5Click();
  return QObject::eventFilter(Watched, Event);
}

// The crop services, the picture handler and the toolbar hooks all point at this object and would
// dangle if left set. Editing() and its toolbars must still exist here.
TMainPictures::~TMainPictures() {
  SetCropServices(nullptr);
  SetIncompletePictureHandler(nullptr);
  FMain.Editing().OnActionStatesApplied = nullptr;
  TMainToolbars &toolbars = FMain.Editing().Toolbars();
  toolbars.OnFillEffects = nullptr;
  toolbars.OnEffectChosen = nullptr;
}

// Read from the tab each time, so a caption changed since the last call is picked up; "Effect"
// stands in when the tab or its page is not found.
QString TMainPictures::EffectTabCaption() const {
  QTabWidget *tabs = FMain.EditPages();
  QWidget *page = tabs ? tabs->findChild<QWidget *>(QStringLiteral("tsEffect")) : nullptr;
  return page ? tabs->tabText(tabs->indexOf(page)) : QStringLiteral("Effect");
}

// The parts run in the order Build, Enable, Retitle, and each works on its own. Box matters only
// with Build and ForToolbar together; a null Box then fills nothing.
void TMainPictures::BuildEffectMenu(bool Build, bool Retitle, bool ForToolbar, bool Enable, QComboBox *Box) {
  const QString caption = EffectTabCaption();
  if (Build) {
    FEffects->setTitle(caption);
    if (ForToolbar) {
      if (Box) {
        Box->clear();
        Box->setIconSize(QSize(EffectPictureSize, EffectPictureSize));
        // The caption takes entry 0, so entry i stands for menu action i - 1, the mapping
        // EffectBoxChosen relies on.
        Box->addItem(caption);
        for (QAction *a : FEffects->actions()) Box->addItem(a->icon(), a->text(), a->objectName());
        Box->setCurrentIndex(0);
      }
    } else {
      for (const TEffectMenuEntry &e : EffectMenuEntries()) {
        QAction *a = FEffects->addAction(e.Caption);
        // The object name carries the effect's class name, which is how a toolbar choice finds its
        // effect again.
        a->setObjectName(e.ClassName);
        if (const QImage picture = EffectMenuPicture(e.ClassName); !picture.isNull())
          a->setIcon(QIcon(QPixmap::fromImage(picture)));
        const QString name = e.ClassName;
        connect(a, &QAction::triggered, this, [this, name] { SelectEffect(name); });
      }
    }
  }
  if (Enable) {
    const bool one = FMain.Document().GetSelectionCount() == 1;
    for (QAction *a : FEffects->actions()) a->setEnabled(one);
  }
  if (Retitle) {
    FEffects->setTitle(caption);
    if (QAction *a = FMain.Action(QStringLiteral("acSelectEffects"))) a->setText(caption);
    // A filled toolbar box takes the new captions too (the toolbar is a window of its own).
    if (QComboBox *box = FMain.Editing().Toolbars().ImageSettings().EffectList(); box != Box && box->count() > 0)
      BuildEffectMenu(true, false, true, false, box);
  }
}

// The effect is selected in the document before the panels are refreshed, so they fill with it
// already there. Without a focused shape only the shape editor is refreshed.
void TMainPictures::SelectEffect(const QString &ClassName) {
  TdtpDocument &doc = FMain.Document();
  TMainEditing &editing = FMain.Editing();
  const int index = SelectEffectForFocusedShape(doc, ClassName);
  if (!doc.GetFocusedShape()) {
    editing.ShowShapeEditor();
    return;
  }
  TEffectTab &tab = editing.EffectTab();
  // The tiles are switched off first so that the tab shows the effect's settings.
  if (tab.TilesShowing()) tab.ToggleTiles();
  editing.ShowEditTab(QStringLiteral("tsEffect"));
  editing.ShowShapeEditor();
  // The panel selects the pending effect when it fills itself again.
  if (TfrBase *panel = editing.PanelHost().EffectPanel(); panel && index >= 0) {
    panel->SetPendingEffectIndex(index);
    editing.ShowShapeEditor();
  }
  editing.UpdateActionStates();
}

// Entry 3, for example, chooses the action at index 2. An entry beyond the menu's actions gives an
// empty name: the box is reset and nothing is chosen.
void TMainPictures::EffectBoxChosen(QComboBox &Box) {
  const int index = Box.currentIndex();
  if (index <= 0) return;
  const QList<QAction *> items = FEffects->actions();
  const QString name = index - 1 < items.size() ? items[index - 1]->objectName() : QString();
  // Should this reset be reported as another choice, the test for index 0 ends it at once.
  Box.setCurrentIndex(0);
  if (!name.isEmpty()) SelectEffect(name);
}

std::unique_ptr<TdtpPictureOpenDialog> TMainPictures::CreatePictureOpenDialog() {
  return FMain.Editing().CreatePictureOpenDialog();
}

// The crop services get these folders with a closing path delimiter, while PictureFolder returns
// the settings as stored.
QString TMainPictures::PhotoFolder() const { return IncludeTrailingPathDelimiter(FMain.Settings.spphoto); }
QString TMainPictures::ClipartFolder() const { return IncludeTrailingPathDelimiter(FMain.Settings.spclip); }
QString TMainPictures::FramesFolder() const { return IncludeTrailingPathDelimiter(FMain.Settings.spframe); }
QString TMainPictures::BackgroundsFolder() const { return IncludeTrailingPathDelimiter(FMain.Settings.spback); }
QString TMainPictures::LastPhotoFolder() const { return FMain.LastPhotoFolder; }
void TMainPictures::SetLastPhotoFolder(const QString &Folder) { FMain.LastPhotoFolder = Folder; }
int TMainPictures::PictureQualityDivisor() const { return FMain.PictureQualityDivisor(); }
bool TMainPictures::StorageExternal() const { return FMain.Settings.Storage; }
QString TMainPictures::Translate(const QString &Name) const { return FMain.Lang().Constant(Name); }

// Taken from the action itself, so it matches what the menu shows at that moment; empty if the
// action is not registered.
QString TMainPictures::LoadFromFileCaption() const {
  QAction *a = FMain.Action(QStringLiteral("acLoadFromFile"));
  return a ? a->text() : QString();
}

// Keys are compared exactly, including case. The table holds pointers, so only the matching folder
// string is copied.
QString TMainPictures::PictureFolder(const QString &Key) {
  const TProgramSettings &s = FMain.Settings;
  const std::pair<const char *, const QString *> folders[] = {
      {"spphoto", &s.spphoto}, {"spclip", &s.spclip}, {"spframe", &s.spframe}, {"spback", &s.spback}};
  for (const auto &[name, value] : folders)
    if (Key == QLatin1String(name)) return *value;
  return QString();
}

float TMainPictures::PictureLoadDpi() { return FMain.Editing().PictureLoadDpi(); }

// The leading :: is needed: inside the class the plain name finds this one-argument method and
// hides the free function.
void TMainPictures::ShowHistogram(TdtpShape &Shape) { ::ShowHistogram(&Shape, &FMain, &FDialogs); }

void TMainPictures::Fade() { FMain.Editing().Fade(); }

void TMainPictures::UpdateActionStates() { FMain.UpdateActionStates(); }

void TMainPictures::ShowMessage(const QString &Text) { FMain.ShowMessage(Text); }
