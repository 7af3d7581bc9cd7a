// Ambient sound of the town view: rain layers by the rain's strength and the camera's height,
// gusts, the season's nature sounds, the market place's 3D loop and the atmospheres of some
// rooms. Everything is silent-safe: no floor, no bank or no voice yields no sound.
#pragma once
#include <cstdint>

struct tp_sb_voice;
struct tp_msx_track;
struct d3snd_Emitter;

// Seasons of the game date.
enum : uint8_t { GM_SPRING, GM_SUMMER, GM_AUTUMN, GM_WINTER };

constexpr int SND_WEATHER_LAYERS = 7;
enum : int {
  SND_STARK_NAH,
  SND_STARK_FERN,
  SND_MITTEL_NAH,
  SND_MITTEL_FERN,
  SND_LEICHT_NAH,
  SND_LEICHT_FERN,
  SND_TROPFEN,
};
extern const char* const snd_WeatherEntries[SND_WEATHER_LAYERS];
constexpr const char* SND_WEATHER_BANK = "natur\\regen.sbf";

struct tp_snd_gust {
  float probability;
  float volume;
  int32_t interval;
};
extern const tp_snd_gust snd_GustTable[4];
extern const char* const snd_GustEntries[3];

enum : int { SND_BIRDS, SND_LOCUSTS, SND_CHICKENS, SND_HORSES, SND_DOGS, SND_NATURE_KINDS };
struct tp_snd_nature_sound {
  float probability;
  float volume;
  int32_t variations;
  int32_t interval;
  uint32_t last;
};
static_assert(sizeof(tp_snd_nature_sound) == 20);
extern tp_snd_nature_sound snd_NatureTable[4][SND_NATURE_KINDS];

extern uint8_t snd_AmbientActive;
extern tp_sb_voice* snd_WeatherVoices[SND_WEATHER_LAYERS];
extern tp_sb_voice* hpLocusts;
extern tp_sb_voice* hpLocustsPerm;
extern tp_msx_track* snd_InteriorTrack;
extern d3snd_Emitter* snd_MarketEmitter;
// The pause after the market loop has started (the d3d8 program waits 5 ms), 0 none.
extern int32_t snd_MarketPauseMs;

// The sound clock: 13 ms a tick.
uint32_t snd_Now();

void snd_UpdateWeather();
void snd_UpdateNature();
void snd_StartMarketAmbience();
void snd_StopMarketAmbience();
// Stops every ambient voice and track and sets the tables and season bytes back (shut-down, tests).
void snd_ResetAmbient();
