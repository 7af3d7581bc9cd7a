// Window drawing: scrolling, scroll arrows and page label, background layers, text and the
// border. Translucent windows on the screen are darkened at every draw, with the "BLACK"
// texture at the window's alpha when it is there, else in software.
#include "units/d2.v1/d2_draw.h"

#include <algorithm>
#include <cstdio>

#include "display/d2_archive.h"
#include "display/shp.h"
#include "display/shp_draw.h"
#include "engine3d/d3_frame.h"
#include "engine3d/d3_types.h"
#include "units/d2.v1/d2_obj.h"
#include "units/d2.v1/d2_calls.h"
#include "units/d2.v1/d2_prop.h"
#include "units/d2.v1/d2_win.h"
#include "units/d2.v1/gfx.h"

// Draws a window in a fixed order: lay out auto-height text, update the scroll arrows and page
// label, advance scrolling by one step, then paint background layers, text and border. Scrolling
// comes before painting so that the tiled background and the moved objects use the same offset.
// While d2_LayoutOnly is set, layout and scrolling still happen but d2_DrawWin paints nothing. The
// clip window is shared state, and d2_DrawWin leaves it at the full screen.
int32_t d2_LayoutOnly;

namespace {

const shp_Bank* bank_of(int32_t entry) {
  if (!d2_FileObjs || entry < 0 || entry >= d2_FileObjCount) return nullptr;
  return static_cast<const shp_Bank*>(d2_GetGfx(entry));
}

void shape(int32_t x, int32_t y, gfx_Surface* s, const shp_Bank* b, int32_t n) {
  shp_ShowShapeFromBank(x, y, s, b, uint8_t(n));
}

// A texture stretched over a rectangle of the work surface, the surface unlocked meanwhile.
bool stretch_texture(d3_ts_Texture* t, int32_t x, int32_t y, int32_t w, int32_t h, float alpha, gfx_Surface* s) {
  // Only the work surface can take a texture; false tells the caller that nothing was drawn, so it
  // can fall back to software.
  if (!t || t->size <= 0 || w <= 0 || h <= 0 || s != d2_WorkSurface) return false;
  int32_t was_locked = s->locked;
  gfx_UnlockSurface(s);
  // The texture is placed by its centre and scaled from its size: a rectangle 128 wide at x = 10
  // with a texture size of 256 gives centre 74 and scale 0.5.
  bool ok = d3_DrawTexture2D(t, x + w / 2, y + h / 2, 0.0f, float(w) / float(t->size), float(h) / float(t->size), alpha);
  if (was_locked) gfx_LockSurface(s);
  return ok;
}

void draw_border(const d2_Win* w, gfx_Surface* s) {
  const shp_Bank* b = bank_of(w->border);
  if (!b) return;
  int32_t x = w->x, y = w->y, wd = w->width, ht = w->height;
  bool eight = (d2_GfxWinBorder >= 0 && w->border == d2_GfxWinBorder) ||
               (d2_GfxWinBorderPerga >= 0 && w->border == d2_GfxWinBorderPerga);
  if (eight) {
    shape(x, y, s, b, 0);
    shape(x + wd - 8, y, s, b, 1);
    shape(x, y + ht - 8, s, b, 2);
    shape(x + wd - 8, y + ht - 8, s, b, 3);
    // Edge tiles are 8 pixels wide and start after the corner: a width of 40 puts them at 8, 16
    // and 24, with the right corner at 32. Below 24 no whole tile fits between the corners.
    if (wd >= 24)
      for (int32_t px = x + 8; px < x + wd - 8; px += 8) {
        shape(px, y, s, b, 5);
        shape(px, y + ht - 8, s, b, 8);
      }
    if (ht >= 24)
      for (int32_t py = y + 8; py < y + ht - 8; py += 8) {
        shape(x, py, s, b, 11);
        shape(x + wd - 8, py, s, b, 13);
      }
    if (w->flags & D2_WF_CORNERS) {
      shape(x - 2, y - 2, s, b, 16);
      shape(x + wd - 6, y - 2, s, b, 16);
      shape(x - 2, y + ht - 6, s, b, 16);
      shape(x + wd - 6, y + ht - 6, s, b, 16);
    }
    return;
  }
  const d2_FileObj& e = d2_FileObjs[w->border];
  int32_t cw = std::max<int32_t>(e.width, 1), ch = std::max<int32_t>(e.height, 1);
  shape(x, y, s, b, 0);
  shape(x + wd - cw, y, s, b, 1);
  shape(x, y + ht - ch, s, b, 2);
  shape(x + wd - cw, y + ht - ch, s, b, 3);
  for (int32_t px = x + cw, k = 0; px < x + wd - cw; k++) {
    // Shapes 4 to 7 repeat along the edge, each advancing by its own width. The minimum of 1 keeps
    // the loop finite if a shape has no width.
    int32_t n = 4 + k % 4, step = std::max(shp_BankShapeWidth(b, n), 1);
    shape(px, y + 10, s, b, n);
    shape(px, y + ht - 11 - shp_BankShapeHeight(b, n), s, b, n);
    px += step;
  }
  int32_t top = y + ch, bottom = y + ht - ch;
  int32_t h8 = shp_BankShapeHeight(b, 8), h9 = shp_BankShapeHeight(b, 9);
  for (int32_t side = 0; side < 2; side++) {
    // The right column mirrors the left: in a window 200 wide at x = 0, a shape 6 wide goes to 10
    // on the left and to 184 on the right.
    auto at_x = [&](int32_t n) { return side == 0 ? x + 10 : x + wd - 10 - shp_BankShapeWidth(b, n); };
    shape(at_x(8), top, s, b, 8);
    shape(at_x(9), bottom - h9, s, b, 9);
    for (int32_t py = top + h8, k = 0; py < bottom - h9; k++) {
      int32_t n = 10 + k % 4;
      shape(at_x(n), py, s, b, n);
      py += std::max(shp_BankShapeHeight(b, n), 1);
    }
  }
}

} // namespace

void d2_DrawWin(int32_t window, gfx_Surface* s) {
  d2_Win* w = d2_GetWin(window);
  if (!w) return;
  int32_t saved = d2_LayoutOnly;
  // Nested auto-height windows are laid out first, so this window's own layout runs after theirs.
  // The flag's old value comes back afterwards, because the caller may itself be in a layout pass.
  d2_LayoutOnly = 1;
  for (int32_t i = 0; i < w->object_count; i++) {
    const d2_Obj* o = d2_GetObj(w->objects[i]);
    if (o && o->kind == D2_OBJ_WINDOW) {
      const d2_Win* sub = d2_GetWin(o->kind_value);
      if (sub && (sub->flags & D2_WF_AUTO_HEIGHT)) d2_DrawWinText(nullptr, o->kind_value);
    }
  }
  if (w->flags & D2_WF_AUTO_HEIGHT) d2_DrawWinText(nullptr, window);
  d2_LayoutOnly = saved;

  // Picks the largest step that divides the scroll amount, so whole steps add up to it exactly: 30
  // gives 6, 20 gives 4. An odd amount matches none and keeps the previous step.
  if (w->scroll_amount != 0)
    for (int32_t step : {8, 6, 4, 2})
      if (w->scroll_amount % step == 0) {
        w->scroll_step = uint8_t(step);
        break;
      }

  if (const d2_Obj* down = d2_GetObj(w->scroll_arrows[0])) {
    if (const d2_Win* t = d2_GetWin(down->scroll_target)) {
      // Pending scrolling counts as done for the down arrow: height 100, scrolled 40 and 20 still
      // requested make 160, so the arrow is enabled while the content ends below 160.
      d2_EnableObj(w->scroll_arrows[0], t->height + t->scroll_y + t->scroll_req_y < t->content_bottom);
      d2_EnableObj(w->scroll_arrows[1], t->scroll_y != 0);
      if (d2_GetObj(w->page_label) && t->scroll_amount != 0) {
        char text[16];
        // Rounds content divided by scroll amount to the nearest whole: with an amount of 100,
        // content of 250 gives 600 / 200 = 3 and content of 240 gives 580 / 200 = 2.
        int32_t pages = (2 * t->content_bottom + t->scroll_amount) / (2 * t->scroll_amount);
        snprintf(text, sizeof text, "%d", int(pages));
        d2_SetObjText(w->page_label, text);
      }
    }
  }
  d2_ScrollWinStep(window);
  if (!d2_LayoutOnly) d2_DrawWinBackground(window, s);
  if (w->flags & D2_WF_TEXT) d2_DrawWinText(d2_LayoutOnly ? nullptr : s, window);
  shp_SetClipWindow(w->x, w->y, w->x + w->width, w->y + w->height);
  if ((w->flags & D2_WF_BORDER) && !d2_LayoutOnly && s) draw_border(w, s);
  if (w->refresh_count) w->refresh_count--;
  shp_SetClipWindow(0, 0, d2_ScreenWidth, d2_ScreenHeight);
}

void d2_DrawWinBackground(int32_t window, gfx_Surface* s) {
  d2_Win* w = d2_GetWin(window);
  if (!w || !s) return;
  const uint32_t f = w->flags;
  int32_t x = w->x, y = w->y, wd = w->width, ht = w->height;
  if (f & D2_WF_CLEAR) gfx_ClearRect(x, y, wd, ht, s);
  // The background is captured only on a count of 2, which nothing in this program sets.
  if (w->surface && w->refresh_count == 2 && !d2_TextureFormMode) {
    gfx_Blit(x, y, wd, ht, s, 0, 0, w->surface);
    w->captured = 1;
  }
  if (w->surface && !(f & D2_WF_TRANSLUCENT) && !(f & D2_WF_CLEAR) && !d2_TextureFormMode)
    gfx_Blit(0, 0, wd, ht, w->surface, x, y, s);
  int32_t ix = x + w->insets[0], iy = y + w->insets[1];
  // The insets run left, top, right, bottom: a width of 200 with 4 left and 6 right leaves 190.
  int32_t iw = wd - w->insets[0] - w->insets[2], ih = ht - w->insets[1] - w->insets[3];
  if ((f & D2_WF_TRANSLUCENT) && iw > 0 && ih > 0) {
    if (!stretch_texture(d2_Transparency, ix, iy, iw, ih, w->alpha, s)) {
      shp_SetClipWindow(0, 0, d2_ScreenWidth, d2_ScreenHeight);
      shp_DarkenRect(ix, iy, iw, ih, s);
    }
  }
  if (w->background_texture) stretch_texture(w->background_texture, ix, iy, iw, ih, w->alpha, s);
  if (f & D2_WF_OUTLINE) gfx_DrawRect(x, y, wd, ht, 255, 255, 255, s);
  if (w->background >= 0) {
    const shp_Bank* b = bank_of(w->background);
    int32_t th = shp_BankShapeHeight(b, 0), tw = shp_BankShapeWidth(b, 0);
    if (b && th > 0 && tw > 0) {
      shp_SetClipWindow(x, y, x + wd, y + ht);
      // Tiling starts at or above the window's top so that no gap shows: scroll 70 with tiles 32
      // high starts 6 above. A negative scroll has a negative remainder, so -70 would start 6
      // below; taking off one more tile starts it 26 above.
      int32_t start = y - w->scroll_y % th;
      if (w->scroll_y < 0) start -= th;
      for (int32_t ty = start; ty < y + ht; ty += th)
        for (int32_t tx = x; tx < x + wd; tx += tw) shp_ShowShapeFromBank(tx, ty, s, b, 0);
      shp_SetClipWindow(0, 0, d2_ScreenWidth, d2_ScreenHeight);
    }
  }
  if (w->background_surface) gfx_Blit(0, 0, wd, ht, w->background_surface, x, y, s);
}

void d2_ScrollWinStep(int32_t window) {
  d2_Win* w = d2_GetWin(window);
  if (!w) return;
  int32_t step = std::max<int32_t>(w->scroll_step, 1);
  if (w->scroll_req_y < 0) {
    // Moves at most one step per call and shrinks the request by the same amount: -20 with step 8
    // goes 8, 8, then 4, unless the top is reached first.
    int32_t d = std::min(step, -w->scroll_req_y);
    w->scroll_y -= d;
    w->scroll_req_y += d;
    if (w->scroll_y <= 0) w->scroll_y = 0, w->scroll_req_y = 0; // the top: nothing more to go
  } else if (w->scroll_req_y > 0) {
    int32_t d = std::min(step, w->scroll_req_y);
    w->scroll_y += d;
    w->scroll_req_y -= d;
    if (w->scroll_y >= w->content_bottom) w->scroll_y = w->content_bottom, w->scroll_req_y = 0;
  }
  if (w->scroll_req_x < 0) {
    int32_t d = std::min(step, -w->scroll_req_x);
    w->scroll_x -= d;
    w->scroll_req_x += d;
  } else if (w->scroll_req_x > 0) {
    int32_t d = std::min(step, w->scroll_req_x);
    w->scroll_x += d;
    w->scroll_req_x -= d;
  }
  // Objects move by the difference from the last applied offset: applied 0 and scroll 8 give dy =
  // -8, so they go up. Recording the new offset at the end keeps the next call from moving them
  // again.
  int32_t dy = w->applied_scroll_y - w->scroll_y, dx = w->applied_scroll_x - w->scroll_x;
  if (!dx && !dy) return;
  // The icons the window was opened with stay; only those that were made.
  for (int32_t i = std::max<int32_t>(w->icon_objects, 0); i < w->object_count; i++) {
    d2_Obj* o = d2_GetObj(w->objects[i]);
    if (!o) continue;
    d2_MoveObj(o->x + dx, o->y + dy, o->index);
    if (o->kind == D2_OBJ_PICTURE) o->draw_state = 2;
  }
  w->applied_scroll_y = w->scroll_y;
  w->applied_scroll_x = w->scroll_x;
}
