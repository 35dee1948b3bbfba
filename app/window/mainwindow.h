#pragma once
// TfrmMain: the main window. It owns the document and its view with rulers, the edit panel
// (pcEdit with the tabs Shape, Effect, Layers, Page and Settings), the browser host Panel3, the
// status bar sbMain, the settings and their manager, the recent files, the languages and
// skins, the progress window and the project files, and it implements what the document asks
// of the shell. Commands are QActions registered by objectName (Action); menus are the QMenus
// mniFile1, mniEdit1, mniView1, mniInsert1, mniPage1 and mniHelp1.

#include "app/window/actionregistry.h"
#include "app/program/historyfiles.h"
#include "app/window/dialogs.h"
#include "app/program/folders.h"
#include "app/program/settings.h"
#include "app/program/projectfiles.h"
#include "calendar/calendarhost.h"
#include "output/splash.h"
#include "engine/document/docservices.h"
#include "engine/shapes/shapedocument.h"
#include "platform/lang/langmanager.h"
#include "platform/ui/skins.h"

#include <QElapsedTimer>
#include <QTimer>
#include <QHash>
#include <QLocale>
#include <QMainWindow>
#include <QStringList>
#include <memory>

class QAction;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QLockFile;
class QTranslator;
class QMenu;
class QPushButton;
class QRadioButton;
class QSlider;
class QTabBar;
class QTabWidget;
class TdtpDocument;
class TExceptionHandler;
class TfrmProgress;
class TMainOutput;
class TMainCalendar;
class TMainEditing;
class TMainDrops;
class TMainLayers;
class TMainLayout;
class TMainPages;
class TMainPanels;
class TMainPictures;
class TMainLibrary;
class TMainStart;
class TdtpShape;
class TOptionsManager;
class TProjectHold;
class TsColorSelectEx;

class TfrmMain : public QMainWindow,
                 public TdtpShellServices,
                 public TdtpMessageService,
                 public TProjectFilesHost,
                 public TCalendarHost {
public:
  // Dialogs nil uses the real ones. Creating the window is FormCreate: folders, the single
  // instance lock, languages, skins, the document and the settings.
  explicit TfrmMain(const TProgramFolders &Folders, std::unique_ptr<TMainDialogs> Dialogs = nullptr);
  ~TfrmMain() override;

  // The first showing with the program's arguments (without the program name): a project
  // file argument opens it, another argument gives the photo browser its folder.
  void FormShow(const QStringList &Arguments);

  TdtpDocument &Document() { return *FDocument; }
  TProjectFiles &Project() { return *FProject; }
  TProgramSettings Settings;
  const TProgramFolders &Folders() const { return FFolders; }
  THistoryFiles HistoryFiles;
  TLangManager &Lang() { return FLang; }
  TSkinManager &Skins() { return FSkins; }
  TfrmProgress *Progress() const { return FProgress.get(); }
  TExceptionHandler &ExceptionHandler1() { return *FExceptionHandler; }
  // Nil when no action of that objectName exists.
  QAction *Action(const QString &Name) const { return FActions.Find(Name); }
  TActionRegistry &Actions() { return FActions; }
  QTabWidget *EditPages() const { return pcEdit; }
  TMainEditing &Editing() { return *FEditing; }
  TMainLibrary &Library() { return *FLibrary; }
  // The page list, the page tabs and the page commands; nil while the window is being made.
  TMainPages *Pages() const { return FPages.get(); }
  // The Layers tab; nil while the window is being made.
  TMainLayers *Layers() const { return FLayers.get(); }
  // The drops onto the document view and the window; nil while the window is being made.
  TMainDrops *Drops() const { return FDrops.get(); }
  TMainPictures &Pictures() { return *FPictures; }
  // The welcome dialog, the version check and the template browser.
  TMainStart &Start() { return *FStart; }
  TMainDialogs &Dialogs() { return *FDialogs; }
  // Set while the edit panel refills its controls: their handlers write nothing back.
  bool &SuppressControlEvents() { return FSuppressControlEvents; }
  // A status bar panel's text (0 pointer position, 1 status texts, 2 file name).
  void SetStatusPanel(int Panel, const QString &Text);

  // Program-wide state.
  bool AskBeforeReplace = true;
  bool SecondInstance = false;
  QLocale UIFormatSettings;
  QString LastPhotoFolder;
  float DisplayUnitFactor = 1;
  int DisplayUnitDecimals = 2;
  float DisplayUnitStep = 1;
  // The picture folders, named by their settings.
  QString PhotoFolder() const { return Settings.spphoto; }
  QString ClipartFolder() const override { return Settings.spclip; }
  QString FramesFolder() const { return Settings.spframe; }
  QString BackgroundsFolder() const { return Settings.spback; }
  int PictureQualityDivisor() const { return Settings.ResampleDivisor(); }
  int ResampleDivisor() const { return Settings.ResampleDivisor(); }

  // Settings (the options manager and "Orvatia.ini").
  void LoadSettings();
  void GatherSettings() override;
  // False (after saying so) when the file could not be written.
  bool SaveSettings();
  void ApplySettingsToDocument() override;

  // Project files.
  // False, with nothing changed, when another instance holds the project and the user chose not
  // to open it.
  bool OpenProjectFile(const QString &FileName);
  bool SaveProjectFile(const QString &FileName);
  int AskSaveChanges() { return FProject->AskSaveChanges(); }
  void HistoryFilesClickHistoryItem(const QString &FileName);

  // File commands; the save commands answer whether the project was written.
  void acFileNewExecute();
  void acFileOpenExecute();
  bool acFileSaveExecute();
  bool acFileSaveAsExecute();
  void acExitExecute();

  // Caption, status bar and timing.
  void UpdateCaption();
  void UpdateActionStates();
  // The browser's usage counts as the document now has them.
  void UpdateUsageCounts();
  void RefreshCaptionAndState() override;
  void SetStatusText(const QString &Text) override;
  QString StatusText(int Panel) const;
  void StartTiming() override;
  void ShowElapsedTime() override;

  // The document's OnProgress.
  void DocumentProgress(TdtpProgressType Kind, float Fraction, int Total, int Current) override;

  // The multilingual message box in the language of the constant "warning".
  int LocalizedMessageDlg(const QString &Text, TMsgDlgType Type, TMsgDlgButtons Buttons);
  // The message box row of the language file's "warning" constant (0 when not a number).
  int WarningLanguageIndex() const;

  // The display units: 0 centimetres, 1 millimetres, 2 inches.
  void SetDisplayUnits(int RulerUnits);
  // Language by its index in cbLanguage.
  void ChangeLanguage(int BoxIndex);
  // The help command's caption rule for a language ID: hidden for 1045, the Info menu's
  // caption for 1048, else that caption with " (english)".
  void UpdateHelpCommand();

  // What the splash and the about box show from the language and the skin.
  TSplashInfo SplashInfo();

  // Calendar data: the events and paper databases, the calendar dialogs, the paper formats.
  TMainCalendar &Calendar() { return *FCalendar; }
  // The project-settings command: the calendar settings dialog, then the fill on Apply.
  void ShowCalendarSettings();
  // The document's OnShapeInsertClosed, also called for shapes the shell inserts itself.
  void DocumentShapeInsertClosed(TdtpShape *Shape);
  // The paper format of the "Project settings" page applied to the document.
  bool ApplyPaperFormat(bool KeepShapes);
  void UpdatePaperSizeLabels();

  // TdtpShellServices
  void SetScreenCursor(int Cursor) override;
  void ProcessMessages() override;
  // TdtpMessageService
  int MessageDlg(const QString &Text, TdtpMessageType Type, uint8_t Buttons, int HelpContext,
                 int LanguageIndex) override;

protected:
  void closeEvent(QCloseEvent *Event) override;
  // FormKeyPress: Esc stops a running scan or search of the image browser.
  void keyPressEvent(QKeyEvent *Event) override;

private:
  TProgramFolders FFolders;
  std::unique_ptr<TMainDialogs> FDialogs;
  std::unique_ptr<TExceptionHandler> FExceptionHandler;
  std::unique_ptr<QLockFile> FInstanceLock;
  std::unique_ptr<TProjectHold> FProjectHold;
  TLangManager FLang;
  // Translates each window of the program as it shows (the dialogs' own English texts).
  std::unique_ptr<QObject> FWindowTranslator;
  // Gives tr() the texts of the current language.
  std::unique_ptr<QTranslator> FTextTranslator;
  // Qt's own texts (file, print and colour dialogs) in the current language; nil for English
  // and for a language Qt has no translation of.
  std::unique_ptr<QTranslator> FQtTranslator;
  TSkinManager FSkins;
  std::unique_ptr<TdtpDocument> FDocument;
  std::unique_ptr<TOptionsManager> FOptions;
  std::unique_ptr<TProjectFiles> FProject;
  std::unique_ptr<TfrmProgress> FProgress;
  TActionRegistry FActions;
  // The property panels' services; they outlive the panel host in FEditing.
  std::unique_ptr<TMainPanels> FPanels;
  std::unique_ptr<TMainEditing> FEditing;
  std::unique_ptr<TMainPages> FPages;
  std::unique_ptr<TMainLayers> FLayers;
  std::unique_ptr<TMainDrops> FDrops;
  // Picture commands and the Effects menu.
  std::unique_ptr<TMainPictures> FPictures;
  std::unique_ptr<TMainLibrary> FLibrary;
  std::unique_ptr<TMainCalendar> FCalendar;
  // Printing and the exports.
  std::unique_ptr<TMainOutput> FOutput;
  std::unique_ptr<TMainStart> FStart;
  // The size rules of the insert column, the narrow-window buttons and the browser panel;
  // goes first.
  std::unique_ptr<TMainLayout> FLayout;
  QElapsedTimer FStartTime;
  bool FSuppressControlEvents = false;
  bool FClosing = false;
  bool FClosed = false;
  int FScreenCursor = 0;

  // Widgets (owned by their Qt parents).
  QTabWidget *pcEdit = nullptr;
  QTabWidget *pcUser = nullptr;
  QWidget *tsUser = nullptr;
  QWidget *tsProjectSettings = nullptr;
  QTabBar *sTabPages1 = nullptr;
  QLabel *FStatusPanels[3] = {};
  // The pointer position shown at most every PositionInterval ms; the latest stands in
  // FPosition until the timer shows it.
  static constexpr int PositionInterval = 40;
  QTimer FPositionTimer;
  QString FPosition;
  QLabel *sLabel5 = nullptr;
  QComboBox *cbLanguage = nullptr;
  QComboBox *swgl = nullptr;
  QSlider *sTrackBar1 = nullptr;
  QSlider *sTrackBar2 = nullptr;
  QSlider *stbthumb1 = nullptr;
  QComboBox *cbbResampleMethod = nullptr;
  QLineEdit *edRenderDPI = nullptr;
  TsColorSelectEx *cpbDefaultGridCol = nullptr;
  QDoubleSpinBox *edDefaultGridSize = nullptr;
  QRadioButton *FMultiSelect[2] = {};
  QRadioButton *FPerformance[2] = {};
  QRadioButton *sRadioButton1 = nullptr; // inch
  QRadioButton *sRadioButton2 = nullptr; // mm
  QRadioButton *sRadioButton3 = nullptr; // cm
  QCheckBox *storage1 = nullptr;
  QCheckBox *soldmode1 = nullptr;
  QCheckBox *FShowGridBox = nullptr;

  QAction *AddAction(const QString &Name, const QString &Caption, const QKeySequence &Shortcut = {});
  void CreateActions();
  void CreateMenus();
  void CreateLayout();
  QWidget *CreateSettingsPage();
  void ConnectDocument();
  void CheckSingleInstance();
  void ApplyLanguage();
  // Loads Qt's translation of its own texts for the current language.
  void LoadQtTranslation();
  void FillPageTabs();
  void ShowSettingsTab();
  void UpdateSettingsControls();
  // The close sequence once the user agreed to close.
  void CloseSequence();
  // The save question before the project is replaced; false when the user cancels or a Yes
  // could not save.
  bool ConfirmDiscard();
  // The question before a project that another running instance holds is opened: true when it
  // is not held, when it opens as a new unnamed project, or when the user answers Yes.
  bool ConfirmOpenHeld(const QString &FileName);
  // Whether opening FileName begins an unnamed project (a template).
  bool OpensUntitled(const QString &FileName) const;
  // Asked before a Save As onto a project another instance holds: true to save.
  bool ConfirmSaveOverHeld(const QString &FileName);
  void RemoveStaleSaveTemporaries();
  void ApplyRenderDpiText();

public:
  // TProjectFilesHost
  int ProjectMessage(const QString &Text, TMsgDlgType Type, TMsgDlgButtons Buttons) override;
  QString Constant(const QString &Name) override { return FLang.Constant(Name); }
  void AddRecentFile(const QString &FileName) override;
  void ShowProjectSettings() override { ShowSettingsTab(); }
  void AfterProjectLoaded() override;
  void AfterProjectReset() override;
  void StartProjectCalendar() override;
  TfrmProgress *ProgressWindow() override { return FProgress.get(); }
  QWidget *BlockedWindow() override { return this; }
  void StorePaperNames() override;

  // TCalendarHost (ProcessMessages, SetStatusText, DocumentProgress and ClipartFolder above)
  int LocalizedMessageDlg(const QString &Text, TdtpMessageType Type, uint8_t Buttons) override;
  void ShowMessage(const QString &Text) override;
  QString Translate(const QString &Constant) override;
  QString EventsFolder() override { return FFolders.EventsFolder; }
  QStringList UiLanguages() override;
  QLocale UiLanguageLocale(int Index) override;
  bool StorageExternal() override { return Settings.Storage; }
  QString SaveCommandCaption() override;
  void SelectFirstPageTab() override;
  void ShowPaperFormats() override;
  QString OpenPictureFile(QWidget *Parent, const QString &StartFolder) override;
  QString OpenFileName(QWidget *Parent, const QString &Title, const QString &StartFolder,
                       const QString &Filter) override;
  QString SaveFileName(QWidget *Parent, const QString &Title, const QString &StartFolder, const QString &Filter,
                       const QString &DefaultSuffix) override;

private:
  // The calendar data at start-up: the databases, the dialogs, the paper formats on the
  // "Project settings" page, the month grid's editor.
  void CreateCalendar();
};
