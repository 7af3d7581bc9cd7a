// Works on buildings and objects over game time against the real model and the single-player
// command layer with its executors: repairs, storage slots and extensions, renovation, sale,
// the upgrade object of a room, building upgrades, rooms, demolition and purchase offers, and
// the minute-stepping object and wall works.
#include <cstring>
#include <string>
#include <vector>

#include "actions/handlers/he_gebwerk.h"
#include "actions/handlers/he_prod.h"
#include "actions/he.h"
#include "actions/he_event.h"
#include "actions/he_persons.h"
#include "actions/he_tick.h"
#include "actions/he_types.h"
#include "actions/he_zustand.h"
#include "engine3d/d3.h"
#include "engine3d/d3_types.h"
#include "gamestate/commands/cm_command.h"
#include "gamestate/commands/cm_ex_persons.h"
#include "gamestate/commands/cm_queue.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/eval_gunst.h"
#include "gamestate/eval_preis.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_checksum.h"
#include "gamestate/gm_gebaeude.h"
#include "gamestate/gm_hooks.h"
#include "gamestate/gm_objekt.h"
#include "platform/err.h"
#include "platform/rnd.h"
#include "tests/gamestate/commands/cm_ex_fixture.h"
#include "tests/gamestate/commands/cm_fixture.h"
#include "units/d2.v1/d2_input.h"

namespace {

using namespace cmx;

constexpr int kGebKlasse11 = 50;  // a building of class 11, which cannot be sold
constexpr int kGebOhneKaeufer = 39;
constexpr int kGebRathaus = kGebSonder + 1; // class 15
constexpr uint8_t kObjektKlasse = 6;        // an upgrade object
constexpr int kUpgrade = 344;
constexpr uint8_t kEinrichtung = 5;         // a room's fitting

class Works : public Model {
 protected:
  void SetUp() override {
    Model::SetUp();
    if (HasFatalFailure()) return;
    gm_ResetHooks();
    ASSERT_EQ(he_Init(), 0);
    he_NextSerial = 0;
    cm_SeedLocalStream(7);
    main_GameMode = MAIN_MODE_NEW | MAIN_MODE_DECIDES;
    const gm_GebaeudeProt w = *gm_GebProt(kGebWerkstatt);
    for (int p : {kGebWerkstatt + 1, kGebKlasse11, kGebOhneKaeufer}) *gm_GebProt(p) = w;
    gm_GebProt(kGebKlasse11)->klasse = 11;
    gm_GebProt(kGebWerkstatt)->max_level = 2;
    gm_GebProt(kGebWerkstatt)->level = 1;
    gm_ObjektProt* up = gm_ObjProt(kUpgrade);
    memset(up, 0, sizeof *up);
    up->klasse = kObjektKlasse;
    strcpy(up->name, "Drechselbank");
    up->zeit = 90;
    stadt = Person(0, 10);
    gm_StadtCharacter = stadt;
    player = Person(1, 6);
    gm_CurrentPlayer = player;
    other = Person(2, 7);
    Money(player, 50000);
    werkstatt = Building(kGebWerkstatt, player);
    lager = Store(werkstatt);
    ASSERT_NE(lager, nullptr);
    gm_CurrentDate = {0, 8, 0, 0};
  }
  void TearDown() override {
    he_Exit();
    gm_ResetHooks();
    main_GameMode = 0;
    gm_StadtCharacter = nullptr;
    gm_CurrentPlayer = nullptr;
    Model::TearDown();
  }
  static HE_request Request(uint8_t type, uint8_t flags, const gm_Character* person, int32_t owner) {
    HE_request r = he_NewRequest(type, person ? person->id : -1, flags);
    r.owner = owner;
    r.start_date = gm_CurrentDate;
    return r;
  }
  static void Put32(HE_request& r, int offset, int32_t v) { memcpy(r.data + offset, &v, 4); }
  static void Pump() {
    for (int i = 0; i < 8; ++i) cmt::pump();
  }
  // Sets the clock and runs what is due, then the commands it sent.
  static void At(int32_t round, int32_t hour, int32_t minute) {
    gm_CurrentDate = {round, uint16_t(hour), minute, 1};
    he_RunScheduled();
    Pump();
  }
  // Runs the clock a minute at a time for the minutes or until the action is gone.
  static void Drive(int32_t serial, int32_t minutes) {
    int32_t m = gm_CurrentDate.round * 1440 + gm_CurrentDate.hour * 60 + gm_CurrentDate.minute;
    for (int i = 0; i < minutes && he_FindSerial(serial); ++i) {
      ++m;
      At(m / 1440, (m / 60) % 24, m % 60);
    }
  }
  static std::vector<HE*> Of(uint8_t type) {
    std::vector<HE*> out;
    for (HE* a = he_FindFirst(1, HE_KEY_TYPE, int32_t(type)); a; a = he_fn_Handlung()) out.push_back(a);
    return out;
  }
  static std::string Speech(const HE* msg) {
    if (!msg->text) return "";
    size_t n = strlen(msg->text);
    return int32_t(n + 1) < msg->text_length ? std::string(msg->text + n + 1) : "";
  }
  // The messages to a person: with the speech name, or all.
  static std::vector<HE*> Messages(const gm_Character* to, const char* speech = nullptr) {
    std::vector<HE*> out;
    for (HE* m : Of(HE_MESSAGEBOX))
      if (m->character_id == to->id && (!speech || Speech(m) == speech)) out.push_back(m);
    return out;
  }

  gm_Character* stadt = nullptr;
  gm_Character* player = nullptr;
  gm_Character* other = nullptr;
  gm_GebaeudeInst* werkstatt = nullptr;
  gm_ObjektInst* lager = nullptr;
};

using BuildingWorks = Works;
using BuildingActions = Works;

// ---- repairs ----

HE* Repair(int32_t object, int32_t points, int32_t per_point, int32_t owner, const gm_Character* p, int notice) {
  HE_request r = he_NewRequest(HE_REPARATUR, p->id, HE_FLAG_RESTRICTED);
  r.owner = owner;
  memcpy(r.data + he_rep::OBJECT, &object, 4);
  memcpy(r.data + he_rep::POINTS, &points, 4);
  memcpy(r.data + he_rep::PER_POINT, &per_point, 4);
  memcpy(r.data + he_rep::NOTICE, &notice, 4);
  return he_Create(&r);
}

// The repair's target and planned end by its start condition, points and minutes a point;
// points below 0 and a second repair are refused, a minute a point is the least.
TEST_F(BuildingWorks, RepairTargetsAndEnd) {
  struct Case {
    uint8_t from;
    int32_t points, per_point;
    int32_t target, minutes; // -1: refused
  } const cases[] = {
      {50, 30, 4, 80, 120}, {90, 30, 4, 100, 120}, {50, 30, 0, 80, 30}, {50, 10, -9, 60, 10}, {50, -1, 4, -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.points * 100 + c.per_point);
    gm_ObjektInst* cart = Put(werkstatt->id, kKarren, 1);
    cart->condition = c.from;
    HE* a = Repair(cart->id, c.points, c.per_point, werkstatt->id, player, 0);
    if (c.target < 0) {
      EXPECT_EQ(a, nullptr);
      continue;
    }
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(he_GetData32(a, he_rep::TARGET), c.target);
    gm_Date end = he_GetDataDate(a, he_rep::END);
    EXPECT_EQ(gm_DiffMinutes(&a->start_date, &end), c.minutes);
    EXPECT_EQ(Repair(cart->id, 5, 4, werkstatt->id, player, 0), nullptr);
    he_Free(a);
    Pump();
  }
  EXPECT_EQ(Repair(4242, 5, 4, werkstatt->id, player, 0), nullptr);
  EXPECT_EQ(Repair(-1, 5, 4, 777, player, 0), nullptr);
}

// The cart of the trade panel's repair gains its points over the minutes and ends with the
// notice the request asked for, at its building's work room.
TEST_F(BuildingWorks, RepairEndsWithItsNotice) {
  gm_ObjektInst* cart = Put(werkstatt->id, kKarren, 1);
  cart->condition = 50;
  HE* a = Repair(cart->id, 30, 4, werkstatt->id, player, 1);
  ASSERT_NE(a, nullptr);
  const int32_t serial = a->serial;
  Pump();
  EXPECT_TRUE(cart->flag & HE_OBJ_REPARATUR);
  Drive(serial, 200);
  EXPECT_FALSE(he_FindSerial(serial));
  EXPECT_EQ(+cart->condition, 80);
  EXPECT_FALSE(cart->flag & HE_OBJ_REPARATUR);
  std::vector<HE*> notes = Messages(player, "_NACHRICHTEN_HS_55");
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(he_GetData32(notes[0], 0), HE_ICON_REPARATUR);
  EXPECT_EQ(he_GetData32(notes[0], 4), +werkstatt->id);
}

// Requests of every work whose type data are another machine's bytes: seeded noise, with the
// ids at their places now and then real ones, through the command stream. Every work ends or
// keeps running within its bounds, without a fault under the sanitizers.
TEST_F(BuildingWorks, HostileRequestsOfEveryWorkRunWithoutHarm) {
  const uint8_t types[] = {HE_UPGRADE_DUMMY,  HE_OBJEKT_BAUEN,   HE_MAUER_BAUEN,       HE_REPARATUR,
                           HE_LAGERSLOTS_BAUEN, HE_LAGER_ERWEITERN, HE_GEB_VERKAUFEN,   HE_GEB_RENOVIEREN,
                           HE_GEB_UPGRADEN,   HE_GEB_RAUM_UPGRADEN, HE_GEB_ABREISSEN,   HE_GEB_KAUFANGEBOT};
  gm_ObjektInst* cart = Put(werkstatt->id, kKarren, 1);
  const int32_t ids[] = {werkstatt->id, lager->id, cart->id, player->id, -1, 0, INT32_MAX, INT32_MIN};
  uint32_t noise = 12345;
  auto next = [&noise] { return noise = noise * 1103515245u + 12345u; };
  const int32_t first = he_NextSerial;
  for (uint8_t type : types) {
    for (int k = 0; k < 12; ++k) {
      HE_request r = he_NewRequest(type, player->id, type == HE_GEB_VERKAUFEN || type == HE_MAUER_BAUEN
                                                         ? HE_FLAG_DECIDING
                                                     : type == HE_GEB_KAUFANGEBOT ? HE_FLAG_RESTRICTED | HE_FLAG_EVENTBAR
                                                                                  : HE_FLAG_RESTRICTED);
      for (uint8_t& b : r.data) b = uint8_t(next() >> 24);
      for (int at = 0; at < 48; at += 4)
        if (next() % 3 == 0) Put32(r, at, ids[next() % (sizeof ids / sizeof ids[0])]);
      r.owner = ids[next() % (sizeof ids / sizeof ids[0])];
      cm_RequestAllocHE(&r);
      Pump();
    }
  }
  EXPECT_GT(he_NextSerial - first, 40); // many are taken, and then run
  for (int m = 8 * 60; m < 4 * 24 * 60; m += 7) {
    gm_CurrentDate = {m / 1440, uint16_t((m / 60) % 24), m % 60, 1};
    he_RunScheduled();
    he_RunEventBar();
    Pump();
  }
  for (uint8_t type : types)
    for (HE* a : Of(type)) {
      EXPECT_GE(a->phase, -2) << int(type);
      EXPECT_LE(a->phase, 2) << int(type);
    }
}

// ---- storage ----

// Ordered slots are built one each quarter of an hour after two hours; an order past the
// prototype's limit is used up without adding slots; the notice comes at the end. Hostile
// counts are bounded, a missing store ends the work.
TEST_F(BuildingWorks, StorageSlotsCountDownAlsoAtTheLimit) {
  lager->class_data[0] = 2; // limit 3
  lager->class_data[1] = 0;
  HE_request r = Request(HE_LAGERSLOTS_BAUEN, HE_FLAG_RESTRICTED, player, werkstatt->id);
  Put32(r, he_lag::STORE, lager->id);
  Put32(r, he_lag::ORDINARY, 3);
  Put32(r, he_lag::SECOND, 1);
  HE* a = he_Create(&r);
  ASSERT_NE(a, nullptr);
  const int32_t serial = a->serial;
  EXPECT_EQ(gm_DiffMinutes(&a->start_date, &a->next_run), 120);
  Drive(serial, 119);
  EXPECT_EQ(+lager->class_data[0], 2);
  Drive(serial, 2);
  EXPECT_EQ(+lager->class_data[0], 3);
  EXPECT_EQ(he_GetData32(a, he_lag::ORDINARY), 2);
  Drive(serial, 15);
  EXPECT_EQ(he_GetData32(a, he_lag::ORDINARY), 1); // at the limit, used up all the same
  EXPECT_EQ(+lager->class_data[0], 3);
  Drive(serial, 60);
  EXPECT_FALSE(he_FindSerial(serial));
  EXPECT_EQ(+lager->class_data[0], 3);
  EXPECT_EQ(+lager->class_data[1], 1);
  std::vector<HE*> notes = Messages(player);
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(he_GetData32(notes[0], 4), +werkstatt->id);

  // The market's stall store has one limit for both kinds.
  gm_GebaeudeInst* markt = Building(kGebMarkt, player);
  gm_ObjektInst* stall = Store(markt, kStand);
  ASSERT_NE(stall, nullptr);
  r = Request(HE_LAGERSLOTS_BAUEN, HE_FLAG_RESTRICTED, player, markt->id);
  Put32(r, he_lag::STORE, stall->id);
  Put32(r, he_lag::ORDINARY, -50);
  Put32(r, he_lag::SECOND, 1 << 30);
  a = he_Create(&r);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(he_GetData32(a, he_lag::ORDINARY), 0);
  EXPECT_EQ(he_GetData32(a, he_lag::SECOND), 255);
  he_SetData32(a, he_lag::SECOND, 6);
  Drive(a->serial, 300);
  EXPECT_EQ(+stall->class_data[1], 4);

  r = Request(HE_LAGERSLOTS_BAUEN, HE_FLAG_RESTRICTED, player, werkstatt->id);
  Put32(r, he_lag::STORE, 987654);
  Put32(r, he_lag::ORDINARY, 1);
  a = he_Create(&r);
  ASSERT_NE(a, nullptr);
  Drive(a->serial, 130);
  EXPECT_TRUE(Of(HE_LAGERSLOTS_BAUEN).empty());
}

// Extensions raise the store's count one a quarter of an hour; a wrong store id is reported.
TEST_F(BuildingWorks, StoreExtension) {
  const int32_t before = lager->amount;
  HE_request r = Request(HE_LAGER_ERWEITERN, HE_FLAG_RESTRICTED, player, werkstatt->id);
  Put32(r, he_lag::STORE, lager->id);
  Put32(r, he_lag::ORDINARY, 2);
  HE* a = he_Create(&r);
  ASSERT_NE(a, nullptr);
  Drive(a->serial, 150);
  EXPECT_TRUE(Of(HE_LAGER_ERWEITERN).empty());
  EXPECT_EQ(+lager->amount, before + 2);
  EXPECT_EQ(Messages(player).size(), 1u);

  Put32(r, he_lag::STORE, -5);
  a = he_Create(&r);
  ASSERT_NE(a, nullptr);
  Drive(a->serial, 150);
  EXPECT_TRUE(Of(HE_LAGER_ERWEITERN).empty());
  EXPECT_EQ(+lager->amount, before + 2);
}

// ---- renovation ----

TEST_F(BuildingWorks, RenovationOf25PointsFrom10Ends1420) {
  gm_CurrentDate = {0, 10, 0, 0};
  werkstatt->zustand = 50;
  HE_request r = Request(HE_GEB_RENOVIEREN, HE_FLAG_RESTRICTED, player, -1);
  Put32(r, he_reno::BUILDING, werkstatt->id);
  Put32(r, he_reno::POINTS, 25);
  HE* a = he_Create(&r);
  ASSERT_NE(a, nullptr);
  const int32_t serial = a->serial;
  gm_Date end = he_GetDataDate(a, he_reno::END);
  EXPECT_EQ(+end.hour, 14);
  EXPECT_EQ(+end.minute, 20);
  Pump();
  EXPECT_TRUE(werkstatt->status & HE_GEB_RENOVIERT);
  Drive(serial, 5 * 60);
  EXPECT_FALSE(he_FindSerial(serial));
  EXPECT_EQ(+werkstatt->zustand, 75);
  EXPECT_FALSE(werkstatt->status & HE_GEB_RENOVIERT);
  EXPECT_EQ(Messages(player, "_NACHRICHTEN_HS_68").size(), 1u);

  Put32(r, he_reno::BUILDING, 31337);
  EXPECT_EQ(he_Create(&r), nullptr);
}

// ---- sale ----

// The buyer test over every roll: at the value plus 256, 49 rolls of 100 find a buyer; at
// twice that none does.
TEST_F(BuildingWorks, SaleBuyerOdds) {
  const int32_t v = 1000;
  int at_value = 0, at_twice = 0;
  for (int roll = 0; roll < 100; ++roll) {
    at_value += he_VerkaufKaeufer(v + 256, v, roll);
    at_twice += he_VerkaufKaeufer(2 * (v + 256), v, roll);
  }
  EXPECT_EQ(at_value, 49);
  EXPECT_EQ(at_twice, 0);
}

// The sale on its deciding copy: the for-sale bit, the notice to every other head, no buyer
// before the third run, then buyers at about half the seeded runs at the value plus 256.
TEST_F(BuildingWorks, SaleFindsBuyersFromTheThirdRun) {
  gm_GebaeudeInst* geb = Building(kGebWerkstatt, other);
  const int32_t v = eval_CalcGebWert(geb, geb->zustand);
  HE_request r = Request(HE_GEB_VERKAUFEN, HE_FLAG_DECIDING, stadt, geb->id);
  Put32(r, he_verk::BUILDING, geb->id);
  Put32(r, he_verk::PRICE, v + 256);
  HE* a = he_Create(&r);
  ASSERT_NE(a, nullptr);
  const int32_t hours = gm_DiffMinutes(&gm_CurrentDate, &a->next_run) / 60;
  EXPECT_GE(hours, 4);
  EXPECT_LE(hours, 6);
  Pump();
  EXPECT_TRUE(geb->status & HE_GEB_WECHSEL);
  EXPECT_EQ(Messages(player, "_NACHRICHTEN_HS_43").size(), 1u);
  for (int run = 0; run < 2; ++run) {
    rnd_LocalSeed(uint32_t(run));
    he_RunHandler(a);
    EXPECT_EQ(a->pending_change, -1);
  }
  EXPECT_EQ(he_GetData32(a, he_verk::RUNS), 2);
  int found = 0;
  constexpr int kRuns = 300;
  for (int seed = 0; seed < kRuns; ++seed) {
    rnd_LocalSeed(uint32_t(seed));
    a->pending_change = -1;
    he_RunHandler(a);
    found += a->pending_change != -1;
  }
  EXPECT_EQ(he_GetData32(a, he_verk::RUNS), 2 + kRuns);
  EXPECT_GT(found, kRuns * 40 / 100);
  EXPECT_LT(found, kRuns * 58 / 100);
  // A buyer's end: the bit is cleared and the action goes.
  Pump();
  gm_CurrentDate.round += 1;
  he_RunScheduled();
  Pump();
  EXPECT_FALSE(he_FindSerial(a->serial));
  EXPECT_FALSE(geb->status & HE_GEB_WECHSEL);

  // The owner hears nothing of his own sale.
  Put32(r, he_verk::BUILDING, werkstatt->id);
  ASSERT_NE(he_Create(&r), nullptr);
  Pump();
  EXPECT_EQ(Messages(player, "_NACHRICHTEN_HS_43").size(), 1u);
}

// Classes 11 to 13 are not sold; prototype 39 stays for sale without notices or buyers; a
// pending change holds back the buyer test only.
TEST_F(BuildingWorks, SaleRefusalsAndSilence) {
  gm_GebaeudeInst* garten = Building(kGebKlasse11, player);
  HE_request r = Request(HE_GEB_VERKAUFEN, HE_FLAG_DECIDING, stadt, garten->id);
  Put32(r, he_verk::BUILDING, garten->id);
  EXPECT_EQ(he_Create(&r), nullptr);
  Put32(r, he_verk::BUILDING, 555555);
  EXPECT_EQ(he_Create(&r), nullptr);

  gm_GebaeudeInst* still = Building(kGebOhneKaeufer, other);
  Put32(r, he_verk::BUILDING, still->id);
  Put32(r, he_verk::PRICE, 0); // a buyer at nearly every roll, were it tested
  HE* a = he_Create(&r);
  ASSERT_NE(a, nullptr);
  Pump();
  EXPECT_TRUE(still->status & HE_GEB_WECHSEL);
  EXPECT_TRUE(Messages(player).empty());
  for (int i = 0; i < 20; ++i) he_RunHandler(a);
  EXPECT_EQ(a->pending_change, -1);

  Put32(r, he_verk::BUILDING, werkstatt->id);
  a = he_Create(&r);
  ASSERT_NE(a, nullptr);
  he_SetData32(a, he_verk::RUNS, 2);
  const int32_t pending = cm_RequestSetBits(werkstatt->id, 0, 1, 0, 0); // not yet run
  a->pending_change = pending;
  he_RunHandler(a);
  EXPECT_EQ(he_GetData32(a, he_verk::RUNS), 3);
  EXPECT_EQ(a->pending_change, pending);
}

// ---- the upgrade object of a room ----

TEST_F(BuildingWorks, UpgradeObjectIntoTheRoom) {
  gm_ObjProt(kUpgrade)->klasse = kEinrichtung;
  gm_ObjektInst* room = gm_GetWerkstatt(werkstatt);
  ASSERT_NE(room, nullptr);
  HE_request r = Request(HE_UPGRADE_DUMMY, HE_FLAG_RESTRICTED, player, werkstatt->id);
  int16_t prot = kUpgrade;
  memcpy(r.data + he_upd::PROT, &prot, 2);
  Put32(r, he_upd::ROOM, room->id);
  HE* a = he_Create(&r);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(gm_DiffMinutes(&gm_CurrentDate, &a->next_run), 90);
  const int32_t serial = a->serial;
  Drive(serial, 90);
  EXPECT_EQ(a->phase, 2);
  Drive(serial, 5);
  EXPECT_TRUE(Of(HE_UPGRADE_DUMMY).empty());
  gm_ObjektInst* neu = gm_FindInListe(gm_Children(room), kUpgrade);
  ASSERT_NE(neu, nullptr);
  EXPECT_EQ(neu->flag & 0xa0, 0xa0);
  std::vector<HE*> notes = Messages(player, "_NACHRICHTEN_HS_53");
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(he_GetData32(notes[0], 8), +room->id);
  char contact[HE_MSG_CONTACT_SIZE] = {};
  memcpy(contact, notes[0]->data + 16, sizeof contact - 1);
  EXPECT_STREQ(contact, "ob_DRECHSELBANK");
  // The marks are this machine's own: the checksum does not see them.
  const uint32_t with = gm_StateCrc();
  neu->flag = uint8_t(neu->flag & ~0xa0);
  EXPECT_EQ(gm_StateCrc(), with);

  // Hostile: a prototype out of range, a room that is no room of the building.
  prot = 9999;
  memcpy(r.data + he_upd::PROT, &prot, 2);
  EXPECT_EQ(he_Create(&r), nullptr);
}

// ---- building upgrade, room, demolition, offer ----

TEST_F(BuildingActions, UpgradeDuration) {
  struct Case {
    int32_t from, to, hours;
  } const cases[] = {{1, 3, 48}, {2, 2, 24}, {3, 1, 24}, {0, -5, 24}, {0, 1 << 30, 24 * GM_MAX_BAUZEIT}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.to);
    gm_GebProt(kGebWerkstatt)->preis = c.from;
    gm_GebProt(kGebWerkstatt + 1)->preis = c.to;
    HE_request r = Request(HE_GEB_UPGRADEN, HE_FLAG_RESTRICTED, player, -1);
    Put32(r, he_gakt::BUILDING, werkstatt->id);
    HE* a = he_Create(&r);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(gm_DiffMinutes(&a->start_date, &a->next_run), c.hours * 60);
    he_Free(a);
  }
}

// The upgrade sets its bit once (a second one sends no flag command), tells its head and the
// other heads, and raises the building to the next model.
TEST_F(BuildingActions, UpgradeRaisesTheBuilding) {
  gm_GebProt(kGebWerkstatt)->preis = 1;
  gm_GebProt(kGebWerkstatt + 1)->preis = 2;
  HE_request r = Request(HE_GEB_UPGRADEN, HE_FLAG_RESTRICTED, player, -1);
  Put32(r, he_gakt::BUILDING, werkstatt->id);
  HE* a = he_Create(&r);
  ASSERT_NE(a, nullptr);
  const int32_t serial = a->serial;
  EXPECT_FALSE(werkstatt->status & HE_GEB_UPGRADE); // the mark comes by its command, alike everywhere
  Pump();
  EXPECT_TRUE(werkstatt->status & HE_GEB_UPGRADE);
  const int32_t sent = cm_RequestCount;
  HE* b = he_Create(&r);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(cm_RequestCount, sent);
  he_Free(b);
  Drive(serial, 24 * 60 + 2);
  EXPECT_FALSE(he_FindSerial(serial));
  EXPECT_EQ(+werkstatt->prototype, kGebWerkstatt + 1);
  EXPECT_FALSE(werkstatt->status & HE_GEB_UPGRADE);
  EXPECT_EQ(Messages(player, "_NACHRICHTEN_HS_51").size(), 1u);
  EXPECT_TRUE(Messages(player, "_NACHRICHTEN_HS_52").empty());

  // A computer master's upgrade is news for the heads.
  gm_Character* meister = Person(3, 5);
  gm_GebaeudeInst* seine = Building(kGebWerkstatt, meister);
  r = Request(HE_GEB_UPGRADEN, HE_FLAG_RESTRICTED, meister, -1);
  Put32(r, he_gakt::BUILDING, seine->id);
  a = he_Create(&r);
  ASSERT_NE(a, nullptr);
  Drive(a->serial, 24 * 60 + 2);
  EXPECT_EQ(+seine->prototype, kGebWerkstatt + 1);
  EXPECT_EQ(Messages(player, "_NACHRICHTEN_HS_52").size(), 1u);
}

TEST_F(BuildingActions, RoomAfterFiveHours) {
  HE_request r = Request(HE_GEB_RAUM_UPGRADEN, HE_FLAG_RESTRICTED, player, -1);
  Put32(r, he_gakt::BUILDING, werkstatt->id);
  int16_t prot = kRaum;
  memcpy(r.data + he_gakt::ROOM_PROT, &prot, 2);
  HE* a = he_Create(&r);
  ASSERT_NE(a, nullptr);
  const int32_t serial = a->serial;
  Pump();
  EXPECT_TRUE(werkstatt->status & HE_GEB_RAUM);
  Drive(serial, 5 * 60 - 1);
  EXPECT_EQ(gm_FindInListe(gm_FirstObjekt(werkstatt), kRaum), nullptr);
  Drive(serial, 5);
  EXPECT_FALSE(he_FindSerial(serial));
  gm_ObjektInst* room = gm_FindInListe(gm_FirstObjekt(werkstatt), kRaum);
  ASSERT_NE(room, nullptr);
  EXPECT_FALSE(werkstatt->status & HE_GEB_RAUM);
  std::vector<HE*> notes = Messages(player, "_NACHRICHTEN_HS_53");
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(he_GetData32(notes[0], 8), +room->id);

  prot = kHolz; // no room
  memcpy(r.data + he_gakt::ROOM_PROT, &prot, 2);
  EXPECT_EQ(he_Create(&r), nullptr);
}

// A building is pulled down five minutes after its workers left, with news for the other
// heads; the town hall's class only loses its workers.
TEST_F(BuildingActions, Demolition) {
  struct Case {
    int prototype;
    bool stays;
  } const cases[] = {{kGebWerkstatt, false}, {kGebRathaus, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.prototype);
    gm_GebaeudeInst* geb = Building(c.prototype, other);
    const int32_t id = geb->id;
    gm_Character* worker = Person(20, 1);
    gm_SetArbeitsplatz(worker, geb);
    HE_request r = Request(HE_GEB_ABREISSEN, HE_FLAG_RESTRICTED, player, -1);
    Put32(r, he_gakt::BUILDING, id);
    HE* a = he_Create(&r);
    ASSERT_NE(a, nullptr);
    const int32_t serial = a->serial;
    Pump();
    EXPECT_TRUE(geb->status & HE_GEB_ABRISS);
    Drive(serial, 3);
    EXPECT_TRUE(he_FindSerial(serial));
    Drive(serial, 5);
    EXPECT_FALSE(he_FindSerial(serial));
    EXPECT_EQ(gm_FindGebaeude(id) != nullptr, c.stays);
    EXPECT_EQ(Messages(player, "_NACHRICHTEN_HS_67").size(), c.stays ? 0u : 1u);
    if (c.stays) EXPECT_FALSE(geb->status & HE_GEB_ABRISS);
    for (HE* m : Of(HE_MESSAGEBOX)) he_Free(m);
  }
}

// The factor of a computer owner, and his answer at favour 50: exactly the value times F is
// refused, one more accepted.
TEST_F(BuildingActions, OfferFactorAndAnswer) {
  gm_Character* ai = Person(3, 3);
  gm_GebaeudeInst* eins = Building(kGebWerkstatt, ai);
  EXPECT_FLOAT_EQ(he_KaufangebotFaktor(eins, ai), 1.6f);
  ai->kind = 5;
  EXPECT_FLOAT_EQ(he_KaufangebotFaktor(eins, ai), 15.0f);
  Building(kGebWerkstatt, ai);
  EXPECT_FLOAT_EQ(he_KaufangebotFaktor(eins, ai), 1.6f);
  struct Case {
    float favour, faktor;
    int32_t value, price;
    bool accepted;
  } const cases[] = {
      {50, 15.0f, 1000, 15000, false}, {50, 15.0f, 1000, 15001, true}, {0, 1.0f, 1000, 1500, false},
      {100, 1.0f, 1000, 501, true},    {50, 5.0f, 0, 1, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(he_KaufangebotAnnehmen(c.favour, c.faktor, c.value, c.price), c.accepted) << c.price;
}

HE* Offer(gm_GebaeudeInst* geb, const gm_Character* owner, int32_t buyer, int32_t price) {
  HE_request r = he_NewRequest(HE_GEB_KAUFANGEBOT, owner ? owner->id : -1, HE_FLAG_RESTRICTED | HE_FLAG_EVENTBAR);
  r.owner = geb ? geb->id : -1;
  int32_t id = geb ? geb->id : 424242;
  memcpy(r.data + he_gakt::BUILDING, &id, 4);
  memcpy(r.data + he_gakt::PRICE, &price, 4);
  memcpy(r.data + he_gakt::BUYER, &buyer, 4);
  return he_Create(&r);
}

// A computer owner decides after 10 to 19 minutes; accepted, the price moves and the building
// changes hands. Missing buyer or building and prices of 0 or below free the offer with its
// bit cleared.
TEST_F(BuildingActions, OfferOfAComputerOwner) {
  gm_Character* ai = Person(3, 3);
  Money(ai, 10);
  gm_GebaeudeInst* geb = Building(kGebWerkstatt, ai);
  const int32_t price = 40000;
  ASSERT_TRUE(he_KaufangebotAnnehmen(eval_CalcGunst(player, ai, 1), he_KaufangebotFaktor(geb, ai),
                                     eval_CalcGebWert(geb, geb->zustand), price));
  HE* a = Offer(geb, ai, player->id, price);
  ASSERT_NE(a, nullptr);
  const int32_t serial = a->serial;
  const int32_t wait = gm_DiffMinutes(&gm_CurrentDate, &a->next_run);
  EXPECT_GE(wait, 10);
  EXPECT_LE(wait, 19);
  Pump();
  EXPECT_TRUE(geb->status & HE_GEB_ANGEBOT);
  const int32_t had = MoneyOf(player);
  for (int m = 1; m <= 20 && he_FindSerial(serial); ++m) {
    gm_CurrentDate.minute = m;
    gm_CurrentDate.second = 1;
    he_RunEventBar();
    Pump();
    if (m < 10) EXPECT_TRUE(he_FindSerial(serial));
  }
  EXPECT_FALSE(he_FindSerial(serial));
  EXPECT_EQ(+geb->besitzer, +player->slot);
  EXPECT_EQ(+geb->betreiber, +player->slot);
  EXPECT_EQ(MoneyOf(player), had - price);
  EXPECT_EQ(MoneyOf(ai), 10 + price);
  EXPECT_FALSE(geb->status & (HE_GEB_ANGEBOT | HE_GEB_WECHSEL));
  EXPECT_EQ(Messages(player).size(), 1u);

  for (int32_t bad : {0, -7}) {
    geb->status = HE_GEB_ANGEBOT;
    EXPECT_EQ(Offer(geb, player, ai->id, bad), nullptr);
    Pump();
    EXPECT_FALSE(geb->status & HE_GEB_ANGEBOT);
  }
  EXPECT_EQ(Offer(geb, player, 99999, 100), nullptr);
  EXPECT_EQ(Offer(nullptr, player, ai->id, 100), nullptr);
}

// ---- object and wall works ----

class ObjectWorks : public Works {
 protected:
  void SetUp() override {
    Works::SetUp();
    if (HasFatalFailure()) return;
  }
  void TearDown() override {
    for (d3_Object* o : objects) d3_KillObject(o);
    Works::TearDown();
  }
  void Wall(const char* name) {
    d3_Object* o = SpawnObject(D3_TYPE_DUMMY, name);
    ASSERT_NE(o, nullptr);
    d3_LinkObject(nullptr, o);
    objects.push_back(o);
  }
  static HE* Watch(uint8_t flags) {
    HE_request r = he_NewRequest(HE_MAUER_BAUEN, -1, flags);
    return he_Create(&r);
  }
  std::vector<d3_Object*> objects;
};


HE* ObjectWork(gm_GebaeudeInst* geb, const gm_Character* p, int32_t prot) {
  HE_request r = he_NewRequest(HE_OBJEKT_BAUEN, p->id, HE_FLAG_RESTRICTED);
  r.owner = geb->id;
  memcpy(r.data + he_objb::BUILDING, &geb->id, 4);
  memcpy(r.data + he_objb::PERSON, &p->id, 4);
  memcpy(r.data + he_objb::PROT, &prot, 4);
  return he_Create(&r);
}

// A first run several minutes late requests the object once; the minute steps then catch up
// in one run, and the work ends after its 33rd step.
TEST_F(ObjectWorks, CatchUpAndEndAfter33Steps) {
  HE* a = ObjectWork(werkstatt, player, kUpgrade);
  ASSERT_NE(a, nullptr);
  const int32_t serial = a->serial;
  EXPECT_EQ(gm_DiffMinutes(&a->start_date, &a->next_run), 1);
  gm_CurrentDate = {0, 8, 7, 0};
  const int32_t before = cm_RequestCount;
  he_RunScheduled();
  he_RunScheduled();
  EXPECT_EQ(cm_RequestCount, before + 1);
  Pump();
  he_RunScheduled(); // the object exists: phase 2, one minute on
  ASSERT_EQ(a->phase, 2);
  gm_ObjektInst* o = gm_FindObjekt(he_GetData32(a, he_objb::OBJECT));
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(+o->prototype, kUpgrade);
  EXPECT_EQ(he_GetData32(a, he_objb::LIMIT), HE_STEP_LIMIT);
  const gm_Date base = a->next_run; // 8:02
  gm_CurrentDate = {0, 8, 20, 0};
  he_RunScheduled();
  EXPECT_EQ(he_GetData32(a, he_objb::STEPS), 18);
  EXPECT_EQ(gm_CompareDate(&a->next_run, &gm_CurrentDate), 0);
  gm_CurrentDate = base;
  gm_AddTime(&gm_CurrentDate, 0, HE_STEP_LIMIT, 0);
  he_RunScheduled();
  EXPECT_TRUE(he_FindSerial(serial));
  EXPECT_EQ(he_GetData32(a, he_objb::STEPS), HE_STEP_LIMIT);
  gm_AddTime(&gm_CurrentDate, 0, 1, 0);
  he_RunScheduled();
  EXPECT_FALSE(he_FindSerial(serial));

  // An object the sale cannot give ends the work.
  a = ObjectWork(werkstatt, player, 0);
  ASSERT_NE(a, nullptr);
  gm_CurrentDate.hour = 9;
  he_RunScheduled();
  EXPECT_TRUE(Of(HE_OBJEKT_BAUEN).empty());
}

TEST_F(ObjectWorks, WallCycleWithOneWall) {
  HE* none = Watch(HE_FLAG_DECIDING);
  ASSERT_NE(none, nullptr);
  gm_CurrentDate.minute = 2;
  he_RunScheduled();
  EXPECT_TRUE(Of(HE_MAUER_BAUEN).empty()); // a town without walls

  Wall("gb_MAUER_KLEIN_B");
  gm_CurrentDate = {0, 8, 0, 0};
  HE* a = Watch(HE_FLAG_DECIDING);
  ASSERT_NE(a, nullptr);
  std::vector<int32_t> phases;
  for (int m = 1; m < 120; ++m) {
    gm_CurrentDate = {0, uint16_t(8 + m / 60), m % 60, 1};
    he_RunScheduled();
    Pump();
    if (phases.empty() || phases.back() != a->phase) phases.push_back(a->phase);
  }
  ASSERT_GE(phases.size(), 4u);
  EXPECT_EQ(phases[0], 1);
  EXPECT_EQ(phases[1], 2);
  EXPECT_EQ(phases[2], 0);
  EXPECT_EQ(he_GetData32(a, he_mauer::WALL), 0);
}

// An ended copy ends at its next run on every machine: by the deciding copy's end, by the
// end command on a follower.
TEST_F(ObjectWorks, AnEndedWallWatchEnds) {
  Wall("gb_MAUER_KLEIN_B");
  for (int phase : {0, 1, 2}) {
    SCOPED_TRACE(phase);
    gm_CurrentDate = {0, 8, 0, 0};
    HE* deciding = Watch(HE_FLAG_DECIDING);
    HE* follower = Watch(HE_FLAG_FOLLOWER);
    ASSERT_TRUE(deciding && follower);
    const int32_t ds = deciding->serial, fs = follower->serial;
    deciding->phase = follower->phase = int8_t(phase);
    deciding->pending_change = cm_RequestSetHE(uint8_t(phase), deciding); // still under way
    deciding->phase = HE_PHASE_ENDED;
    cm_RequestSetHE(255, follower);
    gm_CurrentDate.minute = 5;
    he_RunScheduled();
    EXPECT_FALSE(he_FindSerial(ds));
    Pump();
    ASSERT_TRUE(he_FindSerial(fs));
    EXPECT_EQ(he_FindSerial(fs)->phase, HE_PHASE_ENDED);
    he_RunScheduled();
    EXPECT_FALSE(he_FindSerial(fs));
    EXPECT_TRUE(Of(HE_MAUER_BAUEN).empty());
  }
}

// A follower copy keeps its phase until command 29 brings the next one.
TEST_F(ObjectWorks, WallFollowerWaitsForTheCommand) {
  Wall("gb_MAUER_KLEIN_B");
  HE* a = Watch(HE_FLAG_FOLLOWER);
  ASSERT_NE(a, nullptr);
  for (int m = 1; m < 60; ++m) {
    gm_CurrentDate = {0, 8, m, 1};
    he_RunScheduled();
    Pump();
  }
  EXPECT_EQ(a->phase, 0);
  cm_RequestSetHE(1, a);
  Pump();
  EXPECT_EQ(a->phase, 1);
}

} // namespace
