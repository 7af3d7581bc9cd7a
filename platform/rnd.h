// Random numbers: the game's one linear congruential generator. Every machine that seeds it
// alike draws alike, so every operation makes its draws in a fixed order and number.
#pragma once
#include <cstdint>

enum rnd_Variant : uint8_t {
  RND_DDRAW = 0, // state * 1103515245 + 12345
  RND_D3D8 = 1,  // state * 214013 + 2531011
};

// Each program selects its variant once at start.
void rnd_SelectVariant(rnd_Variant variant);
rnd_Variant rnd_GetVariant();

int32_t rnd_Rand(); // one draw, 0..32767
void rnd_Seed(uint32_t value);
uint32_t rnd_GetState();
int32_t rnd_Get(uint32_t n); // n taken as 16 bits; 0 without a draw when n is 0
float rnd_GetFloat();        // 0..1
float rnd_GetFloatSquare();
void rnd_ShuffleBytes(uint32_t n, uint8_t* bytes);
void rnd_ShuffleInts(uint32_t n, int32_t* ints);
void rnd_ShuffleInts16(uint32_t n, int32_t* ints);

// The local stream: this machine's own generator for draws that never reach the shared state
// (sound and music choices, floor tile layouts, idle gestures, dialogs, a restricted action's
// own choices). Its result travels to other machines only inside a command. It is seeded per
// machine at start, is no part of the checksum or the save, and never moves the shared state.
void rnd_LocalSeed(uint32_t value);
uint32_t rnd_LocalState();
int32_t rnd_LocalRand();        // one draw, 0..32767
int32_t rnd_LocalGet(uint32_t n); // 0..n-1, n taken as 16 bits; 0 without a draw when n is 0
float rnd_LocalGetFloat();      // 0..1
uint32_t rnd_LocalWord();       // 32 bits from two draws
// rnd_ShuffleInts on the local stream: the first n ints become 0..n-1 in a drawn order.
void rnd_LocalShuffleInts(uint32_t n, int32_t* ints);
