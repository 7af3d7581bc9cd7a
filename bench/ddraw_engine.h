// game-ddraw's engine start (shell/start.cpp) at a given size, for the benchmarks that draw its frame.
#pragma once

#include <cstdint>
#include "engine3d/d3.h"
#include "engine3d/d3_settings.h"
#include "host/window.h"
#include "units/dd_vesa/dd_vesa.h"

inline bool bench_OpenDDrawEngine(host_Window* window, int32_t width, int32_t height) {
  d3_Settings s = d3_GameSettings(width, height, 16, uint8_t(DD_MODE_FULLSCREEN));
  return d3_Open(&s, window, nullptr);
}
