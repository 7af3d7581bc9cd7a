// The planting bar of a garden's screen (a sapling picked, a live preview under the mouse, the
// plant set on a free plantable place and paid) and the per-frame plant clicks of the same
// screen (the selected persons sent to harvest a ripe plant, else a tooltip).
#pragma once
#include <cstdint>

#include "gamestate/gm.h"
#include "gamestate/gm_pflanze.h"

struct d3_fl_Floor;

constexpr char OB_FORM_PLANTBAR[] = "Misc\\PlantBar";
constexpr int OB_PROT_SETZLINGE = 255;  // the sapling stock of a garden
constexpr int OB_KLASSE_SETZLING = 23;  // its saplings
constexpr int OB_SETZLINGE = 16;        // saplings the bar shows at most
constexpr int32_t OB_PFLANZE_MIN_PREIS = 1024;
constexpr uint8_t OB_HE_ERNTEN = 40;

enum : int32_t { OB_TXT_UNREIF = 140, OB_TXT_REIF = 141, OB_TXT_OBJ_NAME = 2151 };

// The price of a plant for the sapling's price at condition 100: half, at least 1024.
int32_t ob_PflanzenPreis(int32_t sapling_price);
// The saplings of the building's stock in list order (their prototypes), at most max; -1 when
// the building has no stock.
int32_t ob_Setzlinge(gm_GebaeudeInst* geb, int16_t* out, int32_t max);
// The sapling after (step 1) or before (step -1) the current one, wrapping.
int32_t ob_NextSetzling(int32_t current, int32_t count, int32_t step);
// Whether a plant of the kind may be set at the grid place: the floor's layer there is the
// plantable one and the map has room for its n x n square.
bool ob_PflanzeErlaubt(const d3_fl_Floor* floor, init_Pflanze* map, int32_t x, int32_t y, int16_t kind);
// The plant asked for at the place (the money checked first), waited for, and paid when it
// exists: its entry, null when refused.
init_Pflanze* ob_Pflanzen(gm_GebaeudeInst* geb, int32_t x, int32_t y, int16_t kind, int32_t price);
// A click on a plant: with persons selected and a ripe plant one harvest each (their count);
// else 0 and the tooltip's text in *tip.
int32_t ob_ErnteKlick(gm_GebaeudeInst* geb, const init_Pflanze* plant, int32_t* tip);

int32_t ob_HandleBepflanzung(gm_GebaeudeInst* geb);
void ob_HandlePflanzenKlick(gm_GebaeudeInst* geb, init_Pflanze* map);

void ob_InstallPflanzenHooks();
