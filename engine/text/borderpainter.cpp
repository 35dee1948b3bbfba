/*
 * Keeps a frame as corner points and borders that refer to them by index, and draws it around a
 * text shape. Layout must run before Paint draws anything, and again after the shape's size
 * changes, because the corners are stored values. The conversion to screen points happens at each
 * paint.
 */
#include "engine/text/borderpainter.h"

#include "engine/shapes/handles.h"
#include "engine/text/textbaseshape.h"

#include <QPainter>


namespace {
void RequireShape(const TdtpTextBaseShape *Shape) {
  if (!Shape) throw EBorderPainterError(QStringLiteral("TextShape object must be assigned"));
}
} // namespace

const TdtpBorder *TdtpBorderPainter::GetBorders(int Index) const {
  return Index >= 0 && Index < int(FBorders.size()) ? FBorders[size_t(Index)].get() : nullptr;
}

const TdtpCorner *TdtpBorderPainter::GetCorners(int Index) const {
  return Index >= 0 && Index < int(FCorners.size()) ? FCorners[size_t(Index)].get() : nullptr;
}

TColor TdtpBorderPainter::GetColor() const {
  TdtpShapeDocument *doc = FTextShape ? FTextShape->Document() : nullptr;
  TdtpEditDocument *edit = doc ? doc->EditDocument() : nullptr;
  return edit ? edit->HandleEdgeColor() : TColor(0);
}

void TdtpBorderPainter::Layout() {
  RequireShape(FTextShape);
  // The near corners lie at -1, so a width of 50 puts the far ones at 51: 1 mm outside on both
  // sides.
  const float a = FTextShape->DocWidth() + 1, b = FTextShape->DocHeight() + 1;
  FCorners.clear();
  FBorders.clear();
  // The order goes around the box, so joining neighbours gives its sides and no diagonal.
  for (const auto &[x, y] : {std::pair{-1.0f, -1.0f}, {-1.0f, b}, {a, b}, {a, -1.0f}})
    FCorners.push_back(std::make_unique<TdtpCorner>(x, y));
  // The modulo closes the loop: 0-1, 1-2, 2-3, 3-0.
  for (int i = 0; i < 4; ++i) FBorders.push_back(std::make_unique<TdtpBorder>(i, (i + 1) % 4));
}

void TdtpBorderPainter::Paint(QPainter &Canvas) {
  // Tested before the shape, so a painter never laid out may be painted with no shape attached.
  if (FBorders.empty()) return;
  RequireShape(FTextShape);
  Canvas.save();
  Canvas.setCompositionMode(QPainter::CompositionMode_SourceOver);
  SetCanvasPen(Canvas, GetColor(), 1, true);
  Canvas.setBrush(Qt::NoBrush);
  for (const auto &border : FBorders) {
    const TdtpCorner *from = GetCorners(border->From), *to = GetCorners(border->To);
    if (!from || !to) continue;
    const TFloatPoint p = FTextShape->ShapeToScreen(TFloatPoint{from->X, from->Y});
    const TFloatPoint q = FTextShape->ShapeToScreen(TFloatPoint{to->X, to->Y});
    Canvas.drawLine(QPointF(p.X, p.Y), QPointF(q.X, q.Y));
  }
  Canvas.restore();
}
