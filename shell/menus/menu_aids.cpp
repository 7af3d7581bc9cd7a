// The menus' shared aids.
#include "shell/menus/menu_aids.h"

#include <cstdio>
#include <cstring>

#include "platform/err.h"
#include "platform/inp.h"
#include "platform/path.h"
#include "platform/txt.h"
#include "units/d2.v1/d2_form.h"
#include "units/d2.v1/d2_input.h"
#include "units/d2.v1/d2_obj.h"
#include "units/d2.v1/d2_widget.h"
#include "units/d2.v1/d2_win.h"

// Lets menu screens chain their set-up without testing each step, by passing failure along as a
// value: 0 for no form, -1 for no object, group or index. A form of 0 makes menu_SetWin answer
// false and menu_WinObjects 0, and a count of 0 makes menu_MakeGroup answer -1. The click helpers
// read the input state without using it up, so the caller resets d2_ClickId.
int32_t menu_LoadForm(const char* name, const char* screen) {
  int32_t form = d2_LoadForm(0, 0, name);
  if (form > 0 && d2_GetForm(form)) return form;
  char line[160];
  snprintf(line, sizeof line, "%s: the form %s could not be loaded", screen, name);
  err_Log("menus", __LINE__, line, ERR_CH_ERROR);
  return 0;
}

bool menu_SetWin(int32_t form, int32_t n) { return form > 0 && d2_GetWin(d2_GetFormWin(form, n)) && d2_SetForm(form, n); }

int32_t menu_WinObjects(int32_t form, int32_t n, int32_t first, int32_t* out, int32_t max) {
  const d2_Win* w = form > 0 ? d2_GetWin(d2_GetFormWin(form, n)) : nullptr;
  if (!w || first < 0) return 0;
  int32_t count = 0;
  for (int32_t i = first; i < w->object_count && count < max; ++i) {
    const d2_Obj* o = d2_GetObj(w->objects[i]);
    if (o && o->kind != D2_OBJ_WINDOW) out[count++] = w->objects[i];
  }
  return count;
}

int32_t menu_MakeGroup(const int32_t* objects, int32_t count) {
  if (count < 1) return -1;
  int32_t group = d2_CreateRadioGroup(1, objects[0]);
  // Starts at 1 because objects[0] already opened the group.
  for (int32_t i = 1; group >= 0 && i < count; ++i) d2_AddToRadioGroup(group, objects[i]);
  return group;
}

int32_t menu_ClickedObj() { return d2_ClickId != -1 ? d2_HoverObj : -1; }

bool menu_RightClick() { return inp_Frame.right_released != 0; }

int32_t menu_IndexOf(int32_t handle, const int32_t* objects, int32_t count) {
  // Buttons that could not be made are stored as -1, so a missing click must not be compared with
  // them.
  if (handle < 0) return -1;
  for (int32_t i = 0; i < count; ++i)
    if (objects[i] == handle) return i;
  return -1;
}

void menu_CopyName(char* out, int32_t size, const char* text) {
  if (!out || size <= 0) return;
  // With size 5, "Hamburg" becomes "Hamb" and its terminator; a null text gives an empty one.
  size_t n = text ? strnlen(text, size_t(size) - 1) : 0;
  if (n) memcpy(out, text, n);
  out[n] = 0;
}

int32_t menu_FindLabel(const char* label) {
  if (!label || !label[0]) return -1;
  for (int32_t id = 0; id < TXT_MAX_TEXTS; ++id)
    if (txt_Texts[id] && txt_Texts[id] != txt_EmptyText && path_CompareNoCase(txt_Labels[id], label) == 0) return id;
  return -1;
}
