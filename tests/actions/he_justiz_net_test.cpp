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
#include "engine3d/d3.h"
#include "gamestate/commands/cm_ex_system.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/gm.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_checksum.h"
#include "gamestate/gm_hooks.h"
#include "gamestate/gm_markt.h"
#include "host/system.h"
#include "platform/err.h"
#include "platform/mem.h"
#include "platform/rnd.h"
#include "tests/fixtures/proto_writer.h"
#include "tests/gamestate/commands/cm_fixture.h"
#include "units/net/net.h"

namespace {

constexpr int kGulden = 1;
constexpr int kWaitMs = 180000; // a guard against a hang only
using Clock = std::chrono::steady_clock;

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

bool idle(int32_t slot) { return slot < 0 || cm_GetRequestState(slot) != CM_STATE_PENDING; }

int machine(uint16_t port, int id, const std::string& log) {
  host_SetHeadless(true);
  err_Start([] {}, nullptr, nullptr, ERR_FLAG_MSGBOX);
  d3_StartCore();
  m_init(4096);
  nt_Reset();
  cm_Start();
  cm_ResetSys();
  cm_ResetRequests();
  gm_Reset();
  gm_ClearCharacters();
  gm_ResetMarkt();
  gm_ResetDate();
  if (gm_Open(g_dir.c_str()) != 0) return 10;
  gm_KurvenPunkt kurve[2] = {{1400, 1000}, {1420, 2000}};
  fx_MakeStadt(&gm_Staedte[0], "Testburg", kGulden, kurve, 2, kurve, 2);
  gm_InitMaerkte();
  gm_StadtCharacter = person(0, 10);
  gm_Character* mine = person(uint16_t(id), 6);
  person(uint16_t(3 - id), 7);
  for (uint16_t s = 3; s < GM_MAX_CHARACTERS; ++s) person(s, 3); // a reader in every slot the pamphlets visit
  gm_CurrentPlayer = mine;
  gm_CurrentDate = {0, 8, 0, 0};
  if (he_Init() != 0) return 13;
  he_NextSerial = 10;
  main_GameMode = MAIN_MODE_NETWORK | MAIN_MODE_NEW;
  sv_HumanPlayers = 2;
  // Each machine draws its own: the decisions differ from the other machine's stream.
  rnd_LocalSeed(uint32_t(id) * 7919u);

  if (nt_Connect("127.0.0.1", port) < 0) return 2;
  if (!cm_Init()) return 3;
  auto deadline = Clock::now() + std::chrono::milliseconds(kWaitMs);
  while (!(cm_NetGameFlags & 0x04) && Clock::now() < deadline && !nt_ConnLost) cmt::pump();
  if (!(cm_NetGameFlags & 0x04)) return 4;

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
  for (int i = 0; i < 50; ++i) cmt::pump();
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
