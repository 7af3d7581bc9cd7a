// Random numbers. One state word; the multiplier and increment depend on the program.
#include "platform/rnd.h"

namespace {

uint32_t state = 1;
uint32_t local_state = 0x2545F491u;
rnd_Variant variant = RND_DDRAW;

// Swap pairs i != j; a draw of i == j is drawn again without counting.
template <typename T>
void swap_pairs(uint32_t n, T* items, uint32_t swaps, int32_t (*draw)() = rnd_Rand) {
  uint32_t done = 0;
  while (done < swaps) {
    uint32_t i = uint32_t(draw()) % n;
    uint32_t j = uint32_t(draw()) % n;
    if (i == j) continue;
    T t = items[i];
    items[i] = items[j];
    items[j] = t;
    ++done;
  }
}

template <typename T>
void shuffle_filled(uint32_t n, T* items, int32_t (*draw)() = rnd_Rand) {
  n &= 0xFF;
  for (uint32_t i = 0; i < n; ++i) items[i] = T(i);
  if (n < 2) return;
  swap_pairs(n, items, n / 2 + (n < 8 ? 1 : (n / 4) & 63), draw);
}

} // namespace

void rnd_SelectVariant(rnd_Variant v) { variant = v; }
rnd_Variant rnd_GetVariant() { return variant; }

// One step of the program's recurrence on a state word, shared and local alike.
static int32_t step(uint32_t& word) {
  if (variant == RND_D3D8)
    word = word * 214013u + 2531011u;
  else
    word = word * 1103515245u + 12345u;
  return int32_t((word >> 16) & 0x7FFF);
}

int32_t rnd_Rand() { return step(state); }

void rnd_Seed(uint32_t value) { state = value; }
uint32_t rnd_GetState() { return state; }

int32_t rnd_Get(uint32_t n) {
  n &= 0xFFFF;
  if (n == 0) return 0;
  return rnd_Rand() % int32_t(n);
}

float rnd_GetFloat() { return float(rnd_Rand()) * (1.0f / 32767.0f); }

float rnd_GetFloatSquare() {
  float f = rnd_GetFloat();
  return f * f;
}

void rnd_ShuffleBytes(uint32_t n, uint8_t* bytes) { shuffle_filled(n, bytes); }
void rnd_ShuffleInts(uint32_t n, int32_t* ints) { shuffle_filled(n, ints); }

void rnd_ShuffleInts16(uint32_t n, int32_t* ints) {
  n &= 0xFFFF;
  if (n < 2) return;
  swap_pairs(n, ints, n / 2 + (n < 8 ? 1 : n / 4));
}

// Same recurrence as the shared generator, on its own word, so that a test that seeds both
// sees the same sequence from each.
int32_t rnd_LocalRand() { return step(local_state); }

void rnd_LocalSeed(uint32_t value) { local_state = value; }
uint32_t rnd_LocalState() { return local_state; }

int32_t rnd_LocalGet(uint32_t n) {
  n &= 0xFFFF;
  if (n == 0) return 0;
  return rnd_LocalRand() % int32_t(n);
}

float rnd_LocalGetFloat() { return float(rnd_LocalRand()) * (1.0f / 32767.0f); }

uint32_t rnd_LocalWord() {
  uint32_t hi = uint32_t(rnd_LocalRand());
  return (hi << 16) ^ uint32_t(rnd_LocalRand()) ^ (hi >> 15);
}

void rnd_LocalShuffleInts(uint32_t n, int32_t* ints) { shuffle_filled(n, ints, rnd_LocalRand); }
