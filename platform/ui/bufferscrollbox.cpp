#include "platform/ui/bufferscrollbox.h"

#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>

TsdBufferScrollbox::TsdBufferScrollbox(QWidget *Parent) : QAbstractScrollArea(Parent) {
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
  viewport()->setAttribute(Qt::WA_NoSystemBackground);
  viewport()->setMouseTracking(true);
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
  UpdateScrollBars();
}

void TsdBufferScrollbox::InvalidateRect(const QRect &R) {
  if (R.isEmpty()) viewport()->update();
  else viewport()->update(R);
}

void TsdBufferScrollbox::paintEvent(QPaintEvent *Event) {
  QPainter painter(viewport());
  for (const QRect &clip : Event->region()) {
    if (clip.isEmpty()) continue;
    FBuffer.SetSize(clip.width(), clip.height());
    FBuffer.Clear(TColor32(Color.rgba()));
    PaintBuffer(clip);
    painter.drawImage(clip.topLeft(), FBuffer.AsQImage());
  }
  FBuffer.SetSize(0, 0);
  PaintOverlay(painter, Event->rect());
}
