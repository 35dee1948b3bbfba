/*
 * Checks a 32-bit bitmap: its memory shared with a QImage, its size limits and clipping, and the
 * change event held back inside an update bracket.
 */
#include "platform/gfx/bitmap32.h"
#include "platform/core/exception.h"

#include <gtest/gtest.h>

TEST(Bitmap32, LayoutMatchesQImageWithoutCopy) {
  TBitmap32 b(3, 2);
  b.Pixel(2, 1) = TColor32::FromChannels(10, 20, 30, 40);
  QImage img = b.AsQImage();
  EXPECT_EQ(img.format(), QImage::Format_ARGB32);
  EXPECT_EQ(img.constBits(), reinterpret_cast<const uchar *>(b.Bits()));
  // Alpha 40, red 10, green 20 and blue 30 are 28, 0A, 14 and 1E in hex.
  EXPECT_EQ(img.pixel(2, 1), 0x280A141Eu);
  // Pixel 2 starts at byte 8, with four bytes to a pixel.
  const uchar *bytes = img.constScanLine(1) + 8;
  EXPECT_EQ(bytes[0], 30); // blue first in memory
  EXPECT_EQ(bytes[3], 40);
}

TEST(Bitmap32, SizeRulesAndClip) {
  TBitmap32 b;
  b.SetSize(-4, 10);
  EXPECT_TRUE(b.Empty());
  EXPECT_EQ(b.Height(), 0);
  EXPECT_THROW(b.SetSize(70000, 1), Exception);
  EXPECT_THROW(b.SetSize(60000, 60000), Exception);
  b.SetSize(4, 4);
  b.OuterColor = clWhite32;
  b.SetClipRect(TRect{1, 1, 3, 3});
  EXPECT_EQ(b.PixelS(0, 0), clWhite32);
  EXPECT_EQ(b.PixelS(1, 1), clTransparent32);
  // Within the clip only (1, 1) is filled, as right and bottom are exclusive.
  b.FillRect(TRect{-5, -5, 2, 2}, clBlack32);
  EXPECT_EQ(b.Pixel(1, 1), clBlack32);
  EXPECT_EQ(b.Pixel(2, 2), clTransparent32);
}

TEST(Bitmap32, UpdateBracketDefersChange) {
  TBitmap32 b(2, 2);
  int changes = 0;
  b.OnChange = [&](TBitmap32 *) { ++changes; };
  b.BeginUpdate();
  b.Clear(clBlack32);
  b.Clear(clWhite32);
  EXPECT_EQ(changes, 0);
  b.EndUpdate();
  EXPECT_EQ(changes, 1);
}
