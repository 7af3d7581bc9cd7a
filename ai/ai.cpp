// Computer-controlled characters: start-up, the favour settings and the local stream.
#include "ai/ai.h"

#include <cstring>

#include "ai/ai_tick.h"
#include "ai/am_methods.h"
#include "gamestate/gm_date.h"
#include "platform/rnd.h"

float ai_GunstFaktor = 1.0f;
float ai_GunstDrift = 0.0f;
int16_t ai_WaffenLinie[2][6] = {};

namespace {
uint32_t g_state = 1;

template <typename T, typename F>
T local(F draw) {
  uint32_t shared = rnd_GetState();
  rnd_Seed(g_state);
  T v = draw();
  g_state = rnd_GetState();
  rnd_Seed(shared);
  return v;
}
} // namespace

void ai_ResetGunst() {
  ai_GunstFaktor = 1.0f;
  ai_GunstDrift = 0.0f;
}

int32_t ai_Rnd(uint32_t n) {
  return local<int32_t>([n] { return rnd_Get(n); });
}
float ai_RndFloat() {
  return local<float>([] { return rnd_GetFloat(); });
}
void ai_SeedRnd(uint32_t seed) { g_state = seed; }

int ai_Init() {
  ai_Slice = {};
  gm_SetTimeOfDay(&ai_Slice.last, 6, 0, 0);
  std::memset(ai_WaffenLinie, 0, sizeof ai_WaffenLinie);
  if (!am_LoadMethods()) return 0;
  static constexpr int16_t kLinie1[] = {342, 340, 344, 370, 366};
  static constexpr int16_t kLinie2[] = {372, 374, 350, 352};
  std::memcpy(ai_WaffenLinie[0], kLinie1, sizeof kLinie1);
  std::memcpy(ai_WaffenLinie[1], kLinie2, sizeof kLinie2);
  return 1;
}
