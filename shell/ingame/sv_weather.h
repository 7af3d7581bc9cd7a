// The town's weather and daylight: a plan drawn once a game day from the town's rain chance for
// the season (the same on every machine, from the shared generator right after the day's seed),
// the rain and snow emitters, the sky's three cloud layers, lightning with thunder, short sun
// rays after a shower, and the daylight level that moves the light sets, fog and lamp phases.
// Nothing here changes the game's state: everything but the planning draws from the local
// stream.
#pragma once
#include <cstdint>

struct gm_Date;
struct d3t_RainInfo;
struct d3t_SnowInfo;

// The plan's values as used: a kind other than 0 to 2, a level outside 0..1000, a lightning
// value outside 0..3 or a wind that is no finite value in -1..1 (a crafted save) reads as 0.
int32_t sv_WeatherKind();
int32_t sv_WeatherLevel(int32_t hour);
int32_t sv_WeatherLightning(int32_t hour);
float sv_WeatherWindSin(int32_t hour);
float sv_WeatherWindCos(int32_t hour);

// Draws a new plan with replan set; always rebuilds emitters and sky and applies the light sets.
// A plan is drawn from the shared generator only by the day's system command, right after it
// seeds the generator, so every machine plans the same day.
void sv_PlanDayWeather(const gm_Date* date, int32_t replan);
void sv_UpdateWeatherHour();
void sv_UpdateWeatherFrame();
void sv_UpdateDayLight(const gm_Date* date);
void sv_SetDaylightTable(const gm_Date* date);
void sv_ApplyLightSet();
uint8_t sv_GetDaySeason(const gm_Date* date);
// The daylight level 0 to 600 of the time of day under the current table.
int32_t sv_DaylightLevel(int32_t hour, int32_t minute);
// The rain's drop count now (0 without rain), for the rain sounds.
int32_t sv_RainDrops();
// The rain the plan gives the current hour (what the rain emitter fades to): the same on every
// machine, for the world to read.
int32_t sv_PlannedRain();
// The hour's weather by the plan: bit 0 it rains, bit 1 it snows.
int32_t sv_PlannedWeather();

// The view state, for tests and diagnostics.
extern d3t_RainInfo* sv_Rain;
extern d3t_SnowInfo* sv_Snow;
extern int32_t sv_DaylightSet;   // the light set last applied, -1 none
extern int32_t sv_LampPhase;     // 0, 1, 2
extern uint32_t sv_FlashStart, sv_FlashLength;
// Frees the emitters and forgets the state (a game's end).
void sv_ResetWeather();
// Installs the planner, the light sets and the daylight into gm_Hook and the round's entry.
void sv_InstallWeatherHooks();
