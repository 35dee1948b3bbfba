#pragma once
// TPnmReader: the portable bitmap, grey map and pixmap formats, plain (P1, P2, P3) and raw
// (P4, P5, P6), with comments anywhere in the header, maximum values up to 65535 (samples
// scaled to 8 bits) and plain bitmaps whose digits run together.

#include "platform/imaging/picturereader.h"

#include <QByteArray>

class QIODevice;
class TBitmap32;

class TPnmReader : public TPictureReader {
public:
  // Reads the rest of the stream and the header and checks the pixel cap; raises
  // EPictureError.
  explicit TPnmReader(QIODevice *Stream);
  void Decode(TBitmap32 &Bitmap, int MinWidth, int MinHeight) override;

  static constexpr qint64 MaxBytes = qint64(1) << 30;

private:
  QByteArray FBytes;
  int FKind = 0;      // 1..6 of "P1".."P6"
  int FMaxValue = 1;
  qint64 FData = 0; // where the samples start
};
