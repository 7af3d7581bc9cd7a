// Two machines through the game server create their players' heads: each sees its own head
// as kind 6 and the other's as kind 7, with the same ids, the same person state and the same
// machine behind each head.
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "gamestate/commands/cm_ex_persons.h"
#include "gamestate/commands/cm_ex_system.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/gm.h"
#include "gamestate/gm_character.h"
#include "scripts/cut.h"
#include "tests/gamestate/commands/cm_fixture.h"
#include "units/net/net.h"
#include "units/net/netserver.h"

namespace {

constexpr int kWaitMs = 180000; // a guard against a hang only
using Clock = std::chrono::steady_clock;

int count_heads() {
  int n = 0;
  for (const gm_Character& c : gm_Characters)
    if (c.slot != GM_SLOT_NONE && (c.kind == 6 || c.kind == 7)) ++n;
  return n;
}

// One machine: joins, waits for the server's ready flag, requests its head and writes
// "name kind id" of both heads and the person-state CRC.
int machine(uint16_t port, int id, const std::string& log) {
  nt_Reset();
  cm_Start();
  cm_ResetSys();
  gm_ClearCharacters();
  if (nt_Connect("127.0.0.1", port) < 0) return 2;
  if (!cm_Init()) return 3;
  auto deadline = Clock::now() + std::chrono::milliseconds(kWaitMs);
  while (!(cm_NetGameFlags & 0x04) && Clock::now() < deadline && !nt_ConnLost) cmt::pump();
  if (!(cm_NetGameFlags & 0x04)) return 4;
  char name[8];
  snprintf(name, sizeof name, "M%d", id);
  if (cm_RequestCreatePlayer(-1, -1, 20, 0, 1342, 0, 0, name, "Haus") < 0) return 5;
  while (count_heads() < 2 && Clock::now() < deadline && !nt_ConnLost) cmt::pump();
  if (count_heads() != 2) return 6;
  FILE* f = fopen(log.c_str(), "w");
  if (!f) return 7;
  for (const gm_Character& c : gm_Characters)
    if (c.slot != GM_SLOT_NONE) fprintf(f, "%s %d %d %d\n", c.vorname, c.kind, c.id, cut_MachineOf(&c));
  fprintf(f, "crc %08x\n", gm_CharacterStateCrc());
  fclose(f);
  // A machine that leaves ends the game for all, maybe before the other has its second head:
  // the server releases the syncs only once both have sent theirs, so each leaves only then.
  const int32_t sync = cm_RequestSysMessage(14, nullptr);
  if (sync < 0) return 8;
  while (cm_GetRequestState(sync) == CM_STATE_PENDING && Clock::now() < deadline && !nt_ConnLost) cmt::pump();
  if (cm_GetRequestState(sync) != CM_STATE_DONE) return 9;
  cm_Close();
  return 0;
}

// The line of a head by its first name.
std::string line_of(const std::string& log, const std::string& name) {
  std::istringstream in(log);
  for (std::string line; std::getline(in, line);)
    if (line.rfind(name + " ", 0) == 0) return line;
  return "";
}

std::string with_kind(const std::string& line, int kind) {
  std::string s = line;
  size_t a = s.find(' ');
  if (a != std::string::npos && a + 1 < s.size()) s[a + 1] = char('0' + kind);
  return s;
}

TEST(CmSysNet, HeadsAreKind6OnTheRequesterAnd7Elsewhere) {
  std::vector<std::string> logs = cmt::run_machines("cms", 2, machine);
  ASSERT_EQ(logs.size(), 2u);
  const std::string& a = logs[0];
  const std::string& b = logs[1];
  std::string a1 = line_of(a, "M1"), a2 = line_of(a, "M2"), b1 = line_of(b, "M1"), b2 = line_of(b, "M2");
  ASSERT_FALSE(a1.empty() || a2.empty() || b1.empty() || b2.empty());
  EXPECT_EQ(a1, with_kind(a1, 6));
  EXPECT_EQ(a2, with_kind(a2, 7));
  EXPECT_EQ(b1, with_kind(a1, 7)); // same id, the other kind
  EXPECT_EQ(b2, with_kind(a2, 6));
  EXPECT_EQ(line_of(a, "crc"), line_of(b, "crc"));
  // Both machines know each head as a human player's and by the same machine, one each.
  const std::string m1 = a1.substr(a1.rfind(' ') + 1), m2 = a2.substr(a2.rfind(' ') + 1);
  EXPECT_NE(m1, m2);
  EXPECT_NE(m1, "-1");
  EXPECT_NE(m2, "-1");
}

} // namespace
