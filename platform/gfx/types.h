#pragma once
// Colour values, points and rectangles shared by all pixel code.

#include <cstdint>

// ARGB colour: alpha in bits 24..31, red 16..23, green 8..15, blue 0..7; in memory the
// bytes of a pixel are blue, green, red, alpha (QImage::Format_ARGB32). Not premultiplied.
struct TColor32 {
  uint32_t ARGB = 0;

  constexpr TColor32() = default;
  constexpr explicit TColor32(uint32_t Value) : ARGB(Value) {}
  static constexpr TColor32 FromChannels(uint8_t R, uint8_t G, uint8_t B, uint8_t A = 255) {
    return TColor32((uint32_t(A) << 24) | (uint32_t(R) << 16) | (uint32_t(G) << 8) | uint32_t(B));
  }
  constexpr uint8_t A() const { return uint8_t(ARGB >> 24); }
  constexpr uint8_t R() const { return uint8_t(ARGB >> 16); }
  constexpr uint8_t G() const { return uint8_t(ARGB >> 8); }
  constexpr uint8_t B() const { return uint8_t(ARGB); }
  friend constexpr bool operator==(TColor32 X, TColor32 Y) { return X.ARGB == Y.ARGB; }
  friend constexpr bool operator!=(TColor32 X, TColor32 Y) { return X.ARGB != Y.ARGB; }
};
static_assert(sizeof(TColor32) == 4);

// Windows colour value: red in the low byte, then green, then blue; a set top bit marks a
// system colour. Never mixed with TColor32 except through named conversions.
struct TColor {
  uint32_t Value = 0;

  constexpr TColor() = default;
  constexpr explicit TColor(uint32_t V) : Value(V) {}
  static constexpr TColor FromRGB(uint8_t R, uint8_t G, uint8_t B) {
    return TColor(uint32_t(R) | (uint32_t(G) << 8) | (uint32_t(B) << 16));
  }
  constexpr bool IsSystemColor() const { return (Value & 0x80000000u) != 0; }
  friend constexpr bool operator==(TColor X, TColor Y) { return X.Value == Y.Value; }
  friend constexpr bool operator!=(TColor X, TColor Y) { return X.Value != Y.Value; }
};

constexpr TColor32 clBlack32 = TColor32(0xFF000000u);
constexpr TColor32 clWhite32 = TColor32(0xFFFFFFFFu);
constexpr TColor32 clTransparent32 = TColor32(0x00000000u);

// 16.16 fixed-point number: the real value times 65536.
using TFixed = int32_t;
constexpr TFixed FixedOne = 0x10000;

struct TPoint {
  int32_t X = 0, Y = 0;
  friend constexpr bool operator==(const TPoint &, const TPoint &) = default;
};
struct TFloatPoint {
  float X = 0, Y = 0;
  friend constexpr bool operator==(const TFloatPoint &, const TFloatPoint &) = default;
};
struct TFixedPoint {
  TFixed X = 0, Y = 0;
  friend constexpr bool operator==(const TFixedPoint &, const TFixedPoint &) = default;
};

// Rectangles: right and bottom are exclusive; the empty rectangle is all zeros.
struct TRect {
  int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
  constexpr int32_t Width() const { return Right - Left; }
  constexpr int32_t Height() const { return Bottom - Top; }
  constexpr bool IsEmpty() const { return Right <= Left || Bottom <= Top; }
  friend constexpr bool operator==(const TRect &, const TRect &) = default;
};
struct TFloatRect {
  float Left = 0, Top = 0, Right = 0, Bottom = 0;
  constexpr float Width() const { return Right - Left; }
  constexpr float Height() const { return Bottom - Top; }
  friend constexpr bool operator==(const TFloatRect &, const TFloatRect &) = default;
};
