// The screens of three room objects: the upgrade spot that opens the tech tree, the book
// shelf (master's certificate, personnel book) and the weapon stand (mercenary book, thieves'
// equipment, for a visitor with the production right only).
#pragma once
#include <cstdint>

#include "locations/lc_contacts.h"

struct gm_GebaeudeInst;

constexpr int32_t LC_RAUM_UPGRADE = 44;
constexpr char LC_SPOT_UPGRADE[] = "UPGRADE";
constexpr uint16_t LC_RECHT_WAFFEN = 0x200;

enum lc_RegalZiel : int {
  LC_REGAL_MEISTERBRIEF,
  LC_REGAL_PERSONALBUCH,
  LC_REGAL_SOELDNERBUCH,
  LC_REGAL_AUSRUESTUNG,
};

struct lc_RegalSpot {
  lc_HotSpot spot;
  uint16_t recht; // the rights bit the local player needs, 0 none
  lc_RegalZiel ziel;
};

int32_t lc_ScreenUpgrade(gm_GebaeudeInst* geb);
int32_t lc_ScreenBuecherregal(gm_GebaeudeInst* geb);
int32_t lc_ScreenWaffenstaender(gm_GebaeudeInst* geb);
// The spots a screen registers this frame for the rights word (a test reads them).
int lc_RegalSpots(const lc_RegalSpot* spots, int n, uint16_t rechte, bool* allowed);
extern const lc_RegalSpot lc_BuecherSpots[2];
extern const lc_RegalSpot lc_WaffenSpots[2];
