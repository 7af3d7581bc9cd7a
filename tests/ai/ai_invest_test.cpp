// The masters' investments: renovation and upgrade, storage slots and capacity, training,
// the weapon needs with their money limit and the hand-out, the gate on types freed at once,
// and the checksum that leaves out the deciding machine's totals. Requests are recorded.
#include <cstring>
#include <vector>

#include "actions/he.h"
#include "actions/he_persons.h"
#include "actions/he_types.h"
#include "actions/handlers/he_gebwerk.h"
#include "actions/handlers/he_sammeln.h"
#include "ai/ai.h"
#include "ai/ai_meister.h"
#include "gamestate/commands/cm_command.h"
#include "gamestate/commands/cm_ex_goods.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/eval_preis.h"
#include "gamestate/gm.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_checksum.h"
#include "gamestate/gm_dynastie.h"
#include "gamestate/gm_gebaeude.h"
#include "gamestate/gm_hooks.h"
#include "gamestate/gm_markt.h"
#include "gamestate/gm_objekt.h"
#include "platform/rnd.h"
#include "tests/ai/ai_fixture.h"
#include "tests/fixtures/proto_writer.h"

namespace {

constexpr uint8_t kTransfer = 15, kSell = 17, kAction = 28;
constexpr int kGeld = 1; // the town's currency
// The rooms are prototypes 120 and 253, put into class 2 by SetUp; the upgrade takes the second
// one's objects last.
constexpr int16_t kRaum = 120, kRaum253 = 253, kObjA = 121, kObjB = 122, kObjC = 123, kObjD = 124;
// The types that SetUp installs. TearDown clears by this list, so a type added there must be added
// here, or its functions stay in the global table.
constexpr uint8_t kTypes[] = {HE_UPGRADE_DUMMY, HE_LAGERSLOTS_BAUEN, HE_LAGER_ERWEITERN, HE_SPIELER_TRAINIEREN,
                              HE_GEB_RENOVIEREN};

// Reads the recorded long payload back as an action request. The request is zeroed first and at
// most the smaller size is copied, so a short payload leaves zeros behind its end.
HE_request request(const ait::Seen& s) {
  HE_request r;
  std::memset(&r, 0, sizeof r);
  std::memcpy(&r, s.payload.data(), std::min(s.payload.size(), sizeof r));
  return r;
}

// One workshop with an owner, a master who decides for it, a goods store, a town market and weapon
// lines. Tests set the master's budget, call a deciding function, pump the queue and look at the
// recorded requests and payments, which are not carried out.
class Invest : public ait::Ai {
 protected:
  void SetUp() override {
    Ai::SetUp();
    // The types need their usual functions here; with the pair that frees an action at once, the
    // masters request nothing.
    he_Types[HE_UPGRADE_DUMMY] = {he_AllocUpgradeDummy, he_RunUpgradeDummy};
    he_Types[HE_LAGERSLOTS_BAUEN] = {he_AllocLagerslotsBauen, he_RunLagerslotsBauen};
    he_Types[HE_LAGER_ERWEITERN] = {he_AllocLagerErweitern, he_RunLagerErweitern};
    he_Types[HE_SPIELER_TRAINIEREN] = {he_AllocSpielerTrainieren, he_RunSpielerTrainieren};
    he_Types[HE_GEB_RENOVIEREN] = {he_AllocGebRenovieren, he_RunGebRenovieren};
    owner = Person(11, 5011, 7);
    // The tests read this owner's totals in gm_Dynastien[1].
    owner->dynastie = 0x8001;
    master = Person(10, 5010, 2);
    master->beruf = 7;
    geb = Building(cms::kWerk1, owner);
    geb->zustand = 100;
    geb->betreiber = owner->slot;
    gm_SetArbeitsplatz(master, geb);
    master->arbeit_block1[AI_WORK_FLAGS] = AI_WORK_ACTIVE | AI_WORK_MAY_RENOVATE;
    lager = gm_CreateObjekt(geb->id, GM_GOODS_STORE, 1);
    gm_ObjProt(kGeld)->klasse = GM_OBJ_MONEY_KLASSE;
    gm_KurvenPunkt kurve[2] = {{1400, 1000}, {1420, 2000}};
    fx_MakeStadt(&gm_Staedte[0], "Testburg", kGeld, kurve, 2, kurve, 2);
    sv_CurrentStadt = 0;
    // Plenty of cash for the owner, as the tables vary the master's budget and not this purse.
    gm_CreateObjekt(owner->id, kGeld, 10000000);
    prot = gm_GebProt(geb->prototype);
    // Without slots there is nothing to upgrade, so ai_Renovieren can only renovate until a test
    // lists some. The 3 and 2 are the most slots the store may get of its two kinds.
    prot->slot_count = 0;
    prot->lager1 = 3;
    prot->lager2 = 2;
    for (int16_t r : {kRaum, kRaum253}) gm_ObjProt(r)->klasse = 2;
    for (int16_t o : {kObjA, kObjB, kObjC, kObjD}) gm_ObjProt(o)->preis = 10;
    static constexpr int16_t kLinie1[] = {342, 340, 344, 370, 366};
    static constexpr int16_t kLinie2[] = {372, 374, 350, 352};
    // Zero fills what the two lines leave open, the second being shorter than the first.
    std::memset(ai_WaffenLinie, 0, sizeof ai_WaffenLinie);
    std::memcpy(ai_WaffenLinie[0], kLinie1, sizeof kLinie1);
    std::memcpy(ai_WaffenLinie[1], kLinie2, sizeof kLinie2);
    for (int16_t w : {340, 342, 344, 350, 352, 366, 370, 372, 374}) {
      gm_ObjProt(w)->klasse = 12;
      gm_ObjProt(w)->preis = 4;
      if (gm_MarktWare* ware = gm_GetMarktWare(0, w)) ware->preis = 100.0f;
    }
    gm_CurrentDate = {1, 12, 0, 0};
    // Recorded but not executed: the requested payments, sales and actions do not take place, so
    // the rows of a table do not build on one another's requests.
    Record(kTransfer, false);
    Record(kSell, false);
    Record(kAction, false);
  }
  void TearDown() override {
    // The type table and the round marks are global and would otherwise reach the next test.
    for (uint8_t t : kTypes) he_Types[t] = {};
    ai_ResetRoundMarks();
    Ai::TearDown();
  }
  // A fresh case: nothing recorded, no marks, the hour slot open.
  void Fresh(int32_t budget) {
    // Condition, date and store are not touched; a row that depends on them sets them itself.
    ait::g_seen.clear();
    ai_ResetRoundMarks();
    master->flags = 0;
    master->arbeit_block1[AI_WORK_FLAGS2] = 0;
    ai_SetBudget(master, budget);
  }
  std::vector<HE_request> Requests(uint8_t type) const {
    std::vector<HE_request> out;
    for (const ait::Seen& s : Of(kAction))
      if (request(s).type == type) out.push_back(request(s));
    return out;
  }
  std::vector<int32_t> Paid() const {
    std::vector<int32_t> out;
    // The amount stands at byte 29 of a transfer command.
    for (const ait::Seen& s : Of(kTransfer)) out.push_back(cm_Get32(&s.cmd, 29));
    return out;
  }
  bool Invested() const { return ai_RoundMarked(master, GM_FLAG_INVESTED); }
  // The id is 5000 plus the slot, by which the tests recognise a worker. The slot must lie from 20
  // to 29, the range NoWorkers empties.
  gm_Character* Worker(uint16_t slot, uint8_t t130 = 100, uint8_t t131 = 100) {
    gm_Character* w = Person(slot, 5000 + slot, 1);
    w->job = 3;
    w->talente[2] = t130;
    w->talente[3] = t131;
    gm_SetArbeitsplatz(w, geb);
    return w;
  }
  void NoWorkers() {
    // GM_SLOT_NONE marks an unused place, so it is written after the record is cleared.
    for (uint16_t s = 20; s < 30; ++s) gm_Characters[s] = gm_Character{}, gm_Characters[s].slot = GM_SLOT_NONE;
  }
  gm_Character* owner = nullptr;
  gm_Character* master = nullptr;
  gm_GebaeudeInst* geb = nullptr;
  gm_ObjektInst* lager = nullptr;
  gm_GebaeudeProt* prot = nullptr;
};

// The renovation: hours 7, 12 and 18 once, the owner's leave, condition below 75 + a draw of
// 20, cost at least 128 against three quarters of the budget; the total grows by the cost.
TEST_F(Invest, Renovation) {
  rnd_LocalSeed(3);
  // Looks ahead at the draw: the same seed is set again right before the call, so the code gets
  // the same number. This holds only while the draw of 20 is the first local one in ai_Renovieren.
  const int32_t d = rnd_LocalGet(20);
  struct Case {
    const char* what;
    uint16_t hour;
    bool done, computer_owner, leave;
    int32_t zustand, basis, budget;
    bool renovates;
  };
  const Case cases[] = {
      {"condition just below the bound", 12, false, false, true, 74 + d, 0, 1000, true},
      {"condition at the bound", 12, false, false, true, 75 + d, 0, 1000, false},
      {"the floor: 0.75 x 171 above 128", 7, false, false, true, 10, 0, 171, true},
      {"the floor: 0.75 x 170 not above 128", 7, false, false, true, 10, 0, 170, false},
      {"a dear house", 18, false, false, true, 10, 2000, 1000000, true},
      {"hour 8", 8, false, false, true, 10, 0, 1000, false},
      {"this hour slot done", 12, true, false, true, 10, 0, 1000, false},
      {"without the owner's leave", 12, false, false, false, 10, 0, 1000, false},
      {"a computer owner", 12, false, true, true, 10, 0, 1000, false},
  };
  gm_Character* self = Person(12, 5012, 2);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fresh(c.budget);
    if (c.done) master->arbeit_block1[AI_WORK_FLAGS2] = AI_WORK2_RENOVATED_HOUR;
    master->arbeit_block1[AI_WORK_FLAGS] = uint8_t(AI_WORK_ACTIVE | (c.leave ? AI_WORK_MAY_RENOVATE : 0));
    geb->besitzer = c.computer_owner ? self->slot : owner->slot;
    geb->zustand = uint8_t(c.zustand);
    prot->basis_wert = c.basis;
    // Starts above 0 to show that the cost is added to the total and does not replace it.
    gm_Dynastien[1].worte[GM_DYN_RENOVIERUNG] = 5;
    gm_CurrentDate = {1, c.hour, 0, 0};
    rnd_LocalSeed(3);
    ai_Renovieren(master);
    Pump();
    const auto reno = Requests(HE_GEB_RENOVIEREN);
    ASSERT_EQ(reno.size(), c.renovates ? 1u : 0u);
    if (!c.renovates) {
      // A refusal leaves the budget and the total as they were.
      EXPECT_EQ(ai_GetBudget(master), c.budget);
      EXPECT_EQ(gm_Dynastien[1].worte[GM_DYN_RENOVIERUNG], 5);
      continue;
    }
    // The cost is the value at full condition times 0.000025 but at least 128, so values up to
    // 5120000 cost the same.
    const double cost = std::max(128.0, 0.000025 * double(eval_CalcGebWert(geb, 100)));
    EXPECT_EQ(reno[0].person_id, int32_t(owner->id));
    EXPECT_EQ(reno[0].owner, -1);
    EXPECT_EQ(gm_GetInt32(reno[0].data, he_reno::BUILDING), int32_t(geb->id));
    EXPECT_EQ(gm_GetInt32(reno[0].data, he_reno::POINTS), 100 - c.zustand);
    EXPECT_EQ(Paid(), std::vector<int32_t>{int32_t(cost)});
    // The fraction is dropped after the subtraction: a cost of 200.5 from 1000 leaves 799, while
    // the payment checked above would be 200.
    EXPECT_EQ(ai_GetBudget(master), int32_t(c.budget - cost));
    EXPECT_EQ(gm_Dynastien[1].worte[GM_DYN_RENOVIERUNG], int32_t(5 + cost));
    // Upgrades and storage orders set this mark; a renovation does not.
    EXPECT_FALSE(Invested());
  }
  // Another hour opens the slot again.
  master->arbeit_block1[AI_WORK_FLAGS2] = AI_WORK2_RENOVATED_HOUR;
  gm_CurrentDate = {1, 9, 0, 0};
  ai_Renovieren(master);
  EXPECT_EQ(master->arbeit_block1[AI_WORK_FLAGS2] & AI_WORK2_RENOVATED_HOUR, 0);
}

// The day's renovations of the persons that are not dynasty heads: of each one's buildings the
// worst, below a draw of 90, renovated to full condition when three quarters of his cash pay
// for it; a dynasty head's buildings are left to his masters.
TEST_F(Invest, TheDaysRenovationsOfThePersonsThatAreNoHeads) {
  rnd_LocalSeed(5);
  // Seen ahead with the same seed, as in the test above. It has to exceed 1 so that one below it
  // is still a condition above 0.
  const int32_t d = rnd_LocalGet(90);
  ASSERT_GT(d, 1);
  struct Case {
    const char* what;
    int32_t zustand, money;
    bool head, renovates;
  };
  const Case cases[] = {
      {"below the draw", d - 1, 1000, false, true},
      {"at the draw", d, 1000, false, false},
      {"three quarters of 171 pay 128", d - 1, 171, false, true},
      {"three quarters of 170 do not", d - 1, 170, false, false},
      {"a head's building", 0, 1000, true, false},
  };
  gm_Character* self = Person(12, 5012, 2);
  // A second house of the same person, kept one point better in the table so that geb is the
  // worst.
  gm_GebaeudeInst* better = Building(cms::kWerk1, self);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A budget of 0 shows that the person's own cash pays here.
    Fresh(0);
    // An existing purse is changed and a missing one is created afterwards, so the rows do not
    // pile up money.
    for (gm_ObjektInst* o = gm_CharObjekte(self); o; o = gm_Next(o))
      if (o->prototype == kGeld) o->amount = c.money;
    if (!gm_FindInListe(gm_CharObjekte(self), kGeld)) gm_CreateObjekt(self->id, kGeld, c.money);
    geb->besitzer = c.head ? owner->slot : self->slot;
    geb->zustand = uint8_t(c.zustand);
    better->zustand = uint8_t(c.zustand + 1);
    // Both houses start a row without the mark of an earlier renovation.
    for (gm_GebaeudeInst* g : {geb, better}) g->status = uint16_t(g->status & ~HE_GEB_RENOVIERT);
    prot->basis_wert = 0;
    rnd_LocalSeed(5);
    ai_TagRenovieren();
    Pump();
    const auto reno = Requests(HE_GEB_RENOVIEREN);
    // Frees the actions of this type that are still there, so that none reaches the next row.
    for (HE* a = he_FindFirst(1, HE_KEY_TYPE, int32_t(HE_GEB_RENOVIEREN)); a; a = he_fn_Handlung()) he_Free(a);
    if (c.head) { // his own building is left; the other one of the town's person is the worst
      ASSERT_EQ(reno.size(), 1u);
      EXPECT_EQ(gm_GetInt32(reno[0].data, he_reno::BUILDING), int32_t(better->id));
      continue;
    }
    ASSERT_EQ(reno.size(), c.renovates ? 1u : 0u);
    if (!c.renovates) {
      EXPECT_TRUE(Paid().empty());
      continue;
    }
    EXPECT_EQ(reno[0].person_id, int32_t(self->id));
    EXPECT_EQ(gm_GetInt32(reno[0].data, he_reno::BUILDING), int32_t(geb->id)) << "the worst one";
    EXPECT_EQ(gm_GetInt32(reno[0].data, he_reno::POINTS), 100 - c.zustand);
    // A base value of 0 brings the cost down to its floor of 128. 0.75 x 171 = 128.25 covers it,
    // 0.75 x 170 = 127.5 does not.
    EXPECT_EQ(Paid(), std::vector<int32_t>{128});
  }
  // From condition 89 up no draw can lie above it: none is taken.
  Fresh(0);
  geb->besitzer = better->besitzer = self->slot;
  // A draw of 90 gives at most 89, and the condition must lie below the draw.
  geb->zustand = 89;
  better->zustand = 100;
  rnd_LocalSeed(5);
  ai_TagRenovieren();
  Pump();
  EXPECT_TRUE(Requests(HE_GEB_RENOVIEREN).empty());
  // The next number is still the first one of seed 5, so the call took none from the stream.
  EXPECT_EQ(rnd_LocalGet(90), d);
}

// The upgrade: the first missing non-room object behind the leading section outside room 253's,
// then room 253's; a missing room or 3 x price against the budget set the bit only.
TEST_F(Invest, Upgrade) {
  // kObjA stands before the first room and is not requested even when it is missing. kObjB and
  // kObjC belong to the first room, kObjD to room 253.
  const int16_t slots[] = {kObjA, kRaum, kObjB, kObjC, kRaum253, kObjD};
  prot->slot_count = uint8_t(std::size(slots));
  for (size_t i = 0; i < std::size(slots); ++i) prot->slots[i] = slots[i];
  // One price serves for all four objects, as they share the base price 10.
  const int32_t price = int32_t(eval_ObjektPreis2Credits(kObjB, 100));
  ASSERT_GT(price, 0);
  struct Case {
    const char* what;
    std::vector<int16_t> there; // objects of the workshop besides the rooms
    bool room, room253;
    int32_t budget;
    int16_t chosen; // 0 none requested
    bool invested;
  };
  const Case cases[] = {
      {"the first behind the leading section", {}, true, true, 1000000, kObjB, true},
      {"the next missing one", {kObjB}, true, true, 1000000, kObjC, true},
      {"then room 253's", {kObjB, kObjC}, true, true, 1000000, kObjD, true},
      {"all there", {kObjB, kObjC, kObjD}, true, true, 1000000, 0, false},
      {"its room missing", {}, false, true, 1000000, 0, true},
      {"three times the price is the budget", {}, true, true, 3 * price, 0, true},
      {"just more budget", {}, true, true, 3 * price + 1, kObjB, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fresh(c.budget);
    // The renovation's bound is at most 75 + 19 = 94, so at 100 it does not start and the call
    // goes on to the upgrade.
    geb->zustand = 100;
    // This deletes the store along with the rest, so the lager pointer has to be taken anew.
    gm_DeleteObjektListe(gm_FindParentListe(geb->id));
    lager = gm_CreateObjekt(geb->id, GM_GOODS_STORE, 1);
    gm_ObjektInst* raum = c.room ? gm_CreateObjekt(geb->id, kRaum, 1) : nullptr;
    gm_ObjektInst* raum253 = c.room253 ? gm_CreateObjekt(geb->id, kRaum253, 1) : nullptr;
    // A row must not list objects of a room it leaves out, since that room's pointer is null.
    for (int16_t o : c.there) gm_CreateObjekt((o == kObjD ? raum253 : raum)->id, o, 1);
    gm_Dynastien[1].worte[GM_DYN_AUSBAU] = 0;
    ai_Renovieren(master);
    Pump();
    const auto up = Requests(HE_UPGRADE_DUMMY);
    EXPECT_EQ(Invested(), c.invested);
    ASSERT_EQ(up.size(), c.chosen ? 1u : 0u);
    if (!c.chosen) {
      // This holds also where the mark is set: a missing room or too small a budget costs no
      // money, but the round's investment is used up.
      EXPECT_EQ(ai_GetBudget(master), c.budget);
      continue;
    }
    // The prototype fills two bytes of the request data, so it is read by its size and not through
    // gm_GetInt32.
    int16_t prot_in = 0;
    std::memcpy(&prot_in, up[0].data + he_upd::PROT, 2);
    EXPECT_EQ(prot_in, c.chosen);
    EXPECT_EQ(gm_GetInt32(up[0].data, he_upd::ROOM), int32_t((c.chosen == kObjD ? raum253 : raum)->id));
    EXPECT_EQ(up[0].person_id, int32_t(owner->id));
    // The action belongs to the building here, while a renovation is sent with -1.
    EXPECT_EQ(up[0].owner, int32_t(geb->id));
    EXPECT_EQ(Paid(), std::vector<int32_t>{price});
    EXPECT_EQ(ai_GetBudget(master), c.budget - price);
    EXPECT_EQ(gm_Dynastien[1].worte[GM_DYN_AUSBAU], price);
  }
}

// Slots above a budget of 23999 for 8000 a kind; capacity above 38399 below level 3 for 12800.
TEST_F(Invest, StorageSlotsAndCapacity) {
  // Both bounds are three times a price, 3 x 8000 = 24000 and 3 x 12800 = 38400, and the exact
  // amount is enough. The upgrade differs: its budget must be above three times the price.
  struct Case {
    const char* what;
    bool capacity;
    int32_t budget;
    uint8_t first, second, level; // the store's slot counts and level
    bool invested;
    int32_t data1, data2, spent; // the request's words 4 and 8; 0 spent: nothing requested
  };
  const Case cases[] = {
      {"slots on 23999", false, 23999, 1, 1, 1, false, 0, 0, 0},
      {"slots on 24000, both kinds", false, 24000, 1, 1, 1, false, 1, 1, 16000},
      {"only the second kind short", false, 24000, 3, 1, 1, false, 0, 1, 8000},
      {"both at their maxima", false, 1000000, 3, 2, 1, false, 0, 0, 0},
      {"slots once invested", false, 1000000, 1, 1, 1, true, 0, 0, 0},
      {"capacity on 38399", true, 38399, 3, 2, 1, false, 0, 0, 0},
      {"capacity on 38400", true, 38400, 3, 2, 2, false, 1, 0, 12800},
      {"capacity at level 3", true, 1000000, 3, 2, 3, false, 0, 0, 0},
      {"capacity once invested", true, 1000000, 3, 2, 1, true, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fresh(c.budget);
    if (c.invested) ai_MarkRound(master, GM_FLAG_INVESTED);
    // The first two entries of the class data count the slots of the two kinds; the store object's
    // amount serves as its level.
    lager->class_data[0] = c.first;
    lager->class_data[1] = c.second;
    lager->amount = c.level;
    if (c.capacity) ai_ExtendLager(lager, master, 0);
    else ai_BuildSlots(lager, master, 0);
    Pump();
    const auto r = Requests(c.capacity ? HE_LAGER_ERWEITERN : HE_LAGERSLOTS_BAUEN);
    ASSERT_EQ(r.size(), c.spent ? 1u : 0u);
    EXPECT_EQ(ai_GetBudget(master), c.budget - c.spent);
    if (!c.spent) continue;
    EXPECT_TRUE(Invested());
    EXPECT_EQ(r[0].person_id, int32_t(owner->id));
    EXPECT_EQ(r[0].owner, int32_t(geb->id));
    EXPECT_EQ(gm_GetInt32(r[0].data, he_lag::STORE), int32_t(lager->id));
    EXPECT_EQ(gm_GetInt32(r[0].data, he_lag::ORDINARY), c.data1);
    if (!c.capacity) EXPECT_EQ(gm_GetInt32(r[0].data, he_lag::SECOND), c.data2);
    EXPECT_EQ(Paid(), std::vector<int32_t>{c.capacity ? 12800 : 8000});
    // A slot order also brings a request for a message box, a capacity order does not.
    EXPECT_EQ(Requests(HE_MESSAGEBOX).size(), c.capacity ? 0u : 1u);
  }
  // A running extension holds the next one back; a running slot order counts its slots.
  Fresh(1000000);
  lager->amount = 1;
  ai_ExtendLager(lager, master, 0);
  Pump();
  ASSERT_EQ(Requests(HE_LAGER_ERWEITERN).size(), 1u);
  // The recorder did not run the request, so the action is made from it by hand. The vector is a
  // temporary, and the pointer into it ends with this statement.
  HE* running = he_Create(&Requests(HE_LAGER_ERWEITERN)[0]);
  ASSERT_NE(running, nullptr);
  // Clears the mark of the first order, so that only the running action can hold the second one
  // back.
  Fresh(1000000);
  ai_ExtendLager(lager, master, 0);
  Pump();
  EXPECT_TRUE(Requests(HE_LAGER_ERWEITERN).empty());
  he_Free(running);
}

// With a type freed at once nothing is requested and neither budget nor bit change.
TEST_F(Invest, ATypeFreedAtOnceIsNeverPaidFor) {
  // An action that is freed at once would cost money and bring nothing, so the decision has to
  // look at the type's functions before it pays.
  for (uint8_t t : kTypes) he_Types[t] = {he_AllocFreeAtOnce, he_FreeAtOnce};
  const int16_t slots[] = {kRaum, kObjB};
  prot->slot_count = 2;
  for (int i = 0; i < 2; ++i) prot->slots[i] = slots[i];
  gm_CreateObjekt(geb->id, kRaum, 1);
  // The house has a reason for each of the four calls: an object missing from its room, a
  // condition of 10, no store slots and a worker marked for training, with budget to spare.
  geb->zustand = 10;
  lager->class_data[0] = lager->class_data[1] = 0;
  gm_Character* w = Worker(20);
  w->arbeit_block1[AI_WORK_FLAGS] = AI_WORK_TRAIN;
  gm_CurrentDate = {1, 12, 0, 0};
  Fresh(10000000);
  ai_BuildSlots(lager, master, 0);
  ai_ExtendLager(lager, master, 0);
  ai_Renovieren(master);
  ai_StartTraining(master);
  Pump();
  EXPECT_TRUE(Of(kAction).empty());
  EXPECT_TRUE(Of(kTransfer).empty());
  EXPECT_EQ(ai_GetBudget(master), 10000000);
  EXPECT_FALSE(Invested());
}

// Training: at most two at a time, the class's training object, the lower talent, and the
// choice of the round.
TEST_F(Invest, Training) {
  // Objects 96 and 325 are what the houses of classes 4 and 19 train with; a house of another
  // class sends -1 as the room.
  gm_ObjektInst* dieb = gm_CreateObjekt(geb->id, 96, 1);
  gm_ObjektInst* wache = gm_CreateObjekt(geb->id, 325, 1);
  struct Case {
    const char* what;
    uint8_t klasse;
    int training; // workers already training
    uint8_t t130, t131;
    size_t requests;
    int32_t room;
    // The index of the lower talent: 2 for the first value, 3 for the second, and 2 when they are
    // equal.
    uint8_t talent;
  };
  const Case cases[] = {
      {"thieves' house", 4, 0, 100, 90, 2, dieb->id, 3},
      {"guard house, the other talent", 19, 0, 90, 100, 2, wache->id, 2},
      {"equal talents", 19, 1, 90, 90, 1, wache->id, 2},
      {"another house", 21, 0, 90, 90, 2, -1, 2},
      {"two already training", 4, 2, 90, 90, 0, -1, 0},
  };
  // The type uses he_AllocNone while the test creates actions from bare requests; the usual pair
  // is put back after the loop.
  he_Types[HE_SPIELER_TRAINIEREN] = {he_AllocNone, he_RunSpielerTrainieren};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fresh(0);
    NoWorkers();
    gm_GebProt(geb->prototype)->klasse = c.klasse;
    std::vector<HE*> made;
    for (int k = 0; k < c.training; ++k) {
      gm_Character* t = Worker(uint16_t(20 + k));
      HE_request r = {};
      r.type = HE_SPIELER_TRAINIEREN;
      r.person_id = owner->id;
      r.owner = geb->id;
      r.flags = HE_FLAG_RESTRICTED;
      r.start_date = gm_CurrentDate;
      // -1 stands for no participant; the zeroed request would hold id 0.
      for (int32_t& p : r.participant) p = -1;
      HE* a = he_Create(&r);
      ASSERT_NE(a, nullptr);
      // This link makes him count as training. The flag set below is not enough for that, as the
      // candidates carry it too.
      t->handlung = he_ToRef(a);
      t->arbeit_block1[AI_WORK_FLAGS] = AI_WORK_TRAIN;
      made.push_back(a);
    }
    // Three candidates against a limit of two, so that the limit shows. They sit behind the slots
    // of those already in training.
    for (int k = 0; k < 3; ++k) Worker(uint16_t(24 + k), c.t130, c.t131)->arbeit_block1[AI_WORK_FLAGS] = AI_WORK_TRAIN;
    gm_CurrentDate = {1, 10, 0, 0};
    ai_StartTraining(master);
    Pump();
    const auto r = Requests(HE_SPIELER_TRAINIEREN);
    ASSERT_EQ(r.size(), c.requests);
    for (size_t i = 0; i < r.size(); ++i) {
      EXPECT_EQ(r[i].data[HE_TRAIN_TALENT], c.talent);
      // Workers are taken in slot order, so 5024 comes before 5025.
      EXPECT_EQ(gm_GetInt32(r[i].data, HE_TRAIN_PERSON), 5024 + int32_t(i));
      EXPECT_EQ(gm_GetInt32(r[i].data, HE_TRAIN_ROOM), c.room);
      EXPECT_TRUE(ai_RoundMarked(&gm_Characters[24 + i], GM_FLAG_TRAINED));
    }
    // Otherwise the flag of a worker already in training is cleared along the way.
    if (c.training < 2) // with two training the pass stops at once
      for (int k = 0; k < c.training; ++k) EXPECT_EQ(gm_Characters[20 + k].arbeit_block1[AI_WORK_FLAGS] & AI_WORK_TRAIN, 0);
    for (HE* a : made) he_Free(a);
  }
  he_Types[HE_SPIELER_TRAINIEREN] = {he_AllocSpielerTrainieren, he_RunSpielerTrainieren};
  // The class belongs to the shared prototype and not to the one building, so it is put back.
  gm_GebProt(geb->prototype)->klasse = 4;
  NoWorkers();
}

// The choice of the round: someone below 168 trains unless the draw of 128 is below 32; all at
// 168 or more train when the first eligible one has both talents at 252, else on a draw up to 96.
TEST_F(Invest, TheTrainingChoice) {
  struct Case {
    const char* what;
    uint8_t first130, first131, other130;
  };
  const Case cases[] = {
      {"someone low", 200, 200, 100},
      {"the first full", 252, 255, 200},
      {"the first not full", 252, 251, 255},
  };
  // Several seeds, so that draws on both sides of the bounds can occur.
  for (const Case& c : cases)
    for (uint32_t seed = 1; seed <= 8; ++seed) {
      SCOPED_TRACE(testing::Message() << c.what << ", seed " << seed);
      Fresh(0);
      NoWorkers();
      Worker(20, c.first130, c.first131);
      // The second talent is full and the first worker has at least 200, so other130 alone decides
      // whether someone is low.
      Worker(21, c.other130, 255);
      rnd_LocalSeed(seed);
      const int32_t draw = rnd_LocalGet(128);
      const bool low = c.other130 < 168;
      const bool full = c.first130 >= 252 && c.first131 >= 252;
      // With someone low, a draw of 32 to 127 trains and 0 to 31 does not. Otherwise a first
      // worker with both talents at 252 is enough, or else a draw of 0 to 96.
      const int expect = low ? draw >= 32 : (full || draw <= 96);
      // The look at the draw has moved the stream on, so it is set back for the call.
      rnd_LocalSeed(seed);
      EXPECT_EQ(ai_PlanTraining(master), expect);
      // The choice holds for the group: both workers get the flag or neither does.
      for (uint16_t s : {20, 21}) EXPECT_EQ((gm_Characters[s].arbeit_block1[AI_WORK_FLAGS] & AI_WORK_TRAIN) != 0, expect == 1);
      EXPECT_EQ(ai_PlanTraining(master), 0) << "once a round";
    }
  // A worker at work or trained this round is not eligible.
  Fresh(0);
  NoWorkers();
  // With 252 twice he would train whatever the draw, so the mark alone makes the result 0.
  Worker(20, 252, 252);
  ai_MarkRound(&gm_Characters[20], GM_FLAG_TRAINED);
  EXPECT_EQ(ai_PlanTraining(master), 0);
  NoWorkers();
}

// The next weapon: the first of line 1 unarmed, the successor of the furthest item held, none
// at the end of a line.
TEST_F(Invest, TheNextWeapon) {
  struct Case {
    std::vector<int16_t> held;
    int16_t next;
  };
  const Case cases[] = {
      {{}, 342}, {{342}, 340}, {{340, 342}, 344}, {{370}, 366}, {{366}, 0},
      {{372}, 374}, {{350}, 352}, {{352}, 0}, {{341}, 342}, // an item of another class is no weapon
  };
  // The weapons have class 12; with class 32 the item is passed over and its holder counts as
  // unarmed.
  gm_ObjProt(341)->klasse = 32;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.held.size() << " held, next " << c.next);
    NoWorkers();
    gm_Character* w = Worker(20);
    for (int16_t h : c.held) gm_CreateObjekt(w->id, h, 1);
    EXPECT_EQ(ai_NextWaffe(w), c.next);
  }
  NoWorkers();
}

// The needs of three unarmed workers with one in store: bought from the last supplier with
// stock, within the money limit.
TEST_F(Invest, TheWeaponNeedsAndTheMoneyLimit) {
  gm_Character* other = Person(13, 5013, 2);
  gm_GebaeudeInst* supplier = Building(cms::kWerk2, other);
  gm_ObjektInst* store = gm_CreateObjekt(supplier->id, GM_GOODS_STORE, 1);
  // Kept so that the rows can change the supplier's stock.
  gm_ObjektInst* held = gm_CreateObjekt(store->id, 342, 10);
  gm_CreateObjekt(lager->id, 342, 2); // one in store: a goods store keeps one back
  NoWorkers();
  for (uint16_t s = 20; s < 23; ++s) Worker(s);
  ai_BuildWaffenListe(master, lager);
  // Five items of the first line and four of the second.
  ASSERT_EQ(ai_RohstoffCount, 9);
  const float price = ai_RohstoffListe[0].price;
  ASSERT_GT(price, 0.0f);
  struct Case {
    const char* what;
    int32_t limit;
    int32_t amount; // the supplier's stock
    // Three workers less the one in store need 2. A limit of one and a half prices pays for only
    // 1.
    int32_t need;
  };
  const Case cases[] = {
      {"no limit", 1000000, 10, 2},
      {"room for one and a half", int32_t(price * 1.5f), 10, 1},
      {"no money", 0, 10, 0},
      {"no supplier with stock", 1000000, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    held->amount = c.amount;
    // The list is built anew for each row, as the calculation writes its results into the entries.
    ai_BuildWaffenListe(master, lager);
    ai_CalcWaffenBedarf(master, lager, c.limit);
    const ai_Rohstoff& e = ai_RohstoffListe[0];
    EXPECT_EQ(e.prototype, 342);
    EXPECT_EQ(e.stock, 1);
    EXPECT_EQ(e.priority, 129);
    EXPECT_TRUE(e.flags & AI_PF_CHOSEN_INPUT);
    EXPECT_EQ(e.to_buy, c.need);
    if (c.need) EXPECT_EQ(e.supplier, int32_t(supplier->id));
    for (int32_t i = 1; i < ai_RohstoffCount; ++i) EXPECT_EQ(ai_RohstoffListe[i].to_buy, 0);
  }
  NoWorkers();
}

// The hand-out: a weapon in store goes to the present worker who should get it, once per
// unit, when the house may use it.
TEST_F(Invest, TheHandOut) {
  struct Case {
    const char* what;
    uint8_t klasse;
    int16_t held;
    int32_t stock;
    int requests;
  };
  const Case cases[] = {
      {"the mace in a guard house", 19, 340, 5, 2},
      {"the mace elsewhere", 4, 340, 5, 0},
      {"one in store", 19, 340, 1, 1},
      {"the club anywhere", 21, 342, 5, 2},
      {"none in store", 21, 342, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fresh(0);
    NoWorkers();
    gm_GebProt(geb->prototype)->klasse = c.klasse;
    gm_DeleteObjektListe(gm_FindParentListe(lager->id));
    // The item that follows the held one: index 2 is 344 after 340, index 1 is 340 after 342.
    const int16_t next = ai_WaffenLinie[0][c.held == 340 ? 2 : 1];
    if (c.stock) gm_CreateObjekt(lager->id, next, c.stock + 1); // a goods store keeps one back
    // Two workers want the same item, so a stock of 5 gives two requests and a stock of 1 gives
    // one.
    for (uint16_t s = 20; s < 22; ++s) gm_CreateObjekt(Worker(s)->id, c.held, 1);
    gm_CurrentDate = {1, 10, 0, 0};
    ai_BuildWaffenListe(master, lager);
    ai_Bewaffnen(master, lager);
    Pump();
    const auto sells = Of(kSell);
    ASSERT_EQ(int(sells.size()), c.requests);
    for (size_t i = 0; i < sells.size(); ++i) {
      // Bytes 16 and 20 hold the id of the receiving worker and the store the weapon comes from.
      EXPECT_EQ(cm_Get32(&sells[i].cmd, 16), 5020 + int32_t(i));
      EXPECT_EQ(cm_Get32(&sells[i].cmd, 20), int32_t(lager->id));
    }
  }
  gm_GebProt(geb->prototype)->klasse = 4;
  NoWorkers();
}

// The default rule of which houses may use an item.
TEST_F(Invest, TheItemRuleByHouse) {
  struct Case {
    int item;
    bool thieves, guards, robbers, other;
  };
  const Case cases[] = {
      {370, true, false, false, false}, {372, true, false, false, false}, {344, false, true, false, false},
      {352, false, true, false, false}, {366, false, false, true, false}, {374, false, false, true, false},
      {340, true, true, true, true},    {342, true, true, true, true},
  };
  gm_GebaeudeProt* p = gm_GebProt(geb->prototype);
  for (const Case& c : cases) {
    const bool expect[] = {c.thieves, c.guards, c.robbers, c.other};
    // In the order of the flags above: thieves, guards, robbers, another house.
    const uint8_t klassen[] = {4, 19, 16, 21};
    for (int i = 0; i < 4; ++i) {
      // The rule goes by the class of the person's workplace, so changing the prototype is enough
      // and the master stays the same.
      p->klasse = klassen[i];
      EXPECT_EQ(gm_Hook.ob_ItemErlaubt(master, c.item), int(expect[i])) << c.item << " in class " << int(klassen[i]);
    }
  }
  p->klasse = 4;
  EXPECT_EQ(gm_Hook.ob_ItemErlaubt(nullptr, 340), 0);
  // The owner has the house but does not work in it, so the rule finds no class to go by.
  EXPECT_EQ(gm_Hook.ob_ItemErlaubt(owner, 340), 0) << "no workshop";
}

// The totals grow only on the machine that decides; if they counted, machines with the same game
// state would get different checksums.
TEST_F(Invest, TheChecksumLeavesOutTheMastersTotals) {
  const uint32_t before = gm_StateCrc();
  gm_Dynastien[1].worte[GM_DYN_AUSBAU] += 1234;
  gm_Dynastien[1].worte[GM_DYN_RENOVIERUNG] += 567;
  EXPECT_EQ(gm_StateCrc(), before);
  // The neighbouring word still counts, so the gap does not reach past the total.
  gm_Dynastien[1].worte[GM_DYN_RENOVIERUNG + 1] += 1;
  EXPECT_NE(gm_StateCrc(), before);
}

// A worker's choice for training is made on the deciding machine alone.
TEST_F(Invest, TheChecksumLeavesOutAWorkersTrainingChoice) {
  gm_Character* worker = Worker(20);
  const uint32_t before = gm_StateCrc();
  // A flip changes the flag whichever state it starts in.
  worker->arbeit_block1[AI_WORK_FLAGS] ^= AI_WORK_TRAIN;
  EXPECT_EQ(gm_StateCrc(), before);
  // Puts the training flag back to its first state and flips the leave, so the leave alone differs
  // from the first checksum.
  worker->arbeit_block1[AI_WORK_FLAGS] ^= AI_WORK_TRAIN | AI_WORK_MAY_RENOVATE; // the owner's leave is shared
  EXPECT_NE(gm_StateCrc(), before);
}

} // namespace
