// A wedding reached from the player's own input in a new game of the demo town: the head opens
// his privileges by the game screen's window button, takes the courting, picks the first
// candidate's card and courts her; on each morning that offers gifts he opens the courting
// again the same way and gives the cheapest gift, until the two are engaged. The courting then
// asks for the wedding, and it plays whole in the church: the couple's figures at the altar,
// every line of the ceremony in the wedding's form, no click cutting it short; the two are
// married after it.
#include <cstring>
#include <string>

#include "actions/handlers/he_familie.h"
#include "actions/he.h"
#include "engine3d/d3.h"
#include "engine3d/d3_figure.h"
#include "engine3d/d3_universe.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_markt.h"
#include "gamestate/gm_objekt.h"
#include "panels/ob_portrait.h"
#include "panels/ob_privilegien.h"
#include "panels/ob_werbung.h"
#include "scripts/cut.h"
#include "shell/ingame/sv_boxes.h"
#include "shell/ingame/sv_hud.h"
#include "tests/shell/drawn_game.h"
#include "tests/shell/form_probe.h"
#include "town/town_services.h"
#include "units/d2.v1/d2_form.h"
#include "units/d2.v1/d2_obj.h"
#include "units/d2.v1/d2_win.h"

namespace {

using namespace fprobe;

// The fixture's ticks a frame, which the script slows for its clicks.
int32_t* g_ticks = nullptr;

constexpr int32_t kButtonPrivilegien = 0;
constexpr int kWerbung = 0;
constexpr int kMornings = 14;

struct Wedding {
  int phase = 0, wait = 0, frames = 0;
  int32_t player = -1, courted = -1;
  bool courting = false; // the first use asked and the courting runs
  int gift = 0, gifts = 0, mornings = 0;
  bool engaged = false;
  bool played = false, in_church = false, ended = false;
  int figures = 0;
  std::string printed, shown; // the lines the wedding's form showed, and what it shows
  std::string name;           // the courted person's first name
  bool married = false, still_engaged = true;
  bool done = false;
};
Wedding* g_w = nullptr;

sv_ScreenId box() {
  return sv_ScreenIdOf(static_cast<int32_t (*)(io_TextRef, int32_t, std::span<const io_Arg>)>(&sv_MessageBox));
}

void fail(const char* what) {
  ADD_FAILURE() << what << " (phase " << g_w->phase << ")";
  g_w->phase = 99;
  g_w->done = true;
  quit();
}

bool waited(bool ready, const char* what) {
  if (!ready || ++g_w->wait < 6) {
    if (++g_w->frames > 1200) fail(what);
    return false;
  }
  g_w->wait = 0, g_w->frames = 0;
  return true;
}

HE* courting_of(const gm_Character* p) {
  HE* a = nullptr;
  ob_WerbungZustand(p, &a);
  return a;
}

void watch_wedding(Wedding& w) {
  w.played = true;
  if (d3_FindObject(nullptr, D3_WALK_MESH, "Altar", nullptr)) {
    w.in_church = true;
    int n = 0;
    for (ch_Character* c : ch_Characters)
      if (c && c->object && c->universe == d3_CurrentUniversePtr) ++n;
    w.figures = std::max(w.figures, n);
  }
  if (d2_GetForm(cut_Form))
    if (const d2_Win* win = d2_GetWin(d2_GetFormWin(cut_Form, 0)); win && win->text && win->text[0]) {
      // The form's text grows line by line until it is cleared: its longest states.
      const std::string text = win->text;
      if (w.shown.compare(0, w.shown.size(), text, 0, w.shown.size()) != 0) w.printed += w.shown + "\n";
      w.shown = text;
    }
}

std::string text(int32_t id) {
  char s[256] = {};
  io_TextBuffer(s, sizeof s, io_TextRef(id), {});
  return s;
}

void watch() {
  Wedding& w = *g_w;
  if (w.done) return;
  if (cut_Current && cut_Current->type == HE_WEDDING_CUT) return watch_wedding(w);
  gm_Character* me = gm_CurrentPlayer;
  const sv_ScreenId window = sv_ScreenIdOf(ob_OpenPrivilegien);
  const sv_ScreenId candidates = sv_ScreenIdOf(ob_PrvWerbung1), offer = sv_ScreenIdOf(ob_PrvWerbung2),
                    page = sv_ScreenIdOf(ob_PrvWerbung);
  switch (w.phase) {
  case 0:
    *g_ticks = 1;
    if (!in_game() || !me || !roundt::CameraSettled() || ++w.wait < 20) return;
    w.player = me->id;
    gm_CreateObjekt(me->id, gm_Staedte[sv_CurrentStadt].waehrung, 200000); // for the gifts
    w.phase = 1, w.wait = 0;
    return;
  case 1: // the game screen: the privileges
    if (!waited(in_game() && sv_GamePanelOpen(), "no game screen")) return;
    *g_ticks = 1;
    click(d2_GetObj(sv_Hud.buttons[kButtonPrivilegien]));
    w.phase = 2;
    return;
  case 2: // the courting's line
    if (!waited(top() == window, "the privileges did not open")) return;
    if (ob_Privilegien.buttons[kWerbung] < 0) return fail("the courting is not listed");
    click(d2_GetObj(ob_Privilegien.buttons[kWerbung]));
    w.phase = w.courting ? 5 : 3;
    return;
  case 3: { // the candidates: the first card
    if (!waited(top() == candidates, "no candidates")) return;
    const std::vector<const d2_Obj*> cards = with_entry(OB_FORM_WERBUNG1, 2, OB_GFX_KARTE);
    if (cards.empty()) return fail("no candidate");
    click(cards[0]);
    w.phase = 4;
    return;
  }
  case 4: // her offer: court her
    if (!waited(top() == offer, "no offer to court")) return;
    click(area(OB_FORM_WERBUNG2, 1, "Court"));
    w.courting = true;
    w.phase = 8;
    return;
  case 5: // the morning's gifts: the cheapest
    if (!waited(top() == page, "no gifts offered")) return;
    click(area(OB_FORM_WERBUNG2, 1, "Give", w.gift));
    ++w.gifts;
    w.phase = 6;
    return;
  case 6: // her reaction
    if (!waited(top() == box(), "no reaction")) return;
    right_click();
    w.phase = 8;
    return;
  case 8: // back in the window: closed; the days go on faster
    if (!waited(top() == window, "the window did not come back")) return;
    right_click();
    if (const HE* a = courting_of(me)) w.courted = he_GetData32(a, HE_WERBUNG_COURTED);
    if (const gm_Character* her = gm_FindCharacter(w.courted)) w.name.assign(her->vorname, strnlen(her->vorname, sizeof her->vorname));
    *g_ticks = roundt::kTicksPerFrame;
    w.phase = 9;
    return;
  case 9: { // until the engagement; a morning with gifts opens the courting again
    const gm_Character* her = gm_FindCharacter(w.courted);
    if (her && me->verwandte[0] == her->id && her->verwandte[0] == me->id && (me->flags & HE_FLAG_VERLOBT)) {
      w.engaged = true;
      w.phase = 10;
      return;
    }
    if (w.courted == -1) return fail("no courting runs");
    if (!in_game() || ob_WerbungZustand(me, nullptr) != 4) return;
    if (++w.mornings > kMornings) return fail("no engagement");
    HE* a = courting_of(me);
    w.gift = 0;
    for (int i = 1; i < 3; ++i)
      if (he_GetData32(a, HE_WERBUNG_PRICES + 4 * i) < he_GetData32(a, HE_WERBUNG_PRICES + 4 * w.gift)) w.gift = i;
    w.phase = 1, w.wait = 0, w.frames = 0;
    return;
  }
  case 10: { // the wedding played and is gone
    if (!w.played || cut_Current) {
      if (++w.frames > 6000) fail("no wedding played");
      return;
    }
    const gm_Character* her = gm_FindCharacter(w.courted);
    w.ended = true;
    w.married = her && me->verwandte[0] == her->id && her->verwandte[0] == me->id;
    w.still_engaged = (me->flags & HE_FLAG_VERLOBT) != 0;
    w.done = true;
    quit();
    return;
  }
  default:
    return;
  }
}

class WeddingGame : public roundt::DrawnGame {};

TEST_F(WeddingGame, ThePlayersCourtingByHisClicksEndsInAWeddingThatPlaysWhole) {
  Wedding w;
  g_w = &w;
  roundt::g_drawn_until = &w.done;
  g_ticks = &ticks_per_frame;
  roundt::g_observer = watch;
  snprintf(ls_Start.stadt, sizeof ls_Start.stadt, "%s", "Augsburg");
  main_RunGame(0);
  roundt::g_observer = nullptr;
  g_w = nullptr;
  ASSERT_EQ(w.phase, 10) << "the script stopped at phase " << w.phase;
  EXPECT_TRUE(w.engaged);
  EXPECT_GE(w.gifts, 1);
  ASSERT_TRUE(w.played);
  EXPECT_TRUE(w.ended);
  EXPECT_TRUE(w.in_church);
  EXPECT_GE(w.figures, 2) << "the couple's figures";
  // The ceremony's lines, its last one among them: nothing cut it short.
  const std::string all = w.printed + w.shown;
  for (int32_t id : {5816, 5818}) EXPECT_NE(all.find(text(id)), std::string::npos) << id << "\n" << all;
  EXPECT_NE(all.find(w.name), std::string::npos) << "the lines name the bride\n" << all;
  EXPECT_TRUE(w.married);
  EXPECT_FALSE(w.still_engaged);
}

} // namespace
