// Workers' errands: herb gathering (20) and animal catching (21). Type-data layouts by
// offset; the handlers are registered by the action module.
#pragma once
#include <cstdint>

struct HE;

constexpr int32_t HE_ERRAND_COUNT = 0; // 8-bit number of workers in the participants
constexpr int32_t HE_ERRAND_GOOD = 2;  // 16-bit goods prototype gained, 0 none
constexpr int32_t HE_HERB_ROOM = 4;    // room of the home building the gatherers return to
constexpr int32_t HE_HERB_PLACE = 8;   // the town's first class-11 building, set on the way
constexpr int32_t HE_ANIMAL_ROOM = 8;  // room at the workplace where they catch

constexpr int32_t HE_TXT_HERBS_TITLE = 5132;
constexpr int32_t HE_TXT_HERBS = 5137;
constexpr int32_t HE_TXT_HERBS_AMOUNT = 5138;
constexpr int32_t HE_TXT_HERBS_FULL = 5139;
constexpr int32_t HE_TXT_ANIMALS_TITLE = 5140;
constexpr int32_t HE_TXT_ANIMALS = 5144;
constexpr int32_t HE_TXT_ANIMALS_AMOUNT = 5145;

void he_AllocKraeuterSammeln(HE* action);
void he_RunKraeuterSammeln(HE* action);
void he_AllocGetierFangen(HE* action);
void he_RunGetierFangen(HE* action);
