#pragma once
// JPEG 2000 through OpenJPEG: a reader of JP2 files and bare codestreams that can skip
// resolution levels for reduced reads, and a lossless JP2 writer.

#include "platform/imaging/picturereader.h"

#include <memory>

class QIODevice;
class TBitmap32;

// The largest number of resolution levels R (0 <= R < Levels) to discard so that
// ceil(Width / 2^R) x ceil(Height / 2^R) still covers MinWidth x MinHeight; 0 when
// MinWidth or MinHeight is not positive.
int ChooseJp2Reduction(int Width, int Height, int Levels, int MinWidth, int MinHeight);

class TJp2Reader : public TPictureReader {
public:
  // Reads the header at the stream's position; raises EPictureError.
  explicit TJp2Reader(QIODevice *Stream);
  ~TJp2Reader() override;
  void Read(TBitmap32 &Bitmap, int MinWidth = 0, int MinHeight = 0) override;
  int LastReduction() const { return FLastReduction; }

  struct TState;

private:
  std::unique_ptr<TState> FState;
  int FLastReduction = 0;
};

// Writes the bitmap losslessly as a JP2 file (RGB, or RGBA when Alpha is set) at the
// stream's position, with a capture resolution box of Dpi pixels per inch when Dpi is
// positive. Raises EPictureError "Unable to write picture" on failure.
void WriteJp2(QIODevice *Stream, const TBitmap32 &Bitmap, bool Alpha, int Dpi = 0);
