/*
 * Runs two screen loops, each drawing a frame through gm_Hook.MASTER until that returns false,
 * registering one contact spot per frame and opening its dialog on a click. The cell's loop takes
 * each following flag word from lc_KerkerZelleFrame.
 */
#include "locations/lc_kerker.h"

#include "gamestate/gm.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_hooks.h"

const lc_HotSpot lc_KerkerplanSpot{"ob_KERKERPLAN", 5563, LC_HOVER_FEAST};
const lc_HotSpot lc_BestechenSpot{"contact_BESTECHEN", 5567, LC_HOVER_BESTECHEN};

int32_t lc_ScreenKerker(gm_GebaeudeInst* geb, gm_ObjektInst*) {
  gm_Hook.sv_ResetStatusTexts();
  while (gm_Hook.MASTER(sv_ScreenIdOf(lc_ScreenKerker), LC_WORD_SCREEN)) {
    d3_Object* plan = lc_Contact(lc_KerkerplanSpot);
    if (lc_ClickedContact(&plan, 1) == 0) gm_Hook.lc_Kerkerplan(geb);
  }
  return 0;
}

namespace {
bool imprisoned() { return gm_CurrentPlayer && gm_CurrentPlayer->handlung_byte != 0; }
} // namespace

int32_t lc_KerkerZelleFrame(gm_GebaeudeInst* geb) {
  if (!imprisoned()) return LC_WORD_SCREEN;
  d3_Object* spot = lc_Contact(lc_BestechenSpot);
  if (lc_ClickedContact(&spot, 1) == 0 && geb && geb->betreiber != GM_SLOT_NONE) gm_Hook.lc_KerkerBestechen(geb);
  // Asked anew because the bribe dialog may have run just above and changed the player's state.
  return imprisoned() ? LC_WORD_ZELLE : LC_WORD_SCREEN;
}

int32_t lc_ScreenKerkerZelle(gm_GebaeudeInst* geb, gm_ObjektInst*) {
  gm_Hook.sv_ResetStatusTexts();
  // The first MASTER call needs a word before any frame has run.
  int32_t word = imprisoned() ? LC_WORD_ZELLE : LC_WORD_SCREEN;
  while (gm_Hook.MASTER(sv_ScreenIdOf(lc_ScreenKerkerZelle), word)) word = lc_KerkerZelleFrame(geb);
  return 0;
}
