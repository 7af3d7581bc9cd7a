// A fight the player starts by his own order in a new game of the demo town: he is given the
// robbers' camp and takes up its trade, enters it, clicks its attack spot, highlights his
// robbers in the bar, picks on the town map a rival's building where people work and confirms.
// His robbers walk there and attack; the fight plays as the combat cutscene: he clicks its start
// button, selects one of his robbers by a click and sends him at a defender by a click on him,
// the fight runs until a side has lost, and he clicks through the end screen's pages.
#include <cstring>
#include <string>
#include <vector>
#include <strings.h>

#include "actions/he.h"
#include "actions/he_persons.h"
#include "actions/he_types.h"
#include "engine3d/d3.h"
#include "engine3d/d3_figure.h"
#include "engine3d/d3_frame.h"
#include "engine3d/d3_types.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/gm_beruf.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_gebaeude.h"
#include "locations/lc_location.h"
#include "locations/lc_raeuber.h"
#include "locations/lc_screen.h"
#include "panels/lc_diebe.h"
#include "panels/lc_raeuber.h"
#include "panels/ob_karte.h"
#include "platform/inp.h"
#include "scripts/cmb.h"
#include "scripts/cut.h"
#include "shell/ingame/sv_pick.h"
#include "shell/ingame/sv_playerbar.h"
#include "platform/err.h"
#include "tests/fixtures/file_tree.h"
#include "tests/shell/form_probe.h"
#include "tests/shell/round_fixture.h"
#include "units/d2.v1/d2_form.h"
#include "units/d2.v1/d2_obj.h"
#include "units/d2.v1/d2_win.h"

namespace {

using namespace fprobe;

constexpr int kCamp = 39;
constexpr uint8_t kRobbers = 12; // the robbers' profession group
constexpr int kCutKampf = 3;
constexpr int32_t kClickButton = 1210;

int32_t* g_ticks = nullptr;

struct Fight {
  int phase = 0, wait = 0, frames = 0;
  gm_GebaeudeInst* camp = nullptr;
  gm_GebaeudeInst* target = nullptr;
  std::vector<int32_t> robbers;     // highlighted in the bar
  std::vector<int32_t> sent;        // the attack's persons
  int32_t last_phase = -9;          // the attack action's
  std::vector<int32_t> attackers, defenders;
  int step = 0;
  bool started = false, selected = false, ordered = false, played = false, after = false;
  int32_t pages = 0;
  bool done = false;
}* g_f = nullptr;

d3_Object* g_pick = nullptr;

void fail(const char* what) {
  ADD_FAILURE() << what << " (phase " << g_f->phase << ")";
  g_f->phase = 99;
  quit();
}

gm_GebaeudeInst* first_of(int prototype) {
  for (int i = 0; i < GM_MAX_GEBAEUDE; ++i)
    if (lpGebaeudeINST[i].prototype == prototype) return &lpGebaeudeINST[i];
  return nullptr;
}

d3_Object* contact(const char* name) {
  for (const sv_Contact& c : sv_StatusText)
    if (c.object && std::strcmp(c.object->name, name) == 0) return c.object;
  return nullptr;
}

int workers_at(const gm_GebaeudeInst* g) {
  int n = 0;
  for (const gm_Character& c : gm_Characters)
    if (c.slot != GM_SLOT_NONE && c.active && gm_GetArbeitsplatz(&c) == g) ++n;
  return n;
}

// A rival's building the attack may pick where people work, whose marker the map shows in its
// view. When every fitting one lies outside the view, *toward is where the first of them lies
// (-1, 0 or 1 in x and y), for the pointer to scroll the map there as a player would.
gm_GebaeudeInst* target_on_map(gm_GebaeudeInst* camp, int32_t toward[2]) {
  const ob_TargetFilter f = lc_RaeuberAngriffFilter();
  toward[0] = toward[1] = 0;
  bool outside = false;
  for (int i = 0; i < GM_MAX_GEBAEUDE; ++i) {
    gm_GebaeudeInst* t = &lpGebaeudeINST[i];
    if (!t->prototype || t == camp || t->betreiber == GM_SLOT_NONE || workers_at(t) == 0) continue;
    if (!gm_Hook.ob_MatchKartenFilter(gm_CurrentPlayer, &f, t) || ob_KartenMarkerOf(t) < 0) continue;
    const d2_Obj* o = d2_GetObj(ob_KartenMarkerOf(t));
    if (!o || !o->owner || o->hidden) continue;
    const int32_t x = o->x + o->width / 2, y = o->y + o->height / 2;
    const d2_Win* w = o->owner;
    const int32_t dx = x < w->x ? -1 : x >= w->x + w->width ? 1 : 0;
    const int32_t dy = y < w->y ? -1 : y >= w->y + w->height ? 1 : 0;
    if (dx == 0 && dy == 0) return t;
    if (!outside) toward[0] = dx, toward[1] = dy, outside = true;
  }
  return nullptr;
}

// The bar's persons (the camp's robbers), highlighted as his clicks on them do.
std::vector<int32_t> highlight_bar() {
  std::vector<int32_t> ids;
  uint16_t slots[SV_BAR_SLOTS];
  const int32_t n = gm_Hook.sv_PlayerBarWorkers(slots, nullptr, SV_BAR_SLOTS);
  for (int32_t i = 0; i < n && i < LC_JOB_PERSONEN_ANGRIFF; ++i) {
    gm_Hook.sv_SetPlayerBarSelected(slots[i], 1);
    if (const gm_Character* c = gm_CharacterAt(slots[i])) ids.push_back(int32_t(c->id));
  }
  return ids;
}

const d2_Form* form_in_use(const char* name) {
  for (const d2_Form& f : d2_Forms)
    if (f.in_use && strcasecmp(f.name, name) == 0) return &f;
  return nullptr;
}

int32_t object_with_id(const d2_Form* f, int32_t id) {
  for (int32_t w = 0; f && w < f->window_count; ++w)
    if (const d2_Win* win = d2_GetWin(f->windows[w]))
      for (int32_t i = 0; i < win->object_count; ++i)
        if (const d2_Obj* o = d2_GetObj(win->objects[i]); o && o->id == id) return win->objects[i];
  return -1;
}

void click_handle(int32_t handle) {
  if (const d2_Obj* o = d2_GetObj(handle)) roundt::Click(o->x + o->width / 2, o->y + o->height / 2);
}

// The fight's screens as the player plays them.
void fight_input(Fight& f) {
  f.played = true;
  *g_ticks = 1; // the fight at the game's own pace, for his clicks to come within it
  if (f.attackers.empty()) {
    const cmb_Daten* d = cmb_DatenOf(cut_Current);
    for (int i = 0; i < 16; ++i) {
      if (d->attackers[i] != -1) f.attackers.push_back(int32_t(d->attackers[i]));
      if (d->defenders[i] != -1) f.defenders.push_back(int32_t(d->defenders[i]));
    }
  }
  if (roundt::g_frames % 4) return;
  if (const d2_Form* form = form_in_use("misc\\Messagebox_BIG")) { // the building's fate: its first answer
    for (int32_t k = 0; k < form->window_count; ++k)
      if (const d2_Win* w = d2_GetWin(form->windows[k]))
        for (int32_t i = 0; i < w->object_count; ++i)
          if (const d2_Obj* o = d2_GetObj(w->objects[i]); o && o->kind == D2_OBJ_TEXTBUTTON) return click_handle(w->objects[i]);
    return;
  }
  if (const d2_Form* form = form_in_use("cutscenes\\combat_start")) {
    if (const int32_t b = object_with_id(form, kClickButton); b >= 0) click_handle(b), f.started = true;
    return;
  }
  if (const d2_Form* form = form_in_use("cutscenes\\combat_end")) {
    if (const int32_t b = object_with_id(form, kClickButton); b >= 0) click_handle(b), ++f.pages;
    return;
  }
  if (!cmb_KampfForm || cmb_Verlierer || f.step >= 3) return;
  cmb_CombatChar* mine = nullptr;
  for (int32_t id : f.attackers)
    if (cmb_CombatChar* c = cmb_FindCombatChar(id); c && c->active != 0 && !mine) mine = c;
  cmb_CombatChar* enemy = nullptr;
  for (int32_t id : f.defenders)
    if (cmb_CombatChar* c = cmb_FindCombatChar(id); c && c->active != 0 && !enemy) enemy = c;
  if (!mine || !enemy) return;
  if (f.step == 0) { // a click on one of his robbers
    g_pick = ch_GetObject(cmb_Figur(mine));
    roundt::Click(400, 300);
    f.step = 1;
  } else if (f.step == 1) { // a click on a defender
    f.selected = cmb_SeiteOf(mine)->selected != 0;
    g_pick = ch_GetObject(cmb_Figur(enemy));
    roundt::Click(400, 300);
    f.step = 2;
  } else {
    if (const cmb_Kaempfer* k = cmb_FindKaempfer(mine->id); k && k->order == CMB_ORDER_ATTACK) f.ordered = true;
    f.step = 3;
  }
}

HE* attack_of(const Fight& f) {
  for (HE& a : he_Table)
    if (a.type == LC_HE_ANGRIFF && a.phase >= 0 && a.owner == f.camp->id) return &a;
  return nullptr;
}

void watch() {
  Fight& f = *g_f;
  if (f.done || f.phase == 99) return;
  if (cut_Current && cut_Current->type == kCutKampf) return fight_input(f);
  gm_Character* me = gm_CurrentPlayer;
  switch (f.phase) {
  case 0: // the camp and its trade
    if (!in_game() || !me || !roundt::CameraSettled()) return;
    f.camp = first_of(kCamp);
    if (!f.camp) return fail("no robbers' camp");
    cm_RequestChangeGebOwner(f.camp->id, me->id, me->id);
    cm_RequestSetBeruf(me->id, gm_GetBerufId(kRobbers, 1));
    me->talente[2] = 250; // a robber chief whose attacks succeed
    f.phase = 1;
    return;
  case 1:
    if (f.camp->betreiber != me->slot || me->beruf != gm_GetBerufId(kRobbers, 1)) return;
    if (workers_at(f.camp) == 0) return fail("the camp has no robbers");
    *g_ticks = 1;
    f.phase = 2;
    lc_EnterOeffentlich(f.camp); // the visit's frames run in here
    return;
  case 2: { // the attack's spot
    if (top() != sv_ScreenIdOf(lc_ScreenRaeuberlager)) return;
    d3_Object* spot = contact("contact_ANGRIFF");
    int32_t r[4];
    if (!spot || !d3_GetObjectScreenRect(spot, r)) return;
    host_InputSetCursorPos(host_WindowMain(), (r[0] + r[2]) / 2, (r[1] + r[3]) / 2);
    if (++f.wait < 4) return;
    roundt::Click((r[0] + r[2]) / 2, (r[1] + r[3]) / 2);
    f.phase = 3, f.wait = 0;
    return;
  }
  case 3: // the map: his robbers, then the target
    if (top() != sv_ScreenIdOf(ob_ChooseGebaeudeOnMap)) {
      if (top() == sv_ScreenIdOf(lc_ScreenRaeuberlager) && ++f.wait > 30) f.phase = 2, f.wait = 0;
      return;
    }
    if (++f.wait < 4) return;
    {
      int32_t toward[2];
      f.target = target_on_map(f.camp, toward);
      if (!f.target && (toward[0] || toward[1]) && ++f.frames < 400) {
        // The pointer at the screen's edge toward the target scrolls the map until it shows.
        host_InputSetCursorPos(host_WindowMain(), toward[0] < 0 ? inp_MinX : toward[0] > 0 ? inp_MaxX - 1 : 400,
                               toward[1] < 0 ? inp_MinY : toward[1] > 0 ? inp_MaxY - 1 : 300);
        return;
      }
      if (!f.target) {
        int with_workers = 0, matching = 0;
        const ob_TargetFilter flt = lc_RaeuberAngriffFilter();
        for (int i = 0; i < GM_MAX_GEBAEUDE; ++i) {
          gm_GebaeudeInst* t = &lpGebaeudeINST[i];
          if (!t->prototype || t == f.camp) continue;
          with_workers += workers_at(t) > 0;
          matching += gm_Hook.ob_MatchKartenFilter(gm_CurrentPlayer, &flt, t) && ob_KartenMarkerOf(t) >= 0;
        }
        ADD_FAILURE() << with_workers << " buildings with workers, " << matching << " on the map's filter";
        return fail("no rival's building with workers on the map");
      }
      if (inp_Frame.x != 400 || inp_Frame.y != 300) { // the map stops scrolling before the click
        host_InputSetCursorPos(host_WindowMain(), 400, 300);
        f.wait = 0;
        return;
      }
    }
    f.robbers = highlight_bar();
    click(d2_GetObj(ob_KartenMarkerOf(f.target)));
    f.phase = 4, f.wait = 0;
    return;
  case 4: // the confirmation
    if (top() != sv_ScreenIdOf(lc_RunJobDialog) || ++f.wait < 3) return;
    click(area(LC_FORM_TASCHENDIEB, 1, "Attack"));
    f.phase = 5, f.wait = 0;
    return;
  case 5: // the attack's action: out of the camp, the day goes on faster
    if (HE* a = attack_of(f)) {
      for (int32_t p : a->participant)
        if (p != -1) f.sent.push_back(p);
      f.phase = 6;
    } else if (++f.frames > 300) {
      return fail("no attack was sent");
    }
    return;
  case 6:
    if (in_game()) {
      *g_ticks = roundt::kTicksPerFrame;
      f.phase = 7, f.frames = 0;
      return;
    }
    if (++f.wait % 8 == 0) right_click();
    return;
  case 7: // the fight played and is gone
    // The game screen is drawn here: the figures' animations, and with them their walks,
    // advance only in the frames the town's view is drawn.
    roundt::g_draw_frames = 2;
    if (!f.played || cut_Current) {
      const HE* a = attack_of(f);
      if (a) f.last_phase = a->phase;
      if (++f.frames > 8000) {
        ADD_FAILURE() << "the attack's last phase " << f.last_phase << ", the target's workers " << workers_at(f.target);
        fail("no fight played");
      }
      return;
    }
    f.after = true;
    f.done = true;
    quit();
    return;
  default:
    return;
  }
}

class FightGame : public roundt::RoundGame {};

// The whole game from his clicks to the fight's end; the expectations are the caller's.
void play_attack(Fight& f, int32_t* ticks) {
  g_f = &f;
  g_ticks = ticks;
  g_pick = nullptr;
  cmb_Pick = [](int32_t, int32_t) { return g_pick; };
  err_Start([] {}, nullptr, nullptr, ERR_FLAG_MSGBOX | ERR_FLAG_LOGFILES);
  roundt::g_observer = watch;
  snprintf(ls_Start.stadt, sizeof ls_Start.stadt, "%s", "Augsburg");
  sv_ResetPick();
  main_RunGame(0);
  roundt::g_observer = nullptr;
  err_Start([] {}, nullptr, nullptr, ERR_FLAG_MSGBOX);
  cmb_Pick = [](int32_t x, int32_t y) { return d3_PickObject(x, y, 0x40, 1); };
  sv_ResetPick();
  g_f = nullptr;
}

TEST_F(FightGame, ThePlayersAttackOrderLeadsToAFightThatPlaysToItsEnd) {
  Fight f;
  play_attack(f, &ticks_per_frame);
  ASSERT_EQ(f.phase, 7) << "the script stopped at phase " << f.phase;
  EXPECT_FALSE(f.robbers.empty());
  EXPECT_EQ(f.sent, f.robbers);
  ASSERT_TRUE(f.played);
  EXPECT_EQ(f.attackers, f.sent) << "his robbers fight";
  EXPECT_FALSE(f.defenders.empty());
  EXPECT_TRUE(f.started);
  EXPECT_GE(f.pages, 1);
  EXPECT_TRUE(f.after);
  const std::string text = ftree_ReadFile(dir + "/_cutscene.log");
  EXPECT_NE(text.find("type 3 decision 0: the attacker fights"), std::string::npos) << text;
  EXPECT_TRUE(text.find("the attacker won") != std::string::npos || text.find("the defender won") != std::string::npos)
      << text;
}

// Disabled: the only building his attack may take in this town is the guard house, and the
// demo data holds no fight scene for it, so the fight plays without figures and he has none
// to click. Enable it once the town offers a target whose fight scene the data holds.
TEST_F(FightGame, DISABLED_HeSelectsHisRobberAndOrdersHimAtADefender) {
  Fight f;
  play_attack(f, &ticks_per_frame);
  ASSERT_EQ(f.phase, 7) << "the script stopped at phase " << f.phase;
  ASSERT_TRUE(f.played);
  EXPECT_TRUE(f.started);
  EXPECT_TRUE(f.selected);
  EXPECT_TRUE(f.ordered);
  EXPECT_GE(f.pages, 3);
  EXPECT_TRUE(f.after);
}

} // namespace
