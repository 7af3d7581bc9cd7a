// Keyboard focus, typing, number drags, cycling fields and slider tracking. The focused
// field is kept by its object handle, so that deleting the object ends the focus.
#include "units/d2.v1/d2_focus.h"

#include "platform/clamp.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/inp.h"
#include "units/d2.v1/d2_cursor.h"
#include "units/d2.v1/d2_field.h"
#include "units/d2.v1/d2_font.h"
#include "units/d2.v1/d2_form.h"
#include "units/d2.v1/d2_input.h"
#include "units/d2.v1/d2_obj.h"
#include "units/d2.v1/d2_prop.h"
#include "units/d2.v1/d2_widget.h"
#include "units/d2.v1/d2_win.h"

// Edits the focused input field from the frame's mouse and key state and lets sliders follow the
// mouse. d2_HandleFocusInput is the frame's entry: it settles who has the focus first, then
// applies clicks, the key, the number drag, cycling and the slider, in that order. Input that has
// been used is cleared in the shared state (inp_LastKey, inp_Frame), and what is left there
// remains for the screen. Gaining and dropping the focus both end a running drag, which also lifts
// the drag's mouse limits.
int32_t d2_FocusObj = -1;

namespace {

constexpr int32_t CARET_SYMBOL = 8; // the text cursor's shape after "_EXTRA_SYMBOLS"
constexpr int32_t CARET_RISE = 7;
constexpr int32_t DRAG_PIXELS = 4; // moving up this far adds one step

// The dragged value is worked out from the starting value and row each frame, not added up, so
// moving the mouse back to its start brings the starting value back.
struct Drag {
  int32_t active = 0;
  int32_t step = 1;
  int32_t start_value = 0;
  int32_t start_y = 0;
};

Drag g_drag;
int32_t g_latch_open = 1; // a held button never refocuses
int32_t g_tab = -1;       // the focused field's place in its window's list
int32_t g_caret = -1, g_caret_id = -1;

d2_InputIcon* field_of(const d2_Obj* o) {
  return o && o->kind == D2_OBJ_INPUT ? d2_GetInputIcon(o->kind_value) : nullptr;
}
// The handle is looked up anew at each call, so a focus whose object was deleted, or is no input
// field, reads as none.
d2_Obj* focus_obj() {
  d2_Obj* o = d2_GetObj(d2_FocusObj);
  return field_of(o) ? o : nullptr;
}
d2_InputIcon* focus_field() { return field_of(focus_obj()); }

bool shift_held() { return inp_KeyDown[D2_KEY_LSHIFT] || inp_KeyDown[D2_KEY_RSHIFT]; }
bool control_held() { return inp_KeyDown[29] || inp_KeyDown[157]; }
bool alt_held() { return inp_KeyDown[56] || inp_KeyDown[184]; }

bool is_number(const d2_InputIcon* f) { return f && (f->flags & D2_FF_NUMBER); }
bool is_text(const d2_InputIcon* f) { return f && (f->flags & D2_FF_TEXT); }

// Drawing leaves formatted text such as "005 Stk." in the field. This puts the bare number back,
// so that a typed digit joins the value itself.
void set_number_text(d2_InputIcon* f) {
  // A field without value (-1) shows nothing to type behind.
  if (f->value == -1)
    f->text[0] = 0;
  else
    snprintf(f->text, sizeof f->text, "%i", f->value);
}

// The decimal value of a text, saturated to 32 bits.
int32_t text_value(const char* t) {
  bool negative = *t == '-';
  if (negative) t++;
  int64_t v = 0;
  for (; *t >= '0' && *t <= '9'; t++) {
    v = v * 10 + (*t - '0');
    // Tested after each digit, so the 64-bit sum cannot overflow however long the text is.
    // 2147483648 becomes 2147483647, and negative numbers stop at -2147483647.
    if (v > INT32_MAX) {
      v = INT32_MAX;
      break;
    }
  }
  return int32_t(negative ? -v : v);
}

// The range is taken in 64 bits and then clamped, since maximum minus minimum can exceed 32 bits.
int32_t step_of(const d2_InputIcon* f) { return d2_StepFor(clamp32(int64_t(f->maximum) - f->minimum)); }

// The handle alone does not prove that the object is still the caret, so its id is compared too.
// An object with another id is left alone and just forgotten.
void delete_caret() {
  const d2_Obj* c = d2_GetObj(g_caret);
  if (c && c->id == g_caret_id) d2_DeleteObj(g_caret);
  g_caret = g_caret_id = -1;
}

// Puts the caret behind the last character. An existing one is moved; otherwise a new one is
// opened and its id noted for later checks. Without the symbol graphic there is no caret.
void place_caret(const d2_InputIcon* f) {
  int32_t x = f->x + d2_GetTextWidth(f->text, f->font), y = f->y - CARET_RISE;
  const d2_Obj* c = d2_GetObj(g_caret);
  if (c && c->id == g_caret_id) {
    d2_MoveObj(x, y, g_caret);
    return;
  }
  g_caret = g_caret_id = -1;
  if (d2_GfxExtraSymbols < 0) return;
  g_caret = d2_OpenObj(x, y, d2_GfxExtraSymbols + CARET_SYMBOL);
  if (const d2_Obj* n = d2_GetObj(g_caret)) g_caret_id = n->id;
}

// An optional field without range shows no value while nothing is carried at the pointer.
void no_value_rule(d2_InputIcon* f) {
  if ((f->flags & D2_IF_NO_VALUE) && f->maximum == 0 && f->minimum == 0 && f->value == 0 && d2_CountMouseItems() == 0)
    f->value = -1;
}

// Undoes the inp_LimitMouse(0) of number_drag, and does so just when a drag was running.
void end_drag() {
  if (g_drag.active) inp_LimitMouse(1);
  g_drag.active = 0;
}

int32_t list_position(const d2_Obj* o) {
  const d2_Win* w = o->owner;
  for (int32_t i = 0; w && i < w->object_count; i++)
    if (w->objects[i] == o->index) return i;
  return -1;
}

// The old highlight is cleared before the new one is set, so focusing the same field again leaves
// it highlighted. The text caret belongs to text fields; a number field removes it.
void focus(d2_Obj* o, d2_InputIcon* f) {
  end_drag();
  if (d2_Obj* old = focus_obj()) old->highlighted = 0;
  o->highlighted = 1;
  d2_FocusObj = o->index;
  g_drag.start_value = f->value;
  g_tab = list_position(o);
  no_value_rule(f);
  if (is_text(f))
    place_caret(f);
  else
    delete_caret();
}

bool tab_target(const d2_Win* w, int32_t i) {
  const d2_Obj* o = d2_GetObj(w->objects[i]);
  return field_of(o) && !o->hidden;
}

void tab(bool back) {
  d2_Obj* o = focus_obj();
  const d2_Win* w = o ? o->owner : nullptr;
  if (!w || w->object_count <= 0) return;
  int32_t n = w->object_count;
  // The remembered place counts only if the list still holds the focused object there, as the list
  // may have changed. Otherwise the place is searched for again.
  int32_t pos = g_tab >= 0 && g_tab < n && w->objects[g_tab] == o->index ? g_tab : list_position(o);
  int32_t found = -1;
  if (!back) {
    // From the last place, or from an unknown one, the search begins at 0. With no visible field
    // found the focus stays where it is.
    for (int32_t i = pos >= n - 1 ? 0 : pos + 1; i < n && found < 0; i++)
      if (tab_target(w, i)) found = i;
  } else {
    for (int32_t i = pos <= 0 ? n - 1 : pos - 1; i >= 0 && found < 0; i--)
      if (tab_target(w, i)) found = i;
  }
  if (found < 0) return;
  delete_caret();
  d2_Obj* next = d2_GetObj(w->objects[found]);
  focus(next, field_of(next));
}

// The frame's key for the focused field.
void keys() {
  int32_t key = inp_LastKey;
  d2_InputIcon* f = focus_field();
  if (!f || key == 0) return;
  // Escape and the function keys (scan codes 59 to 68, 87 and 88) are left in inp_LastKey for the
  // screen.
  if (key == D2_KEY_ESC || (key >= 59 && key <= 68) || key == 87 || key == 88) return;
  if (key == D2_KEY_RETURN) {
    d2_DropInputFocus(); // the screen sees the Return too
    return;
  }
  if (key == D2_KEY_TAB) {
    tab(shift_held());
    inp_LastKey = 0;
    return;
  }
  // A preset goes with the first key that edits the field.
  const bool was_preset = f->preset && (f->flags & D2_FF_TEXT);
  // The preset is emptied before the key is applied, so a typed character starts a new text. For
  // Backspace this emptying is the whole edit.
  if (was_preset) {
    f->text[0] = 0;
    f->preset = 0;
  }
  if (key == D2_KEY_BACKSPACE) {
    if (was_preset) {
      inp_LastKey = 0;
      if (d2_GetObj(g_caret)) place_caret(f);
      return;
    }
    size_t n = strnlen(f->text, sizeof f->text - 1);
    if (n > 0) f->text[n - 1] = 0;
  } else {
    bool shift = shift_held();
    if (is_number(f)) {
      // Scan codes 2 to 11 are the digit row. Shift would turn them into other characters, so it
      // is refused as well.
      if (key < 2 || key > 11 || shift) return; // refused: the key stays for the screen
      set_number_text(f);
    }
    int32_t ch = inp_ScanToChar(shift, control_held(), alt_held(), key);
    size_t len = strnlen(f->text, sizeof f->text - 1);
    // Numbers are limited by their digit count and texts by their maximum: with 3 digits, typing 3
    // behind 12 gives 123, and a fourth digit is not taken. The width compared below is the one
    // last measured for the field.
    int32_t limit = is_number(f) ? f->digits : std::clamp(f->maximum, 0, D2_INPUT_MAX_LEN);
    if (ch > 0 && int64_t(len) < limit && len < size_t(D2_INPUT_MAX_LEN) && (f->max_width == 0 || f->max_width > f->width)) {
      f->text[len] = char(ch);
      f->text[len + 1] = 0;
    }
  }
  inp_LastKey = 0;
  if (is_number(f)) f->value = text_value(f->text);
  if (d2_GetObj(g_caret)) place_caret(f);
}

void number_drag(d2_Obj* o, d2_InputIcon* f) {
  const inp_State& m = inp_Frame;
  if (!is_number(f) || f->value == -1) return;
  if (m.left_dblclick && f->value < f->maximum) {
    f->value = f->maximum;
    g_drag.start_value = f->maximum; // the drag goes on from there
    g_drag.start_y = m.y;
  }
  if (!m.left_held) return;
  if (!g_drag.active) {
    if (d2_HoverObj != o->index) return; // a drag starts on the field itself
    int32_t s = step_of(f);
    g_drag.step = s;
    g_drag.start_value = f->value;
    g_drag.start_y = m.y;
    int64_t y0 = m.y, s0 = f->value;
    inp_LimitMouse(0);
    if (f->flags & D2_IF_STEPPED) {
      // The mouse is stopped at the rows where the value reaches its ends. With range 0 to 100,
      // value 50, step 1 and the mouse at row 300, the limits are 100 and 500. The anchor below is
      // the minimum's row, here 500.
      inp_MinY = clamp32(y0 - (int64_t(f->maximum) - s0) * DRAG_PIXELS / s);
      inp_MaxY = clamp32(y0 + (s0 - f->minimum) * DRAG_PIXELS / s);
    }
    f->anchor_y = clamp32(y0 + (s0 - f->minimum) * DRAG_PIXELS / s);
    g_drag.active = 1;
  }
  // The division cuts towards zero, so moves under 4 pixels either way change nothing. From 50
  // with step 5, moving 9 pixels up gives two steps and thus 60.
  int64_t v = g_drag.start_value + int64_t(g_drag.step) * ((int64_t(g_drag.start_y) - m.y) / DRAG_PIXELS);
  bool optional = (f->flags & D2_IF_NO_VALUE) && f->minimum == 0 && f->maximum == 0;
  if (v > f->maximum) v = f->maximum;
  // -1 means no value, and an optional field without range may keep it although it lies below the
  // minimum.
  if (v < f->minimum && !(optional && v == -1)) v = f->minimum;
  f->value = int32_t(v);
  snprintf(f->text, sizeof f->text, "%i", f->value);
}

// The choices are consecutive text numbers. With first entry 200 and 3 choices, 202 is followed by
// 200, and a shown entry outside the range also leads back to 200.
void cycle(d2_InputIcon* f) {
  if (f->choice_count <= 0) return;
  int64_t last = int64_t(f->first_entry) + f->choice_count - 1;
  int64_t next = int64_t(f->shown_entry) + 1;
  if (next < f->first_entry || next > last) next = f->first_entry;
  d2_SetInputText(f->slot, int32_t(next));
}

// A value below the minimum is ignored, while one above the maximum is cut to it. The reference is
// a second upper limit where the flag asks for it. changed is set even when the value stays the
// same.
void slider_take(d2_Slider& s, int64_t v) {
  if (v < s.minimum) return;
  v = std::min<int64_t>(v, s.maximum);
  if ((s.flags & D2_SF_REFERENCE) && v > s.reference) v = s.reference;
  s.value = int32_t(v);
  s.changed = 1;
}

void track_slider() {
  const d2_Obj* o = d2_GetObj(d2_HoverObj);
  if (!o || o->kind != D2_OBJ_SLIDER || !d2_Sliders[o->index].in_use) return;
  d2_Slider& s = d2_Sliders[o->index];
  if (s.flags & D2_SF_NO_KNOB) return;
  const inp_State& m = inp_Frame;
  int32_t mx = m.x, my = m.y;
  if (o->form && o->form->texture_form) mx = d2_PickX, my = d2_PickY;
  bool vertical = (s.flags & D2_SF_VERTICAL) != 0;
  // Along the track from the minimum's end: right of the first cap, or up from the bottom one.
  int64_t along = vertical ? int64_t(o->y) + o->height - s.end - my : int64_t(mx) - o->x - s.end;
  if (m.left_held && !(s.flags & D2_SF_GAUGE) && s.length > 0 && along >= 0 && along <= s.length) {
    // Maps pixels to values and rounds to the nearest: on a track of 200 for 0 to 100, pixel 51
    // gives 25.5 and becomes 26.
    double k = double(int64_t(s.maximum) - s.minimum) / double(s.length);
    slider_take(s, int64_t(k * double(along) + double(s.minimum) + 0.5));
  }
  // A press moves the value by one. Holding on repeats the step just for sliders whose maximum is
  // at least 100.
  if (m.left_pressed || (m.left_drag && s.maximum >= 100)) {
    // The drawing notes the hovered ends: the first is left (or top), the second right (or bottom).
    bool down = vertical ? s.hover[1] : s.hover[0];
    bool up = vertical ? s.hover[0] : s.hover[1];
    if (down)
      slider_take(s, int64_t(s.value) - 1);
    else if (up)
      slider_take(s, int64_t(s.value) + 1);
  }
}

} // namespace

// Forgets the state without acting on it: no caret is deleted, no highlight cleared and no mouse
// limit lifted, unlike when the focus is dropped.
void d2_ResetFocus() {
  d2_FocusObj = -1;
  g_drag = {};
  g_latch_open = 1;
  g_tab = -1;
  g_caret = g_caret_id = -1;
}

int32_t d2_NumberDragActive() { return g_drag.active; }

// Unlike focus gained by the mouse, this starts a number field at 1 unless its maximum is 0.
void d2_SetInputFocus(int32_t handle) {
  d2_Obj* o = d2_GetObj(handle);
  d2_InputIcon* f = field_of(o);
  if (!f) return;
  focus(o, f);
  if (is_number(f) && f->maximum != 0) f->value = 1;
}

// The highlight goes first, while the handle still leads to the object. The caret is left to the
// next d2_HandleFocusInput, which deletes it when no field is focused.
void d2_DropInputFocus() {
  if (d2_Obj* o = focus_obj()) o->highlighted = 0;
  d2_FocusObj = -1;
  end_drag();
}

void d2_HandleFocusInput() {
  if (!d2_Objs) return;
  inp_State& m = inp_Frame;
  d2_InputIcon* f = focus_field();
  if (!f && d2_FocusObj >= 0) d2_FocusObj = -1; // its object went away
  // Letting go of the button ends the drag and the focus together, except in a frame that reports
  // a double-click.
  if (g_drag.active && !m.left_dblclick && (!m.left_held || !is_number(f))) {
    d2_DropInputFocus();
    f = nullptr;
  }
  if (!m.left_held) g_latch_open = 1;
  if (!f) delete_caret();
  d2_Obj* hover = d2_GetObj(d2_HoverObj);
  d2_InputIcon* hf = field_of(hover);
  // The latch shuts while the button is held with a field focused, so pulling the mouse across
  // other fields does not move the focus. Release opens it again.
  if (hf && m.left_held && hover->index != d2_FocusObj && g_latch_open) {
    focus(hover, hf);
    f = hf;
  }
  if (m.left_held && f) g_latch_open = 0;
  bool on_focus = f && d2_HoverObj == d2_FocusObj;
  if (on_focus && m.left_pressed && is_number(f) && f->graphic != -1 && f->value != -1 && f->value < f->maximum) {
    // One step up, never past the maximum.
    f->value = clamp32(std::min<int64_t>(int64_t(f->value) + step_of(f), f->maximum));
    no_value_rule(f);
  }
  if (f && m.right_released) {
    if (is_text(f)) inp_ClearButtonsMask(16); // the release is no cancel for the screen
    d2_DropInputFocus();
    f = nullptr;
  }
  // This writes to inp_Frame itself, so the cycling and slider steps below, and later readers of
  // the frame, no longer see the press.
  if (f && !m.left_held) m.left_pressed = 0;
  if (f) keys();
  // The key may have moved the focus by Tab or dropped it by Return, so the field is fetched
  // again.
  f = focus_field();
  if (d2_Obj* o = focus_obj()) number_drag(o, f);
  if (f && (f->flags & D2_FF_CYCLE) && m.left_pressed && d2_HoverObj == d2_FocusObj) cycle(f);
  track_slider();
  if (hover && (hover->display_flags & D2_DF_NO_HOVER)) d2_SetToolTip(hover->hover_text);
}
