#pragma once
// TCalendarHost: what the calendar's data and dialogs ask of the application shell. The shell
// implements it and hands it in; tests hand in a fake.

#include "engine/document/docservices.h"
#include "engine/shapes/shapedocument.h"

#include <QLocale>
#include <QString>
#include <QStringList>

class QWidget;

class TCalendarHost {
public:
  virtual ~TCalendarHost() = default;

  // The main window's progress handler (TfrmMain.DocumentProgress): kind, fraction, maximum
  // and position. The fill reports ptCreate2.
  virtual void DocumentProgress(TdtpProgressType Kind, float Fraction, int Max, int Position) = 0;
  // Lets the user interface process its pending messages.
  virtual void ProcessMessages() = 0;
  // The multilingual message box; returns a TdtpMessageResult.
  virtual int LocalizedMessageDlg(const QString &Text, TdtpMessageType Type, uint8_t Buttons) = 0;
  // An information message ("XML Generated").
  virtual void ShowMessage(const QString &Text) = 0;
  // The translated text of a constant ("strNone", "strplaceimage", "strreplaceholiday",
  // "dlgcancel", "Creating"); the constant itself when it has no translation.
  virtual QString Translate(const QString &Constant) = 0;
  virtual void SetStatusText(const QString &Text) = 0;

  // Folders, each ending with "/": the events folder (data folder + "events/") and the
  // clip-art folder (the start folder of holiday pictures).
  virtual QString EventsFolder() = 0;
  virtual QString ClipartFolder() const = 0;

  // The program's user-interface languages as the main window lists them, with their locales.
  virtual QStringList UiLanguages() = 0;
  virtual QLocale UiLanguageLocale(int Index) = 0;

  // The main window's check box "Storage External".
  virtual bool StorageExternal() = 0;
  // The caption of the main window's save command.
  virtual QString SaveCommandCaption() = 0;
  // Selects the first of the main window's page tabs.
  virtual void SelectFirstPageTab() = 0;

  // The paper-format editor, modal (it edits the paper table).
  virtual void ShowPaperFormats() = 0;

  // File choices; each returns the chosen full path, empty when the user cancelled.
  virtual QString OpenPictureFile(QWidget *Parent, const QString &StartFolder) = 0;
  virtual QString OpenFileName(QWidget *Parent, const QString &Title, const QString &StartFolder,
                               const QString &Filter) = 0;
  virtual QString SaveFileName(QWidget *Parent, const QString &Title, const QString &StartFolder,
                               const QString &Filter, const QString &DefaultSuffix) = 0;
};
