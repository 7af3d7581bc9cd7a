/*
 * Adds the standard pieces of in-game panels as d2 objects and sets the margins, arrows and scroll
 * amount of the windows they go into. Icon bars run from a value through units_of to place_units,
 * which lays the graphics side by side; the talent functions draw two such rows over each other. A
 * button row is measured first and then placed at the edges sv_ButtonRowEdges works out. The form
 * lock keeps a list of the objects it disabled between calls, and the unlock works from that list
 * alone.
 */
#include "shell/ingame/sv_aids.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "display/d2_archive.h"
#include "gamestate/gm.h"
#include "gamestate/gm_beruf.h"
#include "shell/sv_ops.h"
#include "units/d2.v1/d2_font.h"
#include "units/d2.v1/d2_form.h"
#include "units/d2.v1/d2_obj.h"
#include "units/d2.v1/d2_prop.h"
#include "units/d2.v1/d2_widget.h"
#include "units/d2.v1/d2_win.h"

namespace {

int32_t g_locked[D2_MAX_OBJS];
// Goes back to zero only when a new lock starts, so after an unlock it still holds the last lock's
// number.
int32_t g_locked_count = 0;

int32_t or_current(int32_t window) { return window >= 0 ? window : d2_CurrentWin; }

// count units from x: full icons, then a half one for an odd count; the next free x.
int32_t place_units(int32_t x, int32_t y, int32_t units, int32_t graphic, int32_t window, int32_t* out,
                    int32_t max, int32_t* n) {
  // A failed add moves neither x nor the count. The count goes on past max, so it tells the icons
  // placed, not the handles stored.
  auto place = [&](int32_t g) {
    const int32_t h = d2_AddObj(x, y, g, window);
    if (h < 0) return;
    int32_t w = 0, ht = 0;
    d2_GetGfxSize(h, &w, &ht);
    x += w + 2;
    if (out && *n < max) out[*n] = h;
    ++*n;
  };
  for (int32_t i = 0; i < units / 2; ++i) place(graphic);
  if (units & 1) place(graphic + 1);
  return x;
}

// Fractions of a unit are dropped: 70 gives 3.33, so 3 units, drawn as one full and one half icon.
// Values below 21 show nothing.
int32_t units_of(int32_t value) { return value > 0 ? int32_t(float(value) * SV_ICON_UNIT) : 0; }

} // namespace

void sv_RestoreWindowPos(int32_t window, int32_t flags) {
  d2_Win* w = d2_GetWin(window);
  if (!w || !(flags & 1)) return;
  w->margins[0] = 24; // left
  w->margins[1] = 27; // right
  w->margins[2] = 24; // top
  w->margins[3] = 11; // bottom
}

void sv_ButtonRowEdges(int32_t width, int32_t d, int32_t n, int32_t* left) {
  if (n <= 0) return;
  const int32_t s = width / (n + 1);
  // While the spacing holds a whole button the centres are spread evenly: width 600 with two
  // buttons of 100 gives s = 200 and the edges 150 and 350.
  if (s >= d) {
    for (int32_t i = 0; i < n; ++i) left[i] = s * (i + 1) - d / 2;
    return;
  }
  const int32_t step = d + SV_ROW_GAP;
  // Half of the leftover width goes before the row: width 340 with three buttons of 100 has step
  // 108, leftover 16, first centre 62 and the edges 12, 120 and 228.
  const int32_t first = step / 2 + std::abs(width - n * step) / 2;
  for (int32_t i = 0; i < n; ++i) left[i] = first + step * i - d / 2;
}

// The variable arguments must be count pointers of type const char*; a null one becomes an empty
// label. Labels after the sixteenth are not read and their out entries stay unwritten.
void sv_AddButtonRow(int32_t window, int32_t y, int32_t* out, int32_t count, ...) {
  const d2_Win* w = d2_GetWin(window);
  if (!w || count <= 0) return;
  constexpr int32_t kMax = 16;
  count = std::min(count, kMax);
  char texts[kMax][SV_ROW_LABEL + 1];
  const int32_t font = w->font ? w->font : d2_FontEntry;
  int32_t widest = 0;
  va_list ap;
  va_start(ap, count);
  for (int32_t i = 0; i < count; ++i) {
    const char* t = va_arg(ap, const char*);
    std::snprintf(texts[i], sizeof texts[i], "%s", t ? t : "");
    widest = std::max(widest, d2_GetTextWidth(texts[i], font));
  }
  va_end(ap);
  const int32_t d = widest + SV_ROW_PAD;
  int32_t left[kMax];
  sv_ButtonRowEdges(w->width, d, count, left);
  for (int32_t i = 0; i < count; ++i) {
    const int32_t h = d2_AddTextButton(left[i], y, SV_GFX_ROW_BUTTON, texts[i], window);
    d2_SetObjWidth(h, d);
    if (out) out[i] = h;
  }
}

void sv_LockAllForms(int32_t lock) {
  if (!lock) {
    for (int32_t i = 0; i < g_locked_count; ++i) d2_EnableObj(g_locked[i], 1);
    return;
  }
  g_locked_count = 0;
  if (!d2_Objs) return;
  // An object belongs to a form either through its own form pointer or because its owner is one of
  // the form's windows.
  auto of_form = [](const d2_Obj* o, const d2_Form& f) {
    if (o->form == &f) return true;
    for (int32_t k = 0; k < f.window_count && k < D2_FORM_WINS; ++k)
      if (o->owner && o->owner == d2_GetWin(f.windows[k])) return true;
    return false;
  };
  for (int32_t h = 0; h <= d2_ObjHigh && h < D2_MAX_OBJS; ++h) {
    const d2_Obj* o = d2_GetObj(h);
    // Objects that are already disabled stay off the list, so the unlock does not enable something
    // the panel itself had switched off.
    if (!o || o->disabled) continue;
    for (const d2_Form& f : d2_Forms)
      if (f.in_use && f.shown && of_form(o, f)) {
        d2_EnableObj(h, 0);
        g_locked[g_locked_count++] = h;
        // One matching form is enough. Leaving here lists each object at most once, which keeps
        // the list within D2_MAX_OBJS.
        break;
      }
  }
}

int32_t sv_LockedCount() { return g_locked_count; }

void sv_DrawIconBar(int32_t x, int32_t y, int32_t value, int32_t graphic, int32_t window) {
  int32_t n = 0;
  place_units(x, y, units_of(value), graphic, or_current(window), nullptr, 0, &n);
}

int32_t sv_DrawTalentValues(int32_t x, int32_t y, int32_t base, int32_t cur, int32_t graphic, int32_t window,
                            int32_t* out, int32_t max) {
  window = or_current(window);
  int32_t n = 0;
  const int32_t top = std::max(cur, base);
  // Also keeps the division below from meeting a zero.
  if (top <= 0) return 0;
  // A difference of up to one percent of the larger value counts as none: 100 against 101 draws
  // the plain base row.
  if (float(std::abs(cur - base)) / float(top) <= 0.01f) {
    place_units(x, y, units_of(base), graphic, window, out, max, &n);
  } else if (cur < base) {
    place_units(x, y, units_of(base), graphic + 2, window, out, max, &n);
    place_units(x, y, units_of(cur), graphic, window, out, max, &n);
  } else {
    // The larger row goes in first so that the smaller covers its start: base 42 and current 84
    // place two raised icons, then one normal icon over the first. The handles in out follow the
    // same order.
    place_units(x, y, units_of(cur), graphic + 4, window, out, max, &n);
    place_units(x, y, units_of(base), graphic, window, out, max, &n);
  }
  return n;
}

void sv_DrawTalentBar(int32_t x, int32_t y, const gm_Character* person, int32_t talent, int32_t graphic,
                      int32_t window) {
  if (!person || talent < 0 || talent > 4) return;
  sv_DrawTalentValues(x, y, person->talente[talent], gm_GetTalentInt(person, talent), graphic, window);
}

void sv_AddPanelHeader(int32_t window, int32_t a, int32_t b) {
  const gm_GebaeudeInst* geb = sv_Op.lc_OpenBuilding ? sv_Op.lc_OpenBuilding() : nullptr;
  const int32_t geb_icon = geb ? SV_GFX_GEB_ICON + geb->prototype : SV_GFX_NO_GEB;
  const bool tall = a == SV_GFX_HEADER_TALL;
  d2_AddObj(599, 9, SV_GFX_HEADER_RING, window);
  d2_AddObj(11, 9, b != 0 ? b : geb ? geb_icon : SV_GFX_HEADER_RING, window);
  // The tall frame gives the open building a ring and icon of its own at 491 and leaves the ring
  // at 599 bare; otherwise the icon, or SV_GFX_NO_GEB, goes onto that ring.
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
      // The arrows lie in one window but scroll another, so each carries the state window as its
      // target.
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
