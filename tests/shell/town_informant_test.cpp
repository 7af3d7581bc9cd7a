// A new game on the demo town, headless: the player takes over the Gasthof, enters its guest
// room, opens the dark corner as its landlord and clicks the commission; the informant's
// action starts for the tavern and the room of its dark corner, and the informant comes.
#include <cstring>

#include "actions/handlers/he_dunkleecke.h"
#include "actions/he.h"
#include "actions/he_persons.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/gm_gebaeude.h"
#include "gamestate/gm_hooks.h"
#include "gamestate/gm_objekt.h"
#include "locations/lc_location.h"
#include "locations/lc_screen.h"
#include "locations/lc_wirtshaus.h"
#include "panels/lc_wirtshaus.h"
#include "tests/shell/form_probe.h"
#include "tests/shell/round_fixture.h"

namespace {

using roundt::RoundGame;
using namespace fprobe;

constexpr int kWait = 6;
constexpr int kGasthof = 55, kGastraum = 288;
constexpr int kFramesForTheInformant = 4000;

struct Visit {
  int phase = 0, wait = 0, frames = 0;
  int32_t tavern = -1, room = -1;
  bool landlord = false, clicked = false;
  int32_t serial = -1, data_tavern = -2, data_room = -2, phase_seen = -3;
} g_v;

bool waited() { return ++g_v.wait >= kWait; }

gm_GebaeudeInst* gasthof() {
  for (int i = 0; i < GM_MAX_GEBAEUDE; ++i)
    if (lpGebaeudeINST[i].prototype == kGasthof) return &lpGebaeudeINST[i];
  return nullptr;
}

HE* informant() {
  return he_FindFirst(2, HE_KEY_TYPE, int32_t(HE_DUNKLE_ECKE), HE_KEY_OWNER, g_v.tavern);
}

void watch() {
  Visit& v = g_v;
  gm_Character* p = gm_CurrentPlayer;
  if (!p) return;
  switch (v.phase) {
  case 0: {
    if (!in_game() || !roundt::CameraSettled()) return;
    gm_CurrentDate.hour = 14;
    gm_GebaeudeInst* tavern = gasthof();
    gm_ObjektInst* corner = tavern ? gm_FindInTree(gm_FirstObjekt(tavern), GM_DUNKLE_ECKE) : nullptr;
    if (!corner) {
      ADD_FAILURE() << "no Gasthof with a dark corner";
      return quit();
    }
    v.tavern = tavern->id;
    v.room = corner->parent_id;
    cm_RequestChangeGebOwner(tavern->id, p->id, p->id);
    for (int i = 0; i < 6; ++i) gm_Hook.sv_PollCommands();
    v.landlord = tavern->betreiber == p->slot;
    // The last commission lies a round back, so the landlord may give one now.
    gm_SetInt32(corner->class_data, GM_ECKE_RUNDE, gm_CurrentDate.round - 1);
    v.phase = 1, v.wait = 0;
    lc_EnterGebaeude(tavern, kGastraum); // the visit's frames run in here
    return quit();
  }
  case 1:
    if (top() != sv_ScreenIdOf(lc_ScreenWirtshaus) || !waited()) return;
    v.phase = 2, v.wait = 0;
    gm_Hook.lc_OpenDunkleEcke(lc_CurGebaeude, nullptr);
    v.phase = 3, v.wait = 0, v.frames = 0;
    return;
  case 2:
    if (top() != sv_ScreenIdOf(lc_DunkleEckeWirt) || !waited()) return;
    if (const d2_Obj* o = area(LC_FORM_DUNKLE_ECKE, 2, "Send someone to listen around")) {
      click(o);
      v.clicked = true;
    } else {
      ADD_FAILURE() << "the landlord is offered no commission";
      right_click();
    }
    v.phase = 9;
    return;
  case 3: // the informant's action, until he is there
    if (HE* a = informant()) {
      v.serial = a->serial;
      v.data_tavern = he_GetData32(a, HE_ECKE_TAVERNE);
      v.data_room = he_GetData32(a, HE_ECKE_RAUM);
      v.phase_seen = a->phase;
      if (a->phase >= HE_ECKE_WEITER) v.phase = 4;
    }
    if (++v.frames > kFramesForTheInformant) v.phase = 4;
    return;
  case 4:
    if (top() == sv_ScreenIdOf(lc_ScreenWirtshaus) && waited()) {
      right_click();
      v.wait = 0;
    }
    return;
  default: return;
  }
}

TEST_F(RoundGame, TheLandlordsCommissionSendsTheInformantOut) {
  g_v = {};
  roundt::g_observer = watch;
  snprintf(ls_Start.stadt, sizeof ls_Start.stadt, "%s", "Augsburg");
  main_RunGame(0);
  EXPECT_TRUE(g_v.landlord) << "the player does not run the Gasthof";
  ASSERT_TRUE(g_v.clicked);
  EXPECT_NE(g_v.serial, -1) << "no informant's action for the tavern";
  EXPECT_EQ(g_v.data_tavern, g_v.tavern);
  EXPECT_EQ(g_v.data_room, g_v.room);
  EXPECT_GE(g_v.phase_seen, HE_ECKE_WEITER) << "the informant did not come";
}

} // namespace
