// Workers' errands: herb gathering (20), animal catching (21), training (22) and a secret
// meeting (23). Type-data layouts by offset; the handlers are registered by the action module.
#pragma once
#include <cstdint>

struct HE;

constexpr int32_t HE_ERRAND_COUNT = 0; // 8-bit number of workers in the participants
constexpr int32_t HE_ERRAND_GOOD = 2;  // 16-bit goods prototype gained, 0 none
constexpr int32_t HE_HERB_ROOM = 4;    // room of the home building the gatherers return to
constexpr int32_t HE_HERB_PLACE = 8;   // the town's first class-11 building, set on the way
constexpr int32_t HE_ANIMAL_ROOM = 8;  // room at the workplace where they catch

// Type 22.
constexpr uint8_t HE_SPIELER_TRAINIEREN = 22;
constexpr int32_t HE_TRAIN_TALENT = 0;  // 8-bit talent index 0 to 4
constexpr int32_t HE_TRAIN_PERSON = 4;  // the trainee's id
constexpr int32_t HE_TRAIN_ROOM = 8;    // the training room's id, -1 none
constexpr int32_t HE_TRAIN_END = 12;    // date: creation + 30 minutes + 6 hours
constexpr int32_t HE_TRAIN_MAX = 252;   // the highest talent training reaches
// Type 23.
constexpr int32_t HE_MEETING_DATE = 8;

constexpr int32_t HE_TXT_HERBS_TITLE = 5132;
constexpr int32_t HE_TXT_HERBS = 5137;
constexpr int32_t HE_TXT_HERBS_AMOUNT = 5138;
constexpr int32_t HE_TXT_HERBS_FULL = 5139;
constexpr int32_t HE_TXT_ANIMALS_TITLE = 5140;
constexpr int32_t HE_TXT_ANIMALS = 5144;
constexpr int32_t HE_TXT_ANIMALS_AMOUNT = 5145;
constexpr int32_t HE_TXT_TRAINED = 6101;

void he_AllocKraeuterSammeln(HE* action);
void he_RunKraeuterSammeln(HE* action);
void he_AllocGetierFangen(HE* action);
void he_RunGetierFangen(HE* action);
void he_AllocSpielerTrainieren(HE* action);
void he_RunSpielerTrainieren(HE* action);
void he_AllocGeheimTreffen(HE* action);
void he_RunGeheimTreffen(HE* action);
