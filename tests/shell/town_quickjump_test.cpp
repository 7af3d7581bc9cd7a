// A new game on the demo data: from the town view the carpenter's quick jump into his
// joinery's work room, to its storage contact, enters the room and opens the storage options
// as the contact's click does.
#include "gamestate/gm_beruf.h"
#include "gamestate/gm_gebaeude.h"
#include "gamestate/gm_objekt.h"
#include "locations/lc.h"
#include "panels/ob_lager.h"
#include "shell/ingame/sv_pick.h"
#include "shell/ingame/sv_quickjump.h"
#include "tests/shell/round_fixture.h"

namespace {

using roundt::RoundGame;

constexpr uint8_t kCarpentryGroup = 3;
constexpr int kTischlerei = 133;

struct Trip {
  gm_GebaeudeInst* workshop = nullptr;
  gm_ObjektInst* room = nullptr;
  bool asked = false, in_room = false, storage = false, done = false;
  int frames = 0;
};
Trip* g_trip = nullptr;

TEST_F(RoundGame, TheQuickJumpEntersTheWorkRoomAndClicksItsStorageContact) {
  Trip t;
  g_trip = &t;
  roundt::g_observer = [] {
    Trip& s = *g_trip;
    if (s.done || !gm_CurrentPlayer) return;
    if (!s.asked) {
      if (!InGameScreen() || !roundt::CameraSettled()) return;
      s.workshop = roundt::WorkshopOf(gm_CurrentPlayer);
      ASSERT_NE(s.workshop, nullptr);
      s.room = gm_FindInListe(gm_FirstObjekt(s.workshop), kTischlerei);
      ASSERT_NE(s.room, nullptr);
      sv_QuickJump(s.workshop, s.room->id, "contact_LAGER");
      s.asked = true;
      return;
    }
    if (lc_CurrentRaum == s.room) s.in_room = true;
    if (Top() == sv_ScreenIdOf(ob_Lageroptionen)) s.storage = true;
    if (s.storage || ++s.frames > 600) {
      s.done = true;
      main_Runde = MAIN_MAX_ROUNDS - 1; // the day ends the game
    }
  };
  snprintf(ls_Start.stadt, sizeof ls_Start.stadt, "%s", "Augsburg");
  main_NewPlayer.beruf = gm_GetBerufId(kCarpentryGroup, 1);
  sv_ResetPick(); // a game before may have left contacts into its freed scenes
  main_RunGame(0);
  g_trip = nullptr;
  sv_ResetPick(); // the contacts still point into the freed scenes
  ASSERT_TRUE(t.asked);
  EXPECT_TRUE(t.in_room);
  EXPECT_TRUE(t.storage);
  EXPECT_FALSE(sv_QuickJumpPending());
}

// The hotkeys jump through the quick jump: Shift+F4 in the work room stores it, and after the
// player left for the town F4 takes him back into it.
struct Keys {
  gm_GebaeudeInst* workshop = nullptr;
  gm_ObjektInst* room = nullptr;
  int phase = 0, wait = 0, frames = 0;
  bool left = false, back = false;
};
Keys* g_keys = nullptr;

void press_key(int scan, bool shift) {
  if (shift) host_InputInject(HOST_INPUT_KEYBOARD, 42, HOST_INPUT_DOWN);
  host_InputInject(HOST_INPUT_KEYBOARD, scan, HOST_INPUT_DOWN);
  host_InputInject(HOST_INPUT_KEYBOARD, scan, 0);
}

TEST_F(RoundGame, ShiftF4InTheWorkRoomAndF4FromTheTownTakeThePlayerBack) {
  Keys k;
  g_keys = &k;
  roundt::g_observer = [] {
    Keys& s = *g_keys;
    if (!gm_CurrentPlayer || s.phase > 5) return;
    if (++s.frames > 3000) s.phase = 5; // stuck: the checks fail
    switch (s.phase) {
      case 0:
        if (!InGameScreen() || !roundt::CameraSettled()) return;
        s.workshop = roundt::WorkshopOf(gm_CurrentPlayer);
        ASSERT_NE(s.workshop, nullptr);
        s.room = gm_FindInListe(gm_FirstObjekt(s.workshop), kTischlerei);
        ASSERT_NE(s.room, nullptr);
        sv_QuickJump(s.workshop, s.room->id, "");
        s.phase = 1;
        return;
      case 1: // in the room, its screen up: Shift+F4
        if (lc_CurrentRaum != s.room || sv_MasterTop != sv_MasterBase || ++s.wait < 10) return;
        press_key(62, true);
        s.phase = 2, s.wait = 0;
        return;
      case 2: // the shift let go; out to the town with right clicks
        host_InputInject(HOST_INPUT_KEYBOARD, 42, 0);
        if (++s.wait < 5) return;
        if (InGameScreen() && !lc_CurrentRaum) {
          s.left = true;
          s.phase = 3, s.wait = 0;
          return;
        }
        if (s.wait % 40 == 0) {
          host_InputInject(HOST_INPUT_MOUSE, HOST_MOUSE_BUTTON1, HOST_INPUT_DOWN);
          host_InputInject(HOST_INPUT_MOUSE, HOST_MOUSE_BUTTON1, 0);
        }
        return;
      case 3:
        if (++s.wait < 10) return;
        press_key(62, false);
        s.phase = 4, s.wait = 0;
        return;
      case 4:
        if (lc_CurrentRaum == s.room) s.back = true;
        if (s.back || ++s.wait > 600) s.phase = 5;
        return;
      case 5:
        main_Runde = MAIN_MAX_ROUNDS - 1; // the day ends the game
        s.phase = 6;
        return;
    }
  };
  snprintf(ls_Start.stadt, sizeof ls_Start.stadt, "%s", "Augsburg");
  main_NewPlayer.beruf = gm_GetBerufId(kCarpentryGroup, 1);
  sv_ResetPick(); // a game before may have left contacts into its freed scenes
  main_RunGame(0);
  g_keys = nullptr;
  sv_ResetPick(); // the contacts still point into the freed scenes
  EXPECT_TRUE(k.left);
  EXPECT_TRUE(k.back);
}

} // namespace
