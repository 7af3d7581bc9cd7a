// The engine settings of game-ddraw's start at a display size: the polygon and texture
// capacities, the depth and the view's frustum.
#pragma once

#include <cstdint>
#include <cstring>
#include "engine3d/d3.h"

inline d3_Settings d3_GameSettings(int32_t width, int32_t height, int32_t bits, uint8_t mode) {
  d3_Settings s = {};
  s.screen_width = width;
  s.screen_height = height;
  s.bits = bits;
  s.mode = mode;
  s.hardware = 1;
  s.polygon_capacity = 64000;
  s.texture_count = 4096;
  s.mip_shift = 4;
  s.z_depth = 32;
  memcpy(s.compressed_format, "DXT1", 4);
  s.floor_divide_shift = 1;
  s.shadow_size = 32;
  s.view_width = float(width);
  s.view_height = float(height);
  s.near_z = 4.0f;
  s.far_z = 12000.0f;
  s.focal = 512.0f * float(width) / 640.0f;
  return s;
}
