#include "platform/ui/bufferscrollbox.h"

#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <vector>

TsdBufferScrollbox::TsdBufferScrollbox(QWidget *Parent) : QAbstractScrollArea(Parent) {
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
  viewport()->setAttribute(Qt::WA_NoSystemBackground);
  viewport()->setMouseTracking(true);
  FBuffer.KeepMemory = true;
}

int TsdBufferScrollbox::ClientWidth() const { return viewport()->width(); }
int TsdBufferScrollbox::ClientHeight() const { return viewport()->height(); }

void TsdBufferScrollbox::SetScrollBounds(int X, int Y, int Width, int Height) {
  FOriginX = X;
  FOriginY = Y;
  FVirtualWidth = std::max(0, Width);
  FVirtualHeight = std::max(0, Height);
  UpdateScrollBars();
}

void TsdBufferScrollbox::ClearScrollbars() {
  SetScrollBounds(0, 0, 0, 0);
}

void TsdBufferScrollbox::UpdateScrollBars() {
  FUpdatingBars = true;
  QScrollBar *h = horizontalScrollBar(), *v = verticalScrollBar();
  const int maxX = std::max(0, FVirtualWidth - viewport()->width());
  const int maxY = std::max(0, FVirtualHeight - viewport()->height());
  h->setRange(FOriginX, FOriginX + maxX);
  h->setPageStep(std::max(1, viewport()->width()));
  h->setSingleStep(16);
  v->setRange(FOriginY, FOriginY + maxY);
  v->setPageStep(std::max(1, viewport()->height()));
  v->setSingleStep(16);
  const int oldX = FScrollX, oldY = FScrollY;
  FScrollX = std::clamp(FScrollX, FOriginX, FOriginX + maxX);
  FScrollY = std::clamp(FScrollY, FOriginY, FOriginY + maxY);
  h->setValue(FScrollX);
  v->setValue(FScrollY);
  FUpdatingBars = false;
  // Qt shows or hides the bars from the event loop; the client size must follow at once
  // (the view measures it right after changing the bounds). Re-setting the policy lays the
  // bars out now.
  if (!FLayingOut && isVisible()) {
    FLayingOut = true;
    setVerticalScrollBarPolicy(verticalScrollBarPolicy());
    FLayingOut = false;
  }
  if (oldX != FScrollX || oldY != FScrollY) {
    AfterScroll();
    viewport()->update();
  }
}

void TsdBufferScrollbox::ScrollBy(int Dx, int Dy) {
  const int maxX = FOriginX + std::max(0, FVirtualWidth - viewport()->width());
  const int maxY = FOriginY + std::max(0, FVirtualHeight - viewport()->height());
  const int nx = std::clamp(FScrollX + Dx, FOriginX, maxX);
  const int ny = std::clamp(FScrollY + Dy, FOriginY, maxY);
  if (nx == FScrollX && ny == FScrollY) return;
  FUpdatingBars = true;
  const int dx = FScrollX - nx, dy = FScrollY - ny;
  FScrollX = nx;
  FScrollY = ny;
  horizontalScrollBar()->setValue(nx);
  verticalScrollBar()->setValue(ny);
  FUpdatingBars = false;
  viewport()->scroll(dx, dy);
  AfterScroll();
}

void TsdBufferScrollbox::scrollContentsBy(int, int) {
  if (FUpdatingBars) return;
  // The user moved a scroll bar: follow its values.
  const int nx = horizontalScrollBar()->value(), ny = verticalScrollBar()->value();
  if (nx == FScrollX && ny == FScrollY) return;
  const int dx = FScrollX - nx, dy = FScrollY - ny;
  FScrollX = nx;
  FScrollY = ny;
  viewport()->scroll(dx, dy);
  AfterScroll();
}

void TsdBufferScrollbox::resizeEvent(QResizeEvent *Event) {
  QAbstractScrollArea::resizeEvent(Event);
  // The buffer's memory is made for the client here, once; every paint reuses it.
  FBuffer = TBitmap32();
  FBuffer.KeepMemory = true;
  FBuffer.SetSizeUninitialised(viewport()->width(), viewport()->height());
  FBuffer.SetSizeUninitialised(0, 0);
  UpdateScrollBars();
}

void TsdBufferScrollbox::InvalidateRect(const QRect &R) {
  if (R.isEmpty()) viewport()->update();
  else viewport()->update(R);
}

void TsdBufferScrollbox::RepaintRegion(const QRegion &R) { viewport()->repaint(R); }

namespace {

// The rectangles of Region, neighbours joined where their bounding rectangle adds few pixels
// and none of Kept (a region's bands cut a strip into a row and the rest): each rectangle is a
// render of its own. An added pixel lies outside the event's region, where the painter's clip
// leaves it out, or in a later rectangle, which paints it alike.
std::vector<QRect> MergedRects(const QRegion &Region, const QRegion &Kept) {
  constexpr qint64 MaxAdded = 64;
  auto area = [](const QRect &R) { return qint64(R.width()) * R.height(); };
  std::vector<QRect> rects;
  for (const QRect &r : Region) {
    if (r.isEmpty()) continue;
    if (!rects.empty()) {
      const QRect joined = rects.back().united(r);
      if (area(joined) - area(rects.back()) - area(r) <= MaxAdded && !Kept.intersects(joined)) {
        rects.back() = joined;
        continue;
      }
    }
    rects.push_back(r);
  }
  return rects;
}

} // namespace

void TsdBufferScrollbox::paintEvent(QPaintEvent *Event) {
  QPainter painter(viewport());
  // An opaque buffer is handed over as such, so that it is copied, not blended.
  const bool opaque = Color.alpha() == 255;
  const QRegion direct = PaintDirect(painter, Event->region());
  for (const QRect &clip :
       MergedRects(direct.isEmpty() ? Event->region() : Event->region().subtracted(direct), direct)) {
    FBuffer.SetSizeUninitialised(clip.width(), clip.height());
    FBuffer.Clear(TColor32(Color.rgba()));
    PaintBuffer(clip);
    if (FBuffer.Empty()) continue;
    // Clipped to the one rectangle, the painter copies instead of going span by span
    // through the damaged region.
    painter.setClipRect(clip);
    painter.drawImage(clip.topLeft(), opaque ? QImage(reinterpret_cast<const uchar *>(FBuffer.Bits()), FBuffer.Width(),
                                                      FBuffer.Height(), FBuffer.Width() * 4, QImage::Format_RGB32)
                                             : FBuffer.AsQImage());
  }
  FBuffer.SetSizeUninitialised(0, 0);
  painter.setClipping(false);
  PaintOverlay(painter, Event->rect());
}
