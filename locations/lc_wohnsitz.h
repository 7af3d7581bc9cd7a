// The residence's rooms besides the study: the back room (sabotage, beatings, the night
// talent, bribery), the writing room (threat letters, pamphlets, rhetoric), the salon (feasts,
// the fighting talent, denunciation) and the bedroom (the lovers). Every spot of a room is
// registered every frame; a click opens its dialog or chooser through gm_Hook.
#pragma once
#include <cstdint>

#include "locations/lc_contacts.h"

struct gm_GebaeudeInst;
struct gm_ObjektInst;

constexpr int32_t LC_HOVER_PERSON = 13;
constexpr int32_t LC_KARTE_RAHMEN = 1683; // the map frame of the residence's choosers

enum : int { LC_HINTER_SABOTAGE, LC_HINTER_VERPRUEGELN, LC_HINTER_NACHT, LC_HINTER_BESTECHUNG, LC_HINTER_SPOTS };
enum : int { LC_SCHREIB_DROHBRIEF, LC_SCHREIB_PAMPHLET, LC_SCHREIB_RHETORIK, LC_SCHREIB_SPOTS };
enum : int { LC_SALON_FEST, LC_SALON_KAMPF, LC_SALON_ANSCHWAERZEN, LC_SALON_SPOTS };
extern const lc_HotSpot lc_HinterzimmerSpots[LC_HINTER_SPOTS];
extern const lc_HotSpot lc_SchreibzimmerSpots[LC_SCHREIB_SPOTS];
extern const lc_HotSpot lc_SalonSpots[LC_SALON_SPOTS];
extern const lc_HotSpot lc_GeliebteSpot;

// The sabotage map's filter: every building of the classes a sabotage may hit.
ob_TargetFilter lc_SabotageFilter();

int32_t lc_ScreenHinterzimmer(gm_GebaeudeInst* geb, gm_ObjektInst* room);
int32_t lc_ScreenSchreibzimmer(gm_GebaeudeInst* geb, gm_ObjektInst* room);
int32_t lc_ScreenSalon(gm_GebaeudeInst* geb, gm_ObjektInst* room);
// The bedroom keeps the contact table it finds.
int32_t lc_ScreenSchlafzimmer(gm_GebaeudeInst* geb, gm_ObjektInst* room);
