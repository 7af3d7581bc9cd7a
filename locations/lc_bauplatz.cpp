// Building sites: the site table, the searches and the decorations of free sites.
#include "locations/lc_bauplatz.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine3d/d3_hooks.h"
#include "engine3d/d3_town_scene.h"
#include "gamestate/gm.h"
#include "gamestate/gm_gebaeude.h"
#include "platform/err.h"

// The first row that lists a prototype decides its kind. bk_HANDWERK takes two rows because its 24
// prototypes exceed the 12 places of one. Places left over in a row are zero, which is why
// lc_BauplatzPrefix turns prototype 0 away before it searches.
const lc_BauplatzArt lc_Bauplatz[LC_BAUPLATZ_ROWS] = {
    {"bk_BRUNNEN", {8, 9, 10}},
    {"bk_GEFAENGNIS", {17, 18, 19}},
    {"bk_HANDWERK", {11, 12, 13, 14, 15, 16, 23, 24, 25, 26, 27, 28}},
    {"bk_HANDWERK", {41, 42, 43, 47, 48, 49, 50, 51, 52, 33, 34, 35}},
    {"bk_KIRCHE_KL", {20}},
    {"bk_KIRCHE_GR", {22, 21}},
    {"bk_RATHAUS", {36, 37, 38}},
    {"bk_STADTWACHE", {44, 45, 46}},
    {"bk_WIRTSHAUS_GR", {53, 54, 55}},
    {"bk_WOHNSITZ_KL", {4, 5, 1, 2, 3}},
    {"bk_WOHNSITZ_GR", {6, 7}},
    {"bk_ZUNFTHAUS", {56, 57, 58, 59, 60, 61, 62, 63, 64, 65, 66, 67}},
};

uint8_t lc_GfxDetails = 1;

namespace {

constexpr char kSite[] = "bk_";
constexpr char kDeko[] = "vg_";


d3_Vec3 world_pos(d3_Object* obj) {
  d3_Vec3 out{};
  d3_GetWorldPos(obj, &obj->pos, &out);
  return out;
}

// Matches at the first or the second character, so "bk_" finds both "bk_RATHAUS" and
// "!bk_RATHAUS". The name[0] test keeps the second comparison from starting behind the terminator
// of an empty name.
bool begins(const char* name, const char* prefix, size_t len) {
  return std::strncmp(name, prefix, len) == 0 || (name[0] && std::strncmp(name + 1, prefix, len) == 0);
}

// The world positions of the buildings' 3D objects, gathered once per search.
struct Buildings {
  d3_Vec3 pos[GM_MAX_GEBAEUDE];
  int n = 0;
  // Without a building table the list stays empty and near() is false for every object. Both users
  // enter the town scene first and build this afterwards, so positions are taken there. One
  // snapshot serves a whole search; buildings placed later are not in it.
  Buildings() {
    for (int g = 0; lpGebaeudeINST && g < GM_MAX_GEBAEUDE; ++g) {
      if (lpGebaeudeINST[g].prototype == 0) continue;
      if (d3_Object* obj = gm_GetGeb3DObjekt(&lpGebaeudeINST[g])) pos[n++] = world_pos(obj);
    }
  }
  bool near(d3_Object* obj) const {
    if (!obj) return false;
    const d3_Vec3 at = world_pos(obj);
    for (int i = 0; i < n; ++i)
      if (d3_IsNear(&pos[i], &at, LC_BAUPLATZ_NAHE)) return true;
    return false;
  }
  // Near a child of the site whose name begins with "bk_" (or, with bang, "!bk_" too).
  bool near_child_site(d3_Object* site, bool bang) const {
    // The child list is followed by its next pointers, but a next object flagged as a root no
    // longer belongs to this parent, so the walk ends before it.
    for (d3_Object* c = site->child; c; c = c->next) {
      const bool is_site = bang ? begins(c->name, kSite, 3) && (c->name[0] == 'b' || c->name[0] == '!')
                                : std::strncmp(c->name, kSite, 3) == 0;
      if (is_site && near(c)) return true;
      if (!c->next || (c->next->flags_a & D3_A_ROOT)) break;
    }
    return false;
  }
};

struct Collect {
  const char* prefix;
  size_t len;
  d3_Object** out;
  int max;
  int n;
};

// Stores first and tests for room afterwards, so the caller must pass a max of at least 1.
// Returning 0 ends the walk once the list is full.
int32_t collect_sites(d3_Object* obj, void* user) {
  Collect& c = *static_cast<Collect*>(user);
  if (begins(obj->name, c.prefix, c.len)) {
    c.out[c.n++] = obj;
    if (c.n >= c.max) return 0;
  }
  return 1;
}

struct Occupied {
  d3_Vec3 pos;
  d3_Object* found;
};

// Takes the first site in walk order within 100 of the building, not the nearest, and of any "bk_"
// kind, whether or not it suits the building's prototype.
int32_t find_occupied(d3_Object* obj, void* user) {
  Occupied& o = *static_cast<Occupied*>(user);
  if (!begins(obj->name, kSite, 3)) return 1;
  const d3_Vec3 at = world_pos(obj);
  if (!d3_IsNear(&at, &o.pos, LC_BAUPLATZ_NAHE)) return 1;
  o.found = obj;
  return 0;
}

struct Subtree {
  d3_Object** out;
  int n;
  int dropped;
};

int32_t collect_subtree(d3_Object* obj, void* user) {
  Subtree& s = *static_cast<Subtree*>(user);
  if (s.n < LC_BAUPLATZ_OBJEKTE)
    s.out[s.n++] = obj;
  else
    ++s.dropped;
  return 1;
}

struct Deko {
  d3_Object* site;
  d3_Object** out;
  int n;
};

int32_t collect_deko(d3_Object* obj, void* user) {
  Deko& d = *static_cast<Deko*>(user);
  if (obj == d.site || !std::strstr(obj->name, kDeko)) return 1;
  // A decoration below a hidden parent is passed over here, but the walk goes on to the objects
  // after it.
  if (obj->parent && obj->parent->type == D3_TYPE_HIDDEN) return 1;
  d.out[d.n++] = obj;
  return d.n < LC_BAUPLATZ_DEKO ? 1 : 0;
}

} // namespace

const char* lc_BauplatzPrefix(int prototype) {
  if (prototype <= 0 || prototype > 255) return nullptr;
  for (const lc_BauplatzArt& row : lc_Bauplatz)
    for (uint8_t p : row.prototypes)
      if (p == prototype) return row.prefix;
  return nullptr;
}

int lc_GetBauplatzName(int prototype, char* out) {
  const char* prefix = lc_BauplatzPrefix(prototype);
  if (out) std::snprintf(out, LC_BAUPLATZ_NAME, "%s", prefix ? prefix : "");
  return prefix ? 1 : 0;
}

// The result counts the sites found, occupied ones included: with three sites and the second one
// built on, it is 3 and out[1] is null. Callers must therefore skip null entries. Occupied sites
// also use up places of max, since occupancy is tested only after collecting.
int lc_FindFreeBauplaetze(const char* name, d3_Object** out, int max) {
  if (!out || max <= 0) return 0;
  if (max > LC_BAUPLATZ_LISTE) max = LC_BAUPLATZ_LISTE;
  for (int i = 0; i < max; ++i) out[i] = nullptr;
  d3_TownScene town;
  Collect c{name ? name : kSite, std::strlen(name ? name : kSite), out, max, 0};
  // An empty prefix would match every hidden object and dummy in the scene.
  if (c.len == 0) return 0;
  d3_WalkObjects(d3_CurrentUniversePtr, nullptr, LC_BAUPLATZ_MASK, collect_sites, &c);
  const Buildings buildings;
  for (int i = 0; i < c.n; ++i) {
    d3_Object* site = out[i];
    // For the children only a plain "bk_" name counts here; an occupied "!bk_" child leaves the
    // site in the list, and lc_ShowFreeBauplatz deals with it.
    if (buildings.near(site) || buildings.near(site->parent) || buildings.near_child_site(site, false))
      out[i] = nullptr;
  }
  return c.n;
}

d3_Object* lc_FindNearestBauplatz(const d3_Vec3* pos, d3_Object* const* list, int count) {
  if (!pos || !list) return nullptr;
  if (count > LC_BAUPLATZ_LISTE) count = LC_BAUPLATZ_LISTE;
  d3_TownScene town;
  d3_Object* best = nullptr;
  float best_d = 100000000.0f;
  for (int i = 0; i < count; ++i) {
    if (!list[i]) continue;
    const d3_Vec3 p = world_pos(list[i]);
    const float dx = p.x - pos->x, dy = p.y - pos->y, dz = p.z - pos->z;
    const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
    // The strict comparison keeps the earlier entry when two are equally far. At distances 140, 60
    // and 60 the second wins; with 140 alone the limit of 100 at the end gives null.
    if (d < best_d) {
      best_d = d;
      best = list[i];
    }
  }
  return best_d < LC_BAUPLATZ_NAHE ? best : nullptr;
}

// On failure the search is not wholly untouched: pos is already written when no site is found,
// while name, count and objekte keep their old contents.
int lc_GetGebaeudeBauplatz(lc_BauplatzSuche* search, gm_GebaeudeInst* geb) {
  if (!search || !geb) return 0;
  d3_Object* obj = gm_GetGeb3DObjekt(geb);
  if (!obj || !lc_BauplatzPrefix(geb->prototype)) return 0;
  d3_TownScene town;
  Occupied o{world_pos(obj), nullptr};
  search->pos = o.pos;
  d3_WalkObjects(d3_CurrentUniversePtr, nullptr, LC_BAUPLATZ_MASK, find_occupied, &o);
  if (!o.found) return 0;
  // Drops a leading extra character, so a site called "!bk_KIRCHE_KL" is reported as
  // "bk_KIRCHE_KL".
  const char* at = std::strstr(o.found->name, kSite);
  std::snprintf(search->name, LC_BAUPLATZ_NAME, "%s", at ? at : o.found->name);
  Subtree s{search->objekte, 0, 0};
  // D3_WALK_NOSIBLINGS confines the walk to the found site and what hangs below it; otherwise
  // neighbouring sites would land in the list of objects to be replaced.
  d3_WalkObjects(d3_CurrentUniversePtr, o.found, D3_WALK_ALL | D3_WALK_NOSIBLINGS, collect_subtree, &s);
  search->count = s.n;
  if (s.dropped > 0)
    err_Log(__FILE__, __LINE__, "lc_GetGebaeudeBauplatz(): more than 64 objects on the site, the rest stays",
            ERR_CH_DBG);
  return 1;
}

void lc_GetObjektPos(d3_Vec3* out, d3_Object* obj) {
  if (!out || !obj) return;
  d3_TownScene town;
  *out = world_pos(obj);
}

float lc_GetObjektYaw(const d3_Object* obj) {
  if (!obj) return 0.0f;
  d3_TownScene town;
  const d3_Vec3 ahead = {0.0f, 0.0f, 1.0f};
  d3_Vec3 w{};
  d3_ObjectDirToWorld(const_cast<d3_Object*>(obj), &ahead, &w);
  // A turn by b about y takes (0, 0, 1) to (-sin b, 0, cos b).
  if (std::fabs(w.x) < 1e-7f && std::fabs(w.z) < 1e-7f) return 0.0f;
  // The minus undoes the sign of the turn: a direction of (-1, 0, 0) gives atan2(1, 0), about
  // 1.571, a quarter turn. A direction straight up or down has no facing and has already returned
  // 0.
  return std::atan2(-w.x, w.z);
}

void lc_PlaceOnGround(d3_Object* obj, const d3_Vec3* pos) {
  if (!obj || !pos) return;
  d3_SetObjectPos(obj, pos);
  d3_Hook.d3t_PlaceOnGround(obj, 1, 0);
  if (obj->pos.y < pos->y) d3_SetObjectPos(obj, pos);
}

int lc_GetBauplatzDeko(d3_Object* site, d3_Object** out) {
  if (!site || !out) return 0;
  Deko d{site, out, 0};
  // Walks the site's own universe instead of the current one, so no scene switch is needed. The
  // array must hold LC_BAUPLATZ_DEKO entries, as no size is passed.
  d3_WalkObjects(site->universe, site, D3_WALK_ALL | D3_WALK_NOSIBLINGS, collect_deko, &d);
  return d.n;
}

// Decorations beyond the detail level are actively hidden, not just left alone, so a lowered
// option takes effect on the next call. With three decorations, level 1 shows index 0 and hides 1
// and 2. A null site yields no decorations and nothing happens.
void lc_ShowBauplatzDeko(d3_Object* site, bool show) {
  d3_Object* deko[LC_BAUPLATZ_DEKO] = {};
  const int n = lc_GetBauplatzDeko(site, deko);
  for (int i = 0; i < n; ++i)
    d3_ShowObjectTree(deko[i], show && (i < lc_GfxDetails || lc_GfxDetails == 2));
}

// Does not test the site itself, so the caller must already know it is free. A site without a
// parent counts as free on that side.
void lc_ShowFreeBauplatz(d3_Object* site) {
  if (!site) return;
  d3_TownScene town;
  const Buildings buildings;
  const bool free = !buildings.near(site->parent);
  if (buildings.near_child_site(site, true))
    lc_ShowBauplatzDeko(site, false);
  else
    lc_ShowBauplatzDeko(site, free);
}

// Touches only sites the search left in the list; the decorations of an occupied site keep the
// state they had.
void lc_ShowFreeBauplaetze() {
  d3_Object* sites[LC_BAUPLATZ_LISTE] = {};
  d3_TownScene town;
  const int n = lc_FindFreeBauplaetze(nullptr, sites, LC_BAUPLATZ_LISTE);
  for (int i = 0; i < n; ++i)
    if (sites[i]) lc_ShowFreeBauplatz(sites[i]);
}
