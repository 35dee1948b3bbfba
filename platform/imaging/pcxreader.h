#pragma once
// TPcxReader: ZSoft PCX pictures, and the first page of a DCX file (a table of PCX pages).
// 1 bit in 1 plane is black and white; 1 bit in 2 to 4 planes and 2 or 4 bits in one plane
// take the 16-colour palette of the header (the standard EGA colours for version 3, which
// has none); 8 bits in one plane take the 256-colour palette at the file's end (grey without
// one); 8 bits in 3 or 4 planes are RGB and RGBA. Rows are run-length coded or raw.

#include "platform/imaging/picturereader.h"

#include <QByteArray>

class QIODevice;
class TBitmap32;

class TPcxReader : public TPictureReader {
public:
  // Reads the rest of the stream and the header of the (first) page and checks the pixel
  // cap; raises EPictureError ("Unsupported picture format: PCX" for other plane layouts).
  TPcxReader(QIODevice *Stream, TPictureFormat Format);
  void Decode(TBitmap32 &Bitmap, int MinWidth, int MinHeight) override;

  static constexpr qint64 MaxBytes = qint64(1) << 30;

private:
  QByteArray FBytes;
  qint64 FPage = 0; // where the PCX picture starts
  qint64 FEnd = 0;  // and where it ends
};
