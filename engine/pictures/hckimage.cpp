/*
 * Adapts the own lossless format's load and save functions to the raster interface, keeping size,
 * page count and byte count for the caller.
 */
#include "engine/pictures/hckimage.h"

#include "engine/storage/hckformat.h"

#include <QIODevice>

// Answering false for nullptr makes FindRaster test the content and not rely on the extension.
bool THckImage::CanRead(QIODevice *Stream) { return Stream && HckCanRead(Stream); }

void THckImage::LoadFromStream(QIODevice *Stream, TBitmap32 *Bitmap, QSize MaxSize, int Page, float, float, float) {
  if (!Bitmap) throw ERasterError(QStringLiteral("Input bitmap not assigned"));
  const THckHeader header = HckLoadFromStream(Stream, *Bitmap, MaxSize.width(), MaxSize.height(), Page);
  FWidth = header.Width;
  FHeight = header.Height;
  FPageCount = header.PageCount;
}

void THckImage::SaveToStream(QIODevice *Stream, TBitmap32 *Bitmap) {
  if (!Bitmap) throw ERasterError(QStringLiteral("Input bitmap not assigned"));
  if (!Stream) throw ERasterError(QStringLiteral("Stream to read/write is unassigned"));
  // Only bytes written from here count, whatever the stream already holds before this position.
  const qint64 start = Stream->pos();
  HckSaveToStream(Stream, *Bitmap);
  FByteCount = int32_t(Stream->pos() - start);
}
