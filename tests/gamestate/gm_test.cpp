/*
 * Opens the game's building and object tables from the fixture's data files and checks what is
 * derived from them and how instances made from them behave. Every test calls the fixture's Open
 * before it reads a table, because prototypes, levels and instance tables depend on it. In these
 * tests gm_CreateGebaeude also gives the new building its first objects, which are then found by
 * id, removed or cleared. Later checks in a test build on the state its earlier calls left.
 */
#include "gamestate/gm.h"
#include "gamestate/gm_gebaeude.h"
#include "gamestate/gm_objekt.h"

#include "host/system.h"
#include "tests/gamestate/gm_fixture.h"

#include <cstring>
#include <filesystem>

namespace {

TEST_F(GmModel, OpenRefusesMissingOrShortFiles) {
  struct Case {
    long geb, obj;
    int want;
    const char* file;
  };
  // The result tells which file stopped the opening: -3 for the buildings, -6 for the objects once
  // the buildings were read.
  const Case cases[] = {
      {FX_NONE, FX_FULL, -3, "A_Geb.dat"},
      {GM_GEB_FILE_SIZE - 1, FX_FULL, -3, "A_Geb.dat"},
      {FX_FULL, FX_NONE, -6, "A_Obj.dat"},
      {FX_FULL, 100, -6, "A_Obj.dat"},
  };
  for (const Case& c : cases) {
    gm_Reset();
    // Both files go before each row, otherwise the full object file of the first two rows would
    // still be there for the third, which wants it missing.
    std::filesystem::remove(dir + "A_Geb.dat");
    std::filesystem::remove(dir + "A_Obj.dat");
    host_ClearMessageBoxes();
    EXPECT_EQ(Open(c.geb, c.obj), c.want);
    ASSERT_EQ(host_MessageBoxCount(), 1);
    EXPECT_NE(std::strstr(host_MessageBoxText(0), c.file), nullptr);
  }
  gm_Reset();
  EXPECT_EQ(Open(), 0);
  // The one box is still that of the last refused row; a good opening adds none.
  EXPECT_EQ(host_MessageBoxCount(), 1);
}

TEST_F(GmModel, LoadsPrototypesWithRoomsAndNames) {
  ASSERT_EQ(Open(), 0);
  EXPECT_EQ(gm_GebProt(1)->raeume, 2); // two rooms with the building; the entrance hall does not count
  EXPECT_EQ(gm_GebProt(41)->raeume, 1);
  EXPECT_EQ(gm_FindGebaeudeProt("Haus"), 1);
  EXPECT_EQ(gm_FindObjektProt("gulden"), 1);
  EXPECT_EQ(gm_FindObjektProt("nothing"), 0);
  EXPECT_EQ(gm_FindObjektProt(""), 0); // the name of prototype 0
  EXPECT_EQ(gm_CheckObjektKlasse(341), 1);
  EXPECT_EQ(gm_CheckObjektKlasse(1), 0);
}

TEST_F(GmModel, ProducerAndObjectLevels) {
  ASSERT_EQ(Open(), 0);
  struct Case {
    int prototype;
    int level;
  };
  const Case cases[] = {{341, 41}, {343, 43}, {500, 20}, {501, 0}, {468, 41}};
  for (const Case& c : cases) EXPECT_EQ(gm_ObjektLevel[c.prototype], c.level) << c.prototype;
  EXPECT_EQ(gm_ProducerTable[6], 41);
  EXPECT_EQ(gm_ProducerTable[16], 32);
  EXPECT_EQ(gm_ProducerTable[13], 0);
}

TEST_F(GmModel, FindByIdOrderAndFreedSlots) {
  ASSERT_EQ(Open(), 0);
  gm_GebaeudeInst* geb = gm_CreateGebaeude(12, GM_SLOT_NONE);
  ASSERT_NE(geb, nullptr);
  int32_t id = geb->id;
  Person(5, id); // a person with the same id wins when persons are searched
  gm_GebaeudeInst* g;
  gm_ObjektInst* o;
  gm_Character* c;
  EXPECT_EQ(gm_FindById(&g, &o, &c, id), 3);
  EXPECT_EQ(c, &gm_Characters[5]);
  // A null out-pointer leaves that table out of the search, so the same id now gives the building.
  EXPECT_EQ(gm_FindById(&g, nullptr, nullptr, id), 1);
  EXPECT_EQ(g, geb);
  gm_ObjektInst* hall = gm_FirstObjekt(geb);
  ASSERT_NE(hall, nullptr);
  // Copied first, since the removal below frees the slot that holds it.
  int32_t hall_id = hall->id;
  EXPECT_EQ(gm_FindById(&g, nullptr, nullptr, hall_id), 0); // only buildings searched
  EXPECT_EQ(gm_FindById(nullptr, &o, nullptr, hall_id), 2);
  EXPECT_EQ(gm_RemoveObjekt(hall), 0);
  EXPECT_EQ(gm_FindById(&g, &o, &c, hall_id), 0);
  EXPECT_EQ(o, nullptr);
}

TEST_F(GmModel, ClearingEmptiesTablesAndListHeads) {
  ASSERT_EQ(Open(), 0);
  gm_GebaeudeInst* geb = gm_CreateGebaeude(41, GM_SLOT_NONE);
  ASSERT_NE(geb, nullptr);
  EXPECT_GT(gm_ObjektCount, 0);
  // The objects go while the building still stands, so that its list head can be seen to become
  // empty.
  gm_ClearObjekte();
  EXPECT_EQ(gm_ObjektCount, 0);
  EXPECT_EQ(gm_FirstObjekt(geb), nullptr);
  gm_ClearGebaeude();
  EXPECT_EQ(gm_FindGebaeude(geb->id), nullptr);
  EXPECT_EQ(gm_Close(), 0);
  EXPECT_EQ(lpObjekteINST, nullptr);
}

} // namespace
