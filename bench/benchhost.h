#pragma once
// A calendar host for the benchmarks: no window, no progress, every question answered Yes,
// messages kept; the events folder and the file an open dialog would return are set by the
// benchmark.

#include "calendar/calendarhost.h"

#include <QLocale>
#include <QStringList>

class TQuietHost : public TCalendarHost {
public:
  QString Events;     // the events folder, ending with "/"
  QString OpenFile;   // what the open dialog returns
  QStringList Shown;  // the messages shown

  void DocumentProgress(TdtpProgressType, float, int, int) override {}
  void ProcessMessages() override {}
  int LocalizedMessageDlg(const QString &, TdtpMessageType, uint8_t) override { return mrYes; }
  void ShowMessage(const QString &Text) override { Shown << Text; }
  QString Translate(const QString &Constant) override { return Constant; }
  void SetStatusText(const QString &) override {}
  QString EventsFolder() override { return Events; }
  QString ClipartFolder() const override { return {}; }
  QStringList UiLanguages() override { return {}; }
  QLocale UiLanguageLocale(int) override { return QLocale::system(); }
  bool StorageExternal() override { return false; }
  QString SaveCommandCaption() override { return {}; }
  void SelectFirstPageTab() override {}
  void ShowPaperFormats() override {}
  QString OpenPictureFile(QWidget *, const QString &) override { return {}; }
  QString OpenFileName(QWidget *, const QString &, const QString &, const QString &) override { return OpenFile; }
  QString SaveFileName(QWidget *, const QString &, const QString &, const QString &, const QString &) override {
    return {};
  }
};
