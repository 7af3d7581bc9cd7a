// Town markets, prices and currencies: the five market blocks of 62 goods, their round
// update from the town curves and the buildings, the stocking of the market building
// through commands, the supplier list, and the conversions between base money and the
// towns' currencies. The round loop, the command executors and the evaluation call it.
#pragma once
#include <cstdint>

#include "gamestate/gm.h"
#include "gamestate/gm_date.h"

constexpr int GM_MARKT_KLASSE = 10;       // building class of the market building
constexpr int GM_SUPERVISOR_GEB = 71;     // building prototype standing for another town's market
constexpr int GM_FREMD_LAGER_A = 475;     // the two stores of another town's goods
constexpr int GM_FREMD_LAGER_B = 476;
constexpr int GM_STAND_FIRST = 146;       // market stall room prototypes
constexpr int GM_STAND_LAST = 151;
constexpr int GM_SCHILD_KLASSE = 17;      // a stall's sign
constexpr int GM_MARKT_SCHWANKUNG_WAREN = 61; // the random drop picks among the first 61
constexpr int GM_CURVE_POINTS = 10;

// Row k of the defaults every market block's goods are copied from; null outside 0 to 61.
const gm_MarktWare* gm_GetDefaultWare(int k);

// One supplier of a good (memory only).
struct gm_WarenAnbieter {
  gm_GebaeudeInst* geb;
  gm_ObjektInst* lager;  // the store that holds the good, or null
  gm_ObjektInst* objekt; // the good's object, or null
  int32_t menge;         // available amount
  float preis;
  int32_t produziert;    // 1 when the production store holds the good
};
extern gm_WarenAnbieter gm_WarenAnbieterListe[GM_MAX_GEBAEUDE];
extern int32_t gm_WarenAnbieterCount;

// Sets up the five market blocks from the towns (at open).
void gm_InitMaerkte();
// The market globals (current market building, supplier list) back to their start.
void gm_ResetMarkt();

// The current market building (the first of class 10), set by gm_FillMarkt and the
// save-game fix-ups; null when none or when that building is gone.
gm_GebaeudeInst* gm_GetMarktGebaeude();
void gm_SetMarktGebaeude(gm_GebaeudeInst* geb);

// A curve's value at a display year and month (the leading run of rising years counts).
int32_t gm_GetKurvenWert(const gm_KurvenPunkt* kurve, int32_t jahr, int32_t monat);

void gm_UpdateAllMaerkte();
void gm_UpdateMarkt(int town, const gm_Date* date);
void gm_InitMarktPreise(int town);
void gm_FillMarkt(int town);
void gm_FillMarktDirekt(int town);
void gm_RandomMarktSchwankung(int town);
int32_t gm_CalcMarktZiel(int town, int k);
int32_t gm_CalcMarktBedarf(int town, int k);
float gm_CalcMarktPreis(int town, int k);
float gm_GetMarktPreisByProt(int town, int prototype);
gm_MarktWare* gm_GetMarktWare(int town, int prototype);
// The store (278) of the stall that holds the good, or null.
gm_ObjektInst* gm_FindMarktstandLager(int prototype);
// The store of the stall whose goods list (255) names the good, held or not: where the
// market's first stock of it goes. Null when no stall trades it.
gm_ObjektInst* gm_FindMarktstandHandel(int prototype);
gm_GebaeudeInst* gm_FindSupervisorGeb(int town);
int gm_ListWarenAnbieter(int prototype);
float gm_CalcDistanz(int32_t x1, int32_t y1, int32_t x2, int32_t y2);

// Currencies: base money per unit of a currency prototype (1 for anything not a currency).
int32_t gm_GetWaehrungFaktor(int prototype);
int32_t gm_Geld2Waehrung(int32_t amount, int town);
int32_t gm_Waehrung2Geld(int32_t amount, int town);
int32_t gm_ObjektWaehrung2Geld(int32_t amount, int prototype);
int32_t gm_Geld2WaehrungIndex(int32_t amount, int prototype);
int32_t gm_GetGeld(gm_ListHead head, int town);
int32_t gm_GetGeldSumme(gm_ListHead head);
