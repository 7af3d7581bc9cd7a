// The demo data set built from data/proto opens and fits the model's fixed prototypes.
#include "gamestate/gm.h"
#include "gamestate/gm_gebaeude.h"
#include "gamestate/gm_objekt.h"
#include "tests/gamestate/gm_fixture.h"

#ifdef VOBRA_GAMEDATA_DIR
namespace {

using DemoData = GmModel;

TEST_F(DemoData, OpensAndBuildsItsBuildings) {
  ASSERT_EQ(gm_Open(VOBRA_GAMEDATA_DIR), 0);
  EXPECT_EQ(gm_ObjKlasse(1), GM_OBJ_MONEY_KLASSE);
  for (int cart = 308; cart <= 310; ++cart) EXPECT_EQ(gm_ObjKlasse(cart), GM_OBJ_CART_KLASSE);
  EXPECT_EQ(gm_FindGebaeudeProt("marktplatz"), 70);

  gm_GebaeudeInst* markt = gm_CreateGebaeude(70, GM_SLOT_NONE);
  ASSERT_NE(markt, nullptr);
  int stalls = 0;
  for (gm_ObjektInst* o = gm_FirstObjekt(markt); o; o = gm_Next(o), ++stalls) {
    EXPECT_EQ(+o->prototype, 146 + stalls);
    EXPECT_NE(gm_FindInListe(gm_Children(o), GM_GENERAL_STORE), nullptr);
  }
  EXPECT_EQ(stalls, 6);
  EXPECT_EQ(gm_GetGebaeudeArt(40), 2); // the town hall's public hall
  gm_GebaeudeInst* rathaus = gm_CreateGebaeude(40, GM_SLOT_NONE);
  EXPECT_TRUE(gm_IsOeffentlich(rathaus));
  EXPECT_EQ(gm_GetDefaultRaum(rathaus), gm_FirstObjekt(rathaus));
  EXPECT_EQ(gm_GebKlasse(gm_CreateGebaeude(38, GM_SLOT_NONE)), 15); // the town hall with the strongbox
  EXPECT_EQ(gm_GebProt(3)->raeume, 3);

  gm_GebaeudeInst* werk = gm_CreateGebaeude(43, GM_SLOT_NONE);
  ASSERT_NE(gm_GetWerkstatt(werk), nullptr);
  EXPECT_NE(gm_FindInTree(gm_FirstObjekt(werk), GM_PRODUCTION_STORE), nullptr);
  EXPECT_EQ(gm_ObjektLevel[345], 43);
  EXPECT_EQ(gm_ObjektLevel[341], 41);
  gm_GebaeudeInst* garten = gm_CreateGebaeude(GM_GARDEN, GM_SLOT_NONE);
  EXPECT_NE(gm_GetPlantMap(garten), nullptr);
  EXPECT_EQ(+gm_GetWerkstatt(garten)->prototype, GM_ENTRANCE_HALL); // a public building of the gardens' class
}

} // namespace
#endif
