// The credit and the money messenger: interest at each round start, the debt collection for
// what the borrower cannot pay, the settlement after the term, the removed borrower, the
// follower copy, refused terms; the messenger's delivery a day later.
#include <climits>
#include <string>
#include <vector>

#include "actions/handlers/he_kredit.h"
#include "gamestate/gm_gebaeude.h"
#include "tests/actions/he_world.h"

namespace {

// One recorded call of the replaced debt-collection hook. The debtor becomes -1 when the hook is
// handed no person, so a test can tell that case from a real id.
struct Collection {
  int32_t debtor, creditor, amount;
};
std::vector<Collection> g_collected;
// The sum the replaced hook claims to have raised. The credit books it as the bank's income, so a
// test must set it before the round start; SetUp puts it back to 0.
int32_t g_collect_result = 0;

class Credit : public hew::World {
 protected:
  void SetUp() override {
    World::SetUp();
    if (HasFatalFailure()) return;
    g_collected.clear();
    g_collect_result = 0;
    // The hook appends to the report instead of overwriting it, so "[seized]" at the end of a
    // message proves that the report went into the borrower's text. The bound keeps one byte for
    // the terminating zero.
    gm_Hook.ob_Pfaenden = [](gm_Character* d, int32_t creditor, int32_t amount, int32_t, char* report, int32_t size) {
      g_collected.push_back({d ? d->id : -1, creditor, amount});
      if (report && size > 0) std::strncat(report, "[seized]", size_t(size) - std::strlen(report) - 1);
      return g_collect_result;
    };
    std::vector<std::string> lines(53);
    // Texts 5350 to 5402 become "T<number> %i". A message therefore shows which text was chosen
    // and its first figure: text 5367 with 100 reads "T5367 100".
    for (int i = 0; i < 53; ++i) lines[size_t(i)] = "T" + std::to_string(5350 + i) + " %i";
    Texts(5350, lines);
    if (HasFatalFailure()) return;
    bank = gm_CreateGebaeude(evt::kBank, player->slot);
    ASSERT_NE(bank, nullptr);
    borrower = Mensch(2, 6); // a head of this machine: his messages are made here
    // 5000 covers the 100 of interest on the usual loan of 1000 at 10 percent. Tests that need a
    // borrower short of money go through Money().
    gm_CreateObjekt(borrower->id, evt::kGeld, 5000);
    gm_CurrentDate = {2, 10, 15, 0};
  }
  void TearDown() override {
    gm_ResetHooks();
    World::TearDown();
  }
  // Builds a request that is valid as it stands; the refusal test spoils one field of it at a
  // time. The bank's id goes in twice, as the action's owner and in the type data.
  HE_request Request(int32_t principal, int32_t term, int32_t rate, uint8_t flags = HE_FLAG_DECIDING | HE_FLAG_ROUND) {
    HE_request r = he_NewRequest(HE_KREDIT, player->id, flags);
    r.owner = bank->id;
    auto put = [&r](int at, int32_t v) { std::memcpy(r.data + at, &v, 4); };
    put(he_kredit::GEB, bank->id);
    put(he_kredit::BORROWER, borrower->id);
    put(he_kredit::PRINCIPAL, principal);
    put(he_kredit::TERM, term);
    put(he_kredit::RATE, rate);
    return r;
  }
  void Money(int32_t amount) {
    // Sets the sum instead of adding to it. The object has to be created anew when an earlier
    // payment used up the last coin, because the money object is then gone from the borrower's
    // list.
    gm_ObjektInst* m = gm_FindInListe(gm_CharObjekte(borrower), evt::kGeld);
    if (!m) m = gm_CreateObjekt(borrower->id, evt::kGeld, amount);
    m->amount = amount;
  }
  // One round start for the credit, its commands run.
  static void RoundStart(HE* a) {
    // The run may free the action, so callers keep its serial beforehand and ask Live()
    // afterwards. Without the pump, the payments and messages would still be waiting as commands.
    he_RunKredit(a);
    Pump();
  }
  // The texts of the messages to a person, in order.
  static std::vector<std::string> Messages(const gm_Character* to) {
    std::vector<std::string> out;
    // Message boxes stay in the action table, so the list grows during a test: callers compare
    // sizes or look at the last entry.
    for (HE* m : Of(HE_MESSAGEBOX))
      if (m->character_id == to->id) out.push_back(Text(m));
    return out;
  }
  // By serial: a freed slot is soon another action's.
  static bool Live(int32_t serial) { return he_FindSerial(serial) != nullptr; }
  int32_t Income() const { return gm_GetInt32(bank->konten, HE_KREDIT_EINNAHMEN); }

  gm_GebaeudeInst* bank = nullptr;
  gm_Character* borrower = nullptr;
};

TEST_F(Credit, ATermOfZeroChargesInterestOnceAndCollectsThePrincipalAtTheFirstRoundStart) {
  HE_request r = Request(1000, 0, 10);
  HE* a = he_Create(&r);
  ASSERT_NE(a, nullptr);
  int32_t a_serial = a->serial;
  // Taken over before the run, since the action is gone afterwards. With a term of 0 the due date
  // is today's round at 8, already behind the clock at 10:15, so the first round start settles the
  // loan.
  const gm_Date due = he_GetDataDate(a, he_kredit::DUE);
  EXPECT_EQ(+due.round, 2);
  EXPECT_EQ(+due.hour, 8);
  Pump();
  ASSERT_EQ(Messages(player).size(), 1u); // the lender hears of his new loan
  EXPECT_EQ(Messages(player)[0].rfind("T5350", 0), 0u);
  RoundStart(a);
  EXPECT_FALSE(Live(a_serial));
  // 1000 at 10 percent gives 100. The collection of the principal adds nothing here because the
  // hook returns 0.
  EXPECT_EQ(Income(), 100);
  ASSERT_EQ(g_collected.size(), 1u);
  // The principal goes to the debt collection although the borrower still holds 4900; it is not
  // taken from his money as the interest is.
  EXPECT_EQ(+g_collected[0].amount, 1000);
  EXPECT_EQ(g_collected[0].creditor, +bank->id);
  EXPECT_EQ(+gm_FindInListe(gm_CharObjekte(borrower), evt::kGeld)->amount, 4900); // the interest
  const std::vector<std::string> to_borrower = Messages(borrower);
  ASSERT_EQ(to_borrower.size(), 1u);
  EXPECT_EQ(to_borrower[0], "T5368 1000[seized]");
  ASSERT_EQ(Messages(player).size(), 2u);
  EXPECT_EQ(Messages(player)[1].rfind("T5351", 0), 0u);
}

TEST_F(Credit, ExactlyTheInterestIsPaidInMoneyOneLessGoesToDebtCollection) {
  struct Case {
    int32_t money;
    size_t collections;
    int32_t income;
  };
  // The interest is 100. With 100 in hand it is paid and booked in full. With 99 nothing is paid
  // in part: the whole 100 goes to the collection, and the income is the 60 the hook reports.
  const Case cases[] = {{100, 0, 100}, {99, 1, 60}};
  g_collect_result = 60;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.money);
    g_collected.clear();
    Money(c.money);
    // Both cases use the same bank, so the first one's 100 would otherwise be counted in the
    // second.
    gm_SetInt32(bank->konten, HE_KREDIT_EINNAHMEN, 0);
    HE_request r = Request(1000, 3, 10);
    HE* a = he_Create(&r);
    ASSERT_NE(a, nullptr);
    int32_t a_serial = a->serial;
    RoundStart(a);
    EXPECT_TRUE(Live(a_serial));
    EXPECT_EQ(g_collected.size(), c.collections);
    if (c.collections) {
      EXPECT_EQ(+g_collected[0].amount, 100);
      ASSERT_FALSE(Messages(borrower).empty());
      EXPECT_EQ(Messages(borrower).back(), "T5367 100[seized]");
    } else {
      EXPECT_EQ(gm_FindInListe(gm_CharObjekte(borrower), evt::kGeld), nullptr); // all paid
    }
    EXPECT_EQ(Income(), c.income);
    he_Free(a);
  }
}

TEST_F(Credit, ARemovedBorrowersCreditEndsByTheHookWithoutInterestOrMessage) {
  HE_request r = Request(1000, 3, 10);
  HE* a = he_Create(&r);
  ASSERT_NE(a, nullptr);
  int32_t a_serial = a->serial;
  Pump();
  const size_t told = Messages(player).size();
  // The removal marks the credit as ended but leaves it in the table; the next round start frees
  // it. That is why the phase can still be read through the pointer after the pump.
  he_ActCharacterRemoved(borrower->slot);
  Pump();
  EXPECT_EQ(a->phase, HE_PHASE_ENDED);
  RoundStart(a);
  EXPECT_FALSE(Live(a_serial));
  EXPECT_TRUE(g_collected.empty());
  EXPECT_EQ(Income(), 0);
  EXPECT_EQ(Messages(player).size(), told);
}

TEST_F(Credit, AMissingBorrowerWithoutTheHookIsToldToTheLenderAndEndsTheCredit) {
  HE_request r = Request(1000, 3, 10);
  HE* a = he_Create(&r);
  ASSERT_NE(a, nullptr);
  int32_t a_serial = a->serial;
  Pump();
  // The record stays in memory but no longer counts as a person, so the credit has to notice the
  // loss itself at its round start.
  borrower->slot = GM_SLOT_NONE; // gone without the removal
  RoundStart(a);
  ASSERT_TRUE(Live(a_serial));
  EXPECT_EQ(a->phase, HE_PHASE_ENDED);
  ASSERT_FALSE(Messages(player).empty());
  EXPECT_EQ(Messages(player).back(), "T5366 1000");
  // It takes two round starts: the first tells the lender and sets the ended phase, the second
  // frees the action.
  RoundStart(a);
  EXPECT_FALSE(Live(a_serial));
  EXPECT_TRUE(g_collected.empty());
}

TEST_F(Credit, AFollowerCopyCountsDownWithoutMovingMoneyAndEndsWithTheDecidingCopy) {
  HE_request d = Request(1000, 2, 10);
  HE_request f = Request(1000, 2, 10, HE_FLAG_FOLLOWER | HE_FLAG_ROUND);
  HE* deciding = he_Create(&d);
  HE* follower = he_Create(&f);
  ASSERT_NE(deciding, nullptr);
  int32_t deciding_serial = deciding->serial;
  ASSERT_NE(follower, nullptr);
  int32_t follower_serial = follower->serial;
  // A term of 2 charges interest at three round starts, 3 x 100 = 300, and the third also ends the
  // loan. The follower runs first in each round, before the deciding copy's commands have been
  // carried out, and must still end in the same round.
  for (int round = 1; round <= 3; ++round) {
    SCOPED_TRACE(round);
    const int32_t before = cm_RequestCount;
    he_RunKredit(follower);
    EXPECT_EQ(cm_RequestCount, before); // a follower sends nothing
    RoundStart(deciding);
    EXPECT_EQ(Live(deciding_serial), round < 3);
    EXPECT_EQ(Live(follower_serial), round < 3);
  }
  EXPECT_EQ(Income(), 300);
  // The lender's house gone: both copies end at the same round start.
  deciding = he_Create(&d);
  follower = he_Create(&f);
  ASSERT_NE(deciding, nullptr);
  ASSERT_NE(follower, nullptr);
  deciding_serial = deciding->serial;
  follower_serial = follower->serial;
  // A prototype of 0 marks the building's slot as empty, so neither copy finds the lender's house.
  bank->prototype = 0;
  he_RunKredit(follower);
  RoundStart(deciding);
  EXPECT_FALSE(Live(deciding_serial));
  EXPECT_FALSE(Live(follower_serial));
}

// A copy whose person is gone ends at the round start with its other copies, though the
// deciding copy's last change has not come back yet: that change then finds no copy.
TEST_F(Credit, AnEndedDecidingCopyEndsAtOnceThoughItsLastChangeIsUnderWay) {
  HE_request d = Request(1000, 3, 10);
  HE_request f = Request(1000, 3, 10, HE_FLAG_FOLLOWER | HE_FLAG_ROUND);
  HE* deciding = he_Create(&d);
  HE* follower = he_Create(&f);
  ASSERT_TRUE(deciding && follower);
  const int32_t deciding_serial = deciding->serial, follower_serial = follower->serial;
  Pump();
  deciding->pending_change = cm_RequestSetHE(0, deciding);
  ASSERT_EQ(cm_GetRequestState(deciding->pending_change), CM_STATE_PENDING);
  deciding->phase = follower->phase = HE_PHASE_GONE; // the person check, on every copy alike
  he_RunKredit(follower);
  he_RunKredit(deciding);
  EXPECT_FALSE(Live(follower_serial));
  EXPECT_FALSE(Live(deciding_serial));
  // Now the delayed change arrives. It must not bring the freed credit back.
  Pump();
  EXPECT_FALSE(Live(deciding_serial));
  EXPECT_TRUE(g_collected.empty());
}

TEST_F(Credit, ACreditNamingNobodyOrFiguresNo32BitSumHoldsIsRefusedAtItsCreation) {
  struct Case {
    const char* what;
    int at;
    int32_t value;
  };
  // Each row spoils one field of a valid request, so the refusal has a single cause. INT32_MAX /
  // 24 + 1 is 89478486 rounds, or 2147483664 hours, just past the 32-bit limit; 1000 at INT32_MAX
  // percent is about 21 billion.
  const Case cases[] = {
      {"no borrower", he_kredit::BORROWER, 9999}, {"no building", he_kredit::GEB, 9999},
      {"term below 0", he_kredit::TERM, -1},     {"rate below 0", he_kredit::RATE, -1},
      {"principal below 0", he_kredit::PRINCIPAL, -5}, {"term of too many hours", he_kredit::TERM, INT32_MAX / 24 + 1},
      {"interest past 32 bits", he_kredit::RATE, INT32_MAX},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HE_request r = Request(1000, 3, 10);
    std::memcpy(r.data + c.at, &c.value, 4);
    // Starts at the opposite value, so a refusal that leaves the result unset is noticed.
    he_CreateResult result = HE_CREATED;
    EXPECT_EQ(he_Create(&r, &result), nullptr);
    EXPECT_EQ(result, HE_FREED_AT_ONCE);
  }
  HE_request r = Request(1000, 3, 10);
  EXPECT_NE(he_Create(&r), nullptr);
}

using Messenger = Credit;

TEST_F(Messenger, DeliversTheNextDayOnTheFullHourIntoTheLendersHouse) {
  gm_CurrentDate = {4, 14, 37, 25};
  HE_request r = he_NewRequest(HE_GELDBOTE, player->id, HE_FLAG_RESTRICTED);
  auto put = [&r](int at, int32_t v) { std::memcpy(r.data + at, &v, 4); };
  put(he_geldbote::GEB, bank->id);
  put(he_geldbote::TOWN, 0);
  put(he_geldbote::AMOUNT, 250);
  HE* a = he_Create(&r);
  ASSERT_NE(a, nullptr);
  int32_t a_serial = a->serial;
  // From 14:37:25 in round 4 to 14:00:25 in round 5: a day is added and the minutes are cleared,
  // but the seconds stay.
  EXPECT_EQ(+a->next_run.round, 5);
  EXPECT_EQ(+a->next_run.hour, 14);
  EXPECT_EQ(+a->next_run.minute, 0);
  EXPECT_EQ(+a->next_run.second, 25);
  he_RunGeldbote(a);
  Pump();
  EXPECT_FALSE(Live(a_serial));
  gm_ObjektInst* money = gm_FindInListe(gm_FirstObjekt(bank), evt::kGeld);
  ASSERT_NE(money, nullptr);
  EXPECT_EQ(+money->amount, 250);
  ASSERT_EQ(Messages(player).size(), 1u);
  EXPECT_EQ(Messages(player)[0].rfind("T5402", 0), 0u);
  // A town that is none, and a house that is gone, bring nothing.
  put(he_geldbote::TOWN, 7);
  a = he_Create(&r);
  ASSERT_NE(a, nullptr);
  a_serial = a->serial;
  const int32_t before = cm_RequestCount;
  he_RunGeldbote(a);
  EXPECT_FALSE(Live(a_serial));
  EXPECT_EQ(cm_RequestCount, before);
  // The missing house is refused at creation, while the bad town above got through creation and
  // was noticed by the run, which freed the action without sending a command.
  put(he_geldbote::GEB, 9999);
  EXPECT_EQ(he_Create(&r), nullptr);
}

} // namespace
