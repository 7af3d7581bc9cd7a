// Favour rules: the effective favour from the raw byte, standing, the law rules, conditions;
// the mean over a list, the favour-weighted chance and the change towards office holders.
#include "gamestate/eval_gunst.h"

#include "gamestate/gm_gebaeude.h"
#include "platform/rnd.h"
#include "tests/gamestate/eval_fixture.h"

namespace {

using namespace evt;
using Gunst = Model;

constexpr float kRoh0 = 127.0f / 255.0f * 100.0f; // 49.8

TEST_F(Gunst, RawFavourBecomesZeroToHundred) {
  gm_Character* a = Mensch(1);
  gm_Character* b = Mensch(2);
  struct Case {
    int8_t raw;
    float favour;
  };
  // The byte maps to (raw + 127) / 255 x 100, so -127 gives 0 and 127 gives 99.6, just short of
  // 100.
  const Case cases[] = {{0, kRoh0}, {127, 254.0f / 255.0f * 100.0f}, {-127, 0.0f}, {64, 191.0f / 255.0f * 100.0f}};
  for (const Case& c : cases) {
    gm_GunstMatrix[1][2] = c.raw;
    EXPECT_EQ(eval_GetGunst(a, b), c.raw);
    EXPECT_NEAR(eval_CalcGunst(a, b, 0), c.favour, 1e-4) << int(c.raw);
    EXPECT_NEAR(eval_CalcGunst(a, b, 1), c.favour, 1e-4) << int(c.raw); // no office, no weight
  }
  EXPECT_NEAR(eval_CalcGunst(a, b, 0), 74.9f, 0.01f);
  EXPECT_FLOAT_EQ(eval_CalcGunst(b, a, 0), kRoh0); // the matrix is not symmetric
  // A person's favour towards himself is fixed at the top, 100 rather than the 99.6 that a byte of
  // 127 gives; with no second person it is 0.
  EXPECT_EQ(eval_GetGunst(a, a), 127);
  EXPECT_FLOAT_EQ(eval_CalcGunst(a, a, 1), 100.0f);
  EXPECT_FLOAT_EQ(eval_CalcGunst(a, nullptr, 1), 0.0f);
}

TEST_F(Gunst, OfficeWeightUnderTheLaw) {
  struct Case {
    float weight;
    int32_t law;
    int same;
    float share;
  };
  // Law 2 lets three quarters of the weight through, 8 x 0.75 = 6, while 0 and 1 leave it whole;
  // the last argument only sets the sign.
  const Case cases[] = {{8, 2, 1, 6}, {8, 2, 0, -6}, {8, 0, 1, 8}, {8, 1, 0, -8}, {0, 2, 1, 0}};
  for (const Case& c : cases)
    EXPECT_FLOAT_EQ(eval_GunstAmtAnteil(c.weight, c.law, c.same), c.share) << c.law << c.same;
}

TEST_F(Gunst, StandingOfTheHome) {
  gm_Character* a = Mensch(1);
  gm_Character* b = Mensch(2);
  gm_GebaeudeInst* home = gm_CreateGebaeude(kWohnhaus, 1);
  ASSERT_NE(home, nullptr);
  gm_SetWohnsitz(a, home);
  // A home in full condition adds 10 and one at 50 adds 5. With the byte at 127 the sum would be
  // 99.6 + 5 = 104.6, which is held at 100.
  EXPECT_NEAR(eval_CalcGunst(a, b, 0), kRoh0 + 10, 1e-4);
  home->zustand = 50;
  EXPECT_NEAR(eval_CalcGunst(a, b, 0), kRoh0 + 5, 1e-4);
  gm_GunstMatrix[1][2] = 127;
  EXPECT_FLOAT_EQ(eval_CalcGunst(a, b, 0), 100.0f); // held at the top
}

TEST_F(Gunst, ConditionsLowerIt) {
  gm_Character* a = Mensch(1);
  gm_Character* b = Mensch(2);
  a->zustand = (2u << 14) | (1u << 23);
  b->sex = 1;
  EXPECT_NEAR(eval_CalcGunst(a, b, 0), kRoh0 - 6 - 3, 1e-4);
  // Of the 9 points lost above, 6 depend on the two being of different sex and fall away here; the
  // other 3 stay.
  b->sex = a->sex;
  EXPECT_NEAR(eval_CalcGunst(a, b, 0), kRoh0 - 3, 1e-4);
}

TEST_F(Gunst, MeanOverAList) {
  gm_Character* a = Mensch(1);
  gm_Character* b = Mensch(2);
  gm_Character* c = Mensch(3);
  gm_GunstMatrix[1][3] = 127;
  EXPECT_FLOAT_EQ(eval_CalcGunstMittel(a, 0, nullptr), 0.5f);
  const int32_t none[] = {-1, 4711};
  EXPECT_FLOAT_EQ(eval_CalcGunstMittel(a, 2, none), 0.5f);
  // Ids that belong to nobody are left out of the divisor as well: four entries but two persons,
  // so the sum is halved. A list with nobody in it gives 0.5.
  const int32_t ids[] = {b->id, -1, c->id, 4711};
  float expect = 0.01f * (eval_CalcGunst(a, b, 0) + eval_CalcGunst(a, c, 0)) / 2.0f;
  EXPECT_FLOAT_EQ(eval_CalcGunstMittel(a, 4, ids), expect);
}

TEST_F(Gunst, ChanceWeighsFavourAndLeavesTheSharedStream) {
  gm_Character* a = Mensch(1);
  gm_Character* b = Mensch(2);
  rnd_Seed(777);
  int low = 0, high = 0;
  for (int i = 0; i < 200; ++i) {
    low += eval_CheckGunstChance(a, b, 30, 100);   // 49.8 x 0.3 / 100 < 0.15: never
    high += eval_CheckGunstChance(a, b, 300, 100); // 1.49 above 1.15: always
  }
  EXPECT_EQ(low, 0);
  EXPECT_EQ(high, 200);
  EXPECT_EQ(eval_CheckGunstChance(a, b, 300, 0), 0);
  EXPECT_EQ(eval_CheckGunstChance(a, b, 300, -5), 0);
  // The calls above took nothing from the shared stream, whose state is still its seed.
  EXPECT_EQ(rnd_GetState(), 777u);
  // The local stream starts alike after a reset.
  eval_ResetGunst();
  int32_t first = eval_LocalRand();
  eval_ResetGunst();
  EXPECT_EQ(eval_LocalRand(), first);
}

TEST_F(Gunst, ChangeTowardsEveryOfficeHolder) {
  StartLayer();
  gm_Character* p = Mensch(1);
  p->amt = 3; // his own office asks nothing of himself
  Mensch(2)->amt = 5;
  Mensch(3);
  Mensch(4)->amt = 9;
  Requests();
  // The result counts the changes sent: slots 2 and 4 hold an office, slot 3 has none and the
  // person himself is passed over.
  EXPECT_EQ(eval_ChangeGunstAlle(p, -7), 2);
  std::vector<cm_Command> got = Requests();
  ASSERT_EQ(got.size(), 2u);
  const int32_t to[] = {102, 104};
  const int32_t from = p->id;
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].type, 27);
    EXPECT_EQ(cm_Get32(&got[i], 16), from);
    EXPECT_EQ(cm_Get32(&got[i], 20), to[i]);
    EXPECT_EQ(cm_Get32(&got[i], 24), -7);
    EXPECT_EQ(cm_Get32(&got[i], 28), 1);
  }
}

} // namespace
