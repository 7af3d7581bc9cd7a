/*
 * Runs the one-room screen of the money lender with the spot loop of lc_diebe: each frame
 * lc_RunJobSpots registers the spots and opens the clicked one. The two money spots are open to
 * everybody and choose their dialog at the click, by whether the local player operates the house;
 * the other two ask for the operate right.
 */
#include "locations/lc_geldleihe.h"

#include "gamestate/gm.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_hooks.h"

namespace {

constexpr uint16_t kAlways = 0;
constexpr uint16_t kBedienen = LC_RECHT_BEDIENEN;

bool mine(const gm_GebaeudeInst* g) { return lc_IstGeldverleiher(gm_CurrentPlayer, g); }

void wechsel(gm_GebaeudeInst* g, gm_ObjektInst*) {
  if (mine(g))
    gm_Hook.lc_WechselVerwalten(g);
  else
    gm_Hook.lc_GeldWechsel(g);
}
void kredite(gm_GebaeudeInst* g, gm_ObjektInst*) {
  if (mine(g))
    gm_Hook.lc_KreditGeber(g);
  else
    gm_Hook.lc_KreditAufnehmen(g);
}
void meisterbrief(gm_GebaeudeInst* g, gm_ObjektInst*) { gm_Hook.ob_OpenMeisterbrief(g); }
void vermoegen(gm_GebaeudeInst* g, gm_ObjektInst*) { gm_Hook.lc_VermoegensUebersicht(g); }

} // namespace

const lc_JobSpot lc_GeldleiheSpots[LC_GELDLEIHE_SPOTS] = {
    {{"contact_GELDWECHSEL", 5379, LC_HOVER_GELD}, kAlways, 0, 0, 0, 0, wechsel},
    {{"contact_KREDITE", 5335, LC_HOVER_GELD}, kAlways, 0, 0, 0, 1, kredite},
    {{"contact_MEISTERBRIEF", 2369, LC_HOVER_FEAST}, kBedienen, 0, 0, 0, 2, meisterbrief},
    {{"contact_VERMOEGENSUEBERSICHT", 7039, LC_HOVER_FEAST}, kBedienen, 0, 0, 0, 3, vermoegen},
};

bool lc_IstGeldverleiher(const gm_Character* p, const gm_GebaeudeInst* house) {
  // Without the GM_SLOT_NONE test a house that nobody runs would match a person whose own slot is
  // GM_SLOT_NONE.
  return p && house && house->betreiber != GM_SLOT_NONE && house->betreiber == p->slot;
}

int32_t lc_ScreenGeldleihe(gm_GebaeudeInst* geb, gm_ObjektInst* room) {
  gm_Hook.sv_ResetStatusTexts();
  while (gm_Hook.MASTER(sv_ScreenIdOf(lc_ScreenGeldleihe), LC_WORD_SCREEN))
    lc_RunJobSpots(lc_GeldleiheSpots, LC_GELDLEIHE_SPOTS, geb, room);
  return 0;
}
