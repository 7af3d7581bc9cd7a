// The save-game file: round trips, the version gates through files written at older
// versions, the model's cases, the request slots' conversions and the atomic save.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sys/resource.h>
#include <sys/wait.h>
#include <csignal>
#include <unistd.h>

#include "actions/he.h"
#include "actions/he_types.h"
#include "gamestate/commands/cm_command.h"
#include "gamestate/commands/cm_ex_system.h"
#include "gamestate/commands/cm_exec.h"
#include "gamestate/commands/cm_queue.h"
#include "gamestate/gm.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_checksum.h"
#include "gamestate/gm_gebaeude.h"
#include "gamestate/gm_markt.h"
#include "gamestate/gm_objekt.h"
#include "gamestate/gm_pflanze.h"
#include "gamestate/savegame/ls_savegame.h"
#include "gamestate/savegame/ls_sections.h"
#include "platform/bio.h"
#include "platform/vfs.h"
#include "scripts/cut.h"
#include "tests/gamestate/objekt_invariants.h"
#include "gamestate/gm_hooks.h"
#include "tests/gamestate/savegame/ls_fixture.h"
#include "town/gs.h"
#include "town/town_services.h"

namespace {

constexpr const char* kSave = "Gamedata\\Saves\\Test.SAV";
constexpr const char* kAgain = "Gamedata\\Saves\\Again.SAV";

// ---- round trips ----

struct TripCase {
  const char* what;
  uint8_t flags;
};

class RoundTrip : public SaveGame, public ::testing::WithParamInterface<TripCase> {};

TEST_P(RoundTrip, SavedLoadedAndSavedAgainIsByteEqualAndLoadsAlikeAfterAnotherGame) {
  const TripCase& c = GetParam();
  fx_SaveFill(1);
  // A loaded template has no judges (they are looked up with the running game's figures).
  bool is_template = c.flags & LS_FLAG_TEMPLATE;
  if (is_template) gm_RichterKatholisch = nullptr;
  ASSERT_EQ(fx_SaveAt(LS_VERSION, kSave, c.flags), 1);
  std::vector<uint8_t> first = Plain(kSave);
  ASSERT_EQ(first.size(), Layout(c.flags).end);

  fx_SaveClear();
  ASSERT_EQ(ls_LoadGame(kSave, 5), 1);
  EXPECT_EQ(gm_RichterKatholisch != nullptr, !is_template);
  uint32_t parts[GM_CRC_TEILE];
  gm_StateCrcParts(parts);
  ASSERT_EQ(fx_SaveAt(LS_VERSION, kAgain, c.flags), 1);
  EXPECT_EQ(ls_FirstDiff(Plain(kAgain), first), "");

  fx_SaveFill(2); // another game first
  if (is_template) { // a template carries no actions and cutscenes: a new game frees them first
    he_FreeAll();
    cut_Init();
  }
  ASSERT_EQ(ls_LoadGame(kSave, 5), 1);
  EXPECT_EQ(CrcDiff(parts), "");
}

INSTANTIATE_TEST_SUITE_P(Kinds, RoundTrip,
                         ::testing::Values(TripCase{"full", LS_FLAG_SAVE}, TripCase{"template", LS_FLAG_TEMPLATE},
                                           TripCase{"network", LS_FLAG_SAVE | LS_FLAG_NETWORK},
                                           TripCase{"server copy", LS_FLAG_TEMPLATE | LS_FLAG_NETWORK}),
                         [](const auto& info) { return std::string(info.param.flags & 2 ? "T" : "S") + std::to_string(info.param.flags); });

// ---- version gates ----

// What the fixture state held before the load, for the cases to compare with.
struct Before {
  int8_t gunst[GM_MAX_CHARACTERS][GM_MAX_CHARACTERS];
  int8_t gedaechtnis[GM_MAX_CHARACTERS][GM_MAX_CHARACTERS];
  gm_Character player;
  gm_Dynastie dynastie;
  gm_Stadt stadt;
  int32_t cut_next;
};
Before before;

gm_GebaeudeInst* werkstatt() {
  for (int i = 0; i < GM_MAX_GEBAEUDE; ++i)
    if (lpGebaeudeINST[i].prototype == 41) return &lpGebaeudeINST[i];
  return nullptr;
}

struct GateCase {
  int32_t version;
  const char* what;
  std::function<void()> check;
  std::function<void()> prepare = [] {}; // a field the reader overrules: the bytes differ
};

const GateCase kGates[] = {
    {65574, "oldest loadable: every gated field at its default",
     [] {
       EXPECT_STREQ(ls_CurrentHeader.spieler, "");
       EXPECT_EQ(ls_CurrentHeader.gebaeude_id, -1);
       EXPECT_EQ(ls_CurrentHeader.spielmodus, 2);
       EXPECT_STREQ(ls_CurrentHeader.beschreibung, "Savegame");
       EXPECT_EQ(ls_CurrentHeader.spieler_anzahl, 1);
     }},
    {65575, "no header fields 7 to 17, no thumbnail", [] { EXPECT_EQ(ls_CurrentHeader.checks[0], 0); }},
    {65576, "fields 7 to 14 and the thumbnail", [] { EXPECT_STREQ(ls_CurrentHeader.spieler, before.player.vorname); }},
    {65577, "no avatar id", [] { EXPECT_EQ(+gm_Characters[FX_SAVE_PLAYER_SLOT].avatar_id, 0); }},
    {65578, "the avatar id", [] { EXPECT_EQ(+gm_Characters[FX_SAVE_PLAYER_SLOT].avatar_id, +before.player.avatar_id); }},
    {65579, "no eleventh dynasty word", [] { EXPECT_EQ(+gm_Dynastien[0].worte[5], 0); }},
    {65580, "the eleventh dynasty word", [] { EXPECT_EQ(+gm_Dynastien[0].worte[5], +before.dynastie.worte[5]); }},
    {65583, "the cutscene counter kept", [] { EXPECT_EQ(cut_NextId, 777); }},
    {65584, "no second name", [] { EXPECT_STREQ(gm_Characters[FX_SAVE_PLAYER_SLOT].nachname, ""); }},
    {65585, "the retired building field read and dropped", [] { EXPECT_EQ(+werkstatt()->wert23, -1); }},
    {65586, "no retired field", [] {}},
    {65589, "no rival, no second matrix",
     [] {
       EXPECT_EQ(+gm_Characters[FX_SAVE_PLAYER_SLOT].rivale, -1);
       EXPECT_EQ(+gm_Characters[FX_SAVE_PLAYER_SLOT].fehde[0], 0);
       EXPECT_EQ(gm_GunstGedaechtnis[10][10], 0);
     }},
    {65590, "no last town bytes",
     [] {
       EXPECT_EQ(+gm_Characters[FX_SAVE_PLAYER_SLOT].rivale, +before.player.rivale);
       for (int i = 495; i < 503; ++i) EXPECT_EQ(+gm_Staedte[0].rest[i], 0);
     }},
    {65591, "the last town bytes", [] { EXPECT_EQ(std::memcmp(gm_Staedte[0].rest + 495, before.stadt.rest + 495, 8), 0); }},
    {65593, "a 256 corner of favour; the rest as the load found it",
     [] {
       EXPECT_EQ(std::memcmp(gm_GunstMatrix[255], before.gunst[255], 256), 0);
       EXPECT_EQ(std::memcmp(gm_GunstGedaechtnis[100], before.gedaechtnis[100], 256), 0);
       EXPECT_EQ(gm_GunstMatrix[255][256], 0);
       EXPECT_EQ(gm_GunstMatrix[256][0], 0);
     }},
    {65594, "no death round and condition word; a 512 corner",
     [] {
       EXPECT_EQ(+gm_Characters[FX_SAVE_PLAYER_SLOT].todes_runde, 0);
       EXPECT_EQ(+gm_Characters[FX_SAVE_PLAYER_SLOT].zustand, 0u);
       EXPECT_EQ(std::memcmp(gm_GunstMatrix[511], before.gunst[511], 512), 0);
       EXPECT_EQ(gm_GunstMatrix[511][512], 0);
     }},
    {65596, "the crime counter of old files", [] { EXPECT_EQ(st_id, 1000000); }},
    {65597, "no field before the rival; four action points",
     [] {
       EXPECT_EQ(+gm_Characters[FX_SAVE_PLAYER_SLOT].wert_vor_rivale, -1);
       EXPECT_EQ(+gm_Characters[FX_SAVE_PLAYER_SLOT].aktion[0], 4);
       EXPECT_EQ(+gm_Characters[FX_SAVE_PLAYER_SLOT].aktion[1], +before.player.aktion[1]);
     },
     [] { gm_Characters[FX_SAVE_PLAYER_SLOT].aktion[0] = 9; }},
    {65598, "the field before the rival",
     [] { EXPECT_EQ(+gm_Characters[FX_SAVE_PLAYER_SLOT].wert_vor_rivale, +before.player.wert_vor_rivale); }},
    {65601, "a 512 corner", [] { EXPECT_EQ(gm_GunstMatrix[600][600], 0); }},
    {65602, "flags of old files; the whole favour",
     [] {
       const gm_GebaeudeInst* w = werkstatt();
       EXPECT_EQ(+w->flags[0], 1);
       for (int i = 1; i < 12; ++i) EXPECT_EQ(+w->flags[i], 0);
       EXPECT_EQ(+w->script_id, -1);
       EXPECT_EQ(std::memcmp(gm_GunstMatrix, before.gunst, sizeof before.gunst), 0);
     }},
    {65603, "the flag bytes", [] { EXPECT_NE(+werkstatt()->script_id, -1); }},
    {65604, "offices after the scene", [] {}},
    {LS_VERSION, "this build's", [] { EXPECT_EQ(st_id, 9001); }},
};

class Gates : public SaveGame, public ::testing::WithParamInterface<GateCase> {};

TEST_P(Gates, AnOlderFileLoadsThroughItsGatesAndWritesBackTheSameBytes) {
  const GateCase& c = GetParam();
  for (uint8_t flags : {LS_FLAG_SAVE, LS_FLAG_TEMPLATE}) {
    SCOPED_TRACE(flags);
    fx_SaveFill(1);
    c.prepare();
    // A loaded template has no judges (they are looked up with the running game's figures).
    if (flags == LS_FLAG_TEMPLATE) gm_RichterKatholisch = nullptr;
    std::memcpy(before.gunst, gm_GunstMatrix, sizeof before.gunst);
    std::memcpy(before.gedaechtnis, gm_GunstGedaechtnis, sizeof before.gedaechtnis);
    before.player = gm_Characters[FX_SAVE_PLAYER_SLOT];
    before.dynastie = gm_Dynastien[0];
    before.stadt = gm_Staedte[0];
    ASSERT_EQ(fx_SaveAt(c.version, kSave, flags), 1);
    std::vector<uint8_t> first = Plain(kSave);
    ls_Header h{};
    tp_vfs_file* f = vfs_Tfopen(kSave, "rb", vfs_Root);
    ASSERT_EQ(ls_ReadHeader(f, &h), 1);
    vfs_fclose(f);
    EXPECT_EQ(+h.version, uint32_t(c.version));
    fx_SaveClear();
    cut_NextId = 777;
    ASSERT_EQ(ls_LoadGame(kSave, 5), 1);
    if (flags == LS_FLAG_SAVE) {
      c.check();
    }
    ASSERT_EQ(fx_SaveAt(c.version, kAgain, flags), 1);
    if (gm_Characters[FX_SAVE_PLAYER_SLOT].aktion[0] == before.player.aktion[0]) {
      EXPECT_EQ(ls_FirstDiff(Plain(kAgain), first), "");
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Versions, Gates, ::testing::ValuesIn(kGates),
                         [](const auto& info) { return "v" + std::to_string(info.param.version); });

TEST_F(SaveGame, HeadersOfVersionsOutsideTheLoadableRange) {
  struct Case {
    int32_t version;
    int header, load;
  } cases[] = {{65572, 0, 0}, {65573, 1, 0}, {65574, 1, 1}, {LS_VERSION + 1, 0, 0}};
  fx_SaveFill(3);
  ASSERT_EQ(fx_SaveAt(LS_VERSION, kSave, LS_FLAG_SAVE), 1);
  std::vector<uint8_t> good = Plain(kSave);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    std::vector<uint8_t> bytes = good;
    for (int i = 0; i < 4; ++i) bytes[size_t(i)] = uint8_t(uint32_t(c.version) >> (8 * i));
    ASSERT_TRUE(fx_SaveWritePlain("cut.sav", bytes));
    tp_vfs_file* f = vfs_Tfopen("cut.sav", "rb", vfs_Root);
    ls_Header h{};
    EXPECT_EQ(ls_ReadHeader(f, &h), c.header);
    vfs_fclose(f);
    if (c.version == 65573) {
      EXPECT_EQ(ls_LoadGame("cut.sav", 5), 0);
    }
  }
}

// ---- the model's cases ----

TEST_F(SaveGame, ObjectsComeBackCompactedWithTheirIdsAndTrees) {
  fx_SaveFill(4);
  int32_t ids[std::size(FX_SAVE_OBJ_SLOTS)];
  for (size_t i = 0; i < std::size(ids); ++i) ids[i] = lpObjekteINST[FX_SAVE_OBJ_SLOTS[i]].id;
  int32_t player_id = gm_Characters[FX_SAVE_PLAYER_SLOT].id;
  int32_t werk_id = lpGebaeudeINST[FX_SAVE_WERKSTATT_SLOT].id;
  ASSERT_EQ(fx_SaveAt(LS_VERSION, kSave, LS_FLAG_SAVE), 1);
  fx_SaveClear();
  ASSERT_EQ(ls_LoadGame(kSave, 5), 1);
  for (size_t i = 0; i < std::size(ids); ++i) EXPECT_EQ(+lpObjekteINST[i].id, ids[i]);
  EXPECT_EQ(gm_ObjektCount, int32_t(std::size(ids)));
  gm_GebaeudeInst* werk = gm_FindGebaeude(werk_id);
  ASSERT_NE(werk, nullptr);
  gm_ObjektInst* raum = gm_FirstObjekt(werk);
  ASSERT_NE(raum, nullptr);
  EXPECT_EQ(+raum->id, ids[0]);
  ASSERT_NE(gm_Children(raum), nullptr);
  EXPECT_EQ(+gm_Children(raum)->id, ids[1]);
  ASSERT_NE(gm_Next(raum), nullptr);
  EXPECT_EQ(+gm_Next(raum)->id, ids[4]); // the cart, after the room
  gm_ObjektInst* geld = gm_CharObjekte(gm_FindCharacter(player_id));
  ASSERT_NE(geld, nullptr);
  EXPECT_EQ(+geld->id, ids[2]);
  ASSERT_NE(gm_Next(geld), nullptr);
  EXPECT_EQ(+gm_Next(geld)->id, ids[3]);
  // The references the fix-ups set.
  gm_Character* player = gm_FindCharacter(player_id);
  EXPECT_EQ(gm_GetArbeitsplatz(player), werk);
  EXPECT_EQ(gm_CurrentPlayer, player);
  ASSERT_NE(gm_StadtCharacter, nullptr);
  EXPECT_EQ(+gm_StadtCharacter->kind, 10);
  EXPECT_EQ(gm_GebKlasse(gm_GetMarktGebaeude()), 10);
  EXPECT_GT(gm_IdCounter, ids[4]);
}

// A load over a running game (its objects in high slots, held by its buildings and persons):
// the old table's lists are gone, the count is the loaded objects', and every search by id,
// which stops after the count, finds each of them; loading a second time changes nothing.
TEST_F(SaveGame, ALoadOverARunningGameLeavesNoListOnTheClearedSlots) {
  fx_SaveFill(4);
  ASSERT_EQ(fx_SaveAt(LS_VERSION, kSave, LS_FLAG_SAVE), 1);
  const int32_t werk_id = lpGebaeudeINST[FX_SAVE_WERKSTATT_SLOT].id;
  const int32_t player_id = gm_Characters[FX_SAVE_PLAYER_SLOT].id;
  int32_t ids[std::size(FX_SAVE_OBJ_SLOTS)];
  for (size_t i = 0; i < std::size(ids); ++i) ids[i] = lpObjekteINST[FX_SAVE_OBJ_SLOTS[i]].id;
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass);
    if (pass == 0) {
      fx_SaveFill(4);
      // More objects than the save holds, above its last slot, in the running game's lists.
      for (int i = 0; i < 20; ++i) ASSERT_NE(gm_CreateObjekt(player_id, 341 + i % 3, 1), nullptr);
    }
    ASSERT_EQ(gm_ObjektInvariants(), "");
    ASSERT_EQ(ls_LoadGame(kSave, 5), 1);
    EXPECT_EQ(gm_ObjektInvariants(), "");
    EXPECT_EQ(gm_ObjektCount, int32_t(std::size(ids)));
    for (size_t i = 0; i < std::size(ids); ++i) {
      gm_ObjektInst* o = gm_FindObjekt(ids[i]);
      EXPECT_EQ(o, &lpObjekteINST[i]) << i;
    }
    gm_GebaeudeInst* werk = gm_FindGebaeude(werk_id);
    ASSERT_NE(werk, nullptr);
    ASSERT_NE(gm_FirstObjekt(werk), nullptr);
    EXPECT_EQ(+gm_FirstObjekt(werk)->id, ids[0]);
    gm_ObjektInst* geld = gm_CharObjekte(gm_FindCharacter(player_id));
    ASSERT_NE(geld, nullptr);
    EXPECT_EQ(+geld->id, ids[2]);
    ASSERT_NE(gm_Next(geld), nullptr);
    EXPECT_EQ(gm_Next(gm_Next(geld)), nullptr);
  }
}

// A transport's cart keeps its link to the action in its class data (value 3), where the
// model reads it; the load sets it to the action's new reference there.
TEST_F(SaveGame, ATransportsCartFindsItsActionAfterTheLoad) {
  fx_SaveFill(4);
  ASSERT_EQ(he_Init(), 0);
  auto keep = [](HE*) {};
  he_Register(15, keep, keep);
  const int32_t cart_id = lpObjekteINST[FX_SAVE_OBJ_SLOTS[4]].id;
  HE_request r{};
  r.type = 15;
  r.person_id = -1;
  r.owner = cart_id;
  r.flags = HE_FLAG_DECIDING;
  ASSERT_NE(he_Create(&r), nullptr);
  ASSERT_EQ(fx_SaveAt(LS_VERSION, kSave, LS_FLAG_SAVE), 1);
  fx_SaveClear();
  ASSERT_EQ(ls_LoadGame(kSave, 5), 1);
  gm_ObjektInst* cart = gm_FindObjekt(cart_id);
  ASSERT_NE(cart, nullptr);
  HE* a = he_FromRef(uint32_t(gm_GetInt32(cart->class_data, GM_CART_HANDLUNG)));
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(+a->type, 15);
  EXPECT_EQ(a->owner, cart_id);
  he_Exit();
}

TEST_F(SaveGame, AGardenComesBackWithItsPlantMapAndThePlantCounterPastItsPlants) {
  fx_SaveFill(5);
  gm_GebaeudeInst* garten = &lpGebaeudeINST[FX_SAVE_GARDEN_SLOT];
  uint8_t map[GM_PLANT_ENTRIES * GM_PLANT_ENTRY_SIZE];
  std::memcpy(map, gm_GetPlantMap(garten), sizeof map);
  int32_t id = garten->id;
  int32_t highest = -1;
  for (int e = 0; e < GM_PLANT_ENTRIES; ++e)
    if (map[e * GM_PLANT_ENTRY_SIZE + 13] != 0xff) highest = std::max(highest, gm_GetInt32(map + e * GM_PLANT_ENTRY_SIZE, 0));
  init_PflanzenId = 3; // a stale counter of the process
  ASSERT_EQ(fx_SaveAt(LS_VERSION, kSave, LS_FLAG_TEMPLATE), 1);
  fx_SaveClear();
  ASSERT_EQ(ls_LoadGame(kSave, 5), 1);
  gm_GebaeudeInst* back = gm_FindGebaeude(id);
  ASSERT_NE(back, nullptr);
  const uint8_t* loaded = gm_GetPlantMap(back);
  ASSERT_NE(loaded, nullptr);
  for (int e = 0; e < GM_PLANT_ENTRIES; ++e) {
    SCOPED_TRACE(e);
    EXPECT_EQ(std::memcmp(loaded + e * 24, map + e * 24, 20), 0);
    EXPECT_EQ(gm_GetInt32(loaded + e * 24, 20), 0); // the 3D object word
  }
  for (int i = 0; i < 48; ++i)
    if (i < 8 || i >= 12) {
      EXPECT_EQ(+back->klassen_daten[i], 0) << i;
    }
  EXPECT_EQ(init_PflanzenId, highest + 1);
}

TEST_F(SaveGame, ReaderRulesOfTheBuildingsAndTheHeaderWithoutAPlayer) {
  fx_SaveFill(6);
  gm_GebaeudeInst* w = &lpGebaeudeINST[FX_SAVE_WERKSTATT_SLOT];
  w->zustand14 = 7;
  w->figur = 12;
  w->wert23 = 99;
  int32_t id = w->id;
  gm_CurrentPlayer = nullptr;
  ASSERT_EQ(fx_SaveAt(LS_VERSION, kSave, LS_FLAG_SAVE), 1);
  fx_SaveClear();
  ASSERT_EQ(ls_LoadGame(kSave, 5), 1);
  w = gm_FindGebaeude(id);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(+w->zustand14, 2);
  EXPECT_EQ(+w->figur, 5000);
  EXPECT_EQ(+w->wert23, -1);
  EXPECT_STREQ(ls_CurrentHeader.spieler, "SCENARIO");
  EXPECT_EQ(ls_CurrentHeader.beruf, 0);
  EXPECT_EQ(ls_CurrentHeader.vermoegen, 0);
  EXPECT_EQ(ls_CurrentHeader.geschlecht, 0);
  EXPECT_EQ(gm_CurrentPlayer, nullptr);
  // The display name without the town choice's texts is the name.
  EXPECT_STREQ(gm_Staedte[0].anzeige_name, gm_Staedte[0].name);
}

TEST_F(SaveGame, TheStadtLabelIsUpperCasedInAsciiOnly) {
  char out[80];
  ASSERT_GT(ls_StadtLabel("K\xf6ln-am-rhein", out, sizeof out), 0);
  EXPECT_STREQ(out, "_STADTAUSWAHL_K\xf6LN-AM-RHEIN_INFO+0");
  EXPECT_EQ(ls_StadtLabel("Augsburg", out, 10), -1);
}

// The census's growth and date come back; the census record and the inhabitants it holds
// stay as saved, and the clock's next update adds the growth since the census.
TEST_F(SaveGame, TheCensusGrowthAndDateComeBackWithTheCensus) {
  fx_SaveFill(3);
  float census[TOWN_ZENSUS] = {0.5f, 0.1f, 0.2f, 0.3f, 0.0f, 400.0f, 300.0f, 0.0f, 0.0f, 0.4f};
  std::memcpy(StadtZensus, census, sizeof census);
  stadt_EinwohnerZuwachs = 0.0734f;
  stadt_ZensusDatum = {5, 0, 0, 0};
  stadt_EinwohnerDatum = {5, 9, 0, 0}; // updates since the census moved it on
  stadt_Einwohner = 300.0f + 0.0734f * 540.0f;
  ASSERT_EQ(fx_SaveAt(LS_VERSION, "Gamedata\\Saves\\Census.SAV", LS_FLAG_SAVE), 1);
  const std::vector<uint8_t> bytes = Plain("Gamedata\\Saves\\Census.SAV");
  fx_SaveClear();
  ASSERT_EQ(fx_SaveLoadBytes(bytes), 1);
  EXPECT_EQ(std::memcmp(StadtZensus, census, sizeof census), 0);
  EXPECT_EQ(stadt_EinwohnerZuwachs, 0.0734f);
  EXPECT_EQ(stadt_Einwohner, 300.0f);
  EXPECT_EQ(stadt_MoeglicheEinwohner, 400.0f);
  const gm_Date census_date{5, 0, 0, 0};
  EXPECT_EQ(gm_CompareDate(&stadt_EinwohnerDatum, &census_date), 0);
  EXPECT_EQ(gm_CompareDate(&stadt_ZensusDatum, &census_date), 0);
}

TEST_F(SaveGame, MarketGoodsAndTownsStartFromTheirDefaultsBeforeTheFileIsRead) {
  fx_SaveFill(7);
  ASSERT_EQ(fx_SaveAt(LS_VERSION, kSave, LS_FLAG_TEMPLATE), 1);
  fx_SaveClear();
  ASSERT_EQ(ls_LoadGame(kSave, 5), 1);
  uint32_t parts[GM_CRC_TEILE];
  gm_StateCrcParts(parts);
  // A machine whose markets and towns hold what another game left.
  for (gm_Markt& m : gm_Maerkte)
    for (gm_MarktWare& ware : m.waren) ware.produziert = ware.bedarf[1].klasse = ware.phase = 77;
  std::memset(gm_Staedte[2].rest + 430, 0x5a, 20);
  ASSERT_EQ(ls_LoadGame(kSave, 5), 1);
  EXPECT_EQ(CrcDiff(parts), "");
}

// What the hour's supply and demand count (produced, consumed, bought, sold) and the other
// towns' supply phase come back with the save: the markets' checksum part is the one saved.
// A file of the layout before them reads them as 0.
TEST_F(SaveGame, TheMarketsHourlyCountersAndSupplyPhaseComeBackWithTheSave) {
  fx_SaveFill(4);
  gm_MarktWare& ware = gm_Maerkte[0].waren[3];
  ware.verbraucht = 5;
  ware.phase = 200;
  uint32_t before[GM_CRC_TEILE];
  gm_StateCrcParts(before);
  const gm_MarktWare want = ware;
  ASSERT_EQ(fx_SaveAt(LS_VERSION, kSave, LS_FLAG_SAVE), 1);
  fx_SaveClear();
  ASSERT_EQ(ls_LoadGame(kSave, 5), 1);
  uint32_t after[GM_CRC_TEILE];
  gm_StateCrcParts(after);
  EXPECT_EQ(after[GM_CRC_MAERKTE], before[GM_CRC_MAERKTE]);
  const gm_MarktWare& back = gm_Maerkte[0].waren[3];
  EXPECT_EQ(back.produziert, want.produziert);
  EXPECT_EQ(back.verbraucht, 5);
  EXPECT_EQ(back.gekauft, want.gekauft);
  EXPECT_EQ(back.verkauft, want.verkauft);
  EXPECT_EQ(+back.phase, 200);

  fx_SaveFill(4);
  ASSERT_EQ(fx_SaveAt(LS_VERSION_OWN_MARKET - 1, kSave, LS_FLAG_SAVE), 1);
  fx_SaveClear();
  ASSERT_EQ(ls_LoadGame(kSave, 5), 1);
  for (const gm_Markt& m : gm_Maerkte)
    for (const gm_MarktWare& w : m.waren) {
      EXPECT_EQ(w.produziert | w.verbraucht | w.gekauft | w.verkauft, 0);
      EXPECT_EQ(+w.phase, 0);
    }
}

// ---- request slots ----

struct SlotCase {
  const char* what;
  uint8_t kind;
  std::function<uint32_t()> result; // the reference before the save
  bool to_id;                       // the save writes the record's id
  bool after_none;                  // after the save: none
};

const SlotCase kSlots[] = {
    {"person", CM_RESULT_CHARACTER, [] { return uint32_t(FX_SAVE_PLAYER_SLOT + 1); }, true, false},
    {"building", CM_RESULT_GEBAEUDE, [] { return gm_GebaeudeHandle(&lpGebaeudeINST[FX_SAVE_MARKT_SLOT]); }, true, false},
    {"object", CM_RESULT_OBJEKT, [] { return gm_ObjektHandle(&lpObjekteINST[FX_SAVE_OBJ_SLOTS[2]]); }, true, false},
    {"deleted object", CM_RESULT_OBJEKT, [] { return uint32_t(6000); }, false, true},
    {"plant", CM_RESULT_PFLANZE, [] { return uint32_t(FX_SAVE_GARDEN_SLOT * GM_PLANT_ENTRIES + 9 + 1); }, true, false},
    {"no plant", CM_RESULT_PFLANZE, [] { return uint32_t(FX_SAVE_GARDEN_SLOT * GM_PLANT_ENTRIES + 1 + 1); }, false, true},
    {"action (none exists)", CM_RESULT_HE, [] { return uint32_t(12); }, false, true},
    {"reason code", CM_RESULT_STRAFTAT, [] { return uint32_t(0); }, false, false},
    {"figure slot", CM_RESULT_FIGUR, [] { return uint32_t(33); }, false, false},
    {"player block", CM_RESULT_CUTINFO, [] { return uint32_t(2); }, false, false},
};

TEST_F(SaveGame, RequestSlotResultsBecomeIdsForTheSaveAndReferencesAfterIt) {
  fx_SaveFill(8);
  for (size_t i = 0; i < std::size(kSlots); ++i) {
    cm_RequestSlots[i].kind = kSlots[i].kind;
    cm_RequestSlots[i].result = kSlots[i].result();
  }
  uint32_t refs[std::size(kSlots)];
  for (size_t i = 0; i < std::size(kSlots); ++i) refs[i] = cm_RequestSlots[i].result;
  ls_PrepareSave();
  for (size_t i = 0; i < std::size(kSlots); ++i) {
    SCOPED_TRACE(kSlots[i].what);
    uint32_t r = cm_RequestSlots[i].result;
    if (kSlots[i].to_id) {
      EXPECT_NE(r, refs[i]);
    }
    if (kSlots[i].after_none) {
      EXPECT_EQ(int32_t(r), -1);
    }
  }
  EXPECT_EQ(int32_t(cm_RequestSlots[0].result), +gm_Characters[FX_SAVE_PLAYER_SLOT].id);
  EXPECT_EQ(int32_t(cm_RequestSlots[1].result), +lpGebaeudeINST[FX_SAVE_MARKT_SLOT].id);
  uint32_t ids[std::size(kSlots)];
  for (size_t i = 0; i < std::size(kSlots); ++i) ids[i] = cm_RequestSlots[i].result;
  ls_RestoreAfterSave();
  for (size_t i = 0; i < std::size(kSlots); ++i) {
    SCOPED_TRACE(kSlots[i].what);
    EXPECT_EQ(+cm_RequestSlots[i].result, kSlots[i].after_none ? 0u : refs[i]);
  }

  // After a load the slots hold ids until the fix-ups look them up: the records moved.
  ASSERT_EQ(fx_SaveAt(LS_VERSION, kSave, LS_FLAG_TEMPLATE), 1);
  fx_SaveClear();
  ASSERT_EQ(ls_LoadGame(kSave, 5), 1);
  for (size_t i = 0; i < std::size(kSlots); ++i) {
    cm_RequestSlots[i].kind = kSlots[i].kind;
    cm_RequestSlots[i].result = ids[i];
  }
  ASSERT_EQ(ls_FixPointers(), 1);
  EXPECT_EQ(+gm_CharacterAt(uint16_t(cm_RequestSlots[0].result - 1))->id, int32_t(ids[0]));
  EXPECT_EQ(+gm_GebaeudeFromHandle(cm_RequestSlots[1].result)->id, int32_t(ids[1]));
  ASSERT_NE(gm_ObjektFromHandle(cm_RequestSlots[2].result), nullptr);
  EXPECT_EQ(+gm_ObjektFromHandle(cm_RequestSlots[2].result)->id, int32_t(ids[2]));
  EXPECT_EQ(+gm_PlantIdFromRef(cm_RequestSlots[4].result), int32_t(ids[4]));
  EXPECT_EQ(+cm_RequestSlots[8].result, 33u);
}

TEST_F(SaveGame, TheHeaderChecksumCoversFieldsOneToSixteenAsSerialised) {
  fx_SaveFill(9);
  ASSERT_EQ(fx_SaveAt(LS_VERSION, kSave, LS_FLAG_SAVE | LS_FLAG_NETWORK), 1);
  std::vector<uint8_t> bytes = Plain(kSave);
  tp_vfs_file* f = vfs_Tfopen(kSave, "rb", vfs_Root);
  ls_Header h{};
  ASSERT_EQ(ls_ReadHeader(f, &h), 1);
  vfs_fclose(f);
  EXPECT_EQ(ls_HeaderCrc(&h), crc32(bytes.data(), LS_HEADER_CHECKED));
  h.checks[0] ^= 1; // the player checks are not covered
  EXPECT_EQ(ls_HeaderCrc(&h), crc32(bytes.data(), LS_HEADER_CHECKED));
  h.vermoegen ^= 1;
  EXPECT_NE(ls_HeaderCrc(&h), crc32(bytes.data(), LS_HEADER_CHECKED));
}

// ---- the atomic save ----

// The disk takes the new file only up to a point: halfway, inside the last block, or inside
// or just before the trailer, which the save checks at the file's end without unpacking it.
TEST_F(SaveGame, AWriteThatFailsHalfwayLeavesTheOldFileWholeAndNoTemporaryFile) {
  fx_SaveFill(11);
  ASSERT_EQ(fx_SaveAt(LS_VERSION, kAgain, LS_FLAG_SAVE), 1);
  const std::string again = dir + "/Gamedata/Saves/Again.SAV";
  ASSERT_TRUE(std::filesystem::exists(again));
  const auto size = rlim_t(std::filesystem::file_size(again)); // the new state's file, byte for byte
  ASSERT_GT(size, rlim_t(100 * 1024));
  ASSERT_EQ(vfs_Remove(kAgain, vfs_Root), 1);
  const rlim_t limits[] = {100 * 1024, size - 12, size - 8, size - 4, size - 1};
  for (rlim_t limit : limits) {
    SCOPED_TRACE(testing::Message() << "the disk takes " << limit << " of " << size << " bytes");
    fx_SaveFill(10);
    ASSERT_EQ(fx_SaveAt(LS_VERSION, kSave, LS_FLAG_SAVE), 1);
    std::vector<uint8_t> old = Plain(kSave);
    ASSERT_FALSE(old.empty());
    fx_SaveFill(11);
    struct rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    auto handler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    small.rlim_cur = limit;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    int result = fx_SaveAt(LS_VERSION, kSave, LS_FLAG_SAVE);
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, handler);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(Plain(kSave), old);
    const std::string temp = "Gamedata/Saves/Test.SAV." + std::to_string(getpid()) + ".tmp";
    EXPECT_FALSE(std::filesystem::exists(dir + "/" + temp));
    EXPECT_EQ(+vfs_FindPath(temp.c_str(), vfs_Root, nullptr), nullptr);
    for (const auto& e : std::filesystem::directory_iterator(dir + "/Gamedata/Saves"))
      EXPECT_EQ(e.path().filename(), "Test.SAV");
    // And a save that works replaces it.
    ASSERT_EQ(fx_SaveAt(LS_VERSION, kSave, LS_FLAG_SAVE), 1);
    EXPECT_NE(Plain(kSave), old);
    EXPECT_EQ(rlim_t(std::filesystem::file_size(dir + "/Gamedata/Saves/Test.SAV")), size);
  }
}

// A crash leaves the temporary of its save beside the file; the next save of that name
// removes what an ended process left, and leaves another name's and a running game's alone.
TEST_F(SaveGame, TheNextSaveRemovesTheTemporariesOfEndedProcesses) {
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) _exit(0);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child); // its id now names no process
  const std::string saves = dir + "/Gamedata/Saves/";
  std::filesystem::create_directories(saves);
  struct Case {
    std::string file;
    bool stays;
  } cases[] = {
      {"Test.SAV." + std::to_string(child) + ".tmp", false},
      {"Test.SAV." + std::to_string(getppid()) + ".tmp", true}, // a process that runs
      {"Other.SAV." + std::to_string(child) + ".tmp", true},
      {"Test.SAV.12x4.tmp", true},
      {"Test.SAV." + std::to_string(child) + ".tmp.bak", true},
      {"Test.SAV..tmp", true},
  };
  for (const Case& c : cases) std::ofstream(saves + c.file) << "half a save";
  ASSERT_EQ(vfs_init(dir.c_str(), VFS_MODE_UPPER), 1);
  fx_SaveFill(14);
  ASSERT_EQ(fx_SaveAt(LS_VERSION, kSave, LS_FLAG_SAVE), 1);
  for (const Case& c : cases) EXPECT_EQ(std::filesystem::exists(saves + c.file), c.stays) << c.file;
  EXPECT_TRUE(std::filesystem::exists(saves + "Test.SAV"));
}

TEST_F(SaveGame, ASaveThatCannotOpenItsFileChangesNothing) {
  fx_SaveFill(12);
  EXPECT_EQ(+fx_SaveAt(LS_VERSION, "..\\outside.SAV", LS_FLAG_SAVE), 0);
  EXPECT_EQ(ls_LoadGame("Gamedata\\Saves\\Missing.SAV", 5), 0);
}

} // namespace

namespace {

TEST_F(SaveGame, TheNetworkSavesHeaderCheckReachesTheNetworkSaveTable) {
  fx_SaveFill(13);
  cm_Start();
  cm_ResetSys();
  ASSERT_EQ(ls_ReportHeaderCheck("Gamedata\\network\\Check.SAV"), 1);
  for (int i = 0; i < 8; ++i) {
    cm_SendQueue();
    cm_ReceiveCommands();
    cm_ExecCommand();
  }
  tp_vfs_file* f = vfs_Tfopen("Gamedata\\network\\Check.SAV", "rb", vfs_Root);
  ls_Header h{};
  ASSERT_EQ(ls_ReadHeader(f, &h), 1);
  vfs_fclose(f);
  EXPECT_EQ(h.flags, LS_FLAG_SAVE | LS_FLAG_NETWORK);
  EXPECT_EQ(cm_NetSaveChecks[0][0], +gm_Characters[FX_SAVE_PLAYER_SLOT].id);
  EXPECT_EQ(uint32_t(cm_NetSaveChecks[0][1]), ls_HeaderCrc(&h));
  EXPECT_EQ(cm_NetSaveChecks[1][0], -1);
  cm_Close();
}

} // namespace
