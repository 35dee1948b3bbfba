/*
 * Shows the progress of long work and holds off user input meanwhile. Progress shows the window
 * when needed and ends in Finish, which pauses through Wait. Two scope guards disable a window and
 * set the wait cursor, and undo this in their destructors.
 */
#include "app/program/progresswindow.h"

#include <QApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

TfrmProgress::TfrmProgress(QWidget *Parent)
    : QWidget(Parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
  setObjectName(QStringLiteral("frmProgress"));
  setFixedSize(421, 52);
  setProperty("skinSection", QStringLiteral("WEBBUTTON"));
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(8, 4, 8, 6);
  layout->setSpacing(2);
  FLabel = new QLabel(this);
  FLabel->setObjectName(QStringLiteral("Label1"));
  FGauge = new QProgressBar(this);
  FGauge->setObjectName(QStringLiteral("Gauge1"));
  FGauge->setFormat(QStringLiteral("%p%"));
  FGauge->setRange(0, 100);
  layout->addWidget(FLabel);
  layout->addWidget(FGauge);
  if (const QScreen *s = QGuiApplication::primaryScreen())
    move(s->availableGeometry().center() - QPoint(width() / 2, height() / 2));
}

void TfrmProgress::Wait(int Ms) const {
  if (Ms <= 0) {
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    return;
  }
  // Timers and other events still run in this nested loop, so their handlers can execute before
  // Wait returns.
  QEventLoop loop;
  QTimer::singleShot(Ms, &loop, &QEventLoop::quit);
  loop.exec(QEventLoop::ExcludeUserInputEvents);
}

void TfrmProgress::Finish() {
  FGauge->setValue(FGauge->maximum());
  FLabel->clear();
  if (isVisible()) {
    Wait(PauseMs);
    hide();
    Wait(PauseMs);
  }
}

void TfrmProgress::Progress(const QString &Text, float Fraction, int Total, int Current) {
  // The negated test also turns away NaN.
  if (!(Fraction > 0)) return;
  FLabel->setText(Text);
  // At least 1, since a range of 0 to 0 turns the bar into a busy indicator.
  FGauge->setMaximum(std::max(Total, 1));
  if (!isVisible()) {
    show();
    // Paints at once, without waiting for the event loop.
    repaint();
  }
  if (Fraction >= 1) Finish();
  else FGauge->setValue(std::clamp(Current, 0, FGauge->maximum()));
}

// A nested blocker finds the window disabled, remembers that, and leaves enabling to the outer
// one.
TInputBlocker::TInputBlocker(QWidget *Window) : FWindow(Window), FWasEnabled(Window && Window->isEnabled()) {
  if (FWindow) FWindow->setEnabled(false);
}

TInputBlocker::~TInputBlocker() {
  if (FWindow && FWasEnabled) FWindow->setEnabled(true);
}

// Qt stacks override cursors, so each set needs its own restore.
TWaitCursor::TWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
TWaitCursor::~TWaitCursor() { QApplication::restoreOverrideCursor(); }
