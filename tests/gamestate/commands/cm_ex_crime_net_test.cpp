// Two machines through the game server record crimes at once: each requests one crime with a
// location and one without, carrying its own counter. Both machines end with the same rows,
// ids, counter and generator state, and no two crimes share an id.
#include <chrono>
#include <cstdio>
#include <set>
#include <sstream>
#include <string>

#include "gamestate/commands/cm_ex_crime.h"
#include "gamestate/commands/cm_ex_system.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/gm.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_checksum.h"
#include "platform/rnd.h"
#include "tests/gamestate/commands/cm_fixture.h"
#include "town/gs.h"
#include "town/town_services.h"
#include "units/net/net.h"

namespace {

constexpr int kWaitMs = 180000; // a guard against a hang only
constexpr int kCrimes = 4;
using Clock = std::chrono::steady_clock;

int machine(uint16_t port, int id, const std::string& log) {
  nt_Reset();
  cm_Start();
  cm_ResetSys();
  gm_ClearCharacters();
  gs_ResetStraftaten();
  // The offenders of both machines exist on both before any crime can come.
  for (int k = 1; k <= 2; ++k) {
    gm_Characters[k].slot = uint16_t(k);
    gm_Characters[k].kind = 3;
    gm_Characters[k].id = 100 * k;
  }
  if (nt_Connect("127.0.0.1", port) < 0) return 2;
  if (!cm_Init()) return 3;
  auto deadline = Clock::now() + std::chrono::milliseconds(kWaitMs);
  while (!(cm_NetGameFlags & 0x04) && Clock::now() < deadline && !nt_ConnLost) cmt::pump();
  if (!(cm_NetGameFlags & 0x04)) return 4;
  gs_Straftat s{};
  s.opfer = -1;
  s.taeter = 100 * id;
  s.law = uint8_t(id);
  for (int32_t place : {-1, 5000 + id}) {
    s.place = place;
    if (cm_RequestAddStraftat(&s) < 0) return 5;
  }
  auto recorded = [] {
    int n = 0;
    for (const gs_Straftat& r : Straftat) n += r.status == 1;
    return n;
  };
  while (recorded() < kCrimes && Clock::now() < deadline && !nt_ConnLost) cmt::pump();
  if (recorded() != kCrimes) return 6;
  FILE* f = fopen(log.c_str(), "w");
  if (!f) return 7;
  for (int i = 0; i < kCrimes; ++i) {
    const gs_Straftat& r = Straftat[i];
    fprintf(f, "row %d %d %d\n", int32_t(r.st_id), int32_t(r.taeter), int32_t(r.place));
  }
  uint32_t parts[GM_CRC_TEILE];
  gm_StateCrcParts(parts);
  fprintf(f, "st_id %d rnd %08x crc %08x\n", st_id, rnd_GetState(), parts[GM_CRC_STRAFTATEN]);
  fclose(f);
  cm_Close();
  return 0;
}

TEST(CmCrimeNet, BothMachinesRecordTheSameCrimesWithIdsOfTheirOwn) {
  std::vector<std::string> logs = cmt::run_machines("cmc", 2, machine);
  ASSERT_EQ(logs.size(), 2u);
  EXPECT_EQ(logs[0], logs[1]);
  std::istringstream in(logs[0]);
  std::set<int> ids;
  std::string word;
  int rows = 0;
  for (std::string line; std::getline(in, line);) {
    std::istringstream l(line);
    int id = 0;
    if (l >> word >> id && word == "row") {
      ids.insert(id);
      ++rows;
    }
  }
  EXPECT_EQ(rows, kCrimes);
  EXPECT_EQ(ids.size(), size_t(kCrimes));
}

} // namespace
