#pragma once
// PSD and headerless Group 3 fax through ImageMagick (Magick++). Only these coders are ever run: the coder
// is named explicitly, never guessed from the content. The picture's size is read from its
// header (a ping) and checked against the pixel cap before any pixels are decoded; the
// library's own width, height and area limits are set to the cap as well.

#include "platform/imaging/picturereader.h"

#include <QByteArray>

class QIODevice;
class TBitmap32;

class TMagickReader : public TPictureReader {
public:
  // Reads the rest of the stream (at most MaxBytes) and its header; Format is pfPsd or
  // pfFax. Raises EPictureError.
  TMagickReader(QIODevice *Stream, TPictureFormat Format);
  // The first image (a PSD's merged picture) at full size.
  void Read(TBitmap32 &Bitmap, int MinWidth = 0, int MinHeight = 0) override;

  static constexpr qint64 MaxBytes = qint64(1) << 30;

private:
  QByteArray FBytes;
};

// The ImageMagick coder name of a format this reader handles; nullptr for the others.
const char *MagickCoderName(TPictureFormat Format);
