// The round's accounts on a recording command stream: one person's taxes and receipt, the
// tax pass with its history, the housing charge, salaries, the wealth trend, the religion law
// and the richest person.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "ai/ai_persons.h"
#include "gamestate/gm.h"
#include "gamestate/gm_date.h"
#include "gamestate/gm_hooks.h"
#include "gamestate/gm_markt.h"
#include "shell/round_ops.h"
#include "tests/town/town_fixture.h"
#include "town/gs.h"
#include "town/stadt_abrechnung.h"
#include "town/town_services.h"

namespace {

// Type bytes of commands, by which Of picks entries out of the recorded stream. In a payment of
// type kUnchecked the tests read the receiver at byte 16, the payer at 20 and the amount at 29.
constexpr uint8_t kUnchecked = 16, kSetBits = 25, kAddFloat = 26, kGunst = 27, kAlloc = 28, kRemove = 33;
constexpr uint8_t kDesire = 24;

struct Pfaendung {
  int32_t debtor, creditor, amount;
};
std::vector<Pfaendung> g_pfaendungen;

// The date, the accounts' state and the cached richest person are globals that outlive a test, so
// they are reset on both sides of it. The fake of ob_Pfaenden only records: it moves no money and
// returns 0.
class Accounts : public twt::Town {
 protected:
  void SetUp() override {
    twt::Town::SetUp();
    stadt_ResetReichster();
    stadt_State = {};
    gm_CurrentDate = {};
    g_pfaendungen.clear();
    gm_Hook.ob_Pfaenden = [](gm_Character* d, int32_t creditor, int32_t amount, int32_t, char*, int32_t) {
      g_pfaendungen.push_back({d->id, creditor, amount});
      return 0;
    };
  }
  void TearDown() override {
    stadt_ResetReichster();
    stadt_State = {};
    gm_CurrentDate = {};
    twt::Town::TearDown();
  }
  // Sets a law through the handler of the law change and not in the table itself. The nine bytes
  // are four of 0xff, the law's number and the value, which begins at byte 5 and is therefore
  // copied in, not stored through a pointer.
  void SetLaw(int n, int32_t v) {
    uint8_t rec[9] = {0xff, 0xff, 0xff, 0xff, uint8_t(n)};
    std::memcpy(rec + 5, &v, 4);
    ASSERT_EQ(gs_ExGesetzAenderung(rec), 1);
  }
  static float F(const gm_Character* p, size_t offset) {
    float v;
    std::memcpy(&v, reinterpret_cast<const uint8_t*>(p) + offset, 4);
    return v;
  }
  static void SetF(gm_Character* p, size_t offset, float v) {
    std::memcpy(reinterpret_cast<uint8_t*>(p) + offset, &v, 4);
  }
};

// Rates are percentages and fractions are cut off: 10 percent of 99 gives 9 and 8 percent gives 7.
// In the full case kind 3 is 16 percent of c, 500, and kind 4 is 8 percent of a + b, 200 + 300.
// The entries come in the order 1, 5, 3, 4, not sorted by kind.
TEST_F(Accounts, OnePersonsTaxesFillTheReceiptInOrder) {
  gm_ObjektInst* schatz = Rathaus();
  struct Case {
    const char* what;
    int32_t income, a, b, c;
    uint16_t age;
    int ok;
    std::vector<std::array<int32_t, 3>> entries; // kind, amount, rate
  };
  const std::vector<Case> cases = {
      {"zero income", 0, 0, 0, 0, 30, 1, {}},
      {"negative income", -500, 0, 0, 0, 30, 1, {}},
      {"income", 1000, 0, 0, 0, 30, 1, {{1, 100, 10}, {5, 80, 8}}},
      {"full", 1000, 200, 300, 500, 30, 1, {{1, 100, 10}, {5, 80, 8}, {3, 80, 16}, {4, 40, 8}}},
      {"truncated", 99, 0, 0, 0, 30, 1, {{1, 9, 10}, {5, 7, 8}}},
      {"not grown", 1000, 0, 0, 0, 11, 0, {}},
  };
  for (const Case& c : cases) {
    gm_Character* p = Living(5);
    p->age = c.age;
    p->aktion[GM_AKTION_EINNAHMEN] = c.income;
    p->aktion[GM_AKTION_STEUER_A] = c.a;
    p->aktion[GM_AKTION_STEUER_B] = c.b;
    p->aktion[GM_AKTION_STEUER_C] = c.c;
    stadt_SteuerBeleg b;
    // The receipt starts as garbage, so the zeros expected in art behind the last entry prove that
    // the function writes them itself, also when it returns 0 for a person who is not grown.
    std::memset(&b, 0x5a, sizeof b);
    EXPECT_EQ(stadt_CalcSteuern(5, &b, 0), c.ok) << c.what;
    for (int i = 0; i < STADT_BELEG_POSTEN; ++i) {
      if (size_t(i) < c.entries.size()) {
        EXPECT_EQ(b.art[i], c.entries[i][0]) << c.what << i;
        EXPECT_EQ(b.betrag[i], c.entries[i][1]) << c.what << i;
        EXPECT_EQ(b.satz[i], c.entries[i][2]) << c.what << i;
      } else {
        EXPECT_EQ(b.art[i], 0) << c.what << i;
      }
    }
  }
  Drain();
  EXPECT_TRUE(twt::sent().empty()); // flags 0: nothing requested
  // The day report's lines: the kind's amount and rate.
  int32_t rate = 0;
  EXPECT_EQ(main_RoundOp.stadt_Debt(5, 1, &rate), 0); // not grown (the last case)
  gm_Characters[5].age = 30;
  EXPECT_EQ(main_RoundOp.stadt_Debt(5, 5, &rate), 80);
  EXPECT_EQ(rate, 8);
  EXPECT_EQ(main_RoundOp.stadt_Debt(5, 0, &rate), 0);
  (void)schatz;
}

// The tax is taken from the income alone: the expenses of 300 change nothing about 100 and 80.
// Both go out as payments although he has only 10 in cash, while the third tax, 16 percent of 500,
// goes to ob_Pfaenden. A history row is the tax's kind less one, and column 16 is the newest
// entry.
TEST_F(Accounts, PaymentsGoToTheTreasuryAndTheHistory) {
  gm_ObjektInst* schatz = Rathaus();
  gm_Character* p = Living(5);
  Money(p, 10);
  p->aktion[GM_AKTION_EINNAHMEN] = 1000;
  p->aktion[GM_AKTION_AUSGABEN] = 300;
  p->aktion[GM_AKTION_STEUER_C] = 500; // 80 owed, 10 in cash: collected from his goods
  stadt_State.steuern[0][16] = 7;
  stadt_RundenAbrechnung(STADT_ZAHLEN | STADT_BUCHEN);
  Drain();
  std::vector<twt::Sent> pay = Of(kUnchecked);
  ASSERT_EQ(pay.size(), 2u);
  EXPECT_EQ(pay[0].word(16), int32_t(schatz->id)); // law 8 to the treasury
  EXPECT_EQ(pay[0].word(20), int32_t(p->id));
  EXPECT_EQ(pay[0].word(29), 100);
  EXPECT_EQ(pay[1].word(16), -1); // law 10 leaves the game
  EXPECT_EQ(pay[1].word(29), 80);
  ASSERT_EQ(g_pfaendungen.size(), 1u);
  EXPECT_EQ(g_pfaendungen[0].debtor, int32_t(p->id));
  EXPECT_EQ(g_pfaendungen[0].creditor, int32_t(schatz->id));
  EXPECT_EQ(g_pfaendungen[0].amount, 80);
  EXPECT_EQ(Of(kAlloc).size(), 0u); // the notice goes to heads only; he is a townsman
  EXPECT_EQ(stadt_State.steuern[0][15], 7); // the history moved on
  EXPECT_EQ(stadt_State.steuern[0][16], 100);
  EXPECT_EQ(stadt_State.steuern[2][16], 80);
  EXPECT_EQ(stadt_State.steuern[4][16], 80);
  EXPECT_EQ(int32_t(p->aktion[GM_AKTION_STEUER_C]), 0);
  EXPECT_EQ(int32_t(p->aktion[GM_AKTION_EINNAHMEN]), 0); // cleared by the field change
  EXPECT_EQ(int32_t(p->aktion[GM_AKTION_AUSGABEN]), 0);
}

// Two passes, first without a hall and then with a hall lacking its treasury. One person has
// taxable income and the other lives in a lodging, yet no payment is requested. The income counter
// is cleared all the same, so the tax does not wait for a treasury.
TEST_F(Accounts, WithoutTreasuryNothingIsRequestedOrBooked) {
  for (bool hall : {false, true}) {
    SCOPED_TRACE(hall);
    if (hall) Rathaus(true, false); // the hall without its treasury
    gm_Character* p = Living(5);
    p->aktion[GM_AKTION_EINNAHMEN] = 1000;
    gm_Character* q = Living(6, 0);
    gm_SetWohnsitz(q, Building(cmx::kGebHuette, nullptr));
    stadt_RundenAbrechnung(STADT_ZAHLEN | STADT_BUCHEN);
    stadt_Wohnabgabe();
    Drain();
    EXPECT_TRUE(Of(kUnchecked).empty());
    EXPECT_EQ(stadt_State.steuern[0][16], 0);
    stadt_SteuerBeleg b;
    EXPECT_EQ(stadt_CalcSteuern(5, &b, 0), 1);
    EXPECT_EQ(b.art[0], 0); // the counter was cleared by the pass
  }
}

TEST_F(Accounts, OtherMachinesBookTheHistoryOnly) {
  Rathaus();
  gm_Character* p = Living(5);
  p->aktion[GM_AKTION_EINNAHMEN] = 1000;
  stadt_RundenAbrechnung(STADT_BUCHEN);
  Drain();
  EXPECT_TRUE(twt::sent().empty());
  EXPECT_EQ(stadt_State.steuern[0][16], 100);
  EXPECT_EQ(int32_t(p->aktion[GM_AKTION_EINNAHMEN]), 1000); // the deciding machine's packet clears it
}

TEST_F(Accounts, HousingChargeAndRemovals) {
  gm_ObjektInst* schatz = Rathaus();
  const int32_t a = gm_Waehrung2Geld(14 - 2, 0);
  ASSERT_GT(a, 0);
  gm_Character* boss = Living(20, 2);
  gm_GebaeudeInst* work = Building(cmx::kGebWerkstatt, boss);
  struct Case {
    const char* what;
    int32_t cash;
    bool workplace, relative, lodging;
    size_t removed, paid, favour;
  };
  // The limit is twice the charge a: a debt of 2a + 1 removes the person, a debt of 2a lets him
  // pay. With a relative or a workplace the larger debt is charged too, and a workplace also sends
  // a favour change of -10 that names its owner.
  const Case cases[] = {
      {"debt above twice the charge", -2 * a - 1, false, false, true, 1, 0, 0},
      {"debt of twice the charge", -2 * a, false, false, true, 0, 1, 0},
      {"debt with a relative", -2 * a - 1, false, true, true, 0, 1, 0},
      {"debt with a workplace", -2 * a - 1, true, false, true, 0, 1, 1},
      {"cash in a residence", 100, false, false, false, 0, 0, 0},
  };
  uint16_t slot = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    twt::sent().clear();
    // Only persons of kind 0 are taken out; boss has kind 2 and must stay, as he owns the
    // workplace and serves as the relative. A person left over could be charged again and spoil
    // the counts.
    for (gm_Character& x : gm_Characters)
      if (x.kind == 0) x.slot = GM_SLOT_NONE; // the last case's person goes
    gm_Character* p = Living(slot++, 0);
    if (c.cash > 0) Money(p, c.cash);
    else if (c.cash < 0) Put(p->id, cmx::kGulden, 1)->amount = c.cash;
    gm_SetWohnsitz(p, Building(c.lodging ? cmx::kGebHuette : cmx::kGebWerkstatt, nullptr));
    if (c.workplace) gm_SetArbeitsplatz(p, work);
    if (c.relative) p->verwandte[0] = boss->id;
    stadt_Wohnabgabe();
    EXPECT_EQ(Of(kRemove).size(), c.removed);
    std::vector<twt::Sent> pay = Of(kUnchecked);
    ASSERT_EQ(pay.size(), c.paid);
    if (c.paid) {
      EXPECT_EQ(pay[0].word(16), int32_t(schatz->id));
      EXPECT_EQ(pay[0].word(20), int32_t(p->id));
      EXPECT_EQ(pay[0].word(29), a);
    }
    std::vector<twt::Sent> fav = Of(kGunst);
    ASSERT_EQ(fav.size(), c.favour);
    if (c.favour) {
      EXPECT_EQ(fav[0].word(16), int32_t(boss->id));
      EXPECT_EQ(fav[0].word(24), -10);
    }
  }
}

// The second argument decides whether the salary is also paid: with 0 it is computed even without
// a hall, with 1 the call returns 0 until a treasury exists. 30 units at 3200 make 96000.
TEST_F(Accounts, SalariesNeedAnOfficeAndTheTreasury) {
  gm_Character* p = Living(5);
  stadt_AmtsGehalt g;
  EXPECT_EQ(stadt_CalcAmtsGehalt(5, 0, &g), 0); // no office
  p->amt = 15;
  EXPECT_EQ(stadt_CalcAmtsGehalt(5, 0, &g), 1);
  EXPECT_EQ(g.amt, 15);
  EXPECT_EQ(stadt_CalcAmtsGehalt(5, 1, &g), 0); // no treasury: nothing paid
  Rathaus();
  EXPECT_EQ(stadt_CalcAmtsGehalt(5, 1, &g), 1);
  EXPECT_EQ(stadt_CalcAmtsGehalt(GM_SLOT_NONE, 1, &g), 0);
  int32_t office = -1;
  ASSERT_EQ(stadt_CalcAmtsGehalt(5, 0, &g), 1);
  EXPECT_EQ(g.gehaltAmt, 30 * 3200); // type 15: 30 units at law 14's middle value
  EXPECT_EQ(main_RoundOp.amt_OfficeTax(5, 0, &office), g.gehaltAmt);
  EXPECT_EQ(office, 15);
}

// The history drops its oldest entry and takes the present wealth at the end. In the sums below,
// 0.75 is the mean 6000 over the present 8000, and the last term is one's own wealth over the
// richest person's: 8000 / 8000 = 1 and 2000 / 8000 = 0.25.
TEST_F(Accounts, WealthTrendOfTheRichestAndOthers) {
  gm_Character* rich = Living(1);
  gm_Character* poor = Living(2);
  Money(rich, 8000);
  Money(poor, 2000);
  int32_t hist[4] = {1, 0, 4000, 6000}; // entries 1 to 3: 0, 4000, 6000
  std::memcpy(reinterpret_cast<uint8_t*>(rich) + GM_CHR_WEALTH_HISTORY, hist, sizeof hist);
  SetF(rich, GM_CHR_MONEY_FACTOR, 1.0f);
  SetF(poor, GM_CHR_MONEY_FACTOR, 1.0f);
  ai_Desire d = ai_GetDesire(rich, AI_GELD);
  d.rate = 100.0f; // the float the desire packet moves
  ai_PutDesire(rich, AI_GELD, d);
  stadt_UpdateVermoegensTrend();
  Drain();
  int32_t now[4];
  std::memcpy(now, reinterpret_cast<const uint8_t*>(rich) + GM_CHR_WEALTH_HISTORY, sizeof now);
  EXPECT_EQ(now[0], 0);
  EXPECT_EQ(now[1], 4000);
  EXPECT_EQ(now[2], 6000);
  EXPECT_EQ(now[3], 8000);
  // M = (4000 + 6000 + 8000) / 3 = 6000: 0.5 x 0.75 + 0.5 x (1 - 1).
  EXPECT_NEAR(F(rich, GM_CHR_MONEY_FACTOR), 0.375f, 1e-5);
  // The poor one: history empty, M = V: 0.5 x 1 + 0.5 x (1 - 0.25).
  EXPECT_NEAR(F(poor, GM_CHR_MONEY_FACTOR), 0.875f, 1e-5);
  EXPECT_NEAR(ai_GetDesire(rich, AI_GELD).rate, 95.0f, 1e-3);
  EXPECT_EQ(Of(kDesire).size(), 2u);
}

// With no wealth at all, the mean over the wealth and the share of the richest would both divide
// by zero. The factor starts at 0, so the 1 found afterwards was written by the pass.
TEST_F(Accounts, WealthTrendWithNothingHasNoDivision) {
  gm_Character* p = Living(1);
  SetF(p, GM_CHR_MONEY_FACTOR, 0.0f);
  stadt_UpdateVermoegensTrend(); // V = 0, R = 0
  Drain();
  float f = F(p, GM_CHR_MONEY_FACTOR);
  EXPECT_FALSE(std::isnan(f));
  EXPECT_NEAR(f, 1.0f, 1e-5); // 0.5 x 1 + 0.5 x (1 - 0)
}

// The answer is kept for the round and found anew when the round changes or the cached person is
// no longer active. So b's 1500, from 500 + 1000, shows only in round 1, and his death brings a
// back within that same round.
TEST_F(Accounts, RichestPersonAndItsCache) {
  uint16_t slot = 0;
  int32_t w = 0;
  EXPECT_EQ(stadt_GetReichster(&slot, &w), 0); // nobody alive
  EXPECT_EQ(slot, GM_SLOT_NONE);
  EXPECT_EQ(w, 3200);
  stadt_ResetReichster();
  gm_Character* a = Living(3);
  gm_Character* b = Living(4);
  Money(a, 500);
  Money(b, 500);
  EXPECT_EQ(stadt_GetReichster(&slot, &w), 1);
  EXPECT_EQ(slot, 3); // the first of equals
  EXPECT_EQ(w, 500);
  Money(b, 1000);
  EXPECT_EQ(stadt_GetReichster(&slot, &w), 1);
  EXPECT_EQ(slot, 3); // cached for the round
  gm_CurrentDate.round = 1;
  EXPECT_EQ(stadt_GetReichster(&slot, &w), 1);
  EXPECT_EQ(slot, 4);
  EXPECT_EQ(w, 1500);
  b->active = 0; // the cached person died
  EXPECT_EQ(stadt_GetReichster(&slot, &w), 1);
  EXPECT_EQ(slot, 3);
}

// The law acts in rounds that divide by four, as 0 and 4 do and 5 does not. The other faith loses
// 0.1, from 0.5 to 0.4, but 0.05 stays. A conversion sends two commands, one for the faith and one
// for its strength, which is why kAddFloat counts both columns.
TEST_F(Accounts, ReligionLawEveryFourthRound) {
  struct Case {
    int32_t law;
    int32_t round;
    uint8_t faith;
    float strength;
    size_t converts, weakens;
  };
  const Case cases[] = {
      {2, 0, 0, 0.2f, 0, 0},   // free faith: strength 0.2 never converts
      {2, 4, 0, -0.1f, 1, 0},  // below any draw
      {2, 5, 0, -0.1f, 0, 0},  // not a fourth round
      {0, 0, 1, 0.5f, 0, 1},   // the other faith loses strength
      {0, 0, 1, 0.05f, 0, 0},  // not below 0.1
      {1, 0, 1, 0.5f, 0, 0},   // his faith is the required one
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.law * 100 + c.round * 10 + c.faith);
    twt::sent().clear();
    SetLaw(2, c.law);
    gm_CurrentDate.round = c.round;
    gm_Character* p = Living(7, 3);
    gm_Character* head = Living(8, 6); // heads are not considered
    p->klasse = c.faith;
    // For laws 0 and 1 the head gets the faith that is not required, and his strength of -1 lies
    // below any draw under free faith, so a pass that considered heads would show in the counts.
    head->klasse = 1 - c.law;
    SetF(p, GM_CHR_FAITH_STRENGTH, c.strength);
    SetF(head, GM_CHR_FAITH_STRENGTH, -1.0f);
    stadt_ApplyReligionsgesetz();
    Drain();
    EXPECT_EQ(Of(kSetBits).size(), c.converts);
    EXPECT_EQ(Of(kAddFloat).size(), c.converts + c.weakens);
    if (c.converts) {
      EXPECT_EQ(p->klasse, 1);
      EXPECT_GE(F(p, GM_CHR_FAITH_STRENGTH), 0.15f - 1e-5f);
    }
    if (c.weakens) {
      EXPECT_NEAR(F(p, GM_CHR_FAITH_STRENGTH), c.strength - 0.1f, 1e-5);
    }
  }
}

} // namespace
