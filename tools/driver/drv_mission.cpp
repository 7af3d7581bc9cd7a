// The driver's mission: a mission given as the new-game chain gives one, watched by the
// supervisor as the day start requests it, and the success reported by system message 8.
#include "tools/driver/drv_mission.h"

#include <cstring>

#include "actions/handlers/he_mission.h"
#include "gamestate/commands/cm_command.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/gm.h"
#include "gamestate/gm_auftrag.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_dynastie.h"
#include "gamestate/gm_hooks.h"
#include "gamestate/gm_markt.h"

namespace {

constexpr int32_t kWappen = 1342; // the player's coat of arms
int32_t g_type = 0;
bool g_reported = false;

gm_Character* head() {
  for (gm_Character& c : gm_Characters)
    if (c.slot != GM_SLOT_NONE && c.kind == 6 && c.active) return &c;
  return nullptr;
}

// What meets a money goal: the dynasty's total that it compares (until the model's accounting
// keeps these totals, written here), or the head's money by a transfer from nobody.
void meet_money(gm_Character* p, const main_AuftragTypRow& row, void (*pump)()) {
  const int32_t amount = row.t + 1; // in the town's currency
  gm_Dynastie* d = gm_GetDynastie(p);
  auto total = [&](int offset) -> int32_t& { return d->worte[(offset - 20) / 4]; };
  switch (row.goal) {
    case 'A':
      if (d) total(56) = gm_Waehrung2Geld(amount, sv_CurrentStadt);
      break;
    case 'J':
      if (d) total(44) = gm_Waehrung2Geld(amount, sv_CurrentStadt);
      break;
    case 'K':
      if (d) total(48) = gm_Waehrung2Geld(amount, sv_CurrentStadt);
      break;
    case 'L':
      if (d) total(60) = gm_Waehrung2Geld(amount, sv_CurrentStadt);
      break;
    case 'E':
    case 'M':
      cm_RequestTransferGeld(p->id, -1, sv_CurrentStadt, amount);
      pump();
      break;
    default: break;
  }
}

} // namespace

void drv_MissionForget() {
  g_type = 0;
  g_reported = false;
}

bool drv_MissionValid(int32_t type) { return main_GetAuftragTyp(type) != nullptr; }

bool drv_MissionStart(int32_t type, FILE* out, void (*pump)(), char* why, size_t why_size) {
  drv_MissionForget();
  const main_AuftragTypRow* row = main_GetAuftragTyp(type);
  if (!row) {
    snprintf(why, why_size, "mission type %d has no row", int(type));
    return false;
  }
  gm_Character* p = head();
  if (!p && cm_RequestCreatePlayer(-1, -1, 20, 0, kWappen, 0, 0, "Spieler", "Vobra") >= 0) {
    pump();
    p = head();
  }
  if (!p) {
    snprintf(why, why_size, "the town has no human head for the mission");
    return false;
  }
  if (!gm_CurrentPlayer) gm_CurrentPlayer = p; // as the game run makes its head the local player
  main_ClearAuftraege();
  main_AuftragPending = -1;
  main_AuftragModus = row->level < MAIN_AUFTRAG_GEMEINSAM ? row->level : 0; // a single mission
  if (!main_AllocAuftrag(p->id, type)) {
    snprintf(why, why_size, "no mission record for the head");
    return false;
  }
  meet_money(p, *row, pump);
  // The day start's request of the supervisor.
  const int32_t slot = he_RequestMission(p->id);
  pump();
  if (slot < 0 || cm_GetRequestState(slot) != CM_STATE_DONE) {
    snprintf(why, why_size, "the mission supervisor was not made");
    return false;
  }
  g_type = type;
  if (out) fprintf(out, "mission %d for %d level %d goal %c\n", int(type), int(p->id), int(row->level), row->goal);
  return true;
}

void drv_MissionPrint(FILE* out, int32_t round) {
  if (!g_type || g_reported || main_AuftragPending < 0) return;
  g_reported = true;
  const main_AuftragRec* r = main_FindAuftrag(main_AuftragPending);
  if (out)
    fprintf(out, "mission %d met round %d pending %d done %d\n", int(g_type), int(round), int(main_AuftragPending),
            r ? int(r->done) : 0);
}
