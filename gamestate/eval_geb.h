// Buildings and the objects in them as the evaluation sees them: level and condition, the
// capacity the rooms give for a slot kind, what a storage room holds and can still take, what
// a person may carry, who owns, runs or masters a building or object, the town's special
// buildings, a building's round account and its workers' productivity. Read by the AI, the
// actions, the panels, the location dialogs and the goods validators; changes nothing.
#pragma once
#include <cstddef>
#include <cstdint>

struct gm_ObjektInst;
struct gm_GebaeudeInst;
struct gm_Character;

// Storage rooms (their goods are their children; their amount is their level).
constexpr int EVAL_LAGER_WAREN = 42;   // goods store
constexpr int EVAL_LAGER_STAND = 278;  // market-stall store
constexpr int EVAL_LAGER_FREMD_A = 475;
constexpr int EVAL_LAGER_FREMD_B = 476;
constexpr int EVAL_LAGER_KARREN = 477; // a cart's load
constexpr int EVAL_LAGER_ZEILEN = 16;  // rows of the storage record
constexpr int EVAL_MAX_KARREN = 3;
constexpr int EVAL_TRAG_STUECK = 3;    // pieces of one good a person carries
constexpr int EVAL_TRAG_ARTEN = 6;     // different goods a person carries
constexpr int EVAL_BILANZ_WORTE = 21;
constexpr int EVAL_SONDER_RATHAUS = 1; // special building 1: the first of class 15

#pragma pack(push, 1)
// What a storage room holds, as the trade and transport panels show it.
struct eval_LagerInfo {
  int32_t arten;                          // kinds the storage takes
  int32_t n;                              // rows used
  int32_t kapazitaet[EVAL_LAGER_ZEILEN];  // the storage's capacity, alike in every row
  int16_t ware[EVAL_LAGER_ZEILEN];        // good prototype per row
  int32_t bestand[EVAL_LAGER_ZEILEN];     // stock per row
  int32_t gesamt_kapazitaet;              // eval_GetLager477 only
  int32_t gesamt_bestand;                 // eval_GetLager477 only
  int32_t gesamt_wert;                    // eval_GetLager477 only
  uint32_t lager;                         // handle of the storage object (gm_ObjektHandle)
};
static_assert(sizeof(eval_LagerInfo) == 184);
static_assert(offsetof(eval_LagerInfo, ware) == 72 && offsetof(eval_LagerInfo, bestand) == 104);
static_assert(offsetof(eval_LagerInfo, gesamt_kapazitaet) == 168 && offsetof(eval_LagerInfo, lager) == 180);

// A building's round account: 21 words (see eval_CalcGebBilanz for their meaning).
struct eval_GebBilanz {
  int32_t wort[EVAL_BILANZ_WORTE];
};
static_assert(sizeof(eval_GebBilanz) == 84);
#pragma pack(pop)

// Level and condition.
int32_t eval_GetGebZustand(const gm_GebaeudeInst* geb); // 0 to 100; 0 without building
int32_t eval_GetGebLevel(const gm_GebaeudeInst* geb);   // the prototype's level byte
// 1 when B's level is at most 1, 2 or 7 for A's level 1, 2 or 3; 0 otherwise (and for any
// other level of A).
int eval_CheckGebLevel(const gm_GebaeudeInst* a, const gm_GebaeudeInst* b);
// Whether the thieves' den's level allows the target building (the same limits); 0 when
// either is missing.
int eval_CheckDiebesvobraLevel(const gm_GebaeudeInst* den, const gm_GebaeudeInst* target);

// Carts (class-29 objects) whose class data names the building; at most 3, listed into out
// (room for 3) when given.
int eval_CountKarren(const gm_GebaeudeInst* geb, gm_ObjektInst** out);
// The slots that follow the object's prototype in the building prototype's slot list up to
// the next room, class-33 slots skipped; their prototypes go to out (room for 64) when given.
int gm_FindProtSlot(const gm_GebaeudeInst* geb, const gm_ObjektInst* obj, int16_t* out);
// Sum of the value bytes of the slots of a kind whose object exists in the building; scaled:
// truncate(0.5 + condition x 0.01 x sum).
int32_t eval_CalcKapazitaet(const gm_GebaeudeInst* geb, int art, int scaled);
int32_t eval_CalcProtKapazitaet(int prototype, int art);

// Storage records: 1 and the record filled, 0 when there is nothing to list.
int eval_GetLagerInfo(const gm_GebaeudeInst* geb, int products, eval_LagerInfo* out);
int eval_GetLagerInfo2(const gm_GebaeudeInst* geb, int products, eval_LagerInfo* out);
int eval_GetLager477(const gm_ObjektInst* obj, eval_LagerInfo* out);
// Stock, capacity and free room of a storage object.
int32_t eval_GetLagerBestand(const gm_ObjektInst* lager, const gm_ObjektInst* ware);
int32_t eval_FindLagerBestand(const gm_ObjektInst* lager, int prototype);
int32_t eval_GetLagerKapazitaet(const gm_ObjektInst* lager);
int32_t eval_GetLagerFrei(const gm_ObjektInst* lager, int prototype, int32_t menge);
int32_t eval_GetLagerKapazitaetFrei(const gm_ObjektInst* lager, int prototype, int32_t menge);
// How many pieces of a good the person may take of the wanted amount.
int32_t eval_GetTragbar(const gm_Character* person, int prototype, int32_t menge);
// How much of the wanted amount the person's inventory can take: what the sale command lets
// him carry.
int32_t eval_GetVerfuegbar(const gm_Character* person, int prototype, int32_t menge);

// Ownership. The walks over parent ids stop after GM_MAX_PARENT_STEPS and answer none.
gm_GebaeudeInst* eval_GetObjektGebaeude(const gm_ObjektInst* obj);
gm_Character* eval_GetObjektBesitzer(const gm_ObjektInst* obj);
// The operating person's slot (the holder itself when a person holds it), 0xffff when none.
uint16_t eval_GetObjektBetreiber(const gm_ObjektInst* obj);
uint16_t eval_GetObjektBetreiberSlot(const gm_ObjektInst* obj);
// The first person (slot order) of kind 1, 2, 6 or 7 with a profession who works there.
gm_Character* eval_GetGebMeister(const gm_GebaeudeInst* geb);

// Special buildings: n 1 the first of class 15, 2 to 5 the first of classes 23 to 26.
gm_GebaeudeInst* eval_FindSonderGeb(int32_t n);
// 1 and the index for classes 15 and 23 to 26; 0 with index 6 (class 7) or 7 (classes 4,
// 16); 0 and index 0 otherwise.
int eval_GetSonderGebIndex(int prototype, int32_t* index);
// 1 when the person's prison counter is set and no class-4 building holds him in its cell.
int eval_HasKerkerGebaeude(const gm_Character* person);

// The account of a building for the person asking: zeros unless he is its operator.
// 1 when pay or income is not zero. Words: 3 and 16 total pay, 4-5 grade slots, 6-11
// profession slots (10 also the income of class 5), 12 and 15 money in objects 232 and 240,
// 13-14 class-area words (class 7), 17 income, 18 first accounting value, 19 third class-area
// word (class 22), 20 income minus pay.
int eval_CalcGebBilanz(const gm_GebaeudeInst* geb, uint16_t slot, eval_GebBilanz* out);
// Productivity of the listed workers (ids) in the building.
float eval_CalcLeistung(const gm_GebaeudeInst* geb, int count, const int32_t* ids);
