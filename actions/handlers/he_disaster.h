// The town's disasters: the great fire (78), the house fire (79), the storm (80) and the
// plague (89), all actions of the town person, and the injury step an infection ends in.
#pragma once
#include <cstdint>

struct HE;

void he_AllocEvtGrossBrand(HE* action);
void he_RunEvtGrossBrand(HE* action);
void he_AllocEvtBrand(HE* action);
void he_RunEvtBrand(HE* action);
void he_AllocEvtWirbelsturm(HE* action);
void he_RunEvtWirbelsturm(HE* action);
void he_AllocEvtPest(HE* action);
void EvtPest(HE* action);

// The building stride table of the plague's walk: all odd, so each visits all 256 slots.
constexpr int32_t HE_PEST_STRIDES[16] = {1, 3, 5, 7, 11, 13, 17, 19, 237, 239, 243, 245, 249, 251, 253, 255};
// How many of a workshop's workers the plague infects for a squared draw: at least one, all
// of them above 0.8.
int32_t he_PestInfected(int32_t workers, float square);
