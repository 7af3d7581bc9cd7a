// Animals in the town: dogs and cats at the doors of ordinary houses, sheep, cows, pigs and
// horses at their own dummies. They idle, bark or graze, wander around where they appeared
// and go again after a while, in winter or when there are more than the detail setting
// allows. One record is looked at per frame; one spawn is tried every 350 ticks.
//
// The animals are this machine's own: their number follows a local setting and their removal
// the local view, so every draw here comes from the local stream, no command names them and
// no save game keeps them.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine3d/characters/ch.h"
#include "engine3d/d3.h"
#include "engine3d/d3_universe.h"
#include "engine3d/d3_walk.h"
#include "engine3d/d3sm.h"
#include "engine3d/pf.h"
#include "gamestate/gm_date.h"
#include "gamestate/gm_gebaeude.h"
#include "platform/mem.h"
#include "platform/rnd.h"
#include "platform/tb.h"

// Keeps a fixed table of animal records that anm_Update advances, trying at most one spawn and
// then serving a single record per call. anm_Spawn ties a free record to a new figure and notes
// its spot; the behaviour routines refill an empty action queue with an animation, or with walks
// that anm_FindWalkTargets plans around that spot. A null figure marks a free record, so anm_Count
// has to change together with that field. anm_Init must come first: until then the table pointer
// is null and the update returns at once.
int32_t anm_MaxAnimals = 0;
anm_Animal* anm_Animals = nullptr;
int32_t anm_Count = 0;

namespace {

constexpr uint32_t kSpawnEvery = 350;
constexpr uint32_t kRemoveAfter = 2100;
constexpr float kRemoveSpan = 400000.0f;
constexpr int32_t kWinter = 3;
constexpr int32_t kMaxDummies = 32;

uint32_t g_last_spawn = 0;
int32_t g_next = 0;

struct KindInfo {
  const char* name;
  const char* model; // null: never spawned
  float speed;
};
// Indexed by the ANM_ kind values, so the rows must stay in the order of that enum. For kinds
// other than dog and cat the name also completes the dummy name anm_Spawn searches for: COW gives
// dummy_COW.
constexpr KindInfo kKinds[ANM_KINDS] = {
    {"DOG", "hund_HUND", 1.0f},   {"CAT", "katze_KATZE", 1.0f}, {"BIRD", nullptr, 1.0f},
    {"COW", "kuh_KUH", 1.5f},     {"SHEEP", "schaf_SCHAF", 1.5f}, {"CHICK", nullptr, 1.0f},
    {"PIG", "schwein_SCHWEIN", 1.0f}, {"HORSE", "pferd_PFERD", 1.0f},
};

struct Dummies {
  const char* name;
  d3_Object* found[kMaxDummies];
  int32_t n;
};

int32_t collect_dummy(d3_Object* o, void* user) {
  auto* d = static_cast<Dummies*>(user);
  // Tested before the write, so n stops at kMaxDummies and found is not overrun.
  if (d->n >= kMaxDummies) return 0;
  if (std::strcmp(o->name, d->name) == 0) d->found[d->n++] = o;
  return 1;
}

d3_Vec3 world_of(d3_Object* o) {
  d3_Vec3 p{};
  d3_GetWorldPos(o, &o->pos, &p);
  return p;
}

// Culled in the frame drawn last: stamped by the quadtree, or clipped away whole.
bool out_of_view(const ch_Character* c) {
  const d3_DrawData* d = c->object ? c->object->draw : nullptr;
  // A figure without an object or draw data counts as out of view, so it cannot hold up its own
  // removal.
  if (!d) return true;
  const int32_t last = int32_t(d3_FrameNumber) - 1;
  // At frame number 0 last is -1; requiring a stamp of at least 0 keeps a stamp of -1 from
  // matching it.
  if (d->cull_stamp >= 0 && (d->cull_stamp == last || d->cull_stamp == int32_t(d3_FrameNumber))) return true;
  return (d->clip & 0x40) != 0;
}

void clear(anm_Animal& a) { a = anm_Animal{}; }

// Walks to one to three targets around the home spot, in the town.
void wander(anm_Animal& a) {
  d3_Vec3 targets[3];
  // The draw gives 1 to 3, which must not exceed the size of targets.
  const int32_t n = anm_FindWalkTargets(&a.home, rnd_LocalGet(3) + 1, targets);
  // anm_FindWalkTargets plans on the current universe's grid while this converts on universe 0's.
  // The cells agree only while universe 0 is current, which anm_Update arranges.
  const d3sm_SuperMap* g = ch_GetUniverseSuperMap(&d3_Universes[0]);
  for (int32_t i = 0; g && i < n; ++i) {
    // The targets are cell corners: the middle of the cell keeps the conversion off its edge.
    const d3_Vec3 p{targets[i].x + g->cell_x * 0.5f, targets[i].y, targets[i].z + g->cell_z * 0.5f};
    int32_t x = 0, y = 0;
    if (!d3sm_3D2SuperMap(g, &p, &x, &y, nullptr)) continue;
    const int32_t args[3] = {x, y, 0};
    ch_AddAction(a.figure, CH_ACTION_WALK, args);
  }
}

} // namespace

const char* anm_KindName(int32_t kind) { return kind >= 0 && kind < ANM_KINDS ? kKinds[kind].name : ""; }

int32_t anm_MaxForDetail(int32_t details) { return details <= 0 ? 0 : details == 1 ? 16 : ANM_MAX_ANIMALS; }

int32_t anm_Init() {
  if (!anm_Animals)
    anm_Animals = static_cast<anm_Animal*>(m_alloc_debug(sizeof(anm_Animal) * ANM_MAX_ANIMALS, "anm:animals"));
  if (!anm_Animals) return 0;
  for (int32_t i = 0; i < ANM_MAX_ANIMALS; ++i) clear(anm_Animals[i]);
  anm_Count = 0;
  g_next = 0;
  // Starts the interval now, so the first spawn attempt waits a full one.
  g_last_spawn = tb_Ticks;
  return 1;
}

void anm_Free() {
  m_free_debug(anm_Animals);
  anm_Animals = nullptr;
  anm_Count = 0;
  g_next = 0;
}

void anm_Clear() {
  if (!anm_Animals) return;
  for (int32_t i = 0; i < ANM_MAX_ANIMALS; ++i) clear(anm_Animals[i]);
  anm_Count = 0;
}

// The pointer is only compared, not followed. Clearing the record and lowering the count belong
// together, and an unknown figure changes neither.
void anm_Forget(const ch_Character* figure) {
  if (!anm_Animals || !figure) return;
  for (int32_t i = 0; i < ANM_MAX_ANIMALS; ++i)
    if (anm_Animals[i].figure == figure) {
      clear(anm_Animals[i]);
      --anm_Count;
    }
}

anm_Animal* anm_FindByFigure(const ch_Character* figure) {
  for (int32_t i = 0; anm_Animals && figure && i < ANM_MAX_ANIMALS; ++i)
    if (anm_Animals[i].figure == figure) return &anm_Animals[i];
  return nullptr;
}

d3_Object* anm_FindRandomDummy(const char* name) {
  if (!name || !d3_CurrentUniversePtr) return nullptr;
  Dummies d{name, {}, 0};
  d3_WalkObjects(d3_CurrentUniversePtr, nullptr, D3_WALK_DUMMY | D3_WALK_HIDDEN, collect_dummy, &d);
  return d.n > 0 ? d.found[rnd_LocalGet(uint32_t(d.n))] : nullptr;
}

int32_t anm_RandomDoor(d3_Vec3* out) {
  constexpr int32_t kMaxDoors = 256;
  d3_Object* houses[kMaxDoors];
  int32_t n = 0;
  for (gm_GebaeudeInst* g = gm_FindFirstGebaeude(1, GM_GQ_ALL); g && n < kMaxDoors; g = gm_FindNextGebaeude()) {
    if (gm_IsOeffentlich(g) || gm_IsMarkt(g)) continue;
    if (d3_Object* o = gm_GetGeb3DObjekt(g)) houses[n++] = o;
  }
  if (n == 0 || !out) return 0;
  d3_Object* house = houses[rnd_LocalGet(uint32_t(n))];
  d3_Object* door = d3_FindObject(house, D3_WALK_ALL, "dummy_TUER", nullptr);
  *out = world_of(door ? door : house);
  return 1;
}

anm_Animal* anm_Spawn(int32_t kind) {
  if (!anm_Animals || kind < 0 || kind >= ANM_KINDS || !kKinds[kind].model) return nullptr;
  anm_Animal* slot = nullptr;
  // A record is found before the figure is made, so a full table cannot leave a figure that no
  // record holds.
  for (int32_t i = 0; i < ANM_MAX_ANIMALS && !slot; ++i)
    if (!anm_Animals[i].figure) slot = &anm_Animals[i];
  if (!slot) return nullptr;
  d3_Vec3 at{};
  if (kind == ANM_DOG || kind == ANM_CAT) {
    if (!anm_RandomDoor(&at)) return nullptr;
  } else {
    char name[32];
    std::snprintf(name, sizeof name, "dummy_%s", kKinds[kind].name);
    d3_Object* spot = anm_FindRandomDummy(name);
    if (!spot) return nullptr;
    at = world_of(spot);
  }
  ch_Character* c = ch_CreateWithMesh(kKinds[kind].model, &at);
  // Slot and count are still untouched here, so a failed creation leaves the record free.
  if (!c) return nullptr;
  c->speed = kKinds[kind].speed;
  if (kind == ANM_HORSE) c->kind = CH_KIND_ANIMAL; // a horse walks at the ordinary speeds
  const int32_t fade_in[1] = {1};
  ch_AddAction(c, '8', fade_in);
  *slot = anm_Animal{c, uint8_t(kind), 0, at, tb_Ticks};
  ++anm_Count;
  return slot;
}

// Serves dogs too, and acts only once the queue has run empty. Draws 31 to 99 idle, 69 in 100; the
// rest wander. An idling dog barks on draws 0 to 50 of a second roll.
void anm_UpdateCat(anm_Animal* a) {
  if (!a || !a->figure || !ch_QueueEmpty(a->figure)) return;
  if (rnd_LocalGet(100) > 30) {
    const bool bark = a->kind == ANM_DOG && rnd_LocalGet(100) <= 50;
    ch_AddPlayAnim(a->figure, bark ? "bewegung/bellen" : "bewegung/stehen", rnd_LocalGet(3) + 1);
    return;
  }
  wander(*a);
}

// Same scheme as anm_UpdateCat, but draws 21 to 99 stay on the spot, so these animals wander on 21
// in 100 turns.
void anm_UpdateSheep(anm_Animal* a) {
  if (!a || !a->figure || !ch_QueueEmpty(a->figure)) return;
  if (rnd_LocalGet(100) > 20) {
    const bool graze = rnd_LocalGet(100) <= 50;
    ch_AddPlayAnim(a->figure, graze ? "bewegung/fressen" : "bewegung/stehen", rnd_LocalGet(3) + 1);
    return;
  }
  wander(*a);
}

// At age 6100 the result is 1 - 4000 / 400000 = 0.99, so about one visit in a hundred marks the
// animal for removal. The clamp keeps later ages at 0.
float anm_RemoveThreshold(uint32_t age) {
  if (age <= kRemoveAfter) return 1.0f;
  return std::clamp(1.0f - float(age - kRemoveAfter) / kRemoveSpan, 0.0f, 1.0f);
}

void anm_Update() {
  if (!anm_Animals) return;
  const bool winter = gm_GetSeason(&gm_CurrentDate) == kWinter;
  const int32_t before = d3_CurrentUniverse;
  // Dummy search and walk planning work on the current universe, so the town must be current
  // before anything below runs.
  if (before != 0) d3_Hook.d3_SetUniverse(0, true);
  const uint32_t now = tb_Ticks;
  // Unsigned subtraction keeps the elapsed time right when the tick value wraps.
  if (now - g_last_spawn > kSpawnEvery) {
    g_last_spawn = now;
    const int32_t max = std::clamp(anm_MaxAnimals, 0, ANM_MAX_ANIMALS);
    // Spawning gets rarer as the town fills. With max 16, r runs from -16 to 15: at a count of 4
    // the 11 values 5 to 15 pass, at 15 none does.
    const int32_t r = rnd_LocalGet(uint32_t(2 * max)) - max;
    if (r > anm_Count && !winter) {
      bool free_record = false;
      for (int32_t i = 0; i < ANM_MAX_ANIMALS; ++i) free_record = free_record || !anm_Animals[i].figure;
      if (free_record) {
        int32_t kind = ANM_CHICK; // five: nothing
        // Draws 0 to 30 choose dog or cat evenly. Otherwise the kind is 3 to 7, and a 5 is refused
        // by anm_Spawn because that row has no model.
        if (rnd_LocalGet(100) <= 30)
          kind = rnd_LocalGet(2) == 0 ? ANM_DOG : ANM_CAT;
        else
          kind = rnd_LocalGet(5) + 3;
        anm_Spawn(kind);
      }
    }
  }
  anm_Animal& a = anm_Animals[g_next];
  if (a.figure) {
    if (a.kind == ANM_DOG || a.kind == ANM_CAT)
      anm_UpdateCat(&a);
    else if (a.kind >= ANM_COW && a.kind <= ANM_HORSE)
      anm_UpdateSheep(&a);
    if (winter) a.remove = 1;
    const uint32_t age = now - a.spawn_tick;
    // The mark stays set once made, so a later visit can delete the animal without another roll.
    if (age > kRemoveAfter && rnd_LocalGetFloat() > anm_RemoveThreshold(age)) a.remove = 1;
    // A marked animal normally waits until it is out of view. Winter or a count above the setting
    // lifts only that wait; the mark is still needed.
    if (a.remove && (out_of_view(a.figure) || winter || anm_Count > anm_MaxAnimals))
      ch_Delete(a.figure); // its record goes with it
  }
  // Gives the caller back the universe it had selected.
  if (d3_CurrentUniverse != before) d3_Hook.d3_SetUniverse(before, true);
  g_next = (g_next + 1) % ANM_MAX_ANIMALS;
}

int32_t anm_FindWalkTargets(const d3_Vec3* point, int32_t n, d3_Vec3* out) {
  constexpr int32_t kFreeCellLimit = 600;
  if (!point || !out || n <= 0) return 0;
  d3sm_SuperMap* grid = ch_GetUniverseSuperMap(d3_CurrentUniversePtr);
  int32_t x = 0, y = 0;
  float h = 0.0f;
  // A grid side below 4 is refused because the clamps below would get an upper bound under 2, and
  // std::clamp needs ordered bounds.
  if (!grid || !grid->cells || grid->n < 4 || !d3sm_3D2SuperMap(grid, point, &x, &y, &h)) return 0;
  for (int32_t i = 0; i < n; ++i) {
    // The roll moves the cell by -4 to +5. With n 64 and x 60, a roll of 9 gives 65, clamped to
    // 62.
    const int32_t tx = std::clamp(x + rnd_LocalGet(10) - 4, 2, grid->n - 2);
    const int32_t ty = std::clamp(y + rnd_LocalGet(10) - 4, 2, grid->n - 2);
    int32_t fx = x, fy = y;
    if (!ch_FindFreeCell(grid, nullptr, nullptr, tx, ty, &fx, &fy, kFreeCellLimit, 0)) {
      // Falls back to the starting cell, so each of the n outputs is filled and the return value
      // holds.
      fx = x;
      fy = y;
    }
    d3sm_SuperMap2_3D(grid, fx, fy, &out[i]);
  }
  return n;
}
