// The feast planning, the banquet, the planting bar's checks and plant clicks, the training
// rule, the weapon rules, the equipment list and the arms choice in the actions' small world
// with the single-player command layer: what each sends and what it refuses.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "actions/he.h"
#include "gamestate/gm_beruf.h"
#include "gamestate/gm_gebaeude.h"
#include "gamestate/gm_markt.h"
#include "gamestate/gm_objekt.h"
#include "engine3d/d3_universe.h"
#include "gamestate/gm_pflanze.h"
#include "panels/ob_fest.h"
#include "panels/ob_pflanzen.h"
#include "panels/ob_training.h"
#include "panels/ob_wappen.h"
#include "shell/ingame/sv_pick.h"
#include "shell/ingame/sv_view.h"
#include "tests/actions/he_world.h"

namespace {

// Calls the panels' functions without their windows and checks what reaches the world. The usual
// path is to create buildings, objects and guests, call a function, look at its result, then Pump
// and read the actions, object fields or money that changed. Message boxes and worker comments are
// caught by hooks that write into g, and the selection is set directly in sv_Highlight. State read
// before Pump is still the old one wherever a function works by sending a command.
constexpr int kHaus = 60, kGarten = GM_GARDEN, kDiebe = 62, kWache = 63, kSetzlingTanne = 439;
// The feast object and the house share the number 60 without clashing, since one is registered as
// an object prototype and the other as a building prototype.
constexpr int kFestObjekt = 60, kSaal = OB_PROT_FESTSAAL;

// Kept at file level because the hooks are a plain function and captureless lambdas, which have no
// fixture to write to. SetUp empties it, so counts start at zero in each test.
struct Seen {
  std::vector<int32_t> boxes;
  std::vector<int32_t> box_args;
  int comments = 0;
  int changed = 0;
  gm_Character* pick = nullptr;
  ob_TargetFilter filter{};
} g;

// Takes the place of the message box. A text without arguments adds to boxes but not to box_args,
// so the two lists may differ in length and must not be matched by index.
int32_t box(const io_TextRef& text, int32_t, const io_Arg* args, int32_t n) {
  g.boxes.push_back(text.id);
  if (n > 0 && args) g.box_args.push_back(int32_t(args[0].i));
  return 0;
}

class Panels : public hew::World {
 protected:
  // The third argument is the class, which the rules under test go by: 19 and 4 decide training
  // and weapons, OB_KLASSE_SETZLING marks a sapling, and 53 is an ordinary thing of class 2 that
  // serves as the wrong kind of object in several tests.
  void Prototypes(fx_ProtoSet* s) override {
    fx_SetGebaeude(s, kHaus, 2, "Haus");
    fx_SetGebaeude(s, kGarten, 7, "Garten");
    fx_SetGebaeude(s, kDiebe, 19, "Diebe");
    fx_SetGebaeude(s, kWache, 4, "Wache");
    fx_SetObjekt(s, kFestObjekt, 2, "Fest");
    fx_SetObjekt(s, kSaal, 2, "Saal");
    fx_SetObjekt(s, OB_PROT_SETZLINGE, 5, "Setzlinge");
    fx_SetObjekt(s, kSetzlingTanne, OB_KLASSE_SETZLING, "Tanne");
    fx_SetObjekt(s, 440, OB_KLASSE_SETZLING, "Buche");
    for (int p : {53, 52, 93, 94, 278}) fx_SetObjekt(s, p, 2, "Ding");
    fx_SetObjekt(s, 42, 5, "Lager");
    for (int p : {344, 352, 370, 372}) fx_SetObjekt(s, p, 12, "Waffe");
  }
  void SetUp() override {
    World::SetUp();
    if (HasFatalFailure()) return;
    g = {};
    std::memset(sv_Highlight, 0, sizeof sv_Highlight);
    gm_Hook.sv_MessageBox = box;
    gm_Hook.snd_PlayWorkerComment = [] { ++g.comments; };
    // Counts a call only when it brings an action, so a call with null leaves changed as it is.
    gm_Hook.sv_ChangePlayerHE = [](gm_GebaeudeInst*, gm_ObjektInst*, uint16_t, HE* a) { g.changed += a != nullptr; };
    // The tests look at the created actions and their data, so hew::keep takes both handler places
    // for these types.
    for (int t : {int(OB_HE_FEST), int(OB_HE_FEST_MSG), int(OB_HE_GELAGE), int(OB_HE_ERNTEN), int(OB_HE_TRAINING), int(OB_HE_HEILEN)})
      he_Register(t, hew::keep, hew::keep);
    player->active = 1;
  }
  void TearDown() override {
    // The selection, the room's people and the equipment list are globals that outlive the
    // fixture; left filled, they would leak into the next test.
    std::memset(sv_Highlight, 0, sizeof sv_Highlight);
    sv_RoomCharacterCount = 0;
    ob_ResetAusruestListe();
    World::TearDown();
  }
  gm_GebaeudeInst* Building(int prototype) {
    gm_GebaeudeInst* b = gm_CreateGebaeude(prototype, player->slot);
    EXPECT_NE(b, nullptr);
    return b;
  }
  gm_Character* Guest(uint16_t slot, uint8_t kind = 3) {
    gm_Character* c = Mensch(slot, kind);
    c->active = 1;
    return c;
  }
  void Geld(int32_t amount) { Obj(player->id, evt::kGeld, amount); }
  // The offset counts bytes from the start of the object. Copying the four bytes avoids reading
  // through a pointer of the wrong type or alignment.
  int32_t Field32(const gm_ObjektInst* o, int offset) {
    int32_t v = 0;
    std::memcpy(&v, reinterpret_cast<const uint8_t*>(o) + offset, 4);
    return v;
  }
  // Creates the action directly and not by a command, so it counts as a running training at once,
  // without Pump. The level is a single byte, the person's id takes four bytes.
  HE* Training(gm_GebaeudeInst* geb, gm_Character* p, uint8_t level) {
    HE_request r = he_NewRequest(OB_HE_TRAINING, player->id, 1);
    r.owner = geb->id;
    r.data[OB_TRAINING_STUFE] = level;
    std::memcpy(r.data + OB_TRAINING_PERSON, &p->id, 4);
    HE* a = he_Create(&r);
    EXPECT_NE(a, nullptr);
    return a;
  }
};

// ---- feast ----

TEST_F(Panels, TheFeastIsHeldTomorrowAtEightInTheEvening) {
  // Round 3 becomes 4, while the time of day is replaced and not moved on: the hour is 20 and the
  // minute 0 whatever the planning time was.
  gm_Date now{3, 9, 41, 7};
  const gm_Date d = ob_FestDatum(now);
  EXPECT_EQ(+d.round, 4);
  EXPECT_EQ(+d.hour, 20);
  EXPECT_EQ(+d.minute, 0);
}

TEST_F(Panels, OnlyAHomeWithTheHallAsksTheSize) {
  gm_GebaeudeInst* plain = Building(kHaus);
  gm_GebaeudeInst* hall = Building(kHaus);
  // The hall object is the one difference between the two homes.
  Obj(hall->id, kSaal, 1);
  EXPECT_FALSE(ob_HatFestsaal(plain));
  EXPECT_TRUE(ob_HatFestsaal(hall));
  const ob_FestPlan fresh;
  EXPECT_EQ(+fresh.groesse, 5) << "the size a home without the hall stores";
}

TEST_F(Panels, InvitedGuestsAreExcludedAndTakeTheFirstFreePlaceOnce) {
  ob_FestPlan plan;
  gm_Character* a = Guest(20);
  gm_Character* b = Guest(21);
  EXPECT_TRUE(ob_FestEinladen(&plan, a));
  EXPECT_FALSE(ob_FestEinladen(&plan, a)) << "not twice";
  EXPECT_TRUE(ob_FestEinladen(&plan, b));
  // The plan stores ids but the filter excludes slots, so ob_FestFilter has to translate them.
  // Places without a guest become 0xFFFF and not 0, because 0 is a slot a person can have.
  const ob_TargetFilter f = ob_FestFilter(plan);
  EXPECT_EQ(+f.excluded[0], +a->slot);
  EXPECT_EQ(+f.excluded[1], +b->slot);
  EXPECT_EQ(+f.excluded[2], 0xFFFF);
  EXPECT_EQ(+f.excluded[3], 0xFFFF);
  EXPECT_TRUE(f.options & OB_FO_EXCLUDE_PERSONS);
  EXPECT_EQ(f.character_bits, uint32_t(OB_CF_ALT));
  EXPECT_EQ(f.class_mask, 134085558u);
  EXPECT_EQ(+f.owner_mode, 6);
  // Slots 22 and 23 fill the third and fourth place, which leaves none for the guest in slot 24.
  for (uint16_t s = 22; s < 24; ++s) EXPECT_TRUE(ob_FestEinladen(&plan, Guest(s)));
  EXPECT_FALSE(ob_FestEinladen(&plan, Guest(24))) << "four at most";
}

TEST_F(Panels, SendingRequestsTheFeastThenEachGuestsFieldAndInvitation) {
  gm_GebaeudeInst* home = Building(kHaus);
  gm_ObjektInst* obj = Obj(home->id, kFestObjekt, 1);
  // Kind 6 against kind 3 is what separates the two invitations: the first carries the flags 9,
  // the second 1.
  gm_Character* head = Guest(20, 6);
  gm_Character* other = Guest(21, 3);
  ob_FestPlan plan;
  plan.datum = ob_FestDatum(gm_CurrentDate);
  ob_FestEinladen(&plan, head);
  ob_FestEinladen(&plan, other);
  // The refused call must leave nothing behind, which the count of exactly one feast after Pump
  // confirms.
  EXPECT_EQ(ob_FestSenden(home, obj, ob_FestPlan{}), -1) << "nobody invited";
  EXPECT_GE(ob_FestSenden(home, obj, plan), 0);
  Pump();
  ASSERT_EQ(Of(OB_HE_FEST).size(), 1u);
  EXPECT_EQ(+Of(OB_HE_FEST)[0]->flags, 2);
  EXPECT_EQ(int32_t(Of(OB_HE_FEST)[0]->owner), +home->id);
  const std::vector<HE*> msgs = Of(OB_HE_FEST_MSG);
  ASSERT_EQ(msgs.size(), 2u);
  for (const HE* m : msgs) {
    EXPECT_EQ(+m->flags, m->character_id == head->id ? 9 : 1) << m->character_id;
    const gm_Date d = he_GetDataDate(m, 0);
    EXPECT_EQ(+d.round, +plan.datum.round);
    EXPECT_EQ(+d.hour, 20);
  }
  // Guest ids lie four bytes apart from OB_FEST_GAST on, in the order of invitation; unused places
  // hold -1.
  EXPECT_EQ(Field32(obj, OB_FEST_GAST), +head->id);
  EXPECT_EQ(Field32(obj, OB_FEST_GAST + 4), +other->id);
  EXPECT_EQ(Field32(obj, OB_FEST_GAST + 8), -1);
  EXPECT_EQ(Field32(obj, OB_FEST_GAST + 12), -1);
  EXPECT_EQ(ob_FindFest(home), Of(OB_HE_FEST)[0]);
}

TEST_F(Panels, OneGuestSentLeavesTheThreeOtherPlacesEmpty) {
  gm_GebaeudeInst* home = Building(kHaus);
  gm_ObjektInst* obj = Obj(home->id, kFestObjekt, 1);
  // Filled with a value that is neither a guest nor -1, so the check fails if the sending merely
  // leaves the unused places untouched.
  std::memset(reinterpret_cast<uint8_t*>(obj) + OB_FEST_GAST, 0x11, 16);
  ob_FestPlan plan;
  ob_FestEinladen(&plan, Guest(20));
  EXPECT_GE(ob_FestSenden(home, obj, plan), 0);
  Pump();
  for (int i = 1; i < OB_FEST_GAESTE; ++i) EXPECT_EQ(Field32(obj, OB_FEST_GAST + 4 * i), -1) << i;
}

TEST_F(Panels, GuestIdsReadBackThatFindNobodyLeaveTheirPlaceEmpty) {
  gm_GebaeudeInst* home = Building(kHaus);
  gm_ObjektInst* obj = Obj(home->id, kFestObjekt, 1);
  gm_Character* a = Guest(20);
  // One id that belongs to nobody, the real guest, then 0 and -1. Reading closes the gap: the
  // guest stored in the second place comes back in the first, and the count is 1.
  const int32_t ids[4] = {987654, a->id, 0, -1};
  std::memcpy(reinterpret_cast<uint8_t*>(obj) + OB_FEST_GAST, ids, sizeof ids);
  reinterpret_cast<uint8_t*>(obj)[OB_FEST_ART] = 2;
  reinterpret_cast<uint8_t*>(obj)[OB_FEST_GROESSE] = 3;
  const ob_FestPlan plan = ob_ReadFest(obj);
  EXPECT_EQ(plan.gaeste[0], +a->id);
  EXPECT_EQ(plan.gaeste[1], -1);
  EXPECT_EQ(ob_FestGaeste(plan), 1);
  EXPECT_EQ(+plan.art, 2);
  EXPECT_EQ(+plan.groesse, 3);
}

TEST_F(Panels, AKindAndSizeAreWrittenIntoTheFeastObject) {
  gm_GebaeudeInst* home = Building(kHaus);
  gm_ObjektInst* obj = Obj(home->id, kFestObjekt, 1);
  // The two choices go out as commands of their own, so the bytes are read after Pump.
  EXPECT_GE(ob_FestFeld(obj, OB_FEST_ART, 4), 0);
  EXPECT_GE(ob_FestFeld(obj, OB_FEST_GROESSE, 5), 0);
  Pump();
  EXPECT_EQ(reinterpret_cast<uint8_t*>(obj)[OB_FEST_ART], 4);
  EXPECT_EQ(reinterpret_cast<uint8_t*>(obj)[OB_FEST_GROESSE], 5);
  EXPECT_TRUE(Of(OB_HE_FEST).empty()) << "no feast is planned by the choices alone";
}

// ---- banquet ----

TEST_F(Panels, TheBanquetSpendsAtMostAThousandAndNoMoreThanThePlayerHolds) {
  // The limit is the smaller of the money held and 1000: 50000 gives 1000, 600 gives 600, and at
  // 1000 the two meet.
  struct Case {
    int32_t money, most;
  } cases[] = {{50000, 1000}, {600, 600}, {1000, 1000}, {50, 50}};
  for (const Case& c : cases) EXPECT_EQ(ob_GelageMaximum(c.money), c.most) << c.money;
}

TEST_F(Panels, TheBanquetPaysNobodyAndStartsTheDrinkingBoutInOneGroup) {
  gm_GebaeudeInst* tavern = Building(kHaus);
  Geld(5000);
  // 5000 less the 300 spent leaves 4700, and the same 300 is stored as the first data word of the
  // action.
  EXPECT_GE(ob_GelageSenden(tavern, 300), 0);
  Pump();
  EXPECT_EQ(gm_GetGeld(gm_CharListe(player), 0), 4700);
  const std::vector<HE*> made = Of(OB_HE_GELAGE);
  ASSERT_EQ(made.size(), 1u);
  EXPECT_EQ(he_GetData32(made[0], 0), 300);
  EXPECT_EQ(int32_t(made[0]->owner), +tavern->id);
}

TEST_F(Panels, ARefusedBanquetPaymentStartsNothing) {
  gm_GebaeudeInst* tavern = Building(kHaus);
  Geld(100);
  // The player holds 100 and 300 is asked. The payment fails as a whole, not in part, and takes
  // the drinking bout in the same group with it.
  ob_GelageSenden(tavern, 300);
  Pump();
  EXPECT_EQ(gm_GetGeld(gm_CharListe(player), 0), 100);
  EXPECT_TRUE(Of(OB_HE_GELAGE).empty());
}

// ---- planting ----

TEST_F(Panels, APlantCostsHalfItsSaplingAndAtLeast1024) {
  // Half the sapling's price, raised to 1024 where it is lower: 3000 gives 1500, 1000 would give
  // 500 and is raised, and 2048 lands exactly on the limit.
  struct Case {
    int32_t sapling, price;
  } cases[] = {{1000, 1024}, {3000, 1500}, {2048, 1024}, {0, 1024}};
  for (const Case& c : cases) EXPECT_EQ(ob_PflanzenPreis(c.sapling), c.price) << c.sapling;
}

TEST_F(Panels, SaplingKeysWrapAndOneKindStaysSelected) {
  // The arguments are the selected index, the number of kinds and the step. With three kinds, 2 +
  // 1 wraps to 0 and 0 - 1 wraps to 2; with a single kind both steps end at 0 again.
  EXPECT_EQ(ob_NextSetzling(0, 1, 1), 0);
  EXPECT_EQ(ob_NextSetzling(0, 1, -1), 0);
  EXPECT_EQ(ob_NextSetzling(2, 3, 1), 0);
  EXPECT_EQ(ob_NextSetzling(0, 3, -1), 2);
}

TEST_F(Panels, TheSaplingsAreTheStocksClass23ChildrenInOrder) {
  gm_GebaeudeInst* garden = Building(kGarten);
  int16_t out[8] = {};
  // A missing stock gives -1, which keeps it apart from a count of saplings.
  EXPECT_EQ(ob_Setzlinge(garden, out, 8), -1) << "no stock";
  gm_ObjektInst* stock = Obj(garden->id, OB_PROT_SETZLINGE, 1);
  Obj(stock->id, 440, 1);
  // Placed between the two saplings to show that it is skipped and leaves no gap in the result.
  // The output 440, 439 also shows that the list follows the stock and is not sorted by number.
  Obj(stock->id, 53, 1); // no sapling
  Obj(stock->id, kSetzlingTanne, 1);
  ASSERT_EQ(ob_Setzlinge(garden, out, 8), 2);
  EXPECT_EQ(out[0], 440);
  EXPECT_EQ(out[1], kSetzlingTanne);
}

// A square test floor whose layer names decide what may be planted. The texinfo pointer leads into
// this object's own cells, so it must outlive any use of f, and a copy would still point at the
// cells of the original.
struct Floor {
  explicit Floor(int n) : cells(size_t(n) * size_t(n), 0) {
    std::memset(&f, 0, sizeof f);
    f.size = n;
    f.texinfo = cells.data();
    std::strcpy(f.textureNames[1], "WIESE_PFLANZBAR");
    std::strcpy(f.textureNames[3], "ACKER_PFLANZBAR_2");
    std::strcpy(f.textureNames[4], "WEG");
  }
  // Cells are stored row by row: y times the size, plus x. There is no range check, so x and y
  // must lie below the size.
  void Set(int x, int y, uint8_t layer) { cells[size_t(y) * size_t(f.size) + size_t(x)] = layer; }
  d3_fl_Floor f;
  std::vector<uint8_t> cells;
};

TEST_F(Panels, APlaceIsPlantableOnTheLastPlantableLayerWithRoomForTheSquare) {
  gm_GebaeudeInst* garden = Building(kGarten);
  init_Pflanze* map = init_PflanzenMap(gm_GetPlantMap(garden));
  ASSERT_NE(map, nullptr);
  Floor fl(32);
  // Layers 1 and 3 have PFLANZBAR in their names and layer 4 does not, so the last plantable one
  // is 3.
  EXPECT_EQ(init_PlantableLayer(&fl.f), 3);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) fl.Set(x, y, 3);
  fl.Set(5, 5, 1); // plantable by name, but not the last such layer
  EXPECT_FALSE(ob_PflanzeErlaubt(&fl.f, map, 5, 5, kSetzlingTanne));
  EXPECT_TRUE(ob_PflanzeErlaubt(&fl.f, map, 10, 10, kSetzlingTanne));
  EXPECT_FALSE(ob_PflanzeErlaubt(&fl.f, map, 40, 10, kSetzlingTanne)) << "off the floor";
  // The new plant stands one cell away on both axes, yet it blocks 10,10, because the check covers
  // the whole square of the plant and not just the clicked cell.
  init_SetPflanze(map, 11, 11, kSetzlingTanne, 0);
  EXPECT_FALSE(ob_PflanzeErlaubt(&fl.f, map, 10, 10, kSetzlingTanne)) << "its square is taken";
  EXPECT_FALSE(ob_PflanzeErlaubt(&fl.f, map, 20, 20, 777)) << "a kind without a record";
}

TEST_F(Panels, ASizeTwoPlantNeedsTheSquareFromMinusOneToZero) {
  gm_GebaeudeInst* garden = Building(kGarten);
  init_Pflanze* map = init_PflanzenMap(gm_GetPlantMap(garden));
  ASSERT_NE(map, nullptr);
  init_SetPflanze(map, 9, 9, kSetzlingTanne, 0);
  // Shrinks the one plant in the map to a single cell, so that only 9,9 is taken. A size of 2 at
  // 10,10 covers 9 to 10 on both axes and hits it; at 11,10 it covers 10 to 11 in x and misses it;
  // a size of 1 at 8,8 covers just its own cell.
  map[0].size = 1;
  EXPECT_FALSE(init_CanPlacePflanze(map, 10, 10, 2));
  EXPECT_TRUE(init_CanPlacePflanze(map, 11, 10, 2));
  EXPECT_TRUE(init_CanPlacePflanze(map, 8, 8, 1));
}

TEST_F(Panels, TheBarNeedsAFloorAndASaplingStockAndReportsAMissingForm) {
  gm_GebaeudeInst* garden = Building(kGarten);
  Floor fl(16);
  // The current floor is a global. It must be put back before the local floor goes out of scope,
  // or it would point at a dead object.
  d3_fl_Floor* saved = d3_CurrentFloor;
  EXPECT_EQ(ob_HandleBepflanzung(garden), 0) << "no floor";
  d3_CurrentFloor = &fl.f;
  EXPECT_EQ(ob_HandleBepflanzung(garden), 0) << "no sapling stock";
  gm_ObjektInst* stock = Obj(garden->id, OB_PROT_SETZLINGE, 1);
  Obj(stock->id, kSetzlingTanne, 1);
  // With floor and stock present the call gets as far as loading the form, so -1 stands for that
  // failure while 0 means there was nothing to open.
  EXPECT_EQ(ob_HandleBepflanzung(garden), -1) << "the bar's form cannot be loaded here";
  d3_CurrentFloor = saved;
}

TEST_F(Panels, APlantIsAskedForOnlyWithTheMoneyAndPaidWhenItExists) {
  gm_GebaeudeInst* garden = Building(kGarten);
  init_Pflanze* map = init_PflanzenMap(gm_GetPlantMap(garden));
  // Without money the call returns null, and the map is checked as well, so that no unpaid plant
  // remains.
  EXPECT_EQ(ob_Pflanzen(garden, 10, 10, kSetzlingTanne, 1024), nullptr);
  EXPECT_EQ(init_FindPflanzeAt(map, 10, 10), nullptr) << "no plant without the money";
  Geld(3000);
  // The plant is returned straight away, but the price leaves the purse with Pump: 3000 - 1024 =
  // 1976.
  init_Pflanze* plant = ob_Pflanzen(garden, 10, 10, kSetzlingTanne, 1024);
  ASSERT_NE(plant, nullptr);
  Pump();
  EXPECT_EQ(+plant->kind, kSetzlingTanne);
  EXPECT_EQ(gm_GetGeld(gm_CharListe(player), 0), 3000 - 1024);
}

TEST_F(Panels, ARipePlantSendsEverySelectedPersonToHarvestElseATooltip) {
  gm_GebaeudeInst* garden = Building(kGarten);
  init_Pflanze* map = init_PflanzenMap(gm_GetPlantMap(garden));
  init_Pflanze* plant = init_SetPflanze(map, 4, 4, kSetzlingTanne, 0);
  ASSERT_NE(plant, nullptr);
  // At stage 1 the click sends nobody, although three persons are selected, and gives the unripe
  // text. Stage 2 below makes the same click send all three.
  plant->stage = 1;
  int32_t tip = 0;
  std::vector<gm_Character*> workers;
  for (uint16_t s = 30; s < 33; ++s) workers.push_back(Guest(s, 1));
  for (gm_Character* w : workers) sv_Highlight[w->slot] = 1;
  EXPECT_EQ(ob_ErnteKlick(garden, plant, &tip), 0);
  EXPECT_EQ(tip, OB_TXT_UNREIF);
  plant->stage = 2;
  EXPECT_EQ(ob_ErnteKlick(garden, plant, &tip), 3);
  EXPECT_EQ(g.comments, 3);
  Pump();
  const std::vector<HE*> made = Of(OB_HE_ERNTEN);
  ASSERT_EQ(made.size(), 3u);
  for (size_t i = 0; i < made.size(); ++i) {
    EXPECT_EQ(he_GetData32(made[i], 0), +garden->id);
    // Byte offset 12 in the action's data holds the plant's id, offset 0 the garden's.
    EXPECT_EQ(he_GetData32(made[i], 12), +plant->id);
    EXPECT_EQ(+made[i]->param[0], 1);
  }
  // With a ripe plant and nobody selected, the click falls back to a tooltip, now the one for a
  // ripe plant.
  std::memset(sv_Highlight, 0, sizeof sv_Highlight);
  EXPECT_EQ(ob_ErnteKlick(garden, plant, &tip), 0);
  EXPECT_EQ(tip, OB_TXT_REIF);
}

// ---- training ----

TEST_F(Panels, TwoRunningTrainingsAndThreeSelectedSendOneThenTheLimit) {
  gm_GebaeudeInst* den = Building(kDiebe);
  Training(den, Guest(40), 2);
  Training(den, Guest(41), 3);
  for (uint16_t s = 50; s < 53; ++s) sv_Highlight[Guest(s)->slot] = 1;
  // Two trainings run and the limit is 3, so the first selected person is sent and the next one
  // brings the message with the number 3. The returned 4 is not a head count, since a single
  // person was sent.
  EXPECT_EQ(ob_SendTraining(den, 0, -1), 4);
  Pump();
  EXPECT_EQ(ob_CountTraining(den, 0), 3);
  // Level 0 counts trainings of whatever level. Row 0 sends level 2, so the new training joins the
  // one of guest 40, while guest 41 stays at level 3.
  EXPECT_EQ(ob_CountTraining(den, 2), 2);
  EXPECT_EQ(g.boxes, std::vector<int32_t>{OB_TXT_TRAINING_LIMIT});
  EXPECT_EQ(g.box_args, std::vector<int32_t>{3});
  EXPECT_EQ(g.changed, 1);
  EXPECT_EQ(sv_Highlight[50], 0) << "the selection is cleared";
}

TEST_F(Panels, APersonAlreadyTrainingIsNotCountedTwice) {
  gm_GebaeudeInst* den = Building(kDiebe);
  gm_Character* busy = Guest(40);
  // The link to his running action shows that this person already takes up one of the places.
  busy->handlung = he_ToRef(Training(den, busy, 2));
  Training(den, Guest(41), 2);
  sv_Highlight[busy->slot] = 1;
  sv_Highlight[Guest(50)->slot] = 1;
  // Two places are taken, one of them by a selected person. He keeps his place and guest 50 takes
  // the third, so the limit of 3 holds. Row 1 sends level 3, which both have afterwards, while
  // guest 41 stays at level 2.
  EXPECT_EQ(ob_SendTraining(den, 1, -1), 3) << "both within the limit";
  Pump();
  EXPECT_EQ(ob_CountTraining(den, 3), 2);
  EXPECT_TRUE(g.boxes.empty());
}

TEST_F(Panels, NobodySelectedTellsSoAndHealingKeepsItsOwnCount) {
  gm_GebaeudeInst* den = Building(kDiebe);
  EXPECT_EQ(ob_SendTraining(den, 0, -1), 0);
  EXPECT_EQ(g.boxes, std::vector<int32_t>{OB_TXT_TRAINING_NIEMAND});
  g.boxes.clear();
  // Four are selected but three healings result. Unlike the training limit, this one drops the
  // fourth person without a message.
  for (uint16_t s = 50; s < 54; ++s) sv_Highlight[Guest(s)->slot] = 1;
  EXPECT_EQ(ob_SendTraining(den, 2, -1), 3);
  Pump();
  EXPECT_EQ(ob_CountHeilung(den), 3) << "three healings while the count is below 3";
  EXPECT_TRUE(g.boxes.empty());
}

TEST_F(Panels, TrainingRowsOpenWithTheirObjects) {
  gm_GebaeudeInst* den = Building(kWache); // class 4
  EXPECT_FALSE(ob_TrainingRowEnabled(den, 0));
  EXPECT_FALSE(ob_TrainingRowEnabled(den, 2));
  // Both objects are placed before the next check, so the test shows that together they open rows
  // 0 and 2, not which of them opens which.
  Obj(den->id, 53, 1);
  Obj(den->id, 93, 1);
  EXPECT_TRUE(ob_TrainingRowEnabled(den, 0));
  EXPECT_FALSE(ob_TrainingRowEnabled(den, 1));
  EXPECT_TRUE(ob_TrainingRowEnabled(den, 2));
  EXPECT_TRUE(ob_TrainingRowEnabled(Building(kDiebe), 2)) << "class 19 heals always";
}

// ---- weapons and equipment ----

TEST_F(Panels, WeaponsFollowTheWorkplaceClass) {
  // The rule works on plain numbers: 370 is refused to class 19 but allowed to class 4, and with
  // class -1 even 342 is refused, which class 19 may use.
  struct Case {
    int32_t klasse, prototype, allowed;
  } cases[] = {{19, 370, 0}, {19, 344, 1}, {4, 370, 1}, {4, 352, 0}, {16, 366, 1}, {19, 374, 0},
               {19, 342, 1}, {-1, 342, 0}};
  for (const Case& c : cases) EXPECT_EQ(ob_WaffeErlaubt(c.klasse, c.prototype), c.allowed) << c.klasse << " " << c.prototype;
  gm_GebaeudeInst* den = Building(kDiebe);
  gm_Character* thief = Guest(40);
  EXPECT_EQ(ob_MayUseWaffe(thief, 344), 0) << "no workplace";
  // ob_MayUseWaffe takes the class from the workplace, so the same thief and weapon change from
  // refused to allowed with this line.
  gm_SetArbeitsplatz(thief, den);
  EXPECT_EQ(ob_MayUseWaffe(thief, 370), 0);
  EXPECT_EQ(ob_MayUseWaffe(thief, 344), 1);
}

TEST_F(Panels, AHandOverIsRefusedByTheRulesOrSendsOnePiece) {
  gm_GebaeudeInst* den = Building(kDiebe);
  EXPECT_EQ(ob_AusruestLager(den), nullptr);
  gm_ObjektInst* lager = Obj(den->id, 42, 1);
  EXPECT_EQ(ob_AusruestLager(den), lager);
  Obj(lager->id, 344, 3);
  Obj(lager->id, 370, 3);
  Obj(lager->id, 53, 3);
  gm_Character* thief = Guest(40);
  gm_SetArbeitsplatz(thief, den);
  // The result is 0 when the piece is sent, otherwise the id of the text that gives the reason.
  // The three refusals in this test are no weapon at all, a weapon the workplace forbids and a
  // weapon already carried.
  EXPECT_EQ(ob_GebeWaffe(thief, lager, 53, true), OB_TXT_KEINE_WAFFE);
  EXPECT_EQ(ob_GebeWaffe(thief, lager, 370, true), OB_TXT_WAFFE_VERBOTEN);
  EXPECT_EQ(ob_GebeWaffe(thief, lager, 344, true), 0);
  Pump();
  const gm_ObjektInst* carried = gm_FindInListe(gm_CharObjekte(thief), 344);
  ASSERT_NE(carried, nullptr);
  // The store holds three pieces, but one hand-over moves a single one.
  EXPECT_EQ(+carried->amount, 1);
  EXPECT_EQ(ob_GebeWaffe(thief, lager, 344, true), OB_TXT_HAT_WAFFE);
}

TEST_F(Panels, AThiefLeavingTheDenLosesHisRow) {
  ob_ResetAusruestListe();
  gm_Character* a = Guest(40);
  gm_Character* b = Guest(41);
  gm_Character* worker = Guest(42);
  // The list goes by profession: these two get rows, while the worker in the same room gets none.
  a->beruf = b->beruf = gm_GetBerufId(10, 1);
  worker->beruf = gm_GetBerufId(1, 1);
  sv_RoomCharacters[0] = a, sv_RoomCharacters[1] = b, sv_RoomCharacters[2] = worker;
  sv_RoomCharacterCount = 3;
  // Drawing also brings the rows up to date with the people in the room, so the list is checked
  // after the call.
  ob_DrawAusruestListe(-1, -1);
  EXPECT_EQ(ob_AusruestListe[0].person, +a->id);
  EXPECT_EQ(ob_AusruestListe[1].person, +b->id);
  EXPECT_EQ(ob_AusruestListe[2].person, -1) << "no thief";
  sv_RoomCharacters[0] = b;
  sv_RoomCharacterCount = 1;
  ob_DrawAusruestListe(-1, -1);
  // The row of the missing thief is emptied in place. The other one keeps row 1 and does not move
  // up.
  EXPECT_EQ(ob_AusruestListe[0].person, -1);
  EXPECT_EQ(ob_AusruestListe[1].person, +b->id);
}

// ---- arms ----

TEST_F(Panels, ComputerArmsBlockAChoiceAndHumanHeadsDoNot) {
  // Arms are stored as OB_GFX_WAPPEN plus their index, so the player wears 0, the computer's
  // person 2 and the human head 3.
  player->farbe = OB_GFX_WAPPEN;
  gm_Character* computer = Guest(20, 5);
  gm_Character* human = Guest(21, 6);
  computer->farbe = OB_GFX_WAPPEN + 2;
  human->farbe = OB_GFX_WAPPEN + 3;
  EXPECT_TRUE(ob_WappenGetragen(2, player));
  EXPECT_TRUE(ob_WappenGetragen(3, player));
  EXPECT_FALSE(ob_WappenGetragen(0, player)) << "the player's own";
  EXPECT_TRUE(ob_WappenBlockiert(2, player));
  EXPECT_FALSE(ob_WappenBlockiert(3, player));
  // Three results are told apart: 0 refuses blocked arms, 1 accepts and sends the change, -1
  // answers the index 8. Arms 3 are accepted although the human head wears them, so two persons
  // may end up with the same arms.
  EXPECT_EQ(ob_WappenWaehlen(player, 2), 0) << "the chooser stays open";
  EXPECT_EQ(ob_WappenWaehlen(player, 3), 1);
  Pump();
  EXPECT_EQ(+player->farbe, OB_GFX_WAPPEN + 3);
  EXPECT_EQ(ob_WappenWaehlen(player, 8), -1);
}

} // namespace
