// The buying methods: goods only as a sub-step, the repair's gate and its group, homes that
// are not upgraded, workshops that stop at four and at one new building a round, the credit
// rules.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "actions/handlers/he_gebwerk.h"
#include "actions/he.h"
#include "ai/am_kauf.h"
#include "ai/am_methods.h"
#include "ai/amt_helpers.h"
#include "engine3d/d3.h"
#include "gamestate/commands/cm_command.h"
#include "gamestate/eval_preis.h"
#include "gamestate/gm_beruf.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_date.h"
#include "gamestate/gm_dynastie.h"
#include "gamestate/gm_objekt.h"
#include "locations/lc_bauplatz.h"
#include "tests/ai/am_fixture.h"

namespace {

using amt_test::Methods;

constexpr uint8_t kGroupOk = 1, kTransfer = 15, kFields = 22; // 1: a group mark as it runs
constexpr int kWare = 30;                       // a good of the market
constexpr int kHome4 = 4, kHome5 = 5, kHome6 = 6, kHome7 = 7; // the four home prototypes
constexpr int kWorkshop = 8;                    // a workshop prototype of a profession group's class

class Kauf : public Methods {
 protected:
  void SetUp() override {
    Methods::SetUp();
    p = Person(1, 500, 5);
    p->titel = 6; // holds or has passed every home privilege
    gm_ObjektProt* ware = gm_ObjProt(kWare);
    ware->klasse = 1;
    ware->preis = 10;
    const uint8_t levels[4] = {2, 3, 3, 5};
    for (int i = 0; i < 4; ++i) {
      gm_GebaeudeProt* h = gm_GebProt(kHome4 + i);
      std::memset(h, 0, sizeof *h);
      h->klasse = 2;
      h->level = levels[i];
      h->max_level = 5;
      h->basis_wert = 10;
    }
    group = 1;
    klasse = gm_BerufGruppe2GebKlasse(uint8_t(group));
    gm_GebaeudeProt* w = gm_GebProt(kWorkshop);
    std::memset(w, 0, sizeof *w);
    w->klasse = klasse;
    w->level = 1;
    w->max_level = 1;
    w->basis_wert = 10;
  }
  gm_GebaeudeInst* Operated(int prototype, gm_Character* op) {
    gm_GebaeudeInst* b = Building(prototype, op);
    b->betreiber = op ? op->slot : GM_SLOT_NONE;
    b->zustand = 100;
    return b;
  }
  gm_Character* p = nullptr;
  int group = 0;
  uint8_t klasse = 0;
};

TEST_F(Kauf, GoodsAreBoughtOnlyNestedAndAPriceEqualToTheBudgetIsAffordable) {
  const int32_t price = int32_t(eval_GetMarktPreis(kWare, 0));
  ASSERT_GT(price, 0);
  gm_Character* buyer = Person(2, 600, 3);
  Money(buyer, price);
  am_PlanNeed n = Block(2, {kWare, 1});
  am_PlanTarget t = Block(7, {buyer->id});
  EXPECT_EQ(am_PrepareObjektKaufen(0, p, 0, &n, &t), 0); // never at the top level
  EXPECT_EQ(am_PrepareObjektKaufen(0, p, 1, &n, &t), 11);
  n.w[4] = am_FloatWord(0.5f); // half the money no longer reaches it
  EXPECT_EQ(am_PrepareObjektKaufen(0, p, 1, &n, &t), 0);
  n.w[4] = 0;
  t = Block(9, {buyer->id});
  EXPECT_EQ(am_PrepareObjektKaufen(0, p, 1, &n, &t), 0); // no such target kind
  // A craft corporation pays from its budget in target w4.
  t = Block(7, {buyer->id, 0, 0, price - 1});
  EXPECT_EQ(am_PrepareObjektKaufen(57, p, 1, &n, &t), 0);
  t.w[3] = price;
  EXPECT_EQ(am_PrepareObjektKaufen(57, p, 1, &n, &t), 11);
  EXPECT_EQ(+n.w[3], 57);
}

TEST_F(Kauf, TheRepairWaitsForItsActionAndCarriesTheCostInTheAction) {
  Money(p, 100000);
  gm_GebaeudeInst* home = Operated(kHome4, p);
  home->zustand = 20;
  gm_Dynastie* dyn = gm_GetDynastie(p);
  const int32_t before = dyn ? dyn->runde.tag[GM_RUNDE_RENOVIERUNG] : 0;
  am_PlanNeed n{};
  am_PlanTarget t{};
  FreedAtOnce({28});
  EXPECT_EQ(am_PrepareRepairBuilding(0, p, 0, &n, &t), 0);
  Built({28});
  ASSERT_EQ(am_PrepareRepairBuilding(0, p, 0, &n, &t), 15);
  EXPECT_EQ(+n.w[0], +home->id);
  EXPECT_EQ(+n.w[3], 50); // a building below half its condition gets fifty points
  const int32_t cost = int32_t(am_WordFloat(n.w[4]));
  EXPECT_EQ(cost, amt_CalcReparaturKosten(home, 50));
  EXPECT_EQ(+t.w[0], +p->id);
  Record(kGroupOk, false);
  Record(kTransfer, false);
  Record(kFields, false);
  Record(amt_test::kAllocHe, false);
  ASSERT_TRUE(am_ExecuteRepairBuilding(p, &n, &t));
  Pump();
  EXPECT_EQ(Of(kGroupOk).size(), 2u); // action and payment run as one group: its begin and end
  ASSERT_EQ(Requests().size(), 1u);
  const HE_request r = Requests()[0];
  EXPECT_EQ(r.type, 28);
  EXPECT_EQ(r.flags, 1);
  EXPECT_EQ(Word(r, 0), +home->id);
  EXPECT_EQ(Word(r, 4), 50);
  EXPECT_EQ(Word(r, 8), cost);
  ASSERT_EQ(Of(kTransfer).size(), 1u);
  EXPECT_EQ(cm_Get32(&Of(kTransfer)[0].cmd, 16), -1);
  EXPECT_EQ(cm_Get32(&Of(kTransfer)[0].cmd, 20), +p->id);
  EXPECT_EQ(cm_Get32(&Of(kTransfer)[0].cmd, 29), cost);
  EXPECT_TRUE(Of(kFields).empty()); // no dynasty field is written
  if (dyn) EXPECT_EQ(dyn->runde.tag[GM_RUNDE_RENOVIERUNG], before);
  // A building in good repair or being renovated is left alone.
  home->zustand = 90;
  EXPECT_EQ(am_PrepareRepairBuilding(0, p, 0, &(n = {}), &(t = {})), 0);
}

TEST_F(Kauf, TheRenovationsStartAddsItsCostWhereTheDynastyIsThePlayers) {
  he_Types[28] = {he_AllocGebRenovieren, he_RunGebRenovieren};
  gm_Character* head = Person(2, 600, 6);
  p->dynastie = 0x8000 | 3;
  head->dynastie = 0x8000 | 3;
  gm_Character* other = Person(3, 700, 7);
  other->dynastie = 0x8000 | 4;
  gm_Dynastie* dyn = gm_GetDynastie(p);
  ASSERT_NE(dyn, nullptr);
  gm_GebaeudeInst* home = Operated(kHome4, p);
  gm_Character* kept = gm_CurrentPlayer;
  struct Case {
    gm_Character* player; // this machine's
    int32_t cost;
    int32_t added;
  } cases[] = {{head, 250, 250}, {other, 250, 0}, {nullptr, 250, 0}, {head, -9, 0}};
  for (const Case& c : cases) {
    gm_CurrentPlayer = c.player;
    dyn->runde.tag[GM_RUNDE_RENOVIERUNG] = 100;
    HE_request r = he_NewRequest(28, p->id, 1);
    const int32_t words[3] = {home->id, 30, c.cost};
    std::memcpy(r.data, words, sizeof words);
    HE* a = he_Create(&r);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(dyn->runde.tag[GM_RUNDE_RENOVIERUNG], 100 + c.added) << c.cost;
    he_Free(a);
  }
  gm_CurrentPlayer = kept;
}

TEST_F(Kauf, TheLastHomeIsNeverUpgradedNorALevelFiveOne) {
  Built({13, 30});
  Money(p, 100000);
  Operated(kWorkshop, p);
  struct Case {
    int home;
    uint8_t level;
    uint8_t answer;
  } cases[] = {{kHome6, 3, 17}, {kHome7, 3, 0}, {kHome5, 5, 0}};
  for (const Case& c : cases) {
    const uint8_t kept_level = gm_GebProt(c.home)->level;
    gm_GebProt(c.home)->level = c.level;
    gm_GebaeudeInst* home = Operated(c.home, p);
    gm_SetWohnsitz(p, home);
    am_PlanNeed n{};
    am_PlanTarget t{};
    ASSERT_EQ(am_PrepareWohnsitzBauen(0, p, 0, &n, &t), c.answer) << c.home;
    if (c.answer) {
      EXPECT_EQ(n.kind, 5);
      EXPECT_EQ(+n.w[0], c.home + 1);
      EXPECT_EQ(t.kind, 4);
      EXPECT_EQ(+t.w[0], +home->id);
    }
    gm_GebProt(c.home)->level = kept_level;
  }
}

TEST_F(Kauf, AFourthWorkshopIsNeverFollowedByAFifthNorTwoNewOnesInARound) {
  Built({13, 27});
  Money(p, 100000);
  p->beruf = gm_GetBerufId(uint8_t(group), 2);
  gm_SetWohnsitz(p, Operated(kHome7, p));
  gm_CurrentDate.round = p->id & 7;
  // One offered workshop of the person's trade, and its sale action.
  gm_GebaeudeInst* offered = Operated(kWorkshop, nullptr);
  offered->status = 0x02;
  HE_request r = he_NewRequest(27, -1, 1);
  const int32_t words[2] = {offered->id, 100};
  std::memcpy(r.data, words, sizeof words);
  HE* sale = he_Create(&r);
  ASSERT_NE(sale, nullptr);
  struct Case {
    int workshops;
    uint32_t flags;
    uint8_t answer;
  } cases[] = {{1, 0, 19}, {1, 0x1000000, 0}, {3, 0, 19}, {4, 0, 0}};
  std::vector<gm_GebaeudeInst*> own;
  for (const Case& c : cases) {
    while (int(own.size()) < c.workshops) own.push_back(Operated(kWorkshop, p));
    p->flags = c.flags;
    am_PlanNeed n{};
    am_PlanTarget t{};
    ASSERT_EQ(am_PrepareBetriebBauen(0, p, 0, &n, &t), c.answer) << c.workshops;
    if (c.answer) {
      EXPECT_EQ(n.kind, 4);
      EXPECT_EQ(+n.w[0], +offered->id);
      EXPECT_EQ(t.kind, 8);
      EXPECT_EQ(+t.w[0], +sale->serial);
    }
  }
  he_Free(sale);
}

TEST_F(Kauf, AWorkshopWithAFreeSiteButNoMoneyIsNotBoughtInstead) {
  Built({13, 27, 35});
  p->beruf = gm_GetBerufId(uint8_t(group), 2);
  gm_SetWohnsitz(p, Operated(kHome7, p));
  // The trade's new workshop costs far more than the person has; another is offered cheaply.
  const int prototype = gm_GetBerufGruppeWert(p->beruf);
  gm_GebProt(prototype)->basis_wert = 1000;
  Money(p, 1000);
  gm_GebaeudeInst* offered = Operated(kWorkshop, nullptr);
  offered->status = 0x02;
  HE_request r = he_NewRequest(27, -1, 1);
  const int32_t words[2] = {offered->id, 100};
  std::memcpy(r.data, words, sizeof words);
  HE* sale = he_Create(&r);
  ASSERT_NE(sale, nullptr);
  am_PlanNeed n{};
  am_PlanTarget t{};
  ASSERT_EQ(am_PrepareBetriebBauen(0, p, 0, &n, &t), 19); // no site: the offered one
  EXPECT_EQ(n.kind, 4);
  EXPECT_EQ(+n.w[0], +offered->id);
  // With a free site the new workshop is the choice; short of its cost, nothing is bought.
  char site[LC_BAUPLATZ_NAME] = {};
  ASSERT_EQ(lc_GetBauplatzName(prototype, site), 1);
  d3_Object* o = SpawnObject(D3_TYPE_DUMMY, (std::string(site) + "_1").c_str());
  d3_LinkRoot(o);
  d3_SetObjectPos3f(o, 5000.0f, 0.0f, 5000.0f);
  EXPECT_EQ(am_PrepareBetriebBauen(0, p, 0, &(n = {}), &(t = {})), 0);
  gm_GebProt(prototype)->basis_wert = 0; // within the budget: built on the site
  ASSERT_EQ(am_PrepareBetriebBauen(0, p, 0, &(n = {}), &(t = {})), 19);
  EXPECT_EQ(n.kind, 5);
  EXPECT_EQ(+n.w[0], prototype);
  EXPECT_EQ(t.kind, 12);
  EXPECT_EQ(+t.w[0], int32_t(o->serial));
  he_Free(sale);
}

TEST_F(Kauf, TheCreditRules) {
  // Buying: 0.25 less half the overprice share of the value; never for a building worth nothing.
  struct Buy {
    int32_t price, value, money;
    bool credit;
  } buys[] = {
      {1000, 1000, 800, true},   // no overprice: a fifth missing is below a quarter
      {1000, 1000, 700, false},  // three tenths missing
      {1500, 1000, 1499, false}, // overprice half the value: nothing may be missing
      {2000, 1000, 1999, false}, // overprice the whole value
      {1000, 0, 999, false},     // a building worth nothing
      {1000, -5, 999, false},
  };
  for (const Buy& b : buys) EXPECT_EQ(am_KreditRegelKauf(b.price, b.value, b.money), b.credit) << b.price << " " << b.value;
  // Offers: amount above the missing amount, rated by the law, the term and the rate.
  struct Offer {
    int32_t amount, second, third, missing, law;
    double rating;
  } offers[] = {
      {1000, 7, 2, 500, 4, 1000.0 * (2.0 / 2.0) * (7 * 0.142857)},
      {500, 7, 2, 500, 4, -1.0}, // does not cover the gap
      {1000, 7, 0, 500, 4, -1.0}, // a third word of 0 is never divided by
      {1000, 7, -3, 500, 4, -1.0},
  };
  for (const Offer& o : offers)
    EXPECT_DOUBLE_EQ(am_RateKreditAngebot(o.amount, o.second, o.third, o.missing, o.law), o.rating) << o.third;
}

TEST_F(Kauf, TheCreditPaysOutAsOneGroupAndFillsOnlyANamedBudget) {
  gm_Character* lender_op = Person(2, 600, 3);
  gm_GebaeudeInst* lender = Operated(kWorkshop, lender_op);
  ASSERT_NE(gm_CreateObjekt(lender->id, amt_test::kGeld, 100000), nullptr);
  gm_GebaeudeInst* named = Operated(kWorkshop, p);
  struct Case {
    int32_t budget_of; // need w2
    size_t fields;
  } cases[] = {{-1, 0}, {named->id, 1}, {999999, 0}};
  for (const Case& c : cases) {
    ait::g_seen.clear();
    Record(kGroupOk, false);
    Record(kTransfer, false);
    Record(kFields, true);
    Record(amt_test::kAllocHe, false);
    const int32_t before = named->budget_wert;
    am_PlanNeed n = Block(4, {lender->id, c.budget_of});
    am_PlanTarget t = Block(20, {5000, 7, 0, 3});
    EXPECT_FALSE(am_ExecuteKreditNehmen(p, &n, &t)); // a credit reports no desire changes
    Pump();
    EXPECT_EQ(Of(kGroupOk).size(), 2u);
    ASSERT_EQ(Of(kTransfer).size(), 1u);
    EXPECT_EQ(cm_Get32(&Of(kTransfer)[0].cmd, 16), +p->id);
    EXPECT_EQ(cm_Get32(&Of(kTransfer)[0].cmd, 20), +lender->id);
    EXPECT_EQ(cm_Get32(&Of(kTransfer)[0].cmd, 29), 5000);
    ASSERT_EQ(Requests().size(), 1u);
    const HE_request r = Requests()[0];
    EXPECT_EQ(r.type, 35);
    EXPECT_EQ(r.flags, 18);
    EXPECT_EQ(r.owner, +lender->id);
    const int32_t words[6] = {lender->id, p->id, 5000, 7, 0, 3};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(Word(r, 4 * i), words[i]) << i;
    EXPECT_EQ(Of(kFields).size(), c.fields) << c.budget_of;
    EXPECT_EQ(named->budget_wert - before, c.budget_of == named->id ? 5000 : 0);
  }
  // Without the lender's operator nothing is requested.
  lender->betreiber = GM_SLOT_NONE;
  ait::g_seen.clear();
  am_PlanNeed n = Block(4, {lender->id, -1});
  am_PlanTarget t = Block(20, {5000, 7, 0, 3});
  EXPECT_FALSE(am_ExecuteKreditNehmen(p, &n, &t));
  Pump();
  EXPECT_TRUE(ait::g_seen.empty());
}

TEST_F(Kauf, ACreditIsNeverATopLevelGoal) {
  Built({35});
  am_PlanNeed n = Block(18, {0, 1000});
  am_PlanTarget t{};
  EXPECT_EQ(am_PrepareKreditNehmen(0, p, 0, &n, &t), 0);
  EXPECT_EQ(am_PrepareKreditNehmen(57, p, 0, &n, &t), 0);
  // Freed at once, the credit action gives no credit to anyone.
  FreedAtOnce({35});
  EXPECT_EQ(am_PrepareKreditNehmen(16, p, 0, &n, &t), 0);
}

} // namespace
