#include "shell/ingame/sv_aids.h"

#include <algorithm>

#include "gamestate/gm.h"
#include "shell/sv_ops.h"
#include "units/d2.v1/d2_obj.h"
#include "units/d2.v1/d2_widget.h"
#include "units/d2.v1/d2_win.h"

void sv_RestoreWindowPos(int32_t, int32_t) {}

void sv_AddPanelHeader(int32_t window, int32_t a, int32_t b) {
  const gm_GebaeudeInst* geb = sv_Op.lc_OpenBuilding ? sv_Op.lc_OpenBuilding() : nullptr;
  const int32_t geb_icon = geb ? SV_GFX_GEB_ICON + geb->prototype : SV_GFX_NO_GEB;
  const bool tall = a == SV_GFX_HEADER_TALL;
  d2_AddObj(599, 9, SV_GFX_HEADER_RING, window);
  d2_AddObj(11, 9, b != 0 ? b : geb ? geb_icon : SV_GFX_HEADER_RING, window);
  if (tall && geb) {
    d2_AddObj(491, 9, SV_GFX_HEADER_RING, window);
    d2_AddObj(491, 9, geb_icon, window);
  } else {
    d2_AddObj(599, 9, geb_icon, window);
  }
  d2_AddObj(0, 0, a, window);
  if (tall) {
    d2_AddObj(0, 67, a + 2, window);
    d2_AddObj(503, 67, a + 3, window);
    d2_AddObj(0, 424, a + 1, window);
  } else {
    d2_AddObj(0, 400, a + 1, window);
    d2_AddObj(0, 77, a + 2, window);
    d2_AddObj(583, 77, a + 3, window);
  }
  if (d2_Win* w = d2_GetWin(window))
    for (int16_t& m : w->margins) m = 24;
}

int32_t sv_AddSpinControl(int32_t x, int32_t y, int32_t window, int32_t state_window, int32_t step,
                          int32_t* second, int32_t* first, int32_t* text) {
  d2_Win* w = d2_GetWin(window);
  if (!w) return 0;
  const int32_t up = d2_AddObj(x, y, SV_GFX_SPIN_UP, window);
  const int32_t down = d2_AddObj(x, y + 42, SV_GFX_SPIN_UP + 1, window);
  for (int32_t h : {up, down})
    if (d2_Obj* o = d2_GetObj(h)) {
      o->scroll_target = state_window;
      o->display_flags = D2_DF_HIGHLIGHT | D2_DF_MOUSE;
    }
  w->scroll_arrows[0] = down;
  w->scroll_arrows[1] = up;
  if (d2_Win* t = d2_GetWin(state_window)) t->scroll_amount = std::max(step, 0);
  const int32_t value = d2_AddText(x - 19, y + 25, "", window);
  d2_SetObjWidth(value, 48);
  if (second) *second = down;
  if (first) *first = up;
  if (text) *text = value;
  return 1;
}
