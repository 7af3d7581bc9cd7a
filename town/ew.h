// Citizens: workers and their homes.
#pragma once
#include <cstdint>

struct gm_Character;
struct gm_GebaeudeInst;

// An existing person suitable for the job and profession at the building, or null.
gm_Character* ew_FindArbeiter(gm_GebaeudeInst* geb, uint8_t job, uint8_t beruf);
// A home building for a worker (person slot, or 0xffff for a new one), or null.
gm_GebaeudeInst* ew_FindWohnung(uint16_t slot, gm_GebaeudeInst* geb);
