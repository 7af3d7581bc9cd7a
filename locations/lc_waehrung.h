// Currency lists: rows of currency icons with the amount held, kept by the dialog that shows
// them (the money lender's exchange and the money page of the player statistics), and the list
// of the other towns' currencies. The rows are brought up to date from an object list's money
// objects every frame; the dialog reads the amounts the player picked up from them.
#pragma once
#include <cstdint>

#include "gamestate/gm.h"

constexpr int LC_WAEHRUNG_ZEILEN = 16;

// One row of a currency list.
struct lc_WaehrungZeile {
  int32_t icon = -1;      // the input icon, -1: an empty row
  int32_t text = -1;      // the amount text
  int32_t text2 = -1;     // a second text (the town name in the town list)
  int32_t prototype = 0;  // the currency object prototype, 0: a free row
  int32_t stadt = 0;      // the town index (town list only)
  int32_t eingabe = 0;    // the amount entered in the icon, in currency units
  int32_t bestand = 0;    // the amount held, in currency units
};

// Brings the rows up to date with the money objects of the list; in drag mode the index of the
// row whose amount is held at the mouse pointer, else -1.
int32_t lc_BuildWaehrungList(gm_ListHead list, lc_WaehrungZeile* rows, int32_t form, int32_t window, int32_t drag);
// Sorts the used rows and places them.
void lc_SortWaehrungList(lc_WaehrungZeile* rows);
// Draws a prepared list of town currencies.
void lc_BuildStadtWaehrungList(lc_WaehrungZeile* rows, int32_t form, int32_t window, int32_t input);
// The row whose icon was clicked in this frame, -1 when none.
int32_t lc_GetClickedWaehrung(const lc_WaehrungZeile* rows);
