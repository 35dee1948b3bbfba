#pragma once
// TBmpReader: Windows and OS/2 bitmaps, as files ("BM" and a file header) or as bare
// device-independent bitmaps from the clipboard (the info header first). 1, 2, 4 and 8-bit
// indexed pictures take their palette, which may be shorter than the depth allows (an index
// past it is black); 16 and 32-bit pictures take their bit-field masks (5-5-5 and 8-8-8 without
// them), 24-bit pictures their bytes. RLE8 and RLE4 follow their end-of-line, end-of-picture and
// delta codes; pixels a delta or an early end skips stay transparent. Embedded JPEG and PNG
// pictures are decoded by their own readers. Alpha is taken only from an alpha mask, and a
// picture whose alpha is zero everywhere is opaque.

#include "platform/imaging/picturereader.h"

#include <QByteArray>

class QIODevice;
class TBitmap32;

// True when the bytes start a bare info header of a known size with one plane and a
// known depth.
bool MayBeDib(const char *Data, qint64 Size);

class TBmpReader : public TPictureReader {
public:
  // Reads the rest of the stream and the headers and checks the pixel cap; raises
  // EPictureError ("Unsupported picture format: BMP" for Huffman and 24-bit RLE coding and
  // 64-bit pixels).
  explicit TBmpReader(QIODevice *Stream);
  void Decode(TBitmap32 &Bitmap, int MinWidth, int MinHeight) override;

  static constexpr qint64 MaxBytes = qint64(1) << 30;

private:
  QByteArray FBytes;
};
