// The desire dynamics: one table of persons before and after one update.
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "ai/ai_persons.h"
#include "ai/ai_tick.h"
#include "tests/ai/ai_fixture.h"

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// One desire to set before the update, with the floats in the order ai_PutDesire takes them.
struct Set {
  int index;
  float rate, decay, value;
};

// One row of the table. The rows fill it by position, so a new field in the middle shifts the
// values behind it, and a row must spell out the defaulted fields to reach the later ones.
struct Case {
  const char* what;
  int32_t main;             // ki_wunsch before
  std::vector<Set> desires; // every other desire is {0, 0, 0}
  float money_factor = 1.0f;
  int32_t action_points = 0;
  uint8_t kind = 3;
  bool home = false;
  int32_t want_main;
  // Only the desires listed here are compared; an empty list checks the main desire alone.
  std::vector<std::pair<int, float>> want; // desire values after
};

class Desires : public ait::Ai, public ::testing::WithParamInterface<Case> {};

// The expected values follow value + rate - value x decay: TRAEGHEIT at 500 with rate 100 and
// decay 0.5 becomes 500 + 100 - 250 = 350. GELD multiplies its rate by the factor first, 100 + 10
// x 2.5 - 50 = 75. The choice then compares weighted values: at TRAEGHEIT 0 a main desire of 160
// counts 320 and beats 300.
TEST_P(Desires, OneUpdate) {
  const Case& c = GetParam();
  gm_Character* p = Person(4, 500, c.kind);
  p->ki_wunsch = c.main;
  p->aktion[1] = c.action_points;
  // The four bytes are copied as they are, so the NaN row's bit pattern reaches the field without
  // a conversion.
  std::memcpy(&p->werte4[0], &c.money_factor, 4);
  if (c.home) gm_SetWohnsitz(p, Building(cms::kHaus, p));
  for (const Set& s : c.desires) ai_PutDesire(p, s.index, {s.rate, s.decay, s.value});
  ai_UpdateDesires();
  EXPECT_EQ(int32_t(p->ki_wunsch), c.want_main) << c.what;
  for (auto [i, v] : c.want) EXPECT_EQ(ai_DesireValue(p, i), v) << c.what << " desire " << i;
}

// Values chosen to stay exact in floats, so the expectations are the stored bits.
const Case kCases[] = {
    {"a desire at 1000 losing the main role drops to 950 and TRAEGHEIT becomes 0", 5,
     {{5, 0, 0, 1000}, {6, 0, 0, 600}, {13, 0, 0, 800}}, 1, 0, 3, false, 6, {{5, 950}, {6, 600}, {13, 0}}},
    {"the main desire counts double while TRAEGHEIT is 0", 5, {{5, 0, 0, 400}, {6, 0, 0, 700}}, 1, 0, 3, false, 5,
     {{5, 400}, {6, 700}}},
    {"its weight falls to 1 at TRAEGHEIT 500: a tie goes to the higher index", 6,
     {{6, 0, 0, 300}, {7, 0, 0, 300}, {13, 0, 0, 500}}, 1, 0, 3, false, 7, {{7, 300}, {13, 0}}},
    {"a tie goes to the higher index", 12, {{4, 0, 0, 300}, {8, 0, 0, 300}, {12, 0, 0, 0}}, 1, 0, 3, false, 8, {}},
    {"a main desire just below the rest stays main, weighted", 8, {{4, 0, 0, 300}, {8, 0, 0, 160}}, 1, 0, 3, false, 8,
     {}},
    {"TRAEGHEIT moves first and never competes", 0, {{0, 0, 0, 1}, {13, 100, 0.5f, 500}}, 1, 0, 3, false, 0,
     {{13, 350}}},
    {"GELD with the money factor", 0, {{0, 0, 0, 1}, {3, 10, 0.5f, 100}}, 2.5f, 0, 3, false, 3, {{3, 75}}},
    {"a NaN money factor gives 0", 0, {{0, 0, 0, 1}, {3, 10, 0.5f, 100}}, kNaN, 0, 3, false, 0, {{3, 0}}},
    {"values are kept from 0 to 1000", 0, {{0, 0, 0, 1}, {4, 2000, 0, 100}, {5, -50, 0, 10}}, 1, 0, 3, false, 4,
     {{4, 1000}, {5, 0}}},
    {"UNVERSEHRTHEIT is zeroed unless main", 0, {{0, 0, 0, 1}, {1, 5, 0, 500}}, 1, 0, 3, false, 0, {{1, 0}}},
    {"APS is zeroed with more than 6 action points", 4, {{0, 5, 0, 500}, {4, 0, 0, 10}}, 1, 7, 3, false, 4,
     {{0, 0}}},
    {"APS moves on with 6 action points", 4, {{0, 5, 0, 500}, {4, 0, 0, 10}}, 1, 6, 3, false, 0, {{0, 505}}},
    {"WOHNUNG is zeroed for kind 3", 0, {{0, 0, 0, 1}, {2, 5, 0, 500}}, 1, 0, 3, false, 0, {{2, 0}}},
    {"WOHNUNG is zeroed with a home", 0, {{0, 0, 0, 1}, {2, 5, 0, 500}}, 1, 0, 4, true, 0, {{2, 0}}},
    {"WOHNUNG moves on without a home for kind 4", 0, {{0, 0, 0, 1}, {2, 5, 0, 500}}, 1, 0, 4, false, 2, {{2, 505}}},
    {"the main desire's value is left as it is", 9, {{9, 100, 0.5f, 600}}, 1, 0, 3, false, 9, {{9, 600}}},
    {"a main desire outside 0 to 13 counts as none", 77, {{4, 0, 0, 10}}, 1, 0, 3, false, 4, {{4, 10}}},
};

// Turns each row into a test with its own set-up, so no row sees the persons of another.
INSTANTIATE_TEST_SUITE_P(Table, Desires, ::testing::ValuesIn(kCases));

class DesireBits : public ait::Ai {};

TEST_F(DesireBits, MatchTheDoubleFormula) {
  gm_Character* p = Person(1, 7, 4);
  // Desire 12 is main, since the main desire's value would not move.
  p->ki_wunsch = 12;
  ai_PutDesire(p, 3, {3.7f, 0.0123f, 417.31f});
  float factor = 1.3f;
  std::memcpy(&p->werte4[0], &factor, 4);
  ai_UpdateCharacterDesires(p);
  // The floats are widened first and the result is rounded to float once at the end; rounding
  // after each step could change the last bit. The sum is about 417.31 + 4.81 - 5.13 = 416.99.
  float want = float(double(417.31f) + double(3.7f) * double(1.3f) - double(417.31f) * double(0.0123f));
  float got = ai_DesireValue(p, 3);
  EXPECT_EQ(std::memcmp(&got, &want, 4), 0);
}

} // namespace
