// Object trees: every object instance hangs in a singly linked list below a building, an
// object or a person; new objects go to the end. Creation, amounts, queries and removal.
#pragma once
#include <cstdint>

#include "gamestate/gm.h"

struct ch_Character;

constexpr int GM_OBJ_ROOM_KLASSE = 2;
constexpr int GM_OBJ_MONEY_KLASSE = 9;
constexpr int GM_OBJ_CART_KLASSE = 29;
constexpr int GM_OBJ_DRAUGHT_ANIMAL = 477;

// Query keys of gm_FindFirstObjekt.
enum : int {
  GM_OQ_PROT = 0,   // 16-bit prototype
  GM_OQ_ID = 1,     // 32-bit id
  GM_OQ_NAME = 2,   // no value, no effect
  GM_OQ_OWNER = 3,  // 16-bit operator slot
  GM_OQ_KLASSE = 4, // 8-bit class
  GM_OQ_ANY = 5,
  GM_OQ_RECURSE = 6,
  GM_OQ_TABLE = 7,
};

gm_ObjektInst* gm_CreateObjekt(int32_t parent_id, int prototype, int32_t amount);
gm_ObjektInst* gm_AddObjekt(int32_t parent_id, int prototype, int32_t amount);
int gm_SubObjekt(int32_t parent_id, int prototype, int32_t amount);
int gm_TakeObjekt(int32_t parent_id, int prototype, int32_t amount);
gm_ObjektInst* gm_FindFirstObjekt(gm_ObjektInst* head, int count, ...);
gm_ObjektInst* gm_FindNextObjekt();
int gm_RemoveObjektByProt(gm_ListHead head, int prototype);
int gm_RemoveObjektById(gm_ListHead head, int32_t id);
int gm_DeleteObjektListe(gm_ListHead head);
int gm_RemoveGebObjekt(gm_GebaeudeInst* geb, int prototype);
int gm_RemoveObjekt(gm_ObjektInst* obj);
int gm_IsWarenKlasse(const gm_ObjektInst* obj);

// The list head of the building, object or person with that id; null when none.
gm_ListHead gm_FindParentListe(int32_t id);
// Frees an object and its subtree without unlinking it from its list.
void gm_FreeObjektTree(gm_ObjektInst* obj);
// The first object of a prototype directly in a list; anywhere below it (depth first).
gm_ObjektInst* gm_FindInListe(gm_ObjektInst* first, int prototype);
gm_ObjektInst* gm_FindInTree(gm_ObjektInst* first, int prototype);
// The building at the root of an object's chain of parents (bounded walk), or null.
gm_GebaeudeInst* gm_FindObjektGebaeude(const gm_ObjektInst* obj);

// Where a cart's class data holds this machine's reference to its transport action (value 3).
constexpr int GM_CART_HANDLUNG = 8;
// The carts' class is the workplaces': the id of their building at +0 and the flag word at
// +4 (bit 0 a worker of that building is at work, bit 1 selected on this machine only).
constexpr int GM_WORKPLACE_GEBAEUDE = 0;
constexpr int GM_WORKPLACE_FLAGS = 4;
constexpr uint32_t GM_WORKPLACE_PRESENT = 0x01;
constexpr uint32_t GM_WORKPLACE_SELECTED = 0x02;
// Every workplace of the object table: its flag word 0, then bit 0 when a worker (kind 1)
// whose workplace is its building and whose status word has bit 0 exists. The clock tick
// runs it on every machine.
void sv_UpdateArbeitsplatzFlags();

// A building's dark corner: three 32-bit person ids (-1 free) and the round of its last
// clearing, at these class-data offsets. The regulars' table: four member ids (-1 free).
constexpr int GM_DUNKLE_ECKE = 300;
constexpr int GM_ECKE_ID = 0;
constexpr int GM_ECKE_IDS = 3;
constexpr int GM_ECKE_RUNDE = 12;
constexpr int GM_STAMMTISCH = 301;
constexpr int GM_STAMMTISCH_ID = 0;
constexpr int GM_STAMMTISCH_IDS = 4;

// A cart's 3D figure (kept beside the table; the record holds its slot handle).
ch_Character* gm_GetObjektFigur(const gm_ObjektInst* obj);
void gm_SetObjektFigur(gm_ObjektInst* obj, ch_Character* figure);

void gm_ResetObjektSideTables();
void gm_ResetObjektQuery();
