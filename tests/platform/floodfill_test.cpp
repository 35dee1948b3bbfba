// Flood fills of enhanced and Windows metafiles, decided by the target's pixels.
#include "platform/metafile/metafileplayer.h"
#include "tests/engine/emfwriter.h"
#include "tests/platform/wmfwriter.h"
#include "tests/timebound.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <functional>
#include <vector>

namespace {

constexpr uint32_t RefRed = 0x0000FF, RefGreen = 0x00FF00, RefBlue = 0xFF0000, RefWhite = 0xFFFFFF;
constexpr uint32_t Border = 0, Surface = 1;
const TColor32 Red = TColor32::FromChannels(255, 0, 0), Green = TColor32::FromChannels(0, 255, 0),
               Blue = TColor32::FromChannels(0, 0, 255), Magenta = TColor32::FromChannels(255, 0, 255),
               Paper = TColor32(0);

// 1000 x 1000 reference pixels played onto 100 x 100 target pixels (10 units a pixel), on
// paper: a blue square 20..80 holding a green one 40..60, drawn without a pen; then a red brush.
TEmfWriter Scene() {
  TEmfWriter w(10000, 10000, 1000, 100);
  w.Select(0x80000008);
  w.Brush(1, 0, RefBlue).Select(1).Rectangle(200, 200, 800, 800);
  w.Brush(2, 0, RefGreen).Select(2).Rectangle(400, 400, 600, 600);
  w.Brush(3, 0, RefRed).Select(3);
  return w;
}

TEmfWriter &Flood(TEmfWriter &W, int32_t X, int32_t Y, uint32_t Color, uint32_t Mode) {
  return W.Add(53, {TEmfWriter::W(X), TEmfWriter::W(Y), Color, Mode});
}

TBitmap32 Play(const QByteArray &File) {
  TBitmap32 b(100, 100);
  PlayEnhMetaFile(b, TMetafile(File), TRect{0, 0, 100, 100});
  return b;
}

// Pixels probed: outside the squares, the blue ring, the green centre, and the ring's far side.
struct TProbe {
  int X, Y;
};
constexpr TProbe Probes[] = {{10, 10}, {30, 30}, {50, 50}, {70, 70}, {90, 90}};

} // namespace

TEST(MetafileFloodFill, FillsByBorderOrSurfaceInsideTheClip) {
  struct TCase {
    const char *Name;
    std::function<void(TEmfWriter &)> Records;
    std::vector<TColor32> Expected; // at the probes
  };
  const TCase cases[] = {
      {"border from the centre stops at the ring",
       [](TEmfWriter &W) { Flood(W, 500, 500, RefBlue, Border); },
       {Paper, Blue, Red, Blue, Paper}},
      {"border from the paper fills around the ring",
       [](TEmfWriter &W) { Flood(W, 50, 50, RefBlue, Border); },
       {Red, Blue, Green, Blue, Red}},
      {"border to green spreads over paper and ring",
       [](TEmfWriter &W) { Flood(W, 50, 50, RefGreen, Border); },
       {Red, Red, Green, Red, Red}},
      {"surface of the ring",
       [](TEmfWriter &W) { Flood(W, 300, 300, RefBlue, Surface); },
       {Paper, Red, Green, Red, Paper}},
      {"surface of white is the paper",
       [](TEmfWriter &W) { Flood(W, 950, 950, RefWhite, Surface); },
       {Red, Blue, Green, Blue, Red}},
      {"surface of another colour than the start",
       [](TEmfWriter &W) { Flood(W, 300, 300, RefGreen, Surface); },
       {Paper, Blue, Green, Blue, Paper}},
      {"border colour under the start",
       [](TEmfWriter &W) { Flood(W, 300, 300, RefBlue, Border); },
       {Paper, Blue, Green, Blue, Paper}},
      {"start outside the target",
       [](TEmfWriter &W) { Flood(W, -50, 500, RefBlue, Border); },
       {Paper, Blue, Green, Blue, Paper}},
      {"clip to the upper left half",
       [](TEmfWriter &W) {
         W.Add(30, {0, 0, 500, 500}); // INTERSECTCLIPRECT
         Flood(W, 300, 300, RefBlue, Surface);
       },
       {Paper, Red, Green, Blue, Paper}},
      {"start outside the clip",
       [](TEmfWriter &W) {
         W.Add(30, {0, 0, 500, 500});
         Flood(W, 700, 700, RefBlue, Surface);
       },
       {Paper, Blue, Green, Blue, Paper}},
      {"the point goes through the world transform",
       [](TEmfWriter &W) {
         W.Add(35, {TEmfWriter::F(0.5f), 0, 0, TEmfWriter::F(0.5f), 0, 0});
         Flood(W, 500, 500, RefBlue, Surface); // reference pixel 250
       },
       {Paper, Red, Green, Red, Paper}},
      {"mix mode of the brush",
       [](TEmfWriter &W) {
         W.Add(20, {7}); // exclusive or
         Flood(W, 300, 300, RefBlue, Surface);
       },
       {Paper, Magenta, Green, Magenta, Paper}},
      {"null brush",
       [](TEmfWriter &W) {
         W.Select(0x80000005);
         Flood(W, 300, 300, RefBlue, Surface);
       },
       {Paper, Blue, Green, Blue, Paper}},
      {"unknown mode and short record skipped",
       [](TEmfWriter &W) {
         Flood(W, 300, 300, RefBlue, 2);
         W.Add(53, {300, 300, RefBlue});
       },
       {Paper, Blue, Green, Blue, Paper}},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.Name);
    TEmfWriter w = Scene();
    c.Records(w);
    const TBitmap32 b = Play(w.Finish());
    for (size_t i = 0; i < std::size(Probes); ++i)
      EXPECT_EQ(b.Pixel(Probes[i].X, Probes[i].Y).ARGB, c.Expected[i].ARGB) << "probe " << i;
  }
}

TEST(MetafileFloodFill, PatternBrushesTileFromTheTargetOrigin) {
  // The 8 x 8 monochrome pattern of rows of ones and zeros drawn in the text and background
  // colours, over the paper around the ring.
  std::vector<uint32_t> words = {4, 0, 32, 48, 80, 32, 40, 8, 8, 1 | 1 << 16, 0, 32, 0, 0, 0, 0, 0x00FF00, 0xFFFFFF};
  for (int row = 0; row < 8; ++row)
    words.push_back(row % 2 ? 0xFF : 0);
  TEmfWriter w = Scene();
  w.Add(93, words).Select(4).Add(24, {RefBlue}).Add(25, {RefRed});
  Flood(w, 50, 50, RefBlue, Border);
  const TBitmap32 b = Play(w.Finish());
  EXPECT_EQ(b.Pixel(90, 10), Red);
  EXPECT_EQ(b.Pixel(90, 11), Blue);
  EXPECT_EQ(b.Pixel(50, 50), Green);
}

TEST(MetafileFloodFill, FillsOfLargeTargetsStayQuick) {
  // A 4000 x 4000 target holding a comb of 1-pixel blue teeth joined at the bottom: two
  // million runs; then the paper of a plain target.
  TEmfWriter w(10000, 10000, 1000, 100);
  w.Brush(1, 0, RefRed).Select(1);
  Flood(w, 0, 0, RefWhite, Surface);
  const TMetafile file(w.Finish());
  TBitmap32 comb(4000, 4000);
  for (int y = 0; y < 3990; ++y)
    for (int x = 1; x < 4000; x += 2)
      comb.Pixel(x, y) = Blue;
  TBitmap32 plain(4000, 4000);
  QElapsedTimer clock;
  clock.start();
  PlayEnhMetaFile(comb, file, TRect{0, 0, 4000, 4000});
  PlayEnhMetaFile(plain, file, TRect{0, 0, 4000, 4000});
  EXPECT_LT(clock.elapsed(), TimeBoundMs(4000)); // well under a second on an idle machine
  EXPECT_EQ(comb.Pixel(3998, 10), Red);
  EXPECT_EQ(comb.Pixel(3999, 10), Blue);
  EXPECT_EQ(comb.Pixel(3999, 3999), Red);
  EXPECT_EQ(plain.Pixel(3999, 3999), Red);
}

TEST(WindowsMetafile, FloodFillsBecomeEnhancedFills) {
  TWmfWriter w;
  w.NullPen().Select(0).Brush(RefBlue).Select(1).Rectangle(200, 200, 800, 800);
  w.Brush(RefRed).Select(2);
  w.Add(0x0419, {TWmfWriter::Lo(RefBlue), TWmfWriter::Hi(RefBlue), 50, 50}); // to the border
  w.Brush(RefGreen).Select(3);
  w.Add(0x0548, {1, TWmfWriter::Lo(RefBlue), TWmfWriter::Hi(RefBlue), 500, 500}); // the surface
  TBitmap32 b(100, 100);
  PlayEnhMetaFile(b, TMetafile(w.Finish(1000, 1000, 1000)), TRect{0, 0, 100, 100});
  EXPECT_EQ(b.Pixel(10, 10), Red);
  EXPECT_EQ(b.Pixel(90, 90), Red);
  EXPECT_EQ(b.Pixel(50, 50), Green);
}
