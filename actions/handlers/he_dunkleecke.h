// The dark corner's informant (116): hired at a tavern's dark corner, he walks from workshop
// to workshop, returns and turns up to three open crimes committed since the hire into
// evidence for the tavern's operator, written into the dark corner for its dialog. Without an
// informant the operator's own talent decides the findings a day later. Deciding copy only.
#pragma once
#include <cstdint>

struct HE;
struct gm_Date;
struct gm_ObjektInst;

constexpr uint8_t HE_DUNKLE_ECKE = 116;

// Type data.
constexpr int32_t HE_ECKE_SPITZEL = 0;  // -1, then his creation's request slot, then his id
constexpr int32_t HE_ECKE_TAVERNE = 4;  // the tavern's id
constexpr int32_t HE_ECKE_RAUM = 8;     // the room holding the dark corner
constexpr int32_t HE_ECKE_ZIEL = 12;    // the building visited now, -1 none
constexpr int32_t HE_ECKE_BESUCHE = 16; // visits left
constexpr int32_t HE_ECKE_FUNDE = 20;   // findings
constexpr int32_t HE_ECKE_CURSOR = 24;  // walk cursor over the 256 building slots
constexpr int32_t HE_ECKE_SCHRITT = 28; // walk stride

// Phases: informant asked for, next target, visit, report, no informant.
enum : int32_t { HE_ECKE_ANGEFRAGT = 0, HE_ECKE_WEITER = 1, HE_ECKE_BESUCH = 2, HE_ECKE_BERICHT = 3, HE_ECKE_OHNE = 4 };

constexpr int32_t HE_TXT_ECKE_FUND = 5304;
constexpr int32_t HE_TXT_ECKE_NICHTS = 5305;

// The crime scan: up to n open crimes since the date, none of the operator's own, into
// evidence for him and into the dark corner's three fields; the number taken.
int32_t he_EckeScan(const gm_Date* since, int32_t operator_id, gm_ObjektInst* corner, int32_t n);

void he_AllocDunkleEcke(HE* action);
void he_RunDunkleEcke(HE* action);
