// Idle gestures and strolls of an action's participants in the town.
#include "actions/he_behavior.h"

#include "actions/he.h"
#include "engine3d/d3.h"
#include "engine3d/d3_figure.h"
#include "engine3d/d3_universe.h"
#include "engine3d/d3sm.h"
#include "gamestate/gm_character.h"
#include "platform/rnd.h"

namespace {

// Bounds both the number of targets asked for and the array they go into: a draw of 0 to 2, plus
// 1, fits.
constexpr int32_t kMaxCells = 3;

void gesture(ch_Character* figure) {
  for (int k = 0; k < 2; ++k) {
    const char* anim = HE_GESTURES[rnd_LocalGet(3)];
    const int32_t count = rnd_LocalGet(3) + 1;
    d3_Hook.ch_AddPlayAnim(figure, anim, count);
  }
}

void stroll(ch_Character* figure, const d3_Vec3* near) {
  d3_Vec3 targets[kMaxCells];
  const int32_t n = d3_Hook.anm_FindWalkTargets(near, rnd_LocalGet(kMaxCells) + 1, targets);
  const d3sm_SuperMap* grid = d3_Hook.ch_GetSuperMap(figure);
  for (int32_t i = 0; i < n && i < kMaxCells; ++i) {
    int32_t x = 0, y = 0;
    float h = 0.0f;
    // A target that gives no cell on the figure's grid is passed over, so fewer walks than targets
    // may be queued.
    if (!d3sm_3D2SuperMap(grid, &targets[i], &x, &y, &h)) continue;
    ch_Action* walk = d3_Hook.ch_AddAction(figure, CH_ACTION_WALK, x, y, 0);
    d3_Hook.ch_SetActionText(walk, nullptr, HE_BEHAVIOR_LABEL);
  }
}

} // namespace

void he_SeedBehavior(uint32_t seed) { rnd_LocalSeed(seed); }

void he_CharacterBehavior(const HE* action, const d3_Vec3* near) {
  if (!action || !near || d3_CurrentUniverse != 0) return;
  for (int32_t id : action->participant) {
    const gm_Character* person = gm_FindCharacter(id);
    ch_Character* figure = person ? gm_GetCharFigur(person) : nullptr;
    // Gestures and walks are added to the figure's queue, so a busy figure is left out; otherwise
    // repeated calls would pile up.
    if (!figure || !ch_QueueEmpty(figure)) continue;
    // Of the draws 0 to 99, 41 and up gesture; 0 to 40 stroll.
    if (rnd_LocalGet(100) > 40)
      gesture(figure);
    else
      stroll(figure, near);
  }
}
