#pragma once
// Flood fills over a 32-bit bitmap as a device fills them: the area connected to a start pixel
// is found by scan lines (no recursion), inside a clipping region; a transparent pixel counts
// as white paper.

#include "platform/gfx/bitmap32.h"
#include "platform/gfx/types.h"

#include <cstdint>
#include <functional>
#include <vector>

// One run of pixels [Left, Right) of row Y.
struct TFloodSpan {
  int Y = 0, Left = 0, Right = 0;
};

enum class TFloodKind : uint8_t {
  fkBorder,  // outward from the start until pixels of the colour
  fkSurface, // the connected pixels of the colour
};

// Hands Found the pixels 4-connected to (X, Y) that the kind accepts against Color (its alpha
// ignored) and that lie inside both the bitmap and Region (disjoint rectangles), as runs
// in no particular order; none when the start pixel is outside them or not accepted. A run
// handed over is never looked at again, so Found may paint it.
void FloodSpans(const TBitmap32 &Bitmap, const std::vector<TRect> &Region, int X, int Y, TColor32 Color,
                TFloodKind Kind, const std::function<void(const TFloodSpan &Span)> &Found);
