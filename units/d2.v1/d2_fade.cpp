// Texture fades over the work surface and paint boxes in window backgrounds.
#include "units/d2.v1/d2_fade.h"

#include <algorithm>
#include <cstdlib>

#include "engine3d/d3_frame.h"
#include "engine3d/d3_types.h"
#include "platform/err.h"
#include "platform/mem.h"
#include "platform/tb.h"
#include "units/d2.v1/d2_obj.h"
#include "units/d2.v1/d2_win.h"
#include "units/d2.v1/gfx.h"

// Runs timed texture fades over a surface, and paints dots and lines into the current window's
// background surface. d2_AddFade takes the first free slot of a shared table; d2_DrawFades
// advances and draws the occupied slots in order, so later slots cover earlier ones. Time comes
// from the tb_Calls counter, not from the number of drawings. A fade with D2_FADE_REMOVE frees
// itself once done, others stay until removed. The painting functions depend on d2_CurrentWin, and
// dots and lines also on d2_PenSize.
d2_FadeInfo* d2_Fades[D2_MAX_FADES];
uint8_t d2_PenSize;

namespace {

constexpr uint32_t MAX_STEP = 3; // a fade advances at most this far per drawing

void free_slot(int32_t i) {
  d2_FadeInfo* f = d2_Fades[i];
  // Emptied before the release, so the table doesn't point at a freed fade. An empty slot is
  // accepted, which lets d2_RemoveFades call this for the whole table.
  d2_Fades[i] = nullptr;
  if (!f) return;
  d3_ReleaseTexture2D(f->texture);
  m_free_debug(f);
}

void damage_right_strip(const d2_FadeInfo* f) {
  const d2_Box& n = d2_NoRestoreRect;
  if (int64_t(f->x) + f->width > n.x1) d2_AddRedrawRect(n.x1, 0, d2_ScreenWidth - n.x1, d2_ScreenHeight);
}

// Draws one fade; false when it was removed.
bool draw_fade(int32_t slot, gfx_Surface* target) {
  d2_FadeInfo* f = d2_Fades[slot];
  uint32_t now = tb_Calls.load();
  // After a stall the fade goes on from where it was: its start moves up, so that the
  // following drawings count on from there too instead of jumping.
  if (now - f->last > MAX_STEP) f->start = now - (f->last - f->start) - MAX_STEP;
  // With start 100, last 110 and now 150, the line above moves start to 137, so e is 13: the 10
  // already elapsed plus 3.
  uint32_t e = now - f->start;
  // A duration of 0 or less counts as complete at once.
  float part = f->duration > 0 ? float(e) / float(f->duration) : 1.0f;
  if (part > 1.0f) part = 1.0f;
  bool out = (f->flags & D2_FADE_OUT) != 0;
  float alpha = out ? 1.0f - part : part;
  if (alpha < 0.0f) alpha = 0.0f;
  if (alpha > 1.0f) alpha = 1.0f;

  // Without a usable texture the fade still runs its time and finishes; only the drawing is
  // skipped.
  if (f->texture && f->texture->size > 0) {
    int32_t was_locked = target->locked;
    if (was_locked) gfx_UnlockSurface(target);
    d3_DrawTexture2D(f->texture, f->x + f->width / 2, f->y + f->height / 2, 0.0f, float(f->width) / float(f->texture->size),
                     float(f->height) / float(f->texture->size), alpha);
    if (was_locked) gfx_LockSurface(target);
  }

  const d2_Box& n = d2_NoRestoreRect;
  int32_t w = d2_ScreenWidth, h = d2_ScreenHeight;
  // D2_FADE_DONE was set by an earlier drawing, so the end state is drawn once when reached and
  // once more just above. The redraw areas are queued before the slot is freed, since they are
  // computed from the fade.
  if ((f->flags & D2_FADE_DONE) && (f->flags & D2_FADE_REMOVE)) {
    if (int64_t(f->x) + f->width > n.x1) d2_AddRedrawRect(n.x1, 0, w - n.x1, h);
    if (f->y < n.y0) d2_AddRedrawRect(n.x1, f->y, w - n.x1, n.y0 - f->y);
    if (int64_t(f->y) + f->height > n.y1) d2_AddRedrawRect(n.x1, n.y1, w - n.x1, f->y + f->height - n.y1);
    free_slot(slot);
    return false;
  }
  // The exact comparison works because part is capped at exactly 1.0f, which makes the final alpha
  // exactly 1 or 0.
  if ((!out && alpha == 1.0f) || (out && alpha == 0.0f)) f->flags |= D2_FADE_DONE;
  damage_right_strip(f);
  f->last = now;
  return true;
}

// The current window's background surface; null (with the message) when it has none.
gfx_Surface* paintbox(const char* no_window, const char* no_surface) {
  d2_Win* w = d2_GetWin(d2_CurrentWin);
  if (!w) {
    if (no_window) err_Message(no_window);
    return nullptr;
  }
  if (!w->background_surface) err_Message(no_surface);
  return w->background_surface;
}

void put(gfx_Surface* s, int32_t x, int32_t y, int32_t r, int32_t g, int32_t b) { gfx_PutPixelRGB(x, y, r, g, b, s); }

} // namespace

void d2_ResetFades() {
  for (d2_FadeInfo*& f : d2_Fades) f = nullptr;
  d2_PenSize = 0;
}

d2_FadeInfo* d2_AddFade(int32_t x, int32_t y, int32_t width, int32_t height, const char* texture, int32_t duration,
                        uint32_t flags) {
  int32_t slot = 0;
  while (slot < D2_MAX_FADES && d2_Fades[slot]) slot++;
  if (slot == D2_MAX_FADES) return nullptr;
  d2_FadeInfo* f = static_cast<d2_FadeInfo*>(m_alloc_debug(sizeof(d2_FadeInfo), "d2:fadeinfo"));
  if (!f) return nullptr;
  *f = {};
  // D2_FADE_DONE isn't taken from the caller: together with D2_FADE_REMOVE it would end the fade
  // at its first drawing. If both directions are given, draw_fade treats the fade as going out.
  f->flags = uint8_t(flags & (D2_FADE_IN | D2_FADE_OUT | D2_FADE_REMOVE));
  if (!(f->flags & D2_FADE_OUT)) f->flags |= D2_FADE_IN; // every fade is one of the two
  f->x = x, f->y = y, f->width = width, f->height = height;
  f->duration = duration;
  f->start = f->last = tb_Calls.load();
  f->texture = texture ? d3_LoadTexture2D(texture, 1) : nullptr;
  // The table owns the fade from here on. With D2_FADE_REMOVE a later drawing frees it, so the
  // returned pointer must not be used past that.
  d2_Fades[slot] = f;
  return f;
}

void d2_RemoveFade(d2_FadeInfo* fade) {
  if (!fade) return;
  for (int32_t i = 0; i < D2_MAX_FADES; i++)
    if (d2_Fades[i] == fade) {
      free_slot(i);
      return;
    }
}

void d2_RemoveFades() {
  for (int32_t i = 0; i < D2_MAX_FADES; i++) free_slot(i);
}

void d2_DrawFades(gfx_Surface* surface) {
  if (!surface) return;
  for (int32_t i = 0; i < D2_MAX_FADES; i++)
    if (d2_Fades[i]) draw_fade(i, surface);
}

void d2_Plot(int32_t x, int32_t y, int32_t r, int32_t g, int32_t b) {
  gfx_Surface* s = paintbox(nullptr, "d2_Plot:Window is not a paintbox!");
  const d2_Win* w = d2_GetWin(d2_CurrentWin);
  if (!s || !w) return;
  // Pen 0 plots one pixel, 1 a plus of 5 pixels, and 2 or more a diamond of 13.
  int32_t p = d2_PenSize > 2 ? 2 : d2_PenSize;
  if (x < p || x > w->width - p || y < p || y > w->height - p) return;
  int32_t was_locked = s->locked;
  gfx_LockSurface(s);
  put(s, x, y, r, g, b);
  if (p >= 1) {
    put(s, x - 1, y, r, g, b), put(s, x + 1, y, r, g, b);
    put(s, x, y - 1, r, g, b), put(s, x, y + 1, r, g, b);
  }
  if (p == 2) {
    put(s, x - 2, y, r, g, b), put(s, x + 2, y, r, g, b);
    put(s, x, y - 2, r, g, b), put(s, x, y + 2, r, g, b);
    put(s, x - 1, y - 1, r, g, b), put(s, x + 1, y - 1, r, g, b);
    put(s, x - 1, y + 1, r, g, b), put(s, x + 1, y + 1, r, g, b);
  }
  if (!was_locked) gfx_UnlockSurface(s);
}

void d2_Line(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t r, int32_t g, int32_t b) {
  if (y0 == y1) {
    // The larger end is left out: x from 2 to 6 plots 2 to 5, and two equal end points plot
    // nothing.
    for (int32_t x = std::min(x0, x1); x < std::max(x0, x1); x++) d2_Plot(x, y0, r, g, b);
    return;
  }
  if (x0 == x1) {
    for (int32_t y = std::min(y0, y1); y < std::max(y0, y1); y++) d2_Plot(x0, y, r, g, b);
    return;
  }
  // Bresenham along the major axis, end point included.
  int64_t dx = std::llabs(int64_t(x1) - x0), dy = std::llabs(int64_t(y1) - y0);
  int32_t sx = x1 > x0 ? 1 : -1, sy = y1 > y0 ? 1 : -1;
  bool steep = dy > dx;
  int64_t major = steep ? dy : dx, minor = steep ? dx : dy;
  // A minor step is taken when err is above 0. For (0,0) to (4,2) err starts at 2 * 2 - 4 = 0, and
  // the points are (0,0), (1,0), (2,1), (3,1) and (4,2).
  int64_t err = 2 * minor - major;
  int32_t x = x0, y = y0;
  d2_Plot(x, y, r, g, b);
  for (int64_t i = 0; i < major; i++) {
    if (err > 0) {
      if (steep)
        x += sx;
      else
        y += sy;
      err -= 2 * major;
    }
    err += 2 * minor;
    if (steep)
      y += sy;
    else
      x += sx;
    d2_Plot(x, y, r, g, b);
  }
}

void d2_ClearPaintbox() {
  if (gfx_Surface* s = paintbox("d2_ClearPaintbox:Invalidate window!", "d2_ClearPaintbox:Window has no paintbox!"))
    gfx_ClearSurface(s);
}

void d2_ClearPaintboxRect(int32_t x, int32_t y, int32_t width, int32_t height) {
  // x and y count from the corner of the background surface, not from the window's place on the
  // screen.
  if (gfx_Surface* s = paintbox("d2_ClearPaintbox:Invalidate window!", "d2_ClearPaintbox:Window has no paintbox!"))
    gfx_ClearRect(x, y, width, height, s);
}
