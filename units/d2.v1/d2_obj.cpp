// Window objects: the table and z-order, reference counts, damage lists and the object pass.
// The tables are allocated by d2_Open and freed by d2_Close (d2_win.cpp).
#include "units/d2.v1/d2_obj.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "display/d2_archive.h"
#include "display/io_hooks.h"
#include "display/shp.h"
#include "display/shp_draw.h"
#include "engine3d/d3_frame.h"
#include "engine3d/d3_types.h"
#include "platform/err.h"
#include "platform/mem.h"
#include "platform/tb.h"
#include "units/d2.v1/d2_draw.h"
#include "units/d2.v1/d2_font.h"
#include "units/d2.v1/d2_calls.h"
#include "units/d2.v1/d2_prop.h"
#include "units/d2.v1/d2_win.h"
#include "units/d2.v1/gfx.h"
#include "units/dd_vesa/dd_vesa.h"

// Keeps the window objects from creation to drawing. d2_OpenObj takes a free slot, puts it on top
// of the z-order and holds a reference on its graphic, and d2_DeleteObj undoes all of that. A
// frame runs through d2_RedrawDd: rectangles recorded earlier are restored from the back store,
// the objects are drawn from bottom to top, and top-level objects other than input fields record
// their rectangles for a later restore. The z-order is a list without gaps that ends at the first
// null, which the loops and moves depend on.
d2_Obj* d2_Objs;
d2_Obj** d2_ZOrder;
// An upper bound of the slots in use: deleting the top slot lowers it by one, even if the slot
// below is free.
int32_t d2_ObjHigh = -1;
d2_Rect* d2_RedrawInfo[D2_REDRAW_LISTS];
int32_t d2_RedrawCount[D2_REDRAW_LISTS];
d2_VirtualRect* d2_RedrawVirtual;
int32_t d2_RedrawVirtualCount;
d2_Box d2_NoRestoreRect;
gfx_Surface* d2_WorkSurface;
gfx_Surface* d2_BackStore;
gfx_Surface* d2_Scratch;
gfx_Surface* d2_SecondSurface;
int32_t d2_ScreenWidth, d2_ScreenHeight;
uint32_t d2_DrawPasses;

namespace {

d2_Obj* g_pending_hover; // hover text drawn above its window's objects

bool in_archive(int32_t entry) { return d2_FileObjs && entry >= 0 && entry < d2_FileObjCount; }

// The entry that holds the count and tick: a sub-entry's bank.
int32_t count_entry(int32_t entry) {
  // A multi or states entry with offset 0 is a sub-entry. It shares the count of its bank, so the
  // bank stays referenced while one of its shapes is in use.
  const d2_FileObj& e = d2_FileObjs[entry];
  if ((e.kind == D2_KIND_MULTI || e.kind == D2_KIND_STATES) && e.offset == 0 && e.bank >= 0 &&
      e.bank < d2_FileObjCount)
    return e.bank;
  return entry;
}

void screen_clip() { shp_SetClipWindow(0, 0, d2_ScreenWidth, d2_ScreenHeight); }

void remove_from_zorder(d2_Obj* o) {
  int32_t i = d2_ZIndex(o);
  if (i < 0) return;
  if (i == D2_MAX_OBJS - 1) {
    d2_ZOrder[i] = nullptr;
    return;
  }
  // The gap is closed at once, since the first null ends the list and would hide the objects above
  // it.
  memmove(&d2_ZOrder[i], &d2_ZOrder[i + 1], sizeof(d2_Obj*) * size_t(D2_MAX_OBJS - 1 - i));
  d2_ZOrder[D2_MAX_OBJS - 1] = nullptr;
}

int32_t top_index() {
  int32_t n = 0;
  while (n < D2_MAX_OBJS && d2_ZOrder[n]) n++;
  return n - 1;
}

// The object's clip cut by every enclosing window's placeholder.
d2_Box effective_clip(const d2_Obj* o) {
  d2_Box b = {o->clip_x0, o->clip_y0, o->clip_x1, o->clip_y1};
  const d2_Win* w = o->owner;
  // The climb goes from window to enclosing window; the depth limit ends it even if the owners
  // form a ring.
  for (int32_t depth = 0; w && depth < D2_MAX_WINS; depth++) {
    const d2_Obj* p = d2_GetObj(w->placeholder);
    if (!p) break;
    b.x0 = std::max<int32_t>(b.x0, p->clip_x0);
    b.y0 = std::max<int32_t>(b.y0, p->clip_y0);
    b.x1 = std::min<int32_t>(b.x1, p->clip_x1);
    b.y1 = std::min<int32_t>(b.y1, p->clip_y1);
    w = p->owner;
  }
  return b;
}

void set_clip(const d2_Box& b) { shp_SetClipWindow(b.x0, b.y0, b.x1, b.y1); }

int32_t style_of(const d2_Obj* o) {
  // Highlighting wins over dimming; the values 2 and 1 are not combined.
  int32_t style = o->highlighted ? 2 : (o->dimmed ? 1 : 0);
  if (o->text_bit8) style |= 8;
  if (o->text_bit16) style |= 16;
  return style;
}

// Kinds 1, 5 and 8.
void draw_graphic(d2_Obj* o, const d2_Box& clip, gfx_Surface* s) {
  const shp_Bank* bank = static_cast<const shp_Bank*>(o->data);
  if (o->overlay >= 0 && in_archive(o->overlay)) {
    // The overlay is drawn first and so lies beneath the graphic. d2_SubIndex belongs to the
    // lookup just made, so no other lookup may come between.
    const shp_Bank* ob = static_cast<const shp_Bank*>(d2_GetGfx(o->overlay));
    shp_ShowShapeFromBank(o->x + o->overlay_dx, o->y + o->overlay_dy, s, ob, uint8_t(d2_SubIndex));
  }
  bool multi = o->kind != D2_OBJ_SINGLE;
  bool under_mouse = d2_HoverObj == o->index;
  // With the highlight flag a single graphic follows the mouse just if D2_DF_MOUSE is set and it
  // is not disabled; the multi kinds follow it regardless of both.
  if (o->display_flags & D2_DF_HIGHLIGHT) {
    if (!multi) {
      if (o->display_flags & D2_DF_MOUSE) o->highlighted = (under_mouse || o->state) && !o->disabled;
    } else {
      o->highlighted = under_mouse || o->state;
    }
  }
  uint8_t n = uint8_t(multi ? o->kind_value : 0);
  int32_t x = o->x, y = o->y;
  // Scales 0, 1 and -1 all mean the shape's own size. The shadow goes down before the shape that
  // covers it, and a grey shape leaves out the plain draw.
  if (o->scale == 0 || o->scale == 1 || o->scale == -1) {
    if (o->shadow) shp_ShowShapeShadow(x + o->shadow_dx, y + o->shadow_dy, s, bank, n);
    if (!o->grey) shp_ShowShapeFromBank(x, y, s, bank, n);
    if (o->highlighted)
      shp_ShowShapeBright(x, y, s, bank, n);
    else if (o->grey)
      shp_ShowShapeGrey(x, y, s, bank, n);
    else if (o->dimmed && (!multi || o->fill == 0.0f))
      shp_ShowShapeShadow(x, y, s, bank, n);
  } else {
    shp_ShowShapeScaled(x, y, s, bank, n, int8_t(o->scale & 0xff), o->highlighted);
  }
  if (multi && o->fill != 0.0f) {
    // The shaded part ends at this edge: y 100, height 40 and fill 0.25 give 100 + 30 = 130, so
    // the bottom quarter stays unshaded. The clip window is global, so it is saved and put back
    // around the cut.
    int32_t edge = y + int32_t((1.0f - o->fill) * float(o->height));
    shp_Window saved = shp_ClipWindow;
    if (edge < shp_ClipWindow.y1) shp_ClipWindow.y1 = edge;
    shp_ShowShapeShadow(x, y, s, bank, n);
    shp_ClipWindow = saved;
    if (!under_mouse) {
      char text[16];
      float f = std::min(o->fill, 1.0f);
      snprintf(text, sizeof text, "%i%%", int(f * 100.0f));
      int32_t font = d2_FontEntry, after = d2_GfxFont >= 0 ? d2_GfxFont + 1 : -1;
      if (after >= 0) d2_SetFont(after);
      d2_DrawText(x, y + o->height - 15, o->bank_width, o->height, s, text, 40);
      if (font >= 0 && after >= 0) d2_SetFont(font);
    }
  }
  if (o->label[0]) {
    int32_t font = d2_FontEntry;
    if (o->font) d2_SetFont(o->font);
    set_clip(clip);
    // Without an offset the label starts 6 to the right of the graphic: x 50 and width 30 give 86.
    // The multi kinds measure the shape shown, the single kind takes the width from the bank's
    // header.
    int32_t gw = 0;
    if (multi) {
      const shp_Shape* shape = shp_GetShape(bank, n);
      gw = shape ? shp_ShapeWidth(shape) : 0;
    } else if (bank) {
      gw = int16_t(shp_Get16(bank, SHP_B_WIDTH));
    }
    int32_t lx = o->label_dx != -1 ? x + o->label_dx : x + gw + 6;
    int32_t ly = o->label_dy != -1 ? y + o->label_dy : y - 1;
    d2_DrawText(lx, ly, o->width, o->height, s, o->label, uint32_t(style_of(o)));
    if (o->font && font >= 0) d2_SetFont(font);
  }
  if (o->hover_text[0] && under_mouse && d2_FocusObj < 0 && !(o->display_flags & D2_DF_NO_HOVER))
    g_pending_hover = o;
}

void draw_text_obj(d2_Obj* o, gfx_Surface* s) {
  if (o->draw_state < 1 || o->text_by_window || !o->text) return;
  if ((o->display_flags & D2_DF_MOUSE) && (o->display_flags & D2_DF_HIGHLIGHT))
    o->highlighted = d2_HoverObj == o->index || o->state;
  if (o->draw_state == 2) o->draw_state = 1;
  int32_t font = d2_FontEntry;
  if (o->font) d2_SetFont(o->font);
  int32_t style = style_of(o);
  if (o->shadow) style |= 4;
  int32_t h = d2_DrawText(o->x, o->y, o->width, o->height, s, o->text, uint32_t(style));
  // The height becomes what d2_DrawText reports, so damage and hit testing use the drawn size.
  o->height = int16_t(h);
  if (o->font && font >= 0) d2_SetFont(font);
}

void top_level_damage(const d2_Obj* o) {
  switch (o->kind) {
  case D2_OBJ_MULTI:
  case D2_OBJ_STATES:
    // The size comes from the last shape drawn, so this has to run after the object's drawing; the
    // extra 8 covers the default shadow offset.
    if (o->shadow)
      d2_AddRedrawRect(o->x, o->y, shp_LastWidth + 8, shp_LastHeight + 8);
    else
      d2_AddRedrawRect(o->x, o->y, o->width, o->height);
    break;
  case D2_OBJ_ANIM:
    d2_AddRedrawRect(o->x, o->y, o->width + (o->shadow ? 8 : 0), o->height + (o->shadow ? 8 : 0));
    break;
  case D2_OBJ_SLIDER:
    // 4 more above and below: y 100 and height 10 give 96 to 114.
    d2_AddRedrawRect(o->x, o->y - 4, o->width, o->height + 8);
    break;
  case D2_OBJ_WINDOW: {
    const d2_Win* w = static_cast<const d2_Win*>(o->data);
    if (w && (w->flags & D2_WF_CORNERS))
      d2_AddRedrawRect(w->x - 2, w->y - 2, w->width + 4, w->height + 4);
    else
      d2_AddRedrawRect(o->x, o->y, o->width, o->height);
    break;
  }
  case D2_OBJ_INPUT:
    break;
  default:
    d2_AddRedrawRect(o->x, o->y, o->width, o->height);
    break;
  }
}

void draw_object(d2_Obj* o, gfx_Surface* s) {
  d2_Box clip = effective_clip(o);
  set_clip(clip);
  // Hover text waits until an object of another owner comes up: it then lies above its own
  // window's objects yet below what is drawn next.
  if (g_pending_hover && g_pending_hover->owner != o->owner) {
    screen_clip();
    d2_DrawHoverText(g_pending_hover);
    g_pending_hover = nullptr;
    set_clip(clip);
  }
  switch (o->kind) {
  case D2_OBJ_SINGLE:
  case D2_OBJ_MULTI:
  case D2_OBJ_STATES:
    draw_graphic(o, clip, s);
    break;
  case D2_OBJ_ANIM:
    shp_DrawAnimSlot(o->kind_value, s);
    break;
  case D2_OBJ_TEXTBUTTON:
    d2_DrawTextButton(o, s);
    break;
  case D2_OBJ_WINDOW:
    if (o->draw_state >= 1) d2_DrawWin(o->kind_value, s);
    break;
  case D2_OBJ_INPUT:
    d2_DrawInput(o, s);
    break;
  case D2_OBJ_SLIDER:
    if (o->owner) gfx_SetClip(o->clip_x0, o->clip_y0, o->owner->width, o->owner->height, s);
    d2_DrawSlider(o, s);
    if (o->owner) gfx_SetClip(0, 0, d2_ScreenWidth, d2_ScreenHeight, s);
    break;
  case D2_OBJ_RAW:
    d2_DrawRawImage(o, s);
    break;
  case D2_OBJ_TEXT:
    draw_text_obj(o, s);
    break;
  default: // pictures and click areas are not drawn here
    break;
  }
  // Owned objects add no rectangle here; the outermost window's placeholder covers its area.
  if (!o->owner) top_level_damage(o);
}

} // namespace

d2_Obj* d2_GetObj(int32_t handle) {
  if (!d2_Objs || handle < 0 || handle >= D2_MAX_OBJS || !d2_Objs[handle].in_use) return nullptr;
  return &d2_Objs[handle];
}

int32_t d2_ZIndex(const d2_Obj* o) {
  if (!d2_ZOrder || !o) return -1;
  for (int32_t i = D2_MAX_OBJS - 1; i >= 0; i--)
    if (d2_ZOrder[i] == o) return i;
  return -1;
}

int32_t d2_AllocObj() {
  if (!d2_Objs || !d2_ZOrder) return -1;
  int32_t slot = -1;
  // The lowest free slot is reused, so a handle kept after deletion can come to name another
  // object.
  for (int32_t i = 0; i < D2_OBJ_LIMIT; i++)
    if (!d2_Objs[i].in_use) {
      slot = i;
      break;
    }
  if (slot < 0) return -1;
  int32_t top = top_index();
  if (top + 1 >= D2_MAX_OBJS) return -1;
  d2_Obj* o = &d2_Objs[slot];
  *o = {};
  o->index = slot;
  d2_ZOrder[top + 1] = o;
  if (d2_ObjHigh < slot) d2_ObjHigh = slot;
  o->in_use = 1;
  // Handles and entries count from 0, so -1 has to mark the unset ones after the slot was cleared.
  o->overlay = -1;
  o->label_dx = o->label_dy = -1;
  o->scroll_target = -1;
  o->ref_entry = -1;
  return slot;
}

int32_t d2_OpenObj(int32_t x, int32_t y, int32_t entry) {
  if (!in_archive(entry)) return -1;
  void* data = nullptr;
  int32_t resolved = entry;
  d2_GetGfxEx(entry, &data, &resolved);
  // Read at once: d2_HoldGfx below looks the graphic up again, which can change d2_SubIndex.
  int32_t sub = d2_SubIndex;
  if (!in_archive(resolved)) return -1;
  const d2_FileObj& e = d2_FileObjs[resolved];
  // The entry's whole kind decides: one outside the graphics' kinds would make a window,
  // a field or a slider of the archive's bytes.
  if (!d2_IsGfxKind(e.kind)) return -1;
  int32_t h = d2_AllocObj();
  if (h < 0) return -1;
  d2_Obj* o = &d2_Objs[h];
  o->id = resolved;
  o->data = data;
  o->kind = uint8_t(e.kind);
  o->draw_state = 2;
  o->x = int16_t(x);
  o->y = int16_t(y);
  o->clip_x0 = int16_t(shp_ClipWindow.x0);
  o->clip_y0 = int16_t(shp_ClipWindow.y0);
  o->clip_x1 = int16_t(shp_ClipWindow.x1);
  o->clip_y1 = int16_t(shp_ClipWindow.y1);
  d2_HoldGfx(o, resolved);
  if (o->kind == D2_OBJ_STATES) o->button = 1;
  o->overlay = -1;
  // Data of kinds from 16 up is not read as a shape bank, and the sizes then start at 0.
  const shp_Bank* bank = e.kind < 16 ? static_cast<const shp_Bank*>(data) : nullptr;
  int32_t bw = bank ? int16_t(shp_Get16(bank, SHP_B_WIDTH)) : 0, bh = bank ? int16_t(shp_Get16(bank, SHP_B_HEIGHT)) : 0;
  switch (o->kind) {
  case D2_OBJ_ANIM:
    o->kind_value = bank ? shp_AddAnimSlot(x, y, bank, 0) : -1;
    o->width = int16_t(bw), o->height = int16_t(bh);
    break;
  case D2_OBJ_MULTI:
  case D2_OBJ_STATES: {
    // The object's size is that of its one shape, and the bank's size is kept apart for the hover
    // text and the percentage.
    o->kind_value = sub;
    const shp_Shape* shape = shp_GetShape(bank, sub);
    o->width = int16_t(shape ? shp_ShapeWidth(shape) : 0);
    o->height = int16_t(shape ? shp_ShapeHeight(shape) : 0);
    o->bank_width = bw, o->bank_height = bh;
    o->label_dx = o->label_dy = -1;
    o->shadow_dx = o->shadow_dy = 8;
    break;
  }
  case D2_OBJ_PICTURE:
    o->width = e.width, o->height = e.height;
    break;
  default:
    o->width = int16_t(bw), o->height = int16_t(bh);
    break;
  }
  return h;
}

void d2_AddRefcount(int32_t entry) {
  if (!in_archive(entry)) return;
  d2_FileObj& e = d2_FileObjs[count_entry(entry)];
  e.refcount++;
  e.last_use = tb_Ticks.load();
}

void d2_HoldGfx(d2_Obj* o, int32_t entry) {
  if (!o) return;
  // An object holds at most one reference, so the old one goes before the new one is taken. The
  // resolved entry is what is counted and stored, so the later release finds the same counter.
  if (o->ref_entry >= 0) d2_SubRefcount(o->ref_entry);
  o->ref_entry = -1;
  if (!in_archive(entry)) return;
  int32_t resolved = entry;
  d2_GetGfxEx(entry, nullptr, &resolved);
  if (!in_archive(resolved)) return;
  d2_AddRefcount(resolved);
  o->ref_entry = resolved;
}

void d2_SubRefcount(int32_t entry) {
  if (!in_archive(entry)) return;
  d2_FileObj& e = d2_FileObjs[count_entry(entry)];
  // A release without a hold is reported and leaves the count alone, so it cannot go below zero
  // here.
  if (e.refcount <= 0) {
    err_Message("d2_SubRefcount: invalid refcount!");
    return;
  }
  e.refcount--;
}

void d2_MoveObj(int32_t x, int32_t y, int32_t handle) {
  d2_Obj* o = d2_GetObj(handle);
  if (!o) return;
  int32_t dx = x - o->x, dy = y - o->y;
  o->x = int16_t(x);
  o->y = int16_t(y);
  o->shadow_dx = o->shadow_dy = 8;
  d2_Win* w = o->kind == D2_OBJ_WINDOW ? static_cast<d2_Win*>(o->data) : nullptr;
  if (w) {
    // The shift is measured from the window's record before its position is overwritten, and is
    // later applied to the objects in it.
    dx = x - w->x, dy = y - w->y;
    w->x = int16_t(x);
    w->y = int16_t(y);
    o->clip_x0 = w->x, o->clip_y0 = w->y;
    o->clip_x1 = int16_t(w->x + w->width), o->clip_y1 = int16_t(w->y + w->height);
  } else {
    o->clip_x0 = 0, o->clip_y0 = 0;
    o->clip_x1 = int16_t(d2_ScreenWidth), o->clip_y1 = int16_t(d2_ScreenHeight);
  }
  if (o->owner) {
    const d2_Win* ow = o->owner;
    o->clip_x0 = int16_t(std::max<int32_t>(o->clip_x0, std::max<int32_t>(ow->x, 0)));
    o->clip_y0 = int16_t(std::max<int32_t>(o->clip_y0, std::max<int32_t>(ow->y, 0)));
    o->clip_x1 = int16_t(std::min<int32_t>(o->clip_x1, std::min<int32_t>(ow->x + ow->width, d2_ScreenWidth)));
    o->clip_y1 = int16_t(std::min<int32_t>(o->clip_y1, std::min<int32_t>(ow->y + ow->height, d2_ScreenHeight)));
  }
  switch (o->kind) {
  case D2_OBJ_ANIM:
    if (o->kind_value >= 0 && o->kind_value < SHP_ANIM_SLOTS) {
      shp_AnimSlots[o->kind_value].x = int16_t(x);
      shp_AnimSlots[o->kind_value].y = int16_t(y);
    }
    break;
  case D2_OBJ_WINDOW:
    if (w) {
      // The window's new position is already stored, so the contained objects cut their clips
      // against it. They shift by the same amount: a window moved from 100 to 130 takes an object
      // at 110 to 140. Sub-windows carry their own objects along through the recursion.
      for (int32_t i = 0; i < w->object_count; i++) {
        d2_Obj* c = d2_GetObj(w->objects[i]);
        if (c) d2_MoveObj(c->x + dx, c->y + dy, c->index);
      }
      o->clip_x0 = int16_t(std::max<int32_t>(o->clip_x0, 0));
      o->clip_y0 = int16_t(std::max<int32_t>(o->clip_y0, 0));
      o->clip_x1 = int16_t(std::min<int32_t>(o->clip_x1, d2_ScreenWidth));
      o->clip_y1 = int16_t(std::min<int32_t>(o->clip_y1, d2_ScreenHeight));
    }
    break;
  case D2_OBJ_INPUT:
    d2_MoveInput(o);
    break;
  default:
    break;
  }
}

void d2_DeleteObj(int32_t handle) {
  d2_Obj* o = d2_GetObj(handle);
  if (!o) return;
  // What belongs to the kind is released first, while kind_value, owner and index still stand; the
  // slot is cleared last.
  switch (o->kind) {
  case D2_OBJ_ANIM:
    if (o->kind_value >= 0 && o->kind_value < SHP_ANIM_SLOTS) shp_FreeAnimSlot(o->kind_value);
    break;
  case D2_OBJ_TEXTBUTTON:
    if (o->owner && o->owner->default_button == handle) o->owner->default_button = -1;
    break;
  case D2_OBJ_WINDOW:
    d2_FreeWin(o->kind_value);
    break;
  case D2_OBJ_INPUT:
    if (d2_FocusObj == handle) d2_FocusObj = -1;
    d2_DeleteInput(o);
    break;
  case D2_OBJ_SLIDER:
    d2_DeleteSlider(o);
    break;
  case D2_OBJ_RAW:
    d2_DeleteRawImage(o);
    break;
  default:
    break;
  }
  if (o->text) {
    m_free_debug(o->text);
    o->text = nullptr;
  }
  if (o->ref_entry >= 0) d2_SubRefcount(o->ref_entry);
  // The owner's list is closed up in order, and icon_objects shrinks too when the removed entry
  // lies among the leading ones it counts.
  if (d2_Win* w = o->owner) {
    for (int32_t i = 0; i < w->object_count; i++)
      if (w->objects[i] == handle) {
        memmove(&w->objects[i], &w->objects[i + 1], sizeof(int32_t) * size_t(w->object_count - 1 - i));
        w->object_count--;
        if (i < w->icon_objects) w->icon_objects--;
        break;
      }
  }
  // The area is recorded before the slot is cleared, because it needs the object's position and
  // form.
  if (d2_IsTextureForm(o->form))
    d2_AddRedrawRectVirtual(o->x, o->y, o->width, o->height, o->form);
  else
    d2_AddRedrawRect(o->x, o->y, o->width, o->height);
  remove_from_zorder(o);
  // The pending hover must not point at a slot that is about to be cleared.
  if (g_pending_hover == o) g_pending_hover = nullptr;
  if (handle == d2_ObjHigh) d2_ObjHigh--;
  *o = {};
  o->index = handle;
}

void d2_ObjToFront(int32_t handle) {
  d2_Obj* o = d2_GetObj(handle);
  int32_t i = d2_ZIndex(o);
  if (i < 0) return;
  int32_t top = top_index();
  // With i 2 and top 5 three entries move down one place and the object takes place 5.
  memmove(&d2_ZOrder[i], &d2_ZOrder[i + 1], sizeof(d2_Obj*) * size_t(top - i));
  d2_ZOrder[top] = o;
}

void d2_WinToFront(int32_t window) {
  d2_Win* w = d2_GetWin(window);
  if (!w) return;
  d2_Obj* p = d2_GetObj(w->placeholder);
  int32_t from = d2_ZIndex(p);
  if (from < 0) return;
  int32_t top = top_index(), to = from;
  // The block to move runs from the placeholder up to the highest object the window owns.
  for (int32_t i = top; i > from; i--)
    if (d2_ZOrder[i]->owner == w) {
      to = i;
      break;
    }
  d2_Obj* cut[D2_MAX_OBJS];
  // With from 2, to 4 and top 7 the block has 3 entries: those at 5 to 7 slide down to 2 to 4, and
  // the block goes to 5 to 7. The copy is needed because the slide overwrites the block.
  int32_t n = to - from + 1;
  memcpy(cut, &d2_ZOrder[from], sizeof(d2_Obj*) * size_t(n));
  memmove(&d2_ZOrder[from], &d2_ZOrder[to + 1], sizeof(d2_Obj*) * size_t(top - to));
  memcpy(&d2_ZOrder[top - n + 1], cut, sizeof(d2_Obj*) * size_t(n));
  // A sub-window comes forward with its own objects, which must stay above it.
  for (int32_t i = 0; i < w->object_count; i++) {
    d2_Obj* c = d2_GetObj(w->objects[i]);
    if (!c) continue;
    // A window found in its own list is moved as a plain object, which keeps the recursion from
    // calling itself on it without end.
    if (c->kind == D2_OBJ_WINDOW && c->kind_value != window)
      d2_WinToFront(c->kind_value);
    else
      d2_ObjToFront(c->index);
  }
}

int32_t d2_RedrawList() {
  int32_t i = dd_RedrawIndex();
  return (i >= 0 && i < D2_REDRAW_LISTS) ? i : 0;
}

namespace {

// The clipping both damage lists share; false when nothing is left.
bool clip_damage(int32_t* px, int32_t* py, int32_t* pw, int32_t* ph) {
  int64_t x = *px, y = *py, w = *pw, h = *ph;
  const shp_Window& c = shp_ClipWindow;
  x = std::min<int64_t>(x, c.x1);
  if (y + h > c.y1) h = c.y1 - y;
  // An odd x moves one to the left and the width becomes an even number that still reaches the old
  // right edge: x 11 with width 5 becomes x 10 with width 6, and both end at 16.
  if (x & 1) {
    x -= 1;
    w = (w + 2) & ~int64_t(1);
  }
  if (x + w > c.x1) w = c.x1 - x;
  y = std::max<int64_t>(y, c.y0);
  x = std::max<int64_t>(x, c.x0);
  // On false the caller's values stay as they were.
  if (w < 1 || h < 1) return false;
  *px = int32_t(x), *py = int32_t(y), *pw = int32_t(w), *ph = int32_t(h);
  return true;
}

} // namespace

void d2_AddRedrawRect(int32_t x, int32_t y, int32_t width, int32_t height) {
  int32_t list = d2_RedrawList();
  d2_Rect* rects = d2_RedrawInfo[list];
  if (!rects || d2_RedrawCount[list] >= D2_MAX_REDRAW) return;
  if (!clip_damage(&x, &y, &width, &height)) return;
  const d2_Box& n = d2_NoRestoreRect;
  // A rectangle wholly inside the no-restore box is left out; one that touches its edge is
  // recorded.
  if (n.x0 < x && x + width < n.x1 && n.y0 < y && y + height < n.y1) return;
  rects[d2_RedrawCount[list]++] = {x, y, width, height};
}

void d2_AddRedrawRectVirtual(int32_t x, int32_t y, int32_t width, int32_t height, d2_Form* form) {
  if (!d2_RedrawVirtual || d2_RedrawVirtualCount >= D2_MAX_REDRAW) return;
  if (!d2_IsTextureForm(form) || !d2_IsTextureFormBound(form)) return;
  clip_damage(&x, &y, &width, &height);
  d2_RedrawVirtual[d2_RedrawVirtualCount++] = {x, y, std::max(width, 1), std::max(height, 1), form};
}

void d2_RestoreRedrawRects() {
  int32_t list = d2_RedrawList();
  const d2_Rect* rects = d2_RedrawInfo[list];
  if (!rects) return;
  // Source and target positions are equal, so the back store has to hold the background in screen
  // layout. The count is reset once the list is used up.
  for (int32_t i = 0; i < d2_RedrawCount[list]; i++)
    gfx_Blit(rects[i].x, rects[i].y, rects[i].width, rects[i].height, d2_BackStore, rects[i].x, rects[i].y,
             d2_WorkSurface);
  d2_RedrawCount[list] = 0;
}

void d2_DrawGfx(int32_t x, int32_t y, int32_t entry, gfx_Surface* surface) {
  if (!in_archive(entry) || !surface) return;
  void* data = nullptr;
  int32_t resolved = entry;
  d2_GetGfxEx(entry, &data, &resolved);
  int32_t sub = d2_SubIndex;
  // A surface that came in locked is left locked for its caller.
  int32_t was_locked = surface->locked;
  gfx_LockSurface(surface);
  if (!surface->pixels) {
    if (!was_locked) gfx_UnlockSurface(surface);
    return;
  }
  const d2_FileObj& e = d2_FileObjs[in_archive(resolved) ? resolved : entry];
  if (data && e.kind < 16 && e.kind != D2_KIND_FONT) {
    // A whole bank draws its shape 0, a sub-entry the shape that the lookup found.
    bool sub_entry = (e.kind == D2_KIND_MULTI || e.kind == D2_KIND_STATES) && e.offset == 0;
    shp_ShowShapeFromBank(x, y, surface, static_cast<const shp_Bank*>(data), uint8_t(sub_entry ? sub : 0));
  }
  if (!was_locked) gfx_UnlockSurface(surface);
  d2_AddRedrawRect(x, y, e.width, e.height);
}

namespace {

// A TGA picture entry: an 18-byte header, then rows (bottom-up unless bit 5 of the descriptor)
// of 16-, 24- or 32-bit pixels. Drawn into a 16-bit surface, cut to it.
void draw_picture(const d2_FileObj& e, gfx_Surface* s) {
  const uint8_t* p = e.data;
  if (!p || e.size < 18 || !s || !s->pixels || (s->bpp != 16 && s->bpp != 15)) return;
  int32_t id_len = p[0], type = p[2], bits = p[16], desc = p[17];
  int32_t w = p[12] | (p[13] << 8), h = p[14] | (p[15] << 8);
  int32_t bytes = bits / 8;
  if (type != 2 || (bytes != 2 && bytes != 3 && bytes != 4)) return;
  // Worked out in 64 bits before pixels are read: 640 by 480 at 2 bytes without an id field needs
  // 18 + 614400 = 614418 bytes, and a shorter entry is not drawn.
  int64_t need = 18 + id_len + int64_t(w) * h * bytes;
  if (need > e.size) return;
  const uint8_t* pixels = p + 18 + id_len;
  // A row at a time: the surface is this unit's, so its row put stands for the pixel put.
  const int32_t cols = std::min(w, s->width);
  if (cols <= 0) return;
  std::vector<uint8_t> line(size_t(cols) * 3);
  for (int32_t row = 0; row < h && row < s->height; row++) {
    // For 480 bottom-up rows, screen row 0 reads stored row 479.
    int32_t src_row = (desc & 0x20) ? row : h - 1 - row;
    const uint8_t* px = pixels + int64_t(src_row) * w * bytes;
    for (int32_t col = 0; col < cols; col++, px += bytes) {
      uint8_t* out = &line[size_t(col) * 3];
      if (bytes == 2) {
        // 16-bit pixels hold 5 bits for each colour, red on top; a full 31 becomes 248.
        uint16_t v = uint16_t(px[0] | (px[1] << 8));
        out[0] = uint8_t((v >> 10 & 31) << 3), out[1] = uint8_t((v >> 5 & 31) << 3), out[2] = uint8_t((v & 31) << 3);
      } else {
        out[0] = px[2], out[1] = px[1], out[2] = px[0];
      }
    }
    gfx_PutRowRGBDd(0, row, cols, line.data(), s);
  }
}

void present() {
  // Callers come here with the work surface locked; it is released before the flip.
  gfx_UnlockSurface(d2_WorkSurface);
  dd_Flip();
}

} // namespace

void d2_ShowPictureDd(int32_t entry) {
  if (!in_archive(entry) || !d2_WorkSurface) return;
  void* data = nullptr;
  int32_t resolved = entry;
  d2_GetGfxEx(entry, &data, &resolved);
  gfx_LockSurface(d2_WorkSurface);
  if (data && in_archive(resolved) && d2_FileObjs[resolved].kind == D2_KIND_PICTURE)
    draw_picture(d2_FileObjs[resolved], d2_WorkSurface);
  // The picture goes to the back store before the fades are drawn and is copied back after the
  // flip, so the fades stay in neither surface.
  gfx_Blit(0, 0, d2_ScreenWidth, d2_ScreenHeight, d2_WorkSurface, 0, 0, d2_BackStore);
  d2_DrawFades(d2_WorkSurface);
  present();
  gfx_Blit(0, 0, d2_ScreenWidth, d2_ScreenHeight, d2_BackStore, 0, 0, d2_WorkSurface);
}

void d2_HidePictureDd(int32_t) {}

void d2_ClearScreenDd() {
  if (!d2_WorkSurface) return;
  gfx_ClearSurface(d2_WorkSurface);
  gfx_LockSurface(d2_WorkSurface);
  d2_DrawFades(d2_WorkSurface);
  present();
  // The fades were drawn into the work surface, so it is cleared again after the flip.
  gfx_ClearSurface(d2_WorkSurface);
  gfx_ClearSurface(d2_BackStore);
}

void d2_RedrawDd() {
  if (!d2_WorkSurface) return;
  // The old rectangles are restored before the objects are drawn, because restoring afterwards
  // would wipe out the new drawing.
  d2_RestoreRedrawRects();
  gfx_LockSurface(d2_WorkSurface);
  if (!d2_WorkSurface->pixels) {
    gfx_UnlockSurface(d2_WorkSurface);
    return;
  }
  d2_DrawAll();
  gfx_UnlockSurface(d2_WorkSurface);
  dd_Flip();
}

void d2_DrawAllDd() {
  if (!d2_ZOrder || !d2_WorkSurface) return;
  gfx_Surface* s = d2_WorkSurface;
  g_pending_hover = nullptr;
  shp_UpdateAnimSlots();
  // Every object that can exist (511) is walked.
  for (int32_t i = 0; i < D2_OBJ_LIMIT && d2_ZOrder[i]; i++) {
    d2_Obj* o = d2_ZOrder[i];
    if (o->in_use && !o->hidden && !d2_IsTextureForm(o->form)) draw_object(o, s);
    // The object's clip must not carry over to what is drawn next.
    screen_clip();
  }
  // The last window drawn has no following object to bring out its hover text.
  if (g_pending_hover) {
    d2_DrawHoverText(g_pending_hover);
    g_pending_hover = nullptr;
  }
  if (d2_FocusObj >= 0 && d2_NumberDragActive()) d2_DrawDragGauge(s);
  screen_clip();
  // The standard font's bank comes with its entry: the entry is what keeps the bank loaded.
  if (d2_GfxFont >= 0) {
    shp_Bank* bank = static_cast<shp_Bank*>(d2_GetGfx(d2_GfxFont));
    if (bank) d2_FontBank = bank, d2_FontEntry = d2_GfxFont;
  }
  d2_LineHeight = 24;
  d2_DrawPasses++;
}

void d2_DrawHoverText(d2_Obj* o) {
  if (!o || !o->hover_text[0] || (o->display_flags & D2_DF_NO_HOVER)) return;
  uint32_t style = o->dimmed ? 9 : 8;
  if (o->text_bit16) style |= 16;
  if (o->shadow) style |= 4;
  if (o->display_flags & D2_DF_HOVER_CENTRE) style |= 0x20;
  int32_t font = d2_FontEntry;
  // 0 means that the object has no hover font of its own; the entry after the standard font is
  // used then, if a standard font is set.
  int32_t hover_font = o->hover_font ? o->hover_font : (d2_GfxFont >= 0 ? d2_GfxFont + 1 : -1);
  if (hover_font >= 0) d2_SetFont(hover_font);
  gfx_Surface* s = d2_WorkSurface;
  if ((o->display_flags & D2_DF_HOVER_BACKDROP) && d2_Transparency && d2_Transparency->size > 0) {
    // The surface is unlocked while the 3D side draws the backdrop and locked again for the text.
    // The texture is placed at the middle of the bank's area and stretched to it: width 128 over
    // size 64 gives a factor of 2.
    gfx_UnlockSurface(s);
    d3_DrawTexture2D(d2_Transparency, o->x + o->bank_width / 2, o->y + o->bank_height / 2, 0.0f,
                     float(o->bank_width) / float(d2_Transparency->size),
                     float(o->bank_height) / float(d2_Transparency->size), 0.5f);
    gfx_LockSurface(s);
  }
  // The text box reaches 48 past the bank's width on both sides: a width of 100 gives a box of
  // 196.
  int32_t bx = o->x - 48, bw = o->bank_width + 96;
  if (o->display_flags & D2_DF_HOVER_BELOW) {
    d2_DrawText(bx, o->y + o->height, bw, o->height, s, o->hover_text, style);
  } else {
    // Above the object the label's offset is used again where set; otherwise the text goes 16
    // above.
    int32_t x = o->label_dx != -1 ? o->x + o->label_dx : o->x;
    int32_t y = o->label_dy != -1 ? o->y + o->label_dy : o->y - 16;
    d2_DrawText(x - 48, y, bw, o->height, s, o->hover_text, style);
  }
  if (hover_font >= 0 && font >= 0) d2_SetFont(font);
}

// Calls pass through io_Hook, so a changed hook also changes what d2_RedrawDd draws, since that
// calls d2_DrawAll.
void d2_DrawAll() { io_Hook.d2_DrawAll(); }
void d2_Redraw() { io_Hook.d2_Redraw(); }
void d2_ShowPicture(int32_t entry) { io_Hook.d2_ShowPicture(entry); }
void d2_HidePicture(int32_t entry) { io_Hook.d2_HidePicture(entry); }
void d2_ClearScreen() { io_Hook.d2_ClearScreen(); }
