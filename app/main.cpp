#include <QApplication>
#include <QMainWindow>

int main(int argc, char *argv[]) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Orvatia"));
  QMainWindow window;
  window.setWindowTitle(QStringLiteral("Orvatia 2016"));
  window.resize(1024, 720);
  window.show();
  return app.exec();
}
