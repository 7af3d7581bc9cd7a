// A new game on the demo data: a plague the town person requests on the first day shows the
// player the grim reaper, a figure of the stock model that rises over the plague's origin,
// floats to a workshop, turns there and flies on.
#include <cmath>
#include <cstring>

#include "actions/handlers/he_leben.h"
#include "actions/he.h"
#include "actions/he_persons.h"
#include "engine3d/d3_types.h"
#include "gamestate/commands/cm_request.h"
#include "shell/ingame/sv_pick.h"
#include "tests/shell/round_fixture.h"

namespace {

using roundt::RoundGame;

struct Seen {
  bool requested = false;
  int32_t reapers = 0;   // reaper actions seen at once, at most
  bool figure = false;   // one had its figure
  d3_Vec3 start{};       // where that figure was first seen
  float moved = 0.0f;    // the farthest it got from there
  int32_t target = -1;   // the building it flew to first
  int32_t arrivals = 0;  // buildings it reached
  int32_t last = -1;
  d3_Vec3 turned{};      // where it was at its first arrival
  float onwards = 0.0f;  // the farthest it got from there after its turn
};
Seen g_seen;

TEST_F(RoundGame, APlagueShowsTheGrimReaperFloatingOverTheTown) {
  g_seen = {};
  roundt::g_observer = [] {
    if (!InGameScreen() || !gm_StadtCharacter) return;
    Seen& s = g_seen;
    if (!s.requested && gm_CurrentDate.hour >= 9) {
      s.requested = true;
      HE_request r = he_NewRequest(89, gm_StadtCharacter->id, HE_FLAG_DECIDING);
      const int32_t severity = 1;
      std::memcpy(r.data, &severity, 4);
      gm_SetTimeOfDay(&r.start_date, 11, 0, 0);
      cm_RequestAllocHE(&r);
      main_Runde = MAIN_MAX_ROUNDS - 1; // this day ends the game
    }
    int32_t reapers = 0;
    for (HE* a = he_FindFirst(1, HE_KEY_TYPE, 120); a; a = he_fn_Handlung()) {
      ++reapers;
      const d3_Object* o = he_SensenmannFigure(a);
      if (!o) continue;
      if (!s.figure) {
        s.figure = true;
        s.start = o->pos;
        s.target = he_GetData32(a, 8);
      }
      if (s.last != -1 && he_GetData32(a, 4) != s.last && ++s.arrivals == 1) s.turned = o->pos;
      s.last = he_GetData32(a, 4);
      if (s.arrivals > 0) {
        const float tx = o->pos.x - s.turned.x, tz = o->pos.z - s.turned.z;
        s.onwards = std::fmax(s.onwards, std::sqrt(tx * tx + tz * tz));
      }
      const float dx = o->pos.x - s.start.x, dz = o->pos.z - s.start.z;
      s.moved = std::fmax(s.moved, std::sqrt(dx * dx + dz * dz));
    }
    if (reapers > s.reapers) s.reapers = reapers;
  };
  snprintf(ls_Start.stadt, sizeof ls_Start.stadt, "%s", "Augsburg");
  sv_ResetPick();
  main_RunGame(0);
  sv_ResetPick();
  const Seen& s = g_seen;
  ASSERT_TRUE(s.requested);
  EXPECT_EQ(s.reapers, 1); // the one human player's
  ASSERT_TRUE(s.figure);
  EXPECT_NE(s.target, -1);
  EXPECT_GT(s.moved, 100.0f);
  // It reached its first workshop, turned by the engine's flight and flew on.
  EXPECT_GE(s.arrivals, 1);
  EXPECT_GT(s.onwards, 100.0f);
}

} // namespace
