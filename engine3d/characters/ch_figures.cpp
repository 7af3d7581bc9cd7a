// The figure table: creation and deletion, lookups and counts, visibility, placement on the
// ground, moves between universes, camera presets, the module's start and stop.
#include <cmath>
#include <cstdio>
#include <strings.h>

#include "engine3d/characters/ch.h"
#include "engine3d/d3_anim.h"
#include "engine3d/d3_fl.h"
#include "engine3d/d3_math.h"
#include "engine3d/d3_universe.h"
#include "engine3d/d3sm.h"
#include "platform/err.h"
#include "platform/mem.h"
#include "scripts/evt_commands.h"
#include "units/d3_tools/d3t.h"

// Keeps the records of ch_Characters, where a figure sits at the index stored in its slot from
// ch_Create or ch_CreateAtSlot until ch_Delete. Lookups and counts scan this table and pass over
// records that have no object yet. Work that needs another universe goes through UniverseVisit,
// which switches for one scope and then back. Walk grids are built on first request by
// ch_GetUniverseSuperMap, and placing a figure reads its height from that grid or, when available,
// from the floor.
int32_t ch_LowPoly = 2;
uint8_t ch_GfxSettings = 0;
int32_t ch_ShownLocation = CH_ID_NONE, ch_ShownRoom = CH_ID_NONE;

namespace {

constexpr float kTownLift = 3.0f;
constexpr float kSeatedDrop = 15.0f;

ch_Character* new_record() {
  return static_cast<ch_Character*>(m_alloc_debug(sizeof(ch_Character), "ch:Create:Character"));
}

// The index and the stored slot must agree: ch_Delete refuses a record for which they differ.
void init_record(ch_Character* c, int32_t slot) {
  c->slot = slot;
  c->script_id = -1;
  c->location_id = c->room_id = CH_ID_NONE;
  c->speed = c->speed_factor = 1.0f;
  ch_Characters[slot] = c;
}

d3_fl_Floor* floor_of(const d3_Universe* u) {
  if (!u) return nullptr;
  // The current universe's floor is taken from the global, other universes' from their own record.
  return u == d3_CurrentUniversePtr ? d3_CurrentFloor : u->floor;
}

// Switches to universe n for a look and back; the switch is quick and never draws.
struct UniverseVisit {
  // Read before the constructor body runs, so it holds the universe to return to.
  int32_t before = d3_CurrentUniverse;
  explicit UniverseVisit(int32_t n) {
    // A negative number, as for a figure in no universe, means no switch.
    if (n >= 0 && n != before) d3_Hook.d3_SetUniverse(n, true);
  }
  // Runs at the end of the scope, so early returns switch back as well.
  ~UniverseVisit() {
    if (d3_CurrentUniverse != before) d3_Hook.d3_SetUniverse(before, true);
  }
};

} // namespace

// ---- creation and deletion ----

ch_Character* ch_Create() {
  ch_Character* c = new_record();
  if (!c) return nullptr;
  // Takes the first free slot, so the number of a deleted figure is used again.
  for (int32_t i = 0; i < CH_MAX_CHARACTERS; ++i)
    if (!ch_Characters[i]) {
      init_record(c, i);
      return c;
    }
  m_free_debug(c);
  err_Message("ch_Create:Too many characters!");
  return nullptr;
}

ch_Character* ch_CreateAtSlot(int32_t slot) {
  // The slot comes from a save game: one outside the table is refused like a taken one.
  if (slot < 0 || slot >= CH_MAX_CHARACTERS || ch_Characters[slot]) return nullptr;
  ch_Character* c = new_record();
  if (c) init_record(c, slot);
  return c;
}

ch_Character* ch_CreateWithMesh(const char* model, const d3_Vec3* pos) {
  ch_Character* c = ch_Create();
  if (!c) return nullptr;
  if (!ch_CreateMesh(c, model, pos)) {
    // ch_Delete copes with a record that has no object yet, which is the state a failed mesh
    // leaves.
    ch_Delete(c);
    return nullptr;
  }
  return c;
}

int32_t ch_Delete(ch_Character* c) {
  if (!c) return 0;
  // Refuses a record the table doesn't hold at its slot. The slot is read from the record, so the
  // pointer must still be valid memory.
  if (c->slot < 0 || c->slot >= CH_MAX_CHARACTERS || ch_Characters[c->slot] != c) return 0;
  if (c->script_id != -1)
    if (evt_Script* s = evt_GetScriptById(c->script_id)) evt_StopScript(s);
  // Taken out of the table first, so the steps below, on_delete included, no longer find the
  // figure through it.
  ch_Characters[c->slot] = nullptr;
  c->slot = -1;
  anm_Forget(c);
  ch_ClearQueue(c);
  if (c->object) {
    // Needs the object's level of detail to detach the transition, so it comes before the object
    // is killed.
    ch_ReleaseMorph(c);
    // Stays in force to the end of this block, so figure and cart objects are killed with their
    // own universe current.
    UniverseVisit visit(d3_UniverseIndex(c->universe));
    // The callback still sees the object, but the slot is already -1.
    if (c->on_delete) c->on_delete(c);
    d3_KillObject(c->object);
    c->object = nullptr;
    if (c->cart && c->cart->object) d3_KillObject(c->cart->object);
  }
  m_free_debug(c->cart);
  m_free_debug(c);
  return 1;
}

void ch_DeleteAll() {
  for (ch_Character*& c : ch_Characters) {
    if (c) ch_Delete(c);
    // Clears the entry even when ch_Delete refused the record.
    c = nullptr;
  }
  anm_Clear(); // no animal record keeps a freed figure
  ch_ForgetTerrainCopies();
}

// ---- lookups ----

ch_Character* ch_FindByName(const char* name) {
  if (!name) return nullptr;
  // Compares the object's name, not the record's, ignoring case; with equal names the lowest slot
  // wins.
  for (ch_Character* c : ch_Characters)
    if (c && c->object && strcasecmp(c->object->name, name) == 0) return c;
  return nullptr;
}

ch_Character* ch_FindByObject(const d3_Object* object) {
  if (!object) return nullptr;
  for (ch_Character* c : ch_Characters)
    if (c && c->object == object) return c;
  return nullptr;
}

namespace {
int32_t count(int32_t n, int32_t all, const d3_Vec3* point, float d) {
  int32_t k = 0;
  for (ch_Character* c : ch_Characters) {
    if (!c || !c->object) continue;
    // -1 stands for every universe; a null point likewise switches off the distance test below.
    if (n != -1 && ch_GetUniverse(c) != n) continue;
    if (!all && c->object->type == D3_TYPE_HIDDEN) continue;
    if (point && !d3_IsNear(&c->object->pos, point, d)) continue;
    ++k;
  }
  return k;
}
} // namespace

int32_t ch_CountCharacters(int32_t n, int32_t all) { return count(n, all, nullptr, 0); }
int32_t ch_CountCharactersNear(int32_t n, int32_t all, const d3_Vec3* point, float d) {
  // A null point gives 0 here, since count would take it as no limit and count figures at any
  // distance.
  return point ? count(n, all, point, d) : 0;
}

// ---- visibility and placement ----

void ch_SetVisible(ch_Character* c, int32_t visible) {
  if (!c || !c->object) {
    err_Message("ch_SetVisible(): invalid character");
    return;
  }
  const bool show = visible != 0;
  d3_ShowObjectTree(c->object, show);
  if (c->right_hand) d3_ShowObject(c->right_hand, show);
  d3_Object* cart = ch_GetTransport(c);
  if (cart) d3_ShowObjectTree(cart, show);
  if (show) {
    // Lighting is redone only on showing.
    d3_Hook.d3_RelightObject(c->object);
    if (cart) d3_Hook.d3_RelightObject(cart);
    c->flags &= uint8_t(~CH_F_HIDDEN);
  } else {
    c->flags |= CH_F_HIDDEN;
  }
}

void ch_SetPosition(ch_Character* c, const d3_Vec3* pos, int32_t relight) {
  if (!c || !c->object || !pos) return;
  d3_SetObjectPos(c->object, pos);
  if (relight) d3_Hook.d3_RelightObject(c->object);
  // Corrects the height just set; over a cell without ground or on the border the given height
  // stays.
  ch_SnapToGround(c, 0);
  if (c->cart) {
    ch_UpdateTransport(c);
    if (relight && c->cart->object) d3_Hook.d3_RelightObject(c->cart->object);
  }
}

void ch_PlaceAtObject(ch_Character* c, d3_Object* object, int32_t relight) {
  if (!c || !c->object || !object) return;
  d3_Vec3 at, dir{0.0f, 0.0f, 1.0f}, world;
  d3_GetWorldPos(object, &object->pos, &at);
  d3_ObjectDirToWorld(object, &dir, &world);
  const d3_Vec3 reference{0.0f, 0.0f, 1.0f};
  // Only the turn about the vertical axis is taken from the object, so the figure stays upright
  // beside a tilted one.
  const d3_Vec3 angles{0.0f, d3_CalcYAngle(&world, &reference), 0.0f};
  d3_SetObjectAngles(c->object, &angles);
  ch_SetPosition(c, &at, relight);
}

// Returns the terrain type of the cell, and also 0 when there is no figure, no grid or no cell
// under it.
int32_t ch_SnapToGround(ch_Character* c, int32_t always) {
  if (!c || !c->object) return 0;
  d3sm_SuperMap* grid = ch_GetSuperMap(c);
  int32_t x = 0, z = 0;
  float h = 0.0f;
  if (!grid || !grid->cells || !d3sm_3D2SuperMap(grid, &c->object->pos, &x, &z, &h)) return 0;
  const uint8_t type = grid->cells[z * grid->n + x].terrain;
  // Such cells leave the figure where it is unless the caller insists.
  if (!always && (type == D3SM_NO_GROUND || type == D3SM_BORDER)) return type;
  if (d3_fl_Floor* floor = floor_of(c->universe)) {
    float fh = 0.0f;
    // The floor's height replaces the coarser value from the grid; the grid's remains when the
    // floor gives none.
    if (d3_fl_GetHeight(floor, &c->object->pos, false, nullptr, nullptr, &fh)) h = fh;
  }
  if (d3_UniverseIndex(c->universe) == 0) h += kTownLift;
  d3_Vec3 p = c->object->pos;
  p.y = h;
  d3_SetObjectPos(c->object, &p);
  return type;
}

d3sm_SuperMap* ch_GetSuperMap(ch_Character* c) { return c ? ch_GetUniverseSuperMap(c->universe) : nullptr; }

d3sm_SuperMap* ch_GetUniverseSuperMap(d3_Universe* u) {
  const int32_t n = d3_UniverseIndex(u);
  if (n < 0) return nullptr;
  // A side of 0 means the universe has no walk grid, so null is returned and nothing is built.
  if (u->walk_grid || u->walk_grid_side == 0) return u->walk_grid;
  // The grid is built from d3_CurrentFloor, so the universe must be current. The visit lasts until
  // the return, which also lets ch_CopyTerrainMap recognise the new grid.
  UniverseVisit visit(n);
  // Inflated only for the build and deflated again after it; a universe marked keep_deflated is
  // left as it is.
  const bool inflate = (d3_DeflateState & 1) && !u->keep_deflated;
  if (inflate) d3_InflateUniverse(1);
  u->walk_grid = d3sm_Create(d3_CurrentFloor, u->walk_grid_side, D3SM_WALK_GRID);
  if (inflate) d3_DeflateUniverse(1);
  ch_CopyTerrainMap(u->walk_grid); // the build ran before the universe held the grid
  return u->walk_grid;
}

int32_t ch_MoveCharacter2Universe(ch_Character* c, d3_Universe* to) {
  if (!c || !c->universe || !to || !c->object) return 0;
  // When the object can't be moved, nothing in the record has changed yet.
  if (!d3_MoveObjectToUniverse(c->object, c->universe, to)) return 0;
  c->object->offset = {0.0f, 0.0f, 0.0f};
  // Still needs the old universe, so it must come before the record is switched.
  if (d3_Object* cart = ch_GetTransport(c)) d3_MoveObjectToUniverse(cart, c->universe, to);
  c->universe = to;
  c->position = {0.0f, 0.0f, 0.0f};
  c->position_word = 0;
  if (d3_UniverseIndex(to) == 0 && (ch_GfxSettings & 1))
    c->object->flags_b |= 0x08;
  else
    c->object->flags_b &= uint8_t(~0x08);
  // In a universe that isn't current the meshes are left as they are.
  if (to == d3_CurrentUniversePtr) ch_InflateMeshes(c);
  return 1;
}

void ch_InflateMeshes(ch_Character* c) {
  if (!c) return;
  // Only objects whose first level of detail has geometry but no points are inflated, so repeated
  // calls cost little.
  for (d3_Object* o : {c->object, c->right_hand, ch_GetTransport(c)})
    if (o && o->draw && o->draw->lods[0].geometry && !o->draw->lods[0].points) InflateObject(o);
}

// ---- camera presets ----

namespace {

// Preset n's camera pose around the figure; false for no figure, camera or preset.
bool preset_pose(const ch_Character* c, int32_t n, d3_Vec3* pos, d3_Vec3* angles) {
  struct Preset {
    d3_Vec3 point, angles;
  };
  constexpr float kDeg5 = 5.0f * D3_PI / 180.0f;
  static const Preset presets[4] = {
      {{-3, 63, 36}, {0, D3_PI, 0}},
      {{-10, 63, -14}, {kDeg5, 0, 0}},
      {{10, 63, -14}, {kDeg5, 0, 0}},
      {{0, 65, 0}, {0, 0, 0}},
  };
  if (!c || !c->object || !d3_CurrentCamera || n < 0 || n > 3) return false;
  d3_Vec3 q = presets[n].point;
  // A seated figure's head is lower: the first preset's height of 63 becomes 48.
  if (c->flags & CH_F_SEATED) q.y -= kSeatedDrop;
  // The point is turned with the figure, while the angles below are simply added to the figure's
  // own.
  d3_ObjectPointToWorld(c->object, &q, pos);
  const d3_Vec3& a = c->object->angles;
  *angles = {a.x + presets[n].angles.x, a.y + presets[n].angles.y, a.z + presets[n].angles.z};
  return true;
}

} // namespace

void ch_SetCameraPreset(ch_Character* c, int32_t n) {
  d3_Vec3 pos, angles;
  // pos and angles are filled only when this succeeds.
  if (!preset_pose(c, n, &pos, &angles)) return;
  d3_SetObjectAngles(d3_CurrentCamera, &angles);
  d3_SetObjectPos(d3_CurrentCamera, &pos);
}

int32_t ch_FlyCameraToPreset(ch_Character* c, int32_t n, int32_t frames) {
  constexpr int32_t kFlightFlags = 40;
  d3_Vec3 pos, angles;
  if (!preset_pose(c, n, &pos, &angles)) return 0;
  d3_Object* camera = d3_CurrentCamera;
  d3_FreeObjAnim(camera);
  // The flight state lets go of the freed animation, so that the new flight may start.
  d3t_CameraFlight = nullptr;
  d3t_CameraFlightRunning = 0;
  d3t_FoundObject = nullptr;
  return d3t_FlyObjectTo(camera, &pos, &angles, frames, kFlightFlags);
}

// ---- scripts ----

const char* ch_GetScriptName(const ch_Character*) { return nullptr; } // scripts keep no name here

void ch_StopScript(ch_Character* c) {
  if (!c || c->script_id == -1) return;
  if (evt_Script* s = evt_GetScriptById(c->script_id)) evt_StopScript(s);
  // Cleared even if the script had already gone, so a stale id isn't looked up again.
  c->script_id = -1;
}

// ---- module ----

void ch_ResetState() {
  ch_ShownLocation = ch_ShownRoom = CH_ID_NONE;
  ch_ForgetTerrainCopies();
}

// The same formula works backwards: mode 0 stores 2 and mode 2 stores 0.
void ch_SetLowPolyMode(int32_t mode) { ch_LowPoly = 2 - mode; }
