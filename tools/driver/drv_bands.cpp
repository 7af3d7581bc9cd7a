/*
 * Plays a kidnapping, its ransom demands, an ambush and an attack through ordinary requests, and
 * prints what the executed commands did. The request side is a state machine advanced once per
 * clock step: it asks for something, returns, and picks up the result from the request slot at a
 * later step. The printing side runs after each command and draws the head from the commands
 * themselves, so it also works where nothing is requested. Both keep their progress in the file's
 * globals, which drv_BandsStart must reset before a run.
 */
#include "tools/driver/drv_bands.h"

#include <algorithm>
#include <cstring>

#include "actions/handlers/he_bande.h"
#include "actions/handlers/he_wache.h"
#include "actions/he.h"
#include "gamestate/commands/cm_command.h"
#include "gamestate/commands/cm_queue.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/eval_geld.h"
#include "gamestate/gm.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_gebaeude.h"
#include "tools/driver/drv_scripted.h"

namespace {

constexpr int kPeople = 8;
constexpr uint8_t kDen = 26, kCamp = 39; // the thieves' den, the robbers' camp
constexpr uint8_t kKind = 0;
constexpr int32_t kWappen = 1342;
constexpr int32_t kLastStep = 7;
constexpr int32_t kSteps = 4; // the driver's clock steps per round
constexpr char kSpot[] = "sp_AUFLAUERLEGEN_STADT_5";

// g_request also tells whether the script is still running: it is cleared when the script finishes
// or gives up, while printing goes on.
bool g_print = false, g_request = false;
int32_t g_head = -1, g_victim = -1;
// A slot holds the pending creation request, its partner the building's id once that request has
// run; -1 means not yet.
int32_t g_den_slot = -1, g_den = -1, g_camp_slot = -1, g_camp = -1;
// The people are split by index: 0-1 kidnap, 2-4 lie in wait, 5-7 attack. A change to one group's
// size must keep the offsets and kPeople in step.
int32_t g_slots[kPeople], g_people[kPeople];
bool g_made = false, g_kidnapped = false, g_armed = false;
int g_attempts = 0;
constexpr int kAttempts = 6; // the contest is a draw: the band tries again each step
int32_t g_demand_round = -1;
drv_LocalPhases g_local;

bool ours(uint8_t type) {
  switch (type) {
    case HE_GELAGE: case HE_KERKER_MEISTER_BESTECHEN: case HE_ENTFUEHREN: case HE_SPIELER_ENTFUEHRT:
    case HE_LOESEGELD: case HE_UEBERFALL: case HE_ANGRIFF: return true;
    default: return false;
  }
}

// A computer master's worker (else the master himself) of the workshop.
gm_Character* victim_at(gm_GebaeudeInst* werk) {
  // Falls back to the master when no worker fits; the caller still checks the result for null.
  gm_Character* master = gm_CharacterAt(werk->betreiber);
  for (gm_Character& c : gm_Characters)
    if (c.slot != GM_SLOT_NONE && c.active && &c != master && c.kind != 6 && c.kind != 7 &&
        gm_GetArbeitsplatz(&c) == werk)
      return &c;
  return master;
}

// A kidnapping of this victim still under way.
bool taking(int32_t victim) {
  for (int32_t rank = 0; rank < he_OrderCount(); ++rank) {
    const HE* a = he_OrderAt(rank);
    if (a->type == HE_ENTFUEHREN && a->phase >= 0 && he_GetData32(a, he_entf::VICTIM) == victim) return true;
  }
  return false;
}

bool held_here(int32_t victim) {
  for (int32_t rank = 0; rank < he_OrderCount(); ++rank) {
    const HE* a = he_OrderAt(rank);
    // Captivity is an action of its own, separate from the kidnapping that taking() looks for; a
    // negative phase counts in neither.
    if (a->type == HE_SPIELER_ENTFUEHRT && a->phase >= 0 && he_GetData32(a, he_haft::VICTIM) == victim) return true;
  }
  return false;
}

void kidnap(gm_Character* head, gm_Character* victim) {
  ++g_attempts;
  gm_GebaeudeInst* home = gm_GetWohnsitz(victim);
  gm_GebaeudeInst* werk = gm_GetArbeitsplatz(victim);
  const int32_t place = home ? home->id : werk ? werk->id : -1;
  he_RequestEntfuehren(head->id, victim->id, place, g_den, g_people, 2);
}

void make_people(gm_Character* head, FILE* out, int32_t step) {
  // The first call only sends the requests; later calls find the slots filled and collect the ids.
  if (g_slots[0] == -1) {
    for (int i = 0; i < kPeople; ++i) g_slots[i] = cm_RequestCreateChr(kKind, -1, -1, 25, g_den, 0, 0, 0);
    return;
  }
  int n = 0;
  bool waiting = false;
  for (int i = 0; i < kPeople; ++i) {
    n += (g_people[i] = drv_ResultId(g_slots[i], false)) != -1;
    waiting = waiting || drv_Pending(g_slots[i]);
  }
  // Missing people are waited for until step 7, and beyond it while a slot is pending. With 6 of 8
  // made and nothing pending at step 7, the test goes on to the message below and stops.
  if (n < kPeople && (step < kLastStep || waiting)) return;
  g_made = true;
  gm_GebaeudeInst* werk = drv_ComputerWorkshop();
  gm_Character* victim = werk ? victim_at(werk) : nullptr;
  if (!werk || !victim || n < kPeople) {
    if (out) fprintf(out, "bands test: no computer workshop, victim or people\n");
    g_request = false;
    return;
  }
  g_victim = victim->id;
  kidnap(head, victim);
}

} // namespace

void drv_BandsStart(bool print, bool request) {
  g_print = print;
  g_request = request;
  g_head = g_victim = -1;
  g_den_slot = g_den = g_camp_slot = g_camp = -1;
  for (int i = 0; i < kPeople; ++i) g_slots[i] = g_people[i] = -1;
  g_made = g_kidnapped = g_armed = false;
  g_attempts = 0;
  g_demand_round = -1;
  drv_ResetLocalPhases(&g_local);
}

void drv_BandsRequest(int32_t step, FILE* out) {
  if (!g_request) return;
  if (step == 0) {
    if (!drv_OwnHead()) cm_RequestCreatePlayer(-1, -1, 20, 0, kWappen, 0, 0, "Spieler", "Vobra");
    return;
  }
  gm_Character* head = drv_OwnHead();
  if (!head) {
    if (out) fprintf(out, "bands test: no head\n");
    g_request = false;
    return;
  }
  if (step == 1) {
    g_den_slot = cm_RequestAllocGeb(kDen, head->id, 0, nullptr);
    g_camp_slot = cm_RequestAllocGeb(kCamp, head->id, 0, nullptr);
    return;
  }
  if (g_den == -1) g_den = drv_ResultId(g_den_slot, true);
  if (g_camp == -1) g_camp = drv_ResultId(g_camp_slot, true);
  if (g_den == -1 || g_camp == -1) {
    // Gives up only from the last step on and with neither request pending; until then the next
    // step looks again.
    if (step >= kLastStep && !drv_Pending(g_den_slot) && !drv_Pending(g_camp_slot)) g_request = false;
    return;
  }
  if (!g_made) return make_people(head, out, step);
  gm_Character* victim = gm_FindCharacter(g_victim);
  if (!victim) {
    g_request = false;
    return;
  }
  // The byte must be set as well, since the ransom rate below is taken from it.
  const bool held = held_here(g_victim) && victim->handlung_byte != 0;
  // Stays true after his release, which tells "no longer held" from "not yet taken".
  g_kidnapped = g_kidnapped || held;
  if (!g_kidnapped && !taking(g_victim)) {
    // make_people made the first attempt, so at most five more follow here.
    if (g_attempts < kAttempts) kidnap(head, victim);
    return;
  }
  // The round start after the seizure and each one after it while he is held: a demand.
  const int32_t round = step / kSteps;
  // With 4 steps a round, a victim held from step 9 gets his first demand at step 12 and the next
  // at step 16. Wealth is clamped before the rate is applied, so debts give a demand of 0.
  if (held && step % kSteps == 0 && round != g_demand_round) {
    g_demand_round = round;
    const int32_t wealth = std::clamp(eval_GetVermoegen(victim), 0, HE_LOESEGELD_KAPPE);
    he_RequestLoesegeld(victim->id, head->id, g_den, int32_t(float(wealth) * he_LoesegeldRate(victim->handlung_byte)));
    return;
  }
  // Runs once, at the first step that finds him free again; clearing g_request ends the script,
  // and the last requests still go out below.
  if (g_kidnapped && !held && !g_armed) {
    g_armed = true;
    g_request = false;
    he_RequestUeberfall(g_camp, kSpot, g_people + 2, 3);
    if (gm_GebaeudeInst* werk = drv_ComputerWorkshop()) he_RequestAngriff(g_den, werk->id, g_people + 5, 3);
  }
}

void drv_BandsCommand(const cm_Command* cmd, FILE* out) {
  if (!g_print || !out || !cmd) return;
  const int round = int(gm_CurrentDate.round) + 1;
  // Runs before the switch, so phases are compared after each command, whatever its type.
  drv_PrintLocalPhases(out, round, "bands", ours, &g_local);
  switch (cmd->type) {
    case 28: {
      // Comes before the type filter, because a message to the head is a request of a type ours()
      // rejects.
      drv_PrintHeadText(out, round, "bands", g_head, 1412, 1416);
      const uint8_t* p = cm_LongPayloadData(HE_REQUEST_SIZE);
      if (!p || !ours(p[4])) return;
      // The head is the first human organizer of a kidnapping, on every machine and a replay.
      int32_t person;
      std::memcpy(&person, p + 8, 4);
      const gm_Character* who = gm_FindCharacter(person);
      if (g_head == -1 && p[4] == HE_ENTFUEHREN && who && (who->kind == 6 || who->kind == 7)) g_head = person;
      // The command has already run, so an action it created has the newest serial; another type
      // there means that none was made on this machine.
      const HE* a = he_FindSerial(he_NextSerial - 1);
      if (a && a->type == p[4])
        fprintf(out, "round %d bands type %d serial %d phase %d created\n", round, int(a->type), int(a->serial),
                int(a->phase));
      else
        fprintf(out, "round %d bands type %d not created here\n", round, int(p[4]));
      return;
    }
    case 29: {
      const HE* a = he_FindSerial(cm_Get32(cmd, 16));
      if (!a || !ours(a->type)) return;
      fprintf(out, "round %d bands type %d serial %d phase %d\n", round, int(a->type), int(a->serial), int(a->phase));
      return;
    }
    case 15:
    case 16: {
      const int32_t payee = cm_Get32(cmd, 16), payer = cm_Get32(cmd, 20);
      // Until a kidnapping request has named the head, payments are not printed.
      if (g_head == -1 || (payee != g_head && payer != g_head)) return;
      fprintf(out, "round %d bands payment %d from %d to %d\n", round, int(cm_Get32(cmd, 29)), int(payer),
              int(payee));
      return;
    }
    case 39:
      fprintf(out, "round %d bands fight requested\n", round);
      return;
    case 91: {
      const gm_Character* p = gm_FindCharacter(cm_Get32(cmd, 16));
      fprintf(out, "round %d bands prison of %d now %d\n", round, int(cm_Get32(cmd, 16)), p ? int(p->handlung_byte) : -1);
      return;
    }
    default: return;
  }
}
