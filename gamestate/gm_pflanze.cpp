// Plant maps: placing, growth and the 3D groups of garden plants. The groups live in a side
// table by building slot and entry; an entry's handle names its own place there, so bytes
// loaded into an entry never reach another plant's object.
#include "gamestate/gm_pflanze.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine3d/d3.h"
#include "engine3d/d3_groups.h"
#include "engine3d/d3_universe.h"
#include "gamestate/gm.h"
#include "gamestate/gm_checksum.h"
#include "gamestate/gm_gebaeude.h"
#include "locations/lc.h"
#include "platform/bio.h"
#include "platform/err.h"

// Keeps garden plants in maps of 64 entries and ties used entries to 3D groups, whose pointers sit
// in g_objects. init_SetPflanze fills or frees an entry, init_GrowPflanzen drops the groups and
// raises the stages, and init_LoadPflanzenMap loads the missing groups and shows them. Loading
// puts objects into the current universe, so growth runs between init_EnterPflanzenScene and
// init_LeavePflanzenScene, which switch it and share the g_no_scene flag.
int32_t init_PflanzenId = 0;

int32_t init_PlantableLayer(const d3_fl_Floor* floor) {
  static constexpr char kName[] = "PFLANZBAR";
  if (!floor) return -1;
  int32_t layer = -1;
  for (int32_t k = 0; k < D3_FL_SLOTS; ++k) {
    const char* name = floor->textureNames[k];
    const size_t len = strnlen(name, D3_NAME_SIZE);
    // std::search returns the end of the name when nothing matches. The loop goes on after a hit,
    // so the highest matching slot wins.
    if (std::search(name, name + len, kName, kName + sizeof kName - 1) != name + len) layer = k;
  }
  return layer;
}

static_assert(sizeof(init_Pflanze) == GM_PLANT_ENTRY_SIZE);

namespace {

// The columns are id, name, size, stages per model and highest stage. The row with id 0 ends the
// search, so kind 0 has no record.
constexpr init_PflanzenTyp kKinds[] = {
    {439, "TANNE", 3, 1, 4},
    {440, "BUCHE", 5, 1, 4},
    {441, "EICHE", 5, 2, 8},
    {0, "", 0, 0, 0},
};

// Indexed by handle - 1, which leaves handle 0 free to mean no group.
d3_Object* g_objects[GM_MAX_GEBAEUDE * INIT_PFLANZEN];
bool g_no_scene = false; // a garden's changes run without its scene: no groups are loaded
// Lies outside the universe numbers, so leaving can tell that the flag has to be cleared and no
// universe restored.
constexpr int32_t kNoScene = -2;

bool used(const init_Pflanze& e) { return e.stage != INIT_PFLANZE_FREI; }

// The entry's place in the side table + 1, or 0 when it lies in no garden's map.
uint32_t own_handle(const init_Pflanze* entry) {
  if (!entry || !lpGebaeudeINST) return 0;
  for (int slot = 0; slot < GM_MAX_GEBAEUDE; ++slot) {
    // The entry is found by its address, so a copy outside the building maps gets 0. Entry 3 of
    // slot 2 gives 2 * 64 + 3 + 1 = 132.
    const auto* map = reinterpret_cast<const init_Pflanze*>(gm_GetPlantMap(&lpGebaeudeINST[slot]));
    if (map && entry >= map && entry < map + INIT_PFLANZEN)
      return uint32_t(slot * INIT_PFLANZEN + (entry - map) + 1);
  }
  return 0;
}

} // namespace

init_Pflanze* init_PflanzenMap(uint8_t* map) { return reinterpret_cast<init_Pflanze*>(map); }

const init_PflanzenTyp* init_GetPflanzenTyp(int32_t kind) {
  for (const init_PflanzenTyp& t : kKinds) {
    if (t.id == 0) break;
    if (t.id == kind) return &t;
  }
  return nullptr;
}

init_Pflanze* init_FindPflanzeAt(init_Pflanze* map, int32_t x, int32_t y) {
  for (int e = 0; map && e < INIT_PFLANZEN; ++e)
    if (used(map[e]) && map[e].x == x && map[e].y == y) return &map[e];
  return nullptr;
}

init_Pflanze* init_FindPflanzeByObject(init_Pflanze* map, const d3_Object* obj) {
  for (int e = 0; map && obj && e < INIT_PFLANZEN; ++e)
    if (used(map[e]) && init_GetPflanzenObjekt(&map[e]) == obj) return &map[e];
  return nullptr;
}

init_Pflanze* init_FindPflanzeById(init_Pflanze* map, int32_t id) {
  for (int e = 0; map && e < INIT_PFLANZEN; ++e)
    if (used(map[e]) && map[e].id == id) return &map[e];
  return nullptr;
}

init_Pflanze* init_FindPflanzeCovering(init_Pflanze* map, int32_t x, int32_t y) {
  for (int e = 0; map && e < INIT_PFLANZEN; ++e) {
    if (!used(map[e])) continue;
    // The half size rounds down: size 5 covers 5 by 5 cells, sizes 3 and 2 both cover 3 by 3, and
    // size 0 covers the plant's own cell.
    int32_t half = map[e].size / 2, dx = x - map[e].x, dy = y - map[e].y;
    if (dx >= -half && dx <= half && dy >= -half && dy <= half) return &map[e];
  }
  return nullptr;
}

// Needs a free entry and no plant standing on the cell itself. With n above 0, the n by n square
// around it must also be clear of what other plants cover.
int32_t init_CanPlacePflanze(init_Pflanze* map, int32_t x, int32_t y, int32_t n) {
  if (!map || init_FindPflanzeAt(map, x, y)) return 0;
  bool free = false;
  for (int e = 0; e < INIT_PFLANZEN && !free; ++e) free = !used(map[e]);
  if (!free) return 0;
  if (n > 0) {
    // At x = 10, n = 3 tests columns 9 to 11 and n = 4 tests 8 to 11.
    int32_t d = -(n / 2);
    for (int32_t j = x + d; j < x + d + n; ++j)
      for (int32_t i = y + d; i < y + d + n; ++i)
        if (init_FindPflanzeCovering(map, j, i)) return 0;
  }
  return 1;
}

init_Pflanze* init_SetPflanze(init_Pflanze* map, int32_t x, int32_t y, int32_t kind, int32_t felled) {
  if (!map) return nullptr;
  // A plant already on the cell is changed in place and keeps its id. Otherwise the first free
  // entry is taken and draws a new id; a full map gives null.
  init_Pflanze* e = init_FindPflanzeAt(map, x, y);
  for (int k = 0; !e && k < INIT_PFLANZEN; ++k) {
    if (used(map[k])) continue;
    e = &map[k];
    e->id = init_PflanzenId++;
    e->object = 0;
  }
  if (!e) return nullptr;
  e->kind = int16_t(kind);
  if (felled) {
    // Felling swaps only the 3D group. Stage and link stay as they are, and the stage still
    // selects the model.
    init_KillPflanzenObjekt(e);
    init_SetPflanzenMap(e, 1);
  } else {
    // Planting loads no group; init_LoadPflanzenMap does that later for entries that have none.
    e->link = -1;
    if (kind != 0) {
      e->stage = 1;
    } else {
      e->stage = INIT_PFLANZE_FREI;
      init_KillPflanzenObjekt(e);
    }
  }
  e->x = uint8_t(x);
  e->y = uint8_t(y);
  const init_PflanzenTyp* t = init_GetPflanzenTyp(kind);
  e->size = t ? t->size : 0;
  return e;
}

void init_GrowPflanzen(init_Pflanze* map) {
  if (!map) return;
  for (int e = 0; e < INIT_PFLANZEN; ++e) {
    if (!used(map[e])) continue;
    // The group goes even when the stage is already at its maximum; the load at the end builds the
    // groups anew from the current stages.
    init_KillPflanzenObjekt(&map[e]);
    const init_PflanzenTyp* t = init_GetPflanzenTyp(map[e].kind);
    if (t && map[e].stage < t->max_stage) ++map[e].stage;
  }
  init_LoadPflanzenMap(map);
}

bool init_PflanzenModelFile(const init_Pflanze* entry, int32_t felled, char* out, size_t size) {
  const init_PflanzenTyp* t = entry ? init_GetPflanzenTyp(entry->kind) : nullptr;
  if (!t || !out || size == 0) return false;
  // EICHE has two stages per model: stages 2 and 3 give model 1, stage 8 gives model 4. Stage 1
  // divides to 0 and is raised to 1, the lowest model number.
  int32_t model = t->stages_per_model ? entry->stage / t->stages_per_model : 1;
  if (model < 1) model = 1;
  int n = snprintf(out, size, felled ? "%svegetation/*pfl_%s_0%i_FALL.ogr" : "%svegetation/*pfl_%s_0%i.ogr",
                   "groups/", t->name, int(model));
  // snprintf returns the length it needed, so a name that did not fit counts as a failure.
  return n > 0 && size_t(n) < size;
}

d3_Object* init_GetPflanzenObjekt(const init_Pflanze* entry) {
  if (!entry || entry->object == 0) return nullptr;
  uint32_t own = own_handle(entry);
  return own != 0 && entry->object == own ? g_objects[own - 1] : nullptr;
}

// Deletes the object only if the entry holds its own handle, but clears the handle in either case,
// so a foreign one does not linger.
void init_KillPflanzenObjekt(init_Pflanze* entry) {
  if (!entry) return;
  uint32_t own = own_handle(entry);
  if (own != 0 && entry->object == own && g_objects[own - 1]) d3_KillObject(g_objects[own - 1]);
  if (own != 0) g_objects[own - 1] = nullptr;
  entry->object = 0;
}

void init_SetPflanzenMap(init_Pflanze* entry, int32_t felled) {
  char file[256];
  if (!init_PflanzenModelFile(entry, felled, file, sizeof file)) return; // a kind without a record
  uint32_t own = own_handle(entry);
  if (own == 0 || g_no_scene) return;
  d3_Object* obj = d3_LoadGroup(file, nullptr, nullptr);
  if (!obj) {
    char text[320];
    snprintf(text, sizeof text, "init_SetPflanzenMap(): Could not load 3D-Objekt-roup '%s'...", file);
    err_Log(__FILE__, __LINE__, text, 0);
    return;
  }
  // The old group is killed only after the new one has loaded, so a failed load keeps the old one
  // in place.
  init_KillPflanzenObjekt(entry);
  g_objects[own - 1] = obj;
  entry->object = own;
  char name[D3_NAME_SIZE];
  // Sixteen bytes stay free for the suffix: "_ID", up to 11 characters of number and the
  // terminator make 15.
  snprintf(name, sizeof name, "%.*s_ID%i", int(D3_NAME_SIZE) - 16, obj->name, int(entry->id));
  d3_SetObjectName(obj, name);
  const d3_fl_Floor* f = d3_CurrentFloor;
  // Heights lie row by row, at y * size + x. Without heights, or for a cell outside the grid, the
  // object is not moved.
  if (f && f->heights && entry->x < f->size && entry->y < f->size) {
    float h = float(f->heights[size_t(entry->y) * size_t(f->size) + entry->x]);
    d3_Vec3 p;
    // Grid x runs along axisX, grid y along axisZ and the height along axisY, starting at the
    // floor's origin.
    p.x = f->origin.x + entry->x * f->axisX.x + entry->y * f->axisZ.x + h * f->axisY.x;
    p.y = f->origin.y + entry->x * f->axisX.y + entry->y * f->axisZ.y + h * f->axisY.y;
    p.z = f->origin.z + entry->x * f->axisX.z + entry->y * f->axisZ.z + h * f->axisY.z;
    d3_SetObjectPos(obj, &p);
  }
  d3_RelightSubtree(obj);
}

// Loads what is missing first, then shows the whole map, which also brings back groups that
// init_RemovePflanzenMap has hidden.
int32_t init_LoadPflanzenMap(init_Pflanze* map) {
  if (!map) return 0;
  for (int e = 0; e < INIT_PFLANZEN; ++e)
    if (used(map[e]) && !init_GetPflanzenObjekt(&map[e])) init_SetPflanzenMap(&map[e], 0);
  for (int e = 0; e < INIT_PFLANZEN; ++e)
    if (d3_Object* obj = used(map[e]) ? init_GetPflanzenObjekt(&map[e]) : nullptr) d3_ShowObjectTree(obj, true);
  return 1;
}

int32_t init_RemovePflanzenMap(init_Pflanze* map) {
  if (!map) return 0;
  // The groups are only hidden. Objects and handles stay, so the next load need not read them
  // again.
  for (int e = 0; e < INIT_PFLANZEN; ++e)
    if (d3_Object* obj = used(map[e]) ? init_GetPflanzenObjekt(&map[e]) : nullptr) d3_ShowObjectTree(obj, false);
  return 1;
}

// Pair this with init_LeavePflanzenScene even when no scene was found: g_no_scene stays set until
// then and stops later loads.
int32_t init_EnterPflanzenScene(gm_GebaeudeInst* garden) {
  const int32_t scene = garden ? init_GetGebaeudeUniverse(garden) : -1;
  if (scene < 0 || scene >= D3_MAX_UNIVERSES) {
    g_no_scene = true;
    return kNoScene;
  }
  const int32_t saved = d3_CurrentUniverse;
  if (scene != saved) d3_Hook.d3_SetUniverse(scene, true);
  return saved;
}

void init_LeavePflanzenScene(int32_t token) {
  if (token == kNoScene) {
    g_no_scene = false;
  } else if (token >= 0 && token < D3_MAX_UNIVERSES && token != d3_CurrentUniverse) {
    d3_Hook.d3_SetUniverse(token, true);
  }
}

void init_GrowAllPflanzen() {
  for (int slot = 0; lpGebaeudeINST && slot < GM_MAX_GEBAEUDE; ++slot) {
    gm_GebaeudeInst* geb = &lpGebaeudeINST[slot];
    init_Pflanze* map = geb->prototype == GM_GARDEN ? init_PflanzenMap(gm_GetPlantMap(geb)) : nullptr;
    if (!map) continue;
    int32_t token = init_EnterPflanzenScene(geb);
    init_GrowPflanzen(map);
    init_LeavePflanzenScene(token);
  }
}

uint32_t init_PflanzenCrc() {
  // The counter opens the chain because it decides the id of the next plant.
  uint32_t crc = gm_CrcBlock(GM_CRC_PFLANZEN, -1, &init_PflanzenId, sizeof init_PflanzenId);
  for (int slot = 0; lpGebaeudeINST && slot < GM_MAX_GEBAEUDE; ++slot) {
    const auto* map = reinterpret_cast<const init_Pflanze*>(gm_GetPlantMap(&lpGebaeudeINST[slot]));
    for (int e = 0; map && e < INIT_PFLANZEN; ++e) {
      init_Pflanze copy = map[e];
      // The handle depends on whether a group has been loaded, not on the plant's state, so it is
      // cleared in a copy and the map stays untouched. Free entries are summed too.
      copy.object = 0;
      crc = gm_CrcRecord(crc, GM_CRC_PFLANZEN, slot * INIT_PFLANZEN + e, &copy, sizeof copy);
    }
  }
  return crc;
}

void init_ForgetPflanzenObjekte(int32_t slot) {
  // The objects are not killed here. Entries may keep their handles, but these now lead to null,
  // so the next load builds the groups again.
  if (slot < 0)
    std::memset(g_objects, 0, sizeof g_objects);
  else if (slot < GM_MAX_GEBAEUDE)
    std::memset(&g_objects[slot * INIT_PFLANZEN], 0, INIT_PFLANZEN * sizeof(d3_Object*));
}
