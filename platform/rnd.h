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
