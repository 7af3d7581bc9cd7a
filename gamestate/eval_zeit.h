// Working time between two game dates: the minutes of the seasonal working day (8 to 20,
// 7 to 21, 8 to 20, 9 to 19 by the first date's season) or of the fixed day 6:00 to 23:00.
// The scheduled actions measure production, repairs and building work with them.
#pragma once
#include <cstdint>

#include "gamestate/gm_date.h"

constexpr int EVAL_JAHRESZEITEN = 4;
constexpr int32_t EVAL_TAG_BEGINN = 360; // 6:00
constexpr int32_t EVAL_TAG_ENDE = 1380;  // 23:00
constexpr uint8_t EVAL_MODUS_ECHTZEIT = 0x80; // game-mode bit: plain minutes

struct eval_Arbeitstag {
  int32_t beginn; // minutes after midnight
  int32_t ende;
};
extern const eval_Arbeitstag eval_Arbeitstage[EVAL_JAHRESZEITEN];

int32_t eval_CalcArbeitszeit(const gm_Date* from, const gm_Date* to);
int32_t eval_CalcTagMinuten(const gm_Date* from, const gm_Date* to);
// The part of a span already passed: minutes from start to now over minutes from start to
// end, held to 0 to 1; 0 when the span has no minutes.
float eval_MinutenAnteil(const gm_Date* start, const gm_Date* now, const gm_Date* end);
