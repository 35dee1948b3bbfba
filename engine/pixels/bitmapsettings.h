#pragma once
// Bitmap modes and the resampled rectangle copies the shapes and effects draw with.

#include "platform/gfx/bitmap32.h"
#include "platform/gfx/types.h"

// Quality 0 Lanczos (kernel widened when shrinking), 1 linear, 2 draft, 3 nearest; other
// values leave the bitmap's resampler as it is. The resampler is used where the bitmap is
// the destination of StretchTransferBitmap.
void SetBitmapResampler(TBitmap32 &Bitmap, int Quality);
void SetBitmapDrawMode(TBitmap32 &Bitmap, TDrawMode Mode);
// cmBlend mixes as if the background were opaque; cmMerge composites onto transparent pixels.
void SetBitmapCombineMode(TBitmap32 &Bitmap, TCombineMode Mode);

// Stretches SrcRect of Src onto DstRect of Dst, writing only inside Clip, with the given
// resampler. dmOpaque copies the pixels with their alpha; dmBlend combines them by the
// source's combine mode and master alpha.
void StretchTransferRect(TBitmap32 &Dst, const TRect &DstRect, const TRect &Clip, const TBitmap32 &Src,
                         const TRect &SrcRect, TResamplerKind Resampler, TDrawMode CombineOp);
// StretchTransferRect with the destination bitmap's own resampler.
void StretchTransferBitmap(TBitmap32 &Dst, const TRect &DstRect, const TRect &Clip, const TBitmap32 &Src,
                           const TRect &SrcRect, TDrawMode CombineOp = TDrawMode::dmOpaque);
