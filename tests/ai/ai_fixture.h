// Set-up of the computer characters' tests: the command layer with its executors and the
// small model, the characters' state at its start, persons put into slots by hand, and a
// recorder that keeps every command of chosen types before its executor (if any) runs.
#pragma once
#include <cstring>
#include <vector>

#include "gamestate/commands/cm_command.h"
#include "gamestate/gm.h"
#include "tests/gamestate/commands/cm_sys_fixture.h"

namespace ait {

struct Seen {
  cm_Command cmd;
  std::vector<uint8_t> payload; // the long payload (type 28: the action request)
};

class Ai : public cms::Executors {
 protected:
  void SetUp() override;
  void TearDown() override;
  // A used person slot with id and kind, desires all {rate 0, decay 0, value 0}.
  gm_Character* Person(uint16_t slot, int32_t id, uint8_t kind = 3);
  // Keeps the commands of the type; with run, its executor still runs afterwards.
  void Record(uint8_t type, bool run);
  std::vector<Seen> Of(uint8_t type) const;
  // Runs every queued command.
  void Pump();
  // A building of a prototype owned by a person, in the first free building slot.
  gm_GebaeudeInst* Building(int prototype, const gm_Character* owner);
};

extern std::vector<Seen> g_seen;

// Opens count crimes of the person under the first law with penalty points (at most the
// crime table's size); fails the test when no law has any.
void OpenCrimes(const gm_Character* p, int count);

} // namespace ait
