// The program: the application object, the engine and the registries, the main window and
// the message loop.

#include "app/exceptionhandler.h"
#include "app/mainwindow.h"
#include "app/programfolders.h"
#include "calendar/calendar.h"
#include "effects/effects.h"
#include "engine/engine.h"
#include "output/splash.h"

#include <QTimer>

int main(int argc, char *argv[]) {
  TOrvatiaApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Orvatia"));
  QApplication::setApplicationDisplayName(QStringLiteral("Orvatia 2016"));
  StartEngine();
  RegisterCalendarClasses();
  RegisterEffects();
  int result;
  {
    TfrmMain window(TProgramFolders::FromSystem());
    window.resize(1200, 800);
    ShowSplash(TfrmSplash::SplashHeight, window.SplashInfo());
    window.showMaximized();
    QStringList arguments = QApplication::arguments();
    arguments.removeFirst();
    QTimer::singleShot(0, &window, [&window, arguments] { window.FormShow(arguments); });
    result = app.exec();
  }
  StopEngine();
  return result;
}
