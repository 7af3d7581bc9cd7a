// A new game on the demo data: the census is taken at the start and at the next round begin,
// the trigger is set up, and a great fire and a storm the town person requests on the first
// day burn the town's houses and wet the next three hours.
#include <cstring>

#include "actions/he.h"
#include "actions/he_persons.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/gm_hooks.h"
#include "shell/ingame/sv_pick.h"
#include "tests/shell/round_fixture.h"
#include "town/stadt.h"

namespace {

using roundt::RoundGame;

struct Seen {
  bool requested = false;
  float first_census = 0.0f;     // the actual inhabitants after the new game's census
  int32_t history = 0;           // the inhabitants the next round begin put into the history
  int32_t trigger = -2;          // the trigger's status on the second day
  int32_t house_fires = 0;       // house fires seen
  int32_t damaged = 0;           // buildings whose condition fell below 100
  int32_t wet_hours = 0;         // hours of the day plan at the storm's level
};
Seen g_seen;

void request(uint8_t type, uint8_t flags) {
  HE_request r = he_NewRequest(type, gm_StadtCharacter->id, flags);
  // Wide enough that every first building drawn has a neighbour to burn: the corporation house
  // the town builds on the first day stands a little apart.
  const int32_t first = -1, radius = 2000;
  std::memcpy(r.data, &first, 4);
  std::memcpy(r.data + 68, &radius, 4);
  cm_RequestAllocHE(&r);
}

TEST_F(RoundGame, TheCensusTheTriggerAGreatFireAndAStormOfTheFirstDays) {
  g_seen = {};
  roundt::g_observer = [] {
    if (!InGameScreen() || !gm_StadtCharacter) return;
    Seen& s = g_seen;
    if (!s.requested && gm_CurrentDate.hour >= 9) {
      s.requested = true;
      s.first_census = stadt_Einwohner;
      request(78, HE_FLAG_RESTRICTED);
      request(80, HE_FLAG_DECIDING);
    }
    int32_t fires = 0;
    for (HE* a = he_FindFirst(1, HE_KEY_TYPE, 79); a; a = he_fn_Handlung()) ++fires;
    if (fires > s.house_fires) s.house_fires = fires;
    int32_t damaged = 0;
    for (int i = 0; i < GM_MAX_GEBAEUDE; ++i)
      if (lpGebaeudeINST[i].prototype && lpGebaeudeINST[i].zustand < 100) ++damaged;
    if (damaged > s.damaged) s.damaged = damaged;
    if (gm_CurrentDate.round == 0) {
      int32_t wet = 0;
      for (int h = 0; h < SV_WEATHER_HOURS; ++h) wet += sv_DayWeather.hours[0][h] == 1000;
      if (wet > s.wet_hours) s.wet_hours = wet;
    }
    if (gm_CurrentDate.round >= 1 && s.trigger == -2) {
      s.history = stadt_State.eintraege[15][0];
      stadt_Trigger t;
      stadt_GetKatastrophenTrigger(&t);
      s.trigger = t.status;
      main_Runde = MAIN_MAX_ROUNDS - 1; // this day ends the game
    }
  };
  snprintf(ls_Start.stadt, sizeof ls_Start.stadt, "%s", "Augsburg");
  sv_ResetPick();
  main_RunGame(0);
  sv_ResetPick();
  const Seen& s = g_seen;
  ASSERT_TRUE(s.requested);
  EXPECT_GT(s.first_census, 0.0f);
  EXPECT_GT(s.history, 0);
  EXPECT_EQ(s.trigger, 1); // set up at the round begin
  EXPECT_GT(s.house_fires, 0);
  EXPECT_GT(s.damaged, 0);
  EXPECT_GE(s.wet_hours, 3);
}

} // namespace
