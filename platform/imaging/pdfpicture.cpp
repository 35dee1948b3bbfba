/*
 * Turns a bitmap into the single page of a PDF and hands the finished bytes to the caller's
 * stream. The document is built whole in a memory buffer and then copied out with one write, whose
 * byte count decides success.
 */
#include "platform/imaging/pdfpicture.h"

#include "platform/gfx/bitmap32.h"
#include "platform/imaging/pictureerror.h"

#include <QBuffer>
#include <QIODevice>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

void WritePdfPicture(QIODevice *Stream, const TBitmap32 &Bitmap, const TPdfWriteSettings &Settings) {
  if (!Stream || Bitmap.Empty()) throw EPictureError(PictureMessages::WriteFailed());
  const double dpi = Settings.Resolution > 0 ? Settings.Resolution : 72;
  // Without a page width the size in points follows from the pixels: 300 pixels at 150 dpi give
  // 144 points.
  const double w = Settings.PageWidth > 0 ? Settings.PageWidth : Bitmap.Width() / dpi * 72;
  const double h = Settings.PageHeight > 0 ? Settings.PageHeight : Bitmap.Height() / dpi * 72;
  // The writer goes into memory first: QPdfWriter reports no write error of its device.
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  {
    // The inner scope destroys the writer before the buffer is read below.
    QPdfWriter writer(&buffer);
    writer.setCreator(Settings.Creator);
    writer.setPageSize(QPageSize(QSizeF(w, h), QPageSize::Point, QString(), QPageSize::ExactMatch));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    writer.setResolution(int(dpi));
    QPainter painter;
    if (!painter.begin(&writer)) throw EPictureError(PictureMessages::WriteFailed());
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(0, 0, writer.width(), writer.height()), Bitmap.AsQImage().convertToFormat(QImage::Format_RGB32));
    painter.end();
  }
  if (Stream->write(buffer.data()) != buffer.data().size()) throw EPictureError(PictureMessages::WriteFailed());
}
