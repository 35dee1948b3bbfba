#pragma once
// TTiffReader: the first picture of a TIFF or BigTIFF file through libtiff. Grey and RGB
// pictures of 1 to 32 bits per sample (scaled to 8; signed samples offset by half their
// range), of floating-point samples (0..1, or the file's sample range), stored contiguous or
// plane by plane, in strips or tiles, are decoded here with their alpha (associated alpha is
// undone); 32-bit integers, and floats without a stated range that run past 0..1, are
// stretched from their lowest to their highest value. CIELab pictures of 8 or 16 bits are
// converted to sRGB against the D65 white. Palette pictures of 1 to 16 bits are read the same
// way (strips or tiles, with their alpha). YCbCr pictures go through libtiff's own conversion
// to RGB; CMYK pictures (through their ICC profile when they carry one) and the
// kinds that conversion leaves out through ImageMagick. A bilevel picture over the pixel cap
// decodes reduced, to grey, by the smallest whole factor that fits. The orientation tag turns
// the picture upright; an embedded ICC profile is kept. Only the colour and alpha samples are
// read; a picture of more than 16 samples a pixel beyond its colours is not supported.

#include "platform/imaging/picturereader.h"

#include <QByteArray>
#include <memory>

class QIODevice;
class TBitmap32;

class TTiffReader : public TPictureReader {
public:
  // Reads the rest of the stream and the first directory, and checks the pixel cap; raises
  // EPictureError.
  explicit TTiffReader(QIODevice *Stream);
  ~TTiffReader() override;
  void Decode(TBitmap32 &Bitmap, int MinWidth, int MinHeight) override;

  static constexpr qint64 MaxBytes = qint64(1) << 30;

  struct TState;

private:
  std::unique_ptr<TState> FState;
};
