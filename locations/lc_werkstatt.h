// The screens of the workshop rooms: each frame the purchase spot for visitors and the
// room's hot spots whose conditions hold, one constant table per screen read by one
// registration loop; a click opens the spot's target.
#pragma once
#include <cstdint>

#include "locations/lc_contacts.h"

struct gm_GebaeudeInst;
struct gm_ObjektInst;

// Rights bits of the local player's rights word that the spots ask for.
enum : uint16_t {
  LC_RECHT_PRODUKTION = 0x200,
  LC_RECHT_VERWALTUNG = 0x400,
};

constexpr int32_t LC_HOVER_EINKAUF = 16;
constexpr int32_t LC_HOVER_SAMMELN = 22;

// What a spot opens.
enum lc_WerkZiel : uint8_t {
  LC_ZIEL_PRODUKTION,   // lc_ProduktionPanel
  LC_ZIEL_LAGER,        // the storage options with the building's object list
  LC_ZIEL_TRANSPORT,    // the purchase from the workshop's storage
  LC_ZIEL_MEISTERBRIEF, // the master's certificate
  LC_ZIEL_PERSONALBUCH, // the personnel book
  LC_ZIEL_SAMMELN,      // the collecting panel of the room
};

// A spot: what it registers, its conditions (rights bits all set, tutorial contact gate
// allowed, 0 none; an object of that prototype in the building's tree, 0 none), its target
// and its place in the screen's click order.
struct lc_WerkSpot {
  lc_HotSpot spot;
  uint16_t rechte;
  int32_t gate;
  int16_t objekt;
  lc_WerkZiel ziel;
  int8_t klick;
};

constexpr int LC_WERK_MAX_SPOTS = 8;
struct lc_WerkScreen {
  int16_t raum; // room prototype
  const char* name;
  const lc_WerkSpot* spots;
  int count;
};

constexpr int LC_WERK_SCREENS = 6;
extern const lc_WerkScreen lc_WerkScreens[LC_WERK_SCREENS];
// The table of a room prototype, null none.
const lc_WerkScreen* lc_FindWerkScreen(int raum);

// Registers the spots whose conditions hold for the rights word and the building; the index
// of the spot clicked this frame (clicks compared in the click order), -1 none.
int lc_RegisterWerkSpots(const lc_WerkScreen& screen, uint16_t rechte, gm_GebaeudeInst* geb);
// Opens a spot's target.
void lc_OpenWerkZiel(lc_WerkZiel ziel, gm_GebaeudeInst* geb, gm_ObjektInst* room);

// The purchase spots, tried in this order.
constexpr int LC_EINKAUF_SPOTS = 5;
extern const lc_HotSpot lc_EinkaufSpots[LC_EINKAUF_SPOTS];
// For anyone but the building's operator: registers the first purchase spot the scene has;
// a click on it opens the purchase from the storage.
void lc_CheckEinkaufContact(gm_GebaeudeInst* geb);

// The workshop screens.
int32_t lc_ScreenSchmiede(gm_GebaeudeInst* geb, gm_ObjektInst* room);
int32_t lc_ScreenTischlerei(gm_GebaeudeInst* geb, gm_ObjektInst* room);
int32_t lc_ScreenSteinmetz(gm_GebaeudeInst* geb, gm_ObjektInst* room);
int32_t lc_ScreenMischwerkstatt(gm_GebaeudeInst* geb, gm_ObjektInst* room);
int32_t lc_ScreenParfumerie(gm_GebaeudeInst* geb, gm_ObjektInst* room);
int32_t lc_ScreenBrauerei(gm_GebaeudeInst* geb, gm_ObjektInst* room);

