// The display in a running game on the demo town: the frame, the date, the clock, the money
// and the coat of arms on the first drawn frames of the town view; a double click into the
// player's workshop shows the loading bar while the room loads and then the ground plan with
// its room icon. With VOBRA_HUD_SHOT_DIR set, the two screens are written there as PNG files
// (display.png, workshop.png) to look at.
#include <cstdlib>
#include <string>
#include <vector>

#include "display/d2_archive.h"
#include "engine3d/d3_frame.h"
#include "gamestate/gm_gebaeude.h"
#include "locations/lc_location.h"
#include "locations/lc_screen.h"
#include "shell/ingame/sv_appearance.h"
#include "shell/ingame/sv_hud.h"
#include "shell/ingame/sv_pick.h"
#include "shell/ingame/sv_view.h"
#include "tests/shell/drawn_game.h"
#include "units/d2.v1/d2_obj.h"

namespace {

using roundt::RoundGame;

constexpr int kCarpentry = 41;
constexpr int32_t kDrawnFrames = 12;

struct Watch {
  gm_GebaeudeInst* workshop = nullptr;
  int32_t phase = 0, wait = 0, x = -1, y = -1;
  bool panel_open = false, wappen = false, frame_drawn = false, money = false;
  int32_t pennants = -1;
  bool inside = false;
  int32_t load_calls = 0;
  int32_t icons = 0;
  bool done = false;
};
Watch* g_watch = nullptr;

int32_t icon_count() {
  int32_t n = 0;
  for (int32_t h : sv_Hud.room_icons) n += h >= 0;
  return n;
}

class HudGame : public roundt::DrawnGame {};

TEST_F(HudGame, TheTownViewShowsTheDisplayAndTheWorkshopItsGroundPlan) {
  Watch w;
  g_watch = &w;
  roundt::g_drawn_until = &w.done;
  roundt::g_observer = [] {
    Watch& s = *g_watch;
    ticks_per_frame = roundt::kTicksPerFrame;
    if (s.phase == 0 && !roundt::CameraSettled()) return; // the pointer off the edges
    if (s.phase == 0 && InGameScreen() && gm_CurrentPlayer) {
      if (++s.wait < kDrawnFrames) return;
      s.panel_open = sv_GamePanelOpen();
      const d2_Obj* arms = d2_GetObj(sv_Hud.objects[SV_HUD_WAPPEN]);
      s.wappen = arms && arms->ref_entry == d2_FindGfx("_STADTWAPPEN_AUGSBURG");
      const d2_Obj* money = d2_GetObj(sv_Hud.objects[SV_HUD_MONEY]);
      s.money = money && money->text && money->text[0];
      if (gfx_Surface* ws = d2_WorkSurface; ws && gfx_LockSurface(ws)) {
        const uint16_t p = reinterpret_cast<const uint16_t*>(ws->pixels + intptr_t(300) * ws->pitch)[d2_ScreenWidth - 50];
        s.frame_drawn = p != 0; // the frame's panel on the right
        gfx_UnlockSurface(ws);
      }
      roundt::Shot("display.png");
      s.workshop = roundt::WorkshopOf(gm_CurrentPlayer);
      ASSERT_NE(s.workshop, nullptr);
      d3_Object* found[SV_MAX_WIMPEL];
      s.pennants = sv_FindWimpel(s.workshop, found, SV_MAX_WIMPEL);
      int32_t r[4];
      ASSERT_TRUE(d3_GetObjectScreenRect(gm_GetGeb3DObjekt(s.workshop), r));
      s.x = (r[0] + r[2]) / 2, s.y = (r[1] + r[3]) / 2;
      host_InputSetCursorPos(host_WindowMain(), s.x, s.y);
      s.phase = 1;
      s.wait = 0;
    } else if (s.phase == 1) {
      if (++s.wait < 3) return;
      ticks_per_frame = 1;
      roundt::Click(s.x, s.y);
      s.phase = 2;
    } else if (s.phase == 2) {
      ticks_per_frame = 1;
      roundt::Click(s.x, s.y);
      s.phase = 3;
      s.wait = 0;
    } else if (s.phase == 3 && lc_CurrentRaum && sv_MasterTop > 0 &&
               sv_MasterStack[sv_MasterTop].identity != sv_ScreenIdOf(lc_EnterGebaeude)) {
      if (++s.wait < kDrawnFrames) return;
      s.inside = true;
      s.load_calls = sv_Hud.load_calls;
      s.icons = icon_count();
      roundt::Shot("workshop.png");
      s.phase = 4;
      s.done = true;
    } else if (s.phase == 3 && ++s.wait > 400) {
      s.done = true;
    }
    if (s.done) { // the game ends at once
      main_QuitGame = 1;
      sv_CloseTopScreens(sv_MasterTop);
    }
  };
  snprintf(ls_Start.stadt, sizeof ls_Start.stadt, "%s", "Augsburg");
  const gm_GebaeudeProt* carpentry = gm_GebProt(kCarpentry);
  ASSERT_NE(carpentry, nullptr);
  main_NewPlayer.beruf = uint8_t(carpentry->berufe[0]);
  sv_ResetPick(); // a game before may have left contacts into its freed scenes
  main_RunGame(0);
  g_watch = nullptr;
  sv_ResetPick(); // the contacts point into the freed scenes
  EXPECT_TRUE(w.panel_open);
  EXPECT_TRUE(w.wappen);
  EXPECT_TRUE(w.money);
  EXPECT_TRUE(w.frame_drawn);
  EXPECT_EQ(w.pennants, 1) << "the joinery's flag point";
  ASSERT_TRUE(w.inside) << "the workshop was not entered";
  EXPECT_GT(w.load_calls, 0) << "the room's load showed no bar";
  EXPECT_EQ(sv_Hud.load_bar, -1) << "the game's end takes a bar left over";
  EXPECT_EQ(w.icons, 1) << "the work room's icon";
  EXPECT_FALSE(sv_GamePanelOpen()) << "the game's end closes the display";
}

} // namespace
