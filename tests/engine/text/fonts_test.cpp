/*
 * Checks glyph outlines, font counting, the font store, text rendering and Arabic shaping, mostly
 * against the installed Liberation Sans file, without which the tests that need real glyphs fail.
 * A manager hands out counted fonts, a font makes its glyphs on demand, and a renderer turns text
 * into polygons from those glyphs. Store and LoadStore pass a manager's fonts through memory, so
 * tests can compare the bytes or damage them. No manager is shared between tests, and a font
 * pointer is good just as long as its manager keeps the font.
 */
#include "engine/text/dtpfont.h"
#include "engine/text/fontrenderer.h"
#include "engine/text/glyphoutline.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>
#include <chrono>
#include <random>
#include <string_view>

namespace {
const QString SansFile = QStringLiteral("/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf");
const QString Sans = QStringLiteral("Liberation Sans");

// Whole units in 16.16 fixed point: FP(1, 0).X is 65536.
TFixedPoint FP(int x, int y) { return TFixedPoint{x << 16, y << 16}; }

std::unique_ptr<TdtpFontManager> MakeManager() {
  auto m = std::make_unique<TdtpFontManager>();
  // EXPECT and not ASSERT, because ASSERT returns without a value and so does not compile in a
  // function that returns one.
  EXPECT_TRUE(m->GlyphContext().RegisterFontFile(SansFile));
  return m;
}

QByteArray Store(TdtpFontManager &M) {
  QBuffer b;
  b.open(QIODevice::WriteOnly);
  M.SaveToStream(b);
  return b.data();
}

void LoadStore(TdtpFontManager &M, const QByteArray &Bytes) {
  QBuffer b;
  // The data must be set before opening, as QBuffer ignores setData while it is open.
  b.setData(Bytes);
  b.open(QIODevice::ReadOnly);
  M.LoadFromStream(b);
}
} // namespace

TEST(GlyphOutline, ConvertsRecordsIntoClosedPolylinesWithYDown) {
  TGlyphOutlineRecords rec(2);
  rec[0].Start = FP(0, 0);
  rec[0].Curves.push_back({TGlyphCurveType::gctLine, {FP(10, 0), FP(10, 0), FP(10, 10), FP(0, 10)}});
  rec[1].Start = FP(100, 0);
  // Two control points: the curve passes through their implied midpoint.
  rec[1].Curves.push_back({TGlyphCurveType::gctQSpline, {FP(100, 2), FP(102, 2), FP(102, 0)}});
  TPolygon32Ex p;
  ConvertOutline(rec, p);
  ASSERT_EQ(p.Points.size(), 2u);
  // The repeated point (10, 0) appears once, y changes sign, and the start is not added again at
  // the end: closing the polyline is implied.
  EXPECT_EQ(p.Points[0], (TArrayOfFixedPoint{FP(0, 0), FP(10, 0), FP(10, -10), FP(0, -10)}));
  const auto &curve = p.Points[1];
  EXPECT_EQ(curve.front(), FP(100, 0));
  EXPECT_EQ(curve.back(), FP(102, 0));
  // The midpoint of (100, 2) and (102, 2) is (101, 2), which the flip turns into (101, -2). The
  // search is for an exact match, so the flattening has to end one piece precisely there.
  EXPECT_NE(std::find(curve.begin(), curve.end(), FP(101, -2)), curve.end()); // the implied on-curve point
}

TEST(GlyphOutline, FlatteningKeepsPiecesWithinTolerance) {
  // Flattening appends to the vector, so the start is put in first and the loop below measures the
  // first piece too.
  TArrayOfFixedPoint line{FP(0, 0)};
  FlattenQuadSpline(line, FP(0, 0), FP(500, 1000), FP(1000, 0));
  ASSERT_GT(line.size(), 8u);
  for (size_t i = 1; i < line.size(); ++i) {
    // The bound is on the sum of the x and y distances, not on the straight length, hence twice
    // the tolerance.
    int64_t d = std::llabs(int64_t(line[i].X) - line[i - 1].X) + std::llabs(int64_t(line[i].Y) - line[i - 1].Y);
    EXPECT_LE(d, 2 * GlyphFlattenTolerance);
  }
  EXPECT_EQ(line.back(), FP(1000, 0));
  // A degenerate control point appends the control and the end only.
  TArrayOfFixedPoint flat;
  FlattenQuadSpline(flat, FP(0, 0), FP(0, 0), FP(50, 0));
  EXPECT_EQ(flat, (TArrayOfFixedPoint{FP(0, 0), FP(50, 0)}));
  TArrayOfFixedPoint cubic;
  FlattenCubicSpline(cubic, FP(0, 0), FP(0, 500), FP(500, 500), FP(500, 0));
  EXPECT_GT(cubic.size(), 8u);
  EXPECT_EQ(cubic.back(), FP(500, 0));
}

TEST(Fonts, GlyphsFromAnInstalledFont) {
  auto m = MakeManager();
  TdtpFont *f = m->AcquireFont(Sans, 0, nullptr);
  ASSERT_NE(f, nullptr);
  // Metrics are in thousandths of the em: 1854 * 1000 / 2048 is 905.3, held as 905.
  EXPECT_EQ(f->FAscent, 905); // usWinAscent 1854 of 2048
  EXPECT_EQ(f->FDescent, 212);
  TdtpGlyph *o = f->GetGlyph(u'O');
  ASSERT_TRUE(o->FOutline);
  ASSERT_EQ(o->FOutline->Points.size(), 2u);
  // GetOrientation judges a whole polygon, so each contour of the O gets one of its own. The hole
  // must wind against the outer contour.
  TPolygon32Ex a, b;
  a.Points = {o->FOutline->Points[0]};
  b.Points = {o->FOutline->Points[1]};
  EXPECT_NE(GetOrientation(&a), 0);
  EXPECT_NE(GetOrientation(&a), GetOrientation(&b));
  EXPECT_EQ(GetOrientation(o->FOutline.get()), GetOrientation(&a)); // the outer contour comes first
  EXPECT_GT(o->FAdvance, 700);
  EXPECT_LT(o->FOriginY, 800);
  TdtpGlyph *blank = f->GetGlyph(u' ');
  // A blank is still a glyph with an advance; only its outline is null, so code that draws has to
  // test FOutline.
  EXPECT_FALSE(blank->FOutline);
  EXPECT_GT(blank->FAdvance, 200);
  EXPECT_EQ(f->GetGlyph(u'O'), o); // cached
  // Glyphs stay sorted for the binary search.
  for (int i = 1; i < f->Glyphs().Count(); ++i)
    EXPECT_LT(f->Glyphs().GetItems(i - 1)->FCharCode, f->Glyphs().GetItems(i)->FCharCode);
}

TEST(Fonts, CountingAndPurge) {
  auto m = MakeManager();
  TdtpFont *a = m->AcquireFont(Sans, 0, nullptr);
  TdtpFont *b = m->AcquireFont(Sans, 0, nullptr);
  EXPECT_EQ(a, b);
  EXPECT_EQ(a->RefCount, 2);
  // The third argument is the font the caller already holds. Asking for the same one again hands
  // it back without counting twice.
  EXPECT_EQ(m->AcquireFont(Sans, 0, a), a);
  EXPECT_EQ(a->RefCount, 2);
  TdtpFont *bold = m->AcquireFont(Sans, fsBold, nullptr);
  TdtpFont *lower = m->AcquireFont(QStringLiteral("liberation sans"), 0, nullptr);
  EXPECT_NE(bold, a);
  // Names are matched by case, so the lower-case spelling gets an entry of its own.
  EXPECT_NE(lower, a);
  // An empty name yields null and leaves the held font counted.
  EXPECT_EQ(m->AcquireFont(QString(), 0, a), nullptr);
  EXPECT_EQ(a->RefCount, 2);
  m->ReleaseFont(Sans, 0);
  m->Purge();
  // One of the two counts on the plain font is left, so Purge keeps all three entries.
  EXPECT_EQ(m->Count(), 3);
  // This brings the count to 0 and the next Purge drops the font; a and b must not be used after
  // it.
  m->ReleaseFont(Sans, 0);
  m->Purge();
  EXPECT_EQ(m->Count(), 2);
  // Moving a shape to another font releases the old one.
  TdtpFont *moved = m->AcquireFont(Sans, fsItalic, bold);
  // Reading the released font is possible because a count of 0 frees nothing until a Purge runs.
  EXPECT_EQ(bold->RefCount, 0);
  EXPECT_EQ(moved->RefCount, 1);
}

// A font that cannot be created leaves the caller's font counted, so no Purge frees it while
// a shape still holds it.
TEST(Fonts, AFailedAcquireKeepsTheHeldFont) {
  QTemporaryDir dir;
  const QString copy = dir.filePath(QStringLiteral("sans.ttf"));
  // The file is emptied further down, so the test works on a copy that goes away with the
  // temporary directory.
  ASSERT_TRUE(QFile::copy(SansFile, copy));
  TdtpFontManager m;
  ASSERT_TRUE(m.GlyphContext().RegisterFontFile(copy));
  TdtpFont *held = m.AcquireFont(Sans, 0, nullptr);
  ASSERT_NE(held, nullptr);
  // The bold style falls back to the registered file, which no longer holds a font.
  ASSERT_TRUE(QFile::resize(copy, 0));
  EXPECT_THROW(m.AcquireFont(Sans, fsBold, held), EFontError);
  EXPECT_EQ(held->RefCount, 1);
  m.Purge();
  // A count of 1 also shows that the failed bold font left no entry behind.
  ASSERT_EQ(m.Count(), 1);
  EXPECT_EQ(m.GetItems(0), held);
  EXPECT_EQ(held->FName, Sans);
}

namespace {
// A store of one font whose glyphs (without outlines) come in the order of Codes.
QByteArray GlyphStore(const std::vector<uint16_t> &Codes) {
  // Layout: the signature, a version, the font count, the font's own fields with a zero-terminated
  // name, then one record of 27 bytes per glyph (2 + 4 + 5 * 4 + 1). Integers are little-endian
  // whatever the host.
  QByteArray b("FNT");
  auto i32 = [&](int32_t v) {
    char c[4];
    qToLittleEndian(v, c);
    b.append(c, 4);
  };
  auto u16 = [&](uint16_t v) {
    char c[2];
    qToLittleEndian(v, c);
    b.append(c, 2);
  };
  // 256 is stored as the bytes 00 01, the version that a saved store carries.
  u16(256);
  i32(1);
  i32(1);
  b.append('F');
  b.append(char(0));
  for (int32_t v : {900, 200, 1, int32_t(Codes.size())})
    i32(v);
  for (size_t i = 0; i < Codes.size(); ++i) {
    u16(Codes[i]);
    i32(int32_t(i)); // the advance tells which record was kept
    for (int k = 0; k < 5; ++k)
      i32(0);
    b.append(char(0));
  }
  return b;
}
} // namespace

// Glyphs are read sorted whatever their order in the store (the first of duplicate codes kept),
// and a store in descending order loads about as fast as one in ascending order.
TEST(FontStore, GlyphOrderOfTheStore) {
  // In the second row the codes 20, 5, 20, 7, 5 get the advances 0 to 4. Sorted, with the first of
  // each code kept, that leaves 5 from record 1, 7 from record 3 and 20 from record 0; records 2
  // and 4 are dropped.
  const struct {
    const char *Why;
    std::vector<uint16_t> Codes;
    std::vector<std::pair<uint16_t, int>> Expected; // code and advance
  } Rows[] = {
      {"descending", {30, 20, 10}, {{10, 2}, {20, 1}, {30, 0}}},
      {"mixed with duplicates", {20, 5, 20, 7, 5}, {{5, 1}, {7, 3}, {20, 0}}},
  };
  for (const auto &Row : Rows) {
    SCOPED_TRACE(Row.Why);
    TdtpFontManager m;
    LoadStore(m, GlyphStore(Row.Codes));
    ASSERT_EQ(m.Count(), 1);
    const TdtpGlyphList &g = m.GetItems(0)->Glyphs();
    ASSERT_EQ(g.Count(), int(Row.Expected.size()));
    for (int i = 0; i < g.Count(); ++i) {
      EXPECT_EQ(g.GetItems(i)->FCharCode, Row.Expected[size_t(i)].first) << i;
      EXPECT_EQ(g.GetItems(i)->FAdvance, Row.Expected[size_t(i)].second) << i;
    }
  }
  std::vector<uint16_t> up(65536);
  // The counter is wider than the codes: a uint16_t would wrap to 0 before reaching 65536 and the
  // loop would not end.
  for (size_t i = 0; i < up.size(); ++i)
    up[i] = uint16_t(i);
  const std::vector<uint16_t> down(up.rbegin(), up.rend());
  // The store is built before the call, so its construction stays out of the measured time.
  auto seconds = [](const QByteArray &Bytes) {
    TdtpFontManager m;
    const auto t0 = std::chrono::steady_clock::now();
    LoadStore(m, Bytes);
    EXPECT_EQ(m.GetItems(0)->Glyphs().Count(), 65536);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  };
  const double ascending = seconds(GlyphStore(up)), descending = seconds(GlyphStore(down));
  // The constant absorbs timer noise on short loads: 0.01 s ascending allows 0.08 s. Shifting the
  // list for every glyph of a descending store would move about 2 billion entries.
  EXPECT_LT(descending, 3 * ascending + 0.05) << ascending << " s ascending";
}

TEST(FontStore, RoundTripIsByteExact) {
  auto m = MakeManager();
  TdtpFont *f = m->AcquireFont(Sans, fsBold | fsUnderline, nullptr);
  // Called for its side effect of filling the glyph list: four different characters make the four
  // glyphs expected below.
  for (char16_t c : std::u16string_view(u"Ob 1")) f->GetGlyph(c);
  QByteArray first = Store(*m);
  // The length is given because the literal contains a zero byte, at which the plain constructor
  // would stop.
  ASSERT_EQ(first.left(5), QByteArray("FNT\x00\x01", 5));
  TdtpFontManager again;
  LoadStore(again, first);
  ASSERT_EQ(again.Count(), 1);
  TdtpFont *g = again.GetItems(0);
  EXPECT_EQ(g->FName, Sans);
  EXPECT_EQ(g->FStyle, fsBold | fsUnderline);
  // Loading starts the count at 0, since whoever held the font when it was written does not hold
  // this one. The writer's count was 1, so it has to be put back before the bytes are compared.
  EXPECT_EQ(g->RefCount, 0);
  EXPECT_EQ(g->Glyphs().Count(), 4);
  EXPECT_FALSE(g->Realized());
  g->RefCount = 1; // the stored count is the writer's
  EXPECT_EQ(Store(again), first);
}

TEST(FontStore, StoredFontsSurviveWhilePagesAreUnloaded) {
  auto m = MakeManager();
  m->AcquireFont(Sans, 0, nullptr)->GetGlyph(u'a');
  QByteArray bytes = Store(*m);
  TdtpFontManager loaded;
  LoadStore(loaded, bytes);
  bool unloaded = true;
  // The flag is captured by reference, so changing it later alters the answer without setting the
  // callback again.
  loaded.OnKeepStoredFonts = [&] { return unloaded; };
  // Sizes are compared and not bytes, because the loaded font's count is 0 where the written one
  // was 1.
  EXPECT_EQ(Store(loaded).size(), bytes.size());
  unloaded = false;
  loaded.Purge();
  EXPECT_EQ(loaded.Count(), 0);
}

TEST(FontStore, RefusesBadAndCorruptStores) {
  auto m = MakeManager();
  m->AcquireFont(Sans, 0, nullptr)->GetGlyph(u'Q');
  const QByteArray good = Store(*m);
  // Returns the error text, or an empty string when the store loads. An exception of another type
  // is not caught and fails the test.
  auto message = [](const QByteArray &bytes) -> QString {
    TdtpFontManager t;
    try {
      LoadStore(t, bytes);
    } catch (const EFontError &e) {
      return e.Message();
    }
    return QString();
  };
  // Nine bytes are a complete header (3 signature, 2 version, 4 font count of 0), so just the
  // altered field can cause the refusal.
  EXPECT_EQ(message(QByteArray("FNX\x00\x01\0\0\0\0", 9)), QStringLiteral("Font file is corrupt or incorrect"));
  EXPECT_EQ(message(QByteArray("FNT\x01\x00\0\0\0\0", 9)), QStringLiteral("Font file has unknown version"));
  // The font count occupies bytes 5 to 8, low byte first. Changing its ends turns 1 into
  // 0x7F0000FF, or 2130706687.
  QByteArray hostile = good;
  hostile[5] = char(0xFF); // font count near 2^31 with no bytes behind it
  hostile[8] = char(0x7F);
  EXPECT_EQ(message(hostile), QStringLiteral("Font file is corrupt or incorrect"));
  for (int cut = 0; cut < good.size(); cut += 7) EXPECT_FALSE(message(good.left(cut)).isEmpty()) << cut;
  // A fixed seed gives the same 300 single-bit changes on every run, so a failure can be repeated.
  std::mt19937 rng(7);
  for (int i = 0; i < 300; ++i) {
    QByteArray bad = good;
    bad[int(rng() % bad.size())] ^= char(1 << (rng() % 8));
    message(bad); // must either load or raise, never crash
  }
}

TEST(FontRenderer, MeasuringPositionsAndPlacements) {
  auto m = MakeManager();
  TdtpFont *f = m->AcquireFont(Sans, 0, nullptr);
  TdtpFontRenderer r(f);
  r.Size = 10;
  double w0, h, w1;
  r.MeasureText(QStringLiteral("abc"), w0, h);
  // At size 10 a font unit is 10 / 1000 = 0.01, which makes the height 11.17.
  EXPECT_NEAR(h, (905 + 212) * 0.01, 1e-9);
  r.CharacterSpacing = 0.1;
  r.MeasureText(QStringLiteral("abc"), w1, h);
  // Spacing 0.1 is 100 font units. Three letters have two gaps, so the measured width grows by 2
  // and not by 3.
  EXPECT_NEAR(w1 - w0, 200 * 0.01, 1e-9);
  std::vector<TFloatPoint> pos;
  r.GetCharPositions(QStringLiteral("abc"), pos);
  // One position per character plus the end of the text.
  ASSERT_EQ(pos.size(), 4u);
  EXPECT_NEAR(pos[3].X, w1 + 100 * 0.01, 1e-4); // the spacing follows the last character too
  r.CharacterSpacing = 0;
  r.TightEnds = true;
  const TdtpGlyph *l = f->GetGlyph(u'l');
  r.MeasureText(QStringLiteral("l"), w1, h);
  // With tight ends the width stops at the right edge of the ink instead of at the advance.
  EXPECT_NEAR(w1, (l->FOriginX + l->FBlackBoxX) * 0.01, 1e-9);
  r.TightEnds = false;
  TdtpGlyphPlacementList placements;
  r.Placements = &placements;
  TPolygon32Ex poly;
  r.RenderText(QString(), poly, 0, 0, 1);
  EXPECT_TRUE(placements.empty());
  // Empty text leaves one polyline rather than none, so an empty Points list is no test for it.
  EXPECT_EQ(poly.Points.size(), 1u);
  // The polygon is reused: its former content is replaced, and the indexes below start at 0 again.
  r.RenderText(QStringLiteral("O l"), poly, 0, 0, 1);
  ASSERT_EQ(placements.size(), 3u);
  EXPECT_EQ(placements[0].FirstPolyline, 0);
  EXPECT_EQ(placements[0].PolylineCount, 2);
  // The blank keeps a placement with no polylines, so placements and characters share their
  // indexes.
  EXPECT_EQ(placements[1].PolylineCount, 0);
  EXPECT_EQ(placements[2].FirstPolyline, 2);
  EXPECT_EQ(int(poly.Points.size()), 2 + f->GetGlyph(u'l')->PolylineCount());
  // EdgeStep 0 copies outline points one to one; a small step subdivides long edges.
  EXPECT_EQ(poly.Points[placements[2].FirstPolyline].size(), l->FOutline->Points[0].size());
  TPolygon32Ex fine;
  r.EdgeStep = 0.5;
  r.RenderText(QStringLiteral("l"), fine, 0, 0, 1);
  EXPECT_GT(fine.Points[0].size(), 5 * l->FOutline->Points[0].size());
}

TEST(FontRenderer, UnderlineBarsFollowEveryGlyph) {
  auto m = MakeManager();
  TdtpFont *f = m->AcquireFont(Sans, fsUnderline, nullptr);
  TdtpFontRenderer r(f);
  r.Size = 1000;
  TdtpGlyphPlacementList placements;
  r.Placements = &placements;
  TPolygon32Ex poly;
  r.RenderText(QStringLiteral("O "), poly, 0, 0, 1);
  ASSERT_EQ(placements.size(), 2u);
  // Two contours of the O and its bar make three; the blank has its bar alone.
  EXPECT_EQ(placements[0].PolylineCount, 3);
  EXPECT_EQ(placements[1].PolylineCount, 1);
  const auto &bar = poly.Points[placements[1].FirstPolyline];
  ASSERT_EQ(bar.size(), 4u);
  const TdtpGlyph *blank = f->GetGlyph(u' ');
  EXPECT_EQ(bar[1].X - bar[0].X, blank->FAdvance << 16); // the blank's advance, at one output unit per font unit
  TPolygon32Ex one;
  one.Points = {bar};
  TPolygon32Ex outer;
  outer.Points = {poly.Points[0]};
  // Under a nonzero fill, a bar wound the other way would cut a hole where it crosses a glyph.
  EXPECT_EQ(GetOrientation(&one), GetOrientation(&outer)); // bars wind like the glyphs
}

TEST(ArabicShaping, JoiningFormsAndLigatures) {
  // Expected forms are in reading order: three behs become initial, medial and final. Lam and alef
  // merge into one ligature, so the output can be shorter than the input.
  struct Row {
    std::u16string In, Out;
  } rows[] = {
      {u"\u0628", u"\uFE8F"},
      {u"\u0628\u0628\u0628", u"\uFE91\uFE92\uFE90"},
      {u"\u0644\u0627", u"\uFEFB"},
      {u"\u0628\u0644\u0627", u"\uFE91\uFEFC"},
      {u"\u0621\u0628", u"\uFE80\uFE8F"}, // hamza does not join forward
      {u"a\u0628", u"a\uFE8F"},
  };
  for (const Row &r : rows) {
    QString in = QString::fromUtf16(r.In.data(), qsizetype(r.In.size()));
    QString out = QString::fromUtf16(r.Out.data(), qsizetype(r.Out.size()));
    EXPECT_EQ(ShapeArabicForms(in), out) << in.toStdString();
  }
  // Right-to-left runs come out in display order.
  EXPECT_EQ(ShapeArabicText(QString::fromUtf16(u"\u0628\u0628\u0628")), QString::fromUtf16(u"\uFE90\uFE92\uFE91"));
  EXPECT_EQ(ShapeArabicText(QStringLiteral("abc")), QStringLiteral("abc"));
}

TEST(Fonts, MissingStylesAreSynthesised) {
  TGlyphContext context;
  // Only the regular file is registered, so the bold and italic faces have to be derived from it.
  ASSERT_TRUE(context.RegisterFontFile(SansFile));
  auto plain = context.CreateFace(Sans, 0);
  auto bold = context.CreateFace(Sans, gsBold);
  auto italic = context.CreateFace(Sans, gsItalic);
  ASSERT_TRUE(plain && bold && italic);
  EXPECT_FALSE(plain->SynthesizedBold());
  EXPECT_TRUE(bold->SynthesizedBold());
  EXPECT_TRUE(italic->SynthesizedItalic());
  TGlyphMetrics mp, mb, mi;
  TGlyphOutlineRecords rp, rb, ri;
  ASSERT_TRUE(plain->LoadGlyph(u'l', mp, rp));
  ASSERT_TRUE(bold->LoadGlyph(u'l', mb, rb));
  ASSERT_TRUE(italic->LoadGlyph(u'l', mi, ri));
  EXPECT_GT(mb.BlackBoxX, mp.BlackBoxX); // emboldened stem
  // Emboldening widens the advance along with the stem, whereas slanting leaves the advance alone.
  EXPECT_GT(mb.AdvanceX, mp.AdvanceX);
  EXPECT_GT(mi.BlackBoxX, mp.BlackBoxX + 50); // slanted stem
  EXPECT_EQ(mi.AdvanceX, mp.AdvanceX);
}

TEST(FontStore, TextOfStoredGlyphsNeedsNoSystemFont) {
  // A calendar page's text drawn again from the glyphs already held, after a reload from the
  // store, gives the same outlines without opening the system font.
  auto m = MakeManager();
  TdtpFont *f = m->AcquireFont(Sans, 0, nullptr);
  TdtpFontRenderer first(f);
  first.Size = 8;
  TPolygon32Ex drawn;
  // Drawing fills the font's glyph list, so it must come before the store is written. The scale
  // 300 / 25.4 is about 11.81.
  first.RenderText(QStringLiteral("September 31"), drawn, 10, 20, 300 / 25.4);
  TdtpFontManager loaded;
  LoadStore(loaded, Store(*m));
  TdtpFont *g = loaded.AcquireFont(Sans, 0, nullptr);
  // The request found the stored font by name and style instead of adding a second one.
  ASSERT_EQ(loaded.Count(), 1);
  TdtpFontRenderer again(g);
  again.Size = 8;
  TPolygon32Ex redrawn;
  again.RenderText(QStringLiteral("September 31"), redrawn, 10, 20, 300 / 25.4);
  // Checked after rendering, since drawing a glyph that is not held would be what opens the font.
  EXPECT_FALSE(g->Realized());
  EXPECT_EQ(redrawn.Points, drawn.Points);
}
