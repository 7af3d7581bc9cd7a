// The production panels: one row per good a building makes, its inputs and their state
// against the storage, the running work with its status, progress and workers; a click with
// workers selected checks room and inputs, requests the action (or takes the one that runs)
// and moves the workers onto it.
#pragma once
#include <cstdint>

#include "actions/he.h"
#include "locations/lc_handel.h"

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
  LC_GFX_ZEILE = 1720,           // a row's background
  LC_GFX_ZEILE_VORKOMMEN = 1717, // the deposit search's
  LC_GFX_NEUE_VORKOMMEN = 1718,  // row 0 of the deposit search
  LC_GFX_ARBEITER = 1219,        // the workers' sign in the row texts
  LC_GFX_KOPF = 1655,            // the header's frame
  LC_GFX_TITEL = 1710,           // the header's title
  LC_TXT_TITEL_PRODUKTION = 180,
  LC_TXT_VERB_PRODUKTION = 181,
  LC_TXT_VERB_ABBAU = 183,
  LC_TXT_VERB_VERARBEITUNG = 184,
  LC_TXT_REZEPT_1 = 190, // the product and its output
  LC_TXT_REZEPT = 191,
  LC_TXT_ZUTAT_1 = 192,  // the selected input and its amount
  LC_TXT_ZUTAT = 193,
  LC_TXT_FEHLT_1 = 194,  // the shortfall
  LC_TXT_FEHLT = 195,
  LC_TXT_TITEL_VORKOMMEN = 196,
  LC_TXT_VORKOMMEN_NEU = 197,
  LC_TXT_VORKOMMEN = 198,
  LC_TXT_TITEL_ABBAU = 199,
  LC_TXT_TITEL_VERARBEITUNG = 200,
};
constexpr char LC_FORM_PRODUKTION[] = "Handel\\Handel_PRODUKTION";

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

// The rows of the list window n of the form (form -1: every row's objects deleted): missing
// row objects made, the input states against the storage, the running work's status,
// progress and workers, and the row texts (verb mode 0 produce, 1 extract, 2 process); rows
// from count up to 16 lose their objects. The deposit search's rows likewise.
void lc_DrawProduktionRows(int32_t form, int32_t n, int32_t count, const gm_ObjektInst* lager, int32_t verb);
void lc_DrawVorkommenRows(int32_t form, int32_t n, int32_t count, const gm_ObjektInst* vorkommen);

// The list's scroll row remembered in the building: sent as a one-byte value packet when it
// changed (0 when the step is 0); the request slot, -1 when nothing was sent.
int32_t lc_MerkeZeile(gm_GebaeudeInst* geb, int32_t scroll_y, int32_t step);

// The four panels on the form "Handel\Handel_PRODUKTION" with the player bar: rows, the
// storage's goods cells below, clicks that set the selected workers to work; 0. The deposit
// search shares the production panel's identity, so the two are never open at once.
int32_t lc_ProduktionPanel(gm_GebaeudeInst* geb);
int32_t lc_VorkommenPanel(gm_GebaeudeInst* geb);
int32_t lc_AbbauPanel(gm_GebaeudeInst* geb);
int32_t lc_VerarbeitungPanel(gm_GebaeudeInst* geb);
