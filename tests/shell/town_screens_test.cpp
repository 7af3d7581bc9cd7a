// The town view of a new game on the demo town, headless, clicked as a user clicks: a double
// click on the town hall enters its hall, which shows the hall's scene, and a right click
// leaves it; a click on a market stall opens the stall's trade panel, which offers the goods of
// the market's first stock with their names and prices, and a piece picked there is bought
// into the player's cart.
#include <cstring>

#include "engine3d/d3.h"
#include "engine3d/d3_frame.h"
#include "engine3d/d3_universe.h"
#include "engine3d/d3_walk.h"
#include "display/io_text.h"
#include "gamestate/eval_geb.h"
#include "gamestate/eval_preis.h"
#include "gamestate/gm_beruf.h"
#include "gamestate/gm_markt.h"
#include "gamestate/gm_objekt.h"
#include "gamestate/gm_gebaeude.h"
#include "gamestate/gm_hooks.h"
#include "locations/lc.h"
#include "locations/lc_handel.h"
#include "locations/lc_location.h"
#include "locations/lc_markt.h"
#include "locations/lc_screen.h"
#include "panels/ob_handel.h"
#include "panels/ob_inventar.h"
#include "shell/ingame/sv_pick.h"
#include "locations/init_scene.h"
#include "tests/shell/round_fixture.h"
#include "units/d2.v1/d2_obj.h"
#include "units/d2.v1/d2_prop.h"
#include "units/d2.v1/d2_win.h"

namespace {

using roundt::RoundGame;

constexpr int kRathaus = 38, kHalle = 270; // the council hall, the town hall beside the square, and its hall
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
  void (*open)() = nullptr; // opens the screen instead of the clicks
  bool scene_view = false; // the town scene's own view instead of the building's
  int32_t x = -1, y = -1;
  int32_t phase = 0;
  int32_t wait = 0;
  bool (*opened)() = nullptr;   // the screen that the click opens is on
  bool (*inside)() = nullptr;   // looks at it, a frame at a time, until it says it is done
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
      if (s.open) { // opened without a click: no place on the screen needed
        s.phase = 2, s.wait = 0;
        return;
      }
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
      if (s.open) {
        s.phase = 4, s.wait = 0;
        s.open(); // the screen runs its frames in here
        return;
      }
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
      if (s.inside && !s.inside()) return;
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
  int32_t room = -1;
} g_hall;

// The town hall beside the square is the council hall: a double click takes him into its hall.
TEST_F(TownScreens, ADoubleClickOnTheTownHallShowsTheCouncilHallsHallAndARightClickLeavesIt) {
  g_hall = {};
  Visit v;
  v.building = [] { return first_of([](gm_GebaeudeInst* g) { return g->prototype == kRathaus; }); };
  v.target = [] { return gm_GetGeb3DObjekt(g_visit->geb); };
  v.double_click = true;
  v.opened = [] { return lc_OpenBuilding() == g_visit->geb && !RoundGame_InGame(); };
  v.inside = [] { // the camera's flight in first: then he stands in a room
    static int frames = 0;
    if (!lc_CurrentRaum && ++frames < 400) return false;
    frames = 0;
    g_hall.universe = d3_CurrentUniverse;
    g_hall.empty = d3_UniverseEmpty(d3_CurrentUniversePtr);
    g_hall.room = lc_CurrentRaum ? lc_CurrentRaum->prototype : -1;
    return true;
  };
  snprintf(ls_Start.stadt, sizeof ls_Start.stadt, "%s", "Augsburg");
  run(v);
  EXPECT_TRUE(v.entered);
  EXPECT_EQ(g_hall.room, kHalle);
  EXPECT_GT(g_hall.universe, 0) << "the hall runs in a scene of its own";
  EXPECT_FALSE(g_hall.empty) << "the hall's scene is empty";
  EXPECT_TRUE(v.left) << "a right click did not leave the hall";
  EXPECT_EQ(lc_OpenBuilding(), nullptr);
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

// A purchase at the first stall with stock on the first day.
struct Kauf {
  int32_t step = 0;
  int16_t ware = 0;
  int32_t cell_stock = 0, stall_before = -1, stall_after = -1;
  int32_t money_before = -1, money_after = -1, held_before = -1, held_after = -1;
  bool named = false, priced = false;
  int32_t stalls_traded = 0, stalls_stocked = 0; // stalls whose list names a good with stock
  int32_t held_elsewhere = 0;                    // listed goods that another stall's store holds
  const char* stall = nullptr;                   // the first stall with stock, where the user buys
} g_kauf;

int32_t held_in(gm_ObjektInst* load, int ware) {
  gm_ObjektInst* o = load ? gm_FindInListe(gm_Children(load), ware) : nullptr;
  return o ? o->amount : 0;
}

int32_t money(gm_Character* p) { return gm_GetGeld(gm_CharListe(p), sv_CurrentStadt); }

// Every stall's goods list against its store: a listed good that this store lacks lies in no
// other stall's store either (the first stock goes to the stall that lists the good; the
// computer masters may have bought a good out since).
void look_at_stalls(gm_GebaeudeInst* markt) {
  for (const lc_Marktstand& st : lc_Marktstaende) {
    gm_ObjektInst* stall = gm_FindInTree(gm_FirstObjekt(markt), st.prototype);
    gm_ObjektInst* liste = stall ? gm_FindInListe(gm_Children(stall), OB_GOODS_LIST) : nullptr;
    gm_ObjektInst* store = stall ? gm_FindInListe(gm_Children(stall), GM_GENERAL_STORE) : nullptr;
    bool traded = false, stocked = false;
    for (gm_ObjektInst* o = gm_Children(liste); o; o = gm_Next(o)) {
      traded = true;
      gm_ObjektInst* held_there = gm_FindInListe(gm_Children(store), o->prototype);
      if (held_there && held_there->amount > 0) stocked = true;
      else if (gm_ObjektInst* elsewhere = gm_FindMarktstandLager(o->prototype); elsewhere && elsewhere != store)
        ++g_kauf.held_elsewhere;
    }
    g_kauf.stalls_traded += traded;
    g_kauf.stalls_stocked += stocked;
    if (stocked && !g_kauf.stall) g_kauf.stall = st.name;
  }
}

// The player's cart and its load; null when he has none.
gm_ObjektInst* cart_load(gm_Character* me) {
  gm_ObjektInst* carts[OB_KARREN_ZEILEN] = {};
  gm_GebaeudeInst* werk = roundt::WorkshopOf(me);
  const int n = werk ? ob_ListKarren(werk, carts) : 0;
  return n > 0 ? gm_FindInListe(gm_Children(carts[0]), EVAL_LAGER_KARREN) : nullptr;
}

int32_t in_store(int ware) {
  gm_ObjektInst* store = gm_FindMarktstandLager(ware);
  gm_ObjektInst* o = store ? gm_FindInListe(gm_Children(store), ware) : nullptr;
  return o ? o->amount : 0;
}

// In the stall's panel: a click on the first cell with stock picks a piece, which the panel
// then buys into the player's cart, as a click on the cart's row does (the demo's goods go
// into carts; persons carry none of them).
bool buy_a_piece() {
  Kauf& k = g_kauf;
  gm_Character* me = gm_CurrentPlayer;
  if (!me) return true;
  const lc_WarenSlot* cell = nullptr;
  for (const lc_WarenSlot& c : lc_MainSlots)
    if (c.ware != 0 && c.bestand > 0 && c.icon >= 0 && (!k.ware || c.ware == k.ware)) {
      cell = &c;
      break;
    }
  const d2_Obj* icon = cell ? d2_GetObj(cell->icon) : nullptr;
  gm_ObjektInst* load = cart_load(me);
  switch (k.step++) {
  case 0: {
    if (!icon || !load) return true; // nothing to buy, or nothing to buy into
    k.ware = cell->ware;
    k.cell_stock = cell->bestand;
    char name[64] = {};
    io_TextBuffer(name, sizeof name, IO_TXT_OBJ_NAME + IO_TXT_OBJ_STEP * k.ware, {});
    k.named = name[0] != 0;
    k.priced = ob_KaufPreis(gm_GetMarktGebaeude(), k.ware, LC_MODE_MARKTSTAND) > 0.0f;
    k.money_before = money(me);
    k.held_before = held_in(load, k.ware);
    k.stall_before = in_store(k.ware);
    roundt::Click(icon->x + icon->width / 2, icon->y + icon->height / 2); // picks a piece
    return false;
  }
  case 4:
    if (cell && d2_GetObjValue(cell->icon) > 0)
      ob_TransportFromLager(load->id, gm_FindMarktstandLager(k.ware), gm_GetMarktGebaeude(), true, nullptr, 1.0f,
                            sv_CurrentStadt, LC_MODE_MARKTSTAND);
    return false;
  case 8:
    k.money_after = money(me);
    k.held_after = held_in(load, k.ware);
    k.stall_after = in_store(k.ware);
    return true;
  default:
    return false;
  }
}

TEST_F(TownScreens, OnTheFirstDayTheStallsOfferTheirFirstStockAndAPiecePickedIsBoughtIntoThePlayersCart) {
  g_kauf = {};
  Visit v;
  v.building = [] {
    gm_GebaeudeInst* m = first_of([](gm_GebaeudeInst* g) { return gm_IsMarkt(g) != 0; });
    if (m) look_at_stalls(m);
    return m;
  };
  v.opened = [] {
    return sv_MasterTop > 0 && sv_MasterStack[sv_MasterTop].identity == sv_ScreenIdOf(ob_HandelTransport);
  };
  v.target = [] { return d3_FindObject(nullptr, D3_WALK_ALL, g_kauf.stall ? g_kauf.stall : "", nullptr); };
  // The stall with stock as its tab opens it: the stalls stand close in the market's view.
  v.open = [] {
    for (const lc_Marktstand& st : lc_Marktstaende)
      if (g_kauf.stall && std::strcmp(st.name, g_kauf.stall) == 0) lc_OpenMarktstand(g_visit->geb, st.prototype);
  };
  v.inside = buy_a_piece;
  snprintf(ls_Start.stadt, sizeof ls_Start.stadt, "%s", "Augsburg");
  main_NewPlayer.beruf = gm_GetBerufId(5, 1); // his new workshop comes with a cart
  run(v);
  ASSERT_TRUE(v.entered) << "no trade panel";
  EXPECT_TRUE(v.left);
  EXPECT_GE(g_kauf.stalls_traded, 2);
  EXPECT_GE(g_kauf.stalls_stocked, 1);
  EXPECT_EQ(g_kauf.held_elsewhere, 0);
  ASSERT_NE(g_kauf.ware, 0) << "the stall offers nothing to buy, or the player has no cart";
  EXPECT_TRUE(g_kauf.named);
  EXPECT_TRUE(g_kauf.priced);
  EXPECT_GT(g_kauf.cell_stock, 0);
  EXPECT_EQ(g_kauf.held_after, g_kauf.held_before + 1);
  EXPECT_EQ(g_kauf.stall_after, g_kauf.stall_before - 1);
  EXPECT_LT(g_kauf.money_after, g_kauf.money_before);
}

}  // namespace
