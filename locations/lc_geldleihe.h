// The money lender's house: its one room's spots (exchange and credits always, the master's
// certificate and the wealth overview with the operate right), and the choice between the
// visitor's and the lender's window by whether the local player works the house. The dialogs
// open through gm_Hook.
#pragma once
#include <cstdint>

#include "locations/lc_diebe.h"

struct gm_Character;
struct gm_GebaeudeInst;
struct gm_ObjektInst;

constexpr int16_t LC_RAUM_GELDLEIHE = 165;
constexpr int32_t LC_HOVER_GELD = 16;
constexpr int LC_GELDLEIHE_SPOTS = 4;
enum : int {
  LC_GELDLEIHE_WECHSEL,
  LC_GELDLEIHE_KREDITE,
  LC_GELDLEIHE_MEISTERBRIEF,
  LC_GELDLEIHE_VERMOEGEN,
};
extern const lc_JobSpot lc_GeldleiheSpots[LC_GELDLEIHE_SPOTS];

// Whether the person works the house (its operator).
bool lc_IstGeldverleiher(const gm_Character* person, const gm_GebaeudeInst* house);

int32_t lc_ScreenGeldleihe(gm_GebaeudeInst* geb, gm_ObjektInst* room);
