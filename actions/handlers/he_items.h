// The lasting effects of items used against a rival: a particle effect over a building (118),
// the building's workers running home (119) and a person's talents lowered for a day (130).
// Type-data layouts by offset; the handlers are registered by the simulation module.
#pragma once
#include <cstdint>

struct HE;
struct d3_ParticleSystem;

enum : uint8_t { HE_ITEM_EFFECT = 118, HE_ITEM_RUN_HOME = 119, HE_ITEM_TALENTS = 130 };

// Type 118.
constexpr int32_t HE_EFFECT_GEB = 0;     // the building's id
constexpr int32_t HE_EFFECT_SYSTEM = 4;  // always 0 in the record: the system lives in a side table
constexpr int32_t HE_EFFECT_END = 8;     // date
constexpr int32_t HE_EFFECT_ITEM = 22;   // 16-bit item prototype, 375 smoke or 376 dots
// Type 119.
constexpr int32_t HE_RUN_HOME_GEB = 0;
constexpr int32_t HE_RUN_HOME_END = 4;   // date
// Type 130: data +0 and +1, the two talents lowered.

constexpr int HE_ITEM_SMOKE = 375, HE_ITEM_DOTS = 376;

// The duration in minutes of an item's row of the item-use table; 0 without a row.
int32_t he_ItemDauer(int prototype);
// The particle system this machine shows for a type-118 action, null none.
d3_ParticleSystem* he_EffectSystem(const HE* action);
// Every shown system forgotten (not disposed): the universes went with the game.
void he_ForgetEffects();

d3_ParticleSystem* he_EffectRauch(HE* action);
d3_ParticleSystem* he_EffectPunkte(HE* action);

void he_AllocType118(HE* action);
void he_RunType118(HE* action);
void he_AllocType119(HE* action);
void he_RunType119(HE* action);
void he_AllocType130(HE* action);
void he_RunType130(HE* action);
