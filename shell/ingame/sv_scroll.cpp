// The parchment scroll.
#include "shell/ingame/sv_scroll.h"

#include "gamestate/gm_hooks.h"
#include "units/d2.v1/d2_form.h"
#include "units/d2.v1/d2_obj.h"
#include "units/d2.v1/d2_win.h"

int32_t sv_ScrollForm = -1;
int32_t sv_ScrollRolls[2] = {-1, -1};

namespace {

// An unchanged frame returns early, so a roll's rectangle joins the redraw list only when its
// picture really changes.
void set_frame(int32_t handle, int32_t frame) {
  d2_Obj* o = handle >= 0 ? d2_GetObj(handle) : nullptr;
  if (!o || !o->in_use || o->kind_value == frame) return;
  o->kind_value = frame;
  d2_AddRedrawRect(o->x, o->y, o->width, o->height);
}

} // namespace

uint32_t sv_ScrollClock() { return d2_DrawPasses; }

int32_t sv_OpenScroll() {
  if (sv_ScrollForm >= 0) return -1;
  int32_t form = d2_LoadForm(0, 0, SV_SCROLL_FORM);
  // Zero counts as a failed load too; nothing is stored then, so a later call can try again.
  if (form <= 0) return -1;
  sv_ScrollForm = form;
  d2_CenterForm(form);
  d2_SetForm(form, 0);
  sv_ScrollRolls[0] = d2_OpenObj(0, 0, SV_SCROLL_ROLL_GFX);
  sv_ScrollRolls[1] = d2_OpenObj(0, SV_SCROLL_LOWER_Y, SV_SCROLL_ROLL_GFX);
  return form;
}

bool sv_ScrollWindow(int32_t n) { return sv_ScrollForm >= 0 && d2_SetForm(sv_ScrollForm, n) != 0; }

void sv_AnimateScroll() {
  if (sv_ScrollForm < 0) return;
  d2_SetForm(sv_ScrollForm, 1);
  // Each frame lasts six draw passes and the cycle 72: pass 80 gives 80 / 6 = 13, and 13 mod 12 is
  // frame 1.
  const int32_t frame = int32_t((sv_ScrollClock() / 6) % SV_SCROLL_ROLL_FRAMES);
  for (int32_t roll : sv_ScrollRolls) set_frame(roll, frame);
}

void sv_CloseScroll() {
  // Handles go back to -1 as they are released, so a second call does nothing and sv_OpenScroll
  // works again.
  for (int32_t& roll : sv_ScrollRolls) {
    if (roll >= 0) d2_DeleteObj(roll);
    roll = -1;
  }
  if (sv_ScrollForm >= 0) d2_CloseForm(sv_ScrollForm);
  sv_ScrollForm = -1;
}

void sv_InstallScrollHooks() {
  gm_Hook.sv_OpenScroll = sv_OpenScroll;
  gm_Hook.sv_AnimateScroll = sv_AnimateScroll;
  gm_Hook.sv_CloseScroll = sv_CloseScroll;
}
