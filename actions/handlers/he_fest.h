// A feast at home for up to four guests (55) on the evening of the next day, and its
// invitations (54) in the guests' event bars. The guest list and the two settings are the
// feast object's (a room of prototype 23 directly below the home): four person ids (-1 free)
// at the start of its class data, then the food and the drink level.
#pragma once
#include <cstdint>

struct HE;

constexpr uint8_t HE_FEST_MSG = 54;
constexpr uint8_t HE_FEST = 55;
constexpr int HE_PROT_FEST = 23;
constexpr int HE_FEST_GAESTE = 4;
constexpr int HE_FEST_GAST = 0;      // class data: the four guest ids
constexpr int HE_FEST_ESSEN = 16;    // class data: the food level, 0 to 5
constexpr int HE_FEST_TRINKEN = 17;  // class data: the drink level, 0 to 5
constexpr int32_t HE_FEST_DATUM = 0; // the invitation's type data: the feast's date

// The invitation's phases: new, in the event bar, decided without the player.
constexpr int32_t HE_FEST_NEU = 0, HE_FEST_GEZEIGT = 1, HE_FEST_ENTSCHEIDEN = 2;

constexpr int32_t HE_TXT_FEST_EINLADUNG = 4995;
constexpr int32_t HE_TXT_FEST_ZUSAGE = 5016;
constexpr int32_t HE_TXT_FEST_ABSAGE = 5017;
constexpr int32_t HE_TXT_FEST_KOSTEN = 5018;
constexpr int32_t HE_TXT_FEST_GAST = 5019;
constexpr int32_t HE_TXT_FEST_URTEIL = 5026; // + 3 x (rating + 2) + one of three wordings

// The feast object of a home, null none.
struct gm_GebaeudeInst;
struct gm_ObjektInst;
gm_ObjektInst* he_FestObjekt(gm_GebaeudeInst* home);

void he_AllocFest(HE* action);
void he_RunFest(HE* action);
void he_AllocFestMsg(HE* action);
void he_RunFestMsg(HE* action);
