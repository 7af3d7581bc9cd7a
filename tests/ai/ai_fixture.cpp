/*
 * Builds the small world in which the computer characters' code is tested and listens to the
 * commands it sends. Set-up opens the model and puts global state to fixed values, tests then fill
 * person and building slots directly, and Record swaps a type's entry in the executor table for a
 * recorder. When the queue is pumped, the recorder stores the command in g_seen, where Of finds
 * it, and runs the replaced executor only on request.
 */
#include "tests/ai/ai_fixture.h"

#include <gtest/gtest.h>

#include "ai/ai.h"
#include "ai/ai_persons.h"
#include "ai/ai_tick.h"
#include "ai/am_methods.h"
#include "ai/am_plan.h"
#include "ai/amt_helpers.h"
#include "gamestate/commands/cm_queue.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_date.h"
#include "gamestate/gm_hooks.h"
#include "town/gs.h"
#include "town/town_services.h"

namespace ait {

std::vector<Seen> g_seen;

namespace {
cm_ExecProc g_chained[CM_TYPES];
bool g_run[CM_TYPES];

// Copies the command and the global long payload before the chained executor can change them.
// Without a chained run it completes the slot itself with no result.
int32_t recorder(cm_Command* cmd, cm_RequestSlot* slot) {
  Seen s;
  s.cmd = *cmd;
  s.payload.assign(cm_LongPayload, cm_LongPayload + cm_LongPayloadLength);
  g_seen.push_back(s);
  if (g_run[cmd->type] && g_chained[cmd->type]) return g_chained[cmd->type](cmd, slot);
  cm_SlotDone(slot, CM_RESULT_NONE, 0);
  return 0;
}
} // namespace

void Ai::SetUp() {
  Executors::SetUp();
  OpenModel();
  g_seen.clear();
  main_GameMode = 0;
  sv_HumanPlayers = 1;
  main_Difficulty = 1;
  ai_LocalPlayerIndex = 0;
  ai_DayPlayerIndex = 0;
  ai_Slice = {};
  ai_CurrentRival = nullptr;
  ai_SeedRnd(1);
  am_ClearMethods();
  am_ResetPlan();
  amt_TargetCount = 0;
}

void Ai::TearDown() {
  am_ClearMethods();
  main_GameMode = 0;
  sv_HumanPlayers = 1;
  Executors::TearDown();
}

gm_Character* Ai::Person(uint16_t slot, int32_t id, uint8_t kind) {
  gm_Character& c = gm_Characters[slot];
  std::memset(&c, 0, sizeof c);
  c.slot = slot;
  c.id = id;
  c.kind = kind;
  c.active = 100;
  c.rivale = -1;
  for (int r = 0; r < 8; ++r) c.verwandte[r] = -1;
  ++gm_CharacterCount;
  return &c;
}

void Ai::Record(uint8_t type, bool run) {
  // On a second Record of a type the table already holds the recorder; saving it as the chained
  // executor would make it call itself without end.
  if (cm_ExecTable[type] != recorder) g_chained[type] = cm_ExecTable[type];
  g_run[type] = run;
  cm_ExecTable[type] = recorder;
}

std::vector<Seen> Ai::Of(uint8_t type) const {
  std::vector<Seen> out;
  for (const Seen& s : g_seen)
    if (s.cmd.type == type) out.push_back(s);
  return out;
}

void Ai::Pump() {
  for (int i = 0; i < 4; ++i) cmt::pump();
}

gm_GebaeudeInst* Ai::Building(int prototype, const gm_Character* owner) {
  for (int i = 0; i < GM_MAX_GEBAEUDE; ++i) {
    gm_GebaeudeInst* g = &lpGebaeudeINST[i];
    // Prototype 0 marks a free slot; with none left the result is null.
    if (g->prototype) continue;
    std::memset(g, 0, sizeof *g);
    g->prototype = uint8_t(prototype);
    g->id = gm_IdCounter++;
    g->besitzer = owner ? owner->slot : GM_SLOT_NONE;
    g->betreiber = GM_SLOT_NONE;
    return g;
  }
  return nullptr;
}

void OpenCrimes(const gm_Character* p, int count) {
  int law = -1;
  for (int n = 0; n < 26 && law < 0; ++n) {
    int32_t w[TOWN_GESETZ_WORTE] = {};
    if (gs_GetGesetz(n, w) && w[3] > 0) law = n;
  }
  // A failed ASSERT leaves this helper only; the calling test goes on.
  ASSERT_GE(law, 0);
  gs_ResetStraftaten();
  for (int i = 0; i < count; ++i) {
    Straftat[i].st_id = 100 + i;
    Straftat[i].taeter = p->id;
    Straftat[i].opfer = -1;
    Straftat[i].law = uint8_t(law);
    Straftat[i].status = 1;
    Straftat[i].lifetime = 10;
  }
}

} // namespace ait
