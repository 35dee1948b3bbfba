// Metafile playback of masked blits (MASKBLT) and blits onto parallelograms (PLGBLT).
#include "platform/metafile/metafileplayer.h"
#include "tests/engine/emfwriter.h"
#include "tests/platform/dibwriter.h"
#include "tests/platform/pixelcases.h"
#include "tests/timebound.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <vector>

namespace {

using W = TEmfWriter;
const TColor32 Red = TColor32::FromChannels(255, 0, 0), Green = TColor32::FromChannels(0, 255, 0),
               Blue = TColor32::FromChannels(0, 0, 255), White = TColor32::FromChannels(255, 255, 255),
               Yellow = TColor32::FromChannels(255, 255, 0), Black = TColor32::FromChannels(0, 0, 0),
               None = clTransparent32;
constexpr uint32_t RefYellow = 0x00FFFF, RefBlue = 0xFF0000;
constexpr uint32_t One = 0x3F800000; // 1.0f

// 2 x 2 pixels: red, green over blue, white (an 8-bit table of RGB colours).
const TPackedDib Quad(2, 2, 8, 4, {0, 0x00FF, 0xFF00, 0, 0x00FF, 0, 0xFFFF, 0x00FF}, {{0, 1}, {2, 3}});
// A monochrome mask of Width x Height pixels, each row given as its bytes.
TPackedDib Mask(int Width, int Height, const std::vector<std::vector<uint8_t>> &Rows) {
  // The two table entries are black and white, so a bit of 1 means white. The highest bit of a
  // byte is the leftmost pixel: 0x40 in a row of two pixels reads 0, then 1.
  return TPackedDib(Width, Height, 1, 2, {0, 0, 0xFFFF, 0x00FF}, Rows);
}
const TPackedDib Diagonal = Mask(2, 2, {{0x80}, {0x40}}); // 1 0 over 0 1

// A record of the words Params followed by the bitmaps, each padded to whole words; their four
// offset words (header offset and size, bits offset and size) go to Params[SrcAt] and
// Params[MaskAt]. A missing bitmap leaves them 0.
void BlitRecord(W &Out, uint32_t Type, std::vector<uint32_t> Params, size_t SrcAt, const TPackedDib *Src,
                size_t MaskAt, const TPackedDib *MaskBits) {
  std::vector<uint8_t> tail;
  // Bitmap offsets count from the start of the record, so the 8 bytes of its type and size words
  // are added to the parameters. This must be taken before the bitmaps are appended to Params: the
  // 30 words of MASKBLT give 8 + 120 = 128.
  const uint32_t at = 8 + 4 * uint32_t(Params.size());
  auto add = [&](size_t Slot, const TPackedDib *D) {
    if (!D) return;
    const uint32_t info = D->InfoSize, bits = uint32_t(D->Bytes.size()) - info;
    const uint32_t infoAt = at + uint32_t(tail.size());
    tail.insert(tail.end(), D->Bytes.begin(), D->Bytes.begin() + info);
    // The bits start on a word boundary while the size word keeps the unpadded count. A 12-byte
    // core header with two 3-byte colours says 18 bytes, yet its bits begin 20 bytes after its
    // start.
    tail.resize((tail.size() + 3) / 4 * 4, 0);
    const uint32_t bitsAt = at + uint32_t(tail.size());
    tail.insert(tail.end(), D->Bytes.begin() + info, D->Bytes.end());
    tail.resize((tail.size() + 3) / 4 * 4, 0);
    for (uint32_t k = 0; k < 4; ++k)
      Params[Slot + k] = std::vector<uint32_t>{infoAt, info, bitsAt, bits}[k];
  };
  add(SrcAt, Src);
  add(MaskAt, MaskBits);
  // Packs the lowest byte first. The padding in add keeps the length of tail a multiple of four,
  // so i + 3 stays in range. Both add calls must come first, since they fill tail.
  for (size_t i = 0; i < tail.size(); i += 4)
    Params.push_back(uint32_t(tail[i]) | uint32_t(tail[i + 1]) << 8 | uint32_t(tail[i + 2]) << 16 |
                     uint32_t(tail[i + 3]) << 24);
  Out.Add(Type, Params);
}

// MASKBLT of the destination X, Y, Cx, Cy from the source's origin, the mask from XMask, YMask.
void MaskBlt(W &Out, uint32_t Rop4, std::vector<int32_t> Dest, const TPackedDib *Src, const TPackedDib *MaskBits,
             int32_t XMask = 0, int32_t YMask = 0) {
  // Words 4 to 7 are the destination, 8 the operation and 11 to 16 an identity source transform.
  // The source's offset words begin at 19 and the mask's at 26, so a word added or removed here
  // moves those slots too.
  BlitRecord(Out, 78,
             {0,   0, 0, 0,   W::W(Dest[0]), W::W(Dest[1]), W::W(Dest[2]), W::W(Dest[3]), Rop4, 0, 0, One, 0, 0, One,
              0,   0, 0, 0,   0,             0,             0,             0,             W::W(XMask), W::W(YMask), 0,
              0,   0, 0, 0},
             19, Src, 26, MaskBits);
}

// PLGBLT of the source rectangle onto the corners (upper-left, upper-right, lower-left).
void PlgBlt(W &Out, std::vector<int32_t> Corners, std::vector<int32_t> Source, const TPackedDib *Src,
            const TPackedDib *MaskBits, int32_t XMask = 0, int32_t YMask = 0) {
  // Four bounds words, six corner coordinates and four source words make 14, and the 19 words
  // added below bring the fixed part to 33. The slots 22 and 29 are right only when Corners has
  // six values and Source four.
  std::vector<uint32_t> p = {0, 0, 0, 0};
  for (int32_t v : Corners)
    p.push_back(W::W(v));
  for (int32_t v : Source)
    p.push_back(W::W(v));
  p.insert(p.end(), {One, 0, 0, One, 0, 0, 0, 0, 0, 0, 0, 0, W::W(XMask), W::W(YMask), 0, 0, 0, 0, 0});
  BlitRecord(Out, 79, p, 22, Src, 29, MaskBits);
}

using TCase = TPixelCaseOf<W>;

// Plays each case in a picture of 4 x 4 device pixels (25 target pixels each) onto 100 x 100
// pixels, over a yellow left half when Ground is set.
void CheckPixels(const std::vector<TCase> &Cases, bool Ground) {
  CheckPixelCases<W>(
      Cases,
      [Ground] {
        // A frame of 400 hundredths of a millimetre at one device pixel per millimetre is 4 device
        // pixels wide. Device pixel n covers target pixels 25n to 25n + 24, hence the sample
        // points 12, 37, 62 and 87.
        W w(400, 400, 1, 1);
        // Pen style 5 draws no outline, so the brush alone colours the ground.
        if (Ground) w.Pen(1, 5, 0, 0).Select(1).Brush(2, 0, RefYellow).Select(2).Rectangle(0, 0, 2, 4);
        return w;
      },
      [](const W &Out) {
        TBitmap32 b(100, 100);
        PlayEnhMetaFile(b, TMetafile(Out.Finish()), TRect{0, 0, 100, 100});
        return b;
      });
}

} // namespace

// The picture over the left half (yellow), the mask choosing the operation per pixel.
TEST(MetafileMaskBlt, MaskChoosesForegroundAndBackgroundOperations) {
  // The top byte is the operation where the mask is 0, the byte below it the one where it is 1:
  // 0xCC copies the source and 0xAA keeps the target. SrcCopy has 0 on top, which is blackness.
  constexpr uint32_t SrcOverDst = 0xAACC0020, DstOverSrc = 0xCCAA0020, SrcCopy = 0x00CC0020;
  // With the mask offset (1, 0), destination column 0 reads mask column 1, which is 0 over 1, and
  // shows yellow over blue. Destination column 1 falls beyond the mask and takes the foreground
  // operation, green over white.
  const std::vector<TCase> cases = {
      {"source where the mask is 1, target where 0",
       [](W &w) { MaskBlt(w, SrcOverDst, {0, 0, 2, 2}, &Quad, &Diagonal); },
       {{12, 12, Red}, {37, 12, Yellow}, {12, 37, Yellow}, {37, 37, White}, {62, 12, None}}},
      {"the operations the other way round",
       [](W &w) { MaskBlt(w, DstOverSrc, {0, 0, 2, 2}, &Quad, &Diagonal); },
       {{12, 12, Yellow}, {37, 12, Green}, {12, 37, Blue}, {37, 37, Yellow}}},
      {"plain copy with a mask: blackness where the mask is 0",
       [](W &w) { MaskBlt(w, SrcCopy, {0, 0, 2, 2}, &Quad, &Diagonal); },
       {{12, 12, Red}, {37, 12, Black}, {12, 37, Black}, {37, 37, White}}},
      {"copy as both operations", [](W &w) { MaskBlt(w, 0xCCCC0020, {0, 0, 2, 2}, &Quad, &Diagonal); },
       {{37, 12, Green}, {12, 37, Blue}}},
      {"no mask: a plain blit with the foreground operation",
       [](W &w) { MaskBlt(w, SrcOverDst, {2, 2, 2, 2}, &Quad, nullptr); },
       {{62, 62, Red}, {87, 62, Green}, {62, 87, Blue}, {87, 87, White}}},
      {"mask smaller than the destination: foreground beyond it",
       [](W &w) {
         const TPackedDib dot = Mask(1, 1, {{0x00}});
         MaskBlt(w, SrcOverDst, {0, 0, 2, 2}, &Quad, &dot);
       },
       {{12, 12, Yellow}, {37, 12, Green}, {12, 37, Blue}, {37, 37, White}}},
      {"mask with a core header",
       [](W &w) {
         const TPackedDib core = TPackedDib::Core(2, 2, 1, {0, 0, 0, 0xFF, 0xFF, 0xFF}, {{0x80}, {0x40}});
         MaskBlt(w, SrcOverDst, {0, 0, 2, 2}, &Quad, &core);
       },
       {{12, 12, Red}, {37, 12, Yellow}, {12, 37, Yellow}, {37, 37, White}}},
      {"mask from an offset", [](W &w) { MaskBlt(w, SrcOverDst, {0, 0, 2, 2}, &Quad, &Diagonal, 1, 0); },
       {{12, 12, Yellow}, {37, 12, Green}, {12, 37, Blue}, {37, 37, White}}},
      {"mask and picture stretched with the destination",
       [](W &w) {
         // Two units now span all four device pixels, so each picture and mask pixel covers 50
         // target pixels. The samples (87, 12) and (12, 87) have mask 0 and keep what was there:
         // nothing on the right, yellow on the left.
         w.Add(35, {W::F(2), 0, 0, W::F(2), 0, 0}); // world transform: twice the size
         MaskBlt(w, SrcOverDst, {0, 0, 2, 2}, &Quad, &Diagonal);
       },
       {{12, 12, Red}, {87, 12, None}, {12, 87, Yellow}, {87, 87, White}}},
      {"no source: the brush where the mask is 1",
       [](W &w) {
         w.Brush(3, 0, RefBlue).Select(3);
         // 0xF0 takes the brush and 0xAA keeps the target, so neither operation reads a source and
         // the missing picture is valid.
         MaskBlt(w, 0xAAF00021, {0, 0, 2, 2}, nullptr, &Diagonal);
       },
       {{12, 12, Blue}, {37, 12, Yellow}, {37, 37, Blue}}},
      {"no source for an operation that needs one: skipped",
       [](W &w) { MaskBlt(w, SrcOverDst, {0, 0, 2, 2}, nullptr, &Diagonal); },
       {{12, 12, Yellow}, {37, 37, Yellow}}},
      {"mask of 8 bits: skipped",
       [](W &w) { MaskBlt(w, SrcOverDst, {0, 0, 2, 2}, &Quad, &Quad); },
       {{12, 12, Yellow}, {37, 37, Yellow}}},
      {"mask of 100000 x 100000 pixels: skipped",
       [](W &w) {
         TPackedDib huge = Diagonal;
         // Bytes 4 to 7 and 8 to 11 of the information header are width and height, lowest byte
         // first: A0 86 01 00 is 0x186A0, or 100000.
         huge.Bytes[4] = huge.Bytes[8] = 0xA0, huge.Bytes[5] = huge.Bytes[9] = 0x86, huge.Bytes[6] = huge.Bytes[10] = 1;
         MaskBlt(w, SrcOverDst, {0, 0, 2, 2}, &Quad, &huge);
       },
       {{12, 12, Yellow}, {37, 37, Yellow}}},
      {"mask bits past the record: skipped",
       [](W &w) {
         TPackedDib tall = Diagonal;
         // The header now claims 200 rows of 4 bytes, 800 in all, while the record's size word
         // still counts the bits of two rows.
         tall.Bytes[8] = 200;
         MaskBlt(w, SrcOverDst, {0, 0, 2, 2}, &Quad, &tall);
       },
       {{12, 12, Yellow}, {37, 37, Yellow}}},
      {"coordinates of 2^31",
       [](W &w) {
         // The lowest 32-bit integer is written as -0x7FFFFFFF - 1 because 0x80000000 would be an
         // unsigned literal. A mask row of 0x7FFFFFFF plus 1 no longer fits 32 bits. The sample
         // (99, 99) is device pixel (3, 3), past the 2 x 2 source, so it has to stay transparent.
         MaskBlt(w, SrcOverDst, {0, 0, 0x7FFFFFFF, 0x7FFFFFFF}, &Quad, &Diagonal, -0x7FFFFFFF - 1, 0x7FFFFFFF);
         MaskBlt(w, SrcOverDst, {-0x7FFFFFFF - 1, 0, 0x7FFFFFFF, 2}, &Quad, &Diagonal);
       },
       {{99, 99, None}}},
  };
  CheckPixels(cases, true);
}

// The fourth corner is upper-right + lower-left - upper-left. For the quarter turn that is (4, 4)
// + (0, 0) - (4, 0) = (0, 4), so white shows at (12, 87). The sheared shape ends at (4, 4), and at
// target row 87 it covers about x 43 to 93, which leaves (12, 87) empty.
TEST(MetafilePlgBlt, SourceMappedOntoTheParallelogram) {
  const std::vector<int32_t> whole = {0, 0, 2, 2};
  const std::vector<TCase> cases = {
      {"upright", [&](W &w) { PlgBlt(w, {0, 0, 4, 0, 0, 4}, whole, &Quad, nullptr); },
       {{12, 12, Red}, {87, 12, Green}, {12, 87, Blue}, {87, 87, White}}},
      {"mirrored", [&](W &w) { PlgBlt(w, {4, 0, 0, 0, 4, 4}, whole, &Quad, nullptr); },
       {{12, 12, Green}, {87, 12, Red}, {12, 87, White}}},
      {"turned a quarter clockwise", [&](W &w) { PlgBlt(w, {4, 0, 4, 4, 0, 0}, whole, &Quad, nullptr); },
       {{87, 12, Red}, {87, 87, Green}, {12, 12, Blue}, {12, 87, White}}},
      {"sheared: outside the parallelogram left alone",
       [&](W &w) { PlgBlt(w, {0, 0, 2, 0, 2, 4}, whole, &Quad, nullptr); },
       {{12, 12, Red}, {87, 87, White}, {12, 87, None}, {87, 12, None}}},
      {"part of the source", [&](W &w) { PlgBlt(w, {0, 0, 4, 0, 0, 4}, {1, 0, 1, 2}, &Quad, nullptr); },
       {{12, 12, Green}, {87, 87, White}}},
      {"mask 0 leaves the target", [&](W &w) { PlgBlt(w, {0, 0, 4, 0, 0, 4}, whole, &Quad, &Diagonal); },
       {{12, 12, Red}, {87, 12, None}, {12, 87, None}, {87, 87, White}}},
      {"mask smaller than the source: drawn beyond it",
       [&](W &w) {
         // The mask lies over the source, not the target: its one 0 bit holds back source pixel
         // (0, 0), a block of 50 x 50 target pixels.
         const TPackedDib dot = Mask(1, 1, {{0x00}});
         PlgBlt(w, {0, 0, 4, 0, 0, 4}, whole, &Quad, &dot);
       },
       {{12, 12, None}, {87, 12, Green}, {87, 87, White}}},
      {"inside the clipping region",
       [&](W &w) {
         w.Add(30, {0, 0, 2, 4}); // INTERSECTCLIPRECT
         PlgBlt(w, {0, 0, 4, 0, 0, 4}, whole, &Quad, nullptr);
       },
       {{12, 12, Red}, {87, 12, None}}},
      {"collinear corners draw nothing", [&](W &w) { PlgBlt(w, {0, 0, 4, 0, 2, 0}, whole, &Quad, nullptr); },
       {{12, 12, None}, {50, 0, None}}},
      {"empty source draws nothing", [&](W &w) { PlgBlt(w, {0, 0, 4, 0, 0, 4}, {0, 0, 0, 2}, &Quad, nullptr); },
       {{12, 12, None}}},
      {"mask of 8 bits: skipped", [&](W &w) { PlgBlt(w, {0, 0, 4, 0, 0, 4}, whole, &Quad, &Quad); },
       {{12, 12, None}}},
      {"picture bits past the record: skipped",
       [&](W &w) {
         TPackedDib tall = Quad;
         tall.Bytes[8] = 100;
         PlgBlt(w, {0, 0, 4, 0, 0, 4}, whole, &tall, nullptr);
       },
       {{12, 12, None}}},
      {"corners of 2^31",
       [&](W &w) {
         // The edge from -2^31 to 2^31 - 1 is 2^32 - 1 long, too much for a 32-bit difference. No
         // pixels are listed for this case, so both blits only have to finish, within the time
         // measured around all the cases.
         PlgBlt(w, {-0x7FFFFFFF - 1, 0, 0x7FFFFFFF, 0, 0, 0x7FFFFFFF}, {0, 0, 0x7FFFFFFF, 0x7FFFFFFF}, &Quad,
                &Diagonal, 0x7FFFFFFF, 0);
         PlgBlt(w, {0x7FFFFFFF, 0x7FFFFFFF, -0x7FFFFFFF - 1, 0x7FFFFFFF, 0x7FFFFFFF, -0x7FFFFFFF - 1}, whole, &Quad,
                nullptr);
       },
       {}},
  };
  QElapsedTimer clock;
  clock.start();
  CheckPixels(cases, false);
  EXPECT_LT(clock.elapsed(), TimeBoundMs(2000));
}

// BITBLT and STRETCHBLT with a source transform (six floats) between the source position and
// the background colour: its scale and offset pick the picture's pixels.
TEST(MetafileBlit, SourceTransformMapsTheSourceRectangle) {
  // Both records share 23 words, with the four offset words at 19. M holds M11, M12, M21, M22, Dx,
  // Dy. Source needs its third and fourth values only when Stretch is set; a BITBLT takes its
  // source size from the destination.
  auto Blt = [](W &w, bool Stretch, std::vector<int32_t> Dest, std::vector<int32_t> Source, std::vector<float> M) {
    std::vector<uint32_t> p = {0, 0, 0, 0};
    for (int32_t v : Dest)
      p.push_back(W::W(v));
    p.insert(p.end(), {0x00CC0020, W::W(Source[0]), W::W(Source[1])});
    for (float v : M)
      p.push_back(W::F(v));
    p.insert(p.end(), {0, 0, 0, 0, 0, 0});
    if (Stretch)
      p.insert(p.end(), {W::W(Source[2]), W::W(Source[3])});
    BlitRecord(w, Stretch ? 77 : 76, p, 19, &Quad, 0, nullptr);
  };
  // With scale and offset alone, x maps to x * M11 + Dx. In the mirrored case 0 to 2 becomes 2 to
  // 0, so green lands on the left. The offset 3e9 exceeds the 32-bit integers, where a plain
  // conversion from float is undefined.
  const std::vector<TCase> cases = {
      {"offset: the copy starts at the picture's pixel (1, 1)",
       [&](W &w) { Blt(w, false, {0, 0, 1, 1}, {0, 0}, {1, 0, 0, 1, 1, 1}); }, {{12, 12, White}, {37, 12, None}}},
      {"scaled: one source unit is two pixels, so the whole picture",
       [&](W &w) { Blt(w, true, {0, 0, 2, 2}, {0, 0, 1, 1}, {2, 0, 0, 2, 0, 0}); },
       {{12, 12, Red}, {37, 12, Green}, {12, 37, Blue}, {37, 37, White}}},
      {"mirrored by a negative scale",
       [&](W &w) { Blt(w, true, {0, 0, 2, 1}, {0, 0, 2, 1}, {-1, 0, 0, 1, 2, 0}); },
       {{12, 12, Green}, {37, 12, Red}}},
      {"zeros as the transform: the rectangle as it stands",
       [&](W &w) { Blt(w, false, {0, 0, 2, 2}, {0, 0}, {0, 0, 0, 0, 0, 0}); },
       {{12, 12, Red}, {37, 37, White}}},
      {"a turn: the rectangle as it stands",
       [&](W &w) { Blt(w, false, {0, 0, 2, 2}, {0, 0}, {0, 1, -1, 0, 5, 5}); },
       {{12, 12, Red}, {37, 37, White}}},
      {"a huge offset draws nothing and stays bounded",
       [&](W &w) { Blt(w, true, {0, 0, 2, 2}, {0, 0, 2, 2}, {1, 0, 0, 1, 3e9f, -3e9f}); }, {{12, 12, None}}},
  };
  CheckPixels(cases, false);
}
