// What a game test reads of the open forms and how it clicks them: the top screen, a form by
// its name, the objects, click areas and texts of its windows, and the mouse's clicks.
#pragma once
#include <cstring>
#include <string>
#include <vector>

#include "tests/shell/round_fixture.h"
#include "units/d2.v1/d2_form.h"
#include "units/d2.v1/d2_obj.h"
#include "units/d2.v1/d2_win.h"

namespace fprobe {

inline sv_ScreenId top() { return sv_MasterTop > 0 ? sv_MasterStack[sv_MasterTop].identity : 0; }
inline bool in_game() { return sv_GameScreen != 0 && top() == sv_GameScreen; }

inline const d2_Form* form_named(const char* name) {
  for (const d2_Form& f : d2_Forms)
    if (f.in_use && std::strcmp(f.name, name) == 0) return &f;
  return nullptr;
}

// The objects of window n of an open form that are no sub-windows, in their order.
inline std::vector<const d2_Obj*> objects_of(const char* form, int n) {
  std::vector<const d2_Obj*> out;
  const d2_Form* f = form_named(form);
  if (!f || n >= f->window_count) return out;
  const d2_Win* w = d2_GetWin(f->windows[n]);
  for (int32_t i = 0; w && i < w->object_count; ++i)
    if (const d2_Obj* o = d2_GetObj(w->objects[i]); o && o->kind != D2_OBJ_WINDOW) out.push_back(o);
  return out;
}

// The k-th click area of window n whose label is that text, null when none.
inline const d2_Obj* area(const char* form, int n, const char* label, int k = 0) {
  for (const d2_Obj* o : objects_of(form, n))
    if (o->button && std::strcmp(o->label, label) == 0 && k-- == 0) return o;
  return nullptr;
}

// The objects of window n that show the archive entry.
inline std::vector<const d2_Obj*> with_entry(const char* form, int n, int32_t entry) {
  std::vector<const d2_Obj*> out;
  for (const d2_Obj* o : objects_of(form, n))
    if (o->ref_entry == entry) out.push_back(o);
  return out;
}

inline std::vector<std::string> texts_of(const char* form, int n) {
  std::vector<std::string> out;
  for (const d2_Obj* o : objects_of(form, n))
    if (o->text && o->text[0]) out.push_back(o->text);
  return out;
}

// A left click in the middle of the object; a test fails and closes the top screen without one.
inline void click(const d2_Obj* o) {
  if (!o) {
    ADD_FAILURE() << "nothing to click";
    sv_CloseTopScreens(1);
    return;
  }
  roundt::Click(o->x + o->width / 2, o->y + o->height / 2);
}

inline void right_click() {
  host_InputInject(HOST_INPUT_MOUSE, HOST_MOUSE_BUTTON1, HOST_INPUT_DOWN);
  host_InputInject(HOST_INPUT_MOUSE, HOST_MOUSE_BUTTON1, 0);
}

// Ends the game: every screen closes.
inline void quit() {
  main_QuitGame = 1;
  sv_CloseTopScreens(sv_MasterTop);
}

} // namespace fprobe
