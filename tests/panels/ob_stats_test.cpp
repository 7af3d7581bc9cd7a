// The player statistics' rules and rows and the town statistics' scales and ratings: the bribe
// clamp, the chart's scale, the census ratings and percentages, the comparison's form, spacing
// and bar graphics; on the small trading town the building rows a player gets and a master's
// wage change sent as two field packets.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>

#include "gamestate/commands/cm_queue.h"
#include "gamestate/eval_geb.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_markt.h"
#include "panels/ob_stadtstat.h"
#include "panels/ob_stats.h"
#include "tests/panels/trade_fixture.h"
#include "town/stadt.h"
#include "units/d2.v1/d2_obj.h"
#include "units/d2.v1/d2_win.h"

namespace {

// The upper bound is the minimum plus 10000 for each step: 100 with 2 steps allows 20100, so an
// offer of 50000 becomes 20100, while 50 is raised to 100. A minimum or a step count of zero or
// less is refused with 0. The sum must not wrap: 2140000000 with 1000 steps would pass the largest
// int32_t and stops at 2147483647.
TEST(ObStats, TheOfferIsClampedBetweenTheMinimumAndTheStepsAbove) {
  struct Case {
    int32_t minimum, offer, steps;
    int32_t result, amount;
  } const kCases[] = {
      {100, 50000, 2, 1, 20100}, {100, 50, 2, 1, 100},  {100, 500, 2, 1, 500}, {100, 500, 0, 0, -7},
      {0, 500, 2, 0, -7},        {-5, 500, 2, 0, -7},   {100, 500, -1, 0, -7}, {2000000000, 2100000000, 30, 1, 2000300000},
      {2140000000, 2147483647, 1000, 1, 2147483647},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.minimum << " " << c.offer << " " << c.steps);
    // The -7 is no possible offer. Finding it again after a refusal proves that the amount was not
    // written.
    int32_t amount = -7;
    EXPECT_EQ(ob_ClampGebot(c.minimum, c.offer, c.steps, &amount), c.result);
    EXPECT_EQ(amount, c.amount);
  }
}

// A value equal to a step already takes the next one, so 499 keeps 500 but 500 goes to 1000. From
// 20000 on there are no more steps and the value is its own scale, as 31000 shows.
TEST(ObStadtStatistik, TheInhabitantsScaleIsTheFirstStepAboveTheLargestValue) {
  struct Case {
    int32_t largest, scale;
  } const kCases[] = {{0, 500}, {499, 500}, {500, 1000}, {9999, 10000}, {19999, 20000}, {20000, 20000}, {31000, 31000}};
  for (const Case& c : kCases) EXPECT_EQ(ob_ChartSkala(c.largest), c.scale) << c.largest;
}

// The texts are consecutive ids, and both ends are limits: -1 and anything below show the first
// one, 1.5 the same as 1. The percentage has a floor of 0 but no ceiling at 100, so 1.5 gives 150.
// A value that is no number takes the lowest texts and 0, and 1e30 is held at 1000000000 because
// converting it to an integer directly would be undefined.
TEST(ObStadtStatistik, RatingsAboveFourShowTheTopTextAndNegativePercentagesZero) {
  struct Case {
    float value;
    int32_t stimmung, kriminalitaet, prozent;
  } const kCases[] = {
      {-1.0f, 6897, 6903, 0}, {-0.3f, 6898, 6903, 0},  {0.0f, 6899, 6903, 0},   {0.45f, 6900, 6905, 45},
      {0.7f, 6901, 6906, 70}, {0.99f, 6901, 6907, 99}, {1.0f, 6901, 6907, 100}, {1.5f, 6901, 6907, 150},
      // A census from a peer whose fractions are no numbers or far out of range.
      {std::numeric_limits<float>::quiet_NaN(), 6897, 6903, 0}, {-1e30f, 6897, 6903, 0}, {1e30f, 6901, 6907, 1000000000},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(ob_StimmungText(c.value), c.stimmung);
    EXPECT_EQ(ob_KriminalitaetText(c.value), c.kriminalitaet);
    EXPECT_EQ(ob_Prozent(c.value), c.prozent);
  }
}

// Form and spacing change at different counts. The second row moves up from 100 to 60 with the
// fifth dynasty, while the other form is used only from the seventh.
TEST(ObStadtStatistik, TheComparisonsFormAndSpacingFollowTheNumberOfDynasties) {
  struct Case {
    int count;
    const char* form;
    int32_t second_row_y;
  } const kCases[] = {{1, "panel\\pcompare4plus6", 100}, {4, "panel\\pcompare4plus6", 100},
                      {5, "panel\\pcompare4plus6", 60},  {6, "panel\\pcompare4plus6", 60},
                      {7, "panel\\pcompare8", 60},       {8, "panel\\pcompare8", 60}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.count);
    EXPECT_STREQ(ob_VergleichForm(c.count), c.form);
    EXPECT_EQ(ob_VergleichZeileY(c.count, 1), c.second_row_y);
  }
  // The bar graphic by coat of arms, limited to the eight bars.
  struct Arms {
    // Each coat of arms is 6 graphics further on: 1343 is one past 1342 and gives 126 + 6 = 132,
    // 1349 gives 126 + 42 = 168. Numbers outside 1342 to 1349 take the nearest end.
    int32_t wappen, bar;
  } const kArms[] = {{1342, 126}, {1343, 132}, {1349, 168}, {0, 126}, {1341, 126}, {1350, 168}, {5000, 168}};
  for (const Arms& a : kArms) EXPECT_EQ(ob_VergleichBalken(a.wappen), a.bar) << a.wappen;
}

// The building list draws into the current window, so each test opens a text window and makes it
// the current one.
struct StatsRows : trade::TradeTest {
  void SetUp() override {
    TradeTest::SetUp();
    if (HasFatalFailure()) return;
    list = d2_OpenWin(0, 0, 600, 400, D2_WF_TEXT);
    ASSERT_GE(list, 0);
    d2_CurrentWin = list;
  }
  void TearDown() override {
    if (list >= 0) d2_CloseWin(list);
    TradeTest::TearDown();
  }
  // Stays -1 when the set-up stops early, and the tear-down then closes nothing.
  int32_t list = -1;
};

// Three of the seven buildings qualify. Only bit 0 of the status excludes a building, so status 1
// drops out and status 2 stays; prototype 67 is the last one admitted and 68 the first left out.
TEST_F(StatsRows, OnlyTheStandingBuildingsOfThePlayerBelowPrototype68AreListed) {
  struct Case {
    int prototype;
    bool mine;
    uint16_t status;
    bool listed;
  } const kCases[] = {{trade::kWerk, true, 0, true}, {68, true, 0, false},     {69, true, 0, false},
                      {67, true, 0, true},           {trade::kWerk, true, 1, false}, {trade::kWerk, true, 2, true},
                      {trade::kWerk, false, 0, false}};
  int listed = 0;
  for (const Case& c : kCases) {
    gm_GebaeudeInst* g = Building(c.prototype, c.mine ? me : stranger);
    ASSERT_NE(g, nullptr);
    g->status = c.status;
    // A bool adds 0 or 1, so this ends at 3, the same as the maximum passed below, and every row
    // up to it must be filled.
    listed += c.listed;
  }
  ob_GebZeile rows[4];
  rows[3].icon = 77; // beyond the maximum: left alone
  EXPECT_EQ(ob_DrawGebaeudeListe(me, 3, rows), listed);
  for (int i = 0; i < 3; ++i) {
    ASSERT_NE(rows[i].geb, nullptr) << i;
    EXPECT_LT(rows[i].geb->prototype, 68);
    EXPECT_EQ(rows[i].geb->status & 1, 0);
    EXPECT_EQ(int(rows[i].geb->betreiber), int(me->slot));
  }
  EXPECT_EQ(rows[3].icon, 77);
  // Only the first rows enter the list; a list of none is cleared and nothing drawn for nobody.
  ob_GebZeile one[2];
  one[1].icon = 5;
  // The result counts all the buildings that qualify, not the rows stored: with room for one row
  // it is still 3.
  EXPECT_EQ(ob_DrawGebaeudeListe(me, 1, one), listed);
  EXPECT_NE(one[0].geb, nullptr);
  EXPECT_EQ(one[1].icon, 5);
  // Without a player the rows are still cleared, so the building left in the first row by the call
  // before must be gone.
  EXPECT_EQ(ob_DrawGebaeudeListe(nullptr, 1, one), 0);
  EXPECT_EQ(one[0].geb, nullptr);
}

// The wage belongs to the building and the pay to the master, and both must move together. The pay
// takes the difference and not the new wage: 250 + (4000 - 3000) = 1250.
TEST_F(StatsRows, AWageMovedFrom3000To4000RaisesTheMastersPayByTheDifference) {
  gm_GebaeudeInst* g = Building(trade::kWerk, me);
  ASSERT_NE(g, nullptr);
  gm_Character* master = Person(3, 2);
  ASSERT_NE(master, nullptr);
  master->beruf = 5;
  master->active = 1;
  // The master is found through his workplace, so he must be placed in the building before
  // eval_GetGebMeister can return him.
  gm_SetArbeitsplatz(master, g);
  ASSERT_EQ(eval_GetGebMeister(g), master);
  g->budget_wert = 3000;
  // The pay is the 32-bit number at offset 2 of the master's work block, the same one
  // ob_GetMeisterPay reads.
  gm_SetInt32(master->arbeit_block1, 2, 250);
  ASSERT_EQ(ob_GetMeisterLohn(g), 3000);
  ASSERT_EQ(ob_GetMeisterPay(master), 250);
  const int32_t before = cm_RequestCount;
  EXPECT_GE(ob_SetMeisterLohn(g, master, 4000), 0);
  // The count is taken before the pump: the call itself only sends the requests, one for the wage
  // and one for the pay.
  EXPECT_EQ(cm_RequestCount, before + 2) << "two field packets";
  Pump();
  EXPECT_EQ(ob_GetMeisterLohn(g), 4000);
  EXPECT_EQ(ob_GetMeisterPay(master), 1250);
  // Lowering it takes the difference off again; nothing without a building or a master.
  EXPECT_GE(ob_SetMeisterLohn(g, master, 1000), 0);
  Pump();
  EXPECT_EQ(ob_GetMeisterLohn(g), 1000);
  // The pay is not held at zero: 1250 + (1000 - 4000) = -1750.
  EXPECT_EQ(ob_GetMeisterPay(master), -1750);
  EXPECT_EQ(ob_SetMeisterLohn(nullptr, master, 1000), -1);
  EXPECT_EQ(ob_SetMeisterLohn(g, nullptr, 1000), -1);
}

// The history holds raw values that may be anything, so the chart must limit them before it turns
// them into coordinates.
TEST_F(StatsRows, TheChartDrawsAnyHistoryASaveGameBringsWithinItsWindow) {
  const int32_t chart = d2_OpenWin(0, 0, 390, 300, D2_WF_BACKGROUND);
  ASSERT_GE(chart, 0);
  const float odd[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), -1e30f, 1e30f,
                       -0.5f, 0.25f};
  const int32_t people[] = {INT32_MIN, INT32_MAX, -1, 0, 19999, 20000};
  for (int k = 0; k < OB_CHART_PUNKTE; ++k) {
    // Column 0 is a whole number, columns 1 to 4 are floats. The index k + w shifts the odd values
    // by one per column, so one point mixes several kinds, for instance infinity in column 1 and
    // -1e30 in column 2 at point 0.
    stadt_State.eintraege[k][0] = people[k % 6];
    // The bits are copied as they are, since an assignment could convert the value to the type of
    // the entry.
    for (int w = 1; w < 5; ++w) std::memcpy(&stadt_State.eintraege[k][w], &odd[(k + w) % 6], sizeof(float));
  }
  stadt_Zensus z{};
  z.einwohner = std::numeric_limits<float>::infinity();
  z.stadtIndex = std::numeric_limits<float>::quiet_NaN();
  z.kriminalitaet = -3.0f;
  // The masks run from no curve over the first one and the five low bits to all sixteen bits,
  // including those beyond the five columns.
  for (uint16_t mask : {uint16_t(0), uint16_t(1), uint16_t(0x1f), uint16_t(0xffff)}) {
    ob_DrawStatistikChart(mask, &z, chart);
    const d2_Win* w = d2_GetWin(chart);
    ASSERT_NE(w, nullptr);
    // Holds for mask 0 too: the labels do not depend on a curve being chosen.
    EXPECT_GT(w->object_count, 0) << "the labels";
  }
  // These two calls have no result to check; the test passes if they return.
  ob_DrawStatistikChart(1, nullptr, chart); // no census: nothing
  ob_DrawStatistikChart(1, &z, -1);         // no window: nothing
  d2_CloseWin(chart);
  // The history is global and is zeroed so that the odd values do not reach the next test.
  std::memset(stadt_State.eintraege, 0, sizeof stadt_State.eintraege);
}

} // namespace
