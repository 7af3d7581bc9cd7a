/*
 * Puts one recording function in front of the command executors for the length of a test. SetUp
 * saves each table entry and replaces it, the recorder logs type and payload and then calls the
 * saved entry, and TearDown puts the entries back. Tests queue commands, drain them and read the
 * log by type.
 */
#include "tests/town/town_fixture.h"

#include "actions/he_types.h"
#include "gamestate/commands/cm_command.h"
#include "gamestate/commands/cm_queue.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_hooks.h"
#include "gamestate/gm_objekt.h"
#include "shell/round_ops.h"
#include "tests/gamestate/commands/cm_fixture.h"
#include "town/gs.h"
#include "town/town_services.h"

namespace twt {

namespace {
cm_ExecProc g_orig[CM_TYPES];

int32_t recorder(cm_Command* cmd, cm_RequestSlot* slot) {
  if (!cmd) return 0;
  Sent s{cmd->type, {}};
  // A nonzero joined length means a long record, whose bytes lie outside cmd; otherwise the
  // fixed-size payload is copied.
  if (cm_LongPayloadLength) s.data.assign(cm_LongPayload, cm_LongPayload + cm_LongPayloadLength);
  else s.data.assign(cmd->payload, cmd->payload + CM_PAYLOAD_SIZE);
  // Logged before the executor runs, so a command that fails is still in the list.
  sent().push_back(std::move(s));
  return g_orig[cmd->type] ? g_orig[cmd->type](cmd, slot) : 0;
}
} // namespace

std::vector<Sent>& sent() {
  static std::vector<Sent> list;
  return list;
}

void Town::SetUp() {
  cmx::Model::SetUp();
  gs_ResetGesetze();
  gs_ResetStraftaten();
  sent().clear();
  for (int t = 0; t < CM_TYPES; ++t) {
    g_orig[t] = cm_ExecTable[t];
    cm_ExecTable[t] = recorder;
  }
}

void Town::TearDown() {
  he_FreeAll(); // no action a test made is found by the next
  // If recorder stayed in the table, a later SetUp could save it as its own original and it would
  // call itself without end.
  for (int t = 0; t < CM_TYPES; ++t) cm_ExecTable[t] = g_orig[t];
  sent().clear();
  gm_ResetHooks();
  main_ResetRoundOps();
  gm_CurrentPlayer = nullptr;
  gs_ResetGesetze();
  gs_ResetStraftaten();
  cmx::Model::TearDown();
}

gm_Character* Town::Living(uint16_t slot, uint8_t kind) {
  gm_Character* p = Person(slot, kind);
  p->active = 1;
  p->age = 30;
  p->vitalitaet[4] = 12.0f;
  for (int i = 0; i < 8; ++i) p->verwandte[i] = -1;
  return p;
}

// Returns copies, so a result outlives a later sent().clear().
std::vector<Sent> Town::Of(uint8_t type) const {
  std::vector<Sent> out;
  for (const Sent& s : sent())
    if (s.type == type) out.push_back(s);
  return out;
}

void Town::Drain() {
  // The count is fixed: sixteen pumps, with no look at the queue.
  for (int i = 0; i < 16; ++i) cmt::pump();
}

// Returns null without a treasury; the building itself stays reachable through rathaus.
gm_ObjektInst* Town::Rathaus(bool with_room, bool with_treasury) {
  rathaus = Building(cmx::kGebSonder + 1, nullptr); // class 15
  gm_ObjektInst* treasury = nullptr;
  if (with_room) Put(rathaus->id, cmx::kRatsRaum, 1);
  if (with_treasury) treasury = Put(rathaus->id, cmx::kSchatz, 1);
  return treasury;
}

} // namespace twt
