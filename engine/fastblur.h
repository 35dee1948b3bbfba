#pragma once
// The fast Gaussian blur of the blur, vignette and image border effects: repeated box
// passes approximating a Gaussian of the given radius, over a rectangle of a 32-bit bitmap.

#include "platform/gfx/bitmap32.h"
#include "platform/gfx/types.h"

// Blurs all four channels of the pixels inside Bounds (clipped to the bitmap); pixels
// outside stay as they are and are not read. Nothing for a radius below 1; radii above 256
// count as 256. With b = Round(Radius / sqrt(-2 ln(1/255))): three box passes of radius b
// (window 2b + 1) when b >= 2, else Round(Radius) passes of radius 1. Each pass runs along
// the rows and then along the columns, repeating the rectangle's edge pixels, each result
// rounded to a byte. Rows and columns run on the shared pool.
void FastBlur(TBitmap32 &Bitmap, float Radius, const TRect &Bounds);
// The same result computed plainly, one window sum per pixel; for tests.
void FastBlurReference(TBitmap32 &Bitmap, float Radius, const TRect &Bounds);
