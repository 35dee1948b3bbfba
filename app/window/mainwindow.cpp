/*
 * Builds the program's main window and runs its shell: settings, languages, skins, status bar,
 * project files and closing. The constructor makes the actions first, then menus and widgets, then
 * the helper objects that work on them; much of the code finds widgets and menus by objectName. A
 * user's change goes from a control to the document, to Settings or to both, and SaveSettings
 * collects the remaining values before it writes the file. While code fills the controls,
 * FSuppressControlEvents keeps their handlers still. New, open and close ask through
 * ConfirmDiscard first, and CloseSequence does its work once.
 */
#include "app/window/mainwindow.h"

#include "app/program/exceptionhandler.h"
#include "app/calendar/calendardata.h"
#include "app/editing/commands.h"
#include "app/editing/editing.h"
#include "app/drops/documentdrops.h"
#include "app/pages/layerstab.h"
#include "app/pages/pages.h"
#include "app/window/layout.h"
#include "app/library/imagelibrary.h"
#include "app/output/output.h"
#include "app/editing/editpanel.h"
#include "app/editing/pictures.h"
#include "app/output/assistants.h"
#include "app/program/optionsmanager.h"
#include "app/program/progresswindow.h"
#include "app/program/projecthold.h"
#include "calendar/calendarshape.h"
#include "calendar/loadsettings.h"
#include "engine/document/document.h"
#include "engine/document/documentcontrol.h"
#include "engine/document/rsruler.h"
#include "engine/pixels/effectdefaults.h"
#include "platform/core/folders.h"
#include "platform/core/inifile.h"
#include "platform/core/replacefile.h"
#include "panels/columnfit.h"
#include "platform/ui/colorselectex.h"
#include "platform/ui/fadein.h"
#include "platform/ui/limitspin.h"
#include "platform/ui/screencursors.h"
#include "platform/ui/messdlgs.h"

#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QKeyEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLibraryInfo>
#include <QTranslator>
#include <QLockFile>
#include <QMenuBar>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSlider>
#include <QSplitter>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTime>
#include <QToolBar>
#include <QVBoxLayout>
#include <cmath>
#include <functional>

namespace {

const QString ProgramTitle = QStringLiteral("Orvatia 2016");

// Name is the picture's file name without folder and ending; HotX and HotY give the pixel of the
// picture that does the pointing.
struct TShellCursor {
  int Number;
  const char *Name;
  int HotX, HotY;
};
constexpr TShellCursor ShellCursors[] = {
    {101, "dtcopy", 1, 1},      {102, "dtmove", 1, 1},      {103, "dtlink", 1, 1},
    {104, "dtcopysc", 1, 1},    {105, "dtmovesc", 1, 1},    {106, "dtlinksc", 1, 1},
    {1001, "zoomin", 12, 12},   {1002, "zoomout", 12, 12},  {1003, "zoomswapok", 15, 15},
    {1004, "zoomswap", 15, 15}, {1005, "zoommoved", 15, 15},
};

// Number 1001, for instance, takes :/shellcursors/zoomin.png with its hot spot at (12, 12).
// Numbers registered before are left as they are, so a second window in the same process registers
// nothing twice.
void RegisterShellCursors() {
  for (const TShellCursor &c : ShellCursors)
    if (!IsScreenCursorRegistered(c.Number))
      RegisterScreenCursor(c.Number, QStringLiteral(":/shellcursors/") + QString::fromLatin1(c.Name) + QStringLiteral(".png"),
                           c.HotX, c.HotY);
}

TMsgDlgType ToDlgType(TdtpMessageType Type) {
  switch (Type) {
  case TdtpMessageType::mtWarning: return TMsgDlgType::mtWarning;
  case TdtpMessageType::mtError: return TMsgDlgType::mtError;
  case TdtpMessageType::mtInformation: return TMsgDlgType::mtInformation;
  case TdtpMessageType::mtConfirmation: return TMsgDlgType::mtConfirmation;
  }
  // Reached just by a value that none of the four cases names.
  return TMsgDlgType::mtCustom;
}

// A flag set while it lives.
class TFlagGuard {
public:
  // The old value is kept rather than assumed to be false. When one guard is made while another on
  // the same flag lives, the inner one puts back true, and the flag falls only when the outer one
  // ends.
  explicit TFlagGuard(bool &Flag) : FFlag(Flag), FOld(Flag) { FFlag = true; }
  ~TFlagGuard() { FFlag = FOld; }
  // A copy would restore the flag a second time, at the end of its own life.
  TFlagGuard(const TFlagGuard &) = delete;
  TFlagGuard &operator=(const TFlagGuard &) = delete;

private:
  bool &FFlag;
  bool FOld;
};

// Every window that shows takes the texts of the current language: dialogs and message
// boxes set their English texts as they are made.
class TWindowTranslator : public QObject {
public:
  explicit TWindowTranslator(const TLangManager &Lang) : FLang(Lang) {}

protected:
  bool eventFilter(QObject *Watched, QEvent *Event) override {
    // Installed on the application, this filter is called for the events of its objects in
    // general, so the cheap type test comes first. Only top-level widgets pass: their children are
    // covered by TranslateForm on the window. The texts are changed before the window handles its
    // own show event, and the false below lets that event go on.
    if (Event->type() == QEvent::Show && Watched->isWidgetType() && static_cast<QWidget *>(Watched)->isWindow())
      FLang.TranslateForm(Watched);
    return false;
  }

private:
  const TLangManager &FLang;
};

// The texts the program's widgets take through tr() as they are made or refreshed, in the
// current language: the language file's [Texts] keyed by the English text.
class TTextTranslator : public QTranslator {
public:
  explicit TTextTranslator(const TLangManager &Lang) : FLang(Lang) {}
  // The base class calls itself empty until a translation file is loaded, and none is loaded here;
  // the override tells Qt that there are texts to ask for.
  bool isEmpty() const override { return false; }
  // Context, disambiguation and plural count are ignored: the English text alone is the key. A
  // text that FLang gives back unchanged has no translation, and the null string then makes Qt ask
  // the next installed translator, and in the end use the source text.
  QString translate(const char *, const char *SourceText, const char *, int) const override {
    const QString english = QString::fromUtf8(SourceText);
    const QString text = FLang.Text(english);
    return text == english ? QString() : text;
  }

private:
  const TLangManager &FLang;
};

} // namespace

// Without Dialogs the real dialogs are used. The steps below depend on one another: controls must
// exist before the settings fill them, the language must be set before texts are taken from it,
// and the modified mark is cleared after the last change to the document.
TfrmMain::TfrmMain(const TProgramFolders &Folders, std::unique_ptr<TMainDialogs> Dialogs)
    : FFolders(Folders), FDialogs(Dialogs ? std::move(Dialogs) : std::make_unique<TMainDialogs>()) {
  setObjectName(QStringLiteral("frmMain"));
  setMinimumSize(800, 580);
  RegisterShellCursors();
  FFolders.Prepare();
  FExceptionHandler = std::make_unique<TExceptionHandler>(FFolders.SettingsFolder);
  FProjectHold = std::make_unique<TProjectHold>(FFolders.SettingsFolder + QStringLiteral("open/"));
  // Under another kind of application object the cast gives null, and the handler is then used by
  // this window alone.
  if (auto *app = dynamic_cast<TOrvatiaApplication *>(QCoreApplication::instance()))
    app->SetExceptionHandler(FExceptionHandler.get());

  FDocument = std::make_unique<TdtpDocument>(this);
  FProject = std::make_unique<TProjectFiles>(*FDocument, *this, Settings);
  FProject->TemplateFolders = {FFolders.ProjectsFolder + QStringLiteral("Templates/"),
                               FFolders.ProgramFolder + QStringLiteral("templates/"),
                               FFolders.ProgramFolder + QStringLiteral("new/"),
                               FFolders.ProgramFolder + QStringLiteral("newblank/")};
  FProgress = std::make_unique<TfrmProgress>();
  // CreateMenus and CreateLayout look actions up by objectName and use the pointers without a
  // test, so the actions come first. The helper objects follow the layout whose tabs and views
  // they are given.
  CreateActions();
  CreateMenus();
  FOutput = std::make_unique<TMainOutput>(*this);
  FOutput->CreateCommands();
  CreateLayout();
  FEditing = std::make_unique<TMainEditing>(*this);
  FPages = std::make_unique<TMainPages>(*this);
  FLayers = std::make_unique<TMainLayers>(*this);
  FPanels = std::make_unique<TMainPanels>(*this, FEditing->PanelFactory());
  FPictures = std::make_unique<TMainPictures>(*this);
  if (auto *tools = findChild<QMenu *>(QStringLiteral("mniTools1"))) FOutput->AddToolsCommands(*tools);
  ConnectDocument();
  // This needs soldmode1 from CreateLayout and has to come before the library is made, because the
  // library reads the result.
  CheckSingleInstance();
  FLibrary = std::make_unique<TMainLibrary>(*this, findChild<QWidget *>(QStringLiteral("Panel3")));
  FLibrary->OpenDatabases();
  FDrops = std::make_unique<TMainDrops>(*this);

  // Languages and skins.
  FLang.ScanForLangFiles(FFolders.LangFolder);
  // Language 0 gets no row, so row i - 1 of the box stands for language i; ChangeLanguage adds the
  // 1 back.
  for (int i = 1; i < FLang.LanguageCount(); ++i) cbLanguage->addItem(FLang.Languages(i).Name);
  FSkins.SetSkinDirectory(FFolders.SkinsFolder);
  swgl->addItems(FSkins.SkinNames());
  SetApplicationTitle(ProgramTitle);

  // The document starts with one page and empty undo lists.
  TdtpDocument &doc = *FDocument;
  // The setup of the document is kept out of the undo lists: recording is suspended here, and
  // after it is resumed the lists are cleared, so a user's first undo cannot take away the
  // starting page.
  doc.SuspendUndo();
  doc.SetShowMargins(false);
  doc.SetFontEmbedding(false);
  LoadSettings();
  doc.SetHelperMethod(Settings.ShowGrid ? TdtpHelperMethodType::hmGrid : TdtpHelperMethodType::hmNone);
  doc.SetSnapToGrid(Settings.SnapGrid);
  if (IsValidGridSize(Settings.GridSize)) doc.SetDefaultGridSize(Settings.GridSize);
  // 300 dots per inch divided by 25.4 millimetres per inch gives about 11.81 dots per millimetre.
  doc.SetRenderDpm(300.0f / 25.4f);
  if (doc.PageCount() == 0) doc.SetPageCount(1);
  doc.SetCurrentPageIndex(0);
  doc.ResumeUndo();
  doc.ClearUndo();
  doc.SetUndoEnabled(true);

  // Skin: the saturation starts at -30 whatever is stored.
  FSkins.SetSaturation(-30);
  FSkins.SetHueOffset(Settings.HUE);
  FLang.SetLanguageID(Settings.Language2);
  Settings.Language = FLang.LanguageName();
  {
    // Filling the controls must not count as the user's choice, which would run ChangeLanguage and
    // the skin handlers. Language 3 selects row 2, and language 0 gives -1, no row. A stored skin
    // name that is not in the list leaves swgl without a selection too.
    TFlagGuard guard(FSuppressControlEvents);
    cbLanguage->setCurrentIndex(FLang.LanguageIndex() - 1);
    swgl->setCurrentIndex(swgl->findText(Settings.Themes));
    sTrackBar1->setValue(FSkins.HueOffset());
    sTrackBar2->setValue(FSkins.Saturation());
  }
  FSkins.SetSkinName(Settings.Themes);
  ApplyLanguage();
  // The filter and the translator work for the whole application but belong to this window; Qt
  // forgets each of them when it is destroyed. They are made after ApplyLanguage, which has
  // already translated the window itself.
  FWindowTranslator = std::make_unique<TWindowTranslator>(FLang);
  qApp->installEventFilter(FWindowTranslator.get());
  FTextTranslator = std::make_unique<TTextTranslator>(FLang);
  QCoreApplication::installTranslator(FTextTranslator.get());
  // The page is named here and not where it is made, because the word comes from the language
  // chosen above.
  if (TdtpPage *page = doc.Pages(0))
    page->SetName(FLang.Constant(QStringLiteral("strStrona")) + QStringLiteral(" 1"));
  UIFormatSettings = FLang.Locale();
  CreateCalendar();

  // Display units: centimetres, then inches when the setting says so.
  sRadioButton3->setChecked(true);
  SetDisplayUnits(0);
  if (Settings.CMorINCH) {
    sRadioButton1->setChecked(true);
    SetDisplayUnits(2);
  }
  {
    TFlagGuard guard(FSuppressControlEvents);
    storage1->setChecked(Settings.Storage);
    // setChecked emits toggled but not triggered: the grid is not set a second time, while the
    // Show Grid box, which is connected to toggled, follows.
    Action(QStringLiteral("acHelpersGrid"))->setChecked(Settings.ShowGrid);
    Action(QStringLiteral("acSnapToGrid"))->setChecked(Settings.SnapGrid);
    stbthumb1->setValue(Settings.ThumbnailSize);
  }
  FillPageTabs();
  UpdateSettingsControls();
  FStart = std::make_unique<TMainStart>(*this);
  FStart->CreateCommands();
  // Made after the other parts, since it gives pictures to the actions registered so far and its
  // first FormResize already uses the library and the document.
  FLayout = std::make_unique<TMainLayout>(*this);
  // The steps above may have marked the document as changed; without this, closing an untouched
  // window would ask whether to save.
  doc.SetModified(false);
  UpdateCaption();
  // New effects start from the factory values.
  ResetEffectDefaults();
}

TfrmMain::~TfrmMain() {
  // A window destroyed without having been closed still stores its settings and releases its
  // project. No question is asked on this path.
  if (!FClosed) CloseSequence();
  // The editor opener and the application's exception handler are held outside the window. Both
  // are cleared so that nothing calls into objects that go with it.
  SetCalendarEditorOpener(nullptr);
  if (auto *app = dynamic_cast<TOrvatiaApplication *>(QCoreApplication::instance()))
    app->SetExceptionHandler(nullptr);
  // The view belongs to the window's widgets: the document lets go of it first.
  FDocument->SetRulerTop(nullptr);
  FDocument->SetRulerLeft(nullptr);
  FDocument->SetRulerCorner(nullptr);
}

// ---- Construction ----------------------------------------------------------------------

QAction *TfrmMain::AddAction(const QString &Name, const QString &Caption, const QKeySequence &Shortcut) {
  // An empty shortcut becomes an empty list, not a list holding one empty key sequence.
  return FActions.Add(this, Name, Caption, Shortcut.isEmpty() ? QList<QKeySequence>{} : QList<QKeySequence>{Shortcut});
}

// Makes the commands the window carries out itself. Each is registered in FActions under its
// objectName, the name by which Action finds it later, so a renamed action must be renamed at its
// users too.
void TfrmMain::CreateActions() {
  connect(AddAction(QStringLiteral("acFileNew"), QStringLiteral("New"), QKeySequence(Qt::CTRL | Qt::Key_N)),
          &QAction::triggered, this, [this] { acFileNewExecute(); });
  connect(AddAction(QStringLiteral("acFileOpen"), QStringLiteral("Open"), QKeySequence(Qt::CTRL | Qt::Key_O)),
          &QAction::triggered, this, [this] { acFileOpenExecute(); });
  connect(AddAction(QStringLiteral("acFileSave"), QStringLiteral("Save"), QKeySequence(Qt::CTRL | Qt::Key_S)),
          &QAction::triggered, this, [this] { acFileSaveExecute(); });
  connect(AddAction(QStringLiteral("acFileSaveAs"), QStringLiteral("Save As..."),
                    QKeySequence(Qt::SHIFT | Qt::CTRL | Qt::Key_S)),
          &QAction::triggered, this, [this] { acFileSaveAsExecute(); });
  connect(AddAction(QStringLiteral("acExit"), QStringLiteral("&Exit"), QKeySequence(Qt::CTRL | Qt::Key_Q)),
          &QAction::triggered, this, [this] { acExitExecute(); });
  AddAction(QStringLiteral("acProjectSettings"), QStringLiteral("Project settings"));
  connect(Action(QStringLiteral("acProjectSettings")), &QAction::triggered, this, [this] { ShowCalendarSettings(); });
  AddAction(QStringLiteral("acHelpContents"), QStringLiteral("Contents"), QKeySequence(QKeySequence::HelpContents));

  QAction *grid = AddAction(QStringLiteral("acHelpersGrid"), QStringLiteral("Show Grid"),
                            QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_Apostrophe));
  grid->setCheckable(true);
  // triggered comes from a user's choice or a call of trigger, not from setChecked. That is why
  // the constructor can set the check mark without running this handler.
  connect(grid, &QAction::triggered, this, [this](bool On) {
    FDocument->SetHelperMethod(On ? TdtpHelperMethodType::hmGrid : TdtpHelperMethodType::hmNone);
    Settings.ShowGrid = On;
    UpdateActionStates();
  });
  QAction *snap = AddAction(QStringLiteral("acSnapToGrid"), QStringLiteral("Snap To Grid"),
                            QKeySequence(Qt::CTRL | Qt::Key_Semicolon));
  snap->setCheckable(true);
  // The setting is not stored here: GatherSettings reads the check mark of acSnapToGrid when the
  // settings are saved.
  connect(snap, &QAction::triggered, this, [this](bool On) {
    FDocument->SetSnapToGrid(On);
    UpdateActionStates();
  });
}

void TfrmMain::CreateMenus() {
  // The objectNames matter beyond this method: DocumentProgress reads the title of mniPage1 and
  // UpdateHelpCommand that of mniHelp1, both without testing for a missing menu.
  auto menu = [this](const QString &Name, const QString &Title) {
    QMenu *m = menuBar()->addMenu(Title);
    m->setObjectName(Name);
    return m;
  };
  QMenu *file = menu(QStringLiteral("mniFile1"), QStringLiteral("&File"));
  file->addAction(Action(QStringLiteral("acFileNew")));
  file->addAction(Action(QStringLiteral("acFileOpen")));
  file->addAction(Action(QStringLiteral("acFileSave")));
  file->addAction(Action(QStringLiteral("acFileSaveAs")));
  file->addSeparator();
  file->addAction(Action(QStringLiteral("acProjectSettings")));
  file->addSeparator();
  file->addAction(Action(QStringLiteral("acExit")));
  file->addSeparator();
  // Edit, Insert and Page are made empty; making them here fixes their places in the menu bar.
  menu(QStringLiteral("mniEdit1"), QStringLiteral("&Edit"));
  QMenu *view = menu(QStringLiteral("mniView1"), QStringLiteral("&View"));
  view->addAction(Action(QStringLiteral("acHelpersGrid")));
  view->addAction(Action(QStringLiteral("acSnapToGrid")));
  menu(QStringLiteral("mniInsert1"), QStringLiteral("&Insert"));
  menu(QStringLiteral("mniPage1"), QStringLiteral("&Page"));
  QMenu *info = menu(QStringLiteral("mniHelp1"), QStringLiteral("&Info"));
  info->addAction(Action(QStringLiteral("acHelpContents")));
  connect(info->addAction(QStringLiteral("About...")), &QAction::triggered, this,
          [this] { ShowSplash(TfrmSplash::AboutHeight, SplashInfo(), this); });
  info->actions().last()->setObjectName(QStringLiteral("mniAbout1"));

  // The recent files follow the File menu's last separator.
  HistoryFiles.SetMaxItems(10);
  HistoryFiles.ShowFullPath = false;
  HistoryFiles.FileMustExist = true;
  HistoryFiles.SetParentMenu(file);
  // The menu holds nine entries at this point, separators counted, so min(12, 9) puts the recent
  // files at position 9, right behind the last separator.
  HistoryFiles.SetPosition(std::min(12, int(file->actions().size())));
  HistoryFiles.OnClickHistoryItem = [this](THistoryFiles *, QAction *, const QString &Name) {
    HistoryFilesClickHistoryItem(Name);
  };
  // An error of the recent-files list is shown as it comes, without the translation that
  // LocalizedMessageDlg would look up.
  HistoryFiles.OnError = [this](const QString &Message) {
    FDialogs->MessageDlg(Message, TMsgDlgType::mtError, mbOK, 0);
  };

  auto *tools = addToolBar(QStringLiteral("ToolBar"));
  tools->setObjectName(QStringLiteral("ToolBar1"));
  tools->setMovable(false);
  tools->addAction(Action(QStringLiteral("acFileNew")));
  tools->addAction(Action(QStringLiteral("acFileOpen")));
  tools->addAction(Action(QStringLiteral("acFileSave")));
}

// Splits the window into the edit panel on the left and the document side on the right. The
// objectNames are used elsewhere: the constructor hands Panel3 to the library, and TMainLayout
// looks for pnlBody and sTabSheet7, so these names must stay as they are.
void TfrmMain::CreateLayout() {
  auto *splitter = new QSplitter(Qt::Horizontal, this);
  splitter->setObjectName(QStringLiteral("pnlBody"));
  setCentralWidget(splitter);

  // The edit panel: its tabs are filled by the panels that join later, Settings here.
  auto *left = new QWidget(splitter);
  left->setObjectName(QStringLiteral("pnlLeft"));
  auto *leftLayout = new QVBoxLayout(left);
  leftLayout->setContentsMargins(0, 0, 0, 0);
  pcEdit = new QTabWidget(left);
  pcEdit->setObjectName(QStringLiteral("pcEdit"));
  leftLayout->addWidget(pcEdit);
  const std::pair<const char *, const char *> tabs[] = {
      {"tsShape", "Shape"}, {"tsEffect", "Effect"}, {"tsLayer", "Layers"}, {"sTabSheet7", "Page"}};
  for (const auto &[name, caption] : tabs) {
    auto *page = new QWidget(pcEdit);
    page->setObjectName(QString::fromLatin1(name));
    page->setLayout(new QVBoxLayout);
    pcEdit->addTab(page, QString::fromLatin1(caption));
  }
  tsUser = new QWidget(pcEdit);
  tsUser->setObjectName(QStringLiteral("tsUser"));
  auto *userLayout = new QVBoxLayout(tsUser);
  userLayout->setContentsMargins(2, 2, 2, 2);
  pcUser = new QTabWidget(tsUser);
  pcUser->setObjectName(QStringLiteral("pcUser"));
  userLayout->addWidget(pcUser);
  tsProjectSettings = new QWidget(pcUser);
  tsProjectSettings->setObjectName(QStringLiteral("tsProjectSettings"));
  tsProjectSettings->setLayout(new QVBoxLayout);
  // Has to remain the first tab of pcUser, because ShowSettingsTab selects index 0.
  pcUser->addTab(tsProjectSettings, QStringLiteral("Project settings"));
  auto *scroll = new QScrollArea(pcUser);
  scroll->setObjectName(QStringLiteral("tsProgramSettings"));
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidget(CreateSettingsPage());
  pcUser->addTab(scroll, QStringLiteral("Program settings"));
  pcEdit->addTab(tsUser, QStringLiteral("Settings"));
  left->setMinimumWidth(340);

  // The document view with its rulers, the page tabs and the browser host below.
  auto *right = new QWidget(splitter);
  right->setObjectName(QStringLiteral("pnlRight"));
  auto *rightLayout = new QVBoxLayout(right);
  rightLayout->setContentsMargins(0, 0, 0, 0);
  rightLayout->setSpacing(0);
  auto *main = new QWidget(right);
  main->setObjectName(QStringLiteral("pnlMain"));
  auto *grid = new QGridLayout(main);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setSpacing(0);
  auto *corner = new TdtpRsRulerCorner(main);
  corner->setObjectName(QStringLiteral("RulerCorner"));
  corner->OnClick = [this](TdtpRsRulerCorner *) {
    // Centimetres, inches, millimetres, centimetres.
    constexpr int next[3] = {2, 0, 1};
    // From centimetres, 0, the table gives 2, inches; from 2 it gives 1, millimetres; from 1 it
    // gives 0 again. The min keeps a larger unit number inside the table. The buttons are listed
    // by unit number as well, and since setChecked emits no clicked, SetDisplayUnits is called
    // directly.
    const int units = next[std::min<int>(FDocument->RulerUnits(), 2)];
    QRadioButton *buttons[3] = {sRadioButton3, sRadioButton2, sRadioButton1};
    buttons[units]->setChecked(true);
    SetDisplayUnits(units);
  };
  auto *top = new TdtpRsRuler(main);
  top->setObjectName(QStringLiteral("pnlRulerTop"));
  auto *leftRuler = new TdtpRsRuler(main);
  leftRuler->setObjectName(QStringLiteral("pnlRulerLeft"));
  leftRuler->SetDirection(rdLeft);
  corner->setFixedSize(24, 24);
  top->setFixedHeight(24);
  leftRuler->setFixedWidth(24);
  TdtpDocumentControl *control = FDocument->CreateControl(main);
  control->setObjectName(QStringLiteral("pnlDocument"));
  control->setFrameShape(QFrame::NoFrame);
  grid->addWidget(corner, 0, 0);
  grid->addWidget(top, 0, 1);
  grid->addWidget(leftRuler, 1, 0);
  grid->addWidget(control, 1, 1);
  // The document keeps using these three widgets, which belong to the window; the destructor takes
  // them back before they are destroyed.
  FDocument->SetRulerTop(top);
  FDocument->SetRulerLeft(leftRuler);
  FDocument->SetRulerCorner(corner);
  rightLayout->addWidget(main, 1);
  sTabPages1 = new QTabBar(right);
  sTabPages1->setObjectName(QStringLiteral("sTabPages1"));
  sTabPages1->setShape(QTabBar::RoundedSouth);
  rightLayout->addWidget(sTabPages1);
  auto *browser = new QFrame(right);
  browser->setObjectName(QStringLiteral("Panel3"));
  browser->setFrameShape(QFrame::StyledPanel);
  browser->setMinimumHeight(120);
  auto *browserLayout = new QHBoxLayout(browser);
  stbthumb1 = new QSlider(Qt::Horizontal, browser);
  stbthumb1->setObjectName(QStringLiteral("stbthumb1"));
  stbthumb1->setRange(0, 80);
  stbthumb1->setMaximumWidth(120);
  // The browser joins in front of the slider and takes the panel's width.
  browserLayout->addWidget(stbthumb1, 0, Qt::AlignBottom);
  rightLayout->addWidget(browser);
  splitter->addWidget(left);
  splitter->addWidget(right);
  // Width gained when the window grows goes to the document side, while the edit panel keeps its
  // own.
  splitter->setStretchFactor(1, 1);
  splitter->setSizes({360, 920});

  // Status bar: pointer position, status texts, file name; the timing label after them.
  statusBar()->setObjectName(QStringLiteral("sbMain"));
  const int widths[3] = {150, 290, 50};
  for (int i = 0; i < 3; ++i) {
    FStatusPanels[i] = new QLabel(this);
    FStatusPanels[i]->setObjectName(QStringLiteral("sbMainPanel%1").arg(i));
    FStatusPanels[i]->setMinimumWidth(widths[i]);
    // The third panel, with the file name, takes the free width; the other two keep to theirs.
    statusBar()->addWidget(FStatusPanels[i], i == 2 ? 1 : 0);
  }
  // Thins out the pointer position. If positions A, B and C arrive within one interval, A is shown
  // at once, the timeout shows C, and B is never drawn. The timer restarts after each text it
  // shows and stops when the label already has the newest one, so that the next move shows at once
  // again.
  FPositionTimer.setSingleShot(true);
  FPositionTimer.setInterval(PositionInterval);
  connect(&FPositionTimer, &QTimer::timeout, this, [this] {
    if (FStatusPanels[0]->text() == FPosition) return;
    FStatusPanels[0]->setText(FPosition);
    FPositionTimer.start();
  });
  sLabel5 = new QLabel(this);
  sLabel5->setObjectName(QStringLiteral("sLabel5"));
  statusBar()->addPermanentWidget(sLabel5);
}

namespace {

// The caption of a radio button in a column that may be narrower than the caption: it wraps,
// and a click on it chooses the button.
class TRadioCaption : public QLabel {
public:
  TRadioCaption(const QString &Text, QRadioButton *Button, QWidget *Parent) : QLabel(Text, Parent), FButton(Button) {
    setWordWrap(true);
    setBuddy(Button);
  }

protected:
  void mousePressEvent(QMouseEvent *Event) override {
    // click acts like a press on the button itself and emits clicked, so the group's handler runs.
    // A disabled button stays untouched.
    if (Event->button() == Qt::LeftButton && FButton->isEnabled()) FButton->click();
    QLabel::mousePressEvent(Event);
  }

private:
  QRadioButton *FButton;
};

} // namespace

// Returns the page without a parent; the scroll area in CreateLayout takes ownership of it. Most
// handlers below return early while FSuppressControlEvents is set, so code can fill the controls
// without changing settings.
QWidget *TfrmMain::CreateSettingsPage() {
  auto *page = new QWidget;
  page->setObjectName(QStringLiteral("pnlUser"));
  auto *form = new QFormLayout(page);
  auto label = [page](const QString &Name, const QString &Text) {
    auto *l = new QLabel(Text, page);
    l->setObjectName(Name);
    return l;
  };

  cbLanguage = new QComboBox(page);
  cbLanguage->setObjectName(QStringLiteral("cbLanguage"));
  form->addRow(label(QStringLiteral("lbLanguage"), QStringLiteral("Language")), cbLanguage);
  connect(cbLanguage, &QComboBox::currentIndexChanged, this, [this](int Index) {
    if (!FSuppressControlEvents) ChangeLanguage(Index);
  });

  swgl = new QComboBox(page);
  swgl->setObjectName(QStringLiteral("swgl"));
  form->addRow(label(QStringLiteral("lbSkin"), QStringLiteral("Skin")), swgl);
  connect(swgl, &QComboBox::currentTextChanged, this, [this](const QString &Name) {
    if (FSuppressControlEvents) return;
    Settings.Themes = Name;
    FSkins.SetSkinName(Name);
  });
  sTrackBar1 = new QSlider(Qt::Horizontal, page);
  sTrackBar1->setObjectName(QStringLiteral("sTrackBar1"));
  sTrackBar1->setRange(0, 360);
  form->addRow(label(QStringLiteral("lbHue"), QStringLiteral("Hue")), sTrackBar1);
  connect(sTrackBar1, &QSlider::valueChanged, this, [this](int V) {
    // Movements of the slider are not sent back while the skin manager is making a change itself.
    // The value is not stored here; GatherSettings reads the slider.
    if (!FSuppressControlEvents && !FSkins.Changing()) FSkins.SetHueOffset(V);
  });
  sTrackBar2 = new QSlider(Qt::Horizontal, page);
  sTrackBar2->setObjectName(QStringLiteral("sTrackBar2"));
  sTrackBar2->setRange(-100, 100);
  form->addRow(label(QStringLiteral("lbSaturation"), QStringLiteral("Saturation")), sTrackBar2);
  connect(sTrackBar2, &QSlider::valueChanged, this, [this](int V) {
    if (!FSuppressControlEvents && !FSkins.Changing()) FSkins.SetSaturation(V);
  });

  auto *units = new QWidget(page);
  auto *unitsLayout = new QHBoxLayout(units);
  unitsLayout->setContentsMargins(0, 0, 0, 0);
  sRadioButton2 = new QRadioButton(QStringLiteral("mm"), units);
  sRadioButton2->setObjectName(QStringLiteral("sRadioButton2"));
  sRadioButton3 = new QRadioButton(QStringLiteral("cm"), units);
  sRadioButton3->setObjectName(QStringLiteral("sRadioButton3"));
  sRadioButton1 = new QRadioButton(QStringLiteral("inch"), units);
  sRadioButton1->setObjectName(QStringLiteral("sRadioButton1"));
  // The numbers are the ruler units that SetDisplayUnits takes: 0 centimetres, 1 millimetres, 2
  // inches.
  const std::pair<QRadioButton *, int> unitButtons[] = {{sRadioButton3, 0}, {sRadioButton2, 1}, {sRadioButton1, 2}};
  for (const auto &[button, units_] : unitButtons) {
    unitsLayout->addWidget(button);
    // A structured binding cannot be captured by a lambda before C++20, hence the plain copy.
    const int u = units_;
    connect(button, &QRadioButton::clicked, this, [this, u] { SetDisplayUnits(u); });
  }
  form->addRow(label(QStringLiteral("lbUnits"), QStringLiteral("Units")), units);

  cbbResampleMethod = new QComboBox(page);
  cbbResampleMethod->setObjectName(QStringLiteral("cbbResampleMethod"));
  cbbResampleMethod->addItems({QStringLiteral("Fast, low quality"), QStringLiteral("Medium"), QStringLiteral("High"),
                               QStringLiteral("Superhigh (slow)")});
  form->addRow(label(QStringLiteral("lbResample"), QStringLiteral("Picture quality")), cbbResampleMethod);
  connect(cbbResampleMethod, &QComboBox::currentIndexChanged, this, [this](int Index) {
    if (!FSuppressControlEvents && Index >= 0) Settings.ResampleMethod = Index;
  });

  edRenderDPI = new QLineEdit(page);
  edRenderDPI->setObjectName(QStringLiteral("edRenderDPI"));
  form->addRow(label(QStringLiteral("lbRenderDPI"), QStringLiteral("Render DPI")), edRenderDPI);
  // Applied on Enter or when the field loses the focus, not at every key: the 3 of a half-typed
  // 300 would at once be raised to the minimum of 70 and the text rewritten.
  connect(edRenderDPI, &QLineEdit::editingFinished, this, [this] {
    if (!FSuppressControlEvents) ApplyRenderDpiText();
  });

  cpbDefaultGridCol = new TsColorSelectEx(page);
  cpbDefaultGridCol->setObjectName(QStringLiteral("cpbDefaultGridCol"));
  form->addRow(label(QStringLiteral("lbGridColor"), QStringLiteral("Grid colour")), cpbDefaultGridCol);
  cpbDefaultGridCol->OnChange = [this](TsColorSelectEx *Sender) {
    if (!FSuppressControlEvents) FDocument->SetDefaultGridColor(Sender->ColorValue());
  };
  edDefaultGridSize = new TLimitDoubleSpinBox(page);
  edDefaultGridSize->setObjectName(QStringLiteral("edDefaultGridSize"));
  edDefaultGridSize->setRange(1.0, 50.0);
  edDefaultGridSize->setSingleStep(0.5);
  edDefaultGridSize->setDecimals(1);
  form->addRow(label(QStringLiteral("lbGridSize"), QStringLiteral("Grid size (mm)")), edDefaultGridSize);
  connect(edDefaultGridSize, &QDoubleSpinBox::valueChanged, this, [this](double V) {
    if (FSuppressControlEvents) return;
    FDocument->SetDefaultGridSize(float(V));
    Settings.GridSize = float(V);
  });
  FShowGridBox = new QCheckBox(QStringLiteral("Show Grid"), page);
  FShowGridBox->setObjectName(QStringLiteral("cbShowGrid"));
  form->addRow(FShowGridBox);
  // The box runs the action, which shows the grid and stores the setting.
  connect(FShowGridBox, &QCheckBox::clicked, this, [this](bool On) {
    QAction *grid = Action(QStringLiteral("acHelpersGrid"));
    // The box has already changed when clicked arrives. The action is triggered only if it
    // differs; its toggled signal then sets the box to the state it has, which emits no further
    // clicked, so the two cannot chase each other.
    if (grid->isChecked() != On) grid->trigger();
  });
  connect(Action(QStringLiteral("acHelpersGrid")), &QAction::toggled, FShowGridBox, &QCheckBox::setChecked);

  // Buttons receives one pointer per item, so the array behind it must be at least as long as
  // Items. Buttons in the same box exclude one another. The inner lambda copies i and Changed
  // because it is called long after this one has returned.
  auto radioGroup = [&](const QString &Name, const QString &Title, const QStringList &Items, QRadioButton **Buttons,
                        std::function<void(int)> Changed) {
    auto *box = new QGroupBox(Title, page);
    box->setObjectName(Name);
    auto *l = new QGridLayout(box);
    l->setColumnStretch(1, 1);
    for (int i = 0; i < Items.size(); ++i) {
      // The caption beside the button wraps in a narrow column, as a button's own text cannot.
      Buttons[i] = new QRadioButton(box);
      Buttons[i]->setObjectName(Name + QString::number(i));
      auto *caption = new TRadioCaption(Items[i], Buttons[i], box);
      caption->setObjectName(Name + QString::number(i) + QStringLiteral("Caption"));
      l->addWidget(Buttons[i], i, 0, Qt::AlignTop);
      l->addWidget(caption, i, 1);
      connect(Buttons[i], &QRadioButton::clicked, this, [this, i, Changed] {
        if (!FSuppressControlEvents) Changed(i);
      });
    }
    form->addRow(box);
  };
  radioGroup(QStringLiteral("rgMultiSelectMethod"), QStringLiteral("Multi-select"),
             {QStringLiteral("Using [CTRL] + mouse drag"), QStringLiteral("Starting mouse drag from empty area")},
             FMultiSelect, [this](int I) {
               // The item's row number is cast straight to the enum and stored, so the order of
               // the texts above must follow the enum's values.
               FDocument->SetMultiSelectMethod(TMultiSelectMethodType(I));
               Settings.MultiSelectMethod = I;
             });
  radioGroup(QStringLiteral("rgPerformance"), QStringLiteral("Performance"),
             {QStringLiteral("Favour memory over speed (safest)"), QStringLiteral("Favour speed over memory (much mem!)")},
             FPerformance, [this](int I) {
               FDocument->SetPerformance(TdtpDocPerformanceType(I));
               Settings.Performance = I;
             });

  storage1 = new QCheckBox(QStringLiteral("Storage External"), page);
  storage1->setObjectName(QStringLiteral("storage1"));
  form->addRow(storage1);
  connect(storage1, &QCheckBox::clicked, this, [this](bool On) { Settings.Storage = On; });
  // A box that the user does not see; CheckSingleInstance checks it in a second instance.
  soldmode1 = new QCheckBox(page);
  soldmode1->setObjectName(QStringLiteral("soldmode1"));
  soldmode1->hide();
  auto *best = new QPushButton(QStringLiteral("Save settings"), page);
  best->setObjectName(QStringLiteral("best"));
  form->addRow(best);
  connect(best, &QPushButton::clicked, this, [this] { SaveSettings(); });
  // Rows whose caption and field do not fit side by side put the field below the caption.
  FitToColumn(page);
  return page;
}

void TfrmMain::ConnectDocument() {
  TdtpDocument &doc = *FDocument;
  // The document reports count before total and fraction, while DocumentProgress takes the
  // fraction first and the count last. Both numbers are int, so the compiler would not notice them
  // being swapped.
  doc.OnProgress = [this](TdtpDocument *, TdtpProgressType Kind, int Count, int Total, float Fraction) {
    DocumentProgress(Kind, Fraction, Total, Count);
  };
  // The program's own part of a project file is left to FProject, which writes its data into the
  // document's node on saving and reads it from there on loading.
  doc.OnSaveAdditionalInfo = [this](TdtpDocument *, TXmlNode &Node) { FProject->DocumentSaveAdditionalInfo(Node); };
  doc.OnLoadAdditionalInfo = [this](TdtpDocument *, TXmlNode &Node) { FProject->DocumentLoadAdditionalInfo(Node); };
  doc.OnShapeEditClosed = [this](TdtpDocument *, TdtpShape *) { SetStatusText(QString()); };
  doc.OnShapeInsertClosed = [this](TdtpDocument *, TdtpShape *Shape) { DocumentShapeInsertClosed(Shape); };
  // A shape that cannot paint is left out on the screen; its error goes to the exception log.
  doc.OnRenderError = [this](TdtpDocument *, TdtpShape *, const QString &Message) {
    FExceptionHandler->HandleException(nullptr, Message);
  };
}

void TfrmMain::CheckSingleInstance() {
  FInstanceLock = std::make_unique<QLockFile>(FFolders.SettingsFolder + QStringLiteral("Orvatia.lock"));
  // The lock is held as long as the window lives, which can be far longer than the 30 seconds
  // after which QLockFile by default takes a lock for a left-over. With 0 age alone does not
  // count; a lock whose process has ended is still recognised.
  FInstanceLock->setStaleLockTime(0);
  // A timeout of 0 tries once without waiting, so a second instance is not held up at its start.
  if (FInstanceLock->tryLock(0)) return;
  // Another instance runs: this one keeps working but leaves the image index alone (the image
  // library disables its two index commands when it makes them).
  SecondInstance = true;
  soldmode1->setChecked(true);
}

// ---- Settings ----------------------------------------------------------------------------

void TfrmMain::LoadSettings() {
  // The defaults are in place before the file is read, and LimitProgramSettings comes after it,
  // because ApplySettingsToDocument casts several of the numbers straight to enums and relies on
  // their range.
  FOptions = std::make_unique<TOptionsManager>();
  Settings.PrintQuality = 3;
  Settings.RenderDPI = FDocument->RenderDPI();
  Settings.AutoPageUpdate = true;
  Settings.MultiSelectMethod = 1;
  Settings.HotZoneScrolling = 0;
  Settings.RenderAtScreenRes = false;
  Settings.Performance = 0;
  Settings.Themes = QStringLiteral("Topaz");
  // Language 0 has no row in the language box, so the first language that has one is preferred
  // when there is any.
  Settings.Language = FLang.LanguageCount() > 1 ? FLang.Languages(1).Name : FLang.Languages(0).Name;
  Settings.Language2 = FLang.LanguageID();
  Settings.HUE = FSkins.HueOffset();
  Settings.Saturation = FSkins.Saturation();
  Settings.ResizeWidth = 600;
  Settings.ResizeHeight = 400;
  Settings.ResizeQuality = 95;
  RegisterProgramSettings(*FOptions, Settings);
  FOptions->LoadFromFile(FFolders.SettingsFolder + QStringLiteral("Orvatia.ini"));
  HistoryFiles.IniKey = QStringLiteral(" ");
  HistoryFiles.IniFile = FFolders.HistoryIniFile;
  HistoryFiles.LocalPath = FFolders.SettingsFolder;
  LimitProgramSettings(Settings);
  {
    TFlagGuard guard(FSuppressControlEvents);
    cbbResampleMethod->setCurrentIndex(Settings.ResampleMethod);
  }
  HistoryFiles.RebuildMenu();
  RemoveStaleSaveTemporaries();
  ApplySettingsToDocument();
}

// What saves killed by the end of their process left beside the recent projects, and in the
// projects folder where a first save goes.
void TfrmMain::RemoveStaleSaveTemporaries() {
  // cleanPath drops the trailing slash, as absolutePath does below; otherwise the projects folder
  // could be listed twice, once with the slash and once without. Names that are not absolute are
  // passed over, since they would be resolved against whatever the current folder is.
  QStringList folders{QDir::cleanPath(FFolders.ProjectsFolder)};
  for (const QString &file : HistoryFiles.ListedFiles()) {
    const QString folder = QFileInfo(file).absolutePath();
    if (QFileInfo(file).isAbsolute() && !folders.contains(folder)) folders << folder;
  }
  for (const QString &folder : folders) TReplacingFile::RemoveStaleTemporariesIn(folder);
}

// Collects what the handlers do not store as it changes, such as hue, units, thumbnail size and
// the snap mark; language, skin, storage and performance are already in Settings. The grid goes
// the other way, from Settings to the document.
void TfrmMain::GatherSettings() {
  if (FLibrary) FLibrary->GatherFolders();
  Settings.PrintQuality = 3;
  Settings.RenderDPI = FDocument->RenderDPI();
  Settings.AutoPageUpdate = true;
  // A box without a selection gives -1, which is stored as 0.
  Settings.ResampleMethod = std::max(0, cbbResampleMethod->currentIndex());
  Settings.HUE = sTrackBar1->value();
  Settings.Saturation = sTrackBar2->value();
  // True for inches only; for any other unit the next start chooses centimetres.
  Settings.CMorINCH = sRadioButton1->isChecked();
  Settings.ThumbnailSize = stbthumb1->value();
  FDocument->SetHelperMethod(Settings.ShowGrid ? TdtpHelperMethodType::hmGrid : TdtpHelperMethodType::hmNone);
  Settings.SnapGrid = Action(QStringLiteral("acSnapToGrid"))->isChecked();
  if (IsValidGridSize(Settings.GridSize)) FDocument->SetDefaultGridSize(Settings.GridSize);
  StorePaperNames();
}

bool TfrmMain::SaveSettings() {
  // FOptions is gone after CloseSequence. There is nothing left to write then, and that counts as
  // success.
  if (!FOptions) return true;
  GatherSettings();
  try {
    FOptions->SaveToFile(FFolders.SettingsFolder + QStringLiteral("Orvatia.ini"));
    return true;
  } catch (const Exception &e) {
    // The user sees the reason and the caller gets false. CloseSequence ignores the result, so a
    // settings file that cannot be written does not keep the window open.
    LocalizedMessageDlg(e.Message(), TMsgDlgType::mtError, mbOK);
    return false;
  }
}

// Only the print quality is limited here. The other casts take Settings as it is, so this has to
// run after LimitProgramSettings. A grid size that is not valid leaves the document's own in
// place.
void TfrmMain::ApplySettingsToDocument() {
  TdtpDocument &doc = *FDocument;
  doc.SetPrintQuality(TPrintQualityType(std::clamp(Settings.PrintQuality, 0, 3)));
  doc.SetRenderDPI(Settings.RenderDPI);
  doc.SetAutoPageUpdate(true);
  doc.SetMultiSelectMethod(TMultiSelectMethodType(Settings.MultiSelectMethod));
  doc.SetHotZoneScrolling(TdtpHZScrollingType(Settings.HotZoneScrolling));
  doc.SetRenderAtScreenRes(Settings.RenderAtScreenRes);
  doc.SetPerformance(TdtpDocPerformanceType(Settings.Performance));
  doc.SetHelperMethod(Settings.ShowGrid ? TdtpHelperMethodType::hmGrid : TdtpHelperMethodType::hmNone);
  doc.SetSnapToGrid(Settings.SnapGrid);
  if (IsValidGridSize(Settings.GridSize)) doc.SetDefaultGridSize(Settings.GridSize);
}

void TfrmMain::ApplyRenderDpiText() {
  bool ok = false;
  // The number is read in the interface's language first and in the C locale after that: where the
  // decimal sign is a comma, 150,5 is taken by the first and 150.5 by the second. An entry of 1000
  // is limited to 600. Whatever was typed, UpdateSettingsControls then writes the document's value
  // back, so unreadable text is replaced by the old number.
  double dpi = UIFormatSettings.toDouble(edRenderDPI->text().trimmed(), &ok);
  if (!ok) dpi = QLocale::c().toDouble(edRenderDPI->text().trimmed(), &ok);
  if (ok && std::isfinite(dpi)) FDocument->SetRenderDPI(float(std::clamp(dpi, 70.0, 600.0)));
  UpdateSettingsControls();
}

void TfrmMain::UpdateSettingsControls() {
  // The controls are set from the document, not from Settings, except for the picture quality.
  // Without the guard, setting the grid size would run its handler and write a value back to the
  // document while it is only being shown.
  TFlagGuard guard(FSuppressControlEvents);
  const TdtpDocument &doc = *FDocument;
  Action(QStringLiteral("acSnapToGrid"))->setChecked(doc.SnapToGrid());
  edDefaultGridSize->setValue(doc.DefaultGridSize());
  cpbDefaultGridCol->SetColorValue(doc.DefaultGridColor());
  edRenderDPI->setText(QString::number(std::lround(doc.RenderDPI())));
  cbbResampleMethod->setCurrentIndex(Settings.ResampleMethod);
  // The clamp keeps the index inside the two buttons of the group whatever the document returns;
  // the next line does the same.
  FMultiSelect[std::clamp(int(doc.MultiSelectMethod()), 0, 1)]->setChecked(true);
  FPerformance[std::clamp(int(doc.Performance()), 0, 1)]->setChecked(true);
}

void TfrmMain::SetDisplayUnits(int RulerUnits) {
  // The factor is the number of millimetres in one unit. A width of 210 mm is 210 / 10 = 21 cm, or
  // 210 / 25.4 = 8.268 inches at three decimals. Any number but 0 and 2 is turned into 1,
  // millimetres, before the rulers get it.
  switch (RulerUnits) {
  case 0: DisplayUnitFactor = 10, DisplayUnitDecimals = 2, DisplayUnitStep = 0.1f; break;
  case 2: DisplayUnitFactor = 25.4f, DisplayUnitDecimals = 3, DisplayUnitStep = 0.025f; break;
  default: RulerUnits = 1, DisplayUnitFactor = 1, DisplayUnitDecimals = 2, DisplayUnitStep = 1; break;
  }
  FDocument->SetRulerUnits(uint8_t(RulerUnits));
  UpdatePaperSizeLabels();
}

// ---- Languages ---------------------------------------------------------------------------

void TfrmMain::LoadQtTranslation() {
  // Destroying the old translator also takes it out of the application, so the previous language's
  // Qt texts cannot linger. Language 0 needs none, and when no qtbase file fits the locale, Qt's
  // own dialogs stay untranslated.
  FQtTranslator.reset();
  if (FLang.LanguageIndex() == 0) return;
  auto translator = std::make_unique<QTranslator>();
  if (!translator->load(FLang.Locale(), QStringLiteral("qtbase"), QStringLiteral("_"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    return;
  QCoreApplication::installTranslator(translator.get());
  FQtTranslator = std::move(translator);
}

void TfrmMain::ApplyLanguage() {
  // The constructor calls this before FLayout exists, hence the test at the end. TranslateForm
  // comes early because later steps put together texts that it must not overwrite, such as the
  // help command's and the title. The tool bars are sized last, when the captions have their final
  // width.
  LoadQtTranslation();
  FLang.TranslateForm(this);
  // The image browser's tabs have no names of their own: constants, in the tabs' order.
  if (auto *tabs = findChild<QTabBar *>(QStringLiteral("sPageControl1"))) {
    const QString captions[] = {FLang.Constant(QStringLiteral("strTabPhotos")),      FLang.Constant(QStringLiteral("strTabFrames")),
                                FLang.Constant(QStringLiteral("strTabBackgrounds")), FLang.Constant(QStringLiteral("strTabMask")),
                                FLang.Constant(QStringLiteral("strTabCliparts")),    FLang.Constant(QStringLiteral("strTabTextFX"))};
    // Stops at the shorter of the two lists, and a constant the language file lacks leaves the
    // tab's text as it was.
    for (int i = 0; i < tabs->count() && i < int(std::size(captions)); ++i)
      if (!captions[i].isEmpty()) tabs->setTabText(i, captions[i]);
  }
  if (FLibrary) {
    const QString unreadable = FLang.Constant(QStringLiteral("strUnreadablePicture"));
    FLibrary->Browser().Grid().UnreadableText = unreadable.isEmpty() ? QStringLiteral("Unreadable") : unreadable;
  }
  if (FPictures) FPictures->BuildEffectMenu(false, true, false, true);
  UpdateHelpCommand();
  UpdateCaption();
  if (FLayout) FLayout->SizeToolBars();
}

// Gathers texts and links for the splash and about window from the current language. A missing
// translator line leaves the default of TSplashInfo, and captions whose command does not exist yet
// get an English text.
TSplashInfo TfrmMain::SplashInfo() {
  TSplashInfo info;
  const QString translated = FLang.Constant(QStringLiteral("strTranslatedBy"));
  if (!translated.isEmpty()) info.TranslatedBy = translated;
  info.TemplateUrl = FLang.Constant(QStringLiteral("template"));
  info.UpdateUrl = FLang.Constant(QStringLiteral("update"));
  info.OfficialText = FLang.Constant(QStringLiteral("official"));
  if (info.OfficialText.isEmpty()) info.OfficialText = QStringLiteral("Official website:");
  // The link captions: the "Templates" caption and the update command's.
  info.TemplatesCaption = FStart ? FStart->TemplatesCaption() : QStringLiteral("Templates");
  const QAction *check = findChild<QAction *>(QStringLiteral("mniCheckUpdate"));
  // text returns a copy, so removing the mark of the access key does not touch the action.
  info.UpdatesCaption = check ? check->text().remove(QLatin1Char('&')) : QStringLiteral("Check for updates");
  info.OfficialSiteUrl = FLang.Constant(QStringLiteral("officialsite"));
  info.SkinName = Settings.Themes;
  info.LanguageID = FLang.LanguageID();
  return info;
}

void TfrmMain::UpdateHelpCommand() {
  QAction *help = Action(QStringLiteral("acHelpContents"));
  // Uses the menu's title as already translated, so this has to follow TranslateForm in
  // ApplyLanguage.
  const QString info = findChild<QMenu *>(QStringLiteral("mniHelp1"))->title();
  const int id = FLang.LanguageID();
  // The help of the interface's language where one ships, the English one otherwise; only the
  // English one is marked so.
  const QString folder = FFolders.ProgramFolder + QStringLiteral("help/");
  const bool own = HasOwnHelp(folder, FLang.Locale());
  // The file is set even if the command is not used; the constructor makes FEditing before its
  // first ApplyLanguage, so the path is there from the start.
  if (FEditing) FEditing->Commands().HelpFile = HelpFileFor(folder, FLang.Locale());
  help->setVisible(true);
  help->setText(id == 1048 || own ? info : info + QStringLiteral(" (english)"));
}

void TfrmMain::ChangeLanguage(int BoxIndex) {
  cbLanguage->setEnabled(false);
  FDocument->ClearSelection();
  const int resample = cbbResampleMethod->currentIndex();
  // Row 0 is language 1, because language 0 is not listed; no selection, -1, gives 0.
  FLang.SetLanguageIndex(std::max(0, BoxIndex + 1));
  Settings.Language = FLang.LanguageName();
  Settings.Language2 = FLang.LanguageID();
  UIFormatSettings = FLang.Locale();
  ApplyLanguage();
  if (FCalendar) FCalendar->SettingsDialog().UiLanguageChanged();
  {
    TFlagGuard guard(FSuppressControlEvents);
    // The picture quality was read before the texts changed and is put back whatever the
    // retranslation did to the box; the guard keeps this from counting as a choice.
    cbbResampleMethod->setCurrentIndex(resample);
  }
  cbLanguage->setEnabled(true);
}

int TfrmMain::WarningLanguageIndex() const {
  // The language file holds the number as text; if it is missing or not a number, index 0 is used.
  bool ok = false;
  const int index = FLang.Constant(QStringLiteral("warning")).trimmed().toInt(&ok);
  return ok ? index : 0;
}

// A message made in English is shown in the interface's language where its file translates it.
int TfrmMain::LocalizedMessageDlg(const QString &Text, TMsgDlgType Type, TMsgDlgButtons Buttons) {
  return FDialogs->MessageDlg(FLang.Text(Text), Type, Buttons, WarningLanguageIndex());
}

int TfrmMain::ProjectMessage(const QString &Text, TMsgDlgType Type, TMsgDlgButtons Buttons) {
  return LocalizedMessageDlg(Text, Type, Buttons);
}

// Shows Text as given and with the caller's language index, unlike LocalizedMessageDlg, which
// looks both up. The unnamed number is not used.
int TfrmMain::MessageDlg(const QString &Text, TdtpMessageType Type, uint8_t Buttons, int, int LanguageIndex) {
  return FDialogs->MessageDlg(Text, ToDlgType(Type), Buttons, LanguageIndex);
}

// ---- Shell services ----------------------------------------------------------------------

// The busy cursors hold for the whole program; every other one is the page view's own, so it
// goes as the pointer leaves the page for a panel or a menu.
void TfrmMain::SetScreenCursor(int Cursor) {
  if (Cursor == FScreenCursor) return;
  // At most one override cursor is on Qt's stack. Going from 0 to crHourGlass pushes one,
  // crAppStart after it replaces that one, and going back to 0 pops it. Pushing twice would leave
  // the busy cursor standing after a single restore.
  const bool busy = Cursor == crHourGlass || Cursor == crAppStart;
  const bool wasBusy = FScreenCursor == crHourGlass || FScreenCursor == crAppStart;
  FScreenCursor = Cursor;
  if (busy) {
    if (wasBusy) QApplication::changeOverrideCursor(ScreenCursor(Cursor));
    else QApplication::setOverrideCursor(ScreenCursor(Cursor));
    return;
  }
  if (wasBusy) QApplication::restoreOverrideCursor();
  // The view's cursor is changed only outside the busy state. Number 0 removes the view's own
  // cursor, so it shows that of its parent again.
  if (TdtpDocumentControl *control = FDocument ? FDocument->Control() : nullptr) {
    if (Cursor == 0) control->viewport()->unsetCursor();
    else control->viewport()->setCursor(ScreenCursor(Cursor));
  }
}

// Waiting input is handled as well, so a caller must expect other commands of the window to run
// inside this call.
void TfrmMain::ProcessMessages() { QCoreApplication::processEvents(); }

void TfrmMain::SetStatusText(const QString &Text) { FStatusPanels[1]->setText(Text); }

void TfrmMain::SetStatusPanel(int Panel, const QString &Text) {
  // Only panel 0, the position, is held back by the timer; the others change at once, and a number
  // outside 0 to 2 is ignored.
  if (Panel < 0 || Panel >= 3) return;
  if (Panel != 0) {
    FStatusPanels[Panel]->setText(Text);
    return;
  }
  // Laying out and painting the position at every move of a fast mouse costs more than the
  // move's own repaint: the first move shows at once, the ones after it at the timer.
  FPosition = Text;
  if (FPositionTimer.isActive()) return;
  FStatusPanels[0]->setText(Text);
  FPositionTimer.start();
}

QString TfrmMain::StatusText(int Panel) const {
  // The label may lag behind by one interval, so the newest position is returned, not the one on
  // the screen.
  if (Panel == 0) return FPosition;
  return Panel > 0 && Panel < 3 ? FStatusPanels[Panel]->text() : QString();
}

void TfrmMain::StartTiming() { FStartTime.start(); }

void TfrmMain::ShowElapsedTime() {
  // Nothing is shown before StartTiming has run. The limit of 86399999 ms is 23:59:59.999, since
  // QTime starts again at 00:00 after a full day. A run of 61500 ms shows as 00:01:01.500.
  if (!FStartTime.isValid()) return;
  const QTime t = QTime(0, 0).addMSecs(int(std::min<qint64>(FStartTime.elapsed(), 86399999)));
  QString text = FLang.Constant(QStringLiteral("strElapsedTime"));
  if (text.isEmpty()) text = QStringLiteral("Time: %s seconds");
  sLabel5->setText(FormatTemplate(text, {t.toString(QStringLiteral("hh:mm:ss.zzz"))}));
}

void TfrmMain::UpdateCaption() {
  // The spaces around the name end up inside the brackets, as in [ a.ovp ]; a project without a
  // file leaves them empty. Both texts go into a single arg call, so a file name that contains %2
  // is not taken for a place to fill.
  const QString name =
      FProject->FileName.isEmpty() ? QString() : QLatin1Char(' ') + QFileInfo(FProject->FileName).fileName() + QLatin1Char(' ');
  FStatusPanels[2]->setText(name);
  setWindowTitle(QStringLiteral("%1 [%2]").arg(ProgramTitle, name));
}

// The editing's action states bring the usage counts along.
void TfrmMain::UpdateActionStates() {
  if (FEditing) FEditing->UpdateActionStates();
  else UpdateUsageCounts();
}

void TfrmMain::UpdateUsageCounts() {
  if (FLibrary) FLibrary->Browser().UpdateThumbnailUsageCounts();
}

// Brings caption, commands, settings controls and shape editor back in line after the document has
// been replaced or emptied.
void TfrmMain::RefreshCaptionAndState() {
  UpdateCaption();
  UpdateActionStates();
  UpdateSettingsControls();
  if (FEditing) FEditing->ShowShapeEditor();
}

void TfrmMain::DocumentProgress(TdtpProgressType Kind, float Fraction, int Total, int Current) {
  QString text;
  // Three ways out: printing is ignored here, the wizard writes to the status bar only, and the
  // remaining kinds go to the progress window with a text in the interface's language.
  switch (Kind) {
  case TdtpProgressType::ptLoad:
  case TdtpProgressType::ptLoadFile: text = FLang.Constant(QStringLiteral("Loading")); break;
  case TdtpProgressType::ptSave:
  case TdtpProgressType::ptSaveFile: text = FLang.Constant(QStringLiteral("Saving")); break;
  case TdtpProgressType::ptCreate:
  case TdtpProgressType::ptCreate2: text = FLang.Constant(QStringLiteral("Creating")); break;
  case TdtpProgressType::ptWizard: {
    // Written this way round, the test also turns away a fraction that is not a number.
    if (!(Fraction > 0)) return;
    const int percent = int(std::nearbyint(Fraction * 100));
    const QString creating = FLang.Constant(QStringLiteral("Creating"));
    const QString page = findChild<QMenu *>(QStringLiteral("mniPage1"))->title().remove(QLatin1Char('&'));
    // Page 3 of 12 with a fraction of 0.25 shows as "Creating : 3 of 12 (25%)..." in English. At 1
    // the other form is used, with the Page menu's title, freed of its access mark, as the word
    // for page.
    SetStatusText(Fraction >= 1
                      ? FormatTemplate(QStringLiteral("%s ") + page + QStringLiteral(" %d / %d (%d%%)..."),
                                       {creating, Current, Total, percent})
                      : FormatTemplate(QStringLiteral("%s : %d of %d (%d%%)..."), {creating, Current, Total, percent}));
    return;
  }
  case TdtpProgressType::ptPrint:
  case TdtpProgressType::ptPrintFile: return;
  }
  FProgress->Progress(text, Fraction, Total, Current);
}

// ---- Project files -------------------------------------------------------------------------

void TfrmMain::AddRecentFile(const QString &FileName) {
  try {
    HistoryFiles.AddFile(FileName);
  } catch (const Exception &e) {
    // The project itself is fine; only the list could not be written.
    SetStatusText(e.Message());
  }
}

void TfrmMain::ShowSettingsTab() {
  pcEdit->setCurrentWidget(tsUser);
  pcUser->setCurrentIndex(0);
}

void TfrmMain::FillPageTabs() { FPages->Refresh(); }

bool TfrmMain::OpenProjectFile(const QString &FileName) {
  // Returns false only when the user declines to open a project that another window holds; nothing
  // has been changed by then.
  if (!ConfirmOpenHeld(FileName)) return false;
  // Held from the start of the load on, so that an instance opening it meanwhile is told; a
  // template is never saved, so nobody holds it.
  if (!OpensUntitled(FileName)) FProjectHold->Hold(FileName);
  FDocument->SetPagesVisible(false);
  {
    // The block ends the wait cursor before the pages are shown again and fade in. A load already
    // under way is not started a second time.
    TWaitCursor cursor;
    if (!FDocument->IsLoading()) FProject->LoadProjectFile(FileName);
    if (FProgress->isVisible()) FProgress->Finish();
  }
  // The hold follows the name the project has after the load, which need not be the one asked for,
  // as with a template.
  FProjectHold->Hold(FProject->FileName);
  UpdateCaption();
  FillPageTabs();
  FDocument->SetPagesVisible(true);
  RefreshCaptionAndState();
  FadeInWidget(FDocument->Control());
  return true;
}

bool TfrmMain::OpensUntitled(const QString &FileName) const {
  // LoadMode stays as the last browser left it, so callers that want a plain open clear it first;
  // otherwise the file would be neither held nor asked about.
  return FProject->LoadMode == QStringLiteral("nowy") || FProject->IsTemplate(FileName);
}

bool TfrmMain::ConfirmOpenHeld(const QString &FileName) {
  if (OpensUntitled(FileName) || !FProjectHold->HeldElsewhere(FileName)) return true;
  QString text = FLang.Constant(QStringLiteral("strProjectHeld"));
  if (text.isEmpty())
    text = QStringLiteral("The project \"%s\" is open in another Orvatia window. Changes saved in one window can "
                          "overwrite those saved in the other. Open it here anyway?");
  // Only Yes goes on; closing the box any other way counts as No.
  return LocalizedMessageDlg(FormatTemplate(text, {QFileInfo(FileName).fileName()}), TMsgDlgType::mtWarning,
                             mbYes | mbNo) == mrYes;
}

bool TfrmMain::SaveProjectFile(const QString &FileName) {
  // The name to hold is read after the save, because saving under a new name changes
  // FProject->FileName; the hold then moves along to the new file.
  const bool saved = FProject->SaveProjectFile(FileName);
  FProjectHold->Hold(FProject->FileName);
  return saved;
}

bool TfrmMain::ConfirmDiscard() {
  if (!FDocument->Modified()) return true;
  switch (AskSaveChanges()) {
  case mrCancel: return false;
  // Yes goes on only if the save succeeded. When it leads to the Save As dialog and the user
  // cancels there, the command that asked stops too, and no work is lost.
  case mrYes: return acFileSaveExecute();
  default: return true;
  }
}

void TfrmMain::HistoryFilesClickHistoryItem(const QString &FileName) {
  // The test for a running load comes first, so no question about saving appears for a click that
  // would have no effect.
  if (FDocument->IsLoading() || !ConfirmDiscard()) return;
  // A plain open: the mode a template or object browser left behind does not apply to it.
  FProject->LoadMode.clear();
  OpenProjectFile(FileName);
}

void TfrmMain::acFileNewExecute() {
  if (!ConfirmDiscard()) return;
  ShowSettingsTab();
  FDocument->RemoveAllPages();
  FDocument->SetPageCount(1);
  FDocument->SetCurrentPageIndex(0);
  if (TdtpPage *page = FDocument->Pages(0))
    page->SetName(FLang.Constant(QStringLiteral("strStrona")) + QStringLiteral(" 1"));
  FillPageTabs();
  StartProjectCalendar();
  // The undo list and the modified mark are cleared after the page and its calendar are made.
  // Earlier, undo could lead back into the old project, and the blank one would ask to be saved.
  FDocument->ClearUndo();
  FDocument->ZoomToFit();
  FProject->FileName.clear();
  // The old file is no longer worked on here, so another window can open it without a warning.
  FProjectHold->Release();
  FDocument->SetModified(false);
  RefreshCaptionAndState();
  FStart->ShowWelcome();
  FadeInWidget(FDocument->Control());
}

void TfrmMain::acFileOpenExecute() {
  if (FDocument->IsLoading() || !ConfirmDiscard()) return;
  // An empty name means that nothing was chosen, and the present document stays as it is.
  const QString name = FStart->BrowseTemplates(this, QStringLiteral("loadnew"));
  if (!name.isEmpty()) OpenProjectFile(name);
}

bool TfrmMain::acFileSaveExecute() {
  const QFileInfo file(FProject->FileName);
  // Asks for a name when the project has none, when its file has vanished, or when its owner has
  // no right to write it, as with a read-only file.
  if (FProject->FileName.isEmpty() || !file.exists() || !(file.permissions() & QFileDevice::WriteOwner))
    return acFileSaveAsExecute();
  return SaveProjectFile(FProject->FileName);
}

bool TfrmMain::acFileSaveAsExecute() {
  QString folder = FFolders.ProjectsFolder, preset;
  // A file that still exists gives the dialog its folder and name; otherwise the dialog starts in
  // the projects folder without a name.
  if (!FProject->FileName.isEmpty() && QFileInfo::exists(FProject->FileName)) {
    folder = QFileInfo(FProject->FileName).absolutePath();
    preset = QFileInfo(FProject->FileName).fileName();
  }
  QString name = FDialogs->ChooseSaveAsName(this, FLang.Constant(QStringLiteral("dlgsaveas")), folder, preset);
  if (name.isEmpty()) return false;
  // album becomes album.ovp, while album.v2 already has an ending and stays. This comes before the
  // check for another window, which has to see the final name.
  if (QFileInfo(name).suffix().isEmpty()) name += QStringLiteral(".ovp");
  if (!ConfirmSaveOverHeld(name)) return false;
  return SaveProjectFile(name);
}

bool TfrmMain::ConfirmSaveOverHeld(const QString &FileName) {
  // Asked for Save As only; a save under the project's own name goes straight to SaveProjectFile.
  if (!FProjectHold->HeldElsewhere(FileName)) return true;
  QString text = FLang.Constant(QStringLiteral("strProjectHeldSave"));
  if (text.isEmpty())
    text = QStringLiteral("The project \"%s\" is open in another Orvatia window. Saving here replaces the file that "
                          "window works on, and its next save replaces yours. Save it here anyway?");
  return LocalizedMessageDlg(FormatTemplate(text, {QFileInfo(FileName).fileName()}), TMsgDlgType::mtWarning,
                             mbYes | mbNo) == mrYes;
}

// Goes through closeEvent, so the command asks about unsaved changes just as the window's close
// button does.
void TfrmMain::acExitExecute() { close(); }

// ---- Closing --------------------------------------------------------------------------------

void TfrmMain::closeEvent(QCloseEvent *Event) {
  // A window whose CloseSequence has already run closes without a second question.
  if (FClosed) return Event->accept();
  QFile::remove(FFolders.SettingsFolder + QStringLiteral("tocmyk.bat"));
  if (!ConfirmDiscard()) return Event->ignore();
  CloseSequence();
  Event->accept();
}

void TfrmMain::CloseSequence() {
  if (FClosed) return;
  // Set first, so that the destructor or a second close does not repeat the steps. The settings
  // are saved while the document still has its values and before FOptions is dropped; from then on
  // SaveSettings does nothing.
  FClosed = true;
  FDocument->ClearSelection();
  SaveSettings();
  FDocument->Clear();
  FProjectHold->Release();
  FOptions.reset();
  FProgress->hide();
}

// ---- First showing ------------------------------------------------------------------------

void TfrmMain::FormShow(const QStringList &Arguments) {
  FProgress->Label()->clear();
  // Three kinds of start. Without arguments the welcome dialog appears; a first argument ending in
  // ovp, in any case of letters, is opened as a project; anything else names a folder, or a file
  // in a folder, for the photos. With /photos/a.jpg, srphoto becomes /photos and spphoto /photos/.
  // Further arguments are not read.
  bool welcome = Arguments.isEmpty(), browsing = false;
  if (!Arguments.isEmpty()) {
    const QString first = Arguments.first();
    if (QFileInfo(first).suffix().compare(QStringLiteral("ovp"), Qt::CaseInsensitive) == 0) {
      FLibrary->LoadFolders();
      FLibrary->Browser().TabChange();
      FProject->LoadMode.clear();
      // An opened project ends the start here: the paper format below is for a blank document and
      // must not be applied to it.
      if (OpenProjectFile(first)) return;
      // Left unopened (another window holds it): the start goes on as one without a project.
      welcome = browsing = true;
    } else {
      // The Photos tab counts as the active browser tab until the browser exists.
      const QFileInfo info(first);
      const QString folder = info.isDir() ? info.absoluteFilePath() : info.absolutePath();
      Settings.srphoto = folder;
      Settings.spphoto = IncludeTrailingPathDelimiter(folder);
    }
  }
  ApplyPaperFormat(true);
  // When a project was refused, the folders have been loaded above and are not loaded twice. In
  // the other cases this comes after the photo folder was set, so the browser starts with it.
  if (!browsing) {
    FLibrary->LoadFolders();
    FLibrary->Browser().TabChange();
  }
  // Applying the paper format can change the blank document, which should still count as
  // untouched.
  FDocument->SetModified(false);
  RefreshCaptionAndState();
  FDocument->ZoomToFit();
  if (welcome) FStart->ShowWelcome();
}

void TfrmMain::keyPressEvent(QKeyEvent *Event) {
  // Escape is used up only if it stopped a running scan; otherwise it goes on to the base class
  // like any other key.
  if (Event->key() == Qt::Key_Escape && FLibrary && FLibrary->StopScan()) {
    Event->accept();
    return;
  }
  QMainWindow::keyPressEvent(Event);
}
