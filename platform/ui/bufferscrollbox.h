#pragma once
// A scroll area that paints through an off-screen 32-bit bitmap. The virtual area is set in
// pixels; scrolling is clamped to it and followed by the AfterScroll step. Subclasses render
// the area of the view that needs repainting into Buffer() in PaintBuffer, one rectangle of
// the damaged region at a time; the bitmap is shown without a copy (its pixels are
// QImage::Format_ARGB32) and keeps its memory from paint to paint.

#include "platform/gfx/bitmap32.h"

#include <QAbstractScrollArea>
#include <QRegion>

class TsdBufferScrollbox : public QAbstractScrollArea {
public:
  explicit TsdBufferScrollbox(QWidget *Parent = nullptr);

  // The virtual area: its origin and size in pixels. The scroll bars follow it.
  void SetScrollBounds(int X, int Y, int Width, int Height);
  // Hides the scroll bars and scrolls back to the origin (used before measuring the client).
  void ClearScrollbars();
  // Scrolls by (Dx, Dy) pixels, clamped to the virtual area; calls AfterScroll when moved.
  void ScrollBy(int Dx, int Dy);
  // The scroll position in pixels: the virtual point at the client's top-left.
  QPoint ScrollPosition() const { return QPoint(FScrollX, FScrollY); }
  QSize VirtualSize() const { return QSize(FVirtualWidth, FVirtualHeight); }
  int ClientWidth() const;
  int ClientHeight() const;

  // Marks a rectangle of the client (pixels) for repainting; an empty rectangle repaints all.
  void InvalidateRect(const QRect &R = QRect());
  // Paints the client region R now, without waiting for the event loop.
  void RepaintRegion(const QRegion &R);

  TBitmap32 &Buffer() { return FBuffer; }
  QColor Color = QColor(Qt::gray);

protected:
  // Called after every change of the scroll position.
  virtual void AfterScroll() {}
  // Renders the client rectangle Clip into Buffer(), which has Clip's size and is cleared to
  // Color. The default leaves it cleared.
  virtual void PaintBuffer(const QRect &Clip) { (void)Clip; }
  // Paints parts of Region (client coordinates) straight onto Painter, without the buffer,
  // and returns the area painted; the rest of Region goes through PaintBuffer. The default
  // paints nothing.
  virtual QRegion PaintDirect(QPainter &Painter, const QRegion &Region) {
    (void)Painter;
    (void)Region;
    return {};
  }
  // Painting on top of the buffer (handles and the like), in client coordinates.
  virtual void PaintOverlay(QPainter &Painter, const QRect &Clip) {
    (void)Painter;
    (void)Clip;
  }

  void paintEvent(QPaintEvent *Event) override;
  void scrollContentsBy(int Dx, int Dy) override;
  void resizeEvent(QResizeEvent *Event) override;

private:
  void UpdateScrollBars();
  TBitmap32 FBuffer;
  int FOriginX = 0, FOriginY = 0;
  int FVirtualWidth = 0, FVirtualHeight = 0;
  int FScrollX = 0, FScrollY = 0;
  bool FUpdatingBars = false;
  bool FLayingOut = false;
};
