/*
 * Runs the screens of three room objects. The book shelf and the weapon stand share one loop,
 * which filters a table by the player's rights, registers what is left and opens the target stored
 * with the clicked spot. The upgrade screen has no table: it compares the name of the clicked 3D
 * object itself.
 */
#include "locations/lc_regal.h"

#include <strings.h>

#include "gamestate/gm.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_gebaeude.h"
#include "gamestate/gm_hooks.h"
#include "engine3d/d3_types.h"

const lc_RegalSpot lc_BuecherSpots[2] = {
    {{"ob_MEISTERBRIEF", 2369, LC_HOVER_TALK}, 0, LC_REGAL_MEISTERBRIEF},
    {{"ob_PERSONALBUCH", 2251, LC_HOVER_TALK}, 0, LC_REGAL_PERSONALBUCH},
};
const lc_RegalSpot lc_WaffenSpots[2] = {
    {{"ob_SOELDNERBUCH", 136, LC_HOVER_TALK}, LC_RECHT_WAFFEN, LC_REGAL_SOELDNERBUCH},
    {{"ub_STAENDER_WAFFEN", 7001, 13}, LC_RECHT_WAFFEN, LC_REGAL_AUSRUESTUNG},
};

namespace {

uint16_t rechte(const gm_GebaeudeInst* geb) {
  const gm_Character* me = gm_CurrentPlayer;
  // Without a player or a building the rights are 0, which leaves only spots that need no right.
  return me && geb ? gm_GetGebRechte(me->slot, geb, nullptr, me) : 0;
}

void open(lc_RegalZiel ziel, gm_GebaeudeInst* geb) {
  switch (ziel) {
  case LC_REGAL_MEISTERBRIEF: gm_Hook.ob_OpenMeisterbrief(geb); break;
  case LC_REGAL_PERSONALBUCH: gm_Hook.ob_OpenPersonalbuch(geb, "ob_PERSONALBUCH"); break;
  case LC_REGAL_SOELDNERBUCH: gm_Hook.ob_OpenSoeldnerbuch(geb, "ob_SOELDNERBUCH"); break;
  case LC_REGAL_AUSRUESTUNG: gm_Hook.ob_DiebesvobraEquipment(geb); break;
  }
}

// N comes from the table passed in, so the flags and the hot spots below have its length.
template <int N>
int32_t run(sv_ScreenId self, const lc_RegalSpot (&spots)[N], gm_GebaeudeInst* geb) {
  gm_Hook.sv_ResetStatusTexts();
  while (gm_Hook.MASTER(self, LC_WORD_SCREEN)) {
    bool allowed[N] = {};
    lc_RegalSpots(spots, N, rechte(geb), allowed);
    // lc_RegisterSpots takes a plain array of hot spots, so they are copied out of the wider table
    // entries in the same order; k then fits both arrays.
    lc_HotSpot hot[N];
    for (int i = 0; i < N; ++i) hot[i] = spots[i].spot;
    const int k = lc_RegisterSpots(hot, allowed, N);
    if (k >= 0) open(spots[k].ziel, geb);
  }
  return 0;
}

} // namespace

// The caller provides n flags, and each is written. For lc_WaffenSpots the rights 0x200 give 2 and
// the rights 0 give 0; for lc_BuecherSpots any rights give 2.
int lc_RegalSpots(const lc_RegalSpot* spots, int n, uint16_t r, bool* allowed) {
  int count = 0;
  for (int i = 0; i < n; ++i) {
    allowed[i] = spots[i].recht == 0 || (r & spots[i].recht) != 0;
    count += allowed[i] ? 1 : 0;
  }
  return count;
}

int32_t lc_ScreenUpgrade(gm_GebaeudeInst* geb) {
  while (gm_Hook.MASTER(sv_ScreenIdOf(lc_ScreenUpgrade), LC_WORD_SCREEN)) {
    const d3_Object* clicked = gm_Hook.sv_ClickedObject();
    if (clicked && strcasecmp(clicked->name, LC_SPOT_UPGRADE) == 0) gm_Hook.lc_OpenTechTree(geb, LC_RAUM_UPGRADE);
  }
  return 0;
}

int32_t lc_ScreenBuecherregal(gm_GebaeudeInst* geb) {
  return run(sv_ScreenIdOf(lc_ScreenBuecherregal), lc_BuecherSpots, geb);
}

int32_t lc_ScreenWaffenstaender(gm_GebaeudeInst* geb) {
  return run(sv_ScreenIdOf(lc_ScreenWaffenstaender), lc_WaffenSpots, geb);
}
