// A new game on the demo town played headless as a user plays it: the player is given the
// robbers' camp, the thieves' den and the town guard's house (the owner command), jumps into
// each, clicks the job's spot, highlights his people, picks a building on the town map and
// confirms; the jobs arrive as actions with the persons he chose. Then he is sent to the
// dungeon, where the cell offers the jailer's bribe, and the bribe's group comes back done.
#include <cstring>
#include <vector>

#include "actions/he.h"
#include "actions/he_persons.h"
#include "actions/he_types.h"
#include "engine3d/d3_frame.h"
#include "engine3d/d3_types.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/eval_geb.h"
#include "gamestate/eval_geld.h"
#include "gamestate/gm_beruf.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_gebaeude.h"
#include "gamestate/gm_objekt.h"
#include "locations/lc_contacts.h"
#include "locations/lc_diebe.h"
#include "locations/lc_kerker.h"
#include "locations/lc_location.h"
#include "locations/lc_raeuber.h"
#include "locations/lc_screen.h"
#include "locations/lc_wache.h"
#include "panels/lc_diebe.h"
#include "panels/lc_kerker.h"
#include "panels/lc_raeuber.h"
#include "panels/lc_wache.h"
#include "panels/ob_karte.h"
#include "shell/ingame/sv_pick.h"
#include "shell/ingame/sv_playerbar.h"
#include "shell/ingame/sv_view.h"
#include "tests/shell/form_probe.h"
#include "tests/shell/round_fixture.h"
#include "town/amt.h"

namespace {

using roundt::RoundGame;

constexpr int kCamp = 39, kDen = 26, kWache = 44, kKerker = 17;
constexpr int kRivalWerk = 41;  // a level-1 joinery
constexpr int kWait = 300;      // frames a step may take

void keep(HE*) {}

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

// One job: the building and room, the spot, the target on the map, the confirm button, the
// persons and the action it makes.
struct Job {
  int prototype;
  int16_t room;  // 0: the public building's main area
  sv_ScreenId screen;
  const char* spot;
  ob_TargetFilter (*filter)(gm_GebaeudeInst* geb);
  const char* form;
  const char* button;
  int highlight;
  uint8_t type;
  uint8_t gruppe;  // the profession group whose master runs it
  // What came: the action's persons (or the patrol's guards) and its target.
  std::vector<int32_t> chosen, sent;
  int32_t target = -1, sent_target = -2;
};

struct Play {
  std::vector<Job> jobs;
  size_t job = 0;
  int phase = 0, wait = 0, stuck = -1, scrolls = 0;
  gm_GebaeudeInst* geb = nullptr;
  gm_GebaeudeInst* target = nullptr;
  // The dungeon.
  bool cell_spot = false, bribe_form = false;
  int32_t jailer = -1, money_before = -1, money_after = -1;
  bool bribe_done = false;
}* g_play = nullptr;

int game_index() {
  for (int i = sv_MasterTop; i > 0; --i)
    if (sv_MasterStack[i].identity == sv_GameScreen) return i;
  return 0;
}
void back_to_game() {
  const int i = game_index();
  if (i > 0 && sv_MasterTop > i) sv_CloseTopScreens(sv_MasterTop - i);
}

std::vector<int32_t> highlight(int n) {
  std::vector<int32_t> ids;
  std::memset(sv_Highlight, 0, GM_MAX_CHARACTERS);
  for (int s = 0; s < GM_MAX_CHARACTERS && int(ids.size()) < n; ++s) {
    gm_Character* c = gm_CharacterAt(uint16_t(s));
    if (!c || c == gm_CurrentPlayer || c->kind >= 10 || !c->active) continue;
    sv_Highlight[s] = 1;
    ids.push_back(int32_t(c->id));
  }
  return ids;
}

// A target of the job whose marker the map shows in its view, where a click reaches it. When
// every fitting target lies outside the view, *toward is where the first of them lies (-1, 0
// or 1 in x and y), for the pointer to scroll the map there as a player would.
gm_GebaeudeInst* target_for(const Job& j, gm_GebaeudeInst* geb, int32_t toward[2]) {
  const ob_TargetFilter f = j.filter(geb);
  toward[0] = toward[1] = 0;
  bool outside = false;
  for (int i = 0; i < GM_MAX_GEBAEUDE; ++i) {
    gm_GebaeudeInst* t = &lpGebaeudeINST[i];
    if (!t->prototype || t == geb || t->betreiber == GM_SLOT_NONE) continue;
    if (!gm_Hook.ob_MatchKartenFilter(gm_CurrentPlayer, &f, t) || ob_KartenMarkerOf(t) < 0) continue;
    if (he_CheckSchutzgeld(t) == 0) continue;
    if (j.type == LC_HE_EINBRUCH && !eval_CheckDiebesvobraLevel(geb, t)) continue;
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

HE* made(uint8_t type) {
  for (HE& a : he_Table)
    if (a.type == type && a.phase >= 0) return &a;
  return nullptr;
}

bool step(Play& s) {
  if (s.job >= s.jobs.size()) return false;
  Job& j = s.jobs[s.job];
  gm_Character* me = gm_CurrentPlayer;
  switch (s.phase) {
    case 0: {  // into the building: its screen runs its frames in here
      s.geb = first_of(j.prototype);
      if (!s.geb) return ADD_FAILURE() << "no building " << j.prototype, false;
      // The spots answer a master of the building's trade: the player takes it up.
      if (me->beruf != gm_GetBerufId(j.gruppe, 1)) {
        if (s.wait++ == 0) cm_RequestSetBeruf(me->id, gm_GetBerufId(j.gruppe, 1));
        return true;
      }
      s.phase = 1, s.wait = 0;
      if (j.room)
        lc_EnterGebaeude(s.geb, j.room);
      else
        lc_EnterOeffentlich(s.geb);
      return true;
    }
    case 1: {  // the spot: the pointer on it, a few frames, the click
      if (fprobe::top() != j.screen) return true;
      d3_Object* spot = contact(j.spot);
      int32_t r[4];
      if (!spot || !d3_GetObjectScreenRect(spot, r)) return true;
      host_InputSetCursorPos(host_WindowMain(), (r[0] + r[2]) / 2, (r[1] + r[3]) / 2);
      if (++s.wait < 4) return true;
      roundt::Click((r[0] + r[2]) / 2, (r[1] + r[3]) / 2);
      s.phase = 2, s.wait = 0;
      return true;
    }
    case 2: {  // the map: the people, then the target
      if (fprobe::top() != sv_ScreenIdOf(ob_ChooseGebaeudeOnMap)) {
        if (fprobe::top() == j.screen && ++s.wait > 30) s.phase = 1, s.wait = 0;  // the click was lost: again
        return true;
      }
      if (++s.wait < 4) return true;
      int32_t toward[2];
      s.target = target_for(j, s.geb, toward);
      if (!s.target && (toward[0] || toward[1]) && ++s.scrolls < 400) {
        // The pointer at the screen's edge toward the target scrolls the map until it shows.
        const int32_t x = toward[0] < 0 ? inp_MinX : toward[0] > 0 ? inp_MaxX - 1 : 400;
        const int32_t y = toward[1] < 0 ? inp_MinY : toward[1] > 0 ? inp_MaxY - 1 : 300;
        host_InputSetCursorPos(host_WindowMain(), x, y);
        return true;
      }
      if (!s.target) return ADD_FAILURE() << "no target for " << j.spot, false;
      if (inp_Frame.x != 400 || inp_Frame.y != 300) { // the map stops scrolling before the click
        host_InputSetCursorPos(host_WindowMain(), 400, 300);
        return s.wait = 0, true;
      }
      j.target = int32_t(s.target->id);
      j.chosen = highlight(j.highlight);
      fprobe::click(d2_GetObj(ob_KartenMarkerOf(s.target)));
      s.phase = 3, s.wait = 0;
      return true;
    }
    case 3: {  // the confirm form's button
      if (fprobe::top() != sv_ScreenIdOf(lc_RunJobDialog)) return true;
      if (++s.wait < 3) return true;
      fprobe::click(fprobe::area(j.form, 1, j.button));
      s.phase = 4, s.wait = 0;
      return true;
    }
    case 4: {  // the action
      HE* a = made(j.type);
      if (!a) return true;
      for (int i = 0; i < HE_PARTICIPANTS; ++i)
        if (int32_t(a->participant[i]) != -1) j.sent.push_back(int32_t(a->participant[i]));
      if (j.type == LC_HE_STREIFE)
        for (int i = 0; i < LC_JOB_PERSONEN_STREIFE; ++i)
          if (int32_t g = he_GetData32(a, LC_STREIFE_WACHEN + 4 * i); g != -1) j.sent.push_back(g);
      j.sent_target = he_GetData32(a, 0);
      back_to_game();
      s.phase = 5;
      return true;
    }
    case 5:
      if (!fprobe::in_game()) return true;
      if (++s.wait < 5) return true;
      ++s.job, s.phase = 0, s.wait = 0;
      return true;
  }
  return true;
}

// The dungeon: sent to its cell, the player bribes the jailer.
bool jail(Play& s) {
  gm_Character* me = gm_CurrentPlayer;
  switch (s.phase) {
    case 10: {
      amt_Slot office{};
      if (!amt_FindSlotByTyp(LC_AMT_KERKERMEISTER, &office)) return ADD_FAILURE() << "no jailer's office", false;
      if (office.inhaber == -1) {  // nobody holds it on the first day: a townsman takes it
        const std::vector<int32_t> who = highlight(1);
        std::memset(sv_Highlight, 0, GM_MAX_CHARACTERS);
        uint8_t r[15] = {office.index};
        std::memcpy(r + 1, &who[0], 4);
        r[5] = AMT_BESETZT;
        const int32_t none = -1;
        std::memcpy(r + 7, &none, 4);
        amt_ExAmtChange(r);
        amt_FindSlotByTyp(LC_AMT_KERKERMEISTER, &office);
      }
      s.jailer = office.inhaber;
      // The jailer runs the dungeon (the offices' computer holders are not at work yet).
      if (gm_GebaeudeInst* d = first_of(kKerker)) cm_RequestChangeGebOwner(d->id, s.jailer, s.jailer);
      cm_RequestChangeKerker(me->id, 1, 0);
      s.phase = 11;
      return true;
    }
    case 11: {  // sentenced: he is taken to the dungeon's cell
      if (me->handlung_byte == 0) return true;
      s.phase = 12;
      if (gm_GebaeudeInst* d = first_of(kKerker)) lc_EnterGebaeude(d, LC_OBJ_ZELLE);
      return true;
    }
    case 12: {
      if (fprobe::top() != sv_ScreenIdOf(lc_ScreenKerkerZelle)) return true;
      d3_Object* spot = contact("contact_BESTECHEN");
      int32_t r[4];
      if (!spot || !d3_GetObjectScreenRect(spot, r)) return true;
      s.cell_spot = true;
      s.money_before = eval_GetSlotGeld(me->slot);
      host_InputSetCursorPos(host_WindowMain(), (r[0] + r[2]) / 2, (r[1] + r[3]) / 2);
      if (++s.wait < 4) return true;
      roundt::Click((r[0] + r[2]) / 2, (r[1] + r[3]) / 2);
      s.phase = 13, s.wait = 0;
      return true;
    }
    case 13: {
      if (fprobe::top() != sv_ScreenIdOf(lc_KerkerBestechen)) {
        if (fprobe::top() == sv_ScreenIdOf(lc_ScreenKerkerZelle) && ++s.wait > 30) s.phase = 12, s.wait = 0;
        return true;
      }
      s.bribe_form = true;
      if (++s.wait < 3) return true;
      fprobe::click(fprobe::area(LC_FORM_BESTECHEN, 1, "Bribe"));
      s.phase = 14, s.wait = 0;
      return true;
    }
    case 14:
      if (!made(LC_HE_KERKER_MEISTER_BESTECHEN)) return true;
      s.bribe_done = true;
      s.money_after = eval_GetSlotGeld(me->slot);
      cm_RequestChangeKerker(me->id, -1, 0);
      back_to_game();
      s.phase = 15;
      return true;
    case 15:
      return !fprobe::in_game();
  }
  return false;
}

TEST_F(RoundGame, TheCampDenAndGuardSendTheirJobsAndAPrisonerBribesTheJailer) {
  Play p;
  p.jobs = {
      {kCamp, 0, sv_ScreenIdOf(lc_ScreenRaeuberlager), "contact_RAUBUEBERFALL",
       [](gm_GebaeudeInst*) { return lc_RaubzugFilter(); }, LC_FORM_RAUBZUG, "Raid", 2, LC_HE_RAUBZUG, 12},
      {kDen, 84, sv_ScreenIdOf(lc_ScreenDiebesvobra), "contact_EINBRUCH",
       [](gm_GebaeudeInst*) { return lc_EinbruchFilter(); }, LC_FORM_EINBRUCH, "Go", 3, LC_HE_EINBRUCH, 11},
      {kWache, 326, sv_ScreenIdOf(lc_ScreenStadtwache), "contact_PATROL",
       [](gm_GebaeudeInst*) { return lc_StreifeFilter(); }, LC_FORM_WACHE, "Go", 2, LC_HE_STREIFE, 10},
  };
  g_play = &p;
  int frames = 0, settled = 0;
  roundt::g_observer = [&frames, &settled] {
    Play& s = *g_play;
    ticks_per_frame = roundt::kTicksPerFrame;
    if (s.phase < 20 && ++frames > 6000) {
      s.stuck = int(s.job) * 100 + s.phase, s.phase = 20;
      fprintf(stderr, "stuck %d: map %d dialog %d target %p game %d camp %d oeff %p geb %p contacts:", s.stuck,
              int(fprobe::top() == sv_ScreenIdOf(ob_ChooseGebaeudeOnMap)),
              int(fprobe::top() == sv_ScreenIdOf(lc_RunJobDialog)), (void*)s.target, int(fprobe::in_game()),
              int(fprobe::top() == sv_ScreenIdOf(lc_ScreenRaeuberlager)), (void*)lc_CurOeffentlich, (void*)s.geb);
      for (const sv_Contact& c : sv_StatusText)
        if (c.object) fprintf(stderr, " %s", c.object->name);
      const gm_Character* m = s.geb ? eval_GetGebMeister(s.geb) : nullptr;
      fprintf(stderr, " | master %d works %d me %d den-screen %d", m ? m->slot : -1, m ? m->arbeit_flags : -1,
              gm_CurrentPlayer->slot, int(fprobe::top() == sv_ScreenIdOf(lc_ScreenDiebesvobra)));
      for (const d2_Form& f : d2_Forms)
        if (f.in_use) fprintf(stderr, " [%s]", f.name);
      fprintf(stderr, "\n");
    }
    if (s.phase == 20) {
      main_Runde = MAIN_MAX_ROUNDS - 1;  // the day ends the game
      back_to_game();
      s.phase = 21, s.wait = 0;
      return;
    }
    if (s.phase > 20) {
      // A fight the day brought (his camp's robbers, his guards) waits for his answer: what the
      // test looks at is done, so the game quits.
      if (++s.wait == 300) {
        main_QuitGame = 1;
        sv_CloseTopScreens(sv_MasterTop);
      }
      return;
    }
    if (!settled) {
      if (!fprobe::in_game() || !gm_CurrentPlayer || !roundt::CameraSettled()) return;
      gm_Character* me = gm_CurrentPlayer;
      // The jobs' actions stay so that the test sees them (their handlers end them at once).
      for (uint8_t t : {uint8_t(LC_HE_RAUBZUG), uint8_t(LC_HE_EINBRUCH), uint8_t(LC_HE_STREIFE),
                        uint8_t(LC_HE_KERKER_MEISTER_BESTECHEN)})
        he_Register(t, keep, keep);
      for (int prot : {kCamp, kDen, kWache})
        if (gm_GebaeudeInst* g = first_of(prot)) cm_RequestChangeGebOwner(g->id, me->id, me->id);
      // A rival's workshop beside the square: a target every job may pick.
      for (int i = 0; i < GM_MAX_CHARACTERS; ++i) {
        const gm_Character* c = gm_CharacterAt(uint16_t(i));
        if (!c || c == me || (c->kind != 6 && c->kind != 7)) continue;
        for (int w = 0; w < GM_MAX_GEBAEUDE; ++w)
          if (lpGebaeudeINST[w].prototype == kRivalWerk && lpGebaeudeINST[w].besitzer == GM_SLOT_NONE) {
            cm_RequestChangeGebOwner(lpGebaeudeINST[w].id, c->id, c->id);
            break;
          }
        break;
      }
      settled = 1;
      return;
    }
    if (settled == 1) {
      for (int prot : {kCamp, kDen, kWache}) {
        gm_GebaeudeInst* g = first_of(prot);
        if (g && g->betreiber != gm_CurrentPlayer->slot) return;
      }
      settled = 2;
      return;
    }
    ticks_per_frame = 1;
    if (s.phase < 10) {
      if (!step(s)) s.phase = s.job >= s.jobs.size() ? 10 : 20;
      return;
    }
    if (!jail(s)) s.phase = 20;
  };
  snprintf(ls_Start.stadt, sizeof ls_Start.stadt, "%s", "Augsburg");
  sv_ResetPick();
  main_RunGame(0);
  g_play = nullptr;
  sv_ResetPick();
  EXPECT_EQ(p.stuck, -1);
  for (const Job& j : p.jobs) {
    SCOPED_TRACE(j.spot);
    EXPECT_EQ(j.sent, j.chosen);
    EXPECT_EQ(j.sent_target, j.target);
  }
  EXPECT_TRUE(p.cell_spot);
  EXPECT_TRUE(p.bribe_form) << "jailer " << p.jailer;
  EXPECT_TRUE(p.bribe_done);
  EXPECT_LT(p.money_after, p.money_before);
}

}  // namespace
