/*
 * Follows buildings from creation to removal: the rooms and stores they are given, who holds
 * rights in them, how they are searched for, and what a change of owner or a deletion does to
 * persons and objects. The expected numbers come from the fixture's small prototype set, so a
 * change there can break them here. Searches and the list of producible goods leave their results
 * in shared state, which the next such call replaces. The decoration formula at the end needs no
 * model and runs without the fixture.
 */
#include "gamestate/gm_gebaeude.h"

#include "gamestate/gm_objekt.h"
#include "tests/gamestate/gm_fixture.h"

#include <vector>

namespace {

using Buildings = GmModel;

TEST_F(Buildings, WorkshopWithRoomStoresAndWorkObjects) {
  ASSERT_EQ(Open(), 0);
  gm_GebaeudeInst* geb = gm_CreateGebaeude(41, GM_SLOT_NONE);
  ASSERT_NE(geb, nullptr);
  EXPECT_EQ(+geb->zustand, 100);
  EXPECT_EQ(+geb->script_id, -1);
  EXPECT_EQ(+geb->flags[0], 1);
  EXPECT_FLOAT_EQ(+geb->faktor, 1.0f);
  gm_ObjektInst* room = gm_FirstObjekt(geb);
  ASSERT_NE(room, nullptr);
  EXPECT_EQ(+room->prototype, GM_WORK_ROOM);
  EXPECT_EQ(+geb->eingang, GM_WORK_ROOM);
  EXPECT_EQ(gm_GetWerkstatt(geb), room);
  EXPECT_EQ(gm_GetDefaultRaum(geb), room);
  gm_ObjektInst* store = gm_Children(room);
  ASSERT_NE(store, nullptr);
  EXPECT_EQ(+store->prototype, GM_GOODS_STORE);
  // The store is listed below the room, yet its parent id names the building; code that follows
  // only one of the two gets a different answer.
  EXPECT_EQ(+store->parent_id, +geb->id); // the goods store belongs to the building
  EXPECT_EQ(+store->amount, 2);
  EXPECT_EQ(+store->class_data[0], 2); // sizes 1 and 5, raised to at least 2
  EXPECT_EQ(+store->class_data[1], 5);
  // Row 41 of the workshop table: 468, 341, 342 with amount 2 in the production store.
  gm_ObjektInst* prod = gm_Next(room);
  ASSERT_NE(prod, nullptr);
  EXPECT_EQ(+prod->prototype, GM_PRODUCTION_STORE);
  std::vector<int> goods;
  for (gm_ObjektInst* o = gm_Children(prod); o; o = gm_Next(o)) {
    goods.push_back(o->prototype);
    EXPECT_EQ(+o->amount, 2);
  }
  EXPECT_EQ(goods, (std::vector<int>{468, 341, 342}));
  // The call returns 0 and leaves its result in the global list and count. That list has an order
  // of its own: 341 comes first here, while 468 leads the production store.
  EXPECT_EQ(gm_ListProduzierbar(geb), 0);
  ASSERT_EQ(gm_ProduzierbarCount, 3);
  EXPECT_EQ(gm_ProduzierbarListe[0], 341);
  // Removing the room takes its store along; the mended removal finds it in the room.
  int before = gm_ObjektCount;
  EXPECT_EQ(gm_RemoveObjekt(store), 0);
  // Exactly one object goes, so the room itself has to survive.
  EXPECT_EQ(gm_ObjektCount, before - 1);
  EXPECT_EQ(gm_Children(room), nullptr);
}

TEST_F(Buildings, KindsRightsAndRoomPictures) {
  ASSERT_EQ(Open(), 0);
  struct Case {
    int prototype;
    int kind;
  };
  // The left number is a prototype, not a class: prototype 41 has class 4 in the fixture and gives
  // kind 8. The unset prototype 0 gives 0, the same as the market.
  const Case kinds[] = {{1, 6}, {41, 8}, {10, 0}, {12, 2}, {30, 4}, {0, 0}};
  for (const Case& c : kinds) EXPECT_EQ(gm_GetGebaeudeArt(c.prototype), c.kind) << c.prototype;
  // Without a list to fill, the call still returns the count, here prototypes 41 to 43.
  EXPECT_EQ(gm_ListGebProtByKlasse(4, nullptr), 3);
  EXPECT_EQ(gm_ListGebProtByKlasse(27, nullptr), 0);

  Person(1, 500);
  Person(2, 501);
  // Moved past the two ids given by hand, so that new buildings and objects do not repeat them.
  gm_IdCounter = 502;
  gm_GebaeudeInst* haus = gm_CreateGebaeude(1, 1);
  gm_GebaeudeInst* markt = gm_CreateGebaeude(10, 2);
  gm_GebaeudeInst* werk = gm_CreateGebaeude(41, 1);
  gm_GebaeudeInst* frei = gm_CreateGebaeude(41, GM_SLOT_NONE);
  struct Rights {
    uint16_t slot;
    gm_GebaeudeInst* geb;
    uint16_t mask;
  };
  // Each mask joins two groups of bits, for the house 0x3c | 0x1661 = 0x167d. A stranger gets
  // nothing in the house, and a workshop without an owner grants nothing either.
  const Rights rights[] = {
      {1, haus, 0x3c | 0x1661}, {2, haus, 0}, {2, markt, 1}, {1, werk, 0x10bd | 0x4e1},
      {1, frei, 0},
  };
  for (const Rights& r : rights) EXPECT_EQ(gm_GetGebRechte(r.slot, r.geb, nullptr, nullptr), r.mask);
  gm_ObjektInst* stall = gm_FirstObjekt(markt);
  ASSERT_NE(stall, nullptr);
  // Asked through an object alone, the stall gives even a stranger to the market the right 1,
  // while the work room gives its owner all fourteen low bits.
  EXPECT_EQ(gm_GetGebRechte(1, nullptr, stall, nullptr), 1);
  EXPECT_EQ(gm_GetGebRechte(1, nullptr, gm_FirstObjekt(werk), nullptr), 0x3fff);

  struct Picture {
    gm_ObjektInst* obj;
    int want;
  };
  const Picture pictures[] = {{gm_FirstObjekt(werk), 1429}, {gm_FirstObjekt(haus), -1},
                              {gm_Children(gm_FirstObjekt(werk)), -1}};
  for (const Picture& p : pictures) EXPECT_EQ(gm_GetRaumBild(p.obj), p.want);
}

// The first argument counts the keys that follow. Zero keys find nothing, so listing every
// building takes GM_GQ_ALL. gm_FindNextGebaeude goes on with the keys of the latest first call,
// which means two searches cannot be interleaved.
TEST_F(Buildings, QueriesByKey) {
  ASSERT_EQ(Open(), 0);
  Person(3, 900);
  gm_IdCounter = 901;
  gm_GebaeudeInst* a = gm_CreateGebaeude(41, 3);
  gm_GebaeudeInst* m = gm_CreateGebaeude(10, GM_SLOT_NONE);
  gm_GebaeudeInst* b = gm_CreateGebaeude(42, 3);
  EXPECT_EQ(gm_FindFirstGebaeude(0), nullptr);
  EXPECT_EQ(gm_FindFirstGebaeude(1, GM_GQ_KLASSE, 10), m);
  EXPECT_EQ(gm_FindFirstGebaeude(1, GM_GQ_ALL), a);
  EXPECT_EQ(gm_FindNextGebaeude(), m);
  EXPECT_EQ(gm_FindNextGebaeude(), b);
  EXPECT_EQ(gm_FindNextGebaeude(), nullptr);
  // The name key takes its argument but does not keep these buildings out, though their prototype
  // is called Schmiede; the operator key does the choosing and skips the market.
  EXPECT_EQ(gm_FindFirstGebaeude(2, GM_GQ_NAME, "x", GM_GQ_OPERATOR, 3), a);
  EXPECT_EQ(gm_FindNextGebaeude(), b);
  EXPECT_EQ(+gm_FindFirstGebaeude(1, GM_GQ_ID, b->id), b);
}

TEST_F(Buildings, OwnerChangesAndRemoval) {
  ASSERT_EQ(Open(), 0);
  gm_Character* p = Person(1, 10);
  gm_Character* q = Person(2, 11);
  gm_IdCounter = 12;
  gm_GebaeudeInst* haus = gm_CreateGebaeude(1, GM_SLOT_NONE);
  gm_GebaeudeInst* werk = gm_CreateGebaeude(41, GM_SLOT_NONE);
  gm_ObjektInst* cart = gm_CreateObjekt(werk->id, 309, 1);
  ASSERT_NE(cart, nullptr);
  EXPECT_EQ(+cart->holder_id, +werk->id); // no operator yet: the building stays the holder

  gm_ChangeGebOwner(haus, 1, 1);
  EXPECT_EQ(gm_GetWohnsitz(p), haus);
  // GM_SLOT_NONE as the last argument leaves the operator alone, so owner and operator can be
  // different persons.
  gm_ChangeGebOwner(haus, 2, GM_SLOT_NONE); // owner only
  EXPECT_EQ(+haus->besitzer, 2);
  EXPECT_EQ(+haus->betreiber, 1);
  // The home follows the operator: q gains it and p loses it in the same call.
  gm_ChangeGebOwner(haus, 2, 2);
  EXPECT_EQ(gm_GetWohnsitz(p), nullptr);
  EXPECT_EQ(gm_GetWohnsitz(q), haus);

  gm_ChangeGebOwner(werk, 1, 1);
  // Both the cart and what hangs below it pass to the new operator; an update of the top object
  // alone would fail the next check.
  EXPECT_EQ(+cart->holder_id, +p->id);
  EXPECT_EQ(+gm_Children(cart)->holder_id, +p->id);

  // Person q works and lives here without being owner or operator, so the deletion has to clear
  // references held by others too.
  gm_SetArbeitsplatz(q, werk);
  gm_SetWohnsitz(q, werk);
  int before = gm_ObjektCount;
  EXPECT_EQ(gm_DeleteGebaeude(werk), 0);
  // The record is still looked at after its deletion, and a second attempt is told apart from a
  // null pointer by its result.
  EXPECT_EQ(gm_DeleteGebaeude(werk), -2);
  EXPECT_EQ(gm_DeleteGebaeude(nullptr), -1);
  EXPECT_EQ(gm_GetArbeitsplatz(q), nullptr);
  EXPECT_EQ(gm_GetWohnsitz(q), nullptr);
  EXPECT_LT(gm_ObjektCount, before);
}

TEST_F(Buildings, GardenGetsAFreePlantMap) {
  ASSERT_EQ(Open(), 0);
  gm_GebaeudeInst* g = gm_CreateGebaeude(GM_GARDEN, GM_SLOT_NONE);
  ASSERT_NE(g, nullptr);
  uint8_t* map = gm_GetPlantMap(g);
  ASSERT_NE(map, nullptr);
  // The map has 64 entries of 24 bytes; byte 13 of each is 0xff in a new garden, the last one at
  // 63 x 24 + 13 = 1525.
  for (int e = 0; e < 64; ++e) EXPECT_EQ(map[e * 24 + 13], 0xff);
  EXPECT_FLOAT_EQ(+g->faktor, 0.8f);
  EXPECT_EQ(gm_DeleteGebaeude(g), 0);
}

TEST_F(Buildings, MarketStallStocksItsGoods) {
  ASSERT_EQ(Open(), 0);
  // The market rows must be set before the building is created, because creation is what stocks
  // the stall from them.
  gm_MarktWare& w = gm_Maerkte[0].waren[0];
  w.ware = 468;
  w.stand = 146;
  w.vorraetig = 1;
  gm_Maerkte[0].waren[1].ware = 341;
  gm_Maerkte[0].waren[1].stand = 146; // not stocked
  gm_GebaeudeInst* m = gm_CreateGebaeude(10, GM_SLOT_NONE);
  gm_ObjektInst* stall = gm_FirstObjekt(m);
  ASSERT_NE(stall, nullptr);
  gm_ObjektInst* general = gm_FindInListe(gm_Children(stall), GM_GENERAL_STORE);
  ASSERT_NE(general, nullptr);
  EXPECT_EQ(+general->amount, 3);
  EXPECT_EQ(+general->class_data[0], 12);
  gm_ObjektInst* prod = gm_FindInListe(gm_Children(stall), GM_PRODUCTION_STORE);
  ASSERT_NE(prod, nullptr);
  ASSERT_NE(gm_Children(prod), nullptr);
  EXPECT_EQ(+gm_Children(prod)->prototype, 468);
  // Ware 341 names the same stall but its vorraetig is not set, so 468 has to be the only good.
  EXPECT_EQ(gm_Next(gm_Children(prod)), nullptr);
}

} // namespace

namespace {

// 383 + 6 x i + talent / 42 - 0.5, the whole sum truncated toward zero.
TEST(TalentDekoration, TheWholeSumIsTruncated) {
  // For index 4, talent 20 gives 383 + 24 + 0.476 - 0.5 = 406.976, cut to 406, and talent 21 gives
  // exactly 407. Cutting the talent part alone would turn -0.5 into 0 and give 383 instead of 382
  // in the first case.
  struct Case {
    int index;
    uint8_t talent;
    int32_t want;
  } cases[] = {
      {0, 0, 382},  {0, 20, 382}, {0, 21, 383}, {0, 62, 383}, {0, 63, 384},
      {4, 0, 406},  {4, 20, 406}, {4, 21, 407}, {2, 252, 400}, {1, 105, 391},
  };
  for (const Case& c : cases)
    EXPECT_EQ(gm_GetTalentDekoration(c.index, c.talent), c.want) << c.index << " " << int(c.talent);
}

} // namespace
