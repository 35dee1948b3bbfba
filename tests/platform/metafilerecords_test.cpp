// Metafile playback of pictures (the bitmap records) and of clipping regions.
#include "platform/metafile/metafileplayer.h"
#include "tests/engine/emfwriter.h"
#include "tests/timebound.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <algorithm>
#include <functional>
#include <vector>

namespace {

constexpr uint32_t RefRed = 0x0000FF, RefBlue = 0xFF0000;
const TColor32 Red = TColor32::FromChannels(255, 0, 0), Green = TColor32::FromChannels(0, 255, 0),
               Blue = TColor32::FromChannels(0, 0, 255), White = TColor32::FromChannels(255, 255, 255),
               Black = TColor32::FromChannels(0, 0, 0);

// 1000 x 1000 reference pixels on a 100 x 100 mm frame, played onto 100 x 100 target pixels.
TEmfWriter Picture() { return TEmfWriter(10000, 10000, 1000, 100); }

TBitmap32 Play(const TEmfWriter &W) {
  TBitmap32 b(100, 100);
  PlayEnhMetaFile(b, TMetafile(W.Finish()), TRect{0, 0, 100, 100});
  return b;
}

// The words of a 24-bit bottom-up device-independent bitmap: its information header and its
// rows (Rows[0] is the top row), each padded to whole words.
std::vector<uint32_t> Dib(const std::vector<std::vector<TColor32>> &Rows) {
  const int w = int(Rows[0].size()), h = int(Rows.size());
  const int stride = (w * 3 + 3) / 4 * 4;
  std::vector<uint32_t> words = {40, uint32_t(w), uint32_t(h), 1 | 24 << 16, 0, uint32_t(stride * h), 0, 0, 0, 0};
  std::vector<uint8_t> bytes;
  for (int y = h - 1; y >= 0; --y) {
    for (TColor32 c : Rows[size_t(y)])
      bytes.insert(bytes.end(), {c.B(), c.G(), c.R()});
    bytes.resize(bytes.size() + size_t(stride - w * 3) % 4, 0);
    while (bytes.size() % 4)
      bytes.push_back(0);
  }
  for (size_t i = 0; i < bytes.size(); i += 4)
    words.push_back(uint32_t(bytes[i]) | uint32_t(bytes[i + 1]) << 8 | uint32_t(bytes[i + 2]) << 16 |
                    uint32_t(bytes[i + 3]) << 24);
  return words;
}

// STRETCHDIBITS of the source rectangle (from the bottom row, as the record counts) over the
// destination rectangle.
void StretchDib(TEmfWriter &W, std::vector<int32_t> Dest, std::vector<int32_t> Source,
                const std::vector<uint32_t> &Bitmap) {
  const uint32_t bits = uint32_t(Bitmap.size() - 10) * 4;
  std::vector<uint32_t> words = {0,
                                 0,
                                 0,
                                 0,
                                 TEmfWriter::W(Dest[0]),
                                 TEmfWriter::W(Dest[1]),
                                 TEmfWriter::W(Source[0]),
                                 TEmfWriter::W(Source[1]),
                                 TEmfWriter::W(Source[2]),
                                 TEmfWriter::W(Source[3]),
                                 80,
                                 40,
                                 120,
                                 bits,
                                 0,
                                 0x00CC0020,
                                 TEmfWriter::W(Dest[2]),
                                 TEmfWriter::W(Dest[3])};
  words.insert(words.end(), Bitmap.begin(), Bitmap.end());
  W.Add(81, words);
}

// EXTSELECTCLIPRGN with the rectangles (reference pixels) in the mode.
void ClipRegion(TEmfWriter &W, uint32_t Mode, const std::vector<TRect> &Rects) {
  std::vector<uint32_t> words = {uint32_t(32 + 16 * Rects.size()), Mode, 32, 1, uint32_t(Rects.size()),
                                 uint32_t(16 * Rects.size()),      0,    0,  0, 0};
  for (const TRect &r : Rects)
    words.insert(words.end(),
                 {TEmfWriter::W(r.Left), TEmfWriter::W(r.Top), TEmfWriter::W(r.Right), TEmfWriter::W(r.Bottom)});
  W.Add(75, words);
}

} // namespace

TEST(MetafilePictures, StretchDibitsFillsItsDestination) {
  const std::vector<uint32_t> quad = Dib({{Red, Green}, {Blue, White}});
  TEmfWriter w = Picture();
  StretchDib(w, {0, 0, 1000, 1000}, {0, 0, 2, 2}, quad);
  const TBitmap32 b = Play(w);
  EXPECT_EQ(b.Pixel(10, 10), Red);
  EXPECT_EQ(b.Pixel(90, 10), Green);
  EXPECT_EQ(b.Pixel(10, 90), Blue);
  EXPECT_EQ(b.Pixel(90, 90), White);

  // The source row 0 of the record is the picture's bottom row; a negative width mirrors.
  TEmfWriter part = Picture();
  StretchDib(part, {0, 0, 500, 500}, {0, 0, 2, 1}, quad);
  StretchDib(part, {1000, 500, -500, 500}, {0, 1, 2, 1}, quad);
  const TBitmap32 p = Play(part);
  EXPECT_EQ(p.Pixel(10, 25), Blue);
  EXPECT_EQ(p.Pixel(40, 25), White);
  EXPECT_EQ(p.Pixel(60, 75), Green);
  EXPECT_EQ(p.Pixel(90, 75), Red);
  EXPECT_EQ(p.Pixel(75, 25).A(), 0);
}

TEST(MetafilePictures, BlitsWithoutAPictureFillWithTheBrush) {
  TEmfWriter w = Picture();
  w.Brush(1, 0, RefRed).Select(1);
  auto blit = [&](int32_t L, uint32_t Rop) {
    std::vector<uint32_t> words = {0, 0, 0, 0, TEmfWriter::W(L), 0, 250, 1000, Rop, 0, 0};
    words.insert(words.end(), {0x3F800000, 0, 0, 0x3F800000, 0, 0, 0, 0, 0, 0, 0, 0});
    w.Add(76, words);
  };
  blit(0, 0x00F00021);   // the brush
  blit(250, 0x00000042); // black
  blit(500, 0x00FF0062); // white
  blit(750, 0x00660046); // an operation on the target: skipped
  const TBitmap32 b = Play(w);
  EXPECT_EQ(b.Pixel(10, 50), Red);
  EXPECT_EQ(b.Pixel(35, 50), Black);
  EXPECT_EQ(b.Pixel(60, 50), White);
  EXPECT_EQ(b.Pixel(85, 50).A(), 0);
}

TEST(MetafilePictures, DamagedBitmapRecordsAreSkipped) {
  std::vector<uint32_t> bitmap = Dib({{Red, Green}, {Blue, White}});
  struct TRow {
    const char *Name;
    std::vector<uint32_t> Bitmap;
  } rows[] = {{"picture of 100000 x 100000 pixels",
               [&] {
                 auto b = bitmap;
                 b[1] = b[2] = 100000;
                 return b;
               }()},
              {"bits cut short", std::vector<uint32_t>(bitmap.begin(), bitmap.end() - 2)},
              {"header too small", [&] {
                 auto b = bitmap;
                 b[0] = 12;
                 return b;
               }()}};
  for (const TRow &r : rows) {
    TEmfWriter w = Picture();
    StretchDib(w, {0, 0, 1000, 1000}, {0, 0, 2, 2}, r.Bitmap);
    const TBitmap32 b = Play(w);
    EXPECT_EQ(b.Pixel(10, 10).A(), 0) << r.Name;
  }
}

TEST(MetafileClipping, RegionsCombineByTheirMode) {
  // Left half, then the mode with the middle band 250..750; a red fill over everything.
  const TRect left{0, 0, 500, 1000}, middle{250, 0, 750, 1000};
  struct TRow {
    uint32_t Mode;
    bool Inside[4]; // columns 0..250, 250..500, 500..750, 750..1000
  } rows[] = {{1, {false, true, false, false}},
              {2, {true, true, true, false}},
              {3, {true, false, true, false}},
              {4, {true, false, false, false}},
              {5, {false, true, true, false}}};
  for (const TRow &r : rows) {
    TEmfWriter w = Picture();
    ClipRegion(w, 5, {left});
    ClipRegion(w, r.Mode, {middle});
    w.Brush(1, 0, RefRed).Select(1).Pen(2, 5, 0, 0).Select(2).Rectangle(0, 0, 1000, 1000);
    const TBitmap32 b = Play(w);
    for (int c = 0; c < 4; ++c)
      EXPECT_EQ(b.Pixel(c * 25 + 12, 50).A(), r.Inside[c] ? 255 : 0) << "mode " << r.Mode << " column " << c;
  }
}

TEST(MetafileClipping, OverlappingRectanglesDrawOnceAndHolesAndResetsWork) {
  // Two overlapping rectangles of one region: the half-covered edge of a circle is blended once.
  TEmfWriter once = Picture(), twice = Picture();
  ClipRegion(twice, 5, {{0, 0, 600, 1000}, {400, 0, 1000, 1000}});
  for (TEmfWriter *w : {&once, &twice})
    w->Brush(1, 0, RefBlue).Select(1).Pen(2, 5, 0, 0).Select(2).Ellipse(105, 105, 895, 895);
  const TBitmap32 a = Play(once), b = Play(twice);
  for (int x = 0; x < 100; ++x)
    ASSERT_EQ(a.Pixel(x, 50), b.Pixel(x, 50)) << x;

  // A hole cut by EXCLUDECLIPRECT, moved by OFFSETCLIPRGN, then the clip reset.
  TEmfWriter w = Picture();
  w.Add(29, {400, 400, 600, 600});
  w.Add(26, {100, 0});
  w.Brush(1, 0, RefRed).Select(1).Pen(2, 5, 0, 0).Select(2).Rectangle(0, 0, 1000, 500);
  w.Add(75, {0, 5});
  w.Brush(3, 0, RefBlue).Select(3).Rectangle(0, 500, 1000, 1000);
  const TBitmap32 c = Play(w);
  // The hole lies at 50..70 after the move, and the region starts at 10.
  EXPECT_EQ(c.Pixel(5, 45).A(), 0);
  EXPECT_EQ(c.Pixel(45, 45), Red);
  EXPECT_EQ(c.Pixel(55, 45).A(), 0);
  EXPECT_EQ(c.Pixel(65, 45).A(), 0);
  EXPECT_EQ(c.Pixel(75, 45), Red);
  EXPECT_EQ(c.Pixel(5, 55), Blue);
  EXPECT_EQ(c.Pixel(55, 55), Blue);
}

namespace {
// EXTCREATEFONTINDIRECTW of the face at the height (logical units, negative: the em).
// Flags: italic, underline and strike-out bytes from the low end.
void Font(TEmfWriter &W, uint32_t Index, int32_t Height, const char *Face, int32_t Escapement = 0, uint32_t Flags = 0) {
  std::vector<uint32_t> words = {Index, TEmfWriter::W(Height), 0, TEmfWriter::W(Escapement), 0, 400, Flags, 0};
  std::vector<uint16_t> name(32, 0);
  for (int i = 0; Face[i] && i < 31; ++i)
    name[size_t(i)] = uint16_t(Face[i]);
  for (size_t i = 0; i < 32; i += 2)
    words.push_back(uint32_t(name[i]) | uint32_t(name[i + 1]) << 16);
  W.Add(82, words);
}

// EXTTEXTOUTW of Text at X, Y, with the given advances when there are any.
void Text(TEmfWriter &W, int32_t X, int32_t Y, const QString &Text, const std::vector<int32_t> &Dx = {},
          uint32_t Options = 0, TRect Box = {}) {
  const uint32_t n = uint32_t(Text.size());
  const uint32_t offString = 76, offDx = Dx.empty() ? 0 : offString + (n * 2 + 3) / 4 * 4;
  std::vector<uint32_t> words = {0,
                                 0,
                                 0,
                                 0,
                                 1,
                                 0,
                                 0,
                                 TEmfWriter::W(X),
                                 TEmfWriter::W(Y),
                                 n,
                                 offString,
                                 Options,
                                 TEmfWriter::W(Box.Left),
                                 TEmfWriter::W(Box.Top),
                                 TEmfWriter::W(Box.Right),
                                 TEmfWriter::W(Box.Bottom),
                                 offDx};
  for (uint32_t i = 0; i < n; i += 2)
    words.push_back(uint32_t(Text[i].unicode()) | (i + 1 < n ? uint32_t(Text[i + 1].unicode()) << 16 : 0));
  for (int32_t d : Dx)
    words.push_back(TEmfWriter::W(d));
  W.Add(84, words);
}

// The box around the pixels that differ from transparent.
TRect Inked(const TBitmap32 &B) {
  TRect r{B.Width(), B.Height(), 0, 0};
  for (int y = 0; y < B.Height(); ++y)
    for (int x = 0; x < B.Width(); ++x)
      if (B.Pixel(x, y).A() > 128)
        r = TRect{std::min(r.Left, x), std::min(r.Top, y), std::max(r.Right, x + 1), std::max(r.Bottom, y + 1)};
  return r;
}

void Transparent(TEmfWriter &W) { W.Add(18, {1}); }
} // namespace

TEST(MetafileText, GlyphsInTheTextColourAtTheReferencePoint) {
  // An em of 500 reference pixels (50 target pixels): "I" top-left at (100, 100).
  TEmfWriter w = Picture();
  Transparent(w);
  Font(w, 1, -500, "Liberation Sans");
  w.Select(1).Add(24, {RefRed});
  Text(w, 100, 100, QStringLiteral("I"));
  const TBitmap32 b = Play(w);
  const TRect ink = Inked(b);
  // The stem lies just right of 10, its top below the cell's top and its foot on the baseline.
  EXPECT_GE(ink.Left, 10);
  EXPECT_LE(ink.Left, 16);
  EXPECT_GT(ink.Top, 10);
  EXPECT_LT(ink.Top, 22);
  EXPECT_GT(ink.Bottom - ink.Top, 30);
  EXPECT_EQ(b.Pixel((ink.Left + ink.Right) / 2, (ink.Top + ink.Bottom) / 2), Red);
  // The stock font the device context starts with, and one selected by its stock number.
  for (bool Stock : {false, true}) {
    TEmfWriter plain = Picture();
    Transparent(plain);
    if (Stock) plain.Select(0x80000010); // the fixed-pitch system font
    Text(plain, 100, 100, QStringLiteral("II"));
    // Twelve reference pixels high: a faint trace on the target.
    const TBitmap32 b2 = Play(plain);
    EXPECT_TRUE(std::any_of(b2.Bits(), b2.Bits() + b2.CellCount(), [](TColor32 C) { return C.A() > 0; })) << Stock;
  }
}

TEST(MetafileText, AlignmentAdvancesEscapementAndBackground) {
  auto play = [](uint32_t Align, const std::vector<int32_t> &Dx, int32_t Escapement, bool Opaque) {
    TEmfWriter w = Picture();
    if (!Opaque) Transparent(w);
    Font(w, 1, -200, "Liberation Sans", Escapement);
    w.Select(1).Add(22, {Align}).Add(25, {RefBlue});
    Text(w, 500, 500, QStringLiteral("II"), Dx);
    return Play(w);
  };
  const TRect left = Inked(play(24, {}, 0, false)), centred = Inked(play(24 | 6, {}, 0, false)),
              right = Inked(play(24 | 2, {}, 0, false)), spaced = Inked(play(24, {300, 0}, 0, false)),
              turned = Inked(play(24, {}, 900, false));
  // Baseline alignment: the glyphs stand on y 50; left, centred and right of x 50.
  EXPECT_EQ(left.Bottom, 50);
  EXPECT_GE(left.Left, 50);
  EXPECT_LT(centred.Left, 50);
  EXPECT_GT(centred.Right, 50);
  EXPECT_LE(right.Right, 50);
  // Advances of the record space the glyphs: the second "I" 30 pixels on instead of its own
  // advance (278 thousandths of the em of 20 pixels).
  EXPECT_NEAR((spaced.Right - spaced.Left) - (left.Right - left.Left), 30 - 5.56, 2);
  // Turned a quarter counter-clockwise: the text runs upwards from the reference point, the
  // glyphs' tops to the left.
  EXPECT_NEAR(turned.Right - turned.Left, left.Bottom - left.Top, 1);
  EXPECT_NEAR(turned.Bottom - turned.Top, left.Right - left.Left, 1);
  EXPECT_LE(turned.Bottom, 51);
  EXPECT_LE(turned.Right, 51);
  // An opaque background fills the text's cell in the background colour.
  const TBitmap32 opaque = play(24, {}, 0, true);
  EXPECT_EQ(opaque.Pixel(54, 45), Blue);
  EXPECT_EQ(opaque.Pixel(54, 25).A(), 0);
}

TEST(MetafileText, UnderlineAndStrikeOutRunUnderTheWholeText) {
  auto play = [](uint32_t Flags) {
    TEmfWriter w = Picture();
    Transparent(w);
    Font(w, 1, -200, "Liberation Sans", 0, Flags);
    w.Select(1).Add(22, {24}).Add(24, {RefRed});
    Text(w, 500, 500, QStringLiteral("II"));
    return Play(w);
  };
  // A row inked from the text's left to its right end: only a line gives one (the two stems
  // stand apart).
  auto fullRow = [](const TBitmap32 &B, const TRect &Box) {
    for (int y = Box.Top; y < Box.Bottom; ++y) {
      bool full = true;
      for (int x = Box.Left + 1; x < Box.Right - 1 && full; ++x)
        full = B.Pixel(x, y).A() > 128;
      if (full) return y;
    }
    return -1;
  };
  const TBitmap32 plain = play(0), under = play(0x100), struck = play(0x10000);
  const TRect text = Inked(plain);
  EXPECT_EQ(fullRow(plain, text), -1);
  // The underline lies just below the baseline (y 50), the strike-out line about a quarter
  // of the em above it.
  const TRect u = Inked(under);
  EXPECT_GT(u.Bottom, 50);
  EXPECT_LE(u.Bottom, 54);
  EXPECT_GE(fullRow(under, u), 50);
  const int strikeRow = fullRow(struck, Inked(struck));
  EXPECT_GE(strikeRow, 43);
  EXPECT_LE(strikeRow, 47);
  EXPECT_EQ(Inked(struck).Bottom, 50);
}

TEST(MetafilePictures, RasterOperationsCombinePictureBrushAndTarget) {
  constexpr uint32_t RefWhite = 0xFFFFFF, RefBlack = 0, RefGreen = 0x00FF00, None = 0xFFFFFFFF;
  const TColor32 Cyan = TColor32::FromChannels(0, 255, 255), Yellow = TColor32::FromChannels(255, 255, 0),
                 Clear = TColor32(0);
  struct TRow {
    uint32_t Rop, Target, Source, Brush;
    TColor32 Expected;
  } Rows[] = {
      {0x00EE0086, RefRed, RefGreen, RefBlack, Yellow},  // source or target
      {0x008800C6, 0x00FFFF, RefGreen, RefBlack, Green}, // source and target
      {0x00660046, RefRed, RefWhite, RefBlack, Cyan},    // source xor target
      {0x00330008, None, RefRed, RefBlack, Cyan},        // inverted source
      {0x00C000CA, None, RefWhite, RefBlue, Blue},       // brush and source
      {0x00550009, RefRed, None, RefBlack, Cyan},        // inverted target, no picture
      {0x005A0049, RefRed, None, RefWhite, Cyan},        // brush xor target, no picture
      {0x008800C6, None, RefWhite, RefBlack, Clear},     // white over paper stays paper
      {0x008800C6, None, RefBlack, RefBlack, Black},     // a mask cuts into paper
  };
  for (const TRow &R : Rows) {
    TEmfWriter w = Picture();
    w.Pen(1, 5, 0, 0).Select(1);
    if (R.Target != None) w.Brush(2, 0, R.Target).Select(2).Rectangle(0, 0, 1000, 1000);
    w.Brush(3, 0, R.Brush).Select(3);
    if (R.Source != None) {
      const TColor32 c = TColor32::FromChannels(uint8_t(R.Source), uint8_t(R.Source >> 8), uint8_t(R.Source >> 16));
      const std::vector<uint32_t> one = Dib({{c}});
      const uint32_t bits = uint32_t(one.size() - 10) * 4;
      std::vector<uint32_t> words = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 80, 40, 120, bits, 0, R.Rop, 1000, 1000};
      words.insert(words.end(), one.begin(), one.end());
      w.Add(81, words);
    } else {
      std::vector<uint32_t> words = {0, 0, 0, 0, 0, 0, 1000, 1000, R.Rop, 0, 0};
      words.insert(words.end(), {0x3F800000, 0, 0, 0x3F800000, 0, 0, 0, 0, 0, 0, 0, 0});
      w.Add(76, words);
    }
    const TColor32 got = Play(w).Pixel(50, 50);
    if (R.Expected == Clear)
      EXPECT_EQ(got.A(), 0) << std::hex << R.Rop;
    else
      EXPECT_EQ(got, R.Expected) << std::hex << R.Rop;
  }
}

TEST(MetafileClipping, ClipPathsClipToTheirInside) {
  // The triangle (0, 0), (100, 0), (0, 100) in target pixels as a path, then a red fill of
  // everything.
  auto play = [](bool RectFirst, uint32_t Mode) {
    TEmfWriter w = Picture();
    w.Pen(1, 5, 0, 0).Select(1).Brush(2, 0, RefRed).Select(2);
    if (RectFirst) w.Add(30, {0, 0, 500, 1000}); // intersect with the left half
    w.Add(59, {}).Polygon({0, 0, 1000, 0, 0, 1000});
    w.Add(60, {}).Add(67, {Mode});
    w.Rectangle(0, 0, 1000, 1000);
    return Play(w);
  };
  const TBitmap32 copy = play(false, 5);
  EXPECT_EQ(copy.Pixel(20, 20), Red);
  EXPECT_EQ(copy.Pixel(60, 20), Red);
  EXPECT_EQ(copy.Pixel(70, 70).A(), 0);
  const TBitmap32 both = play(true, 1);
  EXPECT_EQ(both.Pixel(20, 20), Red);
  EXPECT_EQ(both.Pixel(60, 20).A(), 0);
  const TBitmap32 difference = play(true, 4);
  EXPECT_EQ(difference.Pixel(20, 20).A(), 0);
  EXPECT_EQ(difference.Pixel(20, 90), Red);
  // An unknown mode leaves the clip as it was.
  EXPECT_EQ(play(false, 9).Pixel(70, 70), Red);
}

TEST(MetafilePens, HugeDashedPensOnFarLinesStayQuick) {
  // A user-style pen of the widest kind, dashes of 4 and 2 units on a picture that maps 100
  // units to a pixel, along a line far beyond the target: the dashes are finer than a pixel
  // and millions of them would reach the target.
  // Dashes of 4000 and 2000 units are six pixels long, but hundreds of thousands of them lie
  // within the pen's reach.
  for (uint32_t Unit : {1u, 1000u}) {
    TEmfWriter w(100000, 100000, 10000, 100);
    w.Add(95, {1, 0, 0, 0, 0, 0x00010007, 0x7FFFFFFF, 0, RefRed, 0, 2, 4 * Unit, 2 * Unit}).Select(1);
    w.Add(4, {0, 0, 0, 0, 2, TEmfWriter::W(-2000000000), 500, 2000000000, 500});
    QElapsedTimer clock;
    clock.start();
    const TBitmap32 b = Play(w);
    EXPECT_LT(clock.elapsed(), TimeBoundMs(1000)) << Unit;
    EXPECT_EQ(b.Pixel(50, 50), Red) << Unit;
  }
}

TEST(MetafileRegions, DrawingRecordsAndDamagedData) {
  // A region record: bounds, the region's size, Params, the region (Count rectangles said).
  auto region = [](TEmfWriter &W, uint32_t Type, std::vector<uint32_t> Params, const std::vector<TRect> &Rects,
                   uint32_t Count) {
    std::vector<uint32_t> words = {0, 0, 0, 0, uint32_t(32 + 16 * Rects.size())};
    words.insert(words.end(), Params.begin(), Params.end());
    words.insert(words.end(), {32, 1, Count, uint32_t(16 * Rects.size()), 0, 0, 0, 0});
    for (const TRect &r : Rects)
      words.insert(words.end(),
                   {TEmfWriter::W(r.Left), TEmfWriter::W(r.Top), TEmfWriter::W(r.Right), TEmfWriter::W(r.Bottom)});
    W.Add(Type, words);
  };
  constexpr uint32_t FillRgn = 71, PaintRgn = 74, StockWhite = 0x80000000, StockBlack = 0x80000004;
  const TRect left{0, 0, 500, 1000};
  struct TRow {
    const char *Name;
    std::function<void(TEmfWriter &)> Records;
    bool Drawn[4]; // columns 0..250, 250..500, 500..750, 750..1000 painted black
  } rows[] = {
      {"fill with a stock brush",
       [&](TEmfWriter &w) { region(w, FillRgn, {StockBlack}, {left}, 1); },
       {true, true, false, false}},
      {"fill inside the clipping region",
       [&](TEmfWriter &w) {
         ClipRegion(w, 5, {TRect{0, 0, 250, 1000}});
         region(w, FillRgn, {StockBlack}, {left}, 1);
       },
       {true, false, false, false}},
      {"overlapping rectangles drawn once (white exclusive-or paper is black)",
       [&](TEmfWriter &w) {
         w.Add(20, {7}).Select(StockWhite);
         region(w, PaintRgn, {}, {left, TRect{250, 0, 750, 1000}}, 2);
       },
       {true, true, true, false}},
      {"2^31 rectangles said",
       [&](TEmfWriter &w) { region(w, FillRgn, {StockBlack}, {left}, 0x80000000u); },
       {false, false, false, false}},
      {"more rectangles said than there are",
       [&](TEmfWriter &w) { region(w, FillRgn, {StockBlack}, {left}, 2); },
       {false, false, false, false}},
      {"brush that is a pen or missing",
       [&](TEmfWriter &w) {
         w.Pen(1, 0, 1, 0);
         region(w, FillRgn, {1}, {left}, 1);
         region(w, FillRgn, {5}, {left}, 1);
       },
       {false, false, false, false}},
  };
  for (const TRow &r : rows) {
    TEmfWriter w = Picture();
    r.Records(w);
    const TBitmap32 b = Play(w);
    for (int c = 0; c < 4; ++c) {
      if (r.Drawn[c])
        EXPECT_EQ(b.Pixel(c * 25 + 12, 50), Black) << r.Name << " column " << c;
      else
        EXPECT_EQ(b.Pixel(c * 25 + 12, 50).A(), 0) << r.Name << " column " << c;
    }
  }
}

TEST(MetafileRegions, RegionOfManyRepeatedRectanglesStaysQuick) {
  // 65536 rectangles, 4000 of them different, in one fill.
  TEmfWriter w = Picture();
  const uint32_t n = 65536;
  std::vector<uint32_t> words = {0, 0, 0, 0, 32 + 16 * n, 0x80000004, 32, 1, n, 16 * n, 0, 0, 0, 0};
  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t k = i % 4000;
    const int32_t x = int32_t(k % 64) * 15, y = int32_t(k / 64) * 15;
    words.insert(words.end(), {TEmfWriter::W(x), TEmfWriter::W(y), TEmfWriter::W(x + 10), TEmfWriter::W(y + 10)});
  }
  w.Add(71, words);
  QElapsedTimer clock;
  clock.start();
  const TBitmap32 b = Play(w);
  EXPECT_LT(clock.elapsed(), TimeBoundMs(1500));
  EXPECT_EQ(b.Pixel(0, 0), Black);
  EXPECT_EQ(b.Pixel(99, 99).A(), 0);
}

TEST(MetafilePictures, MonochromeBrushesDrawInTheTextAndBackgroundColours) {
  // An 8 x 8 pattern of rows of ones and zeros; its colour table (green, white) does not count.
  std::vector<uint32_t> words = {1, 0, 32, 48, 80, 32, 40, 8, 8, 1 | 1 << 16, 0, 32, 0, 0, 0, 0, 0x00FF00, 0xFFFFFF};
  for (int row = 0; row < 8; ++row) // from the bottom up: the top row is ones
    words.push_back(row % 2 ? 0xFF : 0);
  TEmfWriter w = Picture();
  w.Add(93, words).Select(1).Select(0x80000008);
  w.Add(24, {RefBlue}).Add(25, {RefRed}).Rectangle(0, 0, 1000, 1000);
  const TBitmap32 b = Play(w);
  EXPECT_EQ(b.Pixel(50, 10), Red);
  EXPECT_EQ(b.Pixel(50, 11), Blue);
}
