// The tavern's and the church's rules in the actions' small world with the single-player
// command layer: the dice game's entry rule, moves and scoring; the regulars' table's guest
// view; the dark corner's purchase and a purchase that came too late; the indulgence's price,
// share and purchase; the confession; the donation's favour; the sermon's states.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "ai/ai_wirtshaus.h"
#include "gamestate/eval_geld.h"
#include "gamestate/eval_gunst.h"
#include "gamestate/gm_gebaeude.h"
#include "gamestate/gm_markt.h"
#include "gamestate/gm_objekt.h"
#include "panels/lc_kirche.h"
#include "panels/lc_wirtshaus.h"
#include "panels/ob_hooks.h"
#include "platform/rnd.h"
#include "tests/actions/he_world.h"
#include "town/gs.h"
#include "town/town_services.h"

namespace {

// Checks the rules of the tavern and the church at two levels. The plain tests pass handmade
// values to the rule functions and need no world, while the TavernChurch tests set up persons,
// buildings and crimes, call a panel function and let Pump carry out its requests before reading
// money, points or object data. The crime table Straftat is global and is reset on both sides of
// each fixture test. Dice come from the local random generator, and the shared one must stay
// untouched.
constexpr int kGasthof = 55, kKapelle = 20;
constexpr int32_t kFirstCrime = 700; // crime ids apart from the persons' ids

class TavernChurch : public hew::World {
 protected:
  void Prototypes(fx_ProtoSet* s) override {
    fx_SetGebaeude(s, kGasthof, 22, "Gasthof");
    fx_SetGebaeude(s, kKapelle, 7, "Kapelle");
    fx_SetObjekt(s, GM_DUNKLE_ECKE, 3, "ob_DUNKLE_ECKE");
    fx_SetObjekt(s, GM_STAMMTISCH, 3, "ob_STAMMTISCH");
    fx_SetObjekt(s, LC_PROT_SPENDENKASTEN, 12, "ob_SPENDENKAESTCHEN");
    fx_SetObjekt(s, LC_PROT_PREDIGT, 3, "ob_PREDIGT");
  }
  void SetUp() override {
    World::SetUp();
    if (HasFatalFailure()) return;
    ob_InstallHooks();
    priest = Mensch(2, 7);
    player->active = priest->active = 1;
    gs_ResetStraftaten();
  }
  void TearDown() override {
    // Straftat outlives the fixture, and open crimes left in it would count in the next test.
    gs_ResetStraftaten();
    World::TearDown();
  }
  int32_t Money(gm_Character* p) { return gm_GetGeld(gm_CharListe(p), 0); }
  // Adds the money directly, without a request, so Money sees it before any Pump.
  void Give(gm_Character* p, int32_t cash) { gm_AddObjekt(p->id, evt::kGeld, cash); }
  // n open crimes of the player, of the first law with penalty points.
  void Crimes(int n) {
    // The loop stops at the first law whose fourth word is above zero. A law without points would
    // leave the indulgence with nothing to price.
    int law = -1;
    for (int k = 0; k < 26 && law < 0; ++k) {
      int32_t w[TOWN_GESETZ_WORTE] = {};
      if (gs_GetGesetz(k, w) && w[3] > 0) law = k;
    }
    // A failed ASSERT leaves only Crimes; the calling test goes on with no crimes written.
    ASSERT_GE(law, 0);
    for (int i = 0; i < n; ++i) {
      // Entries are written from index 0 upwards and replace what stood there, with ids 700, 701
      // and so on. Status 1 is what gs_CountOffeneStraftaten counts as open, and -1 means no
      // victim and no place.
      Straftat[i].st_id = kFirstCrime + i;
      Straftat[i].taeter = player->id;
      Straftat[i].opfer = -1;
      Straftat[i].law = uint8_t(law);
      Straftat[i].status = 1;
      Straftat[i].lifetime = 10;
      Straftat[i].place = -1;
    }
  }
  gm_GebaeudeInst* Church() {
    gm_GebaeudeInst* g = gm_CreateGebaeude(kKapelle, priest->slot);
    EXPECT_NE(g, nullptr);
    // The operator is stored as a slot, not as an id. Church reads the priest member when it is
    // called, so a test that wants another operator must change priest first.
    if (g) g->betreiber = priest->slot;
    return g;
  }
  gm_Character* priest = nullptr;
};

// ---- the dice game ----

TEST(TavernRules, TheEntryRuleWantsTheDrawTheHourAndTheWealth) {
  // The expected values fit 0.66 * chance - 0.10 after an offer and 0.66 * chance - 0.02 after a
  // refusal: from 0.5 that is 0.23 or 0.31. Before 12 o'clock the chance is returned unchanged.
  struct Case {
    float draw, chance;
    int hour;
    int32_t wealth;
    bool offered;
    float after;
  } cases[] = {
      {0.1f, 1.0f, 14, 10000, true, 0.56f},   // offered: the chance falls by the visit's rule
      {0.1f, 1.0f, 11, 50000, false, 1.0f},   // 11 o'clock: never, and the chance stays
      {0.1f, 1.0f, 12, 9999, false, 0.64f},   // too poor: refused after 11, the smaller cut
      {0.5f, 0.5f, 20, 50000, false, 0.31f},  // the draw at the chance refuses
      {0.49f, 0.5f, 20, 50000, true, 0.23f},
  };
  for (const Case& c : cases) {
    // Packs hour and wealth into one number for the failure message: 14 and 10000 read as 1410000.
    SCOPED_TRACE(c.hour * 100000 + c.wealth);
    const lc_WuerfelEintritt e = lc_WuerfelZugang(c.draw, c.chance, c.hour, c.wealth);
    EXPECT_EQ(e.offen, c.offered);
    EXPECT_NEAR(e.chance, c.after, 1e-5);
  }
}

TEST(TavernRules, TheAllowedMovesFollowTheLastMove) {
  gm_Character human{};
  human.kind = 6;
  ai_WirtshausSpiel g{};
  g.spieler[0].person = &human;
  // Each row gives the player's state and number of dice, then whether moves 1 to 4 are open.
  // State 0 allows only the opening move, state 4 none, and a full set of dice takes move 2 away
  // even in state 2.
  struct Case {
    uint8_t zustand, anzahl;
    bool allowed[4]; // moves 1 to 4
  } cases[] = {
      {0, 0, {true, false, false, false}},  {1, 3, {false, true, true, true}},
      {2, 5, {false, true, true, true}},    {2, AI_WUERFEL_MAX, {false, false, true, true}},
      {3, 4, {false, false, true, true}},   {4, 4, {false, false, false, false}},
  };
  for (const Case& c : cases) {
    g.spieler[0].zustand = c.zustand;
    g.spieler[0].anzahl = c.anzahl;
    for (int m = 1; m <= 4; ++m)
      EXPECT_EQ(ai_WirtshausSpielCanDo(&g, &human, m) != 0, c.allowed[m - 1]) << int(c.zustand) << " move " << m;
  }
}

TEST(TavernRules, TheDiceDecideByPhase) {
  gm_Character a{}, b{};
  a.kind = 6;
  b.kind = 10;
  struct Case {
    uint8_t phase;
    // The arrays behind these lists live as long as cases, because they are initialised in its own
    // declaration. A Case copied out of this scope would point at dead storage.
    std::initializer_list<uint8_t> first, second;
    uint8_t z1, z2;
    uint8_t result;
  } cases[] = {
      {AI_PHASE_GEWUERFELT, {4, 4, 4}, {6, 5, 2}, 1, 1, AI_PHASE_ERSTER_GEWINNT},  // three alike win the opening
      {AI_PHASE_GEWUERFELT, {6, 5, 2}, {2, 2, 2}, 1, 1, AI_PHASE_ZWEITER_GEWINNT},
      {AI_PHASE_GEWUERFELT, {6, 5, 2}, {3, 1, 2}, 1, 1, AI_PHASE_ERSTER},
      {AI_PHASE_ERSTER, {6, 6, 5, 1}, {3, 1, 2}, 2, 1, AI_PHASE_ZWEITER_GEWINNT},   // 18 is over
      {AI_PHASE_ERSTER, {6, 6, 5}, {3, 1, 2}, 2, 1, AI_PHASE_ZWEITER},              // 17 stays in
      {AI_PHASE_ZWEITER, {6, 6, 4}, {6, 5, 4}, 3, 3, AI_PHASE_ERSTER_GEWINNT},       // both stand: the higher
      {AI_PHASE_ZWEITER, {6, 5, 4}, {6, 5, 4}, 3, 3, AI_PHASE_ZWEITER_GEWINNT},      // a tie goes to the second
  };
  for (const Case& c : cases) {
    // A fresh zeroed game for each case keeps dice of a longer hand from reaching the next one.
    ai_WirtshausSpiel g{};
    g.phase = c.phase;
    g.spieler[0].person = &a;
    g.spieler[1].person = &b;
    int i = 0;
    for (uint8_t w : c.first) g.spieler[0].wuerfel[i++] = w;
    g.spieler[0].anzahl = uint8_t(i);
    i = 0;
    for (uint8_t w : c.second) g.spieler[1].wuerfel[i++] = w;
    g.spieler[1].anzahl = uint8_t(i);
    g.spieler[0].zustand = c.z1;
    g.spieler[1].zustand = c.z2;
    ai_WirtshausSpielEval(&g);
    EXPECT_EQ(g.phase, c.result) << int(c.phase) << " " << ai_WuerfelSumme(&g.spieler[0]);
    // The question is asked for the first seat, so both a win of the second and a game still
    // running must answer false.
    EXPECT_EQ(lc_WuerfelGewonnen(&g, &a), c.result == AI_PHASE_ERSTER_GEWINNT);
  }
}

TEST(TavernRules, RollingDiceRedrawAtGrowingIntervalsAndStandInTwoRows) {
  int32_t step = 0;
  // Each interval is the one before times 1.5, cut to a whole number, after a start at 2: 3 * 1.5
  // = 4.5 gives 4, then 6, then 9.
  const int32_t expect[] = {2, 3, 4, 6, 9};
  // The result is stored back into step inside the check, as the function keeps no state and needs
  // the last interval as its input.
  for (int32_t e : expect) EXPECT_EQ(step = lc_WuerfelIntervall(step), e);
  int32_t x = 0, y = 0;
  lc_WuerfelPos(0, &x, &y);
  EXPECT_EQ(x, 28);
  EXPECT_EQ(y, 29);
  // Die 8 is back at the left edge, 41 pixels lower, so it opens the second row.
  lc_WuerfelPos(8, &x, &y);
  EXPECT_EQ(x, 28);
  EXPECT_EQ(y, 70);
}

TEST_F(TavernChurch, AGameThroughPaysTheStakesAndAWinnerGetsThePot) {
  Give(player, 100000);
  // Eleven seeds give eleven different games, so the money rule is not checked on a single course
  // of play. The player's money carries over, which is why before is read anew each time.
  for (uint32_t seed = 1; seed < 12; ++seed) {
    SCOPED_TRACE(seed);
    rnd_LocalSeed(seed);
    // Taken before the game starts, so a draw from the shared generator anywhere in the opening,
    // the moves or the payout would show up at the end.
    const uint32_t shared = rnd_GetState();
    const int32_t before = Money(player);
    ai_WirtshausSpiel g{};
    ASSERT_EQ(ai_WirtshausSpielInit(player, &g, 1), 1);
    lc_WuerfelEroeffnung(&g, player);
    int stands = 0;
    // The limit of 40 turns keeps a game that never ends from hanging the test; the ASSERT after
    // the loop then reports it.
    for (int turn = 0; turn < 40 && !lc_WuerfelVorbei(&g); ++turn)
      stands += lc_WuerfelSpielerZug(&g, player, AI_ZUG_STEHEN) ? 1 : 0;
    ASSERT_TRUE(lc_WuerfelVorbei(&g));
    const bool won = lc_WuerfelGewonnen(&g, player);
    // Only a win leaves something to send, so the payout returns a request number of 0 or more for
    // a winner and a negative value otherwise.
    EXPECT_EQ(lc_WuerfelAuszahlen(&g, player) >= 0, won);
    Pump();
    // The player paid the stake and a raise for every stand; the winner gets the pot.
    const int32_t paid = g.einsatz + stands * g.erhoehung;
    EXPECT_EQ(Money(player), before - paid + (won ? g.topf : 0));
    EXPECT_EQ(rnd_GetState(), shared) << "the game drew from the shared generator";
  }
}

// ---- the regulars' table ----

TEST_F(TavernChurch, AGuestSeesWhetherHeMayJoin) {
  gm_Character* landlord = Mensch(3, 3);
  gm_GebaeudeInst* here = gm_CreateGebaeude(kGasthof, landlord->slot);
  // The second tavern is needed for LC_GAST_ANDERSWO, where the player already sits at a table in
  // another building.
  gm_GebaeudeInst* there = gm_CreateGebaeude(kGasthof, landlord->slot);
  ASSERT_TRUE(here && there);
  gm_ObjektInst* table = Obj(here->id, GM_STAMMTISCH, 1);
  gm_ObjektInst* other = Obj(there->id, GM_STAMMTISCH, 1);
  // Writes the four member ids at offsets 0, 4, 8 and 12. All seats are set to -1 first, so nobody
  // from the previous case stays at the table.
  auto seat = [](gm_ObjektInst* t, std::initializer_list<int32_t> ids) {
    int i = 0;
    for (int k = 0; k < 4; ++k) gm_SetInt32(t->class_data, 4 * k, -1);
    for (int32_t id : ids) gm_SetInt32(t->class_data, 4 * i++, id);
  };
  struct Case {
    std::initializer_list<int32_t> here, there;
    lc_GastZustand expect;
  } cases[] = {
      {{}, {}, LC_GAST_FREI},
      {{priest->id, player->id}, {}, LC_GAST_MITGLIED},
      {{priest->id, 103, 104, 105}, {}, LC_GAST_VOLL},
      {{priest->id}, {player->id}, LC_GAST_ANDERSWO},
  };
  Mensch(4);
  Mensch(5);
  for (const Case& c : cases) {
    seat(table, c.here);
    seat(other, c.there);
    EXPECT_EQ(lc_StammtischGastZustand(player, here, table), c.expect);
  }
}

TEST(TavernRules, TheMembersCardsStandTwoARow) {
  int32_t x = 0, y = 0;
  lc_StammtischKarte(0, 448, 100, &x, &y); // d = 82, e = 1
  // The left column starts at 82 + 1 - 10 = 73. Card 3 stands in the right column, one card of 110
  // and a second gap of 82 further on, at 265, and one row of 130 lower.
  EXPECT_EQ(x, 73);
  EXPECT_EQ(y, 100);
  lc_StammtischKarte(3, 448, 100, &x, &y);
  EXPECT_EQ(x, 110 + 164 + 1 - 10);
  EXPECT_EQ(y, 230);
}

// ---- the dark corner ----

TEST_F(TavernChurch, AnOfferSoldAMomentBeforeChargesNothingAndAStandingOneIsBought) {
  gm_Character* landlord = Mensch(3, 7);
  landlord->active = 1;
  gm_GebaeudeInst* tavern = gm_CreateGebaeude(kGasthof, landlord->slot);
  ASSERT_NE(tavern, nullptr);
  tavern->betreiber = landlord->slot;
  gm_ObjektInst* corner = Obj(tavern->id, GM_DUNKLE_ECKE, 1);
  Crimes(2);
  // The corner holds three crime ids, four bytes apart, with -1 for an empty place. The third
  // place stays empty so that an invalid offer is covered too.
  for (int i = 0; i < 3; ++i) gm_SetInt32(corner->class_data, 4 * i, i < 2 ? kFirstCrime + i : -1);
  // The crimes are the priest's here, so the player buys evidence of another.
  Straftat[0].taeter = Straftat[1].taeter = priest->id;
  Give(player, 200000);
  lc_EckeAngebot offers[3];
  // The offers are a copy of the corner's state at this moment. They stay marked as valid when the
  // corner changes afterwards, so lc_EckeKaufen has to compare with the corner again.
  lc_EckeAngebote(corner, landlord, offers);
  ASSERT_TRUE(offers[0].gueltig && offers[1].gueltig);
  EXPECT_FALSE(offers[2].gueltig);
  // The offer names the offender by slot, while Straftat holds his id.
  EXPECT_EQ(offers[0].taeter, priest->slot);
  // Another buyer took the first a moment ago.
  gm_SetInt32(corner->class_data, 0, -1);
  EXPECT_EQ(lc_EckeKaufen(player, tavern, corner, offers[0]), 0);
  Pump();
  EXPECT_EQ(Money(player), 200000);
  EXPECT_EQ(lc_EckeKaufen(player, tavern, corner, offers[1]), 1);
  Pump();
  EXPECT_EQ(Money(player), 200000 - offers[1].preis);
  // The landlord gets the full price, without a deduction, and the place at offset 4 is emptied so
  // that the same offer cannot be sold twice.
  EXPECT_EQ(Money(landlord), offers[1].preis);
  EXPECT_EQ(gm_GetInt32(corner->class_data, 4), -1);
  ASSERT_NE(int32_t(player->id), kFirstCrime + 1); // else the pair reads alike both ways
  // Here -2 is the answer for a pair of crime and holder that is already on record, not an error.
  EXPECT_EQ(gs_FindBeweisSlot(kFirstCrime + 1, player->id), -2) << "the evidence is the buyer's";
  EXPECT_NE(gs_FindBeweisSlot(player->id, kFirstCrime + 1), -2) << "no pair with holder and crime swapped";
}

// ---- the church ----

TEST(ChurchRules, TheIndulgencePriceAndThePriestsShare) {
  // The rich cases come to half a percent of the wealth per point, times the factor: 10000000
  // gives 50000, so 1 point at 1.5 costs 75000 and 2 points at 1.2 cost 120000. The floor of 3200
  // does not apply without points.
  struct Case {
    int32_t wealth, points;
    float factor;
    int32_t price;
  } cases[] = {
      {1000, 1, 1.0f, 3200},            // a poor player pays the floor
      {1000, 0, 1.0f, 0},               // nothing to forgive
      {10000000, 1, 1.5f, 75000},       // the priest's own factor
      {10000000, 2, 1.2f, 120000},
  };
  for (const Case& c : cases) EXPECT_EQ(lc_AblassPreis(c.wealth, c.points, c.factor), c.price) << c.wealth;
  // The share is the price divided by its decimal logarithm and cut to a whole number: 3200 /
  // 3.505 gives 912, and 100000 / 5 gives 20000.
  EXPECT_EQ(lc_AblassAnteil(3200), int32_t(3200.0 / std::log10(3200.0)));
  EXPECT_EQ(lc_AblassAnteil(100000), 20000);
  // Without persons to compare, the factor is 1.5.
  EXPECT_FLOAT_EQ(lc_AblassFaktor(nullptr, nullptr), 1.5f);
}

TEST(ChurchRules, TheConfessionNamesChangeAtTheRound) {
  // The two names are neighbouring texts, and from round 117 on both move up by two.
  EXPECT_EQ(lc_KonfessionText(0, 116), 5513);
  EXPECT_EQ(lc_KonfessionText(1, 116), 5514);
  EXPECT_EQ(lc_KonfessionText(0, 117), 5515);
  EXPECT_EQ(lc_KonfessionText(1, 117), 5516);
  // Half the action points, rounded down, is the number of crimes a confession closes.
  EXPECT_EQ(lc_BeichteSchliesst(5), 2);
  EXPECT_EQ(lc_BeichteSchliesst(6), 3);
}

TEST_F(TavernChurch, TheIndulgenceClosesTheCrimesAndPaysThePriestHisShare) {
  gm_GebaeudeInst* church = Church();
  ASSERT_NE(church, nullptr);
  Crimes(3);
  Give(player, 50000);
  // Points and price must be read before the purchase, since it closes the crimes and lowers the
  // wealth they are computed from.
  const int32_t points = gs_SumStrafpunkte(player);
  const int32_t price = lc_AblassPreis(eval_GetVermoegen(player), points, lc_AblassFaktor(player, priest));
  ASSERT_GE(price, LC_ABLASS_MIN);
  EXPECT_EQ(lc_AblassKaufen(player, church), 1);
  Pump();
  EXPECT_EQ(gs_CountOffeneStraftaten(player->id), 0);
  EXPECT_EQ(player->aktion[7], price);
  EXPECT_EQ(Money(player), 50000 - price);
  // The priest starts without money, so his balance is exactly the share and not the whole price.
  EXPECT_EQ(Money(priest), lc_AblassAnteil(price));
}

TEST_F(TavernChurch, AConfessionClosesHalfItsPoints) {
  gm_GebaeudeInst* church = Church();
  ASSERT_NE(church, nullptr);
  for (int k : {5, 6}) {
    SCOPED_TRACE(k);
    // Each round starts again from six open crimes and full points, otherwise the second would
    // count what the first left over.
    gs_ResetStraftaten();
    Crimes(6);
    player->aktion[GM_AKTION_PUNKTE] = 10;
    priest->aktion[GM_AKTION_PUNKTE] = 0;
    lc_Beichten(player, priest, church, k);
    Pump();
    // With 5 points 6 - 2 = 4 crimes stay open, with 6 points 6 - 3 = 3. The priest gains one
    // action point in both rounds.
    EXPECT_EQ(gs_CountOffeneStraftaten(player->id), 6 - k / 2);
    EXPECT_EQ(player->aktion[GM_AKTION_PUNKTE], 10 - k);
    EXPECT_EQ(priest->aktion[GM_AKTION_PUNKTE], 1);
  }
}

TEST_F(TavernChurch, ADonationGivesThePriestItsFavourAndHisConfessionAFifth) {
  gm_GebaeudeInst* church = Church();
  ASSERT_NE(church, nullptr);
  gm_ObjektInst* box = Obj(church->id, LC_PROT_SPENDENKASTEN, 1);
  gm_Character* same = Mensch(3);
  gm_Character* other = Mensch(4);
  // The donation also moves the opinion of persons who share the priest's klasse. One person on
  // each side shows that the others stay at 0.
  priest->klasse = same->klasse = 1;
  other->klasse = 0;
  Give(player, 10000);
  Give(priest, 10000);
  // Read before the donation, which lowers the player's wealth. The basis is 10000 + 10000 here,
  // and the minimum is one percent of it.
  const int64_t w = lc_SpendenBasis(eval_GetVermoegen(player), eval_GetVermoegen(priest));
  EXPECT_EQ(w, 20000);
  EXPECT_EQ(lc_SpendenMinimum(w), 200);
  const int32_t f = lc_SpendenSenden(player, priest, box, 1000);
  // Integer division cuts the favour: 255000 / 20000 = 12.75 gives 12.
  EXPECT_EQ(f, 1000 * 255 / 20000);
  Pump();
  // The money lands in the box and not in the priest's own purse.
  EXPECT_EQ(gm_GetGeld(gm_ObjListe(box), 0), 1000);
  EXPECT_EQ(eval_GetGunst(player, priest), f);
  EXPECT_EQ(eval_GetGunst(player, same), lc_SpendenGunstAndere(f));
  EXPECT_EQ(eval_GetGunst(player, other), 0);
}

TEST_F(TavernChurch, TheSermonGoesThroughItsStatesAndIsWithdrawn) {
  // Must come before Church, which makes whoever priest points to the operator.
  priest = player; // the player runs the church
  gm_GebaeudeInst* church = Church();
  ASSERT_NE(church, nullptr);
  gm_ObjektInst* sermon = lc_PredigtObjekt(church);
  ASSERT_NE(sermon, nullptr) << "a chapel is made with its sermon";
  gm_Character* target = Mensch(3);
  player->aktion[GM_AKTION_PUNKTE] = 5;
  EXPECT_EQ(lc_PredigtZustand(church, player), 0);
  lc_PredigtVorbereiten(player, sermon);
  Pump();
  EXPECT_EQ(lc_PredigtZustand(church, player), 1);
  EXPECT_EQ(player->aktion[GM_AKTION_PUNKTE], 4);
  lc_PredigtZiel(sermon, target->id, 3, 7);
  Pump();
  EXPECT_EQ(lc_PredigtZustand(church, player), 2);
  EXPECT_EQ(gm_GetInt32(sermon->class_data, LC_PREDIGT_ZIEL), +target->id);
  EXPECT_EQ(sermon->class_data[LC_PREDIGT_THEMA1], 3);
  EXPECT_EQ(sermon->class_data[LC_PREDIGT_THEMA2], 7);
  // Withdrawing clears the target's topics to 255 but keeps the sermon prepared, so the state
  // falls from 2 to 1 and not to 0.
  lc_PredigtZurueck(sermon);
  Pump();
  EXPECT_EQ(lc_PredigtZustand(church, player), 1);
  EXPECT_EQ(sermon->class_data[LC_PREDIGT_THEMA1], 255);
  // A sermon's state is judged by the current operator, so the change takes effect at once,
  // without a request.
  church->betreiber = Mensch(5)->slot; // no longer his church
  EXPECT_EQ(lc_PredigtZustand(church, player), 3);
}

} // namespace
