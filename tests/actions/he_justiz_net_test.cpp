// Two machines through the game server: each machine's head insults a computer person and
// writes a pamphlet against another, decided on his own machine with draws from its local
// stream; the first machine moves the clock through three hours. Both end with the same
// shared state.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "actions/handlers/he_justiz.h"
#include "actions/he.h"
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
using netm::Clock;
using netm::idle;

std::string g_dir;

gm_Character* person(uint16_t slot, uint8_t kind) {
  gm_Character& c = gm_Characters[slot];
  c.slot = slot;
  c.id = 2000 + slot;
  c.kind = kind;
  c.rivale = -1;
  c.active = 1;
  c.talente[4] = uint8_t(slot % 200);
  return &c;
}

int live_pamphlets() {
  int n = 0;
  for (int32_t rank = 0; rank < he_OrderCount(); ++rank) n += he_OrderAt(rank)->type == HE_PAMPHLET;
  return n;
}

int machine(uint16_t port, int id, const std::string& log) {
  if (int rc = netm::open(g_dir, kGulden); rc != 0) return rc;
  gm_StadtCharacter = person(0, 10);
  gm_Character* mine = person(uint16_t(id), 6);
  person(uint16_t(3 - id), 7);
  for (uint16_t s = 3; s < GM_MAX_CHARACTERS; ++s) person(s, 3); // a reader in every slot the pamphlets visit
  gm_CurrentPlayer = mine;
  gm_CurrentDate = {0, 8, 0, 0};
  if (int rc = netm::begin(); rc != 0) return rc;
  // Each machine draws its own: the decisions differ from the other machine's stream.
  netm::seed_local(id);

  const auto deadline = netm::deadline();
  if (int rc = netm::join(port, deadline); rc != 0) return rc;

  const int32_t insulted = 2000 + (id == 1 ? 3 : 4), target = 2000 + (id == 1 ? 5 : 6);
  if (he_RequestBeleidigung(mine->id, insulted) < 0) return 5;
  if (he_RequestPamphlet(mine->id, target) < 0) return 6;

  // The first machine ticks the clock minute by minute to 11:00, then once more when all its
  // requests have come back, as the mark that the stream is complete. Which way the insulted
  // decide depends on how far each machine's own stream has run: only the sameness counts.
  const gm_Date end = {0, 11, 0, 0}, last = {0, 11, 1, 0};
  int32_t tick = -1;
  while (Clock::now() < deadline && !nt_ConnLost) {
    cmt::pump();
    if (gm_CompareDate(&gm_CurrentDate, &last) >= 0) break;
    if (id != 1 || !idle(tick)) continue;
    if (tick < 0 && live_pamphlets() < 2) continue; // the clock starts once both machines' are in
    gm_Date next = gm_CurrentDate;
    gm_AddTime(&next, 0, 1, 0);
    if (gm_CompareDate(&next, &end) > 0) next = last;
    tick = cm_RequestClockTick(&next);
  }
  if (!netm::sync(deadline)) return 9;
  FILE* f = fopen(log.c_str(), "w");
  if (!f) return 7;
  int pamphlets = 0, insults = 0;
  for (int32_t rank = 0; rank < he_OrderCount(); ++rank) {
    const HE* a = he_OrderAt(rank);
    if (a->phase < 0) continue;
    pamphlets += a->type == HE_PAMPHLET;
    insults += a->type == HE_BELEIDIGUNG;
  }
  fprintf(f, "clock %d:%02d pamphlets %d insults %d\n", int(gm_CurrentDate.hour), int(gm_CurrentDate.minute),
          pamphlets, insults);
  for (uint16_t s = 1; s <= 6; ++s) fprintf(f, "person %d flags %08x\n", int(s), unsigned(gm_Characters[s].flags));
  for (uint16_t t : {5, 6}) {
    int readers = 0, sum = 0;
    for (int r = 0; r < GM_MAX_CHARACTERS; ++r) {
      readers += gm_GunstMatrix[t][r] != 0;
      sum += gm_GunstMatrix[t][r];
    }
    fprintf(f, "target %d readers %d favour %d\n", int(t), readers, sum);
  }
  fprintf(f, "state %08x actions %08x\n", gm_StateCrc(), he_StateCrc());
  fclose(f);
  cm_Close();
  return 0;
}

TEST(JustizNet, ADecidingPamphletAndInsultLeaveBothMachinesAlike) {
  char tmpl[] = "/tmp/he_justiz_netXXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  g_dir = std::string(tmpl) + "/";
  fx_ProtoSet s;
  fx_ClearProtos(&s);
  fx_SetObjekt(&s, kGulden, 9, "Gulden");
  ASSERT_TRUE(fx_WriteProtos(&s, g_dir.c_str()));
  std::vector<std::string> logs = cmt::run_machines("he", 2, machine);
  std::filesystem::remove_all(tmpl);
  ASSERT_EQ(logs.size(), 2u);
  EXPECT_NE(logs[0].find("clock 11:01 pamphlets 2 insults"), std::string::npos) << logs[0];
  EXPECT_EQ(logs[0].find("readers 0 "), std::string::npos) << logs[0]; // the visits changed favour
  EXPECT_EQ(logs[0], logs[1]);
}

} // namespace
