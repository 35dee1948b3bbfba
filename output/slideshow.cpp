/*
 * Draws one picture centred over a chessboard and handles the keys and the wheel while it is on
 * screen. ShowPicture stores the picture and resets the zoom, the wheel changes the zoom and asks
 * for a repaint, and paintEvent works out the placement afresh each time from the window size, the
 * fit and the zoom. Releasing a key that counts drops the picture and hides the window.
 */
#include "output/slideshow.h"

#include <QKeyEvent>
#include <QPainter>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

TfrmSlideShow::TfrmSlideShow(QWidget *Parent) : QWidget(Parent) {
  setObjectName(QStringLiteral("frmSlideShow"));
  setWindowTitle(QStringLiteral("SlideShow"));
  setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
  setFocusPolicy(Qt::StrongFocus);
}

void TfrmSlideShow::ShowPicture(const QImage &Picture) {
  FPicture = Picture;
  FZoom = 1;
  showFullScreen();
  activateWindow();
  // Key releases go to the widget with the focus, and one of them is what closes the view.
  setFocus();
  update();
}

void TfrmSlideShow::paintEvent(QPaintEvent *) {
  QPainter p(this);
  constexpr int cell = 16;
  for (int y = 0; y < height(); y += cell)
    for (int x = 0; x < width(); x += cell)
      p.fillRect(x, y, cell, cell, ((x / cell + y / cell) % 2) ? QColor(204, 204, 204) : QColor(255, 255, 255));
  if (FPicture.isNull()) return;
  // Large pictures shrink to fit; small ones keep their size.
  const double fit = std::min({1.0, double(width()) / FPicture.width(), double(height()) / FPicture.height()});
  // A 3840 x 2160 picture on a 1920 x 1080 window has a fit of 0.5; with a zoom of 1.25 it is
  // drawn 2400 x 1350, and the negative offsets keep it centred.
  const QSizeF size = QSizeF(FPicture.size()) * (fit * FZoom);
  const QRectF target(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), size);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  p.drawImage(target, FPicture);
}

void TfrmSlideShow::keyReleaseEvent(QKeyEvent *Event) {
  if (Event->modifiers() == (Qt::ControlModifier | Qt::AltModifier) || Event->isAutoRepeat()) return;
  // Letting go of Ctrl or Alt after the combination that opened the view keeps it.
  switch (Event->key()) {
  case Qt::Key_Control:
  case Qt::Key_Alt:
  case Qt::Key_AltGr:
  case Qt::Key_Shift:
  case Qt::Key_Meta:
  case Qt::Key_Super_L:
  case Qt::Key_Super_R: return;
  default: break;
  }
  FPicture = QImage();
  hide();
}

void TfrmSlideShow::wheelEvent(QWheelEvent *Event) {
  // A usual wheel notch is 120 units; the integer division turns smaller movements into 0, which
  // is ignored. Two notches up multiply the zoom by 1.5625.
  const int steps = Event->angleDelta().y() / 120;
  if (steps == 0) return;
  FZoom = std::clamp(FZoom * std::pow(1.25, steps), 0.1, 20.0);
  update();
}
