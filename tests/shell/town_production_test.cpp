// A new game on the demo data played as a user would, headless: the carpenter enters his
// workshop, clicks its production spot, picks his worker in the player bar and a product in
// the panel, and the workshop's production runs with him.
#include <cstring>

#include "actions/handlers/he_prod.h"
#include "actions/he.h"
#include "actions/he_persons.h"
#include "engine3d/d3_figure.h"
#include "engine3d/d3_frame.h"
#include "engine3d/d3_types.h"
#include "gamestate/gm_beruf.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_gebaeude.h"
#include "gamestate/gm_objekt.h"
#include "locations/lc.h"
#include "locations/lc_produktion.h"
#include "locations/lc_screen.h"
#include "shell/ingame/sv_pick.h"
#include "shell/ingame/sv_playerbar.h"
#include "tests/shell/round_fixture.h"
#include "units/d2.v1/d2_obj.h"

namespace {

using roundt::RoundGame;

constexpr uint8_t kCarpentryGroup = 3;
constexpr int16_t kChair = 341, kWood = 468;
constexpr char kSpot[] = "contact_PRODUKTION_TISCHLER";

struct Play {
  gm_GebaeudeInst* workshop = nullptr;
  int32_t x = -1, y = -1;
  int phase = 0, wait = 0, frames = 0, stuck = -1;
  bool panel_open = false, bar_listed = false;
  int32_t workers = 0;
};
Play* g_play = nullptr;

void press(int32_t x, int32_t y) { roundt::Click(x, y); }
void press(const d2_Obj* o) {
  if (o) press(o->x + o->width / 2, o->y + o->height / 2);
}
void right_click() {
  host_InputInject(HOST_INPUT_MOUSE, HOST_MOUSE_BUTTON1, HOST_INPUT_DOWN);
  host_InputInject(HOST_INPUT_MOUSE, HOST_MOUSE_BUTTON1, 0);
}

d3_Object* contact(const char* name) {
  for (const sv_Contact& c : sv_StatusText)
    if (c.object && std::strcmp(c.object->name, name) == 0) return c.object;
  return nullptr;
}

HE* production_of(const gm_GebaeudeInst* geb) {
  for (HE* a = he_FindFirst(2, HE_KEY_TYPE, int32_t(HE_PRODUKTION), HE_KEY_OWNER, geb->id); a; a = he_fn_Handlung())
    if (a->owner == geb->id && uint16_t(he_GetData16(a, 0)) == kChair) return a;
  return nullptr;
}

TEST_F(RoundGame, TheCarpenterSetsHisWorkerToMakeChairsFromTheProductionPanel) {
  Play p;
  g_play = &p;
  roundt::g_observer = [] {
    Play& s = *g_play;
    ticks_per_frame = roundt::kTicksPerFrame;
    if (s.phase < 9 && ++s.frames > 3000) s.stuck = s.phase, s.phase = 9; // stuck: end the day, the checks fail
    // The workshop's place on the screen is taken once the camera rests at the start view.
    if (s.phase == 0 && !s.workshop && !roundt::CameraSettled()) return;
    if (s.phase == 0 && InGameScreen() && gm_CurrentPlayer) {
      if (!s.workshop) {
        s.workshop = roundt::WorkshopOf(gm_CurrentPlayer);
        ASSERT_NE(s.workshop, nullptr);
        int32_t r[4];
        ASSERT_TRUE(d3_GetObjectScreenRect(gm_GetGeb3DObjekt(s.workshop), r));
        s.x = (r[0] + r[2]) / 2, s.y = (r[1] + r[3]) / 2;
        host_InputSetCursorPos(host_WindowMain(), s.x, s.y);
        // Wood for two batches in the storage, as bought at the market.
        gm_ObjektInst* lager = gm_FindInTree(gm_FirstObjekt(s.workshop), LC_PROT_LAGER);
        ASSERT_NE(lager, nullptr);
        gm_CreateObjekt(lager->id, kWood, 5);
        return;
      }
      if (++s.wait < 3) return;
      ticks_per_frame = 1; // two clicks close enough to be a double click
      press(s.x, s.y);
      s.phase = 1;
    } else if (s.phase == 1) {
      ticks_per_frame = 1;
      // The input layer may have taken the first click as the second of an older one.
      if (!InGameScreen() || lc_CurrentRaum) {
        s.phase = 2;
        s.wait = 0;
        return;
      }
      press(s.x, s.y);
      s.phase = 2;
      s.wait = 0;
    } else if (s.phase == 2 && !lc_CurrentRaum && InGameScreen() && ++s.wait > 100) {
      s.phase = 0; // the double click did not take: again
      s.wait = 0;
    } else if (s.phase == 2 && lc_CurrentRaum && Top() != sv_ScreenIdOf(lc_EnterGebaeude)) {
      if (++s.wait < 5) return;
      d3_Object* spot = contact(kSpot);
      if (!spot) return; // the room's screen registers it
      int32_t r[4];
      if (!d3_GetObjectScreenRect(spot, r)) return;
      press((r[0] + r[2]) / 2, (r[1] + r[3]) / 2);
      s.phase = 3;
      s.wait = 0;
    } else if (s.phase == 3) {
      if (Top() != sv_ScreenIdOf(lc_ProduktionPanel)) {
        if (++s.wait > 200) s.phase = 9;
        return;
      }
      s.panel_open = true;
      if (++s.wait < 4) return;
      // The bar lists the worker the hiring gave a figure in the workshop.
      uint16_t slots[SV_BAR_SLOTS];
      if (sv_PlayerBarWorkers(slots, nullptr, SV_BAR_SLOTS) == 0) return;
      s.bar_listed = true;
      press(d2_GetObj(sv_BarSlots[0].portrait)); // the worker's portrait
      s.phase = 4;
      s.wait = 0;
    } else if (s.phase == 4) {
      if (++s.wait < 4) return;
      for (int k = 0; k < lc_ProduktionRowCount; ++k)
        if (lc_ProduktionRows[k].product == kChair) press(d2_GetObj(lc_ProduktionRows[k].icon));
      s.phase = 5;
      s.wait = 0;
    } else if (s.phase == 5) {
      if (++s.wait < 20) return;
      if (HE* a = production_of(s.workshop)) s.workers = a->param[HE_WORKERS_1] + a->param[HE_WORKERS_2];
      right_click(); // closes the panel
      s.phase = 6;
      s.wait = 0;
    } else if (s.phase == 6) {
      if (++s.wait < 5) return;
      s.phase = 9;
    } else if (s.phase == 9) {
      main_Runde = MAIN_MAX_ROUNDS - 1; // the day ends the game
      s.phase = 10;
    }
  };
  snprintf(ls_Start.stadt, sizeof ls_Start.stadt, "%s", "Augsburg");
  main_NewPlayer.beruf = gm_GetBerufId(kCarpentryGroup, 1);
  sv_ResetPick(); // a game before may have left contacts into its freed scenes
  main_RunGame(0);
  g_play = nullptr;
  sv_ResetPick(); // the contacts still point into the freed scenes
  EXPECT_EQ(p.stuck, -1);
  EXPECT_TRUE(p.panel_open);
  EXPECT_TRUE(p.bar_listed);
  EXPECT_GE(p.workers, 1);
}

} // namespace
