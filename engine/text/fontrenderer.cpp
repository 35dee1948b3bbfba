/*
 * Lays out a string with the glyphs of one font, working in thousandths of an em that are scaled
 * by Size. RenderText first shapes Arabic letters, then puts the text into display order, then
 * walks a pen along it and appends outlines and bars to the polygon. MeasureText and
 * GetCharPositions skip shaping and take the characters as given. Set Size, CharacterSpacing,
 * TightEnds and EdgeStep before a call; they are read on the spot. Looking up a glyph may load it
 * into the font and so may raise the font's creation error.
 */
#include "engine/text/fontrenderer.h"

#include "engine/text/glyphoutline.h"

#include "platform/core/numeric.h"

#include <fribidi.h>

#include <algorithm>
#include <cmath>

namespace {
struct TShapeEntry {
  uint16_t Letter, Isolated, Final, Initial, Medial;
};

// The letter and its isolated, final, initial and medial presentation forms (0 = none).
constexpr TShapeEntry ShapingTable[] = {
#include "engine/text/arabictable.inc"
};

const TShapeEntry *FindEntry(uint16_t C) {
  // Binary search: the included table must be sorted by Letter, ascending.
  auto it = std::lower_bound(std::begin(ShapingTable), std::end(ShapingTable), C,
                             [](const TShapeEntry &e, uint16_t c) { return e.Letter < c; });
  return it != std::end(ShapingTable) && it->Letter == C ? &*it : nullptr;
}

// Serves letters without a table entry: with all forms 0 no joining branch below changes their
// code.
constexpr TShapeEntry NoForms{0, 0, 0, 0, 0};

inline bool InArabic(uint16_t C) { return C >= 0x0621 && C <= 0x06D3; }
} // namespace

QString ShapeArabicForms(const QString &Text) {
  QString result;
  result.reserve(Text.size());
  // prevJoins tells whether the letter before connects to this one. Three letters that have all
  // four forms come out as initial, medial, final.
  bool prevJoins = false, skip = false;
  const qsizetype n = Text.size();
  for (qsizetype i = 0; i < n; ++i) {
    uint16_t c = Text[i].unicode();
    const uint16_t next = i + 1 < n ? Text[i + 1].unicode() : 0;
    bool ligature = false;
    // Lam followed by one of four alefs becomes a single ligature character, and skip then drops
    // the alef on the next turn.
    if (c == 0x0644) {
      switch (next) {
      case 0x0622: c = 0xFEF5; ligature = true; break;
      case 0x0623: c = 0xFEF7; ligature = true; break;
      case 0x0625: c = 0xFEF9; ligature = true; break;
      case 0x0627: c = 0xFEFB; ligature = true; break;
      default: break;
      }
    }
    const TShapeEntry *e = FindEntry(c);
    const TShapeEntry &entry = e ? *e : NoForms;
    const TShapeEntry *ne = FindEntry(next);
    // The next letter connects backwards only if it has a final or medial form. At the end of the
    // text next is 0, which is outside the Arabic range.
    const bool nextJoins = InArabic(next) && ne && (ne->Final || ne->Medial);
    if (ligature) {
      // c is already the ligature code here and so was entry's key; the table needs entries for
      // the four ligatures, or this yields 0.
      c = (prevJoins && entry.Final) ? entry.Final : entry.Isolated;
      prevJoins = false;
    } else if (InArabic(c)) {
      if (prevJoins && nextJoins && entry.Medial) c = entry.Medial;
      else if (nextJoins && entry.Initial) c = entry.Initial;
      else if (prevJoins && entry.Final) c = entry.Final;
      else if (entry.Isolated) c = entry.Isolated;
      // A letter with neither an initial nor a medial form cannot connect forwards, so the one
      // after it starts afresh.
      prevJoins = nextJoins && (entry.Initial || entry.Medial);
    } else {
      prevJoins = false;
    }
    if (!skip) result.append(QChar(c));
    skip = ligature;
  }
  return result;
}

QString ReorderForDisplay(const QString &Text) {
  if (Text.isEmpty()) return Text;
  // UCS-4 keeps a surrogate pair together as one character, which reversing UTF-16 units would
  // tear apart.
  const QList<uint> logical = Text.toUcs4();
  std::vector<FriBidiChar> in(logical.begin(), logical.end()), out(in.size() + 1);
  // With a left-to-right base the runs keep their places from the left and right-to-left runs are
  // reversed within them.
  FriBidiParType dir = FRIBIDI_PAR_LTR;
  if (!fribidi_log2vis(in.data(), FriBidiStrIndex(in.size()), &dir, out.data(), nullptr, nullptr, nullptr))
    return Text; // keep the logical order when reordering fails
  return QString::fromUcs4(reinterpret_cast<const char32_t *>(out.data()), qsizetype(in.size()));
}

// Joining depends on neighbours in logical order, so it must come before reordering.
QString ShapeArabicText(const QString &Text) { return ReorderForDisplay(ShapeArabicForms(Text)); }

double TdtpFontRenderer::GetAscent() const { return FFont->FAscent * Size / 1000.0; }

double TdtpFontRenderer::GetLineSpacing() const { return (FFont->FAscent + FFont->FDescent) * Size / 1000.0; }

void TdtpFontRenderer::MeasureText(const QString &Text, double &Width, double &Height) {
  // Set before the early return, so empty text still has the height of a line.
  Height = GetLineSpacing();
  Width = 0;
  const qsizetype n = Text.size();
  if (n == 0 || Size <= 0) return;
  double w = 0;
  for (qsizetype i = 0; i < n; ++i) {
    const TdtpGlyph *g = FFont->GetGlyph(Text[i].unicode());
    double a = g->FAdvance;
    // Tight ends push a first glyph that overhangs to the left back to 0 and end the last one at
    // its ink. Advances of 500, a first origin of -20 and a last origin of 30 with a box of 400
    // give 20 + 500 + 430 = 950, or 9.5 at Size 10.
    if (TightEnds && i == 0 && g->FOriginX < 0) w -= g->FOriginX;
    if (TightEnds && i == n - 1) a = g->FOriginX + g->FBlackBoxX;
    w += a;
  }
  // Spacing counts between characters here, n - 1 times.
  if (CharacterSpacing != 0 && n > 1) w += CharacterSpacing * 1000 * double(n - 1);
  Width = w * Size / 1000.0;
}

void TdtpFontRenderer::GetCharPositions(const QString &Text, std::vector<TFloatPoint> &Positions) {
  const qsizetype n = Text.size();
  Positions.resize(size_t(n) + 1);
  const double s = Size / 1000.0;
  double x = 0;
  if (TightEnds && n > 0) {
    const TdtpGlyph *g = FFont->GetGlyph(Text[0].unicode());
    if (g->FOriginX < 0) x = -g->FOriginX * s;
  }
  Positions[0].X = float(x);
  for (qsizetype i = 0; i < n; ++i) {
    const TdtpGlyph *g = FFont->GetGlyph(Text[i].unicode());
    // Spacing follows the last character too, so the final caret may lie beyond the measured
    // width. Advances 500 and 600 at Size 20 without spacing give 0, 10 and 22.
    x += (g->FAdvance + CharacterSpacing * 1000) * s;
    Positions[size_t(i) + 1].X = float(x);
  }
}

void TdtpFontRenderer::RenderText(const QString &Text, TPolygon32Ex &Polygon, double X, double Y, double Scale) {
  // Cleared before the early returns, so the caller never sees placements of an earlier text.
  if (Placements) Placements->clear();
  if (Size <= 0) return; // a zero or negative height renders nothing
  const QString t = ShapeArabicText(Text);
  if (t.isEmpty()) return;
  // Outline points are already 16.16, so k scales them without another 65536: at Size 12 and Scale
  // 1, 500 font units become 6 output units.
  const double k = Scale * Size / 1000.0;
  double x0 = X * 65536.0;
  const double y0 = Y * 65536.0;
  const double spacing = CharacterSpacing * 1000;
  const double step = std::nearbyint(EdgeStep * Scale * 65536.0);
  auto T = [&](TFixedPoint p) {
    return TFixedPoint{Round(p.X * k + x0), Round(p.Y * k + y0)};
  };
  // The polygon's trailing empty polyline (a new polygon has one) is filled first.
  auto startLine = [&]() -> TArrayOfFixedPoint & {
    if (Polygon.Points.empty() || !Polygon.Points.back().empty()) Polygon.NewLine();
    return Polygon.Points.back();
  };
  int orientation = 0;
  auto addBar = [&](double w, double ya, double yb) {
    // The first glyph with a nonzero area decides the winding, so that bars turn the same way as
    // the letters. It is looked up once a bar is needed and then kept.
    if (orientation == 0) {
      for (qsizetype i = 0; i < t.size() && orientation == 0; ++i)
        orientation = GetOrientation(FFont->GetGlyph(t[i].unicode())->FOutline.get());
    }
    auto fx = [](double v) { return int32_t(std::lround(v * 65536.0)); };
    TArrayOfFixedPoint &line = startLine();
    if (orientation == 1) {
      // With ya above yb and y down, this order has a positive area, matching orientation 1. T
      // adds the current pen, so x runs from 0 to w.
      for (auto [px, py] : {std::pair{0.0, ya}, {w, ya}, {w, yb}, {0.0, yb}})
        line.push_back(T(TFixedPoint{fx(px), fx(py)}));
    } else {
      for (auto [px, py] : {std::pair{0.0, yb}, {w, yb}, {w, ya}, {0.0, ya}})
        line.push_back(T(TFixedPoint{fx(px), fx(py)}));
    }
  };
  auto polylineCount = [&]() {
    // A trailing empty polyline is left out because startLine will fill it; the result is the
    // index the next polyline gets.
    return int32_t(Polygon.Points.size()) - ((!Polygon.Points.empty() && Polygon.Points.back().empty()) ? 1 : 0);
  };
  if (TightEnds) {
    const TdtpGlyph *g = FFont->GetGlyph(t[0].unicode());
    if (g->FOriginX < 0) x0 -= g->FOriginX * k * 65536.0;
  }
  for (qsizetype ci = 0; ci < t.size(); ++ci) {
    const TdtpGlyph *g = FFont->GetGlyph(t[ci].unicode());
    TdtpGlyphPlacement *placement = nullptr;
    if (Placements) {
      Placements->push_back(TdtpGlyphPlacement{Round(x0), Round(g->FBlackBoxX * k * 65536.0 + x0), polylineCount(),
                                               g->PolylineCount()});
      placement = &Placements->back();
    }
    if (g->FOutline) {
      for (const TArrayOfFixedPoint &src : g->FOutline->Points) {
        TArrayOfFixedPoint &line = startLine();
        const size_t n = src.size();
        if (step <= 0 || n < 2) {
          for (const TFixedPoint &p : src) line.push_back(T(p));
          continue;
        }
        line.push_back(T(src[0]));
        TFixedPoint prev = line.back();
        // Runs to n and wraps to point 0, so the closing edge is divided too, while its end point
        // is not repeated.
        for (size_t j = 1; j <= n; ++j) {
          const TFixedPoint q = T(src[j % n]);
          const double dx = double(q.X) - prev.X, dy = double(q.Y) - prev.Y;
          double d = dx == 0 ? std::fabs(dy) : dy == 0 ? std::fabs(dx) : std::nearbyint(std::hypot(dx, dy));
          // Number of equal pieces, at least one: an edge of 300 with step 100 gets m = 3 and new
          // points at 100 and 200.
          const int64_t m = std::max<int64_t>(1, Round64(d / step));
          for (int64_t i = 1; i < m; ++i)
            line.push_back(TFixedPoint{Round(prev.X + dx * double(i) / double(m)), Round(prev.Y + dy * double(i) / double(m))});
          if (j < n) line.push_back(q);
          prev = q;
        }
      }
    }
    const double w = g->FAdvance + spacing;
    if (FFont->FStyle & fsUnderline) {
      // Y grows downwards from the baseline: a descent of 200 puts the underline from 95 to 170
      // below it.
      addBar(w, FFont->FDescent - 105, FFont->FDescent - 30);
      if (placement) ++placement->PolylineCount;
    }
    if (FFont->FStyle & fsStrikeOut) {
      // Negative values lie above the baseline: an ascent of 900 gives -250 to -195.
      addBar(w, 200 - FFont->FAscent / 2, 255 - FFont->FAscent / 2);
      if (placement) ++placement->PolylineCount;
    }
    // The same advance as the bar width w, so bars of neighbouring glyphs meet without a gap.
    x0 += (g->FAdvance + spacing) * 65536.0 * k;
  }
}
