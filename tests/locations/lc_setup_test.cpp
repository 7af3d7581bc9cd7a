// The template set-up on the small town: buildings from the scene, sites, the town person
// and its money, the trading post's town, class-28 buildings, the supermap, a missing scene;
// the building names; the market's first stock.
#include <cstring>
#include <set>
#include <utility>
#include <vector>
#include <string>

#include "engine3d/d3.h"
#include "gamestate/commands/cm_command.h"
#include "platform/rnd.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/gm.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_gebaeude.h"
#include "gamestate/gm_markt.h"
#include "gamestate/gm_objekt.h"
#include "locations/lc.h"
#include "locations/lc_init.h"
#include "platform/txt.h"
#include "tests/locations/lc_fixture.h"
#include "town/town_services.h"

namespace {

using namespace lct;

int count_prot(int prototype) {
  int n = 0;
  for (int g = 0; g < GM_MAX_GEBAEUDE; ++g) n += lpGebaeudeINST[g].prototype == prototype;
  return n;
}

gm_GebaeudeInst* first_prot(int prototype) {
  for (int g = 0; g < GM_MAX_GEBAEUDE; ++g)
    if (lpGebaeudeINST[g].prototype == prototype) return &lpGebaeudeINST[g];
  return nullptr;
}

const char kAugsburg[] =
    "[A - ALLGEMEIN]\nStadtname=Augsburg\nWaehrung=ob_GOLDGULDEN\nNachbarStadt=Bremen\nMaxPlayer=2\n"
    "[KONTOR]\nImport=ob_ROH440,ob_HOLZ\n";

TEST_F(Town, SetupStadtBuildsTheTemplateFromTheScene) {
  Open();
  WriteIni("Augsburg", kAugsburg);
  WriteIni("Bremen", "[A - ALLGEMEIN]\nStadtname=Bremen\nWaehrung=ob_TALER\n");
  ASSERT_EQ(init_SetupStadt("Augsburg"), 0);

  // Public buildings from "gb_" objects, variant letters dropped; none from sites or the floor.
  EXPECT_EQ(count_prot(kMarkt), 1);
  EXPECT_EQ(count_prot(kWohnKl), 2);
  EXPECT_EQ(count_prot(kWohnGr), 2);
  EXPECT_EQ(count_prot(kSchmiede), 1);
  gm_GebaeudeInst* markt = first_prot(kMarkt);
  ASSERT_NE(markt, nullptr);
  ASSERT_NE(gm_GetGeb3DObjekt(markt), nullptr);
  EXPECT_STREQ(gm_GetGeb3DObjekt(markt)->name, "gb_MARKT");
  EXPECT_EQ(gm_GetGeb3DObjekt(markt)->user, gm_GebaeudeHandle(markt));

  // The trading post takes town 1's number and name.
  gm_GebaeudeInst* kontor = first_prot(kKontor);
  ASSERT_NE(kontor, nullptr);
  EXPECT_EQ(gm_GetInt32(kontor->klassen_daten, 0), 1);
  EXPECT_STREQ(kontor->name, "Bremen");

  // Site objects became empty dummies; one list entry per site name.
  EXPECT_EQ(stadt_BauplatzCount, 2);
  EXPECT_NE(rd_FindBauplatz("bk_HANDWERK"), nullptr);
  EXPECT_NE(rd_FindBauplatz("BK_wohnsitz_kl"), nullptr);
  d3_Object* site = d3_FindObject(nullptr, D3_WALK_ALL, "bk_HANDWERK_02", nullptr);
  ASSERT_NE(site, nullptr);
  EXPECT_EQ(site->type, D3_TYPE_DUMMY);
  EXPECT_FLOAT_EQ(site->pos.z, 20.0f);
  ASSERT_NE(site->child, nullptr);
  EXPECT_STREQ(site->child->name, "vg_BAUM");

  // The town person: kind 10, female, 18, "STADT", the money of both towns.
  ASSERT_NE(gm_StadtCharacter, nullptr);
  EXPECT_EQ(gm_StadtCharacter->kind, 10);
  EXPECT_EQ(gm_StadtCharacter->sex, 1);
  EXPECT_EQ(+gm_StadtCharacter->age, 18);
  EXPECT_STREQ(gm_StadtCharacter->vorname, "STADT");
  EXPECT_EQ(gm_GetGeld(gm_CharListe(gm_StadtCharacter), 0), 200000000);
  EXPECT_EQ(gm_GetGeld(gm_CharListe(gm_StadtCharacter), 1), 200000000);

  // The buildings nobody owns, the fountain of class 28 the town's.
  EXPECT_EQ(count_prot(68), 1);
  EXPECT_EQ(count_prot(69), 1);
  EXPECT_EQ(+first_prot(kBrunnen)->besitzer, gm_StadtCharacter->slot);
  EXPECT_EQ(+first_prot(kBrunnen)->betreiber, gm_StadtCharacter->slot);
  EXPECT_EQ(+first_prot(kMarkt)->besitzer, GM_SLOT_NONE);

  // The trading post's sales storage counts the import goods set.
  gm_ObjektInst* lager = gm_FindInTree(gm_FirstObjekt(kontor), GM_FREMD_LAGER_A);
  ASSERT_NE(lager, nullptr);
  EXPECT_EQ(lager->class_data[0], 0); // town 1 has no import list
  EXPECT_EQ(init_GetSuperMapSide(), 256); // no floor of size 64
}

TEST_F(Town, KontorOfAnUnknownTownKeepsNumberZero) {
  Open();
  WriteIni("Augsburg", "[A - ALLGEMEIN]\nStadtname=Augsburg\n[KONTOR]\nImport=ob_ROH440,ob_x,ob_HOLZ\n");
  ASSERT_EQ(init_SetupStadt("Augsburg"), 0);
  gm_GebaeudeInst* kontor = first_prot(kKontor);
  ASSERT_NE(kontor, nullptr);
  EXPECT_EQ(gm_GetInt32(kontor->klassen_daten, 0), 0);
  EXPECT_STRNE(kontor->name, "Bremen");
  // Town 0's import list: two goods set, the unknown one (index 0) not counted.
  gm_ObjektInst* lager = gm_FindInTree(gm_FirstObjekt(kontor), GM_FREMD_LAGER_A);
  ASSERT_NE(lager, nullptr);
  EXPECT_EQ(lager->class_data[0], 2);
  EXPECT_EQ(+lager->amount, 4);
}

TEST_F(Town, MissingSceneGivesOne) {
  Open();
  init_SetStadtSceneLoader(NoScene);
  EXPECT_EQ(init_SetupStadt("Augsburg"), 1);
  EXPECT_EQ(gm_StadtCharacter, nullptr);
  // The default loader finds no scene file either.
  init_SetStadtSceneLoader(nullptr);
  EXPECT_EQ(init_SetupStadt("Augsburg"), 1);
}

TEST_F(Town, RawMaterialSiteGetsItsStoragesAndGoods) {
  Open();
  ASSERT_EQ(init_SetupStadt("Augsburg"), 0);
  gm_GebaeudeInst* mine = first_prot(kMine);
  ASSERT_NE(mine, nullptr);
  gm_ObjektInst* a = gm_FindInTree(gm_FirstObjekt(mine), INIT_LAGER_ROH);
  gm_ObjektInst* b = gm_FindInTree(gm_FirstObjekt(mine), INIT_LAGER_ROH_B);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  auto amount = [](gm_ObjektInst* lager, int prot) {
    gm_ObjektInst* o = gm_FindInListe(gm_Children(lager), prot);
    return o ? o->amount : 0;
  };
  EXPECT_EQ(amount(a, 442), 2);
  EXPECT_EQ(amount(a, 443), 1);
  EXPECT_EQ(amount(a, 444), 1);
  int32_t b442 = amount(b, 442);
  EXPECT_GE(b442, 20);
  EXPECT_LT(b442, 40);
  // No companion for 442: a fresh building of the prototype holds as much of 461.
  gm_GebaeudeInst* bare = gm_CreateGebaeude(kMine, GM_SLOT_NONE);
  gm_ObjektInst* bare_a = bare ? gm_CreateObjekt(bare->id, INIT_LAGER_ROH, 1) : nullptr;
  ASSERT_NE(bare_a, nullptr);
  EXPECT_EQ(amount(a, 442 + 19), amount(gm_FindInTree(gm_FirstObjekt(bare), INIT_LAGER_ROH), 442 + 19));
  EXPECT_EQ(amount(a, 443 + 19), 1);
  EXPECT_EQ(amount(a, 444 + 19), 1);
}

// Texts of the name candidates of prototype 41 (ids 1078 + 14 x 41 + 2 + i, after the kind name and
// its description) set in the table by hand.
struct Names {
  const char* names[LC_NAME_CANDIDATES];
};

TEST_F(Town, NameGebaeudeNeverTwiceNeverLong) {
  Open();
  ASSERT_EQ(init_SetupStadt("Augsburg"), 0);
  for (int i = 0; i < 3; ++i) gm_CreateGebaeude(kSchmiede, GM_SLOT_NONE); // four workshops in all
  std::string too_long(40, 'L');
  const char* names[LC_NAME_CANDIDATES] = {"Zum Amboss", "", too_long.c_str(), "Zum Amboss", "Hammerwerk"};
  int base = 1078 + 14 * kSchmiede + 2;
  const char* saved[LC_NAME_CANDIDATES];
  for (int i = 0; i < LC_NAME_CANDIDATES; ++i) {
    saved[i] = txt_Texts[base + i];
    txt_Texts[base + i] = names[i];
  }
  init_NameGebaeude();
  std::set<std::string> seen;
  int named = 0, empty = 0;
  for (int g = 0; g < GM_MAX_GEBAEUDE; ++g) {
    const gm_GebaeudeInst& geb = lpGebaeudeINST[g];
    if (geb.prototype != kSchmiede) continue;
    std::string n(geb.name, strnlen(geb.name, GM_NAME_LEN));
    EXPECT_LT(n.size(), size_t(GM_NAME_LEN));
    if (n.empty()) {
      ++empty;
      continue;
    }
    ++named;
    EXPECT_TRUE(seen.insert(n).second) << n;
  }
  EXPECT_EQ(named, 2);
  EXPECT_EQ(empty, 2);
  // Buildings of a prototype without names lose theirs.
  EXPECT_EQ(first_prot(kMarkt)->name[0], 0);
  for (int i = 0; i < LC_NAME_CANDIDATES; ++i) txt_Texts[base + i] = saved[i];
}

std::vector<std::pair<int, int32_t>> g_sales; // prototype and amount of each sale seen

int32_t record_sale(cm_Command* cmd, cm_RequestSlot* slot) {
  g_sales.emplace_back(int16_t(cm_Get16(cmd, 24)), cm_Get32(cmd, 31));
  cm_SlotDone(slot, CM_RESULT_NONE, 0);
  return 0;
}

TEST_F(Town, SetupMarktStocksTheStallsUnderTheSeed) {
  Open();
  ASSERT_EQ(init_SetupStadt("Augsburg"), 0);
  gm_GebaeudeInst* markt = first_prot(kMarkt);
  gm_ObjektInst* store = gm_FindInTree(gm_FirstObjekt(markt), GM_GENERAL_STORE);
  ASSERT_NE(store, nullptr);
  if (!gm_FindInListe(gm_Children(store), 468)) gm_CreateObjekt(store->id, 468, 1);
  gm_MarktWare* w = gm_GetMarktWare(0, 468);
  ASSERT_NE(w, nullptr);
  w->bestand = 100;
  gm_SetMarktGebaeude(markt);
  cm_RegisterValidator(17, nullptr);
  cm_RegisterExecutor(17, record_sale);
  auto run = [&](uint32_t seed) {
    g_sales.clear();
    rnd_Seed(seed);
    init_SetupMarkt(0);
    init_AwaitAll();
    return g_sales;
  };
  auto first = run(5);
  ASSERT_EQ(first.size(), 1u); // only the good a stall trades
  EXPECT_EQ(first[0].first, 468);
  EXPECT_GE(first[0].second, 20); // 100 x (0.2 + a fraction below 1)
  EXPECT_LT(first[0].second, 120);
  EXPECT_EQ(run(5), first);
  // A good the stall's goods list names goes into the stall's empty store as well; one no
  // stall lists stays out.
  gm_ObjektInst* stall = gm_FindObjekt(store->parent_id);
  ASSERT_NE(stall, nullptr);
  gm_ObjektInst* liste = gm_FindInListe(gm_Children(stall), GM_PRODUCTION_STORE);
  if (!liste) liste = gm_CreateObjekt(stall->id, GM_PRODUCTION_STORE, 1);
  ASSERT_NE(liste, nullptr);
  gm_CreateObjekt(liste->id, 341, 1);
  for (int good : {341, 342}) {
    gm_MarktWare* other = gm_GetMarktWare(0, good);
    ASSERT_NE(other, nullptr);
    other->bestand = 50;
  }
  auto second = run(5);
  ASSERT_EQ(second.size(), 2u);
  EXPECT_EQ(second[0].first, 468);
  EXPECT_EQ(second[1].first, 341);
  EXPECT_GE(second[1].second, 10); // 50 x (0.2 + a fraction below 1)
  cm_RegisterCommands();
}

} // namespace

namespace {

using namespace lct;

// Two players requested before one pass runs them both (as a joined machine's and the
// master's arrive together): each request awaits its own person, not the last one made.
TEST_F(Town, EachPlayerRequestAwaitsItsOwnPerson) {
  Open();
  ASSERT_EQ(init_SetupStadt("Augsburg"), 0);
  char a[16] = "Anna", b[16] = "Berta", family[16] = "Fugger";
  const int32_t first = cm_RequestCreatePlayer(-1, -1, 20, 1, 0, 1, 0, a, family);
  const int32_t second = cm_RequestCreatePlayer(-1, -1, 20, 1, 1, 1, 0, b, family);
  ASSERT_GE(first, 0);
  ASSERT_GE(second, 0);
  const gm_Character* one = init_AwaitPerson(first);
  const int32_t last = cm_LastCharacterId;
  const gm_Character* two = init_AwaitPerson(second);
  ASSERT_NE(one, nullptr);
  ASSERT_NE(two, nullptr);
  EXPECT_STREQ(one->vorname, "Anna");
  EXPECT_STREQ(two->vorname, "Berta");
  const int32_t second_id = two->id; // a packed field, copied
  EXPECT_EQ(last, second_id);        // the pass that made the first made the second too
  EXPECT_EQ(init_AwaitPerson(-1), nullptr);
}

} // namespace
