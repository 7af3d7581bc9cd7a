/*
 * Runs the simpler location screens and picks the screen function for a room, a public building or
 * a room object by its prototype number. A screen loops on MASTER, passing its own function as
 * identity, and ends when MASTER returns zero. Within a frame, hot spots are registered first and
 * the clicked object is then compared with what registration returned, so a spot not registered in
 * that frame cannot react. The lookups fall back to a default screen, which gives callers a
 * function they can call for any number.
 */
#include "locations/lc_contacts.h"

#include "locations/lc_diebe.h"
#include "locations/lc_geldleihe.h"
#include "locations/lc_handelsraum.h"
#include "locations/lc_kerker.h"
#include "locations/lc_kirche.h"
#include "locations/lc_location.h"
#include "locations/lc_rathaus.h"
#include "locations/lc_regal.h"
#include "locations/lc_raeuber.h"
#include "locations/lc_screen.h"
#include "locations/lc_wache.h"
#include "locations/lc_werkstatt.h"
#include "locations/lc_wirtshaus.h"
#include "locations/lc_wohnsitz.h"
#include "locations/lc_zunft.h"

namespace {

// A screen not built yet runs the default of its kind.
constexpr lc_RaumScreen kRaumDefault = lc_ScreenDefault;
// Both defaults have the same signature, so mixing them up would still compile. The building
// default reports the open and close events and handles the rooms each frame; the object default
// does neither.
constexpr lc_GebScreen kGebDefault = lc_ScreenDefaultOeffentlich;
constexpr lc_GebScreen kObjDefault = lc_ScreenDefaultRaum;

// MASTER's result becomes a bool here, so a loop over this ends exactly on zero, and the screens'
// fixed return of 0 is that last result.
bool screen_frame(sv_ScreenId self) { return gm_Hook.MASTER(self, LC_WORD_SCREEN); }

} // namespace

// Several prototypes may share a screen, as 229 and 230 do. LC_RAUM_SCREENS must match the number
// of rows: too many rows do not compile, while too few leave zeroed rows that would hand out a
// null screen for prototype 0.
const lc_RaumScreenRow lc_RaumScreens[LC_RAUM_SCREENS] = {
    {19, "lc_ScreenArbeitszimmer", lc_ScreenArbeitszimmer},
    {20, "lc_ScreenHinterzimmer", lc_ScreenHinterzimmer},
    {21, "lc_ScreenSchreibzimmer", lc_ScreenSchreibzimmer},
    {22, "lc_ScreenWeinkeller", lc_ScreenWeinkeller},
    {23, "lc_ScreenSalon", lc_ScreenSalon},
    {24, "lc_ScreenSchlafzimmer", lc_ScreenSchlafzimmer},
    {31, "lc_ScreenHandelsraum", lc_ScreenHandelsraum},
    {77, "lc_ScreenDiebesvobraLeer", lc_ScreenLeer},
    {84, "lc_ScreenDiebesvobra", lc_ScreenDiebesvobra},
    {92, "lc_ScreenDiebesvobraLager", lc_ScreenDiebesvobraLager},
    {96, "lc_ScreenDiebesvobraTraining", lc_ScreenDiebesvobraTraining},
    {101, "lc_ScreenDiebesvobraKeller", lc_ScreenDiebesvobraKeller},
    {116, "lc_ScreenSchmiede", lc_ScreenSchmiede},
    {133, "lc_ScreenTischlerei", lc_ScreenTischlerei},
    {155, "lc_ScreenSteinmetz", lc_ScreenSteinmetz},
    {165, "lc_ScreenGeldleihe", lc_ScreenGeldleihe},
    {183, "lc_ScreenKerker", lc_ScreenKerker},
    {186, "lc_ScreenKerkerZelle", lc_ScreenKerkerZelle},
    {187, "lc_ScreenKerkerLeer", lc_ScreenLeer},
    {207, "lc_ScreenMischwerkstatt", lc_ScreenMischwerkstatt},
    {214, "lc_ScreenLeer", lc_ScreenLeer},
    {221, "lc_ScreenSammelstelle", lc_ScreenSammelstelle},
    {229, "lc_ScreenKirche", lc_ScreenKirche},
    {230, "lc_ScreenKirche", lc_ScreenKirche},
    {240, "lc_ScreenKircheAblass", lc_ScreenKircheAblass},
    {242, "lc_ScreenBeichtstuhl", lc_ScreenBeichtstuhl},
    {247, "lc_ScreenSkriptorium", lc_ScreenSkriptorium},
    {270, "lc_ScreenRathaus", lc_ScreenRathaus},
    {272, "lc_ScreenAmtsstube", lc_ScreenAmtsstube},
    {276, "lc_ScreenStadtkasse", lc_ScreenStadtkasse},
    {280, "lc_ScreenParfumerie", lc_ScreenParfumerie},
    {288, "lc_ScreenWirtshaus", lc_ScreenWirtshaus},
    {302, "lc_ScreenBrauerei", lc_ScreenBrauerei},
    {311, "lc_ScreenZunfthausLevel2", lc_ScreenZunfthausLevel2},
    {312, "lc_ScreenZunfthausLevel1", lc_ScreenZunfthausLevel1},
    {313, "lc_ScreenZunfthausLevel3", lc_ScreenZunfthausLevel3},
    {325, "lc_ScreenStadtwacheTraining", lc_ScreenStadtwacheTraining},
    {326, "lc_ScreenStadtwache", lc_ScreenStadtwache},
    {332, "lc_ScreenStadtwacheLager", lc_ScreenStadtwacheLager},
};

// Selected by the building's prototype index; afterwards the wood yard's plant map objects
// are removed (by its screen, when it comes).
const lc_GebScreenRow lc_OeffentlichScreens[LC_OEFFENTLICH_SCREENS] = {
    {30, "lc_ScreenHolzplatz", kGebDefault},   {31, "lc_ScreenSteinbruch", kGebDefault},
    {32, "lc_ScreenMine", kGebDefault},        {39, "lc_ScreenRaeuberlager", lc_ScreenRaeuberlager},
    {71, "lc_ScreenKontor", kGebDefault},
};

// These numbers are object prototypes, a separate range from the building prototypes above. The
// order is free, since the lookup compares row by row.
const lc_GebScreenRow lc_ObjektScreens[LC_OBJEKT_SCREENS] = {
    {44, "lc_ScreenUpgrade", lc_ScreenUpgrade},
    {265, "lc_ScreenUpgrade", lc_ScreenUpgrade},
    {45, "lc_ScreenBuecherregal", lc_ScreenBuecherregal},
    {51, "lc_ScreenWaffenstaender", lc_ScreenWaffenstaender},
    {55, "lc_ScreenStollen", kObjDefault},       {263, "lc_ScreenInformant", kObjDefault},
};

// Linear search, first match wins; a second row for the same prototype would never be reached.
lc_RaumScreen lc_GetRaumScreen(int prototype) {
  for (const lc_RaumScreenRow& r : lc_RaumScreens)
    if (r.prototype == prototype) return r.screen;
  return lc_ScreenDefault;
}

// Rows naming kGebDefault give the same function as the fallback, so listing them changes nothing
// in the result.
lc_GebScreen lc_GetOeffentlichScreen(int prototype) {
  for (const lc_GebScreenRow& r : lc_OeffentlichScreens)
    if (r.prototype == prototype) return r.screen;
  return lc_ScreenDefaultOeffentlich;
}

lc_GebScreen lc_GetObjektScreen(int prototype) {
  for (const lc_GebScreenRow& r : lc_ObjektScreens)
    if (r.prototype == prototype) return r.screen;
  return lc_ScreenDefaultRaum;
}

// Leaves the registered contacts as they are, in contrast to lc_ScreenLeer, which clears them once
// before its loop.
int32_t lc_ScreenDefault(gm_GebaeudeInst*, gm_ObjektInst*) {
  while (screen_frame(sv_ScreenIdOf(lc_ScreenDefault))) {
  }
  return 0;
}

int32_t lc_ScreenDefaultOeffentlich(gm_GebaeudeInst* geb) {
  gm_Hook.FTReportEvent(LC_EVT_PUBLIC_OPEN, geb, 0, 0);
  gm_Hook.sv_ResetStatusTexts();
  while (screen_frame(sv_ScreenIdOf(lc_ScreenDefaultOeffentlich))) lc_HandleOeffentlichRaeume();
  // The close event pairs with the open event above. It is reached only by leaving the loop, so an
  // early return added inside would leave the location reported as open.
  gm_Hook.FTReportEvent(LC_EVT_PUBLIC_CLOSE, geb, 0, 0);
  return 0;
}

// Needs its own function although the loop looks the same, because the function's address is the
// identity handed to MASTER.
int32_t lc_ScreenDefaultRaum(gm_GebaeudeInst*) {
  while (screen_frame(sv_ScreenIdOf(lc_ScreenDefaultRaum))) {
  }
  return 0;
}

int32_t lc_ScreenLeer(gm_GebaeudeInst*, gm_ObjektInst*) {
  gm_Hook.sv_ResetStatusTexts();
  while (screen_frame(sv_ScreenIdOf(lc_ScreenLeer))) {
  }
  return 0;
}

// The order must follow the LC_STUDY_ constants, which index this table and the spot array alike.
const lc_HotSpot lc_StudySpots[LC_STUDY_SPOTS] = {
    {"contact_VERHANDELN", 7129, LC_HOVER_TALK},   {"contact_HANDWERKSKUNST", 7115, LC_HOVER_TALK},
    {"contact_BEWEISBUCH", 4945, LC_HOVER_TALK},   {"contact_SPIONAGE", 4875, LC_HOVER_SPY},
    {"contact_MEISTERPRUEFUNG", 7119, LC_HOVER_TALK},
};

int32_t lc_ScreenArbeitszimmer(gm_GebaeudeInst* geb, gm_ObjektInst* room) {
  gm_Hook.sv_ResetStatusTexts();
  while (screen_frame(sv_ScreenIdOf(lc_ScreenArbeitszimmer))) {
    // Starts empty in every frame, so a spot whose condition has just lapsed is null and its click
    // is ignored.
    d3_Object* spot[LC_STUDY_SPOTS] = {};
    if (gm_Hook.FTIsContactAllowed(LC_STUDY_CONTACT_GROUP)) {
      spot[LC_STUDY_VERHANDELN] = lc_Contact(lc_StudySpots[LC_STUDY_VERHANDELN]);
      spot[LC_STUDY_HANDWERK] = lc_Contact(lc_StudySpots[LC_STUDY_HANDWERK]);
    }
    // Covers indices 2 to 4, from the evidence book to the master examination. A new constant
    // placed after LC_STUDY_BEWEISBUCH falls under this condition too.
    if (gm_Hook.FTIsOff())
      for (int i = LC_STUDY_BEWEISBUCH; i < LC_STUDY_SPOTS; ++i) spot[i] = lc_Contact(lc_StudySpots[i]);
    switch (lc_ClickedContact(spot, LC_STUDY_SPOTS)) {
    case LC_STUDY_VERHANDELN: gm_Hook.ob_ShowTalent(geb, room, 0); break;
    case LC_STUDY_HANDWERK: gm_Hook.ob_ShowTalent(geb, room, 1); break;
    case LC_STUDY_BEWEISBUCH: gm_Hook.ob_ShowBeweise(geb); break;
    case LC_STUDY_SPIONAGE: lc_OpenSpionagePerson(geb); break;
    case LC_STUDY_MEISTER: gm_Hook.lc_Meisterpruefung(geb); break;
    default: break;
    }
  }
  return 0;
}

d3_Object* lc_Contact(const lc_HotSpot& spot) { return gm_Hook.RegisterStatusText(spot.name, spot.text, spot.hover); }

// Spots that are not allowed keep a null place, so the returned index still fits the caller's
// table: with allowed {false, true} and the second spot clicked, the result is 1, not 0. Entries
// from the 17th on are neither registered nor checked.
int lc_RegisterSpots(const lc_HotSpot* spots, const bool* allowed, int n) {
  constexpr int kMax = 16;
  d3_Object* objects[kMax] = {};
  if (n > kMax) n = kMax;
  for (int i = 0; i < n; ++i)
    if (allowed[i]) objects[i] = lc_Contact(spots[i]);
  return lc_ClickedContact(objects, n);
}

int lc_ClickedContact(d3_Object* const* objects, int n) {
  d3_Object* clicked = gm_Hook.sv_ClickedObject();
  // Must come before the comparison: with no click, a null result would otherwise equal the first
  // null entry and count as a hit.
  if (!clicked) return -1;
  for (int i = 0; i < n; ++i)
    if (objects[i] == clicked) return i;
  return -1;
}

// The camera is restored before the base view is set, so the base view has the last word.
void lc_DialogClosed() {
  gm_Hook.sv_RestoreCamera();
  lc_RestoreBaseView();
}

// Fields not set here stay zero from the initialiser. The excluded entries are the exception: each
// is filled with 0xffff, since a zero there would be an ordinary value.
ob_TargetFilter lc_PersonFilter(uint32_t character_bits, int32_t map_frame) {
  ob_TargetFilter f{};
  f.character_bits = character_bits;
  f.class_mask = OB_KM_PERSONEN;
  f.owner_mode = 6;
  for (uint16_t& e : f.excluded) e = 0xffff;
  f.map_frame = map_frame;
  return f;
}

void lc_OpenSpionagePerson(gm_GebaeudeInst*) {
  constexpr int32_t kTitle = 4876;
  const ob_TargetFilter f = lc_PersonFilter(OB_CF_ALT, 0);
  // The filter is a local passed by address, so the pointer is valid only until this function
  // returns. The spying dialog is handed over as the action for the chosen person, not called
  // here.
  gm_Hook.ob_ChoosePerson(&f, kTitle, gm_Hook.ob_OpenSpionage);
  gm_Hook.sv_RestoreCamera();
}
