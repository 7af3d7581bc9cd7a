// Locations and buildings: interior scenes, the binding of scene objects to game records,
// the town's building names and the room the player stands in.
#pragma once
#include <cstdint>

struct d3_Object;
struct gm_GebaeudeInst;
struct gm_ObjektInst;

constexpr int LC_NAME_CANDIDATES = 12;
constexpr int LC_NAME_LEN = 64;

// The town's name list of one building prototype: candidates and the default name.
struct lc_GebaeudeNamen {
  char kandidat[LC_NAME_CANDIDATES][LC_NAME_LEN];
  char standard[LC_NAME_LEN];
};

extern gm_ObjektInst* lc_CurrentRaum; // the room the player stands in; null outside

// The current town's name list for a building prototype; null when it has none.
const lc_GebaeudeNamen* lc_GetGebaeudeNamen(uint8_t prototype);
// The universe of a building's interior scene, or -1 when none can be had.
int32_t init_GetGebaeudeUniverse(gm_GebaeudeInst* geb);
// Names and binds a scene object made for a game record (kind 2 a building, 1 an object):
// 1 when its name links to a prototype, else 0.
int32_t init_BindSceneObject(d3_Object* obj, void* record, int32_t kind);
// The room scene of a building set up (room null: the main area): the purchase hot spot and
// script, sound emitters, level textures, floor detail, season and light set.
void init_SetupRoomScene(gm_GebaeudeInst* geb, gm_ObjektInst* room);
// The room scene torn down: emitters, ambient voices, the room script; the building
// location id becomes -1.
void init_LeaveRoomScene(gm_GebaeudeInst* geb);
// Preloads the room animations of the building's class for the figures in it.
void lc_PreloadRoomAnims(gm_GebaeudeInst* geb);

// The room animations of a building class: 36 names of 48 characters, the first 16 used.
constexpr int LC_RAUM_ANIM_ROWS = 18;
constexpr int LC_RAUM_ANIM_NAMES = 36;
constexpr int LC_RAUM_ANIM_USED = 16;
constexpr int LC_RAUM_ANIM_LEN = 48;
struct lc_RaumAnimation {
  uint8_t klasse;
  char names[LC_RAUM_ANIM_NAMES][LC_RAUM_ANIM_LEN];
};
extern const lc_RaumAnimation lc_RaumAnimationen[LC_RAUM_ANIM_ROWS];
// The row of a class (null: none) and the names it uses.
const lc_RaumAnimation* lc_FindRaumAnimation(uint8_t klasse);
int32_t lc_CountRaumAnimation(const lc_RaumAnimation* row);

// The save game's calls (stand-in bodies in lc_save.cpp until the scenes come): the loaded
// interiors freed with the town's quadtree; the town scene set up (smoke, walks, quadtree,
// free sites, walk grid); its quadtree rebuilt; the outdoor view set up; the floor-detail
// option applied to a floor.
struct d3_fl_Floor;
void init_FreeScenes();
void init_SetupCityScene();
void init_RebuildQuadtree();
void init_SetupCityView();
void init_ApplyFloorDetail(d3_fl_Floor* floor, int32_t flag);
