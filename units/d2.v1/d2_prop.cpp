// Object property accessors over the object table; input fields and sliders keep their own
// records, reached through their modules.
#include "units/d2.v1/d2_prop.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>

#include "display/d2_archive.h"
#include "display/shp.h"
#include "units/d2.v1/d2_font.h"
#include "units/d2.v1/d2_obj.h"
#include "units/d2.v1/d2_calls.h"
#include "units/d2.v1/d2_win.h"

namespace {

// One row of the step table: a range d greater than above gets this step.
struct StepRow {
  int32_t above; // d > above
  int32_t step;
};
// Sorted from the largest bound down, since d2_StepFor takes the first row that matches; a row out
// of order would hide those after it.
constexpr StepRow STEPS[] = {
    {124999, 10000}, {99999, 5000}, {74999, 4000}, {49999, 3000}, {37499, 2000}, {24999, 1500},
    {12499, 1000},   {4999, 500},   {2499, 200},   {999, 100},    {249, 50},     {99, 10},
};

} // namespace

// A range of 300 passes the rows down to 249 and gets step 50; 99 is not above the last bound, so
// it and smaller ranges get 1.
int32_t d2_StepFor(int32_t d) {
  for (const StepRow& r : STEPS)
    if (d > r.above) return r.step;
  return 1;
}

// With 0, 1234 and 777 the step is 100, the maximum becomes 1200 and the value 700. Ranges of 26
// to 99 have step 1, so from 0 the cap of 25 steps lowers their maximum to 25.
void d2_StepRange(int32_t* minimum, int32_t* maximum, int32_t* value, uint32_t flags) {
  int32_t lo = *minimum, hi = *maximum, v = *value;
  int32_t original = v;
  int32_t d = hi - lo;
  int32_t step = d2_StepFor(d);
  hi -= d % step;
  v = step * (v / step);
  // 25 steps from 0, but never below the minimum.
  if ((hi - lo) / step > D2_STEP_COUNT) hi = std::max(lo, D2_STEP_COUNT * step);
  // Tested on the value as passed in, because rounding has already turned -1 into 0 for any step
  // above 1.
  if (original == -1 && (flags & D2_IF_NO_VALUE))
    v = -1;
  else if (v < lo)
    v = lo;
  *maximum = hi;
  *value = v;
}

intptr_t d2_GetObjValue(int32_t handle) {
  const d2_Obj* o = d2_GetObj(handle);
  if (!o) return -1;
  if (o->kind == D2_OBJ_INPUT) return d2_InputValue(o);
  if (o->kind == D2_OBJ_SLIDER) return d2_SliderValue(o);
  if (o->toggle) return o->state;
  return -1;
}

// The kind and flags of the object decide which arguments are read, so the caller must pass
// exactly that list, in order; a slider takes all four numbers.
void d2_SetObjValue(int32_t handle, ...) {
  d2_Obj* o = d2_GetObj(handle);
  if (!o) return;
  va_list args;
  va_start(args, handle);
  if (o->kind == D2_OBJ_INPUT) {
    uint32_t flags = d2_InputFlags(o);
    if (flags & D2_IF_TEXT) {
      const char* text = va_arg(args, const char*);
      // Null or a text of more than 254 characters leaves the field as it was.
      if (text && strlen(text) <= size_t(D2_INPUT_TEXT_MAX)) d2_InputSetText(o, text);
    } else if (flags & D2_IF_NUMBER) {
      int32_t lo = va_arg(args, int32_t), hi = va_arg(args, int32_t), v = va_arg(args, int32_t);
      if (flags & D2_IF_STEPPED) d2_StepRange(&lo, &hi, &v, flags);
      d2_InputSetNumber(o, lo, hi, v);
    }
  } else if (o->kind == D2_OBJ_SLIDER) {
    int32_t lo = va_arg(args, int32_t), hi = va_arg(args, int32_t), v = va_arg(args, int32_t);
    int32_t ref = va_arg(args, int32_t);
    d2_SliderSet(o, lo, hi, v, ref);
  } else if (o->toggle || o->button) {
    // Only the low byte counts, so 256 means 0.
    int32_t state = va_arg(args, int32_t) & 0xff;
    o->state = o->highlighted = state;
  }
  va_end(args);
}

// A window passes the state on to the objects it lists, and through windows among them to theirs.
// Objects that were hidden singly are shown again with their window.
void d2_ShowObj(int32_t handle, int32_t shown) {
  d2_Obj* o = d2_GetObj(handle);
  if (!o) return;
  o->hidden = shown ? 0 : 1;
  if (o->kind != D2_OBJ_WINDOW) return;
  const d2_Win* w = d2_GetWin(o->kind_value);
  if (!w) return;
  // The window's own handle is skipped, or the recursion would not end.
  for (int32_t i = 0; i < w->object_count; i++)
    if (w->objects[i] != handle) d2_ShowObj(w->objects[i], shown);
}

void d2_EnableObj(int32_t handle, int32_t enabled) {
  d2_Obj* o = d2_GetObj(handle);
  if (!o) return;
  o->disabled = o->dimmed = enabled ? 0 : 1;
}

int32_t d2_GetGfxSize(int32_t handle, int32_t* width, int32_t* height) {
  const d2_Obj* o = d2_GetObj(handle);
  if (!o || !o->data) return 0;
  const shp_Bank* bank = static_cast<const shp_Bank*>(o->data);
  int32_t w = 0, h = 0;
  // These kinds draw one shape, so its size counts; a single-graphic object takes the size in the
  // bank header. Other kinds are refused because their data may not be a shape bank.
  if (o->kind == D2_OBJ_MULTI || o->kind == D2_OBJ_STATES) {
    const shp_Shape* s = shp_GetShape(bank, o->kind_value);
    if (!s) return 0;
    w = shp_ShapeWidth(s), h = shp_ShapeHeight(s);
  } else if (o->kind == D2_OBJ_SINGLE) {
    w = int16_t(shp_Get16(bank, SHP_B_WIDTH)), h = int16_t(shp_Get16(bank, SHP_B_HEIGHT));
  } else {
    return 0;
  }
  if (width) *width = w;
  if (height) *height = h;
  return 1;
}

// Works from the graphic's own size, so repeated calls do not add up: 3 triples it, -2 halves it,
// and a width of 65 becomes 32.
void d2_SetObjScale(int32_t handle, int32_t n) {
  d2_Obj* o = d2_GetObj(handle);
  int32_t w, h;
  if (!o || !d2_GetGfxSize(handle, &w, &h)) return;
  o->scale = n;
  if (n > 1) {
    o->width = int16_t(n * w), o->height = int16_t(n * h);
  } else if (n < -1) {
    o->width = int16_t(w / -n), o->height = int16_t(h / -n);
  }
}

void d2_SetInputMax(int32_t handle, int32_t maximum) {
  d2_Obj* o = d2_GetObj(handle);
  if (o && o->kind == D2_OBJ_INPUT) d2_InputSetMax(o, maximum);
}

// Sets the globals that text drawing reads. A refused entry returns null and leaves the former
// font current.
shp_Bank* d2_SetFont(int32_t entry) {
  if (!d2_FileObjs || entry < 0 || entry >= d2_FileObjCount) return nullptr;
  void* data = nullptr;
  int32_t resolved = entry;
  d2_GetGfxEx(entry, &data, &resolved);
  if (resolved < 0 || resolved >= d2_FileObjCount || d2_FileObjs[resolved].kind != D2_KIND_FONT) return nullptr;
  // The entry asked for is kept, not the one it resolved to, so that a caller can save
  // d2_FontEntry and pass it back later.
  d2_FontEntry = entry;
  d2_FontBank = static_cast<shp_Bank*>(data);
  d2_LineHeight = d2_FontBank ? int16_t(shp_Get16(d2_FontBank, SHP_B_HEIGHT)) : 0;
  int32_t standard = d2_FindGfx("_FONT");
  d2_WordSpacing = (standard >= 0 && (entry == standard || entry == standard + 2)) ? 8 : 4;
  d2_LetterSpacing = 2;
  return d2_FontBank;
}

// Windows and input fields keep a font in their own records as well, so it is set in both places.
void d2_SetObjFont(int32_t handle, int32_t entry) {
  d2_Obj* o = d2_GetObj(handle);
  if (!o) return;
  o->font = int16_t(entry);
  if (o->kind == D2_OBJ_WINDOW) {
    if (d2_Win* w = d2_GetWin(o->kind_value)) w->font = int16_t(entry);
  } else if (o->kind == D2_OBJ_INPUT) {
    d2_InputSetFont(o, entry);
  }
}
