// A new game on the demo data with the player a carpenter: the carpentry he runs gives him
// the production and management rights, so that his work room offers its production spot.
#include "gamestate/gm_beruf.h"
#include "gamestate/gm_gebaeude.h"
#include "shell/ingame/sv_pick.h"
#include "tests/shell/round_fixture.h"

namespace {

using roundt::RoundGame;

constexpr uint8_t kCarpentryGroup = 3;
constexpr uint8_t kCarpentryClass = 21;
constexpr uint16_t kProduction = 0x200, kManagement = 0x400;

TEST_F(RoundGame, ACarpenterRunsACarpentryWithTheProductionAndManagementRights) {
  static uint16_t rights = 0;
  static int carpentries = -1;
  rights = 0;
  carpentries = -1;
  roundt::g_observer = [] {
    if (carpentries >= 0 || !InGameScreen() || !gm_CurrentPlayer) return;
    carpentries = 0;
    for (int i = 0; i < GM_MAX_GEBAEUDE; ++i) {
      const gm_GebaeudeInst* g = &lpGebaeudeINST[i];
      if (!g->prototype || g->betreiber != gm_CurrentPlayer->slot || gm_GebKlasse(g) != kCarpentryClass) continue;
      ++carpentries;
      rights = gm_GetGebRechte(gm_CurrentPlayer->slot, g, nullptr, gm_CurrentPlayer);
    }
    main_Runde = MAIN_MAX_ROUNDS - 1; // the day ends the game
  };
  snprintf(ls_Start.stadt, sizeof ls_Start.stadt, "%s", "Augsburg");
  main_NewPlayer.beruf = gm_GetBerufId(kCarpentryGroup, 1); // as the profession menu sets it
  sv_ResetPick(); // a game before may have left contacts into its freed scenes
  main_RunGame(0);
  // The contacts of the town view ended with still point into its scene, which the next game
  // frees: a new game does not clear them yet.
  sv_ResetPick();
  ASSERT_EQ(carpentries, 1);
  EXPECT_EQ(rights & kProduction, kProduction);
  EXPECT_EQ(rights & kManagement, kManagement);
}

} // namespace
