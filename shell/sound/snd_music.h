// Music of the town screen: one track at a time for the building the player is in or has
// selected, or the season's outdoor track, with pauses by the music level; location changes
// interrupt by the rows' priorities; event music replaces it for a scene and hands it back.
#pragma once
#include <cstdint>

struct tp_msx_track;

constexpr int SND_MUSIC_NAME_SIZE = 96;
constexpr int SND_TRACK_NAME_SIZE = 256;
constexpr int32_t SND_OUTDOOR_CLASS = 9876;

#pragma pack(push, 1)
struct tp_snd_location_music {
  uint8_t klasse; // 0 ends the table
  uint8_t pad;
  int16_t room;  // object prototype of the room, 0 any
  int8_t season; // -1 any
  char tracks[4][SND_MUSIC_NAME_SIZE];
  uint8_t pad2;
};
#pragma pack(pop)
static_assert(sizeof(tp_snd_location_music) == 390);

struct tp_snd_location_track {
  int32_t klassen[4]; // ends at the first 0
  char track[SND_TRACK_NAME_SIZE];
  int16_t priority;
  uint8_t current;
};
static_assert(sizeof(tp_snd_location_track) == 276);

constexpr int SND_LOCATION_MUSIC_ROWS = 38;
constexpr int SND_LOCATION_TRACK_ROWS = 21;
extern const tp_snd_location_music snd_LocationMusic[SND_LOCATION_MUSIC_ROWS + 1];
extern tp_snd_location_track snd_LocationTracks[SND_LOCATION_TRACK_ROWS + 1];

extern tp_msx_track* snd_CurrentTrack;
extern tp_msx_track* snd_EventTrack;
extern float snd_MusicLevel;

void snd_UpdateOutdoorMusic();
void snd_PlayLocationTrack();
void snd_PlayOutdoorTrack();
int32_t snd_FindLocationTrack(int32_t klasse);
// The outdoor track name of a season for a draw i of 0..2.
const char* snd_OutdoorChoice(uint8_t season, int32_t i);
void snd_PlayEventMusic(const char* name);
void snd_RestoreMusic();
void snd_FadeMusic(float level, int32_t ms);
// The rows, the step and event state back to the start of the run (tests).
void snd_ResetMusic();
