// Two machines through the game server: a shared action, decided on the first machine, loses
// what it runs on while the first machine moves the clock minute by minute. Every machine
// writes the shared actions' checksum after each clock tick, so the copies must end at the
// same tick, not merely by the end of the game.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "actions/handlers/he_justiz.h"
#include "actions/handlers/he_prod.h"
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

// What the first machine starts and, at 08:20, takes away.
enum Case { kPamphletWriterRemoved, kTransportCartRemoved };

std::string g_dir;
Case g_case;
std::string g_ticks; // one line per executed clock tick

int32_t ticked(cm_Command* cmd, cm_RequestSlot* slot) {
  const int32_t r = cm_ExClockTick(cmd, slot);
  int live = 0;
  for (int32_t rank = 0; rank < he_OrderCount(); ++rank) live += he_OrderAt(rank)->phase >= 0;
  char line[64];
  std::snprintf(line, sizeof line, "%02d:%02d live %d actions %08x\n", int(gm_CurrentDate.hour),
                int(gm_CurrentDate.minute), live, he_StateCrc());
  g_ticks += line;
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
  const auto deadline = netm::deadline();
  if (int rc = netm::join(port, deadline); rc != 0) return rc;

  constexpr int32_t kWriter = 2007;
  if (id == 1 && g_case == kPamphletWriterRemoved && he_RequestPamphlet(kWriter, 2005) < 0) return 5;
  if (id == 1 && g_case == kTransportCartRemoved) {
    HE_request r = he_NewRequest(HE_TRANSPORT, 2001, HE_FLAG_DECIDING);
    const int32_t words[3] = {cart->id, werkstatt->id, markt->id};
    std::memcpy(r.data, words, sizeof words);
    if (cm_RequestAllocHE(&r) < 0) return 5;
  }
  // The first machine ticks to 09:30 once the action is in, and takes its ground away at 08:20.
  const gm_Date cut = {0, 8, 20, 0}, end = {0, 9, 30, 0};
  int32_t tick = -1;
  bool cut_done = false;
  while (Clock::now() < deadline && !nt_ConnLost) {
    cmt::pump();
    if (gm_CompareDate(&gm_CurrentDate, &end) >= 0) break;
    if (id != 1 || !idle(tick)) continue;
    if (tick < 0 && he_OrderCount() == 0) continue;
    if (!cut_done && gm_CompareDate(&gm_CurrentDate, &cut) >= 0) {
      if (g_case == kPamphletWriterRemoved) cm_RequestRemoveChr(kWriter, 1);
      else cm_RequestRemoveObjekt(cart->id);
      cut_done = true;
    }
    gm_Date next = gm_CurrentDate;
    gm_AddTime(&next, 0, 1, 0);
    tick = cm_RequestClockTick(&next);
  }
  FILE* f = fopen(log.c_str(), "w");
  if (!f) return 7;
  fputs(g_ticks.c_str(), f);
  fclose(f);
  cm_Close();
  return 0;
}

TEST(EndNet, EveryCopyOfASharedActionEndsAtTheSameTick) {
  const struct {
    Case which;
    const char* name;
  } cases[] = {{kPamphletWriterRemoved, "pamphlet, its writer removed"},
               {kTransportCartRemoved, "transport, its cart removed"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    char tmpl[] = "/tmp/he_end_netXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    g_dir = std::string(tmpl) + "/";
    g_case = c.which;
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
    EXPECT_NE(logs[0].find("08:10 live 1"), std::string::npos) << logs[0]; // it ran
    EXPECT_NE(logs[0].find("09:30 live 0"), std::string::npos) << logs[0]; // and ended
    EXPECT_EQ(logs[0], logs[1]);
  }
}

} // namespace
