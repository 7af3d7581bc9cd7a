// The market place's hot spots in the town view: its six stalls, the notice board and the
// stand. A stall opens the trade panel on the stall's goods, again for every stall chosen in
// the panel's stall list; the board and the stand open their panels through gm_Hook.
#pragma once
#include <cstdint>

struct gm_GebaeudeInst;

struct lc_Marktstand {
  const char* name; // the scene object
  int16_t prototype; // the stall's goods object in the market building
  int32_t text;      // its status text
};
constexpr int LC_MARKTSTAENDE = 6;
extern const lc_Marktstand lc_Marktstaende[LC_MARKTSTAENDE];

constexpr int32_t LC_HOVER_MARKT = 16;
constexpr int32_t LC_TXT_BRETT = 2455, LC_TXT_TRIBUENE = 137;
constexpr int32_t LC_FT_STAND_OPEN = 23, LC_FT_STAND_CLOSE = 24;
constexpr int32_t LC_MODE_MARKTSTAND = 9; // the trade panel on a stall with the stall list
extern const char* const LC_BRETT;
extern const char* const LC_BRETT_CONTACT;
extern const char* const LC_TRIBUENE;

// Every frame of the game screen while the town has a market building.
void lc_HandleMarktplatz(gm_GebaeudeInst* markt);
// The trade panel of the stall whose goods object is of that prototype.
void lc_OpenMarktstand(gm_GebaeudeInst* markt, int prototype);
