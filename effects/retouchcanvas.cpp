/*
 * Draws a zoomable picture over a chessboard and turns mouse input into picture coordinates, with
 * a second widget showing the whole picture as a thumbnail. The zoom sets the canvas's widget
 * size, and scrolling and the thumbnail's frame are worked out from that size. A left press sets
 * FPressed; a release or a lost grab clears it, so a press ends through one callback or the other,
 * not both. The canvas does not own its picture, and the navigator stays blank until Attach has
 * been called.
 */
#include "effects/retouchcanvas.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace {

// Two grey 8-pixel squares in opposite corners make a tile that repeats without a seam. Qt anchors
// the pattern at the painter's origin, so partial repaints line up.
QBrush ChessBrush() {
  QPixmap tile(16, 16);
  tile.fill(Qt::white);
  QPainter p(&tile);
  p.fillRect(0, 0, 8, 8, QColor(204, 204, 204));
  p.fillRect(8, 8, 8, 8, QColor(204, 204, 204));
  return QBrush(tile);
}

// The boundary between selected and unselected pixels as unit edges, joined along rows.
QPainterPath MaskOutline(const TByteMap &Mask) {
  QPainterPath path;
  const int w = Mask.Width(), h = Mask.Height();
  // Points outside the mask count as unselected, which closes the outline at the mask's border and
  // is why the scans run up to h and w inclusive. A fully selected 3 by 1 mask gives (0,0)-(3,0),
  // (0,1)-(3,1), (0,0)-(0,1) and (3,0)-(3,1).
  const auto in = [&Mask, w, h](int X, int Y) { return X >= 0 && Y >= 0 && X < w && Y < h && Mask.Value(X, Y) >= 128; };
  for (int y = 0; y <= h; ++y)
    for (int x = 0; x < w;) {
      if (in(x, y) == in(x, y - 1)) {
        ++x;
        continue;
      }
      int e = x;
      while (e < w && in(e, y) != in(e, y - 1)) ++e;
      path.moveTo(x, y);
      path.lineTo(e, y);
      x = e;
    }
  for (int x = 0; x <= w; ++x)
    for (int y = 0; y < h;) {
      if (in(x, y) == in(x - 1, y)) {
        ++y;
        continue;
      }
      int e = y;
      while (e < h && in(x, e) != in(x - 1, e)) ++e;
      path.moveTo(x, y);
      path.lineTo(x, e);
      y = e;
    }
  return path;
}

} // namespace

TRetouchCanvas::TRetouchCanvas(QWidget *Parent) : QWidget(Parent) {
  setObjectName(QStringLiteral("ImageEnView2"));
  setCursor(Qt::CrossCursor);
  // Moves without a held button are needed too: mouseMoveEvent learns from them that a release was
  // missed.
  setMouseTracking(true);
  setFocusPolicy(Qt::ClickFocus);
  FAnts.setInterval(150);
  connect(&FAnts, &QTimer::timeout, this, [this] {
    // Eight is one dash plus one gap in paintEvent (4 + 4), so the wrap from 7 to 0 shows no jump.
    FAntsPhase = (FAntsPhase + 1) % 8;
    update();
  });
}

void TRetouchCanvas::SetPicture(TBitmap32 *Picture) {
  FPicture = Picture;
  SetZoom(FZoom);
  update();
}

void TRetouchCanvas::SetZoom(int Percent) {
  FZoom = std::clamp(Percent, MinZoom, MaxZoom);
  const int w = FPicture ? FPicture->Width() : 0, h = FPicture ? FPicture->Height() : 0;
  // Rounded up so a partly covered last pixel still has room: 333 pixels at 25 percent are 83.25,
  // giving 84. Without a picture the size is 1 by 1.
  resize(std::max(1, int(std::ceil(w * FZoom / 100.0))), std::max(1, int(std::ceil(h * FZoom / 100.0))));
  update();
  if (OnZoomChanged) OnZoomChanged(FZoom);
}

TPoint TRetouchCanvas::ToPicture(QPointF P) const {
  // Floor, not truncation: at 400 percent a drag to x = -1 is -0.25 and must become -1, outside
  // the picture, not column 0.
  return TPoint{int(std::floor(P.x() * 100.0 / FZoom)), int(std::floor(P.y() * 100.0 / FZoom))};
}

void TRetouchCanvas::UpdatePictureRect(const TRect &R) {
  if (R.IsEmpty()) return;
  const double z = FZoom / 100.0;
  // The margin covers truncation and the outline's pen. At 150 percent, Left 3 and Width 5 span
  // 4.5 to 12 in the view; the update covers 2 to 14.
  update(QRect(int(R.Left * z) - 2, int(R.Top * z) - 2, int(R.Width() * z) + 5, int(R.Height() * z) + 5));
}

void TRetouchCanvas::SetSelection(const TByteMap *Mask) {
  FOutline = Mask ? MaskOutline(*Mask) : QPainterPath();
  if (FOutline.isEmpty())
    FAnts.stop();
  else
    FAnts.start();
  update();
}

void TRetouchCanvas::SetRubberBand(const QPainterPath &Path) {
  FRubberBand = Path;
  update();
}

void TRetouchCanvas::paintEvent(QPaintEvent *Event) {
  QPainter p(this);
  const QRect exposed = Event->rect();
  p.fillRect(exposed, ChessBrush());
  if (!FPicture || FPicture->Empty()) return;
  const double z = FZoom / 100.0;
  // Only the exposed part of the picture is scaled.
  const QRectF source(exposed.left() / z, exposed.top() / z, exposed.width() / z, exposed.height() / z);
  const QRectF clipped = source & QRectF(0, 0, FPicture->Width(), FPicture->Height());
  if (!clipped.isEmpty()) {
    // Widened to whole picture pixels so that partial repaints keep the same pixel grid. At 400
    // percent an exposed span of 10 to 15 is 2.5 to 3.75, drawn as pixels 2 to 4 onto 8 to 16.
    const QRect src = clipped.toAlignedRect();
    p.drawImage(QRectF(src.left() * z, src.top() * z, src.width() * z, src.height() * z), FPicture->AsQImage(), src);
  }
  // The paths are in picture coordinates. Pens of width 0 are cosmetic and stay one pixel wide at
  // any zoom.
  p.scale(z, z);
  for (const QPainterPath *path : {&FOutline, &FRubberBand}) {
    if (path->isEmpty()) continue;
    QPen white(Qt::white, 0);
    QPen black(Qt::black, 0, Qt::CustomDashLine);
    black.setDashPattern({4, 4});
    black.setDashOffset(FAntsPhase);
    p.setPen(white);
    p.drawPath(*path);
    p.setPen(black);
    p.drawPath(*path);
  }
}

void TRetouchCanvas::mousePressEvent(QMouseEvent *Event) {
  if (Event->button() != Qt::LeftButton) return;
  FPressed = true;
  if (OnPress) OnPress(ToPicture(Event->position()), Event->modifiers());
}

void TRetouchCanvas::mouseMoveEvent(QMouseEvent *Event) {
  if (FPressed && !(Event->buttons() & Qt::LeftButton)) {
    LoseCapture();
    return;
  }
  if (FPressed && OnMove) OnMove(ToPicture(Event->position()));
}

void TRetouchCanvas::mouseReleaseEvent(QMouseEvent *Event) {
  if (Event->button() != Qt::LeftButton || !FPressed) return;
  FPressed = false;
  if (OnRelease) OnRelease(ToPicture(Event->position()));
}

void TRetouchCanvas::wheelEvent(QWheelEvent *Event) {
  if (!(Event->modifiers() & Qt::ControlModifier)) {
    // The base class ignores the event, so it passes on to the parent and a scroll area can
    // scroll.
    QWidget::wheelEvent(Event);
    return;
  }
  SetZoom(FZoom + (Event->angleDelta().y() > 0 ? 25 : -25));
  Event->accept();
}

void TRetouchCanvas::LoseCapture() {
  if (!FPressed) return;
  // Cleared before the callback, so a hide or focus loss caused by it cannot report the loss
  // twice.
  FPressed = false;
  if (OnCaptureLost) OnCaptureLost();
}

void TRetouchCanvas::focusOutEvent(QFocusEvent *Event) {
  QWidget::focusOutEvent(Event);
  if (Event->reason() == Qt::ActiveWindowFocusReason || Event->reason() == Qt::PopupFocusReason) LoseCapture();
}

void TRetouchCanvas::hideEvent(QHideEvent *Event) {
  QWidget::hideEvent(Event);
  LoseCapture();
}

TRetouchNavigator::TRetouchNavigator(QWidget *Parent) : QWidget(Parent) {
  setObjectName(QStringLiteral("ImageEnView1"));
  setMinimumSize(200, 150);
}

void TRetouchNavigator::Attach(TRetouchCanvas *Canvas, QScrollArea *Area) {
  FCanvas = Canvas;
  FArea = Area;
  const auto follow = [this] { update(); };
  connect(Area->horizontalScrollBar(), &QScrollBar::valueChanged, this, follow);
  connect(Area->verticalScrollBar(), &QScrollBar::valueChanged, this, follow);
  PictureChanged();
}

void TRetouchNavigator::PictureChanged() {
  const TBitmap32 *pic = FCanvas ? FCanvas->Picture() : nullptr;
  FThumb = pic && !pic->Empty() ? pic->AsQImage().scaled(size(), Qt::KeepAspectRatio, Qt::FastTransformation) : QImage();
  // The thumbnail is kept past changes of the picture: a picture of the navigator's size
  // comes back from scaled() over its own pixels.
  if (pic && FThumb.constBits() == reinterpret_cast<const uchar *>(pic->Bits())) FThumb = FThumb.copy();
  update();
}

QRectF TRetouchNavigator::ThumbRect() const {
  return QRectF((width() - FThumb.width()) / 2.0, (height() - FThumb.height()) / 2.0, FThumb.width(), FThumb.height());
}

void TRetouchNavigator::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.fillRect(rect(), palette().dark());
  if (FThumb.isNull() || !FCanvas || !FArea) return;
  const QRectF t = ThumbRect();
  p.fillRect(t, ChessBrush());
  p.drawImage(t.topLeft(), FThumb);
  // Thumbnail pixels per canvas pixel; the canvas width already includes the zoom. With a 200
  // thumbnail and a 1000 canvas, a 400 wide view scrolled to 300 is framed from 60, 80 wide.
  const double s = t.width() / std::max(1, FCanvas->width());
  const QRect view(FArea->horizontalScrollBar()->value(), FArea->verticalScrollBar()->value(), FArea->viewport()->width(),
                   FArea->viewport()->height());
  p.setPen(QPen(Qt::red, 1));
  p.drawRect(QRectF(t.left() + view.left() * s, t.top() + view.top() * s, view.width() * s, view.height() * s) & t);
}

void TRetouchNavigator::CentreAt(QPointF P) {
  if (FThumb.isNull() || !FCanvas || !FArea) return;
  const QRectF t = ThumbRect();
  // The inverse of paintEvent's scale: with 200 against 1000, a click 100 into the thumbnail means
  // 500, and a 400 wide viewport scrolls to 300. The scroll bars clamp values beyond their range.
  const double s = FCanvas->width() / std::max(1.0, t.width());
  FArea->horizontalScrollBar()->setValue(int((P.x() - t.left()) * s - FArea->viewport()->width() / 2.0));
  FArea->verticalScrollBar()->setValue(int((P.y() - t.top()) * s - FArea->viewport()->height() / 2.0));
}

void TRetouchNavigator::mousePressEvent(QMouseEvent *Event) { CentreAt(Event->position()); }
void TRetouchNavigator::mouseMoveEvent(QMouseEvent *Event) {
  if (Event->buttons() & Qt::LeftButton) CentreAt(Event->position());
}
