#pragma once
// TTiffReader: the first picture of a TIFF or BigTIFF file through libtiff. Grey and RGB
// pictures of 1 to 16 or 32 bits per sample (scaled to 8), of floating-point samples (0..1,
// or the file's sample range), stored contiguous or plane by plane, in strips or tiles, are
// decoded here with their alpha (associated alpha is undone); so are CIELab pictures of 8 or
// 16 bits (to sRGB against the D65 white). Palette, CMYK and YCbCr pictures go through
// libtiff's own conversion to RGB. The orientation tag turns the picture upright; an embedded
// ICC profile is kept.

#include "platform/imaging/picturereader.h"

#include <QByteArray>
#include <memory>

class QIODevice;
class TBitmap32;

class TTiffReader : public TPictureReader {
public:
  // Reads the rest of the stream and the first directory, and checks the pixel cap; raises
  // EPictureError ("Unsupported picture format: TIFF" for a kind libtiff cannot convert).
  explicit TTiffReader(QIODevice *Stream);
  ~TTiffReader() override;
  void Read(TBitmap32 &Bitmap, int MinWidth = 0, int MinHeight = 0) override;

  static constexpr qint64 MaxBytes = qint64(1) << 30;

  struct TState;

private:
  std::unique_ptr<TState> FState;
};
