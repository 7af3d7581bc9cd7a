// A new game on the demo town played headless: the player stands in his residence's study,
// opens its tech tree as the building options open it and buys the writing desk; the upgrade
// group comes back executed (the money paid, the object work made). Then he is given the
// robbers' camp, enters its upgrade spot and picks "UPGRADE": the tree opens for it.
#include <cstring>

#include "actions/he.h"
#include "engine3d/d3.h"
#include "engine3d/d3_frame.h"
#include "engine3d/d3_types.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/eval_geld.h"
#include "gamestate/eval_techtree.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_gebaeude.h"
#include "gamestate/gm_objekt.h"
#include "locations/lc_contacts.h"
#include "locations/lc_location.h"
#include "locations/lc_regal.h"
#include "locations/lc_screen.h"
#include "panels/lc_techtree.h"
#include "shell/ingame/sv_pick.h"
#include "tests/shell/form_probe.h"
#include "tests/shell/round_fixture.h"

namespace {

using roundt::RoundGame;

constexpr int kStudy = 19, kDesk = 60, kCamp = 39;
constexpr uint8_t kEscape = 1; // the key code of Escape

gm_GebaeudeInst* first_of(int prototype) {
  for (int i = 0; i < GM_MAX_GEBAEUDE; ++i)
    if (lpGebaeudeINST[i].prototype == prototype) return &lpGebaeudeINST[i];
  return nullptr;
}

const d2_Obj* any_area(const char* label) {
  for (const d2_Form& f : d2_Forms) {
    if (!f.in_use) continue;
    for (int n = 0; n < f.window_count; ++n)
      if (const d2_Obj* o = fprobe::area(f.name, n, label)) return o;
  }
  return nullptr;
}

const d2_Obj* node_of(int prototype) {
  for (int i = 0; i < eval_TechNodeCount; ++i)
    if (eval_TechNodes[i].prototype == prototype) return d2_GetObj(eval_TechNodes[i].frame);
  return nullptr;
}

bool tree_open() { return fprobe::top() == sv_ScreenIdOf(lc_OpenTechTree); }

HE* made(uint8_t type) {
  for (HE& a : he_Table)
    if (a.type == type && a.phase >= 0) return &a;
  return nullptr;
}

void back_to_game() {
  for (int i = sv_MasterTop; i > 0; --i)
    if (sv_MasterStack[i].identity == sv_GameScreen) {
      if (sv_MasterTop > i) sv_CloseTopScreens(sv_MasterTop - i);
      return;
    }
}

struct Play {
  int phase = 0, wait = 0, frames = 0;
  gm_GebaeudeInst* home = nullptr;
  gm_GebaeudeInst* camp = nullptr;
  int levels = 0;
  int32_t money_before = -1, money_after = -1;
  bool bought = false, camp_tree = false;
  int stuck = -1;
}* g_play = nullptr;

bool step(Play& s) {
  gm_Character* me = gm_CurrentPlayer;
  switch (s.phase) {
  case 0: // into the study
    s.home = gm_GetWohnsitz(me);
    if (!s.home) return ADD_FAILURE() << "no residence", false;
    s.phase = 1;
    lc_EnterGebaeude(s.home, kStudy);
    return true;
  case 1: // the tree as the options panel opens it: its frames run in here
    if (fprobe::top() != sv_ScreenIdOf(lc_ScreenArbeitszimmer)) return true;
    if (++s.wait < 3) return true;
    s.phase = 2, s.wait = 0;
    gm_Hook.lc_OpenTechTree(s.home, kStudy);
    s.phase = 6;
    return true;
  case 2: // the desk's node
    if (!tree_open()) return true;
    s.levels = eval_TechLevelCount;
    if (++s.wait < 3) return true;
    s.money_before = eval_GetSlotGeld(me->slot);
    fprobe::click(node_of(kDesk));
    s.phase = 3, s.wait = 0;
    return true;
  case 3: // yes on the question
    if (const d2_Obj* yes = any_area("Yes")) {
      if (++s.wait < 3) return true;
      fprobe::click(yes);
      s.phase = 4, s.wait = 0;
    } else if (tree_open() && ++s.wait > 30) {

      s.phase = 2, s.wait = 0; // the click was lost: again
    }
    return true;
  case 4: // the group executed
    if (!made(LC_HE_OBJEKT_BAUEN) && !gm_FindInTree(gm_FirstObjekt(s.home), kDesk)) return true;
    s.bought = true;
    s.money_after = eval_GetSlotGeld(me->slot);
    sv_CloseTopScreens(1); // the tree
    return true;
  case 6: // back in the study: on to the camp
    back_to_game();
    s.phase = 7;
    return true;
  case 7:
    if (!fprobe::in_game()) return true;
    s.camp = first_of(kCamp);
    if (!s.camp) return ADD_FAILURE() << "no camp", false;
    cm_RequestChangeGebOwner(s.camp->id, me->id, me->id);
    s.phase = 8;
    return true;
  case 8:
    if (s.camp->betreiber != me->slot) return true;
    s.phase = 9;
    lc_EnterOeffentlich(s.camp);
    return true;
  case 9: { // its upgrade spot's screen: entered as a click on the room object enters it
    if (lc_CurOeffentlich != s.camp) return true;
    gm_ObjektInst* spot = gm_FindInTree(gm_FirstObjekt(s.camp), LC_RAUM_UPGRADE);
    if (!spot) return ADD_FAILURE() << "no upgrade spot in the camp", false;
    if (++s.wait < 3) return true;
    s.phase = 10, s.wait = 0;
    lc_EnterRaum(spot);
    s.phase = 13;
    return true;
  }
  case 10: { // "UPGRADE" clicked
    if (fprobe::top() != sv_ScreenIdOf(lc_ScreenUpgrade)) return true;
    // The spot stands in the scene without a hover text: picked as the pointer picks it.
    d3_Object* o = d3_FindObject(nullptr, D3_WALK_ALL, LC_SPOT_UPGRADE, nullptr);
    if (!o || ++s.wait < 4) return true;
    sv_SetTestClick(o);
    s.phase = 11, s.wait = 0;
    return true;
  }
  case 11:
    if (!tree_open()) {
      if (++s.wait > 40) s.phase = 10, s.wait = 0;
      return true;
    }
    s.camp_tree = node_of(kDesk) != nullptr;
    back_to_game();
    s.phase = 12;
    return true;
  case 12:
  case 13:
    return !fprobe::in_game();
  }
  return false;
}

TEST_F(RoundGame, TheStudysTechTreeBuysAFurnishingAndTheCampsUpgradeSpotOpensIt) {
  Play p;
  g_play = &p;
  bool settled = false;
  roundt::g_observer = [&settled] {
    Play& s = *g_play;
    ticks_per_frame = roundt::kTicksPerFrame;
    if (s.phase < 20 && ++s.frames > 6000) {
      s.stuck = s.phase, s.phase = 20;
      fprintf(stderr, "stuck %d: top tree %d\n", s.stuck, int(tree_open()));
    }
    if (s.phase == 20) {
      main_Runde = MAIN_MAX_ROUNDS - 1; // the day ends the game
      back_to_game();
      s.phase = 21, s.wait = 0;
      return;
    }
    if (s.phase > 20) {
      // The day ends as a player ends it: a question the living town puts to him on the way
      // (the camp's band, his now, meets a cart and asks whether to fight) he turns down.
      if (sv_MasterTop > 1 && sv_MasterStack[sv_MasterTop - 1].identity == sv_GameScreen &&
          !main_IsReportScreen(fprobe::top()) && ++s.wait % 20 == 0) {
        host_InputInject(HOST_INPUT_KEYBOARD, kEscape, HOST_INPUT_DOWN);
        host_InputInject(HOST_INPUT_KEYBOARD, kEscape, 0);
      }
      return;
    }
    if (!settled) {
      if (!fprobe::in_game() || !gm_CurrentPlayer || !roundt::CameraSettled()) return;
      settled = true;
      return;
    }
    ticks_per_frame = 1;
    if (!step(s)) s.phase = 20;
  };
  snprintf(ls_Start.stadt, sizeof ls_Start.stadt, "%s", "Augsburg");
  sv_ResetPick();
  main_RunGame(0);
  g_play = nullptr;
  sv_ResetPick();
  EXPECT_EQ(p.stuck, -1);
  EXPECT_EQ(p.levels, 2);
  EXPECT_TRUE(p.bought);
  EXPECT_LT(p.money_after, p.money_before);
  EXPECT_TRUE(p.camp_tree);
}

} // namespace
