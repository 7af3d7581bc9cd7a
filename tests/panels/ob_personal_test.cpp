// The staff books and the master's certificate in the actions' small world with the real
// command layer looped back: the slots bound from the workplaces, the persons and a running
// hire; the hire into a second slot changing the running action; the bonus groups and a
// refused payment; a promotion below grade 4; the certificate's modes, its toggles and budget.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <vector>

#include "actions/handlers/he_personal.h"
#include "actions/he.h"
#include "ai/ai_meister.h"
#include "gamestate/eval_geld.h"
#include "gamestate/eval_gunst.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_gebaeude.h"
#include "panels/ob_frame.h"
#include "panels/ob_meisterbrief.h"
#include "panels/ob_personal.h"
#include "tests/actions/he_world.h"

namespace {

// The two numbers of workplaces add up to the slots: 2 + 1 = 3 for kWerk and 7 + 7 = 14 for
// kWerk14, more than a book shows.
constexpr int kWerk = 60, kWerk14 = 61, kWerk5 = 62;
constexpr uint8_t kJob = 1, kJob2 = 2;
constexpr int8_t kBeruf = 69;

// The ids of the message boxes asked for, in order. It outlives a single test, so SetUp empties
// it.
std::vector<int32_t> g_boxes;
int32_t box(const io_TextRef& text, int32_t, const io_Arg*, int32_t) {
  g_boxes.push_back(text.id);
  return 0;
}

class Staff : public hew::World {
 public:
  void Prototypes(fx_ProtoSet* s) override {
    const struct {
      int index;
      uint8_t klasse, workers, journeymen;
    } geb[] = {{kWerk, 21, 2, 1}, {kWerk14, 21, 7, 7}, {kWerk5, 5, 2, 2}};
    for (const auto& g : geb) {
      gm_GebaeudeProt* p = fx_SetGebaeude(s, g.index, g.klasse, "Werkstatt");
      p->arbeiter[0] = kJob;
      p->arbeiter[1] = kJob2;
      p->arbeiter[2] = g.workers;
      p->arbeiter[3] = g.journeymen;
      // Fills the list with 69 down to 64. A person whose beruf is one of these counts as a
      // possible master of the building.
      for (int i = 0; i < 6; ++i) p->berufe[i] = int8_t(kBeruf - i);
    }
  }
  void SetUp() override {
    World::SetUp();
    // A fatal failure in the base SetUp returns only from that function, so it has to be asked for
    // before the world is used.
    if (HasFatalFailure()) return;
    g_boxes.clear();
    gm_Hook.sv_MessageBox = box;
    // The tests look for these actions and read their data after Pump, so all four types get the
    // same plain handlers.
    for (int t : {6, 7, 49, 50}) he_Register(t, hew::keep, hew::keep);
    werk = Building(kWerk);
  }
  gm_GebaeudeInst* Building(int prototype) {
    gm_GebaeudeInst* b = gm_CreateGebaeude(prototype, player->slot);
    // A fatal assertion cannot be used in a function that returns a value, so the test goes on
    // after a failure here.
    EXPECT_NE(b, nullptr);
    return b;
  }
  // The slot must be free: a test that calls this twice gives different numbers. A job of 0 is
  // used for masters, who are told by their beruf instead.
  gm_Character* Worker(uint16_t slot, gm_GebaeudeInst* at, uint8_t job = kJob) {
    gm_Character* p = Mensch(slot, 1);
    p->active = 1;
    p->job = job;
    gm_SetArbeitsplatz(p, at);
    return p;
  }
  // A running worker hire of the building searching for the listed slots.
  HE* RunningHire(gm_GebaeudeInst* geb, std::initializer_list<int> searching) {
    HE_request r{};
    r.type = HE_ARBEITER_EINSTELLEN;
    r.person_id = player->id;
    r.owner = geb->id;
    r.flags = HE_FLAG_RESTRICTED;
    r.start_date = gm_CurrentDate;
    for (int32_t& p : r.participant) p = -1;
    // Each slot has a 32-bit counter of its own, four bytes apart: slot 2 is written at COUNTERS +
    // 8. A 1 marks the slot as searching.
    for (int s : searching) gm_SetInt32(r.data, he_hire::COUNTERS + 4 * s, 1);
    gm_SetInt32(r.data, he_hire::ROOM, -1);
    EXPECT_GE(cm_RequestAllocHE(&r), 0);
    // The request only queues the action; the record can be found once the command has been
    // executed.
    Pump();
    return ob_FindHire(geb, HE_ARBEITER_EINSTELLEN);
  }
  // A negative result counts as no money, so that differences between two readings stay
  // meaningful.
  static int32_t Money(const gm_Character* p) { return std::max(0, eval_GetSlotGeld(p->slot)); }
  gm_GebaeudeInst* werk = nullptr;
};

// A state of 0 is a free slot, 1 a bound person and 2 a running search. Persons fill from the
// front: with one worker and a search for slot 2, slot 0 is bound, slot 1 stays free and slot 2
// searches, giving 1, 0, 2.
TEST_F(Staff, SlotsAreBoundFromTheWorkplacesThePersonsAndTheRunningHire) {
  struct Case {
    const char* name;
    int prototype;
    int workers;                 // bound persons
    std::vector<int> searching;  // the running hire's slots, none: no hire
    std::vector<int32_t> states;
  } cases[] = {
      {"three free", kWerk, 0, {}, {0, 0, 0}},
      {"two bound, one free", kWerk, 2, {}, {1, 1, 0}},
      {"a search for the third", kWerk, 1, {2}, {1, 0, 2}},
      {"fourteen workplaces show twelve", kWerk14, 13, {}, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this the hire of an earlier case would still be in the table for the next one.
    he_ResetTable();
    gm_GebaeudeInst* geb = Building(c.prototype);
    for (int i = 0; i < c.workers; ++i) Worker(uint16_t(100 + i), geb);
    if (!c.searching.empty()) RunningHire(geb, {c.searching[0]});
    const int32_t n = ob_BuchSlotCount(gm_GebProt(geb->prototype));
    // Fatal on purpose, as n is the bound for the slot array below. With 14 workplaces it is 12,
    // and the thirteenth worker gets no slot.
    ASSERT_EQ(n, int32_t(c.states.size()));
    ob_BuchSlot slots[OB_BUCH_SLOTS];
    ob_BuchBind(slots, n, geb, false, nullptr);
    std::vector<int32_t> states;
    for (int32_t s = 0; s < n; ++s) states.push_back(slots[s].state);
    EXPECT_EQ(states, c.states);
    // The cases use the same character slots from 100 up, so the persons are released from this
    // building before the next case places them in another.
    for (int i = 0; i < c.workers; ++i)
      if (gm_Character* p = gm_CharacterAt(uint16_t(100 + i))) gm_SetArbeitsplatz(p, nullptr);
  }
}

TEST_F(Staff, APersonGoneBetweenFramesClearsHisSlotAndTheNextTakesTheFirstFreeOne) {
  gm_Character* a = Worker(100, werk);
  gm_Character* b = Worker(101, werk);
  // The same array goes through every call below. Binding works on what the last call left there,
  // as the book does from frame to frame.
  ob_BuchSlot slots[OB_BUCH_SLOTS];
  uint32_t cleared = 0;
  EXPECT_EQ(ob_BuchBind(slots, 3, werk, false, &cleared), 2);
  // The unary plus hands the comparison a copy of the value instead of a reference to the record's
  // field.
  EXPECT_EQ(slots[0].person_id, +a->id);
  EXPECT_EQ(slots[1].person_id, +b->id);
  // Two ways to lose a person: a still exists but works elsewhere, b no longer exists at all. Both
  // have to free the slot.
  gm_SetArbeitsplatz(a, nullptr); // no longer bound
  gm_RemoveCharacter(b->slot, 1); // gone
  ob_BuchBind(slots, 3, werk, false, &cleared);
  // One bit for each slot emptied by this call: slots 0 and 1 give 1 + 2 = 3.
  EXPECT_EQ(cleared, 0x3u);
  EXPECT_EQ(slots[0].state, OB_SLOT_FREI);
  EXPECT_EQ(slots[1].state, OB_SLOT_FREI);
  gm_Character* c = Worker(102, werk);
  ob_BuchBind(slots, 3, werk, false, &cleared);
  EXPECT_EQ(slots[0].person_id, +c->id);
  // The mercenary book leaves persons with a profession of their own out.
  c->beruf = uint8_t(kBeruf);
  ob_BuchBind(slots, 3, werk, true, &cleared);
  EXPECT_EQ(slots[0].person_id, 0);
}

TEST_F(Staff, TheFirstHireCreatesTheActionAndTheSecondSetsItsSlotBitByAnActionChange) {
  // Slot 1 is asked for, so the counter at COUNTERS + 4 is set and the one for slot 0 stays 0.
  ASSERT_GE(ob_RequestHire(player, werk, 1, OB_PERSONALBUCH, 4711), 0);
  Pump();
  std::vector<HE*> hires = Of(HE_ARBEITER_EINSTELLEN);
  ASSERT_EQ(hires.size(), 1u);
  HE* a = hires[0];
  EXPECT_EQ(+a->owner, +werk->id);
  EXPECT_EQ(a->data[he_hire::GROUP], kJob);
  EXPECT_EQ(a->data[1], 1); // the worker flag
  EXPECT_EQ(he_GetData32(a, he_hire::COUNTERS + 4), 1);
  EXPECT_EQ(he_GetData32(a, he_hire::COUNTERS), 0);
  EXPECT_EQ(he_GetData32(a, he_hire::ROOM), 4711);
  // A mark that no request sets. If the change were built from an empty record instead of the
  // running one, the 99 would be lost.
  he_SetData32(a, he_hire::LAST, 99); // the record's own data travels with the change
  // The second hire: no second action; until the change is executed the record is untouched.
  ASSERT_GE(ob_RequestHire(player, werk, 2, OB_PERSONALBUCH, 4711), 0);
  EXPECT_EQ(he_GetData32(a, he_hire::COUNTERS + 8), 0);
  Pump();
  ASSERT_EQ(Of(HE_ARBEITER_EINSTELLEN).size(), 1u);
  EXPECT_EQ(he_GetData32(a, he_hire::COUNTERS + 4), 1);
  EXPECT_EQ(he_GetData32(a, he_hire::COUNTERS + 8), 1);
  EXPECT_EQ(he_GetData32(a, he_hire::LAST), 99);
  EXPECT_EQ(+a->owner, +werk->id);
  // The request is the action change.
  ASSERT_GE(ob_RequestHire(player, werk, 0, OB_PERSONALBUCH, 4711), 0);
  // Counted before Pump, while the commands are still waiting: type 29 is a change of an action,
  // type 28 a new one.
  int changes = 0, creations = 0;
  for (const cm_Command& c : Requests()) {
    changes += c.type == 29;
    creations += c.type == 28;
  }
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(creations, 0);
  // Outside the workplaces nothing is sent; the mercenary book hires profession 19.
  EXPECT_EQ(ob_RequestHire(player, werk, 3, OB_PERSONALBUCH, -1), -1);
  // With the worker hire still in the table, the mercenary request could be taken as a change to
  // it; an empty table makes it a creation.
  he_ResetTable();
  ASSERT_GE(ob_RequestHire(player, werk, 0, OB_SOELDNERBUCH, -1), 0);
  Pump();
  hires = Of(HE_ARBEITER_EINSTELLEN);
  ASSERT_EQ(hires.size(), 1u);
  EXPECT_EQ(hires[0]->data[he_hire::GROUP], OB_SOELDNER_BERUF);
  EXPECT_EQ(hires[0]->data[1], 0);
}

TEST_F(Staff, TheBonusPaysEachPersonInAGroupOfItsOwnAndARefusedPaymentChangesNothing) {
  gm_Character* a = Worker(100, werk);
  gm_Character* b = Worker(101, werk);
  // The bonus is given as the amount shown to the player, while purses hold the converted amount,
  // so all sums below use the converted one.
  const int32_t each = ob_ReadGeld(50);
  // Enough for two shares with 7 left over, which shows that only the shares are taken and not the
  // whole purse.
  gm_ObjektInst* purse = Obj(player->id, evt::kGeld, 2 * each + 7);
  const int32_t ids[2] = {a->id, b->id};
  // Two groups, each a payment and a favour.
  EXPECT_EQ(ob_PayBonus(player, ids, 2, 50), 2);
  std::vector<uint8_t> types;
  for (const cm_Command& c : Requests()) types.push_back(c.type);
  // Four commands for each person. Each group starts with the payment, type 5, at places 0 and 4,
  // so one person's refusal cannot touch the other's group.
  ASSERT_EQ(types.size(), 8u);
  EXPECT_EQ(types[0], 5);
  EXPECT_EQ(types[4], 5);
  const int32_t before = Money(player);
  EXPECT_EQ(ob_PayBonus(player, ids, 2, 50), 2);
  Pump();
  EXPECT_EQ(Money(player), before - 2 * each);
  EXPECT_EQ(Money(a), each);
  EXPECT_EQ(Money(b), each);
  EXPECT_EQ(eval_GetGunst(player, a), 16);
  EXPECT_EQ(eval_GetGunst(player, b), 16);
  // The money is spent before the groups come back: neither is paid nor gains favour.
  purse->amount = 2 * each;
  EXPECT_EQ(ob_PayBonus(player, ids, 2, 50), 2);
  // The check at sending has already passed. Emptying the purse before Pump leaves the refusal to
  // the execution, where the favour in the same group must fail with the payment.
  purse->amount = 0;
  Pump();
  EXPECT_EQ(Money(a), each);
  EXPECT_EQ(Money(b), each);
  EXPECT_EQ(eval_GetGunst(player, a), 16);
  EXPECT_EQ(eval_GetGunst(player, b), 16);
  // Without the money for all nothing is sent.
  EXPECT_EQ(ob_PayBonus(player, ids, 2, 50), 0);
}

TEST_F(Staff, APromotionBelowGradeFourShowsItsTextAndSendsNothing) {
  gm_Character* a = Worker(100, werk);
  // One grade short of the limit: 3 is refused with a text, 4 goes through.
  a->ausbildung = 3;
  EXPECT_EQ(ob_RequestPromote(player, werk, a), -1);
  EXPECT_EQ(g_boxes, std::vector<int32_t>{OB_TXT_BUCH_GRAD_FEHLT});
  EXPECT_TRUE(Requests().empty());
  a->ausbildung = 4;
  EXPECT_GE(ob_RequestPromote(player, werk, a), 0);
  // Both requests wait together and both must arrive; a pending promotion does not hold back a
  // dismissal.
  ASSERT_GE(ob_RequestFire(player, werk, a), 0);
  Pump();
  ASSERT_EQ(Of(HE_BEFOERDERN).size(), 1u);
  ASSERT_EQ(Of(HE_ENTLASSEN).size(), 1u);
  EXPECT_EQ(he_GetData32(Of(HE_BEFOERDERN)[0], HE_STAFF_PERSON), +a->id);
  EXPECT_EQ(he_GetData32(Of(HE_ENTLASSEN)[0], HE_STAFF_PERSON), +a->id);
  EXPECT_EQ(+Of(HE_ENTLASSEN)[0]->owner, +werk->id);
}

TEST_F(Staff, TheWorkerLinesAndTheFavourGauge) {
  gm_Character* a = Worker(100, werk);
  int32_t grade = -1;
  // The craft texts are listed by job, one block for men and one for women, and a person without a
  // grade gets the text at the block's start plus the job.
  EXPECT_EQ(ob_BuchZeile2(a, gm_GebProt(kWerk), &grade), OB_TXT_HANDWERK_MANN + kJob);
  a->sex = 1;
  EXPECT_EQ(ob_BuchZeile2(a, gm_GebProt(kWerk), &grade), OB_TXT_HANDWERK_FRAU + kJob);
  a->ausbildung = 2;
  EXPECT_EQ(ob_BuchZeile2(a, gm_GebProt(kWerk), &grade), OB_TXT_BUCH_GRAD1);
  EXPECT_EQ(grade, 2);
  // The same grade 2 now gives the other text, because the job is the building's second one.
  a->job = kJob2;
  EXPECT_EQ(ob_BuchZeile2(a, gm_GebProt(kWerk), &grade), OB_TXT_BUCH_GRAD2);
  a->beruf = uint8_t(kBeruf);
  EXPECT_EQ(ob_BuchZeile2(a, gm_GebProt(kWerk), &grade), -1);
  // The gauge maps -128 to 127 onto 0 to 100. The figures fit (favour + 128) * 100 / 255, cut to a
  // whole number: 0 gives 50.2 and so 50, -1 gives 49.8 and so 49.
  for (const auto& [favour, gauge] : {std::pair{-128, 0}, {0, 50}, {127, 100}, {-1, 49}}) {
    gm_GunstMatrix[player->slot][a->slot] = int8_t(favour);
    EXPECT_EQ(ob_BuchGunst(player, a), gauge) << favour;
  }
}

TEST_F(Staff, TheCertificatesModesAndItsRunningHire) {
  // Owned by the town and not by the player, so the certificate has nothing to offer, though the
  // prototype is the same as werk's.
  gm_GebaeudeInst* fremd = gm_CreateGebaeude(kWerk, stadt->slot);
  gm_GebaeudeInst* klasse5 = Building(kWerk5);
  EXPECT_EQ(ob_MeisterbriefModus(fremd, player), OB_MB_NICHTS);
  EXPECT_EQ(ob_MeisterbriefModus(klasse5, player), OB_MB_KEIN_MEISTER);
  EXPECT_EQ(ob_MeisterbriefModus(werk, player), OB_MB_EINSTELLEN);
  // Profession 67 is on the building's list, so the player could be the master himself and the
  // mode changes.
  player->beruf = uint8_t(kBeruf - 2);
  EXPECT_EQ(ob_MeisterbriefModus(werk, player), OB_MB_EINSTELLEN_EIGEN);
  gm_Character* m = Worker(100, werk, 0);
  m->beruf = uint8_t(kBeruf);
  EXPECT_EQ(ob_MeisterbriefModus(werk, player), OB_MB_OPTIONEN);
  // The same master moved to the class 5 building opens the options there too, but only one of
  // them, while werk has the full number.
  gm_SetArbeitsplatz(m, klasse5);
  EXPECT_EQ(ob_MeisterbriefModus(klasse5, player), OB_MB_OPTIONEN);
  EXPECT_EQ(ob_MeisterOptionen(klasse5), 1);
  EXPECT_EQ(ob_MeisterOptionen(werk), OB_MEISTER_OPTIONEN);
  // The hire: one pending search, no second one.
  EXPECT_FALSE(ob_MeisterSucheLaeuft(werk));
  ASSERT_GE(ob_RequestHireMaster(player, werk, 4711), 0);
  Pump();
  EXPECT_TRUE(ob_MeisterSucheLaeuft(werk));
  // The pending search blocks a second request, so only one action is found below, with a count of
  // 1.
  EXPECT_EQ(ob_RequestHireMaster(player, werk, 4711), -1);
  const std::vector<HE*> hires = Of(HE_MEISTER_EINSTELLEN);
  ASSERT_EQ(hires.size(), 1u);
  EXPECT_EQ(he_GetData32(hires[0], he_hire_master::PROFESSION), 0);
  EXPECT_EQ(he_GetData32(hires[0], he_hire_master::COUNT), 1);
  EXPECT_EQ(he_GetData32(hires[0], he_hire_master::ROOM), 4711);
}

TEST_F(Staff, TheCertificatesTogglesAndBudgetGoOutAsFieldDeltas) {
  gm_Character* m = Worker(100, werk, 0);
  m->beruf = uint8_t(kBeruf);
  // The hour flag is no option of the certificate. It is set here to show that switching options
  // leaves the other bits alone.
  m->arbeit_block1[AI_WORK_FLAGS] = AI_WORK_ACTIVE | AI_WORK_HOUR_DONE;
  ai_SetBudget(m, 5000);
  ob_SetMeisterOption(werk, m, 1, true);
  Pump();
  EXPECT_EQ(m->arbeit_block1[AI_WORK_FLAGS], AI_WORK_ACTIVE | AI_WORK_MAY_HIRE | AI_WORK_HOUR_DONE);
  // Option 0 is bit 0 and option 1 is bit 1, together 3. The hour flag does not enter the
  // building's copy.
  EXPECT_EQ(+werk->wert7, 0x3); // the copy takes the four options
  ob_SetMeisterOption(werk, m, 0, false);
  Pump();
  EXPECT_EQ(m->arbeit_block1[AI_WORK_FLAGS], AI_WORK_MAY_HIRE | AI_WORK_HOUR_DONE);
  EXPECT_EQ(+werk->wert7, 0x2);
  // The slider left alone writes the same budget and adds 0; moved, the difference.
  const int32_t old = werk->budget_wert;
  // The slider works with shown amounts. Giving the same one as old and new must leave the stored
  // value exactly as it was, whatever the conversion rounds.
  const int32_t shown = ob_ShowGeld(old);
  ob_SendMeisterBudget(werk, m, shown, shown);
  Pump();
  EXPECT_EQ(+werk->budget_wert, old);
  EXPECT_EQ(ai_GetBudget(m), 5000);
  ob_SendMeisterBudget(werk, m, shown, 3000);
  Pump();
  EXPECT_EQ(+werk->budget_wert, ob_ReadGeld(3000));
  // The building takes the new amount itself, but the master only the difference, so what he holds
  // beyond the old budget is kept.
  EXPECT_EQ(ai_GetBudget(m), 5000 + ob_ReadGeld(3000) - old);
}

TEST_F(Staff, TheWageAndTheFiveStepsGoOutAsOnePacket) {
  EXPECT_GE(ob_SendLohn(werk, 120, 4), 0);
  Pump();
  EXPECT_EQ(+werk->wert13, 120);
  EXPECT_EQ(+werk->zustand14, 4);
  // The wage stops at 150 and the step at 0. Out-of-range values are brought to the nearest limit
  // and still sent, not refused.
  EXPECT_GE(ob_SendLohn(werk, 999, -3), 0); // kept within their ranges
  Pump();
  EXPECT_EQ(+werk->wert13, 150);
  EXPECT_EQ(+werk->zustand14, 0);
}

} // namespace
