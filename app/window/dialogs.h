#pragma once
// The dialogs the main window asks its questions through. The default opens the real ones;
// tests put their own answers in.

#include "platform/ui/messdlgs.h"

#include <QString>

class QDialog;
class QWidget;
class TfrmLoadSettings;

class TMainDialogs {
public:
  virtual ~TMainDialogs() = default;
  // The multilingual message box; a TModalResult.
  virtual int MessageDlg(const QString &Text, TMsgDlgType Type, TMsgDlgButtons Buttons, int LanguageIndex);
  // The project's file name to save as, or an empty text; Folder and Preset start the dialog.
  virtual QString ChooseSaveAsName(QWidget *Parent, const QString &Title, const QString &Folder, const QString &Preset);
  // A file to open or to save to, or an empty text when the user cancels.
  virtual QString OpenFileName(QWidget *Parent, const QString &Title, const QString &Folder, const QString &Filter);
  virtual QString SaveFileName(QWidget *Parent, const QString &Title, const QString &Folder, const QString &Filter,
                               const QString &DefaultSuffix);
  // The calendar settings dialog, modal, with the fill on Apply; true when applied.
  virtual bool ShowCalendarSettings(TfrmLoadSettings &Dialog);
  // The welcome dialog, shown without waiting for it.
  virtual void ShowWelcome(QDialog &Dialog);
  // Another dialog (the template browser), modal; its result.
  virtual int RunModal(QDialog &Dialog);
};
