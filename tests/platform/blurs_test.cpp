#include "platform/core/rowpool.h"
#include "platform/gfx/blurs.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <thread>

namespace {

TBitmap32 RandomBitmap(int W, int H, std::mt19937 &Rng) {
  TBitmap32 b(W, H);
  for (size_t i = 0; i < b.CellCount(); ++i)
    b.Bits()[i] = TColor32(uint32_t(Rng()));
  return b;
}

bool SameBits(const TBitmap32 &A, const TBitmap32 &B) {
  return A.Width() == B.Width() && A.Height() == B.Height() &&
         std::memcmp(A.Bits(), B.Bits(), A.CellCount() * sizeof(TColor32)) == 0;
}

// The block passes against the plain line passes: sizes around the block width, rectangles
// inside and across the bitmap, radii from the passes of radius 1 up to beyond the limit, and
// 1 to 4 workers.
TEST(GaussianBlurFast, MatchesThePlainReference) {
  std::mt19937 rng(20261215);
  for (int round = 0; round < 60; ++round) {
    const int w = 1 + int(rng() % 70), h = 1 + int(rng() % 50);
    const TBitmap32 source = RandomBitmap(w, h, rng);
    TRect rect = source.BoundsRect();
    if (round % 3 == 1) {
      const int x0 = int(rng() % uint32_t(w)), y0 = int(rng() % uint32_t(h));
      rect = TRect{x0, y0, x0 + 1 + int(rng() % uint32_t(w - x0)), y0 + 1 + int(rng() % uint32_t(h - y0))};
    } else if (round % 3 == 2) {
      rect = TRect{-3, int(rng() % uint32_t(h)) - 2, w + 5, h + 1};
    }
    const float radius = round % 10 == 9 ? 300.0f : float(rng() % 2600) / 10.0f;
    TBitmap32 fast = source, ref = source;
    TRowPool::Instance().SetWorkerCount(1 + round % 4);
    GaussianBlurFast(fast, radius, rect);
    GaussianBlurReference(ref, radius, rect);
    ASSERT_TRUE(SameBits(fast, ref)) << "round " << round << " " << w << " x " << h << " radius " << radius;
  }
  TRowPool::Instance().SetWorkerCount(int(std::max(1u, std::thread::hardware_concurrency())));
}

TEST(GaussianBlurFast, FlatPicturesStayFlat) {
  // The extreme means: an even sum of 255 in every channel must not round down to 254.
  for (const uint32_t c : {0xFFFFFFFFu, 0x00000000u, 0x80FF0001u}) {
    TBitmap32 b(37, 23);
    b.Clear(TColor32(c));
    for (const float radius : {1.0f, 4.4f, 9.0f, 256.0f}) {
      GaussianBlurFast(b, radius);
      for (size_t i = 0; i < b.CellCount(); ++i)
        ASSERT_EQ(b.Bits()[i].ARGB, c) << radius;
    }
  }
}

} // namespace
