// The grim reaper (120): this machine's own figure that rises from the plague's origin, floats
// from building to building over the town and returns to the origin, with its music. It sends
// no command and draws nothing; its figure lives in a table of this module keyed by the
// action's serial, so the record holds no pointer and a loaded game recreates the figure at
// the stored pose.
#include <cmath>

#include "actions/handlers/he_leben.h"
#include "actions/he.h"
#include "engine3d/d3.h"
#include "engine3d/d3_anim.h"
#include "engine3d/d3_fl.h"
#include "engine3d/d3_hooks.h"
#include "engine3d/d3_objanim.h"
#include "engine3d/d3_drawdata.h"
#include "engine3d/d3_math.h"
#include "engine3d/d3_universe.h"
#include "engine3d/d3_walk.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/gm.h"
#include "gamestate/gm_gebaeude.h"
#include "platform/tb.h"
#include "scripts/cut.h"
#include "units/msx/msx.h"

namespace {

// Type data.
constexpr int kOrigin = 0, kLast = 4, kTarget = 8, kCursor = 12, kStride = 16, kLeft = 20, kStored = 24,
              kObject = 28, kPos = 36, kRot = 52, kTick = 64;
// The target walk counts building slots modulo this number, so a stored cursor must lie below it.
constexpr int32_t kSlots = GM_MAX_GEBAEUDE;
// One bit for each building class the reaper may visit. The test shifts by the class number, so a
// class of 32 or more must be ruled out first.
constexpr uint32_t kTargetClasses = 1u << 4 | 1u << 8 | 1u << 14 | 1u << 18 | 1u << 19 | 1u << 20 | 1u << 21 |
                                    1u << 22;
// The height over ground, the horizontal distance that counts as arrived, and the upward and
// forward shares of a step over rising ground.
constexpr float kAbove = 80.0f, kArrival = 45.0f, kClimb = 0.978f, kCreep = 0.1f;
constexpr int32_t kTurnTime = 120, kTurnMode = 8;
constexpr float kTwoPi = 6.2831853f;
constexpr int kFigures = 64;
constexpr int32_t kTownScene = 0;
constexpr char kStock[] = "Sensenmann";
constexpr char kAnim[] = "*sensenmann.baf";
constexpr char kTrack[] = "cd2\\DerSeuchenzug.mp3";

// A row with serial -1 is free. The pointer can outlive its object when the scene goes, so ask
// alive before using it.
struct Figure {
  int32_t serial = -1;
  d3_Object* object = nullptr;
};
Figure g_figures[kFigures];
// Set from the player's answer after the start request. It stays false when no track is playing,
// and run() then asks again at its next frame.
bool g_music = false;

// ---- the engine's operations ----

bool mesh_box(const d3_Object* obj, float* lo, float* hi) {
  const d3_StockObject* g = obj && obj->lod ? obj->lod->geometry : nullptr;
  // The points array holds eight more entries behind the point_count ordinary ones. Only those
  // eight are read for the height range.
  if (!g || !g->points) return false;
  *lo = *hi = g->points[g->point_count].pos.y;
  for (int i = 0; i < 8; ++i) {
    const float y = g->points[g->point_count + i].pos.y;
    *lo = std::fmin(*lo, y);
    *hi = std::fmax(*hi, y);
  }
  return true;
}

d3_Object* engine_create(const d3_Vec3* pos, const d3_Vec3* angles) {
  d3_Object* o = d3_CreateObjectFromStock(nullptr, pos, angles, kStock);
  if (!o) return nullptr;
  o->flags_b = uint8_t(o->flags_b & ~0x02);
  o->flags_c = uint8_t(o->flags_c | 0x0c);
  o->flags_d = uint8_t(o->flags_d & ~0x04);
  d3_Hook.d3t_AttachObjectAnim(o, kAnim, 1);
  return o;
}
void engine_destroy(d3_Object* obj) { d3_KillObject(obj); }
// The pointer is looked up among the objects and not dereferenced here, so a stale one can be
// asked about. The answer counts only while the town scene is current.
bool engine_alive(d3_Object* obj) { return obj && d3_FindObject(nullptr, D3_WALK_ALL, nullptr, obj) != nullptr; }
void engine_pose(d3_Object* obj, d3_Vec3* pos, d3_Vec3* angles) {
  *pos = obj->pos;
  *angles = obj->angles;
}
void engine_place(d3_Object* obj, const d3_Vec3* pos, const d3_Vec3* angles) {
  d3_SetObjectAngles(obj, angles);
  d3_SetObjectPos(obj, pos);
}
// A turn runs while the object's key-frame flight has not finished; a finished one is freed,
// so the next placing is not held back by its last key.
bool engine_turning(d3_Object* obj) {
  d3_ObjAnim* anim = obj->anim;
  if (!anim) return false;
  if (!anim->flags.has1(D3_AF_FINISHED)) return true;
  d3_FreeObjAnim(obj);
  return false;
}
// The height comes from the object's own mesh or, if it has none, from its first direct child with
// one. The position is that of the object itself in either case. False means there is nothing to
// aim at.
bool engine_building(const gm_GebaeudeInst* geb, d3_Vec3* pos, float* height) {
  d3_Object* o = gm_GetGeb3DObjekt(geb);
  if (!o) return false;
  float lo = 0, hi = 0;
  const d3_Object* mesh = o;
  if (!mesh_box(mesh, &lo, &hi))
    for (mesh = o->child; mesh && !mesh_box(mesh, &lo, &hi); mesh = mesh->next) {
    }
  if (!mesh) return false;
  d3_GetWorldPos(o, &o->pos, pos);
  *height = hi - lo;
  return true;
}
// Without a floor or a height at this place the ground counts as 0, and the reaper then flies at
// 80.
float engine_ground(float x, float z) {
  const d3_Universe* u = d3_CurrentUniversePtr;
  const d3_Vec3 at = {x, 0.0f, z};
  float h = 0.0f;
  if (u && u->floor && d3_fl_GetHeight(u->floor, &at, false, nullptr, nullptr, &h)) return h;
  return 0.0f;
}
// The caller hands the returned scene to engine_leave. Calls may nest: inside EvtSensenmann the
// walk enters again, gets the town scene back as the previous one, and its leave changes nothing.
int32_t engine_enter() {
  const int32_t previous = d3_CurrentUniverse;
  if (previous != kTownScene) d3_Hook.d3_SetUniverse(kTownScene, true);
  return previous;
}
void engine_leave(int32_t previous) {
  if (previous != d3_CurrentUniverse) d3_Hook.d3_SetUniverse(previous, true);
}
bool engine_music() { return msx_GetPlayingTrack() != nullptr; }

// The entries are matched by position, so their order must follow the members of he_SensenmannOps.
// The steps below call them through he_Sensenmann, which can be replaced; the turning flight and
// the music start go to the engine directly.
constexpr he_SensenmannOps kEngine = {engine_create, engine_destroy, engine_alive,  engine_pose,
                                      engine_place,  engine_turning, engine_building, engine_ground,
                                      engine_enter,  engine_leave,   engine_music};

// ---- the figure table ----

Figure* entry(const HE* a) {
  // Free rows carry -1, so an action's serial must not be -1 or it would match one of them.
  for (Figure& f : g_figures)
    if (f.serial == a->serial) return &f;
  return nullptr;
}
// The action's figure while it lives in the town scene (the caller made it current); one
// gone with its scene is forgotten.
d3_Object* figure(const HE* a) {
  Figure* f = entry(a);
  if (!f) return nullptr;
  // Clearing the row makes the next run() create the figure anew from the record.
  if (he_Sensenmann.alive(f->object)) return f->object;
  *f = Figure{};
  return nullptr;
}
// A row already held by this serial is overwritten without destroying its object, so create a
// figure only when figure() has none. Otherwise the first free row is taken.
void keep(const HE* a, d3_Object* obj) {
  Figure* f = entry(a);
  for (Figure& g : g_figures)
    if (!f && g.serial == -1) f = &g;
  if (f) *f = Figure{a->serial, obj};
  else he_Sensenmann.destroy(obj); // a full table shows no more reapers
}
// Needs the town scene current. In another scene the figure would count as gone, and its row would
// be cleared while the object stayed in the town.
void forget(const HE* a) {
  if (Figure* f = entry(a)) {
    if (he_Sensenmann.alive(f->object)) he_Sensenmann.destroy(f->object);
    *f = Figure{};
  }
}

// ---- steps ----

gm_GebaeudeInst* building(const HE* a, int offset) { return gm_FindGebaeude(he_GetData32(a, offset)); }

// The yaw is measured from +z towards +x and brought into 0 to 2 pi. A target straight along +x
// gives about 1.57, one along -x gives -1.57 and so 4.71.
float yaw_towards(const d3_Vec3& from, const d3_Vec3& to) {
  float y = std::atan2(to.x - from.x, to.z - from.z);
  if (y < 0.0f) y += kTwoPi;
  return y;
}

// A building's point the reaper faces: its world position at its mesh height plus 80.
bool top_of(const gm_GebaeudeInst* g, d3_Vec3* at) {
  // The y of this point matters only where it becomes the starting position. Turning uses x and z
  // alone, and the walk aims at ground height instead.
  float height = 0.0f;
  if (!g || !he_Sensenmann.building(g, at, &height)) return false;
  at->y += height + kAbove;
  return true;
}

// Writes position to 36, 40 and 44 and angles to 52, 56 and 60. It leaves kStored alone; the
// callers set that flag once the pose may be used for a new figure.
void store(HE* a, const d3_Vec3& pos, const d3_Vec3& rot) {
  he_SetDataFloat(a, kPos, pos.x);
  he_SetDataFloat(a, kPos + 4, pos.y);
  he_SetDataFloat(a, kPos + 8, pos.z);
  he_SetDataFloat(a, kRot, rot.x);
  he_SetDataFloat(a, kRot + 4, rot.y);
  he_SetDataFloat(a, kRot + 8, rot.z);
}
d3_Vec3 stored(const HE* a, int offset) {
  return {he_GetDataFloat(a, offset), he_GetDataFloat(a, offset + 4), he_GetDataFloat(a, offset + 8)};
}
// One NaN or infinite value in the record makes he_SensenmannCreate ignore the whole stored pose.
bool finite(const d3_Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// The next qualifying building from the walk cursor on; null when none. The cursor moves on.
gm_GebaeudeInst* next_target(HE* a) {
  int32_t cursor = he_CheckedIndex(he_GetData32(a, kCursor), kSlots);
  if (cursor < 0) cursor = 0;
  // The unsigned remainder turns a negative stride into a valid one too. All slots are reached
  // only if the stride shares no factor with their number: with 10 slots, cursor 4 and stride 3
  // the walk goes 4, 7, 0, 3, 6, 9, 2, 5, 8, 1.
  const int32_t stride = int32_t(uint32_t(he_GetData32(a, kStride)) % uint32_t(kSlots));
  gm_GebaeudeInst* found = nullptr;
  int32_t slot = cursor;
  for (int32_t i = 0; i < kSlots; ++i) {
    slot = (cursor + i * stride) % kSlots;
    gm_GebaeudeInst* g = lpGebaeudeINST ? &lpGebaeudeINST[slot] : nullptr;
    if (g && g->prototype && g->betreiber != GM_SLOT_NONE) {
      const uint8_t c = gm_GebKlasse(g);
      if (c < 32 && (kTargetClasses >> c & 1u)) {
        found = g;
        break;
      }
    }
  }
  // After a hit the next search starts one stride behind the found building. After a full round
  // without one the cursor is back where it began.
  he_SetData32(a, kCursor, (slot + stride) % kSlots);
  return found;
}

} // namespace

he_SensenmannOps he_Sensenmann = kEngine;
void he_ResetSensenmannOps() { he_Sensenmann = kEngine; }

// Drops the rows without destroying their objects. he_SimRegister calls it when the module's types
// are registered.
void he_ResetSensenmann() {
  for (Figure& f : g_figures) f = Figure{};
  g_music = false;
}

bool he_SensenmannMusic() { return g_music; }
// Can be called from any scene, since it switches by itself. Unlike figure() it leaves the row of
// a vanished object in place.
d3_Object* he_SensenmannFigure(const HE* action) {
  Figure* f = action ? entry(action) : nullptr;
  if (!f) return nullptr;
  const int32_t previous = he_Sensenmann.enter_town();
  d3_Object* obj = he_Sensenmann.alive(f->object) ? f->object : nullptr;
  he_Sensenmann.leave_town(previous);
  return obj;
}

bool he_SensenmannCreate(HE* a) {
  const int32_t previous = he_Sensenmann.enter_town();
  d3_Vec3 from{}, to{};
  // Both buildings must have a usable 3D object, even when the stored pose replaces the starting
  // point afterwards.
  bool ok = top_of(building(a, kLast), &from) && top_of(building(a, kTarget), &to);
  if (ok) {
    d3_Vec3 pos = from, rot = {0.0f, yaw_towards(from, to), 0.0f};
    if (he_GetData32(a, kStored) == 1 && finite(stored(a, kPos)) && finite(stored(a, kRot))) {
      pos = stored(a, kPos);
      rot = stored(a, kRot);
    }
    d3_Object* obj = he_Sensenmann.create(&pos, &rot);
    ok = obj != nullptr;
    if (ok) {
      keep(a, obj);
      store(a, pos, rot);
      he_SetData32(a, kStored, 1);
      // The clock restarts here. With the old tick, the first step after a load would cover all
      // the time since then in one jump.
      he_SetData32(a, kTick, int32_t(tb_Ticks.load()));
    }
  }
  he_Sensenmann.leave_town(previous);
  return ok;
}

// Starts the turn towards a new target and does not wait for it; he_SensenmannWalk stands still
// until the flight is done. Needs the town scene current.
bool he_SensenmannEnd(HE* a) {
  d3_Object* obj = figure(a);
  d3_Vec3 to{};
  if (!obj || !top_of(building(a, kTarget), &to)) return false;
  d3_Vec3 pos{}, rot{};
  he_Sensenmann.pose(obj, &pos, &rot);
  // The forward direction (0, 0, 1) turned by the figure's yaw, and the angle from it to the target.
  float turn = yaw_towards(pos, to) - (std::isfinite(rot.y) ? std::fmod(rot.y, kTwoPi) : 0.0f);
  // The turn is always positive, even where the other way round is shorter. From yaw 1.0 to a
  // target at 0.5 it is -0.5 + 6.28 = 5.78, which ends at 6.78.
  if (turn < 0.0f) turn += kTwoPi;
  // fmod keeps the sign, so a negative yaw can push the difference past a full turn.
  if (turn >= kTwoPi) turn -= kTwoPi;
  const d3_Vec3 angles = {rot.x, rot.y + turn, rot.z};
  d3_Hook.d3t_FlyObjectTo(obj, &pos, &angles, kTurnTime, kTurnMode);
  return true;
}

// Run in phase 2: takes the figure's present pose into the record and marks it valid for a
// recreated figure.
bool he_SensenmannTarget(HE* a) {
  d3_Object* obj = figure(a);
  if (!obj || !building(a, kTarget)) return false;
  d3_Vec3 pos{}, rot{};
  he_Sensenmann.pose(obj, &pos, &rot);
  store(a, pos, rot);
  he_SetData32(a, kStored, 1);
  return true;
}

// One movement step: 1 moved or turning, 2 arrived, 0 failed.
int32_t he_SensenmannWalk(HE* a) {
  const int32_t previous = he_Sensenmann.enter_town();
  int32_t result = 0;
  d3_Object* obj = figure(a);
  gm_GebaeudeInst* g = building(a, kTarget);
  d3_Vec3 at{};
  float height = 0.0f;
  const uint32_t now = tb_Ticks.load();
  if (obj && g && he_Sensenmann.building(g, &at, &height)) {
    if (he_Sensenmann.turning(obj)) {
      // Moving the tick along keeps the time spent turning out of the first step afterwards.
      he_SetData32(a, kTick, int32_t(now));
      result = 1;
    } else {
      d3_Vec3 pos{}, rot{};
      he_Sensenmann.pose(obj, &pos, &rot);
      // The roof height is dropped here: the flight aims 80 above the ground at the building's
      // position.
      at.y = he_Sensenmann.ground(at.x, at.z) + kAbove;
      const float dx = at.x - pos.x, dy = at.y - pos.y, dz = at.z - pos.z;
      // Only the horizontal distance counts. As the rest runs only at 45 or more, the division by
      // d below cannot meet a zero.
      if (std::sqrt(dx * dx + dz * dz) < kArrival) {
        // Until phase 2 stores a new pose, a recreated figure starts above the last building.
        he_SetData32(a, kStored, 0);
        result = 2;
      } else {
        // Step length is speed factor times elapsed ticks: at game speed 2 the factor is 1.0, so
        // 40 ticks give 40 units. The unsigned difference stays right when the tick counter wraps.
        const float l = (float(cm_GameSpeed) * 0.25f + 0.5f) * float(now - uint32_t(he_GetData32(a, kTick)));
        he_SetData32(a, kTick, int32_t(now));
        const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
        const d3_Vec3 dir = {dx / d, dy / d, dz / d};
        d3_Vec3 next = {pos.x + l * dir.x, pos.y + l * dir.y, pos.z + l * dir.z};
        if (he_Sensenmann.ground(next.x, next.z) + kAbove > next.y) {
          // Over rising ground it climbs almost straight up.
          const float y = next.y + kClimb * l;
          // The sideways part starts again from the old position. For a step of 10 it moves 1 unit
          // along the direction, while y gets the normal step plus 9.78.
          next = {pos.x + kCreep * l * dir.x, y, pos.z + kCreep * l * dir.z};
        }
        store(a, next, rot);
        he_Sensenmann.place(obj, &next, &rot);
        result = 1;
      }
    }
  }
  he_Sensenmann.leave_town(previous);
  return result;
}

// The requester must have filled origin, last building, cursor, stride and the number of further
// visits. The new figure already faces its target, so it starts in phase 2 without a turn.
void he_AllocSensenmann(HE* a) {
  gm_GebaeudeInst* g = next_target(a);
  if (!g || !building(a, kLast)) return he_Free(a);
  he_SetData32(a, kTarget, g->id);
  he_SetData32(a, kObject, 0);
  he_SetData32(a, kStored, 0);
  if (!he_SensenmannCreate(a)) return he_Free(a);
  a->phase = 2;
}

namespace {

void stop_music() {
  // The test on the flag keeps music that no reaper started from being cut off.
  if (g_music) cut_StopMusic();
  g_music = false;
}

// The music flag is shared by every reaper of this machine; one still flying starts the
// track again at its next frame.
void finish(HE* a) {
  forget(a);
  stop_music();
  he_Free(a);
}

// Picks the next leg from kLeft. A start value of 2 gives four flights: the first target, two more
// with kLeft going to 1 and 0, then the origin with -1. The arrival there ends the action.
void arrive(HE* a) {
  he_SetData32(a, kLast, he_GetData32(a, kTarget));
  const int32_t left = he_GetData32(a, kLeft);
  if (left > 0) {
    gm_GebaeudeInst* g = next_target(a);
    if (!g) {
      a->phase = HE_PHASE_ENDED;
      return;
    }
    he_SetData32(a, kTarget, g->id);
    he_SetData32(a, kLeft, left - 1);
  } else if (left == 0) {
    he_SetData32(a, kTarget, he_GetData32(a, kOrigin));
    he_SetData32(a, kLeft, -1);
  } else {
    a->phase = HE_PHASE_ENDED;
    return;
  }
  // When the turn cannot be started the action is only marked here; its next run frees it and the
  // figure.
  a->phase = he_SensenmannEnd(a) ? 2 : HE_PHASE_ENDED;
}

// One frame's run, the town scene current.
void run(HE* a) {
  if (a->phase == HE_PHASE_ENDED || a->phase == HE_PHASE_GONE) return finish(a);
  // A figure gone with its scene is made again from the record; if that fails, the action ends.
  if (!figure(a) && !he_SensenmannCreate(a)) return finish(a);
  if (!g_music) {
    cut_PlayMusic(kTrack);
    g_music = he_Sensenmann.music();
  }
  if (a->phase == 0) {
    const int32_t step = he_SensenmannWalk(a);
    if (step == 0) a->phase = HE_PHASE_ENDED;
    else if (step == 2) arrive(a);
  } else if (a->phase == 2) {
    a->phase = he_SensenmannTarget(a) ? 0 : HE_PHASE_ENDED;
  }
}

} // namespace

// run() has several early returns, so the scene is switched around it. This way the previous scene
// comes back on each of them.
void EvtSensenmann(HE* a) {
  const int32_t previous = he_Sensenmann.enter_town();
  run(a);
  he_Sensenmann.leave_town(previous);
}
