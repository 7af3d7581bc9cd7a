// Cutscenes in a headless game on the demo town with the real frame driver: one requested for
// the next game hour with the player taking part is readied, played and released during his
// day, and one for the round begin plays at the next morning's queue. Each cutscene type adds
// its cases here.
#include <algorithm>
#include <cmath>
#include <map>
#include <cstring>
#include <string>
#include <vector>
#include <strings.h>

#include "engine3d/d3.h"
#include "engine3d/d3_figure.h"
#include "engine3d/d3_morph.h"
#include "engine3d/d3_walk.h"
#include "engine3d/d3_universe.h"
#include "engine3d/d3_frame.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/gm_date.h"
#include "gamestate/gm_hooks.h"
#include "gamestate/gm_objekt.h"
#include "platform/err.h"
#include "scripts/cmb.h"
#include "scripts/cut.h"
#include "scripts/cut_typen.h"
#include "shell/ingame/sv_boxes.h"
#include "gamestate/eval_geld.h"
#include "gamestate/gm_character.h"
#include "scripts/evt_commands.h"
#include "shell/master.h"
#include "actions/he_persons.h"
#include "actions/handlers/he_familie.h"
#include "town/amt.h"
#include "town/ew_persons.h"
#include "tests/shell/round_fixture.h"
#include "units/d2.v1/d2_form.h"
#include "units/d2.v1/d2_obj.h"
#include "units/d2.v1/d2_win.h"

namespace {

class CutsceneGame : public roundt::RoundGame {
 protected:
  void TearDown() override {
    RoundGame::TearDown();
    // The suites after this one start from the first day's clock and the table's own types.
    gm_ResetDate();
    cut_Init();
  }
};

struct Played {
  int32_t id = -1;
  int32_t silent = -1;
  bool form = false;      // the cutscene's text form was open
  bool bound = false;     // the player was bound to it while it played
  gm_Date at{};           // the game time it began
  gm_Date after_wait{};   // and after its waits: the clock stood still
  int32_t frames = 0;     // frames it ran
  std::string printed;    // the form's text after the decision
  int32_t asked = -1;     // whom the decision asked
  int32_t others_shown = -1; // visible objects of shown forms other than the cutscene's
};

// The visible objects of the shown forms, but for the form given.
int32_t shown_objects(int32_t except) {
  int32_t n = 0;
  const d2_Form* own = d2_GetForm(except);
  for (int32_t i = 0; d2_Objs && i < D2_MAX_OBJS; ++i) {
    const d2_Obj& o = d2_Objs[i];
    if (o.in_use && !o.hidden && o.form && o.form != own && o.form->in_use && o.form->shown) ++n;
  }
  return n;
}

struct Log {
  int32_t hour_id = -1, round_id = -1; // the two requests' instances
  gm_Date start{};
  std::vector<Played> played;
  int32_t bound_after = -2; // the player's cutscene field once the day went on
  bool freed = false;
  int32_t round_seen = -1;
  int32_t player = -1;
  int32_t shown_before = -1, shown_after = -1; // the game screen's visible form objects
};
Log* g_log = nullptr;

void answer(cut_Info* info, const void*) {
  g_log->played.back().asked = cut_CurPerson;
  snprintf(info->text, sizeof info->text, "%s", "Jakob bows to the council");
}

void test_main(cut_Cutscene* c) {
  Played p;
  p.id = c->id;
  p.silent = cut_Silent;
  p.form = cut_Form >= 0 && d2_GetForm(cut_Form) != nullptr;
  p.bound = cut_GetCharacterCutscene(gm_CurrentPlayer) == c->id;
  p.at = gm_CurrentDate;
  p.others_shown = shown_objects(cut_Form);
  g_log->played.push_back(p);
  cut_Decision(c, nullptr);
  const int64_t before = roundt::g_frames;
  cut_WaitTime(14000); // a thousand ticks
  Played& back = g_log->played.back();
  back.frames = int32_t(roundt::g_frames - before);
  back.after_wait = gm_CurrentDate;
  if (d2_GetForm(cut_Form))
    if (const d2_Win* w = d2_GetWin(d2_GetFormWin(cut_Form, 0)); w && w->text) back.printed = w->text;
}

cut_Cutscene request(uint8_t flags, const gm_Date& start) {
  cut_Cutscene r;
  memset(&r, 0, sizeof r);
  r.type = 0;
  r.master = -1;
  r.subject = -1;
  r.start = start;
  r.flags = flags;
  for (int32_t& t : r.teilnehmer) t = -1;
  r.teilnehmer[r.count++] = gm_CurrentPlayer->id;
  return r;
}

TEST_F(CutsceneGame, ACutsceneOfTheNextHourAndOneOfTheRoundBeginPlayForThePlayer) {
  Log log;
  g_log = &log;
  // Log files asked, as VOBRA_ERR_FLAGS=1 asks them of the program: they go to its folder.
  err_Start([] {}, nullptr, nullptr, ERR_FLAG_MSGBOX | ERR_FLAG_LOGFILES);
  roundt::g_observer = [] {
    Log& l = *g_log;
    if (!InGameScreen() || !gm_CurrentPlayer) return;
    if (l.hour_id == -1) {
      // The test type replaces the table's least body once the game has set it up.
      cut_Typ[0].main = test_main;
      cut_Typ[0].human = answer;
      l.start = gm_CurrentDate;
      l.start.minute = l.start.second = 0;
      gm_AddTime(&l.start, 1, 0, 0);
      cut_Cutscene a = request(0, l.start), b = request(CUT_FLAG_RUNDE, l.start);
      l.hour_id = cut_NextId;
      l.round_id = cut_NextId + 1;
      cm_RequestCutscene(&a);
      cm_RequestCutscene(&b);
      l.round_seen = gm_CurrentDate.round;
      l.player = gm_CurrentPlayer->id;
      l.shown_before = shown_objects(-1);
      return;
    }
    if (l.played.size() == 1 && l.bound_after == -2 && gm_CompareDate(&gm_CurrentDate, &l.played[0].after_wait) > 0) {
      l.bound_after = cut_GetCharacterCutscene(gm_CurrentPlayer);
      l.freed = cut_FindCutscene(l.hour_id) == nullptr;
      l.shown_after = shown_objects(-1);
    }
    if (gm_CurrentDate.round > l.round_seen) main_Runde = MAIN_MAX_ROUNDS - 1; // the second day is the last
  };
  main_RunGame(0);

  ASSERT_GE(log.hour_id, 0) << "the game screen never came";
  ASSERT_EQ(log.played.size(), 2u);
  const Played& hour = log.played[0];
  EXPECT_EQ(hour.id, log.hour_id);
  EXPECT_EQ(hour.silent, 0);
  EXPECT_TRUE(hour.form);
  EXPECT_TRUE(hour.bound); // readied by the handshake within the hour before
  EXPECT_GT(gm_CompareDate(&hour.at, &log.start), 0);
  EXPECT_LT(gm_DiffMinutes(&log.start, &hour.at), 5);
  EXPECT_EQ(gm_CompareDate(&hour.at, &hour.after_wait), 0); // the clock stood while it played
  EXPECT_GE(hour.frames, 10);
  EXPECT_EQ(hour.asked, log.player);
  EXPECT_NE(hour.printed.find("Jakob bows to the council"), std::string::npos) << hour.printed;
  EXPECT_EQ(log.bound_after, -1);
  EXPECT_TRUE(log.freed);
  // The game screen's forms are hidden while it plays and shown again after.
  EXPECT_GT(log.shown_before, 0);
  EXPECT_EQ(hour.others_shown, 0);
  EXPECT_GT(log.shown_after, 0);
  const Played& morning = log.played[1];
  EXPECT_EQ(morning.id, log.round_id);
  EXPECT_EQ(morning.silent, 0);
  EXPECT_TRUE(morning.bound);
  EXPECT_GE(int32_t(morning.at.round), log.round_seen); // the next round's begin, before its day
  EXPECT_EQ(morning.asked, log.player);
  EXPECT_EQ(cut_FindCutscene(log.round_id), nullptr);
  err_Start([] {}, nullptr, nullptr, ERR_FLAG_MSGBOX);
  // The form's printed lines stand in the cutscene log with the instance, type and decision.
  const std::string text = ftree_ReadFile(dir + "/_cutscene.log");
  for (int32_t id : {log.hour_id, log.round_id})
    EXPECT_NE(text.find("cutscene " + std::to_string(id) + " type 0 decision 0: Jakob bows to the council"),
              std::string::npos)
        << text;
  g_log = nullptr;
}

// The council at the round's end: the player sits in the town council (slot 13) while a
// citizen moves to dismiss the holder of slot 14. The round loop requests the session, the
// next round begin plays it, the player lets his question run out and the master's machine
// sends the outcome: the motion is settled either way.
struct CouncilLog {
  bool seated = false;
  int32_t round_seen = -1;
  int32_t holder = -1, accuser = -1;
  int sessions = 0;       // the session's end reported to the tutorial
  int asked_frames = 0;   // frames with the player's question open
  uint8_t status_after = 0;
  int32_t holder_after = -2;
  int seated_figures = 0; // most members' figures at their seats at once
  int figures_after = -1; // of them, those left once the session was over
};
CouncilLog* g_council = nullptr;

// The figures the session's scripts seated ("Rat_" and the seat).
int council_figures() {
  int n = 0;
  for (const ch_Character* f : ch_Characters)
    if (f && f->slot >= 0 && strncmp(f->name, "Rat_", 4) == 0) ++n;
  return n;
}
void (*g_tutorial_event)(int32_t, const void*, int32_t, int32_t) = nullptr;

void change(int slot, int32_t holder, uint8_t state, int32_t accuser) {
  uint8_t r[15] = {};
  r[0] = uint8_t(slot);
  memcpy(r + 1, &holder, 4);
  r[5] = state;
  r[6] = 255;
  memcpy(r + 7, &accuser, 4);
  amt_ExAmtChange(r);
}

TEST_F(CutsceneGame, CouncilSessionAtTheRoundEndSettlesTheMotionWithThePlayersDefaultVote) {
  CouncilLog log;
  g_council = &log;
  roundt::g_observer = [] {
    CouncilLog& l = *g_council;
    if (!InGameScreen() || !gm_CurrentPlayer) {
      if (cut_Current && cut_Current->type == 1) {
        l.seated_figures = std::max(l.seated_figures, council_figures());
        for (const d2_Form& form : d2_Forms)
          if (form.index > 0 && strstr(form.name, "sitzungen")) {
            ++l.asked_frames;
            break;
          }
      }
      return;
    }
    if (!l.seated) {
      l.seated = true;
      g_tutorial_event = gm_Hook.FTReportEvent;
      gm_Hook.FTReportEvent = [](int32_t event, const void* o, int32_t phase, int32_t value) {
        if (event == 48) ++g_council->sessions;
        g_tutorial_event(event, o, phase, value);
      };
      // Two citizens who are alive and free: the holder and the accuser.
      for (const gm_Character& c : gm_Characters) {
        if (c.slot == GM_SLOT_NONE || c.kind != 3 || c.active == 0 || c.amt != 0) continue;
        if (l.holder == -1) l.holder = c.id;
        else if (l.accuser == -1) l.accuser = c.id;
      }
      change(12, l.accuser, AMT_BESETZT, -1);
      change(13, gm_CurrentPlayer->id, AMT_BESETZT, -1);
      change(14, l.holder, AMT_BESETZT, -1);
      change(14, l.holder, AMT_ANKLAGE, l.accuser);
      l.round_seen = gm_CurrentDate.round;
      return;
    }
    if (gm_CurrentDate.round > l.round_seen && l.holder_after == -2) {
      amt_Slot s{};
      amt_GetSlot(14, &s);
      l.status_after = s.status;
      l.holder_after = s.inhaber;
      l.figures_after = council_figures();
      main_Runde = MAIN_MAX_ROUNDS - 1;
    }
  };
  main_RunGame(0);
  ASSERT_TRUE(log.seated) << "the game screen never came";
  ASSERT_NE(log.holder, -1);
  ASSERT_NE(log.accuser, -1);
  EXPECT_GE(log.sessions, 1);
  EXPECT_GT(log.asked_frames, 0); // the player was asked and the bar ran out
  // The members sat at their seats by the room's scripts; the scene's end took them away.
  EXPECT_GE(log.seated_figures, 2);
  EXPECT_EQ(log.figures_after, 0);
  // Dismissed (the slot open for the next election) or kept (held again).
  EXPECT_NE(log.status_after, AMT_ANKLAGE);
  EXPECT_TRUE((log.holder_after == -1 && log.status_after == AMT_OFFEN) ||
              (log.holder_after == log.holder && log.status_after == AMT_BESETZT))
      << int(log.status_after) << " " << log.holder_after;
  gm_Hook.FTReportEvent = g_tutorial_event;
  g_council = nullptr;
}

// A trial with the player among its parties, requested for the next game hour: the pre-check
// passes, the plea put to the player runs out to its default, and the judges' votes end it in a
// verdict.
struct TrialLog {
  int32_t id = -1;
  bool requested = false;
  int asked_frames = 0;
  bool played = false;
  bool after = false;   // the day went on after it
  std::string printed; // the trial form's lines
};
TrialLog* g_trial = nullptr;

TEST_F(CutsceneGame, ATrialWithThePlayerEndsInAVerdict) {
  TrialLog log;
  g_trial = &log;
  roundt::g_observer = [] {
    TrialLog& l = *g_trial;
    if (cut_Current && cut_Current->type == 2) {
      l.played = true;
      for (const d2_Form& form : d2_Forms)
        if (form.index > 0 && strstr(form.name, "prozess") && !strstr(form.name, "prozess_main")) {
          ++l.asked_frames;
          break;
        }
      if (d2_GetForm(cut_Form))
        if (const d2_Win* w = d2_GetWin(d2_GetFormWin(cut_Form, 0)); w && w->text) l.printed = w->text;
    }
    if (!InGameScreen() || !gm_CurrentPlayer) return;
    if (!l.requested) {
      l.requested = true;
      cut_Cutscene r;
      memset(&r, 0, sizeof r);
      r.type = 2;
      r.master = -1;
      r.subject = -1;
      r.start = gm_CurrentDate;
      r.start.minute = r.start.second = 0;
      gm_AddTime(&r.start, 1, 0, 0);
      r.flags = 0xA2;
      for (int32_t& t : r.teilnehmer) t = -1;
      // The accuser, the player accused, then a judge and two assessors from the citizens.
      int32_t others[4];
      int n = 0;
      for (const gm_Character& c : gm_Characters)
        if (n < 4 && c.slot != GM_SLOT_NONE && c.kind == 3 && c.active != 0) others[n++] = c.id;
      if (n < 4) return;
      r.teilnehmer[0] = others[0];
      r.teilnehmer[1] = gm_CurrentPlayer->id;
      for (int i = 1; i < 4; ++i) r.teilnehmer[1 + i] = others[i];
      r.count = 5;
      l.id = cut_NextId;
      cm_RequestCutscene(&r);
      return;
    }
    if (l.played && !l.after && cut_FindCutscene(l.id) == nullptr) {
      l.after = true;
      main_Runde = MAIN_MAX_ROUNDS - 1;
    }
  };
  main_RunGame(0);
  ASSERT_TRUE(log.requested);
  ASSERT_GE(log.id, 0);
  EXPECT_TRUE(log.played);
  EXPECT_GT(log.asked_frames, 0); // the plea was put to the player and ran out
  EXPECT_TRUE(log.after);
  // Denied, and the judges vote by the records: with nothing on record they acquit, else the
  // court sentences.
  const bool guilty = log.printed.find("is found guilty") != std::string::npos;
  const bool acquitted = log.printed.find("is acquitted") != std::string::npos;
  EXPECT_NE(guilty, acquitted) << log.printed;
  if (guilty) {
    EXPECT_NE(log.printed.find("The court rises"), std::string::npos) << log.printed;
  }
  g_trial = nullptr;
}

// A raid on the player's cart on the mountain pass: the player's carter and two escorts
// defend, two armed rivals attack. A test type (the combat type is still to come) sets the
// fight up, the player's fighters get their attack orders by command 80 as the player gives
// them, the master's machine runs the fight until a side has lost, and the tear-down carries
// the wounds back to the persons.
struct CombatLog {
  int32_t id = -1;
  bool requested = false;
  bool played = false;
  bool after = false;
  int32_t copies = 0, figures = 0;
  bool grid = false;
  int32_t orders = 0;
  int64_t fight_frames = 0;
  int32_t loser = -1;
  std::vector<int32_t> attackers, defenders;
  std::vector<int32_t> modifier_before, modifier_copy, modifier_after; // by fighter, attackers first
  int32_t out_attackers = 0, out_defenders = 0;
  int32_t attacker_orders = 0; // frames in which a raider had an order
  bool pool = false;           // a fallen fighter's pool of blood lay on the ground
  // Its spreading: the widths of its animation's first and last frames, the frame it reached.
  float pool_first = -1.0f, pool_last = -1.0f;
  int32_t pool_frame = -1;
};
CombatLog* g_combat = nullptr;

// The pool's spreading animation as it plays on the first pool found.
void watch_pool(CombatLog& l) {
  const d3_Object* pool = d3_FindObject(nullptr, D3_WALK_MESH, "ub_Blutlache", nullptr);
  if (!pool) return;
  l.pool = true;
  if (!pool->draw) return;
  const d3_LOD& lod = pool->draw->lods[0];
  // The width in x of a frame's points: the model's points moved by the frame's displacements
  // (from the first frame, the rest pose).
  auto width = [&](const tp_veranimstream* s, int32_t k) {
    const tp_animframe& f = s->frames[k];
    float lo = 1e10f, hi = -1e10f;
    for (int32_t i = 0; i < s->point_count && i < lod.point_count; ++i) {
      float d = 0.0f;
      if (f.packed) d = float(f.packed[3 * i]) * f.scale[0] + f.offset[0];
      else if (f.points) d = f.points[3 * i];
      const float x = lod.points[i].src->pos.x + d;
      lo = std::fmin(lo, x), hi = std::fmax(hi, x);
    }
    return hi - lo;
  };
  for (const d3_MorphSlot& slot : lod.slots) {
    const tp_veranimstream* s = slot.stream;
    if (!s || !strcasestr(s->name, "Blutlache") || s->frame_count < 2) continue;
    l.pool_first = width(s, 0);
    l.pool_last = width(s, s->frame_count - 1);
    l.pool_frame = std::max(l.pool_frame, slot.current);
  }
}

int32_t modifier_of(const gm_Character* p) { return p ? cmb_GetModifier(p) : 0; }

void combat_human(cut_Info* info, const void*) {
  cmb_Kampf(info);
  if (cmb_Verlierer)
    snprintf(info->text, sizeof info->text, "The fight is over: %s %s has lost", cmb_Verlierer->vorname,
             cmb_Verlierer->nachname);
}

void combat_main(cut_Cutscene* c) {
  CombatLog& l = *g_combat;
  l.played = true;
  cut_TimeLimit = 200;
  cmb_SetupSzenario(c);
  cmb_Daten* d = cmb_DatenOf(c);
  cmb_PlaceTrupp(d->attackers, "OFF");
  cmb_PlaceTrupp(d->defenders, "DEF");
  for (const cmb_CombatChar& x : cmb_CombatChars)
    if (x.slot != GM_SLOT_NONE) {
      ++l.copies;
      if (cmb_Figur(&x)) ++l.figures;
    }
  l.grid = cmb_Raster != nullptr;
  const int64_t before = roundt::g_frames;
  cut_Decision(c, nullptr);
  l.fight_frames = roundt::g_frames - before;
  l.loser = cmb_Verlierer ? cmb_Verlierer->id : -1;
  for (const std::vector<int32_t>* side : {&l.attackers, &l.defenders})
    for (int32_t id : *side) {
      const cmb_CombatChar* x = cmb_FindCombatChar(id);
      l.modifier_copy.push_back(x ? cmb_GetModifier(x) : 0);
      if (x && x->active == 0) ++(side == &l.attackers ? l.out_attackers : l.out_defenders);
    }
  cmb_Abbau(c);
}

// The player's fighters without an order attack the first attacker still standing.
void give_orders() {
  CombatLog& l = *g_combat;
  if (!cmb_ScenarioRunning() || cmb_Verlierer || !gm_CurrentPlayer || roundt::g_frames % 10) return;
  cut_Info* own = nullptr;
  for (cut_Info& i : cut_Infos)
    if (i.player_id == gm_CurrentPlayer->id) own = &i;
  if (!own) return;
  cmb_CombatChar* target = nullptr;
  for (int32_t id : l.attackers)
    if (cmb_CombatChar* a = cmb_FindCombatChar(id); a && a->active != 0 && !target) target = a;
  if (!target) return;
  for (int32_t id : l.defenders) {
    cmb_CombatChar* f = cmb_FindCombatChar(id);
    const cmb_Kaempfer* k = f ? cmb_FindKaempfer(f->id) : nullptr;
    if (!f || f->active == 0 || (k && k->order != CMB_ORDER_NONE)) continue;
    if (cmb_BefehlAngriff(own, f, target) >= 0) ++l.orders;
  }
}

// Requests the raid: five citizens who are alive, two raiders with maces, the carter and two
// escorts with clubs, the player's men the stronger fighters. The raiders' side is led by the
// leader given, else by a computer head; the player leads the defenders.
void request_raid(CombatLog& l, const gm_Character* leader) {
  std::vector<gm_Character*> men;
  for (gm_Character& c : gm_Characters)
    if (men.size() < 5 && c.slot != GM_SLOT_NONE && c.kind == 3 && c.active != 0 && c.amt == 0 && &c != leader)
      men.push_back(&c);
  if (men.size() < 5) return;
  const gm_Character* rival = leader;
  for (const gm_Character& c : gm_Characters)
    if (!rival && c.slot != GM_SLOT_NONE && c.kind == 7 && c.active != 0) rival = &c;
  if (!rival) rival = men[0];
  l.requested = true;
  cut_Typ[3].main = combat_main;
  cut_Typ[3].human = combat_human;
  cut_Typ[3].computer = nullptr;
  cut_Typ[3].preCheck = nullptr;
  cut_Cutscene r;
  memset(&r, 0, sizeof r);
  r.type = 3;
  r.flags = CUT_FLAG_MASTER;
  r.master = gm_CurrentPlayer->id;
  r.subject = -1;
  r.start = gm_CurrentDate;
  r.start.minute = r.start.second = 0;
  gm_AddTime(&r.start, 1, 0, 0);
  for (int32_t& t : r.teilnehmer) t = -1;
  r.teilnehmer[r.count++] = rival->id;
  r.teilnehmer[r.count++] = gm_CurrentPlayer->id;
  cmb_Daten* d = cmb_DatenOf(&r);
  d->combatFlags = CMB_UEBERFALL;
  for (int32_t& x : d->defenders) x = -1;
  for (int32_t& x : d->attackers) x = -1;
  for (int32_t& x : d->carts) x = -1;
  d->base = -1;
  for (int i = 0; i < 5; ++i) {
    gm_Character* p = men[i];
    const bool raider = i < 2;
    gm_CreateObjekt(p->id, raider ? CMB_STREITKOLBEN : CMB_KNUEPPEL, 1);
    p->talente[3] = raider ? 90 : 250;
    (raider ? l.attackers : l.defenders).push_back(int32_t(p->id));
    (raider ? d->attackers[i] : d->defenders[i - 2]) = int32_t(p->id);
  }
  // Kept in the order the log lists: attackers first.
  for (int32_t id : l.attackers) l.modifier_before.push_back(modifier_of(gm_FindCharacter(id)));
  for (int32_t id : l.defenders) l.modifier_before.push_back(modifier_of(gm_FindCharacter(id)));
  l.id = cut_NextId;
  cm_RequestCutscene(&r);
}

TEST_F(CutsceneGame, CombatOfARaidOnThePlayersCartRunsUntilASideHasLost) {
  CombatLog log;
  g_combat = &log;
  err_Start([] {}, nullptr, nullptr, ERR_FLAG_MSGBOX | ERR_FLAG_LOGFILES);
  roundt::g_observer = [] {
    CombatLog& l = *g_combat;
    give_orders();
    if (cmb_ScenarioRunning()) watch_pool(l);
    if (!InGameScreen() || !gm_CurrentPlayer) return;
    if (!l.requested) {
      request_raid(l, nullptr);
      return;
    }
    if (l.played && !l.after && cut_FindCutscene(l.id) == nullptr) {
      l.after = true;
      for (const std::vector<int32_t>* side : {&l.attackers, &l.defenders})
        for (int32_t id : *side) l.modifier_after.push_back(modifier_of(gm_FindCharacter(id)));
      main_Runde = MAIN_MAX_ROUNDS - 1;
    }
  };
  main_RunGame(0);
  err_Start([] {}, nullptr, nullptr, ERR_FLAG_MSGBOX);
  ASSERT_TRUE(log.requested) << "the game screen never came";
  ASSERT_TRUE(log.played);
  EXPECT_TRUE(log.grid);
  EXPECT_EQ(log.copies, 5);
  EXPECT_EQ(log.figures, 5);
  EXPECT_GT(log.orders, 0);
  EXPECT_GT(log.fight_frames, 10);
  // A side lost: all its fighters are out of the fight.
  ASSERT_NE(log.loser, -1);
  const bool raiders_lost = log.out_attackers == 2;
  EXPECT_TRUE(raiders_lost || log.out_defenders == 3) << log.out_attackers << " " << log.out_defenders;
  EXPECT_TRUE(log.pool); // the fallen lie in their blood
  // which spreads from a tenth of its size to its whole size
  EXPECT_GT(log.pool_last, 0.0f);
  EXPECT_LT(log.pool_first, 0.2f * log.pool_last);
  EXPECT_GT(log.pool_frame, 0);
  EXPECT_TRUE(log.after);
  // The tear-down's vitality commands gave the persons the copies' wounds.
  ASSERT_EQ(log.modifier_after.size(), log.modifier_copy.size());
  bool wounded = false;
  for (size_t i = 0; i < log.modifier_copy.size(); ++i) {
    const gm_Character* p = gm_FindCharacter(i < 2 ? log.attackers[i] : log.defenders[i - 2]);
    if (p && p->active) {
      EXPECT_EQ(log.modifier_after[i], log.modifier_copy[i]) << i;
    }
    wounded = wounded || log.modifier_copy[i] < log.modifier_before[i];
  }
  EXPECT_TRUE(wounded);
  const std::string text = ftree_ReadFile(dir + "/_cutscene.log");
  EXPECT_NE(text.find("cutscene " + std::to_string(log.id) + " type 3 decision 0: The fight is over:"),
            std::string::npos)
      << text;
  g_combat = nullptr;
}

// A raid led by a member of a dynasty (kind 5), who is neither a player nor a computer head:
// the fight loop gives his side its computer orders, so his raiders move on the player's men.
TEST_F(CutsceneGame, CombatLedByADynastyMemberGivesHisSideComputerOrders) {
  CombatLog log;
  g_combat = &log;
  roundt::g_observer = [] {
    CombatLog& l = *g_combat;
    if (cmb_ScenarioRunning() && !cmb_Verlierer)
      for (int32_t id : l.attackers)
        if (const cmb_Kaempfer* k = cmb_FindKaempfer(id); k && k->order != CMB_ORDER_NONE) {
          ++l.attacker_orders;
          break;
        }
    if (!InGameScreen() || !gm_CurrentPlayer) return;
    if (!l.requested) {
      // A member of a dynasty; a citizen made one when the town has none yet.
      gm_Character* member = nullptr;
      for (gm_Character& c : gm_Characters)
        if (!member && c.slot != GM_SLOT_NONE && c.kind == 5 && c.active != 0) member = &c;
      for (gm_Character& c : gm_Characters)
        if (!member && c.slot != GM_SLOT_NONE && c.kind == 3 && c.active != 0 && c.amt == 0) member = &c;
      if (!member) return;
      member->kind = 5;
      request_raid(l, member);
      return;
    }
    if (l.played && !l.after && cut_FindCutscene(l.id) == nullptr) {
      l.after = true;
      main_Runde = MAIN_MAX_ROUNDS - 1;
    }
  };
  main_RunGame(0);
  ASSERT_TRUE(log.requested) << "the game screen never came";
  ASSERT_TRUE(log.played);
  EXPECT_EQ(log.copies, 5);
  EXPECT_GT(log.attacker_orders, 0);
  EXPECT_TRUE(log.after);
  g_combat = nullptr;
}

// The player's attack on the robbers' camp, played as the combat cutscene: command 39 requests
// it, the start screen's fight button is clicked, the player selects one of his men by a click
// and sends him at a robber by a click on him, the fight runs to its end, and the end screen's
// pages are clicked through; a won attack is answered with the plunder.
struct PlayedLog {
  int32_t id = -1;
  bool requested = false, after = false;
  int32_t camp = -1, base = -1, store = -1;
  int32_t mine = -1, enemy = -1; // the selected fighter and the robber he was sent at
  int32_t step = 0;              // 0 start screen, 1 select, 2 order, 3 orders sent
  bool started = false, selected = false, ordered = false;
  int32_t pages = 0, boxes = 0;
  int32_t goods_before = 0, goods_after = -1;
  std::vector<int32_t> attackers, defenders;
};
PlayedLog* g_played = nullptr;
d3_Object* g_pick = nullptr;

const d2_Form* form_in_use(const char* name) {
  for (const d2_Form& f : d2_Forms)
    if (f.in_use && std::string(f.name) == name) return &f;
  return nullptr;
}

// The cutscene's message box on top of the end screen.
const d2_Form* box_in_use() {
  for (const d2_Form& f : d2_Forms)
    if (f.in_use && strcasecmp(f.name, "misc\\Messagebox_BIG") == 0) return &f;
  return nullptr;
}

// The form's object with the click id, -1 none.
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

int32_t goods_in(int32_t store_id) {
  int32_t n = 0;
  const gm_ObjektInst* s = gm_FindObjekt(store_id);
  for (const gm_ObjektInst* g = s ? gm_Children(s) : nullptr; g; g = gm_Next(g)) n += g->amount;
  return n;
}

void played_input() {
  PlayedLog& l = *g_played;
  if (roundt::g_frames % 4) return;
  if (const d2_Form* f = box_in_use()) {
    // The building's fate: the second answer, plunder.
    int n = 0;
    for (int32_t k = 0; k < f->window_count; ++k)
      if (const d2_Win* w = d2_GetWin(f->windows[k]))
        for (int32_t i = 0; i < w->object_count; ++i)
          if (const d2_Obj* o = d2_GetObj(w->objects[i]); o && o->kind == D2_OBJ_TEXTBUTTON && ++n == 2) {
            click_handle(w->objects[i]);
            ++l.boxes;
          }
    return;
  }
  if (const d2_Form* f = form_in_use("cutscenes\\combat_start")) {
    if (const int32_t b = object_with_id(f, 1210); b >= 0) click_handle(b), l.started = true;
    return;
  }
  if (const d2_Form* f = form_in_use("cutscenes\\combat_end")) {
    if (const int32_t b = object_with_id(f, 1210); b >= 0) click_handle(b), ++l.pages;
    return;
  }
  if (!cmb_KampfForm || cmb_Verlierer) return;
  // The fight: a click on one of his men, then a click on a robber standing.
  cmb_CombatChar* mine = cmb_FindCombatChar(l.attackers[0]);
  cmb_CombatChar* enemy = nullptr;
  for (int32_t id : l.defenders)
    if (cmb_CombatChar* e = cmb_FindCombatChar(id); e && e->active != 0 && !enemy) enemy = e;
  if (!mine || !enemy || mine->active == 0) return;
  if (l.step == 1) {
    g_pick = ch_GetObject(cmb_Figur(mine));
    roundt::Click(400, 300);
    l.step = 2;
  } else if (l.step == 2) {
    l.selected = l.selected || cmb_SeiteOf(mine)->selected != 0;
    g_pick = ch_GetObject(cmb_Figur(enemy));
    l.enemy = enemy->id;
    l.mine = mine->id;
    roundt::Click(400, 300);
    l.step = 3;
  } else if (l.step == 3) {
    if (const cmb_Kaempfer* k = cmb_FindKaempfer(mine->id); k && k->order == CMB_ORDER_ATTACK) l.ordered = true;
    l.step = 4;
  } else if (l.step == 0) {
    l.step = 1;
  }
}

TEST_F(CutsceneGame, CombatPlayedAsAnAttackOnTheRobbersCampEndsWithTheWinnerAndTheLoot) {
  PlayedLog log;
  g_played = &log;
  g_pick = nullptr;
  cmb_Pick = [](int32_t, int32_t) { return g_pick; };
  err_Start([] {}, nullptr, nullptr, ERR_FLAG_MSGBOX | ERR_FLAG_LOGFILES);
  roundt::g_observer = [] {
    PlayedLog& l = *g_played;
    if (l.requested) played_input();
    if (!InGameScreen() || !gm_CurrentPlayer) return;
    if (!l.requested) {
      // Two of the player's men with maces against two robbers with clubs and their chief.
      std::vector<gm_Character*> men;
      for (gm_Character& c : gm_Characters)
        if (men.size() < 5 && c.slot != GM_SLOT_NONE && c.kind == 3 && c.active != 0 && c.amt == 0) men.push_back(&c);
      // The band's base: the player's workshop, else his home.
      gm_GebaeudeInst* base = roundt::WorkshopOf(gm_CurrentPlayer);
      if (!base) base = gm_GetWohnsitz(gm_CurrentPlayer);
      for (int i = 0; !base && i < GM_MAX_GEBAEUDE; ++i)
        if (lpGebaeudeINST[i].prototype && lpGebaeudeINST[i].betreiber == gm_CurrentPlayer->slot) base = &lpGebaeudeINST[i];
      for (int i = 0; !base && i < GM_MAX_GEBAEUDE; ++i)
        if (lpGebaeudeINST[i].prototype) base = &lpGebaeudeINST[i];
      if (men.size() < 5 || !base) return;
      l.requested = true;
      // The demo town has no robbers' camp yet: the harness puts one up with its loot store.
      gm_GebaeudeInst* camp = gm_CreateGebaeude(39, men[4]->slot); // run by the robbers' chief
      ASSERT_NE(camp, nullptr);
      gm_CreateObjekt(camp->id, 278, 1);
      gm_ObjektInst* store = gm_FindInTree(gm_FirstObjekt(camp), 42);
      if (!store) store = gm_CreateObjekt(camp->id, 42, 1);
      ASSERT_NE(store, nullptr);
      gm_CreateObjekt(store->id, 343, 30);
      l.camp = camp->id;
      l.base = base->id;
      l.store = store->id;
      l.goods_before = goods_in(store->id);
      cut_Cutscene r;
      memset(&r, 0, sizeof r);
      r.type = 3;
      r.flags = CUT_FLAG_MASTER;
      r.master = gm_CurrentPlayer->id;
      r.subject = camp->id;
      r.start = gm_CurrentDate;
      r.start.minute = r.start.second = 0;
      gm_AddTime(&r.start, 1, 0, 0);
      for (int32_t& t : r.teilnehmer) t = -1;
      gm_Character* chief = men[4];
      r.teilnehmer[r.count++] = gm_CurrentPlayer->id;
      r.teilnehmer[r.count++] = chief->id;
      cmb_Daten* d = cmb_DatenOf(&r);
      d->combatFlags = CMB_GEBAEUDE;
      for (int32_t& x : d->defenders) x = -1;
      for (int32_t& x : d->attackers) x = -1;
      for (int32_t& x : d->carts) x = -1;
      d->base = base->id;
      for (int i = 0; i < 4; ++i) {
        gm_Character* p = men[i];
        const bool own = i < 2;
        gm_CreateObjekt(p->id, own ? CMB_STREITKOLBEN : CMB_KNUEPPEL, 1);
        p->talente[3] = own ? 250 : 40;
        (own ? l.attackers : l.defenders).push_back(int32_t(p->id));
        (own ? d->attackers[i] : d->defenders[i - 2]) = int32_t(p->id);
      }
      l.id = cut_NextId;
      cm_RequestCutscene(&r);
      return;
    }
    if (!l.after && l.pages > 0 && cut_FindCutscene(l.id) == nullptr) {
      l.after = true;
      l.goods_after = goods_in(l.store);
      main_Runde = MAIN_MAX_ROUNDS - 1;
    }
  };
  main_RunGame(0);
  err_Start([] {}, nullptr, nullptr, ERR_FLAG_MSGBOX);
  cmb_Pick = [](int32_t x, int32_t y) { return d3_PickObject(x, y, 0x40, 1); };
  ASSERT_TRUE(log.requested) << "the game screen never came";
  EXPECT_TRUE(log.started);
  EXPECT_TRUE(log.selected);
  EXPECT_TRUE(log.ordered);
  EXPECT_GE(log.pages, 3);
  EXPECT_TRUE(log.after);
  const std::string text = ftree_ReadFile(dir + "/_cutscene.log");
  const std::string head = "cutscene " + std::to_string(log.id) + " type 3 decision ";
  EXPECT_NE(text.find(head + "0: the attacker fights"), std::string::npos) << text;
  const bool won = text.find(head + "2: the attacker won") != std::string::npos;
  EXPECT_TRUE(won || text.find(head + "2: the defender won") != std::string::npos) << text;
  EXPECT_NE(text.find("The fighters:"), std::string::npos) << text;
  EXPECT_NE(text.find("The outcome:"), std::string::npos) << text;
  if (won) {
    // The plunder took most of the camp's goods (80 to 99 percent) and said so.
    EXPECT_EQ(log.boxes, 1);
    EXPECT_NE(text.find("plunders"), std::string::npos) << text;
    EXPECT_LE(log.goods_after, log.goods_before - log.goods_before * 80 / 100) << text;
  }
  g_played = nullptr;
}

} // namespace

namespace {

// A duel of the player against the rival head, requested by command 39 for the next game
// hour: the pre-check tells both, the player's decisions run out to their defaults (fair, then
// shoot), the master's machine asks for the wounds' vitality and the favour both ways. The
// duellists walk to their places back to back, each shooter faces his opponent as he fires,
// and the rival, weak from the start, sinks to the ground onto a pool of blood.
struct DuelLog {
  int32_t id = -1;
  int32_t rival = -1;
  bool requested = false, played = false, after = false;
  int64_t frames = 0; // frames it ran through the frame driver
  int figures = 0;    // most duellists' figures in the duel's scene at once
  bool at_start = false;       // a duellist stood at his starting place
  float apart = 0.0f;          // the duellists' greatest distance during the rounds
  int shot_frames = 0;         // frames a duellist's shot played
  float worst_aim = 0.0f;      // the greatest turn a shooter still lacked to face his opponent
  bool pool = false;           // a pool of blood lay on the duel ground
};
DuelLog* g_duel = nullptr;

bool plays(const ch_Character* f, const char* anim) {
  return f && f->CurrentAnimStream && f->CurrentAnimStream->stream &&
         strstr(f->CurrentAnimStream->stream->name, anim) != nullptr;
}

float distance(const d3_Vec3& a, const d3_Vec3& b) {
  const float x = a.x - b.x, z = a.z - b.z;
  return std::sqrt(x * x + z * z);
}

// What the duel ground shows of the figures this frame.
void watch_duel(DuelLog& l) {
  ch_Character* duellists[2] = {};
  int n = 0;
  for (ch_Character* f : ch_Characters)
    if (f && f->object && f->universe == d3_CurrentUniversePtr && n < 2) duellists[n++] = f;
  if (n < 2) return;
  for (ch_Character* f : duellists) {
    const d3_Vec3& p = f->object->pos;
    // Within a cell of the walk grid (25 units) of a starting place.
    if (std::fabs(std::fabs(p.x) - 20.0f) < 25.0f && std::fabs(p.z) < 25.0f) l.at_start = true;
  }
  if (cut_Duell.runden > 0 && l.at_start)
    l.apart = std::max(l.apart, distance(duellists[0]->object->pos, duellists[1]->object->pos));
  for (int s = 0; s < 2; ++s) {
    if (!plays(duellists[s], "schiessen_pistole")) continue;
    ++l.shot_frames;
    const d3_Vec3 at = duellists[1 - s]->object->pos;
    l.worst_aim = std::max(l.worst_aim, std::fabs(d3_GetTurnAngleTo(duellists[s]->object, &at)));
  }
  if (d3_FindObject(nullptr, D3_WALK_MESH, "ub_Blutlache", nullptr)) l.pool = true;
}

TEST_F(CutsceneGame, DuelOfThePlayerAgainstTheRivalHeadEndsInVitalityAndFavour) {
  DuelLog log;
  g_duel = &log;
  err_Start([] {}, nullptr, nullptr, ERR_FLAG_MSGBOX | ERR_FLAG_LOGFILES);
  roundt::g_observer = [] {
    DuelLog& l = *g_duel;
    if (cut_Current && cut_Current->type == 4) {
      l.played = true;
      ++l.frames;
      // Once the rounds have begun the duel ground is the current scene.
      int n = 0;
      for (const ch_Character* f : ch_Characters)
        if (f && f->universe == d3_CurrentUniversePtr) ++n;
      if (cut_Duell.runden > 0) l.figures = std::max(l.figures, n);
      watch_duel(l);
    }
    if (!InGameScreen() || !gm_CurrentPlayer) return;
    if (!l.requested) {
      gm_Character* rival = nullptr;
      for (gm_Character& c : gm_Characters)
        if (!rival && c.slot != GM_SLOT_NONE && (c.kind == 7 || c.kind == 5) && c.active != 0) rival = &c;
      if (!rival) return;
      l.requested = true;
      l.rival = rival->id;
      // Good shots on both sides: the rounds see hits.
      rival->talente[3] = gm_CurrentPlayer->talente[3] = 252;
      // A quarter of his vitality left: the first hit brings him down.
      const int32_t weak = -int32_t(ew_GetMaxVitalitaet(rival) * 0.75f);
      memcpy(reinterpret_cast<uint8_t*>(rival) + GM_CHR_VITALITY_MOD, &weak, 4);
      cut_Cutscene r;
      memset(&r, 0, sizeof r);
      r.type = 4;
      r.master = -1;
      r.subject = -1;
      r.start = gm_CurrentDate;
      r.start.minute = r.start.second = 0;
      gm_AddTime(&r.start, 1, 0, 0);
      for (int32_t& t : r.teilnehmer) t = -1;
      r.teilnehmer[r.count++] = gm_CurrentPlayer->id;
      r.teilnehmer[r.count++] = rival->id;
      r.daten[0] = 2; // the duel ground
      r.flags = CUT_FLAG_NETZ | CUT_FLAG_BREIT | CUT_FLAG_MASTER; // as the court's requests
      l.id = cut_NextId;
      cm_RequestCutscene(&r);
      return;
    }
    if (l.played && !l.after && cut_FindCutscene(l.id) == nullptr) {
      l.after = true;
      main_Runde = MAIN_MAX_ROUNDS - 1;
    }
  };
  main_RunGame(0);
  err_Start([] {}, nullptr, nullptr, ERR_FLAG_MSGBOX);
  ASSERT_TRUE(log.requested) << "no rival head";
  EXPECT_TRUE(log.played);
  EXPECT_TRUE(log.after);
  EXPECT_GT(log.frames, 10);
  EXPECT_EQ(log.figures, 2); // the duellists stand on the duel ground
  EXPECT_GT(cut_Duell.runden, 0);
  EXPECT_GT(cut_Duell.schuesse, 0);
  const std::string text = ftree_ReadFile(dir + "/_cutscene.log");
  const std::string head = "cutscene " + std::to_string(log.id) + " type 4: ";
  EXPECT_GT(cut_Duell.treffer, 0); // good shots: the seeded run hits
  EXPECT_TRUE(log.at_start);          // the places are the ground's dummies
  EXPECT_GT(log.apart, 300.0f);       // they paced apart from there
  EXPECT_GT(log.shot_frames, 0);
  EXPECT_LT(log.worst_aim, 0.2f);     // every shot is fired at the opponent
  EXPECT_EQ(cut_Duell.gefallen, 1);
  EXPECT_TRUE(log.pool);
  EXPECT_NE(text.find(head + "vitality of"), std::string::npos) << text;
  EXPECT_NE(text.find(head + "favour of"), std::string::npos) << text;
  EXPECT_NE(text.find("type 4 decision"), std::string::npos) << text;
  g_duel = nullptr;
}

// A player deep in debt at the round's end: the round-end screen plays the bankruptcy
// directly, and in a game of one machine it ends the game.
struct BankruptcyLog {
  bool ruined = false, played = false;
  int32_t silent = -1;
  int32_t player = -1;
};
BankruptcyLog* g_bankruptcy = nullptr;

TEST_F(CutsceneGame, BankruptcyAtTheRoundEndPlaysTypeNineAndEndsTheGame) {
  BankruptcyLog log;
  g_bankruptcy = &log;
  err_Start([] {}, nullptr, nullptr, ERR_FLAG_MSGBOX | ERR_FLAG_LOGFILES);
  roundt::g_observer = [] {
    BankruptcyLog& l = *g_bankruptcy;
    if (cut_Current && cut_Current->type == 9) {
      l.played = true;
      l.silent = cut_Silent;
    }
    // The player closes the cutscene's box with Return.
    using Box = int32_t (*)(io_TextRef, int32_t, std::span<const io_Arg>);
    if (Top() == sv_ScreenIdOf(static_cast<Box>(&cut_MessageBox)) && roundt::g_frames % 8 == 0) {
      host_InputInject(HOST_INPUT_KEYBOARD, MAIN_KEY_RETURN, HOST_INPUT_DOWN);
      host_InputInject(HOST_INPUT_KEYBOARD, MAIN_KEY_RETURN, 0);
    }
    if (!InGameScreen() || !gm_CurrentPlayer || l.ruined) return;
    l.ruined = true;
    l.player = gm_CurrentPlayer->id;
    const gm_Character* town = gm_StadtCharacter;
    cm_RequestTransferGeldUnchecked(town ? town->id : -1, gm_CurrentPlayer->id, sv_CurrentStadt,
                                    eval_GetCharGeld(gm_CurrentPlayer) + 90000000);
    main_Runde = MAIN_MAX_ROUNDS - 1; // the first round's end is the last either way
  };
  main_RunGame(0);
  err_Start([] {}, nullptr, nullptr, ERR_FLAG_MSGBOX);
  ASSERT_TRUE(log.ruined);
  EXPECT_TRUE(log.played);
  EXPECT_EQ(log.silent, 0);
  const std::string text = ftree_ReadFile(dir + "/_cutscene.log");
  EXPECT_NE(text.find("type 9: bankruptcy of " + std::to_string(log.player)), std::string::npos) << text;
  EXPECT_NE(text.find("type 9: game over for " + std::to_string(log.player)), std::string::npos) << text;
  g_bankruptcy = nullptr;
}

} // namespace

namespace {

// The computer persons' cutscenes in the game's own round loop: every wedding among them that
// is over has cleared the couple's engaged mark (this machine, which decides for everyone,
// readied and ended it); the table holds few instances at any frame and none that has lapsed.
struct TownLog {
  int32_t first_round = -1;
  bool last_day = false;
  int most_live = 0;
  int lapsed = 0; // frames with an instance whose start lies more than a day behind
  struct Wedding {
    int32_t a = -1, b = -1;
  };
  std::map<int32_t, Wedding> weddings; // the computer couples' weddings by cutscene id
};
TownLog* g_town = nullptr;
constexpr int32_t kTownDays = 10;

bool among_computer_persons(const cut_Cutscene& c) {
  for (int i = 0; i < c.count && i < CUT_TEILNEHMER; ++i)
    if (cut_IsHumanHead(cut_Person(c.teilnehmer[i]))) return false;
  return true;
}

} // namespace

TEST_F(CutsceneGame, TheComputerPersonsWeddingsAreHeldAndTheTableEmpties) {
  TownLog log;
  g_town = &log;
  roundt::g_observer = [] {
    TownLog& l = *g_town;
    if (l.first_round == -1) l.first_round = int32_t(gm_CurrentDate.round);
    int live = 0;
    for (const cut_Cutscene& c : cut_Cutscenes) {
      if (c.id == -1) continue;
      ++live;
      gm_Date lapse = c.start;
      gm_AddTime(&lapse, 24, 0, 0);
      if (!(c.flags & CUT_FLAG_RUNDE) && gm_CompareDate(&gm_CurrentDate, &lapse) > 0) ++l.lapsed;
      if (c.type != 6 || !among_computer_persons(c)) continue;
      TownLog::Wedding& w = l.weddings[c.id];
      w.a = c.teilnehmer[0];
      w.b = c.teilnehmer[1];
    }
    l.most_live = std::max(l.most_live, live);
    if (!l.last_day && int32_t(gm_CurrentDate.round) >= l.first_round + kTownDays - 1) {
      l.last_day = true;
      main_Runde = MAIN_MAX_ROUNDS - 1; // this day is the last
    }
  };
  main_RunGame(0);

  ASSERT_GE(log.first_round, 0) << "the game never ran";
  int held = 0;
  for (const auto& [id, w] : log.weddings) {
    if (cut_FindCutscene(id)) continue; // still ahead when the game ended
    ++held;
    for (int32_t person : {w.a, w.b})
      if (const gm_Character* p = cut_Person(person)) EXPECT_FALSE(p->flags & HE_FLAG_VERLOBT) << "person " << person;
  }
  EXPECT_GE(held, 1) << "no computer couple married in " << kTownDays << " days";
  EXPECT_LE(log.most_live, 16);
  EXPECT_EQ(log.lapsed, 0);
  g_town = nullptr;
}
