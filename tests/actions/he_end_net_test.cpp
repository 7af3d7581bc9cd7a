// Two machines through the game server: a shared action, decided on the first machine, loses
// what it runs on while the first machine moves the clock minute by minute. Every machine
// writes the shared actions' checksum after each clock tick and each change of an action, so
// the copies must end at the same place of the stream, not merely by the end of the game.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "actions/handlers/he_justiz.h"
#include "actions/handlers/he_prod.h"
#include "actions/handlers/he_wache.h"
#include "actions/he.h"
#include "actions/he_types.h"
#include "gamestate/commands/cm_command.h"
#include "gamestate/commands/cm_executors.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/gm.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_gebaeude.h"
#include "gamestate/gm_markt.h"
#include "gamestate/gm_objekt.h"
#include "tests/fixtures/net_machine.h"
#include "tests/fixtures/proto_writer.h"
#include "tests/gamestate/commands/cm_fixture.h"
#include "units/net/net.h"

namespace {

constexpr int kGulden = 1, kKarren = 308, kWerkstatt = 41, kMarkt = 10;
using netm::Clock;
using netm::idle;

// What the first machine starts and, from the case's minute on, takes away.
enum Case {
  kPamphletWriterRemoved,
  kTransportCartRemoved,
  kCountryPatrolPersonRemoved,
  kPatrolPersonRemoved,
  kRaidPersonRemoved
};

constexpr int32_t kWriter = 2007, kPatroller = 2008, kGuard = 2009;

struct Game {
  Case which;
  const char* name;
  uint8_t in_flight; // the type whose person goes ahead of its deciding copy's change; 0 none
  gm_Date cut;       // from when
  const char* ran;   // a line the first machine's log holds while the action lives
};

std::string g_dir;
Game g_case;
int g_id;
std::string g_ticks; // one line per executed clock tick or action change
int32_t g_tick = -1; // the first machine's last clock tick request
bool g_cut = false;

void log_line(const char* what) {
  int live = 0;
  for (int32_t rank = 0; rank < he_OrderCount(); ++rank) live += he_OrderAt(rank)->phase >= 0;
  char line[80];
  std::snprintf(line, sizeof line, "%02d:%02d %s live %d actions %08x\n", int(gm_CurrentDate.hour),
                int(gm_CurrentDate.minute), what, live, he_StateCrc());
  g_ticks += line;
}

// The deciding copy of the type, due at the minute after the clock's, with no change on its way.
bool due_next_minute(uint8_t type) {
  for (int32_t rank = 0; rank < he_OrderCount(); ++rank) {
    HE* a = he_OrderAt(rank);
    if (a->type != type || !(a->flags & HE_FLAG_DECIDING) || a->phase < 0) continue;
    if (a->pending_change >= 0 && !idle(a->pending_change)) return false;
    gm_Date next = gm_CurrentDate;
    gm_AddTime(&next, 0, 1, 0);
    return gm_CompareDate(&next, &a->next_run) > 0;
  }
  return false;
}

int32_t ticked(cm_Command* cmd, cm_RequestSlot* slot) {
  // The action's person goes, and the next tick comes, ahead of the change its deciding copy
  // sends in this tick: every copy's check finds him gone while that change is on its way.
  if (g_id == 1 && g_case.in_flight && !g_cut && gm_CompareDate(&gm_CurrentDate, &g_case.cut) >= 0 &&
      due_next_minute(g_case.in_flight)) {
    cm_RequestRemoveChr(kPatroller, 1);
    gm_Date after = gm_CurrentDate;
    gm_AddTime(&after, 0, 2, 0);
    g_tick = cm_RequestClockTick(&after);
    g_cut = true;
  }
  const int32_t r = cm_ExClockTick(cmd, slot);
  log_line("tick");
  return r;
}

int32_t changed(cm_Command* cmd, cm_RequestSlot* slot) {
  const int32_t r = cm_ExSetHE(cmd, slot);
  log_line("change");
  return r;
}

gm_Character* person(uint16_t slot, uint8_t kind) {
  gm_Character& c = gm_Characters[slot];
  c.slot = slot;
  c.id = 2000 + slot;
  c.kind = kind;
  c.rivale = -1;
  c.active = 1;
  return &c;
}

int machine(uint16_t port, int id, const std::string& log) {
  g_id = id;
  if (int rc = netm::open(g_dir, kGulden); rc != 0) return rc;
  gm_StadtCharacter = person(0, 10);
  gm_CurrentPlayer = person(uint16_t(id), 6);
  person(uint16_t(3 - id), 7);
  for (uint16_t s = 3; s < 12; ++s) person(s, 3);
  gm_GebaeudeInst* werkstatt = gm_CreateGebaeude(kWerkstatt, 1);
  gm_GebaeudeInst* markt = gm_CreateGebaeude(kMarkt, 0);
  if (!werkstatt || !markt || !gm_CreateGebaeude(HE_PROT_STRASSE, 0) || !gm_CreateGebaeude(HE_PROT_SCHEUNE, 0))
    return 11;
  gm_SetMarktGebaeude(markt);
  gm_ObjektInst* cart = gm_CreateObjekt(werkstatt->id, kKarren, 1);
  if (!cart) return 12;
  cart->condition = 100;
  gm_CurrentDate = {0, 8, 0, 0};
  if (int rc = netm::begin(); rc != 0) return rc;
  netm::seed_local(id);

  cm_RegisterExecutor(30, ticked);
  cm_RegisterExecutor(29, changed);
  const auto deadline = netm::deadline();
  if (int rc = netm::join(port, deadline); rc != 0) return rc;

  if (id == 1) {
    HE_request r{};
    switch (g_case.which) {
      case kPamphletWriterRemoved:
        if (he_RequestPamphlet(kWriter, 2005) < 0) return 5;
        break;
      case kTransportCartRemoved: {
        r = he_NewRequest(HE_TRANSPORT, 2001, HE_FLAG_DECIDING);
        const int32_t words[3] = {cart->id, werkstatt->id, markt->id};
        std::memcpy(r.data, words, sizeof words);
        break;
      }
      case kCountryPatrolPersonRemoved: r = he_NewRequest(HE_UMLAND_PATROL, kPatroller, HE_FLAG_DECIDING); break;
      case kPatrolPersonRemoved: {
        // One guard around the workshop, without a start or waypoints.
        r = he_NewRequest(HE_STREIFE, kPatroller, HE_FLAG_DECIDING);
        std::memset(r.data, 0xff, 48);
        std::memcpy(r.data + he_streife::TARGET, &werkstatt->id, 4);
        std::memcpy(r.data + he_streife::GUARDS, &kGuard, 4);
        break;
      }
      case kRaidPersonRemoved:
        // A raid on the workshop, whose owner is the first player, without guards.
        r = he_NewRequest(HE_RAZZIA, kPatroller, HE_FLAG_DECIDING);
        std::memset(r.data, 0xff, 16);
        std::memcpy(r.data + he_razzia::TARGET, &werkstatt->id, 4);
        break;
    }
    for (int32_t& p : r.participant) p = -1;
    if (r.type && cm_RequestAllocHE(&r) < 0) return 5;
  }
  // The first machine ticks to 09:30 once the action is in, and takes its ground away.
  const gm_Date end = {0, 9, 30, 0};
  g_tick = -1;
  g_cut = false;
  while (Clock::now() < deadline && !nt_ConnLost) {
    cmt::pump();
    if (gm_CompareDate(&gm_CurrentDate, &end) >= 0) break;
    if (id != 1 || !idle(g_tick)) continue;
    if (g_tick < 0 && he_OrderCount() == 0) continue;
    if (!g_cut && !g_case.in_flight && gm_CompareDate(&gm_CurrentDate, &g_case.cut) >= 0) {
      if (g_case.which == kPamphletWriterRemoved) cm_RequestRemoveChr(kWriter, 1);
      else cm_RequestRemoveObjekt(cart->id);
      g_cut = true;
    }
    gm_Date next = gm_CurrentDate;
    gm_AddTime(&next, 0, 1, 0);
    g_tick = cm_RequestClockTick(&next);
  }
  FILE* f = fopen(log.c_str(), "w");
  if (!f) return 7;
  fputs(g_ticks.c_str(), f);
  fclose(f);
  cm_Close();
  return 0;
}

TEST(EndNet, EveryCopyOfASharedActionEndsAtTheSameTick) {
  const gm_Date at_0820 = {0, 8, 20, 0}, at_0805 = {0, 8, 5, 0};
  const Game cases[] = {
      {kPamphletWriterRemoved, "pamphlet, its writer removed", 0, at_0820, "08:10 tick live 1"},
      {kTransportCartRemoved, "transport, its cart removed", 0, at_0820, "08:10 tick live 1"},
      {kCountryPatrolPersonRemoved, "countryside patrol, its person removed ahead of its change", HE_UMLAND_PATROL,
       at_0820, "08:10 tick live 1"},
      {kPatrolPersonRemoved, "patrol, its person removed ahead of its change", HE_STREIFE, at_0820,
       "08:10 tick live 1"},
      {kRaidPersonRemoved, "raid, its person removed ahead of its change", HE_RAZZIA, at_0805, "08:04 tick live 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    char tmpl[] = "/tmp/he_end_netXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    g_dir = std::string(tmpl) + "/";
    g_case = c;
    fx_ProtoSet s;
    fx_ClearProtos(&s);
    fx_SetObjekt(&s, kGulden, 9, "Gulden");
    fx_SetObjekt(&s, kKarren, 29, "Karren");
    fx_SetGebaeude(&s, kWerkstatt, 4, "Schreinerei");
    fx_SetGebaeude(&s, kMarkt, 10, "Markt");
    fx_SetGebaeude(&s, HE_PROT_STRASSE, 27, "Stadtlager");
    fx_SetGebaeude(&s, HE_PROT_SCHEUNE, 27, "Stadtscheune");
    ASSERT_TRUE(fx_WriteProtos(&s, g_dir.c_str()));
    std::vector<std::string> logs = cmt::run_machines("he", 2, machine);
    std::filesystem::remove_all(tmpl);
    ASSERT_EQ(logs.size(), 2u);
    EXPECT_NE(logs[0].find(c.ran), std::string::npos) << logs[0]; // it ran
    EXPECT_NE(logs[0].find("09:30 tick live 0"), std::string::npos) << logs[0]; // and ended
    // The first line where the machines' logs part.
    size_t at = 0;
    while (at < logs[0].size() && at < logs[1].size() && logs[0][at] == logs[1][at]) ++at;
    const size_t from = logs[0].rfind('\n', at == 0 ? 0 : at - 1);
    const size_t start = from == std::string::npos ? 0 : from + 1;
    EXPECT_EQ(logs[0], logs[1]) << "first differing line: " << logs[0].substr(start, logs[0].find('\n', start) - start)
                                << " against " << logs[1].substr(start, logs[1].find('\n', start) - start);
  }
}

} // namespace
