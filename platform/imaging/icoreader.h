#pragma once
// TIcoReader: Windows icons and cursors. Of the pictures in the file the largest is taken,
// and of those the deepest. A PNG entry is decoded as PNG; a bitmap entry as the bare bitmap
// it is (its height counts the AND mask too), 32-bit entries with their alpha, and the AND
// mask makes its pixels transparent where the entry has no alpha of its own. Entries wider or
// taller than 65536 pixels are passed over (the icon is too large when it has no other).

#include "platform/imaging/picturereader.h"

#include <QByteArray>

class QIODevice;
class TBitmap32;

class TIcoReader : public TPictureReader {
public:
  // Reads the rest of the stream and the directory, chooses the entry and checks the pixel
  // cap; raises EPictureError.
  explicit TIcoReader(QIODevice *Stream);
  void Decode(TBitmap32 &Bitmap, int MinWidth, int MinHeight) override;

  static constexpr qint64 MaxBytes = qint64(1) << 30;

private:
  QByteArray FBytes;
  qint64 FEntry = 0, FEntrySize = 0; // the chosen picture's bytes
};
