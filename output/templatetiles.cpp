/*
 * Draws the template browser's picture tiles and works out where they go. LayoutTiles only returns
 * places, in the order of the sizes given; whoever calls it moves the widgets. A tile stretches
 * its picture over its whole area, so undistorted pictures depend on the shape LayoutTiles picks.
 */
#include "output/templatetiles.h"

#include <QMouseEvent>
#include <QPainter>

tbi_thumb::tbi_thumb(QWidget *Parent) : QWidget(Parent) { setCursor(Qt::PointingHandCursor); }

void tbi_thumb::SetImage(const QImage &Image) {
  FImage = Image;
  update();
}

void tbi_thumb::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  const QRect r = rect();
  if (!FImage.isNull()) painter.drawImage(r, FImage);
  painter.setPen(QColor(0x80, 0x80, 0x80));
  painter.drawLine(r.topLeft(), r.topRight());
  painter.drawLine(r.topLeft(), r.bottomLeft());
  painter.setPen(Qt::black);
  painter.drawLine(r.bottomLeft(), r.bottomRight());
  painter.drawLine(r.topRight(), r.bottomRight());
}

void tbi_thumb::mouseReleaseEvent(QMouseEvent *Event) {
  // OnClick may be unset, and calling an empty std::function throws. A release outside the tile is
  // no click, so dragging off cancels it.
  if (Event->button() == Qt::LeftButton && rect().contains(Event->position().toPoint()) && OnClick) OnClick();
}

std::vector<TTilePlace> LayoutTiles(const std::vector<QSize> &Pictures, int BoxWidth, int Zoom) {
  const int z = Zoom == 2 ? 2 : 1;
  const int rowStep = (z == 1 ? 124 : 104) / z;
  std::vector<TTilePlace> places;
  places.reserve(Pictures.size());
  int x = 5, y = 5, cx = 5, cy = 107;
  for (const QSize &size : Pictures) {
    QRect tile(x, y, 150 / z, 100 / z);
    if (size.width() < size.height()) tile = QRect(x + 42 / z, y, 67 / z, 100 / z);
    else if (size.width() == size.height()) tile = QRect(x + 25 / z, y, 100 / z, 100 / z);
    places.push_back({tile, QPoint(cx, cy)});
    x += 152 / z;
    if (BoxWidth - 153 / z < x) {
      y += rowStep;
      x = 5;
    }
    // With BoxWidth 500 captions start at 5, 157 and 309, then wrap, as 347 is below 461.
    if (BoxWidth - 153 >= cx + 152) {
      cx += 152;
    } else {
      cy += 124;
      cx = 5;
    }
  }
  return places;
}
