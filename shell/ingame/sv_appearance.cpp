/*
 * Changes the 3D objects of buildings and carts to match the game state, mostly by searching a
 * building's object tree for named dummies and pennants. Pennants are created at the flag dummies
 * and coloured from the holder's farbe; a change of colour repaints the existing ones and the
 * carts. A full refresh removes a building's pennants before making new ones, because the making
 * does not look for old ones. Smoke is a script whose id is kept in the building, which is how a
 * later call knows that it runs and can stop it.
 */
#include "shell/ingame/sv_appearance.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "actions/handlers/he_prod.h"
#include "actions/he.h"
#include "engine3d/d3.h"
#include "engine3d/d3_drawdata.h"
#include "engine3d/d3_figure.h"
#include "engine3d/d3_hooks.h"
#include "engine3d/d3_math.h"
#include "engine3d/d3_stock.h"
#include "engine3d/d3_town_scene.h"
#include "engine3d/d3_universe.h"
#include "engine3d/d3_walk.h"
#include "gamestate/gm.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_date.h"
#include "gamestate/gm_gebaeude.h"
#include "gamestate/gm_hooks.h"
#include "gamestate/gm_objekt.h"
#include "scripts/evt_commands.h"
#include "shell/ingame/sv_workers.h"
#include "units/d3_tools/d3t_objects.h"

namespace {

constexpr int32_t kChurch = 7;
constexpr int32_t kCartKlasse = 29;
constexpr int32_t kNoCartColour = 1341;
constexpr uint8_t kTownPerson = 10; // the town's own reserved person
constexpr uint16_t kNoLoadRefresh = 0x0001; // the status word's bit that keeps a building out
constexpr int32_t kPauseWord = 28;           // the production's pause word in its type data
constexpr float kPi = 3.14159265358979f;

// Null is allowed and counts as no dynasty, so the result of a lookup can be passed in directly.
bool dynasty(const gm_Character* p) { return p && p->kind >= 5 && p->kind <= 7; }


// One leading '!' in the object's name is ignored, so "!sp_WIMPEL" matches "sp_WIMPEL"; the rest
// must match exactly, case included.
bool named(const d3_Object* o, const char* name) {
  const char* n = o->name;
  if (n[0] == '!') ++n;
  return std::strcmp(n, name) == 0;
}

// Every object of the building's own tree (the start without its siblings), depth first.
template <typename F>
void walk_tree(d3_Object* root, F&& f) {
  if (!root) return;
  f(root);
  // An explicit stack: deep trees must not run out of it.
  d3_Object* stack[256];
  // Each stack entry is the head of a child list. The inner loop visits that whole list and pushes
  // the children it finds, so siblings come before their descendants. The callback must leave the
  // links alone, as they are read after it returns.
  int32_t n = 0;
  if (root->child) stack[n++] = root->child;
  while (n > 0) {
    d3_Object* o = stack[--n];
    // An object whose next is itself ends its list; without this test the loop would not leave it.
    for (; o; o = o->next == o ? nullptr : d3_NextSibling(o)) {
      f(o);
      if (o->child && n < int32_t(sizeof stack / sizeof *stack)) stack[n++] = o->child;
    }
  }
}

// The dummy's place in the building's space: the offsets up the chain to the building.
d3_Vec3 place_in(const d3_Object* dummy, const d3_Object* building) {
  // Only positions are added, not the angles of the objects between: a dummy at (10, 0, 0) in a
  // part at (5, 0, 2) gives (15, 0, 2). The building's own position is left out.
  d3_Vec3 p{};
  for (const d3_Object* o = dummy; o && o != building; o = o->parent) {
    p.x += o->pos.x;
    p.y += o->pos.y;
    p.z += o->pos.z;
  }
  return p;
}

void select_set(d3_Object* obj, int32_t set) {
  // A negative set means that the object keeps its textures, which is what the colour functions
  // ask for with -1.
  if (!obj || set < 0 || !obj->draw) return;
  for (d3_LOD& lod : obj->draw->lods)
    if (lod.geometry) SelectTextureSet(obj, &lod, set, true);
}

// A pennant object below the building: named as the stock object, showing the pennant's
// geometry; null when the geometry does not load.
d3_Object* make_wimpel(d3_Object* parent, const d3_Vec3& pos, const d3_Vec3& angles) {
  if (!d3_FindStockObject(SV_WIMPEL_GEOMETRY)) d3_FindOrLoadStockObject(SV_WIMPEL_GEOMETRY, SV_WIMPEL_GEOMETRY);
  d3_Object* w = SpawnObject(D3_TYPE_MESH, SV_WIMPEL_STOCK);
  if (!w) return nullptr;
  d3_LinkObject(parent, w);
  d3_AttachStockLODs(w, nullptr, SV_WIMPEL_GEOMETRY);
  // Without geometry the object would hang invisibly in the building's tree, so it is unlinked and
  // disposed of again.
  if (!w->draw || !w->draw->lods[0].geometry) {
    d3_UnlinkObject(w);
    d3_DisposeObject(w);
    return nullptr;
  }
  for (d3_LOD& lod : w->draw->lods)
    if (lod.textures && lod.geometry)
      for (int32_t i = 0; i < lod.geometry->tex_columns; ++i)
        if (lod.textures[i]) d3_Hook.d3_ts_UploadTexture(lod.textures[i], 0);
  d3_SetObjectPos(w, &pos);
  d3_SetObjectAngles(w, &angles);
  return w;
}

void add_wimpel(gm_GebaeudeInst* geb, d3_Object* root, d3_Object* dummy, const gm_Character* holder) {
  // The pennant is linked to the root and not to the dummy, so its position has to be in the
  // root's space.
  const d3_Vec3 pos = place_in(dummy, root);
  const d3_Vec3 angles = {0.0f, kPi, 0.0f};
  d3_Object* w = make_wimpel(root, pos, angles);
  if (!w) return;
  if (holder) {
    select_set(w, sv_WimpelColour(holder));
  }
  d3t_AttachObjectAnim(w, SV_WIMPEL_ANIM, 0x01);
  w->flags_c = uint8_t((w->flags_c & ~0x08) | 0x04 | 0x40);
  w->flags_b = uint8_t(w->flags_b & ~0x02);
  (void)geb;
}

void stop_smoke(gm_GebaeudeInst* geb) {
  if (geb->script_id != -1)
    if (evt_Script* s = evt_GetScriptById(geb->script_id)) evt_StopScript(s);
  // Cleared even when no script with that id is found, so that smoke can start again later.
  geb->script_id = -1;
}

} // namespace

int32_t sv_WimpelColour(const gm_Character* person) {
  if (!person) return -1;
  // The low byte of farbe counts from 62: 1344 % 256 is 64 and gives set 2, while 61 falls below
  // the range and gives -1.
  const int32_t set = (person->farbe % 256) - 62;
  return set >= 0 ? set : -1;
}

int32_t sv_KarrenColour(const gm_Character* person) {
  // kNoCartColour needs its own test: 1341 % 256 is 61, which would otherwise give the valid set
  // 0.
  if (!dynasty(person) || person->farbe == 0 || person->farbe == kNoCartColour) return -1;
  const int32_t set = (person->farbe % 256) - 61;
  return set >= 0 ? set : -1;
}

int32_t sv_FindWimpel(gm_GebaeudeInst* geb, d3_Object** out, int32_t max) {
  d3_Object* root = gm_GetGeb3DObjekt(geb);
  int32_t n = 0;
  walk_tree(root, [&](d3_Object* o) {
    // Matches beyond max are passed over, so out is never overrun and the result is at most max.
    if (o != root && n < max && named(o, SV_WIMPEL_STOCK)) out[n++] = o;
  });
  return n;
}

// Adds a pennant at each flag dummy without checking for earlier ones. Call
// sv_UpdateGebaeudeQuadtree first, as sv_RefreshDynastyBuildings does, or a second set appears at
// the same points.
void sv_ApplyOwnerColours(gm_GebaeudeInst* geb) {
  d3_Object* root = gm_GetGeb3DObjekt(geb);
  const gm_Character* holder = geb ? gm_CharacterAt(geb->betreiber) : nullptr;
  if (!root || !dynasty(holder)) return;
  d3_TownScene town;
  d3_Object* dummies[SV_MAX_WIMPEL];
  int32_t n = 0;
  walk_tree(root, [&](d3_Object* o) {
    if (n < SV_MAX_WIMPEL && o->type == D3_TYPE_DUMMY && named(o, SV_FAHNE_DUMMY)) dummies[n++] = o;
  });
  // The pennants are made after the walk: they hang below the same tree.
  for (int32_t i = 0; i < n; ++i) add_wimpel(geb, root, dummies[i], holder);
}

void sv_ApplyOwnerColoursAll(int32_t owner_id) {
  gm_Character* person = gm_FindCharacter(owner_id);
  if (!person) return;
  d3_TownScene town;
  const int32_t set = sv_WimpelColour(person);
  for (int32_t i = 0; i < GM_MAX_GEBAEUDE; ++i) {
    gm_GebaeudeInst* g = &lpGebaeudeINST[i];
    // Buildings name their holder by character slot, while the objects further down name theirs by
    // character id.
    if (!g->prototype || g->betreiber != person->slot) continue;
    d3_Object* found[SV_MAX_WIMPEL];
    const int32_t n = sv_FindWimpel(g, found, SV_MAX_WIMPEL);
    for (int32_t k = 0; k < n; ++k) select_set(found[k], set);
  }
  const int32_t cart = sv_KarrenColour(person);
  if (cart < 0) return;
  const int32_t before = d3_CurrentUniverse;
  for (int32_t i = 0; i < GM_MAX_OBJEKTE; ++i) {
    const gm_ObjektInst& o = lpObjekteINST[i];
    if (!o.prototype || o.holder_id != person->id || gm_ObjKlasse(o.prototype) != kCartKlasse) continue;
    ch_Character* fig = gm_GetObjektFigur(&o);
    if (!fig || !fig->object) continue;
    const int32_t scene = ch_GetUniverse(fig);
    // A cart's figure may stand in another universe, which is made current before its textures are
    // chosen. The one current before the loop is put back at the end.
    if (scene >= 0 && scene != d3_CurrentUniverse) d3_Hook.d3_SetUniverse(scene, true);
    select_set(fig->object, cart);
  }
  if (d3_CurrentUniverse != before && before >= 0) d3_Hook.d3_SetUniverse(before, true);
}

// Takes the building's pennants away. They are collected before any is killed, since killing them
// during the walk would break the links it follows.
void sv_UpdateGebaeudeQuadtree(gm_GebaeudeInst* geb) {
  d3_Object* found[SV_MAX_WIMPEL];
  const int32_t n = sv_FindWimpel(geb, found, SV_MAX_WIMPEL);
  for (int32_t k = 0; k < n; ++k) {
    // Must come before the kill, while the object still exists.
    gm_Hook.sv_RemoveFromQuadtree(found[k]);
    d3_KillObject(found[k]);
  }
}

void sv_RefreshDynastyBuildings() {
  d3_TownScene town;
  for (int32_t i = 0; i < GM_MAX_GEBAEUDE; ++i) {
    gm_GebaeudeInst* g = &lpGebaeudeINST[i];
    if (!g->prototype || (g->status & kNoLoadRefresh)) continue;
    const gm_Character* holder = gm_CharacterAt(g->betreiber);
    if (!holder || holder->kind == kTownPerson || !dynasty(holder)) continue;
    sv_UpdateGebaeudeQuadtree(g);
    sv_ApplyOwnerColours(g);
  }
}

bool sv_WorkingHour(int32_t season, int32_t hour) {
  // The mask keeps the table index within 0 to 3. The start hour counts as working time and the
  // end hour does not.
  const int32_t s = season & 3;
  return float(hour) >= sv_WorkStart[s] && float(hour) < sv_WorkEnd[s];
}

bool sv_BuildingProduces(const gm_GebaeudeInst* geb) {
  for (const gm_Character& p : gm_Characters) {
    if (p.slot == GM_SLOT_NONE || !p.active || p.kind == kTownPerson) continue;
    if (gm_HandlungTyp(&p) != HE_PRODUKTION || gm_GetArbeitsplatz(&p) != geb) continue;
    const HE* a = he_FromRef(p.handlung);
    // The first person found producing here decides. An action without a record counts as running,
    // as there is no pause word to read.
    return !a || he_GetData16(a, kPauseWord) == 0;
  }
  return false;
}

void sv_UpdateChimneySmoke(gm_GebaeudeInst* geb) {
  if (!geb || gm_GebKlasse(geb) == kChurch) return;
  d3_Object* root = gm_GetGeb3DObjekt(geb);
  if (!root) return;
  if (!sv_BuildingProduces(geb)) {
    stop_smoke(geb);
    return;
  }
  // The hour matters only for starting: smoke that already runs goes on past the end of work until
  // production stops. The id test keeps a second script from starting beside the first.
  if (geb->script_id != -1 || !sv_WorkingHour(gm_GetSeason(&gm_CurrentDate), gm_CurrentDate.hour)) return;
  d3_TownScene town;
  d3_Object* dummy = nullptr;
  walk_tree(root, [&](d3_Object* o) {
    if (!dummy && named(o, SV_RAUCH_DUMMY)) dummy = o;
  });
  // Here and when the script does not load, script_id stays -1, so the next call tries again.
  if (!dummy) return;
  char path[160];
  std::snprintf(path, sizeof path, "%s%s", evt_GetScriptPath(), SV_RAUCH_SCRIPT);
  evt_Script* s = evt_LoadScript(path);
  if (!s) return;
  d3_Vec3 world{};
  d3_GetWorldPos(dummy, &dummy->pos, &world);
  // The script receives whole numbers; the cast cuts towards zero, so 12.7 becomes 12 and -3.5
  // becomes -3.
  const intptr_t args[3] = {intptr_t(int32_t(world.x)), intptr_t(int32_t(world.y)), intptr_t(int32_t(world.z))};
  geb->script_id = evt_RunScriptArgs(s, 3, args);
}

// Callers that go through gm_Hook reach these functions only after this has run. The hook
// sv_RemoveFromQuadtree, which sv_UpdateGebaeudeQuadtree calls, is not set here.
void sv_InstallAppearanceHooks() {
  gm_Hook.sv_ApplyOwnerColours = sv_ApplyOwnerColours;
  gm_Hook.sv_ApplyOwnerColoursAll = sv_ApplyOwnerColoursAll;
  gm_Hook.sv_UpdateGebaeudeQuadtree = sv_UpdateGebaeudeQuadtree;
  gm_Hook.sv_RefreshDynastyBuildings = sv_RefreshDynastyBuildings;
  gm_Hook.sv_UpdateChimneySmoke = sv_UpdateChimneySmoke;
}
