#pragma once
// PNG through libpng: a reader for every colour type and depth (8 and 16 bits, palette,
// grey, alpha, interlaced), and a writer with filter and compression level settings.

#include "platform/imaging/picturereader.h"

#include <memory>

class QIODevice;
class TBitmap32;

class TPngReader : public TPictureReader {
public:
  // Reads the header at the stream's position; raises EPictureError.
  explicit TPngReader(QIODevice *Stream);
  ~TPngReader() override;
  // PNG has no reduced decode: MinWidth and MinHeight are ignored.
  void Decode(TBitmap32 &Bitmap, int MinWidth, int MinHeight) override;

  struct TState;

private:
  std::unique_ptr<TState> FState;
};

// Row filters: one filter for every row, or libpng's adaptive choice among all five.
enum class TPngFilter { pnfNone, pnfSub, pnfUp, pnfAverage, pnfPaeth, pnfAdaptive };

struct TPngWriteSettings {
  TPngFilter Filter = TPngFilter::pnfAdaptive;
  int CompressionLevel = 6; // zlib level 0..9
  // Writes RGBA when set, RGB (alpha dropped) otherwise.
  bool Alpha = true;
  // Pixels per inch stored as pHYs (in pixels per metre); 0 writes none.
  int Density = 0;
};

// Writes the bitmap as an 8-bit RGBA or RGB PNG at the stream's position. Raises
// EPictureError "Unable to write picture" when the stream refuses bytes or the bitmap is empty.
void WritePng(QIODevice *Stream, const TBitmap32 &Bitmap, const TPngWriteSettings &Settings);
