/*
 * Caches glyph outlines per font and counts how many users a font has. GetGlyph looks in the
 * font's sorted glyph list first; on a miss it opens the installed face, converts the outline to
 * polylines and inserts the result. The manager owns the fonts and hands out raw pointers, which
 * survive growth of the lists because these hold unique_ptrs, but not a Purge or Clear that frees
 * the font. Dropping a count to zero frees nothing until Purge runs. Saving purges first and then
 * writes little-endian fields; loading reads them in the same order and appends the fonts with
 * count 0.
 */
#include "engine/text/dtpfont.h"

#include "engine/text/glyphoutline.h"

#include <QtEndian>
#include <algorithm>

TdtpGlyph *TdtpGlyphList::FindGlyph(uint16_t Code) const {
  // The search stops at the first code not below Code, so the equality test is still needed: with
  // codes 65 and 70, a search for 66 lands on 70 and gives nullptr.
  auto it = std::lower_bound(FItems.begin(), FItems.end(), Code,
                             [](const std::unique_ptr<TdtpGlyph> &g, uint16_t c) { return g->FCharCode < c; });
  return it != FItems.end() && (*it)->FCharCode == Code ? it->get() : nullptr;
}

TdtpGlyph *TdtpGlyphList::Add(std::unique_ptr<TdtpGlyph> Glyph) {
  // Read before Glyph is moved from.
  const uint16_t code = Glyph->FCharCode;
  auto it = std::lower_bound(FItems.begin(), FItems.end(), code,
                             [](const std::unique_ptr<TdtpGlyph> &g, uint16_t c) { return g->FCharCode < c; });
  if (it != FItems.end() && (*it)->FCharCode == code) return it->get();
  return FItems.insert(it, std::move(Glyph))->get();
}

void TdtpGlyphList::AddAll(std::vector<std::unique_ptr<TdtpGlyph>> Glyphs) {
  const auto less = [](const std::unique_ptr<TdtpGlyph> &A, const std::unique_ptr<TdtpGlyph> &B) {
    return A->FCharCode < B->FCharCode;
  };
  // Stable, so that equal codes keep their input order and the first one wins below. With 65a
  // present and 66, 65b, 65c added, the sort gives 65b, 65c, 66, the merge 65a, 65b, 65c, 66, and
  // unique leaves 65a, 66.
  std::stable_sort(Glyphs.begin(), Glyphs.end(), less);
  // A merge takes equal codes from the present list first; unique then keeps the first of each.
  std::vector<std::unique_ptr<TdtpGlyph>> merged;
  merged.reserve(FItems.size() + Glyphs.size());
  std::merge(std::make_move_iterator(FItems.begin()), std::make_move_iterator(FItems.end()),
             std::make_move_iterator(Glyphs.begin()), std::make_move_iterator(Glyphs.end()),
             std::back_inserter(merged), less);
  merged.erase(std::unique(merged.begin(), merged.end(),
                           [](const std::unique_ptr<TdtpGlyph> &A, const std::unique_ptr<TdtpGlyph> &B) {
                             return A->FCharCode == B->FCharCode;
                           }),
               merged.end());
  // The merge has moved the pointers out of FItems and left nulls behind, so the list must be
  // replaced before anyone searches it again.
  FItems = std::move(merged);
}

TdtpGlyph *TdtpFont::GetGlyph(uint16_t Code) {
  if (TdtpGlyph *g = FGlyphs.FindGlyph(Code)) return g;
  auto glyph = std::make_unique<TdtpGlyph>(this);
  glyph->FCharCode = Code;
  // May throw; nothing has been added to the list by then, so a failed font leaves no half-made
  // glyph behind.
  RealizeFont();
  // When the face has no such glyph the blank one, with zero metrics and no outline, is cached all
  // the same, and later calls do not ask the face again.
  LoadGlyphOutline(*glyph);
  return FGlyphs.Add(std::move(glyph));
}

void TdtpFont::RealizeFont() {
  if (FHandle) return;
  // Underline and strike-out do not select a face; the renderer draws them as bars.
  FHandle = FManager->GlyphContext().CreateFace(FName, FStyle & (fsBold | fsItalic));
  if (!FHandle) throw EFontError(QStringLiteral("Unable to create font with name \"%1\"").arg(FName));
  // For a font read from a store this replaces the stored ascent and descent with those of the
  // installed face, the first time a glyph is missing.
  FAscent = FHandle->Ascent();
  FDescent = FHandle->Descent();
}

void TdtpFont::LoadGlyphOutline(TdtpGlyph &Glyph) {
  TGlyphMetrics m;
  TGlyphOutlineRecords records;
  if (!FHandle || !FHandle->LoadGlyph(Glyph.FCharCode, m, records)) return;
  Glyph.FAdvance = m.AdvanceX;
  Glyph.FAdvance2 = m.AdvanceX;
  Glyph.FOriginX = m.OriginX;
  Glyph.FOriginY = m.OriginY;
  Glyph.FBlackBoxX = m.BlackBoxX;
  Glyph.FBlackBoxY = m.BlackBoxY;
  // No records means no ink: FOutline stays null, which the store writes as flag 0.
  if (!records.empty()) {
    auto outline = std::make_unique<TPolygon32Ex>();
    ConvertOutline(records, *outline);
    Glyph.FOutline = std::move(outline);
  }
}

TdtpFontManager::TdtpFontManager() : FContext(std::make_unique<TGlyphContext>()) {}
TdtpFontManager::~TdtpFontManager() = default;

TdtpFont *TdtpFontManager::AcquireFont(const QString &Name, uint8_t Style, TdtpFont *Current) {
  if (Name.isEmpty()) return nullptr;
  // The caller already holds a count on this font, so raising it again would leave one that is
  // never released.
  if (Current && Current->FName == Name && Current->FStyle == Style) return Current;
  TdtpFont *font = nullptr;
  for (auto &f : FFonts)
    if (f->FName == Name && f->FStyle == Style) {
      font = f.get();
      break;
    }
  // A font found in the list is not realised here, so a stored font can be acquired on a machine
  // without it; the face is opened when a glyph is missing.
  if (!font) {
    font = AddFont(Name, Style);
    font->RealizeFont(); // a font that cannot be created stays in the list with count 0
  }
  // Only now that the new font stands is the old one given up.
  if (Current) --Current->RefCount;
  ++font->RefCount;
  return font;
}

void TdtpFontManager::ReleaseFont(const QString &Name, uint8_t Style) {
  for (auto &f : FFonts) {
    // Takes the first match, as AcquireFont does, so both work on the same entry when a loaded
    // store has added a second font of equal name and style.
    if (f->FName == Name && f->FStyle == Style) {
      --f->RefCount;
      return;
    }
  }
}

void TdtpFontManager::Purge() {
  // Asked once, before the scan. Without a handler the answer is false and unused stored fonts are
  // freed like the others.
  const bool keepStored = OnKeepStoredFonts && OnKeepStoredFonts();
  std::erase_if(FFonts, [&](const std::unique_ptr<TdtpFont> &f) {
    return f->RefCount <= 0 && !(keepStored && f->FFromStore);
  });
}

void TdtpFontManager::Clear() { FFonts.clear(); }

// Does not look for an existing font of that name and style; the new one starts with count 0, so a
// Purge before it is acquired frees it.
TdtpFont *TdtpFontManager::AddFont(const QString &Name, uint8_t Style) {
  auto font = std::make_unique<TdtpFont>(this);
  font->FName = Name;
  font->FStyle = Style;
  FFonts.push_back(std::move(font));
  return FFonts.back().get();
}

namespace {
const QString CorruptStore = QStringLiteral("Font file is corrupt or incorrect");

void WriteBytes(QIODevice &S, const void *Data, qint64 Size) {
  if (S.write(static_cast<const char *>(Data), Size) != Size) throw EFontError(QStringLiteral("Cannot write font file"));
}
void WriteI32(QIODevice &S, int32_t V) {
  // Going through a byte buffer fixes the byte order in the file whatever the host's is.
  uchar b[4];
  qToLittleEndian(V, b);
  WriteBytes(S, b, 4);
}
void WriteU16(QIODevice &S, uint16_t V) {
  uchar b[2];
  qToLittleEndian(V, b);
  WriteBytes(S, b, 2);
}
void WriteU8(QIODevice &S, uint8_t V) { WriteBytes(S, &V, 1); }

// Reads with every length checked against what the stream still holds.
class TStoreReader {
public:
  explicit TStoreReader(QIODevice &S) : FS(S) {}
  // A sequential device has no usable size or position, so there the bytes available now are the
  // limit.
  qint64 Left() const { return FS.isSequential() ? FS.bytesAvailable() : FS.size() - FS.pos(); }
  void Need(qint64 N) const {
    if (N < 0 || N > Left()) throw EFontError(CorruptStore);
  }
  void Read(void *Data, qint64 N) {
    Need(N);
    if (FS.read(static_cast<char *>(Data), N) != N) throw EFontError(CorruptStore);
  }
  int32_t I32() {
    uchar b[4];
    Read(b, 4);
    return qFromLittleEndian<int32_t>(b);
  }
  uint16_t U16() {
    uchar b[2];
    Read(b, 2);
    return qFromLittleEndian<uint16_t>(b);
  }
  uint8_t U8() {
    uint8_t v;
    Read(&v, 1);
    return v;
  }
  // A count whose items take at least ItemSize bytes each.
  int32_t Count(qint64 ItemSize) {
    // Checking the count against the bytes left keeps a damaged number from causing a huge
    // reserve: 1000 fonts need at least 21000 bytes. The product is taken in 64 bits so it cannot
    // wrap.
    int32_t n = I32();
    if (n < 0) throw EFontError(CorruptStore);
    Need(qint64(n) * ItemSize);
    return n;
  }

private:
  QIODevice &FS;
};

// Char code, six metrics and the outline flag: 27 bytes, the whole record of a glyph without ink.
constexpr qint64 GlyphRecordMin = 2 + 6 * 4 + 1;
// Name length, style, then ascent, descent, use count and glyph count: 21 bytes with an empty name
// and no glyphs. Both minimums must follow any change of the format.
constexpr qint64 FontRecordMin = 4 + 1 + 4 * 4;
} // namespace

void TdtpFontManager::SaveToStream(QIODevice &Stream) {
  // Changes the manager as well as the file: pointers to fonts with no users are dead after a
  // save.
  Purge();
  WriteBytes(Stream, "FNT", 3);
  // LoadFromStream accepts this number alone, so the two must change together.
  WriteU16(Stream, 256);
  WriteI32(Stream, int32_t(FFonts.size()));
  for (const auto &f : FFonts) {
    QByteArray name = f->FName.toUtf8();
    // The length counts UTF-8 bytes, not characters; the loader reads that many bytes before
    // decoding.
    WriteI32(Stream, int32_t(name.size()));
    WriteBytes(Stream, name.constData(), name.size());
    WriteU8(Stream, f->FStyle);
    WriteI32(Stream, f->FAscent);
    WriteI32(Stream, f->FDescent);
    WriteI32(Stream, f->RefCount);
    const TdtpGlyphList &glyphs = f->Glyphs();
    WriteI32(Stream, glyphs.Count());
    for (int i = 0; i < glyphs.Count(); ++i) {
      const TdtpGlyph *g = glyphs.GetItems(i);
      WriteU16(Stream, g->FCharCode);
      for (int32_t v : {g->FAdvance, g->FAdvance2, g->FOriginX, g->FOriginY, g->FBlackBoxX, g->FBlackBoxY})
        WriteI32(Stream, v);
      WriteU8(Stream, g->FOutline ? 1 : 0);
      if (!g->FOutline) continue;
      WriteI32(Stream, int32_t(g->FOutline->Points.size()));
      for (const auto &line : g->FOutline->Points) {
        WriteI32(Stream, int32_t(line.size()));
        for (const TFixedPoint &p : line) {
          WriteI32(Stream, p.X);
          WriteI32(Stream, p.Y);
        }
      }
    }
  }
}

void TdtpFontManager::LoadFromStream(QIODevice &Stream) {
  TStoreReader r(Stream);
  char magic[3] = {};
  if (r.Left() < 3) throw EFontError(CorruptStore);
  r.Read(magic, 3);
  if (magic[0] != 'F' || magic[1] != 'N' || magic[2] != 'T') throw EFontError(CorruptStore);
  if (r.U16() != 256) throw EFontError(QStringLiteral("Font file has unknown version"));
  const int32_t fontCount = r.Count(FontRecordMin);
  // A font joins FFonts once it is read whole, so an error midway drops that font and keeps those
  // before it.
  for (int32_t fi = 0; fi < fontCount; ++fi) {
    const int32_t nameLength = r.Count(1);
    QByteArray name(nameLength, Qt::Uninitialized);
    r.Read(name.data(), nameLength);
    auto font = std::make_unique<TdtpFont>(this);
    font->FName = QString::fromUtf8(name);
    font->FStyle = r.U8();
    font->FAscent = r.I32();
    font->FDescent = r.I32();
    r.I32(); // the count at the time of writing; a stored font starts unused
    font->FFromStore = true;
    const int32_t glyphCount = r.Count(GlyphRecordMin);
    std::vector<std::unique_ptr<TdtpGlyph>> glyphs;
    glyphs.reserve(size_t(glyphCount));
    for (int32_t gi = 0; gi < glyphCount; ++gi) {
      // The back pointer stays good after the font is moved into FFonts, since the object itself
      // does not move.
      auto g = std::make_unique<TdtpGlyph>(font.get());
      g->FCharCode = r.U16();
      g->FAdvance = r.I32();
      g->FAdvance2 = r.I32();
      g->FOriginX = r.I32();
      g->FOriginY = r.I32();
      g->FBlackBoxX = r.I32();
      g->FBlackBoxY = r.I32();
      if (r.U8() != 0) {
        auto outline = std::make_unique<TPolygon32Ex>();
        const int32_t lines = r.Count(4);
        for (int32_t li = 0; li < lines; ++li) {
          // A new polygon already has one empty polyline, which takes the first line. The
          // reference below is fetched after NewLine because growing Points may move its elements.
          if (li > 0) outline->NewLine();
          const int32_t points = r.Count(8);
          auto &line = outline->Points.back();
          line.reserve(size_t(points));
          for (int32_t pi = 0; pi < points; ++pi) {
            TFixedPoint p;
            p.X = r.I32();
            p.Y = r.I32();
            line.push_back(p);
          }
        }
        g->FOutline = std::move(outline);
      }
      glyphs.push_back(std::move(g));
    }
    font->Glyphs().AddAll(std::move(glyphs)); // keeps the first of duplicate codes
    FFonts.push_back(std::move(font));
  }
}
