// The church's rooms: the nave (the priest's sermon and conversion, the visitor's donation,
// conversion and confession), the indulgence room, the confessional and the writing room,
// which the priest runs like a workshop. A click opens the spot's dialog through gm_Hook.
#pragma once
#include <cstdint>

#include "locations/lc_contacts.h"

struct gm_GebaeudeInst;
struct gm_ObjektInst;

constexpr uint16_t LC_RECHT_BETRIEB = 0x02; // the rights bit of the church's operator
constexpr int16_t LC_PROT_BEICHTSTUHL = 242; // the confessional room
constexpr int32_t LC_KEY_BEICHTE = 48;       // the scan code that opens the confession

enum : int {
  LC_KIRCHE_PREDIGT,
  LC_KIRCHE_TAUFE,
  LC_KIRCHE_BEICHTSTUHL,
  LC_KIRCHE_SPENDEN,
  LC_KIRCHE_SPOTS,
};
extern const lc_HotSpot lc_KircheSpots[LC_KIRCHE_SPOTS];
// Which nave spots stand: the priest's two with the operate bit; the visitor's three (the
// confessional only with its room) in a church someone else runs; none else.
void lc_KircheSpotsOn(uint16_t rechte, bool fremd_betrieben, bool beichtstuhl, bool on[LC_KIRCHE_SPOTS]);

enum : int { LC_ABLASS_TOP5, LC_ABLASS_KAUFEN, LC_ABLASS_SPOTS };
extern const lc_HotSpot lc_AblassSpots[LC_ABLASS_SPOTS];
extern const lc_HotSpot lc_BeichteSpot;

int32_t lc_ScreenKirche(gm_GebaeudeInst* geb, gm_ObjektInst* room);
int32_t lc_ScreenKircheAblass(gm_GebaeudeInst* geb, gm_ObjektInst* room);
int32_t lc_ScreenBeichtstuhl(gm_GebaeudeInst* geb, gm_ObjektInst* room);
int32_t lc_ScreenSkriptorium(gm_GebaeudeInst* geb, gm_ObjektInst* room);
