// Two machines through the game server: the first machine's head has two thieves carry a
// computer person off into his den's cell; the den's master is run by the computer, so each
// round start demands a ransom, which the victim decides on the first machine with draws from
// its local stream until he pays. The first machine moves the clock through four days; every
// machine runs the round actions at each day's change. Both end with the same shared state.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "actions/handlers/he_bande.h"
#include "actions/he.h"
#include "actions/he_tick.h"
#include "actions/he_types.h"
#include "gamestate/commands/cm_command.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/gm.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_checksum.h"
#include "gamestate/gm_gebaeude.h"
#include "gamestate/gm_objekt.h"
#include "tests/fixtures/net_machine.h"
#include "tests/fixtures/proto_writer.h"
#include "tests/gamestate/commands/cm_fixture.h"
#include "units/net/net.h"

namespace {

constexpr int kGulden = 1, kHaus = 2, kDen = 26, kRaum = 45, kKeule = 344;
constexpr uint8_t kClockTick = 30;
using netm::Clock;
using netm::idle;
using netm::live;

std::string g_dir;
cm_ExecProc g_tick = nullptr;
int g_rounds = 0, g_demands = 0, g_captivities = 0;

gm_Character* person(uint16_t slot, uint8_t kind) {
  gm_Character& c = gm_Characters[slot];
  c.slot = slot;
  c.id = 2000 + slot;
  c.kind = kind;
  c.rivale = -1;
  c.active = 1;
  c.vitalitaet[0] = 100.0f;
  return &c;
}

// The round actions run at every change of day, at the same place of the stream everywhere.
int32_t tick_exec(cm_Command* cmd, cm_RequestSlot* slot) {
  const uint8_t before = gm_CurrentDate.round;
  const int32_t r = g_tick(cmd, slot);
  if (gm_CurrentDate.round != before) {
    ++g_rounds;
    he_RunRoundHEs();
  }
  return r;
}

int machine(uint16_t port, int id, const std::string& log) {
  if (int rc = netm::open(g_dir, kGulden); rc != 0) return rc;
  gm_StadtCharacter = person(0, 10);
  gm_Character* mine = person(uint16_t(id), 6);
  person(uint16_t(3 - id), 7);
  for (uint16_t s = 3; s <= 10; ++s) person(s, 3);
  gm_CurrentPlayer = mine;
  gm_IdCounter = 5000;
  gm_GebaeudeInst* den = gm_CreateGebaeude(kDen, 1);
  gm_GebaeudeInst* home = gm_CreateGebaeude(kHaus, 3);
  if (!den || !home) return 11;
  den->betreiber = 1;
  gm_SetInt32(den->klassen_daten, GM_GEB_GEFANGENER, -1);
  gm_Character* victim = gm_CharacterAt(3);
  gm_SetWohnsitz(victim, home);
  gm_CreateObjekt(victim->id, kGulden, 40000);
  // Three pairs of thieves with maces against a weaponless victim.
  for (uint16_t s = 4; s <= 9; ++s) {
    gm_CharacterAt(s)->talente[3] = 252;
    gm_CreateObjekt(gm_CharacterAt(s)->id, kKeule, 1);
  }
  gm_Character* master = gm_CharacterAt(10);
  master->kind = 1;
  master->beruf = 1;
  master->arbeit_block1[0] = 1;
  gm_SetArbeitsplatz(master, den);
  gm_CurrentDate = {0, 8, 0, 0};
  if (int rc = netm::begin(); rc != 0) return rc;
  netm::seed_local(id);
  g_rounds = g_demands = g_captivities = 0;
  g_tick = cm_ExecTable[kClockTick];
  cm_ExecTable[kClockTick] = tick_exec;

  const auto deadline = netm::deadline();
  if (int rc = netm::join(port, deadline); rc != 0) return rc;

  // The first machine ticks the clock by 20 minutes to the fourth day, then once more when its
  // requests have come back, as the mark that the stream is complete. A band tries each hour
  // until the victim is taken (the contest is a draw), the three pairs in turn.
  const gm_Date end = {3, 20, 0, 0}, last = {3, 20, 1, 0};
  int32_t tick = -1, sent = -1;
  int band = 4, attempts = 0;
  while (Clock::now() < deadline && !nt_ConnLost) {
    cmt::pump();
    he_RunEventBar(); // every frame: the demand lives in the event list
    g_demands = std::max(g_demands, live(HE_LOESEGELD));
    g_captivities = std::max(g_captivities, live(HE_SPIELER_ENTFUEHRT));
    if (gm_CompareDate(&gm_CurrentDate, &last) >= 0) break;
    if (id != 1 || !idle(tick) || !idle(sent)) continue;
    if (g_captivities == 0 && victim->handlung_byte == 0 && live(HE_ENTFUEHREN) == 0 && attempts < 12 &&
        gm_CurrentDate.minute == 0) {
      const int32_t pair[2] = {2000 + band, 2000 + band + 1};
      band = band == 8 ? 4 : band + 2;
      ++attempts;
      sent = he_RequestEntfuehren(mine->id, victim->id, home->id, den->id, pair, 2);
      continue;
    }
    gm_Date next = gm_CurrentDate;
    gm_AddTime(&next, 0, 20, 0);
    if (gm_CompareDate(&next, &end) > 0) next = last;
    tick = cm_RequestClockTick(&next);
  }
  if (!netm::sync(deadline, [] { he_RunEventBar(); })) return 12;
  cm_ExecTable[kClockTick] = g_tick;
  FILE* f = fopen(log.c_str(), "w");
  if (!f) return 7;
  fprintf(f, "day %d clock %d:%02d rounds %d captivities %d/%d prison %d cell %d\n", int(gm_CurrentDate.round),
          int(gm_CurrentDate.hour), int(gm_CurrentDate.minute), g_rounds, g_captivities,
          live(HE_SPIELER_ENTFUEHRT), int(victim->handlung_byte), int(gm_GetInt32(den->klassen_daten, 0)));
  fprintf(f, "state %08x actions %08x\n", gm_StateCrc(), he_StateCrc());
  fclose(f);
  // Only the deciding machine's copy demands, and only there the victim answers.
  if (id == 1 && g_demands == 0) return 8;
  cm_Close();
  return 0;
}

TEST(BandeNet, AKidnappingItsRoundStartDemandAndItsPaymentLeaveBothMachinesAlike) {
  char tmpl[] = "/tmp/he_bande_netXXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  g_dir = std::string(tmpl) + "/";
  fx_ProtoSet s;
  fx_ClearProtos(&s);
  fx_SetObjekt(&s, kGulden, 9, "Gulden");
  fx_SetObjekt(&s, kKeule, 8, "Streitkolben");
  fx_SetObjekt(&s, kRaum, GM_OBJ_ROOM_KLASSE, "Raum");
  fx_SetObjekt(&s, GM_WORK_ROOM, GM_OBJ_ROOM_KLASSE, "Arbeit");
  fx_SetObjekt(&s, HE_PROT_ZELLE, GM_OBJ_ROOM_KLASSE, "Zelle");
  fx_AddSlot(fx_SetGebaeude(&s, kHaus, 10, "Haus"), kRaum, true);
  gm_GebaeudeProt* den = fx_SetGebaeude(&s, kDen, 4, "Diebe");
  fx_AddSlot(den, GM_WORK_ROOM, true);
  fx_AddSlot(den, HE_PROT_ZELLE, true);
  ASSERT_TRUE(fx_WriteProtos(&s, g_dir.c_str()));
  std::vector<std::string> logs = cmt::run_machines("he", 2, machine);
  std::filesystem::remove_all(tmpl);
  ASSERT_EQ(logs.size(), 2u);
  // Seized, demanded from and paid: the captivity is over and the cell empty on both.
  EXPECT_NE(logs[0].find("day 3 clock 20:01 rounds 3 captivities 1/0 prison 0 cell -1"), std::string::npos)
      << logs[0];
  EXPECT_EQ(logs[0], logs[1]);
}

} // namespace
