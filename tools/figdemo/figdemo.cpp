// figdemo [--data DIR] [--frames N] --shot walk.png
// Opens the engine with the rasteriser's device (memory back end), puts the demo worker on a
// ground quad, lets it walk and draws it at N moments of one walk loop, the camera beside it;
// the frames go side by side into one PNG strip. Prints the figure's flags, the morph slots'
// states and frames at each moment.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine3d/characters/ch.h"
#include "engine3d/d3.h"
#include "engine3d/d3_anim.h"
#include "engine3d/d3_drawdata.h"
#include "engine3d/d3_frame.h"
#include "engine3d/d3_morph.h"
#include "engine3d/d3_stock.h"
#include "host/ddraw.h"
#include "host/window.h"
#include "platform/err.h"
#include "platform/mem.h"
#include "platform/vfs.h"
#include "render3d/d3_ts.h"
#include "tests/fixtures/png_writer.h"
#include "units/dd_vesa/dd_vesa.h"

namespace {

constexpr int32_t WIDTH = 640, HEIGHT = 480; // the screen; each moment is kept at half size
constexpr int32_t CELL_W = WIDTH / 2, CELL_H = HEIGHT / 2;
constexpr int32_t LOOP_TICKS = 168; // 28 frames of 6 ticks

void exit_proc() {}
void crash_proc(int) {}

int usage() {
  fprintf(stderr, "usage: figdemo [--data DIR] [--frames N] --shot walk.png\n");
  return 2;
}

bool open_engine(host_Window* window) {
  d3_Settings s = {};
  s.screen_width = WIDTH, s.screen_height = HEIGHT, s.bits = 16;
  s.mode = uint8_t(DD_MODE_FULLSCREEN);
  s.hardware = 1;
  s.polygon_capacity = 4096;
  s.texture_count = 32;
  s.mip_shift = 4;
  s.z_depth = 32;
  memcpy(s.compressed_format, "DXT1", 4);
  s.view_width = float(WIDTH), s.view_height = float(HEIGHT);
  s.near_z = 1.0f, s.far_z = 4000.0f, s.focal = 512.0f * float(WIDTH) / 640.0f;
  return d3_Open(&s, window, nullptr);
}

// The screen's 565 pixels as 8-bit RGB rows.
bool read_screen(std::vector<uint8_t>* rgb) {
  host_DDScreen s;
  host_DDGetScreen(&s);
  if (!s.pixels || s.bits != 16 || s.width != WIDTH || s.height != HEIGHT) return false;
  rgb->resize(size_t(WIDTH) * HEIGHT * 3);
  for (int32_t y = 0; y < HEIGHT; y++) {
    const uint8_t* row = static_cast<const uint8_t*>(s.pixels) + size_t(y) * size_t(s.pitch);
    uint8_t* out = rgb->data() + size_t(y) * WIDTH * 3;
    for (int32_t x = 0; x < WIDTH; x++, out += 3) {
      uint16_t v;
      memcpy(&v, row + 2 * x, 2);
      out[0] = uint8_t((v >> 11 & 31) << 3), out[1] = uint8_t((v >> 5 & 63) << 2), out[2] = uint8_t((v & 31) << 3);
    }
  }
  return true;
}

void print_state(int32_t moment, const ch_Character* c) {
  printf("moment %d flags %02X flags2 %02X queue %s pos %.1f %.1f %.1f\n", int(moment), unsigned(c->flags),
         unsigned(c->flags2), c->queue ? "busy" : "empty", double(c->object->pos.x), double(c->object->pos.y),
         double(c->object->pos.z));
  const d3_LOD* lod = ch_Lod(c);
  for (int32_t i = 0; lod && i < 3; ++i) {
    const d3_MorphSlot& s = lod->slots[i];
    if (!s.stream)
      printf("  slot %d free\n", int(i));
    else
      printf("  slot %d %s frame %d of %d flags %02X %02X %02X\n", int(i), s.stream->name, int(s.current),
             int(s.stream->frame_count), unsigned(s.flags[0]), unsigned(s.flags[1]), unsigned(s.flags[2]));
  }
}

} // namespace

int main(int argc, char** argv) {
  std::string shot, data = VOBRA_GAMEDATA_DEFAULT;
  int32_t frames = 8;
  for (int i = 1; i < argc; i++) {
    std::string a = argv[i];
    if (a == "--data" && i + 1 < argc)
      data = argv[++i];
    else if (a == "--frames" && i + 1 < argc)
      frames = atoi(argv[++i]);
    else if (a == "--shot" && i + 1 < argc)
      shot = argv[++i];
    else
      return usage();
  }
  if (shot.empty() || frames < 1 || frames > 64) return usage();

  err_Start(exit_proc, crash_proc, nullptr, 0);
  m_init(8192);
  host_DDSetBackend(HOST_DD_BACKEND_MEMORY);
  host_Window* window = host_WindowOpen("figdemo", WIDTH, HEIGHT, uint32_t(HOST_WINDOW_HEADLESS));
  if (!window || !vfs_init(data.c_str(), VFS_MODE_UPPER)) {
    fprintf(stderr, "figdemo: no window or no data set at %s\n", data.c_str());
    return 1;
  }
  d3_SetObjectPath("objects/");
  d3_SetAnimationPath("animations/");
  r3_InstallHooks();
  ch_InstallHooks();
  if (!open_engine(window) || !ch_Open()) {
    fprintf(stderr, "figdemo: cannot open the engine: %s\n", dd_ErrorText());
    return 1;
  }
  d3_CreateEditorCameras();
  const d3_Vec3 origin{0.0f, 0.0f, -120.0f}, flat{0.0f, 0.0f, 0.0f};
  bool ok = d3_CreateObjectFromStock(nullptr, &flat, &flat, "figdemo_ground") != nullptr;
  ch_Character* c = ch_CreateWithMesh("arbeiter_MANN", &origin);
  if (!c || !ch_AttachAni(c, "bewegung/gehen", 0)) {
    fprintf(stderr, "figdemo: the demo figure or its walk does not load\n");
    ok = false;
  }
  std::vector<uint8_t> strip(size_t(CELL_W) * frames * CELL_H * 3);
  for (int32_t k = 0; ok && k < frames; ++k) {
    if (k > 0) d3_StepMorphSlots(c->object, 0, LOOP_TICKS / frames);
    ch_Update();
    // The camera beside the figure, looking at it from its left.
    const d3_Vec3& p = c->object->pos;
    d3_SetObjectPos3f(d3_MainCamera, p.x - 200.0f, 80.0f, p.z + 30.0f);
    d3_SetObjectAngles3f(d3_MainCamera, -0.12f, -1.5708f, 0.0f);
    d3_DrawFrame();
    dd_Flip();
    std::vector<uint8_t> rgb;
    if (!read_screen(&rgb)) {
      ok = false;
      break;
    }
    for (int32_t y = 0; y < CELL_H; ++y)
      for (int32_t x = 0; x < CELL_W; ++x)
        memcpy(strip.data() + (size_t(y) * CELL_W * frames + size_t(k) * CELL_W + size_t(x)) * 3,
               rgb.data() + (size_t(2 * y) * WIDTH + size_t(2 * x)) * 3, 3);
    print_state(k, c);
  }
  if (ok && !png_WriteRGB(shot, CELL_W * frames, CELL_H, strip.data(), CELL_W * frames * 3)) {
    fprintf(stderr, "figdemo: cannot write %s\n", shot.c_str());
    ok = false;
  }
  ch_Close();
  d3_DisposeAllUniverses();
  d3_ResetHooks();
  vfs_exit(0);
  dd_Reset();
  host_DDReset();
  host_WindowClose(window);
  m_shutdown();
  err_Stop();
  return ok ? 0 : 1;
}
