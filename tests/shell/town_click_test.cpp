// The town view of a new game on the demo town, headless, with the pointer as a user moves
// it: a double click on the player's workshop (found on the screen through its 3D object)
// enters it and runs the work room's screen; a right click there leaves it for the town view.
#include <cstring>

#include "engine3d/d3_frame.h"
#include "gamestate/gm_gebaeude.h"
#include "locations/lc_location.h"
#include "locations/lc_screen.h"
#include "scripts/evt_room.h"
#include "shell/ingame/sv_pick.h"
#include "tests/shell/round_fixture.h"

namespace {

using roundt::RoundGame;

constexpr int kWorkRoom = 133;
constexpr int kCarpentry = 41;

struct Visit {
  gm_GebaeudeInst* workshop = nullptr;
  int32_t workshop_id = -1;
  int32_t x = -1, y = -1;
  int32_t phase = 0;     // 0 to the workshop, 1 clicked once, 2 inside, 3 left
  int32_t wait = 0;
  int32_t ids_inside[3] = {};
  int32_t room_inside = 0;
  int32_t event_room = 0;
  int32_t ids_after[3] = {};
  int32_t event_room_after = -1;
  bool hovered = false;
};
Visit* g_visit = nullptr;

void click(int32_t x, int32_t y) { roundt::Click(x, y); }

void right_click() {
  host_InputInject(HOST_INPUT_MOUSE, HOST_MOUSE_BUTTON1, HOST_INPUT_DOWN);
  host_InputInject(HOST_INPUT_MOUSE, HOST_MOUSE_BUTTON1, 0);
}

TEST_F(RoundGame, ADoubleClickOnTheWorkshopEntersItsWorkRoomAndARightClickLeavesIt) {
  Visit v;
  g_visit = &v;
  roundt::g_observer = [] {
    Visit& s = *g_visit;
    ticks_per_frame = roundt::kTicksPerFrame;
    // The pointer rests in the middle of the view from the start, so the camera keeps the
    // start view.
    if (s.phase == 0 && !s.workshop && !roundt::CameraSettled()) return;
    if (s.phase == 0 && InGameScreen() && gm_CurrentPlayer) {
      if (!s.workshop) {
        s.workshop = roundt::WorkshopOf(gm_CurrentPlayer);
        ASSERT_NE(s.workshop, nullptr);
        s.workshop_id = s.workshop->id;
        int32_t r[4];
        ASSERT_TRUE(d3_GetObjectScreenRect(gm_GetGeb3DObjekt(s.workshop), r));
        s.x = (r[0] + r[2]) / 2, s.y = (r[1] + r[3]) / 2;
        host_InputSetCursorPos(host_WindowMain(), s.x, s.y);
        return;
      }
      if (++s.wait < 3) return;
      s.hovered = sv_PickState.hover.gebaeude == s.workshop; // the pointer rests on it
      ticks_per_frame = 1;             // the two clicks close enough to be a double click
      click(s.x, s.y);
      s.phase = 1;
    } else if (s.phase == 1) {
      ticks_per_frame = 1;
      click(s.x, s.y);
      s.phase = 2;
      s.wait = 0;
    } else if (s.phase == 2 && lc_CurrentRaum && sv_MasterTop > 0 &&
               sv_MasterStack[sv_MasterTop].identity != sv_ScreenIdOf(lc_EnterGebaeude)) {
      if (++s.wait < 5) return; // the room's screen runs a few frames
      std::memcpy(s.ids_inside, lc_LocationIds, sizeof s.ids_inside);
      s.room_inside = lc_CurrentRaum->prototype;
      s.event_room = evt_CurrentRoom;
      right_click();
      s.phase = 3;
      s.wait = 0;
    } else if (s.phase == 3 && InGameScreen()) {
      if (++s.wait < 3) return;
      std::memcpy(s.ids_after, lc_LocationIds, sizeof s.ids_after);
      s.event_room_after = evt_CurrentRoom;
      s.phase = 4;
      main_Runde = MAIN_MAX_ROUNDS - 1; // the day ends the game
    }
  };
  snprintf(ls_Start.stadt, sizeof ls_Start.stadt, "%s", "Augsburg"); // the town with its scene
  const gm_GebaeudeProt* carpentry = gm_GebProt(kCarpentry);
  ASSERT_NE(carpentry, nullptr);
  main_NewPlayer.beruf = uint8_t(carpentry->berufe[0]); // a carpenter, so that a carpentry is his
  main_RunGame(0);
  g_visit = nullptr;
  ASSERT_NE(v.workshop, nullptr);
  EXPECT_TRUE(v.hovered);
  ASSERT_EQ(v.phase, 4) << "the visit did not run to its end";
  EXPECT_EQ(v.room_inside, kWorkRoom);
  EXPECT_EQ(v.ids_inside[0], v.workshop_id);
  EXPECT_EQ(v.ids_inside[1], v.ids_inside[2]);
  EXPECT_EQ(v.event_room, v.ids_inside[1]);
  EXPECT_EQ(v.ids_after[0], 0);
  EXPECT_EQ(v.ids_after[1], -1);
  EXPECT_EQ(v.ids_after[2], -1);
  EXPECT_EQ(v.event_room_after, 0);
}

// One click on the workshop, at the point where the town view's projection shows it, enters it
// within the frames that follow, without a second click.
TEST_F(RoundGame, OneClickOnTheWorkshopEntersItAtOnce) {
  struct OneClick {
    gm_GebaeudeInst* workshop = nullptr;
    int32_t workshop_id = -1, x = -1, y = -1, wait = 0, after_click = -1, entered = -1, room = 0;
  } v;
  static OneClick* s_v = nullptr;
  s_v = &v;
  roundt::g_observer = [] {
    OneClick& s = *s_v;
    ticks_per_frame = roundt::kTicksPerFrame; // no double click can come of one click
    if (s.after_click < 0 && !s.workshop && !roundt::CameraSettled()) return;
    if (s.after_click < 0 && InGameScreen() && gm_CurrentPlayer) {
      if (!s.workshop) {
        s.workshop = roundt::WorkshopOf(gm_CurrentPlayer);
        ASSERT_NE(s.workshop, nullptr);
        s.workshop_id = s.workshop->id;
        int32_t r[4];
        ASSERT_TRUE(d3_GetObjectScreenRect(gm_GetGeb3DObjekt(s.workshop), r));
        s.x = (r[0] + r[2]) / 2, s.y = (r[1] + r[3]) / 2;
        host_InputSetCursorPos(host_WindowMain(), s.x, s.y);
        return;
      }
      if (++s.wait < 3) return;
      click(s.x, s.y);
      s.after_click = 0;
      return;
    }
    if (s.after_click < 0 || s.entered >= 0) return;
    ++s.after_click;
    if (lc_CurrentRaum && !InGameScreen()) {
      s.entered = lc_LocationIds[0];
      s.room = lc_CurrentRaum->prototype;
      main_Runde = MAIN_MAX_ROUNDS - 1; // the day ends the game
      right_click();
    } else if (s.after_click > 40) {
      main_Runde = MAIN_MAX_ROUNDS - 1;
      s.entered = 0;
    }
  };
  snprintf(ls_Start.stadt, sizeof ls_Start.stadt, "%s", "Augsburg");
  const gm_GebaeudeProt* carpentry = gm_GebProt(kCarpentry);
  ASSERT_NE(carpentry, nullptr);
  main_NewPlayer.beruf = uint8_t(carpentry->berufe[0]);
  main_RunGame(0);
  s_v = nullptr;
  ASSERT_NE(v.workshop, nullptr);
  EXPECT_EQ(v.entered, v.workshop_id) << "frames after the click: " << v.after_click;
  EXPECT_EQ(v.room, kWorkRoom);
  EXPECT_LE(v.after_click, 10);
}

} // namespace
