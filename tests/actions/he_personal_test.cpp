// Hiring, dismissal, promotion, notice and theft against the real model and executors: a
// workshop of the player with a work room, a hall and a store, run through the clock runner.
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "actions/handlers/he_personal.h"
#include "actions/handlers/he_sammeln.h"
#include "gamestate/commands/cm_queue.h"
#include "gamestate/eval_geb.h"
#include "gamestate/eval_geld.h"
#include "gamestate/eval_preis.h"
#include "gamestate/gm_gebaeude.h"
#include "tests/actions/he_world.h"
#include "tests/fixtures/model_records.h"

namespace {

// Runs staff orders against one workshop of the player and checks what they leave behind:
// workplaces, money, favour, stock and message boxes. The fixture registers the prototypes, builds
// the workshop from them and works out both wages. A test then posts an order through the command
// queue and lets the clock run in ten-second steps, each of which runs the due handlers, pumps
// their commands and calls a hook for observers. World state carries over between the cases of a
// table, so many checks compare with a count taken before the order.
constexpr int kWerkraum = 133, kHalle = 253, kLager = 42, kGebWerk = 56, kGebGarten = 57;
constexpr int kGoods = 660; // 33 goods of class 23 from here
// Goes into the order's first data byte and comes back as the job of each worker hired.
constexpr uint8_t kGroup = 1;

class Staff : public hew::World {
 protected:
  // These must exist before fx_Building() in SetUp(), which builds the workshop and its rooms from
  // them.
  void Prototypes(fx_ProtoSet* s) override {
    fx_SetObjekt(s, kWerkraum, 2, "Werkraum");
    fx_SetObjekt(s, kHalle, 2, "Halle");
    fx_SetObjekt(s, kLager, 3, "Lager");
    for (int i = 0; i < 33; ++i) fx_SetObjekt(s, kGoods + i, 23, "Ware");
    gm_GebaeudeProt* w = fx_SetGebaeude(s, kGebWerk, 21, "Werk");
    for (int o : {kWerkraum, kLager, kHalle}) fx_AddSlot(w, o, true);
    w->lohn_slot[1] = 1;
    w->lohn_art[0] = 2;
    // The master orders give an index into this list, so index 0 makes a master of profession 64.
    w->berufe[0] = 64;
    fx_SetGebaeude(s, kGebGarten, 11, "Garten");
  }
  void SetUp() override {
    World::SetUp();
    // A failed ASSERT in World::SetUp() leaves only that function, so the failure has to be asked
    // for here.
    if (HasFatalFailure()) return;
    werk = fx_Building(kGebWerk, player);
    ASSERT_NE(werk, nullptr);
    werkraum = gm_FindInTree(gm_FirstObjekt(werk), kWerkraum);
    halle = gm_FindInTree(gm_FirstObjekt(werk), kHalle);
    lager = gm_FindInTree(gm_FirstObjekt(werk), kLager);
    ASSERT_TRUE(werkraum && halle && lager);
    ASSERT_EQ(gm_GetWerkstatt(werk), werkraum);
    // The expected wages come from the evaluation itself, not from fixed numbers. They must be
    // above 0, or the case with one coin less than the wage would ask for a negative sum.
    worker_wage = int32_t(eval_CalcSlotWert(player, kGebWerk, -1, 1));
    master_wage = int32_t(eval_CalcSlotWert(player, kGebWerk, 0, -1));
    ASSERT_GT(worker_wage, 0);
    ASSERT_GT(master_wage, 0);
  }
  // Sets the sum rather than adding to it. A person without a money object gets one only for an
  // amount above 0.
  void Money(gm_Character* p, int32_t amount) {
    if (gm_ObjektInst* o = gm_FindInListe(gm_CharObjekte(p), evt::kGeld)) o->amount = amount;
    else if (amount > 0) fx_Put(p->id, evt::kGeld, amount);
  }
  // Each pair in words is a byte offset into the type data and a 32-bit value; byte0 is written
  // first, so a word at offset 0 would replace it. Returns the last action of the type after the
  // pump, or null if there is none. If an older order of the type is still alive, a dropped
  // request returns that one instead.
  HE* Request(uint8_t type, const std::vector<std::pair<int, int32_t>>& words, uint8_t byte0 = 0) {
    HE_request r;
    std::memset(&r, 0, sizeof r);
    r.type = type;
    r.person_id = player->id;
    r.owner = werk->id;
    r.flags = HE_FLAG_RESTRICTED;
    r.start_date = gm_CurrentDate;
    for (int32_t& p : r.participant) p = -1;
    r.data[0] = byte0;
    for (auto [at, v] : words) std::memcpy(r.data + at, &v, 4);
    cm_RequestAllocHE(&r);
    Pump();
    std::vector<HE*> all = Of(type);
    return all.empty() ? nullptr : all.back();
  }
  // The clock runner in steps of ten seconds until the minute given.
  void RunUntil(int32_t minutes) {
    // Compares only the time of day, so the target must lie later on the same day: a time already
    // reached runs nothing, and 24 * 60 or more would never be reached.
    while (gm_CurrentDate.hour * 60 + gm_CurrentDate.minute < minutes) {
      gm_AddTime(&gm_CurrentDate, 0, 0, 10);
      he_RunScheduled();
      Pump();
      Observe();
    }
  }
  // Called after each pump, when the step's commands have taken effect.
  virtual void Observe() {}
  int32_t Staffed() const {
    int32_t n = 0;
    for (const gm_Character& c : gm_Characters)
      if (c.slot != GM_SLOT_NONE && gm_GetArbeitsplatz(&c) == werk) ++n;
    return n;
  }
  // Boxes pile up over a test, so callers that run several orders compare counts from before and
  // after.
  int32_t Messages(int32_t owner) {
    int32_t n = 0;
    for (HE* a : Of(HE_MESSAGEBOX))
      if (a->owner == owner) ++n;
    return n;
  }
  // The room of the last figure placed into a scene at the entrance, from the stream.
  int32_t LastMoveRoom() {
    // Receives the commands without executing them, so that they can still be read, and executes
    // them at the end. It has to run before Pump(). The result is -2 if no figure was placed,
    // because -1 is itself a room value that the tests expect.
    cm_SendQueue();
    cm_ReceiveCommands();
    int32_t room = -2;
    for (cm_Command* c = cm_FirstReceived(); c; c = cm_NextReceived(c))
      if (c->type == 48) room = cm_Get32(c, 24);
    cm_ExecCommand();
    return room;
  }
  // Bypasses hiring: no wage is paid and no message sent. The active flag matters, as a dismissal
  // passes over a worker without it.
  gm_Character* Worker(uint16_t slot) {
    gm_Character* w = Mensch(slot, 0);
    w->active = 1;
    w->job = kGroup;
    gm_SetArbeitsplatz(w, werk);
    return w;
  }
  int32_t Minutes() const { return gm_CurrentDate.hour * 60 + gm_CurrentDate.minute; }

  gm_GebaeudeInst* werk = nullptr;
  gm_ObjektInst *werkraum = nullptr, *halle = nullptr, *lager = nullptr;
  int32_t worker_wage = 0, master_wage = 0;
};

// Three workers, split over two counters: the first 15 minutes after the start date, the
// next ones 30 to 39 minutes apart, each paid the wage as a bonus and announced.
class Hiring : public Staff {
 protected:
  // Notes the second at which the staff grew. One step gives at most one entry, so two hires in
  // the same step would show up as a missing entry.
  void Observe() override {
    const int32_t n = Staffed();
    if (n > staffed) hires.push_back(Minutes() * 60 + gm_CurrentDate.second);
    staffed = n;
  }
  int32_t staffed = 0;
  std::vector<int32_t> hires;
};

TEST_F(Hiring, ThreeWorkers) {
  gm_CurrentDate = {1, 9, 0, 0};
  Money(player, 100000);
  // Fills the first and the third counter with 2 and 1, leaving the one between at 0; the order
  // must add them up to three hires.
  HE* a = Request(HE_ARBEITER_EINSTELLEN, {{he_hire::COUNTERS, 2}, {he_hire::COUNTERS + 8, 1}, {he_hire::ROOM, -1}},
                  kGroup);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->next_run.hour, 9);
  EXPECT_EQ(a->next_run.minute, 15);
  RunUntil(12 * 60);
  ASSERT_EQ(hires.size(), 3u);
  EXPECT_GE(hires[0], (9 * 60 + 15) * 60);
  EXPECT_LT(hires[0], (9 * 60 + 16) * 60);
  for (size_t i = 1; i < hires.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_GE(hires[i] - hires[i - 1], 30 * 60);
    // The bound of 41 minutes leaves some room above the longest gap of 39, as hires are only seen
    // at ten-second steps.
    EXPECT_LT(hires[i] - hires[i - 1], 41 * 60);
  }
  EXPECT_TRUE(Of(HE_ARBEITER_EINSTELLEN).empty());
  // The wage moves from the player to the worker: three wages are gone here, and each worker below
  // holds exactly one.
  EXPECT_EQ(eval_GetCharGeld(player), 100000 - 3 * worker_wage);
  for (const gm_Character& c : gm_Characters)
    if (c.slot != GM_SLOT_NONE && gm_GetArbeitsplatz(&c) == werk) {
      EXPECT_EQ(eval_GetCharGeld(&c), worker_wage);
      EXPECT_EQ(c.job, kGroup);
    }
  EXPECT_EQ(Messages(werk->id), 3);
}

// The wage check: one message, the order dropped; an order of nothing ends without a command;
// counters from a peer below 0 count as nothing.
TEST_F(Staff, WageAndEmptyOrders) {
  struct Case {
    const char* what;
    int32_t money, first, second;
    int32_t hired, messages;
  };
  // In money, -1 stands for exactly one wage and -2 for one coin less. The last case shows that a
  // negative counter is not set off against the others: -5 + 1 would give no hire, but one is
  // expected.
  const Case cases[] = {
      {"paid", 100000, 1, 0, 1, 1},
      {"exactly the wage", -1, 1, 0, 1, 1},
      {"one short", -2, 3, 0, 0, 1},
      {"all counters 0", 100000, 0, 0, 0, 0},
      {"a counter of -5", 100000, -5, 0, 0, 0},
      {"-5 and 1", 100000, -5, 1, 1, 1},
  };
  int32_t before = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    gm_CurrentDate = {1, 9, 0, 0};
    Money(player, c.money == -1 ? worker_wage : c.money == -2 ? worker_wage - 1 : c.money);
    // Staff and boxes of the earlier cases are still there, so only the growth is checked.
    const int32_t staffed = Staffed(), messages = Messages(werk->id);
    HE* a = Request(HE_ARBEITER_EINSTELLEN, {{he_hire::COUNTERS, c.first}, {he_hire::COUNTERS + 4, c.second},
                                             {he_hire::ROOM, -1}}, kGroup);
    ASSERT_NE(a, nullptr);
    // The first hire falls due at 9:15, so half an hour is enough for orders of at most one
    // worker.
    RunUntil(9 * 60 + 30);
    EXPECT_TRUE(Of(HE_ARBEITER_EINSTELLEN).empty());
    EXPECT_EQ(Staffed() - staffed, c.hired);
    EXPECT_EQ(Messages(werk->id) - messages, c.messages);
    before += c.hired;
  }
  // Over the whole table this comes to 1 + 1 + 0 + 0 + 0 + 1 = 3 workers.
  EXPECT_EQ(Staffed(), before);
}

TEST_F(Staff, PopulationLimit) {
  gm_CurrentDate = {1, 9, 0, 0};
  Money(player, 100000);
  // Takes up each free character slot with a townsman, so that there is no place left for a new
  // worker.
  for (uint16_t s = 0; s < GM_MAX_CHARACTERS; ++s)
    if (gm_Characters[s].slot == GM_SLOT_NONE) Mensch(s, 3);
  HE* a = Request(HE_ARBEITER_EINSTELLEN, {{he_hire::COUNTERS, 2}, {he_hire::ROOM, -1}}, kGroup);
  ASSERT_NE(a, nullptr);
  RunUntil(10 * 60);
  EXPECT_TRUE(Of(HE_ARBEITER_EINSTELLEN).empty());
  EXPECT_EQ(Staffed(), 0);
  int32_t limit = 0;
  for (HE* m : Of(HE_MESSAGEBOX))
    if (m->owner == -1 && Text(m).find("Einwohnerlimit") != std::string::npos) ++limit;
  // Two workers were ordered, but the limit is reported once and ends the order.
  EXPECT_EQ(limit, 1);
}

// The room a new master enters, and his profession from the prototype's list.
TEST_F(Staff, MasterRooms) {
  struct Case {
    const char* what;
    int32_t room;
    int32_t want;
  };
  // Room 0 asks for the building's default room and -1 for the hall; another value is taken as an
  // object id. An id that names no room sends the master to -1.
  const Case cases[] = {
      {"default room", 0, gm_GetDefaultRaum(werk) ? +gm_GetDefaultRaum(werk)->id : -1},
      {"the hall", -1, +halle->id},
      {"a room by id", +werkraum->id, +werkraum->id},
      {"no such room", 987654, -1},
  };
  Money(player, 1000000);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    gm_CurrentDate = {1, 9, 0, 0};
    HE* a = Request(HE_MEISTER_EINSTELLEN, {{he_hire_master::PROFESSION, 0}, {he_hire_master::COUNT, 1},
                                            {he_hire_master::ROOM, c.room}});
    ASSERT_NE(a, nullptr);
    int32_t room = -2;
    // RunUntil() would pump the move commands away before they could be read, so the loop steps
    // the clock itself. The 200 steps are a cap of 2000 seconds, a little over 33 minutes, against
    // an order that never ends.
    for (int step = 0; step < 200 && !Of(HE_MEISTER_EINSTELLEN).empty(); ++step) {
      gm_AddTime(&gm_CurrentDate, 0, 0, 10);
      he_RunScheduled();
      const int32_t r = LastMoveRoom();
      // Later steps that place nobody return -2 and must not wipe out the room already seen.
      if (r != -2) room = r;
      Pump();
    }
    EXPECT_TRUE(Of(HE_MEISTER_EINSTELLEN).empty());
    EXPECT_EQ(room, c.want);
  }
  int32_t masters = 0;
  for (const gm_Character& p : gm_Characters)
    if (p.slot != GM_SLOT_NONE && gm_GetArbeitsplatz(&p) == werk) {
      EXPECT_EQ(p.beruf, 64);
      EXPECT_EQ(p.kind, 1);
      ++masters;
    }
  // One master for each of the four cases: the unknown room changes where he enters, not whether
  // he is hired and paid for.
  EXPECT_EQ(masters, 4);
  EXPECT_EQ(eval_GetCharGeld(player), 1000000 - 4 * master_wage);
}

// Type data from a peer or a save: an unknown profession index, a master count below 0 and a
// request slot outside the table end the order without a command.
TEST_F(Staff, HostileOrders) {
  Money(player, 100000);
  struct Case {
    const char* what;
    uint8_t type;
    std::vector<std::pair<int, int32_t>> words;
    int32_t phase;
  };
  const Case cases[] = {
      {"profession 200", HE_MEISTER_EINSTELLEN, {{he_hire_master::PROFESSION, 200}, {he_hire_master::COUNT, 1}}, 0},
      {"profession -1", HE_MEISTER_EINSTELLEN, {{he_hire_master::PROFESSION, -1}, {he_hire_master::COUNT, 1}}, 0},
      {"masters -3", HE_MEISTER_EINSTELLEN, {{he_hire_master::COUNT, -3}}, 0},
      {"worker slot 99999", HE_ARBEITER_EINSTELLEN, {{he_hire::COUNTERS, 1}, {he_hire::REQUEST, 99999}}, 2},
      {"master slot -7", HE_MEISTER_EINSTELLEN, {{he_hire_master::COUNT, 1}, {he_hire_master::REQUEST, -7}}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    gm_CurrentDate = {1, 9, 0, 0};
    HE* a = Request(c.type, c.words);
    ASSERT_NE(a, nullptr);
    // The bad request slots are only looked at in phase 2, so those cases are put there directly
    // instead of going through the earlier phases.
    a->phase = c.phase;
    RunUntil(9 * 60 + 40);
    EXPECT_TRUE(Of(c.type).empty());
    EXPECT_EQ(Staffed(), 0);
  }
}

// Notice and theft by the employer's favour towards the worker and by what the store holds.
TEST_F(Staff, NoticeAndTheft) {
  struct Case {
    const char* what;
    uint8_t type;
    int32_t favour, goods;
    bool acts;
  };
  // The limit lies between the two values: at -26 the worker acts, at -25 he stays loyal. Theft
  // also needs something in the store.
  const Case cases[] = {
      {"notice at -26", HE_PERSONAL_KUENDIGEN, -26, 0, true},
      {"notice at -25", HE_PERSONAL_KUENDIGEN, -25, 0, false},
      {"theft at -26, empty store", HE_PERSONAL_STEHLEN, -26, 0, false},
      {"theft at -26, one good", HE_PERSONAL_STEHLEN, -26, 1, true},
      {"theft at -25, one good", HE_PERSONAL_STEHLEN, -25, 1, false},
      {"theft at -26, 33 goods", HE_PERSONAL_STEHLEN, -26, 33, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    gm_CurrentDate = {1, 9, 0, 0};
    gm_Character* w = Worker(20);
    // The row is the employer and the column the worker, both by slot and not by id.
    gm_GunstMatrix[player->slot][w->slot] = int8_t(c.favour);
    std::vector<gm_ObjektInst*> goods;
    for (int i = 0; i < c.goods; ++i) goods.push_back(fx_Put(lager->id, kGoods + i, 5));
    const int32_t messages = Messages(-1);
    // Sixteen thefts give a pick beyond the first 32 goods several chances to show itself.
    const int rounds = c.goods == 33 ? 16 : 1;
    for (int k = 0; k < rounds; ++k) {
      HE* a = Request(c.type, {{HE_STAFF_PERSON, +w->id}});
      ASSERT_NE(a, nullptr);
      RunUntil(Minutes() + 1);
      EXPECT_TRUE(Of(c.type).empty());
    }
    int32_t stock = 0;
    for (gm_ObjektInst* o : goods) stock += +o->amount;
    if (c.type == HE_PERSONAL_STEHLEN) {
      // Each theft takes a single unit: one good goes from 5 to 4, and 33 goods from 165 to 149
      // after 16 rounds.
      EXPECT_EQ(stock, 5 * c.goods - (c.acts ? rounds : 0));
      if (c.goods == 33) EXPECT_EQ(+goods[32]->amount, 5); // only the first 32 are looked at
      EXPECT_EQ(gm_GetArbeitsplatz(w), werk);
    } else {
      EXPECT_EQ(gm_GetArbeitsplatz(w) == nullptr, c.acts);
      // Leaving costs a further 5 points of favour, so -26 becomes -31.
      EXPECT_EQ(gm_GunstMatrix[player->slot][w->slot], c.acts ? c.favour - 5 : c.favour);
    }
    EXPECT_EQ(Messages(-1) - messages, c.acts ? rounds : 0);
    // Empties the store, so that the next case finds only the goods it lists itself.
    for (gm_ObjektInst* o : goods) gm_RemoveObjekt(o);
    // Slot 20 is used again by the next case. The record must be marked as free, since Staffed()
    // looks at each one whose slot is not GM_SLOT_NONE.
    gm_Characters[20] = gm_Character{};
    gm_Characters[20].slot = GM_SLOT_NONE;
  }
}

// The notice names the worker by his slot (his id names somebody else or nobody).
TEST_F(Staff, TheNoticeNamesTheWorker) {
  // Replaces the notice by a known sentence, so the check does not depend on the game's own texts.
  Texts(HE_TXT_NOTICE, {"%1N1 has left %1G$A."});
  if (HasFatalFailure()) return;
  gm_CurrentDate = {1, 9, 0, 0};
  gm_Character* w = Worker(20);
  std::snprintf(w->vorname, sizeof w->vorname, "Hansel");
  gm_GunstMatrix[player->slot][w->slot] = -40;
  ASSERT_NE(Request(HE_PERSONAL_KUENDIGEN, {{HE_STAFF_PERSON, +w->id}}), nullptr);
  RunUntil(Minutes() + 1);
  std::vector<HE*> boxes = Of(HE_MESSAGEBOX);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(Text(boxes[0]).find("Hansel has left"), std::string::npos) << Text(boxes[0]);
}

TEST_F(Staff, DismissalAndPromotion) {
  gm_CurrentDate = {1, 9, 0, 0};
  gm_Character* gone = Worker(21);
  // An inactive worker: his dismissal ends without effect, while the active one loses his place
  // and 25 points of favour.
  gone->active = 0;
  gm_Character* w = Worker(22);
  gm_GunstMatrix[player->slot][w->slot] = 0;
  Request(HE_ENTLASSEN, {{HE_STAFF_PERSON, +gone->id}});
  Request(HE_ENTLASSEN, {{HE_STAFF_PERSON, +w->id}});
  RunUntil(9 * 60 + 2);
  EXPECT_TRUE(Of(HE_ENTLASSEN).empty());
  EXPECT_EQ(gm_GetArbeitsplatz(gone), werk);
  EXPECT_EQ(gm_GetArbeitsplatz(w), nullptr);
  EXPECT_EQ(gm_GunstMatrix[player->slot][w->slot], -25);
  // Only "none" may be written there: any other handle is refused.
  for (bool delta : {false, true}) {
    // The same field is written in both ways a packet allows: as a plain value of 5, then as a
    // change by 0. The workplace must still be the workshop after each.
    ASSERT_TRUE(cm_BeginDeltaPacket(gone, gone->id));
    cm_AddValue(4, 1, int(offsetof(gm_Character, arbeitsplatz)), delta ? 0 : 5);
    delta ? cm_SendDeltaPacket() : cm_SendValuePacket();
    Pump();
    EXPECT_EQ(gm_GetArbeitsplatz(gone), werk);
  }

  // One promotion at a time: the second request is dropped at its creation.
  ASSERT_NE(Request(HE_BEFOERDERN, {{HE_STAFF_PERSON, +gone->id}}), nullptr);
  // The result is not used, because Request() would return the first promotion, which is still
  // running.
  Request(HE_BEFOERDERN, {{HE_STAFF_PERSON, +w->id}});
  EXPECT_EQ(Of(HE_BEFOERDERN).size(), 1u);
  RunUntil(9 * 60 + 4);
  EXPECT_TRUE(Of(HE_BEFOERDERN).empty());
}

// Herbs: out to the town's first garden and back within the season's working day; two
// gatherers in the third season bring (r + 9) x 2 / 2 of a good of the goods table.
TEST_F(Staff, HerbGathering) {
  fx_Building(kGebGarten, stadt);
  gm_Character* a = Worker(23);
  gm_Character* b = Worker(24);
  struct Case {
    const char* what;
    int32_t round;
    int16_t good;
    int32_t low, high;
  };
  // With r from 0 to 5, the third season gives (0 + 9) x 2 / 2 = 9 up to (5 + 9) x 2 / 2 = 14. The
  // first season does not halve, hence 18 to 28. It gathers another good, so that the stock left
  // by the first case is not counted again.
  const Case cases[] = {
      {"third season", 3, kGoods, 9, 14},
      {"no good", 3, 0, 0, 0},
      {"a good outside the table", 3, 9999, 0, 0},
      {"first season", 0, kGoods + 1, 18, 28},
  };
  // Builds the request itself because Request() sets all participants to -1, and here the
  // gatherers are listed there. A failed ASSERT leaves only this lambda, not the test.
  auto order = [&](int16_t good) {
    HE_request r;
    std::memset(&r, 0, sizeof r);
    r.type = 20;
    r.person_id = player->id;
    r.owner = werk->id;
    r.flags = HE_FLAG_RESTRICTED;
    r.start_date = gm_CurrentDate;
    for (int32_t& p : r.participant) p = -1;
    r.participant[0] = a->id;
    r.participant[1] = b->id;
    r.data[HE_ERRAND_COUNT] = 200; // a peer's count: only the listed ones go
    std::memcpy(r.data + HE_ERRAND_GOOD, &good, 2);
    const int32_t room = werkraum->id;
    std::memcpy(r.data + HE_HERB_ROOM, &room, 4);
    cm_RequestAllocHE(&r);
    Pump();
    ASSERT_EQ(Of(20).size(), 1u);
    RunUntil(13 * 60);
    EXPECT_TRUE(Of(20).empty());
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    gm_CurrentDate = {c.round, 10, 0, 0};
    const int32_t messages = Messages(-1);
    order(c.good);
    gm_ObjektInst* got = c.good > 0 ? gm_FindInListe(gm_Children(lager), c.good) : nullptr;
    const int32_t amount = got ? +got->amount : 0;
    EXPECT_GE(amount, c.low);
    EXPECT_LE(amount, c.high);
    // A trip that brings nothing because of its good is not announced.
    EXPECT_EQ(Messages(-1) - messages, c.high > 0 ? 1 : 0);
  }
  // A full store takes nothing, and the notice says so.
  gm_CurrentDate = {1, 10, 0, 0};
  const int32_t cap = eval_GetLagerKapazitaet(lager);
  ASSERT_GT(cap, 0);
  gm_ObjektInst* held = fx_Put(lager->id, kGoods + 2, cap + 1); // the goods store counts one less
  // Makes sure the store really is full; otherwise the unchanged amount below would prove nothing.
  ASSERT_EQ(eval_GetLagerFrei(lager, kGoods + 2, 100), 0);
  const int32_t messages = Messages(-1);
  order(int16_t(kGoods + 2));
  EXPECT_EQ(+held->amount, cap + 1);
  // Unlike a trip with an unusable good, one that meets a full store still sends its notice.
  EXPECT_EQ(Messages(-1) - messages, 1);
}

// An order of 21:00 in the first season waits until eight in the morning.
TEST_F(Staff, HerbsWaitForTheWorkingDay) {
  fx_Building(kGebGarten, stadt);
  gm_Character* a = Worker(23);
  gm_CurrentDate = {0, 21, 0, 0};
  HE_request r;
  std::memset(&r, 0, sizeof r);
  r.type = 20;
  r.person_id = player->id;
  r.owner = werk->id;
  r.flags = HE_FLAG_RESTRICTED;
  r.start_date = gm_CurrentDate;
  for (int32_t& p : r.participant) p = -1;
  r.participant[0] = a->id;
  r.data[HE_ERRAND_COUNT] = 1;
  cm_RequestAllocHE(&r);
  Pump();
  ASSERT_EQ(Of(20).size(), 1u);
  HE* h = Of(20)[0];
  RunUntil(23 * 60 + 30);
  EXPECT_EQ(h->phase, 1);
  // The clock is set by hand, as RunUntil() cannot cross midnight, and the round stays 0 to keep
  // the first season. Calling the handler directly leaves the decision to its own look at the
  // hour: 7:59 still waits in phase 1, 8:00 goes on to phase 2.
  gm_CurrentDate = {0, 7, 59, 0};
  he_RunHandler(h);
  EXPECT_EQ(h->phase, 1);
  gm_CurrentDate = {0, 8, 0, 0};
  he_RunHandler(h);
  EXPECT_EQ(h->phase, 2);
}

} // namespace
