// Town life as the persons of the game model call it: the citizens' heads and vitality (the
// offices are in town/amt.h).
#pragma once
#include <cstdint>

#include "town/amt.h" // the offices the persons read

struct gm_Character;

// Chooses the texture variant of the person's figure.
void ew_SelectTextur(gm_Character* person);
// Chooses the head variant of the person's figure and stores the portrait shape id.
void ew_SelectKopf(gm_Character* person);
// Changes the person's vitality through a field-change command; the new vitality.
float ew_ChangeVitalitaet(uint16_t slot, float delta);

