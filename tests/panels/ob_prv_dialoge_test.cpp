// The privilege dialogs' computer branch in a small model: each use against its points,
// money and targets, the requests it leaves executed, and the shared generator untouched by
// every draw the dialogs make.
#include "panels/ob_prv_dialoge.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "gamestate/eval_geld.h"
#include "gamestate/gm_beruf.h"
#include "gamestate/gm_markt.h"
#include "panels/ob_hooks.h"
#include "platform/rnd.h"
#include "tests/actions/he_world.h"
#include "town/amt.h"
#include "town/gs.h"
#include "town/prv.h"
#include "town/town_services.h"

namespace {

// Calls the dialog functions directly for persons other than the player and compares their result
// codes, then the world after Pump has executed the queued requests. Each test sets the points in
// aktion[1], the money and the targets, builds a PrvEvent with use(), and runs one dialog. Where
// nothing may be sent, the queue is inspected before any Pump could empty it. Chance is controlled
// through rnd_LocalSeed, so a draw can be foretold or varied by seed.
class PrvDialoge : public hew::World {
 protected:
  void SetUp() override {
    World::SetUp();
    if (HasFatalFailure()) return;
    // The table test compares gm_Hook with the dialog functions, so the hooks have to be in place
    // before a test body runs.
    ob_InstallHooks();
    amt_InitAemter();
    user = Alive(2, 4, 0);
    other = Alive(3, 4, 1);
    third = Alive(4, 3, 0);
  }
  void TearDown() override {
    // Tests set offices and may change a law. Both tables are put back so the next test does not
    // start from these values.
    amt_InitAemter();
    gs_ResetGesetze();
    World::TearDown();
  }
  gm_Character* Alive(uint16_t slot, uint8_t kind, uint8_t sex) {
    gm_Character* p = Mensch(slot, kind);
    p->active = 1;
    p->age = 40;
    p->sex = sex;
    // The slot doubles as the dynasty, so no two persons made here share one, and -1 in all eight
    // places means no relatives. A test that needs a spouse links both persons itself.
    p->dynastie = slot;
    for (int r = 0; r < 8; ++r) p->verwandte[r] = -1;
    return p;
  }
  // The dialogs are called without a Pump after this, so the amount has to be in the person's
  // account at once.
  void Money(gm_Character* p, int32_t amount) { Obj(p->id, evt::kGeld, amount); }
  static int32_t Cash(gm_Character* p) { return gm_GetGeld(gm_CharListe(p), 0); }
  gm_Character* user = nullptr;
  gm_Character* other = nullptr;
  gm_Character* third = nullptr;
};

// Targets default to -1, meaning none, and the victim is null. Tests of the victim's list change
// the event and the victim afterwards.
PrvEvent use(int32_t first = -1, int32_t second = -1, int32_t number = 0) {
  PrvEvent e{};
  e.event = PRV_NUTZEN;
  e.first_target = first, e.second_target = second, e.number = number;
  return e;
}

TEST_F(PrvDialoge, ThePhysicianAlwaysTakesThePointsAndTheFeeOnlyWhenTheCureWorks) {
  int cured = 0, failed = 0;
  for (uint32_t seed = 1; seed <= 12; ++seed) {
    SCOPED_TRACE(seed);
    // A new person for each seed, in slots 11 to 22, hides the fixture's user. Money, points and
    // the flag of one round therefore cannot leak into the next.
    gm_Character* user = Alive(uint16_t(10 + seed), 4, 0);
    Money(user, 10000);
    user->aktion[1] = 5;
    // The draw is made once here to learn the outcome, then the same seed is set again so the
    // dialog meets the same draw. This holds only while rnd_LocalGet(2) is the first local draw in
    // ob_PrvMedicus.
    rnd_LocalSeed(seed);
    const bool works = rnd_LocalGet(2) == 1;
    rnd_LocalSeed(seed);
    PrvEvent e = use();
    EXPECT_EQ(ob_PrvMedicus(user, &e), OB_PRV_GETAN_ALT);
    Pump();
    // Two points go in either case, 5 to 3. The fee is 200 of 10000, which leaves 9800 after a
    // cure.
    EXPECT_EQ(+user->aktion[1], 3);
    EXPECT_TRUE(user->flags & PRV_BIT_MEDICUS);
    EXPECT_EQ(Cash(user), works ? 9800 : 10000) << "2% of the wealth on success only";
    (works ? cured : failed)++;
  }
  // Both outcomes must turn up among the twelve seeds, or one half of the cash check would never
  // have run.
  EXPECT_GT(cured, 0);
  EXPECT_GT(failed, 0);
  // This is the fixture's user again. One point is below the price of two, so the dialog refuses
  // and queues nothing.
  user->aktion[1] = 1;
  PrvEvent e = use();
  EXPECT_EQ(ob_PrvMedicus(user, &e), OB_PRV_KNAPP);
  EXPECT_TRUE(Requests().empty());
}

TEST_F(PrvDialoge, TheDivorceNeedsTwelvePercentInCashAndPaysTheSpouseEight) {
  struct Case {
    const char* what;
    int32_t money, points;
    bool married;
    uint8_t result;
  };
  const Case cases[] = {
      {"enough of all", 10000, 8, true, OB_PRV_GETAN_ALT},
      {"seven points", 10000, 7, true, OB_PRV_KNAPP},
      {"no spouse", 10000, 8, false, OB_PRV_KEIN_ZIEL},
  };
  // Two fresh slots for each case, so the 800 paid in the first cannot show up in the later ones.
  uint16_t slot = 20;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    gm_Character* user = Alive(slot++, 4, 0);
    gm_Character* other = Alive(slot++, 4, 1);
    Money(user, c.money);
    user->aktion[1] = c.points;
    // Place 0 is the spouse and is linked in both directions, because the divorce has to clear
    // both ends.
    user->verwandte[0] = c.married ? other->id : -1;
    other->verwandte[0] = c.married ? user->id : -1;
    PrvEvent e = use();
    EXPECT_EQ(ob_PrvScheidung(user, &e), c.result);
    Pump();
    const bool done = c.result == OB_PRV_GETAN_ALT;
    EXPECT_EQ(+user->verwandte[0], done || !c.married ? -1 : other->id);
    EXPECT_EQ(+other->verwandte[0], done || !c.married ? -1 : user->id);
    // Eight percent of 10000 is 800, and the spouse started with nothing. A refusal moves no money
    // and takes no points: the seven stay seven.
    EXPECT_EQ(Cash(other), done ? 800 : 0);
    EXPECT_EQ(+user->aktion[1], done ? 0 : c.points);
  }
}

TEST_F(PrvDialoge, ConversionNeverConvertsAFaithAtLeastTheUsersNorADynastyHead) {
  user->klasse = 0;
  user->talente[4] = 100;
  Money(user, 1000);
  other->klasse = 1;
  other->talente[4] = 100; // equal: never
  third->klasse = 1;
  third->talente[4] = 0;   // below: by the draw
  // The head has the same talent of 0 as the third person, who can be converted, so a low talent
  // alone must not be enough.
  gm_Character* head = Alive(5, 7, 0);
  head->klasse = 1;
  head->talente[4] = 0;
  int third_converted = 0;
  for (uint32_t seed = 1; seed <= 30; ++seed) {
    // The classes are set back for each seed; a third person converted once would otherwise be
    // counted in every later round.
    other->klasse = third->klasse = head->klasse = 1;
    user->aktion[1] = 6;
    rnd_LocalSeed(seed);
    PrvEvent e = use();
    ASSERT_EQ(ob_PrvBekehren(user, &e), OB_PRV_GETAN);
    Pump();
    EXPECT_EQ(other->klasse, 1);
    EXPECT_EQ(head->klasse, 1);
    third_converted += third->klasse == 0;
  }
  // Wide bounds on purpose: the draw must succeed often but also fail at least once in thirty
  // rounds.
  EXPECT_GT(third_converted, 10);
  EXPECT_LT(third_converted, 30);
}

TEST_F(PrvDialoge, TheComputersTargetsAreLookedUpAndCheckedBeforeAnythingIsSent) {
  // Plenty of points and money, so a refusal below can come only from the target and not from a
  // shortage.
  user->aktion[1] = 20;
  Money(user, 100000);
  const int32_t kUnknown = 99999;
  struct Case {
    const char* what;
    std::function<uint8_t()> call;
    uint8_t result;
  };
  gm_Character* u = user;
  gm_Character* o = other;
  const Case cases[] = {
      {"frighten nobody", [=] { PrvEvent e = use(kUnknown); return ob_PrvFurcht(u, &e); }, OB_PRV_KEIN_ZIEL},
      {"frighten oneself", [=] { PrvEvent e = use(u->id); return ob_PrvFurcht(u, &e); }, OB_PRV_KEIN_ZIEL},
      {"insult nobody", [=] { PrvEvent e = use(kUnknown); return ob_PrvBeleidigung(u, &e); }, OB_PRV_KEIN_ZIEL},
      {"charm nobody", [=] { PrvEvent e = use(kUnknown, -1, 3); return ob_PrvBecircen(u, &e); }, OB_PRV_KEIN_ZIEL},
      {"hatred with one", [=] { PrvEvent e = use(o->id, kUnknown); return ob_PrvHassErzeugen(u, &e); },
       OB_PRV_KEIN_ZIEL},
      {"peace of one with himself", [=] { PrvEvent e = use(o->id, o->id); return ob_PrvFriedenStiften(u, &e); },
       OB_PRV_KEIN_ZIEL},
      {"question nobody", [=] { PrvEvent e = use(kUnknown); return ob_PrvVerhoer(u, &e); }, OB_PRV_KEIN_ZIEL},
      {"expel from no building", [=] { PrvEvent e = use(-1, kUnknown); return ob_PrvArbeiterAusweisen(u, &e); },
       OB_PRV_KEIN_ZIEL},
      {"dismiss nobody", [=] { PrvEvent e = use(kUnknown); return ob_PrvAbsetzen(u, &e); }, OB_PRV_KEIN_ZIEL},
      {"a victim gone",
       [=] {
         PrvEvent e = use();
         e.event = PRV_NUTZEN_OPFER;
         e.victim = nullptr;
         return ob_PrvUnterschlagung(u, &e);
       },
       OB_PRV_KEIN_ZIEL},
      {"a victim pointer outside the person table",
       [=] {
         // A copy with the same id as a real person but at another address. Looking up the id
         // would accept it, so the pointer itself has to be checked.
         gm_Character stray = *o;
         PrvEvent e = use();
         e.event = PRV_NUTZEN_OPFER;
         e.victim = &stray;
         return ob_PrvVerhoer(u, &e);
       },
       OB_PRV_KEIN_ZIEL},
      {"a building id that is a person's", [=] { PrvEvent e = use(-1, o->id); return ob_PrvArbeiterAusweisen(u, &e); },
       OB_PRV_KEIN_ZIEL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.call(), c.result);
    // Checked without a Pump, so a request queued by the call would still be here.
    EXPECT_TRUE(Requests().empty()) << "nothing sent";
  }
}

TEST_F(PrvDialoge, TheComputersLawMustLieInTheRangeAndDifferFromTheCurrentValue) {
  user->amt = 15;
  int32_t law[TOWN_GESETZ_WORTE] = {};
  ASSERT_EQ(gs_GetGesetz(8, law), 1); // a number law
  // Words 1 and 2 of the law are its least and greatest value, word 6 the current one. All are
  // read once before the loop, so the accepted change has to stay the last case.
  const int32_t lo = law[1], hi = law[2], current = law[6];
  ASSERT_LT(lo, hi);
  struct Case {
    const char* what;
    int32_t number, value, points;
    uint8_t result;
  };
  // The bad laws and values come with enough points, and the case of one point with a good value,
  // so each refusal has one cause. The good value is whichever bound is not current, which also
  // shows that the bounds themselves are allowed.
  const Case cases[] = {
      {"the current value", 8, current, 5, OB_PRV_KEIN_ZIEL},
      {"below the least", 8, lo - 1, 5, OB_PRV_KEIN_ZIEL},
      {"above the most", 8, hi + 1, 5, OB_PRV_KEIN_ZIEL},
      {"no such law", 26, lo, 5, OB_PRV_KEIN_ZIEL},
      {"a negative law", -1, lo, 5, OB_PRV_KEIN_ZIEL},
      {"one point", 8, current == hi ? lo : hi, 1, OB_PRV_KNAPP},
      {"a new value", 8, current == hi ? lo : hi, 5, OB_PRV_GETAN},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    user->aktion[1] = c.points;
    // Cleared for each case, so the bit found afterwards was set by this call.
    user->flags = 0;
    PrvEvent e = use();
    e.number = c.number, e.value = c.value, e.variant = 1;
    EXPECT_EQ(ob_PrvGesetz(user, &e), c.result);
    const bool sent = c.result == OB_PRV_GETAN;
    Pump();
    EXPECT_EQ(+user->aktion[1], sent ? c.points - 2 : c.points);
    EXPECT_EQ((user->flags & PRV_BIT_GESETZ1) != 0, sent);
  }
}

TEST_F(PrvDialoge, TheCharmAndTheAtonementTakeAtMostWhatTheUserHas) {
  struct Case {
    int32_t asked, has, spent;
  };
  // The number asked is held between 1 and the points at hand: 9 with 3 points spends 3, and 0
  // spends 1.
  for (const Case& c : {Case{9, 3, 3}, Case{0, 4, 1}, Case{2, 4, 2}, Case{5, 9, 5}}) {
    SCOPED_TRACE(c.asked);
    user->aktion[1] = c.has;
    PrvEvent e = use(other->id, -1, c.asked);
    EXPECT_EQ(ob_PrvBecircen(user, &e), OB_PRV_GETAN);
    Pump();
    EXPECT_EQ(+user->aktion[1], c.has - c.spent);
  }
  // The atonement has a further limit of nine: 12 asked with 10 points spends 9, with 4 points 4,
  // and -3 spends 1. Its result is 0 and not OB_PRV_GETAN.
  for (const Case& c : {Case{12, 10, 9}, Case{12, 4, 4}, Case{-3, 4, 1}}) {
    SCOPED_TRACE(c.asked);
    user->aktion[1] = c.has;
    PrvEvent e = use(-1, -1, c.asked);
    EXPECT_EQ(ob_PrvAbbitte(user, &e), 0);
    Pump();
    EXPECT_EQ(+user->aktion[1], c.has - c.spent);
  }
  // With no points even the least stake of one cannot be paid, so the call is refused instead of
  // being reduced to nothing.
  user->aktion[1] = 0;
  PrvEvent e = use(other->id, -1, 3);
  EXPECT_EQ(ob_PrvBecircen(user, &e), OB_PRV_KNAPP);
}

TEST_F(PrvDialoge, AProfessionHeldInTheGroupCostsFourANewOneEight) {
  user->beruf = gm_GetBerufId(1, 1);
  ASSERT_NE(user->beruf, 0);
  EXPECT_EQ(ob_PrvBerufKosten(user, gm_GetBerufGruppe(user->beruf)), 4);
  // Any group but the held one will do: 2, or 3 when 2 is already the person's own.
  const int other_group = gm_GetBerufGruppe(user->beruf) == 2 ? 3 : 2;
  EXPECT_EQ(ob_PrvBerufKosten(user, other_group), 8);
  PrvEvent e = use();
  EXPECT_EQ(ob_PrvBerufwechsel(user, &e), OB_PRV_KEIN_ZIEL) << "a head's dialog only";
}

TEST_F(PrvDialoge, SwappingSeatsWithALowerSeatVacantSendsNothing) {
  int up = 0, low = 0;
  // Office 15 yields the two seats directly below it, 14 and 13. Office 14 yields none, which the
  // 0 reports.
  EXPECT_EQ(ob_PrvSesselAemter(15, &up, &low), 1);
  EXPECT_EQ(up, 14);
  EXPECT_EQ(low, 13);
  EXPECT_EQ(ob_PrvSesselAemter(14, &up, &low), 0);
  user->amt = 15;
  user->aktion[1] = 10;
  PrvEvent e = use();
  EXPECT_EQ(ob_PrvSesselTausch(user, &e), OB_PRV_KEIN_ZIEL) << "both lower seats vacant";
  EXPECT_TRUE(Requests().empty());
  user->amt = 16;
  EXPECT_EQ(ob_PrvSesselTausch(user, &e), OB_PRV_KNAPP) << "an office without the right";
  // The player takes another path with its own result of 2, yet the points must stay at 10 just
  // the same.
  player->amt = 15; // the head: the message of the vacant seat only, no form and no request
  player->aktion[1] = 10;
  EXPECT_EQ(ob_PrvSesselTausch(player, &e), 2);
  EXPECT_TRUE(Requests().empty());
  EXPECT_EQ(+player->aktion[1], 10);
}

TEST_F(PrvDialoge, TheDialogsDrawsLeaveTheSharedGeneratorAsItWas) {
  Money(user, 100000);
  Money(other, 5000);
  other->klasse = 1;
  rnd_Seed(4242);
  // Taken after the money is given, so only the dialogs and the Pump calls lie between the two
  // readings. A single shared draw would change the state.
  const uint32_t before = rnd_GetState();
  for (uint32_t seed = 1; seed <= 6; ++seed) {
    rnd_LocalSeed(seed);
    // Points and flags are renewed for each seed, so the earlier rounds' spending does not leave
    // the dialogs refusing before they reach a draw.
    user->aktion[1] = 30;
    user->flags = 0;
    PrvEvent e = use(other->id, third->id, 3);
    ob_PrvMedicus(user, &e);
    ob_PrvBekehren(user, &e);
    ob_PrvHassErzeugen(user, &e);
    ob_PrvFriedenStiften(user, &e);
    // The effects are also run by number, 0 to 5, so covering them does not depend on what
    // ob_PrvWunder does.
    for (int effect = 0; effect < 6; ++effect) ob_PrvWunderEffekt(user, effect);
    ob_PrvWunder(user, &e);
    Pump();
  }
  EXPECT_EQ(rnd_GetState(), before);
}

TEST_F(PrvDialoge, TheTableHoldsEachDialogOnce) {
  for (int i = 0; i < ob_PrvDialogAnzahl; ++i) {
    const ob_PrvDialogZeile& z = ob_PrvDialogTabelle[i];
    EXPECT_GE(z.privileg, 0);
    EXPECT_LT(z.privileg, PRV_COUNT);
    // Comparing with the earlier rows only is enough to meet each pair once.
    for (int k = 0; k < i; ++k) EXPECT_NE(ob_PrvDialogTabelle[k].privileg, z.privileg);
  }
  EXPECT_EQ(gm_Hook.ob_PrvMedicus, &ob_PrvMedicus);
  EXPECT_EQ(gm_Hook.ob_PrvBerufwechsel, &ob_PrvBerufwechsel);
}

} // namespace
