// The program: the application object, the engine and the registries, the main window and
// the message loop.

#include "app/program/exceptionhandler.h"
#include "app/window/mainwindow.h"
#include "app/program/folders.h"
#include "calendar/calendar.h"
#include "effects/effects.h"
#include "engine/engine.h"
#include "output/splash.h"
#include "platform/core/exception.h"
#include "platform/core/folders.h"
#include "platform/ui/messdlgs.h"

#include <QMessageBox>
#include <QTimer>

#include <cstdio>

// Lifetimes are nested: app outlives everything else, while folders and window live inside the try
// block. The window is therefore destroyed before StopEngine runs, after a normal exit as well as
// after an exception.
int main(int argc, char *argv[]) {
  TOrvatiaApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Orvatia"));
  SetApplicationTitle(QStringLiteral("Orvatia 2016"));
  StartEngine();
  RegisterCalendarClasses();
  RegisterEffects();
  int result;
  try {
    const TProgramFolders folders = TProgramFolders::FromSystem();
    // A non-empty result ends the start here, before a window exists; the handler below shows the
    // text and the program returns 1.
    if (const QString missing = MissingProgramData(folders.ProgramFolder); !missing.isEmpty())
      throw EFileNoExists(missing);
    TfrmMain window(folders);
    window.resize(1200, 800);
    ShowSplash(TfrmSplash::SplashHeight, window.SplashInfo());
    window.showMaximized();
    QStringList arguments = QApplication::arguments();
    // The first argument is the program's own path; what remains goes to FormShow.
    arguments.removeFirst();
    // The zero timer fires once exec runs the event loop, so FormShow comes after showMaximized.
    // The list is captured by copy because the lambda runs later.
    QTimer::singleShot(0, &window, [&window, arguments] { window.FormShow(arguments); });
    result = app.exec();
  } catch (const std::exception &e) {
    // A start that fails says why instead of ending without a word.
    const QString text = dynamic_cast<const Exception *>(&e) ? static_cast<const Exception &>(e).Message()
                                                              : QString::fromLocal8Bit(e.what());
    const QString message = QStringLiteral("The program could not start:\n%1").arg(text);
    std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
    std::fflush(stderr);
    QMessageBox::critical(nullptr, ApplicationTitle(), message);
    result = 1;
  }
  StopEngine();
  return result;
}
