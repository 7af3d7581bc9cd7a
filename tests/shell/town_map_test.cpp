// The town map in a running game of the demo town: key M opens it over the game screen, a
// click on the player's workshop marker closes it and the camera flies to the workshop.
#include <cmath>

#include "engine3d/d3.h"
#include "engine3d/d3_universe.h"
#include "gamestate/gm_gebaeude.h"
#include "panels/ob_karte.h"
#include "shell/ingame/sv_camera.h"
#include "tests/shell/round_fixture.h"
#include "units/d2.v1/d2_obj.h"
#include "units/d2.v1/d2_win.h"

namespace {

using roundt::RoundGame;

constexpr int32_t kKeyM = 50;
constexpr int32_t kWaitFrames = 200;

struct MapVisit {
  int32_t phase = 0, wait = 0;
  bool opened = false, marker_in_view = false, closed = false, flew = false;
  float before = -1.0f, after = -1.0f; // the camera's ground distance to the workshop
  int32_t picture_w = 0;
} g_map;

float ground_distance(gm_GebaeudeInst* geb) {
  d3_Object* obj = geb ? gm_GetGeb3DObjekt(geb) : nullptr;
  if (!obj || !d3_MainCamera) return -1.0f;
  d3_Vec3 at{};
  d3_GetWorldPos(obj, &obj->pos, &at);
  const float dx = d3_MainCamera->pos.x - at.x, dz = d3_MainCamera->pos.z - at.z;
  return std::sqrt(dx * dx + dz * dz);
}

bool map_on_top() {
  return sv_MasterTop > 0 && sv_MasterStack[sv_MasterTop].identity == sv_ScreenIdOf(ob_ChooseGebaeudeOnMap);
}

bool RoundGame_InGame() {
  return sv_GameScreen != 0 && sv_MasterTop > 0 && sv_MasterStack[sv_MasterTop].identity == sv_GameScreen;
}

class TownMapGame : public RoundGame {};

TEST_F(TownMapGame, KeyMOpensTheMapAndAClickOnTheWorkshopFliesTheCameraThere) {
  g_map = {};
  roundt::g_observer = [] {
    MapVisit& s = g_map;
    gm_GebaeudeInst* werk = gm_CurrentPlayer ? roundt::WorkshopOf(gm_CurrentPlayer) : nullptr;
    switch (s.phase) {
    case 0: // the game screen at rest: M pressed
      if (!RoundGame_InGame() || !werk || !roundt::CameraSettled()) return;
      s.before = ground_distance(werk);
      ticks_per_frame = 1; // a held key repeats after 14 ticks
      host_InputInject(HOST_INPUT_KEYBOARD, kKeyM, HOST_INPUT_DOWN);
      s.phase = 1;
      return;
    case 1: // the map on top: M let go
      if (!map_on_top()) {
        if (++s.wait > kWaitFrames) s.phase = 9;
        return;
      }
      host_InputInject(HOST_INPUT_KEYBOARD, kKeyM, 0);
      s.opened = true;
      s.picture_w = ob_KarteW;
      s.phase = 2, s.wait = 0;
      return;
    case 2: { // a few frames later, still open: a click on the workshop's marker
      if (++s.wait < 4) return;
      if (!map_on_top()) {
        s.phase = 9;
        return;
      }
      const d2_Obj* o = d2_GetObj(ob_KartenMarkerOf(werk));
      if (!o || !o->owner) {
        s.phase = 9;
        return;
      }
      const int32_t x = o->x + o->width / 2, y = o->y + o->height / 2;
      const d2_Win* w = o->owner;
      s.marker_in_view = x >= w->x && x < w->x + w->width && y >= w->y && y < w->y + w->height;
      ticks_per_frame = 1;
      roundt::Click(x, y);
      s.phase = 3, s.wait = 0;
      return;
    }
    case 3: // the map closed, the camera on its flight
      if (map_on_top()) {
        if (++s.wait > kWaitFrames) s.phase = 9;
        return;
      }
      s.closed = true;
      roundt::g_draw_frames = 2; // the flight moves with the drawn frames
      s.flew = s.flew || sv_CameraFlying();
      if (sv_CameraFlying() || ++s.wait < 3) return;
      s.after = ground_distance(werk);
      s.phase = 9;
      return;
    default:
      ticks_per_frame = roundt::kTicksPerFrame;
      main_Runde = MAIN_MAX_ROUNDS - 1; // the day ends the game
      if (sv_MasterTop > 0 && !RoundGame_InGame() && ++s.wait > kWaitFrames) sv_CloseTopScreens(1);
      return;
    }
  };
  snprintf(ls_Start.stadt, sizeof ls_Start.stadt, "%s", "Augsburg");
  main_RunGame(0);
  EXPECT_TRUE(g_map.opened) << "key M opened no map";
  EXPECT_EQ(g_map.picture_w, 800) << "the town's picture was not loaded";
  EXPECT_TRUE(g_map.marker_in_view) << "the workshop's marker is outside the view";
  EXPECT_TRUE(g_map.closed) << "the pick did not close the map";
  EXPECT_TRUE(g_map.flew) << "the camera did not fly";
  ASSERT_GE(g_map.before, 0.0f);
  ASSERT_GE(g_map.after, 0.0f) << "the flight did not end";
  EXPECT_LT(g_map.after, g_map.before) << "the camera did not come closer to the workshop";
}

} // namespace
