/*
 * Draws the icons of the page commands with QPainter calls. PageActionPicture hands
 * DrawNamedPicture the Pictures table, which pairs an action's objectName with a painter function,
 * along with the size and a transparent background. The painter functions are built from shared
 * parts: Sheet for the page, Plus for the adding commands and Turn for the two directions.
 * Coordinates are absolute and fit a 24 x 24 square, and whatever is drawn later covers what lies
 * beneath.
 */
#include "app/window/pagepictures.h"

#include "app/window/codepictures.h"

#include <QPainter>
#include <QPainterPath>

namespace {

const QColor Ink(40, 40, 40);
const QColor Paper(250, 250, 250);
const QColor Add(40, 150, 60);
const QColor Remove(200, 40, 40);
const QColor Arrow(50, 110, 200);

QPen Outline(const QColor &Colour = Ink, qreal Width = 1) {
  return QPen(Colour, Width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// A sheet with its top-right corner folded, its top-left corner at X, Y.
void Sheet(QPainter &P, qreal X, qreal Y, qreal W = 13, qreal H = 17) {
  QPainterPath sheet;
  sheet.moveTo(X, Y);
  sheet.lineTo(X + W - 4, Y);
  sheet.lineTo(X + W, Y + 4);
  sheet.lineTo(X + W, Y + H);
  sheet.lineTo(X, Y + H);
  sheet.closeSubpath();
  P.setPen(Outline());
  P.setBrush(Paper);
  P.drawPath(sheet);
  P.drawPolyline(QPolygonF({QPointF(X + W - 4, Y), QPointF(X + W - 4, Y + 4), QPointF(X + W, Y + 4)}));
  // The painter keeps its state for the caller, so the Paper fill is switched off before other
  // figures are drawn.
  P.setBrush(Qt::NoBrush);
}

void Plus(QPainter &P) {
  P.setPen(Outline(Add, 2.5));
  P.drawLine(QPointF(18, 14), QPointF(18, 22));
  P.drawLine(QPointF(14, 18), QPointF(22, 18));
}

void PageAdd(QPainter &P) {
  Sheet(P, 3, 2);
  Plus(P);
}

void PageAddCopy(QPainter &P) {
  // The rear sheet goes first: the filled front sheet then hides the part where they overlap.
  Sheet(P, 6, 1, 12, 15);
  Sheet(P, 2, 5, 12, 15);
  Plus(P);
}

void PageAddSelected(QPainter &P) {
  Sheet(P, 3, 2);
  P.setPen(Outline(Arrow));
  P.setBrush(QColor(110, 160, 220));
  P.drawRect(QRectF(5.5, 6.5, 6, 5));
  P.setBrush(Qt::NoBrush);
  Plus(P);
}

void PageInsert(QPainter &P) {
  Sheet(P, 9, 3);
  P.setPen(Outline(Arrow, 2.5));
  P.drawLine(QPointF(2, 12), QPointF(13, 12));
  P.drawPolyline(QPolygonF({QPointF(9, 8), QPointF(13, 12), QPointF(9, 16)}));
}

void PageDelete(QPainter &P) {
  Sheet(P, 3, 2);
  P.setPen(Outline(Remove, 2.5));
  P.drawLine(QPointF(14, 14), QPointF(22, 22));
  P.drawLine(QPointF(22, 14), QPointF(14, 22));
}

// A solid arrow head pointing left (Direction -1) or right (1) beside a sheet.
void Turn(QPainter &P, int Direction) {
  // Sheet and arrow share the 24 units: for -1 the arrow spans 1 to 9 and the sheet 10 to 23, for
  // 1 the sheet spans 1 to 14 and the arrow 15 to 23.
  Sheet(P, Direction < 0 ? 10 : 1, 3);
  const qreal tip = Direction < 0 ? 1 : 23, base = Direction < 0 ? 9 : 15;
  P.setBrush(Arrow);
  P.drawPolygon(QPolygonF({QPointF(tip, 12), QPointF(base, 6), QPointF(base, 18)}));
  P.setBrush(Qt::NoBrush);
}

void PagePrev(QPainter &P) { Turn(P, -1); }
void PageNext(QPainter &P) { Turn(P, 1); }

constexpr TPicturePainter Pictures[] = {
    {"acPageAdd", PageAdd},       {"acPageAddCopy", PageAddCopy}, {"acPageAddwSelected", PageAddSelected},
    {"acPageInsert", PageInsert}, {"acPageDelete", PageDelete},   {"acPagePrev", PagePrev},
    {"acPageNext", PageNext},
};

} // namespace

QImage PageActionPicture(const QString &ActionName) {
  return DrawNamedPicture(Pictures, ActionName, PagePictureSize, QImage::Format_ARGB32_Premultiplied, Qt::transparent);
}
