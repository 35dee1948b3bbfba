#pragma once
// Blurs of whole 32-bit bitmaps: a fast Gaussian approximation made of box passes, and a
// motion blur along a direction. Both blur the four channels independently (not
// premultiplied), so shapes fade into the transparency around them; pixels beyond the
// rectangle worked on are taken as the nearest pixel inside it. Rows and columns run on the
// shared worker pool; results do not depend on the number of workers.

#include "platform/gfx/bitmap32.h"

// Gaussian blur of Rect (clipped to the bitmap). Nothing for a radius below 1 (or NaN); the
// radius is limited to 256. With b = Round(Radius / sqrt(-2 ln(1/255))): three box passes of
// radius b when b >= 2, else Round(Radius) passes of radius 1. A pass blurs the rows, then
// the columns, each with the window 2 x radius + 1 and a rounded mean.
void GaussianBlurFast(TBitmap32 &Bitmap, float Radius, const TRect &Rect);
// The same over the bitmap's clip rectangle.
void GaussianBlurFast(TBitmap32 &Bitmap, float Radius);
// The same blur computed plainly, one line at a time on the calling thread: the reference
// that tests and benchmarks hold GaussianBlurFast against.
void GaussianBlurReference(TBitmap32 &Bitmap, float Radius, const TRect &Rect);
// One box pass of the given radius over Rect (clipped to the bitmap); for the blur above and
// its tests.
void BoxBlurPass(TBitmap32 &Bitmap, const TRect &Rect, int Radius);

// Every pixel of Rect (clipped to the bitmap) becomes the rounded mean of the pixels at
// k = 0 .. n (Bidirectional: -n .. n) steps of one pixel along the direction AngleDeg
// (0 to the right, 90 upwards) from it, n = Round(Distance), each sample's position rounded
// and clamped into Rect. Nothing for a distance that rounds below 1 (or is NaN); the
// distance is limited to the larger side of the rectangle.
void MotionBlur(TBitmap32 &Bitmap, const TRect &Rect, float Distance, float AngleDeg, bool Bidirectional);
