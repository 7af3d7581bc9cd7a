// The save game on a game the headless driver played on the demo data: the demo town's city
// template starts it, and a state built by commands saves, loads after a reset and after
// another game alike, and saves again to the same bytes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "actions/he.h"
#include "gamestate/commands/cm_command.h"
#include "gamestate/commands/cm_ex_persons.h"
#include "gamestate/commands/cm_exec.h"
#include "gamestate/commands/cm_queue.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/gm.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_checksum.h"
#include "gamestate/gm_date.h"
#include "gamestate/gm_gebaeude.h"
#include "gamestate/gm_objekt.h"
#include "gamestate/gm_pflanze.h"
#include "gamestate/savegame/ls_savegame.h"
#include "platform/rnd.h"
#include "platform/vfs.h"
#include "tests/fixtures/savegame/save_state.h"
#include "tests/gamestate/savegame/ls_fixture.h"
#include "tools/driver/drv.h"

#ifdef VOBRA_GAMEDATA_DIR

namespace {

void pump() {
  for (int i = 0; i < 64; ++i) {
    cm_SendQueue();
    cm_ReceiveCommands();
    cm_ExecCommand();
    if (cm_SendListCount() == 0 && cm_ReceivedCount() == 0) break;
  }
}

int32_t done(int32_t request) {
  pump();
  EXPECT_EQ(cm_GetRequestState(request), CM_STATE_DONE);
  return request;
}

class DriverSave : public ::testing::Test {
protected:
  void SetUp() override {
    char tmpl[] = "/tmp/ls_drvXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    // The driver's games give their workers figures: a load finds their models and animations
    // below the test's folder as the game finds them in its own.
    const std::string game = std::string(VOBRA_GAMEDATA_DIR) + "../";
    for (const char* sub : {"objects/character", "animations/character"}) {
      std::filesystem::create_directories(dir + "/" + sub);
      std::filesystem::copy(game + sub, dir + "/" + sub, std::filesystem::copy_options::recursive);
    }
    drv_StartServices();
    // Each game's start seeds this machine's own stream from the clock, from which the
    // computer persons choose: a fixed clock makes every run of these games the same.
    cm_SetSeedClock([] { return 5u; });
  }
  void TearDown() override {
    cm_SetSeedClock(nullptr);
    drv_StopServices();
    std::filesystem::remove_all(dir);
  }
  // A game of the driver; the file system then on the test's folder.
  void Play(int32_t rounds, uint32_t seed) {
    drv_Options o;
    o.data_dir = VOBRA_GAMEDATA_DIR;
    o.rounds = rounds;
    o.seed = seed;
    drv_Result r;
    ASSERT_EQ(drv_Run(&o, &r), DRV_OK);
    ASSERT_EQ(vfs_init(dir.c_str(), VFS_MODE_UPPER), 1);
  }
  std::vector<uint8_t> Plain(const char* name) {
    std::vector<uint8_t> out;
    fx_SaveReadPlain(name, &out);
    return out;
  }
  std::string dir;
};

TEST_F(DriverSave, TheDemoTemplateStartsTheDriversGame) {
  std::string root = std::string(VOBRA_GAMEDATA_DIR) + "..";
  ASSERT_EQ(vfs_init(root.c_str(), VFS_MODE_UPPER), 1);
  for (const char* name : {"cities/Vobra.CTY", "network/Vobra.NET"}) {
    SCOPED_TRACE(name);
    tp_vfs_file* f = vfs_Tfopen(name, "rb", vfs_Root);
    ASSERT_NE(f, nullptr);
    ls_Header h{};
    ASSERT_EQ(ls_ReadHeader(f, &h), 1);
    vfs_fclose(f);
    EXPECT_EQ(h.version, uint32_t(LS_VERSION));
    EXPECT_EQ(h.flags, LS_FLAG_TEMPLATE);
    EXPECT_STREQ(h.stadt, "Vobra");
    EXPECT_STREQ(h.beschreibung, "city");
    EXPECT_EQ(+h.datum.round, 0);
    EXPECT_EQ(+h.datum.hour, 6);
  }
  Play(1, 3);
  ASSERT_NE(gm_StadtCharacter, nullptr);
  EXPECT_STREQ(gm_StadtCharacter->vorname, "STADT");
  EXPECT_EQ(+gm_StadtCharacter->kind, 10);
  EXPECT_EQ(gm_Staedte[0].name, std::string("Vobra"));
  EXPECT_EQ(+gm_CurrentDate.round, 1); // one round played from round 0
}

TEST_F(DriverSave, AGameBuiltByCommandsLoadsAlikeAfterAResetAndAfterAnotherGame) {
  Play(2, 5);
  // Relatives, a garden with plants, a cart and favour, by commands.
  int32_t traders[3];
  int n = 0;
  for (const gm_Character& c : gm_Characters)
    if (c.slot != GM_SLOT_NONE && c.kind == 3 && n < 3) traders[n++] = c.id;
  ASSERT_EQ(n, 3);
  done(cm_RequestCreateChr(3, traders[0], traders[1], 6, -1, 0, 0, GM_SEX_RANDOM));
  int32_t child = cm_LastCharacterId;
  EXPECT_EQ(+gm_FindCharacter(child)->verwandte[1], traders[0]);
  done(cm_RequestAllocGeb(30, traders[2], 0, nullptr));
  gm_GebaeudeInst* garten = gm_FindGebaeude(cm_LastGebaeudeId);
  ASSERT_NE(garten, nullptr);
  uint8_t* map = gm_GetPlantMap(garten);
  ASSERT_NE(map, nullptr);
  int32_t first_plant = init_PflanzenId;
  for (int e = 0; e < 3; ++e) { // the plant command comes with the plant maps
    uint8_t* p = map + e * GM_PLANT_ENTRY_SIZE;
    gm_SetInt32(p, 0, init_PflanzenId++);
    p[8] = uint8_t(4 + 5 * e), p[9] = 7, p[10] = uint8_t(439 & 0xff), p[11] = uint8_t(439 >> 8), p[12] = 3, p[13] = 1;
  }
  gm_GebaeudeInst* werk = nullptr;
  for (int i = 0; i < GM_MAX_GEBAEUDE; ++i)
    if (lpGebaeudeINST[i].prototype == 41) werk = &lpGebaeudeINST[i];
  ASSERT_NE(werk, nullptr);
  done(cm_RequestSellObjekt(werk->id, -1, 308, 1, 0, 0));
  done(cm_RequestChangeGunst(traders[0], traders[2], 20, 0));
  done(cm_RequestChangeGunst(child, traders[1], -9, 1));
  gm_Maerkte[0].waren[5].preis = 77.5f; // a market good changed
  gm_Date next = gm_CurrentDate;
  gm_AddTime(&next, 5, 0, 0);
  done(cm_RequestClockTick(&next));

  int32_t live = he_LiveCount;
  EXPECT_GT(live, 0); // the workshops' production runs
  ASSERT_EQ(ls_SaveGame("a.SAV", "test", LS_FLAG_SAVE), 1);
  std::vector<uint8_t> first = Plain("a.SAV");
  ASSERT_FALSE(first.empty());
  ASSERT_EQ(ls_LoadGame("a.SAV", 5), 1);
  uint32_t same_process[GM_CRC_TEILE];
  gm_StateCrcParts(same_process);
  EXPECT_EQ(he_LiveCount, live);

  Play(0, 1); // a reset: the model opened again
  ASSERT_TRUE(std::filesystem::exists(dir + "/a.SAV"));
  ASSERT_EQ(ls_LoadGame("a.SAV", 5), 1);
  uint32_t after_reset[GM_CRC_TEILE];
  gm_StateCrcParts(after_reset);
  for (int i = 0; i < GM_CRC_TEILE; ++i) EXPECT_EQ(after_reset[i], same_process[i]) << "part " << i;
  ASSERT_EQ(ls_SaveGame("b.SAV", "test", LS_FLAG_SAVE), 1);
  EXPECT_EQ(ls_FirstDiff(Plain("b.SAV"), first), "");

  Play(3, 9); // another game first
  ASSERT_EQ(ls_LoadGame("a.SAV", 5), 1);
  uint32_t after_other[GM_CRC_TEILE];
  gm_StateCrcParts(after_other);
  for (int i = 0; i < GM_CRC_TEILE; ++i) EXPECT_EQ(after_other[i], same_process[i]) << "part " << i;
  const gm_Character* c = gm_FindCharacter(child);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(+c->verwandte[2], traders[1]);
  EXPECT_EQ(init_PflanzenId, first_plant + 3); // past the plants, whatever the last game left
}

// The checksum parts a game reaches after some hours more, from where it stands.
std::vector<uint32_t> PlayOn(int hours) {
  for (int h = 0; h < hours; ++h) {
    gm_Date next = gm_CurrentDate;
    gm_AddTime(&next, 1, 0, 0);
    done(cm_RequestClockTick(&next));
  }
  std::vector<uint32_t> parts(GM_CRC_TEILE);
  gm_StateCrcParts(parts.data());
  // The load puts objects and buildings into the first slots, which their parts count.
  parts[GM_CRC_OBJEKTE] = parts[GM_CRC_GEBAEUDE] = 0;
  return parts;
}

// A game saved and loaded plays on as the one that was not: the persons' main desires, which
// each tick starts from, and the computer persons' goal and step methods with their plans,
// which their next turns start from, come back with it. A file of the layout before the
// desires loses them.
TEST_F(DriverSave, ASavedAndLoadedGamePlaysOnToTheChecksumOfTheUnsavedOne) {
  Play(3, 5);
  ASSERT_EQ(ls_SaveGame("now.SAV", "test", LS_FLAG_SAVE), 1);
  ASSERT_EQ(ls_SaveGameAt(LS_VERSION_OWN_DESIRE - 1, "old.SAV", "test", LS_FLAG_SAVE), 1);
  int desires = 0;
  for (const gm_Character& c : gm_Characters) desires += c.slot != GM_SLOT_NONE && c.ki_wunsch != 0;
  ASSERT_GT(desires, 0);
  int plans = 0;
  for (const gm_Character& c : gm_Characters) plans += c.slot != GM_SLOT_NONE && c.ki_schritt != 0;
  ASSERT_GT(plans, 0);
  // The computer persons' choices draw from this machine's own stream, which no save holds:
  // each play on starts it where it stood at the save.
  const uint32_t local = rnd_LocalState();
  const std::vector<uint32_t> unsaved = PlayOn(12);
  ASSERT_EQ(ls_LoadGame("now.SAV", 5), 1);
  rnd_LocalSeed(local);
  EXPECT_EQ(PlayOn(12), unsaved);
  ASSERT_EQ(ls_LoadGame("old.SAV", 5), 1);
  rnd_LocalSeed(local);
  EXPECT_NE(PlayOn(12)[GM_CRC_PERSONEN], unsaved[GM_CRC_PERSONEN]);
}

} // namespace

#endif
