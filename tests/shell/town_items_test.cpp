// Items in a new game of the demo town, clicked as a user clicks: the walking stick (341) and
// the dagger (347) bought at the joiners' and smiths' stall into the player's inventory, the
// inventory opened by its window button, both used through the use dialog; the stick's icon
// turns off while it works, the dagger gives its action point when the next round begins, and
// three game days later the stick is used up. The player has earned some money first.
#include <cstring>

#include "gamestate/commands/cm_request.h"
#include "gamestate/gm_objekt.h"
#include "locations/lc_handel.h"
#include "locations/lc_markt.h"
#include "panels/ob_handel.h"
#include "panels/ob_inventar.h"
#include "panels/ob_itemuse.h"
#include "shell/ingame/sv_hud.h"
#include "shell/ingame/sv_pick.h"
#include "tests/shell/round_fixture.h"
#include "units/d2.v1/d2_form.h"
#include "units/d2.v1/d2_obj.h"
#include "units/d2.v1/d2_prop.h"
#include "units/d2.v1/d2_win.h"

namespace {

using roundt::RoundGame;

constexpr int kStick = 341, kDagger = 347;
constexpr int kStall = 146;
constexpr int kInventoryButton = 2;
constexpr int kWait = 40;

struct Play {
  int phase = 0;
  int wait = 0;
  int using_now = kStick;
  int bought_stick = 0, bought_dagger = 0;
  bool stick_disabled = false;
  bool used_stick = false, used_dagger = false;
  gm_Date used_at{};
  gm_Date gone_at{};
  bool gone = false;
  int ap_item_events = 0;
  int32_t player_slot = -1;
} g_play;

void (*g_add_ap)(uint16_t, int32_t, int32_t, int32_t) = nullptr;

void right_click() {
  host_InputInject(HOST_INPUT_MOUSE, HOST_MOUSE_BUTTON1, HOST_INPUT_DOWN);
  host_InputInject(HOST_INPUT_MOUSE, HOST_MOUSE_BUTTON1, 0);
}

sv_ScreenId top() { return sv_MasterTop > 0 ? sv_MasterStack[sv_MasterTop].identity : 0; }
bool in_game() { return sv_GameScreen != 0 && top() == sv_GameScreen; }

int32_t held(int prototype) {
  gm_ObjektInst* o = gm_CurrentPlayer ? gm_FindInListe(gm_CharObjekte(gm_CurrentPlayer), prototype) : nullptr;
  return o ? o->amount : 0;
}

const d2_Obj* cell_icon(int prototype) {
  for (const lc_WarenSlot& c : lc_MainSlots)
    if (c.ware == prototype && c.bestand > 0 && c.icon >= 0) return d2_GetObj(c.icon);
  return nullptr;
}

const d2_Obj* slot_icon(int prototype) {
  for (int n = 0; n < OB_INVENTAR_SLOTS; ++n) {
    const gm_ObjektInst* o = ob_InventarObjekt(n, nullptr);
    if (o && o->prototype == prototype) return d2_GetObj(ob_InventarSlots[n].handle);
  }
  return nullptr;
}

// The use button: the first text button of the dialog's text window.
const d2_Obj* use_button() {
  const d2_Form* found = nullptr;
  for (const d2_Form& f : d2_Forms)
    if (f.in_use && std::strcmp(f.name, OB_FORM_USEOBJ) == 0) found = &f;
  const d2_Win* w = found && found->window_count > 1 ? d2_GetWin(found->windows[1]) : nullptr;
  for (int32_t i = 0; w && i < w->object_count; ++i) {
    const d2_Obj* o = d2_GetObj(w->objects[i]);
    if (o && o->kind == D2_OBJ_TEXTBUTTON) return o;
  }
  return nullptr;
}

void click_on(const d2_Obj* o) { roundt::Click(o->x + o->width / 2, o->y + o->height / 2); }

// In the stall's panel: the pieces picked in the cells go into the player's inventory, as a
// drop on the inventory window buys them.
void buy() {
  gm_Character* me = gm_CurrentPlayer;
  ob_TransportFromLager(me->id, gm_FindMarktstandLager(kStick), gm_GetMarktGebaeude(), true, me, 1.0f,
                        sv_CurrentStadt, LC_MODE_MARKTSTAND);
}

class TownItems : public RoundGame {
 protected:
  static void observe();
};

void TownItems::observe() {
  Play& s = g_play;
  ticks_per_frame = roundt::kTicksPerFrame;
  gm_Character* me = gm_CurrentPlayer;
  switch (s.phase) {
  case 0: // the game screen, then the stall
    if (!in_game() || !me || !roundt::CameraSettled()) return;
    s.player_slot = me->slot;
    s.phase = 1;
    s.wait = 0;
    // A stick and a dagger together cost more than a new player's money.
    cm_RequestTransferGeld(me->id, -1, sv_CurrentStadt, 3000);
    lc_OpenMarktstand(gm_GetMarktGebaeude(), kStall); // its frames run in here
    return;
  case 1: // in the stall's panel: pick a stick and buy it, then a dagger
    if (top() != sv_ScreenIdOf(ob_HandelTransport)) return;
    if (++s.wait < 5) return;
    ticks_per_frame = 1;
    if (s.wait == 5 || s.wait == 8) {
      if (const d2_Obj* icon = cell_icon(s.wait == 5 ? kStick : kDagger)) click_on(icon); // picks a piece
      return;
    }
    if (s.wait == 12) buy();
    if (s.wait == 20) {
      s.bought_stick = held(kStick);
      s.bought_dagger = held(kDagger);
      right_click(); // the panel closes
      s.phase = 2;
      s.wait = 0;
    }
    return;
  case 2: // the inventory's window button
    if (!in_game()) {
      if (++s.wait % 10 == 0) right_click(); // a pick left goes back first
      return;
    }
    if (++s.wait < 5) return;
    ticks_per_frame = 1;
    if (const d2_Obj* b = d2_GetObj(sv_Hud.buttons[kInventoryButton])) click_on(b);
    s.phase = 3;
    s.wait = 0;
    return;
  case 3: // the inventory: a click on the item
    ticks_per_frame = 1;
    if (top() != sv_ScreenIdOf(ob_OpenInventory)) {
      if (++s.wait > kWait) s.phase = 9;
      return;
    }
    if (const d2_Obj* icon = slot_icon(s.using_now)) {
      click_on(icon);
      s.phase = 4;
      s.wait = 0;
    }
    return;
  case 4: // the use dialog: its use button
    ticks_per_frame = 1;
    if (top() != sv_ScreenIdOf(ob_OpenUseObj)) {
      if (++s.wait > kWait) s.phase = 9;
      return;
    }
    if (const d2_Obj* b = use_button()) {
      click_on(b);
      s.phase = 5;
      s.wait = 0;
    }
    return;
  case 5: // the box of what the use did: a right click
    ticks_per_frame = 1;
    if (top() == sv_ScreenIdOf(static_cast<void (*)(io_TextRef, std::span<const io_Arg>)>(ob_ShowUseResult))) {
      right_click();
      s.phase = 6;
      s.wait = 0;
    } else if (++s.wait > kWait) {
      s.phase = 9;
    }
    return;
  case 6: // back in the inventory: the item works and its icon is off
    ticks_per_frame = 1;
    if (top() != sv_ScreenIdOf(ob_OpenInventory) || !ob_HasActiveItem(me, s.using_now)) {
      if (++s.wait > kWait) s.phase = 9;
      return;
    }
    if (s.using_now == kStick) {
      const d2_Obj* icon = slot_icon(kStick);
      s.stick_disabled = icon && icon->disabled;
      s.used_stick = true;
      s.used_at = gm_CurrentDate;
      s.using_now = kDagger;
      s.phase = 3;
      s.wait = 0;
      return;
    }
    s.used_dagger = true;
    right_click(); // the inventory closes
    s.phase = 7;
    return;
  case 7: // the days go by until the stick is used up
    if (!in_game()) return;
    if (held(kStick) == 0) {
      s.gone = true;
      s.gone_at = gm_CurrentDate;
      s.phase = 9;
    }
    return;
  default:
    main_Runde = MAIN_MAX_ROUNDS - 1; // the day ends the game
    if (sv_MasterTop > 0 && !in_game() && ++s.wait > kWait) sv_CloseTopScreens(1);
    return;
  }
}

TEST_F(TownItems, TheStickAndTheDaggerAreBoughtUsedAndTheStickEndsThreeDaysLater) {
  g_play = {};
  g_add_ap = main_RoundOp.he_AddAPEvent;
  main_RoundOp.he_AddAPEvent = [](uint16_t slot, int32_t points, int32_t text, int32_t arg) {
    if (int32_t(slot) == g_play.player_slot && text == MAIN_TXT_AP_ITEM && g_play.used_dagger) ++g_play.ap_item_events;
    g_add_ap(slot, points, text, arg);
  };
  snprintf(ls_Start.stadt, sizeof ls_Start.stadt, "%s", "Augsburg");
  roundt::g_observer = observe;
  sv_ResetPick();
  main_RunGame(0);
  sv_ResetPick();
  EXPECT_EQ(g_play.bought_stick, 1) << "no walking stick bought at the stall";
  EXPECT_GE(g_play.bought_dagger, 1) << "no dagger bought at the stall";
  EXPECT_TRUE(g_play.used_stick);
  EXPECT_TRUE(g_play.stick_disabled) << "the stick's icon stays on while it works";
  EXPECT_TRUE(g_play.used_dagger);
  EXPECT_GE(g_play.ap_item_events, 1) << "no action point from the dagger at a round's start";
  ASSERT_TRUE(g_play.gone) << "the stick was not used up";
  const int32_t minutes = gm_DiffMinutes(&g_play.used_at, &g_play.gone_at);
  EXPECT_GT(minutes, 4320);
  EXPECT_LT(minutes, 4320 + 120);
}

} // namespace
