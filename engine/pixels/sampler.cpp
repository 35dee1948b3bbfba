#include "engine/pixels/sampler.h"

#include "platform/core/numeric.h"
#include "platform/core/rowpool.h"
#include "platform/core/vectorclones.h"
#include "platform/gfx/blend.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <typeinfo>

namespace {

// The pixels or positions of one row: on the stack for a short row (the edge of a shape in a
// narrow repaint), on the heap for a longer one.
template <class T, size_t N> class TRowScratch {
public:
  explicit TRowScratch(int Count) {
    if (Count > int(N)) {
      FLarge.resize(size_t(Count));
      FData = FLarge.data();
    }
  }
  TRowScratch(const TRowScratch &) = delete;
  TRowScratch &operator=(const TRowScratch &) = delete;
  T *Data() { return FData; }

private:
  T FSmall[N];
  std::vector<T> FLarge;
  T *FData = FSmall;
};

// Source positions are kept within +-2^21 pixels, far beyond any bitmap, so that 24.8 values
// and their differences stay inside 32 bits. NaN lands far outside and reads the outer colour.
constexpr double PositionLimit = 2097152.0;

int32_t ToFixed(double V) {
  if (std::isnan(V)) return -int32_t(PositionLimit) * 256;
  // Rounds half to even as Round does, without its library call: below 2^52, adding 2^52 and
  // taking it away again leaves the nearest whole number.
  const double v = std::clamp(V, -PositionLimit, PositionLimit) * 256.0;
  return int32_t(v >= 0 ? (v + 0x1p52) - 0x1p52 : (v - 0x1p52) + 0x1p52);
}

// The colour of N samples summed two channels to a word: blue and red in S0, green and
// alpha in S1.
TColor32 AverageOfSums(uint32_t S0, uint32_t S1, uint32_t N) {
  return TColor32(((S0 & 0xFFFF) / N) | (((S1 & 0xFFFF) / N) << 8) | (((S0 >> 16) / N) << 16) | (((S1 >> 16) / N) << 24));
}

} // namespace

void DistributeFixed(int32_t Total, int Steps, std::vector<int32_t> &Values) {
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
    if (carry >= Steps) {
      ++value;
      carry -= Steps;
    }
    Values[k] = int32_t(sign * value);
  }
  Values[Steps] = Total;
}

int32_t DistributedStep(int32_t Total, int Steps, int K) {
  if (Steps < 1 || K <= 0) return 0;
  if (K >= Steps) return Total;
  // q k plus the carries of k steps, floor(r k / Steps): together floor(|Total| k / Steps).
  const int64_t v = std::llabs(int64_t(Total)) * K / Steps;
  return int32_t(Total < 0 ? -v : v);
}

namespace {

// Two channels at a time: (A x (256 - F) + B x F) / 256, rounded, for F in 0..255.
inline uint32_t Lerp(uint32_t A, uint32_t B, uint32_t F) {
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

  TColor32 Read(int32_t X, int32_t Y) const {
    const TRect &c = Clip;
    if (c.IsEmpty() || X < c.Left * 256 || X >= c.Right * 256 || Y < c.Top * 256 || Y >= c.Bottom * 256) return Outer;
    // Pixel centres lie at half-pixel positions: step back half a pixel to interpolate between them.
    int32_t px = X - 128, py = Y - 128;
    int32_t x0 = px >> 8, fx = px & 255, y0 = py >> 8, fy = py & 255;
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
  TFloatPoint p = FInverse->Transform(TFloatPoint{float(X), float(Y)});
  return TSourcePoint{p.X, p.Y};
}

TdtpMapSampler::TdtpMapSampler() { SetOversampling(2); }

void TdtpMapSampler::SetOversampling(int N) {
  if (N < 1 || N > 6) throw ESamplerError(QStringLiteral("Illegal oversampling value"));
  if (N * N == FSampleCount) return;
  FOversampling = N;
  FSampleCount = N * N;
  FSampleOffsets.assign(size_t(FSampleCount), TFloatPoint{});
  if (N == 1) {
    FRowProc = &TdtpMapSampler::SampleRowSingle;
    return;
  }
  FRowProc = &TdtpMapSampler::SampleRowMulti;
  for (int i = 0; i < N; ++i)
    for (int j = 0; j < N; ++j)
      FSampleOffsets[size_t(j + N * i)] = TFloatPoint{float((i + 0.5) / N - 0.5), float((j + 0.5) / N - 0.5)};
}

void TdtpMapSampler::FixedPosition(int X, int Y, double Dx, double Dy, int32_t &FixedX, int32_t &FixedY) const {
  const TSourcePoint s = InverseMap(X + Dx, Y + Dy);
  FixedX = ToFixed(s.X);
  FixedY = ToFixed(s.Y);
}

void TdtpMapSampler::RowPositions(int X, int Y, int Count, double Dx, double Dy, const std::vector<int32_t> *StepsX,
                                  const std::vector<int32_t> *StepsY, int32_t *FixedX, int32_t *FixedY) const {
  if (StepsX) {
    int32_t x0, y0;
    FixedPosition(X, Y, Dx, Dy, x0, y0);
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
  DistributeFixed(ToFixed(Last.X) - ToFixed(First.X), Count - 1, StepsX);
  DistributeFixed(ToFixed(Last.Y) - ToFixed(First.Y), Count - 1, StepsY);
}
} // namespace

void TdtpMapSampler::SampleRowSingle(int X, int Y, int Count, TColor32 *Out) const {
  if (Count <= 0) return;
  if (!FSource || !CanDraw()) {
    std::fill_n(Out, Count, FSource ? FSource->OuterColor : clTransparent32);
    return;
  }
  TRowScratch<int32_t, 64> scratchX(Count), scratchY(Count);
  int32_t *fx = scratchX.Data(), *fy = scratchY.Data();
  std::vector<int32_t> sx, sy;
  const bool affine = AffineRow(Count);
  if (affine) RowSteps(InverseMap(X + 0.5, Y + 0.5), InverseMap(double(X) + Count - 0.5, Y + 0.5), Count, sx, sy);
  RowPositions(X, Y, Count, 0.5, 0.5, affine ? &sx : nullptr, affine ? &sy : nullptr, fx, fy);
  const TSourceView src(*FSource);
  for (int k = 0; k < Count; ++k)
    Out[k] = src.Read(fx[k], fy[k]);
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
  if (affine) RowSteps(InverseMap(X + 0.5, Y + 0.5), InverseMap(double(X) + Count - 0.5, Y + 0.5), Count, sx, sy);
  for (const TFloatPoint &o : FSampleOffsets) {
    RowPositions(X, Y, Count, 0.5 + o.X, 0.5 + o.Y, affine ? &sx : nullptr, affine ? &sy : nullptr, fx.data(),
                 fy.data());
    uint32_t *s = sums.data();
    for (int k = 0; k < Count; ++k, s += 2) {
      uint32_t c = src.Read(fx[size_t(k)], fy[size_t(k)]).ARGB;
      s[0] += c & 0x00FF00FFu;
      s[1] += (c >> 8) & 0x00FF00FFu;
    }
    ClearMMXState();
  }
  const uint32_t n = uint32_t(FSampleCount);
  const uint32_t *s = sums.data();
  for (int k = 0; k < Count; ++k, s += 2)
    Out[k] = AverageOfSums(s[0], s[1], n);
}

const TColor32 *TdtpMapSampler::GetRow(int X, int Y, int Count) {
  if (Count > 0 && FRowBuffer.size() < size_t(Count)) FRowBuffer.resize(size_t(Count));
  if (Count > 0) (this->*FRowProc)(X, Y, Count, FRowBuffer.data());
  return FRowBuffer.data();
}

namespace {
// True when all N pixels from P have the colour V; two pixels per comparison.
bool RowIs(const TColor32 *P, int N, uint32_t V) {
  const uint64_t vv = uint64_t(V) * 0x100000001ull;
  int i = 0;
  for (; i + 2 <= N; i += 2) {
    uint64_t w;
    std::memcpy(&w, P + i, sizeof w);
    if (w != vv) return false;
  }
  return i == N || P[i].ARGB == V;
}
} // namespace

struct TdtpMapSampler::TUniformTiles {
  static constexpr int Shift = 3;
  // Tile (Tx0 + i, Ty0 + j) is Cells[j * Cols + i]: its colour with bit 32 set when every pixel
  // of the tile inside the source's clip rectangle has that colour, else 0.
  int Tx0 = 0, Ty0 = 0, Cols = 0, Rows = 0;
  std::vector<uint64_t> Cells;
  std::vector<uint16_t> RunLeft, RunRight;
  // Whether any tile has one colour: without one, as in a photograph, the rows do not look for
  // areas or footprints of one colour at all.
  bool Any = false;

  // Tiles over Region (source pixels), judged over the whole clip rectangle of S; none when
  // there would be more of them than Budget (a strong reduction reads few of a region's pixels,
  // and judging all of them would cost more than it saves).
  void Build(const TSourceView &S, const TRect &Region, int64_t Budget) {
    const TRect &c = S.Clip;
    const int l = std::max(Region.Left, c.Left), t = std::max(Region.Top, c.Top);
    const int r = std::min(Region.Right, c.Right), b = std::min(Region.Bottom, c.Bottom);
    if (l >= r || t >= b) return;
    const int cols = ((r - 1) >> Shift) - (l >> Shift) + 1, rows = ((b - 1) >> Shift) - (t >> Shift) + 1;
    if (int64_t(cols) * rows > Budget) return;
    Tx0 = l >> Shift, Ty0 = t >> Shift;
    Cols = cols, Rows = rows;
    Cells.assign(size_t(Cols) * size_t(Rows), 0);
    auto buildRow = [&](int J) {
      const int y0 = std::max((Ty0 + J) << Shift, c.Top), y1 = std::min((Ty0 + J + 1) << Shift, c.Bottom);
      for (int i = 0; i < Cols; ++i) {
        const int x0 = std::max((Tx0 + i) << Shift, c.Left), x1 = std::min((Tx0 + i + 1) << Shift, c.Right);
        const uint32_t v = S.Bits[size_t(y0) * size_t(S.Width) + x0].ARGB;
        bool uniform = true;
        for (int y = y0; y < y1 && uniform; ++y)
          uniform = RowIs(S.Bits + size_t(y) * size_t(S.Width) + x0, x1 - x0, v);
        if (uniform) Cells[size_t(J) * size_t(Cols) + size_t(i)] = v | (uint64_t(1) << 32);
      }
    };
    if (Cells.size() >= 4096)
      ParallelRows(0, Rows, buildRow);
    else
      for (int j = 0; j < Rows; ++j)
        buildRow(j);
    Any = std::any_of(Cells.begin(), Cells.end(), [](uint64_t C) { return C != 0; });
    // Runs of equal one-colour tiles along each tile row, counted from each tile to the left
    // and to the right (the tile included).
    RunLeft.assign(Cells.size(), 0);
    RunRight.assign(Cells.size(), 0);
    for (int j = 0; j < Rows; ++j) {
      const size_t row = size_t(j) * size_t(Cols);
      for (int i = 0; i < Cols; ++i) {
        const uint64_t v = Cells[row + size_t(i)];
        if (v)
          RunLeft[row + size_t(i)] =
              uint16_t(i > 0 && Cells[row + size_t(i) - 1] == v ? RunLeft[row + size_t(i) - 1] + 1 : 1);
      }
      for (int i = Cols - 1; i >= 0; --i) {
        const uint64_t v = Cells[row + size_t(i)];
        if (v)
          RunRight[row + size_t(i)] =
              uint16_t(i + 1 < Cols && Cells[row + size_t(i) + 1] == v ? RunRight[row + size_t(i) + 1] + 1 : 1);
      }
    }
  }

  // Like Uniform; also gives an area of whole tiles around the pixels in which every pixel has
  // that colour: columns AreaX0..AreaX1 and rows AreaY0..AreaY1. The area spans the run of such
  // tiles along the pixels' tile rows and, for a row that moves up (DirY < 0) or down (DirY > 0)
  // through the source, further tile rows that way while they keep most of that run.
  bool UniformArea(int X0, int X1, int Y0, int Y1, int DirY, uint32_t &Colour, int &AreaX0, int &AreaX1, int &AreaY0,
                   int &AreaY1) const {
    if (!Uniform(X0, X1, Y0, Y1, Colour)) return false;
    const int tx0 = (X0 >> Shift) - Tx0, tx1 = (X1 >> Shift) - Tx0;
    int ty0 = (Y0 >> Shift) - Ty0, ty1 = (Y1 >> Shift) - Ty0;
    int a = 0, b = Cols - 1;
    // The run of tile row J through columns tx0..tx1 narrows [a, b]; false when J has none.
    auto narrow = [&](int J, int &A, int &B) {
      const size_t row = size_t(J) * size_t(Cols);
      if (Cells[row + size_t(tx0)] != (Colour | (uint64_t(1) << 32)) || RunRight[row + size_t(tx0)] <= tx1 - tx0)
        return false;
      A = std::max(A, tx0 - RunLeft[row + size_t(tx0)] + 1);
      B = std::min(B, tx1 + RunRight[row + size_t(tx1)] - 1);
      return true;
    };
    for (int j = ty0; j <= ty1; ++j)
      narrow(j, a, b);
    for (int n = 0; DirY != 0 && n < MaxExtraRows; ++n) {
      const int j = DirY < 0 ? ty0 - 1 : ty1 + 1;
      int na = a, nb = b;
      if (j < 0 || j >= Rows || !narrow(j, na, nb) || 2 * (nb - na + 1) < b - a + 1) break;
      a = na, b = nb;
      (DirY < 0 ? ty0 : ty1) = j;
    }
    AreaX0 = (Tx0 + a) << Shift, AreaX1 = ((Tx0 + b + 1) << Shift) - 1;
    AreaY0 = (Ty0 + ty0) << Shift, AreaY1 = ((Ty0 + ty1 + 1) << Shift) - 1;
    return true;
  }
  static constexpr int MaxExtraRows = 16;

  // True, with the colour, when the pixels of columns X0..X1 and rows Y0..Y1 (inside the clip
  // rectangle) lie in at most 2 x 2 tiles of one and the same colour.
  bool Uniform(int X0, int X1, int Y0, int Y1, uint32_t &Colour) const {
    const int tx0 = (X0 >> Shift) - Tx0, tx1 = (X1 >> Shift) - Tx0;
    const int ty0 = (Y0 >> Shift) - Ty0, ty1 = (Y1 >> Shift) - Ty0;
    if (tx0 < 0 || ty0 < 0 || tx1 >= Cols || ty1 >= Rows || tx1 - tx0 > 1 || ty1 - ty0 > 1) return false;
    const uint64_t *cell = Cells.data() + size_t(ty0) * size_t(Cols) + size_t(tx0);
    const uint64_t v = cell[0];
    if (v == 0) return false;
    if (tx1 != tx0 && cell[1] != v) return false;
    if (ty1 != ty0 && (cell[Cols] != v || (tx1 != tx0 && cell[Cols + 1] != v))) return false;
    Colour = uint32_t(v);
    return true;
  }
};

void TdtpMapSampler::Render(const TFloatRect &Rect) {
  if (!FSource || !FTransform || !CanDraw() || FDestination->Empty()) return;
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
  const int x0 = std::max(Floor(minX), 0), x1 = std::min(Ceil(maxX), FDestination->Width() - 1);
  const int y0 = std::max(Floor(minY), 0), y1 = std::min(Ceil(maxY), FDestination->Height() - 1);
  if (x1 < x0 || y1 < y0) return;

  const int count = x1 - x0 + 1;
  const uint8_t master = FSource->MasterAlpha;
  if (FRowPath == TRowPath::rpFast && count > 1) {
    TUniformTiles tiles;
    // The tiles serve the rotated or skewed rows; they cover the source area under the
    // destination rectangle, a pixel wider for the reads' neighbours. Rows along a source row
    // or column (the matrix keeps or swaps the axes) need none.
    const TFloatMatrix *m = FInverseMatrix;
    if (FInverse->IsAffine() && m && !(m->B == 0 && m->C == 0) && !(m->A == 0 && m->D == 0)) {
      double sMinX = INFINITY, sMaxX = -INFINITY, sMinY = INFINITY, sMaxY = -INFINITY;
      for (const auto &[dx, dy] :
           {std::pair{x0, y0}, std::pair{x1 + 1, y0}, std::pair{x0, y1 + 1}, std::pair{x1 + 1, y1 + 1}}) {
        const TSourcePoint s = InverseMap(dx, dy);
        sMinX = std::min(sMinX, s.X), sMaxX = std::max(sMaxX, s.X);
        sMinY = std::min(sMinY, s.Y), sMaxY = std::max(sMaxY, s.Y);
      }
      const double lim = PositionLimit;
      auto edge = [lim](double V) { return int(std::clamp(std::floor(V), -lim, lim)); };
      tiles.Build(TSourceView(*FSource), TRect{edge(sMinX) - 2, edge(sMinY) - 2, edge(sMaxX) + 3, edge(sMaxY) + 3},
                  int64_t(count) * (y1 - y0 + 1));
    }
    ParallelRows(y0, y1 + 1, [&](int Y) { RenderRowFast(x0, Y, count, master, tiles); }, MinRowsFor(count));
  } else if (FRowPath == TRowPath::rpFast) {
    RenderColumn(x0, y0, y1, master);
  } else {
    ParallelRows(y0, y1 + 1, [&](int Y) { RenderRowReference(x0, Y, count, master); }, MinRowsFor(count));
  }
  FDestination->Changed();
}

void TdtpMapSampler::RenderRowReference(int X, int Y, int Count, uint8_t Master) const {
  TRowScratch<TColor32, 64> scratch(Count);
  TColor32 *row = scratch.Data();
  (this->*FRowProc)(X, Y, Count, row);
  if (Master == 255)
    BlendLine(row, FDestination->ScanLine(Y) + X, Count);
  else
    BlendLineEx(row, FDestination->ScanLine(Y) + X, Count, Master);
  ClearMMXState();
}

void TdtpMapSampler::RenderColumn(int X, int Y0, int Y1, uint8_t Master) const {
  const TSourceView src(*FSource);
  const uint32_t n = uint32_t(FSampleCount);
  // The column's terms of InverseMap's sums, worked out once (the sums keep their order).
  const TFloatMatrix *m = FInverseMatrix;
  const double px = X + 0.5, ax = m ? m->A * px : 0, bx = m ? m->B * px : 0;
  TColor32 *dst = FDestination->ScanLine(Y0) + X;
  const int stride = FDestination->Width();
  for (int y = Y0; y <= Y1; ++y, dst += stride) {
    TColor32 c;
    if (FOversampling == 1 && m) {
      // InverseMap's sums, worked out here: the call per pixel costs as much as the sample.
      const double py = y + 0.5;
      c = src.Read(ToFixed(ax + m->C * py + m->E), ToFixed(bx + m->D * py + m->F));
    } else if (FOversampling == 1) {
      int32_t fx, fy;
      FixedPosition(X, y, 0.5, 0.5, fx, fy);
      c = src.Read(fx, fy);
    } else {
      // SampleRowMulti's sums, two channels in each.
      uint32_t s0 = 0, s1 = 0;
      for (const TFloatPoint &o : FSampleOffsets) {
        int32_t fx, fy;
        FixedPosition(X, y, 0.5 + o.X, 0.5 + o.Y, fx, fy);
        const uint32_t v = src.Read(fx, fy).ARGB;
        s0 += v & 0x00FF00FFu;
        s1 += (v >> 8) & 0x00FF00FFu;
      }
      c = AverageOfSums(s0, s1, n);
    }
    // BlendLineEx of one pixel, without its call.
    *dst = Master == 255 && c.A() == 255 ? c : BlendRegEx(c, *dst, Master);
  }
  ClearMMXState();
}

namespace {

std::pair<int, int> Intersect(std::pair<int, int> A, std::pair<int, int> B) {
  const int first = std::max(A.first, B.first), last = std::min(A.second, B.second);
  return last > first ? std::pair{first, last} : std::pair{first, first};
}

int64_t CeilDiv(int64_t A, int64_t B) { // B > 0
  const int64_t q = A / B;
  return q + (q * B < A ? 1 : 0);
}

// The fixed-point steps of a row, DistributeFixed's values worked out where they are needed:
// step k is Sign x floor(Magnitude x k / Steps) (DistributedStep), monotone in k.
struct TRowSteps {
  int64_t Magnitude = 0, Steps = 1;
  int32_t Sign = 1;

  TRowSteps(int32_t Total, int Count)
      : Magnitude(std::llabs(int64_t(Total))), Steps(Count - 1), Sign(Total < 0 ? -1 : 1) {}

  // The pixels k of [0, Count) whose step is at least C: a leading or a trailing stretch.
  std::pair<int, int> AtLeast(int64_t C, int Count) const {
    if (Magnitude == 0) return C <= 0 ? std::pair{0, Count} : std::pair{0, 0};
    // floor(z) >= C exactly when z >= C, for a whole C.
    if (Sign > 0) return {int(std::clamp<int64_t>(CeilDiv(C * Steps, Magnitude), 0, Count)), Count};
    // -floor(M k / S) >= C  <=>  M k < (1 - C) S.
    return {0, int(std::clamp<int64_t>(CeilDiv((1 - C) * Steps, Magnitude), 0, Count))};
  }
  // The pixels whose step is below C: the rest of the row.
  std::pair<int, int> Below(int64_t C, int Count) const {
    const std::pair<int, int> r = AtLeast(C, Count);
    if (r.first >= r.second) return {0, Count};
    if (r.first == 0) return {r.second, Count};
    return {0, r.first};
  }
};

// Walks the steps of consecutive pixels with the carries of DistributeFixed.
class TStepCursor {
public:
  explicit TStepCursor(const TRowSteps &S) : FS(S), FQ(S.Magnitude / S.Steps), FR(S.Magnitude % S.Steps) {}
  void Seek(int K) {
    FValue = FS.Magnitude * K / FS.Steps;
    FCarry = FS.Magnitude * K % FS.Steps;
  }
  void Next() {
    FValue += FQ;
    FCarry += FR;
    if (FCarry >= FS.Steps) {
      ++FValue;
      FCarry -= FS.Steps;
    }
  }
  int32_t operator*() const { return int32_t(FS.Sign * FValue); }

private:
  const TRowSteps &FS;
  int64_t FQ, FR, FValue = 0, FCarry = 0;
};

// A stretch of pixels [First, Last) of one colour, left out of the sampled row.
struct TColourRun {
  int First, Last;
  TColor32 Colour;
};

// Pixel checks beyond this footprint are not worth it: such footprints come from strong
// reductions, where the samples rarely agree.
constexpr int MaxUniformFootprint = 16;

// The pixels of a shifted row worked on at once, and their channel bytes.
constexpr int ShiftBlock = 16;
constexpr int ShiftBytes = 4 * ShiftBlock;

// One sample of ShiftBlock pixels of a shifted row, channel by channel: Top and Bottom are the
// two source rows at the sample's first pixel, Fx and Fy its fractions (0..255). Adds
// Lerp(Lerp(top, next top, Fx), Lerp(bottom, next bottom, Fx), Fy) to Sums; every 16-bit
// term stays below 65536.
ORV_VECTOR_CLONES void ShiftedSample(const uint8_t *__restrict Top, const uint8_t *__restrict Bottom, uint16_t Fx,
                                     uint16_t Fy, uint16_t *__restrict Sums) {
  // Every step is kept in 16 bits, so that the loop runs in 16-bit lanes.
  const uint16_t gx = uint16_t(256 - Fx), gy = uint16_t(256 - Fy);
  auto lerp = [](uint16_t A, uint16_t B, uint16_t G, uint16_t F) {
    return uint16_t(uint16_t(uint16_t(A * G) + uint16_t(B * F) + 128) >> 8);
  };
  for (int j = 0; j < ShiftBytes; ++j) {
    const uint16_t t = lerp(Top[j], Top[j + 4], gx, Fx), b = lerp(Bottom[j], Bottom[j + 4], gx, Fx);
    Sums[j] = uint16_t(Sums[j] + lerp(t, b, gy, Fy));
  }
}

// One sample of ShiftBlock pixels whose 2 x 2 neighbourhoods were gathered: P00 and P01 the
// upper pair, P10 and P11 the lower, Fx and Fy the fractions of each channel byte's pixel.
// Adds Lerp(Lerp(P00, P01, Fx), Lerp(P10, P11, Fx), Fy) to Sums, as ShiftedSample does.
ORV_VECTOR_CLONES void GatheredSample(const uint8_t *__restrict P00, const uint8_t *__restrict P01,
                                      const uint8_t *__restrict P10, const uint8_t *__restrict P11,
                                      const uint16_t *__restrict Fx, const uint16_t *__restrict Fy,
                                      uint16_t *__restrict Sums) {
  auto lerp = [](uint16_t A, uint16_t B, uint16_t F) {
    return uint16_t(uint16_t(uint16_t(A * uint16_t(256 - F)) + uint16_t(B * F) + 128) >> 8);
  };
  for (int j = 0; j < ShiftBytes; ++j)
    Sums[j] = uint16_t(Sums[j] + lerp(lerp(P00[j], P01[j], Fx[j]), lerp(P10[j], P11[j], Fx[j]), Fy[j]));
}

// One affine row with K samples per pixel, the same values as the reference routines. Sample i
// of pixel k lies at (BaseX[i] + StepsX(k), BaseY[i] + StepsY(k)); the steps are monotone, so
// the pixels whose samples all read the outer colour lie at the row's ends, and those whose
// samples' 2 x 2 neighbourhoods lie inside the clip rectangle form one interval, both found
// from the steps in closed form. Those inner pixels take the one colour of an area of one
// colour while their samples stay inside it (a stretch found the same way), take the one
// colour of all their source pixels, or are interpolated without edge checks; the pixels
// between read through the checked bilinear read. Out is written for [First, Last), the pixels
// that are not wholly outside.
template <int K> class TAffineRow {
public:
  TAffineRow(const TSourceView &S, const int32_t *BaseX, const int32_t *BaseY, const TRowSteps &StepsX,
             const TRowSteps &StepsY, int Count)
      : FS(S), FBaseX(BaseX), FBaseY(BaseY), FStepsX(StepsX), FStepsY(StepsY), FCount(Count) {
    FMinX = FMaxX = BaseX[0], FMinY = FMaxY = BaseY[0];
    for (int i = 1; i < K; ++i) {
      FMinX = std::min(FMinX, BaseX[i]), FMaxX = std::max(FMaxX, BaseX[i]);
      FMinY = std::min(FMinY, BaseY[i]), FMaxY = std::max(FMaxY, BaseY[i]);
    }
    FDirY = StepsY.Magnitude == 0 ? 0 : StepsY.Sign;
    // One source pixel per pixel along the source row: a translation, whatever its fraction.
    FShifted = Count > 1 && StepsX.Sign > 0 && StepsX.Magnitude == int64_t(256) * (Count - 1) && StepsY.Magnitude == 0;
    // Along one source row or column: scaled along the axes, mirrored or turned by quarter turns.
    FAlongAxis = !FShifted && Count > 1 && (StepsX.Magnitude == 0 || StepsY.Magnitude == 0);
  }

  void Sample(const TdtpMapSampler::TUniformTiles &Tiles, TColor32 *Out, std::vector<TColourRun> &Runs, int &First,
              int &Last) const {
    const TRect &c = FS.Clip;
    if (c.IsEmpty()) {
      First = Last = 0;
      return;
    }
    const int n = FCount;
    const int64_t left = int64_t(c.Left) * 256, right = int64_t(c.Right) * 256;
    const int64_t top = int64_t(c.Top) * 256, bottom = int64_t(c.Bottom) * 256;
    // Some sample inside: max x >= left, min x < right, likewise for y.
    std::pair<int, int> near = FStepsX.AtLeast(left - FMaxX, n);
    near = Intersect(near, FStepsX.Below(right - FMinX, n));
    near = Intersect(near, FStepsY.AtLeast(top - FMaxY, n));
    near = Intersect(near, FStepsY.Below(bottom - FMinY, n));
    First = near.first, Last = near.second;
    if (First >= Last) return;
    // Every read's neighbourhood inside: columns from Left on, the last one below Right.
    std::pair<int, int> inner = Intersect(near, Within(c.Left, c.Right - 1, c.Top, c.Bottom - 1));
    if (inner.first >= inner.second) inner = {Last, Last};
    Checked(First, inner.first, Out);
    if (FShifted || FAlongAxis) {
      if (FShifted) Shifted(inner.first, inner.second, Out);
      else Gathered(inner.first, inner.second, Out);
      Checked(std::max(inner.second, First), Last, Out);
      return;
    }
    TStepCursor cx(FStepsX), cy(FStepsY);
    if (!Tiles.Any) {
      cx.Seek(inner.first);
      cy.Seek(inner.first);
      for (int k = inner.first; k < inner.second; ++k, cx.Next(), cy.Next())
        Out[k] = Interpolated(*cx, *cy);
      Checked(std::max(inner.second, First), Last, Out);
      return;
    }
    for (int k = inner.first; k < inner.second;) {
      cx.Seek(k);
      cy.Seek(k);
      Box b = BoxOf(*cx, *cy);
      uint32_t v;
      int ax0, ax1, ay0, ay1;
      if (Tiles.UniformArea(b.X0, b.X1, b.Y0, b.Y1, FDirY, v, ax0, ax1, ay0, ay1)) {
        // The following pixels whose samples stay inside the area take its colour too.
        const int end = std::max(Intersect(Within(ax0, ax1, ay0, ay1), {k, inner.second}).second, k + 1);
        if (!Runs.empty() && Runs.back().Last == k && Runs.back().Colour.ARGB == v)
          Runs.back().Last = end;
        else
          Runs.push_back(TColourRun{k, end, TColor32(v)});
        k = end;
        continue;
      }
      // Pixels outside areas of one colour, until the next one that lies in such an area.
      for (;;) {
        Out[k] = Inner(*cx, *cy, b);
        if (++k >= inner.second) break;
        cx.Next();
        cy.Next();
        const Box o = BoxOf(*cx, *cy);
        if (Tiles.Uniform(o.X0, o.X1, o.Y0, o.Y1, v)) break;
        b = o;
      }
    }
    Checked(std::max(inner.second, First), Last, Out);
  }

private:
  // The source columns and rows that the bilinear reads of a pixel's samples touch.
  struct Box {
    int32_t X0, X1, Y0, Y1;
  };
  Box BoxOf(int32_t Dx, int32_t Dy) const {
    return Box{(FMinX + Dx - 128) >> 8, ((FMaxX + Dx - 128) >> 8) + 1, (FMinY + Dy - 128) >> 8,
               ((FMaxY + Dy - 128) >> 8) + 1};
  }

  // The pixels whose boxes lie within columns X0..X1 and rows Y0..Y1.
  std::pair<int, int> Within(int64_t X0, int64_t X1, int64_t Y0, int64_t Y1) const {
    const int n = FCount;
    // (min x - 128) >> 8 >= X0  <=>  min x >= 256 X0 + 128;
    // ((max x - 128) >> 8) + 1 <= X1  <=>  max x < 256 X1 + 128.
    std::pair<int, int> r = FStepsX.AtLeast(256 * X0 + 128 - FMinX, n);
    r = Intersect(r, FStepsX.Below(256 * X1 + 128 - FMaxX, n));
    r = Intersect(r, FStepsY.AtLeast(256 * Y0 + 128 - FMinY, n));
    return Intersect(r, FStepsY.Below(256 * Y1 + 128 - FMaxY, n));
  }

  static TColor32 Average(uint32_t Lo, uint32_t Hi) {
    return TColor32(((Lo & 0xFFFF) / K) | (((Hi & 0xFFFF) / K) << 8) | (((Lo >> 16) / K) << 16) |
                    (((Hi >> 16) / K) << 24));
  }

  void Checked(int From, int To, TColor32 *Out) const {
    if (From >= To) return;
    TStepCursor cx(FStepsX), cy(FStepsY);
    cx.Seek(From);
    cy.Seek(From);
    for (int k = From; k < To; ++k, cx.Next(), cy.Next()) {
      uint32_t lo = 0, hi = 0;
      for (int i = 0; i < K; ++i) {
        const uint32_t v = FS.Read(FBaseX[i] + *cx, FBaseY[i] + *cy).ARGB;
        lo += v & 0x00FF00FFu;
        hi += (v >> 8) & 0x00FF00FFu;
      }
      Out[k] = Average(lo, hi);
    }
  }

  TColor32 Inner(int32_t Dx, int32_t Dy, const Box &B) const {
    const int w = FS.Width;
    if ((B.X1 - B.X0 + 1) * (B.Y1 - B.Y0 + 1) <= MaxUniformFootprint) {
      const TColor32 *row = FS.Bits + size_t(B.Y0) * size_t(w);
      const uint32_t v = row[B.X0].ARGB;
      bool uniform = true;
      for (int32_t y = B.Y0; y <= B.Y1 && uniform; ++y, row += w)
        for (int32_t x = B.X0; x <= B.X1; ++x)
          if (row[x].ARGB != v) {
            uniform = false;
            break;
          }
      if (uniform) return TColor32(v);
    }
    return Interpolated(Dx, Dy);
  }

  // Pixels [From, To) of a shifted row, every neighbourhood inside the clip rectangle: pixel k
  // has its samples at (BaseX[i] + 256 k, BaseY[i]), so each sample keeps its fractions along
  // the row and its reads are two rows of horizontal interpolations and one vertical, the
  // arithmetic of Interpolated channel by channel. Blocks of ShiftBlock pixels go through
  // loops of a fixed length that the compiler vectorises; the rest through Interpolated.
  void Shifted(int From, int To, TColor32 *Out) const {
    const int w = FS.Width;
    // The source rows and columns the block at pixel 0 reads.
    const int32_t x0 = (FMinX - 128) >> 8, x1 = ((FMaxX - 128) >> 8) + ShiftBlock;
    const int32_t y0 = (FMinY - 128) >> 8, y1 = ((FMaxY - 128) >> 8) + 1;
    int k = From;
    for (; k + ShiftBlock <= To; k += ShiftBlock) {
      // A block whose reads all meet one colour is that colour.
      uint32_t v;
      if (UniformBlock(x0 + k, x1 + k, y0, y1, v)) {
        std::fill_n(Out + k, ShiftBlock, TColor32(v));
        continue;
      }
      uint16_t sums[ShiftBytes] = {};
      for (int i = 0; i < K; ++i) {
        const int32_t px = FBaseX[i] + 256 * k - 128, py = FBaseY[i] - 128;
        const TColor32 *p = FS.Bits + size_t(py >> 8) * size_t(w) + (px >> 8);
        ShiftedSample(reinterpret_cast<const uint8_t *>(p), reinterpret_cast<const uint8_t *>(p + w),
                      uint16_t(px & 255), uint16_t(py & 255), sums);
      }
      uint8_t *o = reinterpret_cast<uint8_t *>(Out + k);
      for (int j = 0; j < ShiftBytes; ++j)
        o[j] = uint8_t(sums[j] / K);
    }
    for (; k < To; ++k)
      Out[k] = Interpolated(256 * k, 0);
  }

  // Pixels [From, To) of a row along a source axis, every neighbourhood inside the clip
  // rectangle: blocks of ShiftBlock pixels whose reads lie in a small rectangle of one colour
  // take that colour; the others gather each sample's neighbourhoods and fractions and go
  // through GatheredSample; the rest through Interpolated.
  void Gathered(int From, int To, TColor32 *Out) const {
    const int w = FS.Width;
    TStepCursor cx(FStepsX), cy(FStepsY);
    int k = From;
    for (; k + ShiftBlock <= To; k += ShiftBlock) {
      cx.Seek(k);
      cy.Seek(k);
      const int32_t dx0 = *cx, dy0 = *cy;
      cx.Seek(k + ShiftBlock - 1);
      cy.Seek(k + ShiftBlock - 1);
      // The block's reads lie between those of its first and last pixel: the steps are monotone.
      const Box first = BoxOf(dx0, dy0), last = BoxOf(*cx, *cy);
      const int32_t x0 = std::min(first.X0, last.X0), x1 = std::max(first.X1, last.X1);
      const int32_t y0 = std::min(first.Y0, last.Y0), y1 = std::max(first.Y1, last.Y1);
      uint32_t v;
      if (int64_t(x1 - x0 + 1) * (y1 - y0 + 1) <= 4 * ShiftBlock * MaxUniformFootprint &&
          UniformBlock(x0, x1, y0, y1, v)) {
        std::fill_n(Out + k, ShiftBlock, TColor32(v));
        continue;
      }
      uint16_t sums[ShiftBytes] = {}, fx[ShiftBytes], fy[ShiftBytes];
      TColor32 p00[ShiftBlock], p01[ShiftBlock], p10[ShiftBlock], p11[ShiftBlock];
      for (int i = 0; i < K; ++i) {
        cx.Seek(k);
        cy.Seek(k);
        for (int j = 0; j < ShiftBlock; ++j, cx.Next(), cy.Next()) {
          const int32_t px = FBaseX[i] + *cx - 128, py = FBaseY[i] + *cy - 128;
          const TColor32 *p = FS.Bits + size_t(py >> 8) * size_t(w) + (px >> 8);
          p00[j] = p[0], p01[j] = p[1], p10[j] = p[w], p11[j] = p[w + 1];
          std::fill_n(fx + 4 * j, 4, uint16_t(px & 255));
          std::fill_n(fy + 4 * j, 4, uint16_t(py & 255));
        }
        GatheredSample(reinterpret_cast<const uint8_t *>(p00), reinterpret_cast<const uint8_t *>(p01),
                       reinterpret_cast<const uint8_t *>(p10), reinterpret_cast<const uint8_t *>(p11), fx, fy, sums);
      }
      uint8_t *o = reinterpret_cast<uint8_t *>(Out + k);
      for (int j = 0; j < ShiftBytes; ++j)
        o[j] = uint8_t(sums[j] / K);
    }
    cx.Seek(k);
    cy.Seek(k);
    for (; k < To; ++k, cx.Next(), cy.Next())
      Out[k] = Interpolated(*cx, *cy);
  }

  // True when the source pixels of columns X0..X1 and rows Y0..Y1 hold one colour, V.
  bool UniformBlock(int32_t X0, int32_t X1, int32_t Y0, int32_t Y1, uint32_t &V) const {
    const TColor32 *row = FS.Bits + size_t(Y0) * size_t(FS.Width);
    V = row[X0].ARGB;
    for (int32_t y = Y0; y <= Y1; ++y, row += FS.Width)
      for (int32_t x = X0; x <= X1; ++x)
        if (row[x].ARGB != V) return false;
    return true;
  }

  // The average of the samples' bilinear reads, every neighbourhood inside the clip rectangle.
  TColor32 Interpolated(int32_t Dx, int32_t Dy) const {
    const int w = FS.Width;
    uint32_t lo = 0, hi = 0;
    for (int i = 0; i < K; ++i) {
      const int32_t px = FBaseX[i] + Dx - 128, py = FBaseY[i] + Dy - 128;
      const uint32_t fx = uint32_t(px & 255), fy = uint32_t(py & 255);
      const TColor32 *p = FS.Bits + size_t(py >> 8) * size_t(w) + (px >> 8);
      const uint32_t t = Lerp(p[0].ARGB, p[1].ARGB, fx), b = Lerp(p[w].ARGB, p[w + 1].ARGB, fx);
      const uint32_t s = Lerp(t, b, fy);
      lo += s & 0x00FF00FFu;
      hi += (s >> 8) & 0x00FF00FFu;
    }
    return Average(lo, hi);
  }

  const TSourceView &FS;
  const int32_t *FBaseX, *FBaseY;
  const TRowSteps &FStepsX, &FStepsY;
  int FCount;
  int32_t FMinX, FMaxX, FMinY, FMaxY;
  int FDirY; // the way the row moves through the source rows: -1, 0 or 1
  bool FShifted; // the row steps one source pixel per pixel along one source row
  bool FAlongAxis; // the row moves along one source row or column, not shifted
};

template <int K>
void SampleAffineRow(const TSourceView &S, const int32_t *BaseX, const int32_t *BaseY, const TRowSteps &StepsX,
                     const TRowSteps &StepsY, int Count, const TdtpMapSampler::TUniformTiles &Tiles, TColor32 *Out,
                     std::vector<TColourRun> &Runs, int &First, int &Last) {
  TAffineRow<K>(S, BaseX, BaseY, StepsX, StepsY, Count).Sample(Tiles, Out, Runs, First, Last);
}

using TAffineRowFn = void (*)(const TSourceView &, const int32_t *, const int32_t *, const TRowSteps &,
                              const TRowSteps &, int, const TdtpMapSampler::TUniformTiles &, TColor32 *,
                              std::vector<TColourRun> &, int &, int &);
constexpr TAffineRowFn AffineRowFns[6] = {SampleAffineRow<1>,  SampleAffineRow<4>,  SampleAffineRow<9>,
                                          SampleAffineRow<16>, SampleAffineRow<25>, SampleAffineRow<36>};

} // namespace

void TdtpMapSampler::RenderRowFast(int X, int Y, int Count, uint8_t Master, const TUniformTiles &Tiles) const {
  if (!AffineRow(Count)) {
    RenderRowReference(X, Y, Count, Master);
    return;
  }
  TColor32 *dst = FDestination->ScanLine(Y) + X;
  const TSourceView src(*FSource);
  // The steps of RowSteps, from the row's first and last pixel centre.
  const TSourcePoint s0 = InverseMap(X + 0.5, Y + 0.5), s1 = InverseMap(double(X) + Count - 0.5, Y + 0.5);
  const int32_t totalX = ToFixed(s1.X) - ToFixed(s0.X), totalY = ToFixed(s1.Y) - ToFixed(s0.Y);
  const TRowSteps stepsX(totalX, Count), stepsY(totalY, Count);
  int32_t baseX[36], baseY[36];
  if (FOversampling == 1) {
    FixedPosition(X, Y, 0.5, 0.5, baseX[0], baseY[0]);
  } else {
    for (int i = 0; i < FSampleCount; ++i) {
      const TFloatPoint &o = FSampleOffsets[size_t(i)];
      FixedPosition(X, Y, 0.5 + o.X, 0.5 + o.Y, baseX[i], baseY[i]);
    }
  }
  int first = 0, last = 0; // the pixels that are not the outer colour: [first, last)
  if (FOversampling == 1 && totalX == 256 * (Count - 1) && totalY == 0 && (baseX[0] & 255) == 128 &&
      (baseY[0] & 255) == 128) {
    // One sample per pixel, no scaling and a whole-pixel offset: every pixel reads one source
    // pixel at its centre, or the outer colour, so the source row is blended as it stands.
    const int32_t sx = (baseX[0] - 128) / 256, sy = (baseY[0] - 128) / 256;
    const TRect &c = src.Clip;
    if (!c.IsEmpty() && sy >= c.Top && sy < c.Bottom) {
      first = int(std::clamp<int64_t>(int64_t(c.Left) - sx, 0, Count));
      last = int(std::clamp<int64_t>(int64_t(c.Right) - sx, first, Count));
    }
    BlendColorRun(src.Outer, dst, first, Master);
    if (last > first)
      BlendLineEx(src.Bits + (size_t(sy) * size_t(src.Width) + size_t(int64_t(sx) + first)), dst + first, last - first,
                Master);
    BlendColorRun(src.Outer, dst + last, Count - last, Master);
    return;
  }
  TRowScratch<TColor32, 64> scratch(Count);
  TColor32 *row = scratch.Data();
  std::vector<TColourRun> runs;
  AffineRowFns[FOversampling - 1](src, baseX, baseY, stepsX, stepsY, Count, Tiles, row, runs, first, last);
  BlendColorRun(src.Outer, dst, first, Master);
  int k = first;
  for (const TColourRun &r : runs) {
    if (r.First > k) BlendLineEx(row + k, dst + k, r.First - k, Master);
    BlendColorRun(r.Colour, dst + r.First, r.Last - r.First, Master);
    k = r.Last;
  }
  if (last > k) BlendLineEx(row + k, dst + k, last - k, Master);
  BlendColorRun(src.Outer, dst + std::max(first, last), Count - std::max(first, last), Master);
}
