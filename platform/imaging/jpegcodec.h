#pragma once
// JPEG through libjpeg-turbo: a reader that decodes with DCT scaling and applies the EXIF
// orientation, and a writer with quality and chroma subsampling settings.

#include "platform/imaging/picturereader.h"

#include <QtGlobal>
#include <memory>

class QIODevice;
class TBitmap32;

// The smallest DCT scale M (decoding at M/8 of the stored size, M in 1..8) whose output,
// ceil(Width x M / 8) by ceil(Height x M / 8), still covers MinWidth x MinHeight. 8 when
// nothing smaller covers, or when MinWidth or MinHeight is not positive.
int ChooseJpegScale(int Width, int Height, int MinWidth, int MinHeight);

class TJpegReader : public TPictureReader {
public:
  // Reads the header at the stream's position; raises EPictureError.
  explicit TJpegReader(QIODevice *Stream);
  ~TJpegReader() override;
  void Decode(TBitmap32 &Bitmap, int MinWidth, int MinHeight) override;

  // Size stored in the file (before orientation) and the scale the last Read chose.
  int StoredWidth() const;
  int StoredHeight() const;
  int LastScale() const { return FLastScale; }
  // Large baseline pictures decoded in strips on the row pool (DecodeJpegInStrips), the same
  // pixels; off in a new reader.
  void SetStripDecode(bool Value) { FStripDecode = Value; }

  struct TState;

private:
  // Read's decode through DecodeJpegInStrips; false when it does not serve.
  bool ReadInStrips(TBitmap32 &Bitmap);
  std::unique_ptr<TState> FState;
  int FLastScale = 8;
  bool FStripDecode = false;
  qint64 FStart = 0; // the stream position of the picture's first byte
};

enum class TJpegSubsampling { jss444, jss422, jss420 };

struct TJpegWriteSettings {
  int Quality = 90; // 1..100
  TJpegSubsampling Subsampling = TJpegSubsampling::jss420;
  // Optimised Huffman tables instead of the standard ones.
  bool OptimizeCoding = false;
  // The accurate integer DCT (libjpeg's default); false takes the fast one.
  bool AccurateDct = true;
  // Pixels per inch stored in the JFIF header; 0 leaves the density unset (aspect 1:1).
  int Density = 0;
  // A large picture encoded in strips on the row pool, joined by restart markers: the same
  // pixels, several times faster. For files that leave the program: the reader decodes only
  // files without restart markers in strips.
  bool InStrips = false;
};

// Writes the bitmap's colour as a baseline YCbCr JPEG at the stream's position; alpha is
// dropped. Raises EPictureError "Unable to write picture" when the stream refuses bytes or
// the bitmap is empty.
void WriteJpeg(QIODevice *Stream, const TBitmap32 &Bitmap, const TJpegWriteSettings &Settings);
