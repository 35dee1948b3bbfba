#pragma once
// Surfaces that finished page output is drawn onto: any QPainter device (pictures, widgets);
// printers have theirs in printer.h.

#include "platform/gfx/bitmap32.h"
#include "platform/gfx/types.h"

class QPainter;

class TOutputCanvas {
public:
  virtual ~TOutputCanvas() = default;
  // Draws the colour channels of Bitmap (alpha is ignored, as devices take pixels) into
  // Rect; a rectangle of another size than the bitmap stretches it with smoothing.
  virtual void StretchBitmap(const TRect &Rect, const TBitmap32 &Bitmap) = 0;
  // False while output would be lost: a printer without a running, unaborted job.
  virtual bool Printing() const { return true; }
};

class TPainterCanvas : public TOutputCanvas {
public:
  // Painter must be active and outlive the canvas.
  explicit TPainterCanvas(QPainter &Painter) : FPainter(Painter) {}
  void StretchBitmap(const TRect &Rect, const TBitmap32 &Bitmap) override;

private:
  QPainter &FPainter;
};

