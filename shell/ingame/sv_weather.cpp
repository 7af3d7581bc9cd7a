// Weather and daylight.
#include "shell/ingame/sv_weather.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "engine3d/d3.h"
#include "engine3d/d3_lightset.h"
#include "engine3d/d3_universe.h"
#include "engine3d/d3_walk.h"
#include "gamestate/gm.h"
#include "gamestate/gm_date.h"
#include "gamestate/gm_hooks.h"
#include "platform/rnd.h"
#include "platform/sb.h"
#include "platform/tb.h"
#include "render3d/d3_sky.h"
#include "shell/master.h"
#include "shell/round_ops.h"
#include "units/d3_tools/d3t.h"
#include "units/d3_tools/d3t_sunrays.h"
#include "units/d3_tools/d3t_weather.h"

// Plans a day's weather hour by hour and turns the plan into rain, snow, clouds, wind, lightning
// and daylight. sv_PlanDayWeather fills sv_DayWeather, rebuilds the sky and the particle systems,
// and ends in sv_UpdateDayLight. The hour step then fades particles and cloud layers towards the
// planned hour, while the frame step draws them and starts flashes and sun rays. Flashes reach the
// daylight step through sv_FlashStart and sv_FlashLength, and the dark cloud layer's alpha reaches
// it as fog strength. The plan draws from rnd_Get and its relatives, the view from the rnd_Local
// functions; keep the two apart.
d3t_RainInfo* sv_Rain = nullptr;
d3t_SnowInfo* sv_Snow = nullptr;
int32_t sv_DaylightSet = -1;
// 0 until the lamps have a phase, 1 after the positive one, 2 after the negative one. A new plan
// starts again at 0.
int32_t sv_LampPhase = 0;
uint32_t sv_FlashStart = 0, sv_FlashLength = 0;

namespace {

constexpr int32_t kHours = SV_WEATHER_HOURS;
// Rows of sv_DayWeather.hours. The two wind rows keep the bits of a float in integer cells, so
// they must be read through wind_value and never as numbers.
enum { kLevels = 0, kLightning = 1, kWindSin = 2, kWindCos = 3 };
constexpr int32_t kFade = 1000;

// The sky's textures: fair (0-3), middling (4-6), heavy (7-8) and the dark layer's.
constexpr const char* kSkyTextures[10] = {"Sky_Schoen_01", "Sky_Schoen_02", "Sky_Leicht_01", "Sky_Leicht_02",
                                          "Sky_Mittel_01", "Sky_Mittel_02", "Sky_Mittel_03", "sky_schwer_01",
                                          "sky_schwer_02", "sky_dunkel_01"};
constexpr float kSkyRepeat = 3.0f, kSkyScale = 0.8f, kSkyOffset = -0.25f;
// The cross layer fades in and out over the base, so a change of cloud texture is not seen as a
// jump; the dark layer thickens around wet hours.
enum { kBase = 0, kCross = 1, kDark = 2 };

// The daylight table's times (hour, minute) of T0 to T5 by season.
constexpr uint8_t kDaylightTimes[4][6][2] = {
    {{6, 30}, {8, 30}, {10, 30}, {17, 30}, {19, 30}, {21, 30}},
    {{5, 0}, {7, 0}, {9, 0}, {19, 0}, {21, 0}, {23, 0}},
    {{7, 0}, {9, 0}, {11, 0}, {17, 0}, {19, 0}, {21, 0}},
    {{8, 0}, {10, 0}, {11, 30}, {16, 0}, {17, 0}, {19, 0}},
};

// The scene's light sets 0 to 6, plain and under snow.
constexpr float kSceneLight[7][2][3] = {
    {{26, 15, 71}, {17, 15, 71}}, {{23, 34, 55}, {14, 27, 58}}, {{68, 51, 43}, {14, 22, 58}},
    {{99, 78, 40}, {20, 32, 55}}, {{71, 56, 37}, {20, 24, 61}}, {{34, 22, 52}, {20, 12, 46}},
    {{26, 15, 71}, {17, 15, 71}},
};
// The directed lights' colour and intensity in sets 0 to 5: plain, plain alternate, snow, snow
// alternate.
constexpr float kLampLight[6][4][4] = {
    {{133, 131, 255, 307}, {133, 112, 255, 472}, {116, 131, 255, 273}, {133, 112, 255, 321}},
    {{119, 143, 218, 350}, {111, 141, 181, 453}, {108, 143, 200, 302}, {119, 148, 144, 438}},
    {{213, 180, 160, 375}, {187, 211, 154, 370}, {125, 177, 160, 321}, {122, 146, 144, 375}},
    {{255, 206, 123, 511}, {255, 194, 117, 511}, {142, 199, 221, 341}, {147, 182, 197, 355}},
    {{255, 185, 86, 511}, {255, 175, 58, 414}, {167, 175, 172, 346}, {136, 129, 144, 336}},
    {{162, 129, 197, 326}, {204, 192, 181, 419}, {142, 138, 200, 355}, {154, 192, 206, 311}},
};

// What the daylight step remembers between calls. The table counts as unfilled while its last time
// is 0, which no season has. A last_level of -100 lies at least 100 from every real level (0 to
// 600), so the next update is a full one.
struct Daylight {
  int32_t seconds[6] = {};
  int32_t last_level = -100;
  int32_t last_universe = -1;
  bool flash_active = false;
};
Daylight g_day;
d3_sky_Layer* g_layers[3] = {};
int32_t g_layer_texture[3] = {-1, -1, -1};
// The hour in which sun rays were started, -1 when none wait to be faded out.
int32_t g_sun_ray_hour = -1;

// Wraps any hour into the table, negative ones too: -1 gives the last hour. Callers can therefore
// ask for h - 1 and h + 1 unchecked, though the neighbours at the ends come from the same day's
// plan.
int32_t hour_index(int32_t h) { return ((h % kHours) + kHours) % kHours; }
float wind_value(int32_t table, int32_t hour) {
  const float v = std::bit_cast<float>(sv_DayWeather.hours[table][hour_index(hour)]);
  // A cell that holds no finite value from -1 to 1 counts as no wind, which keeps bad bits out of
  // the speeds computed from it.
  return std::isfinite(v) && v >= -1.0f && v <= 1.0f ? v : 0.0f;
}

// The largest level of the hour and its two neighbours.
int32_t around(int32_t h) {
  int32_t f = 0;
  for (int32_t d = -1; d <= 1; ++d) f = std::max(f, sv_WeatherLevel(h + d));
  return f;
}

void rain_commands(std::initializer_list<int32_t> c) {
  if (sv_Rain) d3t_SetRain(sv_Rain, std::span<const int32_t>(c.begin(), c.size()));
}
void snow_commands(std::initializer_list<int32_t> c) {
  if (sv_Snow) d3t_SetSnow(sv_Snow, std::span<const int32_t>(c.begin(), c.size()));
}

// Once a fade has run out, its target is the layer's alpha.
uint8_t layer_alpha(const d3_sky_Layer* l) { return l->fade_pos >= 1.0f ? l->alpha_to : l->alpha; }

void set_layer_texture(int32_t which, int32_t record) {
  d3_sky_Layer* l = g_layers[which];
  if (!l || record < 0 || record >= 10) return;
  d3_sky_SetLayerTexture(l, kSkyTextures[record]);
  l->u_repeat = kSkyRepeat, l->v_scale = kSkyScale, l->v_offset = kSkyOffset;
  g_layer_texture[which] = record;
}

// A texture of the group for f that differs from the layer's present one.
int32_t pick_texture(int32_t which, int32_t f) {
  const int32_t first = f < 50 ? 0 : f < 150 ? 4 : 7, size = f < 50 ? 4 : f < 150 ? 3 : 2;
  int32_t pick = first + rnd_LocalGet(uint32_t(size));
  if (pick == g_layer_texture[which]) pick++;
  return pick;
}

void build_sky() {
  if (!d3_CurrentSky) d3_CurrentSky = d3_sky_Create(-0.95f, -0.2f, 600.0f);
  d3_Sky* sky = d3_CurrentSky;
  // These pointers refer to layers that the loop below removes, so they are cleared first and stay
  // null if no sky could be made.
  for (d3_sky_Layer*& l : g_layers) l = nullptr;
  if (!sky) return;
  while (sky->layers) d3_sky_RemoveLayer(sky, sky->layers);
  const int32_t records[3] = {0, 1, 9};
  // Only the base starts visible. The cross layer's 0 is also the state from which the first hour
  // step fades it in.
  const uint32_t alphas[3] = {255, 0, 0};
  for (int32_t i = 0; i < 3; ++i) {
    g_layers[i] = CreateLayer(sky, false, kSkyTextures[records[i]], alphas[i], kSkyRepeat, 0.0f, kSkyScale, kSkyOffset);
    g_layer_texture[i] = records[i];
    d3_sky_SetLayerSpeed(sky, g_layers[i], 0.0f);
  }
}

// The colours of the light sets written into one universe's lights and sets (the current one's
// live values are the engine's globals).
void apply_light_sets(d3_Universe* u, bool current) {
  int32_t snow = sv_WeatherKind() != 0 ? 1 : 0;
  d3_WalkObjects(u, nullptr, D3_WALK_DIRECTED, [](d3_Object* l, void* user) -> int32_t {
    if (!l->light_info) return 1;
    // Column of kLampLight: plain 0 or 1, snow 2 or 3, the odd one for lights flagged
    // D3_B_DIRECTED. The callback captures nothing, so the snow flag comes in through the user
    // pointer.
    const int32_t column = *static_cast<int32_t*>(user) * 2 + ((l->flags_b & D3_B_DIRECTED) ? 1 : 0);
    for (int32_t n = 0; n < 6; ++n) {
      const float* c = kLampLight[n][column];
      l->light_info->sets[n].colour = {c[0], c[1], c[2]};
      l->light_info->sets[n].intensity = c[3];
    }
    return 1;
  }, &snow);
  // kSceneLight has seven rows, so D3_LIGHT_SETS must not grow past 7 without new ones.
  for (int32_t n = 0; n < D3_LIGHT_SETS; ++n) {
    const float* c = kSceneLight[n][snow];
    u->light_sets[n].ambient = {c[0], c[1], c[2]};
    if (current) d3_LightSets[n].ambient = {c[0], c[1], c[2]};
  }
  if (current) d3_Ambient = {kSceneLight[6][snow][0], kSceneLight[6][snow][1], kSceneLight[6][snow][2]};
}

// Every light and lamp gets base + spread x a local draw (the spread away from zero).
void give_lamps_phase(float base) {
  d3_WalkObjects(d3_CurrentUniversePtr, nullptr, D3_WALK_LIGHT | D3_WALK_LAMP, [](d3_Object* l, void* user) -> int32_t {
    const float b = *static_cast<float*>(user);
    // With a draw of 0.5, base 0.3 gives 0.6 and base -0.3 gives -0.6; the sign of the base
    // survives whatever is drawn.
    if (l->light_info) l->light_info->phase = b + (b < 0.0f ? -0.6f : 0.6f) * rnd_LocalGetFloat();
    return 1;
  }, &base);
}

void play_thunder() {
  tp_sb_bank* bank = sb_GetSampleBankHandle("natur\\blitzunddonner.sbf");
  if (bank) sb_PlaySample(bank, "DonnerMittel_s", 1, 63, 127, 0, 0);
}

} // namespace

// 0 is rain, 1 snow, 2 snow with some rain. A stored value outside these reads as 0.
int32_t sv_WeatherKind() {
  const int32_t k = sv_DayWeather.value;
  return k >= 0 && k <= 2 ? k : 0;
}
int32_t sv_WeatherLevel(int32_t hour) {
  const int32_t v = sv_DayWeather.hours[kLevels][hour_index(hour)];
  return v >= 0 && v <= 1000 ? v : 0;
}
int32_t sv_WeatherLightning(int32_t hour) {
  const int32_t v = sv_DayWeather.hours[kLightning][hour_index(hour)];
  return v >= 0 && v <= 3 ? v : 0;
}
float sv_WeatherWindSin(int32_t hour) { return wind_value(kWindSin, hour); }
float sv_WeatherWindCos(int32_t hour) { return wind_value(kWindCos, hour); }

uint8_t sv_GetDaySeason(const gm_Date* date) { return date ? gm_GetSeason(date) : 0; }

int32_t sv_RainDrops() { return sv_Rain ? std::max(sv_Rain->count, 0) : 0; }

// With replan set, a new day is drawn; without it the stored plan stays and only the view is
// rebuilt from it. The order and number of the draws decide the outcome, so an added or moved rnd
// call changes all later results.
void sv_PlanDayWeather(const gm_Date* date, int32_t replan) {
  if (replan) {
    const uint8_t season = sv_GetDaySeason(date) & 3;
    int32_t p = gm_Staedte[sv_CurrentStadt % GM_MAX_STAEDTE].regen[season];
    p = std::clamp(p, 0, 100);
    int32_t kind = 0;
    // Only season 3 brings snow. With p = 40, a draw below 20 gives the mixed kind 2, any other
    // the pure snow of kind 1.
    if (season == 3) kind = rnd_Get(100) < p / 2 ? 2 : 1;
    sv_DayWeather.value = kind;
    for (int32_t h = 0; h < kHours; ++h) {
      int32_t level = 0;
      // p is used twice: as the chance of a wet hour and, times ten, as the bound of its strength.
      // At p = 0 the second draw is never reached.
      if (rnd_Get(100) < p) level = rnd_Get(uint32_t(p * 10));
      // Strength falls into four steps, and the draw's last bit picks one of two neighbouring
      // values: 620 becomes 499, 621 becomes 500. The pair looks alike, but rain_of reads the odd
      // value as rain amid snow, so the low bit must be kept.
      level = level > 700 ? 999 + (level & 1) : level > 500 ? 499 + (level & 1) : level > 250 ? 149 + (level & 1) : 0;
      sv_DayWeather.hours[kLevels][h] = level;
      // Lightning needs kind 0 and the strongest step; other hours make no draw here.
      sv_DayWeather.hours[kLightning][h] = (kind != 0 || level < 999) ? 0 : rnd_Get(3);
    }
    float angle = rnd_GetFloat() * 6.2831853f;
    // The sign is drawn once, so the wind turns the same way all day, by up to about 10 degrees an
    // hour.
    const float step = rnd_Rand() <= 0x3FFF ? 0.175f : -0.175f;
    for (int32_t h = 0; h < kHours; ++h) {
      sv_DayWeather.hours[kWindSin][h] = std::bit_cast<int32_t>(std::sin(angle));
      sv_DayWeather.hours[kWindCos][h] = std::bit_cast<int32_t>(std::cos(angle));
      angle += rnd_GetFloat() * step;
    }
  }
  // The view is made again from the plan.
  sv_FlashStart = sv_FlashLength = 0;
  sv_LastWeatherHour = -1;
  // The day's highest level goes to the particle systems as they are created; the count then
  // starts at 0 and the hour step fades it up.
  int32_t m = 0;
  for (int32_t h = 0; h < kHours; ++h) m = std::max(m, sv_WeatherLevel(h));
  const int32_t kind = sv_WeatherKind();
  if (kind == 0) {
    d3t_FreeSnow(sv_Snow);
    sv_Snow = nullptr;
    if (!sv_Rain) sv_Rain = d3t_CreateRain(m);
    rain_commands({D3T_WEATHER_COUNT, 0});
  } else {
    if (kind == 1) {
      // Pure snow has no rain system. A null sv_Rain makes rain_commands do nothing, which the
      // hour step relies on.
      d3t_FreeRain(sv_Rain);
      sv_Rain = nullptr;
    } else if (!sv_Rain) {
      sv_Rain = d3t_CreateRain(m);
    }
    if (!sv_Snow) sv_Snow = d3t_CreateSnow(m);
    snow_commands({D3T_WEATHER_COUNT, 0, D3T_WEATHER_COVER, 255});
    snow_commands({D3T_WEATHER_COUNT, 0});
    rain_commands({D3T_WEATHER_COUNT, 0});
  }
  build_sky();
  for (int32_t n = 0; n < D3_MAX_UNIVERSES; ++n) {
    const bool current = n == d3_CurrentUniverse;
    d3_Universe& u = d3_Universes[n];
    // Only universes with a floor take the outdoor colours. The current one is tested by the
    // global, as its live values are kept there.
    if (current ? d3_CurrentFloor != nullptr : u.floor != nullptr) apply_light_sets(current ? d3_CurrentUniversePtr : &u, current);
  }
  // Forces a full light update in the call below, even if the time of day has not moved.
  g_day.last_level = -100;
  sv_LampPhase = 0;
  sv_UpdateDayLight(date);
}

void sv_ApplyLightSet() {
  if (!d3_CurrentFloor) return;
  apply_light_sets(d3_CurrentUniversePtr, true);
}

namespace {
// The rain of the hour at the level: with snow only an odd level rains, a fifth as strong.
int32_t rain_of(int32_t kind, int32_t level) { return kind == 0 ? level : (kind == 2 && (level & 1)) ? level / 5 : 0; }
} // namespace

int32_t sv_PlannedRain() { return rain_of(sv_WeatherKind(), sv_WeatherLevel(gm_CurrentDate.hour)); }

// Bit 1 stands for rain and bit 2 for snow, so a kind 2 hour of level 999 gives 3.
int32_t sv_PlannedWeather() {
  const bool snow = sv_WeatherKind() != 0 && sv_WeatherLevel(gm_CurrentDate.hour) > 0;
  return (sv_PlannedRain() > 0 ? 1 : 0) | (snow ? 2 : 0);
}

void sv_UpdateWeatherHour() {
  const int32_t h = gm_CurrentDate.hour;
  const int32_t level = sv_WeatherLevel(h);
  snow_commands({D3T_WEATHER_FADE_COUNT, level, kFade});
  // Any snow system selects the mixed rule. That is harmless for kind 1, where no rain system
  // exists to take the value.
  rain_commands({D3T_WEATHER_FADE_COUNT, sv_Snow ? rain_of(2, level) : level, kFade});
  const float s = sv_WeatherWindSin(h), c = sv_WeatherWindCos(h);
  // Wind and clouds use the strongest of three hours, so the sky darkens an hour before the rain
  // and clears an hour after it.
  const int32_t f = around(h);
  // Snow drifts four times as far as rain: with s = 0.5 and f = 1000 it gets -1000, rain -250.
  snow_commands({D3T_WEATHER_FADE_WIND, int32_t(-s * 2.0f * float(f)), int32_t(-c * 2.0f * float(f)), kFade});
  rain_commands({D3T_WEATHER_FADE_WIND, int32_t(-s * 0.5f * float(f)), int32_t(-c * 0.5f * float(f)), kFade});
  d3_Sky* sky = d3_CurrentSky;
  if (!sky || !g_layers[kBase] || !g_layers[kCross] || !g_layers[kDark]) return;
  // Planned wind has length 1, so t runs from 18.75 at f = 0 to 143.75 at f = 1000. The added 150
  // keeps clouds moving on dry days.
  const float t = std::sqrt(s * s + c * c) * float(f + 150) * 0.125f;
  const uint8_t cross = layer_alpha(g_layers[kCross]);
  // A texture is swapped only where it cannot be seen: the cross layer's at alpha 0, the base's
  // while the cross layer is at 255. At values between, both textures stay.
  if (cross == 0) {
    set_layer_texture(kCross, pick_texture(kCross, f));
    d3_sky_FadeLayer(sky, g_layers[kCross], 255, 1500);
  } else if (cross == 255) {
    set_layer_texture(kBase, pick_texture(kBase, f));
    d3_sky_FadeLayer(sky, g_layers[kCross], 0, 1500);
  }
  d3_sky_SetLayerSpeed(sky, g_layers[kBase], t * 0.75f);
  d3_sky_SetLayerSpeed(sky, g_layers[kCross], t);
  if (f > 0)
    d3_sky_FadeLayer(sky, g_layers[kDark], f * 64 / 1000 + 96, 1000);
  else
    d3_sky_FadeLayer(sky, g_layers[kDark], 0, 2500);
  d3_sky_SetLayerSpeed(sky, g_layers[kDark], t * 1.5f);
}

void sv_UpdateWeatherFrame() {
  d3t_DrawRain(sv_Rain);
  d3t_DrawSnow(sv_Snow);
  const int32_t h = gm_CurrentDate.hour, minute = gm_CurrentDate.minute;
  const int32_t lightning = sv_WeatherLightning(h);
  bool flash = false;
  if (lightning != 0) flash = rnd_LocalGet(300) == 0;
  // The highest lightning value gets a second, likelier chance in the same frame.
  if (!flash && lightning == 3) flash = rnd_LocalGet(100) == 0;
  if (flash) {
    sv_FlashStart = tb_Ticks.load();
    sv_FlashLength = uint32_t(rnd_LocalGet(8) + 8);
    play_thunder();
  }
  if (d3_CurrentUniverse != 0) return;
  // Sun rays may follow rain that has just ended: wet at 12 and dry at 13 allows them from 13:31.
  // The hour is noted only if they really started, and they fade from 14:31.
  if (h >= 11 && h <= 17 && sv_WeatherLevel(h - 1) != 0 && sv_WeatherLevel(h) == 0 && minute > 30) {
    if (rnd_LocalGet(128) > 96 && !d3t_SunRays && d3t_StartSunRays()) g_sun_ray_hour = h;
  }
  if (g_sun_ray_hour >= 0 && h > g_sun_ray_hour && minute > 30) {
    if (d3t_SunRays) d3t_FadeOutSunRays(d3t_SunRays, tb_Ticks.load());
    g_sun_ray_hour = -1;
  }
}

void sv_SetDaylightTable(const gm_Date* date) {
  const uint8_t season = sv_GetDaySeason(date) & 3;
  for (int32_t i = 0; i < 6; ++i)
    g_day.seconds[i] = kDaylightTimes[season][i][0] * 3600 + kDaylightTimes[season][i][1] * 60;
}

// Maps the time to 0 to 600, a hundred per light set, linear between the table's times. In season
// 0, 7:30 lies halfway between 6:30 and 8:30 and gives 50; 14:00 gives 300, since the long middle
// stretch covers two sets. sv_SetDaylightTable must have run first.
int32_t sv_DaylightLevel(int32_t hour, int32_t minute) {
  const int32_t t = hour * 3600 + minute * 60;
  const int32_t* T = g_day.seconds;
  const auto part = [&](int32_t base, int32_t range, int32_t i) {
    const int32_t span = T[i + 1] - T[i];
    return base + (span > 0 ? range * (t - T[i]) / span : 0);
  };
  if (t < T[0]) return 0;
  if (t < T[1]) return part(0, 100, 0);
  if (t < T[2]) return part(100, 100, 1);
  if (t < T[3]) return part(200, 200, 2);
  if (t < T[4]) return part(400, 100, 3);
  if (t < T[5]) return part(500, 100, 4);
  return 600;
}

void sv_UpdateDayLight(const gm_Date* date) {
  if (!date) return;
  // Fills the table only when it is empty; a change of season needs its own call of
  // sv_SetDaylightTable.
  if (g_day.seconds[5] == 0) sv_SetDaylightTable(date);
  const int32_t level = sv_DaylightLevel(date->hour, date->minute);
  const bool outdoor = d3_CurrentFloor != nullptr;
  float a = 0.0f;
  if (g_layers[kDark] && d3_CurrentSky) a = float(layer_alpha(g_layers[kDark])) / 255.0f;
  // The unsigned sum and difference, read as signed, stay right when the tick counter wraps. The
  // early return leaves last_level alone, so the daylight catches up after the flash.
  if (outdoor && int32_t(sv_FlashStart + sv_FlashLength - tb_Ticks.load()) > 0) {
    d3_SetFogSet(0, 2, 1.0f);
    g_day.flash_active = true;
    return;
  }
  if (g_day.flash_active) {
    d3_SetFogSet(0, 1, a);
    g_day.flash_active = false;
  }
  const bool same_scene = g_day.last_universe == d3_CurrentUniverse;
  // Changes under 10 levels are skipped, as is everything during a camera flight; only the fog
  // keeps following the clouds.
  if ((same_scene && std::abs(level - g_day.last_level) < 10) || d3t_CameraFlightRunning) {
    d3_SetFogSet(0, 1, a);
    return;
  }
  const float x = float(level) * 0.01f;
  const int32_t r = int32_t(x);
  // Level 250 gives set 2 and fraction 0.5, halfway to set 3.
  const int32_t n = r % 7;
  const float fraction = x - float(r);
  if (n != sv_DaylightSet && outdoor) {
    if (sv_LampPhase == 0 && n >= 0) {
      give_lamps_phase(0.3f);
      sv_LampPhase = 1;
    } else if (sv_LampPhase == 1 && n >= 3) {
      give_lamps_phase(-0.3f);
      sv_LampPhase = 2;
    }
  }
  // A jump of a whole set or another universe asks for mode 2. Midnight, from 600 to 0, is such a
  // jump, but scene sets 6 and 0 hold the same colours.
  const bool full = std::abs(level - g_day.last_level) >= 100 || !same_scene;
  sv_DaylightSet = n;
  g_day.last_level = level;
  g_day.last_universe = d3_CurrentUniverse;
  d3_SetLightSet(n, fraction, 1.0f, full ? 2 : 1);
  d3_SetFogSet(0, 1, a);
}

void sv_ResetWeather() {
  d3t_FreeRain(sv_Rain);
  d3t_FreeSnow(sv_Snow);
  sv_Rain = nullptr;
  sv_Snow = nullptr;
  // Only the pointers are dropped; the layers stay with the sky until build_sky removes them.
  // Until then the hour step stops at its null check.
  for (d3_sky_Layer*& l : g_layers) l = nullptr;
  g_day = Daylight{};
  sv_DaylightSet = -1;
  sv_LampPhase = 0;
  sv_FlashStart = sv_FlashLength = 0;
  g_sun_ray_hour = -1;
}

void sv_InstallWeatherHooks() {
  gm_Hook.sv_PlanDayWeather = sv_PlanDayWeather;
  gm_Hook.sv_ApplyLightSet = sv_ApplyLightSet;
  gm_Hook.sv_UpdateDayLight = sv_UpdateDayLight;
  main_RoundOp.sv_SetDaylightTable = sv_SetDaylightTable;
  // This hook and the next answer from the plan and the clock, not from the drops drawn, so a fade
  // or a missing view does not change them.
  gm_Hook.d3t_RainParticles = sv_PlannedRain;
  gm_Hook.d3t_WeatherEmitters = sv_PlannedWeather;
}
