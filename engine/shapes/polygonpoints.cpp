// Point generators of the polygon shapes.

#include "engine/shapes/polygonpoints.h"

#include "platform/core/numeric.h"

#include <algorithm>
#include <cmath>
#include <numbers>

int QuarterArcPoints(std::vector<TFloatPoint> &Points, double Size) {
  // The length of a quarter circle of radius Size. Size 10 gives 15.7, so ceil(15.7 / 5) = 4
  // segments and 5 points; size 100 gives 157 and 16 segments. A negative size ends up with one
  // segment. NaN is caught here because it would fail every comparison below and reach the
  // conversion to int.
  const double l = std::isnan(Size) ? 0.0 : Size * std::numbers::pi / 2;
  double n;
  if (l <= 0.5)
    n = 1;
  else if (l < 3)
    n = 2;
  else if (l < 7)
    n = 3;
  else if (l < 100)
    n = std::ceil(l / 5);
  else
    n = std::ceil(l / 10); // infinite for an infinite size, capped below
  // Capped while still a double, because converting an infinite value to int is undefined.
  const int count = int(std::min(n, double(MaxQuarterArcSegments)));
  Points.resize(size_t(count) + 1);
  // Both ends are written out, as the computed cosine of pi / 2 is not exactly 0 and the arc would
  // miss the straight side it joins.
  Points[0] = TFloatPoint{1, 0};
  for (int i = 1; i < count; ++i) {
    const double a = double(i) / count * (std::numbers::pi / 2);
    Points[size_t(i)] = TFloatPoint{float(std::cos(a)), float(std::sin(a))};
  }
  Points[size_t(count)] = TFloatPoint{0, 1};
  return count;
}

void AppendRectanglePoints(TArrayOfArrayOfFloatPoint &Polylines, float X, float Y, float W, float H) {
  // Points go onto the existing last polyline, so a caller wanting a separate outline must add an
  // empty one first. The first corner is not repeated at the end.
  if (Polylines.empty()) Polylines.emplace_back();
  TArrayOfFloatPoint &line = Polylines.back();
  line.push_back(TFloatPoint{X, Y});
  line.push_back(TFloatPoint{X, Y + H});
  line.push_back(TFloatPoint{X + W, Y + H});
  line.push_back(TFloatPoint{X + W, Y});
}

void AppendRoundRectPoints(TArrayOfArrayOfFloatPoint &Polylines, float X, float Y, float W, float H, float Rx, float Ry,
                           float Scale) {
  std::vector<TFloatPoint> unit;
  // The larger radius sets the count for both axes, so the longer direction of an elliptic corner
  // is not too coarse.
  const int n = QuarterArcPoints(unit, double(Scale) * std::max(Rx, Ry));
  if (Polylines.empty()) Polylines.emplace_back();
  TArrayOfFloatPoint &line = Polylines.back();
  line.reserve(line.size() + 4 * (size_t(n) + 1));
  // Insets from the box sides: i = 0 gives (0, Ry), on a vertical side, and i = n gives (Rx, 0),
  // on a horizontal one.
  auto dx = [&](int i) { return Rx * (1 - unit[size_t(i)].X); };
  auto dy = [&](int i) { return Ry * (1 - unit[size_t(i)].Y); };
  // The index runs up and down by turns so that each corner begins on the side where the previous
  // one ended; one direction throughout would make the outline cross itself.
  for (int i = 0; i <= n; ++i)
    line.push_back(TFloatPoint{X + dx(i), Y + dy(i)});
  for (int i = n; i >= 0; --i)
    line.push_back(TFloatPoint{X + W - dx(i), Y + dy(i)});
  for (int i = 0; i <= n; ++i)
    line.push_back(TFloatPoint{X + W - dx(i), Y + H - dy(i)});
  for (int i = n; i >= 0; --i)
    line.push_back(TFloatPoint{X + dx(i), Y + H - dy(i)});
}

std::unique_ptr<TPolygon32Ex> PolylinesToPolygon32(const TArrayOfArrayOfFloatPoint &Polylines, const TFloatMatrix &M,
                                                   bool Closed) {
  auto polygon = std::make_unique<TPolygon32Ex>();
  polygon->SetFillMode(0);
  polygon->Closed = Closed;
  for (size_t i = 0; i < Polylines.size(); ++i) {
    // The new polygon's first line is used for the first polyline. An empty polyline still takes a
    // line, so line numbers match those of Polylines.
    if (i > 0) polygon->NewLine();
    TArrayOfFixedPoint &line = polygon->Points.back();
    line.reserve(Polylines[i].size());
    for (const TFloatPoint &p : Polylines[i]) {
      const double x = M.A * p.X + M.C * p.Y + M.E;
      const double y = M.B * p.X + M.D * p.Y + M.F;
      // Round saturates, so far-off points clamp to the fixed-point range instead of wrapping.
      line.push_back(TFixedPoint{Round(x * 65536.0), Round(y * 65536.0)});
    }
  }
  return polygon;
}
