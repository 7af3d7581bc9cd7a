// The computer holders' law choices: one table over (law, holder, current value, round,
// treasury) to the wanted value or no change, the standard yes/no decision, and the rows'
// decision functions installed at start.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "ai/ai.h"
#include "ai/ai_gesetz.h"
#include "ai/ai_persons.h"
#include "gamestate/gm_beruf.h"
#include "gamestate/gm_date.h"
#include "tests/gamestate/commands/cm_ex_fixture.h"
#include "town/amt.h"
#include "town/gs.h"
#include "town/stadt.h"

namespace {

// Marks a row that expects no change. It lies outside the wanted values of the table, where even
// -5 is a real wish.
constexpr int kNone = -100;

// Gives the law tests a model with fresh laws and offices, and helpers that bring a law's value,
// the salaries and the treasury to the state a row needs.
class Laws : public cmx::Model {
 public:
  void SetUp() override {
    cmx::Model::SetUp();
    gs_ResetGesetze();
    amt_InitAemter();
    // A round in which laws 8, 11, 13 and 14 may answer; in round 3 they return 0.
    gm_CurrentDate.round = 4;
    ai_SeedRnd(1);
  }
  void TearDown() override {
    // Laws, offices and the date are global, so they are put back for the tests that follow.
    gs_ResetGesetze();
    amt_InitAemter();
    gm_CurrentDate.round = 0;
    cmx::Model::TearDown();
  }
  // Sets a law through the change executor. The nine bytes are a -1, the law number at 4 and the
  // value at 5, an offset that calls for memcpy. A failed ASSERT ends this helper but not its
  // caller.
  void Law(int n, int32_t v) {
    uint8_t r[9];
    const int32_t none = -1;
    memcpy(r, &none, 4);
    r[4] = uint8_t(n);
    memcpy(r + 5, &v, 4);
    ASSERT_EQ(gs_ExGesetzAenderung(r), 1) << n << " " << v;
  }
  // One office held (slot 29: 100 salary units), so the salaries are not 0.
  int32_t Salaries() {
    gm_Character* h = Person(700, 3);
    h->active = 1;
    // Byte 0 is the office slot and bytes 1 to 4 are the holder's id; the bytes not set below stay
    // 0.
    uint8_t r[15] = {29};
    memcpy(r + 1, &h->id, 4);
    r[5] = 1;
    r[6] = 255;
    const int32_t none = -1;
    memcpy(r + 7, &none, 4);
    // EXPECT and not ASSERT, which cannot be used in a function that returns a value.
    EXPECT_EQ(amt_ExAmtChange(r), 1);
    return amt_CalcGehaelter();
  }
  // Puts the money into a chest object inside a new hall; with 0 or less the chest gets no money.
  void Treasury(int32_t amount) {
    gm_GebaeudeInst* hall = Building(cmx::kGebSonder + 1, nullptr); // class 15
    gm_ObjektInst* schatz = Put(hall->id, cmx::kSchatz, 1);
    if (amount > 0) Put(schatz->id, cmx::kGulden, amount);
  }
};

// Decay is 0, so a row depends on rate and value alone.
void desire(gm_Character* p, int k, float rate, float value) { ai_PutDesire(p, k, {rate, 0.0f, value}); }
void group(gm_Character* p, int g) { p->beruf = gm_GetBerufId(uint8_t(g), 1); }
// Righteousness, meanness and caution of 1 each by value 1 and rate 3.
void cautious(gm_Character* p) { desire(p, 11, 3.0f, 1.0f); }
void righteous(gm_Character* p) { desire(p, 9, 3.0f, 1.0f); }
void mean(gm_Character* p) { desire(p, 10, 3.0f, 1.0f); }

TEST_F(Laws, EachLawWantsItsValueOrNothing) {
  struct Case {
    const char* name;
    int law;
    int32_t value; // the law's current value
    // Runs before the law gets its value and may override defaults such as the age of 30; null
    // leaves them.
    std::function<void(Laws*, gm_Character*)> set;
    int lo, hi; // the wanted value's range; kNone: no change
  };
  auto rate3 = [](float r) { return [r](Laws*, gm_Character* p) { desire(p, 3, r, 1.0f); }; };
  // Fills the treasury with a multiple of the salaries, which Salaries first makes non-zero by
  // filling an office. Law 14 moves by one step when its target is more than one away: twice the
  // salaries aim at 4, so 2 becomes 3 but 3 stays; thirteen times aim at 0, so 2 becomes 1.
  auto treasury = [](float times) {
    return [times](Laws* t, gm_Character*) { t->Treasury(int32_t(float(t->Salaries()) * times)); };
  };
  const std::vector<Case> cases = {
      {"law 0 without points lowers a value above 2", 0, 4, [](Laws*, gm_Character* p) { righteous(p); }, 1, 3},
      {"law 0 without points keeps 2", 0, 2, [](Laws*, gm_Character* p) { righteous(p); }, kNone, kNone},
      {"law 0 without points and no righteousness", 0, 4, nullptr, kNone, kNone},
      {"law 1 of a mean holder at 30 allows", 1, 1, [](Laws*, gm_Character* p) { mean(p); }, 0, 0},
      {"law 1 at 95: the divisor is below 0", 1, 1,
       [](Laws*, gm_Character* p) {
         mean(p);
         // Replaces the default age of 30, at which the same holder allows.
         p->age = 95;
       },
       kNone, kNone},
      {"law 2 a weak catholic", 2, 1, [](Laws*, gm_Character* p) { p->arbeit_float = 0.3f; }, 2, 2},
      {"law 2 a firm catholic", 2, 1, [](Laws*, gm_Character* p) { p->arbeit_float = 0.5f; }, 0, 0},
      {"law 2 a weak protestant", 2, 0,
       [](Laws*, gm_Character* p) {
         p->klasse = 1;
         p->arbeit_float = 0.3f;
       },
       2, 2},
      {"law 2 a very firm protestant ends the freedom", 2, 2,
       [](Laws*, gm_Character* p) {
         p->klasse = 1;
         p->arbeit_float = 0.9f;
       },
       1, 1},
      {"law 2 at 0.8 keeps it", 2, 2,
       [](Laws*, gm_Character* p) {
         p->klasse = 1;
         // The bound itself is not enough: 0.9 ends the freedom, 0.8 does not.
         p->arbeit_float = 0.8f;
       },
       kNone, kNone},
      {"law 3 a cautious holder forbids", 3, 0, [](Laws*, gm_Character* p) { cautious(p); }, 1, 1},
      {"law 3 a righteous holder does not", 3, 0, [](Laws*, gm_Character* p) { righteous(p); }, kNone, kNone},
      {"law 3 forbidden: the gap never reaches 1", 3, 1, [](Laws*, gm_Character* p) { mean(p); }, kNone, kNone},
      {"law 5 at rate 0.2 gives 4", 5, 2, rate3(0.2f), 4, 4},
      {"law 5 at rate 0.2 and 4 already", 5, 4, rate3(0.2f), kNone, kNone},
      {"law 5 at most 1 for group 8", 5, 2,
       [](Laws*, gm_Character* p) {
         // Without the group this rate wants 4; group 8 cuts the wish to 1, so the 2 is lowered.
         desire(p, 3, 0.2f, 1.0f);
         group(p, 8);
       },
       1, 1},
      {"law 5 at most 1 for group 9", 5, 1,
       [](Laws*, gm_Character* p) {
         desire(p, 3, 0.2f, 1.0f);
         group(p, 9);
       },
       kNone, kNone},
      {"law 6 the same value", 6, 2, rate3(2.4f), kNone, kNone},
      {"law 6 above 3 is 4", 6, 2, rate3(3.0f), 4, 4},
      {"law 6 a negative wish is sent as it is", 6, 2, rate3(1.0f), -5, -5},
      {"law 7 at 0 or below is 1", 7, 2, rate3(2.0f), 1, 1},
      {"law 7 the same value", 7, 1, rate3(2.0f), kNone, kNone},
      {"law 10 group 7 raises", 10, 7,
       [](Laws*, gm_Character* p) {
         // Rate 2.5 gives group 7 a wish of 8: from 7 the law is raised, at 8 it rests.
         desire(p, 3, 2.5f, 1.0f);
         group(p, 7);
       },
       8, 8},
      {"law 10 group 7 at its wish", 10, 8,
       [](Laws*, gm_Character* p) {
         desire(p, 3, 2.5f, 1.0f);
         group(p, 7);
       },
       kNone, kNone},
      {"law 11 group 8 lowers", 11, 8, [](Laws*, gm_Character* p) { group(p, 8); }, 5, 7},
      {"law 11 others raise", 11, 7, nullptr, 9, 11},
      {"law 11 others at 8", 11, 8, nullptr, kNone, kNone},
      {"law 12 a difference of 4", 12, 16,
       [](Laws*, gm_Character* p) {
         desire(p, 3, 2.5f, 1.0f);
         // With this the wish is 20. It differs from 16 by 4 and is sent, from 17 by 3 and is not.
         p->vitalitaet[3] = 1000.0f;
       },
       20, 20},
      {"law 12 a difference of 3", 12, 17,
       [](Laws*, gm_Character* p) {
         desire(p, 3, 2.5f, 1.0f);
         p->vitalitaet[3] = 1000.0f;
       },
       kNone, kNone},
      {"law 13 group 9 raises", 13, 16, [](Laws*, gm_Character* p) { group(p, 9); }, 20, 25},
      {"law 14 twice the salaries: a step towards 4", 14, 2, treasury(2.0f), 3, 3},
      {"law 14 thirteen times: a step towards 0", 14, 2, treasury(13.0f), 1, 1},
      {"law 14 seven times: 2 stays", 14, 2, treasury(7.0f), kNone, kNone},
      {"law 14 one step from its target", 14, 3, treasury(2.0f), kNone, kNone},
      {"law 16 a mean rate allows", 16, 1, [](Laws*, gm_Character* p) { desire(p, 10, 3.0f, 0.0f), cautious(p); }, 0,
       0},
      {"law 16 group 5 by 1.5", 16, 1,
       [](Laws*, gm_Character* p) {
         // 2.4 x 1.5 counts as 3.6, more than the 3.0 that allows in the row before.
         desire(p, 10, 2.4f, 0.0f);
         cautious(p);
         group(p, 5);
       },
       0, 0},
      {"law 16 group 7 by 0.9 stays at 0.45", 16, 1,
       [](Laws*, gm_Character* p) {
         // 2.5 x 0.9 counts as 2.25, which is too little.
         desire(p, 10, 2.5f, 0.0f);
         cautious(p);
         group(p, 7);
       },
       kNone, kNone},
      {"law 18 a righteous holder forbids", 18, 0, [](Laws*, gm_Character* p) { righteous(p); }, 1, 1},
      {"law 18 a cautious holder does not", 18, 0, [](Laws*, gm_Character* p) { cautious(p); }, kNone, kNone},
      {"law 25 a cautious holder forbids", 25, 0, [](Laws*, gm_Character* p) { cautious(p); }, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row gets a new model, or the persons, offices and money of the row before would count
    // too. The calls stay paired: the first TearDown answers the framework's SetUp, the last SetUp
    // its TearDown.
    TearDown();
    SetUp();
    gm_Character* p = Person(10, 3);
    p->active = 1;
    p->age = 30;
    if (c.set) c.set(this, p);
    Law(c.law, c.value);
    // A function that returned 1 without writing a value would leave -100 here and fail the range
    // check.
    int32_t want = kNone;
    const int got = ai_GesetzWahlTabelle[c.law](p, c.law, &want);
    if (c.lo == kNone) {
      EXPECT_EQ(got, 0) << want;
    } else {
      // ASSERT ends the whole test, so the rows after a failing one are not run.
      ASSERT_EQ(got, 1);
      EXPECT_GE(want, c.lo);
      EXPECT_LE(want, c.hi);
    }
  }
}

// Laws 8, 9, 11, 13 and 14 wait for their rounds; law 9 also for a corporation house; the
// taxes move only when more than 3 away from the town's target.
TEST_F(Laws, TheTaxesWaitForTheirRoundAndMoveByMoreThanThree) {
  gm_Character* p = Person(10, 3);
  p->active = 1;
  p->beruf = gm_GetBerufId(1, 1); // group 1: the target is not lowered
  Treasury(2000000000);
  const float b = stadt_CalcAusbauGrad();
  // The development picks a share of the span from 8 to 18, cut to an integer: below 0.33 the
  // target is 8 + 2.2, so 10, then 12, then 14.
  const int32_t g8 = int32_t(8.0f + 10.0f * (b < 0.33f ? 0.22f : b < 0.66f ? 0.44f : 0.66f));
  int32_t want = 0;
  Law(8, g8 + 4);
  gm_CurrentDate.round = 3;
  for (int law : {8, 11, 13, 14}) EXPECT_EQ(ai_GesetzWahlTabelle[law](p, law, &want), 0) << law;
  gm_CurrentDate.round = 4;
  ASSERT_EQ(ai_GesetzWahl8(p, 8, &want), 1);
  // The law moves towards its target without reaching it: from 14 with a target of 10 it becomes
  // 11, 12 or 13.
  EXPECT_GE(want, g8 + 1);
  EXPECT_LE(want, g8 + 3);
  Law(8, g8 + 3);
  EXPECT_EQ(ai_GesetzWahl8(p, 8, &want), 0);

  // Law 9 (bounds 6 to 18; group 1 lowers its target by one).
  const int32_t g9 = int32_t(6.0f + 12.0f * (b < 0.33f ? 0.22f : b < 0.66f ? 0.44f : 0.66f)) - 1;
  // With the same three shares the target is 7, 10 or 12.
  Law(9, g9 + 4);
  // The two conditions are tested apart: the right round without the house, then the house in
  // round 9, then both.
  gm_CurrentDate.round = 10;
  EXPECT_EQ(ai_GesetzWahl9(p, 9, &want), 0); // no corporation house stands
  gm_CurrentDate.round = 9;
  Building(cmx::kGebSonder + 3, nullptr); // class 23
  EXPECT_EQ(ai_GesetzWahl9(p, 9, &want), 0);
  gm_CurrentDate.round = 10;
  ASSERT_EQ(ai_GesetzWahl9(p, 9, &want), 1);
  EXPECT_GE(want, g9 + 2);
  EXPECT_LE(want, g9 + 3);
}

// Both bounds are 1. With the matching flag set, an x below forbids, so 0 becomes 1, and an x
// above allows, so 1 becomes 0. The bound itself changes nothing: 0.99 with value 0 wants 1, while
// 1.0 wants nothing.
TEST(LawRule, TheStandardDecision) {
  struct Case {
    float x;
    int32_t v;
    bool forbid, allow;
    int got, want;
  };
  const Case cases[] = {
      {0.99f, 0, true, false, 1, 1}, {0.99f, 0, false, true, 0, 0}, {-5.0f, 0, true, true, 1, 1},
      {1.0f, 0, true, true, 0, 0},   {1.01f, 1, false, true, 1, 0}, {1.01f, 1, true, false, 0, 0},
      {1.0f, 1, true, true, 0, 0},   {0.5f, 1, true, true, 0, 0},   {2.0f, 0, true, true, 0, 0},
  };
  for (const Case& c : cases) {
    int32_t want = -7;
    EXPECT_EQ(ai_GesetzJaNein(c.x, 1.0f, 1.0f, c.v, c.forbid, c.allow, &want), c.got) << c.x << " " << c.v;
    if (c.got) {
      EXPECT_EQ(want, c.want);
    }
  }
}

TEST_F(Laws, TheRowsHoldTheirFunctionsAfterStartAndAReset) {
  // The functions are cleared first so that the check proves the installation, and the reset comes
  // after it to show that resetting the laws keeps them.
  for (int n = 0; n < TOWN_GESETZE; ++n) gs_SetGesetzWahl(n, nullptr);
  ai_InstallGesetzWahl();
  gs_ResetGesetze();
  for (int n = 0; n < TOWN_GESETZE; ++n) EXPECT_EQ(gs_GetGesetzWahl(n), ai_GesetzWahlTabelle[n]) << n;
  // Numbers outside the table give null.
  EXPECT_EQ(gs_GetGesetzWahl(26), nullptr);
  EXPECT_EQ(gs_GetGesetzWahl(-1), nullptr);
  // A function asked for another law's number wants nothing.
  gm_Character* p = Person(10, 3);
  desire(p, 3, 0.2f, 1.0f);
  int32_t want = 0;
  EXPECT_EQ(ai_GesetzWahl5(p, 6, &want), 0);
  // A null person or a null result pointer is also answered with 0.
  EXPECT_EQ(ai_GesetzWahl5(nullptr, 5, &want), 0);
  EXPECT_EQ(ai_GesetzWahl5(p, 5, nullptr), 0);
}

} // namespace
