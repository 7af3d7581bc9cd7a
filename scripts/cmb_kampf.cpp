// The fight: the loop under the frame driver with its pause, the computer orders and, on the
// master's machine, the end test and the order execution; the fighter update (poison, the
// hidden weapon, facing), damage numbers, the actions of command 85 (attacks with their hit,
// falls, bombs and pots, flags, goods, escape and give-up). Decisions reach every machine as
// commands; what the frame clock drives here changes only what this machine shows, and the
// game model takes only the master's copies back at the tear-down.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "display/io_text.h"
#include "engine3d/d3.h"
#include "engine3d/d3_figure.h"
#include "engine3d/d3_frame.h"
#include "engine3d/d3sm.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/gm.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_hooks.h"
#include "gamestate/gm_packets.h"
#include "engine3d/d3_fl.h"
#include "town/ew_persons.h"
#include "platform/inp.h"
#include "platform/rnd.h"
#include "platform/sb.h"
#include "platform/tb.h"
#include "scripts/cmb.h"
#include "scripts/cut.h"
#include "units/d2.v1/d2_obj.h"
#include "units/d2.v1/d2_win.h"
#include "units/msx/msx.h"

// The three tables are fixed pools that the frame update walks. A bomb or pot slot is taken while
// its obj is set, and a damage number while its value is not zero. New entries go into the first
// free slot and are dropped when none is left. The update that ends an entry also releases its
// object and clears the slot.
cmb_Bombe cmb_Bomben[CMB_BOMBEN] = {};
cmb_Topf cmb_Toepfe[CMB_BOMBEN] = {};
cmb_Schadenstext cmb_Schadenstexte[CMB_SCHADENSTEXTE] = {};

namespace {

constexpr int32_t kPoisonTicks = 350;
constexpr int32_t kAiTicks = 420;
constexpr int32_t kBombTicks = 350;
constexpr int32_t kSpace = 57;
constexpr float kAnimSpeed = 1.4f;
// The words a queued attack or throw carries behind its animation.
enum : int32_t { kUserA = CH_AREA_USER, kUserT = CH_AREA_USER + 4, kUserD = CH_AREA_USER + 8, kUserS = CH_AREA_USER + 12 };

tp_msx_track* g_atmo = nullptr;
// Cells where a pot may still leave a crater (one bit a cell, set at the fight's start).
uint8_t g_krater[D3SM_MAX_SIDE * D3SM_MAX_SIDE / 8];
// The goods each fighter is picking up until the animation's frame.
d3_Object* g_taking[CMB_COMBAT_CHARS];

// Sends a change of -1 on the weapon object's charge field instead of writing the field here.
// Callers ask cmb_IsMaster first, since the same hook runs on every machine and one shot would
// otherwise cost one charge per machine.
void use_charge(const gm_ObjektInst* w) {
  if (w) gm_SendDeltaField(w->id, int32_t(CMB_LADUNG_OFFSET), 4, -1);
}

void hide_text(int32_t handle, bool hide) {
  if (d2_Objs && handle >= 0 && handle < D2_MAX_OBJS) d2_Objs[handle].hidden = hide ? 1 : 0;
}
uint32_t g_poison_tick = 0;
bool g_paused = false;

// A queued attack remembers its hit until the animation's frame gave it; an attack whose
// animation ends without reaching its frame still lands when its action is gone.
struct Pending {
  // Used only as a key: it is compared with queue entries and never followed, so it may outlive
  // the action it points to. Null marks a free slot.
  ch_Action* entry;
  int32_t attacker, target, damage;
  // Set by hit_hook before it deals the hit, so settle_pending clears the slot without dealing the
  // same hit again.
  bool fired;
};
constexpr int kPending = 64;
Pending g_pending[kPending];

void status(int32_t text, std::initializer_list<io_Arg> args) {
  char line[256] = {};
  io_TextBuffer(line, sizeof line, text, std::span<const io_Arg>(args.begin(), args.size()));
  if (line[0]) gm_Hook.sv_SetStatusLine(line);
}

// Gives 0 for fighters led by cmb_Angreifer and 1 for the rest, a fighter without a leader
// included. The damage number's kind and the voice bank follow from it.
int side_of(const cmb_CombatChar* f) { return cmb_Leader(f) && cmb_Leader(f) == cmb_Angreifer ? 0 : 1; }

bool out(const cmb_CombatChar* f) { return !f || f->active == 0; }

bool idle(const ch_Character* fig) { return !fig || !fig->queue; }

int32_t running(const ch_Character* fig) { return fig ? d3_Hook.ch_GetRunningCode(fig) : 0; }

// The code ';' belongs to the pause queued by wait() behind an attack. A fighter in that pause can
// be interrupted by a flinch, while one in the middle of another animation cannot.
bool idle_or_waiting(const ch_Character* fig) { return idle(fig) || running(fig) == ';'; }

void play(tp_sb_bank* bank, const char* name, int32_t loops = 1) {
  if (bank && !cut_Silent) sb_PlaySample(bank, name, loops, 0, 127, 0, 0);
}

// The animation queued with its frame hook and speed: the entry or null.
ch_Action* anim(ch_Character* fig, const char* name, ch_ActionProc hook, int32_t frame, int32_t code = '.') {
  // Null comes back both for a missing figure and for an entry that could not be queued. Callers
  // with something at stake in the hook test for it and do the hook's work at once.
  if (!fig) return nullptr;
  ch_Action* a = d3_Hook.ch_AddActionAnim(fig, hook, frame, code, 1);
  if (!a) return nullptr;
  // Name and speed are written into the entry's own area after queueing, so the name passed in
  // need not outlive the call.
  std::snprintf(reinterpret_cast<char*>(a->area + CH_AREA_ANIM), CH_AREA_NAME_SIZE, "%s", name);
  ch_PutAreaFloat(a, CH_AREA_ROOM, kAnimSpeed);
  return a;
}

void wait(ch_Character* fig, int32_t ticks) {
  if (fig) d3_Hook.ch_AddActionAnim(fig, nullptr, 0, ';', ticks);
}

void blood(cmb_CombatChar* f) {
  if (d3_Object* o = ch_GetObject(cmb_Figur(f))) d3_Hook.d3t_CreateBlood(o, 64, 0.25f, 0.1f, 0.14f, 55.0f);
}

// Treats the drawn number as a percentage of grown vitality: a draw of 20 on a fighter with 150
// gives 30 points.
int32_t percent_of(int32_t drawn, const gm_Character* f) {
  return int32_t(float(drawn) * cmb_GrownVitalitaet(f) * 0.01f);
}

void remember(ch_Action* a, int32_t attacker, int32_t target, int32_t damage) {
  if (!a) return;
  // With all 64 slots taken the attack is not recorded. It then lands only if its animation
  // reaches the hit frame.
  for (Pending& p : g_pending)
    if (!p.entry) {
      p = {a, attacker, target, damage, false};
      return;
    }
}

Pending* pending_of(const ch_Action* a) {
  for (Pending& p : g_pending)
    if (p.entry == a) return &p;
  return nullptr;
}

bool in_queue(const ch_Action* a, const cmb_CombatChar* f) {
  const ch_Character* fig = cmb_Figur(f);
  for (const ch_Action* q = fig ? fig->queue : nullptr; q; q = q->next)
    if (q == a) return true;
  return false;
}

// Reads attacker, target and damage from the words cmb_Angriff stored in the entry. Both fighters
// are looked up again by id, because either may have changed since the attack was queued.
void hit_hook(ch_Action* a) {
  cmb_CombatChar* A = cmb_FindCombatChar(ch_GetArea32(a, kUserA));
  cmb_CombatChar* T = cmb_FindCombatChar(ch_GetArea32(a, kUserT));
  const int32_t d = ch_GetArea32(a, kUserD);
  if (Pending* p = pending_of(a)) p->fired = true;
  cmb_Trifft(A, T, d);
}

// Hits whose animation ended without its frame land now.
void settle_pending() {
  for (Pending& p : g_pending) {
    if (!p.entry) continue;
    cmb_CombatChar* A = cmb_FindCombatChar(p.attacker);
    // An attack still queued and not yet fired is left alone. One that has fired is just cleared,
    // and one that vanished unfired goes on to be dealt below.
    if (A && in_queue(p.entry, A) && !p.fired) continue;
    // The slot is copied and freed before the hit is dealt, so nothing that cmb_Trifft sets off
    // can find the entry again and deal it twice.
    const Pending done = p;
    p = {};
    if (!done.fired && A) cmb_Trifft(A, cmb_FindCombatChar(done.target), done.damage);
  }
}

// The figures whose fall has its pool (each falls once in a fight).
constexpr int kFallen = 64;
const ch_Character* g_fallen[kFallen] = {};

// Records the figure and answers true the first time, false after that or when the table is full.
// Slots fill from the front, so the first null ends the search.
bool fallen_once(const ch_Character* fig) {
  for (const ch_Character*& f : g_fallen) {
    if (f == fig) return false;
    if (!f) {
      f = fig;
      return true;
    }
  }
  return false;
}

// The fall's sound and pool. The frame each machine shows a figure reach differs, so the pool's
// turn is this machine's own draw, never the shared one.
void fall_hook(ch_Action* a) {
  if (cut_Silent) return;
  ch_Character* fig = a->figure;
  // cmb_KillKaempfer queues this hook twice, on frame 20 of the fall and on the wait behind it.
  // Whichever comes first makes the sound and the pool, and the other stops here.
  if (!fallen_once(fig)) return;
  play(cmb_Bank(0), "Koerperfaellt");
  const d3_Object* o = ch_GetObject(fig);
  if (!o) return;
  if (d3_Object* pool = d3_CreateObjectFromStock(nullptr, &o->pos, nullptr, "ub_Blutlache")) {
    d3_Vec3 angles = {0.0f, float(rnd_LocalGet(360)) * 3.14159265f / 180.0f, 0.0f};
    d3_SetObjectAngles(pool, &angles);
    d3_Hook.d3t_AttachObjectAnim(pool, "sonstiges\\ub_Blutlache.baf", 18);
  }
}

// Lays down what a falling fighter carries: the goods move to his figure, become visible again and
// go to the defender's slot as holder. Without a figure object they reappear where they last
// stood.
void drop_goods(cmb_CombatChar* f) {
  cmb_Seite* s = cmb_SeiteOf(f);
  if (!s || !s->carriedGoods) return;
  if (const d3_Object* o = ch_GetObject(s->figure)) {
    d3_SetObjectPos(s->carriedGoods, &o->pos);
    d3_SetObjectAngles(s->carriedGoods, &o->angles);
  }
  d3_ShowObjectTree(s->carriedGoods, true);
  if (cmb_Verteidiger) cmb_SetHalter(s->carriedGoods, int32_t(cmb_Verteidiger->slot));
  s->carriedGoods = nullptr;
}

void bomb_hook(ch_Action* a) {
  cmb_CombatChar* F = cmb_FindCombatChar(ch_GetArea32(a, kUserA));
  const d3_Object* o = ch_GetObject(a->figure);
  if (o) cmb_CreateBombe(&o->pos);
  if (!cut_Silent)
    if (tp_sb_bank* b = cmb_Bank(2)) sb_PlaySample(b, "ZuendschnurBrennt_l_01", 3, 0, 127, 0, 0);
  // The hook plays on each machine that shows the figure, but only the master may book the charge.
  if (cmb_IsMaster())
    use_charge(cmb_GetWaffenObjekt(F));
}

void pot_hook(ch_Action* a) {
  cmb_CombatChar* F = cmb_FindCombatChar(ch_GetArea32(a, kUserA));
  if (cmb_IsMaster())
    use_charge(cmb_GetWaffenObjekt(F));
  // For a pot the words kUserT and kUserD hold the target cell's x and y, not a target id and
  // damage as in hit_hook. cmb_Angriff fills them accordingly.
  if (const d3_Object* o = ch_GetObject(a->figure)) cmb_WirfTopf(&o->pos, ch_GetArea32(a, kUserT), ch_GetArea32(a, kUserD));
}

void cheer_hook(ch_Action* a) { d3_Hook.ch_SetVisible(a->figure, 0); }

void take_hook(ch_Action* a) {
  cmb_CombatChar* F = cmb_FindCombatChar(ch_GetArea32(a, kUserA));
  cmb_Seite* s = cmb_SeiteOf(F);
  if (!s) return;
  // The index is the position of the fighter's entry in cmb_Seiten, the same one cmb_NimmWare used
  // to store the goods. It is a reference, so setting it to null below frees the slot and a
  // repeated call does nothing.
  d3_Object*& goods = g_taking[s - cmb_Seiten];
  if (!goods) return;
  s->carriedGoods = goods;
  d3_ShowObjectTree(goods, false);
  goods = nullptr;
}

// Damage of a blast to each standing fighter near the point.
void blast(const d3_Vec3& at, float radius, const cmb_Waffe* row, const char* flinch, bool three_d) {
  for (int i = 0; i < cmb_AktivCount; ++i) {
    cmb_CombatChar* f = cmb_Aktive[i];
    const d3_Object* o = ch_GetObject(cmb_Figur(f));
    if (out(f) || !o) continue;
    // Without three_d the height difference counts as zero, so a pot reaches everyone within the
    // radius on the map, however high or low he stands. Both sides are hit alike, the thrower too.
    const float dx = o->pos.x - at.x, dy = three_d ? o->pos.y - at.y : 0.0f, dz = o->pos.z - at.z;
    const float dist = std::sqrt(dx * dx + dy * dy + dz * dz);
    if (dist >= radius) continue;
    // The draw comes after the distance test, so fighters out of reach use up no number from
    // cut_rnd. Changing that order, or the order of cmb_Aktive, shifts every later draw.
    const int32_t drawn = int32_t(row->minDamage) + int32_t(cut_rnd(uint32_t(row->maxDamage - row->minDamage)));
    const int32_t d = cmb_Explosionsschaden(drawn, cmb_GrownVitalitaet(f), dist, radius);
    cmb_SetModifier(f, cmb_GetModifier(f) - d);
    cmb_AddDamageText(f, d, side_of(f) == 0 ? 1 : 2);
    // A fighter killed by the blast already has his fall queued, so only survivors get the flinch.
    if (!cmb_KillKaempfer(f)) anim(cmb_Figur(f), flinch, nullptr, 0);
  }
}

} // namespace

uint32_t cmb_Tick() { return tb_Ticks.load(); }

// Prefers the fight's own cutscene and falls back to the current one while none is set.
bool cmb_IsMaster() {
  const cut_Cutscene* c = cmb_Cutscene ? cmb_Cutscene : cut_Current;
  return cut_IsMasterHere(c);
}

void cmb_StopAtmo() {
  if (g_atmo) msx_StopAmbient(g_atmo);
  g_atmo = nullptr;
}

// Scales the draw by grown vitality, then lets it fall off evenly to zero at the radius, cutting
// fractions each time. A draw of 40 at grown vitality 150 gives a base of 60; at distance 85 of
// 170 half of it is left, 30.
int32_t cmb_Explosionsschaden(int32_t drawn, float grown, float distance, float radius) {
  if (distance >= radius) return 0;
  const int32_t base = int32_t(float(drawn) * grown * 0.01f);
  return int32_t(float(base) * (1.0f - distance / radius));
}

// ---- the loop ----

void cmb_Kampf(cut_Info* own) {
  // Starting the clock 350 ticks in the past brings the first computer orders early: the wait of
  // more than 420 ticks is over after 71. Later rounds count from the last one and take the full
  // time.
  uint32_t t0 = cmb_Tick() - kPoisonTicks;
  g_poison_tick = cmb_Tick();
  for (Pending& p : g_pending) p = {};
  cmb_UpdateAktive();
  if (!cut_Silent) cmb_OeffneKampfschirm(own);
  if (!cut_Silent) g_atmo = msx_PlayAmbient(rnd_LocalGet(100) < 50 ? "Athmos\\Kampfathmo_1.mp3" : "Athmos\\Kampfathmo_2.mp3", 11);
  g_paused = false;
  // The fight runs under its own master flags. The previous value is kept and put back after the
  // loop, so the rest of the cutscene continues with what it had.
  const int32_t before = cut_MasterFlags;
  cut_MasterFlags = CMB_MASTER_FLAGS;
  bool end = false;
  while (!end && cut_Frame(0) && !cmb_Abgebrochen) {
    // Space toggles the pause. While it lasts cut_Frame still runs, but cmb_Frame, the computer
    // orders, the end test and the order execution are all skipped.
    if (inp_LastKey == kSpace) {
      g_paused = !g_paused;
      d3_Hook.ch_PauseAll(g_paused ? 1 : 0);
      gm_Hook.sv_SetStatusLine("");
    }
    if (g_paused) status(3472, {});
    else cmb_Frame(own);
    if (!cmb_Verlierer && !g_paused) {
      if (cmb_Tick() - t0 > uint32_t(kAiTicks)) {
        // The computer sides' orders come from the master's machine alone.
        for (int i = 0; cmb_IsMaster() && cut_Current && i < cut_Current->count && i < CUT_INFOS; ++i) {
          gm_Character* p = gm_FindCharacter(cut_Current->teilnehmer[i]);
          if (p && p->kind != 6 && p->kind != 7) cmb_AiBefehle(p); // not a player nor a computer head
        }
        t0 = cmb_Tick();
      }
      if (cmb_IsMaster()) {
        // The end test comes before the orders are carried out. Slots with participant -1 are
        // empty and give no orders.
        cmb_PruefeEnde(cut_Current);
        for (int i = 0; cut_Current && i < cut_Current->count && i < CUT_INFOS; ++i)
          if (cut_Current->teilnehmer[i] != -1) cmb_FuehreBefehleAus(&cut_Infos[i]);
      }
    }
    if (cmb_Verlierer || cmb_Abgebrochen || cut_TimeUp.load()) end = true;
  }
  // One more frame plays the last commands.
  if (end) cut_Frame(0);
  cmb_SchliesseKampfschirm();
  cut_MasterFlags = before;
  gm_Hook.sv_SetStatusLine("");
}

// One step of the running fight. Mouse input is taken before the fighters are updated, and the
// bombs and pots follow. Display and input are left out when cut_Silent is set, but fighters,
// bombs and pots still advance, because pending hits and explosions change vitality.
void cmb_Frame(cut_Info* own) {
  cmb_UpdateZeitleiste();
  gm_Hook.sv_EdgeCameraStep();
  if (!cut_Silent) {
    cmb_UpdatePortraits();
    cmb_UpdateCursor();
    cmb_KlickAuswahl();
    cmb_MausSteuerung(own);
  }
  cmb_UpdateKaempfer();
  if (!cut_Silent) cmb_UpdateLebensbalken(own);
  cmb_UpdateBomben();
  cmb_UpdateToepfe();
  // The give-up button: the player's own record names him with order 5.
  if (own && gm_CurrentPlayer && !cmb_Verlierer && cmb_AufgabeGeklickt())
    if (cmb_Kaempfer* k = cmb_GetKaempfer(own, gm_CurrentPlayer->id)) {
      // Only a copy of the record is changed and sent as a request. The local record stays as it
      // is until the command comes back.
      cmb_Kaempfer r = *k;
      r.fighter = gm_CurrentPlayer->id;
      r.order = CMB_ORDER_GIVE_UP;
      cm_RequestSetKaempfer(own->player_id, &r);
    }
}

void cmb_UpdateKaempfer() {
  // Poison ticks once for every multiple of 350 passed since the last frame.
  const uint32_t now = cmb_Tick();
  // Comparing quotients finds a crossed 350 mark: from tick 340 to 360 the quotient goes from 0 to
  // 1 and poison acts, from 360 to 690 it stays 1. One call makes at most one poison step, however
  // long the frame was.
  const bool poison = now / kPoisonTicks != g_poison_tick / kPoisonTicks;
  g_poison_tick = now;
  if (poison && cmb_IsMaster())
    for (int i = 0; i < cmb_AktivCount; ++i) {
      cmb_CombatChar* f = cmb_Aktive[i];
      if (f->active < 1 || f->active > 4) continue;
      const uint8_t s = uint8_t(f->active - 1);
      // The state counts down from the 4 that cmb_Trifft sets. The first two steps go to 3 and 2
      // and deal damage each; the third would reach 1 and sets 100 instead, which lies outside the
      // poison range.
      if (s == 1) {
        f->active = 100;
        continue;
      }
      f->active = s;
      const cmb_Waffe* w = cmb_GetWaffe(int16_t(CMB_GIFTDOLCH));
      // The local generator is enough here, because only the master draws and the finished damage
      // travels in the request.
      const int32_t drawn = w->minDamage + rnd_LocalGet(uint32_t(w->maxDamage - w->minDamage));
      cm_RequestKaempferSchaden(f->id, percent_of(drawn, f), s);
    }
  settle_pending();
  for (int i = 0; i < cmb_AktivCount; ++i) {
    cmb_CombatChar* f = cmb_Aktive[i];
    ch_Character* fig = cmb_Figur(f);
    d3_Object* o = ch_GetObject(fig);
    if (!o) continue;
    // A stiletto carrier is half transparent to the one who controls him. Others see him only when
    // a standing enemy of his is nearer than 100, and more clearly the nearer that enemy is: at
    // distance 40 the alpha is 255 - 102 = 153. With no enemy that near alpha stays -1 and the
    // figure is hidden.
    if (cmb_GetCharacterWaffe(f)->prototype == CMB_STILETT && !cut_Silent) {
      int32_t alpha = -1;
      if (cmb_IsSteuerbar(f)) alpha = 128;
      else {
        float best = 100.0f;
        for (int k = 0; k < cmb_AktivCount; ++k) {
          const cmb_CombatChar* e = cmb_Aktive[k];
          if (out(e) || cmb_Leader(e) == cmb_Leader(f)) continue;
          const float d = cmb_DistanzKaempfer(f, e);
          if (d < best) best = d, alpha = int32_t(255.0f - d * 0.01f * 255.0f);
        }
      }
      d3_ShowObjectTree(o, alpha >= 0);
      if (alpha >= 0) d3_SetTreeTransparency(o, uint32_t(alpha));
    }
    const cmb_Kaempfer* k = cmb_FindKaempfer(f->id);
    // Only an attack order whose record says the target is in range turns the fighter; otherwise t
    // stays null and his facing is left alone.
    const cmb_CombatChar* t = k && k->order == CMB_ORDER_ATTACK && k->inRange ? cmb_FindCombatChar(k->target) : nullptr;
    const d3_Object* to = ch_GetObject(cmb_Figur(t));
    const int32_t code = running(fig);
    // No turning while he walks or follows. Nor when the target is within 10 on both axes, where
    // the direction between two nearly equal points would swing wildly.
    if (to && code != CH_ACTION_WALK && code != CH_ACTION_FOLLOW &&
        (std::fabs(to->pos.x - o->pos.x) > 10.0f || std::fabs(to->pos.z - o->pos.z) > 10.0f)) {
      const float want = std::atan2(to->pos.x - o->pos.x, to->pos.z - o->pos.z);
      // The difference is brought into half a turn either way so he takes the shorter way round.
      // Facing -3.0 and wanting 3.0 gives 6.0, which becomes about -0.28, and a quarter of that,
      // -0.07, is turned now. Below 0.08 he stops, which prevents endless tiny corrections.
      float turn = want - o->angles.y;
      while (turn > 3.14159265f) turn -= 6.2831853f;
      while (turn < -3.14159265f) turn += 6.2831853f;
      if (std::fabs(turn) > 0.08f) {
        d3_Vec3 angles = o->angles;
        angles.y += turn * 0.25f;
        d3_SetObjectAngles(o, &angles);
      }
    }
  }
  cmb_UpdateDamageTexts();
}

// ---- damage numbers ----

void cmb_AddDamageText(cmb_CombatChar* fighter, int32_t damage, int32_t kind) {
  if (!fighter) return;
  // A fighter without grown vitality shows no number.
  const float grown = cmb_GrownVitalitaet(fighter) * 0.01f;
  if (!(grown > 0.0f)) return;
  const int32_t value = int32_t(float(damage) / grown);
  if (value == 0) return;
  for (cmb_Schadenstext& e : cmb_Schadenstexte)
    if (e.value == 0) {
      e = {64.0f, value, -1, fighter, kind, nullptr};
      return;
    }
}

// Shows the given value unscaled over any figure, fighter or not. The entry keeps the figure
// itself, which cmb_UpdateDamageTexts prefers over the fighter's.
void cmb_AddDamageTextAt(ch_Character* figure, int32_t value, int32_t kind) {
  if (!figure || value == 0) return;
  for (cmb_Schadenstext& e : cmb_Schadenstexte)
    if (e.value == 0) {
      e = {64.0f, value, -1, nullptr, kind, figure};
      return;
    }
}

void cmb_UpdateDamageTexts() {
  for (cmb_Schadenstext& e : cmb_Schadenstexte) {
    if (e.value == 0) continue;
    int32_t rect[4] = {};
    d3_Object* o = ch_GetObject(e.figure ? e.figure : cmb_Figur(e.fighter));
    if (!o || cut_Silent || !d3_GetObjectScreenRect(o, rect)) {
      // While the figure is off the screen its number is hidden and its rise stands still, so it
      // continues from there when the figure comes back into view.
      if (e.text >= 0) hide_text(e.text, true);
      continue; // the other numbers move on
    }
    // The rise starts at 64 and loses half a unit per shown update, so the text climbs from 16
    // below the figure's top edge to 48 above it in 128 updates and is then deleted.
    const int32_t x = rect[0] + 16, y = rect[1] - 48 + int32_t(e.rise);
    // The text object is opened on the first visible update and only moved afterwards. Kinds 1 and
    // 2 put the number between two different pairs of characters; other kinds show it bare.
    if (e.text < 0) {
      char s[32];
      if (e.kind == 1) std::snprintf(s, sizeof s, "%c-%i%c", 0x5C, int(e.value), 0x5D);
      else if (e.kind == 2) std::snprintf(s, sizeof s, "%c-%i%c", 0x5E, int(e.value), 0x5F);
      else std::snprintf(s, sizeof s, "-%i", int(e.value));
      e.text = d2_OpenText(x, y, s);
    } else {
      d2_MoveObj(x, y, e.text);
    }
    if (e.text >= 0) hide_text(e.text, false);
    e.rise -= 0.5f;
    if (e.rise <= 0.0f) {
      if (e.text >= 0) d2_DeleteObj(e.text);
      e = {};
    }
  }
}

// Frees the slots without touching their text objects. Where those still exist,
// cmb_ClearDamageTexts has to delete them first, or their handles are lost.
void cmb_ResetDamageTexts() {
  for (cmb_Schadenstext& e : cmb_Schadenstexte) e = {0.0f, 0, -1, nullptr, 0, nullptr};
}

void cmb_ClearDamageTexts() {
  for (cmb_Schadenstext& e : cmb_Schadenstexte)
    if (e.value && e.text >= 0) d2_DeleteObj(e.text);
  cmb_ResetDamageTexts();
}

// ---- hits and falls ----

void cmb_Schaden(cmb_CombatChar* f, int32_t damage, int32_t state) {
  if (!f) return;
  cmb_AddDamageText(f, damage, 0);
  // Subtracting as unsigned makes an extreme damage value wrap around instead of overflowing a
  // signed number, which C++ leaves undefined.
  cmb_SetModifier(f, int32_t(uint32_t(cmb_GetModifier(f)) - uint32_t(damage)));
  f->active = uint8_t(state);
}

// Brings a fighter in line with the given state. The position is set only when one axis is off by
// more than 8, so small differences between machines don't make the figure jump. Null for position
// or angles leaves that part alone; the modifier is taken in any case.
void cmb_SyncFigur(cmb_CombatChar* f, const d3_Vec3* pos, const d3_Vec3* angles, int32_t modifier) {
  if (!f) return;
  if (d3_Object* o = ch_GetObject(cmb_Figur(f))) {
    if (pos && (std::fabs(o->pos.x - pos->x) > 8.0f || std::fabs(o->pos.y - pos->y) > 8.0f ||
                std::fabs(o->pos.z - pos->z) > 8.0f))
      d3_SetObjectPos(o, pos);
    if (angles && (std::fabs(o->angles.x - angles->x) > 8.0f || std::fabs(o->angles.y - angles->y) > 8.0f ||
                   std::fabs(o->angles.z - angles->z) > 8.0f))
      d3_SetObjectAngles(o, angles);
  }
  cmb_SetModifier(f, modifier);
}

// Returns 1 only when the fighter falls in this very call. It returns 0 if he still has enough
// health or is already down, so callers use the result to skip the flinch.
int32_t cmb_KillKaempfer(cmb_CombatChar* f) {
  if (!f || f->active == 0) return 0;
  if (ew_GetGesundheit(f) >= 0.05f) return 0;
  ch_Character* fig = cmb_Figur(f);
  blood(f);
  // The queue is emptied first, otherwise the fall would wait behind whatever he was doing.
  if (fig) d3_Hook.ch_AbortActions(fig);
  anim(fig, "kampf/todumfallen", fall_hook, 20, '6');
  // A step that runs past frame 20 and the end at once skips that hook: the wait behind it
  // brings the fall's sound and pool then.
  if (fig) d3_Hook.ch_AddActionAnim(fig, fall_hook, 0, ';', 0);
  // From here out() is true for him, so blasts and target searches pass him over and a second call
  // returns at once.
  f->active = 0;
  if (d3_Object* o = ch_GetObject(fig)) o->game_kind = 0;
  play(cmb_Bank(0), "Schmerzschrei");
  const int32_t grown = int32_t(cmb_GrownVitalitaet(f));
  // The modifier is replaced, not lowered, so the strength of the last blow doesn't matter. Grown
  // vitality plus modifier ends at -20 or at 10: with 120 grown the modifier becomes -140 or -110.
  if (cut_rnd(100) > 50) {
    cmb_SetModifier(f, -grown - 20);
    status(3556, {io_Str(f->vorname), io_Str(f->nachname)});
  } else {
    cmb_SetModifier(f, -grown + 10);
    status(3557, {io_Str(f->vorname), io_Str(f->nachname)});
  }
  drop_goods(f);
  return 1;
}

// Shows a hit or miss and spends the charge, but does not lower the target's vitality: cmb_Angriff
// booked the damage when the attack began. Here d decides the number, the sounds and whether the
// target flinches or parries.
void cmb_Trifft(cmb_CombatChar* A, cmb_CombatChar* T, int32_t d) {
  if (!A) return;
  const cmb_Waffe* W = cmb_GetCharacterWaffe(A);
  // The range is measured again at the moment of impact. If the target has moved too far away, the
  // blow is shown as a miss.
  if (T && cmb_DistanzKaempfer(A, T) > W->range) d = 0;
  // The charge is spent before the target is tested, so a shot at nobody or a miss costs one as
  // well.
  if (cmb_IsMaster() && (W->kind == 1 || W->kind == 2))
    use_charge(cmb_GetWaffenObjekt(A));
  if (!T) return;
  if (d > 0) {
    const uint32_t r = cut_rnd(10);
    cmb_AddDamageText(T, d, side_of(T) == 0 ? 1 : 2);
    if (r > 8) gm_Hook.snd_QueueSpeech(T->slot, cmb_VoiceBank(side_of(T), 4), "_K_C2C_SCHMERZ", -1, 500);
    else if (r > 5) play(cmb_Bank(0), "Schmerzschrei");
  }
  // The number above still appears for a fighter who is already down, but weapon sounds and
  // reactions need both of them standing.
  if (out(A) || out(T)) return;
  switch (W->prototype) {
    case CMB_KAMPFSTAB: case CMB_STREITKOLBEN: play(cmb_Bank(5), d > 0 ? "Treffer" : "Daneben_s"); break;
    case CMB_KNUEPPEL: case CMB_GIFTDOLCH: case CMB_STILETT: play(cmb_Bank(3), d > 0 ? "Treffer" : "Daneben_s"); break;
    case CMB_PISTOLE: play(cmb_Bank(4), "schuss_s"); break;
    case CMB_ARMBRUST: if (d > 0) play(cmb_Bank(1), "Treffer"); break;
    case 0: play(cmb_Bank(0), "Treffer"); break;
    default: break;
  }
  // Death is tested before any flinch. Otherwise the flinch would be queued and then thrown away
  // by the fall.
  if (cmb_KillKaempfer(T)) return;
  ch_Character* tf = cmb_Figur(T);
  if (d > 0) {
    blood(T);
    if (idle_or_waiting(tf)) {
      if (tf) d3_Hook.ch_AbortActions(tf);
      anim(tf, cut_rnd(2) ? "kampf/bauch_greifen" : "kampf/arm_greifen", nullptr, 0);
    }
    if (W->prototype == CMB_GIFTDOLCH) {
      // Starts the poison countdown that cmb_UpdateKaempfer runs. Another hit with the same dagger
      // sets it back to 4.
      T->active = 4;
      status(3563, {io_Id(int32_t(cmb_GetCharacterWaffe(T)->nameText)), io_Str(T->vorname), io_Str(T->nachname)});
    }
  } else if (idle_or_waiting(tf)) {
    anim(tf, W->prototype == CMB_PISTOLE || W->prototype == CMB_ARMBRUST ? "kampf/ausweichen_seite" : "kampf/stich_abwehr",
         nullptr, 0);
  }
}

// ---- bombs and pots ----

cmb_Bombe* cmb_CreateBombe(const d3_Vec3* pos) {
  if (!pos) return nullptr;
  for (cmb_Bombe& b : cmb_Bomben)
    if (!b.obj) {
      d3_Object* o = d3_CreateObjectFromStock(nullptr, pos, nullptr, "ob_BOMBE");
      // If the stock has no such model, a dummy object takes its place, so the bomb still burns
      // down and explodes without a visible body.
      if (!o) {
        o = SpawnObject(D3_TYPE_DUMMY, "ob_BOMBE");
        if (!o) return nullptr;
        d3_LinkRoot(o);
        d3_SetObjectPos(o, pos);
      }
      b = {o, cmb_Tick()};
      return &b;
    }
  return nullptr;
}

int32_t cmb_UpdateBomben() {
  int32_t live = 0;
  for (cmb_Bombe& b : cmb_Bomben) {
    if (!b.obj) continue;
    // The unsigned difference stays right when the tick counter wraps. A bomb goes off once more
    // than 350 ticks have passed, and the return value counts those still burning.
    if (cmb_Tick() - b.tick <= uint32_t(kBombTicks)) {
      ++live;
      continue;
    }
    const d3_Vec3 at = b.obj->pos;
    play(cmb_Bank(2), "Explosion_s");
    if (!cut_Silent) {
      d3_Hook.d3t_CreateSmoke(nullptr, &at, 24, 60.0f, 0.5f, 200.0f, 0.8f, 40.0f, nullptr, 1500, 0, 0x505050);
      d3_Hook.d3t_CreateDirtClods(nullptr, &at, 24, 4.0f, 0.3f, 0.5f, 0.02f, 0.0f, 4.0f, 6.0f, 3.0f, 0x503820);
      d3_Hook.d3t_CreateExplosion(nullptr, &at, 32, 60.0f, 20.0f, 2.0f, 40.0f, 700);
    }
    // Outside the cut_Silent test on purpose of the rules: a machine that shows no effects must
    // still deal the same damage.
    blast(at, 170.0f, cmb_GetWaffe(int16_t(CMB_BOMBE)), "kampf/bauch_greifen", true);
    d3_KillObject(b.obj);
    b = {};
  }
  return live;
}

cmb_Topf* cmb_WirfTopf(const d3_Vec3* pos, int32_t x, int32_t y) {
  if (!pos) return nullptr;
  for (cmb_Topf& t : cmb_Toepfe)
    if (!t.obj) {
      // The flight starts 60 above the thrower's position and ends at the target cell after 18
      // frames.
      const d3_Vec3 from = {pos->x, pos->y + 60.0f, pos->z};
      d3_Object* o = d3_CreateObjectFromStock(nullptr, &from, nullptr, "ob_BOMBE");
      if (!o) {
        o = SpawnObject(D3_TYPE_DUMMY, "ob_BOMBE");
        if (!o) return nullptr;
        d3_LinkRoot(o);
        d3_SetObjectPos(o, &from);
      }
      d3_Vec3 to = from;
      cmb_ZelleWelt(x, y, &to);
      const d3_Vec3 angles = {3.14159265f, 3.14159265f, 3.14159265f};
      d3_Hook.d3t_FlyObjectTo(o, &to, &angles, 18, 0);
      t = {o, o->anim, x, y, cmb_Tick()};
      return &t;
    }
  return nullptr;
}

int32_t cmb_UpdateToepfe() {
  int32_t live = 0;
  for (cmb_Topf& t : cmb_Toepfe) {
    if (!t.obj) continue;
    // A flight that never started lands after its 18 frames' worth of ticks.
    if (t.obj->anim || cmb_Tick() - t.tick < 18u) {
      ++live;
      continue;
    }
    d3_Vec3 at = t.obj->pos;
    // The explosion is centred on the cell named in the throw, not on where the flying object
    // stopped, so the damage doesn't depend on how the flight was shown.
    cmb_ZelleWelt(t.x, t.y, &at);
    if (!cut_Silent) {
      d3_Hook.d3t_CreateSmoke(nullptr, &at, 16, 40.0f, 0.5f, 150.0f, 0.8f, 30.0f, nullptr, 1200, 0, 0x505050);
      d3_Hook.d3t_CreateDirtClods(nullptr, &at, 16, 3.0f, 0.3f, 0.5f, 0.02f, 0.0f, 3.0f, 5.0f, 2.0f, 0x503820);
      d3_Hook.d3t_CreateExplosion(nullptr, &at, 16, 40.0f, 15.0f, 2.0f, 30.0f, 500);
    }
    cmb_Krater(t.x, t.y);
    play(cmb_Bank(2), "Explosion_s");
    blast(at, 100.0f, cmb_GetWaffe(int16_t(CMB_TOPF)), "kampf/arm_greifen", false);
    d3_KillObject(t.obj);
    t = {};
  }
  return live;
}

// Clears what an earlier fight left behind. The tables compare pointers, so a stale entry could
// match a new figure at the same address and suppress its fall.
void cmb_ResetKampf() {
  std::memset(g_krater, 0xff, sizeof g_krater);
  for (const ch_Character*& f : g_fallen) f = nullptr;
  for (d3_Object*& g : g_taking) g = nullptr;
  for (Pending& p : g_pending) p = {};
  g_poison_tick = cmb_Tick();
}

int32_t cmb_Krater(int32_t x, int32_t y) {
  const d3sm_SuperMap* m = cmb_Raster;
  if (!m || x < 0 || y < 0 || x >= m->n || y >= m->n) return 0;
  // One bit per cell, row by row: with a side of 64, cell (5, 2) is bit 133, which is byte 16, bit
  // 5. The range test above keeps the index inside the array.
  const int32_t bit = y * m->n + x;
  if (!(g_krater[bit >> 3] & (1u << (bit & 7)))) return 0;
  g_krater[bit >> 3] &= uint8_t(~(1u << (bit & 7)));
  if (d3_fl_Floor* f = d3_CurrentFloor; f && f->heights && f->size > 0) {
    // The floor may be finer than the raster, so the cell is scaled: with a floor of 128 on a
    // raster of 64, cell (5, 2) becomes point (10, 4). Only that one point sinks.
    const int32_t fx = x * f->size / m->n, fy = y * f->size / m->n;
    uint8_t& h = f->heights[fy * f->size + fx];
    // Heights are unsigned bytes, so values up to 5 go to zero instead of wrapping to a tall
    // spike.
    h = h > 5 ? uint8_t(h - 5) : 0;
    PrepareFloor(f);
  }
  return 1;
}

// ---- the actions of command 85 ----

void cmb_Jubeln(const cmb_Kaempfer* r) {
  cmb_CombatChar* F = r ? cmb_FindCombatChar(r->fighter) : nullptr;
  ch_Character* fig = cmb_Figur(F);
  if (!fig) return;
  if (!anim(fig, "gestik/jubeln", cheer_hook, 5)) d3_Hook.ch_SetVisible(fig, 0);
}

void cmb_Angriff(const cmb_Kaempfer* r) {
  if (!r || r->order == 0 || r->fighter == -1) return;
  cmb_CombatChar* F = cmb_FindCombatChar(r->fighter);
  if (!F) return;
  const cmb_Waffe* W = cmb_GetCharacterWaffe(F);
  cmb_CombatChar* T = cmb_FindCombatChar(r->target);
  // Despite its name, targetVitality is written as the target's modifier. With -10 in the record
  // and a hit for 25 the result is -35 whatever stood here before, so machines that had drifted
  // apart agree again.
  if (T) cmb_SetModifier(T, r->targetVitality);
  ch_Character* fig = cmb_Figur(F);
  const int32_t leader = cmb_Leader(F) ? cmb_Leader(F)->id : -1;
  if (W->prototype == CMB_BOMBE) {
    if (!r->hit) return;
    ch_Action* a = anim(fig, "spezial/einhaendig_vom_boden_nehmen", bomb_hook, 6);
    if (a) ch_PutArea32(a, kUserA, F->id);
    else if (const d3_Object* o = ch_GetObject(fig)) cmb_CreateBombe(&o->pos);
    int32_t x, y, fx, fy;
    // Only the master looks for a place away from the bomb. The walk goes out as a request, so the
    // other machines don't choose a cell of their own.
    if (cmb_IsMaster() && cmb_KaempferZelle(F, &x, &y) && cmb_FindSichererPlatz(F, x, y, 8, &fx, &fy)) {
      char name[24];
      std::snprintf(name, sizeof name, "cmb_%i", int(F->id));
      cm_RequestFigurWalk(name, fx, fy, nullptr);
    }
    return;
  }
  if (W->prototype == CMB_TOPF) {
    if (!r->inRange) return;
    ch_Action* a = anim(fig, W->animation, pot_hook, 5);
    if (a) {
      ch_PutArea32(a, kUserA, F->id);
      ch_PutArea32(a, kUserT, r->cellX);
      ch_PutArea32(a, kUserD, r->cellY);
      ch_PutArea32(a, kUserS, leader);
    } else if (const d3_Object* o = ch_GetObject(fig)) {
      cmb_WirfTopf(&o->pos, r->cellX, r->cellY);
    }
    wait(fig, 140 + int32_t(cut_rnd(30)));
    play(cmb_Bank(2), "topfwerfen_s");
    return;
  }
  if (!r->inRange) return;
  const int32_t code = running(fig);
  // A new attack is accepted only from a standing or walking fighter. The wait queued at the end
  // counts as busy, so it sets the pause between blows. This stands before the damage is booked,
  // so a refused attack costs the target nothing.
  if (!idle(fig) && code != CH_ACTION_WALK && code != CH_ACTION_FOLLOW) return;
  if (!cut_Silent && rnd_LocalGet(10) > 8)
    gm_Hook.snd_QueueSpeech(F->slot, cmb_VoiceBank(side_of(F), 1), "_K_C2C_ANGRIFF", -1, 500);
  if (r->hit && T) cmb_SetModifier(T, cmb_GetModifier(T) - r->damage);
  // The hook fires at frame 2 for a miss, at frame 8 for a hit without a weapon and at frame 6 for
  // other hits.
  const int32_t frame = !r->hit ? 2 : W->prototype == 0 ? 8 : 6;
  ch_Action* a = anim(fig, W->animation, hit_hook, frame);
  if (a) {
    ch_PutArea32(a, kUserA, F->id);
    ch_PutArea32(a, kUserT, r->target);
    ch_PutArea32(a, kUserD, r->hit ? r->damage : 0);
    ch_PutArea32(a, kUserS, leader);
    // Recorded so the hit is still shown if the animation is cut short before its frame.
    remember(a, F->id, r->target, r->hit ? r->damage : 0);
  } else {
    // No figure to play it: the hit lands at once.
    cmb_Trifft(F, T, r->hit ? r->damage : 0);
  }
  wait(fig, 140 + int32_t(cut_rnd(30)));
}

void cmb_SetFlagge(const cmb_Kaempfer* rec) {
  if (!rec) return;
  cmb_Kaempfer r = *rec;
  char name[CMB_NAME_SIZE];
  std::memcpy(name, cmb_Name(&r), CMB_NAME_SIZE);
  // The name comes from a record's fixed field and may fill it without a closing zero, so the last
  // byte is forced.
  name[CMB_NAME_SIZE - 1] = 0;
  cmb_Flagge* p = cmb_FindFlagge(name);
  if (!p) return;
  cmb_CombatChar* F = cmb_FindCombatChar(r.fighter);
  if (F) {
    cmb_SeiteOf(F)->flags |= CMB_SEITE_FLAGGE;
    status(3611, {io_Str(F->vorname), io_Str(F->nachname)});
  }
  // The same holder again changes nothing, so the flag isn't taken down and rebuilt. Without a
  // fighter the old flag is removed and the point is left without a holder.
  if (p->holder == F) return;
  if (p->flag) d3_KillObject(p->flag);
  p->flag = nullptr;
  if (F) {
    d3_Vec3 at;
    d3_GetWorldPos(p->point, &p->point->pos, &at);
    d3_Object* f = d3_CreateObjectFromStock(nullptr, &at, nullptr, "ub_FLUCHTFLAGGE");
    if (f) {
      d3_Hook.d3t_AttachObjectAnim(f, "sonstiges/anim_FLUCHTFLAGGE.baf", 1);
      const gm_Character* leader = cmb_Leader(F);
      if (leader && leader->kind >= 5 && leader->kind <= 7) {
        const int32_t c = leader->farbe & 0xff;
        // Colour values are offset by 61 to get the texture set, so 64 selects 3. Zero and 61 keep
        // the model's own texture.
        if (c != 0 && c != 61) SelectTextureSet(f, f->lod, c - 61, true);
      }
      d3_SetObjectName(f, "CONQUER_FLAG");
      f->game_kind = 4;
      f->hot = 1;
      p->flag = f;
    }
  }
  p->holder = F;
}

void cmb_NimmWare(const cmb_Kaempfer* rec) {
  if (!rec) return;
  cmb_Kaempfer r = *rec;
  cmb_CombatChar* F = cmb_FindCombatChar(r.fighter);
  ch_Character* fig = cmb_Figur(F);
  char name[CMB_NAME_SIZE];
  std::memcpy(name, cmb_Name(&r), CMB_NAME_SIZE);
  name[CMB_NAME_SIZE - 1] = 0;
  d3_Object* goods = d3_FindObject(nullptr, D3_WALK_ALL, name, nullptr);
  if (!F || !goods) return;
  if (fig) d3_Hook.ch_AbortActions(fig);
  // The holder changes as soon as the order arrives, while the goods stay visible until the
  // stooping figure reaches frame 5.
  if (const gm_Character* leader = cmb_Leader(F)) cmb_SetHalter(goods, int32_t(leader->slot));
  ch_Action* a = anim(fig, "spezial/einhaendig_vom_boden_nehmen", take_hook, 5);
  if (a) {
    ch_PutArea32(a, kUserA, F->id);
    // Parks the goods for take_hook, which moves them to carriedGoods at that frame. Without an
    // animation the branch below does both steps at once.
    g_taking[cmb_SeiteOf(F) - cmb_Seiten] = goods;
  } else {
    cmb_SeiteOf(F)->carriedGoods = goods;
    d3_ShowObjectTree(goods, false);
  }
}

// Puts carried goods down at the fighter's feet by his own order. Unlike drop_goods it leaves the
// holder unchanged. The bending animation plays even when he carries nothing.
void cmb_LegeWare(const cmb_Kaempfer* r) {
  cmb_CombatChar* F = r ? cmb_FindCombatChar(r->fighter) : nullptr;
  cmb_Seite* s = cmb_SeiteOf(F);
  if (!s) return;
  if (s->figure) d3_Hook.ch_AbortActions(s->figure);
  if (s->carriedGoods) {
    if (const d3_Object* o = ch_GetObject(s->figure)) {
      d3_SetObjectPos(s->carriedGoods, &o->pos);
      d3_SetObjectAngles(s->carriedGoods, &o->angles);
    }
    d3_ShowObjectTree(s->carriedGoods, true);
    s->carriedGoods = nullptr;
  }
  anim(s->figure, "spezial/einhaendig_vom_boden_nehmen", nullptr, 0);
}

// Empties the figure's queue. The damage of an attack already begun stays booked, and
// settle_pending shows the hit once its entry has left the queue.
void cmb_Stopp(const cmb_Kaempfer* r) {
  if (!r || r->order == 0) return;
  if (ch_Character* fig = cmb_Figur(cmb_FindCombatChar(r->fighter))) d3_Hook.ch_AbortActions(fig);
}

void cmb_Aufgabe(const cmb_Kaempfer* r) {
  gm_Character* p = r && r->fighter != -1 ? gm_FindCharacter(r->fighter) : nullptr;
  if (!p) return;
  // Setting the loser is what ends the fight: cmb_Kampf sees it, stops giving orders and leaves
  // its loop after one last frame.
  cmb_Verlierer = p;
  status(3610, {io_Str(p->vorname), io_Str(p->nachname)});
}
