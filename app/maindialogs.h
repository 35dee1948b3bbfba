#pragma once
// The dialogs the main window asks its questions through. The default opens the real ones;
// tests put their own answers in. Opening a project goes through ChooseProject, which the
// template browser implements once it exists; a file dialog on the projects folder stands in.

#include "platform/ui/messdlgs.h"

#include <QString>

class QWidget;
class TfrmLoadSettings;

class TMainDialogs {
public:
  virtual ~TMainDialogs() = default;
  // The multilingual message box; a TModalResult.
  virtual int MessageDlg(const QString &Text, TMsgDlgType Type, TMsgDlgButtons Buttons, int LanguageIndex);
  // A project file to open, or an empty text.
  virtual QString ChooseProject(QWidget *Parent, const QString &ProjectsFolder);
  // The file name to save as, or an empty text; Folder and Preset start the dialog.
  virtual QString ChooseSaveAsName(QWidget *Parent, const QString &Folder, const QString &Preset);
  // A file to open or to save to, or an empty text when the user cancels.
  virtual QString OpenFileName(QWidget *Parent, const QString &Title, const QString &Folder, const QString &Filter);
  virtual QString SaveFileName(QWidget *Parent, const QString &Title, const QString &Folder, const QString &Filter,
                               const QString &DefaultSuffix);
  // The calendar settings dialog, modal, with the fill on Apply; true when applied.
  virtual bool ShowCalendarSettings(TfrmLoadSettings &Dialog);
};
