// Building evaluation: storage capacity, stock and free room, carry limits, carts, owners,
// special buildings, the building account and productivity.
#include "gamestate/eval_geb.h"

#include "gamestate/gm_gebaeude.h"
#include "tests/gamestate/eval_fixture.h"

#include <cstring>

namespace {

using namespace evt;

// Builds small workshops, stores, carts and persons on the evaluation model and compares the
// results of the building rules with numbers worked out by hand. Prototypes is called by the base
// SetUp before the set is opened, so the wage, grade and capacity values set there reach every
// test. Goods always hang below a store object, whose own amount is its level, and persons are
// addressed by slot in buildings but by id elsewhere. Several tests adjust a store or a prototype
// first and then ask the evaluation functions.
class Geb : public Model {
protected:
  void Prototypes(fx_ProtoSet* s) override {
    gm_GebaeudeProt* w = &s->geb[41]; // the fixture's workshop: room 84, store 42, good 341
    w->berufe[0] = 5;
    w->lohn_art[0] = 10; // 8960 per worker of profession 5
    w->arbeiter[0] = 7;  // the first grade byte
    w->slot_art[0] = 1;  // the work room gives 20 of workplace capacity
    w->slot_wert[0] = 20;
  }
  // Without an argument the workshop has no operator; a number is the operator's person slot, not
  // his id.
  gm_GebaeudeInst* Werkstatt(uint16_t op = GM_SLOT_NONE) {
    gm_GebaeudeInst* g = gm_CreateGebaeude(41, op);
    EXPECT_NE(g, nullptr);
    return g;
  }
  gm_ObjektInst* Lager(gm_GebaeudeInst* g) { return gm_FindInTree(gm_FirstObjekt(g), EVAL_LAGER_WAREN); }
  // The building's goods store, emptied of what the building was made with.
  gm_ObjektInst* LeeresLager(gm_GebaeudeInst* g) {
    gm_ObjektInst* lager = Lager(g);
    EXPECT_NE(lager, nullptr);
    for (gm_ObjektInst* o = gm_Children(lager); o;) {
      // The successor is read before the removal, because o must not be used afterwards.
      gm_ObjektInst* next = gm_Next(o);
      gm_RemoveObjekt(o);
      o = next;
    }
    return lager;
  }
};

TEST_F(Geb, StorageCapacityAndStock) {
  gm_GebaeudeInst* g = Werkstatt();
  struct Case {
    int prototype;
    int32_t level, amount, capacity, stock;
  };
  // Levels 1, 2 and 3 of a goods store or stand hold 20, 40 and 80, while a cart load holds 10 at
  // level 0 and 20 at level 2. In the first two kinds the stock is one less than the amount, so 10
  // counts as 9; in cart loads and in 255 it is the amount itself.
  const Case cases[] = {
      {EVAL_LAGER_WAREN, 3, 10, 80, 9}, {EVAL_LAGER_WAREN, 2, 10, 40, 9}, {EVAL_LAGER_STAND, 1, 5, 20, 4},
      {EVAL_LAGER_KARREN, 2, 10, 20, 10}, {EVAL_LAGER_KARREN, 0, 1, 10, 1}, {255, 3, 10, 80, 10},
  };
  for (const Case& c : cases) {
    // The level is handed over as the store's amount, since that is where the capacity rule reads
    // it.
    gm_ObjektInst* lager = Obj(g->id, c.prototype, c.level);
    gm_ObjektInst* ware = Obj(lager->id, kTuch, c.amount);
    EXPECT_EQ(eval_GetLagerKapazitaet(lager), c.capacity) << c.prototype << " " << c.level;
    EXPECT_EQ(eval_GetLagerBestand(lager, ware), c.stock) << c.prototype;
    EXPECT_EQ(eval_FindLagerBestand(lager, kTuch), c.stock) << c.prototype;
    EXPECT_EQ(eval_FindLagerBestand(lager, kApfel), 0);
  }
}

TEST_F(Geb, FreeRoomKeepsTheKindLimits) {
  gm_GebaeudeInst* g = Werkstatt();
  gm_ObjektInst* lager = LeeresLager(g);
  lager->amount = 2; // 40
  lager->class_data[0] = 1; // one kind of products
  lager->class_data[1] = 2; // two kinds of other goods
  Obj(lager->id, kTuch, 10);
  EXPECT_EQ(eval_GetLagerFrei(lager, kTuch, 100), 31); // 40 - stock 9
  EXPECT_EQ(eval_GetLagerFrei(lager, kTuch, 5), 5);
  // The one place for products is taken by kTuch, so another product gets nothing although there
  // is room.
  EXPECT_EQ(eval_GetLagerFrei(lager, kTuch37, 5), 0); // a second product kind (workshop: 37 counts)
  // Capacity counts per good and is not shared: kTuch takes nothing away from the 40 open to a new
  // kind.
  EXPECT_EQ(eval_GetLagerFrei(lager, kApfel, 50), 40);
  Obj(lager->id, kApfel, 1);
  Obj(lager->id, kApfel + 1, 1);
  EXPECT_EQ(eval_GetLagerFrei(lager, kApfel + 2, 5), 0);
  // The simple limit counts every kind against the first byte; it reads the amount itself.
  EXPECT_EQ(eval_GetLagerKapazitaetFrei(lager, kTuch, 100), 30);
  // Three kinds are already in the store against a first byte of 1, so a new one gets nothing
  // here.
  EXPECT_EQ(eval_GetLagerKapazitaetFrei(lager, kGeraet, 1), 0);
  // Stock above the capacity leaves no room rather than a negative amount.
  gm_FindInListe(gm_Children(lager), kTuch)->amount = 60;
  EXPECT_EQ(eval_GetLagerFrei(lager, kTuch, 10), 0);
  // A store outside any building takes nothing.
  gm_ObjektInst* lose = Obj(Mensch(1)->id, EVAL_LAGER_WAREN, 3);
  EXPECT_EQ(eval_GetLagerFrei(lose, kTuch, 10), 0);
}

TEST_F(Geb, StorageRecords) {
  gm_GebaeudeInst* g = Werkstatt();
  gm_ObjektInst* lager = LeeresLager(g);
  lager->amount = 3;
  // The entrance hall is a condition for any record at all, as the last check of this test shows.
  Obj(g->id, GM_ENTRANCE_HALL, 1);
  eval_LagerInfo info;
  Obj(lager->id, kTuch, 5);
  Obj(lager->id, kApfel, 3);
  Obj(lager->id, kTuch37, 2);
  // With 1 the record lists products, here classes 23 and 37; with 0 it lists the other goods,
  // here only kApfel.
  ASSERT_EQ(eval_GetLagerInfo(g, 1, &info), 1);
  EXPECT_EQ(info.n, 2);
  EXPECT_EQ(info.ware[0], kTuch);
  // The stock follows the store rule, 5 - 1 = 4.
  EXPECT_EQ(info.bestand[0], 4);
  EXPECT_EQ(info.kapazitaet[1], 80);
  EXPECT_EQ(info.arten, lager->class_data[0]);
  EXPECT_EQ(gm_ObjektFromHandle(info.lager), lager);
  ASSERT_EQ(eval_GetLagerInfo2(g, 1, &info), 1); // class 23 only
  EXPECT_EQ(info.n, 1);
  ASSERT_EQ(eval_GetLagerInfo(g, 0, &info), 1);
  EXPECT_EQ(info.n, 1);
  EXPECT_EQ(info.ware[0], kApfel);
  // A cart's load: totals.
  gm_ObjektInst* karren = Obj(g->id, 308, 1);
  gm_ObjektInst* ladung = gm_FindInListe(gm_Children(karren), EVAL_LAGER_KARREN); // made with the cart
  // The load may or may not have come with the cart, so it is added only if missing and then set
  // to level 2 either way.
  if (!ladung) ladung = Obj(karren->id, EVAL_LAGER_KARREN, 2);
  ladung->amount = 2;
  Obj(ladung->id, kTuch, 4);
  Obj(ladung->id, kApfel, 6);
  ASSERT_EQ(eval_GetLager477(karren, &info), 1);
  EXPECT_EQ(info.n, 2);
  EXPECT_EQ(info.gesamt_kapazitaet, 20);
  // A cart's load is counted in full, 4 + 6 = 10, and all its goods share the one capacity of 20.
  EXPECT_EQ(info.gesamt_bestand, 10);
  // The function expects the cart; given the load itself it finds nothing.
  EXPECT_EQ(eval_GetLager477(ladung, &info), 0);
  // No entrance hall: nothing.
  EXPECT_EQ(eval_GetLagerInfo(Werkstatt(), 1, &info), 0);
}

TEST_F(Geb, CarryLimits) {
  gm_Character* p = Mensch(1);
  Obj(p->id, kGeld, 500);
  Obj(p->id, kApfel, 2);
  struct Case {
    int prototype;
    int32_t wanted, result;
  };
  // A person carries up to three of each good: with 2 kApfel held only 1 more fits, and of a new
  // kind 3. Money has no such limit. The letter 377 is refused although its class 8 is otherwise
  // carried.
  const Case cases[] = {
      {kApfel, 5, 1}, {kApfel, 0, 0}, {kApfel + 1, 5, 3}, {kApfel + 1, 2, 2}, {kGeld, 9999, 9999},
      {kGeraet, 1, 0}, {377, 1, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(eval_GetTragbar(p, c.prototype, c.wanted), c.result) << c.prototype;
  for (int i = 1; i < 6; ++i) Obj(p->id, kApfel + i, 1); // six different goods, money apart
  // Six different goods are the most a person holds, so a seventh kind is refused outright.
  EXPECT_EQ(eval_GetTragbar(p, kApfel + 6, 1), 0);
  EXPECT_EQ(eval_GetTragbar(p, kApfel + 1, 5), 2); // a good already held still fills up
}

TEST_F(Geb, CartsOfAnotherBuildingAreNotCounted) {
  gm_GebaeudeInst* a = Werkstatt();
  gm_GebaeudeInst* b = Werkstatt();
  gm_ObjektInst* mine = Obj(a->id, 308, 1);
  gm_ObjektInst* other = Obj(a->id, 309, 1);
  // The first number in a cart's data names its building. Both carts stand in a, but the second
  // belongs to b, so the id decides and not the place.
  gm_SetInt32(mine->class_data, 0, a->id);
  gm_SetInt32(other->class_data, 0, b->id);
  gm_ObjektInst* list[EVAL_MAX_KARREN] = {};
  EXPECT_EQ(eval_CountKarren(a, list), 1);
  EXPECT_EQ(list[0], mine);
  // The list may be left out when only the number is wanted.
  EXPECT_EQ(eval_CountKarren(b, nullptr), 1);
}

TEST_F(Geb, OwnersOperatorsAndTheBoundedWalk) {
  gm_Character* owner = Mensch(1);
  gm_Character* op = Mensch(2);
  // Operator and owner are different persons, slots 2 and 1, so a mix-up of the two shows.
  gm_GebaeudeInst* g = Werkstatt(2);
  g->besitzer = 1;
  gm_ObjektInst* room = gm_FirstObjekt(g);
  gm_ObjektInst* deep = Obj(Lager(g)->id, kTuch, 1);
  EXPECT_EQ(eval_GetObjektGebaeude(deep), g);
  EXPECT_EQ(eval_GetObjektBesitzer(deep), owner);
  EXPECT_EQ(eval_GetObjektBetreiberSlot(deep), 2);
  EXPECT_EQ(eval_GetObjektBetreiber(room), 2);
  gm_ObjektInst* carried = Obj(op->id, kApfel, 1);
  // For something carried, the walk upwards ends at a person: he is the owner, and there is no
  // building.
  EXPECT_EQ(eval_GetObjektBesitzer(carried), op);
  EXPECT_EQ(eval_GetObjektGebaeude(carried), nullptr);
  // A chain of parents that loops (as a damaged file may hold) ends with none.
  gm_ObjektInst* x = Obj(g->id, kTuch, 1);
  gm_ObjektInst* y = Obj(x->id, kTuch, 1);
  // x now hangs below y and y below x, so an unbounded walk would never end.
  x->parent_id = y->id;
  EXPECT_EQ(eval_GetObjektGebaeude(y), nullptr);
  g->betreiber = GM_SLOT_NONE;
  EXPECT_EQ(eval_GetObjektBetreiberSlot(deep), GM_SLOT_NONE);
}

TEST_F(Geb, MasterAndSpecialBuildings) {
  gm_GebaeudeInst* g = Werkstatt();
  gm_Character* geselle = Mensch(3, 1);
  // The journeyman is placed first, so simply taking the first worker would give the wrong answer.
  gm_SetArbeitsplatz(geselle, g); // no profession: not a master
  gm_Character* meister = Mensch(4, 2);
  meister->beruf = 5;
  gm_SetArbeitsplatz(meister, g);
  EXPECT_EQ(eval_GetGebMeister(g), meister);

  EXPECT_EQ(eval_FindSonderGeb(1), nullptr);
  gm_GebaeudeInst* rat = gm_CreateGebaeude(kRathaus, GM_SLOT_NONE);
  gm_GebaeudeInst* zunft = gm_CreateGebaeude(kZunft, GM_SLOT_NONE);
  EXPECT_EQ(eval_FindSonderGeb(1), rat);
  EXPECT_EQ(eval_FindSonderGeb(3), zunft);
  EXPECT_EQ(eval_FindSonderGeb(2), nullptr);
  EXPECT_EQ(eval_FindSonderGeb(6), nullptr);
  struct Case {
    int prototype, result;
    int32_t index;
  };
  // The result tells whether the prototype is a special building, but the index is written in
  // every case: the bank gives 0 with index 6, an ordinary prototype 0 with index 0. Starting from
  // -5 proves the write.
  const Case cases[] = {{kRathaus, 1, 1}, {kZunft, 1, 3}, {kBank, 0, 6}, {kKerker, 0, 7}, {12, 0, 0}};
  for (const Case& c : cases) {
    int32_t index = -5;
    EXPECT_EQ(eval_GetSonderGebIndex(c.prototype, &index), c.result) << c.prototype;
    EXPECT_EQ(index, c.index) << c.prototype;
  }

  gm_Character* gefangen = Mensch(5);
  EXPECT_EQ(eval_HasKerkerGebaeude(gefangen), 0);
  gefangen->handlung_byte = 3;
  EXPECT_EQ(eval_HasKerkerGebaeude(gefangen), 1);
  gm_GebaeudeInst* kerker = gm_CreateGebaeude(kKerker, GM_SLOT_NONE);
  // The prison names its inmate by id at the start of its class data. The answer is 1 only while
  // handlung_byte is 3 and no prison names him, so it turns back to 0 here.
  gm_SetInt32(kerker->klassen_daten, 0, gefangen->id);
  EXPECT_EQ(eval_HasKerkerGebaeude(gefangen), 0);
}

TEST_F(Geb, LevelsAndCapacities) {
  gm_GebaeudeInst* g = Werkstatt();
  // The levels are written into the opened prototype table, so they count for every building of
  // these types at once.
  lpGebaeudePROT[41].level = 1;
  lpGebaeudePROT[42].level = 2;
  lpGebaeudePROT[43].level = 3;
  gm_GebaeudeInst* b2 = gm_CreateGebaeude(42, GM_SLOT_NONE);
  gm_GebaeudeInst* b3 = gm_CreateGebaeude(43, GM_SLOT_NONE);
  EXPECT_EQ(eval_CheckGebLevel(g, g), 1);
  EXPECT_EQ(eval_CheckGebLevel(g, b2), 0);
  EXPECT_EQ(eval_CheckGebLevel(b2, b2), 1);
  EXPECT_EQ(eval_CheckGebLevel(b3, b3), 1);
  EXPECT_EQ(eval_GetGebLevel(b3), 3);
  EXPECT_EQ(eval_CalcProtKapazitaet(41, 1), 20);
  EXPECT_EQ(eval_CalcKapazitaet(g, 1, 0), 20);
  g->zustand = 50;
  // The last argument scales by condition: 20 at 50 percent gives 10.
  EXPECT_EQ(eval_CalcKapazitaet(g, 1, 1), 10);
  gm_RemoveObjekt(gm_FirstObjekt(g)); // the room is gone: its slot gives nothing
  EXPECT_EQ(eval_CalcKapazitaet(g, 1, 0), 0);
  EXPECT_EQ(eval_GetGebZustand(g), 50);
}

TEST_F(Geb, SlotsFollowingAnObject) {
  gm_GebaeudeInst* g = Werkstatt();
  // This has to happen before h is created, since its objects are made from the prototype's slots.
  lpGebaeudePROT[43].slots[3] = 2; // a room ends the run of 84
  gm_GebaeudeInst* h = gm_CreateGebaeude(43, GM_SLOT_NONE);
  gm_ObjektInst* room = gm_FirstObjekt(g);
  int16_t out[GM_PROT_SLOTS] = {};
  EXPECT_EQ(gm_FindProtSlot(g, room, out), 2); // 42 and 341
  EXPECT_EQ(out[0], EVAL_LAGER_WAREN);
  EXPECT_EQ(out[1], 341);
  // The output list is optional here too; the count stays 2 because the room in slot 3 ends the
  // run.
  EXPECT_EQ(gm_FindProtSlot(h, gm_FirstObjekt(h), nullptr), 2);
  gm_ObjektInst* fremd = Obj(g->id, kTuch, 1);
  // An object that no prototype slot describes has nothing following it.
  EXPECT_EQ(gm_FindProtSlot(g, fremd, out), 0);
}

TEST_F(Geb, AccountOnlyForTheOperator) {
  Mensch(1);
  gm_GebaeudeInst* g = Werkstatt(1);
  gm_Character* w = Mensch(2, 1);
  w->beruf = 5;
  w->job = 9;
  gm_SetArbeitsplatz(w, g);
  gm_SetInt32(g->konten, 0, 123);
  eval_GebBilanz b;
  // Slot 2 is not the operator. The record starts uninitialized, so the comparison below holds
  // only if the refusal clears it fully.
  EXPECT_EQ(eval_CalcGebBilanz(g, 2, &b), 0);
  eval_GebBilanz zero{};
  EXPECT_EQ(std::memcmp(&b, &zero, sizeof b), 0);
  ASSERT_EQ(eval_CalcGebBilanz(g, 1, &b), 1);
  EXPECT_EQ(b.wort[6], 8960);
  EXPECT_EQ(b.wort[3], 8960);
  EXPECT_EQ(b.wort[16], 8960);
  EXPECT_EQ(b.wort[4], 0); // the profession matched: no grade-0 fallback
  EXPECT_EQ(b.wort[18], 123);
  // The balance is the wage as a loss; the 123 from the account is reported apart and not added
  // in.
  EXPECT_EQ(b.wort[20], -8960);
  g->wert13 = 50; // the wage percentage
  eval_CalcGebBilanz(g, 1, &b);
  // Half of 8960.
  EXPECT_EQ(b.wort[6], 4480);
}

TEST_F(Geb, Productivity) {
  gm_Character* op = Mensch(1);
  gm_GebaeudeInst* g = Werkstatt(1);
  EXPECT_FLOAT_EQ(eval_CalcLeistung(g, 0, nullptr), 0.0f);
  gm_Character* a = Mensch(2, 1);
  a->vitalitaet[3] = 500.0f;
  a->job = 7; // the first grade byte: +0.3
  gm_Character* b = Mensch(3, 1);
  // The ids -1 and 99999 belong to nobody and must be skipped: the averages divide by 2 workers,
  // not by 4 entries.
  const int32_t ids[] = {a->id, -1, 99999, b->id};
  float gunst = eval_CalcGunstMittel(op, 4, ids);
  float f = 1.0f + 0.01f * 20 + (gunst - 0.5f) * 0.25f;
  // The mean vitality is (0.5 + 1.0) / 2 = 0.75 and the grade bonus 0.3 / 2 = 0.15, together 0.9.
  // The room's 20 adds 0.2 to the factor, so a favour of 0.5 would give 0.9 * 1.2 = 1.08.
  EXPECT_FLOAT_EQ(eval_CalcLeistung(g, 4, ids), ((0.5f + 1.0f) / 2 + 0.3f / 2) * f);
  g->zustand14 = 4;
  // A zustand14 of 4 adds 0.2 to the factor and not to the workers' sum.
  EXPECT_FLOAT_EQ(eval_CalcLeistung(g, 4, ids), ((0.5f + 1.0f) / 2 + 0.3f / 2) * (f + 0.2f));
}

} // namespace
