// Two machines through the game server: the first machine's head plays a dice game at the
// tavern, prepares a sermon with two topics of his own drawing and buys an indulgence in the
// second head's chapel. The game's dice and the topics come from the first machine's own
// stream; only its payments and field packets travel, so both machines end with the same
// shared state: the same money, the same sermon and the crime closed on both.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "actions/he.h"
#include "actions/he_types.h"
#include "ai/ai_wirtshaus.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/gm.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_checksum.h"
#include "gamestate/gm_gebaeude.h"
#include "gamestate/gm_objekt.h"
#include "panels/lc_kirche.h"
#include "panels/lc_wirtshaus.h"
#include "panels/ob_hooks.h"
#include "platform/rnd.h"
#include "tests/fixtures/net_machine.h"
#include "tests/fixtures/proto_writer.h"
#include "tests/gamestate/commands/cm_fixture.h"
#include "town/gs.h"
#include "town/town_services.h"
#include "units/net/net.h"

namespace {

constexpr int kGulden = 1, kKapelle = 20;
using netm::Clock;
using netm::idle;

std::string g_dir;

gm_Character* person(uint16_t slot, uint8_t kind) {
  gm_Character& c = gm_Characters[slot];
  c.slot = slot;
  c.id = 3000 + slot;
  c.kind = kind;
  c.rivale = -1;
  c.active = 1;
  c.aktion[GM_AKTION_PUNKTE] = 10;
  for (int r = 0; r < 8; ++r) c.verwandte[r] = -1;
  return &c;
}

int first_law_with_points() {
  for (int k = 0; k < 26; ++k) {
    int32_t w[TOWN_GESETZ_WORTE] = {};
    if (gs_GetGesetz(k, w) && w[3] > 0) return k;
  }
  return -1;
}

int machine(uint16_t port, int id, const std::string& log) {
  if (int rc = netm::open(g_dir, kGulden); rc != 0) return rc;
  gs_ResetStraftaten();
  gm_StadtCharacter = person(0, 10);
  gm_Character* player = person(1, id == 1 ? 6 : 7);
  gm_Character* priest = person(2, id == 2 ? 6 : 7);
  gm_CurrentPlayer = id == 1 ? player : priest;
  gm_CurrentDate = {0, 14, 0, 0};
  // The same world on both: money, the priest's chapel, the player's own chapel for his
  // sermon, and an open crime of the player.
  gm_AddObjekt(player->id, kGulden, 200000);
  gm_AddObjekt(priest->id, kGulden, 1000);
  gm_GebaeudeInst* church = gm_CreateGebaeude(kKapelle, priest->slot);
  gm_GebaeudeInst* own = gm_CreateGebaeude(kKapelle, player->slot);
  if (!church || !own) return 11;
  church->betreiber = priest->slot;
  own->betreiber = player->slot;
  const int law = first_law_with_points();
  if (law < 0) return 12;
  Straftat[0] = {};
  Straftat[0].st_id = 77;
  Straftat[0].taeter = player->id;
  Straftat[0].opfer = -1;
  Straftat[0].place = -1;
  Straftat[0].law = uint8_t(law);
  Straftat[0].status = 1;
  Straftat[0].lifetime = 10;
  if (int rc = netm::begin(); rc != 0) return rc;
  ob_InstallHooks();
  netm::seed_local(id);

  const auto deadline = netm::deadline();
  if (int rc = netm::join(port, deadline); rc != 0) return rc;

  int32_t last_request = -1;
  if (id == 1) {
    ai_WirtshausSpiel g{};
    if (ai_WirtshausSpielInit(player, &g, 2) != 1) return 5;
    lc_WuerfelEroeffnung(&g, player);
    for (int turn = 0; turn < 40 && !lc_WuerfelVorbei(&g); ++turn) lc_WuerfelSpielerZug(&g, player, AI_ZUG_NOCHMAL);
    last_request = lc_WuerfelAuszahlen(&g, player);
    gm_ObjektInst* sermon = lc_PredigtObjekt(own);
    if (!sermon) return 6;
    lc_PredigtVorbereiten(player, sermon);
    lc_PredigtZiel(sermon, priest->id, int(rnd_LocalGet(8)), int(rnd_LocalGet(8)));
    if (lc_AblassKaufen(player, church) != 1) return 8;
  }
  const gm_Date last = {0, 14, 1, 0};
  int32_t tick = -1;
  while (Clock::now() < deadline && !nt_ConnLost) {
    cmt::pump();
    if (gm_CompareDate(&gm_CurrentDate, &last) >= 0) break;
    if (id == 1 && tick < 0 && idle(last_request)) tick = cm_RequestClockTick(&last);
  }
  if (!netm::sync(deadline)) return 9;
  FILE* f = fopen(log.c_str(), "w");
  if (!f) return 7;
  const gm_ObjektInst* sermon = lc_PredigtObjekt(own);
  fprintf(f, "money %d %d open %d total %d\n", int(gm_GetGeld(gm_CharListe(player), 0)),
          int(gm_GetGeld(gm_CharListe(priest), 0)), gs_CountOffeneStraftaten(player->id), int(player->aktion[7]));
  fprintf(f, "sermon %d %d %d %d\n", sermon ? sermon->class_data[LC_PREDIGT_BEREIT] : -1,
          sermon ? sermon->class_data[LC_PREDIGT_THEMA1] : -1, sermon ? sermon->class_data[LC_PREDIGT_THEMA2] : -1,
          sermon ? int(gm_GetInt32(sermon->class_data, LC_PREDIGT_ZIEL)) : 0);
  fprintf(f, "state %08x\n", gm_StateCrc());
  fprintf(f, "machine %d\n", id);
  fclose(f);
  cm_Close();
  return 0;
}

TEST(TavernChurchNet, ADiceGameASermonAndAnIndulgenceLeaveBothMachinesAlike) {
  char tmpl[] = "/tmp/lc_tavern_netXXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  g_dir = std::string(tmpl) + "/";
  fx_ProtoSet s;
  fx_ClearProtos(&s);
  fx_SetObjekt(&s, kGulden, 9, "Gulden");
  fx_SetObjekt(&s, LC_PROT_PREDIGT, 3, "ob_PREDIGT");
  fx_SetGebaeude(&s, kKapelle, 7, "Kapelle");
  ASSERT_TRUE(fx_WriteProtos(&s, g_dir.c_str()));
  std::vector<std::string> logs = cmt::run_machines("lc", 2, machine);
  std::filesystem::remove_all(tmpl);
  ASSERT_EQ(logs.size(), 2u);
  const size_t own = logs[0].find("machine ");
  ASSERT_NE(own, std::string::npos) << logs[0];
  EXPECT_EQ(logs[0].substr(0, own), logs[1].substr(0, logs[1].find("machine "))) << logs[0] << logs[1];
  EXPECT_NE(logs[0].find("open 0"), std::string::npos) << logs[0];
  EXPECT_NE(logs[0].find("sermon 1 "), std::string::npos) << logs[0];
  EXPECT_EQ(logs[0].find("money 200000 "), std::string::npos) << "nothing was paid: " << logs[0];
}

} // namespace
