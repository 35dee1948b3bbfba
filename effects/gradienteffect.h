#pragma once
// The replacement effects' base (coverage of a shape's pixels taken from a source bitmap),
// colour stops, the gradient effect with its 24 built-in presets and the gradient preset
// files, and the hidden effect that turns the alpha channel into a grey picture.

#include "engine/shapes/effect.h"

#include <QString>
#include <array>
#include <cstdint>
#include <vector>

class TXmlNode;

// Each of the four channels Round((1 - T) x a + T x b), halves to even.
TColor32 LerpColor32(TColor32 A, TColor32 B, double T);
// The opaque colour of the visible spectrum at a wavelength in nanometres (380..780; black
// outside).
TColor32 WavelengthToRGB(double Nanometres);

// Repaints the pixels of the applied bitmap that its source bitmap covers. Replace names the
// source channel that gives the coverage (see PixelCoverage).
class TdtpReplacementEffect : public TdtpEffect {
  ORV_EFFECT_CLASS(TdtpReplacementEffect)
public:
  TdtpReplacementEffect();

  uint8_t Replace() const { return FReplace; }
  // Stores a changed value and runs Update; no undo, no last-used value.
  void SetReplace(uint8_t Value);

  // Coverage C and mask M of one source pixel: Replace 0, 1, 2 take C from the red, green or
  // blue byte and M from alpha; 3 gives C = 255 for a visible pixel, M = alpha; 4 gives
  // C = M = 255 for a visible pixel. Other values cover nothing (C = M = 0).
  static void PixelCoverage(uint8_t Replace, TColor32 Source, uint8_t &C, uint8_t &M);
  // The pixel painted with colour P at coverage C and mask M (both above 0): P itself at full
  // coverage, else P blended over the pixel with master alpha C; the alpha then becomes
  // alpha(P) x M div 255.
  static TColor32 PaintCovered(TColor32 Pixel, TColor32 P, uint8_t C, uint8_t M);

  // The framework's values, then "Replace" (0 when missing).
  void LoadFromXml(TXmlNode *Node) override;
  void SaveToXml(TXmlNode *Node) override;

private:
  uint8_t FReplace = 3;
};

struct TdtpColorStop {
  TColor32 Color;
  double Position = 0; // 0..1
};

using TdtpGradientPalette = std::array<TColor32, 1024>;

// Stops kept in ascending order of position (stops of equal position in insertion order).
class TdtpColorStopList {
public:
  int Count() const { return int(FItems.size()); }
  const TdtpColorStop &Items(int Index) const { return FItems[size_t(Index)]; }
  void Clear() { FItems.clear(); }
  // Inserts before the first stop whose position is greater.
  void AddStop(TColor32 Color, double Position);

  // One "Stop" element per stop with the attributes "Color" (ARGB as a signed decimal
  // integer) and "Position". Loading replaces the list by the node's stops in document
  // order. Nothing for no node.
  void LoadFromXml(TXmlNode *Node);
  void SaveToXml(TXmlNode *Node) const;

  // Interpolates the stops' colours over the 1024 entries; nothing for fewer than two stops.
  void BuildColorTable(TdtpGradientPalette &Table) const;
  // Replaces the alpha bytes by the stops' opacities (255 minus the red byte, so black is
  // opaque and white transparent); nothing for fewer than two stops.
  void BuildAlphaTable(TdtpGradientPalette &Table) const;

  friend bool operator==(const TdtpColorStopList &A, const TdtpColorStopList &B) {
    if (A.FItems.size() != B.FItems.size()) return false;
    for (size_t i = 0; i < A.FItems.size(); ++i)
      if (A.FItems[i].Color != B.FItems[i].Color || A.FItems[i].Position != B.FItems[i].Position) return false;
    return true;
  }

private:
  // Walks the stops over the 1024 entries and calls Entry(i, A, C, h).
  template <class TEntry> void Walk(TEntry &&Entry) const;
  std::vector<TdtpColorStop> FItems;
};

// The names of the stored Direction, FillMethod and Preset values; empty outside the tables.
QString GradientDirectionName(int32_t Direction);
QString GradientFillMethodName(int32_t FillMethod);
QString GradientPresetName(int32_t Preset);
constexpr int GradientPresetCount = 24;

class TdtpGradientEffect : public TdtpReplacementEffect {
  ORV_EFFECT_CLASS(TdtpGradientEffect)
public:
  // The last-used values of the class; category "Dekor", order 6.
  TdtpGradientEffect();

  TColor32 Color1() const { return FColor1; }
  TColor32 Color2() const { return FColor2; }
  int32_t Direction() const { return FDirection; }
  int32_t FillMethod() const { return FFillMethod; }
  uint8_t PaletteMethod() const { return FPaletteMethod; }
  int32_t Preset() const { return FPreset; }
  // The setters store a changed value, keep it as the class's last-used value and run
  // Update. No undo.
  void SetColor1(TColor32 Value);
  void SetColor2(TColor32 Value);
  void SetDirection(int32_t Value);
  void SetFillMethod(int32_t Value);
  void SetPaletteMethod(uint8_t Value);
  void SetPreset(int32_t Value);

  // Owned; changing them does not notify (set PaletteMethod away and back to rebuild).
  TdtpColorStopList &ColorStops() { return FColorStops; }
  TdtpColorStopList &AlphaStops() { return FAlphaStops; }
  // The palette as last built (or, for PaletteMethod 3, as stored).
  const TdtpGradientPalette &Palette() const { return FPalette; }
  TdtpGradientPalette &Palette() { return FPalette; }
  bool PaletteValid() const { return FPaletteValid; }

  // Marks the palette invalid.
  void Prepare() override { FPaletteValid = false; }
  // Rebuilds the palette from the palette method (PaletteMethod 3 keeps the stored one).
  void BuildPalette();
  void Apply(TBitmap32 &Bitmap, TDeviceContext &Device) override;
  void LoadFromXml(TXmlNode *Node) override;
  void SaveToXml(TXmlNode *Node) override;

  // The values of a gradient preset file's root ("Color1", "Color2", "Direction",
  // "FillMethod", "PaletteMethod", "Preset" for method 1, the stops for method 2) set
  // through the setters, so they also become the last-used values. Nothing for no node.
  void LoadPreset(TXmlNode *Node);
  // The same values written under Node (a preset file's "Gradient" root).
  void SavePreset(TXmlNode *Node) const;

private:
  void SaveValues(TXmlNode *Node) const;
  // Fills Table (Count entries) from the palette: entry k = palette[Round(k x 1023 / (Count - 1))].
  void BuildDirectionTable(int Count, std::vector<TColor32> &Table) const;

  TColor32 FColor1, FColor2;
  int32_t FDirection = 0;
  int32_t FFillMethod = 0;
  TdtpGradientPalette FPalette{};
  uint8_t FPaletteMethod = 0;
  int32_t FPreset = 0;
  TdtpColorStopList FColorStops;
  TdtpColorStopList FAlphaStops;
  bool FPaletteValid = false;
};

// Reads a gradient preset file (".vsg") into Effect through LoadPreset. A root of another
// name is wrapped into a "Gradient" element and read again; a document without a root reads
// as an empty "Gradient". Raises the XML reader's error for a file that cannot be parsed.
void LoadGradientPresetFile(const QString &FileName, TdtpGradientEffect &Effect);
void LoadGradientPresetData(const QByteArray &Data, TdtpGradientEffect &Effect);
// The preset file of a thumbnail picture: its file name less the last four characters,
// plus ".vsg".
QString GradientPresetFileName(const QString &ThumbnailFileName);

// Opaque pixels become black, transparent ones white, all opaque: a grey picture of the
// alpha channel. Hidden; stores only the framework's values.
class TdtpAlphaToColorEffect : public TdtpEffect {
  ORV_EFFECT_CLASS(TdtpAlphaToColorEffect)
public:
  void Apply(TBitmap32 &Bitmap, TDeviceContext &Device) override;

private:
  TColor32 FColor1 = clBlack32, FColor2 = clWhite32;
};

// Registers TdtpGradientEffect (listed, "Dekor", 6) and TdtpAlphaToColorEffect (hidden, 100).
void RegisterGradientEffects();
