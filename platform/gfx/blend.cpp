#include "platform/gfx/blend.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {
inline uint32_t Div255(uint32_t V) { return (V + 128 + ((V + 128) >> 8)) >> 8; } // exact round(V / 255) for V <= 65025

inline uint32_t Mix(uint32_t F, uint32_t B, uint32_t A) { return Div255(F * A + B * (255 - A)); }
} // namespace

TColor32 CombineReg(TColor32 X, TColor32 Y, uint8_t W) {
  if (W == 255) return X;
  if (W == 0) return Y;
  return TColor32::FromChannels(uint8_t(Mix(X.R(), Y.R(), W)), uint8_t(Mix(X.G(), Y.G(), W)),
                                uint8_t(Mix(X.B(), Y.B(), W)), uint8_t(Mix(X.A(), Y.A(), W)));
}

TColor32 BlendRegEx(TColor32 F, TColor32 B, uint8_t M) {
  uint32_t a = Div255(uint32_t(F.A()) * M);
  if (a == 0) return B;
  if (a == 255) return F;
  uint32_t outA = a + Div255(uint32_t(B.A()) * (255 - a));
  return TColor32::FromChannels(uint8_t(Mix(F.R(), B.R(), a)), uint8_t(Mix(F.G(), B.G(), a)),
                                uint8_t(Mix(F.B(), B.B(), a)), uint8_t(outA));
}

TColor32 BlendReg(TColor32 F, TColor32 B) { return BlendRegEx(F, B, 255); }

TColor32 MergeRegEx(TColor32 F, TColor32 B, uint8_t M) {
  uint32_t fa = Div255(uint32_t(F.A()) * M);
  if (fa == 0) return B;
  if (fa == 255 || B.A() == 0) return TColor32((F.ARGB & 0x00FFFFFFu) | (fa << 24));
  // Non-premultiplied "over": Ao = Fa + Ba (1 - Fa); Co = (Cf Fa + Cb Ba (1 - Fa)) / Ao.
  uint32_t bw = Div255(uint32_t(B.A()) * (255 - fa)); // background weight, 0..255
  uint32_t ao = fa + bw;
  auto ch = [&](uint32_t f, uint32_t b) { return uint8_t((f * fa + b * bw + ao / 2) / ao); };
  return TColor32::FromChannels(ch(F.R(), B.R()), ch(F.G(), B.G()), ch(F.B(), B.B()), uint8_t(ao));
}

TColor32 MergeReg(TColor32 F, TColor32 B) { return MergeRegEx(F, B, 255); }

void BlendLine(const TColor32 *Src, TColor32 *Dst, int Count) { BlendLineEx(Src, Dst, Count, 255); }

void BlendLineEx(const TColor32 *Src, TColor32 *Dst, int Count, uint8_t M) {
  int i = 0;
#if defined(__SSE2__)
  // BlendRegEx four pixels at a time: with a = Div255(source alpha x M), every channel is
  // Div255(f x a + b x (255 - a)), f being 255 for alpha (see BlendColorRun); a = 0 and a = 255
  // give the background and the source exactly, as BlendRegEx's shortcuts do. Every 16-bit
  // lane stays below 65536.
  const __m128i zero = _mm_setzero_si128(), master = _mm_set1_epi16(short(M)), c128 = _mm_set1_epi16(128);
  const __m128i c255 = _mm_set1_epi16(255), alphaLanes = _mm_set_epi16(255, 0, 0, 0, 255, 0, 0, 0);
  auto div255 = [&](__m128i V) {
    V = _mm_add_epi16(V, c128);
    return _mm_srli_epi16(_mm_add_epi16(V, _mm_srli_epi16(V, 8)), 8);
  };
  // Two pixels in 16-bit lanes, B, G, R, A each.
  auto mix = [&](__m128i F, __m128i B) {
    const __m128i a = div255(_mm_mullo_epi16(_mm_shufflehi_epi16(_mm_shufflelo_epi16(F, 0xFF), 0xFF), master));
    const __m128i f = _mm_or_si128(F, alphaLanes);
    return div255(_mm_add_epi16(_mm_mullo_epi16(f, a), _mm_mullo_epi16(B, _mm_sub_epi16(c255, a))));
  };
  for (; i + 4 <= Count; i += 4) {
    const __m128i f = _mm_loadu_si128(reinterpret_cast<const __m128i *>(Src + i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(Dst + i));
    const __m128i lo = mix(_mm_unpacklo_epi8(f, zero), _mm_unpacklo_epi8(b, zero));
    const __m128i hi = mix(_mm_unpackhi_epi8(f, zero), _mm_unpackhi_epi8(b, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(Dst + i), _mm_packus_epi16(lo, hi));
  }
#endif
  for (; i < Count; ++i)
    Dst[i] = BlendRegEx(Src[i], Dst[i], M);
}

void BlendColorRun(TColor32 C, TColor32 *Dst, int Count, uint8_t M) {
  if (Count <= 0) return;
  const uint32_t a = Div255(uint32_t(C.A()) * M);
  if (a == 0) return;
  int i = 0;
  if (a == 255) {
#if defined(__SSE2__)
    const __m128i c4 = _mm_set1_epi32(int(C.ARGB));
    for (; i + 4 <= Count; i += 4)
      _mm_storeu_si128(reinterpret_cast<__m128i *>(Dst + i), c4);
#endif
    std::fill(Dst + i, Dst + Count, C);
    return;
  }
  if (Count == 1) {
    Dst[0] = BlendRegEx(C, Dst[0], M);
    return;
  }
  // Every channel is Div255(f x a + b x (255 - a)) with the rounding of Div255, where f is the
  // colour's channel and 255 for alpha: the alpha channel mixes 255 with the old alpha by a,
  // which is a + Div255(old alpha x (255 - a)). Every 16-bit lane stays below 65536 through the
  // rounding, so lanes never carry into each other.
  const uint32_t ia = 255 - a;
#if defined(__SSE2__)
  {
    const __m128i zero = _mm_setzero_si128(), weight = _mm_set1_epi16(short(ia));
    // Per 16-bit lane, in the pixel's byte order B, G, R, A: f x a + 128.
    const __m128i f =
        _mm_set_epi16(short(255 * a + 128), short(C.R() * a + 128), short(C.G() * a + 128), short(C.B() * a + 128),
                      short(255 * a + 128), short(C.R() * a + 128), short(C.G() * a + 128), short(C.B() * a + 128));
    auto mix = [&](__m128i B) {
      __m128i v = _mm_add_epi16(_mm_mullo_epi16(B, weight), f);
      return _mm_srli_epi16(_mm_add_epi16(v, _mm_srli_epi16(v, 8)), 8);
    };
    for (; i + 4 <= Count; i += 4) {
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(Dst + i));
      const __m128i lo = mix(_mm_unpacklo_epi8(b, zero)), hi = mix(_mm_unpackhi_epi8(b, zero));
      _mm_storeu_si128(reinterpret_cast<__m128i *>(Dst + i), _mm_packus_epi16(lo, hi));
    }
  }
#endif
  const uint32_t frb = (C.ARGB & 0x00FF00FFu) * a + 0x00800080u;
  const uint32_t fag = (((C.ARGB >> 8) & 0xFFu) | 0x00FF0000u) * a + 0x00800080u;
  for (; i < Count; ++i) {
    const uint32_t b = Dst[i].ARGB;
    uint32_t rb = (b & 0x00FF00FFu) * ia + frb;
    rb = ((rb + ((rb >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
    uint32_t ag = ((b >> 8) & 0x00FF00FFu) * ia + fag;
    ag = (ag + ((ag >> 8) & 0x00FF00FFu)) & 0xFF00FF00u;
    Dst[i].ARGB = rb | ag;
  }
}

void MergeLine(const TColor32 *Src, TColor32 *Dst, int Count) {
  for (int i = 0; i < Count; ++i)
    Dst[i] = MergeReg(Src[i], Dst[i]);
}

void MergeLineEx(const TColor32 *Src, TColor32 *Dst, int Count, uint8_t M) {
  for (int i = 0; i < Count; ++i)
    Dst[i] = MergeRegEx(Src[i], Dst[i], M);
}

void CombineLine(const TColor32 *Src, TColor32 *Dst, int Count, TDrawMode Draw, TCombineMode Combine, uint8_t M) {
  if (Draw == TDrawMode::dmOpaque) {
    std::copy_n(Src, Count, Dst);
  } else if (Combine == TCombineMode::cmMerge) {
    MergeLineEx(Src, Dst, Count, M);
  } else {
    BlendLineEx(Src, Dst, Count, M);
  }
}
