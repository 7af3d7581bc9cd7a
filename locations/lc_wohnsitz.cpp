/*
 * Four room screens of one pattern: a loop on the shared frame driver registers the room's
 * constant spot table, and the returned row index starts a dialog, a talent page or a target
 * chooser through gm_Hook. The choosers get filters that are built at the moment of the click.
 * Three of the screens reset the status texts before their loop, the bedroom does not.
 */
#include "locations/lc_wohnsitz.h"

#include <initializer_list>

#include "display/io_text.h"
#include "gamestate/gm_hooks.h"

namespace {

// As long as the largest table, the back room's four spots; a room with more spots needs a longer
// array, because the count handed over with it is that of the table.
constexpr bool kAll[4] = {true, true, true, true};
enum : int32_t { kTitleSabotage = 4882, kTitleVerpruegeln = 4890 };
enum : int32_t { kTalentNacht = 2, kTalentKampf = 3, kTalentRhetorik = 4 };

bool frame(sv_ScreenId self) { return gm_Hook.MASTER(self, LC_WORD_SCREEN); }

} // namespace

// The rows follow the LC_HINTER_ enum, which the screen's switch compares with the clicked index.
const lc_HotSpot lc_HinterzimmerSpots[LC_HINTER_SPOTS] = {
    {"contact_SABOTAGE", 4881, LC_HOVER_SPY},
    {"contact_VERPRUEGELN", 4889, LC_HOVER_PERSON},
    {"contact_BEI_NACHT_UND_NEBEL", 7107, LC_HOVER_TALK},
    {"contact_BESTECHUNG", 4958, 16},
};
const lc_HotSpot lc_SchreibzimmerSpots[LC_SCHREIB_SPOTS] = {
    {"contact_DROHBRIEF", 4970, LC_HOVER_TALK},
    {"contact_PAMPHLET", 5403, LC_HOVER_TALK},
    {"contact_RHETORIK", 4801, LC_HOVER_TALK},
};
const lc_HotSpot lc_SalonSpots[LC_SALON_SPOTS] = {
    {"contact_FESTGEBEN", 4985, LC_HOVER_FEAST},
    {"contact_KAMPF", 4801, LC_HOVER_TALK},
    {"contact_ANSCHWAERZEN", 4977, LC_HOVER_TALK},
};
const lc_HotSpot lc_GeliebteSpot = {"contact_GELIEBTE", 5723, LC_HOVER_FEAST};

ob_TargetFilter lc_SabotageFilter() {
  ob_TargetFilter f = lc_PersonFilter(0xFFFFFFFFu, LC_KARTE_RAHMEN);
  f.show_all = 1;
  // Drops whatever lc_PersonFilter put into the mask, so that just the classes listed below are
  // set. Class k is bit k: class 4 adds 0x10.
  f.class_mask = 0;
  for (int k : std::initializer_list<int>{2, 4, 5, 7, 8, 9, 14, 18, 19, 20, 21, 22}) f.class_mask |= 1u << k;
  return f;
}

int32_t lc_ScreenHinterzimmer(gm_GebaeudeInst* geb, gm_ObjektInst* room) {
  gm_Hook.sv_ResetStatusTexts();
  while (frame(sv_ScreenIdOf(lc_ScreenHinterzimmer))) {
    switch (lc_RegisterSpots(lc_HinterzimmerSpots, kAll, LC_HINTER_SPOTS)) {
    case LC_HINTER_SABOTAGE: {
      const ob_TargetFilter f = lc_SabotageFilter();
      gm_Hook.ob_ChooseGebaeudeOnMap(1, &f, io_TextRef(int32_t(kTitleSabotage)), gm_Hook.ob_OpenSabotage);
      break;
    }
    case LC_HINTER_VERPRUEGELN: {
      const ob_TargetFilter f = lc_PersonFilter(OB_CF_ALT, LC_KARTE_RAHMEN);
      gm_Hook.ob_ChoosePerson(&f, kTitleVerpruegeln, gm_Hook.ob_OpenVerpruegeln);
      gm_Hook.sv_RestoreCamera();
      break;
    }
    case LC_HINTER_NACHT: gm_Hook.ob_ShowTalent(geb, room, kTalentNacht); break;
    case LC_HINTER_BESTECHUNG: gm_Hook.ob_OpenBestechung(geb); break;
    default: break;
    }
  }
  return 0;
}

int32_t lc_ScreenSchreibzimmer(gm_GebaeudeInst* geb, gm_ObjektInst* room) {
  gm_Hook.sv_ResetStatusTexts();
  while (frame(sv_ScreenIdOf(lc_ScreenSchreibzimmer))) {
    switch (lc_RegisterSpots(lc_SchreibzimmerSpots, kAll, LC_SCHREIB_SPOTS)) {
    case LC_SCHREIB_DROHBRIEF:
      gm_Hook.ob_OpenDrohbriefWahl(geb);
      gm_Hook.sv_RestoreCamera();
      break;
    case LC_SCHREIB_PAMPHLET: gm_Hook.ob_OpenPamphletWahl(geb); break;
    case LC_SCHREIB_RHETORIK: gm_Hook.ob_ShowTalent(geb, room, kTalentRhetorik); break;
    default: break;
    }
  }
  return 0;
}

int32_t lc_ScreenSalon(gm_GebaeudeInst* geb, gm_ObjektInst* room) {
  gm_Hook.sv_ResetStatusTexts();
  while (frame(sv_ScreenIdOf(lc_ScreenSalon))) {
    switch (lc_RegisterSpots(lc_SalonSpots, kAll, LC_SALON_SPOTS)) {
    case LC_SALON_FEST: gm_Hook.ob_OpenFest(geb, room); break;
    case LC_SALON_KAMPF: gm_Hook.ob_ShowTalent(geb, room, kTalentKampf); break;
    case LC_SALON_ANSCHWAERZEN:
      gm_Hook.ob_Anschwaerzen(geb);
      gm_Hook.sv_RestoreCamera();
      break;
    default: break;
    }
  }
  return 0;
}

int32_t lc_ScreenSchlafzimmer(gm_GebaeudeInst* geb, gm_ObjektInst*) {
  // With a single spot the only row index is 0, so a comparison replaces the switch, and of kAll
  // only the first flag counts.
  while (frame(sv_ScreenIdOf(lc_ScreenSchlafzimmer)))
    if (lc_RegisterSpots(&lc_GeliebteSpot, kAll, 1) == 0) gm_Hook.lc_GeliebteListe(geb);
  return 0;
}
