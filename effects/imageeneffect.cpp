// The picture operation effect, the replay of its operation list and the picture filters.

#include "effects/imageeneffect.h"

#include "effects/effectsetter.h"
#include "engine/pixels/gr32helpers.h"
#include "engine/shapes/effectshape.h"
#include "engine/shapes/shapevalues.h"
#include "platform/core/numeric.h"
#include "platform/imaging/iebitmap.h"
#include "platform/imaging/iefilters.h"
#include "platform/xml/xmlnode.h"

#include <QRegularExpression>
#include <QStringList>
#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <vector>

ORV_DEFINE_EFFECT_CLASS(TdtpImageEnEffect, TdtpEffect)

namespace {

// Serves both as the property name and as the XML name of the list, so changing it would stop
// saved lists from being found.
const QString ImageEnEffectName = QStringLiteral("ImageEnEffect");
const QString DialogParamsName = QStringLiteral("DialogParams");

// Rounds first and clamps afterwards, so 255.4 gives 255 and -3 gives 0 rather than wrapping round
// in the byte.
uint8_t ClampChannel(double V) { return uint8_t(std::clamp(Round(V), 0, 255)); }

// Calls Fn(b, g, r) with references to the three bytes of every pixel.
template <class TFn> void ForEachPixel(TIEBitmap &P, TFn &&Fn) {
  for (int y = 0; y < P.Height(); ++y) {
    uint8_t *p = P.ScanLine(y);
    for (int x = 0; x < P.Width(); ++x, p += 3)
      Fn(p[0], p[1], p[2]);
  }
}

// Moves every pixel (colour and alpha) to where Map sends it: Map(x, y, sx, sy) gives the
// source position, or false to keep the pixel as it is.
template <class TMap> void Displace(TIEBitmap &P, TMap &&Map) {
  const int w = P.Width(), h = P.Height();
  if (w == 0 || h == 0) return;
  // The sources are read from a copy, because a pixel already overwritten in P may still be the
  // source of a later one.
  const TIEBitmap src(P);
  const TByteMap *srcAlpha = src.AlphaChannelOrNull();
  TByteMap *alpha = P.HasAlphaChannel() ? &P.AlphaChannel() : nullptr;
  for (int y = 0; y < h; ++y) {
    uint8_t *d = P.ScanLine(y);
    for (int x = 0; x < w; ++x) {
      int sx, sy;
      if (!Map(x, y, sx, sy)) continue;
      // A map may point outside the picture; such a position takes the nearest edge pixel.
      sx = std::clamp(sx, 0, w - 1);
      sy = std::clamp(sy, 0, h - 1);
      const uint8_t *s = src.ScanLine(sy) + size_t(sx) * 3;
      std::copy_n(s, 3, d + size_t(x) * 3);
      if (alpha && srcAlpha) alpha->Value(x, y) = srcAlpha->Value(sx, sy);
    }
  }
}

// Mirrors I into 0..N - 1 (a reflection at both ends, repeating).
int Reflect(int64_t I, int N) {
  // The edge pixel appears twice at each reflection, hence the period of 2N. With N = 4, index 4
  // gives 3, 5 gives 2 and -1 gives 0. The period is added before the second remainder because %
  // keeps the sign of a negative I.
  if (N <= 1) return 0;
  const int64_t period = 2 * int64_t(N);
  int64_t m = ((I % period) + period) % period;
  return int(m < N ? m : period - 1 - m);
}

// H comes out in degrees from 0 up to 360, S and V in 0..1. A grey pixel has no hue and gets 0,
// which also avoids dividing by a zero d.
void RgbToHsv(uint8_t R, uint8_t G, uint8_t B, double &H, double &S, double &V) {
  const double r = R / 255.0, g = G / 255.0, b = B / 255.0;
  const double mx = std::max({r, g, b}), mn = std::min({r, g, b}), d = mx - mn;
  V = mx;
  S = mx > 0 ? d / mx : 0;
  if (d == 0) {
    H = 0;
    return;
  }
  // Comparing doubles for equality works here because mx is a copy of one of the three. Adding 6
  // before fmod keeps the hue positive: red 255, green 0, blue 51 gives -0.2 + 6 = 5.8, so 348
  // degrees.
  if (mx == r)
    H = 60 * std::fmod((g - b) / d + 6, 6);
  else if (mx == g)
    H = 60 * ((b - r) / d + 2);
  else
    H = 60 * ((r - g) / d + 4);
}

// The strongest channel gets c, the middle one x and the weakest 0, then m lifts all three. For H
// = 348 and S = V = 1, hp is 5.8 and x is 0.2, which gives back 255, 0, 51. The remainder by 6
// sends a hue of exactly 360 to the first sector.
void HsvToRgb(double H, double S, double V, uint8_t &R, uint8_t &G, uint8_t &B) {
  const double c = V * S, hp = H / 60, x = c * (1 - std::abs(std::fmod(hp, 2) - 1)), m = V - c;
  double r = 0, g = 0, b = 0;
  switch (int(hp) % 6) {
  case 0:
    r = c, g = x;
    break;
  case 1:
    r = x, g = c;
    break;
  case 2:
    g = c, b = x;
    break;
  case 3:
    g = x, b = c;
    break;
  case 4:
    r = x, b = c;
    break;
  default:
    r = c, b = x;
    break;
  }
  R = ClampChannel((r + m) * 255), G = ClampChannel((g + m) * 255), B = ClampChannel((b + m) * 255);
}

// fmod keeps the sign of H, so -30 stays -30 and needs the added 360 to become 330.
double WrapHue(double H) {
  H = std::fmod(H, 360);
  return H < 0 ? H + 360 : H;
}

// "r,g,b": each part trimmed; a part that is no number counts as 0; values beyond a byte
// are clamped.
TIERGB TextToRGB(const QString &Text) {
  // A missing part also counts as 0: "300,-5" gives red 255, green 0, blue 0.
  const QStringList parts = Text.split(QLatin1Char(','));
  auto part = [&](int i) -> uint8_t {
    if (i >= parts.size()) return 0;
    bool ok = false;
    const int v = parts[i].trimmed().toInt(&ok);
    return ok ? uint8_t(std::clamp(v, 0, 255)) : 0;
  };
  return TIERGB{part(0), part(1), part(2)};
}

// A float of an operation line. Lists saved where "," is the decimal separator are read as
// well as those with ".".
double OperationFloat(const QString &Text) {
  QString t = Text.trimmed();
  // Only a lone comma without any dot is taken as the decimal separator: "1,5" becomes 1.5, while
  // "1,234.5" goes on unchanged.
  if (!t.contains(QLatin1Char('.')) && t.count(QLatin1Char(',')) == 1) t.replace(QLatin1Char(','), QLatin1Char('.'));
  return TextToFloat(t);
}

QStringList SplitLines(const QString &Text) {
  // The pair \r\n must come first among the alternatives, or each such break would count twice and
  // put an empty line between the real ones.
  static const QRegularExpression Breaks(QStringLiteral("\r\n|\r|\n"));
  QStringList lines = Text.split(Breaks);
  // A final line break ends the last line rather than starting an empty one.
  if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  return lines;
}

// One line of the list; conversion errors propagate to the caller, which skips the line.
void RunLine(TIEBitmap &P, const QString &Line, TImageEnOperations &Ops) {
  const QChar sep = QLatin1Char(';');
  // Fields count from 1, and field 1 is the operation's name.
  auto F = [&](int n) { return GetListField(sep, Line, n); };
  auto I = [&](int n) { return TextToInt(F(n)); };
  auto D = [&](int n) { return OperationFloat(F(n)); };
  auto B = [&](int n) { return TextToBoolStrict(F(n)); };
  auto C = [&](int n) { return TextToRGB(F(n)); };
  // Positions and sizes of the distortions: the picture's width times z / 119, halved.
  auto ratio = [&] {
    // The line is made to end with a separator, so the last part of the split is empty and the one
    // before it is the line's last field, z. For a picture 238 wide and z = 0.5 the ratio is 1,
    // and a position field of 40 becomes 20.
    QString t = Line;
    if (!t.endsWith(sep)) t += sep;
    const QStringList fields = t.split(sep);
    const double z = OperationFloat(fields.size() >= 2 ? fields[fields.size() - 2] : QString());
    return P.Width() * z / 119;
  };
  auto V = [&](int n, double r) { return Trunc(I(n) / 2.0 * r); };

  // Names are compared with case; a name that matches no branch leaves the picture unchanged.
  const QString name = F(1);
  if (name == QLatin1String("Contrast")) {
    // Field 3 is not read. The contrast is applied before field 4 is converted, so a line with a
    // bad field 4 still keeps its contrast change.
    Ops.Contrast(P, I(2));
    const int b = I(4);
    Ops.IntensityRGBall(P, b, b, b);
  } else if (name == QLatin1String("HSV")) {
    // The fields are read into locals first, here and in most branches below, so a conversion
    // error leaves the picture untouched. It also fixes the order of reading, which C++ does not
    // do for call arguments.
    const int h = I(2), s = I(3), v = I(4);
    Ops.HSVvar(P, h, s, v);
  } else if (name == QLatin1String("HSL")) {
    const int h = I(2), s = I(3), l = I(4);
    Ops.HSLvar(P, h, s, l);
  } else if (name == QLatin1String("RGB")) {
    const int r = I(2), g = I(3), b = I(4);
    Ops.IntensityRGBall(P, r, g, b);
  } else if (name == QLatin1String("Filter")) {
    // Fields 2 to 10 are the kernel, row by row from the top left, and field 11 is the divisor.
    int kernel[9];
    for (int k = 0; k < 9; ++k)
      kernel[k] = I(2 + k);
    Ops.ApplyFilter(P, kernel, I(11));
  } else if (name == QLatin1String("Threshold")) {
    const TIERGB low = C(2), high = C(3);
    // Three steps run on the same picture: values outside the limits go to 0 or 255, the histogram
    // is equalized between fields 4 and 5, and a literal "(Equalize)" in field 6 adds a full-range
    // pass.
    Ops.Threshold(P, low, high, TIERGB{0, 0, 0}, TIERGB{255, 255, 255});
    const TIERGB a = C(4), b = C(5);
    Ops.HistEqualize(P, a, b);
    if (F(6) == QLatin1String("(Equalize)")) Ops.AutoEqualize(P);
  } else if (name == QLatin1String("Bumpmap")) {
    const double r = ratio();
    const int x = V(2, r), y = V(3, r), w = V(4, r), h = V(5, r), depth = I(6);
    Ops.BumpMapping(P, x, y, w, h, depth, C(7));
  } else if (name == QLatin1String("Lens")) {
    const double r = ratio();
    const int x = V(2, r), y = V(3, r), w = V(4, r), h = V(5, r);
    Ops.Lens(P, x, y, w, h, D(6));
  } else if (name == QLatin1String("Wave")) {
    const double r = ratio();
    // Amplitude and length scale with the picture; the phase is an angle in degrees and does not.
    const int amplitude = V(2, r), length = V(3, r), phase = I(4);
    Ops.Wave(P, amplitude, length, phase, B(5));
  } else if (name == QLatin1String("GammaCorrection")) {
    const double g = D(2);
    const bool r = B(3), gr = B(4), b = B(5);
    Ops.GammaCorrection(P, g, r, gr, b);
  } else if (name == QLatin1String("Sharpen")) {
    const int intensity = I(2), hood = I(3);
    Ops.Sharpen(P, intensity, hood);
  }
}

} // namespace

// ---------------------------------------------------------------------------------------
// Filters

void TImageEnOperations::Contrast(TIEBitmap &P, double Contrast) {
  // Contrast is a percentage around the middle value 128: at 50, a byte of 200 becomes 72 x 1.5 +
  // 128 = 236. At -100 every byte becomes 128, and lower values are held there, since a negative
  // factor would invert the picture.
  const double f = std::max(0.0, (100 + Contrast) / 100);
  std::array<uint8_t, 256> t;
  for (int v = 0; v < 256; ++v)
    t[size_t(v)] = ClampChannel((v - 128) * f + 128);
  IEApplyTables(P, {t, t, t});
}

void TImageEnOperations::IntensityRGBall(TIEBitmap &P, int Red, int Green, int Blue) {
  std::array<std::array<uint8_t, 256>, 3> t;
  // The tables follow the byte order of the pixels, which is blue, green, red, not the order of
  // the parameters.
  const int d[3] = {Blue, Green, Red};
  for (int c = 0; c < 3; ++c)
    for (int v = 0; v < 256; ++v)
      t[size_t(c)][size_t(v)] = uint8_t(std::clamp(int64_t(v) + d[c], int64_t(0), int64_t(255)));
  IEApplyTables(P, t);
}

void TImageEnOperations::HSVvar(TIEBitmap &P, int Hue, int Saturation, int Value) {
  // Hue is added in degrees, the other two in hundredths. A grey pixel has hue 0, so a positive
  // Saturation tints it red.
  ForEachPixel(P, [&](uint8_t &b, uint8_t &g, uint8_t &r) {
    double h, s, v;
    RgbToHsv(r, g, b, h, s, v);
    HsvToRgb(WrapHue(h + Hue), std::clamp(s + Saturation / 100.0, 0.0, 1.0), std::clamp(v + Value / 100.0, 0.0, 1.0), r,
             g, b);
  });
}

void TImageEnOperations::HSLvar(TIEBitmap &P, int Hue, int Saturation, int Lightness) {
  ForEachPixel(P, [&](uint8_t &b, uint8_t &g, uint8_t &r) {
    float h, s, l;
    // This conversion uses a hue of 0..1, so it is scaled to degrees for the shift and back again
    // afterwards.
    Color32ToHSL(TColor32::FromChannels(r, g, b), h, s, l);
    const TColor32 c =
        HSLToColor32(float(WrapHue(h * 360.0 + Hue) / 360), std::clamp(s + Saturation / 100.0f, 0.0f, 1.0f),
                     std::clamp(l + Lightness / 100.0f, 0.0f, 1.0f));
    r = c.R(), g = c.G(), b = c.B();
  });
}

void TImageEnOperations::ApplyFilter(TIEBitmap &P, const int (&Kernel)[9], int Divisor) {
  const int w = P.Width(), h = P.Height();
  if (w == 0 || h == 0) return;
  // A divisor of 0 would divide by zero: the kernel's sum is taken as is.
  const int64_t div = Divisor == 0 ? 1 : Divisor;
  // Each result needs its neighbours' old values, so they are read from a copy while P is
  // overwritten.
  const TIEBitmap src(P);
  for (int y = 0; y < h; ++y) {
    uint8_t *d = P.ScanLine(y);
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < 3; ++c) {
        int64_t sum = 0;
        for (int j = -1; j <= 1; ++j)
          for (int i = -1; i <= 1; ++i) {
            // Beyond the border the nearest edge pixel is repeated, so the border pixels also get
            // nine products.
            const int sx = std::clamp(x + i, 0, w - 1), sy = std::clamp(y + j, 0, h - 1);
            sum += int64_t(Kernel[(j + 1) * 3 + (i + 1)]) * src.ScanLine(sy)[size_t(sx) * 3 + size_t(c)];
          }
        // The division drops the fraction: nine ones with divisor 9 and a sum of 1000 give 111.
        // Clamping comes last because kernels with negative entries can leave the byte range.
        d[size_t(x) * 3 + size_t(c)] = uint8_t(std::clamp(sum / div, int64_t(0), int64_t(255)));
      }
  }
}

void TImageEnOperations::Threshold(TIEBitmap &P, TIERGB DownLimit, TIERGB UpLimit, TIERGB DownValue, TIERGB UpValue) {
  std::array<std::array<uint8_t, 256>, 3> t;
  const uint8_t lo[3] = {DownLimit.B, DownLimit.G, DownLimit.R}, hi[3] = {UpLimit.B, UpLimit.G, UpLimit.R};
  const uint8_t dv[3] = {DownValue.B, DownValue.G, DownValue.R}, uv[3] = {UpValue.B, UpValue.G, UpValue.R};
  // Both limits belong to the kept range: with 50 and 200, the value 49 becomes the lower value,
  // while 50 and 200 stay. If the limits are crossed, the lower test wins.
  for (int c = 0; c < 3; ++c)
    for (int v = 0; v < 256; ++v)
      t[size_t(c)][size_t(v)] = v < lo[c] ? dv[c] : v > hi[c] ? uv[c] : uint8_t(v);
  IEApplyTables(P, t);
}

void TImageEnOperations::HistEqualize(TIEBitmap &P, TIERGB Low, TIERGB High) {
  const int lo[3] = {Low.B, Low.G, Low.R}, hi[3] = {High.B, High.G, High.R};
  std::array<std::array<uint64_t, 256>, 3> hist{};
  ForEachPixel(P, [&](uint8_t &b, uint8_t &g, uint8_t &r) { ++hist[0][b], ++hist[1][g], ++hist[2][r]; });
  std::array<std::array<uint8_t, 256>, 3> t;
  for (int c = 0; c < 3; ++c) {
    // The limits may come in either order; each channel is spread only within its own range.
    const int a = std::min(lo[c], hi[c]), e = std::max(lo[c], hi[c]);
    uint64_t total = 0;
    for (int v = a; v <= e; ++v)
      total += hist[size_t(c)][size_t(v)];
    uint64_t run = 0;
    for (int v = 0; v < 256; ++v) {
      t[size_t(c)][size_t(v)] = uint8_t(v);
      // Values outside the range map to themselves. So does the whole channel when no pixel lies
      // in the range, which avoids dividing by zero.
      if (v < a || v > e || total == 0) continue;
      run += hist[size_t(c)][size_t(v)];
      // The share of the range's pixels at or below v sets the new value: for 0..255 with 25 of
      // 100 pixels counted so far, 63.75 rounds to 64.
      t[size_t(c)][size_t(v)] = ClampChannel(a + double(e - a) * double(run) / double(total));
    }
  }
  IEApplyTables(P, t);
}

void TImageEnOperations::AutoEqualize(TIEBitmap &P) { HistEqualize(P, TIERGB{0, 0, 0}, TIERGB{255, 255, 255}); }

void TImageEnOperations::BumpMapping(TIEBitmap &P, int X, int Y, int Width, int Height, int Depth, TIERGB Light) {
  const int w = P.Width(), h = P.Height();
  if (w == 0 || h == 0) return;
  // The picture's grey is the height; a light above the rectangle's centre shades it.
  std::vector<double> height(size_t(w) * size_t(h));
  for (int y = 0; y < h; ++y) {
    const uint8_t *p = P.ScanLine(y);
    for (int x = 0; x < w; ++x, p += 3)
      height[size_t(y) * w + x] = (0.114 * p[0] + 0.587 * p[1] + 0.299 * p[2]) / 255;
  }
  const double cx = X + Width / 2.0, cy = Y + Height / 2.0;
  // The light hangs half the longer side above the picture, but at least 1, so its distance can't
  // become zero even for an empty rectangle.
  const double lz = std::max(1.0, std::max(std::abs(double(Width)), std::abs(double(Height))) / 2);
  const double light[3] = {Light.B / 255.0, Light.G / 255.0, Light.R / 255.0};
  // Beyond the border the edge height is repeated. The heights were stored beforehand, so pixels
  // already shaded don't alter the slopes of their neighbours.
  auto at = [&](int x, int y) { return height[size_t(std::clamp(y, 0, h - 1)) * w + std::clamp(x, 0, w - 1)]; };
  for (int y = 0; y < h; ++y) {
    uint8_t *p = P.ScanLine(y);
    for (int x = 0; x < w; ++x, p += 3) {
      // The normal is (nx, ny, 1), with the slope taken from the neighbours on both sides. Depth 0
      // makes the surface flat, and a negative Depth turns hills into hollows.
      const double nx = -(at(x + 1, y) - at(x - 1, y)) * Depth, ny = -(at(x, y + 1) - at(x, y - 1)) * Depth;
      const double lx = cx - x, ly = cy - y;
      const double nl = std::sqrt(nx * nx + ny * ny + 1), ll = std::sqrt(lx * lx + ly * ly + lz * lz);
      const double shade = std::max(0.0, (nx * lx + ny * ly + lz) / (nl * ll));
      // A quarter of the light reaches even the slopes turned away. A flat spot right under a
      // white light has shade 1 and is brightened by 1.25; at a sideways distance of lz, shade is
      // 0.707 and the factor about 0.96.
      for (int c = 0; c < 3; ++c)
        p[c] = ClampChannel(p[c] * (0.25 + shade) * light[c]);
    }
  }
}

void TImageEnOperations::Lens(TIEBitmap &P, int X, int Y, int Width, int Height, double Refraction) {
  // Written as a negated comparison so that a NaN is refused as well.
  if (Width <= 0 || Height <= 0 || !(Refraction > 0) || !std::isfinite(Refraction)) return;
  const double cx = X + Width / 2.0, cy = Y + Height / 2.0, rx = Width / 2.0, ry = Height / 2.0;
  Displace(P, [&](int x, int y, int &sx, int &sy) {
    // Positions are measured from the pixel's middle and scaled so that the ellipse inside the
    // rectangle has radius 1; pixels on or outside it stay as they are.
    const double nx = (x + 0.5 - cx) / rx, ny = (y + 0.5 - cy) / ry, d2 = nx * nx + ny * ny;
    if (d2 >= 1) return false;
    // Refraction 1 leaves the picture; above 1 the centre is magnified.
    const double scale = 1 - (1 - 1 / Refraction) * std::sqrt(1 - d2);
    sx = Floor(cx + nx * scale * rx);
    sy = Floor(cy + ny * scale * ry);
    return true;
  });
}

void TImageEnOperations::Wave(TIEBitmap &P, int Amplitude, int WaveLength, int Phase, bool Reflective) {
  if (WaveLength == 0) return;
  const int h = P.Height();
  Displace(P, [&](int x, int y, int &sx, int &sy) {
    // The shift depends on x alone, so whole columns move up or down. With amplitude 10, length 40
    // and phase 0, column 10 is at the crest and takes each pixel from 10 rows below.
    const double dy = Amplitude * std::sin(2 * std::numbers::pi * x / WaveLength + Phase * std::numbers::pi / 180);
    // Added in 64 bits, since a large amplitude could overflow an int row number.
    const int64_t t = int64_t(y) + Round64(dy);
    sx = x;
    if (t >= 0 && t < h)
      sy = int(t);
    else if (Reflective)
      sy = Reflect(t, h);
    else
      return false;
    return true;
  });
}

void TImageEnOperations::GammaCorrection(TIEBitmap &P, double Gamma, bool Red, bool Green, bool Blue) {
  if (!(Gamma > 0) || !std::isfinite(Gamma)) return;
  std::array<uint8_t, 256> g, id;
  for (int v = 0; v < 256; ++v) {
    // 0 and 255 stay fixed while the middle moves: with Gamma 2, a byte of 64 becomes 255 x
    // sqrt(64 / 255), about 128. Values below 1 darken instead.
    g[size_t(v)] = ClampChannel(255 * std::pow(v / 255.0, 1 / Gamma));
    id[size_t(v)] = uint8_t(v);
  }
  // Channels that are switched off get the identity table.
  IEApplyTables(P, {Blue ? g : id, Green ? g : id, Red ? g : id});
}

void TImageEnOperations::Sharpen(TIEBitmap &P, int Intensity, int Neighbourhood) {
  IESharpen(P, TRect{0, 0, P.Width(), P.Height()}, Intensity, Neighbourhood);
}

// ---------------------------------------------------------------------------------------
// Replay

QString GetListField(QChar Separator, const QString &Line, int N) {
  QString rest = Line;
  // The added separator lets the last field be found like the others. In "RGB;10;20", N = 2 gives
  // "10", and N = 4 runs past the end and gives an empty string.
  if (!rest.endsWith(Separator)) rest += Separator;
  QString field;
  for (int i = 0; i < N; ++i) {
    const qsizetype p = rest.indexOf(Separator);
    if (p < 0) return QString();
    field = rest.left(p);
    rest.remove(0, p + 1);
  }
  return field;
}

void ReplayOperationList(TIEBitmap &Picture, const QString &List, TImageEnOperations &Operations) {
  const QStringList lines = SplitLines(List);
  if (lines.size() < 2) return;
  // The last line is never replayed.
  for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
    // Every line works on the result of the lines before it, so their order matters. Whatever a
    // failing line changed before its error stays in the picture.
    try {
      RunLine(Picture, lines[i], Operations);
    } catch (const Exception &) {
      // A bad line is skipped; the rest of the list still runs.
    }
  }
}

// ---------------------------------------------------------------------------------------
// TdtpImageEnEffect

TdtpImageEnEffect::TdtpImageEnEffect()
    : FImageEnEffect(QStringLiteral("brak")), FDialogParams(std::make_unique<TdtpResource>()) {
  SetCategory(QStringLiteral("Hidden"));
  SetOrder(100);
}

TdtpImageEnEffect::~TdtpImageEnEffect() = default;

void TdtpImageEnEffect::SetImageEnEffect(const QString &Value) {
  SetRecorded(*this, ImageEnEffectName, FImageEnEffect, Value, nullptr);
}

void TdtpImageEnEffect::SetShape(TdtpEffectShape *Shape) {
  TdtpEffect::SetShape(Shape);
  // The resource's owner follows the shape's document and is cleared when the effect is taken off
  // its shape.
  FDialogParams->Owner = Shape ? Shape->Document() : nullptr;
}

void TdtpImageEnEffect::SetPropertyByName(const QString &Name, const QString &Value) {
  if (Name == ImageEnEffectName)
    SetImageEnEffect(Value);
  else
    TdtpEffect::SetPropertyByName(Name, Value);
}

void TdtpImageEnEffect::Apply(TBitmap32 &Bitmap, TDeviceContext &Device) {
  (void)Device;
  if (Bitmap.Empty()) return;
  TIEBitmap picture;
  Bitmap32ToIEBitmap(Bitmap, picture);
  TImageEnOperations operations;
  // The list a new effect starts with is a single line, and the last line is not replayed, so such
  // an effect applies no operation.
  ReplayOperationList(picture, FImageEnEffect, operations);
  IEBitmapToBitmap32(picture, Bitmap);
}

void TdtpImageEnEffect::LoadFromXml(TXmlNode *Node) {
  TdtpEffect::LoadFromXml(Node);
  if (!Node) return;
  // Written straight to the field, so loading does not go through SetRecorded as SetImageEnEffect
  // does.
  FImageEnEffect = Node->ReadString(ImageEnEffectName);
  // A node without this child leaves the present parameters as they are.
  if (TXmlNode *n = Node->NodeByName(DialogParamsName)) FDialogParams->LoadFromXml(n);
}

void TdtpImageEnEffect::SaveToXml(TXmlNode *Node) {
  TdtpEffect::SaveToXml(Node);
  if (!Node) return;
  Node->WriteString(ImageEnEffectName, FImageEnEffect);
  FDialogParams->SaveToXml(*Node->NodeFindOrCreate(DialogParamsName));
}

void RegisterImageEnEffects() {
  RegisterEffectClass(TdtpImageEnEffect::StaticClass(), false, QStringLiteral("none"), 100);
}
