#pragma once
// Whole-bitmap pixel operations on 32-bit ARGB bitmaps. They work in place on the bitmap
// given unless they name a destination, report no errors (size mismatches, radii below
// their minimum and empty bitmaps do nothing) and free their temporary buffers also when
// an exception passes.
//
// Cell maps: the shadow and feather routines (AlphaToIntensity to ShiftBitmap) treat every
// 32-bit cell of a bitmap as one non-negative integer, and the bitmap's cells as one line
// in which rows run into each other.

#include "platform/gfx/bitmap32.h"
#include "platform/gfx/types.h"

#include <cstdint>

struct TVector3f {
  float X = 0, Y = 0, Z = 0;
};

// Area-average shrink of SrcRect of Src into DstRect of Dst. Nothing when either rectangle
// is empty or not inside its bitmap. When DstRect is larger than SrcRect in either
// direction, the rectangle is stretched linearly instead (averaging would leave
// destination pixels that cover no source pixel).
void BoxDownsample(TBitmap32 &Dst, const TRect &DstRect, const TBitmap32 &Src, const TRect &SrcRect);

// Red, green and blue become 255 minus their value; alpha kept.
void InvertColors(TBitmap32 &Bitmap);
// Noise on the cells with alpha above 0: each colour channel (colour noise: one draw per
// channel in the order red, green, blue; mono noise: one draw for all three) gets
// n = Random(Range) - Range div 2 added and is clamped to 0..255. Random is a uniform
// generator started from Start, so equal starts give equal noise.
void AddColorNoise(TBitmap32 &Bitmap, uint32_t Range, uint64_t Start);
void AddMonoNoise(TBitmap32 &Bitmap, uint32_t Range, uint64_t Start);
// Cells with alpha above 0 whose channels differ become grey
// Round(0.299 R + 0.587 G + 0.114 B); alpha kept.
void Grayscale(TBitmap32 &Bitmap);
// Wherever Source's alpha is below 254 the bitmap takes that alpha (cells beyond the
// shorter of the two are left alone); then the bitmap signals a change.
void CopyAlphaChannel(TBitmap32 &Bitmap, const TBitmap32 &Source);
// Lights the bitmap as a relief of its own blurred alpha; see the bevel effect. Nothing
// when Strength is 0.
void BevelBitmap(TBitmap32 &Bitmap, float Angle, float FinalBlur, float Depth, float Strength);
// Every Layer pixel whose place (X + column, Y + row) lies in Target replaces the target
// pixel by BlendPixel(layer pixel, target pixel, MasterAlpha).
void BlendLayer(const TBitmap32 &Layer, TBitmap32 &Target, int X, int Y, uint8_t MasterAlpha);

// Quarter turn counter-clockwise: (x, y) goes to (y, old width - 1 - x).
void RotateLeft90(TBitmap32 &Bitmap);
// Quarter turn clockwise: (x, y) goes to (old height - 1 - y, x).
void RotateRight90(TBitmap32 &Bitmap);
void Rotate180(TBitmap32 &Bitmap);
void FlipHorizontal(TBitmap32 &Bitmap);
void FlipVertical(TBitmap32 &Bitmap);

// The reflection of the opaque pixels (alpha 254 or more) of rows Round(f x Start) ..
// height - 1 into the rows below the middle, faded in from alpha 0 by one step every Step
// rows; f = height / 100 when that exceeds 1, else 1 (so Start is a percentage on tall
// bitmaps and a row number on short ones).
void MirrorFade(TBitmap32 &Bitmap, int Step, int Start);

// Stack blur of all four channels with a window of 2 Radius + 1 and triangular weights,
// edges repeated. Nothing when Radius <= 0; a radius beyond the bitmap's larger side is
// taken as that side. Rows and columns run on the shared pool; the time per pixel does not
// depend on the radius.
void StackBlur(TBitmap32 &Bitmap, int Radius);
// The same result computed plainly (O(radius) per pixel, a division table for radii up to
// 255); for tests.
void StackBlurReference(TBitmap32 &Bitmap, int Radius);

// Every cell becomes the integer Round(alpha x 256 x Factor) (negative values give 0).
void AlphaToIntensity(TBitmap32 &Bitmap, float Factor);
// Every cell of 256 or more becomes a pixel of alpha min(cell div 256, 255) with Color's
// red, green and blue; smaller cells stay.
void ColorizeIntensity(TBitmap32 &CellMap, TColor32 Color);
// Running box filter over the cells of Source as one line: output cell t = the sum of
// source cells t - (Window - Lead - 1) .. t + Lead (cells beyond either end count as 0)
// div Window. Nothing when the two differ in cell count or have fewer cells than Window.
void BoxFilterLine(const TBitmap32 &Source, TBitmap32 &Destination, int Lead, int Window);
// Four box passes in each direction approximating a Gaussian; nothing for radii that
// round below 2.
void BlurIntensity(TBitmap32 &CellMap, float Radius);
// One box pass in each direction with an odd window near Radius; nothing for radii that
// round below 2 or maps with fewer cells than the window.
void BoxBlur(TBitmap32 &CellMap, float Radius);
// Destination cell (k x RowCount + r) = source cell (r x RowLength + k). Nothing when
// either bitmap has fewer than RowLength x RowCount cells.
void TransposeCells(const TBitmap32 &Source, TBitmap32 &Destination, int RowLength, int RowCount);
// When both have the same number of cells, every First cell becomes
// BlendPixel(first cell, second cell, MasterAlpha).
void BlendBitmapOver(TBitmap32 &First, const TBitmap32 &Second, uint8_t MasterAlpha);
// Moves the cells by s = Dx + Dy x width positions along the line (toward its end for
// s > 0); cells moved in become 0. Nothing when s = 0 or |s| exceeds the cell count.
void ShiftBitmap(TBitmap32 &Bitmap, int Dx, int Dy);
// The alpha byte of every cell becomes 255 minus it.
void InvertAlpha(TBitmap32 &Bitmap);

// Source over destination with a master alpha, in 8-bit integer steps.
TColor32 BlendPixel(TColor32 Source, TColor32 Destination, uint8_t MasterAlpha);
// Cosine of the angle between two vectors; 1 when the product of their lengths is at most
// 1e-40.
float VectorCos(const TVector3f &A, const TVector3f &B);
// 0 for alpha 0, unchanged for alpha 255, else each colour channel times alpha div 255.
TColor32 PremultiplyColor(TColor32 C);
// Unchanged when Factor >= 1, else alpha becomes Trunc(Factor x alpha) (at least 0).
TColor32 ScaleColorAlpha(TColor32 C, float Factor);
// Adds the offsets to hue, saturation and lightness, each clamped into [0, 1]; alpha kept.
TColor32 AdjustColorHSL(TColor32 C, float DHue, float DSaturation, float DLightness);
