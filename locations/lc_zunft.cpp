/*
 * Runs the three rooms of the craft hall. Levels 1 and 2 differ only in their spot, availability
 * check and dialog, and hand these to one common loop; level 3 has a loop of its own, with two
 * spots and a text that depends on the player's office. Availability is asked anew each frame, so
 * a spot can come or go while the room is open.
 */
#include "locations/lc_zunft.h"

#include "gamestate/gm.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_hooks.h"
#include "town/amt.h"

namespace {

bool frame(sv_ScreenId self) { return gm_Hook.MASTER(self, LC_WORD_SCREEN); }

// One spot while the level's code for the player is not 0; a click opens the level.
int32_t level_screen(sv_ScreenId self, const lc_HotSpot& spot, int (*can)(const gm_Character*),
                     void (*gm_Hooks::*open)(gm_GebaeudeInst*), gm_GebaeudeInst* geb) {
  gm_Hook.sv_ResetStatusTexts();
  while (frame(self)) {
    // The null test stands first, so the check is not called without a player.
    const bool on = gm_CurrentPlayer && can(gm_CurrentPlayer) != 0;
    // The hook is passed as a pointer to a member of gm_Hook and read at the click, so a hook
    // replaced meanwhile takes effect.
    if (lc_RegisterSpots(&spot, &on, 1) == 0) (gm_Hook.*open)(geb);
  }
  return 0;
}

} // namespace

const lc_HotSpot lc_ZunftLevel1Spot = {"contact_ZUNFTLEVEL1", 4692, LC_HOVER_FEAST};
const lc_HotSpot lc_ZunftLevel2Spot = {"contact_ZUNFTLEVEL2", 4720, LC_HOVER_FEAST};
const lc_HotSpot lc_ZunftkasseSpot = {"ob_ZUNFTKASSE", 5672, LC_HOVER_FEAST};

int32_t lc_ZunftLevel3Text(int32_t office) {
  switch (office) {
  case 30: return 4751;
  case 31: case 33: return 4733;
  case 32: return 4743;
  default: return 0;
  }
}

int32_t lc_ScreenZunfthausLevel1(gm_GebaeudeInst* geb, gm_ObjektInst*) {
  return level_screen(sv_ScreenIdOf(lc_ScreenZunfthausLevel1), lc_ZunftLevel1Spot, amt_CanZunftAktion1,
                      &gm_Hooks::lc_ZunftLevel1, geb);
}

int32_t lc_ScreenZunfthausLevel2(gm_GebaeudeInst* geb, gm_ObjektInst*) {
  return level_screen(sv_ScreenIdOf(lc_ScreenZunfthausLevel2), lc_ZunftLevel2Spot, amt_CanZunftAktion2,
                      &gm_Hooks::lc_ZunftLevel2, geb);
}

int32_t lc_ScreenZunfthausLevel3(gm_GebaeudeInst* geb, gm_ObjektInst*) {
  gm_Hook.sv_ResetStatusTexts();
  while (frame(sv_ScreenIdOf(lc_ScreenZunfthausLevel3))) {
    const gm_Character* me = gm_CurrentPlayer;
    // No player counts as office 0, which gives text 0 and keeps the second spot off below.
    const int32_t office = me ? me->amt_extra[2] : 0;
    // Built anew each frame because the text follows the office: office 31 gives 4733.
    const lc_HotSpot spots[2] = {lc_ZunftkasseSpot, {"contact_ZUNFTLEVEL3", lc_ZunftLevel3Text(office), LC_HOVER_FEAST}};
    const bool on[2] = {true, me && office != 0 && amt_CanZunftAktion3(me) != 0};
    switch (lc_RegisterSpots(spots, on, 2)) {
    case 0: gm_Hook.lc_Zunftkasse(geb); break;
    case 1: gm_Hook.lc_ZunftLevel3(geb); break;
    default: break;
    }
  }
  return 0;
}
