#pragma once
// Helpers of the image library's widget tests: one application object and waiting for the
// scan worker's results while events are processed.

#include "library/imagescanner.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>
#include <atomic>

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

// Holds the scan worker in a job until Release is set, so that requests posted meanwhile wait.
// A job held before must have ended before Release is cleared again, or it would hold on.
struct TWorkerHold {
  std::atomic<bool> Started{false}, Release{false}, Running{false};
  void Hold(TImageScanner &Scanner) {
    while (Running)
      QThread::msleep(1);
    Started = Release = false;
    Running = true;
    Scanner.RunJob([this](TImageIndex *, const TJobProgress &) {
      Started = true;
      while (!Release)
        QThread::msleep(1);
      Running = false;
      return QString();
    });
    while (!Started)
      QThread::msleep(1);
  }
  ~TWorkerHold() {
    Release = true;
    while (Running)
      QThread::msleep(1);
  }
};
