// Sliders, text buttons, raw images, radio groups and d2_SetObjGfx. A slider's record and a
// raw image's pixels are kept by object handle, so that whatever an object leaves behind is
// found again and freed.
#include "units/d2.v1/d2_widget.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "display/d2_archive.h"
#include "display/shp.h"
#include "display/shp_draw.h"
#include "platform/err.h"
#include "platform/inp.h"
#include "platform/mem.h"
#include "units/d2.v1/d2_font.h"
#include "units/d2.v1/d2_input.h"
#include "units/d2.v1/d2_obj.h"
#include "units/d2.v1/d2_prop.h"
#include "units/d2.v1/d2_win.h"
#include "units/d2.v1/gfx.h"

// Indexed by object handle; in_use marks a live record, and an object's data pointer leads into
// this array.
d2_Slider d2_Sliders[D2_MAX_OBJS];
// A group whose count is 0 is free.
d2_RadioGroup d2_RadioGroups[D2_MAX_RADIO];

namespace {

constexpr int32_t MAX_RAW_SIDE = 4096;

uint16_t* g_raw[D2_MAX_OBJS];     // a raw image's pixel copy, by handle
struct RawSize {
  int32_t width, height; // of the copy: the object's own size may change
};
RawSize g_raw_size[D2_MAX_OBJS];
uint8_t g_auto_centre[D2_MAX_OBJS];

// What a group remembers between updates: the last mouse position, and a latch that is 1 while the
// mouse was last found on a member.
struct RadioMouse {
  int32_t x = -1, y = -1;
  int32_t latch = 0;
};
RadioMouse g_radio[D2_MAX_RADIO];

// Gives null for anything that is not a plain shape bank, because the result is cast and drawn as
// one; fonts are refused although they have a kind of their own.
const shp_Bank* bank_of(int32_t entry) {
  if (!d2_FileObjs || entry < 0 || entry >= d2_FileObjCount) return nullptr;
  if (d2_FileObjs[entry].kind >= 16 || d2_FileObjs[entry].kind == D2_KIND_FONT) return nullptr;
  return static_cast<const shp_Bank*>(d2_GetGfx(entry));
}

void clip_to_screen(d2_Obj* o) {
  o->clip_x0 = 0, o->clip_y0 = 0;
  o->clip_x1 = int16_t(d2_ScreenWidth), o->clip_y1 = int16_t(d2_ScreenHeight);
}

// The object lookup comes first because it rejects handles outside the table before they index
// d2_Sliders.
d2_Slider* slider_of(int32_t handle) {
  const d2_Obj* o = d2_GetObj(handle);
  if (!o || o->kind != D2_OBJ_SLIDER || !d2_Sliders[handle].in_use) return nullptr;
  return &d2_Sliders[handle];
}

// Clearing the record also drops the track pointer, so a second call for the same handle frees
// nothing.
void free_slider_record(int32_t handle) {
  d2_Slider& s = d2_Sliders[handle];
  if (s.track) gfx_FreeSurface(s.track);
  s = {};
}

void free_raw(int32_t handle) {
  if (g_raw[handle]) m_free_debug(g_raw[handle]);
  g_raw[handle] = nullptr;
  g_raw_size[handle] = {};
}

// Along and across the track: x and y of a horizontal slider, y and x of a vertical one.
struct Axis {
  bool vertical;
  int32_t ox, oy;
  // With origin 10, 20, along 5 and across 3, a horizontal slider gives 15, 23 and a vertical one
  // 13, 25.
  void at(int32_t along, int32_t across, int32_t* x, int32_t* y) const {
    *x = vertical ? ox + across : ox + along;
    *y = vertical ? oy + along : oy + across;
  }
  // Copies part of a track row (along from a, length n) to along position d.
  void blit(gfx_Surface* track, int32_t row, int32_t a, int32_t n, int32_t pa, int32_t d, int32_t c,
            gfx_Surface* s) const {
    // A full slider has an unfilled rest of length 0, which ends here.
    if (n <= 0 || !track) return;
    int32_t x, y;
    at(d, c, &x, &y);
    if (vertical)
      gfx_Blit(row * pa, a, pa, n, track, x, y, s);
    else
      gfx_Blit(a, row * pa, n, pa, track, x, y, s);
  }
};

// Length 100 and range 0 to 40 turn value 10 into 25 pixels. A value just above the minimum still
// shows one pixel, and one past the maximum stops at the full length. The product is taken in 64
// bits so that it cannot overflow.
int32_t fill_of(const d2_Slider& r, int32_t value) {
  int64_t range = int64_t(r.maximum) - r.minimum;
  int64_t part = int64_t(value) - r.minimum;
  if (part <= 0 || r.length <= 0) return 0;
  if (range <= 0) return r.length; // no range: full once above the minimum
  int64_t f = int64_t(r.length) * part / range;
  return int32_t(std::clamp<int64_t>(f, 1, r.length));
}

// Labels are stored as "low|mid|high|"; value 1 skips one bar and prints "mid". A negative value,
// or one past the last label, falls through to the number.
void label_text(const d2_Slider& r, char* out, int32_t size) {
  if (r.labels[0]) {
    const char* p = r.labels;
    for (int32_t n = 0; n < r.value && *p; n++) {
      const char* bar = strchr(p, '|');
      p = bar ? bar + 1 : p + strlen(p);
    }
    const char* bar = strchr(p, '|');
    int32_t len = int32_t(bar ? bar - p : int32_t(strlen(p)));
    if (*p && r.value >= 0) {
      snprintf(out, size_t(size), "%.*s", len, p);
      return;
    }
  }
  // A percentage of the maximum, not of the range: value 30 of maximum 40 prints 75%. A maximum of
  // 0 prints the plain number instead of dividing by it.
  if ((r.flags & D2_SF_PERCENT) && r.maximum != 0)
    snprintf(out, size_t(size), "%i%%", int32_t(int64_t(r.value) * 100 / r.maximum));
  else
    snprintf(out, size_t(size), "%i", r.value);
}

// Changes the current font for everybody, so the caller has to save d2_FontEntry before and
// restore it after.
void set_text_font(const d2_Obj* o) {
  if (o->font)
    d2_SetFont(o->font);
  else if (d2_GfxFont >= 0)
    d2_SetFont(d2_GfxFont + 1);
}

} // namespace

// Goes through all handles, whether or not an object still uses them; slots that hold nothing pass
// through the free functions unharmed.
void d2_ResetWidgets() {
  for (int32_t h = 0; h < D2_MAX_OBJS; h++) {
    free_slider_record(h);
    free_raw(h);
    g_auto_centre[h] = 0;
  }
  for (d2_RadioGroup& g : d2_RadioGroups) g = {};
  for (RadioMouse& m : g_radio) m = {};
}

// Prepares the whole track once on a surface of its own, from which d2_DrawSlider copies the parts
// it needs. The surface is made before the object, so a failure at either step returns -1 and
// leaves nothing behind.
int32_t d2_OpenSlider(int32_t x, int32_t y, int32_t length, int32_t value, int32_t maximum, int32_t graphic,
                      uint32_t flags) {
  const shp_Bank* b = bank_of(graphic);
  bool vertical = flags & D2_SF_VERTICAL;
  length = std::max(length, 0);
  int32_t end = vertical ? shp_BankShapeHeight(b, 0) : shp_BankShapeWidth(b, 0);
  int32_t piece = vertical ? shp_BankShapeHeight(b, 2) : shp_BankShapeWidth(b, 2);
  int32_t pa = 1, across = 0;
  // pa is the breadth of one track row, the largest of the three track shapes; it starts at 1 so
  // that the surface is never without breadth.
  for (int32_t n : {1, 2, 4}) pa = std::max(pa, vertical ? shp_BankShapeWidth(b, n) : shp_BankShapeHeight(b, n));
  // The object itself must also be broad enough for the ends and the knob, so this maximum covers
  // shapes 0 to 5.
  for (int32_t n = 0; n < 6; n++) across = std::max(across, vertical ? shp_BankShapeWidth(b, n) : shp_BankShapeHeight(b, n));
  // A piece of no size draws no track instead of dividing by it.
  int32_t pieces = piece > 0 ? (length + piece - 1) / piece : 0;
  gfx_Surface t = {};
  // Whole pieces are laid, so the run can be longer than the slider: length 100 with pieces of 16
  // needs 7 and gives 112. Drawing copies no more than the length.
  int32_t run = std::max(pieces * piece, 1);
  t.width = vertical ? 3 * pa : run;
  t.height = vertical ? run : 3 * pa;
  gfx_Surface* track = gfx_CreateSurface(&t, GFX_SCREEN_FORMAT | GFX_DIRECTDRAW | GFX_SYSTEM_MEMORY);
  if (!track) {
    err_Message("d2_OpenSlider:Could not create surface...");
    return -1;
  }
  gfx_ClearSurface(track);
  int32_t h = d2_AllocObj();
  if (h < 0) {
    gfx_FreeSurface(track);
    return -1;
  }
  // A record left under this handle by an earlier object gives up its surface before the new one
  // is stored.
  free_slider_record(h);
  if (b) {
    // The clip window is shared by all shape drawing. It is set to the track's size for this work
    // and put back afterwards, or the caller would go on drawing with the wrong clip.
    shp_Window saved = shp_ClipWindow;
    shp_SetClipWindow(0, 0, track->width, track->height);
    gfx_LockSurface(track);
    for (int32_t i = 0; i < pieces; i++) {
      // Row 0 is the filled part (shape 2), row 1 the rest (shape 1) and row 2 the reference mark
      // (shape 4); d2_DrawSlider picks rows by these numbers.
      const int32_t rows[3] = {2, 1, 4};
      for (int32_t r = 0; r < 3; r++) {
        int32_t px = vertical ? r * pa : i * piece, py = vertical ? i * piece : r * pa;
        shp_ShowShapeFromBank(px, py, track, b, uint8_t(rows[r]));
      }
    }
    gfx_UnlockSurface(track);
    shp_ClipWindow = saved;
  }
  d2_Slider& s = d2_Sliders[h];
  s.in_use = 1;
  s.value = value, s.minimum = 0, s.maximum = maximum;
  s.flags = uint16_t(flags);
  s.length = length;
  s.reference = maximum / 2;
  s.graphic = graphic;
  s.track = track;
  s.piece = piece, s.piece_across = pa, s.end = end;
  d2_Obj* o = &d2_Objs[h];
  o->kind = D2_OBJ_SLIDER;
  o->id = graphic;
  // Points to the slider record and not to a bank, so code that reads data must check the kind
  // first.
  o->data = &s;
  o->button = 1;
  o->draw_state = 2;
  o->x = int16_t(x), o->y = int16_t(y);
  // The length covers the track alone; the two ends come on top, so length 100 with ends of 12
  // makes 124.
  o->width = int16_t(vertical ? across : length + 2 * end);
  o->height = int16_t(vertical ? length + 2 * end : across);
  clip_to_screen(o);
  return h;
}

int32_t d2_AddSlider(int32_t x, int32_t y, int32_t length, int32_t value, int32_t maximum, int32_t graphic,
                     uint32_t flags, int32_t window) {
  d2_Win* w = d2_GetWin(window);
  if (!w) return -1;
  if (w->object_count >= D2_WIN_OBJS) {
    err_Message("Too many objects on window!");
    return -1;
  }
  int32_t h = d2_OpenSlider(w->x + x, w->y + y - w->scroll_y, length, value, maximum, graphic, flags);
  if (h >= 0) d2_AttachObj(h, window);
  return h;
}

// Null clears the caption, and one too long for the field is cut.
void d2_SetSliderCaption(int32_t handle, const char* text) {
  d2_Slider* s = slider_of(handle);
  if (s) snprintf(s->caption, sizeof s->caption, "%s", text ? text : "");
}

// Joins the labels with a bar after each, the form that label_text splits, so a label must not
// contain a bar itself. A count of 0 brings the numbers back.
void d2_SetSliderLabels(int32_t handle, int32_t count, ...) {
  d2_Slider* s = slider_of(handle);
  if (!s) return;
  s->labels[0] = 0;
  va_list args;
  va_start(args, count);
  size_t used = 0;
  for (int32_t i = 0; i < count; i++) {
    const char* t = va_arg(args, const char*);
    // snprintf returns the length the label needed, even when it was cut, which is how the next
    // line notices that it did not fit.
    int n = snprintf(s->labels + used, sizeof s->labels - used, "%s|", t ? t : "");
    if (n < 0 || used + size_t(n) >= sizeof s->labels) {
      s->labels[used] = 0; // a label that does not fit is left out whole
      break;
    }
    used += size_t(n);
  }
  va_end(args);
}

// Replaces all the flags at once. The track and the object's size are not rebuilt, so
// D2_SF_VERTICAL must stay as it was when the slider was opened.
void d2_SetSliderFlags(int32_t handle, uint32_t flags) {
  if (d2_Slider* s = slider_of(handle)) s->flags = uint16_t(flags);
}

int32_t d2_SliderFill(int32_t handle) {
  const d2_Slider* s = slider_of(handle);
  return s ? fill_of(*s, s->value) : 0;
}

// The buffer is emptied first, so a handle that is no slider gives an empty text.
void d2_SliderText(int32_t handle, char* out, int32_t size) {
  if (!out || size <= 0) return;
  out[0] = 0;
  if (const d2_Slider* s = slider_of(handle)) label_text(*s, out, size);
}

// Draws from back to front: track, ends, knob with its label, limits, caption. The order matters
// because the knob overlaps the track and, near the limits, the ends.
void d2_DrawSlider(int32_t handle, gfx_Surface* target) {
  d2_Slider* s = slider_of(handle);
  d2_Obj* o = d2_GetObj(handle);
  const shp_Bank* b = s ? bank_of(s->graphic) : nullptr;
  if (!s || !o || !target) return;
  Axis ax{(s->flags & D2_SF_VERTICAL) != 0, o->x, o->y};
  int32_t across = ax.vertical ? o->width : o->height;
  // c centres the track across the object, which may be broader; t0 is where the track begins,
  // after the first end.
  int32_t pa = s->piece_across, c = (across - pa) / 2, t0 = s->end;
  int32_t filled = fill_of(*s, s->value), ref = fill_of(*s, s->reference);
  // The rest is copied from the same offset it is drawn at, so its pattern stays in place while
  // the fill grows.
  if (!(s->flags & D2_SF_GAUGE)) ax.blit(s->track, 1, filled, s->length - filled, pa, t0 + filled, c, target);
  if (s->flags & D2_SF_COLOUR) {
    // t runs from 0 to 2 over the length, from red through yellow at the middle to green. A fill
    // of 25 out of 100 gives t 0.5, red 208 and green 110; a full one gives red 26 and green 85.
    float t = s->length > 0 ? float(filled) / float(s->length) * 2.0f : 0.0f;
    int32_t r = t < 1.0f ? int32_t(196.0f + 24.0f * t) : int32_t(220.0f - 194.0f * (t - 1.0f));
    int32_t g = t < 1.0f ? int32_t(220.0f * t) : int32_t(220.0f - 135.0f * (t - 1.0f));
    for (int32_t a = 0; a < filled; a++)
      for (int32_t k = 0; k < pa; k++) {
        int32_t x, y;
        ax.at(t0 + a, c + k, &x, &y);
        gfx_PutPixelRGB(x, y, r, g, 0, target);
      }
    // Shape 1 is laid over the colour along the whole length. A piece of size 0 must not enter the
    // loop, since its position would never reach the end.
    for (int32_t i = 0; s->piece > 0 && i * s->piece < s->length; i++) {
      int32_t x, y;
      ax.at(t0 + i * s->piece, c, &x, &y);
      shp_ShowShapeFromBank(x, y, target, b, 1);
    }
  } else {
    // The reference goes first and the fill over it, so the mark shows where it reaches beyond the
    // value.
    if (s->flags & D2_SF_REFERENCE) ax.blit(s->track, 2, 0, ref, pa, t0, c, target);
    ax.blit(s->track, (s->flags & D2_SF_GAUGE) ? 1 : 0, 0, filled, pa, t0, c, target);
  }
  if (!(s->flags & D2_SF_NO_ENDS)) {
    // A bank without shape 5 uses shape 0 at both ends.
    uint8_t second = shp_GetShape(b, 5) ? 5 : 0;
    int32_t ends[2] = {0, t0 + s->length};
    for (int32_t i = 0; i < 2; i++) {
      int32_t x, y;
      ax.at(ends[i], 0, &x, &y);
      int32_t ew = ax.vertical ? across : t0, eh = ax.vertical ? t0 : across;
      // The slider must be the hovered object as well, so that an end covered by another object
      // does not light up.
      bool over = d2_HoverObj == handle && inp_Frame.x >= x && inp_Frame.x < x + ew && inp_Frame.y >= y &&
                  inp_Frame.y < y + eh;
      s->hover[i] = over ? 1 : 0;
      uint8_t n = i == 0 ? 0 : second;
      // Shapes 6 and 7 are the lit first and second end; a bank without them keeps the normal
      // shape.
      if (over && shp_GetShape(b, 6 + i)) n = uint8_t(6 + i);
      if (o->shadow) shp_ShowShapeShadow(x + o->shadow_dx, y + o->shadow_dy, target, b, n);
      shp_ShowShapeFromBank(x, y, target, b, n);
    }
  }
  // Saved here and restored at the end, because the slider's texts may need a font of their own.
  int32_t font = d2_FontEntry;
  set_text_font(o);
  int32_t kx = 0, ky = 0, kw = shp_BankShapeWidth(b, 3), kh = shp_BankShapeHeight(b, 3);
  // The knob is centred on the end of the fill: with t0 12, a fill of 25 and a knob 20 wide, it
  // starts 27 pixels into a horizontal slider.
  ax.at(t0 + filled, across / 2, &kx, &ky);
  kx -= kw / 2, ky -= kh / 2;
  if (!(s->flags & (D2_SF_GAUGE | D2_SF_NO_KNOB))) {
    shp_ShowShapeFromBank(kx, ky, target, b, 3);
    char text[D2_SLIDER_LABELS];
    label_text(*s, text, sizeof text);
    d2_DrawText(kx, ky + (kh - d2_LineHeight) / 2, kw, kh, target, text, D2_TF_CENTRE);
    // The label can be larger than the knob, so the damage takes the larger side of the two, or
    // parts of the text would stay on the screen when the knob moves.
    d2_AddRedrawRect(kx, ky, std::max(kw, d2_TextMeasure.width), std::max(kh, d2_TextMeasure.height));
  }
  if (s->flags & D2_SF_LIMITS) {
    char lo[16], hi[16];
    snprintf(lo, sizeof lo, "%i", s->minimum);
    snprintf(hi, sizeof hi, "%i", s->maximum);
    d2_DrawTextLine(o->x - d2_GetTextWidth(lo, d2_FontEntry) - 4, o->y, target, lo, 0);
    d2_DrawTextLine(o->x + o->width + 4, o->y, target, hi, 0);
    // The value above the knob appears only in the draw after a change, since the mark is cleared
    // at the end of this function. The box is 20 pixels wider on each side to give long numbers
    // room.
    if (s->changed) {
      char v[16];
      snprintf(v, sizeof v, "%i", s->value);
      d2_DrawText(kx - 20, ky - d2_LineHeight, kw + 40, d2_LineHeight, target, v, D2_TF_CENTRE);
    }
  }
  if (s->caption[0]) {
    // A caption left of the slider ends left of the knob too, which at the minimum reaches
    // past the slider's start when it is wider than the end piece.
    const int32_t left = ax.vertical ? o->x : std::min<int32_t>(o->x, o->x + t0 - kw / 2);
    // The box is 200 wide and ends 4 pixels before left; for left 300 it spans 96 to 296 and the
    // text is set against its right edge.
    if (s->flags & D2_SF_CAPTION_LEFT)
      d2_DrawText(left - 204, o->y, 200, o->height, target, s->caption, D2_TF_RIGHT);
    else
      d2_DrawTextLine(o->x, o->y - d2_LineHeight - 2, target, s->caption, 0);
  }
  if (font >= 0) d2_SetFont(font);
  s->changed = 0;
}

// Checks only the range, not the object, so it also works when the object's slot is no longer a
// live slider.
void d2_FreeSlider(int32_t handle) {
  if (handle >= 0 && handle < D2_MAX_OBJS) free_slider_record(handle);
}

// Unlike a slider, a text button needs its bank: without one nothing is opened and -1 is returned.
int32_t d2_OpenTextButton(int32_t x, int32_t y, int32_t graphic, const char* label) {
  const shp_Bank* b = bank_of(graphic);
  if (!b) return -1;
  int32_t h = d2_AllocObj();
  if (h < 0) return -1;
  d2_Obj* o = &d2_Objs[h];
  o->kind = D2_OBJ_TEXTBUTTON;
  o->button = 1;
  o->display_flags = D2_DF_HIGHLIGHT | D2_DF_MOUSE;
  o->x = int16_t(x), o->y = int16_t(y);
  o->height = d2_FileObjs[graphic].height;
  // An archive entry without a height falls back on the height of the left cap.
  if (o->height == 0) o->height = int16_t(shp_BankShapeHeight(b, 0));
  o->id = graphic;
  o->font = int16_t(d2_GfxFont >= 0 ? d2_GfxFont : 0);
  o->data = const_cast<shp_Bank*>(b);
  o->draw_state = 2;
  clip_to_screen(o);
  // Slots are used again, so the flag of an earlier object must not carry over to this one.
  g_auto_centre[h] = 0;
  d2_SetButtonText(h, label);
  // The reference keeps the bank loaded for as long as the button draws from it.
  d2_HoldGfx(o, graphic);
  return h;
}

// Places and attaches the button by the same rules as d2_AddSlider, with the check for room ahead
// of the opening.
int32_t d2_AddTextButton(int32_t x, int32_t y, int32_t graphic, const char* label, int32_t window) {
  d2_Win* w = d2_GetWin(window);
  if (!w) return -1;
  if (w->object_count >= D2_WIN_OBJS) {
    err_Message("Too many objects on window!");
    return -1;
  }
  int32_t h = d2_OpenTextButton(w->x + x, w->y + y - w->scroll_y, graphic, label);
  if (h >= 0) d2_AttachObj(h, window);
  return h;
}

void d2_DrawTextButton(int32_t handle, gfx_Surface* s) {
  d2_Obj* o = d2_GetObj(handle);
  if (!o || o->kind != D2_OBJ_TEXTBUTTON || !s) return;
  const shp_Bank* b = static_cast<const shp_Bank*>(o->data);
  bool lit;
  // With the mouse flag, hovering lights the button as well as its state; without it, as for
  // members of a radio group, the state alone does. A disabled button is never lit here.
  if (o->display_flags & D2_DF_MOUSE)
    lit = (d2_HoverObj == handle || o->state) && !o->disabled;
  else
    lit = o->state && !o->disabled;
  // Without the highlight flag the field keeps what others set, for example d2_SetObjValue.
  if (o->display_flags & D2_DF_HIGHLIGHT) o->highlighted = lit ? 1 : 0;
  // Shapes 0, 1 and 2 are the left cap, right cap and middle; 3, 4 and 5 are the same parts lit.
  uint8_t base = o->highlighted ? 3 : 0;
  int32_t lw = shp_BankShapeWidth(b, base), rw = shp_BankShapeWidth(b, base + 1), tw = shp_BankShapeWidth(b, base + 2);
  shp_ShowShapeFromBank(o->x, o->y, s, b, base);
  shp_Window saved = shp_ClipWindow;
  // Middle tiles rarely fit exactly, so the clip is narrowed to the space between the caps. At x
  // 100, width 200, caps of 10 and tiles of 32, the last tile starts at 270 and is cut at 290.
  shp_ClipWindow.x0 = std::max(shp_ClipWindow.x0, o->x + lw);
  shp_ClipWindow.x1 = std::min(shp_ClipWindow.x1, o->x + o->width - rw);
  for (int32_t x = o->x + lw; tw > 0 && x < o->x + o->width - rw; x += tw) shp_ShowShapeFromBank(x, o->y, s, b, base + 2);
  shp_ClipWindow = saved;
  shp_ShowShapeFromBank(o->x + o->width - rw, o->y, s, b, base + 1);
  int32_t font = d2_FontEntry;
  if (o->font) d2_SetFont(o->font);
  uint32_t flags = D2_TF_CENTRE | (o->highlighted ? uint32_t(D2_TF_BRIGHT) : 0u) | ((o->grey || o->disabled) ? uint32_t(D2_TF_SHADE) : 0u);
  // The label is centred on the height of the cap, which may differ from the object's height.
  int32_t cap = shp_BankShapeHeight(b, base);
  d2_DrawText(o->x, o->y + (cap - d2_LineHeight) / 2, o->width, o->height, s, o->label, flags);
  if (font >= 0) d2_SetFont(font);
}

// Only records the wish; the object moves at the next d2_CenterObj, which d2_SetObjWidth also
// calls.
void d2_SetAutoCentre(int32_t handle, int32_t flag) {
  if (d2_GetObj(handle)) g_auto_centre[handle] = flag ? 1 : 0;
}

// Centres across the owner window, or the screen for a top-level object, and keeps y. In a window
// at 100 that is 400 wide, an object of 120 goes to x 240.
void d2_CenterObj(int32_t handle) {
  d2_Obj* o = d2_GetObj(handle);
  if (!o || !g_auto_centre[handle]) return;
  int32_t centre = o->owner ? o->owner->x + o->owner->width / 2 : d2_ScreenCentreX;
  d2_MoveObj(centre - o->width / 2, o->y, handle);
}

void d2_SetObjWidth(int32_t handle, int32_t width) {
  d2_Obj* o = d2_GetObj(handle);
  if (!o) return;
  o->width = int16_t(width);
  d2_CenterObj(handle);
}

// Takes a copy, so the caller may release its pixels at once. The limit of 4096 on each side keeps
// the byte count at 33554432 or less, well within 32 bits.
int32_t d2_OpenRawImage(int32_t x, int32_t y, int32_t width, int32_t height, const uint16_t* pixels) {
  if (!pixels || width <= 0 || height <= 0 || width > MAX_RAW_SIDE || height > MAX_RAW_SIDE) return -1;
  uint32_t bytes = uint32_t(width) * uint32_t(height) * 2;
  uint16_t* copy = static_cast<uint16_t*>(m_alloc_debug(bytes, "d2:raw"));
  if (!copy) return -1;
  int32_t h = d2_AllocObj();
  if (h < 0) {
    m_free_debug(copy);
    return -1;
  }
  // A copy left under this handle by an earlier object is freed before its pointer is overwritten.
  free_raw(h);
  memcpy(copy, pixels, bytes);
  g_raw[h] = copy;
  g_raw_size[h] = {width, height};
  d2_Obj* o = &d2_Objs[h];
  o->kind = D2_OBJ_RAW;
  o->id = -1;
  o->data = copy;
  o->x = int16_t(x), o->y = int16_t(y), o->width = int16_t(width), o->height = int16_t(height);
  o->draw_state = 2;
  clip_to_screen(o);
  return h;
}

int32_t d2_AddRawImage(int32_t x, int32_t y, int32_t width, int32_t height, const uint16_t* pixels, int32_t window) {
  d2_Win* w = d2_GetWin(window);
  if (!w) return -1;
  if (w->object_count >= D2_WIN_OBJS) {
    err_Message("Too many objects on window!");
    return -1;
  }
  int32_t h = d2_OpenRawImage(w->x + x, w->y + y - w->scroll_y, width, height, pixels);
  if (h >= 0) d2_AttachObj(h, window);
  return h;
}

// Copies rows straight into the surface without conversion, so it draws only on surfaces of 15 or
// 16 bits, whose pixels take two bytes like those of the copy.
void d2_DrawRawImage(int32_t handle, gfx_Surface* s) {
  const d2_Obj* o = d2_GetObj(handle);
  if (!o || o->kind != D2_OBJ_RAW || !g_raw[handle] || !s || !s->pixels || (s->bpp != 16 && s->bpp != 15)) return;
  // The copy's own size, whatever width and height the object was given since.
  const RawSize& size = g_raw_size[handle];
  // The columns are cut to the surface: an image at x -5 starts at column 0 and skips its first 5
  // source pixels.
  int32_t x0 = std::max<int32_t>(o->x, 0), x1 = std::min<int32_t>(o->x + size.width, s->width);
  if (x1 <= x0) return;
  // The rows inside the object's clip and the clip window the draw pass set from the windows
  // around it: an image on a scrolled list's entry stays inside the list.
  const int32_t top = std::max<int32_t>(o->clip_y0, shp_ClipWindow.y0);
  const int32_t bottom = std::min<int32_t>(o->clip_y1, shp_ClipWindow.y1);
  for (int32_t r = 0; r < size.height; r++) {
    int32_t y = o->y + r;
    if (y < top || y >= bottom || y < 0 || y >= s->height) continue;
    // The target offset counts bytes, the source offset 16-bit pixels; that is why only the first
    // doubles x.
    memcpy(s->pixels + int64_t(y) * s->pitch + int64_t(x0) * 2, g_raw[handle] + int64_t(r) * size.width + (x0 - o->x),
           size_t(x1 - x0) * 2);
  }
}

void d2_FreeRawImage(int32_t handle) {
  if (handle >= 0 && handle < D2_MAX_OBJS) free_raw(handle);
}

namespace {

// A member must be a toggle for d2_SetObjValue to keep its state, and it loses the mouse flag so
// that the selection, not hovering, lights a text button.
void make_member(int32_t handle) {
  if (d2_Obj* o = d2_GetObj(handle)) {
    o->toggle = 1;
    o->display_flags &= uint8_t(~D2_DF_MOUSE);
  }
}

d2_RadioGroup* group_at(int32_t group) {
  if (group < 0 || group >= D2_MAX_RADIO || d2_RadioGroups[group].count == 0) return nullptr;
  return &d2_RadioGroups[group];
}

} // namespace

// The arguments after count must be that many int32_t handles. Nothing is selected at first; a
// count below 1 or above the limit, or no free group, gives -1.
int32_t d2_CreateRadioGroup(int32_t count, ...) {
  if (count > D2_RADIO_MEMBERS) {
    err_Message("d2_CreateRadioGroup: Too many objecthandles...");
    return -1;
  }
  if (count < 1) return -1;
  int32_t g = 0;
  while (g < D2_MAX_RADIO && d2_RadioGroups[g].count) g++;
  if (g == D2_MAX_RADIO) return -1;
  d2_RadioGroup& r = d2_RadioGroups[g];
  r = {};
  r.count = count;
  r.selected = -1;
  va_list args;
  va_start(args, count);
  for (int32_t i = 0; i < count; i++) {
    r.members[i] = va_arg(args, int32_t);
    make_member(r.members[i]);
  }
  va_end(args);
  g_radio[g] = {};
  return g;
}

// In a group without a selection the first member is chosen, which is the new one only if the
// group was created without others before it. A full or free group ignores the call.
void d2_AddToRadioGroup(int32_t group, int32_t handle) {
  d2_RadioGroup* r = group_at(group);
  if (!r || r->count >= D2_RADIO_MEMBERS) return;
  r->members[r->count++] = handle;
  make_member(handle);
  if (r->selected < 0) d2_SetRadioSelection(group, 0);
}

// Writes the state of all members, not just the two that change, so exactly one is on afterwards
// even if a state was altered elsewhere.
void d2_SetRadioSelection(int32_t group, int32_t n) {
  d2_RadioGroup* r = group_at(group);
  if (!r || n < 0 || n >= r->count) return;
  for (int32_t i = 0; i < r->count; i++) d2_SetObjValue(r->members[i], i == n ? 1 : 0);
  r->selected = n;
}

// Frees the group only; its members stay toggles in their present state.
void d2_ClearRadioGroup(int32_t group) {
  if (group < 0 || group >= D2_MAX_RADIO) return;
  d2_RadioGroups[group] = {};
  g_radio[group] = {};
}

// Returns the first group that holds the handle. The position is written only when one is found.
int32_t d2_RadioGroupOf(int32_t handle, int32_t* position) {
  for (int32_t g = 0; g < D2_MAX_RADIO; g++)
    for (int32_t i = 0; i < d2_RadioGroups[g].count; i++)
      if (d2_RadioGroups[g].members[i] == handle) {
        if (position) *position = i;
        return g;
      }
  return -1;
}

// Works out one choice from the mouse, then lets keys or the wheel move it, and applies it once at
// the end. Confirming by key comes last, so it acts on the new selection.
void d2_UpdateRadioGroup(int32_t group) {
  d2_RadioGroup* r = group_at(group);
  if (!r) return;
  RadioMouse& m = g_radio[group];
  int32_t choice = r->selected;
  bool moved = inp_Frame.x != m.x || inp_Frame.y != m.y;
  // A mouse at rest off the members does not disturb a selection made by key. The latch keeps the
  // test going while it rests on a member, so that a button release without movement still counts.
  if (moved || m.latch) {
    int32_t under = -1;
    for (int32_t i = 0; i < r->count; i++)
      if (r->members[i] == d2_HoverObj && d2_HoverObj >= 0) under = i;
    if (under >= 0) {
      // With bit 0 of the flags a member is chosen when the left button is released over it;
      // otherwise hovering is enough.
      if (!(r->flags & 1) || inp_Frame.left_released) choice = under;
      m.latch = 1;
    } else {
      m.latch = 0;
    }
  }
  m.x = inp_Frame.x, m.y = inp_Frame.y;
  int32_t step = 0;
  // The wheel steps the group only while d2_WheelWin is -1.
  if (inp_LastKey == 200 || (inp_Frame.wheel_up && d2_WheelWin == -1)) step = -1;
  if (inp_LastKey == 208 || (inp_Frame.wheel_down && d2_WheelWin == -1)) step = 1;
  if (step) {
    // Without a selection, stepping forward starts at the first member and backward at the last.
    // Adding the count before the remainder wraps backwards: member 0 of 4 goes to 3.
    if (choice < 0)
      choice = step > 0 ? 0 : r->count - 1;
    else
      choice = (choice + step + r->count) % r->count;
    if (const d2_Obj* o = d2_GetObj(r->members[choice])) {
      int32_t cx = int32_t(float(o->x) + float(o->width) * 0.5f), cy = int32_t(float(o->y) + float(o->height) * 0.5f);
      // The cursor follows to the member's centre, and that position is remembered so that the
      // jump does not look like a mouse movement at the next update.
      inp_SetCursorPos(cx, cy);
      m.x = cx, m.y = cy;
    }
  }
  if (choice != r->selected) d2_SetRadioSelection(group, choice);
  if (inp_LastKey == 28 && r->selected >= 0) {
    // The key is used up and turned into a left click on the selected member, with the hovered
    // object and click id set as a real click would need them.
    inp_LastKey = 0;
    inp_Frame.left_pressed = 1;
    d2_HoverObj = r->members[r->selected];
    d2_ClickId = d2_ObjClickId(d2_GetObj(d2_HoverObj));
  }
}

// Gives an object another graphic in place. Any refusal returns before the first change, so the
// object keeps its old graphic complete.
void d2_SetObjGfx(int32_t handle, int32_t graphic) {
  d2_Obj* o = d2_GetObj(handle);
  if (!o || o->kind >= 64 || !d2_FileObjs || graphic < 0 || graphic >= d2_FileObjCount) return;
  // Objects drawn from a bank by shape number; an animation's slot holds its own bank.
  if (o->kind != D2_OBJ_SINGLE && o->kind != D2_OBJ_MULTI && o->kind != D2_OBJ_STATES && o->kind != D2_OBJ_TEXTBUTTON)
    return;
  void* data = nullptr;
  int32_t resolved = graphic;
  d2_GetGfxEx(graphic, &data, &resolved);
  // Copied right after the lookup, before another lookup can change the global.
  int32_t sub = d2_SubIndex;
  // Only a shape bank can be drawn as one.
  if (!data || resolved < 0 || resolved >= d2_FileObjCount || d2_FileObjs[resolved].kind >= 16) return;
  o->data = data;
  o->kind_value = sub;
  // The id names the sub-entry, so entry 300 with sub-index 2 reports 302 on a click.
  o->id = graphic + sub;
  o->width = d2_FileObjs[graphic].width;
  o->height = d2_FileObjs[graphic].height;
  clip_to_screen(o);
  d2_HoldGfx(o, graphic); // the bank drawn, not the id
}
