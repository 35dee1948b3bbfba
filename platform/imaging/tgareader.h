#pragma once
// TTgaReader: Truevision TGA pictures of every kind the format defines for still pictures:
// colour-mapped (8- or 16-bit indices into a map of 15, 16, 24 or 32-bit entries), true
// colour (15, 16, 24, 32 bits) and grey (8 bits, or 16 with alpha), each raw or run-length
// coded, with any origin corner, with or without the 2.0 footer. Alpha is taken when the
// descriptor gives the pixel alpha bits, unless the 2.0 extension area says the alpha bits
// hold no alpha; premultiplied alpha is undone.

#include "platform/imaging/picturereader.h"

#include <QByteArray>

class QIODevice;
class TBitmap32;

// True when the 18 bytes at Data form a TGA header this reader takes (the format has no
// signature; the test is on the header's fields).
bool MayBeTga(const char *Data, qint64 Size);

class TTgaReader : public TPictureReader {
public:
  // Reads the rest of the stream and checks the header and the pixel cap; raises
  // EPictureError ("Unsupported picture format: TGA" for the interleaved and Huffman-coded
  // variants).
  explicit TTgaReader(QIODevice *Stream);
  // Decodes at full size; raises "Picture data is corrupted" on missing data or a colour
  // index outside the map.
  void Decode(TBitmap32 &Bitmap, int MinWidth, int MinHeight) override;

  static constexpr qint64 MaxBytes = qint64(1) << 30;

private:
  QByteArray FBytes;
};
