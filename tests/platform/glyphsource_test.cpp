// Font files opened once per process: faces and glyphs shared by every context and thread.

#include "platform/fonts/glyphsource.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <map>
#include <thread>
#include <vector>

namespace {
const QString Folder = QStringLiteral("/usr/share/fonts/truetype/liberation2/");
const QString SansFile = Folder + QStringLiteral("LiberationSans-Regular.ttf");
const QString SerifFile = Folder + QStringLiteral("LiberationSerif-Regular.ttf");
const QString Sans = QStringLiteral("Liberation Sans");
const QString Serif = QStringLiteral("Liberation Serif");

// A glyph's metrics and outline as one row of numbers, for comparing.
std::vector<int32_t> Flat(TGlyphFace &Face, uint16_t Code) {
  TGlyphMetrics m;
  TGlyphOutlineRecords records;
  std::vector<int32_t> v{
      Face.LoadGlyph(Code, m, records) ? 1 : 0, m.AdvanceX, m.OriginX, m.OriginY, m.BlackBoxX, m.BlackBoxY};
  for (const TGlyphContour &c : records) {
    v.insert(v.end(), {-1, c.Start.X, c.Start.Y});
    for (const TGlyphCurve &curve : c.Curves) {
      v.insert(v.end(), {-2, int32_t(curve.Type)});
      for (const TFixedPoint &p : curve.Points)
        v.insert(v.end(), {p.X, p.Y});
    }
  }
  return v;
}

// A copy of a font file under a path of its own, so that the process has not opened it yet.
QString CopyOf(const QTemporaryDir &Dir, const QString &File, const QString &Name) {
  const QString copy = Dir.filePath(Name);
  EXPECT_TRUE(QFile::copy(File, copy));
  return copy;
}
} // namespace

TEST(GlyphFaces, ContextsShareOneOpenedFaceAndItsGlyphs) {
  QTemporaryDir dir;
  const QString copy = CopyOf(dir, SansFile, QStringLiteral("sans.ttf"));
  const int64_t opened = TGlyphContext::FacesOpened();
  TGlyphContext first, second;
  ASSERT_TRUE(first.RegisterFontFile(copy));
  ASSERT_TRUE(second.RegisterFontFile(copy));
  auto a = first.CreateFace(Sans, 0);
  auto b = second.CreateFace(Sans, 0);
  auto bold = second.CreateFace(Sans, gsBold);
  auto italic = first.CreateFace(Sans, gsItalic);
  auto both = first.CreateFace(Sans, gsBold | gsItalic);
  ASSERT_TRUE(a && b && bold && italic && both);
  EXPECT_EQ(TGlyphContext::FacesOpened() - opened, 1);
  a.reset(); // a face given up leaves the file open for the others
  a = first.CreateFace(Sans, 0);
  EXPECT_EQ(TGlyphContext::FacesOpened() - opened, 1);
  EXPECT_EQ(b->FileName(), copy);
  for (auto [x, y] :
       {std::pair(a->Ascent(), b->Ascent()), std::pair(a->Descent(), b->Descent()),
        std::pair(a->UnderlinePosition(), b->UnderlinePosition()), std::pair(a->StrikeOutSize(), b->StrikeOutSize())})
    EXPECT_EQ(x, y);

  // The second context copies what the first loaded; each synthesised style is loaded once
  // for itself, though the plain glyph is held already.
  const int64_t loaded = TGlyphContext::GlyphsLoaded();
  const std::vector<int32_t> plain = Flat(*a, u'g');
  EXPECT_EQ(Flat(*b, u'g'), plain);
  EXPECT_EQ(TGlyphContext::GlyphsLoaded() - loaded, 1);
  const std::vector<int32_t> emboldened = Flat(*bold, u'g'), slanted = Flat(*italic, u'g'),
                             boldItalic = Flat(*both, u'g');
  EXPECT_EQ(TGlyphContext::GlyphsLoaded() - loaded, 4);
  EXPECT_TRUE(bold->SynthesizedBold() && !bold->SynthesizedItalic());
  EXPECT_TRUE(both->SynthesizedBold() && both->SynthesizedItalic());
  EXPECT_GT(emboldened[4], plain[4]); // the black box widens
  EXPECT_GT(slanted[4], plain[4]);
  EXPECT_EQ(slanted[1], plain[1]); // the slant keeps the advance
  EXPECT_NE(boldItalic, emboldened);
  EXPECT_NE(boldItalic, slanted);
  EXPECT_EQ(Flat(*b, u'g'), plain); // and the plain glyph is still the plain one
}

TEST(GlyphFaces, RegisteredFilesCountOnlyInTheirContext) {
  QTemporaryDir dir;
  const QString copy = CopyOf(dir, SerifFile, QStringLiteral("serif.ttf"));
  TGlyphContext own;
  ASSERT_TRUE(own.RegisterFontFile(copy));
  auto registered = own.CreateFace(Serif, 0);
  ASSERT_TRUE(registered);
  EXPECT_EQ(registered->FileName(), copy);
  // The copy is open in the process now, yet another context still gets fontconfig's file.
  TGlyphContext other;
  auto installed = other.CreateFace(Serif, 0);
  ASSERT_TRUE(installed);
  EXPECT_NE(installed->FileName(), copy);
  EXPECT_EQ(Flat(*installed, u'Q'), Flat(*registered, u'Q'));

  // A file rewritten with another font since it was opened is opened anew; a face realised
  // before still gives its glyphs.
  const std::vector<int32_t> serifQ = Flat(*registered, u'Q');
  ASSERT_TRUE(QFile::remove(copy));
  ASSERT_TRUE(QFile::copy(SansFile, copy));
  TGlyphContext rewritten;
  ASSERT_TRUE(rewritten.RegisterFontFile(copy));
  auto serif = rewritten.CreateFace(Serif, 0);
  ASSERT_TRUE(serif);
  EXPECT_NE(serif->FileName(), copy);
  auto sans = rewritten.CreateFace(Sans, 0);
  ASSERT_TRUE(sans);
  EXPECT_EQ(sans->FileName(), copy);
  EXPECT_NE(Flat(*sans, u'Q'), serifQ);
  EXPECT_EQ(Flat(*registered, u'Q'), serifQ);
}

// Threads with contexts of their own load, at the same time, glyphs not loaded before from
// faces of one file in every style; each gets what one thread alone loads from a file of its own.
TEST(GlyphFaces, ThreadsLoadingFromOneFileGetTheSameOutlines) {
  QTemporaryDir dir;
  const QString alone = CopyOf(dir, SansFile, QStringLiteral("alone.ttf"));
  const QString shared = CopyOf(dir, SansFile, QStringLiteral("shared.ttf"));
  std::vector<uint16_t> codes;
  for (uint16_t c = u'!'; c <= u'~'; ++c)
    codes.push_back(c);
  for (uint16_t c = 0xC0; c <= 0x17F; ++c)
    codes.push_back(c);
  const uint8_t styles[] = {0, gsBold, gsItalic, gsBold | gsItalic};
  std::map<std::pair<uint8_t, uint16_t>, std::vector<int32_t>> expected;
  {
    TGlyphContext context;
    ASSERT_TRUE(context.RegisterFontFile(alone));
    for (uint8_t style : styles) {
      auto face = context.CreateFace(Sans, style);
      ASSERT_TRUE(face);
      for (uint16_t code : codes)
        expected[{style, code}] = Flat(*face, code);
    }
  }

  const int64_t opened = TGlyphContext::FacesOpened();
  constexpr int Threads = 8;
  std::vector<std::vector<std::vector<int32_t>>> got(Threads);
  std::vector<std::thread> threads;
  for (int t = 0; t < Threads; ++t)
    threads.emplace_back([&, t] {
      TGlyphContext context;
      if (!context.RegisterFontFile(shared)) return;
      auto face = context.CreateFace(Sans, styles[t % 4]);
      if (!face) return;
      // Each thread walks the codes from a place of its own, some backwards.
      for (size_t i = 0; i < codes.size(); ++i) {
        const size_t k = (size_t(t) * 37 + i) % codes.size();
        got[size_t(t)].push_back(Flat(*face, codes[t < 4 ? k : codes.size() - 1 - k]));
      }
    });
  for (std::thread &t : threads)
    t.join();
  EXPECT_EQ(TGlyphContext::FacesOpened() - opened, 1);
  for (int t = 0; t < Threads; ++t) {
    ASSERT_EQ(got[size_t(t)].size(), codes.size()) << "thread " << t;
    for (size_t i = 0; i < codes.size(); ++i) {
      const size_t k = (size_t(t) * 37 + i) % codes.size();
      const uint16_t code = codes[t < 4 ? k : codes.size() - 1 - k];
      EXPECT_EQ(got[size_t(t)][i], (expected[{styles[t % 4], code}])) << "thread " << t << " code " << code;
    }
  }
}

// A face keeps a bounded number of glyphs; past them each glyph is loaded again, and right.
TEST(GlyphFaces, GlyphsPastTheKeptOnesAreLoadedEachTime) {
  QTemporaryDir dir;
  const QString copy = CopyOf(dir, SansFile, QStringLiteral("many.ttf"));
  const QString other = CopyOf(dir, SansFile, QStringLiteral("other.ttf"));
  TGlyphContext context;
  ASSERT_TRUE(context.RegisterFontFile(copy));
  std::vector<std::unique_ptr<TGlyphFace>> faces;
  for (int style : {0, int(gsBold), int(gsItalic), gsBold | gsItalic})
    faces.push_back(context.CreateFace(Sans, uint8_t(style)));
  for (auto &face : faces) {
    ASSERT_TRUE(face);
    for (uint16_t code = 0x20; code < 0x3000; ++code)
      Flat(*face, code);
  }
  TGlyphFace &last = *faces.back();
  const int64_t loaded = TGlyphContext::GlyphsLoaded();
  const std::vector<int32_t> zhe = Flat(last, u'\u0416');
  EXPECT_EQ(Flat(last, u'\u0416'), zhe);
  EXPECT_EQ(TGlyphContext::GlyphsLoaded() - loaded, 2);
  TGlyphContext fresh;
  ASSERT_TRUE(fresh.RegisterFontFile(other));
  auto again = fresh.CreateFace(Sans, gsBold | gsItalic);
  ASSERT_TRUE(again);
  EXPECT_EQ(Flat(*again, u'\u0416'), zhe);
  EXPECT_GT(zhe.size(), 20u);
}
