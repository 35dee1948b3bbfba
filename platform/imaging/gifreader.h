#pragma once
// TGifReader: the first picture of a GIF file through giflib, decoded row by row. A reduced
// read resamples the rows as they are decoded, so the picture is never held at full size.

#include "platform/imaging/picturereader.h"

#include <memory>

class QIODevice;
class TBitmap32;

class TGifReader : public TPictureReader {
public:
  // Reads the screen descriptor and the records up to the first image descriptor; raises
  // EPictureError "Picture data is corrupted" for a file without a picture. The size is the
  // logical screen's (the first picture's extent when the screen has no size).
  explicit TGifReader(QIODevice *Stream);
  ~TGifReader() override;
  // Decodes the first picture onto the screen. Pixels of its transparent index are
  // transparent; so is the screen outside the picture when it has one, which otherwise shows
  // the global table's background colour (white for an index beyond the table, black
  // without a table). Asked for a smaller size, the rows are resampled as ResampleLinear
  // would to the picture's aspect rounded down, no smaller than MinWidth x MinHeight; an
  // interlaced picture then keeps its colour indices (a byte per pixel) until every pass is
  // in. The picture cap holds for the size decoded to (and for such an index plane, four
  // of its pixels to one of the cap). Data that ends early or is damaged gives the rows
  // decoded before, the background for the rest (an interlaced picture's missing rows repeat
  // the nearest decoded one of their band of eight) and the incomplete-picture warning.
  void Decode(TBitmap32 &Bitmap, int MinWidth, int MinHeight) override;

private:
  struct TState;
  std::unique_ptr<TState> FState;
};

// The size a W x H picture is decoded to for a read asking for at least MinWidth x
// MinHeight: scaled by the larger of the two ratios, each side rounded down but no smaller
// than asked; W x H itself when nothing smaller is asked.
QSize ReducedDecodeSize(int Width, int Height, int MinWidth, int MinHeight);
