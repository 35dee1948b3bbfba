#include "platform/gfx/resample.h"

#include "platform/core/rowpool.h"
#include "platform/gfx/blend.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

namespace {

// Four channels of one pixel in memory order (blue, green, red, alpha).
using v4f = float __attribute__((vector_size(16)));
using v4si = int32_t __attribute__((vector_size(16)));
using v4u8 = uint8_t __attribute__((vector_size(4)));

inline v4f ToFloats(TColor32 C) {
  v4u8 b;
  std::memcpy(&b, &C.ARGB, 4);
  return __builtin_convertvector(b, v4f);
}

inline TColor32 ToColor(v4f V) {
  const v4f zero = {0, 0, 0, 0}, top = {255, 255, 255, 255};
  V += 0.5f;
  V = V < zero ? zero : V;
  V = V > top ? top : V;
  v4u8 b = __builtin_convertvector(__builtin_convertvector(V, v4si), v4u8);
  uint32_t c;
  std::memcpy(&c, &b, 4);
  return TColor32(c);
}

// The Lanczos weights of the taps of one pixel, taps one step F apart: the two sines of each
// tap follow from the previous tap's by turning through the step (the same for a whole axis),
// so a tap costs a few multiplications instead of two library sines; a big shrink has dozens
// of taps per pixel. Every 32nd tap starts afresh, so the rounding of the turns never adds up.
class TLanczosSteps {
public:
  explicit TLanczosSteps(double F)
      : FStepSinA(std::sin(std::numbers::pi * F)), FStepCosA(std::cos(std::numbers::pi * F)),
        FStepSinB(std::sin(std::numbers::pi * F / 3.0)), FStepCosB(std::cos(std::numbers::pi * F / 3.0)) {}
  // The next pixel's taps start.
  void Restart() { FCount = 0; }
  // The weight of the tap at X, F past the previous tap's (apart from the first).
  double Next(double X) {
    if (FCount++ % 32 == 0) {
      const double a = std::numbers::pi * X;
      FSinA = std::sin(a), FCosA = std::cos(a), FSinB = std::sin(a / 3.0), FCosB = std::cos(a / 3.0);
    } else {
      Turn(FSinA, FCosA, FStepSinA, FStepCosA);
      Turn(FSinB, FCosB, FStepSinB, FStepCosB);
    }
    const double x = std::fabs(X);
    if (x < 1e-12) return 1.0;
    if (x >= 3.0) return 0.0;
    // sin(pi x) sin(pi x / 3) is even in x, so the signed sines serve.
    const double px = std::numbers::pi * x;
    return 3.0 * FSinA * FSinB / (px * px);
  }

private:
  static void Turn(double &Sin, double &Cos, double StepSin, double StepCos) {
    const double s = Sin * StepCos + Cos * StepSin;
    Cos = Cos * StepCos - Sin * StepSin;
    Sin = s;
  }
  const double FStepSinA, FStepCosA, FStepSinB, FStepCosB;
  int FCount = 0;
  double FSinA = 0, FCosA = 1, FSinB = 0, FCosB = 1;
};

double TentKernel(double X) {
  X = std::fabs(X);
  return X < 1.0 ? 1.0 - X : 0.0;
}

// How one axis of the destination maps onto the source: for each destination pixel drawn,
// a run of source indices with their weights (summing to 1).
struct TAxisMap {
  int First = 0; // first destination index drawn
  int Count = 0; // destination pixels drawn
  std::vector<int> Start, Taps, WeightOffset;
  std::vector<float> Weights;
  int MinIndex = 0, MaxIndex = 0; // source indices used
  int MaxTaps = 0;
  bool Single = true; // every pixel is one source pixel taken whole

  void Add(int S, const double *W, int N) {
    // Drop negligible weights at both ends; they only cost time.
    while (N > 1 && std::fabs(W[N - 1]) < 1e-9)
      --N;
    while (N > 1 && std::fabs(W[0]) < 1e-9)
      ++S, ++W, --N;
    double sum = 0;
    for (int t = 0; t < N; ++t)
      sum += W[t];
    if (!(sum > 1e-12)) sum = 1; // cannot happen for the kernels used, but never divide by 0
    Start.push_back(S);
    Taps.push_back(N);
    WeightOffset.push_back(int(Weights.size()));
    for (int t = 0; t < N; ++t)
      Weights.push_back(float(W[t] / sum));
    if (N != 1) Single = false;
    MinIndex = Start.size() == 1 ? S : std::min(MinIndex, S);
    MaxIndex = Start.size() == 1 ? S + N - 1 : std::max(MaxIndex, S + N - 1);
    MaxTaps = std::max(MaxTaps, N);
  }
};

// DstLo..DstHi and SrcLo..SrcHi are the two rectangles' extents on this axis; DrawLo..DrawHi
// the destination pixels that may be written; ValidLo..ValidHi the source pixels that may be read.
TAxisMap BuildAxis(int DstLo, int DstHi, int DrawLo, int DrawHi, int SrcLo, int SrcHi, int ValidLo, int ValidHi,
                   TResamplerKind Kind) {
  TAxisMap m;
  const int64_t D = int64_t(DstHi) - DstLo, S = int64_t(SrcHi) - SrcLo;
  const double ratio = double(S) / double(D); // source pixels per destination pixel
  auto centre = [&](int I) { return SrcLo + (double(I) - DstLo + 0.5) * ratio; };
  int first = DrawLo, last = DrawHi;
  while (first < last && centre(first) < ValidLo)
    ++first;
  while (last > first && centre(last - 1) >= ValidHi)
    --last;
  m.First = first;
  m.Count = last - first;
  if (m.Count <= 0) return m;

  const bool shrink = S > D;
  const double f = shrink ? double(D) / double(S) : 1.0;
  const double radius = (Kind == TResamplerKind::rkLanczos ? 3.0 : 1.0) / f;
  std::vector<double> w;
  TLanczosSteps lanczos(f);
  for (int i = first; i < last; ++i) {
    const int64_t rel = int64_t(i) - DstLo;
    if (Kind == TResamplerKind::rkNearest || (Kind == TResamplerKind::rkDraft && !shrink)) {
      int idx = int(std::clamp<int64_t>(SrcLo + (2 * rel + 1) * S / (2 * D), ValidLo, ValidHi - 1));
      double one = 1.0;
      m.Add(idx, &one, 1);
    } else if (Kind == TResamplerKind::rkDraft) {
      // The block of source pixels under the destination pixel; at least one when shrinking.
      const int64_t lo = SrcLo + rel * S / D, hi = SrcLo + (rel + 1) * S / D;
      const int64_t blo = std::clamp<int64_t>(lo, ValidLo, ValidHi - 1);
      const int64_t bhi = std::clamp<int64_t>(hi - 1, ValidLo, ValidHi - 1);
      w.assign(size_t(bhi - blo + 1), 0.0);
      for (int64_t j = lo; j < hi; ++j)
        w[size_t(std::clamp(j, blo, bhi) - blo)] += 1.0;
      m.Add(int(blo), w.data(), int(w.size()));
    } else {
      const double p = centre(i) - 0.5; // in index space: pixel j's centre is at j
      const int64_t jlo = int64_t(std::ceil(p - radius)), jhi = int64_t(std::floor(p + radius));
      const int64_t blo = std::clamp<int64_t>(jlo, ValidLo, ValidHi - 1);
      const int64_t bhi = std::clamp<int64_t>(jhi, ValidLo, ValidHi - 1);
      w.assign(size_t(bhi - blo + 1), 0.0);
      lanczos.Restart();
      for (int64_t j = jlo; j <= jhi; ++j) {
        double d = (double(j) - p) * f;
        double k = Kind == TResamplerKind::rkLanczos ? lanczos.Next(d) : TentKernel(d);
        w[size_t(std::clamp(j, blo, bhi) - blo)] += k; // taps beyond the edge repeat the edge pixel
      }
      m.Add(int(blo), w.data(), int(w.size()));
    }
  }
  return m;
}

void SinglePath(TBitmap32 &Dst, const TBitmap32 &Src, const TAxisMap &X, const TAxisMap &Y, TDrawMode Draw,
                TCombineMode Combine, uint8_t M) {
  ParallelRows(0, Y.Count, [&](int J) {
    const TColor32 *s = Src.ScanLine(Y.Start[J]);
    TColor32 *d = Dst.ScanLine(Y.First + J) + X.First;
    if (Draw == TDrawMode::dmOpaque) {
      for (int x = 0; x < X.Count; ++x)
        d[x] = s[X.Start[x]];
    } else {
      std::vector<TColor32> row(static_cast<size_t>(X.Count));
      for (int x = 0; x < X.Count; ++x)
        row[x] = s[X.Start[x]];
      CombineLine(row.data(), d, X.Count, Draw, Combine, M);
    }
  });
}

// The draft shrink of a source rectangle that lies inside the source: every tap of a block
// weighs the same, so the blocks are summed in whole numbers (blue and red of a column in one
// word, green and alpha in another, down at most MaxDraftRows rows) and rounded as the float
// sums are, half up.
constexpr int MaxDraftRows = 257;

void DraftPath(TBitmap32 &Dst, const TBitmap32 &Src, const TAxisMap &X, const TAxisMap &Y, TDrawMode Draw,
               TCombineMode Combine, uint8_t M) {
  const int span = X.MaxIndex - X.MinIndex + 1;
  ParallelRows(
      0, Y.Count,
      [&](int J) {
        std::vector<uint32_t> lo(size_t(span), 0), hi(size_t(span), 0);
        for (int r = Y.Start[J], end = r + Y.Taps[J]; r < end; ++r) {
          const TColor32 *s = Src.ScanLine(r) + X.MinIndex;
          for (int k = 0; k < span; ++k) {
            const uint32_t v = s[k].ARGB;
            lo[size_t(k)] += v & 0x00FF00FFu;
            hi[size_t(k)] += (v >> 8) & 0x00FF00FFu;
          }
        }
        std::vector<TColor32> out(size_t(X.Count));
        for (int x = 0; x < X.Count; ++x) {
          uint64_t b = 0, g = 0, r = 0, a = 0;
          for (int k = X.Start[x] - X.MinIndex, end = k + X.Taps[x]; k < end; ++k) {
            b += lo[size_t(k)] & 0xFFFF, r += lo[size_t(k)] >> 16;
            g += hi[size_t(k)] & 0xFFFF, a += hi[size_t(k)] >> 16;
          }
          const uint64_t n = uint64_t(X.Taps[x]) * uint64_t(Y.Taps[J]);
          auto avg = [n](uint64_t S) { return uint32_t((2 * S + n) / (2 * n)); };
          out[size_t(x)] = TColor32(avg(b) | avg(g) << 8 | avg(r) << 16 | avg(a) << 24);
        }
        CombineLine(out.data(), Dst.ScanLine(Y.First + J) + X.First, X.Count, Draw, Combine, M);
      },
      MinRowsFor(span * Y.MaxTaps));
}

// Separable two-pass resampling. Destination rows are split into chunks; each chunk keeps a
// ring of horizontally resampled source rows, so every source row is filtered once per chunk.
// A ring too large for memory (a huge vertical shrink of a wide picture) gives way to
// filtering each source row again for every destination row that needs it.
void KernelPath(TBitmap32 &Dst, const TBitmap32 &Src, const TAxisMap &X, const TAxisMap &Y, TDrawMode Draw,
                TCombineMode Combine, uint8_t M) {
  constexpr size_t MaxRingBytes = size_t(16) << 20;
  const int width = X.Count, rows = Y.Count;
  const bool ringed = size_t(Y.MaxTaps) * size_t(width) * sizeof(v4f) <= MaxRingBytes;
  const int ring = ringed ? Y.MaxTaps : 1;
  const int span = X.MaxIndex - X.MinIndex + 1;
  const int workers = TRowPool::Instance().WorkerCount();
  const int chunk = std::clamp(rows / (workers * 4), 8, 64);
  const int chunks = (rows + chunk - 1) / chunk;

  ParallelRows(0, chunks, [&](int C) {
    std::vector<v4f> filtered(size_t(ring) * width), line(static_cast<size_t>(span)), acc(static_cast<size_t>(width));
    std::vector<int> held(static_cast<size_t>(ring), -1);
    std::vector<TColor32> out(static_cast<size_t>(width));

    auto filterRow = [&](int R, v4f *To) {
      const TColor32 *s = Src.ScanLine(R) + X.MinIndex;
      for (int k = 0; k < span; ++k)
        line[k] = ToFloats(s[k]);
      for (int x = 0; x < width; ++x) {
        const v4f *p = line.data() + (X.Start[x] - X.MinIndex);
        const float *w = X.Weights.data() + X.WeightOffset[x];
        v4f a = p[0] * w[0];
        for (int t = 1, n = X.Taps[x]; t < n; ++t)
          a += p[t] * w[t];
        To[x] = a;
      }
    };
    auto addRow = [&](const v4f *P, float W, bool First) {
      v4f *a = acc.data();
      if (First)
        for (int x = 0; x < width; ++x)
          a[x] = P[x] * W;
      else
        for (int x = 0; x < width; ++x)
          a[x] += P[x] * W;
    };

    const int jEnd = std::min(rows, (C + 1) * chunk);
    for (int j = C * chunk; j < jEnd; ++j) {
      const int s0 = Y.Start[j], n = Y.Taps[j];
      const float *wy = Y.Weights.data() + Y.WeightOffset[j];
      if (ringed) {
        for (int t = 0; t < n; ++t) {
          int r = s0 + t, slot = r % ring;
          if (held[slot] != r) {
            filterRow(r, filtered.data() + size_t(slot) * width);
            held[slot] = r;
          }
        }
        for (int t = 0; t < n; ++t)
          addRow(filtered.data() + size_t((s0 + t) % ring) * width, wy[t], t == 0);
      } else {
        for (int t = 0; t < n; ++t) {
          filterRow(s0 + t, filtered.data());
          addRow(filtered.data(), wy[t], t == 0);
        }
      }
      for (int x = 0; x < width; ++x)
        out[x] = ToColor(acc[x]);
      CombineLine(out.data(), Dst.ScanLine(Y.First + j) + X.First, width, Draw, Combine, M);
    }
  });
}

} // namespace

void StretchTransfer(TBitmap32 &Dst, const TRect &DstRect, const TRect &DstClip, const TBitmap32 &Src,
                     const TRect &SrcRect, TResamplerKind Kind, TDrawMode DrawMode, TCombineMode CombineMode,
                     uint8_t MasterAlpha) {
  if (Dst.Empty() || Src.Empty() || DstRect.IsEmpty() || SrcRect.IsEmpty()) return;
  const TRect valid{std::max(SrcRect.Left, 0), std::max(SrcRect.Top, 0), std::min(SrcRect.Right, Src.Width()),
                    std::min(SrcRect.Bottom, Src.Height())};
  const TRect draw{std::max({DstRect.Left, DstClip.Left, 0}), std::max({DstRect.Top, DstClip.Top, 0}),
                   std::min({DstRect.Right, DstClip.Right, Dst.Width()}),
                   std::min({DstRect.Bottom, DstClip.Bottom, Dst.Height()})};
  if (valid.IsEmpty() || draw.IsEmpty()) return;

  TAxisMap x = BuildAxis(DstRect.Left, DstRect.Right, draw.Left, draw.Right, SrcRect.Left, SrcRect.Right, valid.Left,
                         valid.Right, Kind);
  if (x.Count <= 0) return;
  TAxisMap y = BuildAxis(DstRect.Top, DstRect.Bottom, draw.Top, draw.Bottom, SrcRect.Top, SrcRect.Bottom, valid.Top,
                         valid.Bottom, Kind);
  if (y.Count <= 0) return;

  // Reading and writing the same pixels in parallel would mix old and new values.
  TBitmap32 copy;
  const TBitmap32 *src = &Src;
  if (&Src == &Dst) {
    copy = Src;
    src = &copy;
  }
  if (x.Single && y.Single)
    SinglePath(Dst, *src, x, y, DrawMode, CombineMode, MasterAlpha);
  else if (Kind == TResamplerKind::rkDraft && valid == SrcRect && y.MaxTaps <= MaxDraftRows)
    DraftPath(Dst, *src, x, y, DrawMode, CombineMode, MasterAlpha);
  else
    KernelPath(Dst, *src, x, y, DrawMode, CombineMode, MasterAlpha);
  Dst.Changed();
}
