#pragma once
// Conversion of native glyph outline records into polylines, and the glyph orientation.

#include "engine/pixels/polygon32ex.h"
#include "platform/fonts/glyphsource.h"

#include <cstdint>

// Flattening tolerance: a curve piece whose control path is at most this long (Manhattan
// length in 16.16 font units) is taken as straight.
constexpr int64_t GlyphFlattenTolerance = int64_t(20) << 16;

// Appends the flattened quadratic curve from A (already in Line) over control B to C.
void FlattenQuadSpline(TArrayOfFixedPoint &Line, TFixedPoint A, TFixedPoint B, TFixedPoint C);
// Appends the flattened cubic curve from A over B and C to D, with the same tolerance.
void FlattenCubicSpline(TArrayOfFixedPoint &Line, TFixedPoint A, TFixedPoint B, TFixedPoint C, TFixedPoint D);

// Turns outline records (y up) into closed polylines of Polygon (y down). The first contour
// fills the polygon's last, empty polyline; every further contour starts a new one. A
// polyline does not repeat its start point at its end.
void ConvertOutline(const TGlyphOutlineRecords &Records, TPolygon32Ex &Polygon);

// 1 when the signed area of all polylines is positive, 2 when negative, 0 when zero.
int GetOrientation(const TPolygon32Ex *Outline);
