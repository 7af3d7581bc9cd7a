#include "gamestate/gm_objekt.h"

#include "gamestate/gm_gebaeude.h"
#include "tests/gamestate/gm_fixture.h"
#include "tests/gamestate/objekt_invariants.h"

#include <vector>

namespace {

using ObjTree = GmModel;

TEST_F(ObjTree, AmountsAddSubTake) {
  ASSERT_EQ(Open(), 0);
  gm_Character* p = Person(3, 9000);
  gm_IdCounter = 9001;
  ASSERT_NE(gm_AddObjekt(p->id, 1, 10), nullptr);
  EXPECT_EQ(+gm_AddObjekt(p->id, 1, 5)->amount, 15);          // one object with the sum
  EXPECT_EQ(gm_AddObjekt(12345, 1, 5), nullptr);             // no such parent
  EXPECT_EQ(+gm_SubObjekt(p->id, 1, 16), 0);                  // more than held: nothing
  EXPECT_EQ(+gm_CharObjekte(p)->amount, 15);
  EXPECT_EQ(+gm_SubObjekt(p->id, 1, 15), 1);                  // exactly held: removed
  EXPECT_EQ(gm_CharObjekte(p), nullptr);
  EXPECT_EQ(+gm_TakeObjekt(p->id, 1, 5), 1);                  // unchecked: goes negative
  EXPECT_EQ(+gm_CharObjekte(p)->amount, -5);
  EXPECT_EQ(+gm_TakeObjekt(p->id, 1, -3), 1);
  EXPECT_EQ(+gm_CharObjekte(p)->amount, -2);
  EXPECT_EQ(+gm_TakeObjekt(p->id, 1, -2), 1);                 // exactly 0: removed
  EXPECT_EQ(gm_CharObjekte(p), nullptr);
  EXPECT_EQ(gm_ObjektCount, 0);
}

TEST_F(ObjTree, RecursiveQueryOrderAndRemoval) {
  ASSERT_EQ(Open(), 0);
  gm_Character* p = Person(0, 7000);
  gm_IdCounter = 7001;
  gm_ObjektInst* a = gm_CreateObjekt(p->id, 341, 1);
  gm_ObjektInst* b = gm_CreateObjekt(p->id, 342, 1);
  gm_ObjektInst* c = gm_CreateObjekt(p->id, 343, 1);
  gm_ObjektInst* a1 = gm_CreateObjekt(a->id, 468, 1);
  gm_ObjektInst* c1 = gm_CreateObjekt(c->id, 468, 1);
  gm_ObjektInst* c11 = gm_CreateObjekt(c1->id, 500, 1);
  EXPECT_EQ(+c11->holder_id, +p->id);

  std::vector<gm_ObjektInst*> seen;
  for (gm_ObjektInst* o = gm_FindFirstObjekt(gm_CharObjekte(p), 2, GM_OQ_ANY, GM_OQ_RECURSE); o;
       o = gm_FindNextObjekt())
    seen.push_back(o);
  EXPECT_EQ(seen, (std::vector<gm_ObjektInst*>{a, b, c, c1, c11, a1}));
  EXPECT_EQ(gm_FindFirstObjekt(gm_CharObjekte(p), 1, GM_OQ_RECURSE), nullptr);
  EXPECT_EQ(gm_FindFirstObjekt(gm_CharObjekte(p), 2, GM_OQ_RECURSE, GM_OQ_TABLE), nullptr);
  EXPECT_EQ(gm_FindFirstObjekt(gm_CharObjekte(p), 3, GM_OQ_PROT, 468, GM_OQ_RECURSE, GM_OQ_OWNER, 0), c1);
  EXPECT_EQ(gm_FindNextObjekt(), a1);
  EXPECT_EQ(gm_FindFirstObjekt(nullptr, 2, GM_OQ_TABLE, GM_OQ_KLASSE, 1), a);

  // The nested object leaves its own parent's list, with its subtree.
  EXPECT_EQ(gm_ObjektCount, 6);
  EXPECT_EQ(gm_RemoveObjekt(c1), 0);
  EXPECT_EQ(gm_ObjektCount, 4);
  EXPECT_EQ(gm_Children(c), nullptr);
  EXPECT_EQ(gm_RemoveObjektByProt(gm_CharListe(p), 999), -2);
  EXPECT_EQ(+gm_RemoveObjektById(gm_CharListe(p), a->id), 0);
  EXPECT_EQ(gm_ObjektCount, 2);
  EXPECT_EQ(gm_DeleteObjektListe(gm_CharListe(p)), 0);
  EXPECT_EQ(gm_DeleteObjektListe(gm_CharListe(p)), -1);
  EXPECT_EQ(gm_ObjektCount, 0);
}

TEST_F(ObjTree, CyclicParentsEndTheWalk) {
  ASSERT_EQ(Open(), 0);
  gm_Character* p = Person(0, 100);
  gm_IdCounter = 101;
  gm_ObjektInst* a = gm_CreateObjekt(p->id, 341, 1);
  gm_ObjektInst* b = gm_CreateObjekt(a->id, 342, 1);
  a->parent_id = b->id; // as a damaged file could leave it
  EXPECT_EQ(gm_FindObjektGebaeude(b), nullptr);
}

TEST_F(ObjTree, CartsComeWithTheirDraughtAnimal) {
  ASSERT_EQ(Open(), 0);
  gm_Character* owner = Person(4, 50);
  gm_IdCounter = 51;
  gm_GebaeudeInst* geb = gm_CreateGebaeude(41, 4);
  ASSERT_NE(geb, nullptr);
  struct Case {
    int prototype;
    int32_t animals;
  };
  for (Case c : {Case{308, 1}, Case{309, 2}, Case{310, 3}}) {
    gm_ObjektInst* cart = gm_CreateObjekt(geb->id, c.prototype, 1);
    ASSERT_NE(cart, nullptr);
    EXPECT_EQ(+cart->holder_id, +owner->id);
    EXPECT_EQ(+gm_GetInt32(cart->class_data, 0), +geb->id);
    gm_ObjektInst* animal = gm_Children(cart);
    ASSERT_NE(animal, nullptr);
    EXPECT_EQ(+animal->prototype, GM_OBJ_DRAUGHT_ANIMAL);
    EXPECT_EQ(+animal->amount, c.animals);
    EXPECT_EQ(+animal->class_data[0], c.animals);
    EXPECT_EQ(gm_Next(animal), nullptr);
  }
}

} // namespace

namespace {

// The workplaces' flag word from the tick: bit 0 exactly where a worker of the cart's
// building is at work; whatever stood in the word before goes, the action reference stays.
TEST_F(ObjTree, TheWorkplaceFlagsMarkTheCartsOfBuildingsWithAWorkerAtWork) {
  ASSERT_EQ(Open(), 0);
  gm_GebaeudeInst* a = gm_CreateGebaeude(41, GM_SLOT_NONE);
  gm_GebaeudeInst* b = gm_CreateGebaeude(41, GM_SLOT_NONE);
  gm_GebaeudeInst* c = gm_CreateGebaeude(41, GM_SLOT_NONE);
  ASSERT_TRUE(a && b && c);
  struct Worker {
    uint16_t slot;
    uint8_t kind;
    gm_GebaeudeInst* work;
    int32_t status;
  } const workers[] = {
      {10, 1, a, 1},     // at work in a
      {11, 1, b, 0},     // b's worker is not at work
      {12, 3, c, 1},     // c's is no worker (kind 3)
      {13, 1, b, 0x100}, // another of b, without bit 0
  };
  for (const Worker& w : workers) {
    gm_Character* p = Person(w.slot, 5000 + w.slot, w.kind);
    gm_SetArbeitsplatz(p, w.work);
    p->werte4[2] = w.status;
  }
  struct Cart {
    gm_GebaeudeInst* home;
    uint32_t flags;
  } const carts[] = {{a, 1}, {b, 0}, {c, 0}, {a, 1}};
  std::vector<gm_ObjektInst*> made;
  for (const Cart& k : carts) {
    gm_ObjektInst* o = gm_CreateObjekt(k.home->id, 308, 1);
    ASSERT_NE(o, nullptr);
    gm_SetInt32(o->class_data, GM_WORKPLACE_GEBAEUDE, k.home->id);
    gm_SetInt32(o->class_data, GM_WORKPLACE_FLAGS, 0x7FFF); // stale bits, the selected one too
    gm_SetInt32(o->class_data, GM_CART_HANDLUNG, 3);
    made.push_back(o);
  }
  sv_UpdateArbeitsplatzFlags();
  for (size_t i = 0; i < made.size(); ++i) {
    EXPECT_EQ(uint32_t(gm_GetInt32(made[i]->class_data, GM_WORKPLACE_FLAGS)), carts[i].flags) << i;
    EXPECT_EQ(gm_GetInt32(made[i]->class_data, GM_CART_HANDLUNG), 3) << i;
  }
}

} // namespace

namespace {

// Every way an object comes and goes keeps the count equal to the slots in use and no head on a
// free slot; the search by id, which stops after the count, still reaches the highest slot.
TEST_F(ObjTree, TheCountAndTheListHeadsFollowEveryCreationAndRemoval) {
  ASSERT_EQ(Open(), 0);
  gm_Character* p = Person(2, 300);
  gm_Character* q = Person(7, 301);
  gm_IdCounter = 302;
  gm_GebaeudeInst* werk = gm_CreateGebaeude(41, 2);
  gm_GebaeudeInst* haus = gm_CreateGebaeude(1, 7);
  ASSERT_TRUE(werk && haus);
  EXPECT_EQ(gm_ObjektInvariants(), "");
  std::vector<int32_t> ids;
  for (int i = 0; i < 12; ++i) {
    gm_ObjektInst* o = gm_CreateObjekt(i % 2 ? p->id : q->id, 341 + i % 3, 1);
    ASSERT_NE(o, nullptr);
    ids.push_back(+o->id);
    if (i % 4 == 0) {
      ASSERT_NE(gm_CreateObjekt(o->id, 468, 1), nullptr); // a child
    }
  }
  gm_ObjektInst* last = gm_CreateObjekt(haus->id, 500, 1);
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(gm_ObjektInvariants(), "");

  struct Step {
    const char* what;
    void (*run)(gm_Character*, gm_Character*, gm_GebaeudeInst*, const std::vector<int32_t>&);
  } const steps[] = {
      {"an object with its child by its own removal",
       [](gm_Character*, gm_Character*, gm_GebaeudeInst*, const std::vector<int32_t>& v) {
         gm_RemoveObjekt(gm_FindObjekt(v[0]));
       }},
      {"a list's middle by id",
       [](gm_Character* p, gm_Character*, gm_GebaeudeInst*, const std::vector<int32_t>& v) {
         gm_RemoveObjektById(gm_CharListe(p), v[5]);
       }},
      {"an amount taken to nothing",
       [](gm_Character* p, gm_Character*, gm_GebaeudeInst*, const std::vector<int32_t>&) {
         gm_SubObjekt(p->id, 342, 1);
       }},
      {"a new object into a free slot below the highest",
       [](gm_Character*, gm_Character* q, gm_GebaeudeInst*, const std::vector<int32_t>&) {
         gm_CreateObjekt(q->id, 343, 1);
       }},
      {"a building with its rooms",
       [](gm_Character*, gm_Character*, gm_GebaeudeInst* werk, const std::vector<int32_t>&) {
         gm_DeleteGebaeude(werk);
       }},
      {"a person's whole list",
       [](gm_Character*, gm_Character* q, gm_GebaeudeInst*, const std::vector<int32_t>&) {
         gm_DeleteObjektListe(gm_CharListe(q));
       }},
  };
  for (const Step& st : steps) {
    SCOPED_TRACE(st.what);
    st.run(p, q, werk, ids);
    EXPECT_EQ(gm_ObjektInvariants(), "");
    for (int i = 0; i < GM_MAX_OBJEKTE; ++i)
      if (lpObjekteINST[i].prototype != 0) {
        EXPECT_EQ(gm_FindObjekt(lpObjekteINST[i].id), &lpObjekteINST[i]) << i;
      }
  }
  EXPECT_EQ(gm_FindObjekt(ids[0]), nullptr);
  EXPECT_EQ(gm_FindObjekt(last->id), last);

  // A store whose parent id names the building while it lies in the building's room (as a
  // stall's store does): the clearing leaves no head on it or on its siblings.
  gm_ObjektInst* room = gm_CreateObjekt(haus->id, 341, 1);
  ASSERT_NE(room, nullptr);
  gm_ObjektInst* store = gm_CreateObjekt(room->id, 342, 1);
  ASSERT_NE(store, nullptr);
  ASSERT_NE(gm_CreateObjekt(room->id, 343, 1), nullptr);
  store->parent_id = haus->id;
  EXPECT_EQ(gm_ObjektInvariants(), "");
  gm_ClearObjekte();
  EXPECT_EQ(gm_ObjektInvariants(), "");
  EXPECT_EQ(gm_ObjektCount, 0);
  EXPECT_EQ(gm_FirstObjekt(haus), nullptr);
  EXPECT_EQ(gm_CharObjekte(p), nullptr);
  EXPECT_EQ(gm_FindObjekt(last->id), nullptr);
  // The first object after it starts a list of its own.
  gm_ObjektInst* again = gm_CreateObjekt(p->id, 341, 1);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(gm_CharObjekte(p), again);
  EXPECT_EQ(gm_Next(again), nullptr);
  EXPECT_EQ(gm_FirstObjekt(haus), nullptr);
  EXPECT_EQ(gm_ObjektInvariants(), "");
}

} // namespace
