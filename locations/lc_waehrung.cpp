// Currency rows: 16 rows a list, each a currency's icon (an input icon the player takes an
// amount from, or a plain graphic) with its amount below it, and in the town list the town's
// name. The dialogs that show money by currency keep the rows; this module brings them up to
// date with an object list's money, sorts them and tells which one was clicked. Screen only:
// it reads the model and changes nothing of it.
#include "locations/lc_waehrung.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "display/io_text.h"
#include "gamestate/gm_hooks.h"
#include "gamestate/gm_markt.h"
#include "gamestate/gm_objekt.h"
#include "units/d2.v1/d2_cursor.h"
#include "units/d2.v1/d2_field.h"
#include "units/d2.v1/d2_form.h"
#include "units/d2.v1/d2_input.h"
#include "units/d2.v1/d2_obj.h"
#include "units/d2.v1/d2_prop.h"
#include "units/d2.v1/d2_widget.h"
#include "units/d2.v1/d2_win.h"

namespace {

constexpr uint32_t kInputFlags = D2_FF_NUMBER | D2_FF_PIECES;
constexpr char kErst[] = "AAAAAAAAA";  // the current town's currency sorts first
constexpr char kLetzt[] = "ZZZZZZZZZ"; // free rows last
constexpr int kSortText = 64;

// Gives -1 for a missing form, which the list builders take as having no window.
int32_t window_of(int32_t form, int32_t n) { return form >= 0 ? d2_GetFormWin(form, n) : -1; }

int32_t name_text(int32_t prototype) { return IO_TXT_OBJ_NAME + IO_TXT_OBJ_STEP * prototype; }

void set_font_c(int32_t handle) {
  if (handle >= 0 && d2_GfxFont >= 0) d2_SetObjFont(handle, d2_GfxFont + ('C' - 'A'));
}

// Centres a text of the fixed width: in a window 400 wide it starts at 200 - 95 = 105. A window
// narrower than 190 gives a negative start.
int32_t text_x(int32_t window) {
  const d2_Win* w = d2_GetWin(window);
  return w ? w->width / 2 - LC_WAEHRUNG_TEXT_BREITE / 2 : 0;
}

int32_t icon_x(int32_t window) {
  const d2_Win* w = d2_GetWin(window);
  return w ? w->width / 2 - 24 : 0;
}

int32_t add_text(int32_t x, int32_t y, const char* text, int32_t window) {
  const int32_t h = d2_AddText(x, y, text, window);
  if (h >= 0) d2_SetObjWidth(h, LC_WAEHRUNG_TEXT_BREITE);
  set_font_c(h);
  return h;
}

// Deletes the row's screen objects and forgets their handles, so none is deleted twice. Prototype
// 0 is what marks the row as free; the gap stays where it is until the list is sorted.
void free_row(lc_WaehrungZeile& r) {
  for (int32_t* h : {&r.icon, &r.text, &r.text2}) {
    if (*h >= 0) d2_DeleteObj(*h);
    *h = -1;
  }
  r.prototype = 0;
  r.stadt = -1;
  r.eingabe = r.bestand = 0;
}

// The money object of the prototype in the list, null when none.
const gm_ObjektInst* money_of(gm_ListHead list, int32_t prototype) {
  for (const gm_ObjektInst* o = gm_ListFirst(list); o; o = gm_Next(o))
    if (o->prototype == prototype && gm_ObjKlasse(o->prototype) == GM_OBJ_MONEY_KLASSE) return o;
  return nullptr;
}

// A currency missing from the list counts as 0 units, which makes lc_BuildWaehrungList drop its
// row.
int32_t units_of(const gm_ObjektInst* o) { return o ? gm_Geld2WaehrungIndex(o->amount, o->prototype) : 0; }

void sort_text(const lc_WaehrungZeile& r, char* out, int32_t size) {
  // The free row is tested first, because a town whose currency was not found has waehrung 0 and
  // would otherwise match it.
  if (r.prototype == 0) {
    std::snprintf(out, size_t(size), "%s", kLetzt);
  } else if (r.prototype == gm_Staedte[sv_CurrentStadt < GM_MAX_STAEDTE ? sv_CurrentStadt : 0].waehrung) {
    std::snprintf(out, size_t(size), "%s", kErst);
  } else {
    out[0] = 0;
    io_TextBuffer(out, size, name_text(r.prototype), {});
  }
}

// Moves an object to window coordinates of its own window.
void place(int32_t handle, int32_t y) {
  const d2_Obj* o = d2_GetObj(handle);
  if (!o) return;
  // The y given here counts from the window's top, so the window's own y is added. The object's x
  // is handed back unchanged.
  const d2_Win* w = o->owner;
  d2_MoveObj(o->x, (w ? w->y : 0) + y, handle);
}

} // namespace

void lc_ClearWaehrungList(lc_WaehrungZeile* rows) {
  if (!rows) return;
  // Only the handles are forgotten; no screen object is deleted. Use it on rows that are new or
  // whose objects are already gone.
  for (int i = 0; i < LC_WAEHRUNG_ZEILEN; ++i) rows[i] = {-1, -1, -1, 0, -1, 0, 0};
}

// Works in steps: add rows for new currencies, refresh or free the existing ones, in drag mode
// settle which one is held, then sort if rows came or went. Returns the held row's index after
// sorting, or -1 when nothing is held, drag is off or rows is null. Without a window no row is
// added, but existing ones are still refreshed.
int32_t lc_BuildWaehrungList(gm_ListHead list, lc_WaehrungZeile* rows, int32_t form, int32_t n, int32_t drag) {
  if (!rows) return -1;
  const int32_t window = window_of(form, n);
  bool changed = false;
  // New currencies of the list take the first free rows.
  for (const gm_ObjektInst* o = gm_ListFirst(list); o && window >= 0; o = gm_Next(o)) {
    if (gm_ObjKlasse(o->prototype) != GM_OBJ_MONEY_KLASSE || o->amount <= 0) continue;
    bool held = false;
    int frei = -1;
    for (int i = 0; i < LC_WAEHRUNG_ZEILEN; ++i) {
      if (rows[i].prototype == o->prototype) held = true;
      if (rows[i].prototype == 0 && frei < 0) frei = i;
    }
    // A second money object of the same prototype finds the row the first one took. When the 16
    // rows are used up, further currencies are passed over until a later call finds a free one.
    if (held || frei < 0) continue;
    lc_WaehrungZeile& r = rows[frei];
    const int32_t y = LC_WAEHRUNG_ZEILE_HOEHE * frei;
    r = {-1, -1, -1, o->prototype, -1, 0, 0};
    r.icon = d2_AddInputIconGfx(icon_x(window), y, LC_GFX_WAEHRUNG + o->prototype, kInputFlags, window);
    set_font_c(r.icon);
    if (d2_Obj* icon = d2_GetObj(r.icon)) icon->button = 1;
    r.text = add_text(text_x(window), y + LC_WAEHRUNG_TEXT_Y, "", window);
    if (drag) d2_EnableObj(r.icon, 1);
    changed = true;
  }
  int32_t held_row = -1;
  for (int i = 0; i < LC_WAEHRUNG_ZEILEN; ++i) {
    lc_WaehrungZeile& r = rows[i];
    if (r.prototype == 0) continue;
    // The entered amount lives in the icon, so it has to be read before d2_SetObjValue sets it
    // anew below.
    const int32_t entered = r.icon >= 0 ? std::max<int32_t>(0, int32_t(d2_GetObjValue(r.icon))) : 0;
    const gm_ObjektInst* o = money_of(list, r.prototype);
    const int32_t units = units_of(o);
    if (units <= 0) {
      // Must come before free_row, which zeroes the prototype that names the pointer's item.
      if (drag) d2_SetMouseItem(LC_GFX_WAEHRUNG + r.prototype, 0);
      free_row(r);
      changed = true;
      continue;
    }
    // A held amount above the holding (it shrank meanwhile) is cut to it.
    r.eingabe = std::min(entered, units);
    r.bestand = units;
    // With 50 entered and 30 units left, the range becomes 0 to 30 and the value 30.
    d2_SetObjValue(r.icon, 0, units, r.eingabe);
    char text[128] = {};
    io_TextBuffer(text, sizeof text, "%I %s", {io_Int(units), io_Id(name_text(r.prototype))});
    d2_SetObjText(r.text, text);
  }
  if (drag) {
    for (int i = 0; i < LC_WAEHRUNG_ZEILEN; ++i)
      if (rows[i].prototype != 0 && rows[i].eingabe > 0 && held_row < 0) held_row = i;
    // One currency can be held at a time: while a row has an amount, the other icons are disabled
    // and their pointer items set to 0. With none held, the icons of the used rows are enabled.
    for (int i = 0; i < LC_WAEHRUNG_ZEILEN; ++i) {
      lc_WaehrungZeile& r = rows[i];
      if (r.prototype == 0) continue;
      d2_SetMouseItem(LC_GFX_WAEHRUNG + r.prototype, i == held_row ? r.eingabe : 0);
      d2_EnableObj(r.icon, held_row < 0 || i == held_row ? 1 : 0);
    }
  }
  if (changed) lc_SortWaehrungList(rows);
  if (held_row >= 0) // the rows moved: the held one by its prototype
    for (int i = 0; i < LC_WAEHRUNG_ZEILEN; ++i)
      if (rows[i].prototype != 0 && rows[i].eingabe > 0) return i;
  return held_row;
}

void lc_SortWaehrungList(lc_WaehrungZeile* rows) {
  if (!rows) return;
  // Rows behind the last used one are free already and need no sorting. Gaps before it take part
  // and move to the end through their Z text, so the used rows close up.
  int last = -1;
  for (int i = 0; i < LC_WAEHRUNG_ZEILEN; ++i)
    if (rows[i].prototype != 0) last = i;
  for (int i = 0; i < last; ++i)
    for (int j = i + 1; j <= last; ++j) {
      char a[kSortText], b[kSortText];
      sort_text(rows[i], a, sizeof a);
      sort_text(rows[j], b, sizeof b);
      if (std::strcmp(a, b) > 0) std::swap(rows[i], rows[j]);
    }
  // The swaps moved only the records, so the screen objects follow here. Row 3 puts its icon at
  // 240, its amount at 288 and its town name at 303.
  for (int i = 0; i <= last; ++i) {
    const int32_t y = LC_WAEHRUNG_ZEILE_HOEHE * i;
    place(rows[i].icon, y);
    place(rows[i].text, y + LC_WAEHRUNG_TEXT_Y);
    place(rows[i].text2, y + LC_WAEHRUNG_STADT_Y);
  }
}

// The caller fills in prototype and stadt beforehand; rows with prototype 0 are skipped. The
// handles are overwritten without deleting what they named, so the rows must not own screen
// objects yet.
void lc_BuildStadtWaehrungList(lc_WaehrungZeile* rows, int32_t form, int32_t n, int32_t input) {
  const int32_t window = window_of(form, n);
  if (!rows || window < 0) return;
  for (int i = 0; i < LC_WAEHRUNG_ZEILEN; ++i) {
    lc_WaehrungZeile& r = rows[i];
    if (r.prototype == 0) continue;
    const int32_t y = LC_WAEHRUNG_ZEILE_HOEHE * i;
    const int32_t g = LC_GFX_WAEHRUNG + r.prototype;
    r.icon = input ? d2_AddInputIconGfx(icon_x(window), y, g, kInputFlags, window) : d2_AddObj(icon_x(window), y, g, window);
    if (d2_Obj* icon = d2_GetObj(r.icon)) icon->button = 1;
    char text[128] = {};
    io_TextBuffer(text, sizeof text, "%S", {io_Id(name_text(r.prototype))});
    r.text = add_text(text_x(window), y + LC_WAEHRUNG_TEXT_Y, text, window);
    const gm_Stadt* s = r.stadt >= 0 && r.stadt < GM_MAX_STAEDTE ? &gm_Staedte[r.stadt] : nullptr;
    // A town number out of range shows an empty text, and a town without a display name shows its
    // plain name.
    const char* stadt = !s ? "" : s->anzeige_name[0] ? s->anzeige_name : s->name;
    io_TextBuffer(text, sizeof text, "%s", {io_Str(stadt)});
    r.text2 = add_text(text_x(window), y + LC_WAEHRUNG_STADT_Y, text, window);
  }
}

int32_t lc_GetClickedWaehrung(const lc_WaehrungZeile* rows) {
  if (!rows || d2_ClickId == -1 || d2_MouseObj < 0) return -1;
  for (int i = 0; i < LC_WAEHRUNG_ZEILEN; ++i)
    if (rows[i].prototype != 0 && rows[i].icon >= 0 && rows[i].icon == d2_MouseObj) return i;
  return -1;
}
