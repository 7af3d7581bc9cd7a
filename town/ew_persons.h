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
// Where a person without a home of his own belongs: his workplace and its work room, else the
// first of the town's wells, town halls and taverns (in that order) with its work room; the
// room is -1 when the building has none. 0 when no such building exists.
int ew_GetArbeitsplatz(const gm_Character* person, int32_t* building_id, int32_t* room_id);

