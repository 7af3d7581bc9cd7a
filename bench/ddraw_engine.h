// game-ddraw's engine start (shell/start.cpp) at a given size, for the benchmarks that draw its frame.
#pragma once

#include <cstdint>
#include <cstring>
#include "engine3d/d3.h"
#include "host/window.h"
#include "units/dd_vesa/dd_vesa.h"

inline bool bench_OpenDDrawEngine(host_Window* window, int32_t width, int32_t height) {
  d3_Settings s = {};
  s.screen_width = width, s.screen_height = height, s.bits = 16;
  s.mode = uint8_t(DD_MODE_FULLSCREEN);
  s.hardware = 1;
  s.polygon_capacity = 64000;
  s.texture_count = 4096;
  s.mip_shift = 4;
  s.z_depth = 32;
  memcpy(s.compressed_format, "DXT1", 4);
  s.floor_divide_shift = 1;
  s.shadow_size = 32;
  s.view_width = float(width), s.view_height = float(height);
  s.near_z = 4.0f, s.far_z = 12000.0f, s.focal = 512.0f * float(width) / 640.0f;
  return d3_Open(&s, window, nullptr);
}
