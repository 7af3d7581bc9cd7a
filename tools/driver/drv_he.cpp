#include "tools/driver/drv_he.h"

#include <cstring>

#include "actions/he.h"
#include "actions/he_types.h"
#include "gamestate/commands/cm_command.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/gm.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_hooks.h"

namespace {

constexpr uint8_t kPlain = 5;     // restricted: ends after one run, acts only through commands
constexpr uint8_t kDeciding = 77; // deciding: two changes by command 29, then the end
constexpr int32_t kRequester = 8; // type data: the requesting machine's number
constexpr uint8_t kFlags[] = {0x01, 0x02, 0x09, 0x0a, 0x11, 0x12};

void later(HE* a) {
  a->next_run = gm_CurrentDate;
  gm_AddTime(&a->next_run, 1, 0, 0);
}

void plain_run(HE* a) {
  // Shared state changes by command only: a coin for the person from nowhere.
  if (a->character_id >= 0) cm_RequestTransferGeld(a->character_id, -1, sv_CurrentStadt, 1);
  he_Free(a);
}

void deciding_run(HE* a) {
  if (a->phase < 0) {
    he_Free(a);
    return;
  }
  if (!(a->flags & HE_FLAG_DECIDING)) return; // a follower waits for command 29
  if (a->pending_change >= 0 && cm_GetRequestState(a->pending_change) == CM_STATE_PENDING) return;
  later(a);
  if (a->phase == 0) a->pending_change = cm_RequestSetHE(1, a);
  else he_EndNow(a);
}

// The persons a machine's requests go to: its own head, another machine's, a computer person.
int32_t person(int32_t which) {
  for (const gm_Character& c : gm_Characters) {
    if (c.slot == GM_SLOT_NONE) continue;
    if ((which == 0 && c.kind == 6) || (which == 1 && c.kind == 7) || (which == 2 && c.kind == 3)) return c.id;
  }
  return -1;
}

} // namespace

void drv_HeTestInstall() {
  he_Register(kPlain, later, plain_run);
  he_Register(kDeciding, later, deciding_run);
}

void drv_HeTestRequest(int32_t machine, int32_t step) {
  int32_t which = 0;
  for (uint8_t flags : kFlags) {
    HE_request r;
    memset(&r, 0, sizeof r);
    r.type = (flags & HE_FLAG_DECIDING) ? kDeciding : kPlain;
    r.person_id = person((step + which++) % 3);
    r.owner = -1;
    r.start_date = gm_CurrentDate;
    r.flags = flags;
    gm_SetInt32(r.data, kRequester, machine);
    cm_RequestAllocHE(&r);
  }
}

drv_HeCounts drv_HeTestCount(int32_t machine) {
  drv_HeCounts n{};
  for (int32_t rank = 0; rank < he_OrderCount(); ++rank) {
    const HE* a = he_OrderAt(rank);
    if (a->type != kPlain && a->type != kDeciding) continue; // the scripted player's own actions
    if (!(a->flags & HE_FLAG_RESTRICTED)) {
      if (a->phase >= 0) ++n.shared; // ended copies go at each machine's own pace
      continue;
    }
    ++n.restricted;
    const gm_Character* c = gm_CharacterAt(a->character_slot);
    uint8_t kind = c ? c->kind : 0;
    // A restricted action lives with this machine's head, or where it was requested, and
    // never with another machine's head.
    if (kind == 7 || (kind != 6 && he_GetData32(a, kRequester) != machine)) ++n.foreign;
  }
  return n;
}
