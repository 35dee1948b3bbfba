/*
 * Draws small pictures for insert commands in code instead of loading image files. A table ties an
 * action's objectName to a painter function, and InsertActionPicture hands that table to
 * DrawNamedPicture. The painters share the ink, the fill colour and the pen, and place their
 * shapes by hand for a square of 24, so their coordinates belong together with InsertPictureSize.
 */
#include "app/window/insertpictures.h"

#include "app/window/codepictures.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

const QColor Ink(40, 40, 40);
const QColor Fill(110, 160, 220);

// Half of the pen's width falls outside the path it follows, so shapes need some room to the
// picture's edge.
QPen Outline(qreal Width = 1.5) { return QPen(Ink, Width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin); }

void Image(QPainter &P) {
  P.fillRect(QRectF(2, 4, 20, 16), QColor(150, 200, 245));
  QPainterPath hill;
  hill.moveTo(2, 20);
  hill.lineTo(9, 10);
  hill.lineTo(14, 16);
  hill.lineTo(17, 13);
  hill.lineTo(22, 20);
  hill.closeSubpath();
  P.fillPath(hill, QColor(70, 140, 70));
  P.setBrush(QColor(255, 210, 0));
  P.drawEllipse(QRectF(15, 6, 4, 4));
  // The brush is taken off again, or drawRect would fill the frame over the finished picture.
  P.setBrush(Qt::NoBrush);
  P.setPen(Outline(1));
  P.drawRect(QRectF(2, 4, 20, 16));
}

// A capital T of bars, its top-left corner at X, Y, Size high.
void Letter(QPainter &P, qreal X, qreal Y, qreal Size) {
  P.fillRect(QRectF(X, Y, Size, Size / 5), Ink);
  P.fillRect(QRectF(X + Size * 0.4, Y, Size / 5, Size), Ink);
}

void Text(QPainter &P) { Letter(P, 4, 3, 16); }

void CurvedText(QPainter &P) {
  P.setPen(Outline(1));
  // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock: this runs
  // from 30 to 150 degrees, the top of a circle around (12, 18).
  P.drawArc(QRectF(2, 8, 20, 20), 30 * 16, 120 * 16);
  Letter(P, 8, 3, 8);
}

void Line(QPainter &P) {
  P.setPen(Outline(2));
  P.drawLine(QPointF(4, 20), QPointF(20, 4));
}

void Freehand(QPainter &P) {
  QPainterPath stroke;
  stroke.moveTo(3, 16);
  stroke.cubicTo(7, 2, 11, 22, 14, 10);
  stroke.cubicTo(16, 4, 19, 8, 21, 12);
  P.setPen(Outline(2));
  P.drawPath(stroke);
}

void CalendarSquare(QPainter &P) {
  P.fillRect(QRectF(2, 3, 20, 5), QColor(200, 60, 60));
  P.setPen(Outline(1));
  P.drawRect(QRectF(2, 3, 20, 18));
  // The body from 8 to 21 has four columns 5 wide and three rows of 13 / 3 = 4.33: upright lines
  // at 7, 12 and 17, lines across at 12.33 and 16.66.
  for (int i = 1; i < 4; ++i) {
    P.drawLine(QPointF(2 + 5 * i, 8), QPointF(2 + 5 * i, 21));
    if (i < 3) P.drawLine(QPointF(2, 8 + 4.33 * i), QPointF(22, 8 + 4.33 * i));
  }
}

void CalendarVertical(QPainter &P) {
  P.fillRect(QRectF(5, 2, 14, 4), QColor(200, 60, 60));
  P.setPen(Outline(1));
  for (int i = 0; i < 5; ++i) P.drawLine(QPointF(7, 9 + 3 * i), QPointF(17, 9 + 3 * i));
}

void CalendarHorizontal(QPainter &P) {
  P.fillRect(QRectF(2, 5, 4, 14), QColor(200, 60, 60));
  P.setPen(Outline(1));
  for (int i = 0; i < 5; ++i) P.drawLine(QPointF(9 + 3 * i, 7), QPointF(9 + 3 * i, 17));
}

void Background(QPainter &P) {
  P.fillRect(QRectF(2, 2, 20, 20), QColor(150, 200, 245));
  P.fillRect(QRectF(7, 7, 10, 10), Qt::white);
  P.setPen(Outline(1));
  P.drawRect(QRectF(7, 7, 10, 10));
}

void Ellipse(QPainter &P) {
  P.setPen(Outline());
  P.setBrush(Fill);
  P.drawEllipse(QRectF(3, 5, 18, 14));
}

void Rectangle(QPainter &P) {
  P.setPen(Outline());
  P.setBrush(Fill);
  P.drawRect(QRectF(3, 5, 18, 14));
}

void RoundRect(QPainter &P) {
  P.setPen(Outline());
  P.setBrush(Fill);
  P.drawRoundedRect(QRectF(3, 5, 18, 14), 4, 4);
}

void Triangle(QPainter &P) {
  P.setPen(Outline());
  P.setBrush(Fill);
  const QPointF corners[] = {{12, 3}, {21, 20}, {3, 20}};
  P.drawPolygon(corners, 3);
}

void Star(QPainter &P) {
  QPolygonF star;
  for (int i = 0; i < 10; ++i) {
    // Ten corners, 36 degrees apart, alternate between radius 10 and 4; the quarter turn taken off
    // puts the first tip at the top, at (12, 2.5).
    const double a = M_PI / 5 * i - M_PI / 2, r = i % 2 ? 4.0 : 10.0;
    star << QPointF(12 + r * std::cos(a), 12.5 + r * std::sin(a));
  }
  P.setPen(Outline(1));
  P.setBrush(Fill);
  P.drawPolygon(star);
}

// acShape has no entry here; TMainLayout gives it the rectangle's icon.
const TPicturePainter Pictures[] = {
    {"acShapeAddBitmap", Image},
    {"acShapeAddPolygonText", Text},
    {"acShapeAddText", Text},
    {"acShapeAddCurvedText", CurvedText},
    {"acShapeAddLine", Line},
    {"acShapeAddFreehand", Freehand},
    {"acShapeAddCalendarSQ", CalendarSquare},
    {"acShapeAddCalendar", CalendarVertical},
    {"acShapeAddCalendarH", CalendarHorizontal},
    {"acshapeaddbackground", Background},
    {"acShapeAddEllipse", Ellipse},
    {"acShapeAddRectangle", Rectangle},
    {"acShapeAddRoundRect", RoundRect},
    {"acShapeAddTriangle", Triangle},
    {"acShapeAddStar", Star},
};

} // namespace

QImage InsertActionPicture(const QString &ActionName) {
  return DrawNamedPicture(Pictures, ActionName, InsertPictureSize, QImage::Format_ARGB32_Premultiplied, Qt::transparent);
}
