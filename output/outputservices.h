#pragma once
// TOutputServices: what printing, the exports and the paper-format editor ask of the shell.
// The main window implements it and hands it in; tests hand in a fake.

#include "engine/document/docservices.h"
#include "output/outputsettings.h"

#include <QColor>
#include <QLocale>
#include <QString>
#include <initializer_list>
#include <utility>

class QMenu;
class QObject;
class QWidget;
class TdtpDocument;

class TOutputServices {
public:
  virtual ~TOutputServices() = default;

  // The main window's document.
  virtual TdtpDocument &Document() = 0;
  // The window dialogs are centred on and parented to.
  virtual QWidget *MainWindow() = 0;

  // Folders, each ending with "/": the settings folder (printer settings files), the data folder
  // (the paper database) and the documents folder, which the exports keep as their last folder.
  virtual QString SettingsFolder() = 0;
  virtual QString DataFolder() = 0;
  virtual QString DocumentsFolder() = 0;
  virtual void SetDocumentsFolder(const QString &Folder) = 0;
  // The open project's path, empty for an unnamed one.
  virtual QString ProjectFileName() = 0;

  // The settings of printing and the exports, written back when the shell saves its settings.
  virtual TOutputSettings &OutputSettings() = 0;

  // The display unit: millimetres per unit, decimals, and the caption of the checked unit
  // button ("mm", "cm", "inch").
  virtual float DisplayUnitFactor() = 0;
  virtual int DisplayUnitDecimals() = 0;
  virtual QString DisplayUnitSuffix() = 0;
  // The user's number format.
  virtual QLocale UIFormatSettings() = 0;
  // The skin's background colour of picture views.
  virtual QColor SkinBackgroundColor() = 0;

  // The multilingual message box in the language of the constant "warning"; a TModalResult.
  virtual int LocalizedMessageDlg(const QString &Text, TMsgDlgType Type, TMsgDlgButtons Buttons) = 0;
  // The translated text of a constant; empty when it has none.
  virtual QString Translate(const QString &Constant) = 0;
  // Sets the captions and hints of a dialog and its named controls in the user-interface language.
  virtual void TranslateForm(QObject *Form) = 0;
  // The caption of a main window action ("acPagePrev", "acPageNext", "acFileSave"); empty when
  // there is no such action.
  virtual QString ActionCaption(const QString &Action) = 0;
  // The main window's export menu pmSaveAs; nil when it has none.
  virtual QMenu *SaveAsMenu() = 0;

  // The progress window: its gauge to the maximum, then hidden (with the pauses of closing).
  virtual void FinishProgress() = 0;
  // Pending messages and the screen cursor (TdtpShellServices' numbers).
  virtual void ProcessMessages() = 0;
  virtual void SetScreenCursor(int Cursor) = 0;
  // Repaints the main window.
  virtual void RepaintMainWindow() = 0;
};

// Gives controls the names their captions are translated by.
void NameControls(std::initializer_list<std::pair<QObject *, const char *>> Controls);
