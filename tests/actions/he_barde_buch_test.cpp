// The bard's books: the price a reader pays and what each kind of book does to him, with the
// requests run through the executors.
#include "shell/ingame/sv_buch.h"

#include <set>

#include "gamestate/eval_geld.h"
#include "platform/rnd.h"
#include "tests/actions/he_world.h"
#include "town/stadt_abrechnung.h"

namespace {

// The richest person is remembered outside the world, so it is reset on both sides of a test and
// no wealth carries over into the next one.
class Buecher : public hew::World {
 protected:
  void SetUp() override {
    World::SetUp();
    stadt_ResetReichster();
  }
  void TearDown() override {
    stadt_ResetReichster();
    World::TearDown();
  }
  void Geld(gm_Character* p, int32_t amount) { Obj(p->id, evt::kGeld, amount); }
};

// Between the bounds the price is 16000 times the reader's share of the richest's money: 50000 of
// 100000 gives 8000. For 3200 of 10000000 that would be about 5, so the least price of 1600
// applies. A result of 0 means he cannot buy.
TEST_F(Buecher, ThePriceFollowsWealthBetweenItsBounds) {
  const struct {
    int32_t reader, richest, price;
  } cases[] = {
      {3200, 10000000, 1600},     // far below the richest: the least price
      {50000, 100000, 8000},      // half the richest's wealth
      {100000, 100000, 16000},    // the richest himself
      {1000, 10000000, 0},        // cannot pay 1600
      {1600, 10000000, 0},        // money must be above the price
  };
  for (const auto& c : cases) {
    // Gives each row a fresh world. The calls still pair up: the first TearDown ends the
    // framework's SetUp, and the framework's TearDown ends the last SetUp here.
    TearDown();
    SetUp();
    gm_Character* rich = Mensch(5);
    rich->active = player->active = 1;
    Geld(player, c.reader);
    // Skipped when the reader himself is to be the richest.
    if (c.richest > c.reader) Geld(rich, c.richest);
    EXPECT_EQ(buch_CalcPreis(player), c.price) << c.reader << " of " << c.richest;
  }
}

TEST_F(Buecher, ASkillBookRaisesItsTalentUpToTheTop) {
  const struct {
    uint8_t before;
    int lo, hi;
  } cases[] = {{100, 108, 115}, {250, 252, 252}, {252, 252, 252}};
  // From 100 the gain is 8 to 15. From 250 it must stop at 252: talents are bytes, and 250 + 8 =
  // 258 would wrap round to 2.
  for (const auto& c : cases) {
    player->talente[1] = c.before; // book 0 trains talent 1
    Geld(player, 5000);
    buch_Lesen(player, 1600, 0);
    Pump();
    EXPECT_GE(player->talente[1], c.lo) << +c.before;
    EXPECT_LE(player->talente[1], c.hi) << +c.before;
  }
}

TEST_F(Buecher, AProfessionBookWinsTheFavourOfItsGroup) {
  gm_Character* schmied = Mensch(5);
  schmied->beruf = 46; // group 1
  gm_Character* anderer = Mensch(6);
  anderer->beruf = 1; // group 11
  Geld(player, 5000);
  const int8_t s0 = gm_GunstMatrix[schmied->slot][player->slot], a0 = gm_GunstMatrix[anderer->slot][player->slot];
  const int8_t s1 = gm_GunstMatrix[player->slot][schmied->slot], a1 = gm_GunstMatrix[player->slot][anderer->slot];
  const uint32_t shared = rnd_GetState();
  buch_Lesen(player, 1600, 7); // SCHMIED_1
  // Compared before Pump, so that only the draw inside buch_Lesen is measured and not what the
  // executors do.
  EXPECT_EQ(rnd_GetState(), shared); // drawn on this machine only
  Pump();
  // The favour may change in either direction of the matrix, so one changed cell is enough; for
  // the other group both cells must stay.
  EXPECT_TRUE(gm_GunstMatrix[schmied->slot][player->slot] != s0 || gm_GunstMatrix[player->slot][schmied->slot] != s1);
  EXPECT_EQ(gm_GunstMatrix[anderer->slot][player->slot], a0);
  EXPECT_EQ(gm_GunstMatrix[player->slot][anderer->slot], a1);
  EXPECT_EQ(eval_GetCharGeld(player), 5000 - 1600);
}

// Rows run from 0 to 50, so 51 is the first number without one. The price is still taken: 5000 -
// 1600 = 3400.
TEST_F(Buecher, ABookWithoutRowOnlyTakesTheMoneyAndMarksTheReader) {
  EXPECT_EQ(buch_GetEntry(51), nullptr);
  EXPECT_EQ(buch_GetTextId(51, 0), 0);
  Geld(player, 5000);
  uint8_t talente[5];
  std::memcpy(talente, player->talente, 5);
  buch_Lesen(player, 1600, 51);
  Pump();
  EXPECT_EQ(eval_GetCharGeld(player), 3400);
  EXPECT_NE(player->flags & BUCH_FLAG_GEKAUFT, 0u);
  EXPECT_EQ(std::memcmp(talente, player->talente, 5), 0);
}

TEST_F(Buecher, TheCatalogueAndItsDraws) {
  EXPECT_EQ(buch_Count(), 51);
  const struct {
    int book, variant;
    int32_t text;
  } texts[] = {{0, 3, 6675}, {1, 12, 6671}, {32, 0, 6672}, {50, -1, 6662}};
  // Variants 12 and -1 lie outside the 0 to 9 that are drawn, yet still give a text.
  for (const auto& t : texts) EXPECT_EQ(buch_GetTextId(t.book, t.variant), t.text) << t.book;
  std::set<std::string> names;
  // The set drops duplicates, so 51 names left means that no two books share one.
  for (int b = 0; b < 51; ++b) names.insert(buch_GetEntry(b)->name);
  EXPECT_EQ(names.size(), 51u);
  EXPECT_EQ(buch_GetEntry(49)->titel, 6862);
  const uint32_t shared = rnd_GetState();
  // If 17 were as likely as the other 50 books, 300 draws would miss it only about 3 times in
  // 1000.
  for (int i = 0; i < 300; ++i) {
    const int b = buch_GetRandomOther(17);
    EXPECT_NE(b, 17);
    EXPECT_GE(b, 0);
    EXPECT_LT(b, 51);
    const int v = buch_GetRandomVariante(b);
    EXPECT_GE(v, 0);
    EXPECT_LT(v, 10);
  }
  EXPECT_EQ(rnd_GetState(), shared);
}

} // namespace
