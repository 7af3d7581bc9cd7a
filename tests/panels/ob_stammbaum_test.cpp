// The family tree's rules in a small model: the boxes' places by row, the relatives found by
// id (stale ids skipped, at most four siblings and five children, the spouse only when
// neither stands alone), the boxes that take picks by the flags and the page they open, the
// gift's range and the training's cost; and the law books' table and value texts.
#include "panels/ob_stammbaum.h"

#include <gtest/gtest.h>

#include <vector>

#include "panels/ob_gesetzbuch.h"
#include "tests/actions/he_world.h"

namespace {

// Checks the tree's arithmetic and rules from literal tables first, and then the search for
// relatives on real person records. Places are computed for a window 800 wide with boxes 80 wide,
// so a centred box starts at 360. The plain tests need no world, apart from the pick test, which
// borrows one entry of gm_Characters. The Stammbaum fixture builds persons whose links are ids in
// verwandte, and ob_BaumFuellen turns these into rows of slots.
constexpr int32_t kW = 800, kB = 80;

TEST(StammbaumPlaetze, TheParentsAndTheMiddleRowStandAroundTheCentre) {
  int32_t e[2];
  // Boxes mirrored around the centre have left edges that add up to 800 - 80 = 720, as 230 and 490
  // do. The same holds for 304 and 416 in the middle row.
  ob_BaumElternX(kW, kB, e);
  EXPECT_EQ(e[0], 230);
  EXPECT_EQ(e[1], 490);
  int32_t m[2] = {-1, -1};
  EXPECT_EQ(ob_BaumMitteX(kW, kB, true, m), 2);
  EXPECT_EQ(m[0], 304);
  EXPECT_EQ(m[1], 416);
  EXPECT_EQ(ob_BaumMitteX(kW, kB, false, m), 1);
  EXPECT_EQ(m[0], 360);
  // Siblings alternate left and right, moving outwards. The first two stand 128 beyond the
  // couple's places, 304 - 128 = 176 and 416 + 128 = 544, and the next two 112 further out.
  const int32_t siblings[4] = {176, 544, 64, 656};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(ob_BaumGeschwisterX(kW, kB, i), siblings[i]) << i;
}

TEST(StammbaumPlaetze, ChildrenAlternateAroundTheCentreByAnOddOrEvenCount) {
  struct Case {
    int count;
    std::vector<int32_t> x;
  };
  // Neighbouring children are 120 apart. An odd count starts in the centre at 360; an even count
  // starts half a step to each side, at 300 and 420. Later ones go on outwards, left before right.
  const Case cases[] = {
      {1, {360}},
      {2, {300, 420}},
      {3, {360, 240, 480}},
      {4, {300, 420, 180, 540}},
      {5, {360, 240, 480, 120, 600}},
  };
  for (const Case& c : cases)
    for (int i = 0; i < c.count; ++i) EXPECT_EQ(ob_BaumKindX(kW, kB, c.count, i), c.x[size_t(i)]) << c.count << " " << i;
}

struct PickCase {
  const char* what;
  int32_t flags;
  int row;
  uint16_t age;
  bool pickable;
};

TEST(StammbaumWahl, TheFlagsSayWhichBoxesTakePicks) {
  // The rows isolate single bits. Children need 0x1 without 0x4, or 0xA together with an age above
  // 10, so 10 itself is refused. The middle row takes picks with 0x10 even when 0x4 and 0x8 are
  // set. The parents are open with no flags at all, and closed by 0x4 or in heir mode.
  const PickCase cases[] = {
      {"game screen: parents", 0x11, OB_BAUM_ELTERN, 40, true},
      {"game screen: middle", 0x11, OB_BAUM_MITTE, 30, true},
      {"game screen: children", 0x11, OB_BAUM_KINDER, 3, true},
      {"heir mode: parents", 0xA, OB_BAUM_ELTERN, 40, false},
      {"heir mode: middle", 0xA, OB_BAUM_MITTE, 30, false},
      {"heir mode: a child of 9", 0xA, OB_BAUM_KINDER, 9, false},
      {"heir mode: a child of 10", 0xA, OB_BAUM_KINDER, 10, false},
      {"heir mode: a child of 11", 0xA, OB_BAUM_KINDER, 11, true},
      {"heir mode without 0x2: a child of 11", 0x8, OB_BAUM_KINDER, 11, false},
      {"0x4: parents", 0x4, OB_BAUM_ELTERN, 40, false},
      {"0x4 cancels 0x1: middle", 0x5, OB_BAUM_MITTE, 30, false},
      {"0x4 cancels 0x1: children", 0x5, OB_BAUM_KINDER, 12, false},
      {"0x10 whatever else: middle", 0x1C, OB_BAUM_MITTE, 30, true},
      {"0x10 alone: children", 0x10, OB_BAUM_KINDER, 12, false},
      {"no flags: parents", 0, OB_BAUM_ELTERN, 40, true},
      {"no flags: middle", 0, OB_BAUM_MITTE, 30, false},
  };
  gm_Character p{};
  p.slot = 0;
  for (const PickCase& c : cases) {
    p.age = c.age;
    // The record is copied into the global table and the pointer passed is the table's own, so the
    // slot in it and the address agree.
    gm_Characters[0] = p; // the age is read by slot
    EXPECT_EQ(ob_BaumWaehlbar(c.flags, c.row, &gm_Characters[0]), c.pickable) << c.what;
  }
  // There is no fixture to clean up here, so the borrowed entry is marked empty again for the
  // tests that follow.
  gm_Characters[0] = gm_Character{};
  gm_Characters[0].slot = GM_SLOT_NONE;
}

TEST(StammbaumWahl, APickOpensThePageByTheFlags) {
  // With 0x11 the second argument makes no difference; with 0xA it chooses between page 0 and page
  // 1. The result -1 means that no page opens.
  EXPECT_EQ(ob_BaumSeitenModus(0x11, true), 0);
  EXPECT_EQ(ob_BaumSeitenModus(0x11, false), 0);
  EXPECT_EQ(ob_BaumSeitenModus(0xA, true), 0);
  EXPECT_EQ(ob_BaumSeitenModus(0xA, false), 1);
  EXPECT_EQ(ob_BaumSeitenModus(0x1, false), -1);
  EXPECT_EQ(ob_BaumSeitenModus(0x4, true), -1);
}

TEST(Geschenk, TheRangeHasItsFloorsAndFollowsTheWealth) {
  struct Case {
    const char* what;
    int32_t wealth, cash, min, max;
  };
  // The minimum is half a percent of the wealth but at least 1600: 100000 gives 500 and is raised,
  // 1000000 gives 5000. The maximum is five percent but at least 3200, and cash can lower it, as
  // from 50000 to 20000. With 1000 in cash it stops at the minimum of 5000, so the range never
  // turns round.
  const Case cases[] = {
      {"poor", 0, 0, 1600, 3200},
      {"in debt", -50000, -10, 1600, 3200},
      {"modest", 100000, 100000, 1600, 5000},
      {"rich", 1000000, 100000, 5000, 50000},
      {"rich with little cash: the cash bounds", 1000000, 20000, 5000, 20000},
      {"rich and nearly no cash: never below the minimum", 1000000, 1000, 5000, 5000},
  };
  for (const Case& c : cases) {
    int32_t lo = 0, hi = 0;
    ob_GeschenkSpanne(c.wealth, c.cash, &lo, &hi);
    EXPECT_EQ(lo, c.min) << c.what;
    EXPECT_EQ(hi, c.max) << c.what;
  }
  // One and a half percent of the amount, and a negative amount costs nothing.
  EXPECT_EQ(ob_AusbildungKosten(100000), 1500);
  EXPECT_EQ(ob_AusbildungKosten(-5), 0);
}

TEST(Gesetzbuch, TheThreeBooksHoldTheirLawsAndTheCriminalLawFiveOnTheLeft) {
  struct Case {
    int32_t number;
    const char* object;
    int32_t title, first_text;
    int first, laws, left;
  };
  // The books follow each other without a gap: laws 0 to 7, 8 to 15 and 16 to 25. Their first
  // texts advance by five for each law, as in 4145 + 5 * 8 = 4185, so a law moved to another book
  // shifts both columns.
  const Case cases[] = {
      {275, "ob_GESETZBUCH_VERFASSUNG", 4138, 4145, 0, 8, 4},
      {274, "ob_GESETZBUCH_STEUERN", 4139, 4185, 8, 8, 4},
      {273, "ob_GESETZBUCH_STRAFRECHT", 4140, 4225, 16, 10, 5},
  };
  for (const Case& c : cases) {
    const ob_Gesetzbuch* b = ob_FindGesetzbuch(c.number);
    ASSERT_NE(b, nullptr) << c.number;
    EXPECT_STREQ(b->objekt, c.object);
    EXPECT_EQ(b->titel, c.title);
    EXPECT_EQ(b->erster_text, c.first_text);
    EXPECT_EQ(b->erster_text, 4145 + OB_GESETZ_TEXTE * b->erstes_gesetz);
    EXPECT_EQ(b->erstes_gesetz, c.first);
    EXPECT_EQ(b->gesetze, c.laws);
    EXPECT_EQ(b->links, c.left);
  }
  // The numbers next to the range on either side find no book.
  EXPECT_EQ(ob_FindGesetzbuch(272), nullptr);
  EXPECT_EQ(ob_FindGesetzbuch(276), nullptr);
  ob_OpenGesetzbuch(272); // returns at once
}

TEST(Gesetzbuch, TheValueTextFollowsTheLawsKind) {
  struct Case {
    int32_t kind, value;
    bool text;
    int32_t expected; // the text id, or the number
  };
  // Kind 0 shows the value itself. The others add it to the first text of their kind, 4113, 4122
  // or 4128, so value 4 of kind 1 is text 4117.
  const Case cases[] = {
      {0, 7, false, 7}, {0, 0, false, 0}, {1, 0, true, 4113}, {1, 4, true, 4117},
      {2, 0, true, 4122}, {2, 1, true, 4123}, {3, 0, true, 4128}, {3, 2, true, 4130},
  };
  for (const Case& c : cases) {
    const io_Arg a = ob_GesetzWert(c.kind, c.value);
    if (c.text) {
      EXPECT_EQ(a.kind, IO_ARG_TEXT) << c.kind;
      EXPECT_EQ(a.text.id, c.expected) << c.kind << " " << c.value;
    } else {
      EXPECT_EQ(a.kind, IO_ARG_INT) << c.kind;
      EXPECT_EQ(a.i, c.expected);
    }
  }
}

class Stammbaum : public hew::World {
 protected:
  // All eight places start at -1. The tests use place 0 for the spouse, 1 for the father, 2 for
  // the mother and 3 to 7 for the children.
  gm_Character* Person(uint16_t slot, uint16_t age = 30, uint8_t sex = 0) {
    gm_Character* p = Mensch(slot, 4);
    p->active = 1;
    p->age = age;
    p->sex = sex;
    for (int r = 0; r < 8; ++r) p->verwandte[r] = -1;
    return p;
  }
};

TEST_F(Stammbaum, RelativesAreFoundByIdAndStaleOnesSkipped) {
  gm_Character* s = Person(20);
  gm_Character* father = Person(21, 60);
  gm_Character* mother = Person(22, 58, 1);
  gm_Character* wife = Person(23, 28, 1);
  s->verwandte[1] = father->id;
  s->verwandte[2] = mother->id;
  s->verwandte[0] = wife->id;
  // The father's seven children: the subject among six siblings, one of them gone.
  father->verwandte[3] = Person(30)->id;
  // The subject stands in the father's list like any other child and has to be left out of the
  // siblings, or the person would appear twice in the middle row.
  father->verwandte[4] = s->id;
  father->verwandte[5] = 99999; // nobody
  father->verwandte[6] = Person(31)->id;
  father->verwandte[7] = Person(32)->id;
  // Not linked to the father yet, so this person must not be among the first siblings found.
  gm_Character* extra = Person(33);
  // Children: one living, a stale id, a dead one, two more living.
  s->verwandte[3] = Person(40, 5)->id;
  s->verwandte[4] = 88888;
  gm_Character* dead = Person(41, 3);
  // The record still exists and its id can be found; kind 15 alone keeps this child out of the
  // row.
  dead->kind = 15;
  s->verwandte[5] = dead->id;
  s->verwandte[6] = Person(42, 2)->id;
  s->verwandte[7] = Person(43, 1)->id;

  ob_Baum t{};
  ob_BaumFuellen(s, &t);
  EXPECT_EQ(t.slot[0][0], father->slot);
  EXPECT_EQ(t.slot[0][1], mother->slot);
  EXPECT_TRUE(t.spouse);
  ASSERT_EQ(t.count[1], 5); // the person, the spouse, three siblings
  EXPECT_EQ(t.slot[1][0], s->slot);
  EXPECT_EQ(t.slot[1][1], wife->slot);
  EXPECT_EQ(t.slot[1][2], 30);
  EXPECT_EQ(t.slot[1][3], 31);
  EXPECT_EQ(t.slot[1][4], 32);
  // Five links less the stale one and the dead one. The remaining children move together without
  // gaps and keep their order.
  ASSERT_EQ(t.count[2], 3);
  EXPECT_EQ(t.slot[2][0], 40);
  EXPECT_EQ(t.slot[2][1], 42);
  EXPECT_EQ(t.slot[2][2], 43);

  // A fifth sibling is not shown.
  father->verwandte[5] = extra->id;
  s->verwandte[1] = father->id;
  gm_Character* other = Person(34);
  // The subject not in his father's list leaves five candidates: four are shown.
  father->verwandte[4] = other->id;
  // The same tree is filled again without being cleared, so the function has to reset the counts
  // and places of the previous fill.
  ob_BaumFuellen(s, &t);
  EXPECT_EQ(t.count[1], 2 + OB_BAUM_GESCHWISTER);

  // The spouse who stands alone keeps the person in the centre.
  wife->flags |= OB_FLAG_ALLEIN;
  ob_BaumFuellen(s, &t);
  EXPECT_FALSE(t.spouse);
  // Without a spouse the siblings begin at place 1 directly after the person, so code reading the
  // row must look at t.spouse first.
  EXPECT_EQ(t.slot[1][1], 30);
  // The spouse's flag is removed before the person's is set, which shows that either one alone is
  // enough.
  wife->flags = 0;
  s->flags |= OB_FLAG_ALLEIN;
  ob_BaumFuellen(s, &t);
  EXPECT_FALSE(t.spouse);

  // Missing parents leave their places empty.
  s->verwandte[1] = s->verwandte[2] = 77777;
  ob_BaumFuellen(s, &t);
  EXPECT_EQ(t.slot[0][0], GM_SLOT_NONE);
  EXPECT_EQ(t.slot[0][1], GM_SLOT_NONE);
  // Siblings are reached through the father's list, so a father who cannot be found takes them all
  // away. The person still stands alone from the step before, which leaves one box.
  EXPECT_EQ(t.count[1], 1); // no father, no siblings; alone
}

TEST_F(Stammbaum, AChildIsTheFathersOrTheMothersByThePlayersSex) {
  gm_Character* dad = Person(20, 40, 0);
  gm_Character* mum = Person(21, 38, 1);
  gm_Character* c = Person(22, 12);
  c->verwandte[1] = dad->id;
  c->verwandte[2] = mum->id;
  EXPECT_TRUE(ob_IstKindVon(c, dad));
  EXPECT_TRUE(ob_IstKindVon(c, mum));
  // Only the mother's link is cut. The father's is still set, so the answer for her has to come
  // from place 2 alone.
  c->verwandte[2] = -1;
  EXPECT_FALSE(ob_IstKindVon(c, mum));
  // The order of the arguments matters: a father is not his child's child. A null child is allowed
  // and gives false.
  EXPECT_FALSE(ob_IstKindVon(dad, c));
  EXPECT_FALSE(ob_IstKindVon(nullptr, dad));
}

} // namespace
