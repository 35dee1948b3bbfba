/*
 * Draws white pictures of 64 by 16 pixels holding a horizontal line at mid-height, y = 8, either
 * in an outline style or ending in an arrow head. Both functions start from the same blank
 * picture, and the arrow heads are laid out once, for the right end, and mirrored for the left.
 */
#include "panels/vectorpictures.h"

#include "engine/shapes/lineshape.h"

#include <QPainter>
#include <QPainterPath>
#include <QPen>

namespace {

constexpr int PictureWidth = 64, PictureHeight = 16;

QPixmap BlankPicture() {
  // A new pixmap has undefined content, so it is filled before anything is drawn.
  QPixmap P(PictureWidth, PictureHeight);
  P.fill(Qt::white);
  return P;
}

} // namespace

QPixmap OutlineStylePicture(int Style) {
  QPixmap P = BlankPicture();
  QPainter Canvas(&P);
  // Flat caps keep the dashes at their exact length; square caps would add a pixel at each end and
  // close the gaps of style 1.
  QPen Pen(Qt::black, 2, Qt::SolidLine, Qt::FlatCap);
  // Dash lengths count in pen widths: with width 2, {4, 2} gives dashes of 8 pixels and gaps of 4.
  if (Style == 0)
    Pen.setDashPattern({4, 2});
  else if (Style == 1)
    Pen.setDashPattern({1, 1});
  Canvas.setPen(Pen);
  Canvas.drawLine(QPointF(4, PictureHeight / 2.0), QPointF(PictureWidth - 4, PictureHeight / 2.0));
  return P;
}

QPixmap ArrowHeadPicture(int Style, bool AtStart) {
  QPixmap P = BlankPicture();
  QPainter Canvas(&P);
  Canvas.setRenderHint(QPainter::Antialiasing);
  if (AtStart) {
    // The same picture turned end for end.
    Canvas.translate(PictureWidth, 0);
    // Together with the shift, x becomes 64 - x, so the tip at 60 lands at 4.
    Canvas.scale(-1, 1);
  }
  // The head spans x from 50 to 60 and y from 3 to 13; the shapes below are placed from these
  // values.
  const double Y = PictureHeight / 2.0, Tip = PictureWidth - 4, Base = Tip - 10, Half = 5;
  const auto Head = TdtpArrowStyle(Style);
  // The line stops where a closed head begins.
  const bool Closed = Head != TdtpArrowStyle::NoArrow && Head != TdtpArrowStyle::OpenArrow;
  Canvas.setPen(QPen(Qt::black, 2, Qt::SolidLine, Qt::FlatCap));
  Canvas.drawLine(QPointF(4, Y), QPointF(Closed ? Base : Tip, Y));
  Canvas.setBrush(Qt::black);
  Canvas.setPen(QPen(Qt::black, 1));
  switch (Head) {
  case TdtpArrowStyle::NoArrow:
    break;
  case TdtpArrowStyle::Arrow:
    Canvas.drawPolygon(QPolygonF({QPointF(Tip, Y), QPointF(Base, Y - Half), QPointF(Base, Y + Half)}));
    break;
  case TdtpArrowStyle::OpenArrow:
    Canvas.setPen(QPen(Qt::black, 2, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    Canvas.setBrush(Qt::NoBrush);
    Canvas.drawPolyline(QPolygonF({QPointF(Base, Y - Half), QPointF(Tip, Y), QPointF(Base, Y + Half)}));
    break;
  case TdtpArrowStyle::StealthArrow:
    Canvas.drawPolygon(QPolygonF(
        {QPointF(Tip, Y), QPointF(Base - 2, Y - Half), QPointF(Base + 2, Y), QPointF(Base - 2, Y + Half)}));
    break;
  case TdtpArrowStyle::Diamond:
    Canvas.drawPolygon(QPolygonF(
        {QPointF(Tip, Y), QPointF(Base + 5, Y - Half), QPointF(Base, Y), QPointF(Base + 5, Y + Half)}));
    break;
  case TdtpArrowStyle::Oval:
    // Centre 55 with radii 5 and 4 covers x from 50 to 60 and y from 4 to 12.
    Canvas.drawEllipse(QPointF(Base + 5, Y), 5, Half - 1);
    break;
  case TdtpArrowStyle::Rectangle:
    Canvas.drawRect(QRectF(Base, Y - Half + 1, 10, 2 * Half - 2));
    break;
  }
  return P;
}
