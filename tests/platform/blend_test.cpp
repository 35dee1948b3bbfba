/*
 * Checks the colour blending functions in two stages. A table pins the single-pixel functions to
 * exact results, and the line and run functions are then compared pixel by pixel with those
 * single-pixel functions on random colours. A change of rounding in one place alone therefore
 * shows up as a mismatch.
 */
#include "platform/gfx/blend.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {
constexpr TColor32 Red = TColor32(0xFFFF0000u);
constexpr TColor32 Blue = TColor32(0xFF0000FFu);
constexpr TColor32 HalfRed = TColor32(0x80FF0000u);
constexpr TColor32 HalfBlue = TColor32(0x800000FFu);
constexpr TColor32 ClearGreen = TColor32(0x0000FF00u);

// F is the foreground, B the background and M the master alpha, or the weight for Combine. Colours
// are compared as whole ARGB words, so a channel off by one fails.
struct TBlendCase {
  const char *Name;
  TColor32 (*Fn)(TColor32, TColor32, uint8_t);
  TColor32 F, B;
  uint8_t M;
  TColor32 Expected;
};

// These adapters give the functions the one signature of Fn; Blend and Merge ignore the third
// argument, which is why their rows pass 0.
TColor32 Blend(TColor32 F, TColor32 B, uint8_t) { return BlendReg(F, B); }
TColor32 Merge(TColor32 F, TColor32 B, uint8_t) { return MergeReg(F, B); }
TColor32 Combine(TColor32 F, TColor32 B, uint8_t W) { return CombineReg(F, B, W); }
} // namespace

TEST(Blend, RegisterTables) {
  // For half red merged over half blue, the alpha is 128 + 128 - 128 * 128 / 255, about 192 or C0.
  // Red's share is 128 / 192 of 255, which is 170 or AA, and blue has the remaining 85 or 55.
  const TBlendCase cases[] = {
      {"blend opaque", Blend, Red, Blue, 0, Red},
      {"blend transparent", Blend, ClearGreen, Blue, 0, Blue},
      // Blend treats the background as opaque: half red over transparent black is dark red.
      {"blend half over transparent", Blend, HalfRed, clTransparent32, 0, TColor32(0x80800000u)},
      {"blend half over opaque", Blend, HalfRed, Blue, 0, TColor32(0xFF80007Fu)},
      {"blend ex master 0", BlendRegEx, Red, Blue, 0, Blue},
      {"blend ex master 255", BlendRegEx, Red, Blue, 255, Red},
      {"blend ex master half", BlendRegEx, Red, Blue, 128, TColor32(0xFF80007Fu)},
      {"merge opaque", Merge, Red, HalfBlue, 0, Red},
      {"merge transparent", Merge, ClearGreen, HalfBlue, 0, HalfBlue},
      // Merge composites: half red over nothing stays half red.
      {"merge half over transparent", Merge, HalfRed, clTransparent32, 0, HalfRed},
      {"merge half over opaque", Merge, HalfRed, Blue, 0, TColor32(0xFF80007Fu)},
      {"merge half over half", Merge, HalfRed, HalfBlue, 0, TColor32(0xC0AA0055u)},
      {"merge ex master half", MergeRegEx, Red, clTransparent32, 128, TColor32(0x80FF0000u)},
      {"merge ex master 0", MergeRegEx, Red, Blue, 0, Blue},
      {"combine weight 255", Combine, Red, Blue, 255, Red},
      {"combine weight 0", Combine, Red, Blue, 0, Blue},
      {"combine alpha too", Combine, Red, ClearGreen, 128, TColor32(0x80807F00u)},
  };
  for (const auto &c : cases)
    EXPECT_EQ(c.Fn(c.F, c.B, c.M).ARGB, c.Expected.ARGB) << c.Name;
}

TEST(Blend, LinesApplyTheRegisterRule) {
  // A fixed seed gives the same colours on each run, so a failure can be repeated.
  std::mt19937 rng(2);
  std::vector<TColor32> src(257), dst(257);
  for (auto &c : src)
    c = TColor32(uint32_t(rng()));
  for (auto &c : dst)
    c = TColor32(uint32_t(rng()));
  for (auto draw : {TDrawMode::dmOpaque, TDrawMode::dmBlend})
    for (auto combine : {TCombineMode::cmBlend, TCombineMode::cmMerge})
      for (int m : {0, 1, 77, 128, 254, 255}) {
        // Works on a copy, because dst must keep the original background for computing the
        // expected pixel.
        auto out = dst;
        CombineLine(src.data(), out.data(), int(out.size()), draw, combine, uint8_t(m));
        for (size_t i = 0; i < out.size(); ++i) {
          // An opaque draw copies the source whatever the combine mode and master alpha are.
          TColor32 want = draw == TDrawMode::dmOpaque        ? src[i]
                          : combine == TCombineMode::cmMerge ? MergeRegEx(src[i], dst[i], uint8_t(m))
                                                             : BlendRegEx(src[i], dst[i], uint8_t(m));
          ASSERT_EQ(out[i], want) << i;
        }
      }
  // A master alpha of 255 must change nothing compared with the plain line.
  auto a = dst, b = dst;
  BlendLine(src.data(), a.data(), int(a.size()));
  BlendLineEx(src.data(), b.data(), int(b.size()), 255);
  EXPECT_EQ(a, b);
}

TEST(Blend, ColourRunsMatchTheRegisterRule) {
  // Every alpha of the colour and of the background, under every master alpha, with random
  // channels: the run gives what BlendRegEx gives pixel by pixel.
  std::mt19937 rng(5);
  std::vector<TColor32> dst(256);
  for (int m = 0; m < 256; ++m)
    for (int a = 0; a < 256; a += 3) {
      // The colour's alpha goes 0, 3, 6 and so on up to 255, so both ends are included.
      const TColor32 c = TColor32((uint32_t(rng()) & 0x00FFFFFFu) | (uint32_t(a) << 24));
      // The background's alpha is the pixel's index, so one full run meets all 256 values.
      for (size_t i = 0; i < dst.size(); ++i)
        dst[i] = TColor32((uint32_t(rng()) & 0x00FFFFFFu) | (uint32_t(i) << 24));
      for (int count : {1, 2, 7, 256}) {
        auto out = dst;
        BlendColorRun(c, out.data(), count, uint8_t(m));
        // Pixels from count onwards must be untouched, which catches a run that writes past its
        // end.
        for (size_t i = 0; i < out.size(); ++i)
          ASSERT_EQ(out[i], int(i) < count ? BlendRegEx(c, dst[i], uint8_t(m)) : dst[i]) << m << " " << a << " " << i;
      }
    }
  auto out = dst;
  // A count of 0 writes nothing, even with an opaque colour.
  BlendColorRun(TColor32(0xFF123456u), out.data(), 0, 255);
  EXPECT_EQ(out, dst);
}
