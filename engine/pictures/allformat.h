#pragma once
// TdtpAllFormat: every common picture type, read through the imaging layer (the format is
// recognised from the content, whatever the extension says) and written as PNG or JPEG.

#include "engine/pictures/raster.h"

#include <QSize>

class QIODevice;
class TBitmap32;

class TdtpAllFormat : public TdtpRaster {
public:
  static QString ClassName() { return QStringLiteral("TdtpAllFormat"); }
  // Raises "Requested non-existing page" for a page above 0; reads from position 0. A
  // picture larger than the maximum size (when given) is reduced to fit it, while decoding
  // where the format allows.
  void LoadFromStream(QIODevice *Stream, TBitmap32 *Bitmap, QSize MaxSize, int Page, float WidthMm, float HeightMm,
                      float Dpi) override;
  void SaveToStream(QIODevice *Stream, TBitmap32 *Bitmap) override;
};

// The extension list TdtpAllFormat is registered with, as written (with its blank before
// ".PNG"); the registry stores it lower-cased.
QString AllFormatExtensions();

// The size a picture of Width x Height pixels is reduced to for a physical size of
// WidthMm x HeightMm at Dpi (capped at 300): when both target sides, Round(mm x dpi / 25.4),
// are below the picture's, the longer side of the picture is fitted to its target and the
// other follows by integer division (at least 1 pixel). An invalid QSize when the picture
// keeps its size.
QSize ReducedPictureSize(int Width, int Height, float Dpi, float WidthMm, float HeightMm);
// The size LoadBitmap32FromStream makes of a Width x Height picture: ReducedPictureSize, no
// larger than a valid MaxSize (the aspect kept), else the picture's own.
QSize DecodedPictureSize(int Width, int Height, float Dpi, float WidthMm, float HeightMm, QSize MaxSize);

// Decodes the stream's picture (from its current position) into an empty Bitmap, turned
// upright by its orientation tag and reduced by ReducedPictureSize; a JPEG or JPEG 2000 is
// decoded directly at a reduced scale that still covers that size. A bitmap that is not
// empty is left unchanged and nothing is read. Raises ERasterError with the imaging
// layer's messages; Bitmap stays empty then.
// A valid MaxSize also bounds the result, the aspect kept. With KeepReducedSize a picture the
// reader already decoded reduced, at most twice the size on each side, is kept at that size
// instead of being resampled (for pictures that are stretched when shown). Warning, when
// given, receives the reader's warning of a picture decoded incompletely (empty for none).
void LoadBitmap32FromStream(TBitmap32 *Bitmap, QIODevice *Stream, float Dpi, float HeightMm, float WidthMm,
                            QSize MaxSize = QSize(), bool KeepReducedSize = false, QString *Warning = nullptr);

// Writes Bitmap at the stream's position: as PNG with alpha, unfiltered and at zlib level 0
// when any pixel is not fully opaque, otherwise as JPEG at quality 100 with 4:4:4 sampling
// and the standard Huffman tables. Raises ERasterError.
void SaveBitmap32ToStream(TBitmap32 *Bitmap, QIODevice *Stream);
