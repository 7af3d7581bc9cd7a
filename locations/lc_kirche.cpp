/*
 * Runs the church's four screen loops. Each pass draws a frame through MASTER, works out from the
 * player's rights which spots stand, registers them and opens the dialog of the clicked one.
 * Rights and operator are read again in each frame of the nave, so a change made by a dialog shows
 * in the next one. The clicked index ties the spot tables to the enums and the switch cases.
 */
#include "locations/lc_kirche.h"

#include "gamestate/gm.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_gebaeude.h"
#include "gamestate/gm_hooks.h"
#include "gamestate/gm_objekt.h"
#include "locations/lc_werkstatt.h"
#include "platform/inp.h"

namespace {

bool frame(sv_ScreenId self) { return gm_Hook.MASTER(self, LC_WORD_SCREEN); }

// Without a player or a building the rights are 0, which every caller here reads as a visitor
// without the operate bit.
uint16_t rechte(const gm_GebaeudeInst* geb) {
  const gm_Character* me = gm_CurrentPlayer;
  return me && geb ? gm_GetGebRechte(me->slot, geb, nullptr, me) : 0;
}

constexpr uint16_t B = LC_RECHT_BETRIEB;
// lc_ScreenSkriptorium uses the clicked row's index to fetch its ziel, so the table registered and
// the table indexed must be the same.
constexpr lc_WerkSpot kSkriptorium[] = {
    {{"contact_PRODUKTION_SCHREIBEN", 7049, LC_HOVER_PRODUCTION}, B, 0, 0, LC_ZIEL_PRODUKTION, 0},
    {{"contact_LAGER", 6991, LC_HOVER_STORAGE}, B, 0, 0, LC_ZIEL_LAGER, 1},
    {{"contact_TRANSPORT", 6995, LC_HOVER_TRANSPORT}, B, 0, 0, LC_ZIEL_TRANSPORT, 2},
    {{"ob_PERSONALBUCH", 2251, LC_HOVER_TALK}, B, 0, 0, LC_ZIEL_PERSONALBUCH, 3},
    {{"ob_MEISTERBRIEF", 2369, LC_HOVER_TALK}, B, 0, 0, LC_ZIEL_MEISTERBRIEF, 4},
};
// The 5 is the row count of kSkriptorium and has to follow when a row is added or removed.
constexpr lc_WerkScreen kSkriptoriumScreen{247, "lc_ScreenSkriptorium", kSkriptorium, 5};

} // namespace

// The rows stand in the order of the LC_KIRCHE_ enum: the registered index is the case value in
// lc_ScreenKirche.
const lc_HotSpot lc_KircheSpots[LC_KIRCHE_SPOTS] = {
    {"contact_PREDIGT", 5532, LC_HOVER_FEAST},
    {"ob_WEIHWASSERBECKEN", 5508, LC_HOVER_FEAST},
    {"ob_KIRCHE_BEICHTSTUHLRAUM", 5517, LC_HOVER_FEAST},
    {"ob_SPENDENKAESTCHEN", 5524, LC_HOVER_FEAST},
};
const lc_HotSpot lc_AblassSpots[LC_ABLASS_SPOTS] = {
    {"contact_TOP5", 5497, LC_HOVER_FEAST},
    {"contact_ABLASS", 5486, LC_HOVER_FEAST},
};
const lc_HotSpot lc_BeichteSpot = {"contact_BEICHTE", 5517, LC_HOVER_FEAST};

// The operate bit outranks fremd: with it, the donation and the confessional stay off even if
// someone else runs the church.
void lc_KircheSpotsOn(uint16_t r, bool fremd, bool beichtstuhl, bool on[LC_KIRCHE_SPOTS]) {
  const bool priest = (r & LC_RECHT_BETRIEB) != 0;
  on[LC_KIRCHE_PREDIGT] = priest;
  on[LC_KIRCHE_TAUFE] = priest || fremd;
  on[LC_KIRCHE_BEICHTSTUHL] = !priest && fremd && beichtstuhl;
  on[LC_KIRCHE_SPENDEN] = !priest && fremd;
}

int32_t lc_ScreenKirche(gm_GebaeudeInst* geb, gm_ObjektInst*) {
  gm_Hook.sv_ResetStatusTexts();
  while (frame(sv_ScreenIdOf(lc_ScreenKirche))) {
    const gm_Character* me = gm_CurrentPlayer;
    const gm_Character* priest = geb ? gm_CharacterAt(geb->betreiber) : nullptr;
    // Without a building or an operator, priest is null and fremd is false, so an unmanned church
    // offers a visitor nothing.
    const bool fremd = priest && priest != me;
    const bool beichtstuhl = geb && gm_FindInTree(gm_FirstObjekt(geb), LC_PROT_BEICHTSTUHL);
    bool on[LC_KIRCHE_SPOTS];
    lc_KircheSpotsOn(rechte(geb), fremd, beichtstuhl, on);
    switch (lc_RegisterSpots(lc_KircheSpots, on, LC_KIRCHE_SPOTS)) {
    case LC_KIRCHE_PREDIGT: gm_Hook.lc_Predigt(geb); break;
    case LC_KIRCHE_TAUFE: gm_Hook.lc_Taufe(geb); break;
    case LC_KIRCHE_BEICHTSTUHL: gm_Hook.lc_Beichte(geb); break;
    case LC_KIRCHE_SPENDEN: gm_Hook.lc_Spenden(geb); break;
    default:
      // The key is looked at only when no spot was clicked, so one frame opens at most one dialog.
      if (inp_LastKey == LC_KEY_BEICHTE) gm_Hook.lc_Beichte(geb);
      break;
    }
  }
  return 0;
}

int32_t lc_ScreenKircheAblass(gm_GebaeudeInst* geb, gm_ObjektInst*) {
  gm_Hook.sv_ResetStatusTexts();
  while (frame(sv_ScreenIdOf(lc_ScreenKircheAblass))) {
    const bool on[LC_ABLASS_SPOTS] = {true, true};
    switch (lc_RegisterSpots(lc_AblassSpots, on, LC_ABLASS_SPOTS)) {
    case LC_ABLASS_TOP5: gm_Hook.lc_Top5(geb); break;
    case LC_ABLASS_KAUFEN: gm_Hook.lc_Ablass(geb); break;
    default: break;
    }
  }
  return 0;
}

int32_t lc_ScreenBeichtstuhl(gm_GebaeudeInst* geb, gm_ObjektInst*) {
  gm_Hook.sv_ResetStatusTexts();
  while (frame(sv_ScreenIdOf(lc_ScreenBeichtstuhl))) {
    // Whoever holds the operate bit gets no confession spot here.
    const bool on = (rechte(geb) & LC_RECHT_BETRIEB) == 0;
    if (lc_RegisterSpots(&lc_BeichteSpot, &on, 1) == 0) gm_Hook.lc_Beichte(geb);
  }
  return 0;
}

int32_t lc_ScreenSkriptorium(gm_GebaeudeInst* geb, gm_ObjektInst* room) {
  gm_Hook.sv_ResetStatusTexts();
  while (frame(sv_ScreenIdOf(lc_ScreenSkriptorium))) {
    lc_CheckEinkaufContact(geb);
    const int k = lc_RegisterWerkSpots(kSkriptoriumScreen, rechte(geb), geb);
    if (k >= 0) lc_OpenWerkZiel(kSkriptorium[k].ziel, geb, room);
  }
  return 0;
}
