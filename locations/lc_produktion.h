// The production panels: one row per good a building makes, its inputs and their state
// against the storage, the running work with its status, progress and workers; a click with
// workers selected checks room and inputs, requests the action (or takes the one that runs)
// and moves the workers onto it.
#pragma once
#include <cstdint>

#include "actions/he.h"

struct gm_GebaeudeInst;
struct gm_ObjektInst;

// Objects of a building the panels use.
enum : int16_t {
  LC_PROT_LAGER = 42,
  LC_PROT_ARBEITSPLATZ = 253,
  LC_PROT_VORKOMMEN = 254,
  LC_PROT_PRODUKTLISTE = 255,
};

// The four panels.
enum lc_ProdArt : uint8_t {
  LC_PROD_PRODUKTION,   // the workshop's products
  LC_PROD_VORKOMMEN,    // the deposit search; row 0 the search for new deposits
  LC_PROD_ABBAU,        // extraction
  LC_PROD_VERARBEITUNG, // processing of what the building has found
};

// Texts and graphics.
enum : int32_t {
  LC_TXT_LAGER_VOLL_WARE = 187, // storage full, goods of class 37 or 23
  LC_TXT_LAGER_VOLL = 188,
  LC_TXT_INPUT_FEHLT = 189,
  LC_GFX_ARBEIT = 1191,
  LC_GFX_SUCHE = 1192,
  LC_GFX_PAUSE = 1206,
  LC_GFX_ABBAU = 1207,
  LC_GFX_INPUT_DA = 1721,
  LC_GFX_INPUT_KNAPP = 1722,
  LC_GFX_INPUT_FEHLT = 1723,
  LC_GFX_PRODUKT_STAND = 1724, // + the worst input state
};

constexpr int LC_PROD_ROWS = 16;
constexpr int LC_PROD_INPUTS = 4;

struct lc_ProduktionRow {
  uint16_t product; // 0 none (and row 0 of the deposit search)
  uint16_t inputs[LC_PROD_INPUTS]; // 0 none, 0xffff skipped
  uint16_t mengen[LC_PROD_INPUTS];
  int32_t x, y;
  int8_t selected; // the input equal to lc_GewaehlteWare, -1 none
  int32_t window, icon, status, input_icons[LC_PROD_INPUTS], text;
};
extern lc_ProduktionRow lc_ProduktionRows[LC_PROD_ROWS];
extern int lc_ProduktionRowCount;
extern uint16_t lc_GewaehlteWare;

// Appends the goods the panel lists that are not listed yet, at most 16 rows; rows are never
// removed. The rows' inputs and amounts from the products' prototypes (none when extracting).
void lc_ExtendProduktionRows(lc_ProdArt art, const gm_GebaeudeInst* geb, const gm_ObjektInst* liste);

// The state graphic of an input with that stock against one batch's amount; the product
// icon's state from the worst of its inputs (0 present, 1 short, 2 missing).
int32_t lc_InputStand(int32_t stock, int32_t menge, bool in_lager);
int lc_RowStand(const lc_ProduktionRow& row, const gm_ObjektInst* lager);

// The status graphic of running work (0 none) at that season and hour; production works
// within the season's working day, both ends included.
int32_t lc_ArbeitStatus(const HE* action, int season, int hour);
// The progress of running work, within 0 to 1; 0 when its divisor is 0 or below.
float lc_ArbeitFortschritt(const HE* action, const gm_Date& now);

// The running work of the building for a row of the panel, null none.
HE* lc_FindArbeit(lc_ProdArt art, const gm_GebaeudeInst* geb, int row);

// The request of the panel's action for a row.
HE_request lc_ProduktionRequest(lc_ProdArt art, int row, const gm_GebaeudeInst* geb, const gm_ObjektInst* lager,
                                const gm_ObjektInst* liste, const gm_ObjektInst* vorkommen);

// Outcome of a click on a row with workers selected.
enum lc_KlickErgebnis : uint8_t {
  LC_KLICK_LAGER_VOLL,
  LC_KLICK_INPUT_FEHLT,
  LC_KLICK_ZUGETEILT,  // the workers were switched to the action
  LC_KLICK_ABGELEHNT,  // the tutorial refused, or the request failed: switched to no action
};
// Checks (production only), finds or requests the action, switches the workers (person
// slots) onto it in the room (the work place when none and the processing panel asks) and
// sets a waiting action's phase to 1. Message boxes say why nothing happened.
lc_KlickErgebnis lc_ProduktionKlick(lc_ProdArt art, gm_GebaeudeInst* geb, gm_ObjektInst* room, int row,
                                    const uint16_t* workers, int n);

// The production panel of a building: its rows made from the product list (the form, the
// player bar and the drawing are not built yet); 0.
int32_t lc_ProduktionPanel(gm_GebaeudeInst* geb);
