// Town life as the person, building and clock commands call it: the town's timers and
// building levels, the citizens' vitality, building capacities, workers and their homes,
// the path of a new building. The town modules that own them replace these bodies.
#pragma once
#include <cstdint>

#include "gamestate/gm.h"

struct gm_Character;
struct gm_GebaeudeInst;
struct gm_ObjektInst;
struct ch_Character;
struct d3_Object;

constexpr int STADT_KAPAZITAET_WERTE = 4;

// The capacity records of the building prototypes (four 16-bit values each; the first the
// inhabitants a dwelling house of class 1 takes). Filled by the town's data.
extern uint16_t stadt_Kapazitaeten[GM_MAX_GEB_PROT][STADT_KAPAZITAET_WERTE];

// Clock tick: the inhabitants grow toward the possible figure (town/stadt.cpp, from the
// minutes since their last update); the weighted levels of the buildings are summed; every
// 6 game minutes the citizens' vitality is updated.
void stadt_UpdateEinwohner();
void stadt_SumKlassenWerte();
void ew_UpdateVitalitaet();

// Copies the prototype's capacity record and returns 1; 0 (nothing copied) above 67.
int stadt_GetGebKapazitaet(int prototype, uint16_t out[STADT_KAPAZITAET_WERTE]);

// A new worker person (the hire's executor, on every machine): flags bit 0 a child of two
// drawn parents (bit 1: with the profession and figure type), else a person of the kind
// without parents or home; bit 2 places his figure at the building's work room. Null when
// none is made.
constexpr int32_t EW_HIRE_KIND = 1, EW_HIRE_BERUF = 2, EW_HIRE_FIGUR = 4;
gm_Character* ew_HireArbeiter(int32_t flags, uint8_t kind, int32_t age, uint8_t beruf, uint8_t job,
                              gm_GebaeudeInst* geb);
// Creates the person's figure at the building: in its room's scene (a waiting place, else the
// entrance) or at the building's door; null when not (ew_figur.cpp).
ch_Character* ew_PlaceFigurAtGebaeude(int32_t person_id, int32_t building_id, int32_t room_id, int32_t a, int32_t b);
// The building's work room (prototype 19, 18 or 288), or null.
gm_ObjektInst* ew_GetArbeitsraum(gm_GebaeudeInst* geb);
// The building becomes the person's home when it has room (resident counts follow).
void ew_AssignWohnung(gm_Character* person, gm_GebaeudeInst* geb);
// The building's 16-byte working-hours block (null when it has none).
const uint8_t* ew_GetArbeitszeiten(const gm_GebaeudeInst* geb);

