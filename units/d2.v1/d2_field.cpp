// Input fields: the record table, creation, texts and drawing. Every copy into a field's
// text is bounded by the field and by its 256 bytes.
#include "units/d2.v1/d2_field.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "display/d2_archive.h"
#include "display/shp.h"
#include "display/shp_draw.h"
#include "platform/err.h"
#include "platform/inp.h"
#include "platform/txt.h"
#include "units/d2.v1/d2_font.h"
#include "units/d2.v1/d2_input.h"
#include "units/d2.v1/d2_obj.h"
#include "units/d2.v1/d2_prop.h"
#include "units/d2.v1/d2_win.h"
#include "units/d2.v1/gfx.h"

// Creates the records behind input fields, fills them with text and draws them. Each record in use
// is paired with an object: the record keeps the object's handle, and the object's data and
// kind_value lead back to the record. The open and add calls all end in open_field and return the
// object's handle, not the slot; the add calls also turn window coordinates into screen
// coordinates and attach the object. Drawing is not read-only: it works out widths anew, writes
// them to both record and object, and copies the formatted number into the field's text.
d2_InputIcon d2_InputIcons[D2_MAX_INPUTS];

namespace {

// Counts decimal digits without the sign: 0 gives 1 and 999 gives 3. The value is widened to 64
// bits before it is negated, because the lowest 32-bit number has no positive counterpart in 32
// bits.
int32_t digits_of(int32_t maximum) {
  int32_t n = 1;
  for (int64_t v = maximum < 0 ? -int64_t(maximum) : maximum; v >= 10 && n < 10; v /= 10) n++;
  return n;
}

int32_t font_entry() { return d2_GfxFont >= 0 ? d2_GfxFont : 0; }

// Gives null for an entry outside the archive, for fonts and for kinds from 16 up, so the cast is
// reached just for the remaining kinds. Callers test the result before they draw.
const shp_Bank* bank_of(int32_t entry) {
  if (!d2_FileObjs || entry < 0 || entry >= d2_FileObjCount) return nullptr;
  const d2_FileObj& e = d2_FileObjs[entry];
  if (e.kind >= 16 || e.kind == D2_KIND_FONT) return nullptr;
  return static_cast<const shp_Bank*>(d2_GetGfx(entry));
}

int32_t shape_width(const shp_Bank* b, int32_t n) {
  const shp_Shape* s = shp_GetShape(b, n);
  return s ? shp_ShapeWidth(s) : 0;
}

// Builds the format at run time so that the box has room for the full digit count. With 3 digits
// the format becomes "%03i" and a value of 7 is measured as "007".
void number_width(d2_InputIcon* f) {
  char format[16], text[32];
  snprintf(format, sizeof format, "%%0%ii", int(f->digits));
  snprintf(text, sizeof text, format, f->value);
  f->width = d2_GetTextWidth(text, f->font);
}

// The free slot is looked for first and the object allocated second, and the record is written
// after both have succeeded. A failure at either step therefore leaves no half-made field behind.
// The search starts at 1 because d2_GetInputIcon refuses slot 0.
int32_t open_field(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t flags, int32_t graphic) {
  int32_t slot = 1;
  while (slot < D2_MAX_INPUTS && d2_InputIcons[slot].in_use) slot++;
  if (slot >= D2_MAX_INPUTS) {
    err_Message("d2_OpenInputIcon(): Too many inputs on screen...");
    return -1;
  }
  int32_t h = d2_AllocObj();
  if (h < 0) return -1;
  d2_InputIcon* f = &d2_InputIcons[slot];
  *f = {};
  f->slot = slot;
  f->maximum = 999;
  f->multiplier = 1;
  f->spare2 = 1;
  f->digits = 3;
  f->in_use = 1;
  f->x = x, f->y = y, f->width = width, f->height = height;
  f->flags = uint8_t(flags);
  f->font = font_entry();
  f->graphic = graphic;
  f->object = h;
  // The size of the archive entry replaces the width and height passed in. graphic_sized remembers
  // this for d2_DrawInputIcon, which then draws no number below the graphic.
  if (graphic >= 0 && d2_FileObjs && graphic < d2_FileObjCount) {
    f->width = d2_FileObjs[graphic].width;
    f->height = d2_FileObjs[graphic].height;
    f->graphic_sized = 1;
  }
  if (f->flags & D2_FF_NUMBER) {
    f->digits = uint8_t(digits_of(f->maximum));
    if (graphic < 0) number_width(f);
  }
  // For a text field the maximum is a length in characters, while for a number field it is the
  // largest value. d2_CopyInputText and the keyboard code rely on this difference.
  if (f->flags & D2_FF_TEXT) f->maximum = D2_INPUT_TEXT_LEN;
  if ((flags & D2_FF_MIN25) && graphic >= 0 && f->maximum < 26) f->maximum = 25;
  d2_Obj* o = &d2_Objs[h];
  o->kind = D2_OBJ_INPUT;
  o->id = graphic >= 0 ? graphic : 0;
  o->data = f;
  o->kind_value = slot;
  o->draw_state = 2;
  o->x = int16_t(x), o->y = int16_t(y);
  o->width = int16_t(f->width), o->height = int16_t(f->height);
  o->clip_x0 = 0, o->clip_y0 = 0;
  o->clip_x1 = int16_t(d2_ScreenWidth), o->clip_y1 = int16_t(d2_ScreenHeight);
  o->font = int16_t(font_entry());
  if (flags & (D2_FF_CYCLE | D2_FF_BY_WINDOW)) o->text_by_window = 1;
  if (graphic >= 0) d2_HoldGfx(o, graphic); // released with the object
  return h;
}

// Position y counts within the window's content, so the scroll offset comes off: in a window at
// 100 scrolled by 30, y 50 lands on screen row 120. The object limit is tested before anything is
// opened, so a full window needs no undoing.
int32_t add_field(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t flags, int32_t graphic,
                  int32_t window) {
  d2_Win* w = d2_GetWin(window);
  if (!w) return -1;
  if (w->object_count >= D2_WIN_OBJS) {
    err_Message("Too many objects on window!");
    return -1;
  }
  int32_t h = open_field(w->x + x, w->y + y - w->scroll_y, width, height, flags, graphic);
  if (h < 0) return -1;
  d2_Obj* o = &d2_Objs[h];
  d2_InputIcon* f = static_cast<d2_InputIcon*>(o->data);
  // The window's font replaces the one open_field chose. A number field without a graphic was
  // already measured in the old font and has to be measured again, in the object as well.
  if (w->font) {
    f->font = w->font;
    o->font = w->font;
    if ((f->flags & D2_FF_NUMBER) && graphic < 0) {
      number_width(f);
      o->width = int16_t(f->width);
    }
  }
  // The room between the field's left edge and the window's right margin: a window at 100, 300
  // wide with a margin of 10, leaves 240 to a field at 150.
  f->max_width = std::max(0, w->x + w->width - w->margins[1] - f->x);
  d2_AttachObj(h, window);
  if (graphic >= 0 && y + f->height + 4 > w->content_bottom) w->content_bottom = y + f->height + 4;
  return h;
}

} // namespace

// Clears the records alone. The objects that point at them are not deleted here.
void d2_ResetFields() {
  for (d2_InputIcon& f : d2_InputIcons) f = {};
}

d2_InputIcon* d2_GetInputIcon(int32_t slot) {
  if (slot < 1 || slot >= D2_MAX_INPUTS || !d2_InputIcons[slot].in_use) return nullptr;
  return &d2_InputIcons[slot];
}

int32_t d2_OpenInputIcon(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t flags) {
  return open_field(x, y, width, height, flags, -1);
}

// Any negative graphic becomes -1, since the focus code compares with exactly -1 to recognise a
// field without a graphic. The zero size is replaced by the archive entry's.
int32_t d2_OpenInputIconGfx(int32_t x, int32_t y, int32_t graphic, uint32_t flags) {
  return open_field(x, y, 0, 0, flags, graphic < 0 ? -1 : graphic);
}

int32_t d2_AddInputIcon(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t flags, int32_t window) {
  return add_field(x, y, width, height, flags, -1, window);
}

int32_t d2_AddInputIconGfx(int32_t x, int32_t y, int32_t graphic, uint32_t flags, int32_t window) {
  return add_field(x, y, 0, 0, flags, graphic < 0 ? -1 : graphic, window);
}

// Null counts as an empty text. A text field cuts at its maximum, so with 32 a text of 40
// characters keeps the first 32. Other fields cut at 255, because their maximum is a value and not
// a length. The end mark thus lands at index 255 at most, the last byte of the buffer.
void d2_CopyInputText(d2_InputIcon* f, const char* text) {
  if (!f) return;
  if (!text) text = "";
  int32_t limit = std::clamp(f->maximum, 0, D2_INPUT_MAX_LEN);
  if (!(f->flags & D2_FF_TEXT)) limit = D2_INPUT_MAX_LEN;
  size_t n = strnlen(text, size_t(limit));
  memcpy(f->text, text, n);
  f->text[n] = 0;
}

void d2_SetInputPreset(d2_InputIcon* f, const char* text) {
  d2_CopyInputText(f, text);
  if (f) f->preset = 1;
}

// Shows a text from the text table and notes its number in shown_entry, from which the cycling of
// choice fields goes on. An inline field also has its part of the window's buffer replaced, and
// the width is measured again at the end.
void d2_SetInputText(int32_t slot, int32_t text_id) {
  d2_InputIcon* f = d2_GetInputIcon(slot);
  if (!f || text_id < 0 || text_id >= TXT_MAX_TEXTS) return;
  const char* text = txt_Texts[text_id] ? txt_Texts[text_id] : "";
  d2_CopyInputText(f, text);
  f->shown_entry = text_id;
  if (f->text_place) {
    // The window's buffer gets the new text in place of the old one, within its size.
    d2_Obj* o = d2_GetObj(f->object);
    d2_Win* w = o ? o->owner : nullptr;
    // A place outside the owner's buffer is not touched; the pointer has to lie within this
    // window's text before an offset is taken from it.
    if (w && w->text && f->text_place >= w->text && f->text_place < w->text + D2_WIN_TEXT_SIZE) {
      int32_t start = int32_t(f->text_place - w->text);
      int32_t used = int32_t(strnlen(w->text, D2_WIN_TEXT_SIZE - 1));
      // A place behind a text that has become shorter has nothing to replace.
      int32_t old = start <= used ? std::clamp(f->text_place_len, 0, used - start) : 0;
      int32_t n = int32_t(strlen(f->text));
      // The new text may use the free space plus what the old text gives up: with 10 characters
      // free and an old text of 5, at most 15 are copied.
      n = std::min(n, D2_WIN_TEXT_SIZE - 1 - (used - old));
      if (start <= used && n >= 0) {
        // The tail moves first, with its end mark, because a longer new text would otherwise
        // overwrite it. The two ranges can overlap, hence memmove.
        memmove(w->text + start + n, w->text + start + old, size_t(used - start - old + 1));
        memcpy(w->text + start, f->text, size_t(n));
        f->text_place_len = n;
      }
    }
  }
  f->width = d2_GetTextWidth(f->text, f->font);
  if (d2_Obj* o = d2_GetObj(f->object)) o->width = int16_t(f->width);
}

// Pieces take precedence over weight. The product is formed in 64 bits: value 5 with multiplier 10
// and 3 digits shows "050 Stk.". Weights count in grams, so 1500 shows "1.5 kg" and 2500000 shows
// "2.5 t". A plain number is shown without the multiplier.
void d2_FormatInputNumber(const d2_InputIcon* f, char* out, size_t size) {
  if (!f || !out || size == 0) return;
  int64_t shown = int64_t(f->value) * f->multiplier;
  if (f->flags & D2_FF_PIECES) {
    char format[24];
    snprintf(format, sizeof format, "%%0%i" PRIi64 " Stk.", int(f->digits));
    snprintf(out, size, format, shown);
  } else if (f->flags & D2_FF_WEIGHT) {
    if (shown < 1000)
      snprintf(out, size, "%" PRIi64 " g", shown);
    else if (shown < 1000000)
      snprintf(out, size, "%.1f kg", double(shown) * 0.001);
    else
      snprintf(out, size, "%.1f t", double(shown) * 0.000001);
  } else {
    snprintf(out, size, "%i", f->value);
  }
}

void d2_DrawInputIcon(int32_t slot, gfx_Surface* s) {
  d2_InputIcon* f = d2_GetInputIcon(slot);
  d2_Obj* o = f ? d2_GetObj(f->object) : nullptr;
  if (!f || !o || !s) return;
  int32_t font = d2_FontEntry;
  if (f->font) d2_SetFont(f->font);
  bool under_mouse = d2_HoverObj == o->index;
  if (f->flags & D2_FF_TEXT) {
    if (f->graphic < 0) {
      // The box follows its text from frame to frame. The window limit is applied last and so wins
      // over the minimum width of 48.
      int32_t wd = std::max(d2_GetTextWidth(f->text, f->font), D2_INPUT_MIN_WIDTH);
      if (f->max_width > 0) wd = std::min(wd, f->max_width);
      f->width = wd;
      o->width = int16_t(wd);
    }
    d2_DrawTextLine(f->x, f->y, s, f->text, (o->highlighted || under_mouse) ? uint32_t(D2_TF_BRIGHT) : 0u);
    if (d2_TopHover == o->index && o->hover_text[0]) d2_DrawHoverText(o);
  } else if (f->flags & D2_FF_NUMBER) {
    char text[64];
    d2_FormatInputNumber(f, text, sizeof text);
    const shp_Bank* gb = bank_of(f->graphic);
    if (f->graphic < 0) {
      const shp_Bank* frame = bank_of(d2_GfxButtonPulldown);
      int32_t left = shape_width(frame, 0), right = shape_width(frame, 1), tile = shape_width(frame, 2);
      // Each digit gets 14 pixels between the two end pieces: 3 digits with ends of 5 pixels make
      // 52.
      f->width = f->digits * 14 + left + right;
      o->width = int16_t(f->width);
      if (frame) {
        shp_ShowShapeFromBank(f->x, f->y, s, frame, 0);
        // The test on tile keeps the loop from running forever when the middle shape is missing.
        // The right end is drawn afterwards and covers what the last tile draws too far.
        for (int32_t x = f->x + left; tile > 0 && x < f->x + f->width - right; x += tile)
          shp_ShowShapeFromBank(x, f->y, s, frame, 2);
        shp_ShowShapeFromBank(f->x + f->width - right, f->y, s, frame, 1);
      }
      if (d2_GfxFont >= 0) d2_SetFont(d2_GfxFont);
      d2_DrawText(f->x + left, f->y + 2, f->width - left - right, f->height, s, text, D2_TF_RIGHT);
    } else if (gb) {
      uint8_t n = uint8_t(d2_SubIndex); // bank_of resolved the graphic just now
      if (o->shadow) shp_ShowShapeShadow(f->x + o->shadow_dx, f->y + o->shadow_dy, s, gb, n);
      shp_ShowShapeFromBank(f->x, f->y, s, gb, n);
      if (o->state && o->fill == 0.0f) shp_ShowShapeShadow(f->x, f->y, s, gb, n);
      if (o->fill > 0.0f) {
        shp_Window saved = shp_ClipWindow;
        // The shadow recedes upwards as fill grows: at height 40 and fill 0.25 the edge lies 30
        // rows down, so the lowest 10 rows stay bright. The clip window is shared by all shape
        // drawing and has to be put back afterwards.
        int32_t edge = f->y + int32_t((1.0f - o->fill) * float(f->height));
        if (edge < shp_ClipWindow.y1) shp_ClipWindow.y1 = edge;
        shp_ShowShapeShadow(f->x, f->y, s, gb, n);
        shp_ClipWindow = saved;
        if (!under_mouse) {
          char pc[16];
          snprintf(pc, sizeof pc, "%i%%", int(std::min(o->fill, 1.0f) * 100.0f));
          if (d2_GfxFont >= 0) d2_SetFont(d2_GfxFont + 1);
          d2_DrawText(f->x, f->y + f->height - 15, f->width, f->height, s, pc, D2_TF_CENTRE | D2_TF_BACKDROP);
        }
      }
    }
    if (f->graphic < 0 || f->graphic_sized || f->value == 0 || (f->flags & D2_FF_BY_WINDOW))
      d2_CopyInputText(f, text);
    else
      d2_DrawTextLine(f->x, f->y + f->height, s, text, o->highlighted ? uint32_t(D2_TF_BRIGHT) : 0u);
  }
  if (font >= 0) d2_SetFont(font);
}

// The column hangs on anchor_y, the row number_drag worked out for the field's minimum. With an
// anchor of 300 and a top piece 12 high, the top goes to 188, the body to 200 and the bottom to
// 300. The knob follows the mouse row, not the value.
void d2_DrawInputDrag(d2_InputIcon* f, gfx_Surface* s) {
  d2_Obj* o = f ? d2_GetObj(f->object) : nullptr;
  const shp_Bank* b = bank_of(d2_GfxSliderInput);
  if (!o || !b || !s) return;
  const shp_Shape* top = shp_GetShape(b, 0);
  const shp_Shape* bottom = shp_GetShape(b, 1);
  const shp_Shape* body = shp_GetShape(b, 2);
  const shp_Shape* knob = shp_GetShape(b, 3);
  int32_t col = o->x - 32;
  int32_t top_h = top ? shp_ShapeHeight(top) : 0, body_h = body ? shp_ShapeHeight(body) : 0;
  int32_t bottom_h = bottom ? shp_ShapeHeight(bottom) : 0;
  int32_t top_y = f->anchor_y - 100 - top_h;
  shp_ShowShapeFromBank(col, top_y, s, b, 0);
  shp_ShowShapeFromBank(col, top_y + top_h, s, b, 2);
  shp_ShowShapeFromBank(col, f->anchor_y, s, b, 1);
  d2_AddRedrawRect(o->x - 44, top_y, 64, top_h + body_h + bottom_h + 100);
  if (!knob) return;
  int32_t kw = shp_ShapeWidth(knob), kh = shp_ShapeHeight(knob);
  int32_t cw = top ? shp_ShapeWidth(top) : kw;
  int32_t kx = col + cw / 2 - kw / 2, ky = inp_Frame.y - kh / 2;
  shp_ShowShapeFromBank(kx, ky, s, b, 3);
  char text[16];
  snprintf(text, sizeof text, "%i", f->value);
  int32_t font = d2_FontEntry;
  if (d2_GfxFont >= 0) d2_SetFont(d2_GfxFont + 1);
  d2_DrawText(kx, ky, kw, kh, s, text, D2_TF_CENTRE);
  if (font >= 0) d2_SetFont(font);
}

// Takes the object handle that the open and add calls return, not the slot.
void d2_DeleteInputIcon(int32_t handle) { d2_DeleteObj(handle); }
