// Item effects. Type 118 is made on every machine and lives there alone: its phases and its
// particle system are this machine's, it draws nothing and sends nothing. Type 119 lives on the
// user's machine (restricted), draws from this machine's stream and sends the walks home. Type
// 130 is decided by one copy; its existence lowers the talents (gm_GetTalent).
#include "actions/handlers/he_items.h"

#include <cstring>
#include <map>

#include "actions/he.h"
#include "engine3d/d3_hooks.h"
#include "engine3d/d3_town_scene.h"
#include "gamestate/commands/cm_command.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/gm.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_date.h"
#include "gamestate/gm_gebaeude.h"
#include "gamestate/gm_hooks.h"
#include "gamestate/gm_items.h"
#include "platform/rnd.h"
#include "town/town_commands.h"

namespace {

constexpr char kLabelHome[] = "Unkendunk";
// The draw must exceed this, so in a pass about half of the workers who qualify go home and the
// others may go in a later one.
constexpr float kDrawAbove = 0.5f;
constexpr int32_t kRunHomeEvery = 30;

// The systems shown, by the action's serial; a pointer never goes into the record, which saves
// and command 29 carry.
std::map<int32_t, d3_ParticleSystem*> g_systems;

// Strictly later: at the very minute of the date it is not yet past.
bool past(const HE* a, int32_t offset) {
  const gm_Date end = he_GetDataDate(a, offset);
  return gm_CompareDate(&gm_CurrentDate, &end) > 0;
}

gm_Date in_minutes(int32_t minutes) {
  gm_Date d = gm_CurrentDate;
  gm_AddTime(&d, 0, minutes, 0);
  return d;
}

// Null when the building is gone or has no 3D object. Type 118 treats both alike and ends.
d3_Object* scene_object(const HE* a) {
  const gm_GebaeudeInst* geb = gm_FindGebaeude(he_GetData32(a, HE_EFFECT_GEB));
  return geb ? gm_GetGeb3DObjekt(geb) : nullptr;
}

d3_ParticleSystem* emitter(HE* a, const char* texture, uint32_t colour, float height, float size, float speed,
                           float bounce, float damping, float gravity) {
  d3_Object* obj = scene_object(a);
  // Tested before the hook is called, so a null result means either no object or no system made.
  if (!obj) return nullptr;
  const d3_Vec3 source = {0.0f, height, 0.0f};
  return d3_Hook.d3t_CreateObjectEmitter(obj, texture, 1, colour, &source, 300, size, speed, bounce, damping, gravity);
}

// The state of the shown system: -1 gone, 1 finished, 0 showing (switch_off stops it first).
int32_t system_state(HE* a, int32_t switch_off) {
  d3_ParticleSystem* s = he_EffectSystem(a);
  if (!s) return -1;
  const int32_t state = d3_Hook.d3t_ObjectEmitterState(s, scene_object(a), switch_off);
  // A negative state means the system no longer exists, so its pointer is dropped at once and
  // he_EffectSystem returns null from here on.
  if (state < 0) g_systems.erase(a->serial);
  return state;
}

void end_effect(HE* a) {
  if (d3_ParticleSystem* s = he_EffectSystem(a)) {
    // The state is asked first because a system already gone must not be disposed. The table entry
    // goes before the action is freed, as the serial is its key.
    if (system_state(a, 0) >= 0) {
      d3_TownScene town;
      d3_Hook.d3_par_Dispose(s);
    }
  }
  g_systems.erase(a->serial);
  he_Free(a);
}

// A worker of the building who runs home: active, with a figure standing in it, and a home.
bool runs_home(const gm_Character& c, const gm_GebaeudeInst* geb) {
  // The cheap tests come first, and the draw below is made for workers who pass them, so the
  // others take no number from the stream.
  if (c.slot == GM_SLOT_NONE || !c.active || gm_GetArbeitsplatz(&c) != geb || !gm_GetWohnsitz(&c)) return false;
  ch_Character* fig = gm_GetCharFigur(&c);
  if (!fig) return false;
  if (!(rnd_LocalGetFloat() > kDrawAbove)) return false;
  int32_t scene = -1, building = -1, room = -1;
  d3_Hook.ch_GetLocation(fig, &scene, &building, &room);
  return building == geb->id;
}

} // namespace

int32_t he_ItemDauer(int prototype) {
  const ob_ItemUse* row = gm_Hook.ob_FindItemUse(prototype);
  return row ? row->dauer : 0;
}

d3_ParticleSystem* he_EffectSystem(const HE* a) {
  auto it = g_systems.find(a->serial);
  return it == g_systems.end() ? nullptr : it->second;
}

void he_ForgetEffects() { g_systems.clear(); }

d3_ParticleSystem* he_EffectRauch(HE* a) { return emitter(a, "Rauch", 10551140u, 200.0f, 30.0f, 2.0f, 7.5f, 0.4f, 1.0f); }

d3_ParticleSystem* he_EffectPunkte(HE* a) {
  return emitter(a, "punkte_nm_2", 5250610u, 50.0f, 50.0f, 1.0f, 2.0f, 0.5f, 0.5f);
}

void he_AllocType118(HE* a) {
  // Drops an entry left under the same serial, which would otherwise pass for this action's
  // system.
  g_systems.erase(a->serial);
  const int32_t minutes = he_ItemDauer(he_GetData16(a, HE_EFFECT_ITEM));
  if (!scene_object(a) || minutes == 0) {
    he_Free(a);
    return;
  }
  const gm_Date end = in_minutes(minutes);
  he_SetDataDate(a, HE_EFFECT_END, &end);
  he_SetData32(a, HE_EFFECT_SYSTEM, 0);
  a->phase = 0;
}

// Phase 0 makes the system, 1 shows it until the end date, 2 waits for it to run out after the
// switch-off, and the ended phases dispose of it. A building that vanishes in phase 0 ends the
// action directly.
void he_RunType118(HE* a) {
  switch (a->phase) {
  case 0: {
    if (!scene_object(a)) return end_effect(a);
    d3_ParticleSystem* s = nullptr;
    {
      d3_TownScene town;
      const int item = he_GetData16(a, HE_EFFECT_ITEM);
      if (item == HE_ITEM_SMOKE) s = he_EffectRauch(a);
      else if (item == HE_ITEM_DOTS) s = he_EffectPunkte(a);
    }
    if (s) g_systems[a->serial] = s;
    // No system, whether from an unknown item or a failed emitter, ends the effect instead of
    // trying again on every run.
    a->phase = s ? 1 : HE_PHASE_ENDED;
    return;
  }
  case 1:
    if (past(a, HE_EFFECT_END)) {
      // Asks the system to stop but does not remove it, so that phase 2 can let it finish.
      system_state(a, 1);
      a->phase = 2;
    } else if (system_state(a, 0) < 0) {
      // The system vanished before its time, for example through he_ForgetEffects. Phase 0 builds
      // a new one, and the end date in the record stays as it was.
      a->phase = 0;
    }
    return;
  case 2:
    // Covers both 1 for finished and -1 for gone.
    if (system_state(a, 0) != 0) a->phase = HE_PHASE_ENDED;
    return;
  case HE_PHASE_ENDED:
  case HE_PHASE_GONE:
    return end_effect(a);
  default:
    return;
  }
}

void he_AllocType119(HE* a) {
  a->next_run = gm_CurrentDate;
  // The duration comes from the row of the dots item, so the workers run as long as the dots are
  // shown. Without a duration there is nothing to do.
  const int32_t minutes = he_ItemDauer(HE_ITEM_DOTS);
  if (minutes == 0) {
    he_Free(a);
    return;
  }
  const gm_Date end = in_minutes(minutes);
  he_SetDataDate(a, HE_RUN_HOME_END, &end);
}

void he_RunType119(HE* a) {
  if (a->phase < 0) {
    he_End(a);
    return;
  }
  if (a->phase != 0 || gm_CompareDate(&gm_CurrentDate, &a->next_run) < 0) return;
  gm_GebaeudeInst* geb = gm_FindGebaeude(he_GetData32(a, HE_RUN_HOME_GEB));
  if (!geb) {
    he_End(a);
    return;
  }
  for (gm_Character& c : gm_Characters) {
    if (!runs_home(c, geb)) continue;
    // The person is released from his action and his script before the walk is requested. A home
    // without a room gets no walk, though the two releases are still sent.
    cm_RequestChangePlayerHe(c.id, 0, 0);
    cm_RequestStopChrScript(c.id);
    gm_GebaeudeInst* home = gm_GetWohnsitz(&c);
    if (gm_ObjektInst* room = ew_GetArbeitsraum(home))
      cm_RequestChrGotoBuilding(c.id, home->id, room->id, nullptr, 0, kLabelHome);
  }
  a->next_run = in_minutes(kRunHomeEvery);
  // Tested after the pass, so the pass that finds the end behind it still sends people home. With
  // 60 minutes and exact runs, passes fall at 0, 30, 60 and 90.
  if (past(a, HE_RUN_HOME_END)) he_End(a);
}

void he_AllocType130(HE* a) {
  if (a->flags & HE_FLAG_FOLLOWER) return;
  a->next_run = in_minutes(24 * 60);
  // Keeps the request number, so that he_RunType130 can wait for this change before it sends the
  // next one.
  a->pending_change = cm_RequestSetHE(0, a);
}

void he_RunType130(HE* a) {
  if (a->phase < 0) {
    he_End(a);
    return;
  }
  if (a->flags & HE_FLAG_FOLLOWER) return;
  // While a change is on its way nothing more is sent; otherwise the end could be requested again
  // on every run until it arrives.
  if (a->pending_change >= 0 && cm_GetRequestState(a->pending_change) == CM_STATE_PENDING) return;
  if (gm_CompareDate(&gm_CurrentDate, &a->next_run) <= 0) return;
  a->next_run = gm_CurrentDate;
  a->pending_change = cm_RequestSetHE(255, a);
}
