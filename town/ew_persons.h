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
// The vitality of a person by his age: the top (max), the current and its share of the top;
// -1 (health 0) for a free slot or a dead person.
float ew_GetMaxVitalitaet(const gm_Character* p);
float ew_GetVitalitaet(const gm_Character* p);
float ew_GetGesundheit(const gm_Character* p);
// Changes the person's vitality through a field-change command; the new vitality. At 0 he
// dies: inactive by command and his killing (type 114) requested. -1 for a free slot, the
// town's kind 10 or a dead person.
float ew_ChangeVitalitaet(uint16_t slot, float delta);
// 1 while the person's age is below his age of peak vitality. Until the citizens' ages come,
// nobody is young.
inline int ew_IsJung(uint16_t) { return 0; }
// Where a person without a home of his own belongs: his workplace and its work room, else the
// first of the town's wells, town halls and taverns (in that order) with its work room; the
// room is -1 when the building has none. 0 when no such building exists.
int ew_GetArbeitsplatz(const gm_Character* person, int32_t* building_id, int32_t* room_id);

