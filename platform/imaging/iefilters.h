#pragma once
// Filters of the picture library's working bitmap: sharpening and white balance. They change
// red, green and blue only; the alpha channel is left as it is.

#include "platform/imaging/iebitmap.h"

#include <array>
#include <cstdint>

// Sharpens Rect (clipped to the bitmap) by pushing every pixel away from the mean of its
// neighbours: the 4 side neighbours for Neighbourhood 4, else the 8 around it (pixels past
// the rectangle's edge repeat the edge). Each channel becomes
// p + Intensity / 10 x (p - neighbour mean), rounded and clamped; Intensity 0 changes
// nothing, a negative intensity softens.
void IESharpen(TIEBitmap &Bitmap, const TRect &Rect, int Intensity, int Neighbourhood);
// Per-channel lookup tables (index 0 blue, 1 green, 2 red: the memory order) applied to
// every pixel.
void IEApplyTables(TIEBitmap &Bitmap, const std::array<std::array<uint8_t, 256>, 3> &Tables);
// Scales each channel so that the colour (R, G, B) becomes white: c x 255 / that channel of
// the colour, rounded and clamped (a channel of 0 counts as 1).
void IEWhiteBalance(TIEBitmap &Bitmap, uint8_t R, uint8_t G, uint8_t B);
// Grey-world balance: the means of red, green and blue over the visible pixels (alpha above
// 0, or all pixels without an alpha channel) are scaled to their common average. Nothing
// when there is no visible pixel; a channel whose mean is 0 is left as it is.
void IEAutoWhiteBalance(TIEBitmap &Bitmap);
