#pragma once
// Tables of drawing cases, each checked at a few pixels of its playback.

#include "platform/gfx/bitmap32.h"

#include <gtest/gtest.h>

#include <functional>
#include <tuple>
#include <vector>

// Records written into a TWriter, then the pixels expected of the playback (a transparent one,
// given as clTransparent32, matches any transparent pixel).
template <class TWriter> struct TPixelCaseOf {
  const char *Name;
  std::function<void(TWriter &)> Records;
  std::vector<std::tuple<int, int, TColor32>> Expected;
};

// Writes each case into the writer Start gives and checks the pixels of Play's bitmap of it.
template <class TWriter>
void CheckPixelCases(const std::vector<TPixelCaseOf<TWriter>> &Cases, const std::function<TWriter()> &Start,
                     const std::function<TBitmap32(const TWriter &)> &Play) {
  for (const TPixelCaseOf<TWriter> &c : Cases) {
    SCOPED_TRACE(c.Name);
    TWriter w = Start();
    c.Records(w);
    const TBitmap32 b = Play(w);
    for (const auto &[x, y, colour] : c.Expected) {
      if (colour.A() == 0)
        EXPECT_EQ(b.Pixel(x, y).A(), 0) << x << "," << y;
      else
        EXPECT_EQ(b.Pixel(x, y), colour) << x << "," << y;
    }
  }
}
