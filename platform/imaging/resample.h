#pragma once
// Resampling of decoded pictures to the size a document needs: a separable linear (tent)
// filter whose support widens with the reduction, so that every source pixel contributes
// when a picture shrinks. Colours are weighted by their alpha (no dark fringes around
// transparent areas); edges repeat the outermost pixels.

class TBitmap32;

// Resamples Source to Width x Height into Target (resized; Target must not be Source).
// Rows are spread over the shared row pool. An empty source or a size that is not
// positive empties Target.
void ResampleLinear(const TBitmap32 &Source, TBitmap32 &Target, int Width, int Height);

// The same filter evaluated directly per target pixel in double precision: the reference
// the fast path is tested against. Slow; not for production use.
void ResampleLinearReference(const TBitmap32 &Source, TBitmap32 &Target, int Width, int Height);
