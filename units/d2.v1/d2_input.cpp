// Hit testing and click dispatch over the z-order, hot rectangles and the hover state.
#include "units/d2.v1/d2_input.h"

#include <cstdlib>
#include <cstring>

#include "engine3d/d3_hooks.h"
#include "engine3d/d3_frame.h"
#include "platform/inp.h"
#include "platform/sb.h"
#include "platform/tb.h"
#include "units/d2.v1/d2_font.h"
#include "units/d2.v1/d2_form.h"
#include "units/d2.v1/d2_focus.h"
#include "units/d2.v1/d2_obj.h"
#include "units/d2.v1/d2_calls.h"
#include "units/d2.v1/d2_widget.h"
#include "units/d2.v1/d2_win.h"

// Finds what lies under the mouse and turns the frame's mouse state into globals that the screens
// read. d2_HandleInput drives it: d2_HitTest sets the hovered object and window, and the steps for
// help, scrolling, clicks and the text bar then read those globals, so the hit test has to run
// first. Screen objects are tried from the top of the z-order down, and texture forms come in when
// none of them takes the point. g_hover carries the hover state from one frame to the next, and
// the hot rectangles are tested by themselves against the mouse position.
int32_t d2_ClickId = -1;
int32_t d2_ClickForm = -1;
d2_Obj* d2_ClickObj;
int32_t d2_HoverId = -1;
int32_t d2_HoverWin = -1;
int32_t d2_HoverWinItem = -1;
int32_t d2_WheelWin = -1;
int32_t d2_HotRectHover = -1, d2_HotRectClick = -1;
int32_t d2_TopHover = -1;
int32_t d2_HelpId = -1;
char d2_ToolTip[D2_TOOLTIP_SIZE];
d2_HotRectRec d2_HotRect[D2_MAX_HOTRECTS + 1];
int32_t d2_HotRectCount;
int32_t d2_PickX, d2_PickY;
char d2_PickName[64];

namespace {

constexpr int32_t HOVER_MOVE = 5;
constexpr int32_t BAR_WIDTH = 12;
constexpr int32_t BAR_INSET = 10;

d2_SoundProc g_sound;

// State kept between frames for the hover help: the id and right-drag state of the frame before,
// and the mouse position at the last restart.
struct Hover {
  int32_t last_id = -1;
  int32_t x = 0, y = 0;
  int64_t since = 0;
  int32_t right_drag = 0;
};
Hover g_hover;

void play(const char* name) {
  if (g_sound)
    g_sound(name);
  else
    sb_PlaySample(nullptr, name, 1, 63, 127, 0, 0);
}

bool texture_form(const d2_Obj* o) { return o->form && o->form->texture_form; }

bool contains(const d2_Obj* o, int32_t x, int32_t y) {
  // Both edges count: an object at x 100 with width 10 takes 100 to 110.
  return x >= o->x && x <= o->x + o->width && y >= o->y && y <= o->y + o->height;
}

// A window placeholder that takes the point.
bool window_takes(const d2_Obj* o, int32_t x, int32_t y) {
  return o->kind == D2_OBJ_WINDOW && contains(o, x, y) && y >= o->clip_y0 && y <= o->clip_y1 &&
         !texture_form(o) && !o->disabled && !o->hidden;
}

int32_t top_index() {
  int32_t n = 0;
  while (d2_ZOrder && n < D2_MAX_OBJS && d2_ZOrder[n]) n++;
  // The list has no gaps, so the first null ends it. An empty or absent list gives -1, and the
  // loops that count down from it do not run.
  return n - 1;
}

bool clickable(const d2_Obj* o) { return o->button || o->toggle || o->kind == D2_OBJ_INPUT || o->clickable; }

// The area in which an object takes the mouse.
bool in_area(const d2_Obj* o, int32_t x, int32_t y) {
  if (const d2_Win* w = o->owner) {
    int32_t x0 = w->x, y0 = w->y, x1 = w->x + w->width, y1 = w->y + w->height;
    // An owned object is limited by its window's rectangle, cut by the placeholder's clip; its own
    // clip is used just when it has no owner.
    if (const d2_Obj* p = d2_GetObj(w->placeholder)) {
      x0 = x0 > p->clip_x0 ? x0 : p->clip_x0;
      y0 = y0 > p->clip_y0 ? y0 : p->clip_y0;
      x1 = x1 < p->clip_x1 ? x1 : p->clip_x1;
      y1 = y1 < p->clip_y1 ? y1 : p->clip_y1;
    }
    return x >= x0 && x <= x1 && y >= y0 && y <= y1;
  }
  return x >= o->clip_x0 && x <= o->clip_x1 && y >= o->clip_y0 && y <= o->clip_y1;
}

int32_t pick_textures(int32_t x, int32_t y) {
  for (int32_t slot = 0; slot < D2_MAX_FORMS; slot++) {
    d2_Form* f = &d2_Forms[slot];
    if (!f->in_use || !f->texture_form || !f->enabled) continue;
    for (int32_t t = 0; t < 2; t++) {
      if (!f->textures[t][0]) continue;
      d3_ts_Texture* tex = d3_Hook.d3_ts_FindTexture(f->textures[t]);
      float u = 0, v = 0;
      if (!tex || !d3_ScreenToTextureUV(x, y + 5, nullptr, tex, &u, &v)) continue;
      d2_PickX = int32_t(float(tex->size) * u);
      // The second texture is the lower part of the form, 256 further down: a size of 256 and a v
      // of 0.5 give 128 in the first and 384 in the second.
      d2_PickY = int32_t(float(tex->size) * v) + (t == 1 ? 256 : 0);
      memcpy(d2_PickName, f->textures[t], sizeof d2_PickName);
      d2_PickName[sizeof d2_PickName - 1] = 0;
      for (int32_t n = f->window_count - 1; n >= 0; n--) {
        const d2_Win* w = d2_GetWin(f->windows[n]);
        for (int32_t i = 0; w && i < w->object_count; i++) {
          const d2_Obj* o = d2_GetObj(w->objects[i]);
          if (!o || !contains(o, d2_PickX, d2_PickY)) continue;
          if (o->kind == D2_OBJ_WINDOW) {
            // A placeholder ends the search of this window's objects, but the windows earlier in
            // the list are still tried and can replace the hovered window.
            d2_HoverWin = o->kind_value;
            break;
          }
          d2_HoverObj = o->index;
          d2_HoverWin = w->index;
          return d2_ObjClickId(o);
        }
      }
      // The first texture under the mouse decides, even when no object in it takes the point.
      return -1;
    }
  }
  return -1;
}

void hover_help(int32_t id) {
  const inp_State& m = inp_Frame;
  // Help needs the same id as in the last frame, a mouse within 5 of the stored position on both
  // axes and no held left button; otherwise the position is stored anew.
  if (id != g_hover.last_id || abs(m.x - g_hover.x) > HOVER_MOVE || abs(m.y - g_hover.y) > HOVER_MOVE ||
      m.left_held) {
    g_hover.x = m.x, g_hover.y = m.y;
    g_hover.since = tb_Thirds.load();
  } else if (m.right_drag) {
    d2_HelpId = id;
  }
  if (g_hover.right_drag && !m.right_drag && d2_HelpId != -1) {
    d2_HelpId = -1;
    inp_ClearButtonsMask(16); // the release ends the help, it is no click
  }
  g_hover.right_drag = m.right_drag;
  g_hover.last_id = id;
}

void scroll_arrows() {
  const d2_Win* w = d2_GetWin(d2_HoverWin);
  if (!inp_Frame.left_held || !w || w->scroll_arrows[0] < 0 || w->scroll_arrows[1] < 0 || d2_FocusObj >= 0) return;
  int32_t dir = 0;
  if (d2_HoverObj == w->scroll_arrows[0]) dir = 1; // the down arrow
  if (d2_HoverObj == w->scroll_arrows[1]) dir = -1;
  const d2_Obj* arrow = d2_GetObj(d2_HoverObj);
  d2_Win* target = arrow ? d2_GetWin(arrow->scroll_target) : nullptr;
  if (!dir || !target) return;
  // A held arrow comes here every frame, so a new request waits until none is pending or the
  // pending one equals a single scroll_step in size.
  if (target->scroll_req_y != 0 && abs(target->scroll_req_y) != target->scroll_step) return;
  d2_ScrollWin(0, dir * target->scroll_amount, target->index);
}

void wheel() {
  d2_Win* w = d2_GetWin(d2_WheelWin);
  if (!w || w->scroll_amount <= 0 || d2_FocusObj >= 0) return;
  if (inp_Frame.wheel_up && !inp_Frame.wheel_down) d2_ScrollWin(0, -w->scroll_amount, w->index);
  if (inp_Frame.wheel_down && !inp_Frame.wheel_up) d2_ScrollWin(0, w->scroll_amount, w->index);
}

void click() {
  // The id lasts for one frame: it is cleared here before the press is looked at.
  d2_ClickId = -1;
  if (!inp_Frame.left_pressed) {
    d2_ClickObj = nullptr;
    return;
  }
  d2_Obj* o = d2_GetObj(d2_HoverObj);
  if (d2_HoverId != -1 && o && (o->button || o->toggle)) {
    d2_ClickId = d2_HoverId;
    inp_ClickTaken = 1;
    if (!o->form)
      d2_ClickForm = -1;
    else if (o->form->enabled && !o->form->texture_form)
      d2_ClickForm = d2_FormSlot(o->form);
    if (o->toggle) {
      o->state = o->state ? 0 : 1;
      o->highlighted = o->state;
      play("MausclickLinks_s_01");
    } else {
      play(d2_ClickId == D2_ID_CANCEL_BUTTON ? "MausclickRechts_s_01" : "MausclickLinks_s_01");
    }
    int32_t position = -1;
    int32_t group = d2_RadioGroupOf(o->index, &position);
    if (group >= 0) d2_SetRadioSelection(group, position);
  }
  d2_ClickObj = o;
}

void hot_rects() {
  d2_HotRectHover = d2_HotRectClick = -1;
  // The lowest number wins where rectangles overlap, as the loop stops at the first match.
  for (int32_t n = 1; n < D2_HOTRECT_TESTED; n++) {
    const d2_HotRectRec& r = d2_HotRect[n];
    if (!r.in_use) continue;
    if (inp_Frame.x < r.x || inp_Frame.x > r.x + r.width || inp_Frame.y < r.y || inp_Frame.y > r.y + r.height) continue;
    d2_HotRectHover = n;
    if (inp_Frame.left_pressed) d2_HotRectClick = n;
    break;
  }
}

void text_bar() {
  d2_Win* w = d2_GetWin(d2_HoverWin);
  if (!inp_Frame.left_held || !w || !(w->flags & D2_WF_TWO_ICONS)) return;
  int32_t mx = inp_Frame.x, my = inp_Frame.y;
  if (mx < w->x + w->width - BAR_WIDTH || mx > w->x + w->width) return;
  if (my <= w->y + BAR_INSET || my >= w->y + w->height - BAR_INSET) return;
  // A bar of no height or a font without lines leaves the text where it is.
  if (w->height - 24 <= 0 || d2_LineHeight <= 0) return;
  int64_t scroll = int64_t(my - w->y - 12) * w->content_bottom / (w->height - 24) + 4;
  int32_t line = int32_t(scroll / d2_LineHeight);
  int32_t start = d2_WinLineStart(w->index, line);
  // first_line and text_start change together or not at all.
  if (start < 0) return;
  w->first_line = line;
  w->text_start = start;
}

} // namespace

void d2_SetSoundProc(d2_SoundProc proc) { g_sound = proc; }

void d2_ResetDispatch() {
  d2_ClickId = d2_ClickForm = -1;
  d2_ClickObj = nullptr;
  d2_HoverObj = d2_HoverId = d2_HoverWin = d2_HoverWinItem = d2_WheelWin = -1;
  d2_HotRectHover = d2_HotRectClick = d2_TopHover = d2_HelpId = -1;
  memset(d2_ToolTip, 0, sizeof d2_ToolTip);
  memset(d2_HotRect, 0, sizeof d2_HotRect);
  d2_HotRectCount = 0;
  d2_PickX = d2_PickY = 0;
  d2_PickName[0] = 0;
  g_hover = {};
}

int32_t d2_ObjClickId(const d2_Obj* o) {
  if (!o) return -1;
  if (o->kind == D2_OBJ_TEXTBUTTON)
    return (o->display_flags & D2_DF_CANCEL) ? D2_ID_CANCEL_BUTTON : D2_ID_TEXT_BUTTON;
  return o->id;
}

int32_t d2_WindowAt(int32_t x, int32_t y) {
  d2_HoverWin = -1;
  for (int32_t i = top_index(); i >= 0; i--) {
    const d2_Obj* o = d2_ZOrder[i];
    if (o->in_use && window_takes(o, x, y)) {
      d2_HoverWin = o->kind_value;
      break;
    }
  }
  return d2_HoverWin;
}

int32_t d2_HitTest(int32_t x, int32_t y) {
  // This comes first because the clickable object or the texture form found below may replace
  // d2_HoverWin.
  d2_WindowAt(x, y);
  d2_WheelWin = -1;
  d2_TopHover = -1;
  int32_t top = top_index();
  for (int32_t i = top; i >= 0; i--) {
    const d2_Obj* o = d2_ZOrder[i];
    if (!o->in_use || !window_takes(o, x, y)) continue;
    // The wheel may go to a window below the hovered one: it takes the topmost under the mouse
    // that has a scroll amount.
    const d2_Win* w = d2_GetWin(o->kind_value);
    if (w && w->scroll_amount > 0) {
      d2_WheelWin = w->index;
      break;
    }
  }
  for (int32_t i = top; i >= 0; i--) {
    const d2_Obj* o = d2_ZOrder[i];
    if (!o->in_use || texture_form(o) || !contains(o, x, y)) continue;
    if (!in_area(o, x, y) || o->hidden || !clickable(o)) continue;
    // The topmost clickable object is noted even when disabled, while d2_HoverObj goes to the
    // first enabled one.
    if (d2_TopHover < 0) d2_TopHover = o->index;
    if (o->disabled) continue; // shields nothing below it
    d2_HoverObj = o->index;
    if (o->owner) d2_HoverWin = o->owner->index;
    return d2_ObjClickId(o);
  }
  int32_t id = pick_textures(x, y);
  // pick_textures sets d2_HoverObj itself on a hit, so it is cleared here just for a result of -1.
  if (id == -1) d2_HoverObj = -1;
  return id;
}

void d2_HandleInput() {
  d2_HoverId = d2_HitTest(inp_Frame.x, inp_Frame.y);
  d2_HandleFocusInput();
  d2_HoverWinItem = -1;
  if (const d2_Win* w = d2_GetWin(d2_HoverWin))
    for (int32_t i = 0; i < w->object_count; i++)
      if (w->objects[i] == d2_HoverObj) {
        d2_HoverWinItem = i;
        break;
      }
  hover_help(d2_HoverId);
  scroll_arrows();
  wheel();
  click();
  hot_rects();
  text_bar();
}

int32_t d2_AddHotRect(int32_t x, int32_t y, int32_t width, int32_t height, int32_t id) {
  // The first free number, so that a rectangle in use is never overwritten.
  for (int32_t n = 1; n <= D2_MAX_HOTRECTS; n++) {
    d2_HotRectRec& r = d2_HotRect[n];
    if (r.in_use) continue;
    r = {int16_t(x), int16_t(y), int16_t(width), int16_t(height), id, 1};
    d2_HotRectCount++;
    d2_HotRectHover = n;
    return n;
  }
  // 0 says that the table is full; slot 0 is never handed out.
  return 0;
}

void d2_RemoveHotRect(int32_t n) {
  if (n < 1 || n > D2_MAX_HOTRECTS || !d2_HotRect[n].in_use) return;
  d2_HotRect[n] = {};
  d2_HotRectCount--;
}

void d2_ResetInput() {
  d2_ClickId = -1;
  inp_ClearButtons();
  inp_LastKey = 0;
}

void d2_SetToolTip(const char* text) {
  // Clearing first and copying at most one byte less than the size keep the text terminated when
  // it is too long, and null leaves it empty.
  memset(d2_ToolTip, 0, sizeof d2_ToolTip);
  if (text) strncpy(d2_ToolTip, text, D2_TOOLTIP_SIZE - 1);
}
