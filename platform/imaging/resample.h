#pragma once
// Resampling of decoded pictures to the size a document needs: a separable linear (tent)
// filter whose support widens with the reduction, so that every source pixel contributes
// when a picture shrinks. Colours are weighted by their alpha (no dark fringes around
// transparent areas); edges repeat the outermost pixels.

#include "platform/gfx/bitmap32.h"

#include <memory>

// Resamples Source to Width x Height into Target (resized; Target must not be Source).
// Rows are spread over the shared row pool. An empty source or a size that is not
// positive empties Target.
void ResampleLinear(const TBitmap32 &Source, TBitmap32 &Target, int Width, int Height);

// The same filter evaluated directly per target pixel in double precision: the reference
// the fast path is tested against. Slow; not for production use.
void ResampleLinearReference(const TBitmap32 &Source, TBitmap32 &Target, int Width, int Height);

// ResampleLinear for a picture that arrives row by row, top to bottom (a decoder that never
// holds it at full size): the same filter and the same pixels, keeping only the target rows
// still being summed. Target (not owned; it must outlive the resampler) gets Width x Height
// at construction; each row is written once its last source row has been added.
class TRowResampler {
public:
  TRowResampler(int SourceWidth, int SourceHeight, TBitmap32 &Target, int Width, int Height);
  ~TRowResampler();
  TRowResampler(const TRowResampler &) = delete;
  TRowResampler &operator=(const TRowResampler &) = delete;
  // The next source row, SourceWidth pixels; rows beyond the last are ignored.
  void AddRow(const TColor32 *Row);
  // The previous row once more (no row added yet: nothing).
  void RepeatRow();

private:
  struct TState;
  void AddFiltered();
  std::unique_ptr<TState> FState;
};
