// Music player: streams MP3 tracks of the music directory through two outputs of the sound
// output layer, the music output (master volume times a fadable modifier) and the ambient
// output for looping atmospheres. Ten track records; a track can wait behind another, fades
// run in stream playback time, stopped tracks resume where they stopped. A worker thread
// steps every 50 ms; every operation and the step share one re-entrant lock. While the
// player does not run, the play operations return a dummy record and the rest do nothing.
#pragma once
#include <atomic>
#include <cstdint>

#include "platform/sfx.h"

constexpr int MSX_MAX_TRACKS = 10;
constexpr int MSX_NAME_SIZE = 256; // also the limit of directory + name
constexpr int32_t MSX_DEFAULT_FADE_MS = 10000;
constexpr int32_t MSX_RESUME_MIN_MS = 10000; // a music track resumes only with this much left
constexpr int32_t MSX_STEP_MS = 50;
constexpr int32_t MSX_DEFAULT_MASTER_FADE_MS = 5000;

enum : uint8_t { MSX_FADE_NONE = 0, MSX_FADE_IN = 1, MSX_FADE_OUT = 2 };

struct tp_msx_track {
  char name[MSX_NAME_SIZE]; // below the music directory, e.g. "cd1\ImHerbst.mp3"
  uint32_t stream;          // 0: none open
  uint8_t playing;
  uint8_t queued;
  uint8_t ambient;
  int32_t length;     // ms, read when the first stream opens
  uint8_t measured;   // length read (a track may be 0 ms long)
  int32_t position;   // ms; after a stop the resume position
  int32_t fade_start; // stream position where the fade began
  uint8_t fade;
  int32_t volume;      // the target
  int32_t current;     // applied to the stream
  int32_t fade_volume; // current volume when the fade began
  tp_msx_track* follower;
};

// -1 while no master fade runs; the shell polls it for the end of a fade.
extern std::atomic<float> msx_FadeTarget;

// worker 0 starts no thread: the caller steps the player with msx_Update (tests).
int32_t msx_Init(int32_t channels, int32_t bits, int32_t rate, int32_t worker = 1);
void msx_Exit();
int32_t msx_IsRunning();
void msx_SetPath(const char* directory);
tp_msx_track* msx_Play(const char* name, int32_t loop);
int32_t msx_StartTrack(tp_msx_track* track, int32_t loop);
void msx_Stop(tp_msx_track* track, int32_t fade);
tp_msx_track* msx_PlayAmbient(const char* name, int32_t volume);
void msx_StopAmbient(tp_msx_track* track);
void msx_SetVolume(tp_msx_track* track, int32_t volume);
void msx_SetMasterVolume(int32_t volume);
int32_t msx_SetAmbientVolume(int32_t volume);
void msx_SetFadeTime(int32_t ms);
void msx_FadeModifier(float target, int32_t ms);

// Internal steps, public for the tests.
tp_msx_track* msx_FindTrack(const char* name);
tp_msx_track* msx_GetFreeTrack();
tp_msx_track* msx_GetPlayingTrack();
void msx_BeginFade(tp_msx_track* track, uint8_t kind);
void msx_Update();

tp_msx_track* msx_Track(int32_t index);
float msx_Modifier();
tp_sfx_output* msx_MusicOutput();
tp_sfx_output* msx_AmbientOutput();
