// A recording stand-in for the device's texture entries: surfaces are small off-screen
// surfaces of the DirectDraw stand-in, texture objects are numbers, and every creation,
// release and palette is kept. It can be told to fail the next creations.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "engine3d/d3_types.h"
#include "host/ddraw.h"

struct FakeLoad {
  std::string path;
  int32_t mip_shift;
  int32_t reduction;
  int32_t width;
  bool alt; // the alternative format was asked for
};

struct FakeDevice {
  std::vector<FakeLoad> loads;
  std::vector<int32_t> dynamic_sizes;
  std::vector<uintptr_t> created;  // texture numbers, in order
  std::vector<uintptr_t> released; // texture numbers, in order
  int32_t palettes = 0;
  int32_t fail = 0; // creations still to fail
};

// Installs the fake over d3_Hook's device entries and sets the device-present flag.
FakeDevice& fake_Install(host_DD* dd);
// The texture number of a texture object, 0 for null.
uintptr_t fake_Number(const host_D3DTexture* texture);
