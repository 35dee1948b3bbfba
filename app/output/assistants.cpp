/*
 * Answers what the welcome window, the project wizard and the template browser ask of the main
 * program, mostly by passing the request to the main window's settings, folders, dialogs and
 * translations. The welcome, wizard and update windows are made once and reused, so they are
 * translated again just before they are shown; a template browser is made anew for each call.
 * Language and skin choices are not stored here but read from and set in the main window's combo
 * boxes. FTemplates carries the browser's choice back to the caller, and the last skin colours are
 * kept for later queries.
 */
#include "app/output/assistants.h"

#include "app/editing/insertcommands.h"
#include "app/window/dialogs.h"
#include "app/library/imagelibrary.h"
#include "app/window/mainwindow.h"
#include "app/program/progresswindow.h"
#include "app/window/skinhelpers.h"
#include "engine/document/document.h"
#include "library/indexcontent.h"
#include "library/openimagedialog.h"
#include "output/splash.h"
#include "output/updatedialog.h"
#include "output/versioncheck.h"
#include "platform/lang/langmanager.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDesktopServices>
#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QUrl>

namespace {

// Null when the main window has no such box, so callers check the result.
QComboBox *Box(TfrmMain &Main, const char *Name) { return Main.findChild<QComboBox *>(QString::fromLatin1(Name)); }

// The null test sits in the loop condition, so a missing box gives an empty list.
QStringList Items(QComboBox *Box) {
  QStringList items;
  for (int i = 0; Box && i < Box->count(); ++i) items << Box->itemText(i);
  return items;
}

// Empty text does nothing. StrictMode makes QUrl reject malformed text instead of repairing it.
void OpenSafeUrl(const QString &Url) {
  if (!Url.isEmpty()) QDesktopServices::openUrl(QUrl(Url, QUrl::StrictMode));
}

} // namespace

TMainStart::TMainStart(TfrmMain &Main) : FMain(Main), FCheck(std::make_unique<TVersionCheck>()) {
  // Both are windows of their own: disabling the main window leaves them working.
  FUpdate = std::make_unique<TfrmUpdate>();
  FUpdate->GetAutoUpdate = [this] { return AutoUpdate(); };
  FUpdate->SetAutoUpdate = [this](bool On) { SetAutoUpdate(On); };
  // The action is looked up at each call because CreateCommands adds it separately; without it the
  // caption is empty. The ampersand marking the shortcut key is dropped, so "Check for &updates"
  // reads "Check for updates".
  FUpdate->CaptionText = [this] {
    const QAction *check = FMain.findChild<QAction *>(QStringLiteral("mniCheckUpdate"));
    return check ? check->text().remove(QLatin1Char('&')) : QString();
  };
  FWelcome = std::make_unique<TfrmWelcome>(*this, *FCheck);
  FCreator = std::make_unique<TfrmCreator>(*this);
  CopyShippedTemplates();
}

TMainStart::~TMainStart() = default;

void TMainStart::CreateCommands() {
  auto *info = FMain.findChild<QMenu *>(QStringLiteral("mniHelp1"));
  if (!info) return;
  QAction *check = info->addAction(QStringLiteral("Check for updates"));
  check->setObjectName(QStringLiteral("mniCheckUpdate"));
  QObject::connect(check, &QAction::triggered, &FMain, [this] { mniCheckUpdateClick(); });
}

void TMainStart::ShowWelcome() {
  FMain.Lang().TranslateForm(FWelcome.get());
  FMain.Dialogs().ShowWelcome(*FWelcome);
}

void TMainStart::mniCheckUpdateClick() { OpenDownloadPage(); }

QStringList TMainStart::RecentProjects() {
  FMain.HistoryFiles.RebuildMenu();
  return FMain.HistoryFiles.Files();
}

// Index counts the history's menu items. With three items, -1 and 3 are ignored, and 0 to 2 act as
// a click on that item would.
void TMainStart::OpenRecent(int Index) {
  const QList<QAction *> items = FMain.HistoryFiles.Items();
  if (Index >= 0 && Index < items.size()) items[Index]->trigger();
}

void TMainStart::OpenProject() { FMain.acFileOpenExecute(); }

void TMainStart::BackToEditor() { FMain.ShowCalendarSettings(); }

void TMainStart::ShowWizard() {
  FMain.Lang().TranslateForm(FCreator.get());
  FMain.Dialogs().RunModal(*FCreator);
}

QStringList TMainStart::LanguageNames() { return Items(Box(FMain, "cbLanguage")); }

int TMainStart::LanguageIndex() {
  QComboBox *box = Box(FMain, "cbLanguage");
  return box ? box->currentIndex() : -1;
}

// Slots connected directly to the box's change signal run inside setCurrentIndex, so the welcome
// window is translated after them. An index equal to the current one raises no change signal, but
// the translation still runs.
void TMainStart::ChangeLanguage(int Index) {
  if (QComboBox *box = Box(FMain, "cbLanguage")) box->setCurrentIndex(Index);
  FMain.Lang().TranslateForm(FWelcome.get());
}

QStringList TMainStart::SkinNames() { return Items(Box(FMain, "swgl")); }

int TMainStart::SkinIndex() {
  QComboBox *box = Box(FMain, "swgl");
  return box ? box->currentIndex() : -1;
}

void TMainStart::ChangeSkin(int Index) {
  if (QComboBox *box = Box(FMain, "swgl")) box->setCurrentIndex(Index);
}

QString TMainStart::Translate(const QString &Constant) { return FMain.Lang().Constant(Constant); }

QString TMainStart::ActionHint(const QString &Action) {
  const QAction *action = FMain.Action(Action);
  return action ? action->toolTip().remove(QLatin1Char('&')) : QString();
}

// The colon is added only to a label that was found, so a missing one gives empty text and not a
// lone colon.
QString TMainStart::LabelText(const QString &Name) {
  const QLabel *label = FMain.findChild<QLabel *>(Name);
  return label ? label->text() + QLatin1Char(':') : QString();
}

bool TMainStart::AutoUpdate() { return FMain.Settings.AutoUpdate; }
void TMainStart::SetAutoUpdate(bool On) { FMain.Settings.AutoUpdate = On; }
QString TMainStart::UpdateServer() { return FMain.Settings.UpdateServer; }

int TMainStart::ShowUpdateDialog() {
  FMain.Lang().TranslateForm(FUpdate.get());
  return FUpdate->exec();
}

void TMainStart::OpenDownloadPage() { OpenSafeUrl(TfrmSplash::DownloadUrl(FMain.SplashInfo())); }

void TMainStart::OpenConstantUrl(const QString &Constant) {
  OpenSafeUrl(TfrmSplash::SafeUrl(FMain.Lang().Constant(Constant)));
}

QString TMainStart::NoImageFile() {
  return FMain.Folders().NoImageFile();
}

// The colours are stored first, for SkinBackgroundColor and SkinTextColor. The leading :: picks
// the free function; without it the name would mean this method.
void TMainStart::ApplySkinColors(const QColor &Background, const QColor &Text) {
  FSkinBackground = Background;
  FSkinText = Text;
  ::ApplySkinColors(FMain, Background, Text);
}

// The effect tiles take the look of what lies behind them again.
void TMainStart::ApplySkinBackground() {
  // The :: is needed here too, as the method's own name hides the free function.
  if (auto *tiles = FMain.findChild<QAbstractItemView *>(QStringLiteral("ImageEnMView2"))) ::ApplySkinBackground(*tiles);
}

void TMainStart::SetMainWindowEnabled(bool On) { FMain.setEnabled(On); }

// The dialog's modal result is not used: the choice is read back from FTemplates, which the
// browser was given. LoadMode is set before the browser opens and stays set afterwards, also when
// nothing was chosen. A null Parent means the main window.
QString TMainStart::BrowseTemplates(QWidget *Parent, const QString &Mode) {
  FMain.Project().LoadMode = Mode;
  TfrmTemplates browser(*this, FTemplates, Mode, Parent ? Parent : &FMain);
  FMain.Lang().TranslateForm(&browser);
  FMain.Dialogs().RunModal(browser);
  return TfrmTemplates::Result(FTemplates, Mode);
}

// Runs at each construction and copies only files whose names are not there yet, so a template the
// user changed is kept and a deleted one comes back at the next start. The folder texts are joined
// without a separator and must end in one.
void TMainStart::CopyShippedTemplates() {
  const QString from = FMain.Folders().ProgramFolder + QStringLiteral("templates/");
  const QString to = FMain.Folders().ProjectsFolder + QStringLiteral("Templates/");
  const QStringList files = QDir(from).entryList({QStringLiteral("*.ovp")}, QDir::Files);
  if (files.isEmpty() || !QDir().mkpath(to)) return;
  for (const QString &file : files)
    if (!QFileInfo::exists(to + file)) QFile::copy(from + file, to + file);
}

QString TMainStart::ProgramFolder() { return FMain.Folders().ProgramFolder; }
QString TMainStart::ProjectsFolder() { return FMain.Folders().ProjectsFolder; }
QString TMainStart::TemplatesCaption() {
  const QString caption = FMain.Lang().Constant(QStringLiteral("strTemplates"));
  return caption.isEmpty() ? QStringLiteral("Templates") : caption;
}

int TMainStart::MessageDlg(const QString &Text, TMsgDlgType Type, TMsgDlgButtons Buttons) {
  return FMain.LocalizedMessageDlg(Text, Type, Buttons);
}

QString TMainStart::ChooseProjectFile(QWidget *Parent, const QString &Folder) {
  return FMain.Dialogs().OpenFileName(Parent, QString(), Folder, QStringLiteral("Orvatia (*.ovp)"));
}

// An invalid colour, which is what a default QColor is, means no skin colour is known; the
// application palette then stands in.
QColor TMainStart::SkinBackgroundColor() {
  return FSkinBackground.isValid() ? FSkinBackground : QApplication::palette().color(QPalette::Window);
}

QColor TMainStart::SkinTextColor() {
  return FSkinText.isValid() ? FSkinText : QApplication::palette().color(QPalette::WindowText);
}

QString TMainStart::TemplatesUrl() { return FMain.Lang().Constant(QStringLiteral("template")); }

void TMainStart::OpenUrl(const QString &Url) { OpenSafeUrl(TfrmTemplates::TemplatesLink(Url)); }

// The wizard is the parent here, so the browser opens over it and not over the main window.
QString TMainStart::BrowseTemplates(const QString &Mode) { return BrowseTemplates(FCreator.get(), Mode); }

void TMainStart::ReadProject(TdtpDocument &Document, const QString &File) {
  TsdStorage storage;
  TProjectFiles::ReadProject(Document, storage, File);
}

// Cancelling gives an empty list. When the dialog fills no Files list, its single FileName becomes
// a list of one. The message language falls to 0 if the constant is missing or not a number.
QStringList TMainStart::ChoosePhotos(const QString &Folder) {
  TOpenImageEnDialog dialog(FCreator.get());
  dialog.MultiSelect = true;
  dialog.MsgLanguage = FMain.Lang().Constant(QStringLiteral("effectsdialog")).toInt();
  dialog.SetInitialDir(Folder);
  if (!dialog.Execute()) return {};
  return dialog.Files.isEmpty() ? QStringList{dialog.FileName} : dialog.Files;
}

// Borrows the library's folder dialog with no heading and no recent folders; cancelling returns an
// empty text.
QString TMainStart::ChooseFolder(const QString &Caption, const QString &Folder) {
  return FMain.Library().ChooseFolder(Caption, QString(), {}, Folder);
}

// Full paths in name order, without looking into subfolders. A folder that does not exist gives an
// empty list, which BackgroundsFolder relies on.
QStringList TMainStart::FolderPictures(const QString &Folder) {
  QStringList pictures;
  const QDir dir(Folder);
  for (const QString &name : dir.entryList(QDir::Files, QDir::Name))
    if (IsPictureFile(name)) pictures << dir.filePath(name);
  return pictures;
}

QString TMainStart::PhotoFolder() { return FMain.PhotoFolder(); }

// The user's folder counts only if it directly holds at least one picture; unset, missing or
// without pictures, it gives way to the program's own folder.
QString TMainStart::BackgroundsFolder() {
  const QString own = FMain.BackgroundsFolder();
  return !own.isEmpty() && !FolderPictures(own).isEmpty() ? own : FMain.Folders().BackgroundsFolder;
}

void TMainStart::OpenTemplate(const QString &File) {
  FMain.Project().LoadMode = QStringLiteral("nowy");
  FMain.OpenProjectFile(File);
}

TdtpDocument &TMainStart::MainDocument() { return FMain.Document(); }
bool TMainStart::StorageExternal() { return FMain.Settings.Storage; }
int TMainStart::ResampleDivisor() { return FMain.ResampleDivisor(); }

void TMainStart::PlaceBackground(TdtpDocument &Document, const QString &File, float Dpi) {
  PlacePictureBackground(Document, File, Dpi);
}

// A negative Maximum becomes 0, and a range of 0 to 0 makes Qt draw a busy indicator instead of a
// percentage. The repaint draws the window at once, since a caller busy with its work may not
// return to the event loop for a while.
void TMainStart::ShowProgress(const QString &Text, int Maximum) {
  TfrmProgress *progress = FMain.Progress();
  progress->Label()->setText(Text);
  progress->Gauge()->setRange(0, std::max(Maximum, 0));
  progress->Gauge()->setValue(0);
  progress->show();
  progress->repaint();
}

void TMainStart::SetProgress(int Position) { FMain.Progress()->Gauge()->setValue(Position); }

void TMainStart::HideProgress() {
  if (FMain.Progress()->isVisible()) FMain.Progress()->hide();
}

void TMainStart::ShowInformation(const QString &Text) {
  FMain.LocalizedMessageDlg(Text, TMsgDlgType::mtInformation, mbOK);
}
