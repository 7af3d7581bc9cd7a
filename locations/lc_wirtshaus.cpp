/*
 * Runs the guest room as a loop that lasts as long as gm_Hook.MASTER returns true: each pass
 * registers the purchase spot, then the three spots of the table, and the returned row index
 * selects the hook to call.
 */
#include "locations/lc_wirtshaus.h"

#include "gamestate/gm_hooks.h"
#include "locations/lc_werkstatt.h"

// The rows must keep the order of the LC_WIRTSHAUS_ enum.
const lc_HotSpot lc_WirtshausSpots[LC_WIRTSHAUS_SPOTS] = {
    {"contact_WUERFELSPIEL", 5250, LC_HOVER_FEAST},
    {"contact_STAMMTISCH", 5274, LC_HOVER_FEAST},
    {"ob_DUNKLE_ECKE", 5306, LC_HOVER_FEAST},
};

int32_t lc_ScreenWirtshaus(gm_GebaeudeInst* geb, gm_ObjektInst* room) {
  gm_Hook.sv_ResetStatusTexts();
  while (gm_Hook.MASTER(sv_ScreenIdOf(lc_ScreenWirtshaus), LC_WORD_SCREEN)) {
    lc_CheckEinkaufContact(geb);
    const bool on[LC_WIRTSHAUS_SPOTS] = {true, true, true};
    switch (lc_RegisterSpots(lc_WirtshausSpots, on, LC_WIRTSHAUS_SPOTS)) {
    case LC_WIRTSHAUS_WUERFEL: gm_Hook.lc_Wuerfelspiel(geb); break;
    case LC_WIRTSHAUS_STAMMTISCH: gm_Hook.lc_OpenStammtisch(geb, room); break;
    case LC_WIRTSHAUS_ECKE: gm_Hook.lc_OpenDunkleEcke(geb, room); break;
    default: break;
    }
  }
  return 0;
}
