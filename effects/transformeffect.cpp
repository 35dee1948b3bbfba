// The four-corner transform effect and its projective map.

#include "effects/transformeffect.h"

#include "engine/pixels/bitmapops.h"
#include "engine/pixels/gr32helpers.h"
#include "engine/pixels/sampler.h"
#include "engine/shapes/effectshape.h"
#include "platform/core/numeric.h"
#include "platform/core/rowpool.h"
#include "platform/xml/xmlnode.h"

#include <algorithm>
#include <cmath>

ORV_DEFINE_EFFECT_CLASS(TdtpTransformEffect, TdtpEffect)

namespace {

constexpr TColor32 OutsideColor = TColor32(0x00FFFFFFu);

// Inverts a 3 x 3 matrix (row-major); false when it is singular.
bool Invert3(const double (&M)[9], double (&R)[9]) {
  const double c0 = M[4] * M[8] - M[5] * M[7];
  const double c1 = M[5] * M[6] - M[3] * M[8];
  const double c2 = M[3] * M[7] - M[4] * M[6];
  const double det = M[0] * c0 + M[1] * c1 + M[2] * c2;
  if (!std::isfinite(det) || std::abs(det) < 1e-12) return false;
  const double f = 1 / det;
  R[0] = c0 * f;
  R[1] = (M[2] * M[7] - M[1] * M[8]) * f;
  R[2] = (M[1] * M[5] - M[2] * M[4]) * f;
  R[3] = c1 * f;
  R[4] = (M[0] * M[8] - M[2] * M[6]) * f;
  R[5] = (M[2] * M[3] - M[0] * M[5]) * f;
  R[6] = c2 * f;
  R[7] = (M[1] * M[6] - M[0] * M[7]) * f;
  R[8] = (M[0] * M[4] - M[1] * M[3]) * f;
  return std::all_of(std::begin(R), std::end(R), [](double v) { return std::isfinite(v); });
}

} // namespace

bool TdtpProjectiveMap::SetQuad(const TFloatPoint (&Q)[4]) {
  FValid = false;
  const double x0 = Q[0].X, y0 = Q[0].Y, x1 = Q[1].X, y1 = Q[1].Y;
  const double x2 = Q[2].X, y2 = Q[2].Y, x3 = Q[3].X, y3 = Q[3].Y;
  const double sx = x0 - x1 + x2 - x3, sy = y0 - y1 + y2 - y3;
  double a, b, c, d, e, f, g = 0, h = 0;
  if (sx == 0 && sy == 0) {
    a = x1 - x0, b = x2 - x1, c = x0;
    d = y1 - y0, e = y2 - y1, f = y0;
  } else {
    const double dx1 = x1 - x2, dx2 = x3 - x2, dy1 = y1 - y2, dy2 = y3 - y2;
    const double den = dx1 * dy2 - dx2 * dy1;
    if (den == 0) return false;
    g = (sx * dy2 - dx2 * sy) / den;
    h = (dx1 * sy - sx * dy1) / den;
    a = x1 - x0 + g * x1, b = x3 - x0 + h * x3, c = x0;
    d = y1 - y0 + g * y1, e = y3 - y0 + h * y3, f = y0;
  }
  const double m[9] = {a, b, c, d, e, f, g, h, 1};
  std::copy(std::begin(m), std::end(m), FM);
  FValid = Invert3(FM, FInv);
  return FValid;
}

TFloatPoint TdtpProjectiveMap::Forward(double U, double V) const {
  const double w = FM[6] * U + FM[7] * V + FM[8];
  return TFloatPoint{float((FM[0] * U + FM[1] * V + FM[2]) / w), float((FM[3] * U + FM[4] * V + FM[5]) / w)};
}

bool TdtpProjectiveMap::Inverse(double X, double Y, double &U, double &V) const {
  const double w = FInv[6] * X + FInv[7] * Y + FInv[8];
  if (w == 0 || !std::isfinite(w)) return false;
  U = (FInv[0] * X + FInv[1] * Y + FInv[2]) / w;
  V = (FInv[3] * X + FInv[4] * Y + FInv[5]) / w;
  return std::isfinite(U) && std::isfinite(V);
}

// ---------------------------------------------------------------------------------------

TdtpTransformEffect::TdtpTransformEffect() {
  SetCategory(QStringLiteral("none"));
  SetOrder(101);
}

void TdtpTransformEffect::AdjustMargins(float &Left, float &Top, float &Right, float &Bottom) const {
  const TdtpEffectShape *s = Shape();
  if (!s) return;
  float minX = INFINITY, maxX = -INFINITY, minY = INFINITY, maxY = -INFINITY;
  for (int i = 0; i < 4; ++i) {
    const TFloatPoint p = s->GetSkewPoints(i);
    minX = std::min(minX, p.X), maxX = std::max(maxX, p.X);
    minY = std::min(minY, p.Y), maxY = std::max(maxY, p.Y);
  }
  // The margins are the reach beyond the box in the shape's own coordinates.
  Left += std::max(0.0f, -minX);
  Top += std::max(0.0f, -minY);
  Right += std::max(0.0f, maxX - s->DocWidth());
  Bottom += std::max(0.0f, maxY - s->DocHeight());
}

void TdtpTransformEffect::Apply(TBitmap32 &Bitmap, TDeviceContext &) {
  const TdtpEffectShape *s = Shape();
  if (!s || Bitmap.Empty()) return;

  // 1. The bitmap area that covers the box.
  const TPoint a = RoundFloatPoint(s->TransformPoint(TFloatPoint{0, 0}));
  const TPoint c = RoundFloatPoint(s->TransformPoint(TFloatPoint{s->DocWidth(), s->DocHeight()}));
  if (c.X - a.X <= 0 || c.Y - a.Y <= 0) return;
  TBitmap32 box(c.X - a.X, c.Y - a.Y);
  BlendLayer(Bitmap, box, -a.X, -a.Y, 255);
  box.OuterColor = OutsideColor;

  // 2. The quadrilateral, each corner where the bitmap shows that point of the shape. The
  // bitmap keeps its size: the cache around it is laid out by the shape's margins (those of
  // every effect), so a corner moved by 5 mm moves the picture by 5 mm, and margins another
  // effect adds shift nothing.
  TFloatPoint p[4];
  for (int i = 0; i < 4; ++i)
    p[i] = s->TransformPoint(s->GetSkewPoints(i));
  const int w = Bitmap.Width(), h = Bitmap.Height();

  // 3. The box maps onto P0, P1, P3, P2.
  const TFloatPoint quad[4] = {p[0], p[1], p[3], p[2]};
  TdtpProjectiveMap map;
  if (!map.SetQuad(quad)) return;

  // 4 and 5. Every result pixel reads the box picture bilinearly at its inverse position;
  // positions outside the box give white with alpha 0.
  TBitmap32 result(w, h);
  const double bw = box.Width(), bh = box.Height();
  ParallelRows(0, h, [&](int y) {
    TColor32 *row = result.ScanLine(y);
    for (int x = 0; x < w; ++x) {
      double u, v;
      if (!map.Inverse(x + 0.5, y + 0.5, u, v) || u < -1 || u > 2 || v < -1 || v > 2) {
        row[x] = OutsideColor;
        continue;
      }
      row[x] = ReadBilinear(box, Round(u * bw * 256), Round(v * bh * 256));
    }
  });
  std::copy_n(result.Bits(), result.CellCount(), Bitmap.Bits());
  Bitmap.Changed();
}

void RegisterTransformEffects() {
  RegisterEffectClass(TdtpTransformEffect::StaticClass(), false, QStringLiteral("none"), 101);
}
