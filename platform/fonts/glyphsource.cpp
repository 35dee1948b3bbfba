#include "platform/fonts/glyphsource.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <utility>

namespace {
struct TFaceKey {
  QString Family; // lower case for registered files, as asked for fontconfig matches
  uint8_t Style;  // gsBold | gsItalic
  bool operator<(const TFaceKey &O) const { return Family != O.Family ? Family < O.Family : Style < O.Style; }
};

struct TFontFile {
  QString Path;
  int Index = 0;
};

constexpr uint8_t StyleMask = gsBold | gsItalic;

int32_t ToInt(double V) { return int32_t(std::lround(V)); }

// What tells a font file changed since it was opened.
struct TFileStamp {
  int64_t Size = -1, Inode = 0, Device = 0, ModifyNs = 0;
  bool operator==(const TFileStamp &) const = default;
};

std::optional<TFileStamp> StampOf(const QByteArray &Path) {
  struct stat info {};
  if (::stat(Path.constData(), &info) != 0) return std::nullopt;
  return TFileStamp{int64_t(info.st_size), int64_t(info.st_ino), int64_t(info.st_dev),
                    int64_t(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
}

// One face of a font file opened for the whole process. What is read at the open stays as it
// is; the FreeType face (whose glyph slot every load writes) and the glyphs loaded from it are
// used under Lock only, as FreeType allows a face one thread at a time.
struct TSharedFace {
  FT_Face Face = nullptr;
  TFileStamp Stamp;
  QString Family;      // as the file names it
  uint8_t Style = 0;   // the file's own gsBold | gsItalic
  bool Usable = false; // scalable, with an em size
  double Scale = 1;    // font units per design unit
  int32_t Ascent = 0, Descent = 0;
  int32_t UnderlinePosition = 0, UnderlineThickness = 1, StrikeOutPosition = 0, StrikeOutSize = 1;

  struct TGlyph {
    bool Ok = false;
    TGlyphMetrics Metrics;
    TGlyphOutlineRecords Outline;
  };
  std::mutex Lock;
  // Glyphs by glyph index (codes the font lacks share its missing glyph), with the synthesised
  // bold and italic in bits 32 and 33. The first MaxGlyphs loaded are kept; a text of more
  // (a large script, or a metafile of every code) loads the rest each time.
  static constexpr size_t MaxGlyphs = 4096;
  std::unordered_map<uint64_t, TGlyph> Glyphs;

  TGlyph Load(FT_UInt Index, bool SynthBold, bool SynthItalic);
};

// The font files of the process, by path and face index, all opened in one FreeType library.
// Faces are never closed: a machine has a bounded number of font files, and what a document
// opened is there for the next one. A file that changed since its open (a registered file
// rewritten, say) is opened anew; the faces realised from the old open keep it.
class TFaceStore {
public:
  // Never destroyed, so that faces held by objects destroyed at exit still find their library.
  static TFaceStore &Instance() {
    static TFaceStore *const store = new TFaceStore;
    return *store;
  }

  bool Ready() const { return FLibrary != nullptr; }
  // The face of Path's face Index; nullptr when it cannot be opened. Any face FreeType opens
  // is given, scalable or not.
  TSharedFace *Open(const QString &Path, int Index);

  std::atomic<int64_t> Opened{0}, Loaded{0};

private:
  TFaceStore() {
    if (FT_Init_FreeType(&FLibrary) != 0) FLibrary = nullptr;
  }
  void Read(TSharedFace &F);

  FT_Library FLibrary = nullptr;
  // Guards the map and the library, on which two FT_New_Face calls must not overlap.
  std::mutex FLock;
  std::map<std::pair<QString, int>, std::unique_ptr<TSharedFace>> FFaces;
  std::vector<std::unique_ptr<TSharedFace>> FReplaced; // opens of files that changed since
};

TSharedFace *TFaceStore::Open(const QString &Path, int Index) {
  if (!FLibrary) return nullptr;
  const QByteArray path = Path.toLocal8Bit();
  const std::optional<TFileStamp> stamp = StampOf(path);
  const std::lock_guard<std::mutex> guard(FLock);
  const auto key = std::make_pair(Path, Index);
  auto it = FFaces.find(key);
  if (it != FFaces.end()) {
    if (stamp && *stamp == it->second->Stamp) return it->second.get();
    FReplaced.push_back(std::move(it->second));
    FFaces.erase(it);
  }
  if (!stamp) return nullptr;
  ++Opened;
  FT_Face face;
  if (FT_New_Face(FLibrary, path.constData(), Index, &face) != 0) return nullptr;
  auto shared = std::make_unique<TSharedFace>();
  shared->Face = face;
  shared->Stamp = *stamp;
  Read(*shared);
  return FFaces.emplace(key, std::move(shared)).first->second.get();
}

void TFaceStore::Read(TSharedFace &F) {
  FT_Face face = F.Face;
  if (face->style_flags & FT_STYLE_FLAG_BOLD) F.Style |= gsBold;
  if (face->style_flags & FT_STYLE_FLAG_ITALIC) F.Style |= gsItalic;
  F.Family = QString::fromUtf8(face->family_name ? face->family_name : "");
  F.Usable = FT_IS_SCALABLE(face) && face->units_per_EM != 0;
  if (!F.Usable) return;
  FT_Select_Charmap(face, FT_ENCODING_UNICODE);
  const double s = F.Scale = 1000.0 / face->units_per_EM;
  auto *os2 = static_cast<TT_OS2 *>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
  if (os2 && os2->version != 0xFFFF && (os2->usWinAscent || os2->usWinDescent)) {
    F.Ascent = ToInt(os2->usWinAscent * s);
    F.Descent = ToInt(os2->usWinDescent * s);
  } else {
    F.Ascent = ToInt(face->ascender * s);
    F.Descent = ToInt(-face->descender * s);
  }
  // Lines of underlined and struck-out text; a face without them gets the usual proportions.
  F.UnderlinePosition = face->underline_thickness > 0 ? ToInt(-face->underline_position * s) : 100;
  F.UnderlineThickness = std::max(1, face->underline_thickness > 0 ? ToInt(face->underline_thickness * s) : 50);
  const bool strike = os2 && os2->version != 0xFFFF && os2->yStrikeoutSize > 0;
  F.StrikeOutPosition = strike ? ToInt(os2->yStrikeoutPosition * s) : 250;
  F.StrikeOutSize = std::max(1, strike ? ToInt(os2->yStrikeoutSize * s) : F.UnderlineThickness);
}
} // namespace

struct TGlyphContext::TImpl {
  std::map<TFaceKey, TFontFile> Registered;
};

struct TGlyphFace::TImpl {
  TSharedFace *Face = nullptr; // the store's, for the life of the process
};

TGlyphFace::~TGlyphFace() = default;

namespace {
TFixedPoint ToFixed(const FT_Vector &P, double Scale) {
  return TFixedPoint{int32_t(std::lround(P.x * Scale * 65536.0)), int32_t(std::lround(P.y * Scale * 65536.0))};
}

// Walks one FreeType outline into records laid out like native TrueType outlines: each
// contour starts on the curve; runs of on-curve points form line records, runs of
// conic control points with their closing on-curve point form quadratic-spline records.
void WalkOutline(const FT_Outline &O, double Scale, TGlyphOutlineRecords &Out) {
  int first = 0;
  for (int c = 0; c < O.n_contours; ++c) {
    int last = O.contours[c];
    if (last < first || last >= O.n_points) break;
    int n = last - first + 1;
    auto tag = [&](int i) { return FT_CURVE_TAG(O.tags[first + i]); };
    auto pt = [&](int i) { return ToFixed(O.points[first + i], Scale); };
    int s = 0;
    while (s < n && tag(s) != FT_CURVE_TAG_ON)
      ++s;
    TGlyphContour contour;
    std::vector<int> order; // the points after the start, in contour order
    if (s == n) {
      // No point on the curve: start at the implied midpoint of the last and first points.
      TFixedPoint a = pt(n - 1), b = pt(0);
      contour.Start = TFixedPoint{(a.X + b.X) / 2, (a.Y + b.Y) / 2};
      for (int i = 0; i < n; ++i)
        order.push_back(i);
    } else {
      contour.Start = pt(s);
      for (int k = 1; k < n; ++k)
        order.push_back((s + k) % n);
    }
    std::vector<TFixedPoint> pending; // control points waiting for their end point
    TGlyphCurveType pendingType = TGlyphCurveType::gctQSpline;
    auto onCurve = [&](TFixedPoint p, bool closing) {
      if (!pending.empty()) {
        pending.push_back(p);
        contour.Curves.push_back(TGlyphCurve{pendingType, std::move(pending)});
        pending.clear();
      } else if (!closing) { // the closing line back to the start is implied
        if (contour.Curves.empty() || contour.Curves.back().Type != TGlyphCurveType::gctLine)
          contour.Curves.push_back(TGlyphCurve{TGlyphCurveType::gctLine, {}});
        contour.Curves.back().Points.push_back(p);
      }
    };
    for (int i : order) {
      int t = tag(i);
      if (t == FT_CURVE_TAG_ON) {
        onCurve(pt(i), false);
      } else {
        pendingType = t == FT_CURVE_TAG_CUBIC ? TGlyphCurveType::gctCubic : TGlyphCurveType::gctQSpline;
        pending.push_back(pt(i));
      }
    }
    onCurve(contour.Start, true);
    Out.push_back(std::move(contour));
    first = last + 1;
  }
}

TSharedFace::TGlyph TSharedFace::Load(FT_UInt Index, bool SynthBold, bool SynthItalic) {
  TGlyph g;
  if (FT_Load_Glyph(Face, Index, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0) return g;
  FT_GlyphSlot slot = Face->glyph;
  if (slot->format != FT_GLYPH_FORMAT_OUTLINE) return g;
  const double s = Scale;
  FT_Pos advance = slot->advance.x;
  if (SynthBold) {
    FT_Pos strength = Face->units_per_EM / 32;
    FT_Outline_EmboldenXY(&slot->outline, strength, strength);
    advance += strength;
  }
  if (SynthItalic) {
    FT_Matrix shear{0x10000, 0x0366A, 0, 0x10000};
    FT_Outline_Transform(&slot->outline, &shear);
  }
  g.Ok = true;
  g.Metrics.AdvanceX = ToInt(advance * s);
  if (slot->outline.n_points > 0) {
    FT_BBox box;
    FT_Outline_Get_CBox(&slot->outline, &box);
    int32_t left = int32_t(std::floor(box.xMin * s)), right = int32_t(std::ceil(box.xMax * s));
    int32_t top = int32_t(std::ceil(box.yMax * s)), bottom = int32_t(std::floor(box.yMin * s));
    g.Metrics.OriginX = left;
    g.Metrics.OriginY = top;
    g.Metrics.BlackBoxX = right - left;
    g.Metrics.BlackBoxY = top - bottom;
    WalkOutline(slot->outline, s, g.Outline);
  }
  return g;
}
} // namespace

bool TGlyphFace::LoadGlyph(uint16_t Code, TGlyphMetrics &Metrics, TGlyphOutlineRecords &Outline) {
  TSharedFace &face = *FImpl->Face;
  const std::lock_guard<std::mutex> guard(face.Lock);
  const FT_UInt index = FT_Get_Char_Index(face.Face, Code);
  const uint64_t key = uint64_t(index) | (FSynthBold ? uint64_t(1) << 32 : 0) | (FSynthItalic ? uint64_t(1) << 33 : 0);
  auto it = face.Glyphs.find(key);
  if (it != face.Glyphs.end()) {
    Metrics = it->second.Metrics;
    Outline = it->second.Outline;
    return it->second.Ok;
  }
  ++TFaceStore::Instance().Loaded;
  TSharedFace::TGlyph glyph = face.Load(index, FSynthBold, FSynthItalic);
  Metrics = glyph.Metrics;
  if (face.Glyphs.size() >= TSharedFace::MaxGlyphs) {
    Outline = std::move(glyph.Outline);
    return glyph.Ok;
  }
  Outline = glyph.Outline;
  return face.Glyphs.emplace(key, std::move(glyph)).first->second.Ok;
}

TGlyphContext::TGlyphContext() : FImpl(std::make_unique<TImpl>()) {}

TGlyphContext::~TGlyphContext() = default;

int64_t TGlyphContext::FacesOpened() { return TFaceStore::Instance().Opened; }
int64_t TGlyphContext::GlyphsLoaded() { return TFaceStore::Instance().Loaded; }

bool TGlyphContext::RegisterFontFile(const QString &FileName) {
  const TSharedFace *face = TFaceStore::Instance().Open(FileName, 0);
  if (!face || face->Family.isEmpty()) return false;
  FImpl->Registered[TFaceKey{face->Family.toLower(), face->Style}] = TFontFile{FileName, 0};
  return true;
}

namespace {
// Asks fontconfig for the best file of Family in Style, preferring TrueType outlines.
bool MatchFontFile(const QString &Family, uint8_t Style, TFontFile &File, uint8_t &Found) {
  if (!FcInit()) return false;
  QByteArray fam = Family.toUtf8();
  FcPattern *pat = FcPatternCreate();
  FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8 *>(fam.constData()));
  FcPatternAddInteger(pat, FC_WEIGHT, (Style & gsBold) ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pat, FC_SLANT, (Style & gsItalic) ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  FcPatternAddBool(pat, FC_SCALABLE, FcTrue);
  FcConfigSubstitute(nullptr, pat, FcMatchPattern);
  FcDefaultSubstitute(pat);
  FcResult result;
  FcFontSet *set = FcFontSort(nullptr, pat, FcTrue, nullptr, &result);
  FcPatternDestroy(pat);
  if (!set) return false;
  FcPattern *chosen = nullptr;
  for (int pass = 0; pass < 2 && !chosen; ++pass) {
    for (int i = 0; i < set->nfont; ++i) {
      FcChar8 *format = nullptr;
      FcBool scalable = FcFalse;
      FcPatternGetBool(set->fonts[i], FC_SCALABLE, 0, &scalable);
      if (!scalable) continue;
      if (pass == 0 && (FcPatternGetString(set->fonts[i], FC_FONTFORMAT, 0, &format) != FcResultMatch ||
                        qstrcmp(reinterpret_cast<const char *>(format), "TrueType") != 0))
        continue;
      chosen = set->fonts[i];
      break;
    }
    // Only the best match's family counts as TrueType-preferred; beyond it any outline serves.
    if (!chosen && pass == 0 && set->nfont > 0) {
      FcChar8 *best = nullptr, *cand = nullptr;
      FcPatternGetString(set->fonts[0], FC_FAMILY, 0, &best);
      for (int i = 0; i < set->nfont && !chosen; ++i) {
        FcChar8 *format = nullptr;
        if (FcPatternGetString(set->fonts[i], FC_FAMILY, 0, &cand) == FcResultMatch && best &&
            qstrcmp(reinterpret_cast<const char *>(cand), reinterpret_cast<const char *>(best)) == 0 &&
            FcPatternGetString(set->fonts[i], FC_FONTFORMAT, 0, &format) == FcResultMatch &&
            qstrcmp(reinterpret_cast<const char *>(format), "TrueType") == 0)
          chosen = set->fonts[i];
      }
    }
  }
  bool ok = false;
  if (chosen) {
    FcChar8 *file = nullptr;
    int index = 0, weight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN;
    if (FcPatternGetString(chosen, FC_FILE, 0, &file) == FcResultMatch) {
      FcPatternGetInteger(chosen, FC_INDEX, 0, &index);
      FcPatternGetInteger(chosen, FC_WEIGHT, 0, &weight);
      FcPatternGetInteger(chosen, FC_SLANT, 0, &slant);
      File = TFontFile{QString::fromUtf8(reinterpret_cast<const char *>(file)), index};
      Found = 0;
      if (weight >= FC_WEIGHT_DEMIBOLD) Found |= gsBold;
      if (slant != FC_SLANT_ROMAN) Found |= gsItalic;
      ok = true;
    }
  }
  FcFontSetDestroy(set);
  return ok;
}

// fontconfig's answer for a family and style, asked once per process: a match substitutes
// the pattern and sorts every installed font. Failures are kept too.
bool MatchFontFileOnce(const QString &Family, uint8_t Style, TFontFile &File, uint8_t &Found) {
  struct TMatch {
    TFontFile File;
    uint8_t Found = 0;
  };
  static std::mutex Lock;
  static std::map<TFaceKey, std::optional<TMatch>> Matches;
  const TFaceKey key{Family, Style};
  const std::lock_guard<std::mutex> guard(Lock);
  auto it = Matches.find(key);
  if (it == Matches.end()) {
    TMatch match;
    std::optional<TMatch> result;
    if (MatchFontFile(Family, Style, match.File, match.Found)) result = match;
    it = Matches.emplace(key, std::move(result)).first;
  }
  if (!it->second) return false;
  File = it->second->File;
  Found = it->second->Found;
  return true;
}
} // namespace

std::unique_ptr<TGlyphFace> TGlyphContext::CreateFace(const QString &Family, uint8_t Style) {
  if (!TFaceStore::Instance().Ready() || Family.isEmpty()) return nullptr;
  Style &= StyleMask;
  TFontFile file;
  uint8_t found = 0;
  QString key = Family.toLower();
  auto exact = FImpl->Registered.find(TFaceKey{key, Style});
  if (exact != FImpl->Registered.end()) {
    file = exact->second;
    found = Style;
  } else {
    // A registered file of the family in another style, preferring the plain one.
    bool have = false;
    for (uint8_t s : {uint8_t(0), uint8_t(gsBold), uint8_t(gsItalic), uint8_t(gsBold | gsItalic)}) {
      auto it = FImpl->Registered.find(TFaceKey{key, s});
      if (it != FImpl->Registered.end() && (s & ~Style) == 0) {
        file = it->second;
        found = s;
        have = true;
      }
    }
    if (!have && !MatchFontFileOnce(Family, Style, file, found)) return nullptr;
  }
  TSharedFace *face = TFaceStore::Instance().Open(file.Path, file.Index);
  if (!face || !face->Usable) return nullptr;
  std::unique_ptr<TGlyphFace> result(new TGlyphFace);
  result->FImpl = std::make_unique<TGlyphFace::TImpl>();
  result->FImpl->Face = face;
  result->FFileName = file.Path;
  result->FSynthBold = (Style & gsBold) && !(found & gsBold);
  result->FSynthItalic = (Style & gsItalic) && !(found & gsItalic);
  result->FAscent = face->Ascent;
  result->FDescent = face->Descent;
  result->FUnderlinePosition = face->UnderlinePosition;
  result->FUnderlineThickness = face->UnderlineThickness;
  result->FStrikeOutPosition = face->StrikeOutPosition;
  result->FStrikeOutSize = face->StrikeOutSize;
  return result;
}
