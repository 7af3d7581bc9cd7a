// The room scripts of the persons at work: the activity word by the building's class, the
// room shown and the action, one index per producer (the index-0 file when the other is
// missing), and the work script's stop when the work ends.
#include <gtest/gtest.h>

#include <string>

#include "actions/he.h"
#include "engine3d/d3.h"
#include "engine3d/d3_figure.h"
#include "engine3d/d3_hooks.h"
#include "engine3d/d3_universe.h"
#include "gamestate/gm.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_date.h"
#include "gamestate/gm_gebaeude.h"
#include "gamestate/gm_objekt.h"
#include "host/system.h"
#include "locations/lc_location.h"
#include "platform/err.h"
#include "platform/mem.h"
#include "platform/tb.h"
#include "platform/vfs.h"
#include "scripts/evt.h"
#include "scripts/evt_cmd.h"
#include "scripts/evt_room.h"
#include "shell/ingame/sv_roomscripts.h"
#include "shell/ingame/sv_view.h"
#include "tests/fixtures/file_tree.h"
#include "tests/fixtures/proto_writer.h"

namespace {

// Runs the choice, start and stop of room scripts against a small world built on disk. SetUp
// writes two building prototypes and one room object to a temporary folder, opens them as the
// game's data and makes the joinery the current place. Files adds the script files and Producer
// puts a working person with a figure into the room. The tests then collect the characters, run
// the update and read back through ScriptOf which script each figure holds. Two further tests ask
// for the activity word and the script path directly.
constexpr int kWerk = 41, kMine = 70, kTischlerei = 133;
// Loops without end, so when the script count falls in a test, the update stopped the script; it
// did not run out by itself.
const char* kScript = "void main(string person) { while (1) { Sleep(1000); } }\n";
const char* kFolder = "/scripts/locations/ob_TISCHLEREI/";

class RoomScripts : public ::testing::Test {
 protected:
  void SetUp() override {
    host_SetHeadless(true);
    err_Start([] {}, nullptr, nullptr, ERR_FLAG_MSGBOX);
    d3_ResetHooks();
    d3_StartCore();
    m_init(65536);
    tb_Reset();
    dir = ftree_MakeTemp("sv_roomscripts");
    ftree_MakeDirs(dir + kFolder);
    fx_ClearProtos(&set);
    fx_SetObjekt(&set, kTischlerei, 2, "ob_TISCHLEREI");
    // The slot ties the room to the building prototype; the search below finds the room in the
    // tree of the building created from it.
    fx_AddSlot(fx_SetGebaeude(&set, kWerk, 21, "Schreinerei"), kTischlerei, true);
    fx_SetGebaeude(&set, kMine, 13, "Mine");
    // A fatal failure in SetUp skips the test body, but TearDown still runs.
    ASSERT_TRUE(fx_WriteProtos(&set, (dir + "/").c_str()));
    ASSERT_EQ(gm_Open((dir + "/").c_str()), 0);
    werk = gm_CreateGebaeude(kWerk, GM_SLOT_NONE);
    ASSERT_NE(werk, nullptr);
    raum = gm_FindInTree(gm_FirstObjekt(werk), kTischlerei);
    ASSERT_NE(raum, nullptr);
    evt_CurrentRoom = -1;
    evt_Init();
    ecmd_RegisterAll();
    gm_ClearCharacters();
    for (HE& a : he_Table) a = HE{};
    gm_CurrentDate = {};
    gm_CurrentDate.hour = 10;
    lc_CurGebaeude = werk;
    lc_CurRaum = raum;
    sv_ResetRoomScripts();
  }
  void TearDown() override {
    // The figures are members of the fixture, while gm_Characters outlives it, so the pointers
    // must go before the fixture does.
    for (gm_Character& c : gm_Characters) gm_SetCharFigur(&c, nullptr);
    gm_ClearCharacters();
    for (HE& a : he_Table) a = HE{};
    lc_ResetLocation();
    evt_Close();
    vfs_exit(0);
    gm_Reset();
    d3_ResetHooks();
    d3_StartCore();
    m_shutdown();
    err_Stop();
    tb_Reset();
    ftree_Remove(dir);
  }
  // The file system is opened here, after the scripts are on disk, so a test calls this before
  // anything looks for a script. A failed ASSERT leaves this helper only, not the calling test.
  void Files(bool second) {
    ASSERT_TRUE(ftree_WriteFile(dir + kFolder + "Produktion0_ob_TISCHLEREI.esc", kScript));
    if (second) ASSERT_TRUE(ftree_WriteFile(dir + kFolder + "Produktion1_ob_TISCHLEREI.esc", kScript));
    vfs_init(dir.c_str(), VFS_MODE_UPPER);
  }
  // A worker of the joinery in its work room, producing (his action slot n + 1).
  gm_Character* Producer(uint16_t slot, int n) {
    gm_Character& p = gm_Characters[slot];
    p.slot = slot;
    p.id = 2000 + slot;
    p.kind = 1;
    p.active = 1;
    gm_SetArbeitsplatz(&p, werk);
    he_Table[n].type = 4;
    // handlung counts from one because 0 means no action: he_Table[0] is reached as 1, he_Table[1]
    // as 2.
    p.handlung = uint32_t(n + 1);
    ch_Character& f = figures[slot];
    f = ch_Character{};
    f.slot = slot;
    // No script yet; an id that finds no script makes ScriptOf return an empty string.
    f.script_id = -1;
    f.location_id = werk->id;
    f.room_id = raum->id;
    f.universe = d3_CurrentUniversePtr;
    gm_SetCharFigur(&p, &f);
    return &p;
  }
  const char* ScriptOf(uint16_t slot) {
    const evt_Script* sc = evt_GetScriptById(figures[slot].script_id);
    return sc ? sc->name : "";
  }
  fx_ProtoSet set;
  std::string dir;
  gm_GebaeudeInst* werk = nullptr;
  gm_ObjektInst* raum = nullptr;
  ch_Character figures[GM_MAX_CHARACTERS];
};

TEST_F(RoomScripts, TwoProducersRunTheirOwnIndexAndTheWorkScriptStopsWithTheWork) {
  Files(true);
  Producer(20, 0);
  Producer(21, 1);
  // Collected once, after both figures stand in the room; the four updates below work without
  // collecting again.
  sv_CollectRoomCharacters(werk);
  sv_UpdateRoomScripts(werk);
  EXPECT_STREQ(ScriptOf(20), "locations\\ob_TISCHLEREI\\Produktion0_ob_TISCHLEREI.esc");
  EXPECT_STREQ(ScriptOf(21), "locations\\ob_TISCHLEREI\\Produktion1_ob_TISCHLEREI.esc");
  EXPECT_EQ(evt_CountScripts(), 2);
  sv_UpdateRoomScripts(werk); // running: nothing new
  EXPECT_EQ(evt_CountScripts(), 2);
  // Only the link to the action is cut: he_Table[0] keeps its type 4, and the script must stop all
  // the same.
  gm_Characters[20].handlung = 0; // his work ended
  sv_UpdateRoomScripts(werk);
  EXPECT_STREQ(ScriptOf(20), "");
  EXPECT_EQ(evt_CountScripts(), 1);
  // After the working day's end the other's stops too.
  gm_CurrentDate.hour = 21;
  sv_UpdateRoomScripts(werk);
  EXPECT_EQ(evt_CountScripts(), 0);
}

// The second producer would take index 1; without that file he falls back to Produktion0 and
// shares it with the first.
TEST_F(RoomScripts, WithOnlyTheFirstFileBothRunIt) {
  Files(false);
  Producer(20, 0);
  Producer(21, 1);
  sv_CollectRoomCharacters(werk);
  sv_UpdateRoomScripts(werk);
  EXPECT_STREQ(ScriptOf(20), "locations\\ob_TISCHLEREI\\Produktion0_ob_TISCHLEREI.esc");
  EXPECT_STREQ(ScriptOf(21), "locations\\ob_TISCHLEREI\\Produktion0_ob_TISCHLEREI.esc");
}

TEST_F(RoomScripts, TheActivityWordByClassRoomActionAndHour) {
  gm_GebaeudeInst* mine = gm_CreateGebaeude(kMine, GM_SLOT_NONE);
  ASSERT_NE(mine, nullptr);
  gm_Character* p = Producer(20, 0);
  ch_Character* f = &figures[20];
  // One call each: own decides whether geb is also his workplace, and a null word means that no
  // activity is expected. Type 4 at hour 10 gives "Produktion" in his own workshop but nothing at
  // hour 21 or in another's, while type 22 gives "Trainieren" even at hour 22 without a workplace.
  struct Case {
    const char* what;
    gm_GebaeudeInst* geb;
    gm_ObjektInst* room;
    uint8_t type;
    int32_t hour;
    bool own;
    const char* word;
  } const cases[] = {
      {"producing in his workshop", werk, raum, 4, 10, true, "Produktion"},
      {"after the working day", werk, raum, 4, 21, true, nullptr},
      {"in another's workshop", werk, raum, 4, 10, false, nullptr},
      {"training anywhere at any hour", werk, raum, 22, 22, false, "Trainieren"},
      {"healing", werk, nullptr, 108, 3, false, "Heilen"},
      {"searching", werk, raum, 9, 12, true, "Suchen"},
      {"idle, a master", werk, raum, 0, 12, true, "meister"},
      {"producing in a mine with no room shown", mine, nullptr, 4, 10, true, "Produktion"},
      {"mining in a mine's other room", mine, raum, 3, 10, true, nullptr},
  };
  for (const Case& c : cases) {
    he_Table[0].type = c.type;
    // Type 0 stands for idleness, so the person then has no action at all, rather than an action
    // of type 0.
    p->handlung = c.type ? 1 : 0;
    p->beruf = 3;
    gm_SetArbeitsplatz(p, c.own ? c.geb : nullptr);
    // The figure moves to the building of the case, so a mine case does not leave it standing in
    // the joinery.
    f->location_id = c.geb->id;
    const char* word = sv_RoomActivity(p, f, c.geb, c.room, c.hour);
    // EXPECT_STREQ takes a null pointer, but the placeholder makes a mismatch readable.
    EXPECT_STREQ(word ? word : "(none)", c.word ? c.word : "(none)") << c.what;
  }
}

// A place name from the tables that is no plain name finds no file.
TEST_F(RoomScripts, APlaceThatIsNoPlainNameFindsNothing) {
  Files(false);
  char path[256];
  // Index 3 has no file of its own, so the index-0 path comes back, with the scripts folder in
  // front that the running scripts' names lack.
  EXPECT_TRUE(sv_FindRoomScript("ob_TISCHLEREI", "Produktion", 3, path, sizeof path));
  EXPECT_STREQ(path, "scripts\\locations\\ob_TISCHLEREI\\Produktion0_ob_TISCHLEREI.esc");
  for (const char* bad : {"..", "ob_TISCHLEREI\\..\\..", "a/b", ""})
    EXPECT_FALSE(sv_FindRoomScript(bad, "Produktion", 0, path, sizeof path)) << bad;
  // The whole path needs 61 characters and a terminator, far more than the 20 bytes offered here,
  // so the call must report failure although the file exists.
  EXPECT_FALSE(sv_FindRoomScript("ob_TISCHLEREI", "Produktion", 0, path, 20)); // cut: no such file
}

} // namespace
