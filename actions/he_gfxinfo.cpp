// Scheduled actions: the 3D state icons.
#include "actions/he_gfxinfo.h"

#include <cmath>
#include <cstring>

#include "actions/he.h"
#include "actions/he_apevent.h"
#include "actions/he_event.h"
#include "engine3d/d3.h"
#include "engine3d/d3_objanim.h"
#include "engine3d/d3_walk.h"
#include "gamestate/gm.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_gebaeude.h"
#include "gamestate/gm_hooks.h"

// Shows icons above the objects that actions concern, through one fixed table shared by all the
// code here. he_UpdateGfxInfo asks he_GfxInfoFor for a model and a parent, he_CreateGfxInfo
// reserves a slot in the town scene, he_CreateGfxInfoObject builds the model and
// he_ArrangeGfxInfos places it among its neighbours. Slot and action point at each other, the
// action by its icon index, and the stored serial tells whether the record still holds that
// action. Icons of ended actions go when he_CheckGfxInfos next runs.
he_GfxInfo he_GfxInfos[HE_GFX_SLOTS];

namespace {

constexpr int32_t kTownScene = 0;
constexpr uint32_t kTransparency = 128;
constexpr uint8_t kCarriedClass = 5;
constexpr uint8_t kLightingFrozen = 0x02; // flag byte C
constexpr uint32_t kTurnPlaying = 0x02u << 16; // flags word byte 2
constexpr uint8_t kTypePamphlet = 53, kTypeBarde = 107;

// ---- the engine's operations ----

bool box_of(d3_Object* obj, float* min_y, float* max_y) {
  if (!obj || !obj->lod || !obj->lod->geometry || !obj->lod->geometry->points) return false;
  // The eight corners of the bounding box are stored behind the model's own points, so a model of
  // 20 points has them at indices 20 to 27.
  const d3_StockObject* g = obj->lod->geometry;
  *min_y = *max_y = g->points[g->point_count].pos.y;
  for (int i = 0; i < 8; ++i) {
    float y = g->points[g->point_count + i].pos.y;
    if (y < *min_y) *min_y = y;
    if (y > *max_y) *max_y = y;
  }
  return true;
}

d3_Object* engine_create(const char* model, const d3_Vec3* at) {
  d3_Object* o = d3_CreateObjectFromStock(nullptr, at, nullptr, model);
  if (!o) return nullptr;
  float lo, hi;
  if (!box_of(o, &lo, &hi)) {
    d3_KillObject(o);
    return nullptr;
  }
  he_SetUpGfxObject(o);
  return o;
}

void engine_destroy(d3_Object* obj) { d3_KillObject(obj); }
void engine_place(d3_Object* obj, const d3_Vec3* at) { d3_SetObjectPos(obj, at); }

void engine_where(d3_Object* obj, d3_Vec3* pos, float* top) {
  d3_GetWorldPos(obj, &obj->pos, pos);
  float lo = 0, hi = 0;
  *top = pos->y + (box_of(obj, &lo, &hi) ? hi : 0.0f);
}

float engine_height(d3_Object* obj) {
  float lo = 0, hi = 0;
  return box_of(obj, &lo, &hi) ? hi - lo : 0.0f;
}

bool engine_alive(d3_Object* obj) { return obj && d3_FindObject(nullptr, D3_WALK_ALL, nullptr, obj) != nullptr; }
d3_Object* engine_named(const char* name) { return d3_FindObject(nullptr, D3_WALK_ALL, name, nullptr); }
d3_Object* engine_building(const gm_GebaeudeInst* geb) { return gm_GetGeb3DObjekt(geb); }

int32_t engine_enter() {
  // The result must go back to engine_leave, which then switches only if the scene really changed.
  int32_t previous = d3_CurrentUniverse;
  if (previous != kTownScene) d3_Hook.d3_SetUniverse(kTownScene, true);
  return previous;
}
void engine_leave(int32_t previous) {
  if (previous != d3_CurrentUniverse) d3_Hook.d3_SetUniverse(previous, true);
}
bool engine_enabled() { return gm_Hook.ls_ShowGebInfo() != 0; }
bool no_bard() { return false; }

constexpr he_GfxOps kEngine = {engine_create, engine_destroy, engine_place, engine_where, engine_height,
                               engine_alive,  engine_named,   engine_building, engine_enter, engine_leave,
                               engine_enabled, no_bard};

bool local(int32_t person_slot) { return gm_CurrentPlayer && gm_CurrentPlayer->slot == person_slot; }
bool local_id(int32_t id) { return gm_CurrentPlayer && gm_CurrentPlayer->id == id; }

d3_Object* building_at(const HE* a, int32_t offset) {
  // A negative offset takes the building id from the action's owner, others read it from the type
  // data.
  gm_GebaeudeInst* g = gm_FindGebaeude(offset < 0 ? a->owner : he_GetData32(a, offset));
  return g ? he_Gfx.building(g) : nullptr;
}

void clear_slot(he_GfxInfo& s) { s = {-1, nullptr, nullptr, nullptr}; }

} // namespace

he_GfxOps he_Gfx = kEngine;

void he_SetUpGfxObject(d3_Object* o) {
  if (!o) return;
  // Set up as an item a figure carries, drawn see-through.
  o->flags_c = uint8_t(o->flags_c | 0x0c);
  o->flags_b = uint8_t(o->flags_b & ~0x02);
  o->flags_d = uint8_t(o->flags_d & ~0x04);
  o->detail_group = kCarriedClass;
  if (d3_LOD* lod = o->lod) {
    lod->transparency = kTransparency;
    // Its own colour, kept by every relight.
    const uint32_t rgb = uint32_t(HE_GFX_RED) << 16 | uint32_t(HE_GFX_GREEN) << 8 | HE_GFX_BLUE;
    for (int32_t i = 0; lod->polys && i < lod->poly_count; ++i)
      for (d3_DrawPoint* p : lod->polys[i].p)
        if (p) p->colour = p->lit = (p->colour & 0xFF000000u) | rgb;
    o->flags_c = uint8_t(o->flags_c | kLightingFrozen);
  }
  // Turning about the vertical axis for good.
  d3_AnimKey keys[2] = {};
  // One cycle lasts 2240 units for 32 turns, so a turn takes 70. The first key stays at angle zero
  // and the second ends on a whole number of turns, so the restart shows no jump.
  keys[0].duration = int32_t(HE_GFX_TURN_TIME);
  keys[1].angles[1] = float(2.0 * M_PI * HE_GFX_TURNS);
  CreateObjAnim(o, kTurnPlaying, 2, keys);
}

void he_ResetGfxOps() { he_Gfx = kEngine; }

void he_ClearGfxInfos() {
  for (he_GfxInfo& s : he_GfxInfos) clear_slot(s);
}

void he_ClearEventTables() {
  he_ClearApEvents();
  he_ClearGfxInfos();
}

bool he_GfxInfoFor(const HE* a, const char** model, d3_Object** parent) {
  const char* m = nullptr;
  d3_Object* p = nullptr;
  switch (a->type) {
    case 2: m = "he_plus_hammer", p = building_at(a, -1); break;
    case 4:
      if (local(a->character_slot) && he_GetData32(a, 28) != 0) m = "he_ausrufezeichen", p = building_at(a, 16);
      break;
    case 26: m = "he_schlaege", p = building_at(a, 36); break;
    case 27: m = "he_muenze", p = building_at(a, 0); break;
    case 28: m = "he_hammer_gold", p = building_at(a, 0); break;
    case 30: m = "he_saege_hammer_gold", p = building_at(a, 0); break;
    case 31: m = "he_plus_hammer", p = building_at(a, 0); break;
    case kTypePamphlet:
      // The named object is sought before any switch of scene, so the icon has to wait until the
      // town is current.
      if (local_id(he_GetData32(a, 16)) && d3_CurrentUniverse == kTownScene)
        m = "he_ausrufezeichen", p = he_Gfx.named("ob_SCHWARZES_BRETT");
      break;
    case 64:
      if (local(a->character_slot)) m = "he_fernglas", p = building_at(a, 0);
      break;
    case kTypeBarde:
      if (a->phase == 2 && d3_CurrentUniverse == kTownScene && !he_Gfx.heard_bard())
        m = "he_ausrufezeichen", p = he_Gfx.named("ob_TRIBUENE");
      break;
    default: break;
  }
  // The outputs are written only on success; a missing building or scene object counts as no icon.
  if (!m || !p) return false;
  *model = m;
  *parent = p;
  return true;
}

void he_UpdateGfxInfo(HE* action) {
  // An icon index of 0 or more means the action already has its icon, so repeated calls add no
  // second one.
  if (he_SlotOf(action) < 0 || action->icon >= 0 || !he_Gfx.enabled()) return;
  const char* model;
  d3_Object* parent;
  if (he_GfxInfoFor(action, &model, &parent)) he_CreateGfxInfo(action, model, parent);
}

void he_CreateGfxInfo(HE* action, const char* model, d3_Object* parent) {
  if (he_SlotOf(action) < 0 || !he_Gfx.enabled()) return;
  int32_t slot = 0;
  while (slot < HE_GFX_SLOTS && he_GfxInfos[slot].action) ++slot;
  if (slot == HE_GFX_SLOTS) return;
  int32_t previous = he_Gfx.enter_town();
  if (he_Gfx.alive(parent)) {
    he_GfxInfo& s = he_GfxInfos[slot];
    // Both links are set before the object is built, because he_CreateGfxInfoObject undoes them
    // when the model fails.
    s = {action->serial, action, nullptr, nullptr};
    action->icon = slot;
    he_CreateGfxInfoObject(slot, model, parent);
  }
  he_Gfx.leave_town(previous);
}

void he_CreateGfxInfoObject(int32_t slot, const char* model, d3_Object* parent) {
  if (slot < 0 || slot >= HE_GFX_SLOTS) return;
  he_GfxInfo& s = he_GfxInfos[slot];
  d3_Vec3 pos;
  float top;
  he_Gfx.where(parent, &pos, &top);
  pos.y = top;
  d3_Object* o = he_Gfx.create(model, &pos);
  s.parent = parent;
  s.object = o;
  // Without geometry there is no icon; the action asks again at the next clock step.
  if (!o) {
    if (s.action && s.action->icon == slot) s.action->icon = -1;
    clear_slot(s);
    return;
  }
  he_ArrangeGfxInfos(parent);
}

void he_ArrangeGfxInfos(d3_Object* parent) {
  int32_t mine[HE_GFX_PER_PARENT];
  int32_t n = 0;
  // Icons beyond the 32nd on one parent are not placed and stay where they are.
  for (int32_t i = 0; i < HE_GFX_SLOTS && n < HE_GFX_PER_PARENT; ++i)
    if (he_GfxInfos[i].object && he_GfxInfos[i].parent == parent) mine[n++] = i;
  if (!n) return;
  d3_Vec3 p;
  float top;
  he_Gfx.where(parent, &p, &top);
  // A single icon stands on the axis, more share a circle of radius 100. With four, icon 0 is at z
  // + 100 and icon 1, a quarter turn on, at x + 100.
  float r = n == 1 ? 0.0f : HE_GFX_RADIUS;
  for (int32_t i = 0; i < n; ++i) {
    d3_Object* o = he_GfxInfos[mine[i]].object;
    double angle = 2.0 * M_PI * double(i) / double(n);
    d3_Vec3 at = {float(p.x + r * std::sin(angle)), top + he_Gfx.height(o) * 0.5f, float(p.z + r * std::cos(angle))};
    he_Gfx.place(o, &at);
  }
}

void he_FreeGfxInfo(int32_t slot) {
  if (slot < 0 || slot >= HE_GFX_SLOTS) return;
  he_GfxInfo& s = he_GfxInfos[slot];
  // The record may by now belong to another action; the serial test keeps that one's icon index
  // untouched.
  if (s.action && he_SlotOf(s.action) >= 0 && s.action->serial == s.serial && s.action->icon == slot)
    s.action->icon = -1;
  if (!s.object) {
    clear_slot(s);
    return;
  }
  int32_t previous = he_Gfx.enter_town();
  d3_Object* parent = s.parent;
  he_Gfx.destroy(s.object);
  // The slot is cleared before the rest are arranged, or the destroyed object would still be
  // counted in the circle. The parent was copied out first because clearing wipes it.
  clear_slot(s);
  if (he_Gfx.alive(parent)) he_ArrangeGfxInfos(parent);
  he_Gfx.leave_town(previous);
}

void he_CheckGfxInfos() {
  bool on = he_Gfx.enabled();
  for (int32_t i = 0; i < HE_GFX_SLOTS; ++i) {
    he_GfxInfo& s = he_GfxInfos[i];
    if (!s.action) continue;
    // A freed action's record is cleared or reused: its serial tells.
    if (!on || s.action->type == 0 || s.action->serial != s.serial) he_FreeGfxInfo(i);
  }
}

// Each release closes the circle of the icons left, as long as the parent is still in the scene.
void he_FreeGfxInfosOf(d3_Object* parent) {
  for (int32_t i = 0; i < HE_GFX_SLOTS; ++i)
    if (he_GfxInfos[i].action && he_GfxInfos[i].parent == parent) he_FreeGfxInfo(i);
}
