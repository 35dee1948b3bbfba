#pragma once
// A polygon of several fixed-point polylines with its fill rule. Polygon shapes, texts and
// calendars build their outlines in it; the drawing routines live in polygon32ex_draw.cpp.

#include "platform/gfx/bitmap32.h"
#include "platform/gfx/polygon.h" // TArrayOfFixedPoint, TArrayOfArrayOfFixedPoint, float polylines
#include "platform/gfx/types.h"

#include <cstdint>
#include <vector>

// The polylines with every coordinate divided by 65536.
TArrayOfArrayOfFloatPoint FixedToFloatPolylines(const TArrayOfArrayOfFixedPoint &Points);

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

  // Fills the polylines as one poly-polygon by FillMode (0 even-odd, any other value non-zero)
  // before the outline, or after it when FillAfterOutline is set; strokes them (when Outline is
  // set and Width > 0) with mitre joins, mitre limit 4 and butt ends, closed when Closed is set.
  void Draw(TBitmap32 &Bitmap, TColor32 OutlineColor, TColor32 FillColor, float Width, bool Outline,
            bool FillAfterOutline, bool Fill) const;
  // As Draw, but fills always even-odd and the outline (only when Width >= 0.1) follows
  // StippleSize: 0 dashed (dashes and gaps 5 x Width), 1 dotted (both Width), each starting
  // Width into the pattern and dashing the closing segment unless UseStipple is set; 2 solid;
  // any other value draws no outline.
  void DrawStyled(TBitmap32 &Bitmap, TColor32 OutlineColor, TColor32 FillColor, float Width, float StippleSize,
                  bool Outline, bool FillAfterOutline, bool Fill, bool UseStipple) const;
  // The coverage within Clip of the fill that Draw without an outline makes, to be drawn later.
  TPolygonCoverage FillCoverage(const TRect &Clip) const;
  // The fills DrawStyled makes, in its order.
  struct TFill {
    TArrayOfArrayOfFloatPoint Polygons;
    TColor32 Color;
    TPolyFillMode Mode;
  };
  std::vector<TFill> StyledFills(TColor32 OutlineColor, TColor32 FillColor, float Width, float StippleSize,
                                 bool Outline, bool FillAfterOutline, bool Fill, bool UseStipple) const;

  TArrayOfArrayOfFixedPoint Points;
  // 0 even-odd, 1 non-zero winding.
  uint8_t FillMode = 0;
  // Whether outlines are closed when stroked; open polylines (freehand strokes) set it false.
  bool Closed = true;
};
