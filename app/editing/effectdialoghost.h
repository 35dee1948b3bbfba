#pragma once
// TMainEffectDialogs: what the effect dialogs (gradient builder, histogram, retouch window)
// ask of the main window: its translations, message box, program folder and picture dialog.

#include "effects/dialoghost.h"

class TfrmMain;

class TMainEffectDialogs : public TEffectDialogHost {
public:
  explicit TMainEffectDialogs(TfrmMain &Main) : FMain(Main) {}

  void TranslateForm(QWidget *Form, const QString &Section) override;
  QString TranslatedConstant(const QString &Name) override;
  void ShowInformation(QWidget *Parent, const QString &Text, const QString &LanguageName) override;
  QString ProgramFolder() override;
  QString OpenPicture(QWidget *Parent, const QString &Folder, int LanguageNumber) override;

private:
  TfrmMain &FMain;
};
