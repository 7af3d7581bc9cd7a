// The courting dialogs' rules in a small model: the steps a courting needs by wealth, age,
// talents and the title's privilege; whether it may go on; the gift's gain against the
// courted person's rank; the candidates; the computer's request and the courting action
// answered by the real rules.
#include "panels/ob_werbung.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>
#include <cstring>

#include "actions/handlers/he_familie.h"
#include "panels/ob_hooks.h"
#include "town/prv.h"
#include "tests/actions/he_world.h"

namespace {

class Werbung : public hew::World {
 protected:
  void SetUp() override {
    World::SetUp();
    if (HasFatalFailure()) return;
    // Suitor and target differ in sex and have no relatives, so a test adds only the ties it is
    // about.
    suitor = Alive(1, 6, 0);
    target = Alive(10, 4, 1);
    target->age = 24;
    // Replaces the family number that Alive gave him; the high bit is set, which none of the
    // numbers taken from the slots has.
    suitor->dynastie = 0x8001;
    std::memset(gm_GunstMatrix, 0, sizeof gm_GunstMatrix);
    gm_GunstMatrix[suitor->slot][target->slot] = 127; // the favour term falls away
  }
  void TearDown() override {
    // The favour matrix is global and outlives the world, so it is cleared here as well as before
    // each test.
    std::memset(gm_GunstMatrix, 0, sizeof gm_GunstMatrix);
    World::TearDown();
  }
  // A person is given an age, a sex and no relatives in any of the eight places, where -1 stands
  // for nobody.
  gm_Character* Alive(uint16_t slot, uint8_t kind, uint8_t sex) {
    gm_Character* p = Mensch(slot, kind);
    p->active = 1;
    p->sex = sex;
    p->age = 30;
    p->dynastie = slot; // each his own family, none a dynasty's
    for (int r = 0; r < 8; ++r) p->verwandte[r] = -1;
    return p;
  }
  void Money(gm_Character* p, int32_t amount) {
    // An amount of 0 creates no money object at all, so the person is without wealth rather than
    // holding an empty purse.
    if (amount > 0) Obj(p->id, evt::kGeld, amount);
  }
  gm_Character* suitor = nullptr;
  gm_Character* target = nullptr;
};

// The steps grow with the richest of target and parents measured against the suitor: the same
// wealth gives 6, four times as much gives 21. Talents add 2 each above 210 and 1 each above 168,
// so 21 + 2 * 2 = 25. Double the age halves 21 to 10, the remainder dropped, and the title halves
// 25 to 12. The result never passes 25 here, even at a hundred times the wealth.
TEST_F(Werbung, TheStepsFollowTheRichestOfTheFamilyTheAgeTheTalentsAndTheTitle) {
  struct Case {
    const char* what;
    int32_t suitor_money, target_money, father_money;
    uint8_t talent; // of the first `talents` talents
    int talents;
    uint8_t titel;
    uint16_t age;
    int32_t steps;
  };
  const Case cases[] = {
      {"poor parents: the least", 10000, 10000, 0, 0, 0, 0, 24, 6},
      {"a father four times the suitor", 10000, 10000, 40000, 0, 0, 0, 24, 21},
      {"the target's own wealth alone", 10000, 40000, 0, 0, 0, 0, 24, 21},
      {"twice the age halves the steps", 10000, 40000, 0, 0, 0, 0, 48, 10},
      {"a suitor without wealth", 0, 40000, 0, 0, 0, 0, 24, 2},
      {"nobody has anything", 0, 0, 0, 0, 0, 0, 24, 2},
      {"five talents above 210 add ten", 10000, 10000, 0, 211, 5, 0, 24, 16},
      {"above 168 adds one each", 10000, 10000, 0, 169, 5, 0, 24, 11},
      {"168 adds nothing", 10000, 10000, 0, 168, 5, 0, 24, 6},
      {"twenty-five", 10000, 40000, 0, 211, 2, 0, 24, 25},
      {"the title's privilege halves 25 to 12", 10000, 40000, 0, 211, 2, 6, 24, 12},
      {"and the most is 25", 10000, 1000000, 0, 0, 0, 0, 24, 25},
  };
  // Three new persons per case, slots 20 to 55 for the twelve cases, so no money, talent or title
  // is carried over.
  uint16_t slot = 20;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    gm_Character* s = Alive(slot++, 6, 0);
    gm_Character* t = Alive(slot++, 4, 1);
    gm_Character* f = Alive(slot++, 3, 0);
    // Place 1 of the relatives is the father, through whom his wealth is counted with the
    // target's.
    t->verwandte[1] = f->id;
    t->age = c.age;
    s->titel = c.titel;
    for (int i = 0; i < c.talents; ++i) t->talente[i] = c.talent;
    gm_GunstMatrix[s->slot][t->slot] = 127;
    Money(s, c.suitor_money);
    Money(t, c.target_money);
    Money(f, c.father_money);
    EXPECT_EQ(ob_CalcWerbungDauer(s->id, +t->id), c.steps);
  }
  // An id that belongs to nobody, on either side, gives 0 steps.
  EXPECT_EQ(ob_CalcWerbungDauer(suitor->id, 99999), 0);
  EXPECT_EQ(ob_CalcWerbungDauer(99999, +target->id), 0);
}

// The answer is 1 for yes, 0 for offices too far apart, and a negative number that tells which
// person is inactive or promised. Office numbers are not levels: 3 is four levels above no office
// and 10 is five. The distance counts in both directions, and a promise is no hindrance when it is
// mutual.
TEST_F(Werbung, TheCourtingMayGoOnWithinFourOfficeLevelsOfTwoFreePersons) {
  gm_Character* other = Alive(12, 4, 0);
  struct Case {
    const char* what;
    // Changes the shared persons for one case; the lambdas capture nothing and so convert to this
    // plain function pointer.
    void (*prepare)(gm_Character* suitor, gm_Character* target, gm_Character* other);
    int32_t answer;
  };
  const Case cases[] = {
      {"two free persons", [](gm_Character*, gm_Character*, gm_Character*) {}, 1},
      {"the target four levels above", [](gm_Character*, gm_Character* t, gm_Character*) { t->amt = 3; }, 1},
      {"five: too far", [](gm_Character*, gm_Character* t, gm_Character*) { t->amt = 10; }, 0},
      {"five below: too far", [](gm_Character* s, gm_Character*, gm_Character*) { s->amt = 10; }, 0},
      {"both high", [](gm_Character* s, gm_Character* t, gm_Character*) { s->amt = 27, t->amt = 22; }, 1},
      {"the suitor inactive", [](gm_Character* s, gm_Character*, gm_Character*) { s->active = 0; }, -1025},
      {"the target inactive", [](gm_Character*, gm_Character* t, gm_Character*) { t->active = 0; }, -1026},
      {"the target promised elsewhere",
       [](gm_Character*, gm_Character* t, gm_Character* o) { t->verwandte[0] = o->id; }, -1027},
      {"the suitor promised elsewhere",
       [](gm_Character* s, gm_Character*, gm_Character* o) { s->verwandte[0] = o->id; }, -1028},
      {"promised to each other",
       [](gm_Character* s, gm_Character* t, gm_Character*) { s->verwandte[0] = t->id, t->verwandte[0] = s->id; }, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The same two persons serve all the cases, so activity, office and promise are put back
    // before each change.
    suitor->active = target->active = 1;
    suitor->amt = target->amt = 0;
    suitor->verwandte[0] = target->verwandte[0] = -1;
    c.prepare(suitor, target, other);
    EXPECT_EQ(ob_MayWerbung(suitor->id, +target->id), c.answer);
  }
  EXPECT_EQ(ob_MayWerbung(suitor->id, 99999), -1024);
  EXPECT_EQ(ob_MayWerbung(99999, +target->id), -1024);
}

// Takes the place of the random draw: the loop counts it from 0 to 14, which reaches every result
// of a draw among up to 15.
int32_t g_draw = 0;
int32_t fixed_draw(uint32_t n) { return g_draw % int32_t(n); }

// Only the distance from d decides. Up to d + 3 the gain is drawn from 1 to 3, from d + 4 it is 1,
// from d + 7 it is 2 and from d + 9 it is 3, each with its own range of reactions. The cases sit
// on both sides of these borders.
TEST_F(Werbung, AGiftGainsByItsNumberAgainstTheTargetsRank) {
  struct Case {
    int32_t above_d; // the gift's number minus d
    int32_t low, high;
    int32_t first_reaction, last_reaction;
  };
  const Case cases[] = {
      {-3, 1, 3, 0, 4}, {3, 1, 3, 0, 4}, {4, 1, 1, 5, 9}, {6, 1, 1, 5, 9},
      {7, 2, 2, 9, 12}, {8, 2, 2, 9, 12}, {9, 3, 3, 12, 14}, {20, 3, 3, 12, 14},
  };
  // The same table must hold for a negative, a zero and a positive d, which shows that no absolute
  // gift number is involved.
  for (int32_t d : {-1, 0, 3}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << "d " << d << ", gift d + " << c.above_d);
      // Both start outside the possible gains, so the first draw replaces them.
      int32_t seen_low = 99, seen_high = -1;
      for (g_draw = 0; g_draw < 15; ++g_draw) {
        const ob_Geschenk g = ob_WerbungGeschenk(d + c.above_d, d, fixed_draw);
        EXPECT_GE(g.reaction, c.first_reaction);
        EXPECT_LE(g.reaction, c.last_reaction);
        seen_low = std::min(seen_low, g.gain);
        seen_high = std::max(seen_high, g.gain);
      }
      // The ends of the gain must both be reached, while a reaction need only stay inside its
      // range.
      EXPECT_EQ(seen_low, c.low);
      EXPECT_EQ(seen_high, c.high);
    }
  }
}

// Each person left out fails in one point: a spouse, the suitor's own sex, or a dislike of him.
// The target of the set-up is also free and grown and must be found with the free woman.
TEST_F(Werbung, CandidatesAreUnmarriedGrownPersonsOfTheOtherSexWhoLikeTheSuitor) {
  gm_Character* free_woman = Alive(30, 4, 1);
  gm_Character* married_woman = Alive(31, 4, 1);
  gm_Character* husband = Alive(32, 3, 0);
  gm_Character* man = Alive(33, 4, 0);
  gm_Character* cold_woman = Alive(34, 4, 1);
  married_woman->verwandte[0] = husband->id;
  husband->verwandte[0] = married_woman->id;
  // The first index is the person who feels and the second the one felt about, so this is the
  // candidates' favour for the suitor, the reverse of the entry made in the set-up.
  for (gm_Character* c : {free_woman, married_woman, husband, man, target})
    gm_GunstMatrix[c->slot][suitor->slot] = 127;
  gm_GunstMatrix[cold_woman->slot][suitor->slot] = -127;
  ob_InstallHooks(); // the person filter of the searches
  int32_t ids[OB_WERBUNG_KANDIDATEN] = {};
  const int n = ob_ListWerbungKandidaten(suitor, ids);
  // Only the first n ids are filled. Both lists are sorted, as the order of the search is not part
  // of the rule.
  std::vector<int32_t> found(ids, ids + n);
  std::sort(found.begin(), found.end());
  std::vector<int32_t> wanted = {target->id, free_woman->id};
  std::sort(wanted.begin(), wanted.end());
  EXPECT_EQ(found, wanted);
}

// The result 0x10 means that a courting was requested and 0x20 that nothing was: for an unknown
// target, an inactive one, or while a courting already runs.
TEST_F(Werbung, AComputerSuitorRequestsTheCourtingTheRulesThenDecide) {
  suitor->kind = 4; // a computer person
  gm_Character* s = suitor;
  PrvEvent e{};
  e.event = PRV_NUTZEN;
  e.first_target = 99999;
  EXPECT_EQ(ob_PrvWerbung(s, &e), 0x20);
  e.first_target = target->id;
  target->active = 0;
  EXPECT_EQ(ob_PrvWerbung(s, &e), 0x20);
  target->active = 1;
  Money(s, 10000);
  Money(target, 10000);
  // The action asks the rules through these hooks when it is carried out, so they must be set
  // before the pump.
  gm_Hook.ob_MayWerbung = ob_MayWerbung;
  gm_Hook.ob_CalcWerbungDauer = ob_CalcWerbungDauer;
  EXPECT_EQ(ob_PrvWerbung(s, &e), 0x10);
  Pump();
  const std::vector<HE*> running = Of(65);
  ASSERT_EQ(running.size(), 1u);
  HE* a = running[0];
  EXPECT_EQ(he_GetData32(a, HE_WERBUNG_SUITOR), +s->id);
  EXPECT_EQ(he_GetData32(a, HE_WERBUNG_COURTED), +target->id);
  // Equal wealth, age 24 and no talents give 6, as in the first case of the steps test.
  EXPECT_EQ(a->data[HE_WERBUNG_NEEDED], 6); // the rules' steps, asked by the action
  EXPECT_EQ(ob_WerbungZustand(s, nullptr), 2);
  // A second use while the courting runs requests nothing.
  EXPECT_EQ(ob_PrvWerbung(s, &e), 0x20);
  a->data[HE_WERBUNG_WEDDING] = 1;
  EXPECT_EQ(ob_WerbungZustand(s, nullptr), 3);
  // The wedding mark is still set here, so the offer takes precedence over it and the state is 4
  // and not 3.
  a->data[HE_WERBUNG_OFFER] = 1;
  EXPECT_EQ(ob_WerbungZustand(s, nullptr), 4);
}

} // namespace
