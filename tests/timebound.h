#pragma once
// Time bounds of the tests that guard against work growing out of hand. Sanitizer builds do
// the same work many times slower, so their bounds are widened.

constexpr long long TimeBoundMs(long long Ms) {
#ifdef ORV_SLOW_CHECKS
  return Ms * 50;
#else
  return Ms;
#endif
}
