/*
 * Runs six workshop rooms from tables that list, for a room number, its clickable spots, the right
 * each one needs and the target it opens. A screen function calls run with its number, and run
 * looks up the table once. On each pass of the MASTER loop it offers the purchase contact,
 * registers the spots the current player may use and opens the target of the one clicked.
 * lc_RegisterWerkSpots gives back an index into the table, which lc_OpenWerkZiel's target is then
 * read from.
 */
#include "locations/lc_werkstatt.h"

#include "gamestate/gm.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_gebaeude.h"
#include "gamestate/gm_hooks.h"
#include "gamestate/gm_objekt.h"
#include "locations/lc_produktion.h"

namespace {

constexpr uint16_t P = LC_RECHT_PRODUKTION, V = LC_RECHT_VERWALTUNG;
constexpr lc_HotSpot kProdSchmiede{"contact_PRODUKTION_SCHMIEDEN", 7085, LC_HOVER_PRODUCTION};
constexpr lc_HotSpot kLager{"contact_LAGER", 6991, LC_HOVER_STORAGE};
constexpr lc_HotSpot kTransport{"contact_TRANSPORT", 6995, LC_HOVER_TRANSPORT};
constexpr lc_HotSpot kBuch{"ob_PERSONALBUCH", 2251, LC_HOVER_TALK};
constexpr lc_HotSpot kBrief{"ob_MEISTERBRIEF", 2369, LC_HOVER_FEAST};
constexpr lc_HotSpot kBriefTalk{"ob_MEISTERBRIEF", 2369, LC_HOVER_TALK};
constexpr lc_HotSpot kSammeln{"contact_SAMMELN", 5132, LC_HOVER_SAMMELN};

// These rows alone carry a nonzero number behind the right. In the other five tables both numbers
// there are 0, and a zero gate or object makes lc_RegisterWerkSpots skip that test.
constexpr lc_WerkSpot kSchmiede[] = {
    {kProdSchmiede, P, 32, 0, LC_ZIEL_PRODUKTION, 0}, {kBrief, P, 128, 0, LC_ZIEL_MEISTERBRIEF, 1},
    {kLager, V, 16, 0, LC_ZIEL_LAGER, 2},             {kTransport, V, 256, 0, LC_ZIEL_TRANSPORT, 3},
    {kBuch, V, 64, 0, LC_ZIEL_PERSONALBUCH, 4},
};
// The master's letter uses kBriefTalk here, which differs from kBrief in its hover value alone.
constexpr lc_WerkSpot kTischlerei[] = {
    {{"contact_PRODUKTION_TISCHLER", 7089, LC_HOVER_PRODUCTION}, P, 0, 0, LC_ZIEL_PRODUKTION, 0},
    {kLager, V, 0, 0, LC_ZIEL_LAGER, 1},
    {kTransport, V, 0, 0, LC_ZIEL_TRANSPORT, 2},
    {kBriefTalk, V, 0, 0, LC_ZIEL_MEISTERBRIEF, 3},
    {kBuch, V, 0, 0, LC_ZIEL_PERSONALBUCH, 4},
};
constexpr lc_WerkSpot kSteinmetz[] = {
    {{"contact_PRODUKTION_STEINMETZ", 7087, LC_HOVER_PRODUCTION}, P, 0, 0, LC_ZIEL_PRODUKTION, 0},
    {kBrief, V, 0, 0, LC_ZIEL_MEISTERBRIEF, 1},
    {kLager, V, 0, 0, LC_ZIEL_LAGER, 2},
    {kTransport, V, 0, 0, LC_ZIEL_TRANSPORT, 3},
    {kBuch, V, 0, 0, LC_ZIEL_PERSONALBUCH, 4},
};
constexpr lc_WerkSpot kMischwerkstatt[] = {
    {kSammeln, P, 0, 0, LC_ZIEL_SAMMELN, 0},
    {{"contact_PRODUKTION_MISCHEN", 7055, LC_HOVER_PRODUCTION}, P, 0, 0, LC_ZIEL_PRODUKTION, 1},
    {kBrief, V, 0, 0, LC_ZIEL_MEISTERBRIEF, 2},
    {kBuch, V, 0, 0, LC_ZIEL_PERSONALBUCH, 3},
    {kLager, V, 0, 0, LC_ZIEL_LAGER, 4},
    {kTransport, V, 0, 0, LC_ZIEL_TRANSPORT, 5},
};
constexpr lc_WerkSpot kParfumerie[] = {
    {kSammeln, P, 0, 0, LC_ZIEL_SAMMELN, 0},
    {{"contact_PRODUKTION_PARFUMERIE", 7057, LC_HOVER_PRODUCTION}, P, 0, 0, LC_ZIEL_PRODUKTION, 1},
    {kLager, V, 0, 0, LC_ZIEL_LAGER, 2},
    {kTransport, V, 0, 0, LC_ZIEL_TRANSPORT, 3},
    {kBrief, V, 0, 0, LC_ZIEL_MEISTERBRIEF, 4},
    {kBuch, V, 0, 0, LC_ZIEL_PERSONALBUCH, 5},
};
constexpr lc_WerkSpot kBrauerei[] = {
    {{"contact_PRODUKTION_BRAUEN", 7095, LC_HOVER_PRODUCTION}, P, 0, 0, LC_ZIEL_PRODUKTION, 0},
    {kBrief, V, 0, 0, LC_ZIEL_MEISTERBRIEF, 1},
    {kBuch, V, 0, 0, LC_ZIEL_PERSONALBUCH, 2},
    {kTransport, V, 0, 0, LC_ZIEL_TRANSPORT, 3},
    {kLager, V, 0, 0, LC_ZIEL_LAGER, 4},
};

// The count comes from the array. The assertion stops a table that is too long at compile time;
// lc_RegisterWerkSpots would otherwise cut it and leave the last spots out.
template <size_t N>
constexpr lc_WerkScreen screen(int16_t raum, const char* name, const lc_WerkSpot (&spots)[N]) {
  static_assert(N <= LC_WERK_MAX_SPOTS);
  return {raum, name, spots, int(N)};
}

// Without a player or a building there are no rights, so spots that ask for one are not
// registered.
uint16_t rechte(const gm_GebaeudeInst* geb) {
  const gm_Character* me = gm_CurrentPlayer;
  return me && geb ? gm_GetGebRechte(me->slot, geb, nullptr, me) : 0;
}

// raum must be listed in lc_WerkScreens, since the pointer found is used without a test. The
// rights are worked out anew on each pass, so a change takes effect on the next one.
int32_t run(sv_ScreenId self, int raum, gm_GebaeudeInst* geb, gm_ObjektInst* room) {
  const lc_WerkScreen* s = lc_FindWerkScreen(raum);
  gm_Hook.sv_ResetStatusTexts();
  while (gm_Hook.MASTER(self, LC_WORD_SCREEN)) {
    lc_CheckEinkaufContact(geb);
    const int k = lc_RegisterWerkSpots(*s, rechte(geb), geb);
    if (k >= 0) lc_OpenWerkZiel(s->spots[k].ziel, geb, room);
  }
  return 0;
}

} // namespace

// The room numbers are repeated in the screen functions at the end, so a change has to be made in
// both places.
const lc_WerkScreen lc_WerkScreens[LC_WERK_SCREENS] = {
    screen(116, "lc_ScreenSchmiede", kSchmiede),       screen(133, "lc_ScreenTischlerei", kTischlerei),
    screen(155, "lc_ScreenSteinmetz", kSteinmetz),     screen(207, "lc_ScreenMischwerkstatt", kMischwerkstatt),
    screen(280, "lc_ScreenParfumerie", kParfumerie),   screen(302, "lc_ScreenBrauerei", kBrauerei),
};

const lc_HotSpot lc_EinkaufSpots[LC_EINKAUF_SPOTS] = {
    {"contact_EINKAUF", 6987, LC_HOVER_EINKAUF},        {"contact_EINKAUF_METALL", 7063, LC_HOVER_EINKAUF},
    {"contact_EINKAUF_SKRIPTE", 7045, LC_HOVER_EINKAUF}, {"contact_EINKAUF_HOLZ", 7091, LC_HOVER_EINKAUF},
    {"contact_EINKAUF_STEIN", 7065, LC_HOVER_EINKAUF},
};

const lc_WerkScreen* lc_FindWerkScreen(int raum) {
  for (const lc_WerkScreen& s : lc_WerkScreens)
    if (s.raum == raum) return &s;
  return nullptr;
}

// Spots are looked up in table order but handed to the click test in klick order, and index_of
// leads back. If spot 0 had klick 2, a hit in slot 2 would return 0. A klick out of range falls
// back to the spot's own position; two spots with the same klick would share a slot, so the values
// must differ.
int lc_RegisterWerkSpots(const lc_WerkScreen& screen, uint16_t rechte, gm_GebaeudeInst* geb) {
  d3_Object* in_order[LC_WERK_MAX_SPOTS] = {};
  int index_of[LC_WERK_MAX_SPOTS] = {};
  const int n = screen.count < LC_WERK_MAX_SPOTS ? screen.count : LC_WERK_MAX_SPOTS;
  for (int i = 0; i < n; ++i) {
    const lc_WerkSpot& s = screen.spots[i];
    const int k = s.klick >= 0 && s.klick < n ? s.klick : i;
    index_of[k] = i;
    // The needed bits must be present in full: a spot asking for 3 is skipped when the player has
    // 1. A skipped spot leaves a null in its slot, which keeps the other slots in place.
    if ((rechte & s.rechte) != s.rechte) continue;
    if (s.gate && gm_Hook.FTIsContactAllowed(s.gate) != 1) continue;
    if (s.objekt && !(geb && gm_FindInTree(gm_FirstObjekt(geb), s.objekt))) continue;
    in_order[k] = lc_Contact(s.spot);
  }
  const int k = lc_ClickedContact(in_order, n);
  return k < 0 ? -1 : index_of[k];
}

void lc_OpenWerkZiel(lc_WerkZiel ziel, gm_GebaeudeInst* geb, gm_ObjektInst* room) {
  switch (ziel) {
  case LC_ZIEL_PRODUKTION: lc_ProduktionPanel(geb); break;
  // The store gets the building's first object instead of the room; collecting is the one target
  // that uses room.
  case LC_ZIEL_LAGER: gm_Hook.ob_Lageroptionen(geb, geb ? gm_FirstObjekt(geb) : nullptr); break;
  case LC_ZIEL_TRANSPORT: gm_Hook.ob_OpenTransportLager(geb); break;
  case LC_ZIEL_MEISTERBRIEF: gm_Hook.ob_OpenMeisterbrief(geb); break;
  case LC_ZIEL_PERSONALBUCH: gm_Hook.ob_OpenPersonalbuch(geb, "ob_PERSONALBUCH"); break;
  case LC_ZIEL_SAMMELN: gm_Hook.lc_SammelnPanel(geb, room); break;
  }
}

// Offers buying to anyone but the building's own operator. The first contact in the list that
// lc_Contact finds decides, clicked or not, and the later ones are not tried. A click opens the
// same window as the transport target.
void lc_CheckEinkaufContact(gm_GebaeudeInst* geb) {
  if (!geb || (gm_CurrentPlayer && geb->betreiber == gm_CurrentPlayer->slot)) return;
  for (const lc_HotSpot& s : lc_EinkaufSpots) {
    d3_Object* obj = lc_Contact(s);
    if (!obj) continue;
    if (lc_ClickedContact(&obj, 1) == 0) gm_Hook.ob_OpenTransportLager(geb);
    return;
  }
}

// As in the five functions below, the id comes from the function itself and the number picks the
// table; the two must belong to the same room.
int32_t lc_ScreenSchmiede(gm_GebaeudeInst* geb, gm_ObjektInst* room) {
  return run(sv_ScreenIdOf(lc_ScreenSchmiede), 116, geb, room);
}
int32_t lc_ScreenTischlerei(gm_GebaeudeInst* geb, gm_ObjektInst* room) {
  return run(sv_ScreenIdOf(lc_ScreenTischlerei), 133, geb, room);
}
int32_t lc_ScreenSteinmetz(gm_GebaeudeInst* geb, gm_ObjektInst* room) {
  return run(sv_ScreenIdOf(lc_ScreenSteinmetz), 155, geb, room);
}
int32_t lc_ScreenMischwerkstatt(gm_GebaeudeInst* geb, gm_ObjektInst* room) {
  return run(sv_ScreenIdOf(lc_ScreenMischwerkstatt), 207, geb, room);
}
int32_t lc_ScreenParfumerie(gm_GebaeudeInst* geb, gm_ObjektInst* room) {
  return run(sv_ScreenIdOf(lc_ScreenParfumerie), 280, geb, room);
}
int32_t lc_ScreenBrauerei(gm_GebaeudeInst* geb, gm_ObjektInst* room) {
  return run(sv_ScreenIdOf(lc_ScreenBrauerei), 302, geb, room);
}

