/*
 * Checks date arithmetic on plain gm_Date values, so no model has to be opened first. Each test
 * runs a table of inputs through one function or a related pair and compares the result field by
 * field. The tables hold the edges on purpose: carries past midnight, distances too large for 32
 * bits, and fields outside their usual range. Seconds, minutes and hours carry upwards, but
 * minutes are never borrowed from the hour.
 */
#include "gamestate/gm_date.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

struct AddCase {
  gm_Date start;
  int32_t h, m, s;
  gm_Date want;
};

// Seconds are settled first, then minutes, then hours. In the third case 30 + 61 seconds make 91,
// so 31 stay and one minute carries; 0 + 59 + 1 minutes make 60, so the hour goes from 22 to 23.
TEST(GmDate, AddTimeCarriesAndBorrows) {
  const AddCase cases[] = {
      {{5, 10, 0, 0}, 23, 0, 0, {6, 9, 0, 0}},      // hour carry into the next round
      {{5, 10, 0, 0}, -11, 0, 0, {4, 23, 0, 0}},    // hour borrow from the round
      {{5, 22, 0, 30}, 0, 59, 61, {5, 23, 0, 31}},  // second and minute carry
      {{5, 23, 0, 0}, 0, 125, 0, {6, 1, 5, 0}},     // minutes carry through midnight
      {{5, 10, 30, 0}, 0, -40, 0, {5, 10, -10, 0}}, // no borrow from the hour
  };
  for (const AddCase& c : cases) {
    gm_Date d = c.start;
    int32_t hour = gm_AddTime(&d, c.h, c.m, c.s);
    EXPECT_EQ(+d.round, +c.want.round);
    EXPECT_EQ(+d.hour, +c.want.hour);
    EXPECT_EQ(+d.minute, +c.want.minute);
    EXPECT_EQ(+d.second, +c.want.second);
    EXPECT_EQ(hour, +c.want.hour);
  }
}

// From 23:50:10 to 0:10:59 in the next round is 20 minutes; the odd 49 seconds show in neither
// direction.
TEST(GmDate, CompareDiffAndTimeOfDay) {
  gm_Date a{3, 23, 50, 10}, b{4, 0, 10, 59}, c{3, 23, 50, 11};
  EXPECT_EQ(gm_CompareDate(&a, &c), -1);
  EXPECT_EQ(gm_CompareDate(&c, &a), 1);
  EXPECT_EQ(gm_CompareDate(&a, &a), 0);
  EXPECT_EQ(gm_DiffMinutes(&a, &b), 20);
  EXPECT_EQ(gm_DiffMinutes(&b, &a), -20);
  // Hour and minute keep only their low eight bits, 262 - 256 = 6 and 300 - 256 = 44. Nothing
  // carries, and the round stays as it was.
  gm_SetTimeOfDay(&a, 262, 300, 61);
  EXPECT_EQ(+a.round, 3);
  EXPECT_EQ(+a.hour, 6);
  EXPECT_EQ(+a.minute, 44);
  EXPECT_EQ(+a.second, 61);
}

// Dates from a peer may lie far apart: the minutes are counted wide and clamped.
TEST(GmDate, DiffMinutesOfDistantDatesIsClamped) {
  struct Case {
    gm_Date from, to;
    int32_t want;
  };
  // The near-bound case is 1491308 x 1440 + 2 x 60 + 6 = 2147483646, which must come through
  // unclamped.
  const Case cases[] = {
      {{0, 0, 0, 0}, {INT32_MAX, 0, 0, 0}, INT32_MAX},
      {{INT32_MAX, 0, 0, 0}, {0, 0, 0, 0}, INT32_MIN},
      {{INT32_MIN, 0, 0, 0}, {INT32_MAX, 23, 59, 0}, INT32_MAX},
      {{0, 0, INT32_MIN, 0}, {0, 0, INT32_MAX, 0}, INT32_MAX},
      {{0, 0, 0, 0}, {1491308, 2, 6, 0}, 2147483646}, // one minute below the bound
      {{800, 0, 0, 0}, {0, 0, 0, 0}, -1152000},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(gm_DiffMinutes(&c.from, &c.to), c.want) << c.from.round << " " << c.to.round;
  }
}

TEST(GmDate, GameDatesLieInsideTheGame) {
  struct Case {
    gm_Date date;
    int valid;
  };
  // The last round still counts as inside the game up to its final second.
  const Case cases[] = {
      {{0, 0, 0, 0}, 1},        {{GM_MAX_ROUNDS, 23, 59, 59}, 1}, {{GM_MAX_ROUNDS + 1, 0, 0, 0}, 0},
      {{-1, 12, 0, 0}, 0},      {{INT32_MAX, 0, 0, 0}, 0},        {{3, 24, 0, 0}, 0},
      {{3, 10, 60, 0}, 0},      {{3, 10, -1, 0}, 0},              {{3, 10, 0, 60}, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(gm_IsGameDate(&c.date), c.valid) << c.date.round << " " << c.date.hour;
  EXPECT_EQ(gm_IsGameDate(nullptr), 0);
}

TEST(GmDate, DisplayDateAndSeasons) {
  struct Case {
    int32_t round;
    uint8_t month;
    int16_t year;
    uint8_t season;
  };
  // A round is one year and one season: round 7 is year 1407, season 7 % 4 = 3, month 1 + 3 x 3 =
  // 10.
  const Case cases[] = {{0, 1, 1400, 0}, {1, 4, 1401, 1}, {2, 7, 1402, 2}, {3, 10, 1403, 3},
                        {7, 10, 1407, 3}, {8, 1, 1408, 0}};
  for (const Case& c : cases) {
    gm_Date d{c.round, 14, 300, 7};
    gm_DisplayDate out{};
    gm_Date2Display(&d, &out);
    EXPECT_EQ(+out.day, 1);
    EXPECT_EQ(+out.month, c.month);
    EXPECT_EQ(+out.year, c.year);
    EXPECT_EQ(+out.hour, 14);
    EXPECT_EQ(+out.minute, 300 & 0xff);
    EXPECT_EQ(+out.second, 7);
    EXPECT_EQ(gm_GetSeason(&d), c.season);
    EXPECT_EQ(gm_GetDisplaySeason(&out), c.season);
  }
}

} // namespace
