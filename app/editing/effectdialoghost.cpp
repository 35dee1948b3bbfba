/*
 * Answers the effect dialogs by forwarding each request to the main window, so this object holds
 * no state but that reference.
 */
#include "app/editing/effectdialoghost.h"

#include "app/editing/editing.h"
#include "app/window/mainwindow.h"
#include "library/openimagedialog.h"
#include "platform/ui/messdlgs.h"

#include <QWidget>

void TMainEffectDialogs::TranslateForm(QWidget *Form, const QString &Section) {
  if (!Form) return;
  // The language file keys a form's section by its objectName.
  const QString name = Form->objectName();
  // The form borrows Section as its objectName just for this call and gets its own back
  // afterwards, so lookups by name keep working.
  Form->setObjectName(Section);
  FMain.Lang().TranslateForm(Form);
  Form->setObjectName(name);
}

QString TMainEffectDialogs::TranslatedConstant(const QString &Name) { return FMain.Lang().Constant(Name); }

void TMainEffectDialogs::ShowInformation(QWidget *, const QString &Text, const QString &LanguageName) {
  bool ok = false;
  // The constant is parsed as a number; text that is not one clears ok, and the message box gets
  // 0.
  const int language = FMain.Lang().Constant(LanguageName).trimmed().toInt(&ok);
  // Translated before the box is made, which takes the size of the text it is given.
  FMain.MessageDlg(FMain.Lang().Text(Text), TdtpMessageType::mtInformation, mbOK, 0, ok ? language : 0);
}

QString TMainEffectDialogs::ProgramFolder() {
  QString folder = FMain.Folders().ProgramFolder;
  // Callers can append a file name directly; an empty folder stays empty instead of becoming the
  // root.
  if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
  return folder;
}

QString TMainEffectDialogs::OpenPicture(QWidget *Parent, const QString &Folder, int LanguageNumber) {
  TOpenImageEnDialog dialog(Parent ? Parent : &FMain);
  dialog.MsgLanguage = LanguageNumber;
  dialog.SetInitialDir(Folder);
  return dialog.Execute() ? dialog.GetFileName() : QString();
}
