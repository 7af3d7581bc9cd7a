// The town's chronicle in a running game of the demo town: with generated history chosen, the
// begin of round 1 shows the entries of 1400 on the scroll, one after another, its rolls
// turning, fills the generated one with the town's mayor and richest citizen and requests
// its feast; round 2 shows the entry of 1401.
#include <set>
#include <string>
#include <vector>

#include "actions/he.h"
#include "gamestate/commands/cm_ex_persons.h"
#include "scripts/hst.h"
#include "shell/menus/loading.h"
#include "shell/ingame/sv_scroll.h"
#include "shell/settings.h"
#include "units/d2.v1/d2_obj.h"
#include "tests/shell/round_fixture.h"

namespace {

using roundt::RoundGame;

std::vector<std::string> g_texts;
std::set<int32_t> g_rounds;
std::set<int32_t> g_roll_frames; // the frames the scroll's rolls showed with the chronicle
bool g_feast = false;

TEST_F(RoundGame, TheChronicleShowsTheEntriesOf1400AtTheBeginOfRoundOne) {
  g_texts.clear();
  g_rounds.clear();
  g_roll_frames.clear();
  g_feast = false;
  const int32_t kept = ls_Settings.historie;
  ls_Settings.historie = HST_GENERIERT;
  snprintf(ls_Start.stadt, sizeof ls_Start.stadt, "%s", "Augsburg"); // the town with a chronicle
  // A game whose mayor still holds his office at the begin of round 1: the generated entry
  // names him, and without a mayor it is left out.
  cm_SetSeedClock([] { return 2u; });
  roundt::g_observer = [] {
    if (Top() == hst_ScreenId() && (g_texts.empty() || g_texts.back() != hst_ScrollText()))
      g_texts.push_back(hst_ScrollText());
    if (Top() == hst_ScreenId())
      for (int32_t roll : sv_ScrollRolls)
        if (const d2_Obj* o = roll >= 0 ? d2_GetObj(roll) : nullptr) g_roll_frames.insert(o->kind_value);
    if (!InGameScreen()) return;
    for (int32_t i = 0; i <= Handlungen_LAST && i < HE_MAX; ++i)
      if (he_Table[i].type == 83 && he_Table[i].phase >= 0) g_feast = true;
    if (g_rounds.insert(gm_CurrentDate.round).second && g_rounds.size() == 2) main_Runde = MAIN_MAX_ROUNDS - 1;
  };
  main_RunGame(0);
  ls_Settings.historie = kept;
  // Round 1 shows the three entries of 1400; the last round's end still begins round 2,
  // which shows the entry of 1401.
  std::string shown;
  for (const std::string& t : g_texts) shown += t + "\n";
  ASSERT_EQ(g_texts.size(), 4u) << shown;
  EXPECT_EQ(g_texts[0], "The guilds of Augsburg open the new year with a mass in the cathedral.");
  EXPECT_EQ(g_texts[1], "A hard winter lies over the town, and wood is dear."); // the generated variant
  EXPECT_NE(g_texts[2].find("celebrates the town's charter with a feast"), std::string::npos) << g_texts[2];
  EXPECT_EQ(g_texts[2].find('_'), std::string::npos) << g_texts[2]; // every placeholder filled
  EXPECT_EQ(g_texts[3], "A merchant caravan from Venice reaches the town.");
  EXPECT_TRUE(g_feast);
  // The rolls turned while the entries showed.
  EXPECT_GT(g_roll_frames.size(), 1u);
}

} // namespace
