#pragma once
// Pixel blending of non-premultiplied ARGB colours.
//
// Blend (cmBlend) mixes the colour channels by the foreground's alpha as if the background
// were opaque; the result's alpha is the union of both coverages. Merge (cmMerge) is true
// compositing of the foreground over a background of any alpha. The "Ex" forms scale the
// foreground's alpha by a master alpha first. Lines apply the same rule to runs of pixels.

#include "platform/gfx/bitmap32.h"
#include "platform/gfx/types.h"

// (X * W + Y * (255 - W)) / 255 per channel, alpha included, rounded.
TColor32 CombineReg(TColor32 X, TColor32 Y, uint8_t W);

TColor32 BlendReg(TColor32 F, TColor32 B);
TColor32 BlendRegEx(TColor32 F, TColor32 B, uint8_t M);
TColor32 MergeReg(TColor32 F, TColor32 B);
TColor32 MergeRegEx(TColor32 F, TColor32 B, uint8_t M);

void BlendLine(const TColor32 *Src, TColor32 *Dst, int Count);
void BlendLineEx(const TColor32 *Src, TColor32 *Dst, int Count, uint8_t M);
void MergeLine(const TColor32 *Src, TColor32 *Dst, int Count);
void MergeLineEx(const TColor32 *Src, TColor32 *Dst, int Count, uint8_t M);
// Dst[i] = BlendRegEx(C, Dst[i], M) for Count pixels, with C's factors worked out once.
void BlendColorRun(TColor32 C, TColor32 *Dst, int Count, uint8_t M);

// Writes Count source pixels over Dst by the given draw and combine mode and master alpha
// (dmOpaque copies).
void CombineLine(const TColor32 *Src, TColor32 *Dst, int Count, TDrawMode Draw, TCombineMode Combine, uint8_t M);

// Kept for the callers that end a run of blending; there is no processor state to reset.
inline void ClearMMXState() {}
