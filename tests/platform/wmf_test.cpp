// Windows metafiles: rewritten as enhanced metafiles and played, and read as pictures.
#include "platform/gfx/bitmap32.h"
#include "platform/imaging/pictureerror.h"
#include "platform/imaging/picturereader.h"
#include "platform/metafile/metafileplayer.h"
#include "platform/metafile/wmfconvert.h"
#include "tests/engine/emfwriter.h"
#include "tests/platform/dibwriter.h"
#include "tests/platform/pixelcases.h"
#include "tests/platform/wmfwriter.h"

#include <gtest/gtest.h>

#include <QBuffer>

#include <functional>
#include <tuple>
#include <vector>

namespace {

const TColor32 Red = TColor32::FromChannels(255, 0, 0), Blue = TColor32::FromChannels(0, 0, 255),
               Green = TColor32::FromChannels(0, 255, 0);
// The same colours as the records store them, with red in the lowest byte, so they can't be
// swapped for the TColor32 values above.
constexpr uint32_t RefRed = 0x0000FF, RefGreen = 0x00FF00, RefBlue = 0xFF0000;

// Plays the file stretched over a square of Size pixels. The bitmap starts transparent, so a pixel
// that no record touched has alpha 0, which is how the tests tell "not drawn" from "drawn in
// white".
TBitmap32 Play(const QByteArray &Wmf, int Size = 100) {
  TBitmap32 b(Size, Size);
  b.Clear(clTransparent32);
  PlayEnhMetaFile(b, TMetafile(Wmf), TRect{0, 0, Size, Size});
  return b;
}

} // namespace

TEST(WindowsMetafile, PlaysOverItsPlaceableBoxAndSizesTheFrame) {
  TWmfWriter w;
  // Objects are selected by slot number, counted from 0 in order of creation: the pen is 0, the
  // brush 1. The null pen keeps an outline from colouring the pixels checked. The rectangle covers
  // the left half of the picture.
  w.NullPen().Select(0).Brush(RefRed).Select(1).Rectangle(0, 0, 500, 1000);
  const QByteArray wmf = w.Finish(1000, 1000, 1000);
  ASSERT_TRUE(IsWindowsMetafile(wmf));
  const TMetafile m(wmf);
  EXPECT_EQ(m.Frame().Right, 2540); // 1000 units at 1000 per inch
  EXPECT_EQ(m.Frame().Bottom, 2540);
  const TBitmap32 b = Play(wmf);
  EXPECT_EQ(b.Pixel(20, 50), Red);
  EXPECT_EQ(b.Pixel(80, 50).A(), 0);

  // As a picture: one inch square at 300 dpi, or the smaller size asked for.
  QBuffer s;
  s.setData(wmf);
  s.open(QIODevice::ReadOnly);
  auto reader = TPictureReader::Open(&s);
  EXPECT_EQ(reader->Info().Format, TPictureFormat::pfWmf);
  EXPECT_EQ(reader->Info().Width, 300);
  EXPECT_EQ(reader->Info().Height, 300);
  TBitmap32 small;
  // Pixel 10 of 50 stands for unit 200 of 1000, inside the red half.
  reader->Read(small, 50, 50);
  EXPECT_EQ(small.Width(), 50);
  EXPECT_EQ(small.Pixel(10, 25), Red);
}

TEST(WindowsMetafile, ObjectsTakeTheLowestFreeSlot) {
  // Red lands in slot 0 and blue in slot 1; once red is deleted, green takes slot 0.
  TWmfWriter w;
  // The null pen comes last and so gets slot 2, the first one free after green has taken over slot
  // 0.
  w.Brush(RefRed).Brush(RefBlue).Delete(0).Brush(RefGreen).NullPen();
  w.Select(2).Select(0).Rectangle(0, 0, 50, 100).Select(1).Rectangle(50, 0, 100, 100);
  const TBitmap32 b = Play(w.Finish(100, 100, 100, 3));
  EXPECT_EQ(b.Pixel(25, 50), Green);
  EXPECT_EQ(b.Pixel(75, 50), Blue);
}

TEST(WindowsMetafile, WindowRecordsAndRegions) {
  // No placeable header: the first window gives the picture; later windows map as recorded.
  TWmfWriter w;
  // Record parameters run last to first, so y stands before x and height before width, here and in
  // the raw records below.
  w.Add(0x020B, {0, 0}).Add(0x020C, {200, 200}); // origin 0, 0; extent 200 x 200
  // At 200 units on 100 pixels, the clip region below covers pixels 0 to 19 and 80 to 99, which
  // leaves pixel 50 transparent.
  w.NullPen().Select(0).Brush(RefRed).Select(1);
  // A region of two pieces selected as the clip: only they are filled.
  w.Region(0, 200, {0, 40, 160, 200}).Select(2).Rectangle(0, 0, 200, 200);
  // Fill of a region with a brush, under a window moved and halved: logical 0..100 is the
  // picture's left half after the origin moves to -100.
  w.Add(0x012C, {0xFFFF}); // whole picture again
  // An extent of 100 makes one unit one pixel, and moving the origin by -50 puts logical x -50 at
  // pixel 0. Blue lands in slot 3, after the pen, the red brush and the clip region, and is never
  // selected.
  w.Brush(RefBlue).Add(0x020C, {100, 100}).Add(0x020F, {0, TWmfWriter::S(-50)});
  // Logical -50 to -40 becomes pixels 0 to 9, so x 5 turns blue while x 15 keeps the red of the
  // clipped rectangle. Without the clip reset above, the result would not show whether the fill
  // obeys the new window alone.
  w.Region(0, 100, {-50, -40}).Add(0x0228, {4, 3}); // region slot 4, brush slot 3
  const QByteArray wmf = w.Finish(0, 0, 0);
  const TMetafile m(wmf);
  // 200 / 1440 * 2540 is 352.8, rounded to 353.
  EXPECT_EQ(m.Frame().Right, 353); // 200 units at 1440 per inch, in 0.01 mm
  const TBitmap32 b = Play(wmf);
  EXPECT_EQ(b.Pixel(10, 50), Red);
  EXPECT_EQ(b.Pixel(50, 50).A(), 0);
  EXPECT_EQ(b.Pixel(90, 50), Red);
  EXPECT_EQ(b.Pixel(5, 80), Blue);
  EXPECT_EQ(b.Pixel(15, 80), Red);
}

TEST(WindowsMetafile, DamagedFilesAreRefusedOrSkipped) {
  // A record whose count runs past its end is left out; the rest plays.
  TWmfWriter w;
  w.NullPen().Select(0).Brush(RefRed).Select(1);
  // The count claims 60000 points where the record has words for two.
  w.Add(0x0324, {60000, 0, 0, 100, 0});
  w.Rectangle(0, 0, 100, 100);
  EXPECT_EQ(Play(w.Finish(100, 100, 100)).Pixel(50, 50), Red);

  // The writer can be finished again with the same records, which the loop below uses to drop the
  // placeable header.
  const QByteArray good = w.Finish(100, 100, 100);
  // The three inputs are a file cut after 20 bytes, one with neither a placeable box nor a window
  // record to give its size, and a run of zeros.
  for (const QByteArray &bad : {good.left(20), w.Finish(0, 0, 0), QByteArray(40, '\0')}) {
    QBuffer s;
    s.setData(bad);
    s.open(QIODevice::ReadOnly);
    try {
      auto r = TPictureReader::Open(&s);
      ADD_FAILURE() << "opened";
    } catch (const EPictureError &E) {
      // Either message will do; an exception of another type leaves the loop and fails the test.
      EXPECT_TRUE(E.Message() == PictureMessages::Corrupted() || E.Message() == PictureMessages::UnknownFormat());
    }
  }
  // Every cut of a good file converts or is refused, never reads past its end.
  for (int n = 0; n < good.size(); n += 3) {
    // Both steps sit in the try block because a cut can show up while converting or while playing.
    // The cuts start with an empty file, and EMetafileError is the one exception accepted.
    try {
      TMetafile m(good.left(n));
      Play(good.left(n), 10);
    } catch (const EMetafileError &) {
    }
  }
}

namespace {

const TColor32 Cyan = TColor32::FromChannels(0, 255, 255), Magenta = TColor32::FromChannels(255, 0, 255),
               White = TColor32::FromChannels(255, 255, 255), Black = TColor32::FromChannels(0, 0, 0);

// A BITMAP16 of W x H pixels (one plane) and its lines, given as words.
std::vector<uint16_t> Bitmap16(int W, int H, int Bits, uint16_t LineBytes, const std::vector<uint16_t> &Lines) {
  // Five header words: type, width, height, bytes per line, then planes in the low byte and bits
  // per pixel in the high one, so 24 bits give 0x1801. The sizes are not checked against Lines,
  // which lets the cases below describe bitmaps larger than their data.
  std::vector<uint16_t> p = {0, TWmfWriter::S(W), TWmfWriter::S(H), LineBytes, uint16_t(1 | Bits << 8)};
  p.insert(p.end(), Lines.begin(), Lines.end());
  return p;
}

// Puts a record's fixed parameters in front of the words of its bitmap.
std::vector<uint16_t> Join(std::vector<uint16_t> A, const std::vector<uint16_t> &B) {
  A.insert(A.end(), B.begin(), B.end());
  return A;
}

using TPixelCase = TPixelCaseOf<TWmfWriter>;

// Plays each case's records in a picture of Units x Units units onto 100 x 100 pixels.
void CheckPixels(const std::vector<TPixelCase> &Cases, int Units) {
  // The factory hands out a new writer, whose slots count from 0 again. Passing Units as the
  // resolution too keeps the picture one inch square whatever the unit count.
  CheckPixelCases<TWmfWriter>(
      Cases, [] { return TWmfWriter(); },
      [Units](const TWmfWriter &W) { return Play(W.Finish(Units, Units, uint16_t(Units))); });
}

} // namespace

// The old bitmap records, as a table: a picture of 4 x 4 units (25 pixels each) drawn by the
// records, checked at a few pixels.
TEST(WindowsMetafile, DeviceDependentBitmapsAndRasterOperations) {
  using W = TWmfWriter;
  // Raster operations are 32 bits wide and go into a record as two words, low word first.
  constexpr uint32_t SrcCopy = 0x00CC0020, DstInvert = 0x00550009, PatInvert = 0x005A0049;
  // Text colour red, background colour blue. Monochrome bitmaps take their two colours from here.
  auto colours = [](W &w) {
    w.Add(0x0209, {W::Lo(RefRed), W::Hi(RefRed)}).Add(0x0201, {W::Lo(RefBlue), W::Hi(RefBlue)});
  };
  // Overshoots the 4-unit picture on each side so that no edge stays bare. It uses up slots 0 and
  // 1, so the next object a case creates is number 2.
  auto redPage = [](W &w) { w.NullPen().Select(0).Brush(RefRed).Select(1).Rectangle(-1, -1, 5, 5); };
  // After the operation come source y and x, height and width, then target y and x. The target is
  // 2 x 2 units, pixels 0 to 49 both ways, so pixel 75, 75 stays transparent.
  auto bitBlt = [](W &w, const std::vector<uint16_t> &Bm) {
    w.Add(0x0922, Join({W::Lo(SrcCopy), W::Hi(SrcCopy), 0, 0, 2, 2, 0, 0}, Bm));
  };
  // The source is one line high and fills the whole picture, so each of its pixels becomes an
  // upright strip: 50 pixels wide for SrcW 2, 25 for SrcW 4.
  auto stretch = [](W &w, int SrcW, const std::vector<uint16_t> &Bm) {
    w.Add(0x0B23, Join({W::Lo(SrcCopy), W::Hi(SrcCopy), 1, W::S(SrcW), 0, 0, 4, 4, 0, 0}, Bm));
  };
  // Red, green and blue in slot 0, selected.
  auto palette = [](W &w) {
    // The palette takes an object slot like a pen or brush, so cases that call this first find
    // their next object in slot 1.
    w.Add(0x00F7, {0x300, 3, W::Lo(RefRed), W::Hi(RefRed), W::Lo(RefGreen), W::Hi(RefGreen), W::Lo(RefBlue),
                   W::Hi(RefBlue)});
    w.Add(0x0234, {0}).Add(0x0035, {});
  };
  // STRETCHDIB of the whole bitmap over the picture, its colour table of palette indices.
  auto stretchDib = [](W &w, const TPackedDib &Dib, int SrcW, int SrcH) {
    // The 1 after the operation says that the colour table holds palette indices instead of
    // colours.
    w.Add(0x0F43, Join({W::Lo(SrcCopy), W::Hi(SrcCopy), 1, W::S(SrcH), W::S(SrcW), 0, 0, 4, 4, 0, 0}, Dib.Words16()));
  };
  const TColor32 none = clTransparent32;
  const std::vector<TPixelCase> cases = {
      {"monochrome blit: 0 in the text colour, 1 in the background colour",
       [&](W &w) {
         colours(w);
         // Words are stored low byte first and bits are read from the top: 0x0040 is byte 40,
         // pixels 0 and 1, thus red and blue; 0x0080 gives the reverse on the second line.
         bitBlt(w, Bitmap16(2, 2, 1, 2, {0x0040, 0x0080}));
       },
       {{12, 12, Red}, {37, 12, Blue}, {12, 37, Blue}, {37, 37, Red}, {75, 75, none}}},
      {"monochrome blit in text and background colours of the default palette",
       [&](W &w) {
         // The top byte 01 marks a palette index instead of a colour: 13 is red and 16 is blue in
         // the default palette.
         w.Add(0x0209, {W::Lo(0x0100000D), W::Hi(0x0100000D)}).Add(0x0201, {W::Lo(0x01000010), W::Hi(0x01000010)});
         bitBlt(w, Bitmap16(2, 2, 1, 2, {0x0040, 0x0080}));
       },
       {{12, 12, Red}, {37, 12, Blue}}},
      {"24-bit bitmap stretched over the picture",
       [&](W &w) {
         // The bytes are 00 00 FF and 00 FF 00, in the order blue, green, red: one red pixel, then
         // one green.
         stretch(w, 2, Bitmap16(2, 1, 24, 6, {0x0000, 0x00FF, 0x00FF}));
       },
       {{12, 50, Red}, {87, 50, Green}}},
      {"4-bit bitmap in the standard colours",
       [&](W &w) { stretch(w, 2, Bitmap16(2, 1, 4, 2, {0x009C})); },
       {{12, 50, Red}, {87, 50, Blue}}},
      {"8-bit bitmap in the selected palette, entry 0 beyond its end; palette colours of brushes",
       [&](W &w) {
         // Entries red, green, blue; then entry 0 set to green.
         w.Add(0x00F7, {0x300, 3, W::Lo(RefRed), W::Hi(RefRed), W::Lo(RefGreen), W::Hi(RefGreen), W::Lo(RefBlue),
                        W::Hi(RefBlue)});
         // The last record starts at entry 1 and sets one entry, so entry 1 turns from green to
         // blue after the palette was selected, and entry 0 stays red.
         w.Add(0x0234, {0}).Add(0x0035, {}).Add(0x0037, {1, 1, W::Lo(RefBlue), W::Hi(RefBlue)});
         // Both indices lie beyond the three entries, so both pixels fall back to entry 0, red.
         stretch(w, 2, Bitmap16(2, 1, 8, 2, {0x0709})); // entries 9 and 7
         // The brush names palette entry 1, so its blue shows that the changed entry is used. It
         // covers the lower half and leaves the bitmap visible above.
         w.NullPen().Select(1).Brush(0x01000001).Select(2).Rectangle(0, 2, 4, 5);
       },
       {{12, 25, Red}, {87, 25, Red}, {50, 75, Blue}}},
      {"8-bit bitmap without a palette: the system palette, the default colours at its ends",
       [&](W &w) { stretch(w, 4, Bitmap16(4, 1, 8, 4, {0x0D01, 0x09FA})); }, // 1, 13, 250, 9
       {{12, 50, TColor32::FromChannels(0x80, 0, 0)},
        {37, 50, Black},
        {62, 50, Green},
        {87, 50, TColor32::FromChannels(0xA6, 0xCA, 0xF0)}}},
      {"16-bit bitmap of 5-5-5 words, lines of whole words",
       [&](W &w) {
         // Five bits each of red, green and blue from the top, with the highest bit ignored:
         // 0xFC00 is the same red as 0x7C00. Written out because the target is 3 units wide, not
         // the 2 of bitBlt.
         w.Add(0x0922, Join({W::Lo(SrcCopy), W::Hi(SrcCopy), 0, 0, 2, 3, 0, 0},
                            Bitmap16(3, 2, 16, 6, {0x7C00, 0x03E0, 0x001F, 0x001F, 0x7FFF, 0xFC00})));
       },
       {{12, 12, Red}, {37, 12, Green}, {62, 12, Blue}, {12, 37, Blue}, {37, 37, White}, {62, 37, Red}, {87, 12, none}}},
      {"4-bit bitmap of palette indices in the selected palette, entry 0 beyond its end",
       [&](W &w) {
         palette(w);
         // The table leads to palette entries 2, 1 and 7: blue, green and, past the end, entry 0,
         // red. The lines are given top first, so 0x01 is blue then green and 0x20 is red then
         // blue.
         stretchDib(w, TPackedDib(2, 2, 4, 3, {2, 1, 7}, {{0x01}, {0x20}}), 2, 2);
       },
       {{12, 12, Blue}, {87, 12, Green}, {12, 87, Red}, {87, 87, Blue}}},
      {"8-bit bitmap of palette indices set to the device without a palette: the default one",
       [&](W &w) {
         // Table entry 13 is the default palette's red; 20 is one past its last index, 19, and
         // gives entry 0, black.
         w.Add(0x0D33, Join({1, 1, 0, 0, 0, 1, 2, 0, 0}, TPackedDib(2, 1, 8, 2, {13, 20}, {{0, 1}}).Words16()));
       },
       {{12, 12, Red}, {37, 12, Black}, {62, 12, none}}},
      {"pattern brush of palette indices",
       [&](W &w) {
         palette(w);
         w.NullPen().Select(1);
         // Pixel value 1 leads to entry 0, red, and value 0 to entry 1, green. The pattern repeats
         // every 2 device pixels and isn't stretched by the 25 pixels of a unit, hence checks at
         // neighbouring pixels.
         w.Add(0x0142, Join({5, 1}, TPackedDib(2, 2, 8, 2, {1, 0}, {{1, 0}, {0, 1}}).Words16())).Select(2);
         w.Rectangle(-1, -1, 5, 5);
       },
       {{10, 10, Red}, {11, 10, Green}, {10, 11, Green}, {51, 51, Red}}},
      {"core header with a table of palette indices",
       [&](W &w) {
         palette(w);
         // The table is two 16-bit indices, 2 and 1, given as bytes. 0x40 has bits 0 and 1, so the
         // top line is blue then green.
         stretchDib(w, TPackedDib::Core(2, 2, 1, {2, 0, 1, 0}, {{0x40}, {0x80}}), 2, 2);
       },
       {{12, 12, Blue}, {87, 12, Green}, {12, 87, Green}, {87, 87, Blue}}},
      {"pattern brush of a core header",
       [&](W &w) {
         w.NullPen().Select(0);
         // A core header's colours take three bytes each, without a fourth for padding: 00 00 FF
         // is red, FF 00 00 is blue.
         w.Add(0x0142, Join({5, 0}, TPackedDib::Core(2, 2, 1, {0, 0, 0xFF, 0xFF, 0, 0}, {{0x40}, {0x80}}).Words16()));
         w.Select(1).Rectangle(-1, -1, 5, 5);
       },
       {{10, 10, Red}, {11, 10, Blue}, {10, 11, Blue}, {11, 11, Red}}},
      {"table of palette indices running past the record",
       [&](W &w) {
         redPage(w);
         // A colour count of 0 means the full 16 entries of a 4-bit bitmap, but two are there. The
         // record is left out and the page stays red.
         stretchDib(w, TPackedDib(2, 2, 4, 0, {2, 1}, {{0x01}, {0x10}}), 2, 2);
       },
       {{12, 12, Red}, {87, 87, Red}}},
      {"blit without a bitmap inverts the target",
       [&](W &w) {
         redPage(w);
         // Without a bitmap, one unused word stands between the source position and the target
         // size. The target is 2 units wide and 4 high, the left half.
         w.Add(0x0922, {W::Lo(DstInvert), W::Hi(DstInvert), 0, 0, 0, 4, 2, 0, 0});
       },
       {{25, 50, Cyan}, {75, 50, Red}}},
      {"device-independent blit and stretch without a bitmap",
       [&](W &w) {
         redPage(w);
         w.Add(0x0940, {W::Lo(DstInvert), W::Hi(DstInvert), 0, 0, 0, 4, 1, 0, 0});
         // The operation combines brush and target, so blue over red gives magenta. It reaches
         // just the rightmost unit, x 3, and the middle stays red.
         w.Brush(RefBlue).Select(2).Add(0x0B41, {W::Lo(PatInvert), W::Hi(PatInvert), 0, 0, 0, 0, 0, 4, 1, 0, 3});
       },
       {{12, 50, Cyan}, {50, 50, Red}, {87, 50, Magenta}}},
      {"stretch without a bitmap: brush exclusive-or target",
       [&](W &w) {
         redPage(w);
         w.Brush(RefBlue).Select(2).Add(0x0B23, {W::Lo(PatInvert), W::Hi(PatInvert), 0, 0, 0, 0, 0, 2, 4, 0, 0});
       },
       {{50, 25, Magenta}, {50, 75, Red}}},
      {"pattern brush of a 4-bit BITMAP16 in the pattern style",
       [&](W &w) {
         // Index 9 is red and 12 is blue in the standard colours, so 0x009C and 0x00C9 form a
         // checkerboard of single pixels.
         w.NullPen().Select(0).Add(0x0142, Join({3, 0}, Bitmap16(2, 2, 4, 2, {0x009C, 0x00C9}))).Select(1);
         w.Rectangle(-1, -1, 5, 5);
       },
       {{10, 10, Red}, {11, 10, Blue}, {10, 11, Blue}, {51, 51, Red}}},
      {"monochrome BITMAP16 pattern in the text and background colours",
       [&](W &w) {
         w.NullPen().Select(0).Add(0x0142, Join({3, 0}, Bitmap16(2, 2, 1, 2, {0x0040, 0x0080}))).Select(1);
         // Set after the brush was created and selected: the pattern must take its colours at
         // drawing time.
         colours(w);
         w.Rectangle(-1, -1, 5, 5);
       },
       {{10, 10, Red}, {11, 10, Blue}, {10, 11, Blue}, {11, 11, Red}}},
      {"pattern style with a device-independent bitmap: its table in RGB colours, whatever the usage",
       [&](W &w) {
         // The table holds the four-byte colours 00 00 FF 00, red, and FF 00 00 00, blue. The
         // usage word 1 would make them palette indices, yet they are to be read as colours.
         const TPackedDib dib(2, 2, 8, 2, {0, 0x00FF, 0x00FF, 0}, {{0, 1}, {1, 0}});
         w.NullPen().Select(0).Add(0x0142, Join({3, 1}, dib.Words16())).Select(1);
         w.Rectangle(-1, -1, 5, 5);
       },
       {{10, 10, Red}, {11, 10, Blue}, {10, 11, Blue}}},
      {"pattern-style BITMAP16 with lines past the record: no brush",
       [&](W &w) {
         // The header promises 200 lines and the data has two. No brush comes of it, so the
         // rectangle is filled with the default white one.
         w.NullPen().Select(0).Add(0x0142, Join({3, 0}, Bitmap16(2, 200, 4, 2, {0x009C, 0x00C9}))).Select(1);
         w.Rectangle(-1, -1, 5, 5);
       },
       {{10, 10, White}, {11, 10, White}}},
      {"monochrome pattern brush in the text and background colours when drawn",
       [&](W &w) {
         std::vector<uint16_t> p = Bitmap16(8, 8, 1, 2, {});
         // This record has 11 more words between the five of the header and the lines, so the
         // lines start at word 16.
         p.resize(p.size() + 2 + 9, 0);
         for (int y = 0; y < 8; ++y)
           p.push_back(y % 2 ? 0x0000 : 0x00FF);
         w.NullPen().Select(0).Add(0x01F9, p).Select(1);
         colours(w);
         w.Rectangle(-1, -1, 5, 5);
       },
       {{50, 10, Blue}, {50, 11, Red}, {3, 90, Blue}}},
      {"pixel set over one unit",
       [&](W &w) {
         // One unit is 25 pixels here, so the point at 1, 1 fills pixels 25 to 49 both ways.
         w.Add(0x041F, {W::Lo(RefGreen), W::Hi(RefGreen), 1, 1});
       },
       {{37, 37, Green}, {60, 60, none}, {20, 37, none}}},
      {"pixels outside the picture",
       [&](W &w) {
         w.Add(0x041F, {W::Lo(RefGreen), W::Hi(RefGreen), 1, 100});
         w.Add(0x041F, {W::Lo(RefGreen), W::Hi(RefGreen), W::S(-9), W::S(-9)});
       },
       {{99, 37, none}, {0, 0, none}}},
      // Unreadable bitmaps leave the record out.
      {"lines beyond the record",
       [&](W &w) {
         redPage(w);
         bitBlt(w, Bitmap16(2, 30000, 1, 2, {0x0040, 0x0080}));
       },
       {{12, 12, Red}, {37, 37, Red}}},
      {"line length short of the width, two planes, negative width",
       [&](W &w) {
         redPage(w);
         // 40 pixels of one bit need 5 bytes a line, and the header says 2.
         bitBlt(w, Bitmap16(40, 1, 1, 2, {0, 0}));
         std::vector<uint16_t> planes = Bitmap16(2, 2, 1, 2, {0, 0});
         // Word 4 holds planes and depth: two planes of one bit.
         planes[4] = 2 | 1 << 8;
         bitBlt(w, planes);
         bitBlt(w, Bitmap16(-2, 2, 1, 2, {0, 0}));
       },
       {{12, 12, Red}, {37, 37, Red}}},
  };
  CheckPixels(cases, 4);
}

// Region drawing and mix modes, one unit a pixel.
TEST(WindowsMetafile, RegionsAndMixModes) {
  using W = TWmfWriter;
  const TColor32 none = clTransparent32, Black = TColor32::FromChannels(0, 0, 0),
                 Yellow = TColor32::FromChannels(255, 255, 0);
  auto redPage = [](W &w) { w.NullPen().Select(0).Brush(RefRed).Select(1).Rectangle(-1, -1, 101, 101); };
  auto blue = [](W &w) { w.NullPen().Select(0).Brush(RefBlue).Select(1); }; // slots 0 and 1
  auto mix = [](W &w, uint16_t Mode) { w.Add(0x0104, {Mode}); };
  const std::vector<TPixelCase> cases = {
      {"paint region with the selected brush",
       [&](W &w) {
         blue(w), w.Region(20, 60, {20, 60}).Add(0x012B, {2});
       },
       {{40, 40, Blue}, {70, 70, none}}},
      {"frame region inside its edge, width 5 and height 3",
       [&](W &w) {
         // Height comes before width. The strips are x 20 to 24 and 75 to 79, and y 20 to 22 and
         // 77 to 79, so the checks sit on both sides of each inner edge.
         blue(w), w.Region(20, 80, {20, 80}).Add(0x0429, {2, 1, 3, 5});
       },
       {{22, 50, Blue},
        {26, 50, none},
        {50, 21, Blue},
        {50, 24, none},
        {75, 50, Blue},
        {74, 50, none},
        {50, 77, Blue},
        {50, 76, none},
        {10, 10, none}}},
      {"frame of a region of two pieces",
       [&](W &w) {
         // Each piece gets its own frame: x 39 and 61 are blue though they lie inside the region's
         // outer bounds.
         blue(w), w.Region(20, 80, {20, 40, 60, 80}).Add(0x0429, {2, 1, 2, 2});
       },
       {{21, 50, Blue}, {39, 50, Blue}, {30, 50, none}, {61, 50, Blue}, {70, 50, none}, {50, 50, none}}},
      {"invert region",
       [&](W &w) {
         redPage(w), w.Region(0, 50, {0, 50}).Add(0x012A, {2});
       },
       {{25, 25, Cyan}, {75, 75, Red}, {75, 25, Red}}},
      {"inverted twice",
       [&](W &w) {
         redPage(w), w.Region(0, 50, {0, 50}).Add(0x012A, {2}).Add(0x012A, {2});
       },
       {{25, 25, Red}}},
      {"inverted paper turns black",
       [&](W &w) {
         // Paper that nothing has drawn on counts as white when inverted, and the result is opaque
         // black.
         w.Region(0, 50, {0, 50}).Add(0x012A, {0});
       },
       {{25, 25, Black}, {75, 75, none}}},
      {"mix NOT inverts under a rectangle",
       [&](W &w) {
         redPage(w);
         mix(w, 6);
         w.Rectangle(0, 0, 50, 100);
       },
       {{25, 50, Cyan}, {75, 50, Red}}},
      {"mix XOR of the brush, over red and over paper",
       [&](W &w) {
         w.NullPen().Select(0).Brush(RefRed).Select(1).Rectangle(-1, -1, 101, 50);
         w.Brush(RefBlue).Select(2);
         mix(w, 7);
         // Exclusive-or with blue turns red into magenta above y 50, and the white of the bare
         // paper into yellow below.
         w.Rectangle(0, 0, 50, 100);
       },
       {{25, 25, Magenta}, {25, 75, Yellow}, {75, 75, none}}},
      {"mix NOT under a pen's line",
       [&](W &w) {
         redPage(w);
         w.Add(0x02FA, {0, 10, 0, 0, 0}).Select(2);
         mix(w, 6);
         // Again y before x: the line runs down x 50 from top to bottom. The pen is 10 wide, so x
         // 20 stays red.
         w.Add(0x0214, {0, 50}).Add(0x0213, {100, 50});
       },
       {{50, 50, Cyan}, {20, 50, Red}}},
      {"mix NOP draws nothing",
       [&](W &w) {
         blue(w);
         mix(w, 11);
         w.Rectangle(0, 0, 100, 100);
       },
       {{50, 50, none}}},
      {"mix restored with the state",
       [&](W &w) {
         redPage(w);
         w.Add(0x001E, {});
         mix(w, 6);
         // Restoring the last saved state brings back the plain mix. Were NOT still set, the red
         // brush would turn the page cyan.
         w.Add(0x0127, {W::S(-1)}).Rectangle(0, 0, 100, 100);
       },
       {{50, 50, Red}}},
      {"mix inverting a painted region, blits drawing the brush as it is",
       [&](W &w) {
         redPage(w);
         mix(w, 6);
         w.Region(0, 50, {0, 100}).Add(0x012B, {2});
         // Blue is in slot 3, after the region. The blit fills the lower left quarter with it, and
         // NOT, still set, must not invert that.
         w.Brush(RefBlue).Select(3).Add(0x061D, {0x0021, 0x00F0, 50, 50, 50, 0});
       },
       {{50, 25, Cyan}, {25, 75, Blue}, {75, 75, Red}}},
      // Damaged regions take their slot and draw nothing.
      {"regions of 32767 and of -32768 scans in short records",
       [&](W &w) {
         redPage(w);
         // The scan count is a signed word, so 0x7FFF and 0x8000 are its two extremes.
         w.Add(0x06FF, {0, 6, 0, 0, 34, 0x7FFF, 1, 0, 0, 10, 10, 2, 0, 10, 0, 10, 2});
         w.Add(0x06FF, {0, 6, 0, 0, 34, 0x8000, 1, 0, 0, 10, 10, 2, 0, 10, 0, 10, 2});
         // The slots 2 and 3 must exist even so. An inversion that did happen would show as cyan.
         w.Add(0x0228, {2, 1}).Add(0x012A, {3}).Add(0x0429, {3, 1, 2, 2});
       },
       {{5, 5, Red}, {50, 50, Red}}},
  };
  CheckPixels(cases, 100);
}

// An enhanced metafile carried in escapes plays instead of the records, when it is all there.
TEST(WindowsMetafile, EnhancedMetafileInComments) {
  TEmfWriter e(10000, 10000, 1000, 100);
  // The enhanced metafile draws red and the ordinary records below draw blue, so one pixel tells
  // which of the two was played.
  e.Brush(1, 0, RefRed).Select(1).Select(0x80000008).Rectangle(0, 0, 1000, 1000);
  const QByteArray emf = e.Finish();
  // A piece of the metafile as an escape: Count pieces, Total bytes, Left still to come.
  auto piece = [](TWmfWriter &W, const QByteArray &Bytes, uint32_t Count, uint32_t Total, uint32_t Left) {
    // The second word counts the bytes after it: 17 more header words make the 34, then the piece
    // itself.
    std::vector<uint16_t> p = {0x000F,
                               uint16_t(34 + Bytes.size()),
                               0x4D57,
                               0x4346,
                               1,
                               0,
                               0,
                               1,
                               0,
                               0,
                               0,
                               W.Lo(Count),
                               W.Hi(Count),
                               W.Lo(uint32_t(Bytes.size())),
                               W.Hi(uint32_t(Bytes.size())),
                               W.Lo(Left),
                               W.Hi(Left),
                               W.Lo(Total),
                               W.Hi(Total)};
    // Takes two bytes at a time, so a piece must have an even length.
    for (int i = 0; i < Bytes.size(); i += 2)
      p.push_back(uint16_t(uint8_t(Bytes[i]) | uint8_t(Bytes[i + 1]) << 8));
    W.Add(0x0626, p);
  };
  // Rounds the half down to a multiple of 4, so both pieces are even: 108 bytes split into 52 and
  // 56.
  const uint32_t n = uint32_t(emf.size()), half = n / 8 * 4;
  QByteArray broken = emf;
  // Byte 40 begins the signature in an enhanced metafile's header.
  broken[40] = 'X';
  struct TCase {
    const char *Name;
    std::function<void(TWmfWriter &)> Pieces;
    TColor32 Expected;
  };
  const std::vector<TCase> cases = {
      {"in two pieces",
       [&](TWmfWriter &w) {
         piece(w, emf.left(half), 2, n, n - half);
         piece(w, emf.mid(half), 2, n, 0);
       },
       Red},
      {"second piece missing", [&](TWmfWriter &w) { piece(w, emf.left(half), 2, n, n - half); }, Blue},
      {"pieces disagreeing on the total",
       [&](TWmfWriter &w) {
         // The first piece alone would fit; the total 4 bytes larger in the second spoils the set.
         piece(w, emf.left(half), 2, n, n - half);
         piece(w, emf.mid(half), 2, n + 4, 0);
       },
       Blue},
      {"pieces out of order",
       [&](TWmfWriter &w) {
         piece(w, emf.mid(half), 2, n, 0);
         piece(w, emf.left(half), 2, n, n - half);
       },
       Blue},
      {"more pieces than counted",
       [&](TWmfWriter &w) {
         piece(w, emf.left(half), 1, n, n - half);
         piece(w, emf.mid(half), 1, n, 0);
       },
       Blue},
      {"header not readable", [&](TWmfWriter &w) { piece(w, broken, 1, n, 0); }, Blue},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.Name);
    TWmfWriter w;
    c.Pieces(w);
    // These records follow the pieces in each case and are what plays when the pieces don't form a
    // usable metafile.
    w.NullPen().Select(0).Brush(RefBlue).Select(1).Rectangle(0, 0, 100, 100);
    EXPECT_EQ(Play(w.Finish(100, 100, 100)).Pixel(50, 50), c.Expected);
  }
}

TEST(WindowsMetafile, TextOutAtThePositionBehindItsString) {
  // Counts pixels that are clearly red. The thresholds admit the softened edges of letters, and
  // the right and bottom bounds are left out of the count.
  auto redInk = [](const TBitmap32 &B, int L, int T, int R, int Bt) {
    int n = 0;
    for (int y = T; y < Bt; ++y)
      for (int x = L; x < R; ++x)
        n += B.Pixel(x, y).A() > 0 && B.Pixel(x, y).R() > 128 && B.Pixel(x, y).G() < 100;
    return n;
  };
  TWmfWriter w;
  w.Add(0x0209, {TWmfWriter::Lo(RefRed), TWmfWriter::Hi(RefRed)});
  // The three letters are padded to two words, so y and x are words 3 and 4. The position can be
  // found only after the length has been rounded up.
  w.Add(0x0521, {3, 0x4949, 0x0049, 60, 50}); // "III" at 50, 60
  const TBitmap32 b = Play(w.Finish(100, 100, 100));
  EXPECT_GT(redInk(b, 50, 60, 80, 80), 0);
  // The text hangs down from its position, so nothing may appear above y 55.
  EXPECT_EQ(redInk(b, 0, 0, 100, 55), 0);

  // A length running past the record leaves the record out; the rest plays.
  TWmfWriter bad;
  // With this length the position would lie far behind the five words given.
  bad.Add(0x0521, {0x7FFF, 0x4949, 60, 50});
  bad.NullPen().Select(0).Brush(RefBlue).Select(1).Rectangle(0, 0, 100, 100);
  EXPECT_EQ(Play(bad.Finish(100, 100, 100)).Pixel(50, 50), Blue);
}
