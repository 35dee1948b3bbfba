#pragma once
// Widening polylines into fillable outlines, and laying dash patterns along them.

#include "platform/gfx/polygon.h"

#include <vector>

// The stroke of a polyline of the given width as polygons to fill with the non-zero rule: one
// quadrilateral per segment and one piece on the outer side of every join, all wound the same
// way, so their union is the stroke. Joins are mitred while the mitre tip lies within
// MiterLimit x half the width of the corner, bevelled beyond; the ends are butt ends. A closed
// polyline also strokes the segment from its last point back to the first and joins there.
// Repeated points and points with a NaN coordinate are skipped; a width that is not positive
// (or NaN) and a polyline of fewer than two distinct points give nothing. Appends to Out.
// Overlapping pieces count once under the non-zero rule, except in the pixel at the inner
// corner of a join, which can come out slightly fuller than its exact area.
void AppendPolylineOutline(TArrayOfArrayOfFloatPoint &Out, const TFloatPoint *Points, size_t Count, double Width,
                           bool Closed, double MiterLimit = 4.0);
TArrayOfArrayOfFloatPoint BuildPolyPolylineOutline(const TArrayOfArrayOfFloatPoint &Lines, double Width, bool Closed,
                                                   double MiterLimit = 4.0);

// The "on" pieces of a dash pattern laid along a polyline, as open polylines (corners inside a
// dash are kept, so the stroker joins them). Pattern holds alternating on and off lengths
// (an odd count is repeated once to make it even); the pattern starts Offset units into itself.
// With Closed the pattern continues over the segment from the last point back to the first,
// and a dash running over the first point is one piece.
// A pattern without positive total length, with a negative or non-finite entry, or one that
// would cut the line into more than MaxDashPieces pieces leaves the line whole (one piece).
constexpr size_t MaxDashPieces = size_t(1) << 20;
TArrayOfArrayOfFloatPoint BuildDashedLine(const TArrayOfFloatPoint &Line, const std::vector<double> &Pattern,
                                          double Offset, bool Closed);
