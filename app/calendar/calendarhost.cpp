// TfrmMain's side of the calendar: the calendar data at start-up and after a project load, the
// project-settings command, the paper formats and what the calendar asks of the shell.

#include "app/calendar/calendardata.h"
#include "app/output/output.h"
#include "app/window/mainwindow.h"
#include "calendar/calendarshape.h"
#include "calendar/editcalendar.h"
#include "calendar/loadsettings.h"
#include "calendar/paperformatpanel.h"
#include "engine/document/document.h"
#include "engine/document/documentcontrol.h"
#include "platform/core/finally.h"
#include "platform/ui/fadein.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QBoxLayout>
#include <QTabBar>

// Hands the stored paper names to the panel without calling ApplyPaperFormat. The editor opener
// captures this and reads FCalendar at each call, not once here.
void TfrmMain::CreateCalendar() {
  FCalendar = std::make_unique<TMainCalendar>(*FDocument, Settings.Calendar, *this, FFolders);
  TPaperFormatPanel &paper = FCalendar->CreatePaperPanel(tsProjectSettings);
  if (auto *layout = qobject_cast<QBoxLayout *>(tsProjectSettings->layout())) {
    layout->addWidget(&paper);
    // The stretch takes up the spare room after the panel, so the panel is not spread over the
    // whole page.
    layout->addStretch(1);
  }
  paper.PaperSizeName = Settings.PaperSizeName;
  paper.PaperOrientation = Settings.PaperOrientation;
  paper.PaperCustomName = Settings.PaperCustomName;
  SetCalendarEditorOpener([this](TdtpCalendarShape &Shape) { OpenCalendarEditor(FCalendar->Context(), Shape); });
}

void TfrmMain::ShowCalendarSettings() {
  // The document fades in only when the dialog call returns true; caption and state are refreshed
  // either way.
  if (FDialogs->ShowCalendarSettings(FCalendar->SettingsDialog())) FadeInWidget(FDocument->Control());
  RefreshCaptionAndState();
}

// Brings the paper panel and the settings dialog in line with the project just loaded. The names
// travel from Settings to the panel, are resolved there and go back through StorePaperNames, since
// TakeNamesFromPageSize may have found names that the project lacked.
void TfrmMain::AfterProjectLoaded() {
  if (!FCalendar) return;
  TPaperFormatPanel &paper = *FCalendar->PaperPanel();
  paper.PaperSizeName = Settings.PaperSizeName;
  paper.PaperOrientation = Settings.PaperOrientation;
  paper.PaperCustomName = Settings.PaperCustomName;
  // The project keeps its own paper: the one it names, else the size its pages have.
  if (Settings.PaperSizeName.isEmpty())
    paper.TakeNamesFromPageSize();
  else
    paper.ApplyPaperFormat(true);
  StorePaperNames();
  {
    // The load blocks the main window and shows the wait cursor; the dialog is a window of its
    // own and gets the normal cursor while it is up.
    QApplication::setOverrideCursor(Qt::ArrowCursor);
    // Runs when the block ends, also on an exception, so that the wait cursor of the load is back
    // for the rest.
    TFinally restore([] { QApplication::restoreOverrideCursor(); });
    FDialogs->ShowCalendarSettings(FCalendar->SettingsDialog());
  }
  paper.UpdatePaperSizeLabels();
}

void TfrmMain::StartProjectCalendar() {
  if (FCalendar) FCalendar->SettingsDialog().StartProject();
}

// The zoom comes last so that it fits the page as ApplyPaperFormat leaves it.
void TfrmMain::AfterProjectReset() {
  ApplyPaperFormat(false);
  UpdatePaperSizeLabels();
  FDocument->ZoomToFit();
}

void TfrmMain::DocumentShapeInsertClosed(TdtpShape *Shape) {
  // The leading :: picks the free function; without it the name would resolve to this method,
  // which takes one argument.
  if (FCalendar) ::DocumentShapeInsertClosed(FCalendar->Context(), Shape);
}

// Returns false when there is no panel yet, else the panel's own answer. The names are stored even
// when that answer is false, so Settings follows the panel.
bool TfrmMain::ApplyPaperFormat(bool KeepShapes) {
  TPaperFormatPanel *paper = FCalendar ? FCalendar->PaperPanel() : nullptr;
  if (!paper) return false;
  const bool applied = paper->ApplyPaperFormat(KeepShapes);
  StorePaperNames();
  return applied;
}

void TfrmMain::UpdatePaperSizeLabels() {
  TPaperFormatPanel *paper = FCalendar ? FCalendar->PaperPanel() : nullptr;
  if (!paper) return;
  paper->SetDisplayUnit(FDocument->RulerUnits());
}

// The counterpart of the copying in CreateCalendar and AfterProjectLoaded: here the panel is the
// source and Settings the target.
void TfrmMain::StorePaperNames() {
  const TPaperFormatPanel *paper = FCalendar ? FCalendar->PaperPanel() : nullptr;
  if (!paper) return;
  Settings.PaperSizeName = paper->PaperSizeName;
  Settings.PaperOrientation = paper->PaperOrientation;
  Settings.PaperCustomName = paper->PaperCustomName;
}

// ---- TCalendarHost ---------------------------------------------------------------------------

int TfrmMain::LocalizedMessageDlg(const QString &Text, TdtpMessageType Type, uint8_t Buttons) {
  return MessageDlg(FLang.Text(Text), Type, Buttons, 0, WarningLanguageIndex());
}

void TfrmMain::ShowMessage(const QString &Text) { LocalizedMessageDlg(Text, TMsgDlgType::mtInformation, mbOK); }

// A constant without a text comes back as its own name, so a missing translation shows as
// "strNone", for example, and not as a blank.
QString TfrmMain::Translate(const QString &Constant) {
  const QString text = FLang.Constant(Constant);
  return text.isEmpty() ? Constant : text;
}

QStringList TfrmMain::UiLanguages() {
  QStringList names;
  for (int i = 0; i < cbLanguage->count(); ++i) names << cbLanguage->itemText(i);
  return names;
}

// With LanguageCount() 3, index 0 gives Languages(1) and index 1 gives Languages(2); index 2 and
// index -1 give the system locale.
QLocale TfrmMain::UiLanguageLocale(int Index) {
  // The box lists the languages after the built-in one.
  return Index >= 0 && Index + 1 < FLang.LanguageCount() ? FLang.Languages(Index + 1).Locale : QLocale::system();
}

// The text of a QAction includes the ampersand of its mnemonic, if it has one.
QString TfrmMain::SaveCommandCaption() { return Action(QStringLiteral("acFileSave"))->text(); }

void TfrmMain::SelectFirstPageTab() {
  if (sTabPages1->count() > 0) sTabPages1->setCurrentIndex(0);
}

void TfrmMain::ShowPaperFormats() { FOutput->ShowPaperFormats(FCalendar ? &FCalendar->Paper() : nullptr); }

QString TfrmMain::OpenPictureFile(QWidget *Parent, const QString &StartFolder) {
  return FDialogs->OpenFileName(Parent, QString(), StartFolder,
                                QStringLiteral("Pictures (*.jpg *.jpeg *.png *.bmp *.gif *.tif *.tiff *.webp);;"
                                               "All files (*)"));
}

QString TfrmMain::OpenFileName(QWidget *Parent, const QString &Title, const QString &StartFolder,
                               const QString &Filter) {
  return FDialogs->OpenFileName(Parent, Title, StartFolder, Filter);
}

QString TfrmMain::SaveFileName(QWidget *Parent, const QString &Title, const QString &StartFolder,
                               const QString &Filter, const QString &DefaultSuffix) {
  return FDialogs->SaveFileName(Parent, Title, StartFolder, Filter, DefaultSuffix);
}
