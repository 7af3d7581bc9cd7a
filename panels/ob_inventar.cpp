/*
 * Shows what a person carries as icons in a small window, and runs the player's inventory panel
 * and the item dialog on top of it. The window's state is shared: the window handle, the id of the
 * person shown, and a table pairing icons with object ids. It must be opened first, then updated
 * each frame, then closed. Objects are looked up again by id whenever they are needed, so one that
 * has gone is noticed and not used. A click in the panel leads to the item dialog, which can use
 * the object or throw away the picked goods.
 */
#include "panels/ob_inventar.h"

#include <cstdio>
#include <cstring>

#include "display/io_text.h"
#include "gamestate/gm.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_hooks.h"
#include "gamestate/gm_objekt.h"
#include "panels/ob_frame.h"
#include "panels/ob_itemuse.h"
#include "platform/inp.h"
#include "shell/ingame/sv_boxes.h"
#include "units/d2.v1/d2_cursor.h"
#include "units/d2.v1/d2_form.h"
#include "units/d2.v1/d2_input.h"
#include "units/d2.v1/d2_obj.h"
#include "units/d2.v1/d2_prop.h"
#include "units/d2.v1/d2_win.h"
#include "units/d2.v1/d2_field.h"

int32_t ob_InventarWin = -1;
ob_InventarSlot ob_InventarSlots[OB_INVENTAR_SLOTS];

namespace {

constexpr int kGfxWare = 206;
constexpr int32_t kTitleY = 44, kTitleH = 30;
constexpr uint32_t kSlotFlags = D2_FF_NUMBER | D2_FF_PIECES; // amounts picked in pieces
int32_t g_person = -1;   // id of the person shown
int32_t g_title_win = -1;

// The string is split because a hex escape takes in all hex digits that follow, and the c of the
// next part would be read as one.
const char kStueck[] = "St\xfc" "ck";

// Builds the hover text as name, tilde, amount and unit; snprintf cuts it to the field's size.
// Refreshed on each update because the amount can change.
void label(int32_t handle, const gm_ObjektInst* o) {
  d2_Obj* obj = d2_GetObj(handle);
  if (!obj || !o) return;
  char name[128] = {};
  io_TextBuffer(name, sizeof name, IO_TXT_OBJ_NAME + IO_TXT_OBJ_STEP * o->prototype, {});
  std::snprintf(obj->hover_text, sizeof obj->hover_text, "%s~ %li %s", name, long(o->amount), kStueck);
}

bool shown(int32_t id) {
  for (const ob_InventarSlot& s : ob_InventarSlots)
    if (s.objekt == id) return true;
  return false;
}

// Walks the person's own list, so an object that has passed to someone else is not found even if
// it still exists. No person means no object.
gm_ObjektInst* held(const gm_Character* person, int32_t id) {
  for (gm_ObjektInst* o = person ? gm_CharObjekte(person) : nullptr; o; o = gm_Next(o))
    if (o->id == id) return o;
  return nullptr;
}

// An item in use cannot be used again: its icon is off and fills as its time runs out.
void item_state(int32_t handle, const gm_ObjektInst* o) {
  const ob_ItemUse* e = ob_FindItemUse(o->prototype);
  d2_Obj* obj = d2_GetObj(handle);
  if (!e || !obj) return;
  // An item without a duration never counts as running, which also keeps the division below from
  // having a zero divisor. With a duration of 8 and 2 left, the fill is 1 - 2/8 = 0.75.
  const bool running = e->dauer > 0 && gm_ItemAktiv(o);
  d2_EnableObj(handle, running ? 0 : 1);
  obj->fill = running ? 1.0f - float(gm_ItemRest(o)) / float(e->dauer) : 0.0f;
}

} // namespace

// Three columns, filled row by row: slot 4 is column 1, row 1, so x = 56 + 21 = 77 and y = 54 + 74
// = 128.
int32_t ob_InventarSlotX(int n) { return (n % 3) * 56 + 21; }
int32_t ob_InventarSlotY(int n) { return (n / 3) * 54 + 74; }

gm_Character* ob_InventarPerson() { return g_person == -1 ? nullptr : gm_FindCharacter(g_person); }

void ob_OpenInventarFenster(int32_t parent, int32_t x, int32_t y, uint16_t person_slot, int32_t title) {
  // Only one such window exists at a time; a second call leaves the open one and its person
  // unchanged.
  if (ob_InventarWin >= 0) return;
  for (ob_InventarSlot& s : ob_InventarSlots) s = ob_InventarSlot{};
  const gm_Character* person = gm_CharacterAt(person_slot);
  g_person = person ? person->id : -1;
  ob_InventarWin = d2_AddSubWin(x, y, OB_INVENTAR_W, OB_INVENTAR_H, D2_WF_TEXT, parent);
  if (ob_InventarWin < 0) {
    ob_InventarWin = -1;
    return;
  }
  d2_AddObj(0, 0, OB_GFX_INVENTAR, ob_InventarWin);
  g_title_win = d2_AddSubWin(0, kTitleY, OB_INVENTAR_W, kTitleH, D2_WF_TEXT, ob_InventarWin);
  if (g_title_win >= 0) {
    if (d2_Win* w = d2_GetWin(g_title_win); w && d2_GfxFont >= 0) w->font = int16_t(d2_GfxFont + ('C' - 'A'));
    // io_Text writes into the current window, so the title window is made current for the call and
    // the former one is put back.
    const int32_t current = d2_CurrentWin;
    d2_CurrentWin = g_title_win;
    io_Text(title);
    d2_CurrentWin = current;
  }
}

// Can be called with no window open and then just resets the state. The slots must be cleared
// along with the window, since their handles belong to icons inside it.
void ob_CloseInventarFenster() {
  if (ob_InventarWin >= 0) d2_CloseWin(ob_InventarWin);
  ob_InventarWin = -1;
  g_title_win = -1;
  g_person = -1;
  for (ob_InventarSlot& s : ob_InventarSlots) s = ob_InventarSlot{};
}

// The picked amount is set to 0 before any test, so a caller may read it even when the slot is
// empty, out of range or its object is gone.
gm_ObjektInst* ob_InventarObjekt(int n, int32_t* picked) {
  if (picked) *picked = 0;
  if (n < 0 || n >= OB_INVENTAR_SLOTS || ob_InventarSlots[n].objekt == -1) return nullptr;
  gm_ObjektInst* o = held(ob_InventarPerson(), ob_InventarSlots[n].objekt);
  if (o && picked) *picked = int32_t(d2_GetObjValue(ob_InventarSlots[n].handle));
  return o;
}

void ob_ResetInventarPicks() {
  for (ob_InventarSlot& s : ob_InventarSlots)
    if (s.handle >= 0) {
      const gm_ObjektInst* o = held(ob_InventarPerson(), s.objekt);
      // Sets the pick to 0 and the upper limit to the amount held now, or to 0 if the object has
      // gone.
      d2_SetObjValue(s.handle, 0, o ? o->amount : 0, 0);
    }
}

// Works in two passes. The first drops objects no longer held and refreshes the rest, the second
// gives free slots to objects not yet shown, so a slot freed now can be filled in the same call.
// Returns whether a shown object has an amount picked.
bool ob_UpdateInventarFenster() {
  gm_Character* person = ob_InventarPerson();
  if (!person || ob_InventarWin < 0) return false;
  bool picked = false;
  for (ob_InventarSlot& s : ob_InventarSlots) {
    if (s.objekt == -1) continue;
    const gm_ObjektInst* o = held(person, s.objekt);
    if (!o) {
      if (s.handle >= 0) d2_DeleteObj(s.handle);
      s = ob_InventarSlot{};
      continue;
    }
    // The pick is read first and handed back in, because setting the new limit also sets the
    // value. It is read once more afterwards, so the mouse carries what the icon holds now.
    const int32_t value = int32_t(d2_GetObjValue(s.handle));
    d2_SetObjValue(s.handle, 0, o->amount, value);
    label(s.handle, o);
    item_state(s.handle, o);
    const int32_t now = int32_t(d2_GetObjValue(s.handle));
    if (now > 0) {
      d2_SetMouseItem(kGfxWare + o->prototype, now);
      picked = true;
    }
  }
  for (gm_ObjektInst* o = gm_CharObjekte(person); o; o = gm_Next(o)) {
    // Money never takes a slot, and an object already in the table must not get a second one.
    if (gm_ObjKlasse(o->prototype) == GM_OBJ_MONEY_KLASSE || shown(o->id)) continue;
    int free = -1;
    for (int n = 0; n < OB_INVENTAR_SLOTS && free < 0; ++n)
      if (ob_InventarSlots[n].objekt == -1) free = n;
    if (free < 0) break; // six shown: the rest waits for a free slot
    const int32_t handle =
        d2_AddInputIconGfx(ob_InventarSlotX(free), ob_InventarSlotY(free), kGfxWare + o->prototype, kSlotFlags,
                           ob_InventarWin);
    ob_InventarSlots[free] = ob_InventarSlot{handle, o->id};
    if (handle >= 0) {
      d2_SetObjValue(handle, 0, o->amount, 0);
      label(handle, o);
      item_state(handle, o);
    }
  }
  return picked;
}

namespace {

bool tutorial_game() { return (main_GameMode & MAIN_MODE_TUTORIAL) != 0; }

void show_window(int32_t window, bool on) {
  // A window is shown or hidden through its placeholder object; an unknown window is ignored.
  if (const d2_Win* w = d2_GetWin(window)) d2_ShowObj(w->placeholder, on ? 1 : 0);
}

// The slot whose icon is under the mouse, -1 none.
int slot_at(int32_t x, int32_t y) {
  for (int n = 0; n < OB_INVENTAR_SLOTS; ++n) {
    const d2_Obj* o = ob_InventarSlots[n].handle >= 0 ? d2_GetObj(ob_InventarSlots[n].handle) : nullptr;
    // Left and top edges belong to the icon, right and bottom ones do not: at x 21 with a width of
    // 40 it covers 21 to 60.
    if (o && x >= o->x && x < o->x + o->width && y >= o->y && y < o->y + o->height) return n;
  }
  return -1;
}

bool any_picked() {
  for (int n = 0; n < OB_INVENTAR_SLOTS; ++n) {
    int32_t picked = 0;
    if (ob_InventarObjekt(n, &picked) && picked > 0) return true;
  }
  return false;
}

void return_goods() {
  ob_ResetInventarPicks();
  d2_ClearMouseItems();
}

// Goes through all slots, so every picked amount is given up, not only that of the item the player
// was asked about. The picks are reset after the requests, which read them.
void throw_away(gm_Character* me) {
  for (int n = 0; n < OB_INVENTAR_SLOTS; ++n) {
    int32_t picked = 0;
    const gm_ObjektInst* o = ob_InventarObjekt(n, &picked);
    if (o && picked > 0) cm_RequestSellObjekt(-1, me->id, o->prototype, picked, sv_CurrentStadt, 0);
  }
  return_goods();
}

io_Arg item_name(const gm_ObjektInst* o) { return io_Id(OB_TXT_ITEM_NAME + 2 * o->prototype); }

} // namespace

void ob_OpenInventory() {
  gm_Character* me = gm_CurrentPlayer;
  // The window test also stops the panel from being opened a second time while it is running.
  if (!me || ob_InventarWin >= 0 || !gm_Hook.FTIsWindowAllowed(OB_WINDOW_BIT_INVENTORY)) return;
  gm_Hook.FTReportEvent(OB_FT_INVENTORY, nullptr, 0, 0);
  ob_Panel p;
  p.self = sv_ScreenIdOf(ob_OpenInventory);
  p.word = OB_WORD_PANEL_NO_KEYS;
  p.form = d2_LoadForm(d2_ScreenWidth - OB_INVENTORY_RIGHT, d2_ScreenHeight - OB_INVENTORY_BOTTOM, OB_FORM_INVENTORY);
  if (p.form < 0)
    ob_OpenForm(&p, OB_FORM_INVENTORY); // reports the missing form once
  else
    d2_SetMouseCursor(0, 0);
  const int32_t frame = p.form >= 0 ? d2_GetFormWin(p.form, 0) : -1;
  if (d2_Win* w = d2_GetWin(frame)) {
    for (int16_t& m : w->margins) m = OB_INVENTORY_MARGIN;
    ob_OpenInventarFenster(frame, 0, 0, me->slot, OB_TXT_INVENTORY);
  }
  while (ob_Frame(&p)) {
    // Runs before the input is looked at, so the slots and the goods at the mouse are up to date
    // when a click is judged.
    ob_UpdateInventarFenster();
    const bool at_mouse = d2_CountMouseItems() > 0 || any_picked();
    // With goods at the mouse, a right click only puts them back and is then cleared; without
    // goods it closes the panel.
    if (inp_RightUp) {
      if (at_mouse) {
        return_goods();
        inp_RightUp = 0;
      } else {
        ob_Close();
      }
      continue;
    }
    // Goes on only if there was a click, the left button is down or goods hang at the mouse.
    if (d2_ClickId == OB_CLICK_NONE && !inp_Frame.left_pressed && !at_mouse) continue;
    const int n = slot_at(inp_Frame.x, inp_Frame.y);
    gm_ObjektInst* o = n >= 0 ? ob_InventarObjekt(n, nullptr) : nullptr;
    if (!o) continue;
    if (ob_FindItemUse(o->prototype)) {
      // The panel's form and the inventory window are hidden separately while the item dialog runs
      // its own frame loop, then shown again.
      d2_ShowForm(p.form, 0);
      show_window(ob_InventarWin, false);
      ob_OpenUseObj(o);
      if (p.form >= 0) d2_ShowForm(p.form, 1);
      show_window(ob_InventarWin, true);
    } else {
      sv_MessageBox(OB_TXT_NOT_USABLE, 0, {item_name(o)});
    }
    // Must come after the dialog, because throw_away reads the picks from the slots.
    return_goods();
  }
  d2_ClearMouseItems();
  // The inventory window lies inside the form, so it is closed first.
  ob_CloseInventarFenster();
  ob_CloseForm(&p, false);
  gm_Hook.FTReportEvent(OB_FT_INVENTORY, nullptr, 1, 0);
}

void ob_OpenInventoryButton(int32_t, int32_t, int32_t, int32_t) { ob_OpenInventory(); }

int32_t ob_OpenUseObj(gm_ObjektInst* o) {
  const ob_ItemUse* e = o ? ob_FindItemUse(o->prototype) : nullptr;
  gm_Character* me = gm_CurrentPlayer;
  if (!e || !me) return 0;
  ob_Panel p;
  p.self = sv_ScreenIdOf(ob_OpenUseObj);
  p.word = OB_WORD_PANEL;
  ob_OpenForm(&p, OB_FORM_USEOBJ, true);
  uint32_t once_bits = 0;
  // The bits are copied out of the character's record byte by byte, which works at any alignment.
  // An item whose mask shares a bit with them gets the other text; a mask of 0 never does.
  std::memcpy(&once_bits, reinterpret_cast<const uint8_t*>(me) + GM_CHR_ROUND_PERMITS, sizeof once_bits);
  if (e->once & once_bits)
    ob_Text(&p, 1, OB_TXT_USE_AGAIN, {item_name(o)});
  else
    ob_Text(&p, 1, OB_TXT_USE_ASK, {item_name(o), io_Id(OB_TXT_ITEM_INFO + 2 * o->prototype), item_name(o)});
  // The click that picked the item may still be set and would otherwise be taken as an answer in
  // the first frame.
  d2_ClickId = OB_CLICK_NONE;
  bool use = false;
  while (ob_Frame(&p)) {
    if (inp_RightUp) {
      ob_Close();
    } else if (d2_ClickId == OB_CLICK_TEXT_BUTTON) {
      use = true;
      ob_Close();
    } else if (d2_ClickId == OB_CLICK_CANCEL && !tutorial_game()) {
      if (p.form >= 0) d2_ShowForm(p.form, 0);
      if (sv_MessageBox(OB_TXT_THROW_AWAY, 1, {item_name(o), item_name(o)}) == 1) throw_away(me);
      if (p.form >= 0) d2_ShowForm(p.form, 1);
      ob_Close();
    }
  }
  ob_CloseForm(&p, false);
  // The item is used only after the form has closed. Right click and throwing away both return 0.
  if (!use) return 0;
  ob_UseRecord r;
  r.item = o;
  ob_UseItem(me, &r);
  return r.success;
}

void ob_ShowUseResult(io_TextRef text, std::span<const io_Arg> args) {
  char buffer[1024] = {};
  // The text is completed here and then shown through a plain %s, so percent signs in the result
  // are not read as placeholders again.
  io_TextBuffer(buffer, int32_t(sizeof buffer), text, args);
  ob_Panel p;
  p.self = sv_ScreenIdOf(static_cast<void (*)(io_TextRef, std::span<const io_Arg>)>(ob_ShowUseResult));
  p.word = OB_WORD_PANEL;
  ob_OpenForm(&p, OB_FORM_USEOBJ);
  ob_Text(&p, 1, io_TextRef("%s"), {io_Str(buffer)});
  while (ob_Frame(&p))
    if (inp_RightUp) ob_Close();
  ob_CloseForm(&p, false);
}
