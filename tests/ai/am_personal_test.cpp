// The methods of personal matters: placeholders, study, saving action points, citizenship,
// indulgence and the gate of the actions they wait for.
#include <cstddef>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "ai/am_methods.h"
#include "ai/am_personal.h"
#include "ai/amt_helpers.h"
#include "gamestate/commands/cm_command.h"
#include "gamestate/gm_beruf.h"
#include "gamestate/gm_date.h"
#include "gamestate/gm.h"
#include "gamestate/gm_objekt.h"
#include "tests/ai/am_fixture.h"
#include "town/gs.h"

namespace {

using amt_test::Methods;

constexpr uint8_t kFields = 22, kBits = 25, kTransfer = 15, kTransferUnchecked = 16, kAP = 90;
constexpr uint8_t kCrime = 35; // a crime's state change

// A stand-in method in slot 60 that answers any need of the kind it is set to.
uint8_t g_fake_kind = 0;
bool fake_eval(float* s, float* l, uint8_t, gm_Character*, int32_t, am_PlanNeed*, am_PlanTarget*) {
  *s = *l = 1.0f;
  return true;
}
uint8_t fake_prepare(uint8_t, gm_Character*, int32_t, am_PlanNeed* need, am_PlanTarget*) {
  return need->kind == g_fake_kind ? 60 : 0;
}
void register_fake(uint8_t kind, uint8_t desire, float change) {
  g_fake_kind = kind;
  NpcMethod m{};
  m.id = 60;
  std::strcpy(m.name, "fake");
  m.evaluate = fake_eval;
  m.prepare = fake_prepare;
  m.execute = am_ExecuteDone;
  for (int k = 0; k < AM_EFFECTS; ++k) m.shortEffects[k] = m.longEffects[k] = {AI_DESIRE_NONE, 0.0f};
  m.shortEffects[0] = {desire, change};
  am_RegisterMethod(&m, false);
}

class Personal : public Methods {
 protected:
  void SetUp() override {
    Methods::SetUp();
    p = Person(1, 500, 3);
    p->aktion[GM_AKTION_PUNKTE] = 5;
    Built({96});
  }
  gm_Character* p = nullptr;
};

TEST_F(Personal, PlaceholdersServeOnlyAtTheTopLevel) {
  struct Case {
    uint8_t parent;
    int32_t nested;
    uint8_t answer;
  } cases[] = {{0, 0, 3}, {4, 0, 0}, {0, 1, 0}, {4, 1, 0}};
  for (const Case& c : cases) {
    am_PlanNeed n{};
    am_PlanTarget t{};
    EXPECT_EQ(am_PreparePlaceholder<3>(c.parent, p, c.nested, &n, &t), c.answer) << int(c.parent) << c.nested;
  }
}

TEST_F(Personal, StudyTakesAnAffordableTalentBelowTheTop) {
  // Talent 0 is at the top, talent 1 costs 12 (above the 5 points), talent 2 only with the
  // permit: whatever the start, a permitted person studies talent 3 or 4 or 2.
  struct Case {
    uint8_t talents[5];
    int32_t permits;
    uint8_t answer;
    int32_t allowed_mask; // talents that may come out
  } cases[] = {
      {{252, 220, 10, 10, 10}, 0x0e, 4, 0x1c},
      {{252, 220, 10, 10, 10}, 0x00, 0, 0},    // kind 3 without any permit
      {{252, 220, 252, 252, 252}, 0x0e, 0, 0}, // nothing left
      {{252, 220, 252, 252, 10}, 0x04, 4, 0x10},
  };
  for (const Case& c : cases) {
    std::memcpy(p->talente, c.talents, 5);
    gm_SetInt32(reinterpret_cast<uint8_t*>(p), int(GM_CHR_ROUND_PERMITS), c.permits);
    for (uint32_t seed = 1; seed <= 10; ++seed) {
      ai_SeedRnd(seed);
      am_PlanNeed n{};
      am_PlanTarget t{};
      ASSERT_EQ(am_PrepareBildung(0, p, 0, &n, &t), c.answer) << seed;
      if (!c.answer) continue;
      EXPECT_EQ(n.kind, 14);
      EXPECT_TRUE(c.allowed_mask & (1 << n.w[0])) << n.w[0];
      EXPECT_EQ(+n.w[3], 1); // a talent below 42 costs one point
    }
  }
  // Nested, it never studies.
  am_PlanNeed n{};
  am_PlanTarget t{};
  EXPECT_EQ(am_PrepareBildung(0, p, 1, &n, &t), 0);
}

TEST_F(Personal, StudyForTheProfessionPlansACourseWhenBothTalentsAreOut) {
  register_fake(15, AI_DESIRE_NONE, 0.0f);
  p->beruf = 64;
  std::memset(p->talente, 252, 5);
  am_PlanNeed n{};
  am_PlanTarget t{};
  EXPECT_EQ(am_PrepareBildungBeruf(0, p, 0, &n, &t), 60);
  EXPECT_EQ(n.kind, 15);
  // Method 4 has no such way out.
  n = {};
  EXPECT_EQ(am_PrepareBildung(0, p, 0, &n, &t), 0);
}

TEST_F(Personal, StudyWaitsForItsActionAndRequestsPointsAndTheAction) {
  std::memset(p->talente, 10, 5);
  gm_SetInt32(reinterpret_cast<uint8_t*>(p), int(GM_CHR_ROUND_PERMITS), 0x0e);
  am_PlanNeed n{};
  am_PlanTarget t{};
  FreedAtOnce({96});
  EXPECT_EQ(am_PrepareBildung(0, p, 0, &n, &t), 0);
  Built({96});
  ASSERT_EQ(am_PrepareBildung(0, p, 0, &n, &t), 4);
  Record(kAP, false);
  Record(amt_test::kAllocHe, false);
  ASSERT_TRUE(am_ExecuteBildung(p, &n, &t));
  Pump();
  ASSERT_EQ(Of(kAP).size(), 1u);
  EXPECT_EQ(cm_Get32(&Of(kAP)[0].cmd, 16), 500);
  EXPECT_EQ(cm_Get32(&Of(kAP)[0].cmd, 20), -1);
  ASSERT_EQ(Requests().size(), 1u);
  EXPECT_EQ(Requests()[0].type, 96);
  EXPECT_EQ(+Requests()[0].owner, -1);
  EXPECT_EQ(+Requests()[0].data[2], +n.w[0]);
}

TEST_F(Personal, SavingPointsAnswersItselfWhenTheBestPlanCostsPoints) {
  am_PlanNeed n{};
  am_PlanTarget t{};
  // No other plan: saving itself.
  EXPECT_EQ(am_PrepareApsSparen(0, p, 0, &n, &t), 26);
  register_fake(0, AI_APS, -2.0f);
  EXPECT_EQ(am_PrepareApsSparen(0, p, 0, &n, &t), 26);
  register_fake(0, 3, 2.0f); // a plan that costs no points is taken over
  EXPECT_EQ(am_PrepareApsSparen(0, p, 0, &n, &t), 60);
  EXPECT_EQ(am_PrepareApsSparen(0, p, 1, &n, &t), 0);
}

TEST_F(Personal, CitizenshipPaysTheTreasurySetsTheTitleAndTellsTheHeads) {
  p->kind = 5;
  p->flags = 0x4000;
  Money(p, 40000);
  gm_Character* head = Person(2, 600, 6);
  gm_GebProt(6)->klasse = 15;
  gm_GebaeudeInst* rathaus = Building(6, nullptr);
  gm_ObjektInst* schatz = gm_CreateObjekt(rathaus->id, 277, 0);
  ASSERT_NE(schatz, nullptr);
  am_PlanNeed n{};
  am_PlanTarget t{};
  ASSERT_EQ(am_PrepareBuergerrecht(0, p, 0, &n, &t), 25);
  EXPECT_EQ(n.kind, 13);
  EXPECT_EQ(+n.w[0], 2);
  Record(kTransferUnchecked, false);
  Record(kFields, false);
  Record(kBits, false);
  Record(amt_test::kAllocHe, false);
  ASSERT_TRUE(am_ExecuteBuergerrecht(p, &n, &t));
  Pump();
  ASSERT_EQ(Of(kTransferUnchecked).size(), 1u);
  ASSERT_EQ(Of(kFields).size(), 1u);
  ASSERT_EQ(Of(kBits).size(), 1u);
  ASSERT_EQ(Requests().size(), 1u);
  EXPECT_EQ(Requests()[0].type, 105);
  EXPECT_EQ(+Requests()[0].person_id, +head->id);
  EXPECT_EQ(+Requests()[0].data[0], 2);
  EXPECT_EQ(Word(Requests()[0], 4), 500);
  // Too poor, already a citizen, or without the mark: no citizenship.
  p->flags = 0;
  EXPECT_EQ(am_PrepareBuergerrecht(0, p, 0, &n, &t), 0);
  p->flags = 0x4000;
  p->titel = 2;
  EXPECT_EQ(am_PrepareBuergerrecht(0, p, 0, &n, &t), 0);
}

// Open crimes of the person under a law with penalty points.
void OpenCrimesWithPoints(const gm_Character* p, int count) {
  ait::OpenCrimes(p, count);
  ASSERT_GE(gs_SumStrafpunkte(p), count);
}

TEST_F(Personal, TheIndulgencePaysTownAndPriestAddsToTheTotalAndTheConfessionNeedsItsBooth) {
  OpenCrimesWithPoints(p, 4);
  gm_Character* priest = Person(2, 700, 3);
  gm_GebProt(6)->klasse = 7;
  gm_GebaeudeInst* church = Building(6, priest);
  church->betreiber = priest->slot;
  gm_SetInt32(reinterpret_cast<uint8_t*>(p), int(GM_CHR_ABLASS), 1000);
  Money(p, 100000);
  Record(kFields, true);
  Record(kTransfer, false);
  Record(kAP, false);
  Record(kCrime, false);
  am_PlanNeed n = Block(4, {church->id, 0, 0, 4000, am_FloatWord(3.0f)});
  am_PlanTarget t = Block(18);
  ASSERT_TRUE(am_ExecuteAblassKaufen(p, &n, &t));
  Pump();
  EXPECT_EQ(gm_GetInt32(reinterpret_cast<const uint8_t*>(p), int(GM_CHR_ABLASS)), 5000);
  const std::vector<ait::Seen> paid = Of(kTransfer);
  ASSERT_EQ(paid.size(), 2u);
  EXPECT_EQ(cm_Get32(&paid[0].cmd, 16), -1); // the town
  EXPECT_EQ(cm_Get32(&paid[0].cmd, 29), 4000);
  EXPECT_EQ(cm_Get32(&paid[1].cmd, 16), +priest->id);
  EXPECT_EQ(cm_Get32(&paid[1].cmd, 29), 1110); // 4000 / log10(4000), truncated
  EXPECT_EQ(Of(kCrime).size(), 3u);            // three of the four crimes closed
  EXPECT_TRUE(Of(kAP).empty());
  // The confession: without the booth (242) in the church it fails and requests nothing.
  ait::g_seen.clear();
  t = Block(15);
  n = Block(4, {church->id, 0, 0, 2, am_FloatWord(1.0f)});
  EXPECT_FALSE(am_ExecuteAblassKaufen(p, &n, &t));
  Pump();
  EXPECT_TRUE(ait::g_seen.empty());
  ASSERT_NE(gm_CreateObjekt(church->id, 242, 1), nullptr);
  ASSERT_TRUE(am_ExecuteAblassKaufen(p, &n, &t));
  Pump();
  const std::vector<ait::Seen> ap = Of(kAP);
  ASSERT_EQ(ap.size(), 2u);
  EXPECT_EQ(cm_Get32(&ap[0].cmd, 16), +p->id);
  EXPECT_EQ(cm_Get32(&ap[0].cmd, 20), -2);
  EXPECT_EQ(cm_Get32(&ap[1].cmd, 16), +priest->id);
  EXPECT_EQ(cm_Get32(&ap[1].cmd, 20), 1);
  EXPECT_EQ(Of(kCrime).size(), 1u);
  EXPECT_TRUE(Of(kTransfer).empty());
  gs_ResetStraftaten();
}

TEST_F(Personal, TheChildrensSchoolingTakesTheOldestQualifyingChild) {
  Built({94, 95});
  Money(p, 100000);
  struct Child {
    uint16_t age;
    float peak;
    uint8_t beruf;
    uint32_t flags;
    uint8_t alive;
  } children[5] = {
      {20, 22.0f, 0, 0, 100},   // grown enough, no trade: training
      {25, 22.0f, 0, 0, 100},   // the oldest for training
      {30, 22.0f, 0, 0, 0},     // dead
      {40, 50.0f, 0, 0, 100},   // far from full growth
      {35, 30.0f, 64, 0, 100},  // has a trade: university
  };
  gm_Character* c[5];
  for (int i = 0; i < 5; ++i) {
    c[i] = Person(uint16_t(10 + i), 900 + i);
    c[i]->age = children[i].age;
    std::memcpy(reinterpret_cast<uint8_t*>(c[i]) + GM_CHR_PEAK_AGE, &children[i].peak, 4);
    c[i]->beruf = children[i].beruf;
    c[i]->flags = children[i].flags;
    c[i]->active = children[i].alive;
    p->verwandte[3 + i] = c[i]->id;
  }
  am_PlanNeed n{};
  am_PlanTarget t{};
  ASSERT_EQ(am_PrepareBerufsausbildung(0, p, 0, &n, &t), 58);
  EXPECT_EQ(n.kind, 7);
  EXPECT_EQ(+n.w[0], +c[1]->id);
  EXPECT_EQ(t.kind, 23);
  EXPECT_EQ(am_PrepareBerufsausbildung(0, p, 1, &(n = {}), &(t = {})), 0); // never nested
  // A child in training already gives way to the next oldest.
  HE_request r = he_NewRequest(94, c[1]->id, 1);
  HE* training = he_Create(&r);
  ASSERT_NE(training, nullptr);
  ASSERT_EQ(am_PrepareBerufsausbildung(0, p, 0, &(n = {}), &(t = {})), 58);
  EXPECT_EQ(+n.w[0], +c[0]->id);
  he_Free(training);
  // University: the oldest with a trade that has not studied yet.
  ASSERT_EQ(am_PrepareStudium(0, p, 0, &(n = {}), &(t = {})), 59);
  EXPECT_EQ(+n.w[0], +c[4]->id);
  EXPECT_EQ(t.kind, 14);
  c[4]->flags = 0x10000;
  EXPECT_EQ(am_PrepareStudium(0, p, 0, &(n = {}), &(t = {})), 0);
}

TEST_F(Personal, ANewProfessionIsWeighedByMastersOfAHighGradeWithoutACorporationOffice) {
  struct Case {
    uint8_t kind, grade, zunft_amt;
    int32_t nested;
    int always; // 1 every draw weighs it, 0 none does, -1 some draws do
  } cases[] = {
      {5, 6, 0, 0, 1}, {5, 2, 0, 0, 0}, {5, 1, 0, 0, 0}, {5, 3, 0, 0, -1},
      {3, 6, 0, 0, 0}, {5, 6, 1, 0, 0}, {5, 6, 0, 1, 0},
  };
  for (const Case& c : cases) {
    p->kind = c.kind;
    p->beruf = gm_GetBerufId(1, c.grade);
    ASSERT_EQ(gm_GetBerufGrad(p->beruf), c.grade);
    p->amt_extra[2] = c.zunft_amt;
    int weighed = 0;
    for (uint32_t seed = 1; seed <= 16; ++seed) {
      ai_SeedRnd(seed);
      float s = 0.0f, l = 0.0f;
      am_PlanNeed n{};
      am_PlanTarget t{};
      const bool yes = am_EvalChangeProfession(&s, &l, 52, p, c.nested, &n, &t);
      weighed += yes;
      if (c.nested) EXPECT_LT(s, -1.0e29f);
      else if (!yes) EXPECT_EQ(s, -100.0f);
    }
    if (c.always == 1) EXPECT_EQ(weighed, 16) << int(c.kind) << " " << int(c.grade);
    if (c.always == 0) EXPECT_EQ(weighed, 0) << int(c.kind) << " " << int(c.grade);
    if (c.always == -1) EXPECT_TRUE(weighed > 0 && weighed < 16) << weighed;
  }
}

TEST_F(Personal, IndulgenceOnlyInItsHourAndRoundNeverBelowTheFloor) {
  OpenCrimesWithPoints(p, 16);
  gm_Character* priest = Person(2, 700, 3);
  gm_GebProt(6)->klasse = 7;
  gm_GebaeudeInst* church = Building(6, priest);
  church->betreiber = priest->slot;
  p->aktion[GM_AKTION_PUNKTE] = 2; // indulgence, not confession
  Money(p, 10000);
  // Person 500: round class 0 of four, hour class 4 of eight.
  struct Case {
    int32_t round;
    uint16_t hour;
    uint8_t answer;
  } cases[] = {{4, 12, 38}, {5, 12, 0}, {4, 13, 0}, {8, 4, 38}};
  for (const Case& c : cases) {
    gm_CurrentDate.round = c.round;
    gm_CurrentDate.hour = c.hour;
    am_PlanNeed n{};
    am_PlanTarget t{};
    ASSERT_EQ(am_PrepareAblassKaufen(0, p, 0, &n, &t), c.answer) << c.round << " " << c.hour;
    if (!c.answer) continue;
    EXPECT_EQ(+n.w[0], +church->id);
    EXPECT_EQ(+n.w[3], 3200); // a small fortune's amount is raised to the floor
    EXPECT_EQ(t.kind, 18);
  }
  gs_ResetStraftaten();
}

} // namespace
