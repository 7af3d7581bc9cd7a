// The scripted tests' shared questions of the game.
#include "tools/driver/drv_scripted.h"

#include "gamestate/commands/cm_queue.h"
#include "gamestate/gm.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_gebaeude.h"

gm_Character* drv_OwnHead() {
  if (gm_CurrentPlayer && gm_CurrentPlayer->kind == 6) return gm_CurrentPlayer;
  for (gm_Character& c : gm_Characters)
    if (c.slot != GM_SLOT_NONE && c.kind == 6) return &c;
  return nullptr;
}

gm_GebaeudeInst* drv_ComputerWorkshop() {
  if (!lpGebaeudeINST) return nullptr;
  for (int i = 0; i < GM_MAX_GEBAEUDE; ++i) {
    gm_GebaeudeInst* g = &lpGebaeudeINST[i];
    const uint8_t k = g->prototype ? gm_GebKlasse(g) : 0;
    const gm_Character* op = gm_CharacterAt(g->betreiber);
    if ((k == 8 || k == 14 || (k >= 18 && k <= 22)) && op && op->active && (op->kind == 3 || op->kind == 5))
      return g;
  }
  return nullptr;
}

bool drv_Pending(int32_t slot) { return slot >= 0 && cm_GetRequestState(slot) == CM_STATE_PENDING; }

int32_t drv_ResultId(int32_t slot, bool building) {
  if (slot < 0 || cm_GetRequestState(slot) != CM_STATE_DONE) return -1;
  const uint32_t r = cm_GetRequestResult(slot);
  if (building) {
    gm_GebaeudeInst* g = gm_GebaeudeFromHandle(r);
    return g ? g->id : -1;
  }
  gm_Character* p = r ? gm_CharacterAt(uint16_t(r - 1)) : nullptr;
  return p ? p->id : -1;
}
