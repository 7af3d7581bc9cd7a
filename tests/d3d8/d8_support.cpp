// Shared set-up of the Direct3D 8 tests (see d8_support.h).
#include "tests/d3d8/d8_support.h"

#include <cstdlib>
#include <cstring>

#include "d3d8/d8_d3d.h"
#include "d3d8/d8_vesa.h"
#include "platform/mem.h"
#include "platform/reg.h"
#include "tests/fixtures/file_tree.h"

namespace d8test {

namespace {
// Builds fake adapters and opens the video layer on one of them, so that the tests need no real
// graphics card. MakeAdapter fills a description, Install links its lists and hands it to the
// host, and OpenDevice runs the process set-up, enumeration and creation in that order. This
// vector outlives OpenDevice because the installed description points into its lists.
std::vector<Adapter> g_one;
}

Adapter MakeAdapter(uint32_t guid_tail, std::vector<host_D8DisplayMode> modes, std::vector<uint32_t> depths,
                    std::vector<uint32_t> renders) {
  Adapter a;
  a.modes = std::move(modes);
  a.depths = std::move(depths);
  a.renders = std::move(renders);
  host_D8FakeAdapter& f = a.fake;
  snprintf(f.identifier.description, sizeof f.identifier.description, "Fake %u", guid_tail);
  snprintf(f.identifier.driver, sizeof f.identifier.driver, "fake.drv");
  // The tail ends up in the last byte of the identifier, where tests read it back to tell adapters
  // apart; only its low 8 bits are kept.
  f.identifier.device_identifier = {0x12345678, 0x9abc, 0xdef0, {1, 2, 3, 4, 5, 6, 7, uint8_t(guid_tail)}};
  f.caps.device_type = HOST_D8DEVTYPE_HAL;
  f.caps.caps2 = HOST_D8CAPS2_CANRENDERWINDOWED;
  f.caps.max_texture_width = f.caps.max_texture_height = 2048;
  f.caps.max_anisotropy = 4;
  f.caps.vertex_processing_caps = HOST_D8VTXPCAPS_DIRECTIONALLIGHTS | HOST_D8VTXPCAPS_POSITIONALLIGHTS;
  f.caps.max_active_lights = 8;
  f.desktop = {1024, 768, 60, HOST_D8FMT_X8R8G8B8};
  return a;
}

// Links the pointers only now, when the adapters rest in their final vector, as copying an Adapter
// gives its lists new storage. The caller keeps the vector alive and unchanged while the adapters
// are in use.
void Install(std::vector<Adapter>& adapters) {
  std::vector<host_D8FakeAdapter> list;
  for (Adapter& a : adapters) {
    a.fake.modes = a.modes.data();
    a.fake.mode_count = uint32_t(a.modes.size());
    a.fake.depth_formats = a.depths.data();
    a.fake.depth_count = uint32_t(a.depths.size());
    a.fake.render_formats = a.renders.data();
    a.fake.render_count = uint32_t(a.renders.size());
    list.push_back(a.fake);
  }
  host_D8TestSetAdapters(list.data(), uint32_t(list.size()));
}

void StartProcess() {
  // The environment is set once per process, but the memory table is checked on each call.
  static bool started = false;
  // Suites that start the whole shell end with its memory shut-down: the table starts again.
  if (m_GetStats().table_size == 0) m_init(4096);
  if (started) return;
  started = true;
  setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
  setenv("XDG_CONFIG_HOME", ftree_MakeTemp("d3d8reg").c_str(), 1);
}

bool OpenDevice(uint32_t back_format) {
  StartProcess();
  d8::dd_ResetLayer();
  d8::d3d_ResetWrappers();
  g_one.clear();
  g_one.push_back(MakeAdapter(1, {{W, H, 60, back_format}, {800, 600, 60, back_format}}, {HOST_D8FMT_D24X8},
                              {back_format}));
  // Windowed enumeration keeps only modes in the desktop format, so a back format other than
  // MakeAdapter's default would otherwise leave no mode.
  g_one[0].fake.desktop.format = back_format;
  Install(g_one);
  d8::dd_ConfiguredWidth = W;
  d8::dd_ConfiguredHeight = H;
  if (d8::dd_EnumAdapters(W, H, 1) != 1) return false;
  const int32_t ok = d8::dd_CreateDevice(nullptr, d8::dd_ChooseMode, 1, 0);
  // Freed after the creation, which picks from this list, and whether or not it succeeded.
  d8::dd_FreeAdapters();
  return ok == 1 && d8::dd_Device;
}

void CloseDevice() {
  d8::dd_ResetLayer();
  d8::d3d_ResetWrappers();
  host_D8TestSetAdapters(nullptr, 0);
}

uint32_t Pixel(int32_t x, int32_t y) {
  std::vector<uint32_t> px(size_t(W) * H);
  // A failed read gives 0, the same value as a transparent black pixel.
  if (!host_D8ReadBackBuffer(d8::dd_Device, px.data(), px.size())) return 0;
  return px[size_t(y) * W + size_t(x)];
}

bool Near(uint32_t pixel, uint32_t c, int32_t tol) {
  // Compares blue, green and red separately and leaves out alpha; a difference equal to tol still
  // passes.
  for (int s = 0; s < 24; s += 8)
    if (std::abs(int32_t((pixel >> s) & 0xFF) - int32_t((c >> s) & 0xFF)) > tol) return false;
  return true;
}

} // namespace d8test
