/*
 * Runs the main window's dialogs through Qt and the program's own dialog classes. A cancelled file
 * choice comes back as an empty string, which callers must test before using the name.
 */
#include "app/window/dialogs.h"

#include "calendar/loadsettings.h"

#include <QDialog>
#include <QDir>
#include <QFileDialog>

int TMainDialogs::MessageDlg(const QString &Text, TMsgDlgType Type, TMsgDlgButtons Buttons, int LanguageIndex) {
  return LocalizedMessageDlg(Text, Type, Buttons, 0, LanguageIndex);
}

QString TMainDialogs::ChooseSaveAsName(QWidget *Parent, const QString &Title, const QString &Folder,
                                       const QString &Preset) {
  QFileDialog dialog(Parent, Title);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setNameFilter(QStringLiteral("Orvatia (*.ovp)"));
  // Appended by Qt when the typed name has no suffix.
  dialog.setDefaultSuffix(QStringLiteral("ovp"));
  dialog.setDirectory(Folder);
  if (!Preset.isEmpty()) dialog.selectFile(Preset);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
  return dialog.selectedFiles().first();
}

QString TMainDialogs::OpenFileName(QWidget *Parent, const QString &Title, const QString &Folder, const QString &Filter) {
  return QFileDialog::getOpenFileName(Parent, Title, Folder, Filter);
}

QString TMainDialogs::SaveFileName(QWidget *Parent, const QString &Title, const QString &Folder, const QString &Filter,
                                   const QString &DefaultSuffix) {
  // The dialog is built by hand because the static getSaveFileName takes no default suffix.
  QFileDialog dialog(Parent, Title, Folder, Filter);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setDefaultSuffix(DefaultSuffix);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
  return dialog.selectedFiles().first();
}

bool TMainDialogs::ShowCalendarSettings(TfrmLoadSettings &Dialog) { return Dialog.ShowCalendarSettings(); }

// Returns at once while the window stays open, so Dialog must outlive this call. Raising brings an
// already visible window to the front.
void TMainDialogs::ShowWelcome(QDialog &Dialog) {
  Dialog.show();
  Dialog.raise();
}

// Blocks until the dialog closes and returns its result code.
int TMainDialogs::RunModal(QDialog &Dialog) { return Dialog.exec(); }
