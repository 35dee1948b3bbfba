/*
 * Exercises brush strokes, selection masks and the undo history on bitmaps in memory, mostly
 * against pixel values worked out by hand. Engine() ties a TBrushEngine to the test's own bitmap
 * and Stroke() takes it through BeginStroke, MoveTo and EndStroke, so results are read from that
 * bitmap afterwards. Masks go from the function that builds them to the ones that change a picture
 * through them. In the history tests NewStep comes before the change it records, and Trim follows
 * once the step is complete.
 */
#include "platform/imaging/brushengine.h"
#include "platform/imaging/retouchops.h"
#include "platform/imaging/retouchundo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace {

TBitmap32 Filled(int W, int H, TColor32 C) {
  TBitmap32 b(W, H);
  b.Clear(C);
  return b;
}

TBitmap32 Noise(int W, int H, uint32_t Start) {
  std::mt19937 gen(Start);
  TBitmap32 b(W, H);
  for (size_t i = 0; i < b.CellCount(); ++i) b.Bits()[i] = TColor32(gen());
  return b;
}

bool Same(const TBitmap32 &A, const TBitmap32 &B) {
  // The sizes are compared first because std::equal reads as many cells of B as A has; && stops
  // before it when they differ.
  return A.Width() == B.Width() && A.Height() == B.Height() && std::equal(A.Bits(), A.Bits() + A.CellCount(), B.Bits());
}

// An engine over Picture with a round brush of Radius, Feather and Opacity.
TBrushEngine Engine(TBitmap32 &Picture, TBrushTool Tool, int Radius, int Feather, int Opacity = 100) {
  TBrushEngine e;
  // The engine holds only the address, so Picture must outlive it and is painted in place.
  e.Picture = &Picture;
  e.Tool = Tool;
  TBrushOptions o;
  o.Radius = Radius;
  o.Feather = Feather;
  o.Opacity = Opacity;
  e.Brush = SetupBrush(o);
  return e;
}

void Stroke(TBrushEngine &E, std::initializer_list<TPoint> Points, TTileBackup *Backup = nullptr) {
  auto p = Points.begin();
  // The first point is read unconditionally, so Points must not be empty; with one point the loop
  // below is skipped and the stroke is a single click. The true makes the stroke set its own clone
  // offset.
  E.BeginStroke(*p, Backup, true);
  for (++p; p != Points.end(); ++p) E.MoveTo(*p);
  E.EndStroke();
}

TEST(BrushEngine, SetupBrush) {
  struct Row {
    int Radius;
    bool Large;
    int Opacity;
    int Step;
    int Transparency;
  };
  // Transparency is the rest of the opacity on a 255 scale, cut down: 60 gives 255 x 40 / 100 =
  // 102, and 33 gives 170.85, so 170. The small steps fit 15% of the radius, rounded half to even
  // and at least 1: 150 gives 22.5, so 22, and 10 gives 1.5, so 2. The large step is the diameter,
  // 40 for radius 20.
  const Row rows[] = {{20, false, 100, 3, 0}, {20, true, 100, 40, 0}, {20, false, 60, 3, 102},
                      {1, false, 0, 1, 255},  {150, false, 100, 22, 0}, {10, false, 33, 2, 170}};
  for (const Row &r : rows) {
    TBrushOptions o;
    o.Radius = r.Radius;
    o.LargeSteps = r.Large;
    o.Opacity = r.Opacity;
    const TRetouchBrush b = SetupBrush(o);
    EXPECT_EQ(b.Step, r.Step) << r.Radius;
    EXPECT_EQ(b.Transparency, r.Transparency) << r.Opacity;
    EXPECT_EQ(b.Hardness, 255);
  }
}

TEST(BrushEngine, StampsAreDiscsAndFileBrushes) {
  TBrushOptions o;
  o.Radius = 5;
  o.Feather = 0;
  const TByteMap disc = BrushStamp(SetupBrush(o));
  // Radius 5 gives 2 x 5 + 1 = 11 cells with the centre at 5. The rim counts as inside: (8, 9)
  // lies at 9 + 16 = 25 and is 255, (9, 9) at 32 is 0.
  ASSERT_EQ(disc.Width(), 11);
  for (int j = 0; j < 11; ++j)
    for (int i = 0; i < 11; ++i)
      ASSERT_EQ(disc.Value(i, j), (i - 5) * (i - 5) + (j - 5) * (j - 5) <= 25 ? 255 : 0) << i << "," << j;
  o.Feather = 100;
  const TByteMap soft = BrushStamp(SetupBrush(o));
  EXPECT_EQ(soft.Value(5, 5), 255);
  EXPECT_GT(soft.Value(5, 3), soft.Value(5, 1));
  EXPECT_EQ(soft.Value(5, 0), 0);
  // A file brush: its black left half paints, its white right half does not; turned half a
  // round the halves change places.
  TBitmap32 file = Filled(20, 20, clWhite32);
  file.FillRect(TRect{0, 0, 10, 20}, clBlack32);
  o.FileBrush = &file;
  const TRetouchBrush b = SetupBrush(o);
  // A file brush gets 2 x 5 = 10 cells, without the extra centre cell of the disc.
  EXPECT_EQ(b.Image.Width(), 10);
  const TByteMap stamp = BrushStamp(b), turned = BrushStamp(b, 180);
  EXPECT_EQ(stamp.Value(1, 5), 255);
  EXPECT_EQ(stamp.Value(9, 5), 0);
  EXPECT_EQ(turned.Value(1, 5), 0);
  EXPECT_EQ(turned.Value(9, 5), 255);
}

TEST(BrushEngine, PaintOnceDoesNotDarkenWhereAStrokeCrossesItself) {
  for (bool once : {true, false}) {
    TBitmap32 b = Filled(60, 60, clWhite32);
    TBrushEngine e = Engine(b, TBrushTool::btPaint, 5, 0, 50);
    e.PaintOnce = once;
    // The first leg runs along row 30 and the last one down column 30, so they cross at (30, 30);
    // (15, 30) is passed by the first leg only.
    Stroke(e, {{10, 30}, {50, 30}, {30, 10}, {30, 50}});
    const uint8_t crossed = b.Pixel(30, 30).R(), single = b.Pixel(15, 30).R();
    if (once) {
      EXPECT_EQ(single, 127) << "half-way to black";
      EXPECT_EQ(crossed, single);
    } else {
      EXPECT_LT(single, 127) << "overlapping stamps add up";
    }
  }
}

TEST(BrushEngine, EraseRestoreClone) {
  // Erase lowers alpha: to 0 at full opacity, by half at half opacity.
  for (auto [opacity, alpha] : {std::pair{100, 0}, std::pair{50, 127}}) {
    TBitmap32 b = Filled(40, 40, TColor32(0xFF336699u));
    TBrushEngine e = Engine(b, TBrushTool::btErase, 6, 0, opacity);
    e.PaintOnce = true;
    Stroke(e, {{20, 20}});
    EXPECT_EQ(b.Pixel(20, 20).A(), alpha);
    EXPECT_EQ(b.Pixel(20, 20).ARGB & 0xFFFFFF, 0x336699u);
    EXPECT_EQ(b.Pixel(2, 2).A(), 255);
  }
  // Restore at opacity 100 gives the original bytes back.
  const TBitmap32 original = Noise(40, 40, 7);
  TBitmap32 b = Filled(40, 40, clBlack32);
  TBrushEngine r = Engine(b, TBrushTool::btRestore, 6, 0);
  r.RestoreSource = &original;
  Stroke(r, {{20, 20}, {24, 20}});
  for (int x = 15; x <= 29; ++x) EXPECT_EQ(b.Pixel(x, 20), original.Pixel(x, 20)) << x;
  EXPECT_EQ(b.Pixel(20, 30), clBlack32);
  // Clone copies from the anchor plus the stroke's offset.
  TBitmap32 c = Filled(40, 40, clWhite32);
  TBrushEngine k = Engine(c, TBrushTool::btClone, 3, 0);
  k.CloneSource = &original;
  k.CloneAnchor = TPoint{10, 10};
  // The offset becomes (10 - 30, 10 - 25) = (-20, -15), so (32, 26) reads the source at (12, 11).
  Stroke(k, {{30, 25}, {33, 25}});
  EXPECT_EQ(c.Pixel(30, 25), original.Pixel(10, 10));
  EXPECT_EQ(c.Pixel(32, 26), original.Pixel(12, 11));
  // A later stroke keeps the offset.
  k.BeginStroke(TPoint{20, 30}, nullptr, false);
  k.EndStroke();
  EXPECT_EQ(c.Pixel(20, 30), original.Pixel(0, 15));
}

TEST(BrushEngine, RetouchToolsAndBlendModes) {
  struct Row {
    TBrushTool Tool;
    uint8_t From, To;
  };
  // Full strength on grey 64 (dodge and burn: 64 +- 64 x 191 / 255).
  const Row rows[] = {{TBrushTool::btDodge, 64, 112}, {TBrushTool::btBurn, 64, 16},   {TBrushTool::btLighten, 64, 112},
                      {TBrushTool::btDarken, 64, 48}, {TBrushTool::btBlur, 64, 64},    {TBrushTool::btSharpen, 64, 64}};
  for (const Row &r : rows) {
    TBitmap32 b = Filled(20, 20, TColor32::FromChannels(r.From, r.From, r.From));
    TBrushEngine e = Engine(b, r.Tool, 3, 0);
    Stroke(e, {{10, 10}});
    EXPECT_EQ(b.Pixel(10, 10).G(), r.To) << int(r.Tool);
    EXPECT_EQ(b.Pixel(10, 10).A(), 255);
  }
  // Blur mixes a sharp edge, sharpen steepens it.
  for (auto tool : {TBrushTool::btBlur, TBrushTool::btSharpen}) {
    TBitmap32 b = Filled(20, 20, TColor32::FromChannels(100, 100, 100));
    b.FillRect(TRect{10, 0, 20, 20}, TColor32::FromChannels(200, 200, 200));
    TBrushEngine e = Engine(b, tool, 4, 0);
    Stroke(e, {{10, 10}});
    // Column 9 is the last one of 100, so the mean with its neighbours is (100 + 100 + 200) / 3 =
    // 133. Sharpen goes equally far the other way: 2 x 100 - 133 = 67.
    if (tool == TBrushTool::btBlur)
      EXPECT_EQ(b.Pixel(9, 10).R(), 133);
    else
      EXPECT_EQ(b.Pixel(9, 10).R(), 67);
  }
  struct Blend {
    TBrushBlend Mode;
    uint8_t B, P, R;
  };
  const Blend blends[] = {{TBrushBlend::bmNormal, 200, 50, 50},    {TBrushBlend::bmAverage, 200, 50, 125},
                          {TBrushBlend::bmMultiply, 255, 128, 128}, {TBrushBlend::bmScreen, 0, 128, 128},
                          {TBrushBlend::bmScreen, 128, 128, 192},   {TBrushBlend::bmDifference, 50, 200, 150},
                          {TBrushBlend::bmHardlight, 255, 64, 128}, {TBrushBlend::bmHardlight, 128, 64, 64},
                          {TBrushBlend::bmOverlay, 64, 255, 128},   {TBrushBlend::bmOverlay, 192, 0, 129}};
  // Hard light picks its branch by P, overlay by B: overlay of 64 and 255 is 2 x 64 x 255 / 255 =
  // 128, while 192 lies in the upper half and with 0 gives 255 - 2 x 63 x 255 / 255 = 129. Screen
  // of 128 and 128 is 255 - 127 x 127 / 255, about 192.
  for (const Blend &b : blends) EXPECT_EQ(BlendChannel(b.Mode, b.B, b.P), b.R) << int(b.Mode) << " " << int(b.B);
  // Colorize keeps the luminosity of the picture with the paint's hue.
  const TColor32 c = BlendColor(TBrushBlend::bmColorize, TColor32::FromChannels(128, 128, 128), TColor32(0xFFFF0000u));
  EXPECT_GT(c.R(), c.G());
  EXPECT_NEAR(0.3 * c.R() + 0.59 * c.G() + 0.11 * c.B(), 128, 1.5);
}

TEST(RetouchOps, MagicWandAndFill) {
  // Red on the left, blue on the right with a red island in it.
  TBitmap32 b = Filled(20, 10, TColor32(0xFFFF0000u));
  b.FillRect(TRect{10, 0, 20, 10}, TColor32(0xFF0000FFu));
  b.FillRect(TRect{14, 4, 16, 6}, TColor32(0xFFFF0000u));
  const TByteMap contiguous = MagicWandMask(b, TPoint{2, 2}, 0, true);
  const TByteMap global = MagicWandMask(b, TPoint{2, 2}, 0, false);
  EXPECT_EQ(MaskBounds(contiguous), (TRect{0, 0, 10, 10}));
  EXPECT_EQ(contiguous.Value(14, 4), 0);
  EXPECT_EQ(global.Value(14, 4), 255);
  EXPECT_EQ(global.Value(12, 4), 0);
  // A slightly different red joins only with tolerance.
  b.Pixel(0, 0) = TColor32(0xFFF00000u);
  EXPECT_EQ(MagicWandMask(b, TPoint{2, 2}, 0, true).Value(0, 0), 0);
  // The reds differ by 0xFF - 0xF0 = 15 and still join at 10, so the tolerance is not a plain
  // channel difference.
  EXPECT_EQ(MagicWandMask(b, TPoint{2, 2}, 10, true).Value(0, 0), 255);
  EXPECT_TRUE(MaskEmpty(MagicWandMask(b, TPoint{-1, 2}, 10, true)));

  const TRect filled = FloodFill(b, TPoint{12, 1}, 0, TColor32(0xFF00FF00u));
  // The returned rectangle bounds the filled pixels and so spans the island too, although that
  // keeps its colour.
  EXPECT_EQ(filled, (TRect{10, 0, 20, 10}));
  EXPECT_EQ(b.Pixel(19, 9), TColor32(0xFF00FF00u));
  EXPECT_EQ(b.Pixel(14, 4), TColor32(0xFFFF0000u)) << "the island is not reached";
  EXPECT_EQ(b.Pixel(5, 5), TColor32(0xFFFF0000u));
}

TEST(RetouchOps, SelectionsApplyAndRedEye) {
  TBitmap32 b = Filled(30, 20, TColor32(0xFF804040u));
  // The corners are passed in reverse order and have to be sorted; column 20 and row 15 stay
  // outside the mask.
  TByteMap rect = RectangleMask(30, 20, TPoint{20, 15}, TPoint{5, 5});
  EXPECT_EQ(MaskBounds(rect), (TRect{5, 5, 20, 15}));
  MakeTransparent(b, rect);
  EXPECT_EQ(b.Pixel(5, 5), TColor32(0x00804040u));
  EXPECT_EQ(b.Pixel(4, 5), TColor32(0xFF804040u));
  InvertMask(rect);
  EXPECT_EQ(rect.Value(5, 5), 0);
  EXPECT_EQ(rect.Value(0, 0), 255);
  FeatherMask(rect, 2);
  // (5, 5) was 0 beside cells of 255, so feathering lifts it part of the way, while (0, 0) is too
  // far from the border for a radius of 2 to reach.
  EXPECT_GT(rect.Value(5, 5), 0);
  EXPECT_LT(rect.Value(5, 5), 255);
  EXPECT_EQ(rect.Value(0, 0), 255);
  const TByteMap lasso = LassoMask(30, 20, {{0, 0}, {10, 0}, {0, 10}});
  EXPECT_EQ(lasso.Value(2, 2), 255);
  EXPECT_EQ(lasso.Value(8, 8), 0);

  // Red eye: only red-dominated pixels inside the ellipse change.
  TBitmap32 eye = Filled(30, 20, TColor32(0xFFC83228u));
  eye.Pixel(15, 10) = TColor32(0xFF2050A0u);
  const TBitmap32 before = eye;
  const TByteMap ellipse = EllipseMask(30, 20, TPoint{10, 5}, TPoint{20, 15});
  RemoveRedEye(eye, ellipse);
  // 0xC83228 is red 200, green 50 and blue 40, and (50 + 40) / 2 = 45 = 0x2D. The pixel at the
  // centre has red 0x20, below its green and blue, so it stays.
  EXPECT_EQ(eye.Pixel(15, 8), TColor32(0xFF2D3228u)) << "red pulled to (G + B) / 2";
  EXPECT_EQ(eye.Pixel(15, 10), before.Pixel(15, 10));
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 30; ++x)
      if (!ellipse.Value(x, y)) {
        ASSERT_EQ(eye.Pixel(x, y), before.Pixel(x, y)) << x << "," << y;
      }
}

TEST(RetouchHistory, StrokesUndoAndRedoExactly) {
  const TBitmap32 original = Noise(300, 200, 3);
  TBitmap32 b = original;
  TRetouchHistory h;
  TBrushEngine e = Engine(b, TBrushTool::btPaint, 10, 50);
  // The step must exist before the first stamp, because the stroke hands it the old tiles as it
  // goes; its size is known only after the stroke, so Trim waits until then.
  Stroke(e, {{20, 20}, {280, 180}}, &h.NewStep(b));
  h.Trim();
  const TBitmap32 painted = b;
  EXPECT_FALSE(Same(b, original));
  EXPECT_LT(h.Bytes(), b.CellCount() * 4) << "a diagonal stroke keeps only the tiles it touched";
  EXPECT_TRUE(h.Undo(b));
  EXPECT_TRUE(Same(b, original));
  EXPECT_EQ(h.UndoCount(), 0);
  EXPECT_EQ(h.RedoCount(), 1);
  EXPECT_TRUE(h.Redo(b));
  EXPECT_TRUE(Same(b, painted));
  EXPECT_FALSE(h.Redo(b));
  // A new step drops the redo steps.
  h.Undo(b);
  h.NewStep(b).SaveAll(b);
  EXPECT_EQ(h.RedoCount(), 0);
}

TEST(RetouchHistory, KeepsFiftyStepsUnderTheByteCap) {
  TBitmap32 small = Filled(10, 10, clBlack32);
  TRetouchHistory h;
  for (int i = 0; i < 51; ++i) {
    // SaveAll takes the pixels before the change below. Trim runs once after the loop, so the
    // count limit has exactly one step to drop.
    h.NewStep(small).SaveAll(small);
    small.Pixel(0, 0) = TColor32(uint32_t(i));
  }
  h.Trim();
  EXPECT_EQ(h.UndoCount(), 50);
  // Whole-picture steps beyond the cap drop the oldest; the newest stays even alone.
  TRetouchHistory capped(50, 3 * 100 * 100 * 4);
  TBitmap32 picture = Filled(100, 100, clBlack32); // 4 tiles of 16 KiB each
  for (int i = 0; i < 4; ++i) {
    capped.NewStep(picture).SaveAll(picture);
    capped.Trim();
  }
  // The cap is 120000 bytes, and one step takes 4 x 64 x 64 x 4 = 65536 because edge tiles count
  // in full. Two steps would be 131072, so only the newest remains; counted by pixels, at 40000
  // bytes each, three would fit.
  EXPECT_EQ(capped.UndoCount(), 1);
  EXPECT_LE(capped.Bytes(), 4u * 64 * 64 * 4);
  // Fifty-one strokes over a 6000 x 4000 picture stay far below the cap.
  TBitmap32 big(6000, 4000);
  TRetouchHistory hb;
  TBrushEngine e = Engine(big, TBrushTool::btPaint, 40, 80);
  for (int i = 0; i < 51; ++i) {
    // The last stroke ends at (5150, 3260), still inside the picture. A whole copy would cost 96
    // million bytes per step.
    Stroke(e, {{100 + 100 * i, 200 + 60 * i}, {150 + 100 * i, 260 + 60 * i}}, &hb.NewStep(big));
    hb.Trim();
  }
  EXPECT_EQ(hb.UndoCount(), 50);
  EXPECT_LT(hb.Bytes(), TRetouchHistory::DefaultByteCap / 4);
}

} // namespace
