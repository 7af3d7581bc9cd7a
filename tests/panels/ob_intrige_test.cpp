// The residence rooms' intrigue dialogs and the item effects: costs, the bribe's bounds and
// favour, the refusals in their order, the talent gain, the cure, the worker halving, the
// person draws, and that all their draws leave the shared generator alone.
#include "panels/ob_intrige.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "actions/he.h"
#include "actions/he_types.h"
#include "actions/handlers/he_justiz.h"
#include "actions/handlers/he_wache.h"
#include "gamestate/eval_geld.h"
#include "gamestate/eval_gunst.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_gebaeude.h"
#include "gamestate/gm_hooks.h"
#include "panels/ob_items.h"
#include "panels/ob_itemuse.h"
#include "platform/rnd.h"
#include "platform/txt.h"
#include "town/gs.h"
#include "units/d2.v1/d2_form.h"
#include "units/d2.v1/d2_obj.h"
#include "units/d2.v1/d2_win.h"
#include "tests/panels/trade_fixture.h"

namespace {

// ---- pure rules ----

struct CostCase {
  // In the tests below wp is the wealth of the person who acts and wt that of the target; value
  // stands for the building in the sabotage cost.
  int32_t value, wp, wt;
  bool halve;
  int32_t sabotage, spying, beating;
};
// The rows fit 5 percent of the value plus 2 percent of wp for sabotage, and 0.85 percent of wp
// for a beating. In the first row that is 5000 + 4000 = 9000 and 1700. Fractions are cut off, so
// small sums can cost nothing.
const CostCase kCosts[] = {
    {100000, 200000, 50000, false, 9000, 1250, 1700},
    {100000, 200000, 50000, true, 4500, 1250, 850},
    {1, 101, 0, true, 1, 0, 0},     // 2.07 -> 2, halved 1; 0.8585 -> 0
    {30001, 0, 0, true, 750, 0, 0}, // 1500.05 -> 1500 -> 750
};

TEST(IntrigeRules, CostTable) {
  for (const CostCase& c : kCosts) {
    EXPECT_EQ(ob_KostenSabotage(c.value, c.wp, c.halve), c.sabotage) << c.value << " " << c.wp;
    // Spying takes no halving flag, which is why its cost is the same in the first two rows.
    EXPECT_EQ(ob_KostenSpionage(c.wt, c.wp), c.spying) << c.wp;
    EXPECT_EQ(ob_KostenPruegel(c.wp, c.halve), c.beating) << c.wp;
  }
}

struct BribeCase {
  const char* name;
  int32_t wp, wt, money;
  int32_t minimum, maximum, amount, gain;
};
// The minimum fits the size of wp + wt divided by 1275, whatever its sign: 1275000 gives 1000 and
// so does -1275000. The maximum is 321 times the minimum, cut to the money at hand but never below
// the minimum, so 50 in the purse still gives 10000.
const BribeCase kBribes[] = {
    {"the sum of 1 275 000", 1000000, 275000, 5000000, 1000, 321000, 1000, 1},
    {"a zero sum", 500, -500, 100000, 0, 0, 1000, 0},
    {"a negative sum", -2000000, 725000, 100000, 1000, 100000, 1000, 1},
    {"money below the minimum", 12750000, 0, 50, 10000, 10000, 10000, 1},
};

TEST(IntrigeRules, BribeBoundsAndFavour) {
  for (const BribeCase& c : kBribes) {
    const int32_t m = ob_BestechMinimum(c.wp, c.wt);
    EXPECT_EQ(m, c.minimum) << c.name;
    // The maximum is worked out from the minimum just returned, as one result feeds the other.
    EXPECT_EQ(ob_BestechMaximum(m, c.money), c.maximum) << c.name;
    // An amount equal to the minimum buys one point of favour. With a zero sum there is no scale
    // to measure the gift by, and the gain has to be 0.
    EXPECT_EQ(ob_BestechGunst(c.amount, c.wp, c.wt), c.gain) << c.name;
  }
}

TEST(IntrigeRules, StripsNameLawAndTalent) {
  EXPECT_EQ(ob_IntrigeStrip(OB_SABOTAGE).gesetz, 23);
  EXPECT_EQ(ob_IntrigeStrip(OB_PRUEGEL).talent, 3);
  EXPECT_EQ(ob_IntrigeStrip(OB_BESTECHUNG).gesetz, 15);
  EXPECT_EQ(ob_IntrigeStrip(OB_DROHBRIEF).gesetz, 18);
  EXPECT_EQ(ob_IntrigeStrip(OB_PAMPHLET).gesetz, 3);
  // Spying breaks no law, which the table marks with -1.
  EXPECT_EQ(ob_IntrigeStrip(OB_SPIONAGE).gesetz, -1);
}

TEST(ItemRules, TalentGainIsCappedAt252) {
  for (float h : {0.0f, 0.5f, 1.0f}) {
    // From 240 there is room for 252 - 240 = 12, so a large draw is cut to that while a small one
    // still gives at least 1. At 252 and above, 255 included, the gain is 0 and must not turn
    // negative.
    const int32_t g = ob_TalentGain(240, h);
    EXPECT_GE(g, 1);
    EXPECT_LE(g, 12) << h;
    EXPECT_EQ(ob_TalentGain(252, h), 0);
    EXPECT_EQ(ob_TalentGain(255, h), 0);
    EXPECT_LE(ob_TalentGain(0, h), 43);
  }
  // The full draw may come out as 42 or 43, so this bound and the one in the loop leave room for
  // rounding.
  EXPECT_GE(ob_TalentGain(0, 1.0f), 42);
  EXPECT_EQ(ob_TalentGain(251, 1.0f), 1);
}

struct CureCase {
  uint32_t word, cleared;
};
// One set bit clears the whole group it belongs to: 0x1 gives the mask 0x7. Groups are tried from
// the low bits up and the first match wins, so 0x110 gives 0x30 and the illness at 0x100 stays.
const CureCase kCureCases[] = {
    {0, 0},
    {0x1, 0x7},
    {0x10 | 0x100, 0x30}, // two illnesses: only the first group
    {0x1000, 0x1000},
    {0x4000 | 0x2000000, 0xC000},
    {0x20000, 0x20000},
    {0x100000, 0x100000},
    {0x800000, 0x800000},
    {0x2000000, 0x6000000},
    {0x80000000u, 0},     // no group matches
};

TEST(ItemRules, CureClearsTheFirstIllnessOnly) {
  for (const CureCase& c : kCureCases) EXPECT_EQ(ob_HeilMaske(c.word), c.cleared) << std::hex << c.word;
}

TEST(ItemRules, WorkerStateHalvesRoundingUp) {
  const uint8_t in[] = {0, 1, 2, 3, 99, 255};
  // Half rounded up is (n + 1) / 2, so 1 stays 1 and 3 becomes 2. The 255 guards the top end: a
  // sum kept in eight bits would wrap to 0 and give 0 in place of 128.
  const uint8_t out[] = {0, 1, 1, 2, 50, 128};
  for (size_t i = 0; i < sizeof in; ++i) EXPECT_EQ(ob_HalbeArbeit(in[i]), out[i]) << int(in[i]);
}

// ---- dialogs and handlers in the small town ----

std::vector<int32_t> g_boxes;
// Text ids of the questions put to the player, in order. Together with the ids in g_boxes they
// show whether a dialog got as far as asking or was refused before.
std::vector<int32_t> g_asked;
// What the fake dialog returns: 1 agrees, 0 cancels.
int32_t g_answer = 1;
// The person that the replaced chooser hands back. It is global because the hooks are lambdas
// without captures.
gm_Character* g_pick = nullptr;

// An action handler that does nothing, so a requested action neither runs nor ends and can still
// be counted.
void keep(HE*) {}

// Takes the place of the real dialog: notes the question and answers at once, so that no test has
// to wait for a click.
int32_t fake_dialog(const ob_IntrigeFrage& f) {
  g_asked.push_back(f.text.id);
  return g_answer;
}

// Adds to the trade town what the intrigue panels need: dialogs that answer by themselves, boxes
// that are merely noted, and actions that stay in the table. The dialog, the action types and the
// item handlers are global, and TearDown puts them back or clears them.
struct IntrigeTest : trade::TradeTest {
  void SetUp() override {
    TradeTest::SetUp();
    if (HasFatalFailure()) return;
    g_boxes.clear();
    g_asked.clear();
    g_answer = 1;
    g_pick = nullptr;
    saved_dialog = ob_IntrigeDialog;
    ob_IntrigeDialog = fake_dialog;
    // Notes the text and returns at once. A real box would wait for input that these tests do not
    // give.
    gm_Hook.sv_MessageBox = [](const io_TextRef& t, int32_t, const io_Arg*, int32_t) {
      g_boxes.push_back(t.id);
      return int32_t(0);
    };
    // Returns the person without calling the pick function. Tests that need the panel behind the
    // choice put in a hook that does call it.
    gm_Hook.ob_ChoosePerson = [](const ob_TargetFilter*, int32_t, ob_PickFn) { return g_pick; };
    ob_InstallIntrigeHooks();
    ob_InstallItemEffects();
    // The actions stay as requested: their fields are what the tests read.
    he_ResetTable();
    // Copied before the handlers are replaced, so TearDown can bring back the real ones.
    std::memcpy(saved_types, he_Types, sizeof saved_types);
    for (int t : std::initializer_list<int>{HE_SPIONAGE, HE_SABOTAGE, HE_PRUEGEL, HE_DROHEN, HE_PAMPHLET,
                                            HE_FURCHT_EINFLOESSEN})
      he_Register(t, keep, keep);
    for (gm_Character* p : {me, stranger}) p->active = 1;
    // A known number of action points, against which the threat letter tests check what was spent.
    me->aktion[GM_AKTION_PUNKTE] = 10;
  }
  void TearDown() override {
    ob_IntrigeDialog = saved_dialog;
    he_ResetTable();
    std::memcpy(he_Types, saved_types, sizeof saved_types);
    // The effects were installed into a global table, which is emptied so that tests after this
    // one do not find them there.
    for (ob_ItemHandler& h : ob_ItemHandlers) h = nullptr;
    TradeTest::TearDown();
  }
  // Hides the base version so that persons made here are active from the start, like the two set
  // in SetUp.
  gm_Character* Person(uint16_t slot, uint8_t kind = 6) {
    gm_Character* p = TradeTest::Person(slot, kind);
    if (p) p->active = 1;
    return p;
  }
  int CountHE(uint8_t type) {
    int n = 0;
    // Goes through the actions by rank and leaves out those with a negative phase, so just the
    // ones still standing are counted.
    for (int32_t r = 0; r < he_OrderCount(); ++r)
      if (const HE* a = he_OrderAt(r); a && a->type == type && a->phase >= 0) ++n;
    return n;
  }
  gm_GebaeudeInst* Foreign() {
    gm_GebaeudeInst* g = Building(trade::kWerk, stranger);
    if (g) g->besitzer = stranger->slot;
    return g;
  }
  ob_IntrigeDialogFn saved_dialog = nullptr;
  // SetUp and TearDown copy as many bytes as this array holds, so its length must not exceed that
  // of he_Types.
  he_TypeEntry saved_types[136] = {};
};

TEST_F(IntrigeTest, TheSecondSabotageOfABuildingIsRefused) {
  gm_GebaeudeInst* g = Foreign();
  ASSERT_NE(g, nullptr);
  ob_KartenWahl pick;
  pick.building = g;
  EXPECT_EQ(gm_Hook.ob_OpenSabotage(pick, nullptr), 1);
  // The panel merely sends a request; it has to be worked off before the action can be counted.
  Pump();
  EXPECT_EQ(CountHE(HE_SABOTAGE), 1);
  ASSERT_EQ(g_asked.size(), 1u);
  EXPECT_EQ(g_asked[0], OB_TXT_SABOT_FRAGE);
  EXPECT_EQ(g_boxes.back(), OB_TXT_SABOT_OK);
  // Drops the success message, so that the refusal is the one box left to check.
  g_boxes.clear();
  EXPECT_EQ(gm_Hook.ob_OpenSabotage(pick, nullptr), 0);
  Pump();
  EXPECT_EQ(CountHE(HE_SABOTAGE), 1);
  ASSERT_EQ(g_boxes.size(), 1u);
  EXPECT_EQ(g_boxes[0], OB_TXT_SABOT_LAEUFT);
  EXPECT_EQ(g_asked.size(), 1u) << "a refusal asks nothing";
}

TEST_F(IntrigeTest, SabotageRefusalsComeInOrder) {
  gm_GebaeudeInst* g = Foreign();
  ASSERT_NE(g, nullptr);
  ob_KartenWahl pick;
  pick.building = g;
  // A threat of the owner against the player, then an intimidation of the player: the
  // intimidation is named first.
  he_RequestDrohen(stranger->id, me->id);
  Pump();
  EXPECT_EQ(gm_Hook.ob_OpenSabotage(pick, nullptr), 0);
  // The ids run the other way round than for the threat above: here the first one is the person
  // who is intimidated.
  he_RequestFurcht(me->id, stranger->id);
  Pump();
  // The threat and the intimidation now hold together, so the box that appears shows which of them
  // is checked first.
  EXPECT_EQ(gm_Hook.ob_OpenSabotage(pick, nullptr), 0);
  Pump();
  EXPECT_EQ(CountHE(HE_SABOTAGE), 0);
  EXPECT_TRUE(g_asked.empty());
  const std::vector<int32_t> want = {OB_TXT_SABOT_DROHUNG, OB_TXT_SABOT_FURCHT};
  EXPECT_EQ(g_boxes, want);
}

TEST_F(IntrigeTest, BeatingRefusalsComeInOrder) {
  gm_Character* victim = stranger;
  g_answer = 1;
  EXPECT_EQ(gm_Hook.ob_OpenVerpruegeln(victim, nullptr), 1);
  Pump();
  EXPECT_EQ(CountHE(HE_PRUEGEL), 1);
  g_boxes.clear();
  he_RequestFurcht(me->id, victim->id);
  Pump();
  EXPECT_EQ(gm_Hook.ob_OpenVerpruegeln(victim, nullptr), 0); // the running beating first
  // A fresh victim without a running beating; with the first one that refusal would hide the two
  // checked next.
  gm_Character* other = Person(7, 6);
  trade::TradeTest::Put(other->id, trade::kGeld, 1000);
  he_RequestFurcht(me->id, other->id);
  he_RequestDrohen(other->id, me->id);
  Pump();
  EXPECT_EQ(gm_Hook.ob_OpenVerpruegeln(other, nullptr), 0); // intimidation before threat
  const std::vector<int32_t> want = {OB_TXT_PRUEGEL_LAEUFT, OB_TXT_PRUEGEL_FURCHT};
  EXPECT_EQ(g_boxes, want);
  EXPECT_EQ(CountHE(HE_PRUEGEL), 1);
}

TEST_F(IntrigeTest, CancelSendsNothing) {
  g_answer = 0;
  gm_GebaeudeInst* g = Foreign();
  ob_KartenWahl pick;
  pick.building = g;
  EXPECT_EQ(gm_Hook.ob_OpenSabotage(pick, nullptr), 0);
  EXPECT_EQ(gm_Hook.ob_OpenVerpruegeln(stranger, nullptr), 0);
  EXPECT_EQ(gm_Hook.ob_OpenSpionage(stranger, nullptr), 0);
  Pump();
  EXPECT_EQ(CountHE(HE_SABOTAGE) + CountHE(HE_PRUEGEL) + CountHE(HE_SPIONAGE), 0);
  // All three questions were asked, so it was the cancelling that stopped them and not a refusal
  // on the way.
  EXPECT_EQ(g_asked.size(), 3u);
  EXPECT_TRUE(g_boxes.empty());
}

TEST_F(IntrigeTest, TheSixthSpyIsRefused) {
  std::vector<gm_Character*> targets;
  // Six different targets, so that the last refusal comes from the number of spies and not from a
  // person already being watched.
  for (uint16_t s = 10; s < 16; ++s) {
    targets.push_back(Person(s, 6));
    Put(targets.back()->id, trade::kGeld, 10);
  }
  for (int i = 0; i < 5; ++i) EXPECT_EQ(gm_Hook.ob_OpenSpionage(targets[size_t(i)], nullptr), 1) << i;
  Pump();
  EXPECT_EQ(CountHE(HE_SPIONAGE), 5);
  g_boxes.clear();
  EXPECT_EQ(gm_Hook.ob_OpenSpionage(targets[5], nullptr), 0);
  Pump();
  EXPECT_EQ(CountHE(HE_SPIONAGE), 5);
  ASSERT_EQ(g_boxes.size(), 1u);
  EXPECT_EQ(g_boxes[0], OB_TXT_SPIO_ZUVIELE);
}

TEST_F(IntrigeTest, TheStudySpotReachesTheSpyingDialog) {
  g_pick = stranger;
  // Unlike the hook from SetUp this one calls the pick function, which is how the choice of a
  // person leads on to the next panel.
  gm_Hook.ob_ChoosePerson = [](const ob_TargetFilter*, int32_t, ob_PickFn cb) {
    if (cb) cb(g_pick, nullptr);
    return g_pick;
  };
  // The spying panel is itself passed as the pick function, so choosing the person opens it
  // directly.
  gm_Hook.ob_ChoosePerson(nullptr, 4876, gm_Hook.ob_OpenSpionage);
  Pump();
  EXPECT_EQ(CountHE(HE_SPIONAGE), 1);
}

TEST_F(IntrigeTest, ThreatLetterWithoutEvidenceIsRefused) {
  g_pick = stranger;
  gm_Hook.ob_ChoosePerson = [](const ob_TargetFilter*, int32_t, ob_PickFn cb) {
    if (cb) cb(g_pick, nullptr);
    return g_pick;
  };
  gm_Hook.ob_OpenDrohbriefWahl(nullptr);
  Pump();
  EXPECT_EQ(CountHE(HE_DROHEN), 0);
  ASSERT_EQ(g_boxes.size(), 1u);
  EXPECT_EQ(g_boxes[0], OB_TXT_KEINE_BEWEISE);
  // A letter refused for want of evidence costs no action points, unlike one that is written and
  // fails.
  EXPECT_EQ(me->aktion[GM_AKTION_PUNKTE], 10);
}

TEST_F(IntrigeTest, APamphletGoesOutOnce) {
  EXPECT_EQ(ob_OpenPamphlet(stranger, nullptr), 1);
  Pump();
  EXPECT_EQ(CountHE(HE_PAMPHLET), 1);
  EXPECT_EQ(ob_OpenPamphlet(stranger, nullptr), 0);
  // The player himself is refused as a target as well, so the count stays at the one pamphlet
  // already out.
  EXPECT_EQ(ob_OpenPamphlet(me, nullptr), 0);
  Pump();
  EXPECT_EQ(CountHE(HE_PAMPHLET), 1);
  EXPECT_EQ(g_boxes.back(), OB_TXT_PAMPH_LAEUFT);
}

TEST_F(IntrigeTest, TheItemTableCarriesTheEffects) {
  int filled = 0;
  for (int k = 0; k < OB_ITEM_USES; ++k) filled += ob_ItemHandlers[k] ? 1 : 0;
  EXPECT_EQ(filled, 20);
  // 382 is the item the cure test uses; 341 has to come back as null, not as the effect of some
  // other item.
  EXPECT_NE(ob_ItemHandlerOf(ob_FindItemUse(382)), nullptr);
  EXPECT_EQ(ob_ItemHandlerOf(ob_FindItemUse(341)), nullptr);
}

TEST_F(IntrigeTest, TrainingRequestsTheGain) {
  stranger->talente[2] = 240;
  stranger->talente[3] = 252;
  // At 252 there is nothing left to gain, so no request is made. Talent 5 in the next line is
  // refused too; the highest index these tests use is 4.
  EXPECT_EQ(ob_TrainTalent(stranger, 3), 0);
  EXPECT_EQ(ob_TrainTalent(stranger, 5), 0);
  EXPECT_EQ(ob_TrainTalent(stranger, 2), 1);
  Pump();
  // The gain is drawn, so just its bounds can be checked: from 240 it leads to a value between 241
  // and 252.
  EXPECT_GT(stranger->talente[2], 240);
  EXPECT_LE(stranger->talente[2], 252);
  EXPECT_EQ(stranger->talente[3], 252);
}

TEST_F(IntrigeTest, CureClearsTheFirstGroupThroughARequest) {
  stranger->kind = 5;
  stranger->zustand = 0x10 | 0x100;
  gm_ObjektInst* item = Put(stranger->id, 382, 1);
  ob_UseRecord r;
  r.item = item;
  EXPECT_EQ(ob_UseItem(stranger, &r), 1);
  Pump();
  const uint32_t left = stranger->zustand;
  // The mask for 0x110 is 0x30, which takes away the first illness and leaves 0x100.
  EXPECT_EQ(left, 0x100u);
}

// A computer person's named target that finds nobody leaves the item unused.
TEST_F(IntrigeTest, ANamedTargetThatIsGoneGivesNothing) {
  stranger->kind = 5;
  gm_ObjektInst* item = Put(stranger->id, 379, 1);
  ob_UseRecord r;
  r.item = item;
  r.target = 987654;
  // Called first on its own and then through ob_UseItem, to show that the failure comes from the
  // effect and that ob_UseItem passes it on without using up the item.
  EXPECT_EQ(ob_ItemEffect(379)(stranger, &r), 0);
  EXPECT_EQ(ob_UseItem(stranger, &r), 0);
  Pump();
  EXPECT_EQ(AmountIn(stranger->id, 379), 1);
}

// Every handler, the illness item included, draws only from this machine's stream.
TEST_F(IntrigeTest, HandlersLeaveTheSharedGeneratorAlone) {
  gm_GebaeudeInst* g = Foreign();
  ASSERT_NE(g, nullptr);
  gm_Character* ai = Person(20, 5);
  // Ten persons of alternating sex, so that effects which draw somebody have candidates to choose
  // from.
  for (uint16_t s = 30; s < 40; ++s) {
    gm_Character* p = Person(s, 5);
    p->sex = uint8_t(s & 1);
    p->beruf = 1;
  }
  const int prototypes[] = {371, 380, 373, 354, 360, 364, 359, 361, 365, 362, 368, 348, 375, 376, 379, 381, 382};
  for (int prototype : prototypes) {
    ob_UseRecord r;
    r.item = Put(ai->id, prototype, 1);
    // Items 375 and 376 are aimed at a building, the others at a person, so the id has to be of
    // the right kind.
    r.target = prototype == 375 || prototype == 376 ? g->id : stranger->id;
    r.target2 = Person(41, 5)->id;
    const uint32_t shared = rnd_GetState();
    ob_ItemHandler h = ob_ItemEffect(prototype);
    ASSERT_NE(h, nullptr) << prototype;
    h(ai, &r);
    // Compared before Pump, because working off the requests is not part of what the handler
    // itself may draw.
    EXPECT_EQ(rnd_GetState(), shared) << prototype;
    Pump();
  }
}

TEST_F(IntrigeTest, PersonDrawsStayInTheSlotsAndTakeWhomTheyFind) {
  gm_Character* user = Person(20, 5);
  // The one person who fits the role sits in a high slot, far from the others, so the search has
  // to go a long way to find him.
  gm_Character* a = Person(767, 5);
  a->beruf = 2;
  gm_Character* found[3] = {};
  const gm_Character* avoid[1] = {user};
  auto role = [](const gm_Character* c, const gm_Character*, int) { return c->beruf == 2; };
  for (uint32_t seed = 1; seed < 6; ++seed) {
    rnd_LocalSeed(seed);
    // Three are wanted and one fits, so the answer is 1: the same person must not be counted
    // again. Changing the seed changes the draw but may not change who is found.
    EXPECT_EQ(ob_DrawPersons(user, avoid, 1, role, found, 3), 1) << seed;
    EXPECT_EQ(found[0], a);
  }
  a->beruf = 0;
  // With nobody left in the role the search has to end and give 0 instead of going on looking.
  EXPECT_EQ(ob_DrawPersons(user, avoid, 1, role, found, 3), 0);
}

TEST_F(IntrigeTest, ABribePaysCountsAndBuysFavour) {
  ob_BestechDialogFn saved = ob_BestechDialog;
  // Offers 500 above the minimum it is given. The amount below is worked out the same way, so the
  // two agree as long as the panel passes the right minimum.
  ob_BestechDialog = [](gm_Character*, int32_t minimum, int32_t) { return minimum + 500; };
  // Read before the bribe is paid, since the payment itself changes the player's wealth and with
  // it the bounds.
  const int32_t wp = eval_GetVermoegen(me), wt = eval_GetVermoegen(stranger);
  const int32_t amount = ob_BestechMinimum(wp, wt) + 500;
  const int32_t gain = ob_BestechGunst(amount, wp, wt);
  const int32_t before = eval_GetGunst(me, stranger);
  const int32_t money = MoneyOf(me), total = gm_Dynastien[1].worte[GM_DYN_BESTECHUNGEN];
  gm_Hook.ob_ChoosePerson = [](const ob_TargetFilter*, int32_t, ob_PickFn cb) {
    if (cb) cb(g_pick, nullptr);
    return g_pick;
  };
  g_pick = stranger;
  gm_Hook.ob_OpenBestechung(nullptr);
  Pump();
  EXPECT_EQ(MoneyOf(me), money - amount);
  // The dynasty keeps a running total of its bribes, so the amount is added to what stood there
  // before.
  EXPECT_EQ(gm_Dynastien[1].worte[GM_DYN_BESTECHUNGEN], total + amount);
  EXPECT_GT(gain, 0);
  EXPECT_NE(eval_GetGunst(me, stranger), before);
  // Cancel: nothing paid.
  ob_BestechDialog = [](gm_Character*, int32_t, int32_t) { return int32_t(-1); };
  EXPECT_EQ(ob_Bestechen(stranger, nullptr), 0);
  Pump();
  // Still less by the first bribe alone; the cancelled one has taken nothing more.
  EXPECT_EQ(MoneyOf(me), money - amount);
  ob_BestechDialog = saved;
}

TEST_F(IntrigeTest, TheWorkshopItemHalvesItsWorkersStateRoundingUp) {
  gm_Character* ai = Person(20, 5);
  gm_GebaeudeInst* g = Building(trade::kWerk, ai);
  ASSERT_NE(g, nullptr);
  gm_Character* a = Person(21, 1);
  gm_Character* b = Person(22, 1);
  gm_Character* elsewhere = Person(23, 1);
  a->arbeitsplatz = b->arbeitsplatz = gm_GebaeudeHandle(g);
  // Of the two workers in the building 5 becomes 3 and 1 stays 1, both rounded up. The 9 belongs
  // to a person without this workplace and must stay as it is.
  a->arbeit_byte = 5, b->arbeit_byte = 1, elsewhere->arbeit_byte = 9;
  ob_UseRecord r;
  r.item = Put(ai->id, 353, 1);
  r.target = g->id;
  EXPECT_EQ(ob_ItemEffect(353)(ai, &r), 1);
  Pump();
  EXPECT_EQ(a->arbeit_byte, 3);
  EXPECT_EQ(b->arbeit_byte, 1);
  EXPECT_EQ(elsewhere->arbeit_byte, 9);
}

// ---- the threat letter's parchment by clicks ----

struct ThreatClicks : IntrigeTest {
  void SetUp() override {
    IntrigeTest::SetUp();
    if (HasFatalFailure()) return;
    // These tests click through the real dialog, so the fake one set by the base is replaced
    // again. The base TearDown brings back the dialog from before.
    ob_IntrigeDialog = ob_RunIntrigeDialog;
    ASSERT_TRUE(ftree_MakeDirs(dir + "/forms/misc"));
    // The real dialog loads its form by name, so a small one is written for it: a text window with
    // four windows inside.
    ASSERT_TRUE(formw_WriteFile((dir + "/forms/misc/perga_rolle.form").c_str(),
                                formw_Build({boxt::text_window(460, 380), boxt::sub_window(24, 24, 412, 240),
                                             boxt::sub_window(24, 276, 412, 24), boxt::sub_window(24, 308, 200, 24),
                                             boxt::sub_window(236, 308, 200, 24)},
                                            2)));
    // The file system is shut down and started again on the directory, so that it finds the form
    // just written.
    vfs_exit(0);
    ASSERT_EQ(vfs_init(dir.c_str(), VFS_MODE_UPPER), 1);
    for (int id : {int(OB_TXT_DROH_FRAGE), int(OB_TXT_EIN_VERBRECHEN)}) saved.push_back(txt_Texts[id]);
    // The two marked areas are the places to click: number 0 writes the letter, number 1 cancels.
    txt_Texts[OB_TXT_DROH_FRAGE] = "%i %s %1N3 %1N3 %ia[Write] %ia[Cancel]";
    txt_Texts[OB_TXT_EIN_VERBRECHEN] = "crime";
    gs_ResetStraftaten();
    gs_Straftat& c = Straftat[0];
    c = gs_Straftat{};
    c.st_id = 700;
    c.taeter = stranger->id;
    c.opfer = -1;
    c.law = 4;
    c.status = 1;
    c.lifetime = 10;
    // Evidence of a crime by the stranger, held by the player. Without it the letter would be
    // refused before the parchment opens, as in the test further up.
    ASSERT_EQ(gs_AddBeweis(c.st_id, me->id), 1);
    // The stranger outwits the player: the letter fails.
    me->talente[4] = 0;
    stranger->talente[4] = 250;
  }
  void TearDown() override {
    int k = 0;
    // The ids have to come in the same order as in SetUp, because the saved texts are matched to
    // them by position.
    for (int id : {int(OB_TXT_DROH_FRAGE), int(OB_TXT_EIN_VERBRECHEN)}) txt_Texts[id] = saved[k++];
    gs_ResetStraftaten();
    IntrigeTest::TearDown();
  }
  static const d2_Obj* parchment_button(int k) {
    const d2_Form* found = nullptr;
    // Looked up afresh each time, since the form exists only while the dialog runs. Until then the
    // result is null, which the script takes as a sign to wait.
    for (const d2_Form& f : d2_Forms)
      if (f.in_use && std::strcmp(f.name, OB_FORM_PERGAMENT) == 0) found = &f;
    // The click areas are looked for in the form's second window, so a form with fewer than two
    // windows counts as not ready.
    const d2_Win* w = found && found->window_count > 1 ? d2_GetWin(found->windows[1]) : nullptr;
    return answer(w, k);
  }
  std::vector<const char*> saved;
};

// -1: a right click; else the click area to press.
class ThreatAnswer : public ThreatClicks, public ::testing::WithParamInterface<int> {};

TEST_P(ThreatAnswer, AFailedLetterStillCostsTwoPointsAndCancelSendsNothing) {
  const int press = GetParam();
  // The script runs in every frame but should give one answer only; a second click could reach
  // whatever opens next.
  bool pressed = false;
  boxt::g_script = [&](int32_t) {
    if (pressed) return;
    if (press < 0) {
      // The right click waits until the first click area is there, otherwise it would come before
      // the parchment and be lost.
      if (parchment_button(0)) {
        right_click();
        pressed = true;
      }
    } else if (const d2_Obj* b = parchment_button(press)) {
      click(b);
      pressed = true;
    }
  };
  const int32_t result = ob_OpenDrohbrief(stranger, nullptr);
  Pump();
  // Proves that the dialog was up and answered; without this the cancel cases would also pass if
  // no parchment had appeared.
  EXPECT_TRUE(pressed);
  // Zero in all three cases: cancelling sends nothing, and the written letter fails because the
  // stranger's talent of 250 stands against the player's 0.
  EXPECT_EQ(CountHE(HE_DROHEN), 0);
  const int32_t points = me->aktion[GM_AKTION_PUNKTE];
  if (press == 0) {
    // The result says that the letter was written, not that it worked. It takes two of the ten
    // points, which leaves 8.
    EXPECT_EQ(result, 1);
    EXPECT_EQ(points, 8);
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0], OB_TXT_DROH_FEHL);
  } else {
    EXPECT_EQ(result, 0);
    EXPECT_EQ(points, 10);
    EXPECT_TRUE(g_boxes.empty());
  }
}

// 0 writes the letter, 1 cancels by its click area and -1 cancels by a right click, which has to
// end the same way as 1.
INSTANTIATE_TEST_SUITE_P(Clicks, ThreatAnswer, ::testing::Values(0, 1, -1));

} // namespace
