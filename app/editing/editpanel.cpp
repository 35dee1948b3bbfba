// The main window's services for the property panels.

#include "app/editing/editpanel.h"

#include "app/output/assistants.h"

#include "app/editing/effecttab.h"
#include "app/editing/editing.h"
#include "app/library/imagelibrary.h"
#include "app/window/mainwindow.h"
#include "effects/gradbuilder.h"
#include "effects/gradienteffect.h"
#include "effects/coloradjustdialog.h"
#include "effects/retouchwindow.h"
#include "library/imagebrowser.h"
#include "panels/pictureediting.h"
#include "engine/photos/cropservices.h"
#include "panels/standardpanels.h"

#include <QAction>
#include <QMenu>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>

#include <algorithm>

namespace {

// Property panels reach the main window through TMainPanels, which passes itself to the panel
// registration when it is built. Most calls forward to the window: captions come from its actions,
// menus and tabs, texts from its language object, folders from its settings. The program, settings
// and remembered folders pass through one helper, so a non-empty path ends in a slash and an empty
// one stays empty instead of turning into the root "/". FDialogs is shared by form translation,
// the gradient editor and the retouch window.
QString WithSlash(QString Folder) {
  if (!Folder.isEmpty() && !Folder.endsWith(QLatin1Char('/'))) Folder += QLatin1Char('/');
  return Folder;
}

} // namespace

// Registration runs in the body, after FMain and FDialogs are initialised, because it receives
// this object as the panels' service.
TMainPanels::TMainPanels(TfrmMain &Main, TPanelFactory &Factory) : FMain(Main), FDialogs(Main) {
  RegisterStandardPanels(Factory, *this);
}

// An action wins over a menu of the same name. A name that matches neither gives an empty string.
QString TMainPanels::ActionCaption(const QString &Name) {
  if (QAction *a = FMain.Action(Name)) return a->text();
  // The menus of the menu bar ("mniEdit1") by their titles.
  if (auto *m = FMain.findChild<QMenu *>(Name)) return m->title();
  return QString();
}

QString TMainPanels::TabCaption(const QString &Name) {
  QTabWidget *tabs = FMain.EditPages();
  // The null test sits in the loop condition, so without a tab widget the result is simply empty.
  // Tabs are matched by object name, which does not change with the caption's language.
  for (int i = 0; tabs && i < tabs->count(); ++i)
    if (tabs->widget(i)->objectName() == Name) return tabs->tabText(i);
  return QString();
}

QString TMainPanels::TranslatedConstant(const QString &Name) { return FMain.Lang().Constant(Name); }
QString TMainPanels::TranslatedText(const QString &English) { return FMain.Lang().Text(English); }

void TMainPanels::TranslatePanel(QWidget *Panel, const QString &Section) { FDialogs.TranslateForm(Panel, Section); }

namespace {

// The folder setting of that key; nil for another key.
QString *FolderField(TProgramSettings &s, const QString &Key) {
  // The table holds pointers into the settings, so one lookup serves both reading and writing. A
  // new key needs a row here, otherwise it reads as empty and writes to it are dropped.
  const std::pair<const char *, QString *> folders[] = {
      {"srphoto", &s.srphoto}, {"spphoto", &s.spphoto}, {"srframe", &s.srframe}, {"spframe", &s.spframe},
      {"srback", &s.srback},   {"spback", &s.spback},   {"srmask", &s.srmask},   {"spmask", &s.spmask},
      {"srclip", &s.srclip},   {"spclip", &s.spclip}};
  for (const auto &[name, value] : folders)
    if (Key == QLatin1String(name)) return value;
  return nullptr;
}

} // namespace

QString TMainPanels::FolderSetting(const QString &Key) {
  const QString *value = FolderField(FMain.Settings, Key);
  return value ? WithSlash(*value) : QString();
}

void TMainPanels::SetFolderSetting(const QString &Key, const QString &Folder) {
  if (QString *value = FolderField(FMain.Settings, Key)) *value = WithSlash(Folder);
}

// Step 0 or below hides the bar; a step of 7 is clamped to 5 and shows it full. The repaint draws
// at once instead of waiting for the event loop, which a long picture operation may hold up.
void TMainPanels::PictureProgress(int Step) {
  auto *bar = FMain.Library().Browser().findChild<QProgressBar *>(QStringLiteral("spgbimage1"));
  if (!bar) return;
  bar->setMaximum(5);
  bar->setValue(std::clamp(Step, 0, 5));
  bar->setVisible(Step > 0);
  if (Step > 0) bar->repaint();
}

QString TMainPanels::ProgramFolder() { return WithSlash(FMain.Folders().ProgramFolder); }
QString TMainPanels::SettingsFolder() { return WithSlash(FMain.Folders().SettingsFolder); }

TDisplayUnit TMainPanels::DisplayUnit() {
  return {FMain.DisplayUnitFactor, FMain.DisplayUnitDecimals, FMain.DisplayUnitStep};
}

QColor TMainPanels::SkinBackgroundColor() { return FMain.Skins().BackgroundColor(); }

QLocale TMainPanels::UIFormatSettings() { return FMain.UIFormatSettings; }

TdtpMessageService &TMainPanels::Messages() { return FMain; }

// Kind arrives as a plain int and is cast unchecked, so it must be a TdtpProgressType value.
void TMainPanels::Progress(int Kind, float Fraction, int Step) {
  FMain.DocumentProgress(TdtpProgressType(Kind), Fraction, 10, Step);
}

QString TMainPanels::OpenPicture(QWidget *, const QString &Folder) {
  std::unique_ptr<TdtpPictureOpenDialog> dialog = FMain.Editing().CreatePictureOpenDialog();
  // No folder remembered yet (or one that is gone): the user's pictures, as the photo browser
  // shows them, never the folder the program happened to start in.
  dialog->SetInitialDir(!Folder.isEmpty() && QFileInfo(Folder).isDir() ? Folder
                                                                        : FMain.Library().Browser().DefaultRoot(btPhotos));
  // Cancelling returns an empty string, which the caller must take as no choice.
  return dialog->Execute() ? dialog->GetFileName() : QString();
}

QString TMainPanels::SaveFile(QWidget *Parent, const QString &Folder, const QString &Extension,
                              const QString &Filter) {
  QFileDialog dialog(Parent ? Parent : &FMain, QString(), Folder, Filter);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  // Qt appends this suffix to a name typed without one; ".png" is passed as "png".
  dialog.setDefaultSuffix(Extension.startsWith(QLatin1Char('.')) ? Extension.mid(1) : Extension);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
  return dialog.selectedFiles().constFirst();
}

bool TMainPanels::EditGradient(QWidget *Parent, TdtpEffect &GradientEffect) {
  // An effect that is not a gradient returns false before any dialog opens.
  auto *gradient = dynamic_cast<TdtpGradientEffect *>(&GradientEffect);
  if (!gradient) return false;
  return EditGradientStops(gradient->ColorStops(), gradient->AlphaStops(), &FDialogs, Parent ? Parent : &FMain);
}

QString TMainPanels::BrowseTemplates(QWidget *Parent, const QString &Mode) {
  return FMain.Start().BrowseTemplates(Parent, Mode);
}

void TMainPanels::CloseAdvancedView() {
  TEffectTab &tab = FMain.Editing().EffectTab();
  tab.sComboEF1Change();
  tab.sAdvanced1->click();
}

namespace {

// The picture panel's dialogs: the colour-adjust dialog and the retouch window.
class TMainPictureEditing : public TPictureEditing {
public:
  // The retouch window's colours, brush files and messages go through Host.
  explicit TMainPictureEditing(TEffectDialogHost &Host) : FHost(Host) {}
  // Params works both ways: non-empty, it restores the earlier adjustments; on acceptance it
  // receives the new ones. Cancelling leaves Operations and Params untouched.
  bool AdjustColors(QWidget *Parent, const TBitmap32 &Picture, QString &Operations, QByteArray &Params) override {
    TColorAdjustDialog Dialog(Picture, Parent);
    if (!Params.isEmpty()) Dialog.RestoreParams(Params);
    if (Dialog.exec() != QDialog::Accepted) return false;
    Operations = Dialog.Operations();
    Params = Dialog.SaveParams();
    return true;
  }
  bool Retouch(QWidget *Parent, const TBitmap32 &Picture, TRetouchStartTool Tool, TBitmap32 &Result) override {
    // The window works on this copy, so Result is overwritten even when the call returns false.
    Result = Picture;
    return RetouchPicture(Result, Tool, &FHost, Parent);
  }

private:
  // Held by reference, so the host must outlive this object.
  TEffectDialogHost &FHost;
};

} // namespace

TMainPanels::~TMainPanels() = default;

// Created on the first request and reused afterwards. TMainPanels keeps ownership, so callers must
// not delete the pointer or use it after the panels object is gone.
TPictureEditing *TMainPanels::PictureEditing() {
  if (!FPictureEditing) FPictureEditing = std::make_unique<TMainPictureEditing>(FDialogs);
  return FPictureEditing.get();
}
