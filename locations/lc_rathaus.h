// The town hall's three rooms: the hall (the buildings for sale, the council's agenda, the
// office information), the office room (the three law books, the office application, the
// purchase of citizenship) and the treasury room (the strongbox). Each screen registers the
// spots of its table whose conditions hold; a click opens the dialog through gm_Hook.
#pragma once
#include <cstdint>

#include "locations/lc_contacts.h"

struct gm_Character;
struct gm_GebaeudeInst;
struct gm_ObjektInst;

// The person's status bit that says he lacks citizenship.
constexpr uint32_t LC_FLAG_KEIN_BUERGER = 0x4000;
constexpr uint8_t LC_TITEL_BUERGERRECHT = 1; // the title that may buy citizenship

// The spots and their tutorial contact bits.
enum : int {
  LC_RAT_GEB_KAUFEN,
  LC_RAT_TAGESORDNUNG,
  LC_RAT_AMT_INFO,
  LC_RAT_SPOTS,
};
enum : int {
  LC_AMTSSTUBE_STEUERN,
  LC_AMTSSTUBE_STRAFRECHT,
  LC_AMTSSTUBE_VERFASSUNG,
  LC_AMTSSTUBE_BEWERBEN,
  LC_AMTSSTUBE_BUERGERRECHT,
  LC_AMTSSTUBE_SPOTS,
};
extern const lc_HotSpot lc_RathausSpots[LC_RAT_SPOTS];
extern const int32_t lc_RathausGates[LC_RAT_SPOTS];
extern const lc_HotSpot lc_AmtsstubeSpots[LC_AMTSSTUBE_SPOTS];
extern const lc_HotSpot lc_StadtkasseSpot;
// The law books the three book spots open.
extern const int32_t lc_Gesetzbuecher[3];

// Whether the person may buy citizenship in the office room (without the tutorial's gate):
// he lacks it and holds title 1.
bool lc_MayBuyBuergerrecht(const gm_Character* person);

// The hall (with the developer keys S and T for the town's statistics and its tax history),
// the office room and the treasury room.
int32_t lc_ScreenRathaus(gm_GebaeudeInst* geb, gm_ObjektInst* room);
int32_t lc_ScreenAmtsstube(gm_GebaeudeInst* geb, gm_ObjektInst* room);
int32_t lc_ScreenStadtkasse(gm_GebaeudeInst* geb, gm_ObjektInst* room);
