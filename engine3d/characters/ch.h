// Character figures: the animated 3D bodies of persons and animals in the scene slots, with
// their meshes, morph animations and transitions, carts and items, and the action queue that
// the frame update runs. The records are engine3d/d3_figure.h; libraries below this one reach
// the operations through d3_Hook (ch_InstallHooks).
#pragma once
#include <cstdint>
#include <span>

#include "engine3d/d3.h"
#include "engine3d/d3_figure.h"

// ---- module ----

// Pool, action table, figure table, the 18 built-in codes; 0 when the pool cannot be had.
int32_t ch_Open();
void ch_Close();
void ch_ResetState();
void ch_SetLowPolyMode(int32_t mode);
extern int32_t ch_LowPoly;
// Bit 0: figures of the town cast shadows of their own (flag byte B 0x08).
extern uint8_t ch_GfxSettings;
// The shown location: (location id, room id), (-1, -1) for the town.
extern int32_t ch_ShownLocation, ch_ShownRoom;
// The tick of the running update.
extern uint32_t ch_UpdateTick;
// Puts this library's operations into d3_Hook.
void ch_InstallHooks();

// ---- figures ----

ch_Character* ch_Create();
ch_Character* ch_CreateAtSlot(int32_t slot);
ch_Character* ch_CreateWithMesh(const char* model, const d3_Vec3* pos);
int32_t ch_Delete(ch_Character* figure);
void ch_DeleteAll();
ch_Character* ch_FindByName(const char* name);
ch_Character* ch_FindByObject(const d3_Object* object);
int32_t ch_CountCharacters(int32_t universe, int32_t all);
int32_t ch_CountCharactersNear(int32_t universe, int32_t all, const d3_Vec3* point, float d);
void ch_SetVisible(ch_Character* figure, int32_t visible);
void ch_SetPosition(ch_Character* figure, const d3_Vec3* pos, int32_t relight);
void ch_PlaceAtObject(ch_Character* figure, d3_Object* object, int32_t relight);
int32_t ch_SnapToGround(ch_Character* figure, int32_t always);
d3sm_SuperMap* ch_GetSuperMap(ch_Character* figure);
d3sm_SuperMap* ch_GetUniverseSuperMap(d3_Universe* universe);
int32_t ch_MoveCharacter2Universe(ch_Character* figure, d3_Universe* universe);
void ch_InflateMeshes(ch_Character* figure);
void ch_SetCameraPreset(ch_Character* figure, int32_t n);
// The current camera flown to preset n over the frames (its running flight dropped first);
// 1 started, 0 for no figure, camera or preset.
int32_t ch_FlyCameraToPreset(ch_Character* figure, int32_t n, int32_t frames);
// The running script's name (null for none) and its stop.
const char* ch_GetScriptName(const ch_Character* figure);
void ch_StopScript(ch_Character* figure);

// ---- meshes, animations, carts, items ----

int32_t ch_CreateMesh(ch_Character* figure, const char* model, const d3_Vec3* pos);
// A new body for the figure (another object group): its morphs leave the old one, which the
// caller kills; the new one gets a figure mesh's settings, so that no scene writes it.
void ch_SetMeshObject(ch_Character* figure, d3_Object* obj);
// The model name's prefix (before the first underscore) and model word (up to the second).
void ch_SplitName(const char* name, char* prefix, size_t prefix_size, char* model, size_t model_size);
// A new object group's names: the group as the figure's name, its model name as `prefix` and
// its animation set as `model` (null: the figure keeps its set).
void ch_SetModelNames(ch_Character* figure, const char* group, const char* anim_set, const char* model);
// The stock name and file name of an animation for the figure's model word; false for a name
// that does not fit or that is refused (a ".." part, a ':', a leading separator).
bool ch_AnimNames(const ch_Character* figure, const char* anim, char* stock, size_t stock_size, char* file,
                  size_t file_size);
bool ch_NameSafe(const char* name);
void ch_PreloadAnims(ch_Character* figure, int32_t count, const char* const* names);
d3_MorphSlot* ch_AttachAni(ch_Character* figure, const char* anim, int32_t keep);
d3_MorphSlot* ch_AttachMotion(ch_Character* figure, int32_t code);
tp_veranimstream* ch_QueueNextAnim(ch_Character* figure, const char* anim, int32_t loops);
bool ch_AnimDone(const ch_Character* figure);
void ch_CheckAniMorph(ch_Character* figure);
void ch_StopAnimBlend(ch_Character* figure);
void ch_ReleaseMorph(ch_Character* figure);
int32_t ch_PlayNextMotion(ch_Action* entry);
void ch_PauseAnim(ch_Character* figure, int32_t pause);
// Every figure's running animation that is not paused yet paused (1), and those it paused
// played on again (0).
void ch_PauseAll(int32_t pause);
ch_Transport* ch_AttachTransport(ch_Character* figure, d3_Object* cart);
void ch_UpdateTransport(ch_Character* figure);
void ch_AttachItem(ch_Character* figure, int32_t hand, const char* stock_name);
// The mesh's level in use (level 0 when none is chosen), or null.
d3_LOD* ch_Lod(const ch_Character* figure);

// ---- the action queue ----

struct ch_ActionDecl {
  ch_ActionProc handler;
  char anim[67];
  int32_t args;
};
extern ch_ActionDecl ch_Actions[CH_ACTION_CODES];

// What a queue entry owns outside its saved bytes, by pool index: the walk's cells, the
// followed figure, the object faced. Never written to a save game.
constexpr int32_t CH_LABEL_SIZE = 32;
struct ch_ActionSide {
  uint32_t serial; // changes each time the entry is handed out
  uint8_t* path;
  int32_t path_length, path_next;
  ch_Path* received; // a follow walk's points from the figure-path command
  ch_Character* followed;
  d3_Object* object;
  char label[CH_LABEL_SIZE]; // who queued the entry
};
extern ch_ActionSide ch_ActionSides[CH_POOL_SIZE];
int32_t ch_PoolIndex(const ch_Action* entry);
ch_ActionSide* ch_SideOf(const ch_Action* entry);

int32_t ch_DeclareAction(int32_t code, ch_ActionProc handler, const char* anim, int32_t args);
ch_Action* ch_GetFreeQueueEntry();
ch_Action* ch_AppendEntry(ch_Character* figure);
ch_Action* ch_AddAction(ch_Character* figure, int32_t code, std::span<const int32_t> args = {});
ch_Action* ch_AddActionAnim(ch_Character* figure, ch_ActionProc hook, int32_t hook_start, int32_t code,
                            std::span<const int32_t> args = {});
ch_Action* ch_InsertAction(ch_Character* figure, ch_Action* before, int32_t code, std::span<const int32_t> args = {});
int32_t ch_UnlinkAction(ch_Action* entry);
void ch_ClearQueue(ch_Character* figure);
int32_t ch_AbortActions(ch_Character* figure);
void ch_ClearAnimPointers(d3_Universe* universe);
int32_t ch_RunHeadAction(ch_Character* figure);
// Other figures of the same universe and location within the distance (a box) that stand:
// not hidden, their head no walk; at most 16.
int32_t ch_CountIdleNear(const ch_Character* figure, float distance);
int32_t ch_Update();
void ch_CommitOffsets();
void ch_ApplyOffsets();
// A save game's pool images (one per entry, count at most the pool) checked and put back:
// the number of entries restored.
int32_t ch_RestoreQueuePool(const ch_SavedAction* images, int32_t count);
// The head walk's cells (null for none).
const uint8_t* ch_GetPath(const ch_Character* figure, int32_t* next, int32_t* length);

// ---- the walk area (a walk's code-specific area) ----

// The list and followed-figure words (4 and 32) stay 0: the side record holds both.
enum : int32_t {
  CH_WALK_COUNT = 0,        // waypoint count
  CH_WALK_INDEX = 8,        // waypoints passed
  CH_WALK_RESERVED = 12,    // -1 on every plan
  CH_WALK_STEP_FRAME = 16,  // one byte: the walking frame of the last footstep test
  CH_WALK_STARTED = 20,     // 1 once the walking animation runs
  CH_WALK_TURN = 24,        // float: yaw still to turn; -1 on the final approach
  CH_WALK_LEG = 28,         // float: distance to the next waypoint when it was taken
  CH_WALK_FOLLOW_NAME = 36, // 16 bytes: the followed figure's object name
  CH_WALK_FOLLOW_NAME_SIZE = 16,
  CH_WALK_NEXT_POS = 52,  // three floats
  CH_WALK_FINAL_POS = 68, // three floats
  CH_WALK_EXACT = 84,     // three floats: the point to stand on at the end
  CH_WALK_PAUSE = 100,    // update tick of a pause, -1 none
  CH_WALK_RETRIES = 104,  // one byte
  CH_WALK_FLAGS = 105,    // one byte
};
enum : uint8_t {
  CH_WALK_SYNC = 0x02,   // send the path points after every step
  CH_WALK_FOLLOW = 0x08, // follow the named figure
  CH_WALK_EXACT_TARGET = 0x10,
  CH_WALK_REPLAN = 0x20,
  CH_WALK_ENDING = 0x80, // waiting for the rest transition
};
// A walk marked synchronised, with the second figure to follow when a name is given.
void ch_SetSynchron(ch_Action* entry, const char* second);
// A follow walk's received points, made on first use: 256 pairs not yet received, (0, 0);
// null for an entry that is no follow walk.
ch_Path* ch_ReceivedPath(ch_Action* entry);
// The received points of the figure's running follow walk, null when it has none.
ch_Path* ch_EditPath(ch_Character* figure);
// The entry's arrival dummy name (code '3'; null keeps) and its label (null keeps).
void ch_SetActionText(ch_Action* entry, const char* dummy, const char* label);
const char* ch_GetActionLabel(const ch_Action* entry);

// ---- walk targets ----

// n walk targets around the point on the current universe's walk grid: each the point's cell
// moved by -4..+5 cells on each axis, clamped to 2..N-2, then the first walkable cell around
// it (its own cell when there is none), given as the cell's world position. The number
// written: 0 without a grid or with the point outside it.
int32_t anm_FindWalkTargets(const d3_Vec3* point, int32_t n, d3_Vec3* out);

// ---- animals (anm.cpp) ----

enum : uint8_t { ANM_DOG, ANM_CAT, ANM_BIRD, ANM_COW, ANM_SHEEP, ANM_CHICK, ANM_PIG, ANM_HORSE, ANM_KINDS };
constexpr int32_t ANM_MAX_ANIMALS = 32;
// A record is free while its figure is null.
struct anm_Animal {
  ch_Character* figure;
  uint8_t kind;
  uint8_t remove;
  d3_Vec3 home; // where it appeared
  uint32_t spawn_tick;
};
// The most animals the town shows (the shell sets it from the graphics detail: 0, 16, 32).
extern int32_t anm_MaxAnimals;
extern anm_Animal* anm_Animals; // ANM_MAX_ANIMALS records while a game runs
extern int32_t anm_Count;
int32_t anm_MaxForDetail(int32_t details);
const char* anm_KindName(int32_t kind);
// The records at game start (1) and their end at game exit.
int32_t anm_Init();
void anm_Free();
// Every record free (all figures were deleted); one figure's record free (it was deleted).
void anm_Clear();
void anm_Forget(const ch_Character* figure);
anm_Animal* anm_FindByFigure(const ch_Character* figure);
// Once a frame of the town view: a spawn every 350 ticks, one record looked at in turn.
void anm_Update();
// An animal of the kind at its spot, fading in; null when none could come.
anm_Animal* anm_Spawn(int32_t kind);
void anm_UpdateCat(anm_Animal* animal);
void anm_UpdateSheep(anm_Animal* animal);
// The chance to stay at an age in ticks: 1 up to 2100, then falling to 0 at 402100.
float anm_RemoveThreshold(uint32_t age);
// A random dummy of the current universe of exactly that name, null for none.
d3_Object* anm_FindRandomDummy(const char* name);
// The door of a random ordinary building (its "dummy_TUER" or the building); 0 for none.
int32_t anm_RandomDoor(d3_Vec3* out);

// ---- walking ----

struct tp_sb_bank;
// Footsteps: the bank (null while no sounds are loaded), the name played on grounds without a
// floor class, the count of this update. The walking setting of the game speed (1.0).
extern tp_sb_bank* ch_FootstepBank;
extern char ch_DefaultFootstep[32];
extern int32_t ch_FootstepCount;
extern float ch_WalkSpeed;
// The tick of the update before the running one.
extern uint32_t ch_LastUpdateTick;

void ch_ActWalkToCell(ch_Action* entry);
void ch_WalkOnPath(ch_Action* entry);
void ch_Walk2RndDummy(ch_Action* entry);
// A walk to the object's cell of its universe's grid ending on the object; null outside.
// universe -1: the figure's own.
ch_Action* ch_WalkToObject(ch_Character* figure, d3_Object* object, int32_t universe = -1);
ch_Action* ch_WalkToObjectAndTurn(ch_Character* figure, d3_Object* object);
// Waypoints from a planned path: every step-th cell after the start, step 12 / cell size
// rounded (at least 1), and the goal. The number written (at most max).
int32_t ch_ThinPath(const uint8_t* cells, int32_t length, float cell_size, uint8_t* out, int32_t max);
// Holds the figure on the ground; the terrain type of its cell (-1 outside the grid).
int32_t ch_FollowGround(ch_Character* figure);
void ch_Footsteps(ch_Action* entry, int32_t terrain);
void ch_WalkOnPathRotation(ch_Action* entry);
bool ch_RepathToFollowed(ch_Action* entry);
// The yaw the object faces in the world, -pi..pi (0 facing +z).
float ch_FacingYaw(d3_Object* object);

// ---- stepping aside ----

// The figure map: 60-unit cells from the walk grid's origin, set before each use.
struct ch_FigureMap {
  float origin[3];
  float cell;
};
extern ch_FigureMap* ch_map;
// A figure's footprint on the figure map: cart, position, path cells, then the corner cells
// of diagonal steps (the first entry's kind with the corner bit).
enum : uint8_t { CH_MAP_POSITION = 1, CH_MAP_PATH = 2, CH_MAP_CORNER = 4, CH_MAP_CART = 8 };
constexpr int32_t CH_MAP_FOOTPRINT = 32;
struct ch_MapEntry {
  int32_t x, y;
  uint8_t kind;
};
int32_t ch_MapCellX(float x);
int32_t ch_MapCellY(float z);
int32_t ch_MapFootprint(const ch_Character* figure, ch_MapEntry* out);
// The figure map and the two terrain copies (ch_Open); 0 when they cannot be had.
int32_t ch_OpenAvoid();
void ch_CloseAvoid();
// Every copy forgotten (a new game, the module's reset).
void ch_ForgetTerrainCopies();
// The grid's terrain bytes into copy A (universe 0's grid) or B (the current universe's).
void ch_CopyTerrainMap(const d3sm_SuperMap* grid);
// The frame update's refresh: both copies again when the current universe changed.
void ch_RefreshTerrainCopies();
// Value into the terrain of the diamond |dx| + |dy| <= radius (cells 1..N-2) of universe 0's
// or the current universe's grid; the dirty rectangle grows.
void ch_BlockCells(int32_t x, int32_t y, int32_t universe, uint8_t value, int32_t radius);
// The dirty rectangle back from the grid's copy, then empty.
void ch_RestoreCells(d3sm_SuperMap* grid);
// Other figures of the universe and location, not hidden, within 300 units on each axis (16).
int32_t ch_CollectNearFigures(const ch_Character* figure, ch_Character** out);
// Stepping aside for the near figures: -1 no walk at the head or no detour found, 0 nothing
// to do (or slowing down), -2 the detour would start on its goal, else the detour's length.
int32_t ch_GetNewPath(ch_Character* figure, int32_t n, ch_Character* const* near);

// ---- built-in actions ----

void ch_DeclareBuiltins();
int32_t ch_AddPlayAnim(ch_Character* figure, const char* anim, int32_t loops);
ch_Action* ch_AddPlayAnimSpeed(ch_Character* figure, const char* anim, int32_t loops, float speed);
void ch_ActNextMotion(ch_Action* entry);
void ch_ActPlayAnim(ch_Action* entry);
d3_Object* ch_GetRndWaitDummy();
void ch_ActTurn(ch_Action* entry);
void ch_ActSit(ch_Action* entry);
void ch_ActStandUp(ch_Action* entry);
void ch_TakingObject(ch_Action* entry);
void ch_DroppingObject(ch_Action* entry);
void ch_Move2Universe(ch_Action* entry);
void ch_ActFaceObject(ch_Action* entry);
void ch_ActAnimToEnd(ch_Action* entry);
void ch_ActSetVisible(ch_Action* entry);
void ch_ActFade(ch_Action* entry);
void ch_ActWait(ch_Action* entry);
void ch_UsingGate(ch_Action* entry);
// The seated state ended: the sit animation detached, the seated flag cleared.
void ch_EndSit(ch_Character* figure);
ch_Action* ch_AddSitDown(ch_Character* figure, const char* anim);
int32_t ch_AddStandUp(ch_Character* figure, const char* anim);
int32_t ch_AddTakeRight(ch_Character* figure, const char* anim, d3_Object* source, int32_t frame);
int32_t ch_AddTakeLeft(ch_Character* figure, const char* anim, d3_Object* source, int32_t frame);
int32_t ch_AddDropRight(ch_Character* figure, const char* anim, const char* name, int32_t frame);
int32_t ch_AddDropLeft(ch_Character* figure, const char* anim, const char* name, int32_t frame);
// A turn to face the object (kept by name for a save game).
ch_Action* ch_AddFaceObject(ch_Character* figure, d3_Object* object);
// Through a gate: walk to the gate object, fade out, move to the universe, fade in.
ch_Action* ch_UseGate(ch_Character* figure, const char* arrival, const char* gate, int32_t universe,
                      int32_t location_id, int32_t room_id);
