// The scripted tests' shared questions of the game.
#include "tools/driver/drv_scripted.h"

#include <cstring>

#include "actions/he.h"
#include "gamestate/commands/cm_command.h"

#include "gamestate/commands/cm_queue.h"
#include "gamestate/gm.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_gebaeude.h"

gm_Character* drv_OwnHead() {
  if (gm_CurrentPlayer && gm_CurrentPlayer->kind == 6) return gm_CurrentPlayer;
  // Reached only when the current player is missing or of another kind; the first used slot in
  // array order wins, so the answer stays the same while the characters do.
  for (gm_Character& c : gm_Characters)
    if (c.slot != GM_SLOT_NONE && c.kind == 6) return &c;
  return nullptr;
}

gm_GebaeudeInst* drv_ComputerWorkshop() {
  if (!lpGebaeudeINST) return nullptr;
  for (int i = 0; i < GM_MAX_GEBAEUDE; ++i) {
    gm_GebaeudeInst* g = &lpGebaeudeINST[i];
    // An entry without a prototype gets class 0, which no test below accepts, so unused entries
    // drop out without their class being read.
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
  // A person's result is the slot plus one: 1 means slot 0, and 0 means no person. A building's
  // result is a handle and goes through its own lookup.
  gm_Character* p = r ? gm_CharacterAt(uint16_t(r - 1)) : nullptr;
  return p ? p->id : -1;
}

void drv_PrintHeadText(FILE* out, int round, const char* label, int32_t head, int32_t icon_a, int32_t icon_b) {
  const uint8_t* p = cm_LongPayloadData(HE_REQUEST_SIZE);
  if (!p || head == -1) return;
  HE_request r;
  std::memcpy(&r, p, sizeof r);
  if (r.type != HE_MESSAGEBOX || r.person_id != head || cm_LongPayloadLength <= uint32_t(HE_REQUEST_SIZE)) return;
  int32_t icon;
  std::memcpy(&icon, r.data, 4);
  if (icon != icon_a && icon != icon_b) return;
  const char* text = reinterpret_cast<const char*>(p + HE_REQUEST_SIZE);
  // The text's length is bounded by what the payload holds after the request, so a text without a
  // terminator is not read past its end.
  const size_t n = strnlen(text, cm_LongPayloadLength - uint32_t(HE_REQUEST_SIZE));
  fprintf(out, "round %d %s text to %d (icon %d): %.*s\n", round, label, int(r.person_id), int(icon), int(n), text);
}

void drv_ResetLocalPhases(drv_LocalPhases* seen) {
  // Only the serials are reset: the comparison looks at the serial first, and the phase counts
  // only once that matches.
  for (int32_t& v : seen->serial) v = -1;
}

void drv_PrintLocalPhases(FILE* out, int round, const char* label, bool (*ours)(uint8_t type), drv_LocalPhases* seen) {
  for (int32_t rank = 0; rank < he_OrderCount(); ++rank) {
    const HE* a = he_OrderAt(rank);
    const int32_t slot = he_SlotOf(a);
    if (!ours(a->type) || !(a->flags & HE_FLAG_RESTRICTED) || slot < 0) continue;
    // Both are compared because slots are reused: a new action in an old slot is printed even if
    // its phase equals its predecessor's.
    if (seen->serial[slot] == a->serial && seen->phase[slot] == a->phase) continue;
    seen->serial[slot] = a->serial;
    seen->phase[slot] = a->phase;
    fprintf(out, "round %d %s local type %d serial %d phase %d\n", round, label, int(a->type), int(a->serial),
            int(a->phase));
  }
}
