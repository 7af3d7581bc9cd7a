// The info panel in a running game on the demo town: a click on the player's workshop shows
// the building panel, then a worker of his (or, with none yet, the player himself) the person
// panel and his cart the cart panel. The workshop is clicked where it stands in the view;
// the worker and the cart are selected as the picking selects them, since the figures'
// picking comes with the game camera's clicks. With VOBRA_HUD_SHOT_DIR set, each screen is written there as
// a PNG file (info_workshop.png, info_worker.png, info_cart.png) to look at.
#include <cstdlib>
#include <string>
#include <vector>

#include "engine3d/d3_figure.h"
#include "engine3d/d3_frame.h"
#include "gamestate/gm_gebaeude.h"
#include "shell/ingame/sv_infopanel.h"
#include "shell/ingame/sv_pick.h"
#include "gamestate/gm_hooks.h"
#include "tests/shell/drawn_game.h"
#include "units/d2.v1/d2_obj.h"

namespace {

using roundt::RoundGame;

constexpr int kCarpentry = 41;
constexpr int32_t kSettle = 6;

struct Watch {
  int32_t phase = 0, wait = 0, x = 0, y = 0;
  gm_GebaeudeInst* workshop = nullptr;
  gm_Character* worker = nullptr;
  gm_ObjektInst* cart = nullptr;
  sv_InfoKind kinds[3] = {SV_INFO_NONE, SV_INFO_NONE, SV_INFO_NONE};
  bool clicked[3] = {};
  bool done = false;
};
Watch* g_watch = nullptr;

bool centre_of(d3_Object* obj, int32_t* x, int32_t* y) {
  int32_t r[4];
  if (!obj || !d3_GetObjectScreenRect(obj, r)) return false;
  *x = (r[0] + r[2]) / 2, *y = (r[1] + r[3]) / 2;
  return *x >= 0 && *y >= 0 && *x < d2_ScreenWidth && *y < d2_ScreenHeight;
}

gm_Character* worker_of(const gm_GebaeudeInst* geb) {
  for (gm_Character& p : gm_Characters)
    if (p.slot != GM_SLOT_NONE && p.active && gm_GetArbeitsplatz(&p) == geb && p.slot != geb->betreiber) return &p;
  return nullptr;
}

gm_ObjektInst* cart_of(const gm_Character* player) {
  for (int i = 0; i < GM_MAX_OBJEKTE; ++i) {
    gm_ObjektInst* o = &lpObjekteINST[i];
    if (o->prototype && gm_ObjKlasse(o->prototype) == 29 && o->holder_id == player->id) return o;
  }
  return nullptr;
}

class InfoPanelGame : public roundt::DrawnGame {};

TEST_F(InfoPanelGame, TheWorkshopAWorkerAndTheCartShowTheirPanels) {
  Watch w;
  g_watch = &w;
  roundt::g_drawn_until = &w.done;
  roundt::g_observer = [] {
    Watch& s = *g_watch;
    ticks_per_frame = roundt::kTicksPerFrame;
    if (s.done) { // the game ends at once
      main_QuitGame = 1;
      sv_CloseTopScreens(sv_MasterTop);
      return;
    }
    if (!InGameScreen() || !gm_CurrentPlayer) return;
    if (s.phase == 0 && !roundt::CameraSettled()) return; // the start view, the pointer off the edges
    ticks_per_frame = 1;
    // The frame after the click draws the building's panel.
    if (s.phase == 2 && s.kinds[0] == SV_INFO_NONE && sv_InfoPanel.kind == SV_INFO_GEBAEUDE) {
      s.kinds[0] = SV_INFO_GEBAEUDE;
      roundt::Shot("info_workshop.png");
    }
    if (++s.wait < kSettle) return;
    int32_t x = 0, y = 0;
    switch (s.phase) {
    case 0: // the camera to the workshop, then the pointer over it
      if (!s.workshop) {
        s.workshop = roundt::WorkshopOf(gm_CurrentPlayer);
        if (s.workshop) gm_Hook.sv_SetViewToGebaeude(s.workshop);
        s.wait = 0;
        return;
      }
      if (!centre_of(gm_GetGeb3DObjekt(s.workshop), &x, &y)) {
        s.done = true;
        return;
      }
      s.x = x, s.y = y;
      host_InputSetCursorPos(host_WindowMain(), x, y);
      break;
    case 1: // one click: selected, not entered
      roundt::Click(s.x, s.y);
      s.clicked[0] = true;
      break;
    case 2:
      s.worker = worker_of(s.workshop);
      if (!s.worker) s.worker = gm_CurrentPlayer; // a new workshop may have nobody yet
      sv_ResetSelection();
      sv_Highlight[s.worker->slot] = 1; // the pick's selection: his highlight byte too
      sv_PickState.selected_person = s.worker;
      sv_PickState.selected_count = 1;
      break;
    case 3:
      s.kinds[1] = sv_InfoPanel.kind;
      roundt::Shot("info_worker.png");
      s.cart = cart_of(gm_CurrentPlayer);
      sv_ResetCharacterFlags();
      if (s.cart) sv_PickState.selected_objekt = s.cart;
      break;
    case 4:
      s.kinds[2] = sv_InfoPanel.kind;
      roundt::Shot("info_cart.png");
      s.done = true;
      return;
    default: return;
    }
    ++s.phase;
    s.wait = 0;
  };
  snprintf(ls_Start.stadt, sizeof ls_Start.stadt, "%s", "Augsburg");
  const gm_GebaeudeProt* carpentry = gm_GebProt(kCarpentry);
  ASSERT_NE(carpentry, nullptr);
  main_NewPlayer.beruf = uint8_t(carpentry->berufe[0]);
  sv_ResetPick();
  main_RunGame(0);
  g_watch = nullptr;
  sv_ResetPick();
  ASSERT_TRUE(w.clicked[0]) << "the workshop is not in its view";
  EXPECT_EQ(w.kinds[0], SV_INFO_GEBAEUDE);
  ASSERT_NE(w.worker, nullptr);
  EXPECT_EQ(w.kinds[1], SV_INFO_PERSONEN);
  if (w.cart) {
    EXPECT_EQ(w.kinds[2], SV_INFO_TRANSPORTER);
  }
  EXPECT_EQ(sv_InfoPanel.form, -1) << "the game's end closes the panel";
}

} // namespace
