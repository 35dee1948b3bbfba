#include "engine/engine.h"

#include <QApplication>
#include <QMainWindow>

int main(int argc, char *argv[]) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Orvatia"));
  StartEngine();
  int result;
  {
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Orvatia 2016"));
    window.resize(1024, 720);
    window.show();
    result = app.exec();
  }
  StopEngine();
  return result;
}
