/*
 * Implements the arithmetic on points, rectangles and 16.16 fixed-point numbers, the colour
 * conversions and the pixel copies that the drawing code shares. Colours are worked on as ARGB
 * with blue in the low byte, while a TColor has red there, so the bytes are swapped on the way in
 * and out. The transfers size their destination first, hold the TBitmap32 through a guard and then
 * copy whole rows in parallel, so no two workers write the same pixel.
 */
#include "engine/pixels/gr32helpers.h"

#include "platform/core/numeric.h"
#include "platform/core/rowpool.h"
#include "platform/imaging/iebitmap.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>

// ---- Geometry --------------------------------------------------------------------------

TPoint MakePoint(int32_t X, int32_t Y) { return TPoint{X, Y}; }
TFloatPoint MakeFloatPoint(float X, float Y) { return TFloatPoint{X, Y}; }
TPoint RoundFloatPoint(TFloatPoint P) { return TPoint{Round(P.X), Round(P.Y)}; }

TFixedPoint FloatToFixedPoint(float X, float Y) {
  // 1.5 becomes 98304. From 32768 upwards the product no longer fits 32 bits and Round saturates
  // it.
  return TFixedPoint{Round(double(X) * 65536.0), Round(double(Y) * 65536.0)};
}
TFixedPoint FloatPointToFixed(TFloatPoint P) { return FloatToFixedPoint(P.X, P.Y); }

TFloatRect MakeFloatRect(float Left, float Top, float Right, float Bottom) {
  return TFloatRect{Left, Top, Right, Bottom};
}
TFloatRect RectToFloatRect(const TRect &R) {
  return TFloatRect{float(R.Left), float(R.Top), float(R.Right), float(R.Bottom)};
}
TRect OffsetIntRect(const TRect &R, int32_t Dx, int32_t Dy) {
  return TRect{R.Left + Dx, R.Top + Dy, R.Right + Dx, R.Bottom + Dy};
}
TFloatRect OffsetFloatRect(const TFloatRect &R, float Dx, float Dy) {
  return TFloatRect{R.Left + Dx, R.Top + Dy, R.Right + Dx, R.Bottom + Dy};
}
TFloatRect InflateFloatRect(const TFloatRect &R, float Dx, float Dy) {
  return TFloatRect{R.Left - Dx, R.Top - Dy, R.Right + Dx, R.Bottom + Dy};
}

bool IntersectIntRect(TRect &Dst, const TRect &R1, const TRect &R2) {
  // Built in a local, so Dst may be the same object as R1 or R2.
  TRect r{std::max(R1.Left, R2.Left), std::max(R1.Top, R2.Top), std::min(R1.Right, R2.Right),
          std::min(R1.Bottom, R2.Bottom)};
  // The strict comparison lets touching rectangles pass: spans 0..10 and 10..20 meet in 10..10,
  // which returns true.
  if (r.Right < r.Left || r.Bottom < r.Top) {
    Dst = TRect{};
    return false;
  }
  Dst = r;
  return true;
}

bool IntersectFloatRect(TFloatRect &Dst, const TFloatRect &R1, const TFloatRect &R2) {
  TFloatRect r{std::max(R1.Left, R2.Left), std::max(R1.Top, R2.Top), std::min(R1.Right, R2.Right),
               std::min(R1.Bottom, R2.Bottom)};
  // Negated rather than written like the integer test, so that a NaN edge in r fails the
  // comparison and gives the empty rectangle.
  if (!(r.Right >= r.Left && r.Bottom >= r.Top)) {
    Dst = TFloatRect{};
    return false;
  }
  Dst = r;
  return true;
}

bool UnionIntRect(TRect &Dst, const TRect &R1, const TRect &R2) {
  TRect r = R1;
  // Only R2 is checked for area. An empty R1 still contributes its corners: {0,0,0,0} with
  // {5,5,10,10} gives {0,0,10,10}.
  if (R2.Left < R2.Right && R2.Top < R2.Bottom) {
    r.Left = std::min(r.Left, R2.Left);
    r.Top = std::min(r.Top, R2.Top);
    r.Right = std::max(r.Right, R2.Right);
    r.Bottom = std::max(r.Bottom, R2.Bottom);
  }
  if (r.Right <= r.Left || r.Bottom <= r.Top) {
    Dst = TRect{};
    return false;
  }
  Dst = r;
  return true;
}

bool PtInFloatRect(const TFloatRect &R, TFloatPoint P) {
  return R.Left <= P.X && P.X < R.Right && R.Top <= P.Y && P.Y < R.Bottom;
}

int64_t PointDistanceSq(TPoint A, TPoint B) {
  // Each square fits 64 unsigned bits; only their sum can pass the signed range.
  const uint64_t dx = uint64_t(std::abs(int64_t(A.X) - B.X)), dy = uint64_t(std::abs(int64_t(A.Y) - B.Y));
  const uint64_t sum = dx * dx + dy * dy;
  const uint64_t limit = uint64_t(std::numeric_limits<int64_t>::max());
  // Each square is tested separately because the unsigned sum can wrap to a small number. When
  // both are within the limit, their sum still fits 64 unsigned bits.
  return dx * dx > limit || dy * dy > limit || sum > limit ? std::numeric_limits<int64_t>::max() : int64_t(sum);
}

float PointSegmentDistanceSq(TPoint P, TPoint A, TPoint B) {
  // A segment of zero length would divide by zero in the projection below.
  if (A == B) return float(PointDistanceSq(P, A));
  const double bx = double(B.X) - A.X, by = double(B.Y) - A.Y;
  const double px = double(P.X) - A.X, py = double(P.Y) - A.Y;
  // t is the position of P's projection along AB, held to the segment's ends. For A (0,0), B
  // (10,0) and P (3,4) it is 30 / 100 = 0.3, so q is (3,0) and the result 16.
  const double t = std::clamp((px * bx + py * by) / (bx * bx + by * by), 0.0, 1.0);
  const TPoint q{Round(A.X + t * bx), Round(A.Y + t * by)};
  return float(PointDistanceSq(P, q));
}

void DistributeEvenly(int32_t Total, int32_t Count, std::vector<int32_t> &Offsets, std::vector<int32_t> &Sizes) {
  Offsets.clear();
  Sizes.clear();
  if (Count <= 0) return;
  const int64_t sign = Total < 0 ? -1 : 1;
  // Widened before the sign is applied, since the magnitude of the lowest 32-bit value does not
  // fit 32 bits.
  const int64_t total = sign * int64_t(Total);
  // Each part gets q, and the leftover step accumulates until it reaches Count and pays for one
  // extra unit. Total 10 in 4 parts has q = 2 and step = 2, giving sizes 2, 3, 2, 3 and offsets 0,
  // 2, 5, 7. With a Total smaller than Count some sizes are 0.
  const int64_t q = total / Count, step = total - q * Count;
  Offsets.resize(size_t(Count));
  Sizes.resize(size_t(Count));
  int64_t remainder = 0, offset = 0;
  for (int32_t i = 0; i < Count; ++i) {
    int64_t size = q;
    remainder += step;
    if (remainder >= Count) {
      ++size;
      remainder -= Count;
    }
    Offsets[size_t(i)] = int32_t(sign * offset);
    Sizes[size_t(i)] = int32_t(sign * size);
    offset += size;
  }
}

// 1.5 x 0.5 is 98304 x 32768 >> 16 = 49152, or 0.75. The shift rounds negative products down,
// whereas the division in FixedDiv truncates toward zero.
TFixed FixedMul(TFixed A, TFixed B) { return TFixed((int64_t(A) * int64_t(B)) >> 16); }

TFixed FixedDiv(TFixed A, TFixed B) {
  if (B == 0) {
    if (A == 0) return 0;
    return A > 0 ? std::numeric_limits<TFixed>::max() : std::numeric_limits<TFixed>::min();
  }
  const int64_t q = (int64_t(A) * 65536) / B;
  // Small divisors leave the 32-bit range: 65536 / 1 in raw units gives 2^32, which is clamped to
  // the maximum.
  return TFixed(std::clamp<int64_t>(q, std::numeric_limits<TFixed>::min(), std::numeric_limits<TFixed>::max()));
}

void MoveLongwords(const TColor32 *Src, TColor32 *Dst, size_t Count) {
  // The test keeps memmove from being called with null pointers for an empty range.
  if (Count > 0) std::memmove(Dst, Src, Count * sizeof(TColor32));
}

// Low is applied last, so it wins when the bounds are reversed: Low 10, High 5 gives 10.
// std::clamp would be undefined there.
int32_t ClampInt(int32_t Low, int32_t High, int32_t Value) { return std::max(Low, std::min(High, Value)); }
int32_t ClampRound(int32_t Low, int32_t High, double Value) { return ClampInt(Low, High, Round(Value)); }
int32_t ClampByte(int32_t Value) { return std::clamp(Value, 0, 255); }
uint8_t ClampToByte(int32_t Value) { return uint8_t(std::clamp(Value, 0, 255)); }

double FloatMod(double X, double M) {
  if (M == 0) return X;
  // 370 modulo 360 gives 10, but -30 stays -30, so callers that need a non-negative result must
  // pass a non-negative X.
  return X - M * std::trunc(X / M);
}

// ---- Colours ---------------------------------------------------------------------------

namespace {
// The system colours of the platform's default light scheme, by system colour index.
constexpr uint32_t SystemColors[] = {
    0xC8C8C8, // scroll bar
    0x000000, // desktop
    0x99B4D1, // active caption
    0xBFCDDB, // inactive caption
    0xF0F0F0, // menu
    0xFFFFFF, // window
    0x646464, // window frame
    0x000000, // menu text
    0x000000, // window text
    0x000000, // caption text
    0xB4B4B4, // active border
    0xF4F7FC, // inactive border
    0xABABAB, // application workspace
    0x0078D7, // highlight
    0xFFFFFF, // highlight text
    0xF0F0F0, // button face
    0xA0A0A0, // button shadow
    0x6D6D6D, // grey text
    0x000000, // button text
    0x000000, // inactive caption text
    0xFFFFFF, // button highlight
    0x696969, // 3-D dark shadow
    0xE3E3E3, // 3-D light
    0x000000, // info text
    0xFFFFE1, // info background
    0x000000, // (unused)
    0x0066CC, // hot light
    0xB9D1EA, // gradient active caption
    0xD7E4F2, // gradient inactive caption
    0x3399FF, // menu highlight
    0xF0F0F0, // menu bar
};
} // namespace

TColor32 WinColorToColor32(TColor C) {
  if (C.IsSystemColor()) {
    const uint32_t index = C.Value & 0xFF;
    // The table holds plain RGB values, so the alpha is added below.
    const uint32_t rgb = index < std::size(SystemColors) ? SystemColors[index] : 0;
    return TColor32(0xFF000000u | rgb);
  }
  const uint32_t v = C.Value;
  // The low byte of a TColor is red: 0x000000FF becomes 0xFFFF0000.
  return TColor32::FromChannels(uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), 255);
}

TColor Color32ToWinColor(TColor32 C) { return TColor::FromRGB(C.R(), C.G(), C.B()); }

TColor32 MakeColor32(uint8_t R, uint8_t G, uint8_t B, uint8_t A) { return TColor32::FromChannels(R, G, B, A); }

TColor32 SetColorAlpha(TColor32 C, int32_t Alpha) {
  const uint32_t a = uint32_t(std::clamp(Alpha, 0, 255));
  return TColor32((C.ARGB & 0x00FFFFFFu) | (a << 24));
}

uint8_t GetColorAlpha(TColor32 C) { return C.A(); }
uint8_t GetColorBlue(TColor32 C) { return C.B(); }

void Color32ToHSV(TColor32 C, float &H, float &S, float &V) {
  const double r = C.R() / 255.0, g = C.G() / 255.0, b = C.B() / 255.0;
  const double mx = std::max({r, g, b}), mn = std::min({r, g, b});
  V = float(mx);
  if (mx == mn) {
    H = 0;
    S = 0;
    return;
  }
  const double d = mx - mn;
  // mx cannot be 0 here, because black has already returned as a grey.
  S = float(d / mx);
  double h;
  // The smallest channel picks a 120-degree range of hue: no red means green to blue, no blue
  // means red to green, and no green means blue to red.
  if (r == mn)
    h = (3 - (g - b) / d) * 60;
  else if (g != mn)
    h = (1 - (r - g) / d) * 60;
  else
    h = (5 - (b - r) / d) * 60;
  // Pure red takes the last branch and comes out as (5 + 1) x 60 = 360, which this wraps to 0.
  H = float(FloatMod(h, 360));
}

float Color32Hue(TColor C) {
  float h, s, v;
  const uint32_t c = C.Value;
  Color32ToHSV(TColor32::FromChannels(uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16)), h, s, v);
  return h;
}

void Color32ToHSL(TColor32 C, float &H, float &S, float &L) {
  const double r = C.R() / 255.0, g = C.G() / 255.0, b = C.B() / 255.0;
  const double mx = std::max({r, g, b}), mn = std::min({r, g, b});
  const double l = (mx + mn) / 2;
  L = float(l);
  if (mx == mn) {
    H = 0;
    S = 0;
    return;
  }
  const double d = mx - mn;
  // Neither divisor can be 0: only black or white would make it so, and both returned above.
  S = float(l < 0.5 ? d / (mx + mn) : d / (2 - mx - mn));
  double h;
  // The largest channel picks the base, in sixths of the circle: red 0, green 2, blue 4. The
  // difference of the other two shifts it by at most one sixth.
  if (r == mx)
    h = (g - b) / d;
  else if (g == mx)
    h = 2 + (b - r) / d;
  else
    h = 4 + (r - g) / d;
  h /= 6;
  // Reds leaning to blue fall below zero: r = 1, g = 0, b = 0.5 gives -0.5 / 6, which wraps to
  // about 0.917.
  if (h < 0) h += 1;
  H = float(h);
}

namespace {
// One channel's level at hue H: it climbs from M1 to M2 over the first sixth, stays at M2 up to
// one half, falls back by two thirds and then stays at M1. A single wrap is enough because
// HSLToColor32 shifts a hue in [0, 1] by only a third.
double HueRamp(double M1, double M2, double H) {
  if (H < 0) H += 1;
  if (H > 1) H -= 1;
  if (6 * H < 1) return M1 + (M2 - M1) * H * 6;
  if (2 * H < 1) return M2;
  if (3 * H < 2) return M1 + (M2 - M1) * (2.0 / 3.0 - H) * 6;
  return M1;
}
uint8_t UnitToByte(double V) { return ClampToByte(Round(V * 255)); }
} // namespace

TColor32 HSLToColor32(float H, float S, float L) {
  if (S == 0) {
    const uint8_t c = UnitToByte(L);
    return TColor32::FromChannels(c, c, c);
  }
  const double h = H, s = S, l = L;
  // m2 and m1 are the highest and lowest channel levels, with l as their mean. H = 0, S = 1, L =
  // 0.5 gives m2 = 1 and m1 = 0; red is sampled at 1/3 and gets 255, green and blue get 0.
  const double m2 = l <= 0.5 ? l * (1 + s) : l + s - l * s;
  const double m1 = 2 * l - m2;
  return TColor32::FromChannels(UnitToByte(HueRamp(m1, m2, h + 1.0 / 3.0)), UnitToByte(HueRamp(m1, m2, h)),
                                UnitToByte(HueRamp(m1, m2, h - 1.0 / 3.0)));
}

TColor32 CombineColors(TColor32 X, TColor32 Y, uint8_t W) {
  const TColor32 c = CombineReg(X, Y, W);
  // The result waits in a local so that this runs after the blend and before returning.
  ClearMMXState();
  return c;
}

TColor32 BlendColors(TColor32 F, TColor32 B) {
  const TColor32 c = BlendReg(F, B);
  ClearMMXState();
  return c;
}

void ReadChannelToByteMap(TByteMap &Map, const TBitmap32 &Bitmap, int Channel) {
  // Rejected before SetSize, so a bad channel number leaves the map's size and contents alone.
  if (Channel < 0 || Channel > 3) return;
  Map.SetSize(Bitmap.Width(), Bitmap.Height());
  const unsigned shift = unsigned(Channel) * 8;
  const TColor32 *src = Bitmap.Bits();
  uint8_t *dst = Map.Bits();
  for (size_t i = 0, n = Bitmap.CellCount(); i < n; ++i)
    dst[i] = uint8_t(src[i].ARGB >> shift);
}

void WriteByteMapToChannel(const TByteMap &Map, TBitmap32 &Bitmap, int Channel) {
  if (Channel < 0 || Channel > 3) return;
  Bitmap.SetSize(Map.Width(), Map.Height());
  const unsigned shift = unsigned(Channel) * 8;
  // Covers the three channels that must survive; for channel 3 it is 0x00FFFFFF.
  const uint32_t keep = ~(uint32_t(0xFF) << shift);
  const uint8_t *src = Map.Bits();
  TColor32 *dst = Bitmap.Bits();
  for (size_t i = 0, n = Bitmap.CellCount(); i < n; ++i)
    dst[i].ARGB = (dst[i].ARGB & keep) | (uint32_t(src[i]) << shift);
  Bitmap.Changed();
}

// ---- Workers and transfers -------------------------------------------------------------

int ProcessorCount() { return TRowPool::Instance().WorkerCount(); }

void InitProcessorCount() { (void)TRowPool::Instance(); }

namespace {
// Holds a bitmap's lock (and optionally an update bracket) for the length of a transfer,
// also when an exception passes.
class TTransferGuard {
public:
  TTransferGuard(TBitmap32 &B, bool Bracket) : FBitmap(B), FBracket(Bracket) {
    if (FBracket) FBitmap.BeginUpdate();
    FBitmap.Lock();
  }
  // Undoes the constructor in reverse order, so the bitmap is already unlocked when EndUpdate
  // runs.
  ~TTransferGuard() {
    FBitmap.Unlock();
    if (FBracket) FBitmap.EndUpdate();
  }
  // A copy would unlock and end the update a second time.
  TTransferGuard(const TTransferGuard &) = delete;
  TTransferGuard &operator=(const TTransferGuard &) = delete;

private:
  TBitmap32 &FBitmap;
  bool FBracket;
};
} // namespace

void IEBitmapToBitmap32(TIEBitmap &Source, TBitmap32 &Bitmap) {
  // Fetched before the rows are shared out, because this call may create the channel and must not
  // run on several workers at once.
  const TByteMap &alpha = Source.AlphaChannel();
  Bitmap.SetSize(Source.Width(), Source.Height());
  TTransferGuard guard(Bitmap, true);
  const TRect bounds = Bitmap.BoundsRect();
  ParallelRows(bounds.Top, bounds.Bottom, [&](int y) {
    // Three bytes per pixel, blue first, against one byte per pixel in the alpha map.
    const uint8_t *rgb = Source.ScanLine(y) + size_t(bounds.Left) * 3;
    const uint8_t *a = alpha.ScanLine(y) + bounds.Left;
    TColor32 *dst = Bitmap.ScanLine(y);
    for (int x = bounds.Left; x < bounds.Right; ++x, rgb += 3, ++a)
      dst[x].ARGB = uint32_t(rgb[0]) | (uint32_t(rgb[1]) << 8) | (uint32_t(rgb[2]) << 16) | (uint32_t(*a) << 24);
  });
}

void Bitmap32ToIEBitmap(TBitmap32 &Bitmap, TIEBitmap &Target) {
  Target.Allocate(Bitmap.Width(), Bitmap.Height());
  // Fetched after Allocate, so that the map belongs to the newly sized target.
  TByteMap &alpha = Target.AlphaChannel();
  alpha.Clear(0);
  // The source is only read: no update bracket, so that the copy raises no change event.
  TTransferGuard guard(Bitmap, false);
  const TRect bounds = Bitmap.BoundsRect();
  ParallelRows(bounds.Top, bounds.Bottom, [&](int y) {
    const TColor32 *src = Bitmap.ScanLine(y);
    uint8_t *rgb = Target.ScanLine(y) + size_t(bounds.Left) * 3;
    uint8_t *a = alpha.ScanLine(y) + bounds.Left;
    for (int x = bounds.Left; x < bounds.Right; ++x, rgb += 3, ++a) {
      // The low byte is blue, so the bytes go out in the same order that IEBitmapToBitmap32 reads
      // them.
      const uint32_t c = src[x].ARGB;
      rgb[0] = uint8_t(c);
      rgb[1] = uint8_t(c >> 8);
      rgb[2] = uint8_t(c >> 16);
      *a = uint8_t(c >> 24);
    }
  });
}
