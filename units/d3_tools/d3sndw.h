// The sound of water near the camera. Each frame rings of growing radius around the camera,
// in a fan of directions, look for the water regions of the current floor; the nearest flowing
// water drives at most two looping channels (volume by ring and by the camera's height over
// the ground, pan by the mean direction), splash water plays an occasional one-shot. Local
// to this machine like all sound. Main thread only.
#pragma once
#include <cstdint>

#include "render3d/d3snd.h"

constexpr int32_t D3SNDW_TYPES = 6;
constexpr float D3SNDW_RING = 39.37f;   // world units between rings
constexpr float D3SNDW_RINGS = 30.0f;   // rings looked at: below this
constexpr int32_t D3SNDW_HEIGHT = 2000; // over the ground: silent
constexpr uint32_t D3SNDW_SPLASH_WAIT = 60000, D3SNDW_SPLASH_RESET = 120000; // 13 × ticks

struct d3sndw_Type {
  const char* sample; // null: no sound
  float limit;        // in rings
  int32_t volume;
};
extern const d3sndw_Type d3sndw_Types[D3SNDW_TYPES];

struct d3sndw_Request {
  int32_t type, volume, pan;
};

// Set by the game sound while the town view's ambience runs.
extern uint8_t d3sndw_AmbienceOn;
// The frame's requests after the merge (for the viewer and the tests).
extern d3sndw_Request d3sndw_Requests[2];
extern int32_t d3sndw_RequestCount;
// The two channels: only the name and the voice are used.
extern d3snd_Emitter d3sndw_ChannelA, d3sndw_ChannelB;
extern uint32_t d3sndw_LastSplash;

// The direction tables for n directions; 0 for n <= 4 or when an allocation fails, else 1.
int32_t d3sndw_Init(int16_t n);
// Frees the tables and forgets the channels' voices without touching them (the sample library
// may be gone).
void d3sndw_Exit();
void d3sndw_Update();
// The channel to play the type's sample on, or null; choice in/out: -1 none yet, 0 A, 1 B.
d3snd_Emitter* d3sndw_GetChannel(int32_t type, int32_t* choice);
// The sound type of a water region's byte, read signed; a value outside the table counts as 0.
int32_t d3sndw_TypeOf(uint8_t sound);
// Back to the start state: channels, universe, splash time and requests (the tables stay).
void d3sndw_Reset();
