// Screenshot, advanced graphics panel, map drag and their hooks.
#include "d3d8/d8_extra.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "d3d8/d8_movie.h"
#include "d3d8/d8_scene.h"
#include "d3d8/d8_vesa.h"
#include "display/io_text.h"
#include "platform/err.h"
#include "platform/inp.h"
#include "platform/path.h"
#include "platform/txt.h"
#include "shell/ingame/sv_aids.h"
#include "shell/ingame/sv_status.h"
#include "shell/master.h"
#include "shell/menus/menu_aids.h"
#include "shell/settings.h"
#include "shell/sound/snd_ambient.h"
#include "shell/sv_ops.h"
#include "units/d2.v1/d2_cursor.h"
#include "units/d2.v1/d2_form.h"
#include "units/d2.v1/d2_input.h"
#include "units/d2.v1/d2_obj.h"
#include "units/d2.v1/d2_widget.h"
#include "units/d2.v1/d2_win.h"

namespace d8 {

// Saves the back buffer as a numbered BMP file, runs the advanced graphics panel, scrolls a map
// window by dragging, and hooks these bodies and the movie calls into sv_Op. The panel sends its
// twelve slider values through d8_GammaParams to dd_SetGamma as a preview while the mouse button
// is held, and stores them in ls_Settings only when confirmed. The map drag lives in g_drag from
// press to release, so ob_DragKarte has to be called during the drag and once more after the
// button is up.
int32_t main_ScreenshotCount = 0;

namespace {

void log_line(const char* text) { err_Log("d8_extra", 0, text, ERR_CH_ERROR); }

// An id out of range or an empty slot gives an empty string, so the result is never null.
const char* text_of(int32_t id) { return id >= 0 && id < TXT_MAX_TEXTS && txt_Texts[id] ? txt_Texts[id] : ""; }

// Bytes are stored low first, as BMP wants them, whatever the byte order of the machine.
void put16(uint8_t* p, uint32_t v) { p[0] = uint8_t(v), p[1] = uint8_t(v >> 8); }
void put32(uint8_t* p, uint32_t v) { put16(p, v), put16(p + 2, v >> 16); }

// Every folder of the path up to its last '/' made when missing.
bool make_parents(const char* path) {
  char dir[PATH_MAX_LEN];
  snprintf(dir, sizeof dir, "%s", path);
  // Starting at the second character skips a leading '/'. For "/a/b/c.bmp" this makes "/a" and
  // then "/a/b"; the last part is left alone as the file name.
  for (char* p = dir + 1; *p; ++p) {
    if (*p != '/') continue;
    *p = 0;
    if (mkdir(dir, 0755) != 0 && errno != EEXIST) return false;
    *p = '/';
  }
  return true;
}

// ---- the panel ----

struct SliderRow {
  float ls_SettingsRecord::*field;
  int32_t lo, hi;
  int32_t caption; // -1: none, no slider flags either
};
// Limits are hundredths of the stored setting, so gamma runs from 0.5 to 6.0. The order is
// binding: set_ramp picks values by index, and the panel pairs its slider objects with these rows
// by position.
constexpr SliderRow kRows[GFX_SLIDERS] = {
    {&ls_SettingsRecord::brightness_r, -50, 50, GFX_TXT_RED},
    {&ls_SettingsRecord::brightness_g, -50, 50, GFX_TXT_GREEN},
    {&ls_SettingsRecord::brightness_b, -50, 50, GFX_TXT_BLUE},
    {&ls_SettingsRecord::contrast_r, 0, 200, GFX_TXT_RED},
    {&ls_SettingsRecord::contrast_g, 0, 200, GFX_TXT_GREEN},
    {&ls_SettingsRecord::contrast_b, 0, 200, GFX_TXT_BLUE},
    {&ls_SettingsRecord::gamma_r, 50, 600, GFX_TXT_RED},
    {&ls_SettingsRecord::gamma_g, 50, 600, GFX_TXT_GREEN},
    {&ls_SettingsRecord::gamma_b, 50, 600, GFX_TXT_BLUE},
    {&ls_SettingsRecord::brightness_a, 0, 100, -1},
    {&ls_SettingsRecord::contrast_a, 0, 150, -1},
    {&ls_SettingsRecord::gamma_a, 0, 150, -1},
};

// Gives null for a handle that is no slider in use, which callers take as a missing slider.
d2_Slider* slider_of(int32_t handle) {
  const d2_Obj* o = d2_GetObj(handle);
  return o && o->kind == D2_OBJ_SLIDER && d2_Sliders[o->index].in_use ? &d2_Sliders[o->index] : nullptr;
}

// The cast cuts toward zero, so half a unit is added away from it first: -0.126 becomes -12.6,
// then -13.1, then -13.
int32_t round_value(float v) { return int32_t(v * 100.0f + (v < 0 ? -0.5f : 0.5f)); }

// The ramp of twelve values in settings units, in the order of kRows.
void set_ramp(const float v[GFX_SLIDERS]) {
  // Values 9, 10 and 11 become the fourth entries, the overall settings that act on all three
  // channels.
  const float b[4] = {v[0], v[1], v[2], v[9]}, c[4] = {v[3], v[4], v[5], v[10]}, g[4] = {v[6], v[7], v[8], v[11]};
  float offset[3], scale[3], exponent[3];
  d8_GammaParams(b, c, g, offset, scale, exponent);
  dd_SetGamma(offset, scale, exponent);
}

void slider_values(const int32_t handles[GFX_SLIDERS], float out[GFX_SLIDERS]) {
  for (int32_t i = 0; i < GFX_SLIDERS; ++i) {
    const d2_Slider* s = slider_of(handles[i]);
    // A missing slider falls back to the stored setting, so the ramp and the later save still get
    // twelve usable values.
    out[i] = float(s ? s->value : round_value(ls_Settings.*kRows[i].field)) * 0.01f;
  }
}

// ---- the map drag ----

struct Drag {
  bool active = false;
  // Mouse limits from before the drag: lowest and highest x, then lowest and highest y. The scroll
  // and mouse fields below hold the values at the press.
  int32_t limits[4] = {};
  int32_t scroll_x = 0, scroll_y = 0;
  int32_t mouse_x = 0, mouse_y = 0;
};
Drag g_drag;

} // namespace

void d8_GammaParams(const float brightness[4], const float contrast[4], const float gamma[4], float offset[3],
                    float scale[3], float exponent[3]) {
  for (int c = 0; c < 3; ++c) {
    // Brightness is scaled around -0.5, so an overall 0.5 is neutral: a channel of 0.1 gives 1.0 *
    // 0.6 - 0.5 = 0.1. An overall 0.2 with a channel of 0 gives 0.7 * 0.5 - 0.5 = -0.15.
    offset[c] = (brightness[3] + 0.5f) * (brightness[c] + 0.5f) - 0.5f;
    scale[c] = contrast[3] * contrast[c];
    exponent[c] = gamma[3] * gamma[c];
  }
}

bool d8_WriteBmp24(const char* path, const uint32_t* pixels, int32_t width, int32_t height) {
  if (!path || !pixels || width <= 0 || height <= 0) return false;
  // BMP rows are padded to a multiple of four bytes: a width of 5 needs 15 bytes and takes 16.
  const uint32_t row = (uint32_t(width) * 3 + 3) & ~3u;
  const uint32_t image = row * uint32_t(height);
  // The 14-byte file header and the 40-byte picture header together. Bytes not set below stay 0,
  // which stands for no compression and no palette.
  uint8_t head[54] = {'B', 'M'};
  put32(head + 2, 54 + image);
  put32(head + 10, 54);
  put32(head + 14, 40);
  put32(head + 18, uint32_t(width));
  // A positive height tells readers that the rows run from bottom to top, which the loop below has
  // to keep to.
  put32(head + 22, uint32_t(height));
  put16(head + 26, 1);
  put16(head + 28, 24);
  put32(head + 34, image);
  put32(head + 38, 2835);
  put32(head + 42, 2835);
  FILE* f = fopen(path, "wb");
  if (!f) return false;
  bool ok = fwrite(head, sizeof head, 1, f) == 1;
  std::vector<uint8_t> line(row, 0);
  for (int32_t y = height - 1; ok && y >= 0; --y) { // bottom row first
    const uint32_t* src = pixels + size_t(y) * size_t(width);
    for (int32_t x = 0; x < width; ++x) {
      // Blue, the low byte of the pixel, comes first and alpha is dropped. The padding at the end
      // of the line keeps its zeros.
      line[size_t(x) * 3] = uint8_t(src[x]);
      line[size_t(x) * 3 + 1] = uint8_t(src[x] >> 8);
      line[size_t(x) * 3 + 2] = uint8_t(src[x] >> 16);
    }
    ok = fwrite(line.data(), row, 1, f) == 1;
  }
  // fclose stands first so that the file is closed even after a failed write, and an error while
  // closing counts as a failure too.
  ok = fclose(f) == 0 && ok;
  return ok;
}

int32_t main_SaveScreenshot() {
  // The old status text is emptied before the pixels are read, and the new message is set only
  // after the file is written, so it cannot appear in its own picture.
  sv_SetStatusLine("");
  MASTER(0, sv_MasterFlags);
  char name[PATH_MAX_LEN], path[PATH_MAX_LEN], line[PATH_MAX_LEN + 64];
  snprintf(name, sizeof name, MAIN_SCREENSHOT_FILE, ls_Start.gfx_path, int(main_ScreenshotCount));
  // Counted before the attempt, so a failed screenshot uses up its number too.
  ++main_ScreenshotCount;
  if (path_Resolve(name, path, sizeof path) < 0 || !make_parents(path)) {
    snprintf(line, sizeof line, "screenshot: cannot make the folder of %s", name);
    log_line(line);
    return 0;
  }
  const uint32_t w = dd_PresentParams.back_buffer_width, h = dd_PresentParams.back_buffer_height;
  std::vector<uint32_t> pixels(size_t(w) * size_t(h));
  if (!dd_Device || !w || !h || !host_D8ReadBackBuffer(dd_Device, pixels.data(), pixels.size()) ||
      !d8_WriteBmp24(path, pixels.data(), int32_t(w), int32_t(h))) {
    snprintf(line, sizeof line, "screenshot: cannot write %s", path);
    log_line(line);
    return 0;
  }
  sv_SetStatusLine(MAIN_SCREENSHOT_TEXT);
  return 1;
}

bool main_AdvancedGfxOptions() {
  const int32_t word = int32_t(uint32_t(sv_MasterFlags) & ~uint32_t(SV_MF_KEYS));
  const int32_t form = menu_LoadForm(GFX_ADVANCED_FORM, "main_AdvancedGfxOptions");
  if (!form) return false;
  d2_CenterForm(form);
  if (menu_SetWin(form, 2)) io_Text("$Z$[%s$]", {io_Id(GFX_TXT_HEADING)});
  d2_SetMouseCursor(0, 0);
  int32_t buttons[2] = {-1, -1};
  if (const d2_Win* w = d2_GetWin(d2_GetFormWin(form, 3)))
    sv_AddButtonRow(w->index, 8, buttons, 2, text_of(GFX_TXT_OK), text_of(GFX_TXT_CANCEL));
  int32_t objects[D2_WIN_OBJS];
  const int32_t count = menu_WinObjects(form, 1, 0, objects, D2_WIN_OBJS);
  int32_t handles[GFX_SLIDERS];
  for (int32_t i = 0; i < GFX_SLIDERS; ++i) {
    handles[i] = i < count ? objects[i] : -1;
    d2_Slider* s = slider_of(handles[i]);
    if (!s) continue;
    const SliderRow& r = kRows[i];
    const int32_t v = round_value(ls_Settings.*r.field);
    s->minimum = r.lo;
    s->maximum = r.hi;
    // A stored gamma of 7.0 becomes 700 and is held at 600, so confirming the panel would store
    // 6.0.
    s->value = v < r.lo ? r.lo : v > r.hi ? r.hi : v;
    if (r.caption >= 0) {
      d2_SetSliderFlags(handles[i], GFX_SLIDER_FLAGS);
      d2_SetSliderCaption(handles[i], text_of(r.caption));
    }
  }

  const sv_ScreenId self = sv_ScreenIdOf(main_AdvancedGfxOptions);
  // Cleared so that an Escape pressed before the panel opened does not cancel it at once.
  inp_LastKey = 0;
  bool confirmed = false, done = false;
  while (MASTER(self, word)) {
    // Once the panel is decided, input is ignored and only MASTER runs until it ends the loop.
    if (done) continue;
    if (inp_Frame.left_held) {
      float v[GFX_SLIDERS];
      slider_values(handles, v);
      set_ramp(v);
    }
    const int32_t clicked = menu_ClickedObj();
    // The test for 0 and up matters because buttons start at -1: no click must not match a button
    // that was never made.
    if (clicked >= 0 && clicked == buttons[0]) {
      confirmed = done = true;
    } else if ((clicked >= 0 && clicked == buttons[1]) || menu_RightClick() || inp_LastKey == MENU_KEY_ESCAPE) {
      done = true;
    }
    if (done) {
      d2_ClickId = -1;
      sv_CloseTopScreens(1);
    }
  }
  inp_LastKey = 0;
  if (confirmed) {
    float v[GFX_SLIDERS];
    slider_values(handles, v);
    for (int32_t i = 0; i < GFX_SLIDERS; ++i) ls_Settings.*kRows[i].field = v[i];
    ls_WriteGameIni();
  }
  sv_Op.ls_ApplyGfxSettings(); // the stored ramp again: a cancelled panel's preview goes
  d2_CloseForm(form);
  return confirmed;
}

// Returns true only when the scroll position changed in this call, so the press itself gives
// false. The position is worked out from the press and not from the last frame, so no error adds
// up.
bool ob_DragKarte(int32_t window, int32_t map_width, int32_t map_height) {
  d2_Win* w = d2_GetWin(window);
  if (!w) return false;
  if (inp_Frame.left_held) {
    if (!g_drag.active) {
      g_drag.active = true;
      g_drag.limits[0] = inp_MinX, g_drag.limits[1] = inp_MaxX, g_drag.limits[2] = inp_MinY, g_drag.limits[3] = inp_MaxY;
      g_drag.scroll_x = w->scroll_x, g_drag.scroll_y = w->scroll_y;
      g_drag.mouse_x = inp_Frame.x, g_drag.mouse_y = inp_Frame.y;
      inp_CursorFree = 0;
      // The mouse may go only as far as keeps the view on the map.
      inp_MinX = g_drag.mouse_x - g_drag.scroll_x;
      // With the mouse at 300 and a scroll of 100 at the press, inp_MinX is 200, where the scroll
      // becomes 100 + (200 - 300) = 0. At inp_MaxX it becomes map_width - KARTE_VIEW_W, the right
      // edge of the map.
      inp_MaxX = map_width + g_drag.mouse_x - g_drag.scroll_x - KARTE_VIEW_W;
      inp_MinY = g_drag.mouse_y - g_drag.scroll_y;
      inp_MaxY = map_height + g_drag.mouse_y - g_drag.scroll_y - KARTE_VIEW_H;
    }
    const int32_t sx = g_drag.scroll_x + (inp_Frame.x - g_drag.mouse_x);
    const int32_t sy = g_drag.scroll_y + (inp_Frame.y - g_drag.mouse_y);
    const bool changed = sx != w->scroll_x || sy != w->scroll_y;
    w->scroll_x = sx;
    w->scroll_y = sy;
    return changed;
  }
  if (g_drag.active) {
    // First call after the release: the saved limits come back, and the cursor returns to where
    // the drag began, however far it moved.
    inp_MinX = g_drag.limits[0], inp_MaxX = g_drag.limits[1], inp_MinY = g_drag.limits[2], inp_MaxY = g_drag.limits[3];
    inp_CursorFree = 1;
    inp_SetCursorPos(g_drag.mouse_x, g_drag.mouse_y);
    g_drag.active = false;
  }
  return false;
}

bool ob_KarteDragging() { return g_drag.active; }

void d8_InstallAdditions() {
  sv_Op.main_PlayIntro = main_PlayIntro;
  sv_Op.main_PlayOutro = main_PlayOutro;
  sv_Op.movie_Exit = movie_Exit;
  // The lambdas drop the results of these two functions.
  sv_Op.main_SaveScreenshot = [] { main_SaveScreenshot(); };
  sv_Op.main_AdvancedGfxOptions = [] { main_AdvancedGfxOptions(); };
  sv_Op.ob_DragKarte = ob_DragKarte;
  // The ramp comes at the end of the shell's settings, which is what the panel applies.
  sv_Op.ls_ApplyGfxRamp = ls_ApplyGammaSettings;
  sv_Op.ls_ApplyGfxSettings = ::ls_ApplyGfxSettings;
  snd_MarketPauseMs = MAIN_MARKET_PAUSE_MS;
}

// Numbering starts at 0 again, and since d8_WriteBmp24 opens its file with "wb", an earlier
// picture of the same name is replaced.
void d8_ResetAdditions() {
  main_ScreenshotCount = 0;
  g_drag = Drag{};
}

} // namespace d8
