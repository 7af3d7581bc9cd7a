/*
 * Walks one scripted player through requests whose answers come back later, and prints what the
 * executed commands show. The request side moves on by clock step and turns request slots into ids
 * once they are answered: first the house, then the guards, who need its id, then the patrol, spy
 * and saboteur orders, after which it switches itself off. The command side also works where
 * nothing was requested, so it takes the employer from the patrol's own payload. Start has to run
 * first, because -1 in the shared state marks what is not yet asked for or answered.
 */
#include "tools/driver/drv_guards.h"

#include <cstring>

#include "actions/handlers/he_wache.h"
#include "actions/he.h"
#include "gamestate/commands/cm_command.h"
#include "gamestate/commands/cm_queue.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/gm.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_gebaeude.h"
#include "tools/driver/drv_scripted.h"

namespace {

constexpr int kGuards = 4;
constexpr uint8_t kGuardHouse = 4; // a residence stands in for the guard house until the town has one
constexpr uint8_t kGuardKind = 0;
constexpr int32_t kWappen = 1342;
constexpr int32_t kFee = 200;
constexpr int32_t kLastStep = 7; // from this clock step the guards that came go without those refused

bool g_print = false, g_request = false;
int32_t g_head = -1;
int32_t g_house_slot = -1, g_house = -1;
int32_t g_guard_slots[kGuards];
int32_t g_guards[kGuards];
// The last detection seen per action slot, so that repeated phase changes print it once: -1, 12,
// 12 gives one line.
int32_t g_detected[HE_MAX];
drv_LocalPhases g_local; // the restricted actions' phases printed last

bool ours(uint8_t type) {
  switch (type) {
    case HE_SPIONAGE: case HE_SABOTAGE: case HE_PRUEGEL: case HE_STREIFE: case HE_RAZZIA: case HE_BETRIEBS_PRUEFUNG:
    case HE_UMLAND_PATROL: return true;
    default: return false;
  }
}







} // namespace

void drv_GuardsStart(bool print, bool request) {
  g_print = print;
  g_request = request;
  g_head = -1;
  g_house_slot = g_house = -1;
  for (int i = 0; i < kGuards; ++i) g_guard_slots[i] = g_guards[i] = -1;
  for (int32_t& d : g_detected) d = -1;
  drv_ResetLocalPhases(&g_local);
}

void drv_GuardsRequest(int32_t step, FILE* out) {
  if (!g_request) return;
  if (step == 0) {
    if (!drv_OwnHead()) cm_RequestCreatePlayer(-1, -1, 20, 0, kWappen, 0, 0, "Spieler", "Vobra");
    return;
  }
  gm_Character* head = drv_OwnHead();
  if (!head) {
    if (out) fprintf(out, "guards test: no head\n");
    g_request = false;
    return;
  }
  if (step == 1) {
    g_house_slot = cm_RequestAllocGeb(kGuardHouse, head->id, 0, nullptr);
    return;
  }
  if (g_house == -1) g_house = drv_ResultId(g_house_slot, true);
  if (g_house == -1) {
    // A network game's answers may take several steps to come back: only a refusal ends it.
    if (step >= kLastStep && !drv_Pending(g_house_slot)) g_request = false;
    return;
  }
  // A first slot still at -1 means the guards were not asked for yet; without this test every
  // later step would hire four more.
  if (g_guard_slots[0] == -1) {
    for (int i = 0; i < kGuards; ++i) g_guard_slots[i] = cm_RequestCreateChr(kGuardKind, -1, -1, 25, g_house, 0, 0, 0);
    return;
  }
  // Ids are read anew at each step. With three of four ids at step 5 the orders wait; at step 7
  // they go out unless a request is still pending, and the missing guard stays in the array as -1.
  int n = 0;
  bool waiting = false;
  for (int i = 0; i < kGuards; ++i) {
    n += (g_guards[i] = drv_ResultId(g_guard_slots[i], false)) != -1;
    waiting = waiting || drv_Pending(g_guard_slots[i]);
  }
  if (n < kGuards && (step < kLastStep || waiting)) return;
  // Cleared before the workshop test, so the orders get one attempt whatever its result.
  g_request = false;
  gm_GebaeudeInst* werk = drv_ComputerWorkshop();
  if (!werk || !n) {
    if (out) fprintf(out, "guards test: no computer workshop or guards\n");
    return;
  }
  gm_Character* rival = gm_CharacterAt(werk->betreiber);
  he_RequestStreife(head->id, werk->id, g_house, g_guards, kGuards);
  he_RequestSpionage(head->id, rival->id, werk->id, kFee);
  he_RequestSabotage(head->id, werk->id, -1, kFee);
}

void drv_GuardsCommand(const cm_Command* cmd, FILE* out) {
  if (!g_print || !out || !cmd) return;
  const int round = int(gm_CurrentDate.round) + 1;
  // Stands before the switch so that it runs after every command, including types the switch
  // ignores.
  drv_PrintLocalPhases(out, round, "guards", ours, &g_local);
  switch (cmd->type) {
    case 28: {
      drv_PrintHeadText(out, round, "guards", g_head, 1412, 1416);
      const uint8_t* p = cm_LongPayloadData(HE_REQUEST_SIZE);
      if (!p || !ours(p[4])) return;
      int32_t person;
      std::memcpy(&person, p + 8, 4);
      // The patrol's employer: every machine and a replay learn him here (the computer persons'
      // spies, saboteurs and thugs come from others).
      if (g_head == -1 && p[4] == HE_STREIFE) g_head = person;
      // The newest action has the serial before the next one: 40 when the next is 41. A missing
      // action or another type means the request made none here.
      const HE* a = he_FindSerial(he_NextSerial - 1);
      if (a && a->type == p[4])
        fprintf(out, "round %d guards type %d serial %d phase %d created\n", round, int(a->type), int(a->serial),
                int(a->phase));
      else
        fprintf(out, "round %d guards type %d not created here\n", round, int(p[4]));
      return;
    }
    case 29: {
      const HE* a = he_FindSerial(cm_Get32(cmd, 16));
      if (!a || !ours(a->type)) return;
      fprintf(out, "round %d guards type %d serial %d phase %d\n", round, int(a->type), int(a->serial), int(a->phase));
      const int32_t slot = he_SlotOf(a);
      if (a->type == HE_STREIFE && slot >= 0) {
        const int32_t seen = he_GetData32(a, he_streife::DETECTED);
        if (seen != -1 && seen != g_detected[slot])
          fprintf(out, "round %d guards patrol %d detected crime action %d\n", round, int(a->serial), int(seen));
        g_detected[slot] = seen;
      }
      return;
    }
    default: return;
  }
}
