// vidcheck --backend=memory|sdl --mode=N [--triple] [--hold=SECONDS] --shot out.png
// Opens 800 × 600 × 16 in display mode N, clears, draws a diagonal, a horizontal line and the
// debug text, presents, and writes what the screen shows as a PNG file.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "host/ddraw.h"
#include "host/window.h"
#include "platform/err.h"
#include "platform/mem.h"
#include "tests/fixtures/png_writer.h"
#include "units/dd_vesa/dd_driver.h"
#include "units/dd_vesa/dd_pixel.h"
#include "units/dd_vesa/dd_vesa.h"

namespace {

// err_Start wants callbacks; this tool has nothing to do on exit or crash, so both are empty.
void exit_proc() {}
void crash_proc(int) {}

int usage() {
  fprintf(stderr, "usage: vidcheck --backend=memory|sdl --mode=0..4 [--triple] [--hold=SECONDS] --shot out.png\n");
  return 2;
}

// The screen as 8-bit RGB rows.
bool screen_rgb(const host_DDScreen& s, std::vector<uint8_t>* rgb) {
  // The size is tested before the casts to size_t, where a negative width would turn into a huge
  // allocation.
  if (!s.pixels || s.width <= 0 || s.height <= 0) return false;
  rgb->resize(size_t(s.width) * size_t(s.height) * 3);
  for (int32_t y = 0; y < s.height; y++) {
    // Source rows are stepped by the pitch, which may be wider than the visible pixels; output
    // rows are packed at width * 3 bytes.
    const uint8_t* row = static_cast<const uint8_t*>(s.pixels) + size_t(y) * size_t(s.pitch);
    uint8_t* out = rgb->data() + size_t(y) * size_t(s.width) * 3;
    for (int32_t x = 0; x < s.width; x++, out += 3) {
      if (s.bits == 16) {
        uint16_t v;
        memcpy(&v, row + 2 * x, 2);
        if (s.format_code == 555) {
          // Five bits move to the top of the byte and the low bits stay zero, so full white reads
          // 248, 248, 248.
          out[0] = uint8_t((v >> 10 & 31) << 3), out[1] = uint8_t((v >> 5 & 31) << 3), out[2] = uint8_t((v & 31) << 3);
        } else {
          // Any 16-bit code other than 555 is read with six green bits: full green is 63 << 2 =
          // 252.
          out[0] = uint8_t((v >> 11 & 31) << 3), out[1] = uint8_t((v >> 5 & 63) << 2), out[2] = uint8_t((v & 31) << 3);
        }
      } else if (s.bits == 32) {
        // The bytes lie blue, green, red in memory; the fourth is ignored.
        out[0] = row[4 * x + 2], out[1] = row[4 * x + 1], out[2] = row[4 * x];
      } else {
        // The vector is already sized by now, so the return value alone tells whether its content
        // counts.
        return false;
      }
    }
  }
  return true;
}

} // namespace

int main(int argc, char** argv) {
  std::string backend = "memory", shot;
  int32_t mode = 3, triple = 0, hold = 0;
  for (int i = 1; i < argc; i++) {
    std::string a = argv[i];
    if (a.rfind("--backend=", 0) == 0) {
      backend = a.substr(10);
    } else if (a.rfind("--mode=", 0) == 0) {
      mode = atoi(a.c_str() + 7);
    } else if (a == "--triple") {
      triple = 1;
    } else if (a.rfind("--hold=", 0) == 0) {
      hold = atoi(a.c_str() + 7);
    } else if (a.rfind("--shot=", 0) == 0) {
      shot = a.substr(7);
    } else if (a == "--shot" && i + 1 < argc) {
      // The two-word form consumes the following argument; a trailing --shot without a value ends
      // in the usage text.
      shot = argv[++i];
    } else {
      return usage();
    }
  }
  if ((backend != "memory" && backend != "sdl") || mode < 0 || mode > 4 || shot.empty()) return usage();

  err_Start(exit_proc, crash_proc, nullptr, 0);
  m_init(1024);
  bool sdl = backend == "sdl";
  host_DDSetBackend(sdl ? HOST_DD_BACKEND_SDL : HOST_DD_BACKEND_MEMORY);
  uint32_t flags = sdl ? 0u : uint32_t(HOST_WINDOW_HEADLESS);
  host_Window* window = host_WindowOpen("vidcheck", 800, 600, flags);
  if (!window) {
    fprintf(stderr, "vidcheck: no window\n");
    return 1;
  }
  int32_t width = 800, height = 600;
  // The resolution goes in as a wish and comes back through the pointers, so everything below uses
  // width and height instead of 800 and 600.
  if (!dd_CheckModes(mode, 16, window, 0) || !dd_PickResolution(&width, &height)) {
    fprintf(stderr, "vidcheck: no display mode at 16 bits\n");
    return 1;
  }
  if (!dd_CreateDD(mode, 16, window, 0) || !dd_SetMode(width, height, 16, mode, window, 0, triple)) {
    fprintf(stderr, "vidcheck: cannot set %dx%dx16 in mode %d: %s\n", int(width), int(height), int(mode), dd_ErrorText());
    return 1;
  }
  dd_Flip(); // the frame dd_SetMode cleared; the next clear counts again
  dd_ClearRect(nullptr, 0, 0, 64);
  uint32_t yellow = dd_PackRGB(255, 255, 0), cyan = dd_PackRGB(0, 255, 255);
  dd_DrawLine(0, 0, width - 1, height - 1, yellow);
  dd_DrawLine(0, height / 2, width, height / 2, cyan);
  char text[128];
  snprintf(text, sizeof text, "vidcheck mode %d %dx%d format %d", int(mode), int(width), int(height),
           int(dd_Format.code));
  dd_DrawDebugText(8, 8, text, 255, 255, 255);
  dd_Flip();

  // Read after the flip, so the shot holds the frame just drawn.
  host_DDScreen screen;
  host_DDGetScreen(&screen);
  std::vector<uint8_t> rgb;
  bool ok = screen_rgb(screen, &rgb) && png_WriteRGB(shot, screen.width, screen.height, rgb.data(), screen.width * 3);
  // A failed shot does not return early: the hold loop and the shutdown still run, and the exit
  // code becomes 1.
  if (!ok) fprintf(stderr, "vidcheck: cannot write %s\n", shot.c_str());

  // Fifty passes of 20 ms make a second, so --hold=3 gives 150 passes. The loop ends early once
  // the window pump reports false, and is skipped for 0.
  for (int32_t t = 0; t < hold * 50 && host_WindowPump(window); t++) {
    dd_Flip();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // Shutdown runs against the order of the start: display, window, memory, and the error layer
  // last.
  dd_Close();
  dd_Reset();
  host_DDReset();
  host_WindowClose(window);
  m_shutdown();
  err_Stop();
  return ok ? 0 : 1;
}
