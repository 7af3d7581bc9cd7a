// Shared set-up of the command layer tests: a fresh layer in single-player mode and a
// recording executor.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gamestate/commands/cm_command.h"
#include "gamestate/commands/cm_exec.h"
#include "gamestate/commands/cm_queue.h"

namespace cmt {

struct Ran {
  uint8_t type;
  uint8_t sender;
  int32_t Count;
  int32_t word; // the first payload word
  uint32_t long_length;
  bool had_slot;
};

std::vector<Ran>& ran();
// Records the command and reports success.
int32_t record_exec(cm_Command* cmd, cm_RequestSlot* slot);
// A cleared record of the type with its first payload word.
cm_Command make(uint8_t type, int32_t word = 0);
// A record as it arrives from another machine.
cm_Command arrived(uint8_t type, uint8_t sender, int32_t count, int32_t next_part = 0, int32_t word = 0);
// A long-payload part: the first carries the total length.
cm_Command part(uint8_t sender, int32_t count, int32_t next_part, int32_t total = -1);
// One pump of the single-player layer.
void pump();

// One machine of a network test: joins the server at the port as machine `index` (1-based)
// and writes what it saw to `log`; its result is the process's exit status (0 ok).
using Machine = int (*)(uint16_t port, int index, const std::string& log);
// Runs `count` machines, each in a process of its own, against a game server for `count`
// players that runs in a process of its own too: nothing forks while a thread runs. Returns
// the machines' logs; every failing step adds a test failure.
std::vector<std::string> run_machines(const char* game, int count, Machine machine);

class Layer : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
};

} // namespace cmt
