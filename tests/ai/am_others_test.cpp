// The methods towards other persons and the privilege choices: the bribe's bounds and its
// repeat, the law refusals and the law weight of sabotage and beating, the dark corner's
// hours, the office powers held and their targets, the threat's cost, the regulars' table
// with its codes and hostile member words.
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "actions/handlers/he_justiz.h"
#include "actions/handlers/he_wache.h"
#include "ai/ai_tick.h"
#include "ai/aip.h"
#include "ai/am_methods.h"
#include "ai/am_others.h"
#include "ai/amt_helpers.h"
#include "gamestate/commands/cm_command.h"
#include "gamestate/eval_geld.h"
#include "gamestate/eval_gunst.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_date.h"
#include "gamestate/gm_hooks.h"
#include "gamestate/gm_objekt.h"
#include "tests/ai/am_fixture.h"
#include "town/amt.h"
#include "town/gs.h"
#include "town/prv.h"

namespace {

using amt_test::Methods;

// Command types that the fixture records and the tests look up again with Of.
constexpr uint8_t kTransfer = 15, kBits = 25, kGunst = 27, kAP = 90, kTisch = 84;
constexpr int kTavern = 55;

int match_all(uint16_t, uint16_t, const ob_TargetFilter*, const gm_GebaeudeInst*) { return 1; }
int match_all_buildings(const gm_Character*, const ob_TargetFilter*, const gm_GebaeudeInst*) { return 1; }

// Fixture with an actor p who has money, action points and permits. The tests fill am_PlanNeed and
// am_PlanTarget through a prepare method, or by hand with Block, then run the execute method and,
// after Pump, look at the recorded commands.
class Others : public Methods {
 protected:
  void SetUp() override {
    Methods::SetUp();
    // The hooks are global; the copy taken before the change is what TearDown puts back.
    saved = gm_Hook;
    gm_Hook.ob_MatchCharacterFilter = match_all;
    gm_Hook.ob_MatchGebaeudeFilter = match_all_buildings;
    for (uint8_t t : {uint8_t(28), kTransfer, kBits, kGunst, kAP, kTisch}) Record(t, false);
    Built({24, 25, 26, 46, 47, 53});
    p = Person(1, 500, 3);
    p->aktion[GM_AKTION_PUNKTE] = 6;
    Permits(p, 0x06);
    Money(p, 100000);
    gm_CurrentDate = {3, 12, 0, 0};
  }
  void TearDown() override {
    gm_Hook = saved;
    // Laws changed by a test are global state too and would alter the refusals and weights in
    // later tests.
    gs_ResetGesetze();
    Methods::TearDown();
  }
  static void Permits(gm_Character* c, int32_t bits) { c->werte4[1] = bits; }
  // Changes a law by way of the request, so the new value holds after Pump. A failing ASSERT in
  // here leaves this helper but not the calling test.
  void Law(int n, int32_t value) {
    gs_RequestGesetzAenderung(nullptr, n, value);
    Pump();
    ASSERT_EQ(gs_GesetzWert(n), value);
  }
  // Somebody the actor's pickers and favour searches take: no favour for him.
  gm_Character* Disliking(uint16_t slot, int32_t id, uint8_t kind = 3) {
    gm_Character* c = Person(slot, id, kind);
    // The row is the other person and the column the actor: this is what he thinks of p, not the
    // reverse.
    gm_GunstMatrix[c->slot][p->slot] = -127;
    return c;
  }
  void Clear() {
    // Drops what was recorded so far, so the counts that follow belong to one case alone.
    ait::g_seen.clear();
  }
  gm_Hooks saved;
  gm_Character* p = nullptr;
};

// ---- the bribe ----

TEST_F(Others, BribeStaysWithinItsFloorsAndTheBudget) {
  // The budget is 33 % of the money. 4000 gives 1320, under the floor of 1600, so there is no
  // bribe. From the evaluation the floor is 3200: with 10000 money, 15 % of 3300 is 495 and the
  // floor wins, while 100000 gives 33000 and an upper bound of 4950.
  struct Case {
    uint8_t need;     // 0: chosen here (the rival), 7: from the evaluation
    int32_t money;    // the actor's
    bool rival_named; // the evaluation named the rival
    uint8_t answer;
    int32_t lo, hi;
  } cases[] = {
      {0, 10000, false, 9, 1600, 3300},  // budget 3300
      {0, 4000, false, 0, 0, 0},         // budget 1320 below the floor
      {7, 10000, false, 9, 3200, 3200},  // the evaluation's floor above 15 % of the budget
      {7, 100000, false, 9, 3200, 4950}, // 1 % .. 15 % of 33000, the floor first
      {7, 10000, true, 0, 0, 0},         // never the turn's rival
  };
  for (const Case& c : cases) {
    // The sum is drawn by chance between its bounds, so each case is repeated.
    for (int run = 0; run < 20; ++run) {
      // This removes the actor as well, which is why p is created anew with its permits and money.
      gm_ClearCharacters();
      p = Person(1, 500, 3);
      Permits(p, 0x02);
      Money(p, c.money);
      gm_Character* t = Person(2, 600, 3);
      // Without a given need the method takes the turn's rival; with one, a rival is set just for
      // the case that must be refused.
      ai_CurrentRival = c.need == 0 || c.rival_named ? t : nullptr;
      am_PlanNeed need = c.need == 7 ? Methods::Block(7, {t->id, 1}) : am_PlanNeed{};
      am_PlanTarget target{};
      ASSERT_EQ(am_PrepareBestechung(0, p, 0, &need, &target), c.answer) << c.money << " " << int(c.need);
      if (!c.answer) continue;
      EXPECT_EQ(int32_t(need.kind), 7);
      EXPECT_EQ(int32_t(need.w[0]), int32_t(t->id));
      // A target of kind 18 carries the sum in w[1]; the person stays in the need.
      EXPECT_EQ(int32_t(target.kind), 18);
      EXPECT_GE(int32_t(target.w[1]), c.lo);
      EXPECT_LE(int32_t(target.w[1]), c.hi);
    }
  }
}

TEST_F(Others, BribesAgainOneTimeInEight) {
  // 0x402 is the bribe permit 0x02 together with 0x400, the bit that a carried out bribe sets.
  Permits(p, 0x402);
  Disliking(2, 600);
  ai_CurrentRival = gm_FindCharacter(600);
  int again = 0;
  for (int i = 0; i < 800; ++i) {
    am_PlanNeed need{};
    am_PlanTarget target{};
    if (am_PrepareBestechung(0, p, 0, &need, &target) == 9) ++again;
  }
  // One in eight of 800 is 100. The standard deviation is about 9, so bounds 40 away on either
  // side hardly ever fail by chance.
  EXPECT_GT(again, 60);
  EXPECT_LT(again, 140);
}

TEST_F(Others, BribeTellsAHeadWithTextAndSpeech) {
  struct Case {
    uint8_t kind;
    size_t boxes;
  } cases[] = {{7, 1}, {6, 1}, {3, 0}};
  for (const Case& c : cases) {
    Clear();
    gm_Character* t = Person(2, 600, c.kind);
    am_PlanNeed need = Methods::Block(7, {t->id, 1});
    // w[1] is the sum paid and w[3] the value from which the favour is worked out.
    am_PlanTarget target = Methods::Block(18, {0, 5000, 0, 99});
    ASSERT_TRUE(am_ExecuteBestechung(p, &need, &target));
    Pump();
    ASSERT_EQ(Of(kTransfer).size(), 1u);
    const std::vector<ait::Seen> gunst = Of(kGunst);
    ASSERT_EQ(gunst.size(), 1u);
    EXPECT_EQ(cm_Get32(&gunst[0].cmd, 24), 255); // (99 + 1) x 2.55
    const std::vector<ait::Seen> bits = Of(kBits);
    ASSERT_EQ(bits.size(), 1u);
    // The same bit that makes the next bribe rare in the test before.
    EXPECT_EQ(cm_Get32(&bits[0].cmd, 28), 0x400);
    size_t boxes = 0;
    // Adding the truth value counts just the text boxes addressed to the bribed person, whatever
    // else was requested.
    for (const HE_request& r : Requests()) boxes += r.type == 17 && int32_t(r.person_id) == int32_t(t->id);
    EXPECT_EQ(boxes, c.boxes) << int(int32_t(c.kind));
  }
  // A vanished person gets nothing.
  Clear();
  // The person may be gone between prepare and execute. The id is looked up again then, and the
  // money must stay where it is.
  am_PlanNeed need = Methods::Block(7, {999999, 1});
  am_PlanTarget target = Methods::Block(18, {0, 5000, 0, 0});
  EXPECT_FALSE(am_ExecuteBestechung(p, &need, &target));
  Pump();
  EXPECT_TRUE(Requests().empty());
  EXPECT_TRUE(Of(kTransfer).empty());
}

// ---- sabotage and beating under their laws ----

struct LawCase {
  int law;         // the law of the method
  int32_t value;   // in force or not
  bool rival;      // a rival this turn
  int lo, hi;      // refusals out of 240
};

class LawRefusals : public Others, public ::testing::WithParamInterface<LawCase> {};

// Law 20 stands for beating and law 23 for sabotage. A refusal by chance needs the law in force
// and no rival this turn. Of 240 tries about 80 and 60 are expected, with 20 to spare on either
// side; the other rows allow none.
TEST_P(LawRefusals, BeatingAndSabotageRefuseWithTheLawAndNoRival) {
  const LawCase& c = GetParam();
  Law(c.law, c.value);
  // The rows with 0 refusals need all other conditions met, hence the high talent, the victim with
  // action points and the building with an operator.
  p->talente[2] = 252;
  gm_Character* v = Disliking(2, 600);
  v->aktion[GM_AKTION_PUNKTE] = 3;
  gm_Character* op = Disliking(3, 700);
  gm_GebaeudeInst* b = Building(2, op);
  b->betreiber = op->slot;
  // This person exists in every row, so rows differ in whether he is named the rival and not in
  // who is there to be picked.
  gm_Character* rival = Disliking(4, 800);
  ai_CurrentRival = c.rival ? rival : nullptr;
  int refused = 0;
  for (int i = 0; i < 240; ++i) {
    // Beating gets its victim named, while sabotage starts from an empty need and finds the
    // building itself.
    am_PlanNeed need = c.law == 20 ? Methods::Block(7, {v->id, 1}) : am_PlanNeed{};
    am_PlanTarget target{};
    const uint8_t answer = c.law == 20 ? am_PrepareVerpruegeln(0, p, 0, &need, &target)
                                       : am_PrepareSabotieren(0, p, 0, &need, &target);
    refused += answer == 0;
  }
  EXPECT_GE(refused, c.lo);
  EXPECT_LE(refused, c.hi);
}

INSTANTIATE_TEST_SUITE_P(Table, LawRefusals,
                         ::testing::Values(LawCase{20, 1, false, 60, 100}, // one in three
                                           LawCase{20, 1, true, 0, 0}, LawCase{20, 0, false, 0, 0},
                                           LawCase{23, 1, false, 40, 80}, // one in four
                                           LawCase{23, 1, true, 0, 0}, LawCase{23, 0, false, 0, 0}));

// Follows the weight from prepare to execute. The factor is 2 x value + 1, so 1 without the law
// and 3 under it; a short effect of 0.5 becomes a pending 1.5.
TEST_F(Others, SabotageAndBeatingWeighTheirEffectsByTheLaw) {
  for (uint8_t method : {uint8_t(23), uint8_t(24)}) {
    for (int32_t value : {0, 1}) {
      Law(method == 23 ? 23 : 20, value);
      NpcMethod& m = am_Methods[method];
      m.id = method;
      // The effects are written into the table by hand so that the products are known, and steps
      // of 0.5 stay exact as floats.
      for (int k = 0; k < AM_EFFECTS; ++k) m.shortEffects[k] = {uint8_t(k), 0.5f * float(k + 1)};
      p->talente[2] = p->talente[3] = 252;
      gm_Character* v = Disliking(2, 600);
      v->aktion[GM_AKTION_PUNKTE] = 3;
      gm_GebaeudeInst* b = Building(2, v);
      b->betreiber = v->slot;
      // With a rival set the law cannot cause a refusal by chance, so the answer is certain.
      ai_CurrentRival = v;
      am_PlanNeed need{};
      am_PlanTarget target{};
      const uint8_t answer = method == 23 ? am_PrepareSabotieren(0, p, 0, &need, &target)
                                          : am_PrepareVerpruegeln(0, p, 0, &need, &target);
      ASSERT_EQ(answer, method) << value;
      // The weight travels as the bits of a float in the integer word w[4]; execute takes it from
      // there.
      EXPECT_EQ(am_WordFloat(int32_t(need.w[4])), float(2 * value + 1));
      Clear();
      ASSERT_TRUE(method == 23 ? am_ExecuteSabotieren(p, &need, &target) : am_ExecuteVerpruegeln(p, &need, &target));
      for (int k = 0; k < AM_EFFECTS; ++k)
        EXPECT_FLOAT_EQ(m.pendingEffects[k].change, 0.5f * float(k + 1) * float(2 * value + 1));
      Pump();
      const std::vector<HE_request> r = Requests();
      ASSERT_EQ(r.size(), 1u);
      EXPECT_EQ(int32_t(r[0].type), method == 23 ? 25 : 26);
      // The fee is fixed at prepare time in w[3], and the request must carry that very sum at the
      // place its handler reads.
      EXPECT_EQ(Methods::Word(r[0], method == 23 ? he_sabot::FEE : he_pruegel::FEE), int32_t(need.w[3]));
      // Without this the next round would find the old building beside the new one.
      gm_ClearGebaeude();
    }
  }
}

// ---- the dark corner's hours ----

TEST_F(Others, DarkCornerWaitsForTheEvening) {
  am_Methods[50].id = 50;
  am_Methods[50].shortEffects[0] = {3, 1.0f};
  // 19 and 20 lie on either side of the limit at which the evening begins.
  struct Case {
    uint16_t hour;
    bool evening;
  } cases[] = {{12, false}, {19, false}, {20, true}, {23, true}};
  for (const Case& c : cases) {
    gm_CurrentDate.hour = c.hour;
    float s = 0, l = 0, ds = 0, dl = 0;
    am_PlanNeed need{};
    am_PlanTarget target{};
    const bool usable = am_EvalDunkleEcke(&s, &l, 50, p, 0, &need, &target);
    if (c.evening) {
      // In the evening the method must add nothing of its own: usability and short score equal
      // those of the default evaluation for the same input.
      EXPECT_EQ(usable, amt_EvalDefault(&ds, &dl, 50, p, 0, &need, &target)) << c.hour;
      EXPECT_EQ(s, ds);
    } else {
      EXPECT_FALSE(usable) << c.hour;
      // A score this low keeps the method behind any ordinary one, even where scores are compared
      // without a look at the result.
      EXPECT_LT(s, -1.0e29f);
    }
  }
  // Buying waits for 21:00 and the actor's hour of three.
  gm_Character* q = Person(3, 501, 3); // 501 % 3 == 0
  // At 20 the evaluation above already admits the corner, yet the buying step still refuses.
  for (uint16_t hour : {uint16_t(18), uint16_t(20)}) {
    gm_CurrentDate.hour = hour;
    am_PlanNeed need{};
    am_PlanTarget target{};
    EXPECT_EQ(am_PrepareDunkleEcke(0, q, 0, &need, &target), 0) << hour;
  }
}

// ---- office powers and privileges ----

TEST_F(Others, NoOfficePowerWithoutOfficeOrVictim) {
  am_PlanNeed need{};
  am_PlanTarget target{};
  EXPECT_EQ(aip_ChoosePrivilege(0, p, 0, &need, &target), 0);
  EXPECT_EQ(int32_t(need.kind), 0);
  // Naming the power in w[0] does not replace the office that grants it.
  am_PlanNeed named = Methods::Block(AIP_NEED_PRIVILEG, {28, 0});
  EXPECT_EQ(aip_ChoosePrivilege(0, p, 0, &named, &target), 0);
  // An office holder chooses one of his own powers.
  p->amt = 18;
  Disliking(2, 600);
  ai_CurrentRival = gm_FindCharacter(600);
  int chosen = 0;
  // The choice depends on chance and may come to nothing, so a run without a result is skipped and
  // one success in fifty is enough.
  for (int i = 0; i < 50; ++i) {
    am_PlanNeed n{};
    am_PlanTarget t{};
    if (!aip_ChoosePrivilege(0, p, 0, &n, &t)) continue;
    ++chosen;
    EXPECT_EQ(int32_t(n.kind), AIP_NEED_PRIVILEG);
    EXPECT_EQ(int32_t(n.w[1]), AIP_EIGEN);
    // These are numbers of powers; the 18 among them is not the 18 in p->amt, which is the office.
    EXPECT_TRUE(int32_t(n.w[0]) == 18 || int32_t(n.w[0]) == 28 || int32_t(n.w[0]) == 44) << int32_t(n.w[0]);
  }
  EXPECT_GT(chosen, 0);
}

TEST_F(Others, FavourPowerSpendsOneToFivePoints) {
  p->amt = 18; // holds 28
  gm_Character* t = Disliking(2, 600);
  ai_CurrentRival = t;
  // The rows fit one favour point for every three action points, at most five: 2 points give none,
  // 3 give one, 6 up to two, and 40 are cut to five.
  struct Case {
    int32_t points;
    int32_t lo, hi;
    int answer;
  } cases[] = {{2, 0, 0, 0}, {3, 1, 1, 1}, {6, 1, 2, 1}, {40, 1, 5, 1}};
  for (const Case& c : cases) {
    // Set once for twenty runs: choosing must not spend the points, or the actor with 3 would be
    // refused from the second run on.
    p->aktion[GM_AKTION_PUNKTE] = c.points;
    for (int i = 0; i < 20; ++i) {
      am_PlanNeed need = Methods::Block(AIP_NEED_PRIVILEG, {28, 0});
      am_PlanTarget target{};
      ASSERT_EQ(aip_ChoosePrivilege(0, p, 0, &need, &target), c.answer) << c.points;
      if (!c.answer) continue;
      EXPECT_EQ(int32_t(target.kind), 7);
      EXPECT_EQ(int32_t(target.w[0]), int32_t(t->id));
      EXPECT_GE(int32_t(target.w[1]), c.lo);
      EXPECT_LE(int32_t(target.w[1]), c.hi);
    }
  }
}

// The dismissal motion within a council: the actor and five others seated in one group.
TEST_F(Others, DismissalMotionStopsAtThreeMotionsOrWhenAccused) {
  // A group with six seats.
  int group = 0;
  std::vector<int> seats;
  // Takes the first group with six seats. If none has that many, the seats of group 6 remain and
  // the check below decides.
  for (int g = 1; g <= 6 && seats.size() < 6; ++g) {
    seats.clear();
    for (int s = 0; s < AMT_TOWN_SLOTS; ++s) {
      amt_Slot x{};
      if (amt_GetSlot(s, &x) && amt_GetGruppe(x.typ) == g) seats.push_back(s);
    }
    group = g;
  }
  // Five seats are the least that work: the actor, three accused and one more. So the refusal at
  // three motions comes from their number and not from a lack of victims.
  ASSERT_GE(seats.size(), 5u) << group;
  struct Case {
    int motions;      // against others in the group
    bool accused;     // a motion against the actor
    int answer;
  } cases[] = {{0, false, 1}, {2, false, 1}, {3, false, 0}, {0, true, 0}};
  for (const Case& c : cases) {
    // Offices and persons start afresh, or the motions of one case would count in the next.
    amt_InitAemter();
    gm_ClearCharacters();
    p = Person(1, 500, 3);
    // holders and seats run in step: the person at index i gets the seat at index i, and the actor
    // has index 0.
    std::vector<gm_Character*> holders = {p};
    for (size_t i = 1; i < seats.size(); ++i) holders.push_back(Disliking(uint16_t(10 + i), int32_t(600 + i)));
    for (size_t i = 0; i < seats.size(); ++i) amt_RequestSetInhaber(seats[i], holders[i], 255);
    // The seats must be filled before the motions are requested, as each motion names a seat
    // together with its holder.
    Pump();
    ASSERT_NE(int32_t(p->amt), 0);
    // He gets no seat, so he is neither one of the possible victims nor counted among the holders.
    gm_Character* accuser = Person(30, 900, 3);
    for (int m = 0; m < c.motions; ++m)
      amt_RequestAmtChange(seats[size_t(m + 1)], holders[size_t(m + 1)], accuser, AMT_ANKLAGE, 1);
    // Seat 0 is the actor's own; one motion against him is enough to stop his.
    if (c.accused) amt_RequestAmtChange(seats[0], p, accuser, AMT_ANKLAGE, 1);
    Pump();
    am_PlanNeed need = Methods::Block(AIP_NEED_PRIVILEG, {18, 0});
    am_PlanTarget target{};
    EXPECT_EQ(aip_ChoosePrivilege(0, p, 0, &need, &target), c.answer) << c.motions << c.accused;
    if (c.answer) {
      EXPECT_EQ(int32_t(target.kind), 7);
      // The actor sits in the same group and must not pick himself.
      EXPECT_NE(int32_t(target.w[0]), int32_t(p->id));
    }
  }
}

// ---- the threat ----

TEST_F(Others, ThreatCostsTwoPointsEvenWhenItFails) {
  // The talents lie far apart in both directions, to bring about one threat that works and one
  // that fails.
  struct Case {
    uint8_t actor_talent, target_talent;
    size_t threats;
  } cases[] = {{252, 0, 1}, {0, 252, 0}};
  for (const Case& c : cases) {
    Clear();
    gm_Character* t = Person(2, 600, 3);
    p->talente[4] = c.actor_talent;
    t->talente[4] = c.target_talent;
    am_PlanTarget target = Methods::Block(7, {t->id, t->slot});
    // The need is null because the threat takes its victim from the target alone. The answer is 1
    // in both cases: a failed threat counts as carried out.
    ASSERT_EQ(aip_ExecDrohen(p, nullptr, &target), 1);
    Pump();
    const std::vector<ait::Seen> ap = Of(kAP);
    ASSERT_EQ(ap.size(), 1u);
    EXPECT_EQ(cm_Get32(&ap[0].cmd, 20), -2);
    size_t threats = 0;
    // Counts requests of type 46 whose threatener word names the actor, so the failed attempt must
    // leave none.
    for (const HE_request& r : Requests())
      threats += r.type == 46 && Methods::Word(r, he_druck::THREATENER46) == p->id;
    EXPECT_EQ(threats, c.threats);
  }
}

// ---- the regulars' table ----

TEST_F(Others, TableCodesAreWordsWithTheFirstLetterHighest) {
  // Each letter is one byte, the first on top: j 6a, o 6f, i 69, n 6e. Read as bytes on a
  // little-endian machine the order would be reversed.
  EXPECT_EQ(cm_FourCC("join"), 0x6a6f696eu);
  EXPECT_EQ(cm_FourCC("leav"), 0x6c656176u);
  EXPECT_EQ(cm_FourCC("noop"), 0x6e6f6f70u);
}

TEST_F(Others, RegularsTableReadsMemberWordsAsFreePlacesWhenNobody) {
  gm_Character* host = Person(2, 600, 3);
  // Exists so that the id 601 in the member words names a living person and takes up a place.
  gm_Character* friend_ = Person(3, 601, 3);
  gm_GebaeudeInst* tavern = Building(kTavern, host);
  tavern->betreiber = host->slot;
  gm_ObjektInst* table = gm_CreateObjekt(tavern->id, GM_STAMMTISCH, 1);
  ASSERT_NE(table, nullptr);
  // In the first row 601 holds two places, while 999999 and -7 name nobody and leave two free, so
  // the actor joins. In the second he is a member already and leaves or does nothing; in the third
  // no place is left.
  struct Case {
    int32_t members[4];
    const char* allowed; // j join, l leave, n noop, 0 refused
  } cases[] = {
      {{999999, -7, 601, 601}, "j"},       // strangers' words are free places
      {{999999, -7, 500, -1}, "l0"},       // the actor alone: leaves one time in four
      {{601, 601, 601, 601}, "0"},         // full
  };
  for (const Case& c : cases) {
    // The four member ids lie one after another in the object's raw data, four bytes each.
    for (int i = 0; i < 4; ++i) gm_SetInt32(table->class_data, GM_STAMMTISCH_ID + 4 * i, c.members[i]);
    // Leaving is a matter of chance, so each row is tried repeatedly.
    for (int run = 0; run < 24; ++run) {
      am_PlanNeed need{};
      am_PlanTarget target{};
      const uint8_t answer = am_PrepareStammtisch(0, p, 0, &need, &target);
      char got = '0';
      // 53 is the method's own number and means a plan was made; w[1] then tells which of the
      // three steps it is.
      if (answer == 53) got = need.w[1] == int32_t(cm_FourCC("join")) ? 'j' : need.w[1] == int32_t(cm_FourCC("leav")) ? 'l' : 'n';
      // The check rejects an outcome that is not listed. It does not ask that each listed one
      // turns up within the 24 runs.
      EXPECT_NE(std::strchr(c.allowed, got), nullptr) << c.members[0] << " " << got;
      if (got == 'j') {
        EXPECT_EQ(int32_t(need.w[0]), int32_t(tavern->id));
        // The plan names the tavern in the need and its operator in the target.
        EXPECT_EQ(int32_t(target.w[0]), int32_t(host->id));
      }
    }
  }
  // Joining: the request with the code first, and the mark.
  for (int i = 0; i < 4; ++i) gm_SetInt32(table->class_data, GM_STAMMTISCH_ID + 4 * i, -1);
  am_PlanNeed need{};
  am_PlanTarget target{};
  // With four empty places and the actor not yet a member, the plan is to join, which the code
  // word below confirms.
  ASSERT_EQ(am_PrepareStammtisch(0, p, 0, &need, &target), 53);
  Clear();
  ASSERT_TRUE(am_ExecuteStammtisch(p, &need, &target));
  Pump();
  const std::vector<ait::Seen> t = Of(kTisch);
  ASSERT_EQ(t.size(), 1u);
  // The code stands at offset 16, followed by the person and the tavern; a receiver reads the
  // words in that order.
  EXPECT_EQ(uint32_t(cm_Get32(&t[0].cmd, 16)), 0x6a6f696eu);
  EXPECT_EQ(cm_Get32(&t[0].cmd, 20), int32_t(p->id));
  EXPECT_EQ(cm_Get32(&t[0].cmd, 24), int32_t(tavern->id));
  ASSERT_EQ(Of(kBits).size(), 1u);
  // Joining also marks the actor with this bit, sent as a command of its own beside the one for
  // the table.
  EXPECT_EQ(uint32_t(cm_Get32(&Of(kBits)[0].cmd, 28)), 0x2000000u);
  (void)friend_;
}

} // namespace
