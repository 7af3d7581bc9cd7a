// Shared set-up of the Direct3D 8 tests: software GL, a temporary settings folder, the
// allocator, and a device on a fake adapter with small modes.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "host/d3d8/d8.h"

namespace d8test {

constexpr uint32_t W = 320, H = 240;

// One fake adapter: modes, depth formats and rendered formats as given.
struct Adapter {
  host_D8FakeAdapter fake = {};
  std::vector<host_D8DisplayMode> modes;
  std::vector<uint32_t> depths, renders;
};
Adapter MakeAdapter(uint32_t guid_tail, std::vector<host_D8DisplayMode> modes, std::vector<uint32_t> depths = {HOST_D8FMT_D24X8, HOST_D8FMT_D16},
                    std::vector<uint32_t> renders = {HOST_D8FMT_R5G6B5, HOST_D8FMT_X8R8G8B8});
void Install(std::vector<Adapter>& adapters);

// Software GL, the registry in a fresh folder, the allocator started.
void StartProcess();
// The layer on one fake adapter with a 320 x 240 mode; false when no device was made.
bool OpenDevice(uint32_t back_format = HOST_D8FMT_X8R8G8B8);
void CloseDevice();
// The back buffer's pixel (A8R8G8B8) at x, y, and whether each channel is within tol of c.
uint32_t Pixel(int32_t x, int32_t y);
bool Near(uint32_t pixel, uint32_t c, int32_t tol = 6);

} // namespace d8test
