// The desire dynamics: every person's 14 desires move on each clock tick and the main desire
// switches. Runs identically on every machine and writes the records directly, so it draws
// nothing and keeps one operation order (double arithmetic, stored as floats).
#include "ai/ai_tick.h"

#include "ai/ai_persons.h"
#include "gamestate/gm.h"

uint8_t ai_TickArea[AI_TICK_AREA_SIZE];
int32_t ai_TickCounter = 0;

namespace {

// Kept within 0 to 1000; NaN gives 0, so a bad money factor cannot stick.
float clamp_value(double v) {
  if (!(v > 0.0)) return 0.0f;
  if (v >= 1000.0) return 1000.0f;
  return float(v);
}

float step(const ai_Desire& d, double rate) {
  return clamp_value(double(d.value) + rate - double(d.value) * double(d.decay));
}

} // namespace

void ai_UpdateCharacterDesires(gm_Character* p) {
  ai_Desire t = ai_GetDesire(p, AI_TRAEGHEIT);
  t.value = step(t, double(t.rate));
  ai_PutDesire(p, AI_TRAEGHEIT, t);
  const uint8_t main = ai_MainDesire(p);
  double best = 0.0;
  int winner = -1;
  for (int i = 0; i < AI_TRAEGHEIT; ++i) {
    ai_Desire d = ai_GetDesire(p, i);
    if (i != main) {
      if (i == AI_UNVERSEHRTHEIT) d.value = 0.0f;
      else if (i == AI_APS && ai_ActionPoints(p) > 6) d.value = 0.0f;
      else if (i == AI_WOHNUNG && (gm_GetWohnsitz(p) || p->kind == 3)) d.value = 0.0f;
      else if (i == AI_GELD) d.value = step(d, double(d.rate) * double(ai_MoneyFactor(p)));
      else d.value = step(d, double(d.rate));
      ai_PutDesire(p, i, d);
    }
    double score = i == main ? double(d.value) * (2.0 - 0.002 * double(t.value)) : double(d.value);
    if (score >= best) {
      best = score;
      winner = i;
    }
  }
  if (winner < 0 || winner == main) return;
  if (main != AI_DESIRE_NONE) {
    ai_Desire old = ai_GetDesire(p, main);
    if (old.value >= 1000.0f) {
      old.value = float(double(old.value) - 50.0);
      ai_PutDesire(p, main, old);
    }
  }
  t.value = 0.0f;
  ai_PutDesire(p, AI_TRAEGHEIT, t);
  p->ki_wunsch = winner;
}

void ai_UpdateDesires() {
  for (gm_Character& c : gm_Characters)
    if (c.slot != GM_SLOT_NONE) ai_UpdateCharacterDesires(&c);
}


