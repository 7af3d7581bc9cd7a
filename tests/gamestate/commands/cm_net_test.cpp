// Two machines through the game server on loopback run the same commands in the same order.
// The model is global, so each machine is a process of its own (forked from the test).
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/gamestate/commands/cm_fixture.h"
#include "units/net/net.h"
#include "units/net/netserver.h"

namespace {

constexpr int kCommands = 40;
constexpr int kLong = 3;
// A guard against a hang only: the loops wait on the socket, not on the clock.
constexpr int kWaitMs = 180000;
constexpr int kIdleMs = 50;

using Clock = std::chrono::steady_clock;

bool before(Clock::time_point deadline) { return Clock::now() < deadline; }

bool ready_arrived() {
  for (cm_Command* c = cm_FirstReceived(); c; c = cm_NextReceived(c))
    if (c->type == 4 && (c->payload[0] & 0x04)) return true;
  return false;
}

// One machine: joins, waits until both are in, requests its commands between pumps and
// writes what it executed, in order. Its exit status tells where it stopped.
int machine(uint16_t port, int id, const std::string& log) {
  nt_Reset();
  cm_Start();
  cmt::ran().clear();
  cm_RegisterExecutor(49, cmt::record_exec);
  cm_RegisterExecutor(38, cmt::record_exec);
  if (nt_Connect("127.0.0.1", port) < 0) return 2;
  if (!cm_Init()) return 3;
  auto deadline = Clock::now() + std::chrono::milliseconds(kWaitMs);
  while (!ready_arrived() && before(deadline)) {
    cm_SendQueue();
    cm_ReceiveCommands();
    if (!ready_arrived()) nt_WaitIo(kIdleMs);
  }
  if (!ready_arrived()) return 4;
  uint8_t data[400];
  for (int i = 0; i < kCommands; ++i) {
    if (i % (kCommands / kLong) == 1) {
      for (size_t k = 0; k < sizeof data; ++k) data[k] = uint8_t(id + i + k);
      cm_SetLongPayload(uint32_t(100 + i * 7), data);
      cm_Command c = cmt::make(38, id * 1000 + i);
      if (cm_AddRequest(&c) < 0) return 5;
    }
    cm_Command c = cmt::make(49, id * 1000 + i);
    if (cm_AddRequest(&c) < 0) return 5;
    cmt::pump();
  }
  const size_t want = size_t(2 * (kCommands + kLong));
  while (cmt::ran().size() < want && before(deadline) && !nt_ConnLost) cmt::pump();
  if (cmt::ran().size() != want) return 6;
  FILE* f = fopen(log.c_str(), "w");
  if (!f) return 7;
  for (const cmt::Ran& r : cmt::ran())
    fprintf(f, "%d %d %d %d %u\n", r.type, r.sender, r.Count, r.word, r.long_length);
  fclose(f);
  return 0;
}

TEST(CmNet, TwoMachinesThroughTheServerRunOneOrder) {
  std::vector<std::string> logs = cmt::run_machines("cm", 2, machine);
  ASSERT_EQ(logs.size(), 2u);
  EXPECT_FALSE(logs[0].empty());
  EXPECT_EQ(logs[0], logs[1]);
}

} // namespace
