// The persons of a new game on the demo data get their bodies: after the town's set-up every
// worker hired for a building, the player's and the other dynasties' alike, has a figure.
#include <cstdio>
#include <string>
#include <vector>

#include "engine3d/d3_figure.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_gebaeude.h"
#include "shell/ingame/sv_pick.h"
#include "tests/shell/round_fixture.h"

namespace {

using roundt::RoundGame;

struct Count {
  int frames = 0;
  bool seen = false;
  int workers = 0, dynasties = 0;
  std::vector<std::string> lacking;
};
Count* g_count = nullptr;

TEST_F(RoundGame, EveryHiredWorkerHasAFigureAfterTheTownsSetUp) {
  Count c;
  g_count = &c;
  roundt::g_observer = [] {
    Count& s = *g_count;
    if (!InGameScreen() || !gm_CurrentPlayer || s.seen || ++s.frames < 50) return;
    s.seen = true;
    std::vector<uint16_t> owners;
    for (int i = 0; i < GM_MAX_CHARACTERS; ++i) {
      const gm_Character& p = gm_Characters[i];
      const gm_GebaeudeInst* work = p.slot != GM_SLOT_NONE && p.active ? gm_GetArbeitsplatz(&p) : nullptr;
      if (!work) continue;
      ++s.workers;
      const uint16_t owner = work->betreiber; // a packed field
      bool known = false;
      for (uint16_t o : owners) known = known || o == owner;
      if (!known) owners.push_back(owner);
      if (!gm_GetCharFigur(&p)) s.lacking.push_back(std::to_string(p.id) + " " + p.modell);
    }
    s.dynasties = int(owners.size());
    main_Runde = MAIN_MAX_ROUNDS - 1; // one day
  };
  snprintf(ls_Start.stadt, sizeof ls_Start.stadt, "%s", "Augsburg");
  sv_ResetPick(); // a game before may have left contacts into its freed scenes
  main_RunGame(0);
  g_count = nullptr;
  sv_ResetPick(); // the contacts still point into the freed scenes
  ASSERT_TRUE(c.seen);
  EXPECT_GE(c.workers, 4);
  EXPECT_GE(c.dynasties, 2); // the player's workshop and his rivals' buildings
  EXPECT_EQ(c.lacking, std::vector<std::string>{});
}

} // namespace
