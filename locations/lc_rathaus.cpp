/*
 * Runs the town hall's rooms as screen loops that differ in their spot tables and in the
 * conditions that switch a spot on. A frame works out one flag per spot, registers the table with
 * these flags and gets back the index of the clicked spot, which selects the dialog. Tables, flags
 * and enum values must therefore keep the same order. The conditions come from the tutorial's
 * contact bits and from the current player's flags, title and office.
 */
#include "locations/lc_rathaus.h"

#include "gamestate/gm.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_hooks.h"
#include "platform/inp.h"

namespace {

constexpr int32_t kHoverKaufen = 16;
constexpr int32_t kGateBewerben = 0x8000, kGateBuergerrecht = 8192, kGateGesetze = 4096;

bool frame(sv_ScreenId self) { return gm_Hook.MASTER(self, LC_WORD_SCREEN); }
// Only the answer 1 switches a spot on; any other value keeps it off.
bool gate(int32_t bit) { return gm_Hook.FTIsContactAllowed(bit) == 1; }

} // namespace

const lc_HotSpot lc_RathausSpots[LC_RAT_SPOTS] = {
    {"contact_GEB_KAUFEN", 7079, kHoverKaufen},
    {"contact_TAGESORDNUNG", 7083, LC_HOVER_FEAST},
    {"contact_AMT_INFO", 138, LC_HOVER_FEAST},
};
// Parallel to lc_RathausSpots: entry i is the contact bit asked for spot i.
const int32_t lc_RathausGates[LC_RAT_SPOTS] = {512, 1024, 2048};

const lc_HotSpot lc_AmtsstubeSpots[LC_AMTSSTUBE_SPOTS] = {
    {"ob_GESETZBUCH_STEUERN", 4136, LC_HOVER_TALK},   {"ob_GESETZBUCH_STRAFRECHT", 4137, LC_HOVER_TALK},
    {"ob_GESETZBUCH_VERFASSUNG", 4135, LC_HOVER_TALK}, {"contact_BEWERBEN", 7075, LC_HOVER_FEAST},
    {"contact_BUERGERRECHT", 7077, LC_HOVER_FEAST},
};
const lc_HotSpot lc_StadtkasseSpot = {"ob_STADTKASSE", 5661, LC_HOVER_FEAST};
// Indexed by the clicked spot: the tax book is spot 0 and opens 274, the penal law is spot 1 and
// opens 273.
const int32_t lc_Gesetzbuecher[3] = {274, 273, 275};

bool lc_MayBuyBuergerrecht(const gm_Character* p) {
  return p && (p->flags & LC_FLAG_KEIN_BUERGER) && p->titel == LC_TITEL_BUERGERRECHT;
}

int32_t lc_ScreenRathaus(gm_GebaeudeInst* geb, gm_ObjektInst*) {
  constexpr int32_t kKeyS = 0x1F, kKeyT = 0x14; // scan codes
  gm_Hook.sv_ResetStatusTexts();
  while (frame(sv_ScreenIdOf(lc_ScreenRathaus))) {
    if (inp_LastKey == kKeyS) gm_Hook.stadt_ShowStatistik();
    if (inp_LastKey == kKeyT) gm_Hook.stadt_ShowSteuern();
    bool on[LC_RAT_SPOTS];
    for (int i = 0; i < LC_RAT_SPOTS; ++i) on[i] = gate(lc_RathausGates[i]);
    switch (lc_RegisterSpots(lc_RathausSpots, on, LC_RAT_SPOTS)) {
    case LC_RAT_GEB_KAUFEN: gm_Hook.lc_GebaeudeVerkauf(geb); break;
    case LC_RAT_TAGESORDNUNG: gm_Hook.ob_OpenTagesordnung(); break;
    case LC_RAT_AMT_INFO: gm_Hook.ob_OpenAmtsinformationen(); break;
    default: break;
    }
  }
  return 0;
}

int32_t lc_ScreenAmtsstube(gm_GebaeudeInst* geb, gm_ObjektInst*) {
  gm_Hook.sv_ResetStatusTexts();
  while (frame(sv_ScreenIdOf(lc_ScreenAmtsstube))) {
    const bool books = gate(kGateGesetze);
    // The citizenship gate is asked only when the player may buy at all; without a current player
    // that spot stays off.
    const bool on[LC_AMTSSTUBE_SPOTS] = {books, books, books, gate(kGateBewerben),
                                         lc_MayBuyBuergerrecht(gm_CurrentPlayer) && gate(kGateBuergerrecht)};
    const int k = lc_RegisterSpots(lc_AmtsstubeSpots, on, LC_AMTSSTUBE_SPOTS);
    if (k >= LC_AMTSSTUBE_STEUERN && k <= LC_AMTSSTUBE_VERFASSUNG) gm_Hook.ob_OpenGesetzbuch(lc_Gesetzbuecher[k]);
    else if (k == LC_AMTSSTUBE_BEWERBEN) gm_Hook.lc_AmtsBewerbung(geb);
    else if (k == LC_AMTSSTUBE_BUERGERRECHT) gm_Hook.lc_Buergerrecht(geb);
  }
  return 0;
}

int32_t lc_ScreenStadtkasse(gm_GebaeudeInst* geb, gm_ObjektInst*) {
  gm_Hook.sv_ResetStatusTexts();
  while (frame(sv_ScreenIdOf(lc_ScreenStadtkasse))) {
    // Only a holder of an office gets the strongbox; without a current player it is off too.
    const bool on = gm_CurrentPlayer && gm_CurrentPlayer->amt != 0;
    if (lc_RegisterSpots(&lc_StadtkasseSpot, &on, 1) == 0) gm_Hook.lc_Stadtkasse(geb);
  }
  return 0;
}
