// The rooms of the town guard's house: the main room with the patrol, the guard plan, the
// books and the inspection, the store with the raid and the den's spying and information,
// and the training room.
#pragma once
#include <cstdint>

#include "locations/lc_diebe.h"

constexpr int LC_WACHE_SPOTS = 6, LC_WACHE_LAGER_SPOTS = 6, LC_WACHE_TRAINING_SPOTS = 3;
extern const lc_JobSpot lc_WacheSpots[LC_WACHE_SPOTS];
extern const lc_JobSpot lc_WacheLagerSpots[LC_WACHE_LAGER_SPOTS];
extern const lc_JobSpot lc_WacheTrainingSpots[LC_WACHE_TRAINING_SPOTS];
constexpr int16_t LC_OBJ_ZOLLKASSE = 327, LC_OBJ_ZOLLKASSE_GEHEIMFACH = 328;

int32_t lc_ScreenStadtwache(gm_GebaeudeInst* geb, gm_ObjektInst* room);
int32_t lc_ScreenStadtwacheLager(gm_GebaeudeInst* geb, gm_ObjektInst* room);
int32_t lc_ScreenStadtwacheTraining(gm_GebaeudeInst* geb, gm_ObjektInst* room);
