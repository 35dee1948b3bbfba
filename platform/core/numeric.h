#pragma once
// Rounding and integer helpers with the program's rules: Round is half-to-even,
// Trunc and Div truncate toward zero. Conversions to int are guarded against
// NaN and values outside the 32-bit range (they clamp instead of being undefined).

#include <cmath>
#include <cstdint>
#include <limits>

inline int32_t SaturateToInt(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (v <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

// Round to nearest, ties to even (the default floating-point rounding mode).
inline int32_t Round(double v) { return SaturateToInt(std::nearbyint(v)); }
inline int64_t Round64(double v) {
  if (std::isnan(v)) return 0;
  double r = std::nearbyint(v);
  if (r >= 9.2233720368547758e18) return std::numeric_limits<int64_t>::max();
  if (r <= -9.2233720368547758e18) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(r);
}
inline int32_t Trunc(double v) { return SaturateToInt(std::trunc(v)); }
inline int32_t Floor(double v) { return SaturateToInt(std::floor(v)); }
inline int32_t Ceil(double v) { return SaturateToInt(std::ceil(v)); }
