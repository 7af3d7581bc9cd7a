// Universes. The current universe's scene state lives in the working variables; the switch
// writes them back into the record it leaves and loads the record it enters. A used record
// with no roots holds the sentinels as its list ends, so "never used" (null) stays distinct
// from "emptied". The fog colour, start and end are loaded with the rest on every switch; the
// device fog follows a full switch only.
#include "engine3d/d3_universe.h"

#include "engine3d/d3.h"
#include "engine3d/d3_drawdata.h"
#include "engine3d/d3_drawlist.h"
#include "engine3d/d3_events.h"
#include "engine3d/d3_groups.h"
#include "engine3d/d3qt.h"
#include "units/dd_vesa/dd_vesa.h"

// Keeps a table of scene records and swaps one at a time into globals that hold the scene being
// worked on. d3_SetUniverseEngine saves the globals into the record it leaves, then loads the
// record it enters; the two sync functions copy just the root and particle list ends. Between
// syncs the current record can be stale, so code that reads or edits its list ends syncs out first
// and syncs in after an edit. Emptying works on the globals alone, so another universe has to be
// made current before it can be emptied. d3_StartCore empties the used universes and then resets
// the records and globals.
d3_Universe d3_Universes[D3_MAX_UNIVERSES];
int32_t d3_CurrentUniverse = 0;
d3_Universe* d3_CurrentUniversePtr = &d3_Universes[0];
namespace {
// The sentinels carry the root bit, so sibling iteration stops at them.
constexpr d3_Object sentinel(d3_Object* next, d3_Object* prev) {
  d3_Object o{};
  o.next = next;
  o.prev = prev;
  o.flags_a = D3_A_ROOT;
  return o;
}
} // namespace
// The two sentinels point at each other, and constinit makes the compiler build them as constants,
// so the empty list is valid before any dynamic initialisation runs.
constinit d3_Object d3_RootHead = sentinel(&d3_RootEnd, nullptr);
constinit d3_Object d3_RootEnd = sentinel(nullptr, &d3_RootHead);

d3_ParticleSystem* d3_FirstParticle = nullptr;
d3_ParticleSystem* d3_LastParticle = nullptr;
d3_Object* d3_MainCamera = nullptr;
d3_Object* d3_CurrentCamera = nullptr;
d3_fl_Floor* d3_CurrentFloor = nullptr;
d3_Sky* d3_CurrentSky = nullptr;
d3_Vec3 d3_Ambient = {200.0f, 200.0f, 200.0f};
d3_Vec3 d3_PointLight = {0.0f, 0.0f, 0.0f};
float d3_AmbientBrightness = 200.0f;
uint32_t d3_FogColour = 0;
float d3_FogStart = 0.0f, d3_FogEnd = 0.0f;
bool d3_FogOn = false;
d3_FogSet d3_FogSets[D3_FOG_SETS];
d3_LightSet d3_LightSets[D3_LIGHT_SETS] = {
    {{200.0f, 200.0f, 200.0f}, {}, {}}, {{200.0f, 200.0f, 200.0f}, {}, {}}, {{200.0f, 200.0f, 200.0f}, {}, {}},
    {{200.0f, 200.0f, 200.0f}, {}, {}}, {{200.0f, 200.0f, 200.0f}, {}, {}}, {{200.0f, 200.0f, 200.0f}, {}, {}},
    {{200.0f, 200.0f, 200.0f}, {}, {}}};
uint8_t d3_DeflateState = 0;
d3sm_SuperMap* d3_HeightGrid = nullptr;

bool d3_EngineOpen = false;
bool d3_Hardware = false;
bool d3_DevicePresent = false;
bool d3_FogRender = true;
int32_t d3_InFrame = 0;
uint32_t d3_FrameNumber = 0;
bool d3_ForceRelight = false;
uint8_t d3_UniverseSwitched = 0;
int32_t d3s_HeightGridSide = 32;
d3_Object* d3_ShadowCollector = nullptr;
uint32_t d3_SerialCounter = 0;

namespace {

uint32_t evict_calls = 0;

// The weights add up to 1, so a grey keeps its own level: {200, 200, 200} gives 200, the start
// value of d3_AmbientBrightness.
float brightness(const d3_Vec3& c) { return 0.3f * c.x + 0.59f * c.y + 0.11f * c.z; }

// The light sets of a cleared universe: its ambient and point-light colour and fog sets.
void fill_light_sets(d3_LightSet* sets, const d3_Vec3& ambient, const d3_Vec3& point, const d3_FogSet* fog) {
  for (int32_t i = 0; i < D3_LIGHT_SETS; ++i) {
    sets[i].ambient = ambient;
    sets[i].point_light = point;
    for (int32_t j = 0; j < D3_FOG_SETS; ++j) sets[i].fog[j] = fog[j];
  }
}

void save_working(d3_Universe* u) {
  u->first = d3_RootHead.next;
  u->last = d3_RootEnd.prev;
  u->first_particle = d3_FirstParticle;
  u->last_particle = d3_LastParticle;
  u->ambient = d3_Ambient;
  u->point_light = d3_PointLight;
  u->floor = d3_CurrentFloor;
  u->sky = d3_CurrentSky;
  u->deflate = d3_DeflateState;
  for (int32_t i = 0; i < D3_LIGHT_SETS; ++i) u->light_sets[i] = d3_LightSets[i];
  u->fog_colour = d3_FogColour;
  u->fog_start = d3_FogStart;
  u->fog_end = d3_FogEnd;
  for (int32_t i = 0; i < D3_FOG_SETS; ++i) u->fog_sets[i] = d3_FogSets[i];
  u->hardware = d3_Hardware ? 1 : 0;
  u->camera = d3_MainCamera;
  // Without a main camera the record keeps whatever pose it held. With one, the pose is stored
  // apart from the object, so the switch can put it back on return.
  if (d3_MainCamera) {
    u->camera_pos = d3_MainCamera->pos;
    u->camera_angles = d3_MainCamera->angles;
  }
}

void load_working(const d3_Universe* u) {
  d3_Ambient = u->ambient;
  // The brightness has no field in the record; it is worked out again from the ambient colour, so
  // the two cannot drift apart on a switch.
  d3_AmbientBrightness = brightness(u->ambient);
  // A null end in the record becomes the sentinel here, so the live list is terminated even when
  // the record was never used or has just been cleared.
  d3_RootHead.next = u->first ? u->first : &d3_RootEnd;
  d3_RootEnd.prev = u->last ? u->last : &d3_RootHead;
  d3_FirstParticle = u->first_particle;
  d3_LastParticle = u->last_particle;
  d3_CurrentFloor = u->floor;
  d3_CurrentSky = u->sky;
  d3_DeflateState = u->deflate;
  d3_PointLight = u->point_light;
  for (int32_t i = 0; i < D3_FOG_SETS; ++i) d3_FogSets[i] = u->fog_sets[i];
  for (int32_t i = 0; i < D3_LIGHT_SETS; ++i) d3_LightSets[i] = u->light_sets[i];
  d3_FogColour = u->fog_colour;
  d3_FogStart = u->fog_start;
  d3_FogEnd = u->fog_end;
  d3_MainCamera = u->camera;
}

int32_t reset_shadows_cb(d3_Object* o, void*) {
  d3_Hook.d3s_ResetObjectShadows(o);
  return 1;
}

// Disposes the current universe's roots, particle systems, floor, sky and scene events.
void empty_current() {
  // Takes the head of the list afresh on each pass, because disposing a root changes the links
  // that a saved next pointer would follow.
  while (d3_RootHead.next && d3_RootHead.next != &d3_RootEnd) {
    d3_Object* o = d3_RootHead.next;
    d3_DisposeObject(o);
    if (d3_RootHead.next == o) break; // never loop on a root that would not leave
  }
  d3_Hook.d3_par_DisposeAll();
  if (d3_CurrentFloor) d3_Hook.d3_fl_FreeFloor(d3_CurrentFloor);
  if (d3_CurrentSky) d3_Hook.d3_sky_Free(d3_CurrentSky);
  d3_CurrentFloor = nullptr;
  d3_CurrentSky = nullptr;
  // The event table lives in the record, not in a working variable, so this frees the right one
  // only while d3_CurrentUniversePtr names the universe being emptied.
  d3e_FreeTable(d3_CurrentUniversePtr->events);
  d3_CurrentUniversePtr->events = nullptr;
  d3_DeflateState = 0;
  // save_working reads the pose through d3_MainCamera, so a pointer to a camera disposed with the
  // roots must not survive until the next switch.
  d3_MainCamera = nullptr;
  d3_CurrentCamera = nullptr;
}

// A first root equal to the end sentinel also counts as used; only null means untouched.
bool used(const d3_Universe* u) { return u->first || u->first_particle; }

} // namespace

void d3_SaveUniverseState(d3_Universe* u) {
  if (u) save_working(u);
}

void d3_LoadUniverseState(const d3_Universe* u) {
  if (u) load_working(u);
}

void d3_SyncUniverseOut() {
  d3_Universe* u = d3_CurrentUniversePtr;
  u->first = d3_RootHead.next;
  u->last = d3_RootEnd.prev;
  u->first_particle = d3_FirstParticle;
  u->last_particle = d3_LastParticle;
}

// Needed after the current record's ends were edited directly. Otherwise the live ends would still
// name the old roots, and the next sync out would undo the edit.
void d3_SyncUniverseIn() {
  const d3_Universe* u = d3_CurrentUniversePtr;
  d3_RootHead.next = u->first ? u->first : &d3_RootEnd;
  d3_RootEnd.prev = u->last ? u->last : &d3_RootHead;
  d3_FirstParticle = u->first_particle;
  d3_LastParticle = u->last_particle;
}

// Reads the record, not the live list, so for the current universe call d3_SyncUniverseOut first.
bool d3_UniverseEmpty(const d3_Universe* u) { return !u || !u->first || u->first == &d3_RootEnd; }

int32_t d3_UniverseIndex(const d3_Universe* u) {
  // Compared with each record's start: a pointer outside the table or inside a record is none.
  if (!u) return -1;
  for (int32_t i = 0; i < D3_MAX_UNIVERSES; ++i)
    if (&d3_Universes[i] == u) return i;
  return -1;
}

bool d3_SetUniverseEngine(int32_t n, bool quick) {
  if (n < 0 || n >= D3_MAX_UNIVERSES) return false;
  if (n != d3_CurrentUniverse) {
    if (!quick) d3_Hook.MirrorFreeBuffer();
    // Must come before load_working overwrites the globals, or changes made to the scene being
    // left are lost.
    save_working(d3_CurrentUniversePtr);
    d3_Universe* u = &d3_Universes[n];
    // Runs while d3_CurrentUniversePtr still names the universe being left. Were the pointer moved
    // first, d3_CreateDefaultCamera would sync the old scene's list into this record, find it in
    // use and refuse.
    if (!u->first) d3_CreateDefaultCamera(u);
    load_working(u);
    // Drops the camera of the universe left behind, and lets d3_SetCamera below act, since it
    // returns early for the camera already in force.
    d3_CurrentCamera = nullptr;
    d3_CurrentUniverse = n;
    d3_CurrentUniversePtr = u;
    if (d3_Object* cam = d3_MainCamera) {
      const d3_Vec3 pos = u->camera_pos, angles = u->camera_angles;
      d3_SetObjectPos(cam, &pos);
      d3_SetObjectAngles(cam, &angles);
      d3_SetCamera(cam);
    }
    if (!quick) {
      // The height grid serves universes without a floor. Entering one with a floor frees it;
      // otherwise an existing grid is rebuilt, and only when there is none is one created and the
      // shadows of the universe's meshes reset. A quick switch leaves the grid as it was.
      if (d3_CurrentFloor) {
        if (d3_HeightGrid) d3sm_Free(d3_HeightGrid);
        d3_HeightGrid = nullptr;
      } else if (d3_HeightGrid) {
        d3sm_Build(d3_HeightGrid, nullptr);
      } else {
        d3_HeightGrid = d3sm_Create(nullptr, -d3s_HeightGridSide, 1);
        d3_WalkObjects(u, nullptr, D3_WALK_MESH | D3_WALK_HIDDEN, reset_shadows_cb, nullptr);
      }
      d3_EmptyPolyList();
      d3_Hook.d3_SetFog(u->fog_start, u->fog_end, u->fog_colour);
    }
  }
  if (!quick) {
    d3_UniverseSwitched = 0;
    // The counter stands last in the condition, so it advances only on full calls in hardware mode
    // with a device and outside a frame. Every 16th such call evicts, including calls for the
    // universe already current. A failure is reported but does not fail the switch.
    if (d3_Hardware && d3_DevicePresent && d3_InFrame <= 0 && ++evict_calls % 16 == 0) {
      uint32_t r = d3_Hook.EvictManagedTextures();
      if (r != 0) {
        dd_Result = r;
        dd_Error(__FILE__, __LINE__, "EvictManagedTextures");
      }
    }
    d3_UniverseSwitched = 1;
  }
  return true;
}

bool d3_CreateDefaultCamera(d3_Universe* u) {
  if (!u) return false;
  if (u == d3_CurrentUniversePtr) d3_SyncUniverseOut(); // the live list is the truth
  // An empty live list syncs out as the end sentinel, which counts as used, so an emptied current
  // universe is left alone.
  if (used(u)) return false;
  d3_Object* cam = SpawnObject(D3_TYPE_CAMERA, "MegaCam");
  if (cam) {
    const d3_Vec3 pos = {0.0f, 0.0f, -256.0f}, zero = {0.0f, 0.0f, 0.0f};
    d3_SetObjectPos(cam, &pos);
    d3_SetObjectAngles(cam, &zero);
    // Linked by hand as the only root of the record. The sentinels' own links stay untouched,
    // because they belong to the current universe's list.
    cam->prev = &d3_RootHead;
    cam->next = &d3_RootEnd;
    cam->flags_a |= D3_A_ROOT | D3_A_LINKED;
    cam->universe = u;
  }
  // If no camera could be spawned, the sentinels still mark the record as used, so later switches
  // do not try again.
  u->first = cam ? cam : &d3_RootEnd;
  u->last = cam ? cam : &d3_RootHead;
  u->camera = cam;
  // Matches the pose given to the camera object, as the switch applies the record's copy to it.
  u->camera_pos = {0.0f, 0.0f, -256.0f};
  u->camera_angles = {0.0f, 0.0f, 0.0f};
  u->first_particle = u->last_particle = nullptr;
  u->deflate = 0;
  u->floor = nullptr;
  d3sm_Free(u->walk_grid); // an emptied universe builds its grid again
  u->walk_grid = nullptr;
  u->walk_grid_side = 0;
  u->sky = nullptr;
  u->ambient = {200.0f, 200.0f, 200.0f};
  u->point_light = {0.0f, 0.0f, 0.0f};
  u->fog_colour = 0;
  u->fog_start = u->fog_end = 0.0f;
  for (d3_FogSet& f : u->fog_sets) f = {u->fog_colour, u->fog_start, u->fog_end};
  fill_light_sets(u->light_sets, u->ambient, u->point_light, u->fog_sets);
  u->hardware = d3_Hardware ? 1 : 0;
  return true;
}

void d3_ClearUniverse() {
  d3_Universe* u = d3_CurrentUniversePtr;
  empty_current();
  // Relinks the sentinels by force, so the list is empty even when empty_current stopped at a root
  // that would not leave.
  d3_RootHead.next = &d3_RootEnd;
  d3_RootEnd.prev = &d3_RootHead;
  d3_Ambient = {200.0f, 200.0f, 200.0f};
  d3_AmbientBrightness = brightness(d3_Ambient);
  d3_PointLight = {0.0f, 0.0f, 0.0f};
  for (d3_FogSet& f : d3_FogSets) f = {};
  fill_light_sets(d3_LightSets, d3_Ambient, d3_PointLight, d3_FogSets);
  // Cleared first because d3_CreateEditorCameras returns early when it gets no object, and the
  // record must not then keep the disposed camera.
  u->camera = nullptr;
  d3_CreateEditorCameras();
  d3_DeflateState = 0;
  u->name[0] = 0;
  // Only the record's ends are cleared. The live list already holds the new camera and fills them
  // again at the next sync or save.
  u->first = u->last = nullptr;
  u->loaded = 0;
  u->keep_deflated = 0;
}

bool d3_ClearUniverseN(int32_t n) {
  if (n < 0 || n >= D3_MAX_UNIVERSES) return false;
  if (n == d3_CurrentUniverse) {
    d3_ClearUniverse();
    return true;
  }
  if (!d3_Universes[n].first) return true; // never used: nothing to empty
  int32_t back = d3_CurrentUniverse;
  d3_Hook.d3_SetUniverse(n, true);
  empty_current();
  // Switching back saves the live sentinels as the list ends, so the emptied record counts as used
  // and a later switch makes no default camera for it.
  d3_Hook.d3_SetUniverse(back, true);
  return true;
}

namespace {

struct MoveWalk {
  d3_Universe* from;
  d3_Universe* to;
};

struct LightWalk {
  d3_Object* obj;
};

int32_t unlight_cb(d3_Object* lamp, void* user) {
  d3_Hook.d3_RemoveObjectLight(lamp, static_cast<LightWalk*>(user)->obj);
  return 1;
}

// Runs for each object of the moved subtree and takes its light out of the lamps of the old
// universe. The subtree is already cut out, so only lamps that stay behind are walked. Returning 1
// lets the walk go on to the children.
int32_t move_cb(d3_Object* o, void* user) {
  auto* m = static_cast<MoveWalk*>(user);
  LightWalk l = {o};
  d3_WalkObjects(m->from, nullptr, D3_WALK_CAMERA | D3_WALK_LIGHT | D3_WALK_LAMP, unlight_cb, &l);
  o->universe = m->to;
  d3_Hook.ParticlesDisposeAttached(o);
  return 1;
}

} // namespace

bool d3_MoveObjectToUniverse(d3_Object* obj, d3_Universe* from, d3_Universe* to) {
  if (!obj || !from || !to || !(obj->flags_a & D3_A_ROOT)) return false;
  if (from == to) return true;
  if (from == d3_CurrentUniversePtr) d3_SyncUniverseOut();
  bool found = false;
  // The root bit alone does not tell which list holds the object, so it is looked up; cutting it
  // out of the wrong record would damage both lists.
  for (d3_Object* r = from->first; r && r != &d3_RootEnd; r = r->next)
    if (r == obj) {
      found = true;
      break;
    }
  if (!found) return false;
  // Cut out through the record's ends.
  if (obj->prev == &d3_RootHead)
    from->first = obj->next;
  else
    obj->prev->next = obj->next;
  // An end is patched in the record, not through the shared sentinel. Moving the only root leaves
  // first at &d3_RootEnd and last at &d3_RootHead: emptied, not never used.
  if (obj->next == &d3_RootEnd)
    from->last = obj->prev;
  else
    obj->next->prev = obj->prev;
  obj->prev = obj->next = nullptr;
  // Must come before the walk below. The lamp walk over the current universe syncs the live ends
  // out, which would bring the cut root back into the record.
  if (from == d3_CurrentUniversePtr) d3_SyncUniverseIn();
  if (obj == d3_CurrentCamera) d3_CurrentCamera = nullptr;
  MoveWalk m = {from, to};
  // D3_WALK_NOSIBLINGS holds for the starting object only; walk_from drops it for children, so the
  // whole subtree is moved.
  d3_WalkObjects(nullptr, obj, D3_WALK_ALL | D3_WALK_NOSIBLINGS, move_cb, &m);
  if (to == d3_CurrentUniversePtr) d3_SyncUniverseOut();
  // A destination never used gets its camera first and the object goes behind it. The empty case
  // below is left for emptied records and for a failed spawn.
  if (!to->first) d3_CreateDefaultCamera(to);
  if (d3_UniverseEmpty(to)) {
    obj->prev = &d3_RootHead;
    obj->next = &d3_RootEnd;
    to->first = to->last = obj;
  } else {
    obj->prev = to->last;
    obj->next = &d3_RootEnd;
    to->last->next = obj;
    to->last = obj;
  }
  obj->flags_a |= D3_A_ROOT | D3_A_LINKED;
  InflateObject(obj);
  if (to == d3_CurrentUniversePtr) d3_SyncUniverseIn();
  return true;
}

void d3_StartCore() {
  // The figures go while their objects still live; then whatever the universes still hold,
  // each universe made current for it.
  d3_Hook.ch_DeleteAll();
  int32_t start = d3_CurrentUniverse;
  for (int32_t i = 0; i < D3_MAX_UNIVERSES; ++i) {
    // The start universe is left for last: its record can be stale, so used() may not tell the
    // truth about it.
    if (i == start || !used(&d3_Universes[i])) continue;
    d3_Hook.d3_SetUniverse(i, true);
    empty_current();
  }
  d3_Hook.d3_SetUniverse(start, true);
  empty_current();
  if (d3_ShadowCollector) d3_DisposeObject(d3_ShadowCollector);
  if (d3_HeightGrid) d3sm_Free(d3_HeightGrid);
  d3sm_Free(d3sm_TownGrid);
  d3sm_TownGrid = nullptr;
  // The grids hang on the records, so they have to be freed before the records are reset below, or
  // their pointers are lost.
  for (d3_Universe& u : d3_Universes) d3sm_Free(u.walk_grid);
  d3qt_FreeAllTrees();

  for (d3_Universe& u : d3_Universes) u = d3_Universe{};
  d3_CurrentUniverse = 0;
  d3_CurrentUniversePtr = &d3_Universes[0];
  d3_RootHead = sentinel(&d3_RootEnd, nullptr);
  d3_RootEnd = sentinel(nullptr, &d3_RootHead);
  d3_FirstParticle = d3_LastParticle = nullptr;
  d3_MainCamera = d3_CurrentCamera = nullptr;
  d3_CurrentFloor = nullptr;
  d3_CurrentSky = nullptr;
  d3_Ambient = {200.0f, 200.0f, 200.0f};
  d3_AmbientBrightness = brightness(d3_Ambient);
  d3_PointLight = {0.0f, 0.0f, 0.0f};
  d3_FogColour = 0;
  d3_FogStart = d3_FogEnd = 0.0f;
  d3_FogOn = false;
  for (d3_FogSet& f : d3_FogSets) f = {};
  fill_light_sets(d3_LightSets, d3_Ambient, d3_PointLight, d3_FogSets);
  d3_DeflateState = 0;
  d3_HeightGrid = nullptr;

  d3_EngineOpen = false;
  d3_Hardware = false;
  d3_DevicePresent = false;
  d3_FogRender = true;
  d3_InFrame = 0;
  d3_FrameNumber = 0;
  d3_ForceRelight = false;
  d3_UniverseSwitched = 0;
  d3s_HeightGridSide = 32;
  d3_ShadowCollector = nullptr;
  d3_SerialCounter = 0;
  evict_calls = 0;
  d3e_HandlerFactory = d3e_DefaultFactory;

  for (d3_DrawPoint& p : d3_ClipScratch) p = d3_DrawPoint{};
  // An inverted range, so the first box that d3_ClipBoxCode accepts pulls in the near end and
  // pushes out the far one.
  d3_FrameNearZ = 1e10f;
  d3_FrameFarZ = 0.0f;
  d3_FogLive = {};
  d3_FogSavedFar = 0.0f;
  d3_fog_color = 0;
  // The view of the settings' defaults: the whole screen, near 4, far 12000.
  int32_t w = dd_ScreenWidth > 0 ? dd_ScreenWidth : 640;
  int32_t h = dd_ScreenHeight > 0 ? dd_ScreenHeight : 480;
  // Zeroed first so that d3_SetViewWindow sees a change. With equal values it returns early and
  // would not compute the frustum planes again.
  d3_View = d3_ViewParams{};
  // The focal length grows with the width, which keeps the horizontal angle: 640 gives 512 and
  // 1280 gives 1024.
  d3_SetViewWindow(float(w), float(h), 0.0f, 0.0f, 4.0f, 12000.0f, 512.0f / (640.0f / float(w)), w, h);
  d3_Universes[0] = d3_Universe{}; // the view's invalidation walk wrote the live list ends
}
