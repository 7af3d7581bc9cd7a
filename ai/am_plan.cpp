// The method engine: choose, plan, execute; the round permits.
#include "ai/am_plan.h"

#include <bit>
#include <cstring>

#include "ai/ai.h"
#include "ai/ai_tick.h"
#include "ai/am_methods.h"
#include "ai/amt_helpers.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/gm.h"

// Picks what a computer-run person does next and carries it out. am_ChooseMethod scores the
// table's methods, lets the promising ones prepare and stores the best goal, step and blocks in
// the person; am_ExecuteMethod later reads them back, runs the step and reports the desire
// changes. A prepare may call am_PlanMethod for a sub-step, which holds a similar contest over the
// table. The stack here keeps the ids under trial across those nested calls, so that no method is
// tried inside itself, and the depth is put back after each trial.
uint8_t am_PlanStack[AM_PLAN_STACK];
int32_t am_PlanStackDepth = 0;

namespace {

const float kLowest = std::bit_cast<float>(0xf149f2cau); // -1.0e30

struct Candidate {
  float score = kLowest;
  uint8_t goal = 0;
  uint8_t step = 0;
  am_PlanNeed need{};
  am_PlanTarget target{};
  void take(float s, uint8_t id, uint8_t st, const am_PlanNeed& n, const am_PlanTarget& t) {
    score = s;
    goal = id;
    step = st;
    need = n;
    target = t;
  }
};

// The short-term candidate wins only with a score that is not zero and at least the long-term one:
// 5 against 5 takes short, 0 against -2 takes long. If nothing was taken, both still hold kLowest,
// step 0 and cleared blocks.
const Candidate& winner(const Candidate& s, const Candidate& l) {
  return s.score != 0.0f && s.score >= l.score ? s : l;
}

bool on_stack(uint8_t id) {
  for (int32_t i = 0; i < am_PlanStackDepth; ++i)
    if (am_PlanStack[i] == id) return true;
  return false;
}

void add_feud(gm_Character* p, int32_t amount) {
  uint8_t v = uint8_t(ai_FeudLevel(p) + amount);
  if (cm_BeginDeltaPacket(p, p->id) && cm_AddDelta(1, 1, int(GM_CHR_FEUD_LEVEL), &v) == 0) cm_SendDeltaPacket();
}

void report(const am_DesireEffect& e) {
  if (e.desire < AI_DESIRES) cm_AddDesireChange(e.desire, float(double(-e.change) * 0.5));
}

} // namespace

void am_ResetPlan() {
  std::memset(am_PlanStack, 0, sizeof am_PlanStack);
  am_PlanStackDepth = 0;
}

uint8_t am_ChooseMethod(uint16_t slot) {
  gm_Character* p = gm_CharacterAt(slot);
  if (!p) return 0;
  Candidate sc, lc;
  const uint8_t previous = ai_StepMethod(p);
  amt_BeginChoice(p);
  for (int i = 0; i < AM_METHODS; ++i) {
    const NpcMethod& m = am_Methods[i];
    const uint8_t id = uint8_t(i);
    if (m.id == 0 || id == previous || !(m.userMask & 0xff & ai_AiClass(p))) continue;
    am_PlanNeed need{};
    am_PlanTarget target{};
    float s = 0.0f, l = 0.0f;
    if (!m.evaluate || !m.evaluate(&s, &l, id, p, 0, &need, &target)) continue;
    // Prepare runs only for a method that would lead one of the two rankings. Ties go to the later
    // method, because the comparison is >=.
    if (!(s >= sc.score || l >= lc.score) || !m.prepare) continue;
    uint8_t step = m.prepare(0, p, 0, &need, &target);
    if (!step) continue;
    if (s >= sc.score) sc.take(s, id, step, need, target);
    if (l >= lc.score) lc.take(l, id, step, need, target);
  }
  amt_BeginChoice(nullptr);
  const Candidate& w = winner(sc, lc);
  p->ki_ziel = w.goal;
  p->ki_schritt = w.step;
  ai_PutPlan(p, &w.need, &w.target);
  return ai_StepMethod(p);
}

uint8_t am_PlanMethod(uint8_t parent, uint16_t slot, int32_t nested, am_PlanNeed* need, am_PlanTarget* target) {
  gm_Character* p = gm_CharacterAt(slot);
  if (!p || !need || !target || on_stack(parent)) return 0;
  if (ai_AiClass(p) == 0) {
    // This turn's planning reads the class at once; the packet gives every machine the byte.
    ai_SetAiClass(p, 1);
    if (cm_BeginDeltaPacket(p, p->id) && cm_AddValue(1, 1, int(GM_CHR_AI_CLASS), 1) == 0) cm_SendValuePacket();
  }
  const int32_t depth = am_PlanStackDepth;
  Candidate sc, lc;
  const uint8_t current = ai_StepMethod(p);
  for (int i = 0; i < AM_METHODS && am_PlanStackDepth < AM_PLAN_STACK; ++i) {
    const NpcMethod& m = am_Methods[i];
    const uint8_t id = uint8_t(i);
    if (m.id == 0 || id == current || on_stack(id)) continue;
    // Pushed before the callbacks run, since prepare may call am_PlanMethod again and that call
    // must skip this id.
    am_PlanStack[am_PlanStackDepth++] = id;
    am_PlanNeed wn = *need;
    am_PlanTarget wt = *target;
    float s = 0.0f, l = 0.0f;
    if (m.evaluate) m.evaluate(&s, &l, id, p, nested, &wn, &wt);
    if ((s >= sc.score || l >= lc.score) && m.prepare) {
      if (uint8_t step = m.prepare(parent, p, nested, &wn, &wt)) {
        if (s >= sc.score) sc.take(s, id, step, wn, wt);
        if (l >= lc.score) lc.take(l, id, step, wn, wt);
      }
    }
    am_PlanStackDepth = depth;
  }
  am_PlanStackDepth = depth;
  // The result replaces the caller's blocks even when the step is 0, so a caller that still needs
  // them must pass copies.
  const Candidate& w = winner(sc, lc);
  *need = w.need;
  *target = w.target;
  return w.step;
}

int am_ExecuteMethod(uint16_t slot) {
  gm_Character* p = gm_CharacterAt(slot);
  if (!p) return 0;
  const uint8_t step = ai_StepMethod(p);
  const uint8_t goal = ai_GoalMethod(p);
  const bool against_rival = ai_CurrentRival && ai_CurrentRival->id == p->rivale;
  am_PlanNeed need;
  am_PlanTarget target;
  ai_GetPlan(p, &need, &target);
  NpcMethod& sm = am_Methods[step];
  const bool ok = step != 0 && sm.execute && sm.execute(p, &need, &target);
  if (!ok) {
    // A failed execute may have rescaled them; the next success must not report that.
    std::memcpy(sm.pendingEffects, sm.shortEffects, sizeof sm.pendingEffects);
    if (against_rival) add_feud(p, 3);
    return 0;
  }
  cm_BeginDesirePacket(p);
  // The goal reports its table effects, the step its pendingEffects, which execute may have
  // rescaled. A step that is its own goal goes through both loops: an unscaled change of -40 is
  // sent as +20 each time.
  if (goal != 0 && am_Methods[goal].id != 0)
    for (const am_DesireEffect& e : am_Methods[goal].shortEffects) report(e);
  for (int k = 0; k < AM_EFFECTS; ++k)
    if (sm.shortEffects[k].desire != AI_DESIRE_NONE) report(sm.pendingEffects[k]);
  cm_AddDesireChange(AI_TRAEGHEIT, step == goal ? 500.0f : 250.0f);
  if (against_rival) add_feud(p, step == goal ? 2 : 1);
  cm_SendDesirePacket();
  std::memcpy(sm.pendingEffects, sm.shortEffects, sizeof sm.pendingEffects);
  return 1;
}

void am_DrawRoundPermits() {
  for (gm_Character& c : gm_Characters) {
    if (c.slot == GM_SLOT_NONE || c.kind != 3) continue;
    // Bit 0 is always set and each draw adds its own bit: with only the second and fourth draws
    // nonzero the word is 1 + 4 + 16 = 21.
    int32_t word = 1;
    if (ai_Rnd(2) != 0) word += 2;
    if (ai_Rnd(3) != 0) word += 4;
    if (ai_Rnd(3) != 0) word += 8;
    if (ai_Rnd(2) != 0) word += 16;
    if (cm_BeginDeltaPacket(&c, c.id) && cm_AddDelta(4, 1, int(GM_CHR_ROUND_PERMITS), &word) == 0) cm_SendDeltaPacket();
  }
}
