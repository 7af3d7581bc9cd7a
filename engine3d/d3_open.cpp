// Engine start and end, least bodies until the 3D device and frame: only what gives the 2D
// layer a screen, creating the display and setting its mode, and closing it again.
#include "engine3d/d3.h"

#include "units/dd_vesa/dd_driver.h"
#include "units/dd_vesa/dd_vesa.h"

namespace {

bool g_open = false;

} // namespace

bool d3_Open(const d3_Settings* s, host_Window* window, void*) {
  if (!s) return false;
  if (s->mode != DD_MODE_DRAWDIB && !dd_CreateDD(s->mode, s->bits, window, 0)) return false;
  if (!dd_SetMode(s->screen_width, s->screen_height, s->bits, s->mode, window, s->mode_option, 0)) return false;
  g_open = true;
  return true;
}

void d3_DisposeAllUniverses() {
  if (!g_open) return;
  g_open = false;
  dd_Close();
}

bool d3_IsOpen() { return g_open; }
