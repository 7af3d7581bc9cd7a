// Town life as the persons of the game model call it: the citizens' heads and vitality (the
// offices are in town/amt.h).
#pragma once
#include <cstdint>

#include "town/amt.h" // the offices the persons read

struct gm_Character;

// Chooses the texture variant of the person's figure (town/ew_figur.cpp).
void ew_SelectTextur(gm_Character* person);
// Chooses the head variant of the person's figure and stores the portrait shape id: from the
// figure's head mesh, or without a figure from his figure record (town/ew_figur.cpp).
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
// His death by commands: inactive, and his killing (type 114) requested.
void ew_RequestTod(const gm_Character* p);
// One year after the peak: the top vitality p becomes p - d + d / p.
float ew_AbnahmeSchritt(float top, float decline);
// Age below the peak age (0 for a free slot).
int ew_IsJung(uint16_t slot);
// The age at which he is expected to die: the decline years from his top while it stays
// above 1, after the years to his peak.
int32_t ew_GetLebenserwartung(const gm_Character* p);
// Where a person without a home of his own belongs: his workplace and its work room, else the
// first of the town's wells, town halls and taverns (in that order) with its work room; the
// room is -1 when the building has none. 0 when no such building exists.
int ew_GetArbeitsplatz(const gm_Character* person, int32_t* building_id, int32_t* room_id);

