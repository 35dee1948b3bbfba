/*
 * Draws a calendar leaf whose number advances by itself while the widget is shown. Each timeout
 * calls Step, which moves FFrame on and asks for a repaint, and paintEvent draws that number. The
 * show and hide events start and stop the timer, so a hidden picture causes no wake-ups.
 */
#include "output/animatedpicture.h"

#include <QPainter>
#include <QPainterPath>
#include <QTimer>

TAnimatedPicture::TAnimatedPicture(QWidget *Parent) : QWidget(Parent), FTimer(new QTimer(this)) {
  setObjectName(QStringLiteral("Animate1"));
  setFixedSize(48, 48);
  FTimer->setInterval(FrameInterval);
  connect(FTimer, &QTimer::timeout, this, [this] { Step(); });
}

void TAnimatedPicture::Step() {
  // Stays within 1 .. 31: 30 % 31 + 1 gives 31, and 31 % 31 + 1 gives 1.
  FFrame = FFrame % FrameCount + 1;
  update();
}

bool TAnimatedPicture::Running() const { return FTimer->isActive(); }

void TAnimatedPicture::showEvent(QShowEvent *Event) {
  QWidget::showEvent(Event);
  FTimer->start();
}

void TAnimatedPicture::hideEvent(QHideEvent *Event) {
  FTimer->stop();
  QWidget::hideEvent(Event);
}

void TAnimatedPicture::paintEvent(QPaintEvent *) {
  QPainter P(this);
  P.setRenderHint(QPainter::Antialiasing);
  // In the 48 by 48 widget the leaf is 40 by 40 from (4, 6), which leaves room above for the
  // rings.
  const QRectF Leaf = QRectF(rect()).adjusted(4, 6, -4, -2);
  P.setPen(QPen(palette().color(QPalette::WindowText), 1));
  P.setBrush(Qt::white);
  P.drawRoundedRect(Leaf, 3, 3);
  // The red head with its two rings.
  const QRectF Head(Leaf.left(), Leaf.top(), Leaf.width(), Leaf.height() / 4);
  QPainterPath HeadPath;
  HeadPath.addRoundedRect(Head, 3, 3);
  P.fillPath(HeadPath, QColor(200, 40, 40));
  P.setBrush(Qt::NoBrush);
  for (double X : {Leaf.left() + Leaf.width() / 3, Leaf.left() + 2 * Leaf.width() / 3})
    P.drawLine(QPointF(X, Leaf.top() - 4), QPointF(X, Leaf.top() + 3));
  QFont Font = font();
  Font.setBold(true);
  Font.setPixelSize(int(Leaf.height() / 2));
  P.setFont(Font);
  P.setPen(QColor(40, 40, 40));
  P.drawText(QRectF(Leaf.left(), Head.bottom(), Leaf.width(), Leaf.bottom() - Head.bottom()), Qt::AlignCenter,
             QString::number(FFrame));
}
