// Stack blur: a triangular filter of weights r + 1 - |offset| over a window of 2r + 1,
// divided by (r + 1)^2, first along the rows, then along the columns, every result
// truncated to a byte. Both passes work in place with buffers of a row or a band. The fast path keeps
// three running sums per channel (the weighted sum S, the sum L of the pixels at offsets
// -r..0 and the sum R of the pixels at offsets 1..r + 1), so that every step costs the
// same whatever the radius:
//   S(x + 1) = S(x) - L(x) + R(x)
//   L(x + 1) = L(x) - p(x - r) + p(x + 1)
//   R(x + 1) = R(x) - p(x + 1) + p(x + r + 2)
// The division by (r + 1)^2 is exact without a table: floor(n / d) = trunc((n + 0.5) / d)
// whenever the error of the product is below 0.5 / d, which holds in float for d < 16384
// and in double for every d used here; beyond the range of 32-bit sums the sums are kept
// in 64 bits and divided as integers.

#include "engine/pixels/bitmapops.h"

#include "platform/core/rowpool.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Radii up to this use float division (d = (r + 1)^2 < 16384, sums below 2^23).
constexpr int FloatRadiusLimit = 100;
// Radii up to this keep 32-bit sums (255 (r + 1)^2 < 2^31) and use double division.
constexpr int Int32RadiusLimit = 2894;
// Columns per task of the vertical pass.
constexpr int BandWidth = 64;

inline uint32_t Channel(uint32_t C, int I) { return (C >> (8 * I)) & 0xFF; }

// Exact starting sums of a line at position 0 with edges repeated.
struct TStartSums {
  uint64_t S[4] = {}, L[4] = {}, R[4] = {};
};

template <class TPixelAt> TStartSums StartSums(int Radius, int Count, TPixelAt PixelAt) {
  TStartSums s;
  const uint64_t r = uint64_t(Radius);
  const uint32_t p0 = PixelAt(0);
  for (int c = 0; c < 4; ++c) {
    s.L[c] = (r + 1) * Channel(p0, c);
    s.S[c] = (r + 1) * (r + 2) / 2 * Channel(p0, c);
  }
  for (int j = 1; j <= Radius + 1; ++j) {
    const uint32_t p = PixelAt(std::min(j, Count - 1));
    for (int c = 0; c < 4; ++c) {
      s.R[c] += Channel(p, c);
      if (j <= Radius) s.S[c] += (r + 1 - uint64_t(j)) * Channel(p, c);
    }
  }
  return s;
}

// Four 64-bit sums with integer division: correct for every radius, used for huge ones.
struct TWideKernel {
  struct Lane {
    uint64_t V[4];
  };
  uint64_t D;
  explicit TWideKernel(int Radius) : D(uint64_t(Radius + 1) * uint64_t(Radius + 1)) {}
  static Lane FromSums(const uint64_t *S) { return Lane{{S[0], S[1], S[2], S[3]}}; }
  static Lane Load(uint32_t C) { return Lane{{Channel(C, 0), Channel(C, 1), Channel(C, 2), Channel(C, 3)}}; }
  static Lane Add(Lane A, Lane B) {
    for (int i = 0; i < 4; ++i)
      A.V[i] += B.V[i];
    return A;
  }
  static Lane Sub(Lane A, Lane B) {
    for (int i = 0; i < 4; ++i)
      A.V[i] -= B.V[i];
    return A;
  }
  uint32_t Divide(Lane A) const {
    return uint32_t(A.V[0] / D) | uint32_t(A.V[1] / D) << 8 | uint32_t(A.V[2] / D) << 16 | uint32_t(A.V[3] / D) << 24;
  }
};

#if defined(__SSE2__)
// Four 32-bit sums in one SSE register.
struct TSseBase {
  using Lane = __m128i;
  static Lane FromSums(const uint64_t *S) {
    return _mm_set_epi32(int32_t(S[3]), int32_t(S[2]), int32_t(S[1]), int32_t(S[0]));
  }
  static Lane Load(uint32_t C) {
    const __m128i zero = _mm_setzero_si128();
    __m128i v = _mm_cvtsi32_si128(int32_t(C));
    v = _mm_unpacklo_epi8(v, zero);
    return _mm_unpacklo_epi16(v, zero);
  }
  static Lane Add(Lane A, Lane B) { return _mm_add_epi32(A, B); }
  static Lane Sub(Lane A, Lane B) { return _mm_sub_epi32(A, B); }
  static uint32_t Pack(__m128i Q) {
    Q = _mm_packs_epi32(Q, Q);
    Q = _mm_packus_epi16(Q, Q);
    return uint32_t(_mm_cvtsi128_si32(Q));
  }
};

struct TFloatKernel : TSseBase {
  __m128 Inv, Half;
  explicit TFloatKernel(int Radius)
      : Inv(_mm_set1_ps(1.0f / float((Radius + 1) * (Radius + 1)))), Half(_mm_set1_ps(0.5f)) {}
  uint32_t Divide(Lane A) const {
    const __m128 q = _mm_mul_ps(_mm_add_ps(_mm_cvtepi32_ps(A), Half), Inv);
    return Pack(_mm_cvttps_epi32(q));
  }
};

struct TDoubleKernel : TSseBase {
  __m128d Inv, Half;
  explicit TDoubleKernel(int Radius)
      : Inv(_mm_set1_pd(1.0 / (double(Radius + 1) * double(Radius + 1)))), Half(_mm_set1_pd(0.5)) {}
  uint32_t Divide(Lane A) const {
    const __m128d lo = _mm_mul_pd(_mm_add_pd(_mm_cvtepi32_pd(A), Half), Inv);
    const __m128d hi = _mm_mul_pd(_mm_add_pd(_mm_cvtepi32_pd(_mm_shuffle_epi32(A, 0x4E)), Half), Inv);
    return Pack(_mm_unpacklo_epi64(_mm_cvttpd_epi32(lo), _mm_cvttpd_epi32(hi)));
  }
};
#endif

// One row: Src -> Dst, both Width pixels.
template <class K> void BlurRow(const K &Kernel, const uint32_t *Src, uint32_t *Dst, int Width, int Radius) {
  using Lane = typename K::Lane;
  const TStartSums s0 = StartSums(Radius, Width, [&](int i) { return Src[i]; });
  Lane s = K::FromSums(s0.S), l = K::FromSums(s0.L), r = K::FromSums(s0.R);
  const int last = Width - 1;
  for (int x = 0; x < Width; ++x) {
    Dst[x] = Kernel.Divide(s);
    s = K::Sub(K::Add(s, r), l);
    const Lane next = K::Load(Src[std::min(x + 1, last)]);
    l = K::Sub(K::Add(l, next), K::Load(Src[std::max(x - Radius, 0)]));
    r = K::Sub(K::Add(r, K::Load(Src[std::min(x + Radius + 2, last)])), next);
  }
}

// Columns [X0, X0 + N) of the bitmap (rows of Width pixels), in place. A ring of the last
// r + 1 original rows of the band supplies the pixels that leave the window after their
// rows were overwritten; every other pixel read lies at or below the current row, which is
// read before it is written.
template <class K> void BlurBand(const K &Kernel, uint32_t *Bits, int Width, int Height, int X0, int N, int Radius) {
  using Lane = typename K::Lane;
  Lane s[BandWidth], l[BandWidth], r[BandWidth];
  for (int i = 0; i < N; ++i) {
    const uint32_t *col = Bits + X0 + i;
    const TStartSums s0 = StartSums(Radius, Height, [&](int y) { return col[size_t(y) * Width]; });
    s[i] = K::FromSums(s0.S);
    l[i] = K::FromSums(s0.L);
    r[i] = K::FromSums(s0.R);
  }
  const size_t ringRows = size_t(Radius) + 1;
  std::vector<uint32_t> ring(ringRows * size_t(N));
  const int last = Height - 1;
  for (int y = 0; y < Height; ++y) {
    uint32_t *out = Bits + size_t(y) * Width + X0;
    std::copy_n(out, N, ring.data() + (size_t(y) % ringRows) * N);
    const uint32_t *next = Bits + size_t(std::min(y + 1, last)) * Width + X0;
    const uint32_t *leaving = ring.data() + (size_t(std::max(y - Radius, 0)) % ringRows) * N;
    const uint32_t *entering = Bits + size_t(std::min(y + Radius + 2, last)) * Width + X0;
    for (int i = 0; i < N; ++i) {
      const Lane n = K::Load(next[i]), e = K::Load(entering[i]), o = K::Load(leaving[i]);
      out[i] = Kernel.Divide(s[i]);
      s[i] = K::Sub(K::Add(s[i], r[i]), l[i]);
      l[i] = K::Sub(K::Add(l[i], n), o);
      r[i] = K::Sub(K::Add(r[i], e), n);
    }
  }
}

template <class K> void RunStackBlur(TBitmap32 &Bitmap, int Radius) {
  const K kernel(Radius);
  const int w = Bitmap.Width(), h = Bitmap.Height();
  auto *bits = reinterpret_cast<uint32_t *>(Bitmap.Bits());
  ParallelRows(0, h, [&](int y) {
    uint32_t *row = bits + size_t(y) * w;
    const std::vector<uint32_t> source(row, row + w);
    BlurRow(kernel, source.data(), row, w, Radius);
  });
  const int bands = (w + BandWidth - 1) / BandWidth;
  ParallelRows(0, bands, [&](int b) {
    const int x0 = b * BandWidth;
    BlurBand(kernel, bits, w, h, x0, std::min(BandWidth, w - x0), Radius);
  });
}

} // namespace

void StackBlur(TBitmap32 &Bitmap, int Radius) {
  if (Radius <= 0 || Bitmap.Empty()) return;
  Radius = std::min(Radius, std::max(Bitmap.Width(), Bitmap.Height()));
#if defined(__SSE2__)
  if (Radius <= FloatRadiusLimit)
    RunStackBlur<TFloatKernel>(Bitmap, Radius);
  else if (Radius <= Int32RadiusLimit)
    RunStackBlur<TDoubleKernel>(Bitmap, Radius);
  else
    RunStackBlur<TWideKernel>(Bitmap, Radius);
#else
  (void)FloatRadiusLimit;
  (void)Int32RadiusLimit;
  RunStackBlur<TWideKernel>(Bitmap, Radius);
#endif
}

void StackBlurReference(TBitmap32 &Bitmap, int Radius) {
  if (Radius <= 0 || Bitmap.Empty()) return;
  Radius = std::min(Radius, std::max(Bitmap.Width(), Bitmap.Height()));
  const int w = Bitmap.Width(), h = Bitmap.Height();
  const uint64_t d = uint64_t(Radius + 1) * uint64_t(Radius + 1);
  // The division table of 256 (r + 1)^2 entries; past a few megabytes, plain division.
  std::vector<uint8_t> table(d <= 65536 ? size_t(256) * d : 0);
  for (size_t i = 0; i < table.size(); ++i)
    table[i] = uint8_t(i / d);
  auto divide = [&](uint64_t sum) { return uint32_t(table.empty() ? sum / d : table[sum]); };
  // Weighted sum of the window around position i of a line of Count pixels at Step apart.
  auto blurred = [&](const TColor32 *line, int count, size_t step, int i) {
    uint64_t sum[4] = {};
    for (int o = -Radius; o <= Radius; ++o) {
      const uint32_t c = line[size_t(std::clamp(i + o, 0, count - 1)) * step].ARGB;
      const uint64_t weight = uint64_t(Radius + 1 - std::abs(o));
      for (int k = 0; k < 4; ++k)
        sum[k] += weight * ((c >> (8 * k)) & 0xFF);
    }
    return TColor32(divide(sum[0]) | divide(sum[1]) << 8 | divide(sum[2]) << 16 | divide(sum[3]) << 24);
  };
  TBitmap32 rows(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      rows.Pixel(x, y) = blurred(Bitmap.ScanLine(y), w, 1, x);
  for (int x = 0; x < w; ++x)
    for (int y = 0; y < h; ++y)
      Bitmap.Pixel(x, y) = blurred(rows.Bits() + x, h, size_t(w), y);
}
