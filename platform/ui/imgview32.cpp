/*
 * Shows a scaled, centred picture and lets the mouse move or resize a rectangle over it. The band
 * is kept in picture pixels and converted through Origin and FScale for painting and hit testing.
 * A press stores the part hit, the mouse position and the band; a move works out a new band from
 * these, offers it to OnResizing and stores the outcome. Painting composes picture and handler
 * output in a buffer, then draws the outline and grips on top.
 */
#include "platform/ui/imgview32.h"

#include "platform/gfx/resample.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace {
// Half the side of a grip square, and how far from it a press still takes it.
constexpr double GripHalf = 4;
} // namespace

TImgView32::TImgView32(QWidget *Parent) : QWidget(Parent) {
  setMouseTracking(true);
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void TImgView32::SetBitmap(const TBitmap32 &Picture) {
  FBitmap = Picture;
  update();
}

void TImgView32::SetScale(double Value) {
  // The negated test also turns away NaN. Zero must not get through, because ViewToPicture and the
  // drag code divide by the scale.
  if (!(Value > 0) || !std::isfinite(Value)) return;
  FScale = Value;
  update();
}

void TImgView32::SetBandRect(const TFloatRect &Rect) {
  FBand = Rect;
  update();
}

QPointF TImgView32::Origin() const {
  // Negative when the scaled picture is larger than the view, which crops it equally on both
  // sides: a 300 pixel picture in a 200 pixel view at scale 1 starts at -50.
  return QPointF((width() - FBitmap.Width() * FScale) / 2, (height() - FBitmap.Height() * FScale) / 2);
}

QPointF TImgView32::PictureToView(QPointF P) const { return Origin() + P * FScale; }

QPointF TImgView32::ViewToPicture(QPointF P) const { return (P - Origin()) / FScale; }

QRectF TImgView32::BandViewRect() const {
  return QRectF(PictureToView(QPointF(FBand.Left, FBand.Top)), PictureToView(QPointF(FBand.Right, FBand.Bottom)));
}

void TImgView32::paintEvent(QPaintEvent *) {
  TBitmap32 buffer(std::max(width(), 1), std::max(height(), 1));
  buffer.Clear(TColor32(0xFF808080u));
  const QPointF o = Origin();
  const TRect picture{int(std::lround(o.x())), int(std::lround(o.y())),
                      int(std::lround(o.x() + FBitmap.Width() * FScale)),
                      int(std::lround(o.y() + FBitmap.Height() * FScale))};
  if (!FBitmap.Empty())
    StretchTransfer(buffer, picture, buffer.BoundsRect(), FBitmap, FBitmap.BoundsRect(), TResamplerKind::rkLinear,
                    TDrawMode::dmBlend, TCombineMode::cmBlend, 255);
  const QRectF band = BandViewRect();
  const bool showBand = FBand.Width() > 0 && FBand.Height() > 0;
  // Runs before the buffer goes to the widget, so whatever the handler paints lies under the
  // outline and grips.
  if (showBand && OnPaintBand)
    OnPaintBand(buffer, TRect{int(std::lround(band.left())), int(std::lround(band.top())),
                              int(std::lround(band.right())), int(std::lround(band.bottom()))});
  QPainter painter(this);
  painter.drawImage(0, 0, buffer.AsQImage());
  if (!showBand) return;
  painter.setPen(QPen(Qt::white, 1, Qt::DashLine));
  painter.setBrush(Qt::NoBrush);
  painter.drawRect(band);
  painter.setPen(QPen(Qt::black, 1));
  painter.setBrush(Qt::white);
  const double xs[3] = {band.left(), band.center().x(), band.right()};
  const double ys[3] = {band.top(), band.center().y(), band.bottom()};
  // The three by three grid without its centre gives the eight grips, at the same points HitTest
  // checks.
  for (double x : xs)
    for (double y : ys)
      if (x != xs[1] || y != ys[1])
        painter.drawRect(QRectF(x - GripHalf, y - GripHalf, 2 * GripHalf, 2 * GripHalf));
}

int TImgView32::HitTest(QPointF P) const {
  if (!(FBand.Width() > 0 && FBand.Height() > 0)) return 0;
  const QRectF band = BandViewRect();
  // Clockwise from the top-left corner: corner, top middle, corner, right middle, ...
  const QPointF grips[8] = {band.topLeft(),     QPointF(band.center().x(), band.top()),
                            band.topRight(),    QPointF(band.right(), band.center().y()),
                            band.bottomRight(), QPointF(band.center().x(), band.bottom()),
                            band.bottomLeft(),  QPointF(band.left(), band.center().y())};
  // Grips come before the inside, so a press on a corner resizes although the band contains that
  // point. Where the grips of a small band overlap, the lowest number wins.
  for (int i = 0; i < 8; ++i)
    if (std::fabs(P.x() - grips[i].x()) <= GripHalf + 1 && std::fabs(P.y() - grips[i].y()) <= GripHalf + 1)
      return i + 1;
  return band.contains(P) ? 9 : 0;
}

void TImgView32::mousePressEvent(QMouseEvent *Event) {
  if (Event->button() != Qt::LeftButton) return;
  FDragKind = HitTest(Event->position());
  FDragStart = Event->position();
  FDragBand = FBand;
}

void TImgView32::mouseMoveEvent(QMouseEvent *Event) {
  if (!FDragKind) {
    static const Qt::CursorShape shapes[10] = {Qt::ArrowCursor,   Qt::SizeFDiagCursor, Qt::SizeVerCursor,
                                               Qt::SizeBDiagCursor, Qt::SizeHorCursor,  Qt::SizeFDiagCursor,
                                               Qt::SizeVerCursor,   Qt::SizeBDiagCursor, Qt::SizeHorCursor,
                                               Qt::SizeAllCursor};
    // The table is indexed by the HitTest result, so its order must follow the grip numbers.
    setCursor(shapes[HitTest(Event->position())]);
    return;
  }
  // A difference of two view points needs the scale but not the origin: 10 view pixels at scale 2
  // are 5 picture pixels.
  const QPointF d = (Event->position() - FDragStart) / FScale;
  const float dx = float(d.x()), dy = float(d.y());
  // Starts from the band at the press, not the current one, so changes made by the handler do not
  // add up from move to move.
  TFloatRect r = FDragBand;
  switch (FDragKind) {
  case 9:
    r = TFloatRect{r.Left + dx, r.Top + dy, r.Right + dx, r.Bottom + dy};
    break;
  default: {
    const int g = FDragKind;
    // A corner passes two of these tests and moves two edges. An edge stops one picture pixel
    // short of the opposite one: with Left 10, Right 50 and dx 60, Left becomes 49.
    if (g == 1 || g == 7 || g == 8) r.Left = std::min(r.Left + dx, r.Right - 1);
    if (g == 3 || g == 4 || g == 5) r.Right = std::max(r.Right + dx, r.Left + 1);
    if (g == 1 || g == 2 || g == 3) r.Top = std::min(r.Top + dy, r.Bottom - 1);
    if (g == 5 || g == 6 || g == 7) r.Bottom = std::max(r.Bottom + dy, r.Top + 1);
  }
  }
  if (OnResizing) OnResizing(FBand, r);
  SetBandRect(r);
}

void TImgView32::mouseReleaseEvent(QMouseEvent *Event) {
  if (Event->button() == Qt::LeftButton) FDragKind = 0;
}
