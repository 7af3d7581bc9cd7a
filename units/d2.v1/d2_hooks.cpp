// The window layer's calls into forms, the dispatch, input fields and widgets.
#include <algorithm>

#include "units/d2.v1/d2_field.h"
#include "units/d2.v1/d2_form.h"
#include "units/d2.v1/d2_input.h"
#include "units/d2.v1/d2_obj.h"
#include "units/d2.v1/d2_hooks.h"
#include "units/d2.v1/d2_calls.h"
#include "units/d2.v1/d2_widget.h"

// Links the window layer's objects to the records behind them. An input object leads to its field
// through kind_value and field_of, while sliders, text buttons and raw images are found by the
// object's own index. The getters give 0 or -1 when the object is null or of another kind. The
// draw calls and the slider and raw-image deletes check just for null, so their caller has to pick
// them by kind.
int32_t d2_HoverObj = -1;
int32_t d2_TextureFormMode = 0;

int32_t d2_IsTextureForm(const d2_Form* form) { return form && form->texture_form ? 1 : 0; }
// Bound means that the first texture name is not empty; the second name is not looked at.
int32_t d2_IsTextureFormBound(const d2_Form* form) {
  return form && form->texture_form && form->textures[0][0] ? 1 : 0;
}

namespace {

d2_InputIcon* field_of(const d2_Obj* obj) {
  return obj && obj->kind == D2_OBJ_INPUT ? d2_GetInputIcon(obj->kind_value) : nullptr;
}

} // namespace

void d2_DrawInput(d2_Obj* obj, gfx_Surface* surface) {
  if (obj) d2_DrawInputIcon(obj->kind_value, surface);
}
void d2_DeleteInput(d2_Obj* obj) {
  d2_InputIcon* f = field_of(obj);
  if (!f) return;
  *f = {};
}
void d2_MoveInput(d2_Obj* obj) {
  if (d2_InputIcon* f = field_of(obj)) f->x = obj->x, f->y = obj->y;
}
void d2_DrawDragGauge(gfx_Surface* surface) {
  const d2_Obj* o = d2_GetObj(d2_FocusObj);
  if (d2_InputIcon* f = field_of(o))
    if (f->flags & D2_FF_NUMBER) d2_DrawInputDrag(f, surface);
}
uint32_t d2_InputFlags(const d2_Obj* obj) {
  const d2_InputIcon* f = field_of(obj);
  return f ? f->flags : 0;
}
// A text field gives the address of its text cast to an integer, any other field its number. The
// caller has to know the flags to read the result, and -1 stands for no field although a number
// field may hold -1 too.
intptr_t d2_InputValue(const d2_Obj* obj) {
  d2_InputIcon* f = field_of(obj);
  if (!f) return -1;
  if (f->flags & D2_FF_TEXT) return reinterpret_cast<intptr_t>(f->text);
  return f->value;
}
void d2_InputSetText(d2_Obj* obj, const char* text) { d2_CopyInputText(field_of(obj), text); }
void d2_InputSetNumber(d2_Obj* obj, int32_t minimum, int32_t maximum, int32_t value) {
  d2_InputIcon* f = field_of(obj);
  if (!f) return;
  f->minimum = minimum;
  f->maximum = maximum;
  f->value = value;
  int32_t digits = 1;
  // The digits come from the maximum alone: 250 goes 250, 25, 2 and gives 3. The 64-bit copy lets
  // the lowest int32_t be negated without overflow.
  for (int64_t v = maximum < 0 ? -int64_t(maximum) : maximum; v >= 10 && digits < 10; v /= 10) digits++;
  f->digits = uint8_t(digits);
}
void d2_InputSetMax(d2_Obj* obj, int32_t maximum) {
  d2_InputIcon* f = field_of(obj);
  if (!f) return;
  // A text field holds at most 255 characters whatever it is told.
  f->maximum = (f->flags & D2_FF_TEXT) ? std::clamp(maximum, 0, D2_INPUT_MAX_LEN) : maximum;
  // The copy runs again after the new maximum is stored, so that it works with the new limit.
  if (f->flags & D2_FF_TEXT) d2_CopyInputText(f, f->text);
}
void d2_InputSetFont(d2_Obj* obj, int32_t entry) {
  if (d2_InputIcon* f = field_of(obj)) f->font = entry;
}

void d2_DrawSlider(d2_Obj* obj, gfx_Surface* surface) {
  if (obj) d2_DrawSlider(obj->index, surface);
}
void d2_DeleteSlider(d2_Obj* obj) {
  if (obj) d2_FreeSlider(obj->index);
}
int32_t d2_SliderValue(const d2_Obj* obj) {
  if (!obj || obj->kind != D2_OBJ_SLIDER || !d2_Sliders[obj->index].in_use) return -1;
  return d2_Sliders[obj->index].value;
}
void d2_SliderSet(d2_Obj* obj, int32_t minimum, int32_t maximum, int32_t value, int32_t reference) {
  if (!obj || obj->kind != D2_OBJ_SLIDER || !d2_Sliders[obj->index].in_use) return;
  d2_Slider& s = d2_Sliders[obj->index];
  // The comparison needs the old value, so it comes before the assignment.
  if (s.value != value) s.changed = 1;
  s.minimum = minimum, s.maximum = maximum, s.value = value;
  // The reference is a value of its own only for a slider that draws it.
  if (s.flags & D2_SF_REFERENCE) s.reference = reference;
}
void d2_DrawTextButton(d2_Obj* obj, gfx_Surface* surface) {
  if (obj) d2_DrawTextButton(obj->index, surface);
}
void d2_DrawRawImage(d2_Obj* obj, gfx_Surface* surface) {
  if (obj) d2_DrawRawImage(obj->index, surface);
}
void d2_DeleteRawImage(d2_Obj* obj) {
  if (obj) d2_FreeRawImage(obj->index);
}
