/*
 * Stands in for the host that a panel calls, so tests can run panels without real dialogs or
 * stored settings. Calls that report something append their arguments to public vectors or raise a
 * counter, and calls that ask something are answered from public fields the test fills in
 * beforehand. Nothing is reset between calls, so a test that uses one object twice compares with
 * an earlier size or looks at the last entry.
 */
#pragma once
// TPanelServices for tests: fixed captions, a chosen display unit, counted progress and
// message boxes, and answers set by the test.

#include "panels/panelservices.h"
#include "platform/ui/messdlgs.h"

#include <QApplication>
#include <QString>

#include <map>
#include <utility>
#include <vector>

// The application of a panel test; never destroyed (tearing it down at exit crashes once a
// mouse event made a pointing device).
inline QApplication &PanelTestApp() {
  // QApplication keeps referring to argc and argv for as long as it lives, so these are static
  // like the application itself. Argc counts the one name and not the closing null.
  static int Argc = 1;
  static char Name[] = "test";
  static char *Argv[] = {Name, nullptr};
  static QApplication *A = new QApplication(Argc, Argv);
  return *A;
}

class TFakeMessages : public TdtpMessageService {
public:
  // Returns 1 at once whatever buttons are asked for, so a caller never waits. Both vectors grow
  // together: entry i of each belongs to the same box.
  int MessageDlg(const QString &Text, TdtpMessageType, uint8_t Buttons, int, int) override {
    Shown.push_back(Text);
    ButtonSets.push_back(Buttons);
    return 1;
  }
  std::vector<QString> Shown;
  // The buttons of each box (a set of TMsgDlgBtn).
  std::vector<uint8_t> ButtonSets;
};

class TFakePanelServices : public TPanelServices {
public:
  QString ActionCaption(const QString &Name) override { return Name + QStringLiteral(" caption"); }
  QString TabCaption(const QString &Name) override { return Name == QLatin1String("tsShape") ? QStringLiteral("Shape") : Name; }
  QString TranslatedConstant(const QString &Name) override { return Name; }
  QString TranslatedText(const QString &English) override { return English; }
  void TranslatePanel(QWidget *, const QString &Section) override { Translated.push_back(Section); }
  // A stored folder comes back exactly as it was set. Otherwise the path is built from the key, so
  // with the default Folder the key "spback" gives "/nonexistent/spback/".
  QString FolderSetting(const QString &Key) override {
    const auto It = Folders.find(Key);
    return It != Folders.end() ? It->second : Folder + Key + QLatin1Char('/');
  }
  void SetFolderSetting(const QString &Key, const QString &Value) override { Folders[Key] = Value; }
  void PictureProgress(int Step) override { PictureSteps.push_back(Step); }
  QString ProgramFolder() override { return Folder; }
  QString SettingsFolder() override { return Folder; }
  TDisplayUnit DisplayUnit() override { return Unit; }
  QLocale UIFormatSettings() override { return Locale; }
  QColor SkinBackgroundColor() override { return SkinBackground; }
  TdtpMessageService &Messages() override { return Boxes; }
  void Progress(int Kind, float Fraction, int Step) override { ProgressCalls.push_back({Kind, Fraction, Step}); }
  QString OpenPicture(QWidget *, const QString &InFolder) override {
    OpenFolders.push_back(InFolder);
    return PictureToOpen;
  }
  QString SaveFile(QWidget *, const QString &InFolder, const QString &, const QString &) override {
    SaveFolders.push_back(InFolder);
    return FileToSave;
  }
  // Counts the call, then returns the prepared answer; the effect itself is left as it was.
  bool EditGradient(QWidget *, TdtpEffect &) override { return ++GradientEdits, GradientAnswer; }
  QString BrowseTemplates(QWidget *, const QString &Mode) override {
    BrowseModes.push_back(Mode);
    return TemplateChoice;
  }
  void CloseAdvancedView() override { ++AdvancedCloses; }

  struct TProgress {
    int Kind;
    float Fraction;
    int Step;
  };
  QString Folder = QStringLiteral("/nonexistent/");
  TDisplayUnit Unit;
  QLocale Locale{QLocale::English, QLocale::UnitedKingdom};
  QColor SkinBackground{0x30, 0x40, 0x50};
  TFakeMessages Boxes;
  std::vector<QString> Translated, SaveFolders, BrowseModes, OpenFolders;
  std::vector<TProgress> ProgressCalls;
  std::map<QString, QString> Folders;
  std::vector<int> PictureSteps;
  QString PictureToOpen, FileToSave, TemplateChoice;
  bool GradientAnswer = false;
  int GradientEdits = 0, AdvancedCloses = 0;
};
