// The market supervisor: the commands one run sends for a rate good, a consumer good and an
// outpost's good, and the town person's top-up, with the local stream seeded.
#include <cmath>
#include <cstring>
#include <vector>

#include "actions/handlers/he_markt.h"
#include "actions/he_start.h"
#include "gamestate/eval_geb.h"
#include "gamestate/eval_geld.h"
#include "gamestate/gm_gebaeude.h"
#include "gamestate/gm_markt.h"
#include "platform/rnd.h"
#include "tests/actions/he_world.h"

namespace {

constexpr int kRate = evt::kTuch; // class 23
constexpr int kWare = evt::kApfel; // class 8
constexpr int kKontor = 71;

struct Sent {
  uint8_t type;
  const cm_Command* cmd;
};

class MarketSupervisor : public hew::World {
 protected:
  void Prototypes(fx_ProtoSet* s) override {
    fx_SetGebaeude(s, kKontor, 3, "Kontor");
    fx_SetObjekt(s, GM_FREMD_LAGER_A, 13, "Ankauf");
    fx_SetObjekt(s, GM_FREMD_LAGER_B, 13, "Verkauf");
  }
  void SetUp() override {
    World::SetUp();
    if (HasFatalFailure()) return;
    gm_ResetMarkt();
    gm_InitMaerkte();
    for (gm_MarktWare& w : gm_Maerkte[0].waren) w = {};
    markt = gm_CreateGebaeude(10, GM_SLOT_NONE);
    ASSERT_NE(markt, nullptr);
    gm_SetMarktGebaeude(markt);
    gm_ObjektInst* stand = gm_CreateObjekt(markt->id, GM_STAND_FIRST, 1);
    ASSERT_NE(stand, nullptr);
    store = gm_CreateObjekt(stand->id, GM_GENERAL_STORE, 1);
    ASSERT_NE(store, nullptr);
    gm_CreateObjekt(stadt->id, evt::kGeld, HE_MARKT_STADTGELD);
    gm_CurrentDate = {3, 9, 0, 0};
    rnd_LocalSeed(11);
  }
  void TearDown() override {
    gm_ResetMarkt();
    World::TearDown();
  }
  // A good of the current town's market in row k, its stall stock as given.
  gm_MarktWare& Good(int k, int prototype, float n, float l, int32_t rate, int32_t stock) {
    gm_MarktWare& w = gm_Maerkte[0].waren[k];
    w = {};
    w.ware = int16_t(prototype);
    w.vorraetig = 1;
    w.referenz = n;
    w.normal = l;
    w.bestand = rate;
    w.preis = 500;
    gm_CreateObjekt(store->id, prototype, stock + 1); // the stall keeps one unit back
    return w;
  }
  // A supervisor whose last run lies the minutes before the clock.
  HE* Supervisor(int32_t minutes) {
    HE_request r = he_NewRequest(HE_MARKT_SUPERVISOR, player->id, HE_FLAG_RESTRICTED);
    HE* a = he_Create(&r);
    EXPECT_NE(a, nullptr);
    if (!a) return nullptr;
    a->work_date = gm_CurrentDate;
    gm_AddTime(&a->work_date, 0, -minutes, 0);
    return a;
  }
  // The commands requested after the running number.
  static std::vector<Sent> SentAfter(int32_t before) {
    std::vector<Sent> out;
    for (int32_t n = before + 1; n <= cm_RequestCount; ++n) {
      const cm_Command* c = &cm_SendRing[n & CM_SLOT_MASK];
      out.push_back({c->type, c});
    }
    return out;
  }
  // The supervisor after a run at the clock, its last run the minutes before; the commands sent.
  std::vector<Sent> Run(int32_t minutes) {
    HE* a = Supervisor(minutes);
    if (!a) return {};
    const int32_t before = cm_RequestCount;
    he_RunMarktSupervisor(a);
    if (he_SlotOf(a) >= 0) he_Free(a);
    return SentAfter(before);
  }
  static const cm_Command* Change(const std::vector<Sent>& s, int prototype, int town = 0) {
    for (const Sent& e : s)
      if (e.type == 64 && cm_Get16(e.cmd, 17) == prototype && cm_Get8(e.cmd, 16) == town) return e.cmd;
    return nullptr;
  }
  // Units of the good entering (+) or leaving (-) a store by the sale commands.
  static int32_t Moved(const std::vector<Sent>& s, const gm_ObjektInst* at, int prototype) {
    int32_t n = 0;
    for (const Sent& e : s) {
      if (e.type != 17 || cm_Get16(e.cmd, 24) != prototype) continue;
      if (cm_Get32(e.cmd, 16) == at->id) n += cm_Get32(e.cmd, 31);
      if (cm_Get32(e.cmd, 20) == at->id) n -= cm_Get32(e.cmd, 31);
    }
    return n;
  }
  // The change command's differences: sold (offset 20), supplied (16), demand (36), carry (44).
  static int32_t Supplied(const cm_Command* c) { return cm_Get32(c, 19); }
  static int32_t Sold(const cm_Command* c) { return cm_Get32(c, 23); }
  static float Demand(const cm_Command* c) { return cm_GetFloat(c, 35); }
  static float Carry(const cm_Command* c) { return cm_GetFloat(c, 39); }

  gm_GebaeudeInst* markt = nullptr;
  gm_ObjektInst* store = nullptr;
};

TEST_F(MarketSupervisor, AConsumerGoodSellsItsHourlyShareAndNothingHappensWithinTheSameMinute) {
  Good(1, kWare, 28, 28, 0, 10); // N / 14 = 2 units an hour
  std::vector<Sent> none = Run(0);
  EXPECT_TRUE(none.empty());
  std::vector<Sent> s = Run(60);
  const cm_Command* c = Change(s, kWare);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(Sold(c), 2);
  EXPECT_NEAR(Demand(c), -1.2f, 1e-5);
  EXPECT_FLOAT_EQ(Carry(c), 0.0f);
  EXPECT_EQ(Moved(s, store, kWare), -1); // a third of the two, but one at least
  // A quarter of an hour consumes half a unit: the carry keeps it until it is whole.
  s = Run(15);
  c = Change(s, kWare);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(Sold(c), 0);
  EXPECT_FLOAT_EQ(Carry(c), 0.5f);
}

// While the requests of a run have not come back, the record they change is not the one the
// next difference must start from: that run waits, and its minutes go to the run after.
TEST_F(MarketSupervisor, ARunWaitsForTheLastRunsRequestsAndTakesTheirMinutesLater) {
  gm_MarktWare& w = Good(1, kWare, 28, 28, 0, 10); // N / 14 = 2 units an hour
  HE* a = Supervisor(60);
  ASSERT_NE(a, nullptr);
  const int32_t first = cm_RequestCount;
  he_RunMarktSupervisor(a);
  ASSERT_GT(cm_RequestCount, first);
  // An hour later the first run's commands are still on their way: nothing is sent.
  gm_AddTime(&gm_CurrentDate, 1, 0, 0);
  const gm_Date last = a->work_date;
  const int32_t second = cm_RequestCount;
  he_RunMarktSupervisor(a);
  EXPECT_EQ(cm_RequestCount, second);
  EXPECT_EQ(gm_CompareDate(&a->work_date, &last), 0);
  Pump();
  EXPECT_EQ(w.verbraucht, 2);
  EXPECT_NEAR(w.normal, 28 - 1.2f, 1e-4);
  // Once they ran, the next run takes both hours from the record they left.
  gm_AddTime(&gm_CurrentDate, 1, 0, 0);
  const int32_t third = cm_RequestCount;
  he_RunMarktSupervisor(a);
  const cm_Command* c = Change(SentAfter(third), kWare);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(Sold(c), 4);
  EXPECT_NEAR(Demand(c), -2.4f, 1e-4);
  Pump();
  EXPECT_EQ(w.verbraucht, 6);
  EXPECT_NEAR(w.normal, 28 - 3.6f, 1e-4);
  he_Free(a);
}

// A range the request counter has not reached (a game loaded under another count) holds
// nothing in flight.
TEST_F(MarketSupervisor, ARangeBeyondTheCounterHoldsNothingBack) {
  Good(1, kWare, 28, 28, 0, 10);
  HE* a = Supervisor(60);
  ASSERT_NE(a, nullptr);
  const int32_t before = cm_RequestCount;
  he_SetData32(a, 0, before + 5);
  he_SetData32(a, 4, before + 9);
  for (int32_t n = before + 5; n < before + 9; ++n) cm_RequestSlots[n & CM_SLOT_MASK].state = CM_STATE_PENDING;
  he_RunMarktSupervisor(a);
  EXPECT_GT(cm_RequestCount, before);
  he_Free(a);
  Pump();
}

TEST_F(MarketSupervisor, AnEmptyStallRaisesDemandAndIsRestockedInAboutAQuarterOfTheRuns) {
  gm_MarktWare& w = Good(1, kWare, 28, 28, 0, 0);
  int restocked = 0;
  for (int i = 0; i < 200; ++i) {
    std::vector<Sent> s = Run(60);
    const cm_Command* c = Change(s, kWare);
    ASSERT_NE(c, nullptr);
    const int32_t n = Moved(s, store, kWare);
    ASSERT_GE(n, 0);
    ASSERT_LE(n, 3);
    restocked += n > 0;
    EXPECT_EQ(Sold(c), 0);
    EXPECT_NEAR(Demand(c), 1.6f + float(n) * 2.0f * 0.6f, 1e-4) << i;
    std::memset(reinterpret_cast<uint8_t*>(&w) + HE_MARKT_CARRY, 0, 4);
  }
  EXPECT_GT(restocked, 30);
  EXPECT_LT(restocked, 70);
}

TEST_F(MarketSupervisor, RateGoodsSupplyWhenShortAndKeepStillBetweenHalfAndThreeQuartersOfTheirRate) {
  struct Case {
    int32_t stock;
    int32_t entered_min, entered_max; // units into the stall
    int32_t left;                     // units out of it
    float demand;                     // the difference sent
  };
  // R = 28: inflow 2 an hour; N = 20, L = 20 (no swing)
  const Case cases[] = {
      {5, 1, 3, 0, 1.6f},     // below R x 0.5: 80 to 179 percent of the inflow enter
      {17, 0, 0, 0, 0.0f},    // between: nothing moves
      {25, 0, 0, 2, -1.2f},   // above R x 0.75: the inflow leaves
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stock);
    gm_DeleteObjektListe(gm_ObjListe(store));
    gm_MarktWare& w = Good(0, kRate, 20, 20, 28, c.stock);
    std::vector<Sent> s = Run(60);
    const cm_Command* cmd = Change(s, kRate);
    ASSERT_NE(cmd, nullptr);
    const int32_t moved = Moved(s, store, kRate);
    if (c.left) {
      EXPECT_EQ(moved, -c.left);
      EXPECT_EQ(Sold(cmd), c.left);
    } else {
      EXPECT_GE(moved, c.entered_min);
      EXPECT_LE(moved, c.entered_max);
      EXPECT_EQ(Supplied(cmd), moved);
    }
    EXPECT_NEAR(Demand(cmd), c.demand, 1e-5);
    w = {};
  }
}

TEST_F(MarketSupervisor, DemandStaysBetweenOneAndThreeTimesTheNormUnlessASwingJumpsIt) {
  struct Case {
    int32_t stock;
    float l;
    float clamped, swung; // the two outcomes
  };
  const Case cases[] = {
      {10, 1.5f, 1.0f, 28 * 1.2f},  // sells: the floor, or a jump up to N x 1.2
      {0, 83.5f, 84.0f, 28 * 0.8f}, // empty: the ceiling, or a fall to N x 0.8
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.l);
    for (int i = 0; i < 20; ++i) {
      gm_DeleteObjektListe(gm_ObjListe(store));
      gm_MarktWare& w = Good(1, kWare, 28, c.l, 0, c.stock);
      const cm_Command* cmd = Change(Run(60), kWare);
      ASSERT_NE(cmd, nullptr);
      const float l = c.l + Demand(cmd);
      EXPECT_TRUE(std::fabs(l - c.clamped) < 1e-3f || std::fabs(l - c.swung) < 1e-3f) << l;
      w = {};
    }
  }
}

TEST_F(MarketSupervisor, TheTutorialCountsTheSalesButLeavesTheStall) {
  main_GameMode |= MAIN_MODE_TUTORIAL;
  Good(1, kWare, 28, 28, 0, 10);
  std::vector<Sent> s = Run(60);
  const cm_Command* c = Change(s, kWare);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(Sold(c), 2);
  EXPECT_EQ(Moved(s, store, kWare), 0);
}

TEST_F(MarketSupervisor, TheTownPersonIsGivenExactlyTheSumWhenHeHoldsLess) {
  for (int32_t spent : {0, 1}) {
    SCOPED_TRACE(spent);
    gm_ObjektInst* money = gm_FindInListe(gm_CharObjekte(stadt), evt::kGeld);
    ASSERT_NE(money, nullptr);
    money->amount = HE_MARKT_STADTGELD - spent;
    int transfers = 0;
    for (const Sent& e : Run(60)) {
      if (e.type != 15) continue;
      ++transfers;
      EXPECT_EQ(cm_Get32(e.cmd, 16), +stadt->id);
      EXPECT_EQ(cm_Get32(e.cmd, 20), -1);
      EXPECT_EQ(cm_Get32(e.cmd, 29), HE_MARKT_STADTGELD);
    }
    EXPECT_EQ(transfers, spent);
  }
}

TEST_F(MarketSupervisor, AnOutpostsIntakeConsumesAndItsGoodGoesToItsTown) {
  const gm_KurvenPunkt curve[] = {{1400, 1000}};
  fx_MakeStadt(&gm_Staedte[1], "Ulm", evt::kGeld, curve, 1, curve, 1);
  gm_GebaeudeInst* kontor = gm_CreateGebaeude(kKontor, GM_SLOT_NONE);
  ASSERT_NE(kontor, nullptr);
  gm_SetInt32(kontor->klassen_daten, 0, 1);
  gm_ObjektInst* intake = gm_CreateObjekt(kontor->id, GM_FREMD_LAGER_A, 1);
  ASSERT_NE(intake, nullptr);
  gm_CreateObjekt(intake->id, kWare, 11); // ten in stock
  gm_MarktWare& w = gm_Maerkte[1].waren[3];
  w = {};
  w.ware = int16_t(kWare);
  w.referenz = 28;
  w.normal = 28;
  std::vector<Sent> s = Run(60);
  const cm_Command* c = Change(s, kWare, 1);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(Moved(s, intake, kWare), -2);
  EXPECT_NEAR(Demand(c), -1.0f, 1e-5); // enough came in: L -= c x 0.5
  EXPECT_EQ(Change(s, kWare, 0), nullptr);
}

TEST_F(MarketSupervisor, EndsAfterEightPmOrWithoutAMarketAndHandsOverToTheTownPerson) {
  HE_request r = he_NewRequest(HE_MARKT_SUPERVISOR, player->id, HE_FLAG_RESTRICTED);
  HE* a = he_Create(&r);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(+a->work_date.hour, 5);
  EXPECT_EQ(+a->next_run.hour, 6);
  a->phase = HE_PHASE_GONE;
  he_RunMarktSupervisor(a);
  EXPECT_EQ(a->phase, 0);
  EXPECT_EQ(a->character_id, +stadt->id);
  gm_CurrentDate.hour = 21;
  he_RunMarktSupervisor(a);
  EXPECT_LT(he_SlotOf(a), 0);
  gm_CurrentDate.hour = 10;
  a = he_Create(&r);
  ASSERT_NE(a, nullptr);
  markt->prototype = 1; // a house now: the town has no market
  he_RunMarktSupervisor(a);
  EXPECT_LT(he_SlotOf(a), 0);
}

} // namespace
