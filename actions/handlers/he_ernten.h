// The harvest (40): one worker harvesting one plant of a garden's plant map, the crop into the
// garden's store, and the next ripe plant of the same kind beside it taken by the same
// worker. Restricted: it lives on the requester's machine, its effects go by command.
#pragma once
#include <cstdint>

struct HE;

// Type data.
constexpr int32_t HE_ERNTEN_GARTEN = 0;    // the garden building's id
constexpr int32_t HE_ERNTEN_ARBEITER = 4;  // the worker's id
constexpr int32_t HE_ERNTEN_SKRIPT = 8;    // the running harvest script's id, -1 none
constexpr int32_t HE_ERNTEN_PFLANZE = 12;  // the plant's id in the garden's map
constexpr int32_t HE_ERNTEN_ART = 16;      // the plant's kind
constexpr int32_t HE_ERNTEN_ANFRAGE = 20;  // request slot of the reservation, -1 done
constexpr int HE_PROT_ARBEITSPLATZ = 253;  // the garden's field, where the worker works
constexpr int HE_PROT_LAGER = 42;          // the garden's store

// The units a plant of that stage yields: 2^(stage-1), none below stage 1.
int32_t he_ErnteMenge(int32_t stage);

void he_AllocErnten(HE* action);
void he_RunErnten(HE* action);
