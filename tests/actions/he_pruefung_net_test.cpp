// Two machines through the game server: the first machine requests the master's examination
// of the second machine's head, a human head there and another machine's on the first. The
// examination runs on the head's own machine only, at its round start, and both machines end
// with the head one grade up and the same shared state.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "actions/he.h"
#include "actions/he_tick.h"
#include "actions/he_types.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/gm.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_checksum.h"
#include "tests/fixtures/net_machine.h"
#include "tests/fixtures/proto_writer.h"
#include "tests/gamestate/commands/cm_fixture.h"
#include "units/net/net.h"

namespace {

constexpr int kGulden = 1;
constexpr uint8_t kExamination = 36, kCertificate = 38;
constexpr uint8_t kGrade1 = 24; // grade 1 of group 6; the examination makes it 23
using netm::Clock;
using netm::idle;
using netm::live;

std::string g_dir;

gm_Character* person(uint16_t slot, uint8_t kind) {
  gm_Character& c = gm_Characters[slot];
  c.slot = slot;
  c.id = 2000 + slot;
  c.kind = kind;
  c.rivale = -1;
  c.active = 1;
  c.beruf = kGrade1;
  for (int r = 0; r < 8; ++r) c.verwandte[r] = -1;
  return &c;
}


int machine(uint16_t port, int id, const std::string& log) {
  if (int rc = netm::open(g_dir, kGulden); rc != 0) return rc;
  gm_StadtCharacter = person(0, 10);
  gm_Character* mine = person(uint16_t(id), 6);
  gm_Character* other = person(uint16_t(3 - id), 7);
  gm_CurrentPlayer = mine;
  gm_CurrentDate = {0, 8, 0, 0};
  if (int rc = netm::begin(); rc != 0) return rc;
  netm::seed_local(id);

  const auto deadline = netm::deadline();
  if (int rc = netm::join(port, deadline); rc != 0) return rc;

  const gm_Character* examinee = id == 1 ? other : mine; // machine 2's head on both
  if (id == 1) {
    HE_request r = he_NewRequest(kExamination, examinee->id, HE_FLAG_RESTRICTED | HE_FLAG_ROUND);
    r.owner = -1;
    std::memcpy(r.data, &examinee->id, 4);
    if (cm_RequestAllocHE(&r) < 0) return 5;
  }
  // Machine 2 starts its round once its copy is there; machine 1 ends the stream with a clock
  // step once the new profession has come back from machine 2.
  const gm_Date last = {0, 8, 1, 0};
  bool round_started = false;
  int32_t tick = -1;
  int copies_seen = 0;
  while (Clock::now() < deadline && !nt_ConnLost) {
    cmt::pump();
    if (gm_CompareDate(&gm_CurrentDate, &last) >= 0) break;
    copies_seen = std::max(copies_seen, live(kExamination));
    if (id == 2 && !round_started && live(kExamination) > 0) {
      he_RunRoundHEs();
      round_started = true;
    }
    if (id == 1 && examinee->beruf != kGrade1 && tick < 0 && idle(tick)) tick = cm_RequestClockTick(&last);
  }
  if (!netm::sync(deadline)) return 9;
  FILE* f = fopen(log.c_str(), "w");
  if (!f) return 7;
  fprintf(f, "clock %d:%02d profession %d\n", int(gm_CurrentDate.hour), int(gm_CurrentDate.minute),
          int(examinee->beruf));
  fprintf(f, "state %08x\n", gm_StateCrc());
  // This machine's own: where the examination ran and whether the certificate came.
  fprintf(f, "machine %d examinations %d certificates %d\n", id, copies_seen, live(kCertificate));
  fclose(f);
  cm_Close();
  return 0;
}

TEST(PruefungNet, TheHeadOfTheOtherMachineIsExaminedOnItsOwnMachineOnly) {
  char tmpl[] = "/tmp/he_pruefung_netXXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  g_dir = std::string(tmpl) + "/";
  fx_ProtoSet s;
  fx_ClearProtos(&s);
  fx_SetObjekt(&s, kGulden, 9, "Gulden");
  ASSERT_TRUE(fx_WriteProtos(&s, g_dir.c_str()));
  std::vector<std::string> logs = cmt::run_machines("he", 2, machine);
  std::filesystem::remove_all(tmpl);
  ASSERT_EQ(logs.size(), 2u);
  const size_t own = logs[0].find("machine ");
  ASSERT_NE(own, std::string::npos) << logs[0];
  EXPECT_NE(logs[0].find("clock 8:01 profession 23"), std::string::npos) << logs[0];
  EXPECT_EQ(logs[0].substr(0, own), logs[1].substr(0, logs[1].find("machine "))); // the shared part alike
  EXPECT_NE(logs[0].find("machine 1 examinations 0 certificates 0"), std::string::npos) << logs[0];
  EXPECT_NE(logs[1].find("machine 2 examinations 1 certificates 1"), std::string::npos) << logs[1];
}

} // namespace
