#include "panels/ob_inventar.h"

#include <cstdio>

#include "display/io_text.h"
#include "gamestate/gm.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_objekt.h"
#include "units/d2.v1/d2_cursor.h"
#include "units/d2.v1/d2_form.h"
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

const char kStueck[] = "St\xfc" "ck";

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

gm_ObjektInst* held(const gm_Character* person, int32_t id) {
  for (gm_ObjektInst* o = person ? gm_CharObjekte(person) : nullptr; o; o = gm_Next(o))
    if (o->id == id) return o;
  return nullptr;
}

} // namespace

int32_t ob_InventarSlotX(int n) { return (n % 3) * 56 + 21; }
int32_t ob_InventarSlotY(int n) { return (n / 3) * 54 + 74; }

gm_Character* ob_InventarPerson() { return g_person == -1 ? nullptr : gm_FindCharacter(g_person); }

void ob_OpenInventarFenster(int32_t parent, int32_t x, int32_t y, uint16_t person_slot, int32_t title) {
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
    const int32_t current = d2_CurrentWin;
    d2_CurrentWin = g_title_win;
    io_Text(title);
    d2_CurrentWin = current;
  }
}

void ob_CloseInventarFenster() {
  if (ob_InventarWin >= 0) d2_CloseWin(ob_InventarWin);
  ob_InventarWin = -1;
  g_title_win = -1;
  g_person = -1;
  for (ob_InventarSlot& s : ob_InventarSlots) s = ob_InventarSlot{};
}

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
      d2_SetObjValue(s.handle, 0, o ? o->amount : 0, 0);
    }
}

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
    const int32_t value = int32_t(d2_GetObjValue(s.handle));
    d2_SetObjValue(s.handle, 0, o->amount, value);
    label(s.handle, o);
    const int32_t now = int32_t(d2_GetObjValue(s.handle));
    if (now > 0) {
      d2_SetMouseItem(kGfxWare + o->prototype, now);
      picked = true;
    }
  }
  for (gm_ObjektInst* o = gm_CharObjekte(person); o; o = gm_Next(o)) {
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
    }
  }
  return picked;
}
