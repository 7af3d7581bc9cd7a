// The university's study step: one course day raises a talent by a gain that shrinks as the
// talent grows. The university action calls it through the world's hook table; the draw is
// this machine's, the raise a command.
#include "panels/ob_studium.h"

#include "gamestate/commands/cm_request.h"
#include "gamestate/gm.h"
#include "gamestate/gm_hooks.h"
#include "platform/rnd.h"

namespace {
constexpr int32_t kTalentMax = 252;
} // namespace

void ob_StudiumTalent(gm_Character* person, int32_t talent) {
  if (!person || talent < 0 || talent > 4) return;
  const int32_t t = person->talente[talent];
  if (t >= kTalentMax) return;
  const float o = float(kTalentMax - t) / float(kTalentMax);
  const float r = 0.6f * o + 0.2f;
  const float h = rnd_LocalGetFloat();
  int32_t gain = int32_t((h * r + 1.0f - r) * 42.0f * o + 1.0f);
  if (t + gain > kTalentMax) gain = kTalentMax - t;
  if (gain >= 1) cm_RequestChangeTalent(person->id, talent, gain);
}

void ob_InstallStudiumHooks() { gm_Hook.ob_StudiumTalent = ob_StudiumTalent; }
