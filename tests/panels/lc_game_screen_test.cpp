// The game screen on the real frame driver, headless: a quick jump enters the player's
// carpentry, a room switch takes him into the next room, and the frame driver's return to the
// game screen ends the visit with the town's location ids.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "gamestate/gm_character.h"
#include "gamestate/gm_date.h"
#include "gamestate/gm_gebaeude.h"
#include "locations/lc_diebe.h"
#include "locations/lc_contacts.h"
#include "locations/lc_location.h"
#include "locations/lc_screen.h"
#include "locations/lc_werkstatt.h"
#include "panels/ob_hooks.h"
#include "scripts/evt_room.h"
#include "tests/fixtures/proto_writer.h"
#include "tests/shell/box_fixture.h"

namespace {

using boxt::BoxTest;

constexpr int kWerk = 41, kTischlerei = 133, kWerkstatt = 84;

gm_GebaeudeInst* g_jump_geb = nullptr;
gm_ObjektInst* g_jump_room = nullptr;

bool quick(gm_GebaeudeInst** geb, gm_ObjektInst** room) {
  if (!g_jump_geb) return false;
  *geb = g_jump_geb;
  *room = g_jump_room;
  return true;
}
void clear_quick() { g_jump_geb = nullptr, g_jump_room = nullptr; }

struct GameScreenTest : BoxTest {
  void SetUp() override {
    BoxTest::SetUp();
    if (HasFatalFailure()) return;
    auto set = std::make_unique<fx_ProtoSet>();
    fx_ClearProtos(set.get());
    fx_SetObjekt(set.get(), kTischlerei, 2, "ob_TISCHLEREI");
    fx_SetObjekt(set.get(), kWerkstatt, 2, "ob_WERKSTATT");
    fx_SetGebaeude(set.get(), kWerk, 21, "Schreinerei");
    const std::string protos = dir + "/protos/";
    ASSERT_TRUE(ftree_MakeDirs(protos));
    ASSERT_TRUE(fx_WriteProtos(set.get(), protos.c_str()));
    gm_Reset();
    ASSERT_EQ(gm_Open(protos.c_str()), 0);
    gm_ClearCharacters();
    gm_ResetDate();
    gm_CurrentDate.hour = 10;
    gm_CurrentPlayer = gm_CharacterAt(gm_CreateCharacter(6, -1, -1, 25, nullptr, 0, 0, 0));
    ASSERT_NE(gm_CurrentPlayer, nullptr);
    main_GameMode = MAIN_MODE_DECIDES;
    lc_ResetLocation();
    lc_ResetSceneOps();
    gm_ResetHooks();
    ob_InstallHooks();
    gm_Hook.sv_GetQuickJump = quick;
    gm_Hook.sv_ClearQuickJump = clear_quick;
    clear_quick();
    sv_GameScreen = sv_ScreenIdOf(lc_GameScreen);
  }
  void TearDown() override {
    gm_ResetHooks();
    lc_ResetLocation();
    sv_GameScreen = 0;
    gm_CurrentPlayer = nullptr;
    main_GameMode = 0;
    gm_Reset();
    BoxTest::TearDown();
  }
};

sv_ScreenId top() { return sv_MasterStack[sv_MasterTop].identity; }

TEST_F(GameScreenTest, AQuickJumpEntersAndTheReturnToTheGameScreenLeaves) {
  gm_GebaeudeInst* werk = gm_CreateGebaeude(kWerk, gm_CurrentPlayer->slot);
  ASSERT_NE(werk, nullptr);
  gm_ObjektInst* first = gm_AllocRaum(werk, kTischlerei);
  gm_ObjektInst* second = gm_AllocRaum(werk, kWerkstatt);
  ASSERT_TRUE(first && second);
  const int32_t werk_id = werk->id, first_id = first->id, second_id = second->id;

  std::vector<std::vector<int32_t>> seen; // building, room, object, the scripts' room
  int32_t visit_depth = 0;
  boxt::g_script = [&](int32_t frame) {
    if (frame == 3) {
      g_jump_geb = werk;
      g_jump_room = first;
    }
    // The second room (84) is the thieves' den's main room and runs its screen.
    if (top() != sv_ScreenIdOf(lc_ScreenDefault) && top() != sv_ScreenIdOf(lc_ScreenTischlerei) &&
        top() != sv_ScreenIdOf(lc_ScreenDiebesvobra))
      return;
    seen.push_back({lc_LocationIds[0], lc_LocationIds[1], lc_LocationIds[2], evt_CurrentRoom});
    visit_depth = sv_MasterTop;
    if (seen.size() == 1) {
      clear_quick(); // the object handling clears a jump that has reached its room
      lc_ChangeRoom(-1, kWerkstatt);
    } else {
      sv_CloseScreensTo(sv_GameScreen); // the frame driver's return to the game screen
    }
  };
  int32_t frames_after = -1;
  auto game_end = [&] {
    // The game screen closes a few frames after the visit.
    if (top() == sv_GameScreen && seen.size() == 2 && frames_after < 0) frames_after = boxt::g_frames;
    if (frames_after >= 0 && boxt::g_frames > frames_after + 2) sv_CloseTopScreens(1);
  };
  auto script = boxt::g_script;
  boxt::g_script = [&](int32_t frame) {
    script(frame);
    game_end();
  };
  lc_GameScreen();

  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0], (std::vector<int32_t>{werk_id, first_id, first_id, first_id}));
  EXPECT_EQ(seen[1], (std::vector<int32_t>{werk_id, second_id, second_id, second_id}));
  EXPECT_EQ(visit_depth, 3); // game screen, visit, room
  EXPECT_EQ(lc_LocationIds[0], 0);
  EXPECT_EQ(lc_LocationIds[1], -1);
  EXPECT_EQ(lc_LocationIds[2], -1);
  EXPECT_EQ(evt_CurrentRoom, 0);
  EXPECT_EQ(lc_CurGebaeude, nullptr);
  EXPECT_EQ(lc_TownScreenActive, 0);
  EXPECT_EQ(sv_MasterTop, 0);
}

} // namespace
