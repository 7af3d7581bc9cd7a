// The town's everyday simulations: accidents at work (102) and the tavern guests (104), one
// copy on every machine over the persons it decides, with every draw from its own stream and
// every effect a command; and immigration (109), decided by one machine for the whole town.
#pragma once
#include <cstdint>

struct HE;
struct gm_Character;
struct gm_GebaeudeInst;

void he_AllocSimUnfall(HE* action);
void RunSimUnfall(HE* action);
void he_AllocSimWirtshaus(HE* action);
void he_RunSimWirtshaus(HE* action);
void he_AllocSimEinwanderung(HE* action);
void he_RunSimEinwanderung(HE* action);

// The tavern's two goods and the prototype of the store they lie in.
constexpr int HE_WARE_WIRTSHAUS_A = 377, HE_WARE_WIRTSHAUS_B = 378;
constexpr int HE_PROT_LAGER = 42;
constexpr int32_t HE_TAVERNEN_MAX = 16;

// Whether the person can have an accident at work now: an active worker of kind 0 with a
// figure inside his owned workplace, whose work this machine decides.
bool he_SimUnfallCanHappen(const gm_Character* person);
// One accident test for a worker of that workplace, two draws of the local stream when it
// hits: the damage (50 and more), or 0 for none.
int32_t he_SimUnfallDraw(const gm_GebaeudeInst* workplace);
// The accident's injury step: dead, sent home or only told, with the accident's texts.
void he_SimUnfallHurt(HE* action, gm_Character* victim, gm_Character* owner, gm_GebaeudeInst* workplace,
                      float vitality, bool suppress);

// A guest's choice, first rule that fits: 377 or 378 (the coin toss, a local draw, only
// when both are stocked and his money is above 0.65 x the larger price), 0 for a visit
// without a purchase, -1 for nothing at all.
int32_t he_SimWirtshausWahl(int32_t money, int32_t p377, int32_t p378, bool has377, bool has378);

// A class-1 building with a free residence place, from a random slot on (a local draw);
// null when none.
gm_GebaeudeInst* he_FindFreeWohnung();
