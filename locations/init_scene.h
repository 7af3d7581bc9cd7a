// Interior scenes and scene slots: which universe holds the interior scene of each room and
// public building prototype, the loaders of interior scenes and of the town scene, and the
// state the room set-up leaves for the binding walks (the building being set up, its room).
#pragma once
#include <cstddef>
#include <cstdint>

#include "engine3d/d3_types.h"
#include "gamestate/gm.h"

struct gm_Character;
struct gm_GebaeudeInst;
struct gm_ObjektInst;

constexpr uint8_t INIT_NO_SLOT = 255;        // a slot byte read as -1
constexpr int32_t INIT_MAIN_AREA = 253;      // the main area of a public building
constexpr int32_t INIT_MAX_SLOT = 127;       // slot bytes above this are not freed

// One byte per prototype: the universe of its interior scene (1..63), or INIT_NO_SLOT.
extern uint8_t init_ObjektSlots[GM_MAX_OBJ_PROT];
extern uint8_t init_GebaeudeSlots[GM_MAX_GEB_PROT];
// The building whose interior was set up last, and its room object (null: the main area).
extern gm_GebaeudeInst* init_InteriorGebaeude;
extern gm_ObjektInst* init_RoomObjekt;
// The purchase script started for the room, -1 none.
extern int32_t init_RoomScript;
// The town scene's quadtree (its static meshes by their ground boxes), null none.
struct d3qt_Node;
extern d3qt_Node* init_TownQuadtree;
constexpr int32_t INIT_QT_MASK = 64; // meshes
constexpr int32_t INIT_QT_SPLIT = 8;
constexpr int32_t INIT_QT_DEPTH = 7;

constexpr int32_t INIT_AMBIENT_VOICES = 16;

// The person's outdoor camera kept in his dynasty record: the position in the first 12 bytes
// of its 16-byte block, the angles in the 12-byte block, the zoom in its last word (-1.0, as a
// dynasty is founded: none kept). False without a record or a kept camera.
constexpr float INIT_NO_CAMERA = -1.0f;
constexpr float INIT_TOWN_ZOOM = 0.33f;
bool init_GetSavedCamera(const gm_Character* person, d3_Vec3* pos, d3_Vec3* angles, float* zoom);
void init_SaveCamera(const gm_Character* person, const d3_Vec3* pos, const d3_Vec3* angles, float zoom);
// The zoom of the town view as its set-up left it.
extern float init_TownZoom;

// Every slot byte back to INIT_NO_SLOT, and the state above to none.
void init_ResetSceneSlots();
// The universe of a room's or a building's interior scene, or -1 (lc.h has the building one).
int32_t init_GetObjektUniverse(gm_ObjektInst* room);
// Loads (or reloads when deflated) the interior scene of a prototype: its universe, or -1.
int32_t init_LoadObjektScene(int32_t prototype);
int32_t init_LoadGebaeudeScene(int32_t prototype);
// The first universe 1..63 that no slot byte names and that holds nothing, or -1.
int32_t init_GetFreeUniverse();
// A universe's deflated mark (its scene file is read again on the next visit).
bool init_IsDeflated(int32_t universe);
void init_SetDeflated(int32_t universe, bool on);

// Reads a scene file (a path below the virtual file system's root, '*' searching below) into
// the current universe with the progress callback: 1, or 0 when it did not load. Tests put a
// fake in place (null: the default again).
using init_SceneFileLoader = int32_t (*)(const char* path, void (*progress)(int32_t, int32_t, int32_t));
void init_SetSceneFileLoader(init_SceneFileLoader loader);

// Light ranges of a light (a scene-walk callback, 1: go on).
int32_t init_FixLightRanges(d3_Object* obj, void* user);

// Where a figure of a reloaded scene goes: a figure within 0.5 of the origin on every axis
// goes to the first of the candidate positions that exists (the cart dummy only for a cart,
// then a wait dummy, "dummy_EINGANG", "dummy_TRANSPORTER_ENTRY"); any other stays. False when
// it stays where it is.
struct init_PlaceCandidates {
  const d3_Vec3* transporter;
  const d3_Vec3* wait;
  const d3_Vec3* eingang;
  const d3_Vec3* transporter_entry;
};
bool init_FigurePlace(const d3_Vec3* pos, bool is_cart, const init_PlaceCandidates* c, d3_Vec3* out);

// The floor-detail rule: divide level (0 fine, 1 middle, 2 coarse, -1 left alone), tile size
// (0: asks for none) and the town's floor step, for a scene (interior or town), a floor size
// and the option.
struct init_FloorDetail {
  int32_t divide;
  int32_t tile;
  int32_t step;
};
init_FloorDetail init_FloorDetailRule(bool interior, int32_t floor_size, int32_t option);
// The current floor tile size applied and the town's floor step (for the tests).
int32_t init_GetFloorTileSize();
int32_t init_GetTownFloorStep();
// Neither applied: a new game applies its town's floor detail afresh, as the first game of the
// process does.
void init_ResetFloorDetail();

// The ambient sounds of a public building (birds, crickets, the garden's branches), by season
// and hour; the voices playing and their sample names.
void init_StartAmbient(gm_GebaeudeInst* geb);
int32_t init_AmbientCount();
const char* init_AmbientName(int32_t i);
// The master's purchase script of a building's room (null: the main area), and its path
// below the scripts folder (false when the name cannot make one).
bool init_EinkaufScriptPath(const gm_GebaeudeInst* geb, const gm_ObjektInst* room, char* out, size_t size);
void init_StartEinkaufScript(gm_GebaeudeInst* geb, gm_ObjektInst* room);
// The seller and his workplace of the context the purchase script hands back (a person
// record of the table); false for anything else.
bool init_EinkaufSeller(void* context, gm_Character** seller, gm_GebaeudeInst** workplace);

// ---- what a visit asks of the current scene ----

// The universe holding a room prototype's scene, -1 none (nothing loaded).
int32_t init_GetObjektSlot(int32_t prototype);
// The current universe's draw data dropped and marked deflated; rebuilt and the mark cleared.
void init_DeflateScene();
void init_InflateScene();
// A public building's universe borrows the town's sky, and gives it back.
void init_BorrowSky(int32_t slot);
void init_ReleaseSky(int32_t slot);
// The scene camera's home view (0: its stored pose, else its place) or visitor view (1: its
// second pose; false when not set).
bool init_GetSceneView(int32_t which, d3_Vec3* pos, d3_Vec3* angles);
// Fires the current scene's event (4 entered, 5 left); the answer of its handler (the script
// it started, -1 none).
void init_FireSceneEvent(int32_t event);
int32_t init_GetSceneScript();

// Points the game screen's scene calls (lc_SceneOp) at the operations above; the programs
// call it at start.
void init_InstallSceneOps();
