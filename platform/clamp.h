// Saturating conversions to 32 bits: money, prices and counts that the game keeps in 32-bit
// fields never wrap, and a NaN counts as 0.
#pragma once
#include <cstdint>

inline int32_t clamp32(int64_t v) {
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return int32_t(v);
}

inline int32_t trunc32(double v) {
  if (!(v == v)) return 0;
  if (v >= 2147483647.0) return INT32_MAX;
  if (v <= -2147483648.0) return INT32_MIN;
  return int32_t(v);
}
