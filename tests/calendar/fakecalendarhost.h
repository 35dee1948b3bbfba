#pragma once
// A calendar host that records what the calendar asks of the shell and answers from fields.

#include "calendar/calendarhost.h"

#include <QMap>
#include <QStringList>

#include <functional>
#include <vector>

class TFakeCalendarHost : public TCalendarHost {
public:
  struct TProgress {
    float Fraction;
    int Max, Position;
  };
  std::vector<TProgress> Progress;
  QStringList Messages, Questions, StatusTexts;
  int Answer = mrYes;
  QString Events, Clipart;
  QStringList Languages;
  std::vector<QLocale> Locales;
  bool External = false;
  int FirstTabSelections = 0;
  QString ChosenFile; // answer of every file choice
  QString NoneText = QStringLiteral("(none)"); // the translated "strNone"
  QMap<QString, QString> Texts; // translations of constants; others stay as they are
  std::function<void()> OnShowPaperFormats;

  void DocumentProgress(TdtpProgressType, float Fraction, int Max, int Position) override {
    Progress.push_back({Fraction, Max, Position});
  }
  void ProcessMessages() override {}
  int LocalizedMessageDlg(const QString &Text, TdtpMessageType, uint8_t) override {
    Questions << Text;
    return Answer;
  }
  void ShowMessage(const QString &Text) override { Messages << Text; }
  QString Translate(const QString &Constant) override {
    return Texts.value(Constant, Constant == u"strNone" ? NoneText : Constant);
  }
  void SetStatusText(const QString &Text) override { StatusTexts << Text; }
  QString EventsFolder() override { return Events; }
  QString ClipartFolder() const override { return Clipart; }
  QStringList UiLanguages() override { return Languages; }
  QLocale UiLanguageLocale(int Index) override {
    return Index >= 0 && size_t(Index) < Locales.size() ? Locales[size_t(Index)] : QLocale::system();
  }
  bool StorageExternal() override { return External; }
  QString SaveCommandCaption() override { return QStringLiteral("Save"); }
  void SelectFirstPageTab() override { ++FirstTabSelections; }
  void ShowPaperFormats() override {
    if (OnShowPaperFormats)
      OnShowPaperFormats();
  }
  QString OpenPictureFile(QWidget *, const QString &) override { return ChosenFile; }
  QString OpenFileName(QWidget *, const QString &, const QString &, const QString &) override { return ChosenFile; }
  QString SaveFileName(QWidget *, const QString &, const QString &, const QString &, const QString &) override {
    return ChosenFile;
  }
};

#include <QApplication>
#include <QInputDevice>

// The one application object of a widget test executable.
inline QApplication &TestApp() {
  static int Argc = 1;
  static char Name[] = "test";
  static char *Argv[] = {Name, nullptr};
  // The device registry first, so that it outlives the devices the application owns at exit.
  static const bool Devices = !QInputDevice::devices().isEmpty();
  (void)Devices;
  static QApplication App(Argc, Argv);
  return App;
}
