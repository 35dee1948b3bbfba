/*
 * Turns the line and spline records of a glyph into polylines and finds which way they wind.
 * ConvertOutline follows each contour with a current point, handing splines to two recursive
 * functions that halve a curve until its control path is short enough. Flattening happens with y
 * up, and the sign of y is turned at the very end.
 */
#include "engine/text/glyphoutline.h"

#include <cstdlib>

namespace {
inline TFixedPoint Mid(TFixedPoint A, TFixedPoint B) {
  return TFixedPoint{int32_t((int64_t(A.X) + B.X) / 2), int32_t((int64_t(A.Y) + B.Y) / 2)};
}

inline int64_t Manhattan(TFixedPoint A, TFixedPoint B) {
  return std::llabs(int64_t(A.X) - B.X) + std::llabs(int64_t(A.Y) - B.Y);
}
} // namespace

void FlattenQuadSpline(TArrayOfFixedPoint &Line, TFixedPoint A, TFixedPoint B, TFixedPoint C) {
  // A control point on either end makes the curve a straight line, so no halving is needed.
  if (A == B || B == C) {
    Line.push_back(B);
    Line.push_back(C);
    return;
  }
  TFixedPoint ab = Mid(A, B), bc = Mid(B, C), m = Mid(ab, bc);
  // Each half is judged by the length of its own control path. Against the tolerance of 20 units,
  // 12 + 12 is split again, while 10 + 9 is taken as it is, control point included.
  if (Manhattan(A, ab) + Manhattan(ab, m) > GlyphFlattenTolerance) {
    FlattenQuadSpline(Line, A, ab, m);
  } else {
    Line.push_back(ab);
    Line.push_back(m);
  }
  if (Manhattan(m, bc) + Manhattan(bc, C) > GlyphFlattenTolerance) {
    FlattenQuadSpline(Line, m, bc, C);
  } else {
    Line.push_back(bc);
    Line.push_back(C);
  }
}

void FlattenCubicSpline(TArrayOfFixedPoint &Line, TFixedPoint A, TFixedPoint B, TFixedPoint C, TFixedPoint D) {
  if (Manhattan(A, B) + Manhattan(B, C) + Manhattan(C, D) <= GlyphFlattenTolerance) {
    Line.push_back(D);
    return;
  }
  // Repeated midpoints split the cubic at its middle: m lies on the curve, and A, ab, abc, m and
  // m, bcd, cd, D control the halves.
  TFixedPoint ab = Mid(A, B), bc = Mid(B, C), cd = Mid(C, D);
  TFixedPoint abc = Mid(ab, bc), bcd = Mid(bc, cd), m = Mid(abc, bcd);
  if (m == A || m == D) { // no further progress possible at this precision
    Line.push_back(D);
    return;
  }
  FlattenCubicSpline(Line, A, ab, abc, m);
  FlattenCubicSpline(Line, m, bcd, cd, D);
}

void ConvertOutline(const TGlyphOutlineRecords &Records, TPolygon32Ex &Polygon) {
  bool firstContour = true;
  for (const TGlyphContour &contour : Records) {
    if (!firstContour) Polygon.NewLine();
    firstContour = false;
    TArrayOfFixedPoint &line = Polygon.Points.back();
    line.push_back(contour.Start);
    TFixedPoint current = contour.Start;
    for (const TGlyphCurve &curve : contour.Curves) {
      const auto &p = curve.Points;
      const size_t n = p.size();
      switch (curve.Type) {
      case TGlyphCurveType::gctLine:
        for (TFixedPoint q : p) {
          if (line.empty() || !(line.back() == q)) line.push_back(q);
        }
        if (n > 0) current = p.back();
        break;
      case TGlyphCurveType::gctQSpline:
        if (n < 2) break;
        for (size_t k = 0; k + 1 < n; ++k) {
          // Between two successive controls the curve passes through their midpoint, which the
          // records leave out. Points p0, p1, p2 give one curve over p0 to Mid(p0, p1) and one
          // over p1 to p2.
          TFixedPoint end = k + 2 < n ? Mid(p[k], p[k + 1]) : p[n - 1];
          FlattenQuadSpline(line, current, p[k], end);
          current = end;
        }
        break;
      case TGlyphCurveType::gctCubic:
        // Cubic points come in threes, two controls and an end; an incomplete group is ignored.
        for (size_t k = 0; k + 2 < n; k += 3) {
          FlattenCubicSpline(line, current, p[k], p[k + 1], p[k + 2]);
          current = p[k + 2];
        }
        break;
      }
    }
  }
  // Flips all polylines of Polygon, not just the new ones, so it must hold no earlier outlines.
  for (auto &l : Polygon.Points)
    for (auto &q : l) q.Y = -q.Y;
}

int GetOrientation(const TPolygon32Ex *Outline) {
  if (!Outline) return 0;
  __int128 sum = 0; // partial sums of many large products may exceed 64 bits
  for (const auto &l : Outline->Points) {
    const size_t n = l.size();
    if (n < 3) continue;
    for (size_t i = 0; i < n; ++i) {
      const TFixedPoint &a = l[i], &b = l[(i + 1) % n];
      // Twice the signed area, summed edge by edge with the last point joined to the first. The
      // square (0,0), (1,0), (1,1), (0,1) gives 2, hence orientation 1.
      sum += __int128(int64_t(a.X) * b.Y) - __int128(int64_t(b.X) * a.Y);
    }
  }
  return sum > 0 ? 1 : sum < 0 ? 2 : 0;
}
