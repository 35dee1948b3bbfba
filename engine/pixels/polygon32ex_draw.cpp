// Drawing of TPolygon32Ex: fills through the polygon rasterizer, outlines through the stroker
// and the dasher.

#include "engine/pixels/polygon32ex.h"

#include "platform/gfx/stroke.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr double kMiterLimit = 4.0;
// Wider strokes cover any bitmap anyway; the cap keeps the outline's coordinates finite.
constexpr double kMaxStrokeWidth = 16777216.0;

TPolyFillMode ModeOf(uint8_t FillMode) { return FillMode == 0 ? TPolyFillMode::pfEvenOdd : TPolyFillMode::pfNonZero; }

// Curves flattened for a large size (a glyph's outline) come to pixels in steps of a fraction of
// a pixel, and the rasterizer's time goes with the steps. Of a run of such steps every point
// nearer than this to the last one kept is left out; a point beside a longer step (a corner,
// the end of a straight edge) is always kept, so a curve moves by a few hundredths of a pixel.
constexpr float kFillStep = 0.25f;

void DropTinySteps(TArrayOfArrayOfFloatPoint &Lines) {
  auto near = [](const TFloatPoint &A, const TFloatPoint &B) {
    return std::fabs(A.X - B.X) < kFillStep && std::fabs(A.Y - B.Y) < kFillStep;
  };
  for (TArrayOfFloatPoint &l : Lines) {
    size_t kept = 1;
    for (size_t i = 1; i + 1 < l.size(); ++i)
      if (!near(l[i], l[kept - 1]) || !near(l[i + 1], l[i])) l[kept++] = l[i];
    if (l.size() > 1) l[kept++] = l.back();
    l.resize(std::min(kept, l.size()));
  }
}

void StrokeSolid(TBitmap32 &Bitmap, const TArrayOfArrayOfFloatPoint &Lines, TColor32 Color, double Width, bool Closed) {
  const double w = std::min(Width, kMaxStrokeWidth);
  FillPolyPolygon(Bitmap, BuildPolyPolylineOutline(Lines, w, Closed, kMiterLimit), Color, TPolyFillMode::pfNonZero);
}
} // namespace

TArrayOfArrayOfFloatPoint FixedToFloatPolylines(const TArrayOfArrayOfFixedPoint &Points) {
  TArrayOfArrayOfFloatPoint out(Points.size());
  for (size_t i = 0; i < Points.size(); ++i) {
    out[i].reserve(Points[i].size());
    for (const TFixedPoint &p : Points[i])
      out[i].push_back(TFloatPoint{float(p.X / 65536.0), float(p.Y / 65536.0)});
  }
  return out;
}

void TPolygon32Ex::Draw(TBitmap32 &Bitmap, TColor32 OutlineColor, TColor32 FillColor, float Width, bool Outline,
                        bool FillAfterOutline, bool Fill) const {
  TArrayOfArrayOfFloatPoint lines = FixedToFloatPolylines(Points);
  const TPolyFillMode mode = ModeOf(FillMode);
  const bool stroked = Width > 0 && Outline;
  // The fill from fewer points; an outline is stroked along all of them.
  TArrayOfArrayOfFloatPoint filled;
  if (Fill) {
    filled = stroked ? lines : std::move(lines);
    DropTinySteps(filled);
  }
  if (Fill && !FillAfterOutline) FillPolyPolygon(Bitmap, filled, FillColor, mode);
  if (stroked) StrokeSolid(Bitmap, lines, OutlineColor, Width, Closed);
  if (Fill && FillAfterOutline) FillPolyPolygon(Bitmap, filled, FillColor, mode);
}

TPolygonCoverage TPolygon32Ex::FillCoverage(const TRect &Clip) const {
  TArrayOfArrayOfFloatPoint filled = FixedToFloatPolylines(Points);
  DropTinySteps(filled);
  return TPolygonCoverage(Clip, filled, ModeOf(FillMode));
}

void TPolygon32Ex::DrawStyled(TBitmap32 &Bitmap, TColor32 OutlineColor, TColor32 FillColor, float Width,
                              float StippleSize, bool Outline, bool FillAfterOutline, bool Fill,
                              bool UseStipple) const {
  for (const TFill &f :
       StyledFills(OutlineColor, FillColor, Width, StippleSize, Outline, FillAfterOutline, Fill, UseStipple))
    FillPolyPolygon(Bitmap, f.Polygons, f.Color, f.Mode);
}

std::vector<TPolygon32Ex::TFill> TPolygon32Ex::StyledFills(TColor32 OutlineColor, TColor32 FillColor, float Width,
                                                           float StippleSize, bool Outline, bool FillAfterOutline,
                                                           bool Fill, bool UseStipple) const {
  std::vector<TFill> fills;
  TArrayOfArrayOfFloatPoint lines = FixedToFloatPolylines(Points);
  if (Fill && !FillAfterOutline) fills.push_back({lines, FillColor, TPolyFillMode::pfEvenOdd});
  if (Outline && Width >= 0.1f) {
    const double w = std::min(double(Width), kMaxStrokeWidth);
    if (StippleSize == 0 || StippleSize == 1) {
      const double dash = StippleSize == 0 ? 5 * w : w;
      const std::vector<double> pattern = {dash, dash};
      TArrayOfArrayOfFloatPoint outline;
      for (const TArrayOfFloatPoint &line : lines)
        for (const TArrayOfFloatPoint &piece : BuildDashedLine(line, pattern, w, Closed && !UseStipple))
          AppendPolylineOutline(outline, piece.data(), piece.size(), w, false, kMiterLimit);
      fills.push_back({std::move(outline), OutlineColor, TPolyFillMode::pfNonZero});
    } else if (StippleSize == 2) {
      fills.push_back(
          {BuildPolyPolylineOutline(lines, w, Closed, kMiterLimit), OutlineColor, TPolyFillMode::pfNonZero});
    }
  }
  if (Fill && FillAfterOutline) fills.push_back({std::move(lines), FillColor, TPolyFillMode::pfEvenOdd});
  return fills;
}
