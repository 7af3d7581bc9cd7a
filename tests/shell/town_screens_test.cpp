// The town view of a new game on the demo town, headless, clicked as a user clicks: a double
// click on the town hall enters its hall, which shows the hall's scene, and a right click
// leaves it; a click on a market stall opens the stall's trade panel.
#include <cstring>

#include "engine3d/d3.h"
#include "engine3d/d3_frame.h"
#include "engine3d/d3_universe.h"
#include "engine3d/d3_walk.h"
#include "gamestate/gm_gebaeude.h"
#include "gamestate/gm_hooks.h"
#include "locations/lc_location.h"
#include "locations/lc_screen.h"
#include "panels/ob_handel.h"
#include "shell/ingame/sv_pick.h"
#include "locations/init_scene.h"
#include "tests/shell/round_fixture.h"

namespace {

using roundt::RoundGame;

constexpr int kRathaus = 40;
constexpr int kWaitFrames = 40; // for a screen to open or close

void right_click() {
  host_InputInject(HOST_INPUT_MOUSE, HOST_MOUSE_BUTTON1, HOST_INPUT_DOWN);
  host_InputInject(HOST_INPUT_MOUSE, HOST_MOUSE_BUTTON1, 0);
}

bool RoundGame_InGame() {
  return sv_GameScreen != 0 && sv_MasterTop > 0 && sv_MasterStack[sv_MasterTop].identity == sv_GameScreen;
}

gm_GebaeudeInst* first_of(bool (*test)(gm_GebaeudeInst*)) {
  for (int i = 0; i < GM_MAX_GEBAEUDE; ++i)
    if (lpGebaeudeINST[i].prototype && test(&lpGebaeudeINST[i])) return &lpGebaeudeINST[i];
  return nullptr;
}

// A visit driven frame by frame: the camera to a building, the pointer on an object of it,
// one or two clicks, then what the test checks while the opened screen runs, a right click,
// and the game screen again.
struct Visit {
  gm_GebaeudeInst* (*building)() = nullptr; // found once the town is set up
  gm_GebaeudeInst* geb = nullptr;
  d3_Object* (*target)() = nullptr; // the object clicked
  bool double_click = false;
  bool scene_view = false; // the town scene's own view instead of the building's
  int32_t x = -1, y = -1;
  int32_t phase = 0;
  int32_t wait = 0;
  bool (*opened)() = nullptr;   // the screen that the click opens is on
  void (*inside)() = nullptr;   // looks at it
  bool entered = false;
  bool left = false;
};
Visit* g_visit = nullptr;

class TownScreens : public RoundGame {
 protected:
  static void run(Visit& v);
};

void TownScreens::run(Visit& v) {
  g_visit = &v;
  roundt::g_observer = [] {
    Visit& s = *g_visit;
    ticks_per_frame = roundt::kTicksPerFrame;
    if (s.phase == 0 && !roundt::CameraSettled()) return; // the pointer off the edges
    switch (s.phase) {
    case 0: // the camera to the building
      if (!RoundGame_InGame() || !gm_CurrentPlayer) return;
      s.geb = s.building();
      ASSERT_NE(s.geb, nullptr);
      if (d3_Vec3 pos{}, angles{}; s.scene_view && d3_MainCamera && init_GetSceneView(0, &pos, &angles)) {
        d3_SetObjectPos(d3_MainCamera, &pos);
        d3_SetObjectAngles(d3_MainCamera, &angles);
      } else {
        gm_Hook.sv_SetViewToGebaeude(s.geb);
      }
      roundt::g_draw_frames = 3; // what the pointer picks is what was drawn last
      s.phase = 1;
      return;
    case 1: { // the pointer on the object
      if (++s.wait < 3) return;
      int32_t r[4];
      d3_Object* obj = s.target();
      ASSERT_NE(obj, nullptr);
      ASSERT_TRUE(d3_GetObjectScreenRect(obj, r));
      s.x = (r[0] + r[2]) / 2, s.y = (r[1] + r[3]) / 2;
      host_InputSetCursorPos(host_WindowMain(), s.x, s.y);
      s.phase = 2;
      s.wait = 0;
      return;
    }
    case 2: // the clicks, close enough to be a double click
      if (++s.wait < 3) return;
      ticks_per_frame = 1;
      roundt::Click(s.x, s.y);
      s.phase = s.double_click ? 3 : 4;
      s.wait = 0;
      return;
    case 3:
      ticks_per_frame = 1;
      roundt::Click(s.x, s.y);
      s.phase = 4;
      return;
    case 4: // the screen opens and runs a few frames
      if (!s.opened()) {
        if (++s.wait > kWaitFrames) s.phase = 7;
        return;
      }
      s.entered = true;
      if (++s.wait < 5) return;
      if (s.inside) s.inside();
      right_click();
      s.phase = 5;
      s.wait = 0;
      return;
    case 5: // back in the town view
      if (!RoundGame_InGame()) {
        if (++s.wait > kWaitFrames) s.phase = 7;
        return;
      }
      s.left = true;
      s.phase = 7;
      return;
    default:
      main_Runde = MAIN_MAX_ROUNDS - 1; // the day ends the game
      if (sv_MasterTop > 0 && !RoundGame_InGame() && ++s.wait > kWaitFrames) sv_CloseTopScreens(1);
      return;
    }
  };
  sv_ResetPick(); // a game before may have left contacts into its freed scenes
  main_RunGame(0);
  g_visit = nullptr;
  sv_ResetPick(); // the contacts still point into the freed scenes
}

struct Hall {
  int32_t universe = -1;
  bool empty = true;
  bool own_camera = false;
  bool public_open = false;
} g_hall;

TEST_F(TownScreens, ADoubleClickOnTheTownHallShowsItsHallAndARightClickLeavesIt) {
  g_hall = {};
  Visit v;
  v.building = [] { return first_of([](gm_GebaeudeInst* g) { return g->prototype == kRathaus; }); };
  v.target = [] { return gm_GetGeb3DObjekt(g_visit->geb); };
  v.double_click = true;
  v.opened = [] { return lc_CurOeffentlich != nullptr && !RoundGame_InGame(); };
  v.inside = [] {
    g_hall.universe = d3_CurrentUniverse;
    g_hall.empty = d3_UniverseEmpty(d3_CurrentUniversePtr);
    g_hall.own_camera = d3_MainCamera && d3_CurrentCamera == d3_MainCamera;
    g_hall.public_open = gm_IsOeffentlich(lc_CurOeffentlich) != 0;
  };
  snprintf(ls_Start.stadt, sizeof ls_Start.stadt, "%s", "Augsburg");
  run(v);
  EXPECT_TRUE(v.entered);
  EXPECT_TRUE(g_hall.public_open);
  EXPECT_GT(g_hall.universe, 0) << "the hall runs in the town's scene";
  EXPECT_FALSE(g_hall.empty) << "the hall's scene is empty";
  EXPECT_TRUE(g_hall.own_camera);
  EXPECT_TRUE(v.left) << "a right click did not leave the hall";
  EXPECT_EQ(lc_CurOeffentlich, nullptr);
}

TEST_F(TownScreens, AClickOnAMarketStallOpensItsTradePanel) {
  Visit v;
  v.building = [] { return first_of([](gm_GebaeudeInst* g) { return gm_IsMarkt(g) != 0; }); };
  v.opened = [] {
    return sv_MasterTop > 0 && sv_MasterStack[sv_MasterTop].identity == sv_ScreenIdOf(ob_HandelTransport);
  };
  v.target = [] { return d3_FindObject(nullptr, D3_WALK_ALL, "ob_MARKTSTAND_TISCHLER_SCHMIEDE", nullptr); };
  v.scene_view = true; // the stall stands in the scene's view, not in the market's
  snprintf(ls_Start.stadt, sizeof ls_Start.stadt, "%s", "Augsburg");
  run(v);
  EXPECT_TRUE(v.entered) << "no trade panel";
  EXPECT_TRUE(v.left);
}

}  // namespace
