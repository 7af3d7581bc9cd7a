/*
 * Decides whether a person may use an item, runs its effect, books what follows and ends timed
 * items when their minutes are over. ob_UseItem finds the item's row in ItemUse, calls the handler
 * stored for it and, unless that refuses, starts the timer or has the item removed. ob_ItemsAblauf
 * visits the person slots in batches, where count_down lowers the rest of active items until
 * expire ends them. The batch position is kept between calls and must agree on all machines, since
 * each counts down for itself.
 */
#include "panels/ob_itemuse.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

#include "actions/he_zustand.h"
#include "ai/ai_persons.h"
#include "display/io_text.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/gm.h"
#include "gamestate/gm_date.h"
#include "gamestate/gm_hooks.h"
#include "panels/ob_inventar.h"
#include "platform/err.h"
#include "platform/rnd.h"
#include "town/gs.h"

// Row k of ItemUse points to slot k, which lets the table stay const while the effects are filled
// in later. The slots start as null, which reads as no effect.
ob_ItemHandler ob_ItemHandlers[OB_ITEM_USES] = {};

// clang-format off
const ob_ItemUse ItemUse[OB_ITEM_USES + 1] = {
    {341, 4320, -1, 2.0f, 0,       &ob_ItemHandlers[0]},
    {343, 4320, -1, 3.0f, 0,       &ob_ItemHandlers[1]},
    {345, 4320, -1, 4.0f, 0,       &ob_ItemHandlers[2]},
    {346, 4320, -1, 4.0f, 0,       &ob_ItemHandlers[3]},
    {347, 5760, -1, 3.0f, 0,       &ob_ItemHandlers[4]},
    {348, 4320, -1, 2.5f, 0,       &ob_ItemHandlers[5]},
    {349, 7200, -1, 2.5f, 0,       &ob_ItemHandlers[6]},
    {351, 5760, -1, 2.5f, 0,       &ob_ItemHandlers[7]},
    {353, 0,    -1, 2.0f, 0x2,     &ob_ItemHandlers[8]},
    {354, 0,    -1, 1.0f, 0x4,     &ob_ItemHandlers[9]},
    {355, 0,    -1, 1.0f, 0x8,     &ob_ItemHandlers[10]},
    {356, 0,    -1, 1.0f, 0x10,    &ob_ItemHandlers[11]},
    {357, 4320, -1, 5.0f, 0,       &ob_ItemHandlers[12]},
    {358, 1440, -1, 1.0f, 0,       &ob_ItemHandlers[13]},
    {359, 0,    -1, 2.0f, 0x20,    &ob_ItemHandlers[14]},
    {361, 0,    3,  6.0f, 0x40,    &ob_ItemHandlers[15]},
    {360, 0,    -1, 2.5f, 0x80,    &ob_ItemHandlers[16]},
    {362, 0,    3,  3.5f, 0x100,   &ob_ItemHandlers[17]},
    {363, 4320, -1, 3.0f, 0,       &ob_ItemHandlers[18]},
    {364, 0,    -1, 3.8f, 0x200,   &ob_ItemHandlers[19]},
    {367, 1440, 16, 1.5f, 0,       &ob_ItemHandlers[20]},
    {365, 0,    16, 2.0f, 0x80000, &ob_ItemHandlers[21]},
    {368, 0,    16, 1.5f, 0x400,   &ob_ItemHandlers[22]},
    {369, 1440, 16, 1.5f, 0,       &ob_ItemHandlers[23]},
    {371, 0,    17, 1.0f, 0x800,   &ob_ItemHandlers[24]},
    {373, 0,    17, 4.0f, 0x1000,  &ob_ItemHandlers[25]},
    {375, 180,  23, 1.2f, 0x2000,  &ob_ItemHandlers[26]},
    {376, 180,  23, 1.9f, 0x4000,  &ob_ItemHandlers[27]},
    {379, 1440, 17, 1.5f, 0x8000,  &ob_ItemHandlers[28]},
    {380, 1400, 17, 1.5f, 0,       &ob_ItemHandlers[29]},
    {381, 1440, 17, 1.5f, 0x20000, &ob_ItemHandlers[30]},
    {382, 0,    17, 1.5f, 0x40000, &ob_ItemHandlers[31]},
    {0,   0,    -1, 0.0f, 0,       nullptr},
};
// clang-format on

namespace {

int32_t g_next_slot = 0; // the count-down's first slot of the next tick
gm_Date g_tick{};        // the time of the last count-down

uint32_t once_bits(const gm_Character* p) {
  uint32_t v = 0;
  // Copied bytewise because the word is reached by an offset into the person and not as a declared
  // field.
  std::memcpy(&v, reinterpret_cast<const uint8_t*>(p) + GM_CHR_ROUND_PERMITS, sizeof v);
  return v;
}

// Every id the record names finds a person, a building or an object; -1 names nobody.
bool targets_found(const ob_UseRecord* r) {
  for (int32_t id : {r->target, r->target2}) {
    if (id == -1) continue;
    gm_GebaeudeInst* geb = nullptr;
    gm_ObjektInst* obj = nullptr;
    gm_Character* chr = nullptr;
    if (!gm_FindById(&geb, &obj, &chr, id)) return false;
  }
  return true;
}

// One packet: the timed item runs from now for its duration.
void start_timer(const gm_ObjektInst* o, int32_t minutes) {
  const int32_t base = gm_ItemFieldOffset(0);
  const int32_t one = 1;
  const uint8_t used = 1;
  const gm_Date now = gm_CurrentDate;
  if (!cm_BeginDeltaPacket(o, o->id)) return;
  // The chain stops at the first field that is refused and nothing is sent then, so a timer cannot
  // arrive half set, say active but without its date.
  const bool ok = cm_AddDelta(4, 1, base + GM_ITEM_REST, &minutes) == 0 &&
                  cm_AddDelta(1, 1, base + GM_ITEM_BENUTZT, &used) == 0 &&
                  cm_AddDelta(4, 1, base + GM_ITEM_AKTIV, &one) == 0 &&
                  cm_AddDelta(4, 1, base + GM_ITEM_DATUM + int(offsetof(gm_Date, round)), &now.round) == 0 &&
                  cm_AddDelta(2, 1, base + GM_ITEM_DATUM + int(offsetof(gm_Date, hour)), &now.hour) == 0 &&
                  cm_AddDelta(4, 1, base + GM_ITEM_DATUM + int(offsetof(gm_Date, minute)), &now.minute) == 0 &&
                  cm_AddDelta(4, 1, base + GM_ITEM_DATUM + int(offsetof(gm_Date, second)), &now.second) == 0;
  if (ok) cm_SendDeltaPacket();
}

// The end of a timed item. The fields change on every machine; what is requested comes from
// the machine that handles the holder alone.
void expire(gm_Character* holder, gm_ObjektInst* o) {
  gm_SetItemAktiv(o, 0);
  // Without this return every machine would send its own request for the same expired item.
  if (!ai_IsLocalCharacter(holder)) return;
  const int prototype = o->prototype;
  if (holder->kind == 6)
    he_MessageBox(holder->id, -1, io_TextRef(OB_TXT_ITEM_EXPIRED), 0, OB_ITEM_MSG_ICON, OB_ITEM_MSG_SOUND,
                  {io_Id(OB_TXT_ITEM_NAME + 2 * prototype)});
  if (prototype == OB_ITEM_BOUND_STATE) {
    const int32_t geb = gm_ItemGeb(o);
    // The bound building may be gone by now, and then there is no bit to clear.
    if (gm_FindGebaeude(geb))
      cm_RequestSetBits(geb, int32_t(offsetof(gm_GebaeudeInst, status)), 2, 0, OB_ITEM_STATE_BIT);
  }
  // With -1 as the receiver this takes one such object from the holder. A holder of kind 7 keeps
  // it, switched off.
  if (holder->kind != 7) cm_RequestSellObjekt(-1, holder->id, int16_t(prototype), 1, sv_CurrentStadt, 0);
}

void count_down(gm_Character* holder) {
  for (gm_ObjektInst* o = gm_CharObjekte(holder); o;) {
    // Fetched before the item is touched, since expire may ask for its removal.
    gm_ObjektInst* next = gm_Next(o);
    const ob_ItemUse* e = ob_FindItemUse(o->prototype);
    if (e && gm_ItemAktiv(o)) {
      if (e->dauer > 0) {
        const gm_Date since = gm_ItemDatum(o);
        // Rest and date are renewed together, so a visit takes off only the minutes since the last
        // one: 180 left and 50 passed gives 130, counted on from now. With the old date kept, the
        // same minutes would be taken off again.
        const int32_t rest = gm_ItemRest(o) - gm_DiffMinutes(&since, &gm_CurrentDate);
        gm_SetItemRest(o, rest);
        gm_SetItemDatum(o, gm_CurrentDate);
        // A rest of exactly 0 still runs; the item ends at the first visit that finds less.
        if (rest < 0) expire(holder, o);
      } else {
        // A row without a duration has nothing to count down, so an active mark is simply taken
        // away.
        gm_SetItemAktiv(o, 0);
      }
    }
    o = next;
  }
}

} // namespace

const ob_ItemUse* ob_FindItemUseIndex(int prototype, int* index) {
  if (index) *index = -1;
  // The search ends at the row with prototype 0, so 0 itself is never found.
  for (int k = 0; ItemUse[k].prototype != 0; ++k)
    if (ItemUse[k].prototype == prototype) {
      if (index) *index = k;
      return &ItemUse[k];
    }
  return nullptr;
}

const ob_ItemUse* ob_FindItemUse(int prototype) { return ob_FindItemUseIndex(prototype, nullptr); }

ob_ItemHandler ob_ItemHandlerOf(const ob_ItemUse* entry) {
  return entry && entry->handler ? *entry->handler : nullptr;
}

int ob_HasActiveItem(const gm_Character* person, int prototype) {
  if (!person) return 0;
  for (const gm_ObjektInst* o = gm_CharObjekte(person); o; o = gm_Next(o))
    if (o->prototype == prototype) return ob_FindItemUse(prototype) && gm_ItemAktiv(o) ? 1 : 0;
  return 0;
}

int ob_HasActiveItemAt(const gm_GebaeudeInst* geb, int prototype) {
  if (!geb || !lpObjekteINST || !ob_FindItemUse(prototype)) return 0;
  for (int i = 0; i < GM_MAX_OBJEKTE; ++i) {
    const gm_ObjektInst* o = &lpObjekteINST[i];
    if (o->prototype != prototype) continue;
    return gm_ItemAktiv(o) && gm_ItemGeb(o) == geb->id ? 1 : 0;
  }
  return 0;
}

int32_t ob_UseItem(gm_Character* p, ob_UseRecord* r) {
  if (r) r->shown = 0;
  if (!p) return -1;
  if (!r) return -2;
  gm_ObjektInst* o = r->item;
  if (!o) return -3;
  const ob_ItemUse* e = ob_FindItemUse(o->prototype);
  if (!e) return -4;
  // One shared bit is enough to bar the use; a row whose once word is 0 is not limited this way.
  if (e->once & once_bits(p)) return -5;
  // Kept for the steps after the handler. The success flag below is 1 except for prototype 373,
  // where a draw of 0.70 gives 1 and 0.50 gives 0; what a miss means is left to the handler.
  const int prototype = o->prototype;
  // A draw of this machine: the use runs on the user's machine alone.
  r->success = prototype == OB_ITEM_LUCK ? (rnd_LocalGetFloat() >= OB_ITEM_LUCK_AT ? 1 : 0) : 1;
  int32_t result = 1;
  if (ob_ItemHandler handler = ob_ItemHandlerOf(e)) {
    if (!targets_found(r)) return 0; // a named target that is gone
    result = handler(p, r);
    // Leaves before the event, the once bit, the timer and the removal, so a closed chooser costs
    // the player nothing.
    if (result == 0) return 0;
  }
  gm_Hook.FTReportEvent(OB_FT_ITEM_USED, o, 0, prototype);
  if (e->once) cm_RequestSetBits(p->id, int32_t(GM_CHR_ROUND_PERMITS), 4, int32_t(e->once), 0);
  // A timed item stays with the person until expire deals with it, while one without a duration is
  // taken at once.
  if (e->dauer > 0)
    start_timer(o, e->dauer);
  else
    cm_RequestSellObjekt(-1, p->id, int16_t(prototype), 1, sv_CurrentStadt, 0);
  if (e->gesetz != -1) {
    const gm_GebaeudeInst* home = gm_GetWohnsitz(p);
    // A person without a home is passed on with -1 in its place.
    gs_CheckStraftat(e->gesetz, 1, p, -1, home ? home->id : -1);
  }
  char line[96];
  std::snprintf(line, sizeof line, "item %d used by person %d: result %d", prototype, int(p->id), int(result));
  err_Log("ob_UseItem", __LINE__, line, ERR_CH_ERROR);
  // Skipped when the handler has already shown a box of its own.
  if (p->kind == 6 && !r->shown) ob_ShowUseResult(OB_TXT_USE_RESULT, {io_Id(OB_TXT_ITEM_USE + 2 * prototype)});
  return result;
}

// With 768 person slots and 32 per call a full round takes 24 calls. No time is lost in between,
// because count_down measures by date and not by visits.
void ob_ItemsAblauf() {
  for (int k = 0; k < OB_ITEMS_PER_TICK; ++k)
    if (gm_Character* c = gm_CharacterAt(uint16_t((g_next_slot + k) % GM_MAX_CHARACTERS))) count_down(c);
  g_next_slot = (g_next_slot + OB_ITEMS_PER_TICK) % GM_MAX_CHARACTERS;
  g_tick = gm_CurrentDate;
}

void ob_ResetItemsAblauf() {
  g_next_slot = 0;
  g_tick = gm_Date{};
}

int32_t ob_ItemsAblaufIndex() { return g_next_slot; }
const gm_Date& ob_ItemsAblaufTick() { return g_tick; }

// Sets the queries and the use itself; the effects behind ob_UseItem come from
// ob_InstallItemEffects, which has to run as well.
void ob_InstallItemUseHooks() {
  gm_Hook.ob_FindItemUse = ob_FindItemUse;
  gm_Hook.ob_HasActiveItem = ob_HasActiveItem;
  gm_Hook.ob_HasActiveItemAt = ob_HasActiveItemAt;
  gm_Hook.ob_UseItem = ob_UseItem;
  gm_Hook.ob_ItemsAblauf = ob_ItemsAblauf;
}
