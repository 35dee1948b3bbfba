// Replacement coverage, colour stops, the gradient effect and its presets, and the
// alpha-to-colour effect.

#include "effects/gradienteffect.h"

#include "effects/effectsetter.h"
#include "engine/pixels/bitmapops.h"
#include "engine/pixels/effectdefaults.h"
#include "engine/pixels/gr32helpers.h"
#include "engine/storage/xmlfactory.h"
#include "platform/core/numeric.h"
#include "platform/xml/nativexml.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cmath>
#include <cstdlib>

ORV_DEFINE_EFFECT_CLASS(TdtpReplacementEffect, TdtpEffect)
ORV_DEFINE_EFFECT_CLASS(TdtpGradientEffect, TdtpReplacementEffect)
ORV_DEFINE_EFFECT_CLASS(TdtpAlphaToColorEffect, TdtpEffect)

namespace {

// These names are shared by saving and both ways of loading; a renamed one would no longer find
// values stored under the old name.
const QString ReplaceName = QStringLiteral("Replace");
const QString Color1Name = QStringLiteral("Color1");
const QString Color2Name = QStringLiteral("Color2");
const QString DirectionName = QStringLiteral("Direction");
const QString FillMethodName = QStringLiteral("FillMethod");
const QString PaletteMethodName = QStringLiteral("PaletteMethod");
const QString PresetName = QStringLiteral("Preset");
const QString ColorStopsName = QStringLiteral("ColorStops");
const QString AlphaStopsName = QStringLiteral("AlphaStops");
const QString PaletteName = QStringLiteral("Palette");

// The place in this array is the value held in FDirection and switched on in Apply, while the text
// is what gets saved. Reordering entries changes what is painted, and rewording them stops stored
// names from matching.
const char *const DirectionNames[] = {"Horizontal",     "Vertical",        "DiagonalUp",
                                      "DiagonalDown",   "FromLeftTop",     "FromRightTop",
                                      "FromLeftBottom", "FromRightBottom", "FromCenter"};
// Indexed by FFillMethod in the same way; BuildPalette remaps the palette by this number.
const char *const FillMethodNames[] = {"Col1 to Col2", "Col2 to Col1", "Col1-Col2-Col1", "Col2-Col1-Col2"};

// Position runs from 0 to 1; the colour becomes opaque when BuildPalette adds the stop.
struct TPresetStop {
  double Position;
  uint8_t R, G, B;
};
struct TPreset {
  const char *Name;
  std::vector<TPresetStop> Stops;
};

// The built-in presets; "Rainbow" (15) has no stops: it is the visible spectrum.
const std::vector<TPreset> &Presets() {
  // The index in this table is the value of FPreset, and BuildPalette tests for 15 by number, so
  // new entries belong at the end. GradientPresetCount must not exceed the number of entries,
  // because it is the bound used when indexing here.
  static const std::vector<TPreset> Table = {
      {"EarlySunset", {{0, 0, 0, 130}, {0.34, 122, 0, 133}, {0.6, 170, 0, 110}, {0.87, 255, 0, 0}, {1, 255, 126, 0}}},
      {"LateSunset",
       {{0, 0, 0, 0}, {0.2, 26, 0, 64}, {0.45, 42, 0, 64}, {0.74, 118, 0, 64}, {0.82, 190, 55, 34}, {1, 255, 191, 0}}},
      {"Nightfall", {{0, 0, 0, 0}, {0.5, 16, 22, 166}, {0.7, 16, 22, 166}, {0.86, 110, 6, 212}, {1, 139, 60, 147}}},
      {"Daybreak", {{0, 94, 158, 255}, {0.5, 152, 200, 249}, {1, 255, 235, 250}}},
      {"Horizon",
       {{0, 218, 234, 244},
        {0.13, 118, 144, 185},
        {0.18, 131, 166, 194},
        {0.52, 255, 255, 255},
        {0.58, 129, 49, 46},
        {0.71, 187, 79, 76},
        {0.94, 233, 216, 210},
        {1, 88, 42, 32}}},
      {"Desert",
       {{0, 252, 159, 201},
        {0.13, 248, 176, 73},
        {0.19, 248, 176, 73},
        {0.63, 254, 230, 241},
        {0.69, 198, 10, 75},
        {0.81, 183, 68, 130},
        {1, 248, 176, 73}}},
      {"Ocean", {{0, 3, 212, 168}, {0.25, 31, 214, 220}, {1, 0, 92, 191}}},
      {"CalmWater",
       {{0, 204, 204, 255},
        {0.17, 154, 204, 255},
        {0.36, 153, 102, 255},
        {0.59, 203, 154, 255},
        {0.81, 164, 204, 255},
        {1, 204, 204, 255}}},
      {"Fire", {{0, 255, 242, 0}, {0.72, 243, 3, 1}, {1, 79, 8, 8}}},
      {"Fog", {{0, 132, 136, 196}, {0.53, 212, 222, 255}, {0.83, 212, 222, 255}, {1, 150, 171, 148}}},
      {"Moss", {{0, 221, 235, 207}, {0.5, 162, 188, 118}, {1, 21, 107, 19}}},
      {"Peacock",
       {{0, 51, 153, 255},
        {0.16, 0, 204, 204},
        {0.46, 150, 154, 254},
        {0.59, 51, 105, 151},
        {0.7, 50, 61, 193},
        {0.81, 17, 112, 254},
        {1, 0, 102, 153}}},
      {"Wheat",
       {{0, 251, 234, 199},
        {0.16, 254, 231, 241},
        {0.37, 250, 199, 125},
        {0.61, 251, 171, 127},
        {0.81, 251, 213, 163},
        {1, 254, 230, 239}}},
      {"Parchment", {{0, 255, 239, 209}, {0.55, 243, 236, 212}, {0.75, 230, 222, 196}, {1, 209, 195, 159}}},
      {"Mahogany", {{0, 214, 178, 156}, {0.5, 190, 124, 76}, {0.75, 146, 75, 33}, {1, 104, 49, 19}}},
      {"Rainbow", {}},
      {"RainbowII",
       {{0, 255, 51, 153}, {0.23, 255, 102, 51}, {0.48, 255, 248, 2}, {0.8, 4, 163, 150}, {1, 51, 102, 255}}},
      {"Gold",
       {{0, 230, 220, 172},
        {0.12, 230, 214, 136},
        {0.3, 200, 173, 78},
        {0.45, 229, 214, 136},
        {0.77, 200, 174, 80},
        {1, 229, 219, 170}}},
      {"Gold2",
       {{0, 250, 227, 172},
        {0.13, 190, 147, 43},
        {0.63, 250, 227, 173},
        {0.67, 189, 146, 45},
        {0.69, 132, 95, 24},
        {0.79, 151, 122, 55},
        {1, 250, 227, 183}}},
      {"Brass",
       {{0, 132, 87, 0},
        {0.14, 253, 166, 0},
        {0.28, 132, 87, 0},
        {0.42, 253, 166, 0},
        {0.58, 132, 87, 0},
        {0.72, 253, 166, 0},
        {0.87, 132, 87, 0},
        {1, 253, 166, 0}}},
      {"Chrome",
       {{0, 254, 254, 254},
        {0.16, 38, 38, 38},
        {0.18, 253, 253, 253},
        {0.42, 101, 101, 101},
        {0.54, 207, 207, 207},
        {0.66, 203, 203, 203},
        {0.76, 37, 37, 37},
        {0.79, 253, 253, 253},
        {1, 129, 129, 129}}},
      {"ChromeII",
       {{0, 203, 203, 203},
        {0.13, 95, 95, 95},
        {0.21, 95, 95, 95},
        {0.61, 255, 255, 255},
        {0.63, 239, 239, 239},
        {0.69, 43, 43, 43},
        {1, 234, 234, 234}}},
      {"Silver",
       {{0, 255, 255, 255}, {0.32, 126, 133, 151}, {0.47, 228, 228, 228}, {0.85, 126, 133, 150}, {1, 228, 228, 228}}},
      {"Sapphire",
       {{0, 0, 1, 131},
        {0.14, 0, 70, 254},
        {0.28, 0, 1, 131},
        {0.42, 0, 70, 254},
        {0.56, 0, 1, 131},
        {0.7, 0, 70, 254},
        {0.84, 0, 1, 131},
        {1, 0, 70, 254}}},
  };
  return Table;
}

// The index of Name in Names; -1 when absent.
template <size_t N> int IndexOfName(const char *const (&Names)[N], const QString &Name) {
  // The comparison is exact, including case. Loaders take -1 as a sign to keep the value they
  // have.
  for (size_t i = 0; i < N; ++i)
    if (Name == QLatin1String(Names[i])) return int(i);
  return -1;
}

int PresetIndex(const QString &Name) {
  const auto &p = Presets();
  for (size_t i = 0; i < p.size(); ++i)
    if (Name == QLatin1String(p[i].Name)) return int(i);
  return -1;
}

// The 32-bit float step of the palette walks.
constexpr float PaletteStep = 1.0f / 1023.0f;

// Colours are stored as signed 32-bit integers, and the bits are taken over unchanged: -1 is
// opaque white, 0xFFFFFFFF.
TColor32 ColorFromStored(int32_t Value) { return TColor32(uint32_t(Value)); }

// A stored palette method beyond a byte reads as the two-colour ramp, rather than wrapping
// into another method.
uint8_t StoredPaletteMethod(int32_t Value) { return Value >= 0 && Value <= 255 ? uint8_t(Value) : 0; }

} // namespace

TColor32 LerpColor32(TColor32 A, TColor32 B, double T) {
  // Alpha is interpolated like the colours. From 100 to 200 at T = 0.25 a channel becomes 125; the
  // clamp keeps a T outside 0..1 from wrapping a byte.
  auto ch = [T](uint8_t a, uint8_t b) { return uint8_t(std::clamp(Round((1 - T) * a + T * b), 0, 255)); };
  return TColor32::FromChannels(ch(A.R(), B.R()), ch(A.G(), B.G()), ch(A.B(), B.B()), ch(A.A(), B.A()));
}

TColor32 WavelengthToRGB(double L) {
  // L is a wavelength in nanometres. The whole part picks the band, while the ramps inside it use
  // the fraction as well. At 475 the result has blue 1 and green 35 / 50 = 0.7 before the
  // brightness curve; outside 380..780 it is opaque black.
  const int w = Trunc(L);
  double r = 0, g = 0, b = 0;
  if (w >= 380 && w < 440) {
    r = -(L - 440) / 60;
    b = 1;
  } else if (w >= 440 && w < 490) {
    g = (L - 440) / 50;
    b = 1;
  } else if (w >= 490 && w < 510) {
    g = 1;
    b = -(L - 510) / 20;
  } else if (w >= 510 && w < 580) {
    r = (L - 510) / 70;
    g = 1;
  } else if (w >= 580 && w < 645) {
    r = 1;
    g = -(L - 645) / 65;
  } else if (w >= 645 && w <= 780) {
    r = 1;
  }
  // Brightness fades at both ends of the spectrum: the factor is 0.3 at 380, reaches 1 at 420, and
  // falls from 701 back to 0.3 at 780. Testing the whole number w leaves no gap between 700 and
  // 701.
  double a = 0;
  if (w >= 380 && w < 420)
    a = 0.3 + 0.7 * (L - 380) / 40;
  else if (w >= 420 && w <= 700)
    a = 1;
  else if (w >= 701 && w <= 780)
    a = 0.3 + 0.7 * (780 - L) / 80;
  auto ch = [a](double c) -> uint8_t {
    if (c == 0) return 0;
    // The exponent 0.8 lifts middle values: 0.7 becomes about 192 instead of 179. A negative base
    // would make pow return NaN, hence the lower bound of 0.
    return uint8_t(std::clamp(Round(255 * std::pow(std::max(0.0, c * a), 0.8)), 0, 255));
  };
  return TColor32::FromChannels(ch(r), ch(g), ch(b), 255);
}

// ---------------------------------------------------------------------------------------
// TdtpReplacementEffect

TdtpReplacementEffect::TdtpReplacementEffect() = default;

void TdtpReplacementEffect::SetReplace(uint8_t Value) { SetStored(*this, FReplace, Value, nullptr); }

void TdtpReplacementEffect::PixelCoverage(uint8_t Replace, TColor32 Source, uint8_t &C, uint8_t &M) {
  const uint8_t a = Source.A();
  // C says how strongly the new colour replaces the old one, and M scales the alpha of the result.
  // For a source alpha of 128, mode 3 gives C = 255 and M = 128, which keeps soft edges, while
  // mode 4 gives 255 for both and makes them solid. Other values cover nothing.
  switch (Replace) {
  case 0:
    C = Source.R(), M = a;
    break;
  case 1:
    C = Source.G(), M = a;
    break;
  case 2:
    C = Source.B(), M = a;
    break;
  case 3:
    C = a ? 255 : 0, M = a;
    break;
  case 4:
    C = M = a ? 255 : 0;
    break;
  default:
    C = M = 0;
  }
}

TColor32 TdtpReplacementEffect::PaintCovered(TColor32 Pixel, TColor32 P, uint8_t C, uint8_t M) {
  // C affects only the colour bits. Alpha is computed afresh from P and M, without the old pixel's
  // alpha: P alpha 200 with M = 128 gives 100.
  const TColor32 r = C == 255 ? P : BlendPixel(P, Pixel, C);
  return TColor32((r.ARGB & 0x00FFFFFFu) | (uint32_t(P.A() * M / 255) << 24));
}

void TdtpReplacementEffect::LoadFromXml(TXmlNode *Node) {
  TdtpEffect::LoadFromXml(Node);
  if (!Node) return;
  // A stored value beyond a byte covers nothing rather than wrapping into a valid channel.
  const int32_t v = Node->ReadInteger(ReplaceName, 0);
  // 255 falls into the default case of PixelCoverage, so nothing is painted. Plain narrowing would
  // turn a stored 256 into 0, the red channel.
  FReplace = v >= 0 && v <= 255 ? uint8_t(v) : 255;
}

void TdtpReplacementEffect::SaveToXml(TXmlNode *Node) {
  TdtpEffect::SaveToXml(Node);
  if (Node) Node->WriteInteger(ReplaceName, FReplace);
}

// ---------------------------------------------------------------------------------------
// TdtpColorStopList

void TdtpColorStopList::AddStop(TColor32 Color, double Position) {
  // Finds the first stop beyond Position, so the list stays ascending and a stop of equal position
  // goes after those already there. Walk depends on that order, and two stops at one place keep
  // their sequence.
  auto it = std::upper_bound(FItems.begin(), FItems.end(), Position,
                             [](double p, const TdtpColorStop &s) { return s.Position > p; });
  FItems.insert(it, TdtpColorStop{Color, Position});
}

void TdtpColorStopList::LoadFromXml(TXmlNode *Node) {
  // A missing node returns before the list is cleared, so the present stops survive.
  if (!Node) return;
  FItems.clear();
  for (TXmlNode *n : Node->NodesByName(u"Stop")) {
    if (n->ElementType() != xeElement) continue;
    // Stops are appended in document order rather than sorted through AddStop; SaveToXml writes
    // them in list order.
    FItems.push_back(
        TdtpColorStop{ColorFromStored(n->ReadAttributeInteger(u"Color", 0)), n->ReadAttributeFloat(u"Position", 0)});
  }
}

void TdtpColorStopList::SaveToXml(TXmlNode *Node) const {
  if (!Node) return;
  for (const TdtpColorStop &s : FItems) {
    TXmlNode *n = Node->NodeNew(QStringLiteral("Stop"));
    // Written as a signed integer, the form ColorFromStored takes back.
    n->WriteAttributeInteger(QStringLiteral("Color"), int32_t(s.Color.ARGB));
    n->WriteAttributeFloat(QStringLiteral("Position"), s.Position);
  }
}

template <class TEntry> void TdtpColorStopList::Walk(TEntry &&Entry) const {
  // With fewer than two stops Entry is never called and the caller's table stays as it was;
  // BuildPalette relies on knowing this.
  if (FItems.size() < 2) return;
  // The current pair is a at position e on the left and c at position d on the right; next is the
  // stop that follows the pair.
  double e = FItems[0].Position, d = FItems[1].Position;
  TColor32 a = FItems[0].Color, c = FItems[1].Color;
  size_t next = 2;
  for (int i = 0; i < 1024; ++i) {
    const float t = float(i) * PaletteStep;
    // A loop rather than a single test, because several stops can lie between two neighbouring
    // entries, which are only 1/1023 apart. The pair stops advancing at the last two stops.
    while (t > d && next < FItems.size()) {
      a = c;
      e = d;
      c = FItems[next].Color;
      d = FItems[next].Position;
      ++next;
    }
    // The weight is the distance from the left stop over the width of the pair: with stops at 0
    // and 0.5, entry 256 has t of about 0.25 and h of about 0.5. A pair of equal positions uses
    // the factor 1 to avoid dividing by zero. The clamp gives entries before the first stop that
    // stop's colour.
    const double f = d > e ? 1 / (d - e) : 1;
    const double h = std::clamp((t - e) * f, 0.0, 1.0);
    Entry(i, a, c, h);
  }
}

void TdtpColorStopList::BuildColorTable(TdtpGradientPalette &Table) const {
  // Writes whole entries, alpha included, so an alpha table has to be applied afterwards.
  Walk([&](int i, TColor32 a, TColor32 c, double h) { Table[size_t(i)] = LerpColor32(a, c, h); });
}

void TdtpColorStopList::BuildAlphaTable(TdtpGradientPalette &Table) const {
  Walk([&](int i, TColor32 a, TColor32 c, double h) {
    // Alpha stops hold grey, where black is opaque, so opacity is 255 - red. Halfway between red
    // 204 and red 0 the opacities 51 and 255 give 153. Only the top byte of an entry changes, so
    // the colours must already be in the table.
    const int oa = 255 - a.R(), oc = 255 - c.R();
    const uint32_t alpha = uint32_t(std::clamp(Round((1 - h) * oa + h * oc), 0, 255));
    Table[size_t(i)] = TColor32((Table[size_t(i)].ARGB & 0x00FFFFFFu) | (alpha << 24));
  });
}

// ---------------------------------------------------------------------------------------
// Names

QString GradientDirectionName(int32_t Direction) {
  // The bound 9 is the length of DirectionNames and has to grow with it; other values give a null
  // string instead of reading past the array.
  return Direction >= 0 && Direction < 9 ? QString::fromLatin1(DirectionNames[Direction]) : QString();
}

QString GradientFillMethodName(int32_t FillMethod) {
  return FillMethod >= 0 && FillMethod < 4 ? QString::fromLatin1(FillMethodNames[FillMethod]) : QString();
}

QString GradientPresetName(int32_t Preset) {
  // Valid only while the preset table has at least GradientPresetCount entries.
  return Preset >= 0 && Preset < GradientPresetCount ? QString::fromLatin1(Presets()[size_t(Preset)].Name) : QString();
}

// ---------------------------------------------------------------------------------------
// TdtpGradientEffect

TdtpGradientEffect::TdtpGradientEffect() {
  // A new effect starts from the shared defaults, the same values the setters below hand to
  // SetStored.
  const TdtpGradientEffectDefaults &d = GradientEffectDefaults();
  FColor1 = d.Color1;
  FColor2 = d.Color2;
  FDirection = d.Direction;
  FFillMethod = d.FillMethod;
  FPaletteMethod = uint8_t(d.PaletteMethod);
  FPreset = d.Preset;
  SetCategory(QStringLiteral("Dekor"));
  SetOrder(6);
}

void TdtpGradientEffect::SetColor1(TColor32 Value) {
  // LoadPreset changes colours, direction and the other simple values through these setters, while
  // LoadFromXml assigns the fields directly.
  SetStored(*this, FColor1, Value, &GradientEffectDefaults().Color1);
}

void TdtpGradientEffect::SetColor2(TColor32 Value) {
  SetStored(*this, FColor2, Value, &GradientEffectDefaults().Color2);
}

void TdtpGradientEffect::SetDirection(int32_t Value) {
  SetStored(*this, FDirection, Value, &GradientEffectDefaults().Direction);
}

void TdtpGradientEffect::SetFillMethod(int32_t Value) {
  SetStored(*this, FFillMethod, Value, &GradientEffectDefaults().FillMethod);
}

void TdtpGradientEffect::SetPaletteMethod(uint8_t Value) {
  SetStored(*this, FPaletteMethod, Value, &GradientEffectDefaults().PaletteMethod);
}

void TdtpGradientEffect::SetPreset(int32_t Value) {
  SetStored(*this, FPreset, Value, &GradientEffectDefaults().Preset);
}

void TdtpGradientEffect::BuildPalette() {
  // With method 3 FPalette already holds the entries read by LoadFromXml, so it is used as it is
  // and the fill method has no effect.
  if (FPaletteMethod == 3) {
    FPaletteValid = true;
    return;
  }
  // Works in two stages: a branch below fills all 1024 entries of b, then the fill method reorders
  // them into FPalette. A branch that left entries unwritten would pass them on.
  TdtpGradientPalette b;
  auto twoColours = [&] {
    for (int i = 0; i < 1024; ++i)
      b[size_t(i)] = LerpColor32(FColor1, FColor2, float(i) * PaletteStep);
  };
  switch (FPaletteMethod) {
  case 1:
    // A preset takes over the stop list: the stops held before are dropped, and the preset's own
    // remain in FColorStops after the build. For preset 15 the list ends up empty.
    FColorStops.Clear();
    if (FPreset == 15) {
      // 1024 steps of 0.390625 span 400 nanometres, so the entries run from 380 to about 779.6,
      // inside the range WavelengthToRGB covers.
      for (int i = 0; i < 1024; ++i)
        b[size_t(i)] = WavelengthToRGB(380 + i * 0.390625);
    } else if (FPreset >= 0 && FPreset < GradientPresetCount) {
      // Each preset reaching this branch needs at least two stops, since BuildColorTable writes
      // nothing with fewer.
      for (const TPresetStop &s : Presets()[size_t(FPreset)].Stops)
        FColorStops.AddStop(TColor32::FromChannels(s.R, s.G, s.B, 255), s.Position);
      FColorStops.BuildColorTable(b);
    } else {
      twoColours();
    }
    break;
  case 2:
    // With fewer than two colour stops the palette is the two-colour ramp.
    if (FColorStops.Count() < 2)
      twoColours();
    else
      FColorStops.BuildColorTable(b);
    // Runs after the colours because it only replaces their alpha. With fewer than two alpha stops
    // it changes nothing, and the alpha from the colours stays.
    FAlphaStops.BuildAlphaTable(b);
    break;
  default:
    twoColours();
  }
  for (int i = 0; i < 1024; ++i) {
    int k = i;
    switch (FFillMethod) {
    case 1:
      // Plain reversal: entry 0 takes 1023 and entry 1023 takes 0.
      k = 1023 - i;
      break;
    case 2:
      // Runs up and back: entries 0 and 1023 take 0, entry 256 takes 512, and the two middle
      // entries, 511 and 512, both take 1022.
      k = 1023 - std::abs(1023 - 2 * i);
      break;
    case 3:
      // The mirror image of the case above: both ends take 1023 and the two middle entries take 1.
      k = std::abs(1023 - 2 * i);
      break;
    default:
      break;
    }
    FPalette[size_t(i)] = b[size_t(k)];
  }
  FPaletteValid = true;
}

void TdtpGradientEffect::BuildDirectionTable(int Count, std::vector<TColor32> &Table) const {
  Table.resize(size_t(Count));
  // A single entry would make the divisor Count - 1 zero.
  if (Count == 1) {
    Table[0] = FPalette[0];
    return;
  }
  // Resamples the 1024 palette entries so that the first and last colours are both hit: with Count
  // = 5, entry 1 takes Round(255.75) = 256 and entry 4 takes 1023.
  for (int k = 0; k < Count; ++k)
    Table[size_t(k)] = FPalette[size_t(std::clamp(Round(double(k) * 1023 / (Count - 1)), 0, 1023))];
}

void TdtpGradientEffect::Apply(TBitmap32 &Bitmap, TDeviceContext &Device) {
  (void)Device;
  // The palette is built on first use after a load has marked it stale, so loading several values
  // costs one build.
  if (!FPaletteValid) BuildPalette();
  // Coverage is read from the source, and the result is blended into Bitmap. Without a source, or
  // with an empty bitmap, nothing is painted; the size test also keeps the divisions by w and h
  // below from meeting zero.
  TBitmap32 *src = SourceBitmap(Bitmap);
  if (!src || Bitmap.Empty()) return;
  // Every source is a render of the same shape, so the sizes agree; anything else is left.
  if (src->Width() != Bitmap.Width() || src->Height() != Bitmap.Height()) return;

  const int w = Bitmap.Width(), h = Bitmap.Height();
  // X and Y stretch both axes to the longer side, so the diagonal, corner and centre patterns
  // follow the bitmap's proportions. At 200 by 100, m is 200 and Y(50) is 100. The product is
  // taken in 64 bits so that it can't overflow an int.
  const int m = std::max(w, h);
  auto X = [&](int i) { return int(int64_t(i) * m / w); };
  auto Y = [&](int j) { return int(int64_t(j) * m / h); };
  std::vector<TColor32> table;
  switch (FDirection) {
  case 0:
    BuildDirectionTable(w, table);
    break;
  case 1:
    BuildDirectionTable(h, table);
    break;
  case 2:
  case 3:
    // The index is a sum of two values up to m - 1 each, so it reaches at most 2m - 2.
    BuildDirectionTable(2 * m, table);
    break;
  case 4:
  case 5:
  case 6:
  case 7:
    // The index is the larger of two values up to m - 1, so m entries are enough.
    BuildDirectionTable(m, table);
    break;
  case 8:
    // Distances from the centre run from 0 to m / 2 inclusive, hence the extra entry: a width of
    // 200 gives 0..100.
    BuildDirectionTable(m / 2 + 1, table);
    break;
  default:
    // An unknown direction paints plain FColor1, with index 0 for each pixel.
    table.assign(1, FColor1);
  }
  // Maps a pixel to its table entry and must agree with the table sizes chosen above. A sum gives
  // diagonal bands, a maximum gives square steps around a corner or the centre, and w - 1 - x or h
  // - 1 - y moves the start to the opposite side.
  auto index = [&](int x, int y) -> int {
    switch (FDirection) {
    case 0:
      return x;
    case 1:
      return y;
    case 2:
      return Y(y) + X(x);
    case 3:
      return Y(y) + X(w - 1 - x);
    case 4:
      return std::max(Y(y), X(x));
    case 5:
      return std::max(Y(y), X(w - 1 - x));
    case 6:
      return std::max(X(x), Y(h - 1 - y));
    case 7:
      return std::max(Y(h - 1 - y), X(w - 1 - x));
    case 8:
      return std::max(X(std::abs(x - w / 2)), Y(std::abs(y - h / 2)));
    default:
      return 0;
    }
  };
  const int last = int(table.size()) - 1;
  for (int y = 0; y < h; ++y) {
    const TColor32 *s = src->ScanLine(y);
    TColor32 *d = Bitmap.ScanLine(y);
    for (int x = 0; x < w; ++x) {
      uint8_t c, mk;
      PixelCoverage(Replace(), s[x], c, mk);
      // Skipped pixels keep both colour and alpha. Without the test on mk, a pixel with M = 0
      // would be written with alpha 0.
      if (c == 0 || mk == 0) continue;
      d[x] = PaintCovered(d[x], table[size_t(std::clamp(index(x, y), 0, last))], c, mk);
    }
  }
  Bitmap.Changed();
}

void TdtpGradientEffect::SaveValues(TXmlNode *Node) const {
  // Shared by SaveToXml and SavePreset, which check Node before the call. Eight digits keep
  // leading zeros, so the alpha byte is always written out.
  Node->WriteHex(Color1Name, FColor1.ARGB, 8);
  Node->WriteHex(Color2Name, FColor2.ARGB, 8);
  Node->WriteString(DirectionName, GradientDirectionName(FDirection));
  Node->WriteString(FillMethodName, GradientFillMethodName(FFillMethod));
  Node->WriteInteger(PaletteMethodName, FPaletteMethod);
  // Only data the palette method uses is stored: the preset name for 1, both stop lists for 2.
  if (FPaletteMethod == 1) {
    Node->WriteString(PresetName, GradientPresetName(FPreset));
  } else if (FPaletteMethod == 2) {
    FColorStops.SaveToXml(Node->NodeNew(ColorStopsName));
    FAlphaStops.SaveToXml(Node->NodeNew(AlphaStopsName));
  }
}

void TdtpGradientEffect::SaveToXml(TXmlNode *Node) {
  TdtpReplacementEffect::SaveToXml(Node);
  if (!Node) return;
  SaveValues(Node);
  // The 1024 entries are written here and not in SaveValues, so a preset from SavePreset carries
  // only the method number.
  if (FPaletteMethod == 3) {
    TXmlNode *p = Node->NodeNew(PaletteName);
    // WriteHex addresses the first element of a name, so every entry is a new element.
    for (const TColor32 &c : FPalette)
      p->NodeNew(QStringLiteral("C"))->SetValue(QStringLiteral("$%1").arg(c.ARGB, 8, 16, QLatin1Char('0')).toUpper());
  }
}

void TdtpGradientEffect::LoadFromXml(TXmlNode *Node) {
  TdtpReplacementEffect::LoadFromXml(Node);
  if (!Node) return;
  // A missing colour reads as 0, which is fully transparent black.
  FColor1 = ColorFromStored(Node->ReadInteger(Color1Name, 0));
  FColor2 = ColorFromStored(Node->ReadInteger(Color2Name, 0));
  // A name that isn't in the table leaves the current value in place; the fill method and the
  // preset below behave the same way.
  if (int i = IndexOfName(DirectionNames, Node->ReadString(DirectionName)); i >= 0) FDirection = i;
  if (int i = IndexOfName(FillMethodNames, Node->ReadString(FillMethodName)); i >= 0) FFillMethod = i;
  FPaletteMethod = StoredPaletteMethod(Node->ReadInteger(PaletteMethodName, 0));
  if (FPaletteMethod == 1) {
    if (int i = PresetIndex(Node->ReadString(PresetName)); i >= 0) FPreset = i;
  } else if (FPaletteMethod == 2) {
    // When an element is missing the list keeps its stops, because its LoadFromXml ignores a null
    // node.
    FColorStops.LoadFromXml(Node->NodeByName(ColorStopsName));
    FAlphaStops.LoadFromXml(Node->NodeByName(AlphaStopsName));
  } else if (FPaletteMethod == 3) {
    if (TXmlNode *p = Node->NodeByName(PaletteName)) {
      size_t k = 0;
      for (TXmlNode *c : p->NodesByName(u"C")) {
        // Surplus entries are ignored, and with too few the remaining places of FPalette keep what
        // they held.
        if (k >= FPalette.size()) break;
        if (c->ElementType() != xeElement) continue;
        FPalette[k++] = ColorFromStored(c->ValueAsInteger(0));
      }
    }
  }
  // Makes the next Apply run BuildPalette; for method 3 that call only marks the loaded entries as
  // valid.
  FPaletteValid = false;
}

void TdtpGradientEffect::LoadPreset(TXmlNode *Node) {
  if (!Node) return;
  // Reads the values SaveValues writes. The replaced channel is not part of a preset, so Replace
  // stays as it is.
  SetColor1(ColorFromStored(Node->ReadInteger(Color1Name, 0)));
  SetColor2(ColorFromStored(Node->ReadInteger(Color2Name, 0)));
  if (int i = IndexOfName(DirectionNames, Node->ReadString(DirectionName)); i >= 0) SetDirection(i);
  if (int i = IndexOfName(FillMethodNames, Node->ReadString(FillMethodName)); i >= 0) SetFillMethod(i);
  SetPaletteMethod(StoredPaletteMethod(Node->ReadInteger(PaletteMethodName, 0)));
  if (FPaletteMethod == 1) {
    if (int i = PresetIndex(Node->ReadString(PresetName)); i >= 0) SetPreset(i);
  } else if (FPaletteMethod == 2) {
    FColorStops.LoadFromXml(Node->NodeByName(ColorStopsName));
    FAlphaStops.LoadFromXml(Node->NodeByName(AlphaStopsName));
  }
  // The stop lists were changed without going through a setter, so the palette is marked stale
  // here.
  FPaletteValid = false;
}

void TdtpGradientEffect::SavePreset(TXmlNode *Node) const {
  if (Node) SaveValues(Node);
}

void LoadGradientPresetData(const QByteArray &Data, TdtpGradientEffect &Effect) {
  TNativeXml doc;
  doc.ReadFromString(Data);
  TXmlNode *root = doc.Root();
  if (!root) {
    // Data without a root is treated like an empty preset: both colours become 0 and the palette
    // method 0.
    TXmlNode empty(xeElement, QStringLiteral("Gradient"));
    Effect.LoadPreset(&empty);
    return;
  }
  if (root->Name() == QLatin1String("Gradient")) {
    Effect.LoadPreset(root);
    return;
  }
  // A document of another root: its text wrapped in a "Gradient" element and read again.
  QByteArray text = Data;
  // The byte order mark and the XML declaration may only stand at the very start of a document, so
  // they have to go before the text is put inside another element.
  if (text.startsWith("\xEF\xBB\xBF")) text.remove(0, 3);
  if (text.trimmed().startsWith("<?xml")) {
    const qsizetype end = text.indexOf("?>");
    if (end >= 0) text.remove(0, end + 2);
  }
  TNativeXml wrapped;
  // Wrapping turns top-level values into children of "Gradient", which is where LoadPreset looks
  // for them.
  wrapped.ReadFromString(QByteArray("<Gradient>") + text + QByteArray("</Gradient>"));
  Effect.LoadPreset(wrapped.Root());
}

QString GradientPresetFileName(const QString &ThumbnailFileName) {
  // The extension of any length (".jpeg" as well as ".jpg") gives way to ".vsg".
  const QFileInfo info(ThumbnailFileName);
  // The dot counts only when it comes after the last slash: "sun.jpeg" gives "sun.vsg", while
  // "a.b/sun" gives "a.b/sun.vsg".
  const qsizetype dot = ThumbnailFileName.lastIndexOf(QLatin1Char('.'));
  const qsizetype slash = ThumbnailFileName.lastIndexOf(QLatin1Char('/'));
  const QString stem = !info.suffix().isEmpty() && dot > slash ? ThumbnailFileName.left(dot) : ThumbnailFileName;
  return stem + QStringLiteral(".vsg");
}

void LoadGradientPresetFile(const QString &FileName, TdtpGradientEffect &Effect) {
  QFile f(FileName);
  // Throws before Effect is touched, so a file that can't be opened leaves it unchanged.
  if (!f.open(QIODevice::ReadOnly)) throw EInvalidFile(QStringLiteral("Cannot find file \"%1\"").arg(FileName));
  LoadGradientPresetData(f.readAll(), Effect);
}

// ---------------------------------------------------------------------------------------
// TdtpAlphaToColorEffect

void TdtpAlphaToColorEffect::Apply(TBitmap32 &Bitmap, TDeviceContext &Device) {
  (void)Device;
  // Each pixel is replaced by a combination of the two colours governed by its former alpha; its
  // former colour plays no part.
  for (int y = 0; y < Bitmap.Height(); ++y) {
    TColor32 *p = Bitmap.ScanLine(y);
    for (int x = 0; x < Bitmap.Width(); ++x)
      p[x] = CombineColors(FColor1, FColor2, p[x].A());
  }
  Bitmap.Changed();
}

void RegisterGradientEffects() {
  // Category and order repeat the values set in the gradient effect's constructor, so change both
  // together.
  RegisterEffectClass(TdtpGradientEffect::StaticClass(), true, QStringLiteral("Dekor"), 6);
  RegisterEffectClass(TdtpAlphaToColorEffect::StaticClass(), false, QString(), 100);
}
