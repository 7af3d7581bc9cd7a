// Plant maps of garden buildings: 64 entries of plants growing on the garden's grid, their
// kinds and 3D groups, and the plant id counter.
#pragma once
#include <cstddef>
#include <cstdint>

#include "engine3d/d3_types.h"

extern int32_t init_PflanzenId; // the id the next plant takes (0 at program start)

constexpr uint8_t INIT_PFLANZE_FREI = 0xff; // the stage of a free entry
constexpr int32_t INIT_PFLANZEN = 64;       // entries of a map

#pragma pack(push, 1)
struct init_Pflanze {
  int32_t id;
  int32_t kept; // saved with the entry: the owner the plant command gives it
  uint8_t x, y;
  int16_t kind;
  uint8_t size;
  uint8_t stage; // 0xff free
  uint8_t unused[2];
  int32_t link;    // -1 free for harvest, else the serial of the action that reserved it
  uint32_t object; // handle of the 3D group (0 none), never a pointer
};
struct init_PflanzenTyp {
  int16_t id;
  char name[64];
  uint8_t size;
  uint8_t stages_per_model;
  uint8_t max_stage;
};
#pragma pack(pop)
static_assert(sizeof(init_Pflanze) == 24);
static_assert(offsetof(init_Pflanze, x) == 8 && offsetof(init_Pflanze, kind) == 10);
static_assert(offsetof(init_Pflanze, size) == 12 && offsetof(init_Pflanze, stage) == 13);
static_assert(offsetof(init_Pflanze, link) == 16 && offsetof(init_Pflanze, object) == 20);

// The last of the floor's eight named layers whose name holds "PFLANZBAR" (where plants may
// stand), -1 for none or no floor.
int32_t init_PlantableLayer(const d3_fl_Floor* floor);

// A garden's map as the building keeps it (gm_GetPlantMap), null for none.
init_Pflanze* init_PflanzenMap(uint8_t* map);

const init_PflanzenTyp* init_GetPflanzenTyp(int32_t kind);
init_Pflanze* init_FindPflanzeAt(init_Pflanze* map, int32_t x, int32_t y);
init_Pflanze* init_FindPflanzeByObject(init_Pflanze* map, const d3_Object* obj);
init_Pflanze* init_FindPflanzeById(init_Pflanze* map, int32_t id);
init_Pflanze* init_FindPflanzeCovering(init_Pflanze* map, int32_t x, int32_t y);
int32_t init_CanPlacePflanze(init_Pflanze* map, int32_t x, int32_t y, int32_t n);
init_Pflanze* init_SetPflanze(init_Pflanze* map, int32_t x, int32_t y, int32_t kind, int32_t felled);
void init_GrowPflanzen(init_Pflanze* map);
void init_SetPflanzenMap(init_Pflanze* entry, int32_t felled);
int32_t init_LoadPflanzenMap(init_Pflanze* map);
int32_t init_RemovePflanzenMap(init_Pflanze* map);

// The model number and group file of an entry (false for a kind without a record), and the
// entry's 3D group (null none); the object is deleted and its handle cleared.
bool init_PflanzenModelFile(const init_Pflanze* entry, int32_t felled, char* out, size_t size);
d3_Object* init_GetPflanzenObjekt(const init_Pflanze* entry);
void init_KillPflanzenObjekt(init_Pflanze* entry);

// A garden's plant changes run inside its interior scene, made current between the two calls;
// when the scene cannot be had the map still changes and no 3D group is loaded. The token
// gives the universe back.
struct gm_GebaeudeInst;
int32_t init_EnterPflanzenScene(gm_GebaeudeInst* garden);
void init_LeavePflanzenScene(int32_t token);

// One growth step of every garden's plants (the round's update).
void init_GrowAllPflanzen();
// Every garden's entries without their 3D handles, and the counter.
uint32_t init_PflanzenCrc();
// Forgets the 3D groups of a building slot's map (-1 every slot), as its map is made or freed;
// the objects belong to the universe being freed.
void init_ForgetPflanzenObjekte(int32_t slot);
