// Metafile palettes: colour values of the palette-index form resolved through the selected
// logical palette or the default one.
#include "platform/metafile/metafileplayer.h"
#include "tests/engine/emfwriter.h"
#include "tests/platform/dibwriter.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

// Record colours carry red in the lowest byte and blue in the third, the reverse of RRGGBB
// notation.
constexpr uint32_t RefRed = 0x0000FF, RefGreen = 0x00FF00, RefBlue = 0xFF0000;
const TColor32 Red = TColor32::FromChannels(255, 0, 0), Green = TColor32::FromChannels(0, 255, 0),
               Blue = TColor32::FromChannels(0, 0, 255), Black = TColor32::FromChannels(0, 0, 0),
               Grey = TColor32::FromChannels(0x80, 0x80, 0x80), Yellow = TColor32::FromChannels(255, 255, 0);

// A top byte of 1 marks the low bits as a palette index. A top byte of 2, used by one case below,
// marks a colour value instead.
constexpr uint32_t Index(uint32_t I) { return 0x01000000 | I; }

// CREATEPALETTE into the slot with the entries (colour values; the flags byte set on each, which
// must not count); Count overrides the count the record gives.
void CreatePalette(TEmfWriter &W, uint32_t Slot, const std::vector<uint32_t> &Entries, int Count = -1) {
  // The second word packs the version 0x300 below the entry count: three entries give 0x00030300.
  // Count changes that number alone, not the entries written.
  std::vector<uint32_t> words = {Slot, 0x300 | uint32_t(Count < 0 ? Entries.size() : size_t(Count)) << 16};
  for (uint32_t e : Entries)
    words.push_back(e | 0x01000000);
  W.Add(49, words);
}

// A 100 x 100 target filled by one rectangle in the brush colour given.
TColor32 FilledWith(const std::function<void(TEmfWriter &)> &Records, uint32_t Color) {
  TEmfWriter w(10000, 10000, 1000, 100);
  Records(w);
  // Records has already run, so the palette it left selected is in force when the brush is made
  // and used. Stock pen 0x80000008 draws no outline. The brush takes slot 1, so Records must keep
  // its palettes in other slots.
  w.Select(0x80000008).Brush(1, 0, Color).Select(1).Rectangle(0, 0, 1000, 1000);
  TBitmap32 b(100, 100);
  PlayEnhMetaFile(b, TMetafile(w.Finish()), TRect{0, 0, 100, 100});
  return b.Pixel(50, 50);
}

} // namespace

TEST(MetafilePalette, IndexedColoursComeFromTheSelectedPalette) {
  // Leaves a palette of three entries in slot 2 selected (48) and realized (52), the starting
  // point for most cases.
  const auto selected = [](TEmfWriter &W) {
    CreatePalette(W, 2, {RefRed, RefGreen, RefBlue});
    W.Add(48, {2}).Add(52, {});
  };
  struct TCase {
    const char *Name;
    std::function<void(TEmfWriter &)> Records;
    uint32_t Color;
    TColor32 Expected;
  };
  // The default palette has 20 entries, so index 20 is the first one past it. The expected colours
  // tell which palette answered: index 1 is dark red in the default one but green in the selected
  // one.
  const TCase cases[] = {
      {"entry of the selected palette", selected, Index(1), Green},
      {"index beyond the palette: entry 0", selected, Index(7), Red},
      {"palette colour value taken as plain", selected, 0x02FF0000, Blue},
      {"default palette without a selection", [](TEmfWriter &) {}, Index(12), Grey},
      {"beyond the default palette: black", [](TEmfWriter &) {}, Index(20), Black},
      {"stock default palette selected again",
       [&](TEmfWriter &W) {
         selected(W);
         W.Add(48, {0x8000000F});
       },
       Index(15), Yellow},
      {"entries set",
       [&](TEmfWriter &W) {
         selected(W);
         W.Add(50, {2, 1, 2, RefBlue, RefRed}); // entries 1 and 2
       },
       Index(1), Blue},
      {"entries set beyond the end are left out",
       [&](TEmfWriter &W) {
         selected(W);
         // Start 2 and count 2 in a palette of three: entry 2 turns green and the entry for 3 is
         // dropped, without the whole record being refused.
         W.Add(50, {2, 2, 2, RefGreen, RefRed});
       },
       Index(2), Green},
      {"resized larger: new entries black",
       [&](TEmfWriter &W) {
         selected(W);
         W.Add(51, {2, 5});
       },
       Index(4), Black},
      {"resized smaller",
       [&](TEmfWriter &W) {
         selected(W);
         W.Add(51, {2, 1});
       },
       Index(2), Red},
      {"restored with the state",
       [&](TEmfWriter &W) {
         W.Add(33, {}); // save
         selected(W);
         // -1 restores the latest saved state, in which the default palette was selected. Were the
         // created palette still in force, index 12 would fall back to its red entry 0.
         W.Add(34, {TEmfWriter::W(-1)});
       },
       Index(12), Grey},
      {"count beyond the record: no palette",
       [](TEmfWriter &W) {
         // The count says 1000 but two entries follow, so no palette is made. Selecting the slot
         // then changes nothing, and index 1 comes from the default palette.
         CreatePalette(W, 2, {RefRed, RefGreen}, 1000);
         W.Add(48, {2});
       },
       Index(1), TColor32::FromChannels(0x80, 0, 0)},
      {"entries to set beyond the record: skipped",
       [&](TEmfWriter &W) {
         selected(W);
         W.Add(50, {2, 0, 100000, RefBlue});
       },
       Index(0), Red},
      {"a hostile resize is refused",
       [&](TEmfWriter &W) {
         selected(W);
         // Index 2 stays blue only if the three old entries survive; a palette cut short would
         // give the red of entry 0.
         W.Add(51, {2, 0xFFFFFFFF});
       },
       Index(2), Blue},
      {"a brush selected as a palette is refused", [&](TEmfWriter &W) { W.Brush(3, 0, RefRed).Add(48, {3}); }, Index(9),
       TColor32::FromChannels(0xA6, 0xCA, 0xF0)},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(FilledWith(c.Records, c.Color).ARGB, c.Expected.ARGB);
  }
}

TEST(MetafilePalette, PensTextColoursAndPixelsResolveToo) {
  TEmfWriter w(10000, 10000, 1000, 100);
  CreatePalette(w, 2, {RefRed, RefGreen, RefBlue});
  w.Add(48, {2});
  w.Add(15, {100, 100, Index(2)}); // SETPIXELV
  // The pen is 50 reference pixels wide, 5 on the target, so the sample (50, 50) lies well inside
  // the line.
  w.Pen(3, 0, 50, Index(1)).Select(3).MoveTo(0, 500).LineTo(1000, 500);
  TBitmap32 b(100, 100);
  PlayEnhMetaFile(b, TMetafile(w.Finish()), TRect{0, 0, 100, 100});
  EXPECT_EQ(b.Pixel(10, 10), Blue);
  EXPECT_EQ(b.Pixel(50, 50), Green);
}

// Bitmap records whose colour table holds palette indices (usage 1) or that have none, their
// bits being the indices (usage 2).
TEST(MetafilePalette, BitmapsOfPaletteIndices) {
  // STRETCHDIBITS or STRETCHBLT of the whole bitmap over the picture; Info overrides the
  // size the record gives its header and table.
  auto bitmap = [](TEmfWriter &W, uint32_t Type, uint32_t Usage, const TPackedDib &Dib, uint32_t Info = 0) {
    // The fixed part is 8 bytes plus 18 words for type 81 and 25 words for type 77, hence 80 and
    // 108. Info replaces only the stated header size; the offset of the bits still follows the
    // real one.
    const uint32_t at = Type == 81 ? 80 : 108, cbBmi = Info ? Info : Dib.InfoSize;
    const uint32_t padded = (Dib.InfoSize + 3) / 4 * 4, bits = uint32_t(Dib.Bytes.size()) - Dib.InfoSize;
    // A core header (size 12) has 16-bit width and height at bytes 4 and 6, the information header
    // 32-bit ones at 4 and 8. Only the lowest byte of each is read, which is enough for the 2 x 1
    // bitmaps.
    const uint32_t w = Dib.Bytes[4], h = Dib.Bytes[Dib.Bytes[0] == 12 ? 6 : 8], rop = 0x00CC0020;
    std::vector<uint32_t> words =
        Type == 81 ? std::vector<uint32_t>{0, 0, 0, 0, 0, 0, 0, 0, w, h, at, cbBmi, at + padded, bits, Usage, rop,
                                           1000, 1000}
                   : std::vector<uint32_t>{0,          0, 0, 0, 0, 0, 1000, 1000, rop, 0,           0,    0x3F800000,
                                           0,          0, 0x3F800000, 0, 0, 0, Usage, at, cbBmi, at + padded, bits,
                                           w,          h};
    std::vector<uint8_t> bytes(Dib.Bytes.begin(), Dib.Bytes.begin() + Dib.InfoSize);
    bytes.resize(padded, 0);
    bytes.insert(bytes.end(), Dib.Bytes.begin() + Dib.InfoSize, Dib.Bytes.end());
    bytes.resize((bytes.size() + 3) / 4 * 4, 0);
    for (size_t i = 0; i < bytes.size(); i += 4)
      words.push_back(uint32_t(bytes[i]) | uint32_t(bytes[i + 1]) << 8 | uint32_t(bytes[i + 2]) << 16 |
                      uint32_t(bytes[i + 3]) << 24);
    W.Add(Type, words);
  };
  const auto selected = [](TEmfWriter &W) {
    CreatePalette(W, 2, {RefRed, RefGreen, RefBlue});
    W.Add(48, {2});
  };
  struct TCase {
    const char *Name;
    std::function<void(TEmfWriter &)> Records;
    TColor32 Left, Right; // the pixels at (10, 50) and (90, 50); transparent when skipped
  };
  // The 1-bit table {16, 13} with bits 0x40 reads entry 0, then 1: default colours 16 (blue) and
  // 13 (red). A header size of 44 leaves 4 bytes after the 40-byte header, while a 4-bit table
  // with a colour count of 0 takes 16 two-byte indices, 32 bytes.
  const TCase cases[] = {
      {"indices in the bits, entry 0 beyond the palette",
       [&](TEmfWriter &W) {
         selected(W);
         bitmap(W, 81, 2, TPackedDib(2, 1, 8, 0, {}, {{2, 5}}));
       },
       Blue, Red},
      {"STRETCHBLT of a 1-bit table of indices into the default palette",
       [&](TEmfWriter &W) { bitmap(W, 77, 1, TPackedDib(2, 1, 1, 2, {16, 13}, {{0x40}})); }, Blue, Red},
      {"4-bit table of indices in the selected palette",
       [&](TEmfWriter &W) {
         selected(W);
         // The high half of the byte is the left pixel: 1 picks the table's index 2, blue, and 0
         // picks its index 1, green.
         bitmap(W, 81, 1, TPackedDib(2, 1, 4, 2, {1, 2}, {{0x10}}));
       },
       Blue, Green},
      {"table of indices past the header's size: skipped",
       [&](TEmfWriter &W) { bitmap(W, 81, 1, TPackedDib(2, 1, 4, 0, {1, 2}, {{0x10}}), 44); }, clTransparent32,
       clTransparent32},
      {"core header with a table of 3-byte RGB entries",
       [&](TEmfWriter &W) { bitmap(W, 81, 0, TPackedDib::Core(2, 1, 1, {0, 0, 0xFF, 0xFF, 0, 0}, {{0x40}})); }, Red,
       Blue},
      {"core header with a table of indices in the selected palette",
       [&](TEmfWriter &W) {
         selected(W);
         // The table holds 16-bit indices, lowest byte first, so 2, 0, 1, 0 are the indices 2 and
         // 1, and the bits 0x40 pick them in that order.
         bitmap(W, 81, 1, TPackedDib::Core(2, 1, 1, {2, 0, 1, 0}, {{0x40}}));
       },
       Blue, Green},
      {"STRETCHBLT of a 24-bit core header",
       [&](TEmfWriter &W) { bitmap(W, 77, 0, TPackedDib::Core(2, 1, 24, {}, {{0, 0, 0xFF, 0, 0xFF, 0}})); }, Red,
       Green},
      {"core table past the header's size: skipped",
       [&](TEmfWriter &W) { bitmap(W, 81, 0, TPackedDib::Core(2, 1, 8, {0, 0, 0xFF}, {{0, 0}})); }, clTransparent32,
       clTransparent32},
      {"core header of 65535 x 65535 pixels: skipped",
       [&](TEmfWriter &W) { bitmap(W, 81, 0, TPackedDib::Core(0xFFFF, 0xFFFF, 1, {0, 0, 0xFF, 0xFF, 0, 0}, {{0x40}})); },
       clTransparent32, clTransparent32},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.Name);
    TEmfWriter w(10000, 10000, 1000, 100);
    c.Records(w);
    TBitmap32 b(100, 100);
    // Starting from transparent lets a skipped bitmap be told from one that was drawn.
    b.Clear(clTransparent32);
    PlayEnhMetaFile(b, TMetafile(w.Finish()), TRect{0, 0, 100, 100});
    EXPECT_EQ(b.Pixel(10, 50).ARGB, c.Left.ARGB);
    EXPECT_EQ(b.Pixel(90, 50).ARGB, c.Right.ARGB);
  }
}
