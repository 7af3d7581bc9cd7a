// Two machines through the game server. In the first game the first machine's head sends two
// guards on a patrol around a workshop, the second's sends a spy after the workshop's master;
// each is decided on its requester's machine with draws from its own local stream, and the
// first machine moves the clock through four days. In the second the first machine alone takes
// the guards out of their patrol again. Both machines end with the same shared state.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "actions/handlers/he_sim_town.h"
#include "actions/handlers/he_wache.h"
#include "actions/he.h"
#include "actions/he_types.h"
#include "gamestate/commands/cm_command.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/gm.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_checksum.h"
#include "gamestate/gm_gebaeude.h"
#include "gamestate/gm_hooks.h"
#include "shell/ingame/sv_pick.h"
#include "shell/ingame/sv_workers.h"
#include "tests/fixtures/net_machine.h"
#include "tests/fixtures/proto_writer.h"
#include "tests/gamestate/commands/cm_fixture.h"
#include "units/net/net.h"

namespace {

constexpr int kGulden = 1, kWerk = 41, kWache = 60;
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
  c.talente[2] = uint8_t(40 * slot);
  return &c;
}

// Copies of the action type in the order list, ended ones too.
int listed(uint8_t type) {
  int n = 0;
  for (int32_t rank = 0; rank < he_OrderCount(); ++rank) n += he_OrderAt(rank)->type == type;
  return n;
}

// The model every machine starts from: the town, the two heads (this machine's in slot id),
// six townspeople and three buildings, the clock at 08:00; 0, else the failing step.
struct Town {
  gm_Character* mine;
  gm_GebaeudeInst *werk, *wache, *other;
};
int open_town(int id, Town* t) {
  if (int rc = netm::open(g_dir, kGulden); rc != 0) return rc;
  gm_StadtCharacter = person(0, 10);
  t->mine = person(uint16_t(id), 6);
  person(uint16_t(3 - id), 7);
  for (uint16_t s = 3; s <= 8; ++s) person(s, 3);
  gm_CurrentPlayer = t->mine;
  gm_IdCounter = 5000;
  t->werk = gm_CreateGebaeude(kWerk, 5);
  t->wache = gm_CreateGebaeude(kWache, 1);
  t->other = gm_CreateGebaeude(kWerk, 6);
  if (!t->werk || !t->wache || !t->other) return 11;
  t->werk->betreiber = 5;
  t->other->betreiber = 6;
  gm_CurrentDate = {0, 8, 0, 0};
  if (int rc = netm::begin(); rc != 0) return rc;
  netm::seed_local(id);
  return 0;
}

int machine(uint16_t port, int id, const std::string& log) {
  Town t{};
  const auto deadline = netm::deadline();
  if (int rc = open_town(id, &t); rc != 0) return rc;
  if (int rc = netm::join(port, deadline); rc != 0) return rc;
  gm_Character* mine = t.mine;
  gm_GebaeudeInst *werk = t.werk, *wache = t.wache;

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
    patrols = std::max(patrols, listed(HE_STREIFE));
    spies = std::max(spies, listed(HE_SPIONAGE));
    if (gm_CompareDate(&gm_CurrentDate, &last) >= 0) break;
    if (id != 1 || !idle(tick)) continue;
    if (tick < 0 && (listed(HE_STREIFE) < 1 || listed(HE_SPIONAGE) < 1)) continue; // both orders are in
    gm_Date next = gm_CurrentDate;
    gm_AddTime(&next, 0, 20, 0);
    if (gm_CompareDate(&next, &end) > 0) next = last;
    tick = cm_RequestClockTick(&next);
  }
  if (!netm::sync(deadline)) return 9;
  FILE* f = fopen(log.c_str(), "w");
  if (!f) return 7;
  fprintf(f, "day %d clock %d:%02d patrols %d/%d spies %d/%d\n", int(gm_CurrentDate.round), int(gm_CurrentDate.hour),
          int(gm_CurrentDate.minute), patrols, listed(HE_STREIFE), spies, listed(HE_SPIONAGE));
  int temporary = 0;
  for (const gm_Character& c : gm_Characters) temporary += c.slot != GM_SLOT_NONE && c.kind == 13;
  fprintf(f, "temporary persons %d\n", temporary);
  fprintf(f, "state %08x actions %08x\n", gm_StateCrc(), he_StateCrc());
  fclose(f);
  cm_Close();
  return 0;
}

// ---- a guard taken out of the patrol on one machine ----

constexpr int32_t kWalked = 2003, kHurt = 2004, kFlush = 2007, kMark = 2008;
std::string g_marks; // the state at each executed mark

HE* patrol() {
  for (int32_t rank = 0; rank < he_OrderCount(); ++rank)
    if (HE* a = he_OrderAt(rank); a->type == HE_STREIFE) return a;
  return nullptr;
}

std::string state() {
  std::string out = "listed";
  if (const HE* a = patrol())
    for (int32_t id : a->participant)
      if (id != -1) out += " " + std::to_string(id);
  char crc[64];
  std::snprintf(crc, sizeof crc, " state %08x actions %08x", gm_StateCrc(), he_StateCrc());
  return out + crc;
}

// The mark is a change of an idle person to no action, which changes nothing anywhere.
cm_ExecProc g_change = nullptr;
int32_t marking(cm_Command* cmd, cm_RequestSlot* slot) {
  const int32_t r = g_change(cmd, slot);
  if (cm_Get32(cmd, 16) == kMark) g_marks += "mark: " + state() + "\n";
  return r;
}

// Pumps until every request sent so far has run: the stream keeps their order, so such a
// change sent last comes back last.
bool settle(Clock::time_point deadline, int32_t person_id = kFlush) {
  return netm::await(cm_RequestChangePlayerHe(person_id, 0, 0), deadline);
}

// The first machine binds both guards to its patrol by command, then alone walks one out by
// the screen's patrol order (a click on his own guard house) and loses the other to a deadly
// work accident; the second machine only pumps. The state at a mark in the stream right after,
// and after the morning's ticks.
int walked_out(uint16_t port, int id, const std::string& log) {
  Town t{};
  const auto deadline = netm::deadline();
  if (int rc = open_town(id, &t); rc != 0) return rc;
  sv_InstallWorkerHooks();
  g_change = cm_ExecTable[71];
  cm_ExecTable[71] = marking;
  for (int32_t guard : {kWalked, kHurt}) gm_SetArbeitsplatz(gm_FindCharacter(guard), t.wache);
  if (int rc = netm::join(port, deadline); rc != 0) return rc;
  const gm_Date end = {0, 11, 0, 0}, last = {0, 11, 1, 0};
  if (id == 1) {
    const int32_t guards[2] = {kWalked, kHurt};
    if (he_RequestStreife(t.mine->id, t.werk->id, t.wache->id, guards, 2) < 0) return 5;
    while (!patrol() && Clock::now() < deadline && !nt_ConnLost) cmt::pump();
    const HE* a = patrol();
    if (!a) return 6;
    for (int32_t guard : guards) cm_RequestChangePlayerHe(guard, a->serial, 0);
    if (!settle(deadline)) return 7;
    g_marks += "bound: " + state() + "\n";
    sv_Highlight[kWalked - 2000] = 1;
    sv_PatrolSelected(t.wache);
    he_SimUnfallHurt(nullptr, gm_FindCharacter(kHurt), t.mine, t.wache, 0.0f, true);
    if (!settle(deadline, kMark)) return 8;
    // Through the morning in steps of 20 minutes, the last tick marking the stream's end.
    while (Clock::now() < deadline && !nt_ConnLost && gm_CompareDate(&gm_CurrentDate, &last) < 0) {
      gm_Date next = gm_CurrentDate;
      gm_AddTime(&next, 0, 20, 0);
      if (gm_CompareDate(&next, &end) > 0) next = last;
      const int32_t tick = cm_RequestClockTick(&next);
      while (!idle(tick) && Clock::now() < deadline && !nt_ConnLost) cmt::pump();
    }
  }
  while (gm_CompareDate(&gm_CurrentDate, &last) < 0 && Clock::now() < deadline && !nt_ConnLost) cmt::pump();
  if (!netm::sync(deadline)) return 9;
  FILE* f = fopen(log.c_str(), "w");
  if (!f) return 12;
  fprintf(f, "%sclock %d:%02d %s\n", g_marks.c_str(), int(gm_CurrentDate.hour), int(gm_CurrentDate.minute),
          state().c_str());
  fclose(f);
  cm_Close();
  return 0;
}

class WacheNet : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/he_wache_netXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    g_dir = std::string(tmpl) + "/";
    fx_ProtoSet s;
    fx_ClearProtos(&s);
    fx_SetObjekt(&s, kGulden, 9, "Gulden");
    fx_SetGebaeude(&s, kWerk, 21, "Werk");
    fx_SetGebaeude(&s, kWache, 5, "Wache");
    ASSERT_TRUE(fx_WriteProtos(&s, g_dir.c_str()));
  }
  void TearDown() override { std::filesystem::remove_all(g_dir); }
};

TEST_F(WacheNet, APatrolAndASpyingLeaveBothMachinesAlike) {
  std::vector<std::string> logs = cmt::run_machines("he", 2, machine);
  ASSERT_EQ(logs.size(), 2u);
  EXPECT_NE(logs[0].find("day 3 clock 20:01 patrols 1/0 spies 1/0"), std::string::npos) << logs[0];
  EXPECT_EQ(logs[0], logs[1]);
}

// A shared action's workers change on every machine alike, whichever machine's code asks.
TEST_F(WacheNet, AGuardWalkedOutOfAPatrolOrKilledAtWorkLeavesItOnEveryMachine) {
  std::vector<std::string> logs = cmt::run_machines("he", 2, walked_out);
  ASSERT_EQ(logs.size(), 2u);
  // The first machine's own line of the binding; what follows must read alike on both.
  const std::string bound = "bound: listed 2003 2004";
  ASSERT_EQ(logs[0].compare(0, bound.size(), bound), 0) << logs[0];
  const std::string rest = logs[0].substr(logs[0].find('\n') + 1);
  EXPECT_NE(rest.find("mark: listed state"), std::string::npos) << rest;
  EXPECT_NE(rest.find("clock 11:01 listed state"), std::string::npos) << rest;
  EXPECT_EQ(rest, logs[1]);
}

} // namespace
