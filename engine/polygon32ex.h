#pragma once
// A polygon of several fixed-point polylines with its fill rule. Polygon shapes, texts and
// calendars build their outlines in it; the drawing routines live in polygon32ex_draw.cpp.

#include "platform/gfx/bitmap32.h"
#include "platform/gfx/types.h"

#include <cstdint>
#include <vector>

using TArrayOfFixedPoint = std::vector<TFixedPoint>;
using TArrayOfArrayOfFixedPoint = std::vector<TArrayOfFixedPoint>;

class TPolygon32Ex {
public:
  // A new polygon has FillMode 0 (even-odd) and one empty polyline.
  TPolygon32Ex() { Clear(); }

  // Removes all polylines, then appends one empty polyline.
  void Clear() {
    Points.clear();
    Points.emplace_back();
  }
  void NewLine() { Points.emplace_back(); }
  void AddPoint(TFixedPoint P) { Points.back().push_back(P); }
  void AddPoints(const TFixedPoint *P, int Count) {
    if (Count > 0) Points.back().insert(Points.back().end(), P, P + Count);
  }
  void Offset(TFixed Dx, TFixed Dy) {
    for (auto &line : Points)
      for (auto &p : line) {
        p.X += Dx;
        p.Y += Dy;
      }
  }
  void SetFillMode(uint8_t Mode) { FillMode = Mode; }

  TArrayOfArrayOfFixedPoint Points;
  // 0 even-odd, 1 non-zero winding.
  uint8_t FillMode = 0;
  // Whether outlines are closed when stroked; open polylines (freehand strokes) set it false.
  bool Closed = true;
};
