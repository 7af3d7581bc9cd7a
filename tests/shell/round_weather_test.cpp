// A rainy day of the demo town played through the round loop: the rain emitter fades to the
// hour's level, the sky's dark layer closes in above its floor of 96, and the daylight moves
// the light sets from the morning's 0 through 2 at noon and 3 in the afternoon to the night's 6.
#include <set>

#include "engine3d/d3_universe.h"
#include "gamestate/gm_date.h"
#include "gamestate/gm_hooks.h"
#include "render3d/d3_sky.h"
#include "shell/ingame/sv_pick.h"
#include "shell/ingame/sv_weather.h"
#include "shell/master.h"
#include "shell/settings.h"
#include "tests/shell/round_fixture.h"
#include "units/d3_tools/d3t_weather.h"

namespace {

using roundt::RoundGame;

struct Rainy {
  bool planned = false;
  int32_t rainy_hours = 0, wet_hours = 0, dark_hours = 0, last_hour = -1;
  std::set<int32_t> sets_at[24];
};
Rainy* g_rainy = nullptr;

TEST_F(RoundGame, ARainyDayBringsRainDarkCloudsAndTheDaysLight) {
  Rainy r;
  g_rainy = &r;
  roundt::g_observer = [] {
    Rainy& s = *g_rainy;
    if (!InGameScreen()) return;
    if (!s.planned) {
      // Rain is likely every hour of this day (the plan draws from the shared generator).
      s.planned = true;
      gm_Staedte[sv_CurrentStadt].regen[gm_GetSeason(&gm_CurrentDate)] = 100;
      gm_Hook.sv_PlanDayWeather(&gm_CurrentDate, 1);
    }
    const int32_t h = gm_CurrentDate.hour;
    // The daylight moves with the drawn frames: the hours looked at are drawn.
    if (h == 7 || h == 12 || h == 15 || h == 22) {
      roundt::g_draw_frames = 2;
      if (gm_CurrentDate.minute >= 30) s.sets_at[h].insert(sv_DaylightSet);
    }
    if (h != s.last_hour && gm_CurrentDate.minute >= 30) {
      s.last_hour = h;
      if (sv_WeatherLevel(h) > 0) {
        ++s.rainy_hours;
        if (sv_Rain && sv_Rain->count_to > 0) ++s.wet_hours;
        const d3_sky_Layer* dark = d3_CurrentSky && d3_CurrentSky->layers && d3_CurrentSky->layers->next
                                       ? d3_CurrentSky->layers->next->next
                                       : nullptr;
        if (dark && dark->alpha_to > 96) ++s.dark_hours;
      }
    }
    main_Runde = MAIN_MAX_ROUNDS - 1; // one day
  };
  snprintf(ls_Start.stadt, sizeof ls_Start.stadt, "%s", "Augsburg");
  sv_ResetPick();
  main_RunGame(0);
  g_rainy = nullptr;
  sv_ResetPick();
  ASSERT_TRUE(r.planned);
  EXPECT_GT(r.rainy_hours, 0);
  EXPECT_EQ(r.wet_hours, r.rainy_hours);
  EXPECT_EQ(r.dark_hours, r.rainy_hours);
  EXPECT_EQ(r.sets_at[7], std::set<int32_t>{0});
  EXPECT_EQ(r.sets_at[12], std::set<int32_t>{2});
  EXPECT_EQ(r.sets_at[15], std::set<int32_t>{3});
  EXPECT_EQ(r.sets_at[22], std::set<int32_t>{6});
}

} // namespace
