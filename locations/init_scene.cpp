// Interior scenes and scene slots. Each room prototype and public building prototype has its
// interior scene in a universe of its own, loaded on demand and kept for the rest of the game;
// a deflated universe is read from its file again on the next visit. The room set-up binds the
// loaded interior to the building visited; leaving switches the town view back on.
#include "locations/init_scene.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "engine3d/d3_figure.h"
#include "engine3d/d3_fl.h"
#include "engine3d/d3.h"
#include "engine3d/d3_groups.h"
#include "engine3d/d3_scenevals.h"
#include "engine3d/d3_events.h"
#include "engine3d/d3qt.h"
#include "engine3d/d3_universe.h"
#include "gamestate/eval_geb.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_date.h"
#include "gamestate/gm_dynastie.h"
#include "gamestate/gm_gebaeude.h"
#include "gamestate/gm_hooks.h"
#include "gamestate/gm_objekt.h"
#include "gamestate/gm_pflanze.h"
#include "locations/init_bind.h"
#include "locations/lc.h"
#include "locations/lc_commands.h"
#include "locations/lc_contacts.h"
#include "locations/lc_init.h"
#include "locations/lc_location.h"
#include "locations/lc_screen.h"
#include "platform/err.h"
#include "platform/path.h"
#include "platform/sb.h"
#include "platform/tb.h"
#include "platform/vfs.h"
#include "scripts/evt_cmd.h"
#include "scripts/evt_commands.h"
#include "town/ew_persons.h"
#include "units/d2.v1/d2_fade.h"
#include "units/d2.v1/d2_obj.h"

// Loads interiors into engine universes of their own and prepares them for a visit. The two slot
// tables map a prototype to its universe; load_interior fills or rereads that universe and then
// returns to the one that was current. The visit has to switch to it before init_SetupInterior
// binds the objects and figures and init_SetupRoomScene starts script and sounds;
// init_LeaveRoomScene stops these again. The building, room, script and ambient voices kept here
// describe one open interior at a time. init_InstallSceneOps hands the entry points to the game
// screen.
uint8_t init_ObjektSlots[GM_MAX_OBJ_PROT];
uint8_t init_GebaeudeSlots[GM_MAX_GEB_PROT];
// The building whose interior was set up last. Leaving does not clear it; a reset or the freeing
// of the scenes does.
gm_GebaeudeInst* init_InteriorGebaeude = nullptr;
// The open room, whose children init_BindRoomObject searches; null in the main area.
gm_ObjektInst* init_RoomObjekt = nullptr;
int32_t init_RoomScript = -1;
d3qt_Node* init_TownQuadtree = nullptr;
float init_TownZoom = INIT_TOWN_ZOOM;

namespace {

constexpr int32_t kFigureSlots = 512;
// A figure this close to the origin on each axis counts as not placed yet.
constexpr float kOriginNear = 0.5f;
constexpr int32_t kGebaeudePlants = 30; // the garden: its interior loads at once
constexpr int32_t kEntered = 4;

constexpr int32_t kAmbientFadeOut = 2000;
// The light falloff of interiors, and the town's range and step a room's leaving restores.
constexpr float kInteriorFalloff = 2048.0f;
constexpr float kTownFalloff = 1024.0f;
constexpr float kTownFalloffStep = 64.0f;
// The fade to black before a load from the game screen: its texture, its timer events, the
// frames it may take at most (a frozen timer ends it there).
constexpr const char* kFadeTexture = "BLACK";
constexpr int32_t kFadeEvents = 50;
constexpr int32_t kFadeFrameLimit = 200;

struct Ambient {
  tp_sb_voice* voice;
  char name[32];
};
// The first ambient_count entries hold started voices, which init_LeaveRoomScene stops.
Ambient ambient[INIT_AMBIENT_VOICES];
int32_t ambient_count = 0;

// What init_ApplyFloorDetail set last, kept to spare the engine a repeated change; 0 means nothing
// set yet.
int32_t tile_size = 0;
int32_t town_step = 0;

// Reads into the current universe, so the caller switches first. The file is closed whether the
// scene loaded or not.
int32_t load_file(const char* path, void (*progress)(int32_t, int32_t, int32_t)) {
  tp_vfs_file* f = vfs_Root ? vfs_Tfopen(path, "rb", vfs_Root) : nullptr;
  if (!f) return 0;
  int32_t ok = d3_LoadScene(nullptr, f, progress);
  vfs_fclose(f);
  return ok ? 1 : 0;
}

init_SceneFileLoader file_loader = load_file;

void progress_cb(int32_t stage, int32_t done, int32_t all) { gm_Hook.main_SceneLoadProgress(stage, done, all); }

void set_universe(int32_t n) { d3_Hook.d3_SetUniverse(n, false); }

// The universe's record as saved, or the live deflated state for the current one.
uint8_t deflate_bits(int32_t n) { return n == d3_CurrentUniverse ? d3_DeflateState : d3_Universes[n].deflate; }

// The comma drops the result of init_LinkSceneObject, as its 0 for a name without a match would
// end the walk.
int32_t link_cb(d3_Object* obj, void*) { return init_LinkSceneObject(obj), 1; }

// Every root of the current universe that is neither a figure nor the cart it pulls goes (a
// reload brings the scene's own objects back from the file).
void clear_scene_objects() {
  // Done while the objects still exist; afterwards the table would lead to freed ones.
  init_ForgetObjekt3D(d3_CurrentUniversePtr);
  // Two entries per figure slot, its object and its cart, so the array cannot overflow.
  d3_Object* keep[2 * kFigureSlots];
  int32_t n = 0;
  for (int32_t s = 0; s < kFigureSlots; ++s)
    if (ch_Character* fig = ch_GetFigureAt(s)) {
      if (d3_Object* o = ch_GetObject(fig)) keep[n++] = o;
      if (d3_Object* cart = ch_GetTransport(fig)) keep[n++] = cart;
    }
  for (d3_Object* o = d3_RootHead.next; o && o != &d3_RootEnd;) {
    // Read before the object is killed, since its links go with it.
    d3_Object* next = o->next;
    bool figure = false;
    for (int32_t i = 0; i < n && !figure; ++i) figure = keep[i] == o;
    // The current camera stays for the loader, which replaces it by the file's.
    if (!figure && o != d3_CurrentCamera) {
      // The main camera may be another object than the current one; its pointer must not outlive
      // it.
      if (o == d3_MainCamera) d3_MainCamera = nullptr;
      d3_KillObject(o);
    }
    o = next;
  }
}

d3_Object* find_named(const char* name) { return d3_FindObject(nullptr, D3_WALK_ALL, name, nullptr); }

bool world_pos_of(const char* name, d3_Vec3* out) {
  d3_Object* o = find_named(name);
  if (!o) return false;
  d3_GetWorldPos(o, &o->pos, out);
  return true;
}

// The figures of the reloaded current universe back on their places.
void place_figures(bool object_scene) {
  // Looked up after the reload, because the old dummies went with the old scene.
  d3_Vec3 transporter{}, eingang{}, entry{};
  const bool has_t = world_pos_of("dummy_TRANSPORTER", &transporter);
  const bool has_e = world_pos_of("dummy_EINGANG", &eingang);
  const bool has_x = world_pos_of("dummy_TRANSPORTER_ENTRY", &entry);
  for (int32_t s = 0; s < kFigureSlots; ++s) {
    ch_Character* fig = ch_GetFigureAt(s);
    if (!fig || ch_GetUniverse(fig) != d3_CurrentUniverse) continue;
    d3_Vec3 pos{}, wait{};
    ch_GetPosition(fig, &pos);
    // Asked for anew for each figure, so that figures without a place can be spread over several
    // dummies.
    d3_Object* w = d3_Hook.ch_GetRndWaitDummy();
    if (w) {
      d3_GetWorldPos(w, &w->pos, &wait);
    }
    init_PlaceCandidates c = {has_t ? &transporter : nullptr, w ? &wait : nullptr, has_e ? &eingang : nullptr,
                              has_x ? &entry : nullptr};
    d3_Vec3 to{};
    // A figure near the origin is moved to a candidate place; others keep their own position, and
    // in a room's scene they are set on the reloaded ground.
    if (init_FigurePlace(&pos, ch_IsCart(fig), &c, &to)) {
      d3_Hook.ch_SetPosition(fig, &to, 1);
    } else {
      d3_Hook.ch_SetPosition(fig, &pos, 1);
      if (object_scene) d3_Hook.ch_SnapToGround(fig, 1);
    }
  }
}

// The game clock's procedure held while a scene loads, in a game this machine decides alone.
struct ClockHold {
  bool held = false;
  // held is set just when this object did the pausing. A clock that was paused before stays paused
  // when the hold ends.
  ClockHold() {
    tb_Proc p = gm_Hook.main_ClockProc;
    if ((main_GameMode & MAIN_MODE_DECIDES) && p && !tb_IsFunctionPaused(p)) held = tb_PauseFunction(p, 1) != 0;
  }
  ~ClockHold() {
    if (held) tb_PauseFunction(gm_Hook.main_ClockProc, 0);
  }
};

// From the game screen (a building's load also during a quick jump) the screen fades to
// black over frames of the loading word before the file is read.
void fade_to_black(bool building) {
  gm_GebaeudeInst* jump = nullptr;
  gm_ObjektInst* jump_room = nullptr;
  const bool jumping = building && gm_Hook.sv_GetQuickJump(&jump, &jump_room);
  if (!lc_TownScreenActive && !jumping) return;
  d2_FadeInfo* fade = d2_AddFade(0, 0, d2_ScreenWidth, d2_ScreenHeight, kFadeTexture, kFadeEvents, D2_FADE_IN);
  if (!fade) return;
  const uint32_t start = fade->start;
  // Ends when the timer has counted kFadeEvents, when kFadeFrameLimit frames are drawn, or when
  // MASTER returns 0. The unsigned difference stays right when the counter wraps.
  for (int32_t i = 0; i < kFadeFrameLimit && tb_Calls.load() - start < uint32_t(kFadeEvents); ++i)
    if (!gm_Hook.MASTER(0, LC_WORD_LOADING)) break;
  d2_RemoveFade(fade);
}

// Loads or reloads one interior scene: the path from the format and the prototype's name,
// upper-cased; the universe, or -1.
int32_t load_interior(uint8_t* slot_byte, const char* format, const char* proto_name, bool building, const char* who) {
  // A prototype name comes from the data files: one that is no plain file name finds nothing.
  if (!init_IsPlainName(proto_name)) return -1;
  char path[PATH_MAX_LEN];
  int n = std::snprintf(path, sizeof path, format, proto_name);
  // A cut path could name another file, so it is refused.
  if (n < 0 || size_t(n) >= sizeof path) return -1;
  for (char* c = path; *c; ++c)
    if (*c >= 'a' && *c <= 'z') *c = char(*c - 'a' + 'A');
  const int32_t before = d3_CurrentUniverse;
  const uint32_t mask = building ? INIT_MASK_GEBAEUDE : INIT_MASK_ROOM;
  // Lives until the function returns, so the clock also goes on after a failed load.
  ClockHold clock;
  // Three cases follow: no universe yet, one that is deflated, and one that is ready. The last
  // needs no file and just returns its number.
  int32_t slot = *slot_byte == INIT_NO_SLOT ? -1 : *slot_byte;
  if (slot < 0) {
    slot = init_GetFreeUniverse();
    if (slot < 0) {
      err_Messagef("%s:Could not find a free universe...", who);
      return -1;
    }
    fade_to_black(building);
    set_universe(slot);
    // The slot byte is written after a successful load alone, so a failure leaves the prototype
    // without a universe and the next call tries again.
    if (!file_loader(path, progress_cb)) {
      set_universe(before);
      return -1;
    }
    if (building) init_ApplyFloorDetail(d3_CurrentFloor, 1);
    // Links come from the names just loaded; the bind walk of a visit depends on them.
    d3_WalkObjects(d3_CurrentUniversePtr, nullptr, mask, link_cb, nullptr);
    d3_WalkObjects(d3_CurrentUniversePtr, nullptr, INIT_MASK_LIGHTS, init_FixLightRanges, nullptr);
    *slot_byte = uint8_t(slot);
    set_universe(before);
    return slot;
  }
  if (init_IsDeflated(slot)) {
    fade_to_black(building);
    set_universe(slot);
    // The file brings its objects again, so the old ones must go first or the scene would hold
    // them twice.
    clear_scene_objects();
    if (!file_loader(path, progress_cb)) {
      // Still marked deflated, so the next visit reads the file again. The number is returned all
      // the same, as the universe stays assigned.
      init_SetDeflated(slot, true);
      set_universe(before);
      return slot;
    }
    if (building) init_ApplyFloorDetail(d3_CurrentFloor, 1);
    // The grid is built from the floor and the floor was just replaced; it has to be current
    // before the figures are placed.
    if (d3_CurrentUniversePtr->walk_grid) d3sm_Build(d3_CurrentUniversePtr->walk_grid, d3_CurrentFloor);
    d3_WalkObjects(d3_CurrentUniversePtr, nullptr, mask, link_cb, nullptr);
    d3_WalkObjects(d3_CurrentUniversePtr, nullptr, INIT_MASK_LIGHTS, init_FixLightRanges, nullptr);
    place_figures(!building);
    init_SetDeflated(slot, false);
  }
  set_universe(before);
  return slot;
}

// Returns a static buffer that the next call overwrites. It is one byte longer than the field, so
// a name that fills it is still terminated; an unknown prototype gives an empty name.
const char* objekt_name(int32_t prototype) {
  const gm_ObjektProt* p = gm_ObjProt(prototype);
  static char name[GM_NAME_LEN + 1];
  std::memset(name, 0, sizeof name);
  if (p) std::memcpy(name, p->name, GM_NAME_LEN);
  return name;
}

// Keeps a buffer apart from objekt_name, so one result of each can be in use at once.
const char* gebaeude_name(int32_t prototype) {
  const gm_GebaeudeProt* p = gm_GebProt(prototype);
  static char name[GM_NAME_LEN + 1];
  std::memset(name, 0, sizeof name);
  if (p) std::memcpy(name, p->name, GM_NAME_LEN);
  return name;
}

// Reserves a universe for a prototype without loading it: marked deflated, named after it.
int32_t reserve(uint8_t* slot_byte, const char* name) {
  int32_t slot = init_GetFreeUniverse();
  if (slot < 0) return -1;
  *slot_byte = uint8_t(slot);
  d3_Universe& u = d3_Universes[slot];
  // Made up now: a first switch into an unused universe would set it up and drop the mark.
  if (!u.first) d3_CreateDefaultCamera(&u);
  std::snprintf(u.name, sizeof u.name, "%s", name);
  init_SetDeflated(slot, true);
  return slot;
}

// The engine's reset frees every tree: one it freed is only forgotten here.
void free_town_tree() {
  if (d3qt_IsLive(init_TownQuadtree)) d3qt_FreeNode(init_TownQuadtree);
  init_TownQuadtree = nullptr;
}

bool is_local_operator(const gm_GebaeudeInst* geb) {
  return geb && gm_CurrentPlayer && geb->betreiber == gm_CurrentPlayer->slot;
}

// The tables read as empty from the start.
struct Start {
  Start() { init_ResetSceneSlots(); }
} start;

} // namespace

// ---- slots ----

void init_ResetSceneSlots() {
  // Zeroed bytes would read as universe 0, the town, so INIT_NO_SLOT has to be written before the
  // first lookup.
  std::memset(init_ObjektSlots, INIT_NO_SLOT, sizeof init_ObjektSlots);
  std::memset(init_GebaeudeSlots, INIT_NO_SLOT, sizeof init_GebaeudeSlots);
  init_InteriorGebaeude = nullptr;
  init_RoomObjekt = nullptr;
  init_RoomScript = -1;
  ambient_count = 0;
  init_TownQuadtree = nullptr;
  init_ResetObjekt3D();
}

void init_SetSceneFileLoader(init_SceneFileLoader loader) { file_loader = loader ? loader : load_file; }

// Starts at 1, as 0 is the town. Both tables are searched because a reserved universe has no scene
// yet and could pass for empty; the current one is left out too. Gives -1 when none is left.
int32_t init_GetFreeUniverse() {
  for (int32_t n = 1; n < D3_MAX_UNIVERSES; ++n) {
    bool named = false;
    for (uint8_t b : init_ObjektSlots) named = named || b == n;
    for (uint8_t b : init_GebaeudeSlots) named = named || b == n;
    if (named) continue;
    if (n == d3_CurrentUniverse) continue;
    if (!d3_Universes[n].first || d3_UniverseEmpty(&d3_Universes[n])) return n;
  }
  return -1;
}

bool init_IsDeflated(int32_t n) { return n >= 0 && n < D3_MAX_UNIVERSES && (deflate_bits(n) & 1) != 0; }

// Changes bit 0 and keeps the others. For the current universe the live state is written along
// with the record, so the mark holds before and after a switch.
void init_SetDeflated(int32_t n, bool on) {
  if (n < 0 || n >= D3_MAX_UNIVERSES) return;
  uint8_t bits = deflate_bits(n);
  bits = on ? uint8_t(bits | 1) : uint8_t(bits & ~1);
  if (n == d3_CurrentUniverse) d3_DeflateState = bits;
  d3_Universes[n].deflate = bits;
}

void init_FreeScenes() {
  // The screen's contacts point into these scenes: let them go while their objects live.
  gm_Hook.sv_ResetStatusTexts();
  set_universe(0);
  // The tree refers to the town's objects, so it is freed before they are.
  free_town_tree();
  d3_ClearUniverse();
  for (uint8_t* table : {init_ObjektSlots, init_GebaeudeSlots}) {
    const int count = table == init_ObjektSlots ? GM_MAX_OBJ_PROT : GM_MAX_GEB_PROT;
    for (int i = 0; i < count; ++i) {
      // Passes over INIT_NO_SLOT and the town. A number beyond the engine's universes is just
      // reset, without a switch to it.
      if (table[i] < 1 || table[i] > INIT_MAX_SLOT) continue;
      if (table[i] < D3_MAX_UNIVERSES) {
        set_universe(table[i]);
        // Before the clearing, while the bindings still lead to live objects.
        init_ForgetObjekt3D(d3_CurrentUniversePtr);
        d3_ClearUniverse();
      }
      table[i] = INIT_NO_SLOT;
    }
  }
  // The last universe cleared must not stay current.
  set_universe(0);
  for (d3_Universe& u : d3_Universes)
    if (u.walk_grid) {
      d3sm_Free(u.walk_grid);
      // Cleared so that load_interior does not build into a freed grid and a second call does not
      // free it again.
      u.walk_grid = nullptr;
    }
  init_InteriorGebaeude = nullptr;
  init_RoomObjekt = nullptr;
  init_ResetObjekt3D();
}

int32_t init_LoadObjektScene(int32_t prototype) {
  if (prototype <= 0 || prototype >= GM_MAX_OBJ_PROT) return -1;
  return load_interior(&init_ObjektSlots[prototype], "scenes/*ob_%s.ed3", objekt_name(prototype), false,
                       "init_LoadObjektScene");
}

int32_t init_LoadGebaeudeScene(int32_t prototype) {
  if (prototype <= 0 || prototype >= GM_MAX_GEB_PROT) return -1;
  return load_interior(&init_GebaeudeSlots[prototype], "scenes/*gb_%s.ed3", gebaeude_name(prototype), true,
                       "init_LoadGebaeudeScene");
}

// May load or reserve. The open room is loaded at once; for another one a number is enough for
// now, and its file is read when it is visited. Gives -1 for an unusable prototype or when no
// universe is free.
int32_t init_GetObjektUniverse(gm_ObjektInst* room) {
  if (!room || room->prototype <= 0 || room->prototype >= GM_MAX_OBJ_PROT) return -1;
  uint8_t& b = init_ObjektSlots[room->prototype];
  if (b != INIT_NO_SLOT) return b;
  if (room == lc_CurrentRaum) return init_LoadObjektScene(room->prototype);
  return reserve(&b, objekt_name(room->prototype));
}

// The same rule for buildings: the open public one and the garden load at once, others get a
// reserved number.
int32_t init_GetGebaeudeUniverse(gm_GebaeudeInst* geb) {
  if (!geb || geb->prototype <= 0 || geb->prototype >= GM_MAX_GEB_PROT) return -1;
  uint8_t& b = init_GebaeudeSlots[geb->prototype];
  if (b != INIT_NO_SLOT) return b;
  if (geb == lc_CurOeffentlich || geb->prototype == kGebaeudePlants)
    return init_LoadGebaeudeScene(geb->prototype);
  return reserve(&b, gebaeude_name(geb->prototype));
}

// The town's meshes of detail groups 0, 1, 3 and 4 take part in a new town quadtree.
void init_RebuildQuadtree() {
  // Works on the town from whatever universe is current and switches back at the end. The objects
  // are flagged before the new tree is created, so that it can take them in.
  const int32_t before = d3_CurrentUniverse;
  if (before != 0) set_universe(0);
  free_town_tree();
  d3_WalkObjects(d3_CurrentUniversePtr, nullptr, INIT_QT_MASK,
                 [](d3_Object* o, void*) -> int32_t {
                   const uint8_t g = o->detail_group;
                   if (g == 0 || g == 1 || g == 3 || g == 4) o->flags_d |= D3_D_QUADTREE;
                   return 1;
                 },
                 nullptr);
  init_TownQuadtree = d3qt_Create(nullptr, INIT_QT_MASK, INIT_QT_SPLIT, INIT_QT_DEPTH);
  if (before != 0) set_universe(before);
}

// ---- lights, figures, floors ----

int32_t init_FixLightRanges(d3_Object* obj, void*) {
  // Fills in light values the file left at 0. A nonzero result also marks the light as done, so a
  // later walk does not shrink its range again.
  if (!obj || !obj->light_info || obj->type <= D3_TYPE_MESH) return 1;
  // The entry is treated as 14 floats, which holds as long as it has no other size.
  static_assert(sizeof(d3_LightSetEntry) == 14 * sizeof(float));
  for (d3_LightSetEntry& e : obj->light_info->sets) {
    float f[14];
    std::memcpy(f, &e, sizeof f);
    if (f[8] != 0.0f) continue;
    // Taken from the range before that is scaled: with f[6] = 100 and f[7] = 300, f[8] becomes 20,
    // and then f[7] becomes 240.
    f[8] = 0.05f * (f[6] + f[7]);
    f[7] = f[7] * 0.8f;
    f[9] = f[9] * 0.5f;
    std::memcpy(&e, f, sizeof f);
  }
  // The object's own light values are kept apart from the sets and get the same treatment.
  if (obj->light.z == 0.0f) {
    obj->light.z = 0.05f * (obj->light.x + obj->light.y);
    obj->light.y = obj->light.y * 0.8f;
  }
  return 1;
}

// Picks a place for a figure that stands at the origin: (0.3, 0, -0.5) qualifies, (0.6, 0, 0) does
// not. A cart prefers the transporter dummy. Otherwise, and for a cart without one, the order is
// wait dummy, eingang, transporter entry. On false the output is untouched.
bool init_FigurePlace(const d3_Vec3* pos, bool is_cart, const init_PlaceCandidates* c, d3_Vec3* out) {
  if (!pos || !c || !out) return false;
  if (std::fabs(pos->x) > kOriginNear || std::fabs(pos->y) > kOriginNear || std::fabs(pos->z) > kOriginNear) return false;
  const d3_Vec3* to = nullptr;
  if (is_cart && c->transporter)
    to = c->transporter;
  else if (c->wait)
    to = c->wait;
  else if (c->eingang)
    to = c->eingang;
  else
    to = c->transporter_entry;
  if (!to) return false;
  *out = *to;
  return true;
}

// The three values are the divide, the tile size and the step. In the town a floor of kind 64 has
// fixed values whatever the option; an unknown option gives a divide of -1, which leaves the
// floor's own one alone.
init_FloorDetail init_FloorDetailRule(bool interior, int32_t floor_size, int32_t option) {
  if (interior) return {option == 2 ? 0 : 1, 64, 0};
  if (floor_size == 64) return {0, 64, 1};
  switch (option) {
  case 0: return {2, 128, 4};
  case 1: return {1, 64, 2};
  case 2: return {0, 64, 1};
  default: return {-1, 0, 0};
  }
}

int32_t init_GetFloorTileSize() { return tile_size; }
int32_t init_GetTownFloorStep() { return town_step; }

void init_ResetFloorDetail() {
  tile_size = 0;
  town_step = 0;
}

void init_ApplyFloorDetail(d3_fl_Floor* floor, int32_t force) {
  if (!floor) return;
  const bool interior = d3_CurrentUniverse != 0;
  init_FloorDetail r = init_FloorDetailRule(interior, d3_fl_GetKind(floor), sv_FloorDetail);
  // The interior rule gives a step of 0, so the town's step survives a visit.
  if (!interior && r.step) town_step = r.step;
  if (r.tile != tile_size || force) {
    // Remembered even when it is 0, though the engine is given a nonzero size alone.
    tile_size = r.tile;
    if (r.tile) d3_fl_SetTextureSize(r.tile);
  }
  if (r.divide < 0) return;
  // The divide is held as one of three bits: 0, 1 and 2 become 4, 8 and 16, which together make
  // the mask 0x1C.
  static constexpr uint8_t kBits[3] = {4, 8, 16};
  const uint8_t bits = kBits[r.divide];
  if ((floor->flags & 0x1C) != bits || force) {
    floor->flags = uint8_t((floor->flags & ~0x1C) | bits);
    d3_fl_SetDivide(floor, r.divide, 1);
  }
}

// ---- the town view ----

bool init_GetSavedCamera(const gm_Character* person, d3_Vec3* pos, d3_Vec3* angles, float* zoom) {
  // The dynasty record holds the camera as raw bytes: position in block1, angles in block2, zoom
  // in letztes. The zoom is also the mark, as INIT_NO_CAMERA there means nothing was saved.
  // Outputs passed as null are skipped.
  const gm_Dynastie* d = person ? gm_GetDynastie(person) : nullptr;
  if (!d) return false;
  float z = 0.0f;
  std::memcpy(&z, &d->letztes, sizeof z);
  if (z == INIT_NO_CAMERA) return false;
  static_assert(sizeof d->block1 >= sizeof(d3_Vec3) && sizeof d->block2 == sizeof(d3_Vec3));
  if (pos) std::memcpy(pos, d->block1, sizeof *pos);
  if (angles) std::memcpy(angles, d->block2, sizeof *angles);
  if (zoom) *zoom = z;
  return true;
}

// Stores the same layout that init_GetSavedCamera reads. The bytes are copied, not converted, so
// the values come back exactly.
void init_SaveCamera(const gm_Character* person, const d3_Vec3* pos, const d3_Vec3* angles, float zoom) {
  gm_Dynastie* d = person ? gm_GetDynastie(person) : nullptr;
  if (!d || !pos || !angles) return;
  std::memcpy(d->block1, pos, sizeof *pos);
  std::memcpy(d->block2, angles, sizeof *angles);
  std::memcpy(&d->letztes, &zoom, sizeof zoom);
}

void init_SetupCityView() {
  d3_Hook.d3_SetOutdoorLightParams();
  // The rest changes the current universe's objects and floor, so it must not run on an interior.
  if (d3_CurrentUniverse != 0) return;
  d3_Vec3 pos{}, angles{};
  float zoom = INIT_TOWN_ZOOM;
  if (d3_MainCamera && init_GetSavedCamera(gm_CurrentPlayer, &pos, &angles, &zoom)) {
    d3_SetObjectPos(d3_MainCamera, &pos);
    d3_SetObjectAngles(d3_MainCamera, &angles);
    init_TownZoom = zoom;
  } else {
    init_TownZoom = INIT_TOWN_ZOOM;
    // Without a saved view just the zoom is reset; the camera keeps the place it has.
    gm_Hook.sv_SetCameraZoom(INIT_TOWN_ZOOM);
  }
  for (gm_Character& c : gm_Characters) {
    if (c.slot == GM_SLOT_NONE) continue;
    ch_Character* fig = gm_GetCharFigur(&c);
    // Building id -1 means the figure is out in the open. Those inside a building are left as they
    // are.
    if (!fig || ch_GetUniverse(fig) != 0 || ch_GetBuildingId(fig) != -1) continue;
    d3_Hook.ch_SetVisible(fig, 1);
    ew_SelectTextur(&c);
  }
  d3_Scene.season = gm_GetSeason(&gm_CurrentDate);
  d3_WalkObjects(d3_CurrentUniversePtr, nullptr, INIT_MASK_PLANTS, init_SeasonPlantTextures, nullptr);
  d3_WalkObjects(d3_CurrentUniversePtr, nullptr, INIT_MASK_TEXTURES, init_SelectSeasonTextures, nullptr);
  init_FireSceneEvent(kEntered);
  init_SelectSeason();
  init_ApplyFloorDetail(d3_CurrentFloor, 0);
  d3_Scene.outdoor = 1;
  // An option of 30 gives a brightness of 0.7.
  d3_Scene.brightness = 1.0f - 0.01f * float(sv_BrightnessOption);
  gm_Hook.sv_UpdateDayLight(&gm_CurrentDate);
  d3_RestoreTextures(true);
}

// ---- the room set-up ----

void init_SetupInterior(gm_GebaeudeInst* geb, int room_prototype) {
  if (!geb) return;
  // Looks the room up among the building's own objects; without it the building's main scene is
  // used.
  gm_ObjektInst* room = room_prototype > 0 ? gm_FindInTree(gm_FirstObjekt(geb), room_prototype) : nullptr;
  int32_t slot = -1;
  gm_ObjektInst* current_room = nullptr;
  if (room && room_prototype != INIT_MAIN_AREA) {
    slot = init_ObjektSlots[room_prototype] == INIT_NO_SLOT ? -1 : init_ObjektSlots[room_prototype];
    current_room = room;
  } else {
    slot = init_GebaeudeSlots[geb->prototype] == INIT_NO_SLOT ? -1 : init_GebaeudeSlots[geb->prototype];
  }
  // Nothing is loaded here: the interior must already be the current universe, otherwise the call
  // does nothing.
  if (slot < 0 || slot != d3_CurrentUniverse) return;
  if (lc_OpenBuilding() && lc_OpenBuilding() != geb) return;
  // Before the bind walk, which chooses its search list by it.
  init_RoomObjekt = current_room;

  if (d3_Object* details = find_named("ordner_DETAILS")) d3_ShowObjectTree(details, sv_FloorDetail != 0);
  // In the main area the building's id also stands for the room; the third id is passed on
  // unchanged.
  lc_SetLocationIds(geb->id, current_room ? current_room->id : geb->id, lc_LocationIds[2]);
  d3_Scene.season = gm_GetSeason(&gm_CurrentDate);
  d3_Scene.outdoor = 0;
  d3_Scene.falloff_range = kInteriorFalloff;
  d3_Scene.fog_blend = 1.0f;

  if (gm_IsOeffentlich(geb)) {
    d3_WalkObjects(d3_CurrentUniversePtr, nullptr, INIT_MASK_TEXTURES, init_SeasonPlantTextures, nullptr);
    d3_WalkObjects(d3_CurrentUniversePtr, nullptr, INIT_MASK_TEXTURES, init_SelectSeasonTextures, nullptr);
  }
  if (geb->prototype == kGebaeudePlants && room_prototype == INIT_MAIN_AREA) init_LoadPflanzenMap(init_PflanzenMap(gm_GetPlantMap(geb)));

  init_InteriorGebaeude = geb;
  // The gate walk comes second, because the room walk also covers nodes and may clear their hot
  // mark.
  d3_WalkObjects(d3_CurrentUniversePtr, nullptr, INIT_MASK_ROOM, init_BindRoomObject, geb);
  d3_WalkObjects(d3_CurrentUniversePtr, nullptr, INIT_MASK_NODE, init_BindGateObject, geb);
  if (gm_GebKlasse(geb) == 2) gm_UpdateWohnhaus(geb);

  // The persons standing in the building, as many as the room shows; the carts of the
  // building, and no other figure of this scene.
  const int32_t limit = gm_GebKlasse(geb) == 1 ? 4 : 8;
  int32_t shown = 0;
  for (gm_Character& c : gm_Characters) {
    if (c.slot == GM_SLOT_NONE) continue;
    ch_Character* fig = gm_GetCharFigur(&c);
    if (!fig || ch_GetUniverse(fig) != d3_CurrentUniverse) continue;
    // The scene is shared, so figures of other buildings are hidden here too. With a limit of 4,
    // the fifth person found in the building stays hidden.
    const bool show = ch_GetBuildingId(fig) == geb->id && shown < limit;
    d3_Hook.ch_SetVisible(fig, show ? 1 : 0);
    if (!show) continue;
    ++shown;
    ew_SelectTextur(&c);
    ew_SelectKopf(&c);
  }
  for (int32_t i = 0; lpObjekteINST && i < GM_MAX_OBJEKTE; ++i) {
    gm_ObjektInst& o = lpObjekteINST[i];
    if (o.prototype == 0 || gm_ObjKlasse(o.prototype) != GM_OBJ_CART_KLASSE) continue;
    ch_Character* fig = gm_GetObjektFigur(&o);
    // Carts follow the building that owns them and do not count towards the limit on persons.
    if (fig && ch_GetUniverse(fig) == d3_CurrentUniverse) d3_Hook.ch_SetVisible(fig, gm_FindObjektGebaeude(&o) == geb ? 1 : 0);
  }
}

namespace {

// Tried in this order; the first contact found in the scene is used.
constexpr const char* kEinkauf[] = {"contact_EINKAUF", "contact_EINKAUF_METALL", "contact_EINKAUF_SKRIPTE",
                                    "contact_EINKAUF_HOLZ", "contact_EINKAUF_STEIN"};

} // namespace

void init_StartAmbient(gm_GebaeudeInst* geb) {
  if (!geb || !gm_IsOeffentlich(geb)) return;
  const uint8_t season = gm_GetSeason(&gm_CurrentDate);
  const int32_t hour = gm_CurrentDate.hour;
  auto play = [](const char* name, int32_t volume, int32_t fade) {
    // A full table drops further sounds, since a voice without an entry could not be stopped on
    // leaving.
    if (ambient_count >= INIT_AMBIENT_VOICES) return;
    // The product is truncated: a factor of 0.5 turns 127 into 63.
    const int32_t v = int32_t(gm_Hook.snd_AmbientFactor() * float(volume));
    if (tp_sb_voice* voice = sb_PlaySample(nullptr, name, 0, 63, v, fade, 0)) {
      ambient[ambient_count].voice = voice;
      std::snprintf(ambient[ambient_count].name, sizeof ambient[ambient_count].name, "%s", name);
      ++ambient_count;
    }
  };
  if (season == 0 || season == 1) {
    play("Voegel_s", 127, 4000);
    play("Voegel_s", 100, 6000);
  }
  // From 11 up to the end of hour 19, in season 1.
  if (season == 1 && hour >= 11 && hour < 20) play("Grillen_l", 100, 5000);
  if (geb->prototype == kGebaeudePlants) play("AesteKnacken_s", 80, 8000);
}

int32_t init_AmbientCount() { return ambient_count; }
const char* init_AmbientName(int32_t i) { return i >= 0 && i < ambient_count ? ambient[i].name : ""; }

namespace {

// The purchase script's callback: the master of that id greets the customer.
void greet_customer(int32_t master_id, int32_t) {
  // Looked up by id, so a master who is gone by then is passed over.
  if (gm_Character* meister = gm_FindCharacter(master_id)) gm_Hook.snd_PlayGunstComment(meister);
}

} // namespace

bool init_EinkaufScriptPath(const gm_GebaeudeInst* geb, const gm_ObjektInst* room, char* out, size_t size) {
  // A public building uses its own name. Another one uses the name of the room, or of its entrance
  // object when no room is given. The name serves as folder and as file: X gives
  // "locations\X\Einkauf_X.esc" below the script path. A path that does not fit gives false.
  if (!geb || !out || size == 0) return false;
  out[0] = 0;
  const bool pub = gm_IsOeffentlich(geb);
  const char* name = pub ? gebaeude_name(geb->prototype) : objekt_name(room ? room->prototype : geb->eingang);
  if (!init_IsPlainName(name)) return false;
  int n = std::snprintf(out, size, "%slocations\\%s\\Einkauf_%s.esc", evt_GetScriptPath(), name, name);
  return n > 0 && size_t(n) < size;
}

void init_StartEinkaufScript(gm_GebaeudeInst* geb, gm_ObjektInst* room) {
  gm_Character* meister = geb ? eval_GetGebMeister(geb) : nullptr;
  if (!meister || meister->kind <= 1) return;
  char path[PATH_MAX_LEN];
  if (!init_EinkaufScriptPath(geb, room, path, sizeof path)) return;
  // A room may have no script, so the file is looked for before it is loaded.
  if (!vfs_Root || !vfs_FindPath(path, vfs_Root, nullptr)) return;
  evt_Script* script = evt_LoadScript(path);
  if (!script) {
    init_RoomScript = -1;
    return;
  }
  // The script greets the customer through the callback, handing the master's id back.
  const int32_t id = script->id;
  const intptr_t args[2] = {meister->id, evt_RegisterUserFunction(greet_customer)};
  init_RoomScript = evt_RunScriptArgs(script, 2, args) ? id : -1;
}

bool init_EinkaufSeller(void* context, gm_Character** seller, gm_GebaeudeInst** workplace) {
  // Accepts the pointer only when it is the start of an entry of gm_Characters. The addresses are
  // compared as numbers, since pointers into different arrays have no defined order. An offset of
  // three entry sizes is slot 3; four bytes more leave a remainder and fail.
  const auto at = reinterpret_cast<uintptr_t>(context), first = reinterpret_cast<uintptr_t>(&gm_Characters[0]);
  if (at < first || (at - first) % sizeof(gm_Character) || (at - first) / sizeof(gm_Character) >= GM_MAX_CHARACTERS)
    return false;
  gm_Character* c = static_cast<gm_Character*>(context);
  // Read after the range test, because until then the pointer may lead anywhere. A free entry is
  // no seller.
  if (c->slot == 0xFFFF) return false;
  *seller = c;
  *workplace = gm_GebaeudeFromHandle(c->arbeitsplatz);
  return true;
}

void init_SetupRoomScene(gm_GebaeudeInst* geb, gm_ObjektInst* room) {
  if (!geb) return;
  // The second half of a visit: the objects must be bound by init_SetupInterior, as the level
  // textures below go by their kind.
  d3_Hook.d3_SetRoomLightParams();
  d3_Object* hot = nullptr;
  for (const char* n : kEinkauf)
    if ((hot = find_named(n))) break;
  const bool operates = is_local_operator(geb);
  if (hot) {
    // The operator is no customer of his own building, so he gets neither the contact nor the
    // script.
    d3_ShowObject(hot, !operates);
    hot->hot = 1;
    if (!operates) init_StartEinkaufScript(geb, room);
  } else if (gm_GebKlasse(geb) == 5 && !operates) {
    // Class 5 starts the script even without a contact object in its scene.
    init_StartEinkaufScript(geb, room);
  }
  d3_WalkObjects(d3_CurrentUniversePtr, nullptr, INIT_MASK_NODE, init_StartSfxObject, nullptr);
  init_StartAmbient(geb);
  if (!gm_IsOeffentlich(geb))
    d3_WalkObjects(d3_CurrentUniversePtr, nullptr, INIT_MASK_TEXTURES, init_SelectLevelTextures, geb);
  init_ApplyFloorDetail(d3_CurrentFloor, 0);
  init_SelectSeason();
  d3_RestoreTextures(true);
  gm_Hook.sv_ApplyLightSet();
}

void init_LeaveRoomScene(gm_GebaeudeInst*) {
  // Has to run while the interior is still current, because this walk and the clearing of
  // animation pointers below work on the current universe.
  d3_WalkObjects(d3_CurrentUniversePtr, nullptr, INIT_MASK_SFX_STOP, init_StopSfxObject, nullptr);
  for (int32_t i = 0; i < ambient_count; ++i) sb_StopSample(ambient[i].voice, kAmbientFadeOut);
  ambient_count = 0;
  if (init_RoomScript >= 0) {
    // The script may have ended by itself; the lookup then gives null, and there is nothing to
    // stop.
    if (evt_Script* s = evt_GetScriptById(init_RoomScript)) evt_StopScript(s);
    gm_Hook.sv_WaitForScript(init_RoomScript);
    init_RoomScript = -1;
  }
  d3_Scene.falloff_range = kTownFalloff;
  d3_Scene.falloff_step = kTownFalloffStep;
  d3_Hook.ch_ClearAnimPointers(d3_CurrentUniversePtr);
  lc_LocationIds[0] = -1;
}

// ---- the visit's scene calls ----

namespace {

int32_t scene_script = -1;

} // namespace

// A plain lookup: unlike init_GetObjektUniverse it neither loads nor reserves.
int32_t init_GetObjektSlot(int32_t prototype) {
  if (prototype <= 0 || prototype >= GM_MAX_OBJ_PROT || init_ObjektSlots[prototype] == INIT_NO_SLOT) return -1;
  return init_ObjektSlots[prototype];
}

// Works on the current universe. The mark makes load_interior read the file again on the next
// visit.
void init_DeflateScene() {
  d3_DeflateUniverse(3);
  init_SetDeflated(d3_CurrentUniverse, true);
}

void init_InflateScene() {
  d3_InflateUniverse(3);
  init_SetDeflated(d3_CurrentUniverse, false);
}

void init_BorrowSky(int32_t slot) {
  if (slot <= 0 || slot >= D3_MAX_UNIVERSES) return;
  // While the town is current its live sky pointer counts, otherwise the one in its record.
  d3_Sky* town = d3_CurrentUniverse == 0 ? d3_CurrentSky : d3_Universes[0].sky;
  d3_Universes[slot].sky = town;
  // The current universe has its sky in two places, and both must agree.
  if (slot == d3_CurrentUniverse) d3_CurrentSky = town;
}

// Takes back what init_BorrowSky lent. A pointer is cleared just when it equals the town's sky, so
// a sky of the scene's own stays.
void init_ReleaseSky(int32_t slot) {
  if (slot <= 0 || slot >= D3_MAX_UNIVERSES) return;
  d3_Sky* town = d3_CurrentUniverse == 0 ? d3_CurrentSky : d3_Universes[0].sky;
  if (slot == d3_CurrentUniverse && d3_CurrentSky == town) d3_CurrentSky = nullptr;
  if (d3_Universes[slot].sky == town) d3_Universes[slot].sky = nullptr;
}

bool init_GetSceneView(int32_t which, d3_Vec3* pos, d3_Vec3* angles) {
  d3_Object* cam = d3_MainCamera;
  if (!cam || !pos || !angles) return false;
  // View 0 is the camera's own place; with D3_B_POSE set it is read from the colour and light
  // fields instead.
  if (which == 0) {
    *pos = (cam->flags_b & D3_B_POSE) ? cam->colour : cam->pos;
    *angles = (cam->flags_b & D3_B_POSE) ? cam->light : cam->angles;
    return true;
  }
  const d3_Pose& v = cam->poses[1];
  // A pose of zeros counts as not set. The result is then false and the outputs keep their values.
  const bool set = v.pos.x != 0.0f || v.pos.y != 0.0f || v.pos.z != 0.0f || v.angles.x != 0.0f ||
                   v.angles.y != 0.0f || v.angles.z != 0.0f;
  if (!set) return false;
  *pos = v.pos;
  *angles = v.angles;
  return true;
}

void init_FireSceneEvent(int32_t event) {
  // Reset first, so that an event without a handler does not leave the previous event's script
  // behind.
  scene_script = -1;
  if (event < 0 || event >= D3E_CODES || !d3_CurrentUniversePtr) return;
  if (d3e_EventTable* t = d3_CurrentUniversePtr->events)
    if (d3e_Handler h = t->entries[event].handler) scene_script = h(d3_CurrentUniversePtr, event, t->entries[event].text);
}

int32_t init_GetSceneScript() { return scene_script; }

// The game screen's visits reach the scenes through its table of scene calls.

void init_InstallSceneOps() {
  // This entry gets the plain lookup, so a question from the game screen does not load or reserve
  // a universe.
  lc_SceneOp.init_GetObjektUniverse = init_GetObjektSlot;
  lc_SceneOp.init_IsUniverseDeflated = init_IsDeflated;
  lc_SceneOp.init_LoadObjektScene = init_LoadObjektScene;
  lc_SceneOp.init_LoadGebaeudeScene = [](gm_GebaeudeInst* geb) { return geb ? init_LoadGebaeudeScene(geb->prototype) : -1; };
  lc_SceneOp.init_DeflateScene = init_DeflateScene;
  lc_SceneOp.init_InflateScene = init_InflateScene;
  lc_SceneOp.init_BorrowSky = init_BorrowSky;
  lc_SceneOp.init_ReleaseSky = init_ReleaseSky;
  lc_SceneOp.lc_PreloadRoomAnims = lc_PreloadRoomAnims;
  lc_SceneOp.init_SetupRoomScene = init_SetupRoomScene;
  // The table's call has no argument, so the building set up last is passed.
  lc_SceneOp.init_LeaveRoomScene = [] { init_LeaveRoomScene(init_InteriorGebaeude); };
  lc_SceneOp.init_GetSceneView = init_GetSceneView;
  lc_SceneOp.init_FireSceneEvent = init_FireSceneEvent;
  lc_SceneOp.init_GetSceneScript = init_GetSceneScript;
}
