// The persons of a new game on the demo data get their bodies: after the town's set-up every
// worker hired for a building, the player's and the town's alike, has a figure.
#include <cstdio>
#include <string>
#include <vector>

#include "engine3d/d3_figure.h"
#include "gamestate/gm_beruf.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_gebaeude.h"
#include "shell/ingame/sv_pick.h"
#include "tests/shell/round_fixture.h"

namespace {

using roundt::RoundGame;

constexpr uint8_t kCarpentryGroup = 3;

struct Count {
  int frames = 0;
  bool seen = false;
  int workers = 0, players = 0, others = 0; // workers in all, in the player's and in others' buildings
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
    const uint16_t me = gm_CurrentPlayer->slot;
    for (int i = 0; i < GM_MAX_CHARACTERS; ++i) {
      const gm_Character& p = gm_Characters[i];
      const gm_GebaeudeInst* work = p.slot != GM_SLOT_NONE && p.active ? gm_GetArbeitsplatz(&p) : nullptr;
      if (!work) continue;
      ++s.workers;
      if (work->betreiber == me) ++s.players;
      else ++s.others;
      if (!gm_GetCharFigur(&p)) s.lacking.push_back(std::to_string(p.id) + " " + p.modell);
    }
    main_Runde = MAIN_MAX_ROUNDS - 1; // one day
  };
  snprintf(ls_Start.stadt, sizeof ls_Start.stadt, "%s", "Augsburg");
  main_NewPlayer.beruf = gm_GetBerufId(kCarpentryGroup, 1); // a workshop with a hired worker
  sv_ResetPick(); // a game before may have left contacts into its freed scenes
  main_RunGame(0);
  g_count = nullptr;
  sv_ResetPick(); // the contacts still point into the freed scenes
  ASSERT_TRUE(c.seen);
  EXPECT_GE(c.workers, 4);
  EXPECT_GE(c.players, 1);
  EXPECT_GE(c.others, 1); // the town's and its masters' buildings
  EXPECT_EQ(c.lacking, std::vector<std::string>{});
}

} // namespace
