// Buildings: creation with rooms and stores, removal, queries, kinds, work and default
// rooms, nearest buildings, owner changes, the purchase group, rights masks, room pictures.
#pragma once
#include <cstdint>

#include "gamestate/gm.h"

struct d3_Object;
struct HE;

constexpr int GM_GOODS_STORE = 42;
constexpr int GM_WORK_ROOM = 84;
constexpr int GM_WORK_ROOM_KIND4 = 247;
constexpr int GM_ENTRANCE_HALL = 253;
constexpr int GM_PRODUCTION_STORE = 255;
constexpr int GM_GENERAL_STORE = 278;
constexpr int GM_WORK_ROOM_K22 = 302;
constexpr int GM_GARDEN = 30;
constexpr int GM_BEWOHNER_SIZE = 38;
constexpr uint8_t GM_DWELLING_KLASSE = 1; // the dwelling houses, which count their residents
// Class-area words: word 0 the cell occupant of a thieves' hideout and the fine total of a
// guard house; word 1 the takings total of a hideout or a robbers' camp (both changed only by
// field-change commands). The income counter is the 32-bit word at the record's konten, this
// machine's own and not saved.
constexpr int GM_GEB_GEFANGENER = 0, GM_GEB_STRAFEN = 0, GM_GEB_BEUTE = 4; // byte offsets in klassen_daten
constexpr int GM_GEB_EINNAHMEN = 77; // record offset
static_assert(offsetof(gm_GebaeudeInst, konten) == GM_GEB_EINNAHMEN);

// Query keys of gm_FindFirstGebaeude.
enum : int {
  GM_GQ_PROT = 0,
  GM_GQ_ID = 1,
  GM_GQ_NAME = 2, // a name, accepted and not matched
  GM_GQ_OWNER = 3,
  GM_GQ_OPERATOR = 4,
  GM_GQ_KLASSE = 5,
  GM_GQ_ALL = 6,
};

// The produced-goods list of gm_ListProduzierbar.
extern int16_t gm_ProduzierbarListe[GM_MAX_OBJ_PROT];
extern uint16_t gm_ProduzierbarCount;

gm_GebaeudeInst* gm_CreateGebaeude(int prototype, uint16_t slot);
int gm_DeleteGebaeude(gm_GebaeudeInst* geb);
gm_GebaeudeInst* gm_FindFirstGebaeude(int count, ...);
gm_GebaeudeInst* gm_FindNextGebaeude();
int gm_GetGebaeudeArt(int prototype);
// The build time of a building prototype in days: the record's 32-bit figure at offset 579,
// read within 0 to GM_MAX_BAUZEIT; 0 for a prototype out of range.
constexpr int32_t GM_MAX_BAUZEIT = 1000;
int32_t gm_GebBauzeit(int prototype);
int gm_IsMarkt(const gm_GebaeudeInst* geb);
int gm_IsOeffentlich(const gm_GebaeudeInst* geb);
gm_ObjektInst* gm_GetWerkstatt(gm_GebaeudeInst* geb);
gm_ObjektInst* gm_GetDefaultRaum(gm_GebaeudeInst* geb);
gm_GebaeudeInst* gm_FindNearestGebaeude(gm_GebaeudeInst* geb, int klasse);
gm_GebaeudeInst* gm_FindNearestFreeGebaeude(gm_GebaeudeInst* geb, int prototype);
int gm_ListGebProtByKlasse(int klasse, uint8_t* out);
int gm_ListProduzierbar(const gm_GebaeudeInst* geb);
void gm_ChangeGebOwner(gm_GebaeudeInst* geb, uint16_t owner, uint16_t op);
void gm_UpdateWohnhaus(gm_GebaeudeInst* geb);
void gm_ShowTalentObjekte(gm_GebaeudeInst* geb, gm_ObjektInst* room, uint16_t slot);
// The decoration prototype a room shows for talent `index` (0 to 4) at that value.
int32_t gm_GetTalentDekoration(int index, uint8_t talent);
int gm_ListGebBewohner(const gm_GebaeudeInst* geb, uint16_t* out);
// The 8-bit resident count of a dwelling house: the first byte of its class area.
uint8_t gm_GetBewohner(const gm_GebaeudeInst* geb);
void gm_SetBewohner(gm_GebaeudeInst* geb, uint8_t count);
// The owner's news of a sale: text 5113 with the building, the buyer and the price.
constexpr int32_t GM_TXT_VERKAUFT = 5113;
constexpr int32_t GM_ICON_VERKAUFT = 1412;
void gm_BuyGebaeude(int32_t building_id, int32_t buyer_id, int32_t price, HE* action, int move_in);
gm_ObjektInst* gm_AllocRaum(gm_GebaeudeInst* geb, int room);
uint16_t gm_GetGebRechte(uint16_t slot, const gm_GebaeudeInst* geb, const gm_ObjektInst* obj,
                         const gm_Character* person);
int gm_GetRaumBild(const gm_ObjektInst* obj);
void gm_InitWerkstattObjekte(gm_GebaeudeInst* geb);
void gm_SetLagerGroessen(gm_GebaeudeInst* geb);

// The building's 3D object and the garden's plant map (kept beside the table; the record
// holds slot handles).
d3_Object* gm_GetGeb3DObjekt(const gm_GebaeudeInst* geb);
void gm_SetGeb3DObjekt(gm_GebaeudeInst* geb, d3_Object* obj);
uint8_t* gm_GetPlantMap(const gm_GebaeudeInst* geb);
// A garden's plant map made for loading: every entry free, the class area's word set; null
// when the building is not in the table or no memory is left. A map it already has is kept.
uint8_t* gm_AllocPlantMap(gm_GebaeudeInst* geb);
// A plant entry's reference (building slot x 64 + entry + 1, 0 none), by which the plant
// command names its result: the id of the plant it names (-1 none) and the reference of the
// plant with an id (0 none).
constexpr int GM_PLANT_ENTRIES = 64;
constexpr int GM_PLANT_ENTRY_SIZE = 24;
int32_t gm_PlantIdFromRef(uint32_t ref);
uint32_t gm_FindPlantRef(int32_t id);

void gm_ResetGebaeudeSideTables();
void gm_ResetGebaeudeQuery();
