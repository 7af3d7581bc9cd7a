// Rain layers, gusts, nature sounds, the market loop and the room atmospheres.
#include "shell/sound/snd_ambient.h"

#include <algorithm>

#include "engine3d/d3_groups.h"
#include "engine3d/d3_hooks.h"
#include "engine3d/d3_math.h"
#include "engine3d/d3_types.h"
#include "engine3d/d3_universe.h"
#include "gamestate/gm.h"
#include "gamestate/gm_date.h"
#include "gamestate/gm_hooks.h"
#include "host/timer.h"
#include "locations/lc.h"
#include "platform/rnd.h"
#include "platform/sb.h"
#include "platform/tb.h"
#include "shell/sound/snd_scene.h"
#include "units/msx/msx.h"

// Indexed like snd_WeatherVoices: layer() uses one index for both the entry's name and its voice,
// so the order here must match the SND_ layer constants.
const char* const snd_WeatherEntries[SND_WEATHER_LAYERS] = {
    "StarkNah_l_01",  "StarkFern_l_01",  "MittelNah_l_01", "MittelFern_l_01",
    "LeichtNah_l_01", "LeichtFern_l_01", "Tropfen_s",
};

// One row per season, picked by weather_season & 3.
const tp_snd_gust snd_GustTable[4] = {
    {0.7f, 0.5f, 16000},
    {0.3f, 0.2f, 27000},
    {0.9f, 0.6f, 12000},
    {0.5f, 0.4f, 20000},
};
const char* const snd_GustEntries[3] = {"Boehe_Leicht_s", "Boehe_Mittel_s", "Boehe_Stark_s"};

namespace {

// Start values by season, then by kind of sound. They stay constant because the working copy,
// snd_NatureTable, has its times overwritten during play and is refilled from here on a reset.
constexpr tp_snd_nature_sound nature_start[4][SND_NATURE_KINDS] = {
    {{0.9f, 0.7f, 2, 4000, 0},
     {0.45f, 0.3f, 2, 7000, 0},
     {0.4f, 0.5f, 2, 30000, 0},
     {0.5f, 0.6f, 0, 27000, 0},
     {0.6f, 0.6f, 0, 20000, 0}},
    {{0.7f, 0.7f, 2, 5000, 0},
     {0.9f, 0.7f, 4, 5000, 0},
     {0.7f, 0.5f, 2, 20000, 0},
     {0.6f, 0.6f, 0, 25000, 0},
     {0.9f, 0.6f, 0, 17000, 0}},
    {{0.3f, 0.25f, 1, 17000, 0},
     {0.2f, 0.2f, 1, 18000, 0},
     {0.8f, 0.5f, 2, 12000, 0},
     {0.3f, 0.6f, 0, 20000, 0},
     {0.6f, 0.6f, 0, 20000, 0}},
    {{0.15f, 0.2f, 1, 30000, 0},
     {0.0f, 0.0f, 1, 500000, 0},
     {0.2f, 0.4f, 2, 23000, 0},
     {0.2f, 0.5f, 0, 22000, 0},
     {0.4f, 0.5f, 0, 20000, 0}},
};

constexpr float RAIN_FULL = 88.9f; // 0.7 × 127

// Kept apart from s_season, so that the weather and the nature update each notice a change of
// season for themselves.
uint8_t weather_season = 0;
// Time of the last gust that came due, whether or not the draw then let it sound.
uint32_t last_gust = 0;
uint8_t s_season = 0;

uint8_t season() { return gm_GetSeason(&gm_CurrentDate); }

// Camera height above the mean ground around it; false without a camera.
bool camera_height(float* h) {
  if (!d3_CurrentCamera) return false;
  const d3_Vec3& p = d3_CurrentCamera->pos;
  *h = p.y - snd_Scene.mean_ground_height(p.x, p.z);
  return true;
}

// The height factors turn negative for a high camera (2600 - h above 2600, f above 2000), so a
// sound started up there begins at 0.
int32_t start_volume(float v) { return std::max(int32_t(v), 0); }

// Ends a voice the ambience kept, at once.
void stop_voice(tp_sb_voice*& v) {
  // Takes the slot by reference and empties it, since a null slot is what tells layer() and
  // nature_sounds() to start a new voice.
  if (!v) return;
  v->repeat = 0;
  sb_KeepVoice(v, 0);
  sb_StopSample(v, 0);
  v = nullptr;
}

tp_sb_voice* play_kept(tp_sb_bank* bank, const char* name, int32_t loops, float volume, int32_t repeat) {
  tp_sb_voice* v = sb_PlaySample(bank, name, loops, 63, start_volume(volume), 0, repeat);
  sb_KeepVoice(v, 1);
  return v;
}

// The voice is not remembered, so neither stop_weather() nor stop_locusts() can end it; it plays
// out by itself.
void play_once(const char* name, int32_t loops, float volume) {
  sb_PlaySample(nullptr, name, loops, 63, start_volume(volume), 0, 0);
}

void stop_weather() {
  for (tp_sb_voice*& v : snd_WeatherVoices) stop_voice(v);
}

// A layer's volume: started when silent (loop count, repeat), else set; a running voice gets
// its repeat interval first when set_repeat is not negative.
void layer(int index, float volume, int32_t loops, int32_t repeat, int32_t set_repeat) {
  tp_sb_voice*& v = snd_WeatherVoices[index];
  if (!v) {
    v = play_kept(sb_GetSampleBankHandle(SND_WEATHER_BANK), snd_WeatherEntries[index], loops, volume, repeat);
    return;
  }
  // Only a running voice gets here; -1 leaves its interval as it was started.
  if (set_repeat >= 0) v->repeat = set_repeat;
  sb_SetVolume(v, int32_t(volume));
}

void stop_layers(std::initializer_list<int> layers) {
  for (int i : layers) stop_voice(snd_WeatherVoices[i]);
}

// Two blends multiplied: near against far by camera height, and one strength against the next by
// the rain r. Near and far shares add up to RAIN_FULL: at h = 650 in the heaviest rain, near gets
// 66.7 and far 22.2. Layers outside the current band are stopped, so a jump in r leaves none
// behind.
void rain_layers(int32_t r, float h) {
  const float n = 2600.0f - h;
  if (r >= 999) {
    layer(SND_STARK_NAH, n * RAIN_FULL / 2600.0f, 0, 0, -1);
    layer(SND_STARK_FERN, h * RAIN_FULL / 2600.0f, 0, 0, -1);
    layer(SND_TROPFEN, RAIN_FULL * n / 2600.0f, 0, 1000, -1);
    stop_layers({SND_MITTEL_NAH, SND_MITTEL_FERN, SND_LEICHT_NAH, SND_LEICHT_FERN});
  } else if (r >= 499) {
    // 1300000 is 2600 x 500, height range times band width. At r = 749, o is 250, so heavy and
    // medium rain each have half; with h = 1300 all four layers come to 22.2.
    const float o = float(r - 499);
    layer(SND_STARK_NAH, n * RAIN_FULL * o / 1300000.0f, 0, 0, -1);
    layer(SND_STARK_FERN, h * RAIN_FULL * o / 1300000.0f, 0, 0, -1);
    layer(SND_MITTEL_NAH, RAIN_FULL * n * (500.0f - o) / 1300000.0f, 0, 0, -1);
    layer(SND_MITTEL_FERN, RAIN_FULL * h * (500.0f - o) / 1300000.0f, 0, 0, -1);
    layer(SND_TROPFEN, o * RAIN_FULL * n / 1300000.0f, 0, 2600, 2000);
    stop_layers({SND_LEICHT_NAH, SND_LEICHT_FERN});
  } else if (r >= 149) {
    // 910000 is 2600 x 350, the width of this band.
    const float o = float(r - 149);
    layer(SND_MITTEL_NAH, n * RAIN_FULL * o / 910000.0f, 0, 0, -1);
    layer(SND_MITTEL_FERN, h * RAIN_FULL * o / 910000.0f, 0, 0, -1);
    layer(SND_LEICHT_NAH, RAIN_FULL * n * (350.0f - o) / 910000.0f, 0, 0, -1);
    layer(SND_LEICHT_FERN, RAIN_FULL * h * (350.0f - o) / 910000.0f, 0, 0, -1);
    // The starting volume differs from the running one here, so the slot is tested before layer()
    // is called.
    if (snd_WeatherVoices[SND_TROPFEN])
      layer(SND_TROPFEN, o * RAIN_FULL * n / 910000.0f, 0, 0, 3000);
    else
      layer(SND_TROPFEN, RAIN_FULL * n / 2600.0f, 1, 3000, -1);
    stop_layers({SND_STARK_NAH, SND_STARK_FERN});
  } else if (r > 0) {
    // 387400 is 2600 x 149: the light layers fade in from nothing and reach full where the next
    // band takes over.
    const float fr = float(r);
    layer(SND_LEICHT_NAH, n * RAIN_FULL * fr / 387400.0f, 0, 0, -1);
    layer(SND_LEICHT_FERN, h * RAIN_FULL * fr / 387400.0f, 0, 0, -1);
    layer(SND_TROPFEN, fr * RAIN_FULL * n / 387400.0f, 0, 4000, 4000);
    stop_layers({SND_STARK_NAH, SND_STARK_FERN, SND_MITTEL_NAH, SND_MITTEL_FERN});
  } else {
    stop_weather();
  }
}

// True for about the given share of draws from 0 to 32767: with 0.7, a draw above roughly 9830
// passes.
bool chance(float probability) { return float(rnd_LocalRand()) / 32767.0f + probability > 1.0f; }

bool due(tp_snd_nature_sound& row, uint32_t now) {
  // The extra 0 to 1999 is drawn anew at each call. An interval of 4000 is thus never due at 4000
  // and certainly due from 6000. The signed 64-bit difference keeps a last time later than now
  // from looking like a huge wait.
  return int64_t(now) - int64_t(row.last) > int64_t(row.interval) + rnd_LocalRand() % 2000;
}

int32_t loops_of(const tp_snd_nature_sound& row, int32_t base) {
  // Four variations on base 1 give 1 to 4 loops; the test also keeps a 0 out of the modulo.
  return row.variations > 0 ? rnd_LocalRand() % row.variations + base : base;
}

void stop_locusts() {
  stop_voice(hpLocusts);
  stop_voice(hpLocustsPerm);
}

void nature_sounds(uint32_t now, int32_t r, float f) {
  tp_snd_nature_sound* rows = snd_NatureTable[s_season];
  tp_snd_nature_sound& birds = rows[SND_BIRDS];
  // Rain of 350 or more leaves the time untouched, so birds held back by it are due as soon as it
  // eases.
  if (due(birds, now) && r < 350) {
    // The time is set before the draw, here and for the other kinds, so a failed draw costs a
    // whole interval.
    birds.last = now;
    if (chance(birds.probability)) play_once("Voegel_s", loops_of(birds, 1), birds.volume * 127.0f);
    // A second call in three of ten cases, independent of the first; birds also ignore the camera
    // height.
    if (rnd_LocalRand() % 10 > 6) play_once("Voegel_s", loops_of(birds, 1), birds.volume * 127.0f);
  }
  tp_snd_nature_sound& locusts = rows[SND_LOCUSTS];
  const float loud = f * locusts.volume * 127.0f;
  const int32_t half = int32_t(loud) >> 1;
  if (due(locusts, now) && r < 100) {
    locusts.last = now;
    if (chance(locusts.probability) && (!hpLocusts || hpLocusts->loop_count < 3)) {
      const int32_t loops = loops_of(locusts, 2);
      // The old chorus is let go and plays out its loops while the new one takes its place.
      sb_KeepVoice(hpLocusts, 0);
      // Starts at the full volume; the next call that is not due brings it down to half.
      hpLocusts = play_kept(nullptr, "Grillen_l", loops, loud, 0);
    }
    if (s_season == GM_SUMMER) {
      if (hpLocustsPerm)
        sb_SetVolume(hpLocustsPerm, half);
      else
        hpLocustsPerm = play_kept(nullptr, "Grillen_l", 0, float(half), 0);
    } else {
      stop_voice(hpLocustsPerm);
    }
  } else if (r > 100 || s_season == GM_WINTER) {
    stop_locusts();
  } else {
    sb_SetVolume(hpLocusts, half);
    sb_SetVolume(hpLocustsPerm, half);
  }
  tp_snd_nature_sound& dogs = rows[SND_DOGS];
  if (due(dogs, now)) {
    dogs.last = now;
    if (chance(dogs.probability)) play_once("Bellt_s", 1, f * dogs.volume * 127.0f);
  }
  tp_snd_nature_sound& horses = rows[SND_HORSES];
  if (due(horses, now)) {
    horses.last = now;
    if (chance(horses.probability))
      play_once(rnd_LocalRand() % 10 >= 5 ? "Schnauben_s" : "Wiehern_s", 1, f * horses.volume * 127.0f);
  }
  tp_snd_nature_sound& chickens = rows[SND_CHICKENS];
  if (due(chickens, now)) {
    chickens.last = now;
    if (chance(chickens.probability)) play_once("Gackern_s", loops_of(chickens, 1), f * chickens.volume * 127.0f);
  }
  d3_Object* market = snd_Scene.market_object();
  if (snd_MarketEmitter && market) {
    d3_Vec3 at{};
    d3_GetWorldPos(market, &market->pos, &at);
    // 20 per figure within 900: six give 120, seven or more the top of 127.
    const int32_t n = snd_Scene.count_characters_near(0, at.x, at.y, at.z, 900.0f);
    snd_Scene.emitter_set_volume(snd_MarketEmitter, std::min(20 * n, 127));
  }
}

void stop_interior() {
  if (!snd_InteriorTrack) return;
  msx_StopAmbient(snd_InteriorTrack);
  snd_InteriorTrack = nullptr;
}

// The name counts only when nothing is playing; a running track just gets the new volume.
void interior_at(const char* name, int32_t volume) {
  if (snd_InteriorTrack)
    msx_SetVolume(snd_InteriorTrack, volume);
  else
    snd_InteriorTrack = msx_PlayAmbient(name, volume);
}

void room_atmosphere() {
  gm_GebaeudeInst* b = sv_CurrentGebaeude;
  if (!b || !snd_AmbientActive) {
    stop_interior();
    return;
  }
  const uint8_t klasse = gm_GebKlasse(b);
  // -1 without a room, which matches none of the tests below.
  const int32_t room = lc_CurrentRaum ? lc_CurrentRaum->prototype : -1;
  const int32_t c = snd_Scene.count_characters(d3_CurrentUniverse);
  const int32_t v = std::min(6 * c, 64);
  if (klasse == 22 && room == 288) {
    // This track starts at 5 and gets its volume from the head count at the next call: 9 each, up
    // to 64 from eight figures on.
    if (snd_InteriorTrack)
      msx_SetVolume(snd_InteriorTrack, std::min(9 * c, 64));
    else
      snd_InteriorTrack = msx_PlayAmbient("Athmos\\Athmo_Witshaus.mp3", 5);
  } else if (klasse == 7 && room == 247) {
    interior_at("Athmos\\Athmo_Schreibstube.mp3", v);
  } else if (klasse == 8 || klasse == 14 || klasse == 18 || klasse == 20 || klasse == 21) {
    if (b->wert23 == -1)
      stop_interior();
    else
      interior_at("Athmos\\Athmo_Handwerk.mp3", v);
  } else {
    stop_interior();
  }
}

} // namespace

// Working copy of nature_start; nature_sounds() writes each row's last time into it.
tp_snd_nature_sound snd_NatureTable[4][SND_NATURE_KINDS];
uint8_t snd_AmbientActive = 0;
tp_sb_voice* snd_WeatherVoices[SND_WEATHER_LAYERS] = {};
tp_sb_voice* hpLocusts = nullptr;
tp_sb_voice* hpLocustsPerm = nullptr;
tp_msx_track* snd_InteriorTrack = nullptr;
d3snd_Emitter* snd_MarketEmitter = nullptr;
int32_t snd_MarketPauseMs = 0;

namespace {
struct TableInit {
  TableInit() { std::copy(&nature_start[0][0], &nature_start[0][0] + 4 * SND_NATURE_KINDS, &snd_NatureTable[0][0]); }
} table_init;
} // namespace

// 13 per tick; the unsigned product wraps, so callers take differences in 64 bits.
uint32_t snd_Now() { return 13u * tb_Ticks.load(); }

void snd_UpdateWeather() {
  float h = 0.0f;
  const uint8_t now_season = season();
  // A new season silences every layer for this one call; the next call starts them afresh.
  if (!d3_TownFloor || !snd_AmbientActive || now_season != weather_season || !camera_height(&h)) {
    weather_season = now_season;
    stop_weather();
    return;
  }
  const int32_t r = std::max(snd_Scene.rain_drops(), 0);
  rain_layers(r, h);
  const tp_snd_gust& g = snd_GustTable[weather_season & 3];
  const uint32_t now = snd_Now();
  const int64_t a = 8 * int64_t(r);
  // Rain shortens the wait by 8 per drop counted: at r = 500 an interval of 16000 is over after
  // 12000.
  if (int64_t(now) + a - int64_t(last_gust) < g.interval) return;
  last_gust = now;
  if (!chance(g.probability)) return;
  // Up to r = 31 only the light gust, from 32 to 81 light or medium, from 82 on one of all three.
  const int32_t entry = a > 650 ? rnd_LocalRand() % 3 : a <= 250 ? 0 : rnd_LocalRand() % 2;
  play_once(snd_GustEntries[entry], 1, g.volume * 127.0f);
}

void snd_UpdateNature() {
  const uint32_t now = snd_Now();
  float h = 0.0f;
  if (d3_TownFloor && snd_AmbientActive && camera_height(&h)) {
    const uint8_t now_season = season() & 3;
    if (now_season != s_season) {
      s_season = now_season;
      stop_locusts();
    }
    const float f = (2000.0f - h) * 0.0005f; // full near the ground, silent 2000 above it
    nature_sounds(now, std::max(snd_Scene.rain_drops(), 0), f);
  } else {
    s_season = season() & 3;
    stop_locusts();
    // Keeps the rows' times current while nature is silent, so that the sounds don't all come due
    // at once on return.
    for (tp_snd_nature_sound& row : snd_NatureTable[s_season]) row.last = now;
  }
  // Runs in both cases, since a room's track needs neither the town floor nor the camera.
  room_atmosphere();
}

// Does nothing when already running. If the market object, sample or emitter is missing, the
// pointer stays null and a later call tries again.
void snd_StartMarketAmbience() {
  if (snd_MarketEmitter) return;
  d3_Object* market = snd_Scene.market_object();
  if (!market) return;
  tp_sb_voice* v = sb_GetSampleHandle(nullptr, "Athmo_Marktplatz_Mono_4Bit");
  if (!v) return;
  // Attached at 127; nature_sounds() then sets the volume by the number of figures nearby.
  snd_MarketEmitter = d3_Hook.d3snd_Attach(v, market, 127, 2200.0f);
  if (!snd_MarketEmitter) return;
  snd_Scene.emitter_set_hold(snd_MarketEmitter, 1);
  d3_Hook.d3snd_Play(snd_MarketEmitter, 0, 0, 0);
  if (snd_MarketPauseMs > 0) host_Sleep(uint32_t(snd_MarketPauseMs));
}

void snd_StopMarketAmbience() {
  if (!snd_MarketEmitter) return;
  snd_Scene.emitter_set_hold(snd_MarketEmitter, 0);
  snd_Scene.emitter_stop(snd_MarketEmitter, 1);
  snd_Scene.emitter_detach(snd_MarketEmitter);
  // Cleared last, so that nature_sounds() leaves the detached emitter alone and the next start
  // attaches a new one.
  snd_MarketEmitter = nullptr;
}

// Voices and tracks end before the state is cleared. Refilling the table also sets the last times
// to 0; the next snd_UpdateNature() with the ambience off stamps the current season's rows.
// snd_MarketPauseMs is kept.
void snd_ResetAmbient() {
  stop_weather();
  stop_locusts();
  stop_interior();
  snd_StopMarketAmbience();
  std::copy(&nature_start[0][0], &nature_start[0][0] + 4 * SND_NATURE_KINDS, &snd_NatureTable[0][0]);
  snd_AmbientActive = 0;
  weather_season = 0;
  s_season = 0;
  last_gust = 0;
}
