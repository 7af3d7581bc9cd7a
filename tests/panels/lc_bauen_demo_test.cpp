// The build menu on the demo data set: a new player of every profession group the new game
// offers finds a workshop of his trade he may build in the category of its kind, and that
// workshop makes goods the market trades from goods the market trades.
#include "panels/lc_bauen.h"

#include <string>

#include "gamestate/gm.h"
#include "gamestate/gm_beruf.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_gebaeude.h"
#include "gamestate/gm_markt.h"
#include "host/system.h"
#include "platform/err.h"
#include "platform/mem.h"
#include "shell/menus/choose_player.h"
#include "tests/fixtures/model_records.h"

#include <gtest/gtest.h>

namespace {

bool vom_markt(int prototype) {
  for (int k = 0; k < GM_MARKT_WAREN; ++k)
    if (const gm_MarktWare* w = gm_GetDefaultWare(k); w && w->ware == prototype) return true;
  return false;
}

class DemoBuildMenu : public ::testing::Test {
 protected:
  void SetUp() override {
    host_SetHeadless(true);
    err_Start([] {}, nullptr, nullptr, ERR_FLAG_MSGBOX);
    m_init(8192);
    gm_Reset();
    ASSERT_EQ(gm_Open(VOBRA_GAMEDATA_DIR), 0);
    gm_ClearCharacters();
  }
  void TearDown() override {
    gm_CurrentPlayer = nullptr;
    gm_ClearCharacters();
    gm_Reset();
    err_Stop();
  }
};

TEST_F(DemoBuildMenu, EveryGroupOfTheNewGameFindsAWorkshopOfItsTrade) {
  for (uint8_t gruppe : MAIN_GROUP) {
    SCOPED_TRACE("group " + std::to_string(gruppe));
    gm_Character* me = fx_Person(3, 6);
    me->beruf = gm_GetBerufId(gruppe, 1); // what the new game gives a player of the group
    gm_CurrentPlayer = me;
    const uint8_t klasse = gm_BerufGruppe2GebKlasse(gruppe);
    int workshop = 0;
    for (int p = 1; p < GM_MAX_GEB_PROT && !workshop; ++p)
      if (gm_GebProt(p) && gm_GebProt(p)->name[0] && gm_GebProt(p)->klasse == klasse) workshop = p;
    ASSERT_NE(workshop, 0) << "no prototype of class " << int(klasse);
    const int kind = gm_GetGebaeudeArt(workshop);
    EXPECT_TRUE(lc_BauArtErlaubt(kind, me));
    lc_BauEintrag list[LC_BAU_PROTOTYPEN] = {};
    const int n = lc_BauListe(kind, me, list);
    int buildable = 0;
    for (int i = 0; i < n; ++i)
      if (list[i].state == 1 && gm_GebProt(list[i].prototype)->klasse == klasse) buildable = list[i].prototype;
    ASSERT_NE(buildable, 0) << "the category of kind " << kind << " lists no workshop";
    if (klasse == 4) continue; // the thieves make nothing
    // A good it makes (a slot not made with the building) from inputs the market trades.
    const gm_GebaeudeProt* prot = gm_GebProt(buildable);
    bool makes = false;
    for (int s = 0; s < GM_PROT_SLOTS && prot->slots[s] != 0; ++s) {
      const int slot = prot->slots[s];
      if (slot == -1 || (uint16_t(slot) & 0x8000) || !vom_markt(slot)) continue;
      const gm_ObjektProt* ware = gm_ObjProt(slot);
      bool inputs = ware && ware->inputs[0] > 0;
      for (int i = 0; inputs && i < 4 && ware->inputs[i] != 0; ++i) inputs = vom_markt(ware->inputs[i]);
      makes |= inputs;
    }
    EXPECT_TRUE(makes) << gm_GebProt(buildable)->name;
  }
}

} // namespace
