// Currency rows: a list of 16 rows, one a currency, each an icon with the amount below it,
// kept by the dialog that shows them (the money lender's exchange windows and the money pages
// of the statistics). The rows follow the money objects of an object list, sort with the
// current town's currency first, and in drag mode carry an entered amount at the pointer.
#pragma once
#include <cstdint>

#include "gamestate/gm.h"

constexpr int LC_WAEHRUNG_ZEILEN = 16;
constexpr int32_t LC_WAEHRUNG_ZEILE_HOEHE = 80;
constexpr int32_t LC_WAEHRUNG_TEXT_Y = 48;
constexpr int32_t LC_WAEHRUNG_STADT_Y = 63;
constexpr int32_t LC_WAEHRUNG_TEXT_BREITE = 190;
constexpr int32_t LC_GFX_WAEHRUNG = 206;

struct lc_WaehrungZeile {
  int32_t icon;
  int32_t text;
  int32_t text2;
  int32_t prototype;
  int32_t stadt;
  int32_t eingabe;
  int32_t bestand;
};

void lc_ClearWaehrungList(lc_WaehrungZeile* rows);
int32_t lc_BuildWaehrungList(gm_ListHead list, lc_WaehrungZeile* rows, int32_t form, int32_t window, int32_t drag);
void lc_SortWaehrungList(lc_WaehrungZeile* rows);
void lc_BuildStadtWaehrungList(lc_WaehrungZeile* rows, int32_t form, int32_t window, int32_t input);
int32_t lc_GetClickedWaehrung(const lc_WaehrungZeile* rows);
