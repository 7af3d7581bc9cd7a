// The money lender's rules in the actions' small world with the single-player command layer:
// the credit window's count, taking an offer as one group that a full action table keeps
// from being sent, repaying as one group that ends the credit when it comes back, the
// exchange's fee and moves in both directions, the currency rows' order, the capital field,
// the release's transfer of nothing and the courier's fee.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "actions/handlers/he_kredit.h"
#include "gamestate/commands/cm_command.h"
#include "gamestate/gm_dynastie.h"
#include "gamestate/gm_gebaeude.h"
#include "gamestate/gm_markt.h"
#include "gamestate/gm_objekt.h"
#include "locations/lc_geldleihe.h"
#include "locations/lc_waehrung.h"
#include "panels/lc_kredit.h"
#include "panels/ob_hooks.h"
#include "shell/ingame/sv_boxes.h"
#include "tests/actions/he_world.h"

namespace {

constexpr int kGulden = evt::kGeld; // one base money a unit
constexpr int kTaler = 2;           // three a unit
constexpr int kAlbus = 3;           // four a unit
constexpr int kGeldleihe = 14;
constexpr int kAndereBank = 15;

// Sending puts commands in a queue. A test then either calls Pump, which runs them as if they had
// come back, or Requests, which hands them over for inspection without running them.
class Kredit : public hew::World {
 protected:
  void Prototypes(fx_ProtoSet* s) override {
    // Money amounts throughout these tests are in base money, not units: 50 Taler are held as 150,
    // 100 Albus as 400.
    fx_SetObjekt(s, kTaler, 9, "Taler");
    fx_SetObjekt(s, kAlbus, 9, "Albus");
    // The two houses differ in nothing but their prototype number, so a second one stands for
    // another house of the same kind.
    fx_SetGebaeude(s, kGeldleihe, 5, "Geldleihe");
    fx_SetGebaeude(s, kAndereBank, 5, "Geldleihe");
  }
  void SetUp() override {
    World::SetUp();
    // A failed assertion in the base SetUp returns from that function alone, so this one has to
    // stop by itself before it uses a half-built world.
    if (HasFatalFailure()) return;
    ob_InstallHooks();
    // The lender has to exist before House is called, because House reads his slot.
    lender = Mensch(2, 4);
    bank = House(kGeldleihe);
    ASSERT_NE(bank, nullptr);
    // This action type serves as filler when a test needs a full action table.
    he_Register(27, hew::keep, hew::keep);
  }
  gm_GebaeudeInst* House(int prototype) {
    gm_GebaeudeInst* g = gm_CreateGebaeude(prototype, lender->slot);
    // The operator is set as well as the owner, since the exchange decides by betreiber who pays
    // no fee.
    if (g) g->betreiber = lender->slot;
    return g;
  }
  // Returns the amount of the first entry with this prototype, in base money. An absent entry and
  // an empty one both read as 0.
  int32_t Held(gm_ListHead list, int prototype) {
    for (gm_ObjektInst* o = gm_ListFirst(list); o; o = gm_Next(o))
      if (o->prototype == prototype) return o->amount;
    return 0;
  }
  int32_t Money(gm_Character* p) { return Held(gm_CharListe(p), kGulden); }
  // A credit taken through the dialog's group and run as the command layer brings it back.
  HE* Take(const eval_KreditAngebot& offer, gm_GebaeudeInst* at = nullptr) {
    if (lc_SendeKredit(at ? at : bank, player, offer, 0) < 0) return nullptr;
    Pump();
    // The credit exists after Pump has run the group, not after the send, so the list is read
    // here. The last entry is taken as the new credit.
    std::vector<HE*> all = Of(HE_KREDIT);
    return all.empty() ? nullptr : all.back();
  }
  // Reduces a group to its command types in order. Long payloads are split, and leaving out their
  // parts keeps the expected lists independent of payload length.
  static std::vector<uint8_t> Types(const std::vector<cm_Command>& cs) {
    std::vector<uint8_t> out;
    for (const cm_Command& c : cs)
      if (c.type != 7) out.push_back(c.type); // the parts of a long payload
    return out;
  }
  gm_Character* lender = nullptr;
  gm_GebaeudeInst* bank = nullptr;
};

// Two credits still allow a new one, three do not, and a count above three gets a text of its own.
// The second half takes one credit at the other house and two here.
TEST_F(Kredit, TheCreditWindowCountsOnlyThisHousesCreditsAndStopsAtThree) {
  struct Case {
    int n;
    int32_t text;
    bool neu;
  } cases[] = {{0, LC_TXT_KREDIT_KEINER, true}, {2, LC_TXT_KREDIT_ANZAHL, true},
               {3, LC_TXT_KREDIT_DREI, false},  {9, LC_TXT_KREDIT_ZU_VIELE, false}};
  for (const Case& c : cases) {
    const lc_KreditRegel r = lc_KreditZaehlung(c.n);
    EXPECT_EQ(r.text, c.text) << c.n;
    EXPECT_EQ(r.neu, c.neu) << c.n;
  }
  gm_AddObjekt(bank->id, kGulden, 100000);
  gm_GebaeudeInst* other = House(kAndereBank);
  ASSERT_NE(other, nullptr);
  gm_AddObjekt(other->id, kGulden, 100000);
  ASSERT_NE(Take({100, 2, 10}, other), nullptr);
  ASSERT_NE(Take({100, 2, 10}), nullptr);
  ASSERT_NE(Take({200, 3, 12}), nullptr);
  EXPECT_EQ(lc_LaufendeKredite(player, bank, nullptr), 2) << "the other house's credit is counted here";
  // Without a house the filter falls away: 1 there and 2 here make 3.
  EXPECT_EQ(lc_LaufendeKredite(player, nullptr, nullptr), 3);
}

// The same offer is sent twice. Requests removes the first group from the queue, so Pump runs just
// the second and the player gains 1000, not 2000.
TEST_F(Kredit, TakingAnOfferIsOneGroupAndAFullActionTableSendsNothing) {
  gm_AddObjekt(bank->id, kGulden, 500);
  const int32_t before = Money(player);
  ASSERT_GE(lc_SendeKredit(bank, player, {1000, 3, 12}, 1), 0);
  EXPECT_EQ(Types(Requests()), (std::vector<uint8_t>{5, 16, 28, 23, 6})); // looked at, not run
  ASSERT_GE(lc_SendeKredit(bank, player, {1000, 3, 12}, 1), 0);
  Pump();
  // The house pays out even when its capital is short; the credit runs and the offer is gone.
  EXPECT_EQ(Money(player), before + 1000);
  const std::vector<HE*> credits = Of(HE_KREDIT);
  ASSERT_EQ(credits.size(), 1u);
  // The unary plus hands the macro a copied value instead of a reference to the record's field.
  EXPECT_EQ(he_GetData32(credits[0], he_kredit::BORROWER), +player->id);
  EXPECT_EQ(he_GetData32(credits[0], he_kredit::PRINCIPAL), 1000);
  EXPECT_EQ(he_GetData32(credits[0], he_kredit::RATE), 12);
  EXPECT_EQ(credits[0]->character_id, +lender->id);
  // Offers lie 12 bytes apart, so offer 1 starts at offset + 12. A first word of -1 marks it as
  // taken.
  EXPECT_EQ(gm_GetInt32(bank->klassen_daten, EVAL_KREDIT_OFFSET + 12), -1);

  // The shared actions' share of the table full.
  for (int i = int(he_LiveCount); i < HE_MAX; ++i) {
    HE_request r = he_NewRequest(27, -1, HE_FLAG_DECIDING);
    // The shared actions may run out of places before HE_MAX is reached, so a failed create is the
    // normal end of the fill.
    if (!he_Create(&r)) break;
  }
  const int32_t money = Money(player);
  // The refusal must come before anything is queued: no command, no money moved, and offer 0 keeps
  // its first word instead of turning to -1.
  EXPECT_EQ(lc_SendeKredit(bank, player, {1000, 3, 12}, 0), -1);
  EXPECT_TRUE(Requests().empty());
  EXPECT_EQ(Money(player), money);
  EXPECT_EQ(gm_GetInt32(bank->klassen_daten, EVAL_KREDIT_OFFSET), 0);
}

// The house starts with 5000 and lends 1000, which leaves 4000. The first repayment fails for lack
// of money, the second brings the house back to 5000.
TEST_F(Kredit, RepayingIsOneGroupThatEndsTheCreditWhenItComesBack) {
  gm_AddObjekt(bank->id, kGulden, 5000);
  HE* credit = Take({1000, 3, 12});
  ASSERT_NE(credit, nullptr);
  // Without the money the group is refused whole: the credit runs on.
  gm_SubObjekt(player->id, kGulden, Money(player));
  ASSERT_FALSE(sv_CheckGeld(player, 1000, 0)) << "the dialog's check lets a borrower without money repay";
  // Sending succeeds even without the money. The refusal happens when the group runs, and then
  // neither the phase nor the house's money changes.
  ASSERT_GE(lc_SendeTilgung(bank, credit), 0);
  Pump();
  EXPECT_EQ(credit->phase, 0);
  EXPECT_EQ(Held(gm_GebListe(bank), kGulden), 4000);

  gm_AddObjekt(player->id, kGulden, 1500);
  ASSERT_GE(lc_SendeTilgung(bank, credit), 0);
  // The sender must not end the credit itself. Until Pump the phase stays 0 and the credit still
  // counts as running.
  EXPECT_EQ(credit->phase, 0) << "ended before its command came back";
  EXPECT_EQ(lc_LaufendeKredite(player, bank, nullptr), 1);
  Pump();
  // An ended credit keeps its record for a while but no longer counts as running. The player is
  // left with 1500 - 1000 = 500.
  EXPECT_EQ(credit->phase, HE_PHASE_ENDED);
  EXPECT_EQ(Money(player), 500);
  EXPECT_EQ(Held(gm_GebListe(bank), kGulden), 5000);
  EXPECT_EQ(lc_LaufendeKredite(player, bank, nullptr), 0);
  he_RunKredit(credit); // its next run frees it, without interest
  // The record is gone after that run, so credit must not be read from here on.
  EXPECT_TRUE(Of(HE_KREDIT).empty());
  EXPECT_EQ(Money(player), 500);

  gm_Dynastie* d = gm_GetDynastie(player);
  if (d) {
    // The entry is compared with its value just before the call, so earlier bookings do not
    // matter.
    const int32_t was = d->runde.posten[GM_POSTEN_TILGUNG];
    lc_BucheTilgung(player, 1000);
    EXPECT_EQ(d->runde.posten[GM_POSTEN_TILGUNG], was + 1000);
  }
}

// Each case only computes the moves and never sends them, so the holdings set up here are the same
// for all of them. The fee is 5 percent of the base amount but at least one unit: 40 Taler are 120
// and cost 6, while 1 Taler is 3 and costs 3.
TEST_F(Kredit, TheExchangeFeeAndItsFourMovesConserveBaseMoney) {
  gm_AddObjekt(bank->id, kTaler, 3 * 50); // 50 Taler
  gm_AddObjekt(bank->id, kGulden, 1000);
  gm_AddObjekt(player->id, kGulden, 10000);
  gm_AddObjekt(player->id, kAlbus, 4 * 100);
  gm_SetInt32(bank->klassen_daten, LC_BANK_GEBUEHR, 5);
  struct Case {
    const char* what;
    bool buy, as_lender;
    // In a purchase held is the currency bought and target the one paid with. In a sale held is
    // the currency given away and target the one received.
    int16_t held, target;
    // The limit counts units: a sale of 90 Albus is cut to 50 units, which makes 50 * 4 = 200 base
    // money and a fee of 10.
    int32_t units;
    int32_t amount, fee; // base money
  } cases[] = {
      {"a visitor buys 40 Taler with Gulden: 5 percent", true, false, kTaler, kGulden, 40, 120, 6},
      {"a visitor buys 1 Taler: at least one Taler", true, false, kTaler, kGulden, 1, 3, 3},
      {"the lender buys without a fee", true, true, kTaler, kGulden, 40, 120, 0},
      {"a visitor sells 20 Albus for Taler: 5 percent", false, false, kAlbus, kTaler, 20, 80, 4},
      {"a visitor sells 2 Albus: at least one Albus", false, false, kAlbus, kTaler, 2, 8, 4},
      {"a sale above the house's 50 Taler is cut to 50", false, false, kAlbus, kTaler, 90, 200, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const uint16_t op = bank->betreiber;
    // The player becomes the operator for this one calculation. The old operator is put back
    // before the first ASSERT, so the next case sees a visitor again.
    if (c.as_lender) bank->betreiber = player->slot;
    const lc_Wechsel w = c.buy ? lc_WechselKauf(bank, player, c.held, c.units, c.target)
                               : lc_WechselVerkauf(bank, player, c.held, c.units, c.target);
    bank->betreiber = op;
    ASSERT_EQ(w.text, 0);
    EXPECT_EQ(w.gebuehr, c.fee);
    int64_t created = 0, destroyed = 0, player_net = 0, house_net = 0;
    for (const lc_Geldzug& z : w.zug) {
      // A side of -1 is nobody: money taken from it comes into being, money given to it vanishes.
      // One currency turns into another this way, so both sums must agree.
      if (z.geber == -1) created += z.betrag;
      if (z.empfaenger == -1) destroyed += z.betrag;
      if (z.empfaenger == player->id) player_net += z.betrag;
      if (z.geber == player->id) player_net -= z.betrag;
      if (z.empfaenger == bank->id) house_net += z.betrag;
      if (z.geber == bank->id) house_net -= z.betrag;
    }
    EXPECT_EQ(created, destroyed) << "money made or lost";
    EXPECT_EQ(player_net, -c.fee);
    EXPECT_EQ(house_net, c.fee);
    // The first move is the player's payment of the full amount in the currency he gives away.
    EXPECT_EQ(w.zug[0].betrag, c.amount);
    EXPECT_EQ(w.zug[0].geber, +player->id);
    EXPECT_EQ(w.zug[0].prototype, c.buy ? c.target : c.held);
  }
}

// A calculation that ends with a text is not sendable, and lc_SendeWechsel answers -1. In the
// second one the house has enough Gulden, but the player holds no Albus to pay with.
TEST_F(Kredit, AnExchangeOfOneCurrencyOrBeyondTheHoldingSendsNothing) {
  gm_AddObjekt(bank->id, kGulden, 1000);
  gm_AddObjekt(player->id, kGulden, 10);
  const lc_Wechsel same = lc_WechselKauf(bank, player, kGulden, 5, kGulden);
  EXPECT_EQ(same.text, LC_TXT_WECHSEL_GLEICH);
  EXPECT_EQ(lc_SendeWechsel(same), -1);
  const lc_Wechsel poor = lc_WechselKauf(bank, player, kGulden, 5, kAlbus);
  EXPECT_EQ(poor.text, LC_TXT_WECHSEL_ZU_WENIG);
  EXPECT_EQ(lc_SendeWechsel(poor), -1);
  EXPECT_TRUE(Requests().empty());
}

// 10 Taler are 30 base money. The player pays 30 Gulden and gets 30 less the fee in Taler. The
// house still gives up the full 30 in Taler and takes the fee as extra Gulden.
TEST_F(Kredit, AnExchangeIsOneGroupAndTheHouseKeepsTheFee) {
  gm_AddObjekt(bank->id, kTaler, 3 * 50);
  gm_AddObjekt(player->id, kGulden, 1000);
  const lc_Wechsel w = lc_WechselKauf(bank, player, kTaler, 10, kGulden);
  ASSERT_EQ(w.text, 0);
  ASSERT_GE(lc_SendeWechsel(w), 0);
  Pump();
  EXPECT_EQ(Held(gm_CharListe(player), kTaler), 30 - w.gebuehr);
  EXPECT_EQ(Money(player), 1000 - 30);
  EXPECT_EQ(Held(gm_GebListe(bank), kTaler), 150 - 30);
  EXPECT_EQ(Held(gm_GebListe(bank), kGulden), 30 + w.gebuehr);
}

// Row 0 stays free and the town's currency stands last, so both have to move. Albus goes before
// Taler by name, although its prototype number is the higher one.
TEST_F(Kredit, TheCurrencyRowsSortTheTownsCurrencyFirstAndFreeRowsLast) {
  Texts(2151, {"", "", "Gulden", "", "Taler", "", "Albus"});
  if (HasFatalFailure()) return;
  lc_WaehrungZeile rows[LC_WAEHRUNG_ZEILEN];
  lc_ClearWaehrungList(rows);
  rows[1].prototype = kTaler;
  rows[2].prototype = kAlbus;
  rows[3].prototype = kGulden; // the current town's
  lc_SortWaehrungList(rows);
  EXPECT_EQ(rows[0].prototype, kGulden);
  EXPECT_EQ(rows[1].prototype, kAlbus);
  EXPECT_EQ(rows[2].prototype, kTaler);
  EXPECT_EQ(rows[3].prototype, 0);
  EXPECT_EQ(lc_GetClickedWaehrung(rows), -1);
}

// The upper limit is the larger of money and capital: 100 and 900 give 900, and money of -5 with
// capital 20 gives 20. Values typed in are cut to the range from 0 to that limit.
TEST_F(Kredit, TheCapitalFieldHoldsTheCapitalAboveTheLendersMoney) {
  struct Case {
    int32_t money, capital, max;
  } cases[] = {{1000, 400, 1000}, {100, 900, 900}, {0, 0, 0}, {-5, 20, 20}};
  for (const Case& c : cases) {
    const lc_Feld f = lc_KapitalFeld(c.money, c.capital);
    EXPECT_EQ(f.min, 0) << c.money;
    EXPECT_EQ(f.max, c.max) << c.money;
    EXPECT_EQ(f.start, c.capital) << c.money;
    EXPECT_EQ(lc_FeldWert(f.start, f), c.capital);
    EXPECT_EQ(lc_FeldWert(c.max + 10, f), c.max);
    EXPECT_EQ(lc_FeldWert(-3, f), 0);
  }
}

TEST_F(Kredit, TheReleaseAtTheSameCapitalStillSendsATransferOfNothing) {
  gm_AddObjekt(bank->id, kGulden, 700);
  ASSERT_GE(lc_SendeFreigabe(bank, lender, 700, 700, 25), 0);
  const std::vector<cm_Command> sent = Requests();
  ASSERT_EQ(Types(sent), (std::vector<uint8_t>{15, 22}));
  EXPECT_EQ(cm_Get32(&sent[0], 16), +lender->id);
  EXPECT_EQ(cm_Get32(&sent[0], 20), +bank->id);
  // The amount is the difference of the two capitals, 700 - 700 = 0, and the transfer command is
  // sent all the same.
  EXPECT_EQ(cm_Get32(&sent[0], 29), 0);
  // Requests took the first release out of the queue, so it is sent again for Pump to store the
  // rate.
  ASSERT_GE(lc_SendeFreigabe(bank, lender, 700, 700, 25), 0);
  Pump();
  EXPECT_EQ(gm_GetInt32(bank->klassen_daten, LC_BANK_ZINS), 25);
  ASSERT_GE(lc_SendeGebuehren(bank, 7, 9), 0);
  Pump();
  EXPECT_EQ(gm_GetInt32(bank->klassen_daten, LC_BANK_GEBUEHR), 7);
  EXPECT_EQ(gm_GetInt32(bank->klassen_daten, LC_BANK_GEBUEHR2), 9);
}

// Three percent of 10 Gulden is below one, so 1 is charged. For 30 Taler it is 0.9, which rises to
// one Taler, 3. Even an amount of 0 costs one unit, 4 for Albus.
TEST_F(Kredit, TheCouriersFeeIsThreeInTheHundredAndAtLeastOneUnit) {
  struct Case {
    int32_t amount;
    int16_t prototype;
    int32_t fee;
  } cases[] = {{10000, kGulden, 300}, {10, kGulden, 1}, {30, kTaler, 3}, {3000, kTaler, 90}, {0, kAlbus, 4}};
  for (const Case& c : cases) EXPECT_EQ(lc_GeldboteGebuehr(c.amount, c.prototype), c.fee) << c.amount;
}

TEST_F(Kredit, ACourierIsOneGroupAndOneAHouse) {
  const gm_KurvenPunkt a[] = {{1400, 1000}};
  fx_MakeStadt(&gm_Staedte[1], "Nuernberg", kTaler, a, 1, a, 1);
  // The courier's handler has to be registered before Pump runs the group that creates the action.
  he_Register(HE_GELDBOTE, he_AllocGeldbote, he_RunGeldbote);
  gm_AddObjekt(bank->id, kGulden, 1000);
  ASSERT_GE(lc_SendeGeldbote(bank, lender, kGulden, 600, 1), 0);
  Pump();
  EXPECT_EQ(Held(gm_GebListe(bank), kGulden), 400);
  HE* bote = lc_LaufenderGeldbote(bank);
  ASSERT_NE(bote, nullptr);
  // The fee comes out of the sum sent: the house pays 600, and 3 percent of it, 18, does not
  // travel.
  EXPECT_EQ(he_GetData32(bote, he_geldbote::AMOUNT), 600 - 18);
  EXPECT_EQ(lc_SendeGeldbote(bank, lender, kGulden, 100, 1), -1) << "a second courier of the house";
  EXPECT_EQ(lc_SendeGeldbote(bank, lender, kGulden, 100, 2), -1) << "a town without a name";
}

} // namespace
