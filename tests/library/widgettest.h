#pragma once
// Helpers of the image library's widget tests: one application object and waiting for the
// scan worker's results while events are processed.

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>

inline void EnsureTestApplication() {
  static int Argc = 1;
  static char Name[] = "library_dialogs_tests";
  static char *Argv[] = {Name, nullptr};
  if (!qApp)
    new QApplication(Argc, Argv);
}

// Processes events until Done holds or 20 seconds pass; returns Done().
template <class F> bool SpinUntil(F Done) {
  QElapsedTimer T;
  T.start();
  while (!Done() && T.elapsed() < 20000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QThread::msleep(1);
  }
  return Done();
}
