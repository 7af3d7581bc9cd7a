// Computer-controlled characters: start-up, the favour settings and the local stream.
#include "ai/ai.h"

#include "ai/ai_meister.h"

#include <cstring>

#include "ai/ai_gesetz.h"
#include "ai/ai_meister.h"
#include "ai/ai_tick.h"
#include "ai/am_methods.h"
#include "ai/am_plan.h"
#include "ai/amt_helpers.h"
#include "gamestate/gm_date.h"
#include "platform/rnd.h"

float ai_GunstFaktor = 1.0f;
float ai_GunstDrift = 0.0f;
int16_t ai_WaffenLinie[2][6] = {};

void ai_ResetGunst() {
  ai_GunstFaktor = 1.0f;
  ai_GunstDrift = 0.0f;
}

int32_t ai_Rnd(uint32_t n) { return rnd_LocalGet(n); }
float ai_RndFloat() { return rnd_LocalGetFloat(); }
void ai_SeedRnd(uint32_t seed) { rnd_LocalSeed(seed); }

// The weapon lines are not touched here: they are constant once ai_Init has filled them and
// outlast a change of game.
void ai_ResetGame() {
  ai_Slice = {};
  // Must follow the clearing of the whole block above, which would wipe the time again.
  gm_SetTimeOfDay(&ai_Slice.last, 6, 0, 0);
  ai_CurrentRival = nullptr;
  ai_AiTransportRequests = 0;
  std::memset(ai_TickArea, 0, sizeof ai_TickArea);
  ai_TickCounter = 0;
  am_ResetPlan();
  amt_TargetCount = 0;
  amt_TargetCursor = {0, 1};
  ai_ResetGunst();
  ai_ResetRoundMarks();
  ai_ResetKampf();
}

// Success is 1 here, the reverse of he_Init, where 1 means failure.
int ai_Init() {
  ai_ResetGame();
  std::memset(ai_WaffenLinie, 0, sizeof ai_WaffenLinie);
  ai_InstallGesetzWahl();
  if (!am_LoadMethods()) return 0;
  static constexpr int16_t kLinie1[] = {342, 340, 344, 370, 366};
  static constexpr int16_t kLinie2[] = {372, 374, 350, 352};
  // The rows have six places and the lists five and four entries, so the zeros set above remain as
  // the end mark.
  std::memcpy(ai_WaffenLinie[0], kLinie1, sizeof kLinie1);
  std::memcpy(ai_WaffenLinie[1], kLinie2, sizeof kLinie2);
  return 1;
}
