#pragma once
// The formats read through Qt's image plugins: WebP and WBMP. Other Qt formats are refused,
// so that only the listed decoders see input.

#include "platform/imaging/picturereader.h"

#include <memory>

class QIODevice;
class QImageReader;
class TBitmap32;

class TQtPictureReader : public TPictureReader {
public:
  // Asks Qt to recognise the content at the stream's position; raises EPictureError
  // "Unknown picture format" when no allowed plugin claims it.
  explicit TQtPictureReader(QIODevice *Stream);
  ~TQtPictureReader() override;
  // Decodes the first frame at full size, turned upright by its orientation tag (TIFF).
  void Decode(TBitmap32 &Bitmap, int MinWidth, int MinHeight) override;

private:
  std::unique_ptr<QImageReader> FReader;
};
