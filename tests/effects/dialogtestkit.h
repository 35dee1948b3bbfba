/*
 * Lets dialog tests run without the real program around them. DialogApp supplies the application
 * object widgets need, and TFakeDialogHost answers a dialog from preset fields while logging its
 * requests for the test to check afterwards.
 */
#pragma once
// Shared pieces of the effect dialog tests: the application object and a host that records
// what the dialogs ask of it.

#include "effects/dialoghost.h"

#include <QApplication>
#include <QStringList>
#include <QTemporaryDir>
#include <QWidget>

#include <optional>

// Reuses an existing QApplication, since Qt allows one per process. A new one is never deleted,
// and argc and argv are static because QApplication keeps referring to them.
inline QApplication &DialogApp() {
  static int argc = 1;
  static char name[] = "test";
  static char *argv[] = {name, nullptr};
  if (auto *a = qobject_cast<QApplication *>(QApplication::instance())) return *a;
  static QApplication *app = new QApplication(argc, argv);
  return *app;
}

class TFakeDialogHost : public TEffectDialogHost {
public:
  void TranslateForm(QWidget *, const QString &Section) override { Sections.append(Section); }
  QString TranslatedConstant(const QString &Name) override { return QStringLiteral("<%1>").arg(Name); }
  void ShowInformation(QWidget *, const QString &Text, const QString &LanguageName) override {
    Messages.append(Text + QStringLiteral(" @") + LanguageName);
  }
  QString ProgramFolder() override { return Folder; }
  QString OpenPicture(QWidget *, const QString &InFolder, int) override {
    OpenFolders.append(InFolder);
    return PictureToOpen;
  }
  bool ChooseColor(QWidget *, TColor32 Initial, TColor32 &Chosen) override {
    ColorAsked = Initial;
    // An empty ColorAnswer acts as a cancelled choice: Chosen stays untouched.
    if (!ColorAnswer) return false;
    Chosen = *ColorAnswer;
    return true;
  }

  QStringList Sections, Messages, OpenFolders;
  QString Folder, PictureToOpen;
  std::optional<TColor32> ColorAnswer;
  TColor32 ColorAsked;
};
