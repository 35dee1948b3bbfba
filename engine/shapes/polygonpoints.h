#pragma once
// Point generators shared by the polygon shapes, the frame effect and the polygon mask: quarter
// arcs whose point count follows their drawn size, rectangles and rounded rectangles appended
// to polylines, and the conversion of float polylines into a fixed-point TPolygon32Ex.

#include "engine/pixels/polygon32ex.h"
#include "engine/pixels/transform.h"
#include "platform/gfx/polygon.h"
#include "platform/gfx/types.h"

#include <memory>
#include <vector>

// Upper bound of the segments of one quarter arc. Even an arc across the largest bitmap stays
// well below a hundredth of a pixel off the true curve with this many segments.
constexpr int MaxQuarterArcSegments = 4096;

// Fills Points with n + 1 points of the unit quarter circle from (1, 0) to (0, 1), both exact,
// and returns n. With L = Size x pi / 2: n = 1 for L <= 0.5, 2 for L < 3, 3 for L < 7,
// ceil(L / 5) for L < 100, else ceil(L / 10), never more than MaxQuarterArcSegments. A size
// that is NaN counts as 0; an infinite one gives the maximum.
int QuarterArcPoints(std::vector<TFloatPoint> &Points, double Size);

// Appends (X, Y), (X, Y + H), (X + W, Y + H), (X + W, Y) to the last polyline (a first polyline
// is made when there is none).
void AppendRectanglePoints(TArrayOfArrayOfFloatPoint &Polylines, float X, float Y, float W, float H);

// Appends the outline of a rectangle with elliptic corners of radii Rx, Ry to the last polyline:
// the corners top-left, top-right, bottom-right and bottom-left, each with the n + 1 points of
// QuarterArcPoints (Scale x max(Rx, Ry)), starting at (X, Y + Ry).
void AppendRoundRectPoints(TArrayOfArrayOfFloatPoint &Polylines, float X, float Y, float W, float H, float Rx, float Ry,
                           float Scale);

// A new polygon (even-odd fill, the given closed flag) with one line per polyline, every point
// mapped through M and stored in 16.16 fixed point (saturated at the fixed-point range).
std::unique_ptr<TPolygon32Ex> PolylinesToPolygon32(const TArrayOfArrayOfFloatPoint &Polylines, const TFloatMatrix &M,
                                                   bool Closed);
