#pragma once
// Glyph outlines and metrics from the installed fonts, through fontconfig and FreeType.
//
// A TGlyphContext holds the font files registered with it; a TGlyphFace is one family in one
// style realised at an em of 1000 units, unhinted. The font files themselves are opened once
// per process into one FreeType library and shared by every context and thread, with the
// glyphs loaded from them (see glyphsource.cpp). Outlines
// come as neutral records in the layout of native TrueType outlines (contours of line and
// quadratic-spline records, 16.16 font units, y up), so the conversion into polygons is done
// by the engine and can be tested without a font.

#include "platform/gfx/types.h"

#include <QString>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

enum class TGlyphCurveType : uint16_t { gctLine = 1, gctQSpline = 2, gctCubic = 3 };

struct TGlyphCurve {
  TGlyphCurveType Type = TGlyphCurveType::gctLine;
  // Line: the points to draw to. QSpline: control points, then the end point; consecutive
  // control points imply on-curve midpoints. Cubic: groups of two controls and an end point.
  std::vector<TFixedPoint> Points;
};

struct TGlyphContour {
  TFixedPoint Start;
  std::vector<TGlyphCurve> Curves;
};

using TGlyphOutlineRecords = std::vector<TGlyphContour>;

// Metrics of one glyph in font units (thousandths of an em), as the Windows glyph metrics
// give them: origin is the black box's upper-left corner relative to the pen, y up.
struct TGlyphMetrics {
  int32_t AdvanceX = 0;
  int32_t OriginX = 0;
  int32_t OriginY = 0;
  int32_t BlackBoxX = 0;
  int32_t BlackBoxY = 0;
};

// Style bits of a face, as the program stores them in font styles.
constexpr uint8_t gsBold = 1, gsItalic = 2;

class TGlyphContext;

class TGlyphFace {
public:
  ~TGlyphFace();
  TGlyphFace(const TGlyphFace &) = delete;
  TGlyphFace &operator=(const TGlyphFace &) = delete;

  // Ascent and descent in font units from the font's Windows metrics (OS/2 table), falling
  // back to the horizontal header.
  int32_t Ascent() const { return FAscent; }
  int32_t Descent() const { return FDescent; }
  // The underline's centre below the baseline and its thickness, and the strike-out line's
  // top above the baseline and its thickness, in font units.
  int32_t UnderlinePosition() const { return FUnderlinePosition; }
  int32_t UnderlineThickness() const { return FUnderlineThickness; }
  int32_t StrikeOutPosition() const { return FStrikeOutPosition; }
  int32_t StrikeOutSize() const { return FStrikeOutSize; }
  QString FileName() const { return FFileName; }
  bool SynthesizedBold() const { return FSynthBold; }
  bool SynthesizedItalic() const { return FSynthItalic; }

  // Metrics and outline of a UTF-16 code unit. False when the face cannot give them; a
  // blank glyph gives true with an empty outline. Safe to call from several threads, also on
  // faces of one file.
  bool LoadGlyph(uint16_t Code, TGlyphMetrics &Metrics, TGlyphOutlineRecords &Outline);

private:
  friend class TGlyphContext;
  TGlyphFace() = default;
  struct TImpl;
  std::unique_ptr<TImpl> FImpl;
  int32_t FAscent = 0, FDescent = 0;
  int32_t FUnderlinePosition = 0, FUnderlineThickness = 1, FStrikeOutPosition = 0, FStrikeOutSize = 1;
  QString FFileName;
  bool FSynthBold = false, FSynthItalic = false;
};

class TGlyphContext {
public:
  TGlyphContext();
  ~TGlyphContext();
  TGlyphContext(const TGlyphContext &) = delete;
  TGlyphContext &operator=(const TGlyphContext &) = delete;

  // Makes the font file the first choice for its family and style in this context (tests
  // use it so that results do not depend on the installed fonts). False when unreadable.
  bool RegisterFontFile(const QString &FileName);

  // Realises Family in the given style (gsBold, gsItalic); nullptr when no font file at all
  // can be found. Families missing from the machine get fontconfig's substitute; bold or
  // italic missing from a family are synthesised.
  std::unique_ptr<TGlyphFace> CreateFace(const QString &Family, uint8_t Style);

  // How many times the process has opened a font file (FreeType faces created), and how many
  // glyphs it has loaded from them; tests read them to see what is shared.
  static int64_t FacesOpened();
  static int64_t GlyphsLoaded();

private:
  struct TImpl;
  std::unique_ptr<TImpl> FImpl;
};
