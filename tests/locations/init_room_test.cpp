/*
 * Tests what a room or building scene starts on a visit: sound emitters, ambient voices, level
 * textures, seasonal floor pictures and the purchase script. The sound tests replace engine hooks
 * with small recorders, so a scene walk or an init call ends in entries of plays and releases,
 * which the expectations then read. The hooks and the current date are globals, so each test sets
 * what it reads before the call. The last test stands apart from the fixture and compares the
 * table of room animations row by row.
 */
#include <cstring>
#include <string>
#include <vector>

#include "engine3d/d3.h"
#include "gamestate/gm.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_date.h"
#include "gamestate/gm_gebaeude.h"
#include "gamestate/gm_hooks.h"
#include "gamestate/gm_objekt.h"
#include "locations/init_bind.h"
#include "locations/init_scene.h"
#include "locations/lc.h"
#include "tests/fixtures/scene3d/scene_fixture.h"
#include "tests/locations/init_fixture.h"

using namespace ift;

namespace {

// One attached emitter. The attach hook appends it with loops and fade at -1, and the play hook
// fills both in, so a -1 left over means attached but not played.
struct Play {
  std::string name;
  int32_t loops, fade;
};
// The hooks are lambdas without captures and cannot reach the fixture, so their records live at
// namespace scope and are cleared in SetUp.
std::vector<Play> plays;
int32_t releases = 0;
// Only the address is used, as a non-null emitter handle that the fake hooks never read through.
char emitter_bytes[16];

class RoomScene : public Scenes {
 protected:
  void SetUp() override {
    Scenes::SetUp();
    plays.clear();
    releases = 0;
    gm_Hook.snd_SoundOn = [] { return 1; };
    // The range has to follow the object's own radius: one of radius 10 must ask for 60.
    d3_Hook.d3snd_Attach = [](void*, d3_Object* obj, int32_t volume, float range) {
      EXPECT_EQ(volume, 127);
      EXPECT_FLOAT_EQ(range, obj->radius + 50.0f);
      plays.push_back({obj->name, -1, -1});
      return reinterpret_cast<d3snd_Emitter*>(emitter_bytes);
    };
    // Writes to the newest entry, so it relies on each play following its own attach. A play
    // without any attach would access an empty vector.
    d3_Hook.d3snd_Play = [](d3snd_Emitter*, int32_t, int32_t loops, int32_t fade) {
      plays.back().loops = loops;
      plays.back().fade = fade;
    };
    d3_Hook.d3snd_Release = [](d3snd_Emitter*) { ++releases; };
  }
};

// Three of the five objects may sound: raum is a mesh and knoten lacks the sfx_ prefix. The ending
// picks the mode: none plays with loops 1, _l gives loops 0, and _r gives loops 0 with a fade of
// 2000.
TEST_F(RoomScene, SoundEmittersPlayOnceLoopedOrFadedIn) {
  const scf_Object scene[] = {{"raum", D3_TYPE_MESH, nullptr, {}, 0},
                              {"sfx_Feuer", D3_TYPE_NODE, "raum", {}, 10},
                              {"sfx_Saegen_l", D3_TYPE_NODE, "raum", {}, 20},
                              {"sfx_Wind_r", D3_TYPE_NODE, "raum", {}, 30},
                              {"knoten", D3_TYPE_NODE, "raum", {}, 5}};
  scf_Build(scene, 5);
  d3_WalkObjects(d3_CurrentUniversePtr, nullptr, INIT_MASK_NODE, init_StartSfxObject, nullptr);
  ASSERT_EQ(plays.size(), 3u);
  EXPECT_EQ(plays[0].name, "sfx_Feuer");
  EXPECT_EQ(plays[0].loops, 1);
  EXPECT_EQ(plays[0].fade, 0);
  EXPECT_EQ(plays[1].loops, 0);
  EXPECT_EQ(plays[1].fade, 0);
  EXPECT_EQ(plays[2].loops, 0);
  EXPECT_EQ(plays[2].fade, 2000);
  EXPECT_EQ(scf_Find("sfx_Wind_r")->hot, 0);
  // Stopping must release each of the three emitters and also clear the object's sound pointer, so
  // that no object keeps a released handle.
  d3_WalkObjects(d3_CurrentUniversePtr, nullptr, INIT_MASK_SFX_STOP, init_StopSfxObject, nullptr);
  EXPECT_EQ(releases, 3);
  EXPECT_EQ(scf_Find("sfx_Feuer")->sound, nullptr);
  // With sound switched off the walk must not even attach, since attaching alone would already add
  // to plays.
  gm_Hook.snd_SoundOn = [] { return 0; };
  plays.clear();
  d3_WalkObjects(d3_CurrentUniversePtr, nullptr, INIT_MASK_NODE, init_StartSfxObject, nullptr);
  EXPECT_TRUE(plays.empty());
}

// A name may be listed twice and then counts as two voices. The town hall in round 1 has three
// voices at hour 15, but only the two Voegel_s at hour 20, when Grillen_l has dropped out.
TEST_F(RoomScene, AmbientByBuildingSeasonAndHour) {
  struct Case {
    int prototype;
    int32_t round;
    uint16_t hour;
    std::vector<std::string> names;
  } cases[] = {
      {kRathaus, 1, 15, {"Voegel_s", "Voegel_s", "Grillen_l"}},
      {kRathaus, 1, 20, {"Voegel_s", "Voegel_s"}},
      {kRathaus, 0, 15, {"Voegel_s", "Voegel_s"}},
      {kRathaus, 3, 12, {}},
      {kSchreinerei, 1, 15, {}}, // not public
      {kPark, 2, 10, {"AesteKnacken_s"}},
      {kPark, 1, 11, {"Voegel_s", "Voegel_s", "Grillen_l", "AesteKnacken_s"}},
  };
  for (const Case& c : cases) {
    gm_GebaeudeInst* geb = gm_CreateGebaeude(c.prototype, 3);
    gm_CurrentDate.round = c.round;
    gm_CurrentDate.hour = c.hour;
    init_StartAmbient(geb);
    // Asserted, not just expected, because the count bounds the name lookups that follow.
    ASSERT_EQ(init_AmbientCount(), int32_t(c.names.size())) << c.round << " " << c.hour;
    for (size_t i = 0; i < c.names.size(); ++i) EXPECT_EQ(init_AmbientName(int32_t(i)), c.names[i]);
    init_LeaveRoomScene(geb); // every voice faded out, the list empty
    EXPECT_EQ(init_AmbientCount(), 0);
  }
}

TEST_F(RoomScene, LevelTexturesGoUpToTheBuildingsLevel) {
  gm_GebaeudeInst* geb = Schreinerei(); // class 4, level 2
  EXPECT_EQ(init_LevelTextureTop(geb), 1);
  // The class is read from the prototype at the time of the call, so changing it moves the same
  // building's result from 1 to 2.
  gm_GebProt(kSchreinerei)->klasse = 2;
  EXPECT_EQ(init_LevelTextureTop(geb), 2);
  EXPECT_EQ(init_LevelTextureTop(nullptr), -1);
}

TEST_F(RoomScene, FloorTakesTheSeasonsPictureOnlyWhenItExists) {
  static std::vector<std::string> pictures;
  // Returns out without writing to it: a non-null result alone tells the caller that the picture
  // exists.
  d3_Hook.d3_ts_OpenTextureFile = [](const char* name, char* out, size_t) -> char* {
    for (const std::string& p : pictures)
      if (p == name) return out;
    return nullptr;
  };
  d3_fl_Floor floor{};
  d3_CurrentFloor = &floor;
  struct Case {
    int32_t round;
    std::vector<std::string> pictures;
    const char* before[3];
    const char* after[3];
  } cases[] = {
      {3, {"WIESE_SNOW"}, {"WIESE", "WEG", ""}, {"WIESE_SNOW", "WEG", ""}},
      {3, {"WIESE_SNOW"}, {"WIESE_HERBST", "WEG", ""}, {"WIESE_SNOW", "WEG", ""}},
      {3, {"WEG_SNOW"}, {"WIESE", "WEG_SNOW", ""}, {"WIESE", "WEG_SNOW", ""}}, // already snowy
      {2, {}, {"WIESE_SNOW", "WEG", ""}, {"WIESE", "WEG", ""}},
      {1, {"WIESE"}, {"WIESE_SNOW", "WEG_HERBST", ""}, {"WIESE", "WEG_HERBST", ""}},
  };
  // In round 3 both WIESE and WIESE_HERBST turn into WIESE_SNOW, while WEG stays because no
  // WEG_SNOW is listed. In round 2 WIESE_SNOW falls back to WIESE even with an empty list, yet in
  // round 1 WEG_HERBST stays when WEG is not listed.
  for (const Case& c : cases) {
    pictures = c.pictures;
    gm_CurrentDate.round = c.round;
    for (int i = 0; i < 3; ++i) std::snprintf(floor.textureNames[i], D3_NAME_SIZE, "%s", c.before[i]);
    init_SelectSeason();
    for (int i = 0; i < 3; ++i) EXPECT_STREQ(floor.textureNames[i], c.after[i]) << c.round << " " << c.before[i];
  }
  // The floor is a local variable, so the global must let go of it before the test returns.
  d3_CurrentFloor = nullptr;
}

TEST_F(RoomScene, PurchaseScriptPathAndConditions) {
  gm_GebaeudeInst* geb = Schreinerei();
  gm_GebaeudeInst* halle = gm_CreateGebaeude(kRathaus, 3);
  char path[256];
  ASSERT_TRUE(init_EinkaufScriptPath(halle, nullptr, path, sizeof path));
  EXPECT_STREQ(path, "scripts\\locations\\Rathaus\\Einkauf_Rathaus.esc");
  ASSERT_TRUE(init_EinkaufScriptPath(geb, Room(geb, kRaum), path, sizeof path));
  EXPECT_STREQ(path, "scripts\\locations\\ob_WERKSTATT\\Einkauf_ob_WERKSTATT.esc");
  // The leading folders alone take 18 characters, so 20 bytes cannot hold the path and the call
  // must report failure.
  EXPECT_FALSE(init_EinkaufScriptPath(geb, Room(geb, kRaum), path, 20));
  // No master, or a master of kind 1: nothing; a missing file: nothing either.
  init_RoomScript = 5;
  // The 5 is a marker: a call that started a script or reset the number would replace it.
  init_StartEinkaufScript(geb, nullptr);
  EXPECT_EQ(init_RoomScript, 5);
  gm_Characters[3].beruf = 24;
  gm_SetArbeitsplatz(&gm_Characters[3], geb);
  gm_Characters[3].kind = 1;
  init_StartEinkaufScript(geb, nullptr);
  EXPECT_EQ(init_RoomScript, 5);
  gm_Characters[3].kind = 2;
  init_StartEinkaufScript(geb, nullptr);
  EXPECT_EQ(init_RoomScript, 5);
}

} // namespace

namespace {

TEST(RaumAnimationen, RowsHoldTheirNamesInOrder) {
  const struct {
    uint8_t klasse;
    int32_t count;
    const char* first;
    const char* last;
  } rows[] = {
      {20, 14, "bewegung/dreh_90_links", "gestik/herranwinken"},
      {5, 12, "bewegung/dreh_90_links", "arbeit/schreiben"},
      {7, 14, "bewegung/dreh_90_links", "gestik/gespraech1"},
      {6, 11, "bewegung/dreh_90_links", "spezial/meckern"},
      {8, 15, "bewegung/dreh_90_links", "gestik/gespraech1"},
      {14, 15, "bewegung/dreh_90_links", "gestik/kinn_kratzen"},
      {15, 15, "bewegung/dreh_90_links", "gestik/bein_kratzen"},
      {16, 6, "bewegung/dreh_90_links", "arbeit/schoepfen"},
      {18, 16, "sitzend/sitz_noise4", "bewegung/dreh_90_links"},
      {19, 16, "bewegung/dreh_90_links", "sitzend/sitzgespraech7"},
      {9, 12, "bewegung/dreh_90_links", "gestik/durch_haar_fahr"},
      {13, 8, "bewegung/dreh_90_links", "kampf/streich"},
      {21, 14, "bewegung/dreh_90_links", "gestik/kinn_kratzen"},
      {11, 16, "bewegung/dreh_90_links", "gestik/gespraech6"},
      {22, 16, "bewegung/dreh_90_links", "sitzend/sitz_noise3"},
      {1, 16, "bewegung/dreh_90_links", "gestik/durch_haar_fahr"},
      {4, 3, "bewegung/dreh_90_links", "bewegung/gehen"},
      {12, 11, "bewegung/dreh_90_links", "gestik/manipulieren_hockend"},
  };
  // Rows are compared by position, so both tables need the same length before the loop indexes
  // them together.
  ASSERT_EQ(std::size(rows), size_t(LC_RAUM_ANIM_ROWS));
  for (size_t i = 0; i < std::size(rows); ++i) {
    const lc_RaumAnimation& row = lc_RaumAnimationen[i];
    EXPECT_EQ(row.klasse, rows[i].klasse);
    const int32_t n = lc_CountRaumAnimation(&row);
    EXPECT_EQ(n, rows[i].count) << int(row.klasse);
    EXPECT_STREQ(row.names[0], rows[i].first);
    EXPECT_STREQ(row.names[n - 1], rows[i].last);
    // The names past the count must be empty, which shows that the count stopped at the real end
    // of the row and not at a gap.
    for (int32_t k = n; k < LC_RAUM_ANIM_NAMES; ++k) EXPECT_EQ(row.names[k][0], 0);
  }
  EXPECT_STREQ(lc_RaumAnimationen[0].names[11], "spezial/einhand_vom_tisch"); // twice in row 20
  EXPECT_STREQ(lc_RaumAnimationen[0].names[12], "spezial/einhand_vom_tisch");
  // No row carries class 2, and the search answers null for it.
  EXPECT_EQ(lc_FindRaumAnimation(2), nullptr);
}

} // namespace
