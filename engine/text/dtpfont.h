#pragma once
// Fonts held by a document as glyph outlines: every glyph is taken from the installed font
// once, kept, and can be written to and read from the font store "Fonts.dat", so outline
// texts look the same on a machine that lacks the font. Units are thousandths of an em;
// outlines are closed polylines in 16.16 fixed point with y down (baseline at 0).

#include "engine/pixels/polygon32ex.h"
#include "engine/shapes/shapevalues.h"
#include "platform/core/exception.h"
#include "platform/fonts/glyphsource.h"

#include <QIODevice>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

ORV_DECLARE_EXCEPTION(EFontError, Exception);

class TdtpFont;
class TdtpFontManager;

class TdtpGlyph {
public:
  explicit TdtpGlyph(TdtpFont *Font) : FFont(Font) {}

  uint16_t FCharCode = 0;
  int32_t FAdvance = 0;
  int32_t FAdvance2 = 0; // stored copy of the advance; read by nothing
  int32_t FOriginX = 0;
  int32_t FOriginY = 0; // upwards positive
  int32_t FBlackBoxX = 0;
  int32_t FBlackBoxY = 0;
  // Closed polylines; nullptr for a glyph without ink.
  std::unique_ptr<TPolygon32Ex> FOutline;

  TdtpFont *Font() const { return FFont; }
  int PolylineCount() const { return FOutline ? int(FOutline->Points.size()) : 0; }

private:
  TdtpFont *FFont;
};

// Glyphs sorted by char code, ascending and unique.
class TdtpGlyphList {
public:
  int Count() const { return int(FItems.size()); }
  TdtpGlyph *GetItems(int Index) const { return FItems[size_t(Index)].get(); }
  // Binary search; nullptr when absent.
  TdtpGlyph *FindGlyph(uint16_t Code) const;
  // Inserts in order and returns the glyph kept: when the code is present already the new
  // glyph is dropped and the existing one returned.
  TdtpGlyph *Add(std::unique_ptr<TdtpGlyph> Glyph);
  // Adds many glyphs in any order at the cost of one sort: of equal codes the glyph present
  // already, else the first of Glyphs, is kept.
  void AddAll(std::vector<std::unique_ptr<TdtpGlyph>> Glyphs);
  void Clear() { FItems.clear(); }

private:
  std::vector<std::unique_ptr<TdtpGlyph>> FItems;
};

class TdtpFont {
public:
  explicit TdtpFont(TdtpFontManager *Manager) : FManager(Manager) {}

  // The cached glyph of Code; a missing glyph is taken from the installed font once.
  // Raises "Unable to create font with name "%s"" when the font cannot be realised.
  TdtpGlyph *GetGlyph(uint16_t Code);
  // Realises the installed font when that has not happened yet and reads its ascent and descent.
  void RealizeFont();
  void LoadGlyphOutline(TdtpGlyph &Glyph);
  double GetLineSpacing(double Size) const { return double(FAscent + FDescent) * Size / 1000.0; }

  TdtpGlyphList &Glyphs() { return FGlyphs; }
  const TdtpGlyphList &Glyphs() const { return FGlyphs; }
  TdtpFontManager *Manager() const { return FManager; }
  bool Realized() const { return FHandle != nullptr; }

  QString FName;
  uint8_t FStyle = 0; // fsBold | fsItalic | fsUnderline | fsStrikeOut
  int32_t FAscent = 0;
  int32_t FDescent = 0; // positive below the baseline
  int32_t RefCount = 0;
  // Read from a font store; such fonts stay while the document still has pages to load.
  bool FFromStore = false;

private:
  TdtpGlyphList FGlyphs;
  TdtpFontManager *FManager;
  std::unique_ptr<TGlyphFace> FHandle;
};

class TdtpFontManager {
public:
  TdtpFontManager();
  ~TdtpFontManager();

  // The font of Name and Style with its count raised, releasing Current (unless Current is
  // that font already, which is returned unchanged). An empty name gives nullptr and leaves
  // Current's count alone; so does a font that cannot be created (the error is raised), so the
  // caller's font stays counted and no Purge frees it.
  TdtpFont *AcquireFont(const QString &Name, uint8_t Style, TdtpFont *Current);
  // Lowers the count of the first font with Name and Style.
  void ReleaseFont(const QString &Name, uint8_t Style);
  // Frees every font whose count is 0 or less; fonts read from a store are kept while
  // OnKeepStoredFonts answers true (the document still has unloaded pages that may use them).
  void Purge();
  void Clear();
  TdtpFont *AddFont(const QString &Name, uint8_t Style);

  // The font store. LoadFromStream appends to the list; it raises "Font file is corrupt or
  // incorrect" or "Font file has unknown version" and keeps the fonts read completely.
  void SaveToStream(QIODevice &Stream);
  void LoadFromStream(QIODevice &Stream);

  int Count() const { return int(FFonts.size()); }
  TdtpFont *GetItems(int Index) const { return FFonts[size_t(Index)].get(); }
  // Where glyphs come from; tests register their font files here.
  TGlyphContext &GlyphContext() { return *FContext; }

  std::function<bool()> OnKeepStoredFonts;

private:
  // The context outlives the fonts whose faces it opened.
  std::unique_ptr<TGlyphContext> FContext;
  std::vector<std::unique_ptr<TdtpFont>> FFonts;
};
