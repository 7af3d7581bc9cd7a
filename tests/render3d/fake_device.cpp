/*
 * Stands in for the texture device by putting its own functions into the d3_Hook table. Surfaces
 * are real host surfaces, but textures are just rising numbers cast to pointers, which must never
 * be dereferenced. Each call is logged in one shared record that tests read and can set to fail.
 */
#include "tests/render3d/fake_device.h"

#include "engine3d/d3_hooks.h"
#include "engine3d/d3_universe.h"
#include "host/ddraw.h"
#include "render3d/d3d.h"

namespace {

FakeDevice g_fake;
host_DD* g_dd = nullptr;
uintptr_t g_next = 0;

bool make(int32_t edge, host_DDSurface** surf, host_D3DTexture** surftext) {
  // Counts down, so a test can make the next few creations fail and later ones succeed.
  if (g_fake.fail > 0) {
    --g_fake.fail;
    return false;
  }
  host_DDSurfaceDesc d = {};
  d.flags = HOST_DDSD_CAPS | HOST_DDSD_WIDTH | HOST_DDSD_HEIGHT;
  d.caps = HOST_DDSCAPS_TEXTURE;
  d.width = d.height = edge > 0 ? edge : 1;
  if (host_DDCreateSurface(g_dd, &d, surf) != HOST_DD_OK) return false;
  *surftext = reinterpret_cast<host_D3DTexture*>(++g_next);
  g_fake.created.push_back(g_next);
  return true;
}

void release(host_DDSurface** surf, host_D3DTexture** surftext) {
  if (*surf) host_DDSurfaceRelease(*surf);
  if (*surftext) g_fake.released.push_back(fake_Number(*surftext));
  *surf = nullptr;
  *surftext = nullptr;
}

uint32_t load(const char* path, const d3d_PixelFormat* format, host_DDSurface** surf, host_D3DTexture** surftext,
              int32_t mip_shift, int32_t reduction, int32_t width, int32_t) {
  release(surf, surftext);
  g_fake.loads.push_back({path, mip_shift, reduction, width, format == &d3d_UsedTexFormat.alt});
  // Width 64 with reduction 2 gives an edge of 16. After a forced failure both pointers stay null,
  // as release left them.
  make(width >> reduction, surf, surftext);
  return 0;
}

void dynamic(int32_t size, const d3d_PixelFormat*, host_DDSurface** surf, host_D3DTexture** surftext, int32_t,
             const uint8_t*, int32_t) {
  release(surf, surftext);
  g_fake.dynamic_sizes.push_back(size);
  make(size, surf, surftext);
}

void palette(host_DDSurface*, int32_t, const uint8_t*) { ++g_fake.palettes; }

} // namespace

// Clears the record and restarts the numbering at 1.
FakeDevice& fake_Install(host_DD* dd) {
  g_fake = {};
  g_dd = dd;
  g_next = 0;
  d3_Hook.d3d_LoadTexture = load;
  d3_Hook.d3d_CreateDynamicTexture = dynamic;
  d3_Hook.d3d_SetTexturePalette = palette;
  d3_Hook.d3d_ReleaseTexture = release;
  d3_DevicePresent = true;
  return g_fake;
}

uintptr_t fake_Number(const host_D3DTexture* texture) { return reinterpret_cast<uintptr_t>(texture); }
