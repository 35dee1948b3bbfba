// The output canvas over QPainter.

#include "platform/print/outputcanvas.h"

#include <QImage>
#include <QPainter>

void TPainterCanvas::StretchBitmap(const TRect &Rect, const TBitmap32 &Bitmap) {
  if (Bitmap.Empty() || Rect.IsEmpty()) return;
  // A view of the pixels without their alpha; no copy.
  const QImage image(reinterpret_cast<const uchar *>(Bitmap.Bits()), Bitmap.Width(), Bitmap.Height(),
                     qsizetype(Bitmap.Width()) * 4, QImage::Format_RGB32);
  const QRect target(Rect.Left, Rect.Top, Rect.Width(), Rect.Height());
  FPainter.save();
  FPainter.setCompositionMode(QPainter::CompositionMode_Source);
  FPainter.setRenderHint(QPainter::SmoothPixmapTransform, target.size() != image.size());
  FPainter.drawImage(target, image);
  FPainter.restore();
}
