// A duel reached from the player's own input in a new game of the demo town: the head, of the
// third title, opens his privileges by the game screen's window button, takes the insult, picks
// a rival head in the person chooser's dynasties, confirms on the parchment and closes the
// message of the insult. The insulted
// takes up the challenge, the insult's action requests the duel for the next morning, and the
// duel plays with the player: the duellists pace from their places and every shot is fired at
// the opponent.
#include <cmath>
#include <cstring>
#include <string>

#include "engine3d/d3.h"
#include "engine3d/d3_figure.h"
#include "engine3d/d3_morph.h"
#include "engine3d/d3_universe.h"
#include "gamestate/gm_character.h"
#include "panels/ob_amt.h"
#include "panels/ob_portrait.h"
#include "panels/ob_privilegien.h"
#include "panels/ob_prv_dialoge.h"
#include "scripts/cut.h"
#include "scripts/cut_typen.h"
#include "shell/ingame/sv_hud.h"
#include "tests/shell/drawn_game.h"
#include "town/prv.h"
#include "units/d2.v1/d2_form.h"
#include "units/d2.v1/d2_obj.h"
#include "units/d2.v1/d2_win.h"

namespace {

constexpr int32_t kButtonPrivilegien = 0;
constexpr int kBeleidigung = 8;

struct Script {
  int phase = 0;
  int wait = 0;
  int32_t player = -1;
  int32_t duel_a = -1, duel_b = -1; // the duel's duellists as it played
  bool played = false, ended = false;
  int shot_frames = 0;
  float worst_aim = 0.0f;
  float apart = 0.0f;
  bool done = false;
};
Script* g_s = nullptr;

sv_ScreenId top() { return sv_MasterTop > 0 ? sv_MasterStack[sv_MasterTop].identity : 0; }

const d2_Form* form_named(const char* name) {
  for (const d2_Form& f : d2_Forms)
    if (f.in_use && std::string(f.name) == name) return &f;
  return nullptr;
}

void fail(const char* what) {
  ADD_FAILURE() << what << " (phase " << g_s->phase << ")";
  g_s->phase = 99;
  g_s->done = true;
  main_QuitGame = 1;
  sv_CloseTopScreens(sv_MasterTop);
}

void click(const d2_Obj* o) {
  if (!o) return fail("nothing to click");
  roundt::Click(o->x + o->width / 2, o->y + o->height / 2);
}

// The n-th clickable object of an archive entry (in handle order), null when none.
const d2_Obj* nth_button(int32_t entry, int n) {
  for (int32_t h = 0; h < D2_MAX_OBJS; ++h) {
    const d2_Obj* o = d2_GetObj(h);
    if (o && o->ref_entry == entry && o->button && !o->disabled && !o->hidden && n-- == 0) return o;
  }
  return nullptr;
}

// The first click area of the text in a form's window.
const d2_Obj* first_button(const d2_Form* f, int32_t window) {
  const d2_Win* w = f && window < f->window_count ? d2_GetWin(f->windows[window]) : nullptr;
  for (int32_t i = 0; w && i < w->object_count; ++i)
    if (const d2_Obj* o = d2_GetObj(w->objects[i]); o && o->kind != D2_OBJ_WINDOW) return o;
  return nullptr;
}

void right_click() {
  host_InputInject(HOST_INPUT_MOUSE, HOST_MOUSE_BUTTON1, HOST_INPUT_DOWN);
  host_InputInject(HOST_INPUT_MOUSE, HOST_MOUSE_BUTTON1, 0);
}

// Waits a few frames for a screen, or fails after many.
bool waited(bool ready, const char* what) {
  if (!ready || ++g_s->wait < 6) {
    if (++g_s->wait > 600) fail(what);
    return false;
  }
  g_s->wait = 0;
  return true;
}

// The duel ground's figures this frame: where they stand, and the aim of a shot.
void watch_duel(Script& t) {
  ch_Character* f[2] = {};
  int n = 0;
  for (ch_Character* c : ch_Characters)
    if (c && c->object && c->universe == d3_CurrentUniversePtr && n < 2) f[n++] = c;
  if (n < 2) return;
  if (cut_Duell.runden > 0) {
    const float x = f[0]->object->pos.x - f[1]->object->pos.x, z = f[0]->object->pos.z - f[1]->object->pos.z;
    t.apart = std::fmax(t.apart, std::sqrt(x * x + z * z));
  }
  for (int s = 0; s < 2; ++s) {
    const d3_MorphSlot* a = f[s]->CurrentAnimStream;
    if (!a || !a->stream || !strstr(a->stream->name, "schiessen_pistole")) continue;
    ++t.shot_frames;
    const d3_Vec3 at = f[1 - s]->object->pos;
    t.worst_aim = std::fmax(t.worst_aim, std::fabs(d3_GetTurnAngleTo(f[s]->object, &at)));
  }
}

class DuelGame : public roundt::DrawnGame {};

TEST_F(DuelGame, ThePlayersInsultLeadsToADuelThatPlaysWithHim) {
  Script s;
  g_s = &s;
  const sv_ScreenId window = sv_ScreenIdOf(ob_OpenPrivilegien);
  const sv_ScreenId chooser = sv_ScreenIdOf(ob_ChoosePersonHook);
  const sv_ScreenId holders = sv_ScreenIdOf(ob_ShowAmtInhaber);
  roundt::g_drawn_until = &s.done;
  roundt::g_observer = [=] {
    Script& t = *g_s;
    if (t.done) return;
    gm_Character* me = gm_CurrentPlayer;
    if (cut_Current && cut_Current->type == 4) {
      t.played = true;
      t.duel_a = cut_Current->teilnehmer[0];
      t.duel_b = cut_Current->teilnehmer[1];
      watch_duel(t);
      return;
    }
    switch (t.phase) {
    case 0:
      ticks_per_frame = 1;
      if (!InGameScreen() || !me || !sv_GamePanelOpen() || ++t.wait < 20) return;
      // The third title holds the insult; the others' nerve takes up every challenge.
      t.player = me->id;
      me->titel = 3;
      me->flags &= ~PRV_BIT_BELEIDIGUNG;
      for (gm_Character& c : gm_Characters)
        if (c.slot != GM_SLOT_NONE) c.talente[3] = &c == me ? 0 : 252;
      click(d2_GetObj(sv_Hud.buttons[kButtonPrivilegien]));
      t.phase = 1, t.wait = 0;
      return;
    case 1:
      if (!waited(top() == window, "the privileges did not open")) return;
      if (ob_Privilegien.buttons[kBeleidigung] < 0) return fail("the insult is not listed");
      click(d2_GetObj(ob_Privilegien.buttons[kBeleidigung]));
      t.phase = 2;
      return;
    case 2: // the chooser: the dynasties
      if (!waited(top() == chooser, "the chooser did not open")) return;
      click(nth_button(ob_GruppenKnoepfe[0].gfx, 0));
      t.phase = 3;
      return;
    case 3: // the heads' cards: the second is a rival's
      if (!waited(top() == holders, "the dynasties' heads did not show")) return;
      click(nth_button(OB_GFX_KARTE, 1));
      t.phase = 4;
      return;
    case 4: { // the parchment: OK
      const d2_Form* f = form_named(OB_FORM_PERGA_ROLLE);
      if (!waited(f != nullptr, "the parchment did not open")) return;
      click(first_button(f, 1));
      t.phase = 5;
      return;
    }
    case 5: { // the message of the insult: its OK closes it
      const d2_Form* f = form_named("misc\\Messagebox");
      if (!waited(f != nullptr, "no message of the insult")) return;
      click(first_button(f, 0));
      t.phase = 6;
      return;
    }
    case 6: // back in the window: closed; the day goes on faster
      if (!waited(top() == window, "the window did not come back")) return;
      right_click();
      ticks_per_frame = roundt::kTicksPerFrame;
      t.phase = 7;
      return;
    case 7: // the duel played and is gone
      if (t.played && !cut_Current) {
        t.ended = true;
        t.done = true;
        main_QuitGame = 1;
        sv_CloseTopScreens(sv_MasterTop);
      }
      return;
    default:
      return;
    }
  };
  snprintf(ls_Start.stadt, sizeof ls_Start.stadt, "%s", "Augsburg");
  main_RunGame(0);
  roundt::g_observer = nullptr;
  g_s = nullptr;
  ASSERT_EQ(s.phase, 7) << "the script stopped at phase " << s.phase;
  ASSERT_TRUE(s.played) << "no duel played";
  EXPECT_TRUE(s.ended);
  EXPECT_EQ(s.duel_a, s.player); // the insulter is duellist A
  EXPECT_NE(s.duel_b, s.player);
  EXPECT_NE(s.duel_b, -1);
  EXPECT_GT(cut_Duell.runden, 0);
  EXPECT_GT(s.apart, 300.0f); // they paced apart
  EXPECT_GT(s.shot_frames, 0);
  EXPECT_LT(s.worst_aim, 0.2f);
}

} // namespace
