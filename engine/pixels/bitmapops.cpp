/*
 * Changes 32-bit ARGB bitmaps with plain loops over their cells, rows or clipped rectangles,
 * keeping no state between calls. BlendLayer and BlendBitmapOver pass pixel pairs through
 * BlendPixel, which works on colours not multiplied by their alpha. BevelBitmap is the longest
 * chain: it blurs a copy, turns alpha differences into a light cosine with VectorCos, and passes
 * the pixel through AdjustColorHSL, ScaleColorAlpha and PremultiplyColor. Where a write could
 * destroy a cell still to be read, the old cells are copied first.
 */
#include "engine/pixels/bitmapops.h"

#include "engine/pixels/boxshrinker.h"
#include "engine/pixels/gr32helpers.h"
#include "platform/core/numeric.h"
#include "platform/core/rowpool.h"
#include "platform/gfx/resample.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace {

// Right and Bottom are exclusive, so they may equal the width and height.
bool RectInside(const TRect &R, const TBitmap32 &B) {
  return R.Left >= 0 && R.Top >= 0 && R.Right <= B.Width() && R.Bottom <= B.Height();
}

// A small uniform generator (SplitMix64); Random(Range) is 0 <= value < Range.
class TNoiseRandom {
public:
  explicit TNoiseRandom(uint64_t Start) : FState(Start) {}
  // Scales the upper 32 bits of a draw by Range and keeps the whole part, without a division:
  // upper bits 0x80000000 with Range 10 give 5. Range 0 gives 0.
  int32_t Random(uint32_t Range) { return int32_t((uint64_t(Next() >> 32) * Range) >> 32); }

private:
  uint64_t FState;
  uint64_t Next() {
    uint64_t z = (FState += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
};

// Clamps before shifting back, so a sum such as 250 + 20 becomes 255 and cannot spill into the
// neighbouring channel.
uint32_t AddClamped(uint32_t C, int Shift, int32_t N) {
  return uint32_t(ClampByte(int32_t((C >> Shift) & 255) + N)) << Shift;
}

} // namespace

void BoxDownsample(TBitmap32 &Dst, const TRect &DstRect, const TBitmap32 &Src, const TRect &SrcRect) {
  if (DstRect.IsEmpty() || SrcRect.IsEmpty() || !RectInside(DstRect, Dst) || !RectInside(SrcRect, Src)) return;
  const int dw = DstRect.Width(), dh = DstRect.Height();
  if (dw > SrcRect.Width() || dh > SrcRect.Height()) {
    // Enlarging: some destination pixels would cover no source pixel to average.
    StretchTransfer(Dst, DstRect, DstRect, Src, SrcRect, TResamplerKind::rkLinear, TDrawMode::dmOpaque,
                    TCombineMode::cmBlend, 255);
    return;
  }
  TBoxRowShrinker shrinker(SrcRect.Width(), SrcRect.Height(), Dst, DstRect);
  for (int y = SrcRect.Top; y < SrcRect.Bottom; ++y)
    shrinker.AddRow(Src.ScanLine(y) + SrcRect.Left);
}

void InvertColors(TBitmap32 &Bitmap) {
  TColor32 *p = Bitmap.Bits();
  for (size_t i = 0, n = Bitmap.CellCount(); i < n; ++i)
    p[i].ARGB ^= 0x00FFFFFFu;
}

void AddColorNoise(TBitmap32 &Bitmap, uint32_t Range, uint64_t Start) {
  TNoiseRandom random(Start);
  // Centres the draws on zero: Range 20 gives -10 to 9, Range 21 gives -10 to 10.
  const int32_t half = int32_t(Range / 2);
  TColor32 *p = Bitmap.Bits();
  for (size_t i = 0, n = Bitmap.CellCount(); i < n; ++i) {
    const uint32_t c = p[i].ARGB;
    // A transparent cell uses up no draws, so the noise of later cells depends on how many cells
    // before them were skipped.
    if ((c >> 24) == 0) continue;
    // Three separate statements fix the order of the draws; inside one expression the order would
    // be unspecified and equal starts could differ.
    const int32_t nr = random.Random(Range) - half;
    const int32_t ng = random.Random(Range) - half;
    const int32_t nb = random.Random(Range) - half;
    p[i].ARGB = (c & 0xFF000000u) | AddClamped(c, 16, nr) | AddClamped(c, 8, ng) | AddClamped(c, 0, nb);
  }
}

void AddMonoNoise(TBitmap32 &Bitmap, uint32_t Range, uint64_t Start) {
  TNoiseRandom random(Start);
  const int32_t half = int32_t(Range / 2);
  TColor32 *p = Bitmap.Bits();
  for (size_t i = 0, n = Bitmap.CellCount(); i < n; ++i) {
    const uint32_t c = p[i].ARGB;
    if ((c >> 24) == 0) continue;
    const int32_t v = random.Random(Range) - half;
    p[i].ARGB = (c & 0xFF000000u) | AddClamped(c, 16, v) | AddClamped(c, 8, v) | AddClamped(c, 0, v);
  }
}

void Grayscale(TBitmap32 &Bitmap) {
  TColor32 *p = Bitmap.Bits();
  for (size_t i = 0, n = Bitmap.CellCount(); i < n; ++i) {
    const TColor32 c = p[i];
    // The weights add up to 1000, so a grey cell would only get its own value back.
    if (c.A() == 0 || (c.R() == c.G() && c.G() == c.B())) continue;
    // 0.299 R + 0.587 G + 0.114 B in thousandths, rounded half-to-even exactly.
    const uint32_t sum = 299u * c.R() + 587u * c.G() + 114u * c.B();
    uint32_t q = sum / 1000;
    const uint32_t rest = sum % 1000;
    // Ties go to the even neighbour: a sum of 2500 stays at 2, 3500 becomes 4.
    if (rest > 500 || (rest == 500 && q % 2 == 1)) ++q;
    const uint8_t g = uint8_t(std::min<uint32_t>(q, 255));
    p[i] = TColor32::FromChannels(g, g, g, c.A());
  }
}

void CopyAlphaChannel(TBitmap32 &Bitmap, const TBitmap32 &Source) {
  // Cells are paired by their position in memory, not by column and row, so bitmaps of different
  // widths do not line up.
  const size_t n = std::min(Bitmap.CellCount(), Source.CellCount());
  TColor32 *dst = Bitmap.Bits();
  const TColor32 *src = Source.Bits();
  for (size_t i = 0; i < n; ++i)
    if (src[i].A() < 254) dst[i].ARGB = (dst[i].ARGB & 0x00FFFFFFu) | (src[i].ARGB & 0xFF000000u);
  Bitmap.Changed();
}

void BevelBitmap(TBitmap32 &Bitmap, float Angle, float FinalBlur, float Depth, float Strength) {
  if (Strength == 0) return;
  const int w = Bitmap.Width(), h = Bitmap.Height();
  TBitmap32 blurred(Bitmap);
  StackBlur(blurred, Round(Strength));
  const double a = double(Angle) * std::numbers::pi / 180;
  const TVector3f light{float(std::cos(a)), 0, float(std::sin(a))};
  const float k = Depth * 0.3f;
  auto alphaAt = [&](int u, int v) { return float(blurred.Pixel(u, v).A()) / 255.0f; };
  // Every pixel reads only its own value and the blurred copy, so rows are independent.
  ParallelRows(0, std::max(h - 1, 0), [&](int y) {
    // The last column and row are left out because each pixel reads its right and lower
    // neighbours; a bitmap one pixel wide runs no step.
    for (int x = w - 2; x >= 0; --x) {
      TColor32 &px = Bitmap.Pixel(x, y);
      const uint8_t g = px.A();
      if (g == 0) continue;
      const float corner = alphaAt(x + 1, y + 1);
      const float gx = k * (alphaAt(x + 1, y) - corner);
      const float gy = k * (alphaAt(x, y + 1) - corner);
      // Where the blurred alpha is flat, both slopes are 0 and the normal (0, 1, 0) is at right
      // angles to the light, so the cosine and the lightness change are 0.
      const float t = VectorCos(light, TVector3f{-gx, 1, -gy});
      // Alpha is scaled by itself before the channels are multiplied: 128 becomes 64. Opaque
      // pixels pass both steps unchanged.
      px = PremultiplyColor(ScaleColorAlpha(AdjustColorHSL(px, 0, 0, Strength * t * 0.9f), float(g) / 255.0f));
    }
  });
  const int finalRadius = Round(FinalBlur);
  if (finalRadius != 0) StackBlur(Bitmap, finalRadius);
}

void BlendLayer(const TBitmap32 &Layer, TBitmap32 &Target, int X, int Y, uint8_t MasterAlpha) {
  // Computed in 64 bits so that X plus the width cannot overflow. For X = -3 and a layer 10 wide,
  // columns 0 to 6 of the target take layer columns 3 to 9; without overlap the loops do not run.
  const int64_t x0 = std::max<int64_t>(0, X), x1 = std::min<int64_t>(Target.Width(), int64_t(X) + Layer.Width());
  const int64_t y0 = std::max<int64_t>(0, Y), y1 = std::min<int64_t>(Target.Height(), int64_t(Y) + Layer.Height());
  for (int64_t ty = y0; ty < y1; ++ty) {
    const TColor32 *src = Layer.ScanLine(int(ty - Y));
    TColor32 *dst = Target.ScanLine(int(ty));
    for (int64_t tx = x0; tx < x1; ++tx)
      dst[tx] = BlendPixel(src[tx - X], dst[tx], MasterAlpha);
  }
  ClearMMXState();
}

void RotateLeft90(TBitmap32 &Bitmap) {
  const int w = Bitmap.Width(), h = Bitmap.Height();
  if (Bitmap.Empty()) return;
  // The old cells and sizes are saved before SetSize changes the layout. In a bitmap 3 wide and 2
  // high, (0, 0) goes to (0, 2).
  const std::vector<TColor32> old(Bitmap.Bits(), Bitmap.Bits() + Bitmap.CellCount());
  Bitmap.SetSize(h, w);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      Bitmap.Pixel(y, w - 1 - x) = old[size_t(y) * w + x];
  Bitmap.Changed();
}

void RotateRight90(TBitmap32 &Bitmap) {
  const int w = Bitmap.Width(), h = Bitmap.Height();
  if (Bitmap.Empty()) return;
  const std::vector<TColor32> old(Bitmap.Bits(), Bitmap.Bits() + Bitmap.CellCount());
  Bitmap.SetSize(h, w);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      Bitmap.Pixel(h - 1 - y, x) = old[size_t(y) * w + x];
  Bitmap.Changed();
}

void Rotate180(TBitmap32 &Bitmap) {
  FlipHorizontal(Bitmap);
  FlipVertical(Bitmap);
}

void FlipHorizontal(TBitmap32 &Bitmap) {
  for (int y = 0; y < Bitmap.Height(); ++y)
    std::reverse(Bitmap.ScanLine(y), Bitmap.ScanLine(y) + Bitmap.Width());
}

void FlipVertical(TBitmap32 &Bitmap) {
  const int w = Bitmap.Width();
  // The rows meet in the middle; with an odd height the middle row stays.
  for (int top = 0, bottom = Bitmap.Height() - 1; top < bottom; ++top, --bottom)
    std::swap_ranges(Bitmap.ScanLine(top), Bitmap.ScanLine(top) + w, Bitmap.ScanLine(bottom));
}

void MirrorFade(TBitmap32 &Bitmap, int Step, int Start) {
  const int w = Bitmap.Width(), h = Bitmap.Height();
  if (Bitmap.Empty()) return;
  const double f = h / 100.0 > 1 ? h / 100.0 : 1.0;
  const int64_t s = Step < 2 ? 1 : Step;
  int64_t r = Round64(f * Start);
  int j = 0;
  // Compares with the room left instead of adding first, so a huge step count stops at 255 without
  // overflow.
  auto advance = [&j](int64_t steps) { j = steps >= 255 - j ? 255 : j + int(steps); };
  if (r < 0) {
    // Rows above the bitmap copy nothing but still count toward the fade.
    advance(-r / s);
    r = 0;
  }
  // Reads stay on the unchanged bitmap and writes go to the copy, so a reflected row is never
  // reflected again.
  TBitmap32 copy(Bitmap);
  for (; r < h; ++r) {
    const TColor32 *src = Bitmap.ScanLine(int(r));
    TColor32 *dst = copy.ScanLine(int(h - 1 - r));
    const uint32_t alpha = uint32_t(j) << 24;
    for (int x = 0; x < w; ++x)
      if (src[x].A() >= 254) dst[x].ARGB = (src[x].ARGB & 0x00FFFFFFu) | alpha;
    // The step follows rows divisible by s, counted from row 0: starting at row 60 with s = 2, row
    // 60 gets alpha 0, rows 61 and 62 get 1, row 63 gets 2.
    if (r % s == 0) advance(1);
  }
  std::copy_n(copy.Bits(), copy.CellCount(), Bitmap.Bits());
}

// First is the upper layer and also receives the result.
void BlendBitmapOver(TBitmap32 &First, const TBitmap32 &Second, uint8_t MasterAlpha) {
  if (First.CellCount() != Second.CellCount()) return;
  TColor32 *a = First.Bits();
  const TColor32 *b = Second.Bits();
  for (size_t i = 0, n = First.CellCount(); i < n; ++i)
    a[i] = BlendPixel(a[i], b[i], MasterAlpha);
}

void InvertAlpha(TBitmap32 &Bitmap) {
  TColor32 *p = Bitmap.Bits();
  for (size_t i = 0, n = Bitmap.CellCount(); i < n; ++i)
    p[i].ARGB ^= 0xFF000000u;
}

TColor32 BlendPixel(TColor32 Source, TColor32 Destination, uint8_t MasterAlpha) {
  const int32_t sa = Source.A(), m = MasterAlpha;
  if (sa == 255) {
    if (m == 255) return Source;
    if (m == 0) return Destination;
  }
  if (sa == 0) return Destination;
  const int32_t a = m * sa / 255;
  // With nothing underneath, the source colour is kept exactly and only its alpha is scaled.
  if (a == 255 || Destination.A() == 0) return TColor32((Source.ARGB & 0x00FFFFFFu) | (uint32_t(a) << 24));
  const int32_t e = Destination.A();
  // Combined coverage: a = 128 over e = 128 gives 256 - 64 = 192.
  const int32_t f = uint8_t(a + e - e * a / 255);
  if (f == 0) return Destination; // cannot happen for byte inputs; never divide by zero
  // A fixed-point reciprocal replaces a division per channel. For f = 192 it is 341; white over
  // black with both alphas at 128 then gives (128 * 255) >> 8 = 127 and (341 * 127) >> 8 = 169.
  const int32_t g = 65536 / f;
  auto channel = [&](int shift) {
    const int32_t dc = int32_t((Destination.ARGB >> shift) & 255), sc = int32_t((Source.ARGB >> shift) & 255);
    const int32_t h = (e * dc) >> 8;
    // The arithmetic shift floors, also for a negative product.
    return uint32_t(((g * (h + ((a * (sc - h)) >> 8))) >> 8) & 255) << shift;
  };
  return TColor32((uint32_t(f) << 24) | channel(16) | channel(8) | channel(0));
}

float VectorCos(const TVector3f &A, const TVector3f &B) {
  const double la = std::sqrt(double(A.X) * A.X + double(A.Y) * A.Y + double(A.Z) * A.Z);
  const double lb = std::sqrt(double(B.X) * B.X + double(B.Y) * B.Y + double(B.Z) * B.Z);
  const double l = la * lb;
  if (l <= 1e-40) return 1;
  return float((double(A.X) * B.X + double(A.Y) * B.Y + double(A.Z) * B.Z) / l);
}

TColor32 PremultiplyColor(TColor32 C) {
  const uint32_t a = C.A();
  if (a == 0) return TColor32(0);
  if (a == 255) return C;
  return TColor32::FromChannels(uint8_t(C.R() * a / 255), uint8_t(C.G() * a / 255), uint8_t(C.B() * a / 255),
                                uint8_t(a));
}

// A factor above 1 cannot raise alpha, and a negative one gives 0.
TColor32 ScaleColorAlpha(TColor32 C, float Factor) {
  if (Factor >= 1) return C;
  return SetColorAlpha(C, std::max(0, Trunc(double(Factor) * C.A())));
}

TColor32 AdjustColorHSL(TColor32 C, float DHue, float DSaturation, float DLightness) {
  float h, s, l;
  Color32ToHSL(C, h, s, l);
  // Hue is clamped and does not wrap round: 0.9 + 0.3 ends at 1.
  h = std::clamp(h + DHue, 0.0f, 1.0f);
  s = std::clamp(s + DSaturation, 0.0f, 1.0f);
  l = std::clamp(l + DLightness, 0.0f, 1.0f);
  return SetColorAlpha(HSLToColor32(h, s, l), C.A());
}
