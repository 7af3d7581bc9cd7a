// The rules of the town hall's, the craft hall's and the residence's dialogs in the actions'
// small world with the single-player command layer: citizenship as one group that a refused
// fee stops whole, the sale list and its inert own rows, the apply button by the applicants,
// the corporation actions' entry rule and fee, the treasury's deposit field, the master
// examination's branches and its points, and the lovers' list and defamation by round.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "gamestate/gm_beruf.h"
#include "gamestate/gm_gebaeude.h"
#include "gamestate/gm_markt.h"
#include "gamestate/gm_objekt.h"
#include "locations/lc_rathaus.h"
#include "panels/lc_rathaus.h"
#include "panels/lc_wohnsitz.h"
#include "panels/lc_zunft.h"
#include "panels/ob_hooks.h"
#include "tests/actions/he_world.h"

namespace {

// Checks the dialogs' rules by calling them directly on the small game world of hew::World, with
// no screen running. A test sets fields of player or of a second person, other, then calls a rule
// or a list builder and compares the result. Rules that send commands take effect only through
// Pump, so money, flags and actions are read after it, the actions by type with Of. Loops whose
// cases leave actions behind empty the action table first, or the next case would count them.
class Hall : public hew::World {
 protected:
  void SetUp() override {
    World::SetUp();
    // An ASSERT that fails in World::SetUp returns from that function only, so this one has to
    // stop by itself before it uses the world.
    if (HasFatalFailure()) return;
    ob_InstallHooks();
    other = Mensch(2, 7);
    player->active = other->active = 1;
    // These types get the same handler for both of their entries, so that actions of them can
    // stand in the table for the tests to look at.
    for (uint8_t t : {uint8_t(27), uint8_t(38), uint8_t(105), uint8_t(111)}) he_Register(t, hew::keep, hew::keep);
  }
  int32_t Money(gm_Character* p) { return gm_GetGeld(gm_CharListe(p), 0); }
  // Each pair is a byte offset into the action's data and a 32-bit value, so neighbouring values
  // need offsets 4 apart. The offsets are not checked here, and callers that rely on the action
  // test the result for null.
  HE* Action(uint8_t type, int32_t person_id, std::initializer_list<std::pair<int, int32_t>> data) {
    HE_request r = he_NewRequest(type, person_id, HE_FLAG_DECIDING);
    for (auto [at, v] : data) std::memcpy(r.data + at, &v, 4);
    return he_Create(&r);
  }
  gm_Character* other = nullptr;
};

TEST_F(Hall, CitizenshipIsOneGroupOfFeeAndBitAndARefusedFeeChangesNothing) {
  // Exactly the price and one less: the first buys and leaves 0, the second must leave money and
  // flag as they were.
  for (int32_t cash : {LC_BUERGERRECHT_PREIS, LC_BUERGERRECHT_PREIS - 1}) {
    SCOPED_TRACE(cash);
    he_ResetTable();
    // The person's objects go first, so that his money is exactly the sum added next.
    gm_DeleteObjektListe(gm_CharListe(player));
    gm_AddObjekt(player->id, evt::kGeld, cash);
    // Set again on each pass, since a successful purchase clears it.
    player->flags |= LC_FLAG_KEIN_BUERGER;
    const bool enough = cash >= LC_BUERGERRECHT_PREIS;
    EXPECT_EQ(lc_KaufeBuergerrecht(player, nullptr), enough ? 1 : 0);
    Pump();
    EXPECT_EQ((player->flags & LC_FLAG_KEIN_BUERGER) != 0, !enough);
    EXPECT_EQ(Money(player), enough ? 0 : cash);
    // The notices go to the buyer and to the other head, one to three hours on.
    const std::vector<HE*> notices = Of(105);
    ASSERT_EQ(notices.size(), enough ? 2u : 0u);
    for (const HE* a : notices) {
      EXPECT_EQ(a->data[0], 2);
      EXPECT_EQ(he_GetData32(a, 4), +player->id);
      const int32_t minutes = gm_DiffMinutes(&gm_CurrentDate, &a->start_date);
      EXPECT_GE(minutes, 60);
      EXPECT_LE(minutes, 180);
    }
  }
}

TEST_F(Hall, TheSaleListHoldsTheBuildingsWithASaleActionAndTheOwnRowIsInert) {
  gm_GebaeudeInst* mine = gm_CreateGebaeude(evt::kWohnhaus, player->slot);
  gm_GebaeudeInst* theirs = gm_CreateGebaeude(evt::kWohnhaus, other->slot);
  gm_GebaeudeInst* unlisted = gm_CreateGebaeude(evt::kWohnhaus, other->slot);
  ASSERT_TRUE(mine && theirs && unlisted);
  for (gm_GebaeudeInst* g : {mine, theirs, unlisted}) g->status |= LC_GEB_ZU_VERKAUFEN;
  // The building's id goes to offset 0 and the price to offset 4. Only two of the three marked
  // buildings get such an action.
  ASSERT_NE(Action(HE_GEB_VERKAUFEN, -1, {{0, +mine->id}, {4, 500}}), nullptr);
  ASSERT_NE(Action(HE_GEB_VERKAUFEN, -1, {{0, +theirs->id}, {4, 700}}), nullptr);
  lc_VerkaufZeile rows[LC_VERKAUF_MAX];
  const int n = lc_ListVerkauf(rows, LC_VERKAUF_MAX);
  ASSERT_EQ(n, 2); // the one without a sale action is not offered
  for (int i = 0; i < n; ++i) {
    SCOPED_TRACE(i);
    // The order of the rows is not assumed; each row is recognised by its building.
    const bool own = rows[i].geb == mine;
    EXPECT_EQ(rows[i].preis, own ? 500 : 700);
    EXPECT_EQ(lc_VerkaufInert(rows[i], player), own);
  }
  EXPECT_FALSE(lc_VerkaufGeaendert(rows, n));
  theirs->status &= uint16_t(~LC_GEB_ZU_VERKAUFEN); // sold meanwhile: the list is built again
  EXPECT_TRUE(lc_VerkaufGeaendert(rows, n));
}

TEST_F(Hall, TheApplyButtonWantsFewerThanFourApplicantsAndNoApplicationElsewhere) {
  constexpr uint8_t kAmt = 7, kAnderes = 9;
  struct Case {
    int applicants;
    uint8_t own;
    bool enabled;
  } cases[] = {{4, 0, false}, {3, 0, true}, {3, kAnderes, false}, {0, 0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.applicants);
    // All six people are written on each pass, so a case with 3 applicants keeps none from the
    // case with 4. For 3, slots 3 to 5 get the office and slots 6 to 8 get 0.
    for (uint16_t s = 3; s < 9; ++s) Mensch(s)->amt_extra[1] = s - 3 < c.applicants ? kAmt : 0;
    player->amt_extra[1] = c.own;
    uint16_t slots[LC_BEWERBER_MAX];
    const int n = lc_ListBewerber(kAmt, slots, LC_BEWERBER_MAX);
    EXPECT_EQ(n, c.applicants);
    // Three applicants are few enough, yet the player's own application for another office still
    // disables the button.
    EXPECT_EQ(lc_BewerbenMoeglich(player, n), c.enabled);
  }
}

TEST_F(Hall, TheCraftHallOpensOnlyOnCodeOneAndAMasterWithTwoPointsIsShort) {
  struct Case {
    int code;
    bool opens;
  } cases[] = {{1, true}, {0, false}, {-1, false}, {-2, false}};
  for (const Case& c : cases) EXPECT_EQ(lc_ZunftZugang(1, c.code, player), c.opens) << c.code;
  player->amt_extra[2] = 30;
  for (int32_t points : {2, 3}) {
    player->aktion[GM_AKTION_PUNKTE] = points;
    // The first action costs 3 points, so 2 points give the code -2 and 3 points give 1, the one
    // code that opens the hall.
    EXPECT_EQ(lc_ZunftCode(1, player), points >= 3 ? 1 : -2) << points;
  }
  EXPECT_EQ(lc_ZunftKosten(1), 3);
  EXPECT_EQ(lc_ZunftKosten(2), 5);
  EXPECT_EQ(lc_ZunftKosten(3), 8);
}

TEST_F(Hall, TheStirringUpFeeAndTheDepositField) {
  // One hundredth of the wealth, rounded down, but at least 160: 16199 gives 161, while 10000
  // would give 100 and is raised to 160.
  struct Fee {
    int32_t wealth, cost;
  } fees[] = {{10000, 160}, {50000, 500}, {16000, 160}, {16199, 161}, {0, 160}};
  for (const Fee& f : fees) EXPECT_EQ(lc_AufwiegelnKosten(f.wealth), f.cost) << f.wealth;
  // The upper limit follows the money between 1600 and 321600. With less than 1600 it equals the
  // lower limit, so the field has just one value.
  struct Field {
    int32_t money, max;
  } fields[] = {{1000, 1600}, {0, 1600}, {5000, 5000}, {900000, 1600 + 320000}};
  for (const Field& f : fields) {
    const lc_EinzahlFeld e = lc_ZunftkasseFeld(f.money);
    EXPECT_EQ(e.min, 1600) << f.money;
    EXPECT_EQ(e.start, 1600) << f.money;
    EXPECT_EQ(e.max, f.max) << f.money;
  }
}

TEST_F(Hall, OnlyTheHousesOwnMasterDeposits) {
  gm_GebaeudeInst* house = gm_CreateGebaeude(evt::kZunft, other->slot); // class 24: office 31
  ASSERT_NE(house, nullptr);
  // The house belongs to the other person, so the office alone decides, and an office next to the
  // right one is not enough.
  for (uint8_t office : {uint8_t(0), uint8_t(30), uint8_t(31), uint8_t(33)}) {
    player->amt_extra[2] = office;
    EXPECT_EQ(lc_IstZunftmeister(player, house), office == 31) << int(office);
  }
}

TEST_F(Hall, TheMasterExaminationsBranchesAndItsPoints) {
  struct Case {
    const char* name;
    uint8_t grade;
    int32_t training;
    bool running;
    lc_MeisterStand stand;
  } cases[] = {
      {"a running examination", 1, 100, true, LC_MP_LAEUFT},
      {"the highest grade", 6, 100, false, LC_MP_GRAD},
      {"in training", 1, 0, false, LC_MP_LERNT},
      {"ready", 1, 100, false, LC_MP_BEREIT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Takes away the running examination of the first case, which would otherwise decide the later
    // ones.
    he_ResetTable();
    player->beruf = gm_GetBerufId(5, c.grade);
    player->ausbildung = c.training;
    if (c.running) {
      ASSERT_NE(Action(LC_HE_MEISTER_BESTANDEN, player->id, {{0, +player->id}}), nullptr);
    }
    gm_Date ende{};
    const lc_Meister m = lc_MeisterStatus(player, &ende);
    EXPECT_EQ(m.stand, c.stand);
    // The grade aimed at is one above the present one, even at the highest grade, where it becomes
    // 7.
    EXPECT_EQ(m.grad, c.grade + 1);
    if (c.stand == LC_MP_LERNT) {
      EXPECT_LT(m.p, 1.0f);
    } else if (c.stand == LC_MP_BEREIT) {
      EXPECT_GE(m.p, 1.0f);
    }
  }
  he_ResetTable();
  // Three points are short: text 116 and nothing sent; four are taken and the examination
  // starts two hours on.
  for (int32_t points : {3, 4}) {
    // The short case comes first, because the examination sent with four points stays in the table
    // and would spoil the check that nothing was sent.
    SCOPED_TRACE(points);
    player->aktion[GM_AKTION_PUNKTE] = points;
    EXPECT_EQ(lc_MeisterBestaetigen(player), points >= 4 ? 1 : 0);
    Pump();
    const std::vector<HE*> exams = Of(LC_HE_MEISTER_BESTANDEN);
    ASSERT_EQ(exams.size(), points >= 4 ? 1u : 0u);
    if (exams.empty()) continue;
    EXPECT_EQ(he_GetData32(exams[0], 0), +player->id);
    EXPECT_EQ(gm_DiffMinutes(&gm_CurrentDate, &exams[0]->start_date), 120);
    // All four points are spent.
    EXPECT_EQ(player->aktion[GM_AKTION_PUNKTE], 0);
  }
}

TEST_F(Hall, TheListShowsFourLoversAndDefamingWaitsForTheNextRound) {
  std::vector<HE*> all;
  for (uint16_t s = 3; s < 8; ++s) all.push_back(Action(LC_HE_GELIEBTE, player->id, {{0, +player->id}, {4, +Mensch(s)->id}}));
  Action(LC_HE_GELIEBTE, other->id, {{0, +other->id}, {4, +Mensch(9)->id}}); // another's
  // Two places more than the dialog shows, so the second call can return all five. If the other
  // person's lover were counted too, it would return 6.
  HE* listed[LC_GELIEBTE_MAX + 2] = {};
  EXPECT_EQ(lc_ListGeliebte(player, listed, LC_GELIEBTE_MAX), LC_GELIEBTE_MAX); // a fifth is not offered
  EXPECT_EQ(lc_ListGeliebte(player, listed, LC_GELIEBTE_MAX + 2), 5);
  HE* a = all[0];
  // Only a meeting in the current round blocks it. One round later, or with -1 stored, it is
  // possible, and without an action it is not.
  he_SetData32(a, LC_GELIEBTE_RUNDE, gm_CurrentDate.round); // met this round
  EXPECT_FALSE(lc_RufmordMoeglich(a));
  gm_CurrentDate.round += 1;
  EXPECT_TRUE(lc_RufmordMoeglich(a));
  he_SetData32(a, LC_GELIEBTE_RUNDE, -1); // never met
  EXPECT_TRUE(lc_RufmordMoeglich(a));
  EXPECT_FALSE(lc_RufmordMoeglich(nullptr));
}

} // namespace
