// d2demo --backend=memory|sdl --shot out.png [--data DIR] [--hold=SECONDS]
// Opens 800 × 600 × 16, starts the 2D layer on the demo data's graphics archive (or, when it
// is missing, on a small archive of its own), opens a bordered translucent window with two
// graphic buttons, a text and a labelled object over a patterned background, runs a few
// frames of restore, object pass and flip, and writes what the screen shows as a PNG file.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "display/d2_archive.h"
#include "host/ddraw.h"
#include "host/window.h"
#include "platform/err.h"
#include "platform/mem.h"
#include "tests/fixtures/file_tree.h"
#include "tests/fixtures/font_writer.h"
#include "tests/fixtures/gfx_writer.h"
#include "tests/fixtures/png_writer.h"
#include "tests/fixtures/shp_writer.h"
#include "units/d2.v1/d2_obj.h"
#include "units/d2.v1/d2_win.h"
#include "units/d2.v1/gfx.h"
#include "units/dd_vesa/dd_driver.h"
#include "units/dd_vesa/dd_pixel.h"
#include "units/dd_vesa/dd_vesa.h"

namespace {

// Brings up the error, memory, window, driver and 2D layers in that order, since each later one is
// handed what an earlier one made. The pattern is drawn once, the window and its objects are added
// on top, and a few redraws bring them to the screen. The screen's 16-bit pixels are then widened
// to RGB bytes for the picture file, before anything is torn down. The exit status follows that
// picture alone; the optional hold afterwards does not change it.
void exit_proc() {}
void crash_proc(int) {}

int usage() {
  fprintf(stderr, "usage: d2demo --backend=memory|sdl [--data DIR] [--hold=SECONDS] --shot out.png\n");
  return 2;
}

// Fills rgb with tightly packed rows of three bytes a pixel. Source rows are stepped by the pitch,
// which may be longer than width times 2, so the two offsets are worked out separately. Without
// pixels, with an empty size or with a depth other than 16 it returns false and leaves rgb as it
// was.
bool screen_rgb(const host_DDScreen& s, std::vector<uint8_t>* rgb) {
  if (!s.pixels || s.width <= 0 || s.height <= 0 || s.bits != 16) return false;
  rgb->resize(size_t(s.width) * size_t(s.height) * 3);
  for (int32_t y = 0; y < s.height; y++) {
    const uint8_t* row = static_cast<const uint8_t*>(s.pixels) + size_t(y) * size_t(s.pitch);
    uint8_t* out = rgb->data() + size_t(y) * size_t(s.width) * 3;
    for (int32_t x = 0; x < s.width; x++, out += 3) {
      uint16_t v;
      // Copied bytewise, so the row needs no particular alignment.
      memcpy(&v, row + 2 * x, 2);
      // Code 555 is split as 5-5-5 bits, any other as 5-6-5. The missing low bits stay zero, so a
      // full white 0xFFFF in 5-6-5 comes out as 248, 252, 248 and not 255.
      if (s.format_code == 555)
        out[0] = uint8_t((v >> 10 & 31) << 3), out[1] = uint8_t((v >> 5 & 31) << 3), out[2] = uint8_t((v & 31) << 3);
      else
        out[0] = uint8_t((v >> 11 & 31) << 3), out[1] = uint8_t((v >> 5 & 63) << 2), out[2] = uint8_t((v & 31) << 3);
    }
  }
  return true;
}

// A small archive when the demo data is not built: a glyph-coded font, a border, a two-state
// button and a plain graphic.
bool write_own_archive(const std::string& base) {
  // Packs the colour as 5-6-5 by dropping low bits: 200, 60, 40 becomes 25, 15, 5 and so 0xC9E5.
  auto solid = [](int32_t w, int32_t h, int32_t r, int32_t g, int32_t b) {
    return shpw_Solid(w, h, uint32_t(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3)));
  };
  std::vector<gfxw_Entry> e(1);
  e[0].name = "DUMMY";
  gfxw_AddBank(e, "_FONT", 7, fontw_Build());
  gfxw_AddBank(e, "_FONT_SMALL", 7, fontw_Build());
  shpw_Bank border;
  for (int32_t n = 0; n < 17; n++) border.shapes.push_back(solid(8, 8, 160, 120, 64));
  gfxw_AddBank(e, "_WIN_BORDER", 5, shpw_Build(border));
  shpw_Bank button;
  button.type = 3;
  button.shapes = {solid(96, 32, 200, 60, 40), solid(96, 32, 60, 160, 60)};
  gfxw_AddBank(e, "_BUTTON", 8, shpw_Build(button));
  shpw_Bank misc;
  misc.shapes = {solid(24, 24, 220, 200, 80)};
  gfxw_AddBank(e, "_MISC", 1, shpw_Build(misc));
  // base must end in a slash, as the folder name is joined straight on. The folder is made first,
  // and if that fails no file is written.
  return ftree_MakeDirs(base + "gfx") && gfxw_WriteFile((base + "gfx/vobra.gfx").c_str(), gfxw_Build(e));
}

// Red grows with x and green with y, from 120 up to 254 at the far edge (120 + 799 * 135 / 800),
// so neither passes 255. Blue switches between 150 and 230 in squares of 40 pixels, which makes
// the window's translucency easy to see.
uint16_t backdrop(int32_t x, int32_t y) {
  int32_t r = 120 + (x * 135) / 800, g = 120 + (y * 135) / 600, b = ((x / 40 + y / 40) & 1) ? 230 : 150;
  return uint16_t(dd_PackRGB(r, g, b));
}

} // namespace

int main(int argc, char** argv) {
  std::string backend = "memory", shot, data;
  int32_t hold = 0;
  for (int i = 1; i < argc; i++) {
    std::string a = argv[i];
    // rfind with position 0 can match only at the start, so this is a prefix test. A bare --shot
    // or --data as the last argument has no value to take and falls through to the usage text. A
    // hold that is not a number reads as 0.
    if (a.rfind("--backend=", 0) == 0)
      backend = a.substr(10);
    else if (a.rfind("--shot=", 0) == 0)
      shot = a.substr(7);
    else if (a == "--shot" && i + 1 < argc)
      shot = argv[++i];
    else if (a.rfind("--data=", 0) == 0)
      data = a.substr(7);
    else if (a == "--data" && i + 1 < argc)
      data = argv[++i];
    else if (a.rfind("--hold=", 0) == 0)
      hold = atoi(a.c_str() + 7);
    else
      return usage();
  }
  if ((backend != "memory" && backend != "sdl") || shot.empty()) return usage();

  err_Start(exit_proc, crash_proc, nullptr, 0);
  m_init(4096);
  bool sdl = backend == "sdl";
  host_DDSetBackend(sdl ? HOST_DD_BACKEND_SDL : HOST_DD_BACKEND_MEMORY);
  host_Window* window = host_WindowOpen("d2demo", 800, 600, sdl ? 0u : uint32_t(HOST_WINDOW_HEADLESS));
  if (!window) {
    fprintf(stderr, "d2demo: no window\n");
    return 1;
  }
  // The three steps run in order and the first failure skips the rest, so the error text printed
  // belongs to the step that failed.
  if (!dd_CheckModes(DD_MODE_FULLSCREEN, 16, window, 0) || !dd_CreateDD(DD_MODE_FULLSCREEN, 16, window, 0) ||
      !dd_SetMode(800, 600, 16, DD_MODE_FULLSCREEN, window, 0, 0)) {
    fprintf(stderr, "d2demo: cannot set 800x600x16: %s\n", dd_ErrorText());
    return 1;
  }

  // Stays empty unless a temporary folder is made below. The cleanup at the end goes by it, so a
  // folder given with --data is not removed.
  std::string own;
  if (data.empty()) {
    data = VOBRA_GAMEDATA_BASE;
    if (!ftree_Exists(data + "gfx/vobra.gfx")) {
      own = ftree_MakeTemp("d2demo");
      data = own + "/";
      // own is tested first: with an empty name data would be just "/", and the archive must not
      // be written there.
      if (own.empty() || !write_own_archive(data)) {
        fprintf(stderr, "d2demo: cannot write an archive\n");
        return 1;
      }
    }
  }
  // Later paths are made by plain joining, so the slash has to be there.
  if (data.back() != '/') data += '/';
  if (!d2_Open(dd_DD, 800, 600, data.c_str())) {
    fprintf(stderr, "d2demo: cannot open the 2D layer on %sgfx/vobra.gfx\n", data.c_str());
    return 1;
  }
  printf("d2demo: archive %s, %d entries\n", d2_GfxPath, int(d2_FileObjCount));

  // The surface is locked once around all 480000 pixels, and unlocked again before the blit uses
  // it.
  gfx_LockSurface(d2_BackStore);
  for (int32_t y = 0; y < 600; y++)
    for (int32_t x = 0; x < 800; x++) gfx_PutPixel(x, y, backdrop(x, y), d2_BackStore);
  gfx_UnlockSurface(d2_BackStore);
  gfx_Blit(0, 0, 800, 600, d2_BackStore, 0, 0, d2_WorkSurface);

  int32_t win = d2_OpenWin(180, 140, 440, 304, D2_WF_BORDER | D2_WF_TRANSLUCENT | D2_WF_CLOSE_ICON);
  d2_AddText(32, 28, "Welcome to the town!", win);
  d2_AddText(32, 60, "A bordered window, half translucent.", win);
  // The second button takes the graphic number right after the first one's.
  int32_t button = d2_FindGfx("_BUTTON");
  int32_t b1 = d2_AddObj(40, 200, button, win);
  int32_t b2 = d2_AddObj(240, 200, button + 1, win);
  d2_SetButtonText(b1, "Buy");
  d2_SetButtonText(b2, "Sell");
  for (int32_t b : {b1, b2})
    if (d2_Obj* o = d2_GetObj(b)) o->label_dx = 14, o->label_dy = 4;
  if (d2_Obj* o = d2_GetObj(b2)) o->highlighted = 1;
  int32_t item = d2_AddObj(40, 120, d2_FindGfx("_MISC"), win);
  d2_SetButtonText(item, "A labelled object");
  // Lighter than the usual 0.65, so that the demo font's dark ink stays readable.
  if (d2_Win* w = d2_GetWin(win)) w->alpha = 0.35f;
  printf("d2demo: window %d, buttons %d %d, labelled object %d\n", int(win), int(b1), int(b2), int(item));

  // The picture is taken after the last of these redraws, so changes to the window must come
  // before this loop.
  for (int32_t frame = 0; frame < 5; frame++) d2_Redraw();

  host_DDScreen screen;
  host_DDGetScreen(&screen);
  std::vector<uint8_t> rgb;
  bool ok = screen_rgb(screen, &rgb) && png_WriteRGB(shot, screen.width, screen.height, rgb.data(), screen.width * 3);
  if (!ok) fprintf(stderr, "d2demo: cannot write %s\n", shot.c_str());

  // Fifty turns of 20 ms make a second, so a hold of 3 gives 150 turns, slightly longer in real
  // time because drawing adds to the sleep. With 0 the window is not pumped at all, and a false
  // from the pump ends the wait early.
  for (int32_t t = 0; t < hold * 50 && host_WindowPump(window); t++) {
    d2_Redraw();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // Closed from the top layer down. The temporary folder goes only after the 2D layer that opened
  // the archive in it, and the memory layer only after all its users.
  d2_Close();
  dd_Close();
  dd_Reset();
  host_DDReset();
  host_WindowClose(window);
  if (!own.empty()) ftree_Remove(own);
  m_shutdown();
  err_Stop();
  return ok ? 0 : 1;
}
