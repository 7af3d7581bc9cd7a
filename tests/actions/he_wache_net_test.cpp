// Two machines through the game server: the first machine's head sends two guards on a
// patrol around a workshop, the second's sends a spy after the workshop's master; each is
// decided on its requester's machine with draws from its own local stream, and the first
// machine moves the clock through four days. Both end with the same shared state.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "actions/handlers/he_wache.h"
#include "actions/he.h"
#include "actions/he_types.h"
#include "engine3d/d3.h"
#include "gamestate/commands/cm_ex_system.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/gm.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_checksum.h"
#include "gamestate/gm_gebaeude.h"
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

constexpr int kGulden = 1, kWerk = 41, kWache = 60;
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
  c.talente[2] = uint8_t(40 * slot);
  return &c;
}

int live(uint8_t type) {
  int n = 0;
  for (int32_t rank = 0; rank < he_OrderCount(); ++rank) n += he_OrderAt(rank)->type == type;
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
  for (uint16_t s = 3; s <= 8; ++s) person(s, 3);
  gm_CurrentPlayer = mine;
  gm_IdCounter = 5000;
  gm_GebaeudeInst* werk = gm_CreateGebaeude(kWerk, 5);
  gm_GebaeudeInst* wache = gm_CreateGebaeude(kWache, 1);
  gm_GebaeudeInst* other = gm_CreateGebaeude(kWerk, 6);
  if (!werk || !wache || !other) return 11;
  werk->betreiber = 5;
  other->betreiber = 6;
  gm_CurrentDate = {0, 8, 0, 0};
  if (he_Init() != 0) return 13;
  he_NextSerial = 10;
  main_GameMode = MAIN_MODE_NETWORK | MAIN_MODE_NEW;
  sv_HumanPlayers = 2;
  rnd_LocalSeed(uint32_t(id) * 7919u);

  if (nt_Connect("127.0.0.1", port) < 0) return 2;
  if (!cm_Init()) return 3;
  auto deadline = Clock::now() + std::chrono::milliseconds(kWaitMs);
  while (!(cm_NetGameFlags & 0x04) && Clock::now() < deadline && !nt_ConnLost) cmt::pump();
  if (!(cm_NetGameFlags & 0x04)) return 4;

  if (id == 1) {
    const int32_t guards[2] = {2003, 2004};
    if (he_RequestStreife(mine->id, werk->id, wache->id, guards, 2) < 0) return 5;
  } else if (he_RequestSpionage(mine->id, 2005, werk->id, 300) < 0) {
    return 6;
  }

  // The first machine ticks the clock by 20 minutes to the fourth day, then once more when
  // its requests have come back, as the mark that the stream is complete.
  const gm_Date end = {3, 20, 0, 0}, last = {3, 20, 1, 0};
  int32_t tick = -1;
  int patrols = 0, spies = 0;
  while (Clock::now() < deadline && !nt_ConnLost) {
    cmt::pump();
    patrols = std::max(patrols, live(HE_STREIFE));
    spies = std::max(spies, live(HE_SPIONAGE));
    if (gm_CompareDate(&gm_CurrentDate, &last) >= 0) break;
    if (id != 1 || !idle(tick)) continue;
    if (tick < 0 && (live(HE_STREIFE) < 1 || live(HE_SPIONAGE) < 1)) continue; // both orders are in
    gm_Date next = gm_CurrentDate;
    gm_AddTime(&next, 0, 20, 0);
    if (gm_CompareDate(&next, &end) > 0) next = last;
    tick = cm_RequestClockTick(&next);
  }
  for (int i = 0; i < 50; ++i) cmt::pump();
  FILE* f = fopen(log.c_str(), "w");
  if (!f) return 7;
  fprintf(f, "day %d clock %d:%02d patrols %d/%d spies %d/%d\n", int(gm_CurrentDate.round), int(gm_CurrentDate.hour),
          int(gm_CurrentDate.minute), patrols, live(HE_STREIFE), spies, live(HE_SPIONAGE));
  int temporary = 0;
  for (const gm_Character& c : gm_Characters) temporary += c.slot != GM_SLOT_NONE && c.kind == 13;
  fprintf(f, "temporary persons %d\n", temporary);
  fprintf(f, "state %08x actions %08x\n", gm_StateCrc(), he_StateCrc());
  fclose(f);
  cm_Close();
  return 0;
}

TEST(WacheNet, APatrolAndASpyingLeaveBothMachinesAlike) {
  char tmpl[] = "/tmp/he_wache_netXXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  g_dir = std::string(tmpl) + "/";
  fx_ProtoSet s;
  fx_ClearProtos(&s);
  fx_SetObjekt(&s, kGulden, 9, "Gulden");
  fx_SetGebaeude(&s, kWerk, 21, "Werk");
  fx_SetGebaeude(&s, kWache, 5, "Wache");
  ASSERT_TRUE(fx_WriteProtos(&s, g_dir.c_str()));
  std::vector<std::string> logs = cmt::run_machines("he", 2, machine);
  std::filesystem::remove_all(tmpl);
  ASSERT_EQ(logs.size(), 2u);
  EXPECT_NE(logs[0].find("day 3 clock 20:01 patrols 1/0 spies 1/0"), std::string::npos) << logs[0];
  EXPECT_EQ(logs[0], logs[1]);
}

} // namespace
