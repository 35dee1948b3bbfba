/*
 * Draws a bitmap through a transform by working backwards: each destination pixel is mapped into
 * the source, turned into a 24.8 position and read bilinearly. SetTransform prepares the inverse
 * that InverseMap uses, and SetOversampling picks the row routine and its sample offsets. Render
 * blends the rows that routine produces into the destination, while GetRow hands out a single row
 * in a buffer of the sampler.
 */
#include "engine/sampler.h"

#include "platform/core/numeric.h"
#include "platform/core/rowpool.h"
#include "platform/gfx/blend.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <typeinfo>

namespace {

// Source positions are kept within +-2^21 pixels, far beyond any bitmap, so that 24.8 values
// and their differences stay inside 32 bits. NaN lands far outside and reads the outer colour.
constexpr double PositionLimit = 2097152.0;

int32_t ToFixed(double V) {
  // Tested first because std::clamp passes NaN through, and rounding that to an integer has no
  // defined result.
  if (std::isnan(V)) return -int32_t(PositionLimit) * 256;
  return Round(std::clamp(V, -PositionLimit, PositionLimit) * 256.0);
}

} // namespace

// Fills Values with Steps + 1 running offsets from 0 to exactly Total, using integers only so no
// rounding error builds up. Total 10 in 4 steps gives q = 2, r = 2 and the values 0, 2, 5, 7, 10;
// a Total of -10 gives the same values negated.
void DistributeFixed(int32_t Total, int Steps, std::vector<int32_t> &Values) {
  // A row of one pixel asks for 0 steps and still needs its single offset, 0.
  if (Steps < 1) {
    Values.assign(1, 0);
    return;
  }
  Values.resize(size_t(Steps) + 1);
  const int64_t magnitude = std::llabs(int64_t(Total));
  const int64_t q = magnitude / Steps, r = magnitude % Steps;
  const int64_t sign = Total < 0 ? -1 : 1;
  int64_t value = 0, carry = 0;
  Values[0] = 0;
  for (int k = 1; k < Steps; ++k) {
    value += q;
    carry += r;
    // Both carry and r are below Steps before the addition, so one subtraction always brings carry
    // back into range.
    if (carry >= Steps) {
      ++value;
      carry -= Steps;
    }
    Values[k] = int32_t(sign * value);
  }
  Values[Steps] = Total;
}

namespace {

// Two channels at a time: (A x (256 - F) + B x F) / 256, rounded, for F in 0..255.
inline uint32_t Lerp(uint32_t A, uint32_t B, uint32_t F) {
  // The weights add up to 256, so each product sum stays within its 16-bit lane, and adding 0x80
  // per lane rounds to nearest.
  const uint32_t g = 256 - F;
  uint32_t rb = (((A & 0x00FF00FFu) * g + (B & 0x00FF00FFu) * F + 0x00800080u) >> 8) & 0x00FF00FFu;
  uint32_t ag = (((A >> 8) & 0x00FF00FFu) * g + ((B >> 8) & 0x00FF00FFu) * F + 0x00800080u) & 0xFF00FF00u;
  return rb | ag;
}

// What the bilinear read needs of a source, taken once per row.
struct TSourceView {
  const TColor32 *Bits;
  int Width;
  TRect Clip;
  TColor32 Outer;

  explicit TSourceView(const TBitmap32 &B)
      : Bits(B.Bits()), Width(B.Width()), Clip(B.ClipRect()), Outer(B.OuterColor) {}

  // X and Y are 24.8 positions. X = 300 becomes px = 172, so x0 = 0 and fx = 172: pixel 0 weighs
  // 84/256 and pixel 1 weighs 172/256.
  TColor32 Read(int32_t X, int32_t Y) const {
    const TRect &c = Clip;
    // The right and bottom edges are exclusive; an empty clip also gives the outer colour.
    if (c.IsEmpty() || X < c.Left * 256 || X >= c.Right * 256 || Y < c.Top * 256 || Y >= c.Bottom * 256) return Outer;
    // Pixel centres lie at half-pixel positions: step back half a pixel to interpolate between them.
    int32_t px = X - 128, py = Y - 128;
    int32_t x0 = px >> 8, fx = px & 255, y0 = py >> 8, fy = py & 255;
    // Within half a pixel of the border there is no neighbour inside the clip, so the edge pixel
    // is used alone. Zeroing the fraction also keeps row[1] and the next line from being read
    // beyond the clip.
    if (x0 < c.Left) x0 = c.Left, fx = 0;
    if (x0 >= c.Right - 1) x0 = c.Right - 1, fx = 0;
    if (y0 < c.Top) y0 = c.Top, fy = 0;
    if (y0 >= c.Bottom - 1) y0 = c.Bottom - 1, fy = 0;
    const TColor32 *row = Bits + size_t(y0) * size_t(Width) + x0;
    if (fx == 0 && fy == 0) return row[0];
    const TColor32 *next = fy ? row + Width : row;
    const uint32_t top = fx ? Lerp(row[0].ARGB, row[1].ARGB, uint32_t(fx)) : row[0].ARGB;
    if (fy == 0) return TColor32(top);
    const uint32_t bottom = fx ? Lerp(next[0].ARGB, next[1].ARGB, uint32_t(fx)) : next[0].ARGB;
    return TColor32(Lerp(top, bottom, uint32_t(fy)));
  }
};

} // namespace

TColor32 ReadBilinear(const TBitmap32 &Src, int32_t X, int32_t Y) { return TSourceView(Src).Read(X, Y); }

// The inverse is made from a copy, so the caller's transform is not altered. Later changes to that
// transform reach the inverse only through another call here. FTransform keeps the bare pointer,
// which Render uses, so the object must still exist then.
void TdtpSampler::SetTransform(const TdtpGenericTransform *Transform) {
  FTransform = Transform;
  FInverse.reset();
  FInverseMatrix = nullptr;
  FInvertible = false;
  if (!Transform) return;
  FInverse = Transform->NewInstance();
  FInverse->Assign(*Transform);
  // A singular matrix (a shape of zero width) has no inverse: nothing is drawn then.
  if (auto *affine = dynamic_cast<TdtpTransform *>(FInverse.get())) {
    // Asked before Invert, which leaves a singular matrix as it is without reporting it.
    FInvertible = affine->IsInvertible();
    // Map in double straight through the matrix, unless a derived class maps otherwise.
    if (typeid(*affine) == typeid(TdtpTransform)) FInverseMatrix = &affine->Matrix;
  } else {
    FInvertible = true;
  }
  if (FInvertible) FInverse->Invert();
}

TdtpSampler::TSourcePoint TdtpSampler::InverseMap(double X, double Y) const {
  if (FInverseMatrix) {
    const TFloatMatrix &m = *FInverseMatrix;
    return TSourcePoint{m.A * X + m.C * Y + m.E, m.B * X + m.D * Y + m.F};
  }
  // Other transforms take float points, so this path carries less precision than the matrix path
  // above.
  TFloatPoint p = FInverse->Transform(TFloatPoint{float(X), float(Y)});
  return TSourcePoint{p.X, p.Y};
}

TdtpMapSampler::TdtpMapSampler() { SetOversampling(2); }

void TdtpMapSampler::SetOversampling(int N) {
  if (N < 1 || N > 6) throw ESamplerError(QStringLiteral("Illegal oversampling value"));
  // An unchanged value keeps the present offsets and row routine.
  if (N * N == FSampleCount) return;
  FOversampling = N;
  FSampleCount = N * N;
  FSampleOffsets.assign(size_t(FSampleCount), TFloatPoint{});
  if (N == 1) {
    FRowProc = &TdtpMapSampler::SampleRowSingle;
    return;
  }
  FRowProc = &TdtpMapSampler::SampleRowMulti;
  // Offsets are the centres of an N x N grid relative to the pixel centre: N = 2 gives -0.25 and
  // 0.25 on each axis.
  for (int i = 0; i < N; ++i)
    for (int j = 0; j < N; ++j)
      FSampleOffsets[size_t(j + N * i)] = TFloatPoint{float((i + 0.5) / N - 0.5), float((j + 0.5) / N - 0.5)};
}

void TdtpMapSampler::RowPositions(int X, int Y, int Count, double Dx, double Dy, const std::vector<int32_t> *StepsX,
                                  const std::vector<int32_t> *StepsY, int32_t *FixedX, int32_t *FixedY) const {
  // In an affine row the steps do not depend on where it starts, so only the first position is
  // mapped and the shared steps are added to it.
  if (StepsX) {
    TSourcePoint s = InverseMap(X + Dx, Y + Dy);
    const int32_t x0 = ToFixed(s.X), y0 = ToFixed(s.Y);
    for (int k = 0; k < Count; ++k) {
      FixedX[k] = x0 + (*StepsX)[size_t(k)];
      FixedY[k] = y0 + (*StepsY)[size_t(k)];
    }
    return;
  }
  for (int k = 0; k < Count; ++k) {
    TSourcePoint s = InverseMap(double(X) + k + Dx, Y + Dy);
    FixedX[k] = ToFixed(s.X);
    FixedY[k] = ToFixed(s.Y);
  }
}

namespace {
// The fixed-point steps along a row, taken from its first and last pixel centre.
void RowSteps(const TdtpSampler::TSourcePoint &First, const TdtpSampler::TSourcePoint &Last, int Count,
              std::vector<int32_t> &StepsX, std::vector<int32_t> &StepsY) {
  // Count pixels have Count - 1 gaps between the first and last centre.
  DistributeFixed(ToFixed(Last.X) - ToFixed(First.X), Count - 1, StepsX);
  DistributeFixed(ToFixed(Last.Y) - ToFixed(First.Y), Count - 1, StepsY);
}
} // namespace

void TdtpMapSampler::SampleRowSingle(int X, int Y, int Count, TColor32 *Out) const {
  // A negative Count would turn into a huge size in the vectors below.
  if (Count <= 0) return;
  if (!FSource || !CanDraw()) {
    std::fill_n(Out, Count, FSource ? FSource->OuterColor : clTransparent32);
    return;
  }
  std::vector<int32_t> fx(static_cast<size_t>(Count)), fy(static_cast<size_t>(Count)), sx, sy;
  const bool affine = AffineRow(Count);
  if (affine) RowSteps(InverseMap(X + 0.5, Y + 0.5), InverseMap(double(X) + Count - 0.5, Y + 0.5), Count, sx, sy);
  RowPositions(X, Y, Count, 0.5, 0.5, affine ? &sx : nullptr, affine ? &sy : nullptr, fx.data(), fy.data());
  const TSourceView src(*FSource);
  for (int k = 0; k < Count; ++k)
    Out[k] = src.Read(fx[size_t(k)], fy[size_t(k)]);
}

void TdtpMapSampler::SampleRowMulti(int X, int Y, int Count, TColor32 *Out) const {
  if (Count <= 0) return;
  if (!FSource || !CanDraw()) {
    std::fill_n(Out, Count, FSource ? FSource->OuterColor : clTransparent32);
    return;
  }
  std::vector<int32_t> fx(static_cast<size_t>(Count)), fy(static_cast<size_t>(Count)), sx, sy;
  // Two channels per sum: 36 samples of 255 still fit in 16 bits.
  std::vector<uint32_t> sums(size_t(Count) * 2, 0);
  const TSourceView src(*FSource);
  const bool affine = AffineRow(Count);
  // Computed once from the pixel centres and reused for each sample offset, which only shifts the
  // start of the row.
  if (affine) RowSteps(InverseMap(X + 0.5, Y + 0.5), InverseMap(double(X) + Count - 0.5, Y + 0.5), Count, sx, sy);
  for (const TFloatPoint &o : FSampleOffsets) {
    RowPositions(X, Y, Count, 0.5 + o.X, 0.5 + o.Y, affine ? &sx : nullptr, affine ? &sy : nullptr, fx.data(),
                 fy.data());
    uint32_t *s = sums.data();
    for (int k = 0; k < Count; ++k, s += 2) {
      uint32_t c = src.Read(fx[size_t(k)], fy[size_t(k)]).ARGB;
      // s[0] gathers bits 0-7 and 16-23 of the colour, s[1] bits 8-15 and 24-31.
      s[0] += c & 0x00FF00FFu;
      s[1] += (c >> 8) & 0x00FF00FFu;
    }
    ClearMMXState();
  }
  const uint32_t n = uint32_t(FSampleCount);
  const uint32_t *s = sums.data();
  // Each 16-bit half is averaged by itself, with the fraction dropped, and put back at its
  // original place in the pixel.
  for (int k = 0; k < Count; ++k, s += 2)
    Out[k] = TColor32(((s[0] & 0xFFFF) / n) | (((s[1] & 0xFFFF) / n) << 8) | (((s[0] >> 16) / n) << 16) |
                      (((s[1] >> 16) / n) << 24));
}

// The returned row belongs to the sampler and is overwritten by the next call. With Count of 0 or
// less nothing is sampled.
const TColor32 *TdtpMapSampler::GetRow(int X, int Y, int Count) {
  if (Count > 0 && FRowBuffer.size() < size_t(Count)) FRowBuffer.resize(size_t(Count));
  if (Count > 0) (this->*FRowProc)(X, Y, Count, FRowBuffer.data());
  return FRowBuffer.data();
}

void TdtpMapSampler::Render(const TFloatRect &Rect) {
  if (!FSource || !FTransform || !CanDraw() || FDestination->Empty()) return;
  // All four corners are mapped because rotation can make any of them the extreme one.
  const TFloatPoint corners[4] = {
      {Rect.Left, Rect.Top}, {Rect.Right, Rect.Top}, {Rect.Right, Rect.Bottom}, {Rect.Left, Rect.Bottom}};
  double minX = INFINITY, maxX = -INFINITY, minY = INFINITY, maxY = -INFINITY;
  for (const TFloatPoint &c : corners) {
    TFloatPoint p = FTransform->Transform(c);
    if (!std::isfinite(p.X) || !std::isfinite(p.Y)) return;
    minX = std::min(minX, double(p.X));
    maxX = std::max(maxX, double(p.X));
    minY = std::min(minY, double(p.Y));
    maxY = std::max(maxY, double(p.Y));
  }
  // Bounds are inclusive and cut to the destination: 10.2 to 20.4 covers columns 10 to 21, a count
  // of 12.
  const int x0 = std::max(Floor(minX), 0), x1 = std::min(Ceil(maxX), FDestination->Width() - 1);
  const int y0 = std::max(Floor(minY), 0), y1 = std::min(Ceil(maxY), FDestination->Height() - 1);
  if (x1 < x0 || y1 < y0) return;

  const int count = x1 - x0 + 1;
  const uint8_t master = FSource->MasterAlpha;
  TBitmap32 &dst = *FDestination;
  const TRowProc proc = FRowProc;
  ParallelRows(y0, y1 + 1, [&, proc](int Y) {
    // Each row has its own buffer, as rows may run at the same time and FRowBuffer is shared.
    std::vector<TColor32> row(static_cast<size_t>(count));
    (this->*proc)(x0, Y, count, row.data());
    if (master == 255)
      BlendLine(row.data(), dst.ScanLine(Y) + x0, count);
    else
      BlendLineEx(row.data(), dst.ScanLine(Y) + x0, count, master);
    ClearMMXState();
  });
  dst.Changed();
}
