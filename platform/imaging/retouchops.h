#pragma once
// The picture operations of the retouch window: selection masks (255 selected, 0 not, soft
// values at feathered and anti-aliased edges), the magic wand, flood fill, making the
// selection transparent and red-eye removal.
//
// Two colours match at tolerance T (0..100) when no channel of red, green and blue differs
// by more than Round(T x 2.55).

#include "platform/gfx/bitmap32.h"
#include "platform/gfx/polygon.h"
#include "platform/imaging/retouchundo.h"

// The lasso: the polygon through Points, closed, anti-aliased (non-zero rule).
TByteMap LassoMask(int Width, int Height, const TArrayOfFloatPoint &Points);
// The rectangle between two corners (either order), whole pixels.
TByteMap RectangleMask(int Width, int Height, TPoint A, TPoint B);
// The ellipse inside the rectangle between two corners, anti-aliased.
TByteMap EllipseMask(int Width, int Height, TPoint A, TPoint B);
// The pixels that match the pixel at Start: with Contiguous those reached from it through
// matching neighbours (4-connected), else every matching pixel of the picture. Empty mask
// (all 0) for a start outside.
TByteMap MagicWandMask(const TBitmap32 &Picture, TPoint Start, int Tolerance, bool Contiguous);
// Softens the mask's edges: two box blurs of Radius pixels. Nothing for Radius <= 0.
void FeatherMask(TByteMap &Mask, int Radius);
void InvertMask(TByteMap &Mask);
bool MaskEmpty(const TByteMap &Mask);
// The bounds of the mask's selected pixels; empty for an empty mask.
TRect MaskBounds(const TByteMap &Mask);
// alpha x (255 - mask) / 255 for every pixel: selected pixels become transparent.
void MakeTransparent(TBitmap32 &Picture, const TByteMap &Mask);
// Paints Color over the contiguous pixels that match the pixel at Start, keeping what it
// changes in Backup (nil keeps nothing); returns the changed rectangle (empty for a start
// outside).
TRect FloodFill(TBitmap32 &Picture, TPoint Start, int Tolerance, TColor32 Color, TTileBackup *Backup = nullptr);
// Where red dominates (red above both green and blue), red moves towards (green + blue) / 2
// by the mask's weight; nothing changes where the mask is 0.
void RemoveRedEye(TBitmap32 &Picture, const TByteMap &Mask);
