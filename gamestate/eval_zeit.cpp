// Working time: the minutes of each day's working span between two dates.
#include "gamestate/eval_zeit.h"
#include "gamestate/gm_hooks.h"

const eval_Arbeitstag eval_Arbeitstage[EVAL_JAHRESZEITEN] = {
    {8 * 60, 20 * 60}, {7 * 60, 21 * 60}, {8 * 60, 20 * 60}, {9 * 60, 19 * 60}};

namespace {

int32_t minutes_of(const gm_Date* d) { return int32_t(d->hour) * 60 + d->minute; }

int32_t clamp_to(int32_t m, int32_t s, int32_t e) { return m < s ? s : (m > e ? e : m); }

// Both times are first held to the working day, so hours outside it add nothing. With a day of 8
// to 20, from 18:00 in round 5 to 9:00 in round 7 gives 120 + 720 + 60 = 900 minutes. A missing
// date or reversed order gives 0, and a sum too large for 32 bits stops at INT32_MAX.
int32_t span(const gm_Date* from, const gm_Date* to, int32_t s, int32_t e) {
  if (!from || !to || gm_CompareDate(from, to) > 0) return 0;
  int32_t a = clamp_to(minutes_of(from), s, e);
  int32_t b = clamp_to(minutes_of(to), s, e);
  if (from->round == to->round) return b - a;
  // Whole days between are counted at once: a span of many rounds costs no loop.
  int64_t between = int64_t(to->round) - from->round - 1;
  int64_t sum = int64_t(e - a) + between * (e - s) + (b - s);
  return sum > INT32_MAX ? INT32_MAX : int32_t(sum);
}

} // namespace

int32_t eval_CalcArbeitszeit(const gm_Date* from, const gm_Date* to) {
  if (!from || !to) return 0;
  if (main_GameMode & EVAL_MODUS_ECHTZEIT) return gm_DiffMinutes(from, to);
  // The second modulo keeps the index in 0 to 3 for a negative round too: -1 becomes 3.
  const eval_Arbeitstag& t = eval_Arbeitstage[((from->round % EVAL_JAHRESZEITEN) + EVAL_JAHRESZEITEN) % EVAL_JAHRESZEITEN];
  return span(from, to, t.beginn, t.ende);
}

int32_t eval_CalcTagMinuten(const gm_Date* from, const gm_Date* to) {
  return span(from, to, EVAL_TAG_BEGINN, EVAL_TAG_ENDE);
}

float eval_MinutenAnteil(const gm_Date* start, const gm_Date* now, const gm_Date* end) {
  const float whole = float(gm_DiffMinutes(start, end));
  // Catches reversed spans as well as empty ones, before the division.
  if (!(whole > 0.0f)) return 0.0f;
  const float part = float(gm_DiffMinutes(start, now)) / whole;
  return part > 0.0f ? (part < 1.0f ? part : 1.0f) : 0.0f;
}
