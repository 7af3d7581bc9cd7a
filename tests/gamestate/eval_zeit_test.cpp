/*
 * Checks how working minutes between two dates are counted. The seasonal count takes its hours
 * from the start date's round modulo 4 and keeps them for the whole span, while the other count
 * uses one fixed day. A mode bit turns only the seasonal count into plain elapsed minutes.
 */
#include "gamestate/eval_zeit.h"
#include "gamestate/gm_hooks.h"

#include <gtest/gtest.h>


namespace {

TEST(Arbeitszeit, SeasonTable) {
  const eval_Arbeitstag want[] = {{480, 1200}, {420, 1260}, {480, 1200}, {540, 1140}};
  for (int s = 0; s < EVAL_JAHRESZEITEN; ++s) {
    EXPECT_EQ(eval_Arbeitstage[s].beginn, want[s].beginn);
    EXPECT_EQ(eval_Arbeitstage[s].ende, want[s].ende);
  }
}

TEST(Arbeitszeit, MinutesBetweenDates) {
  struct Case {
    gm_Date from, to;
    bool fixed_day;
    int32_t want;
  };
  // The third case gives 0 because round 4's opening at 8:00 also rules the next morning. The
  // fixed day runs from 6:00 to 23:00, so 2040 is 11 + 17 + 6 hours.
  const Case cases[] = {
      {{4, 10, 30, 0}, {4, 19, 0, 0}, false, 510},
      {{5, 6, 0, 0}, {5, 22, 0, 0}, false, 840},
      {{4, 21, 0, 0}, {5, 7, 30, 0}, false, 0},
      {{0, 12, 0, 0}, {2, 12, 0, 0}, true, 2040},
      {{6, 12, 0, 0}, {6, 11, 0, 0}, false, 0},
      {{6, 12, 0, 0}, {6, 11, 0, 0}, true, 0},
      {{7, 8, 0, 0}, {9, 8, 0, 0}, false, 600 + 600 + 0}, // season 3 for every day: 9 to 19
      {{0, 0, 0, 0}, {2000000000, 0, 0, 0}, true, INT32_MAX},
  };
  for (const Case& c : cases) {
    int32_t got = c.fixed_day ? eval_CalcTagMinuten(&c.from, &c.to) : eval_CalcArbeitszeit(&c.from, &c.to);
    EXPECT_EQ(got, c.want) << c.from.round << " " << c.from.hour;
  }
}

TEST(Arbeitszeit, PlainMinutesWithGameModeBit7) {
  const uint16_t saved = main_GameMode;
  main_GameMode = EVAL_MODUS_ECHTZEIT;
  gm_Date from = {4, 21, 0, 0}, to = {5, 7, 30, 0};
  EXPECT_EQ(eval_CalcArbeitszeit(&from, &to), gm_DiffMinutes(&from, &to));
  EXPECT_EQ(eval_CalcTagMinuten(&from, &to), 2 * 60 + 90); // the fixed day knows no mode
  main_GameMode = saved;
}

} // namespace
