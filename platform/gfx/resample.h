#pragma once
// Resampled rectangle copies between 32-bit bitmaps ("stretch transfers").
//
// The resamplers work on the non-premultiplied channels, each channel (alpha included)
// filtered on its own:
// - rkNearest: the source pixel under the destination pixel's centre.
// - rkDraft: shrinking averages the block of source pixels a destination pixel covers
//   (every destination pixel covers at least one); enlarging picks the nearest pixel. Blocks
//   inside the source are summed in whole numbers, the others in floats.
// - rkLinear: enlarging interpolates bilinearly between pixel centres; shrinking widens
//   the triangle filter by the shrink factor, so that every source pixel contributes
//   (none is skipped, as plain bilinear shrinking would).
// - rkLanczos: a windowed sinc of radius 3, separable; when shrinking, the kernel's
//   support widens by the shrink factor (dynamic kernel mode).
// Each axis is resampled on its own, so one axis can shrink while the other enlarges.
// Filter taps that fall beyond the source rectangle repeat its edge pixels.

#include "platform/gfx/bitmap32.h"
#include "platform/gfx/types.h"

#include <cstdint>

// Draws the SrcRect part of Src stretched onto DstRect of Dst. Only destination pixels
// inside DstRect, DstClip and Dst's bounds are written, and of those only the ones whose
// centre maps into the area of SrcRect that lies inside Src. The resampled pixels are
// written by CombineLine with DrawMode, CombineMode and MasterAlpha (dmOpaque copies
// them with their alpha). Empty rectangles or bitmaps draw nothing. Src may be Dst.
// Rows are resampled on the shared row pool; the result does not depend on the number
// of workers. Dst signals a change when anything was drawn.
void StretchTransfer(TBitmap32 &Dst, const TRect &DstRect, const TRect &DstClip, const TBitmap32 &Src,
                     const TRect &SrcRect, TResamplerKind Kind, TDrawMode DrawMode, TCombineMode CombineMode,
                     uint8_t MasterAlpha);
