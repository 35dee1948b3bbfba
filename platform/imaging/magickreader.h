#pragma once
// PSD and headerless Group 3 fax through ImageMagick (Magick++), and the TIFF kinds the TIFF
// reader leaves to it. Only these coders are ever run: the coder
// is named explicitly, never guessed from the content. The picture's size is read from its
// header (a ping) and checked against the pixel cap before any pixels are decoded; the
// library's own width, height and area limits are set to the cap as well.

#include "platform/imaging/picturereader.h"

#include <QByteArray>

#include <memory>

class QIODevice;
class TBitmap32;

class TMagickReader : public TPictureReader {
public:
  // Reads the rest of the stream (at most MaxBytes) and its header; Format is pfPsd or
  // pfFax. Raises EPictureError.
  TMagickReader(QIODevice *Stream, TPictureFormat Format);
  ~TMagickReader() override;
  // The first image (a PSD's merged picture, turned upright by the orientation its EXIF or
  // XMP data records) at full size. A multichannel PSD of one or two channels deeper than 8
  // bits raises "This kind of PSD picture is not supported".
  void Decode(TBitmap32 &Bitmap, int MinWidth, int MinHeight) override;

  static constexpr qint64 MaxBytes = qint64(1) << 30;

private:
  QByteArray FBytes;
  // A PSD that ImageMagick refuses, decoded by the header read.
  std::unique_ptr<TBitmap32> FMerged;
};

// Decodes Bytes with the named ImageMagick coder (its first image) into Bitmap, converted to
// sRGB: a CMYK or Lab picture through its own ICC profile when it carries one, else by
// ImageMagick's colour-space transform. For an RGB or grey picture, Profile (when given)
// receives its ICC profile. Raises EPictureError.
void ReadWithMagick(const QByteArray &Bytes, const char *Coder, TBitmap32 &Bitmap, QByteArray *Profile = nullptr);

// The ImageMagick coder name of a format this reader handles; nullptr for the others.
const char *MagickCoderName(TPictureFormat Format);
