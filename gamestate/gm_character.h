// Persons and dynasties: the person slots and dynasty records of the game model.
#pragma once

// Frees all person slots and dynasties and zeroes the person counters.
void gm_ClearCharacters();

struct gm_Character;
// The person that stands for the town itself; null until a town is set up.
extern gm_Character* gm_StadtCharacter;
