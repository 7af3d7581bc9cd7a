// The day's weather and the daylight over the engine core: planning from the town's rain
// chance (the same on two machines that share the seed), the hourly counts, winds and cloud
// layers, the winter mix of rain and snow, the daylight levels of the season's table, and a
// plan out of a crafted save.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>

#include "engine3d/d3_universe.h"
#include "gamestate/gm.h"
#include "gamestate/gm_date.h"
#include "gamestate/gm_hooks.h"
#include "platform/rnd.h"
#include "render3d/d3_sky.h"
#include "shell/ingame/sv_weather.h"
#include "tests/engine3d/d3_fixture.h"
#include "units/d3_tools/d3t_weather.h"

namespace {

struct Weather : D3Test {
  void SetUp() override {
    D3Test::SetUp();
    sv_CurrentStadt = 0;
    gm_Staedte[0].regen[0] = gm_Staedte[0].regen[3] = 30;
    sv_DayWeather = {};
  }
  void TearDown() override {
    sv_ResetWeather();
    d3_sky_FreeCurrent();
    sv_DayWeather = {};
    D3Test::TearDown();
  }
  static gm_Date day(int32_t round, int32_t hour = 8, int32_t minute = 0) {
    gm_Date d = {};
    d.round = round;
    d.hour = uint16_t(hour);
    d.minute = minute;
    return d;
  }
  // A plan written by hand: kind, every hour's level 0 but the given ones, wind from the north.
  static void plan(int32_t kind, std::initializer_list<std::pair<int32_t, int32_t>> levels) {
    sv_DayWeather = {};
    sv_DayWeather.value = kind;
    for (int32_t h = 0; h < SV_WEATHER_HOURS; ++h) sv_DayWeather.hours[3][h] = std::bit_cast<int32_t>(1.0f);
    for (auto [h, level] : levels) sv_DayWeather.hours[0][h] = level;
  }
  static void at_hour(int32_t h) {
    gm_CurrentDate = day(0, h);
    sv_UpdateWeatherHour();
  }
};

TEST_F(Weather, TwoMachinesSharingTheSeedPlanTheSameDay) {
  gm_Staedte[0].regen[0] = 100;
  const gm_Date d = day(4);
  rnd_Seed(77);
  rnd_LocalSeed(1);
  sv_PlanDayWeather(&d, 1);
  const sv_WeatherPlan first = sv_DayWeather;
  const uint32_t local_first = rnd_LocalState();
  rnd_Seed(77);
  rnd_LocalSeed(2);
  sv_PlanDayWeather(&d, 1);
  EXPECT_EQ(std::memcmp(&first, &sv_DayWeather, sizeof first), 0);
  EXPECT_NE(rnd_LocalState(), local_first);
  // Rain every hour of spring: every level one of the steps, and some above nothing.
  int32_t rainy = 0;
  for (int32_t h = 0; h < SV_WEATHER_HOURS; ++h) {
    const int32_t v = sv_DayWeather.hours[0][h];
    EXPECT_TRUE(v == 0 || v == 149 || v == 150 || v == 499 || v == 500 || v == 999 || v == 1000) << v;
    rainy += v != 0;
  }
  EXPECT_GT(rainy, 0);
  EXPECT_NE(sv_Rain, nullptr);
  EXPECT_EQ(sv_Snow, nullptr);
}

TEST_F(Weather, AChanceOfNoneGivesADryDay) {
  gm_Staedte[0].regen[0] = 0;
  const gm_Date d = day(0);
  rnd_Seed(5);
  sv_PlanDayWeather(&d, 1);
  for (int32_t h = 0; h < SV_WEATHER_HOURS; ++h) {
    EXPECT_EQ(sv_WeatherLevel(h), 0);
    EXPECT_EQ(sv_WeatherLightning(h), 0);
  }
  at_hour(12);
  ASSERT_NE(d3_CurrentSky, nullptr);
  const d3_sky_Layer* dark = d3_CurrentSky->layers->next->next;
  EXPECT_EQ(dark->alpha_to, 0);
  EXPECT_EQ(sv_Rain->count_to, 0);
}

TEST_F(Weather, HoursSetCountsWindsAndTheDarkLayer) {
  struct Case {
    const char* what;
    int32_t kind, hour, level, rain, snow;
  } cases[] = {
      {"rain alone", 0, 10, 500, 500, -1},
      {"winter rain with snow at an odd level", 2, 10, 999, 199, 999},
      {"an even level only snows", 2, 10, 1000, 0, 1000},
      {"snow alone", 1, 10, 150, -1, 150},
  };
  const gm_Date d = day(3);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    plan(c.kind, {{c.hour, c.level}});
    sv_PlanDayWeather(&d, 0);
    at_hour(c.hour);
    if (c.rain < 0) {
      EXPECT_EQ(sv_Rain, nullptr);
    } else {
      ASSERT_NE(sv_Rain, nullptr);
      EXPECT_EQ(sv_Rain->count_to, c.rain);
    }
    if (c.snow < 0) {
      EXPECT_EQ(sv_Snow, nullptr);
    } else {
      ASSERT_NE(sv_Snow, nullptr);
      EXPECT_EQ(sv_Snow->count_to, c.snow);
    }
    const d3_sky_Layer* dark = d3_CurrentSky->layers->next->next;
    EXPECT_EQ(dark->alpha_to, c.level * 64 / 1000 + 96);
    // What the world reads of the hour: the plan's rain and snow.
    EXPECT_EQ(sv_PlannedRain(), c.rain < 0 ? 0 : c.rain);
    EXPECT_EQ(sv_PlannedWeather(), (c.rain > 0 ? 1 : 0) | (c.snow > 0 ? 2 : 0));
  }
  // Midnight wraps: the rain of hour 23 blows and darkens hour 0.
  plan(0, {{23, 1000}});
  sv_PlanDayWeather(&d, 0);
  at_hour(0);
  EXPECT_FLOAT_EQ(sv_Rain->wind_to_z, -0.5f);
  EXPECT_EQ(d3_CurrentSky->layers->next->next->alpha_to, 160);
}

TEST_F(Weather, DaylightFollowsTheSeasonsTable) {
  struct Case {
    int32_t round, hour, minute, level;
  } cases[] = {
      {0, 6, 29, 0}, {0, 6, 30, 0}, {0, 7, 30, 50}, {0, 14, 0, 300}, {0, 17, 30, 400},
      {0, 21, 29, 599}, {0, 21, 30, 600}, {3, 11, 30, 200}, {1, 4, 59, 0},
  };
  for (const Case& c : cases) {
    const gm_Date d = day(c.round);
    sv_SetDaylightTable(&d);
    EXPECT_EQ(sv_DaylightLevel(c.hour, c.minute), c.level) << c.round << " " << c.hour << ":" << c.minute;
  }
}

TEST_F(Weather, ACraftedPlanReadsAsCalm) {
  sv_DayWeather.value = 7;
  sv_DayWeather.hours[0][2] = 5000;
  sv_DayWeather.hours[0][3] = -1;
  sv_DayWeather.hours[1][2] = 9;
  sv_DayWeather.hours[2][2] = std::bit_cast<int32_t>(NAN);
  sv_DayWeather.hours[3][2] = std::bit_cast<int32_t>(1e30f);
  EXPECT_EQ(sv_WeatherKind(), 0);
  EXPECT_EQ(sv_WeatherLevel(2), 0);
  EXPECT_EQ(sv_WeatherLevel(3), 0);
  EXPECT_EQ(sv_WeatherLightning(2), 0);
  EXPECT_EQ(sv_WeatherWindSin(2), 0.0f);
  EXPECT_EQ(sv_WeatherWindCos(2), 0.0f);
  const gm_Date d = day(0);
  sv_PlanDayWeather(&d, 0);
  at_hour(2);
  EXPECT_EQ(sv_Rain->count_to, 0);
}

} // namespace
