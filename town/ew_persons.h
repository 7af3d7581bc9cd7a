// Town life as the persons of the game model call it: the citizens' heads and vitality, and
// the offices.
#pragma once
#include <cstdint>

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
// Where a person without a home of his own belongs: his workplace and its work room, else the
// first of the town's wells, town halls and taverns (in that order) with its work room; the
// room is -1 when the building has none. 0 when no such building exists.
int ew_GetArbeitsplatz(const gm_Character* person, int32_t* building_id, int32_t* room_id);

#pragma pack(push, 1)
// One office type: id, group 1 to 7, level 1 to 9, salary units, two-slot flag, weight.
struct amt_AmtTyp {
  uint8_t id;
  uint8_t gruppe;
  uint8_t level;
  uint8_t gehalt;
  uint8_t zwei_slots;
  uint8_t pad[3];
  float gewicht;
};
#pragma pack(pop)
static_assert(sizeof(amt_AmtTyp) == 12);

// Copies the record of an office type; 0 (nothing copied) for a type above 36 or none known.
int amt_GetAmtTyp(uint8_t type, amt_AmtTyp* out);
// Removes a person from every office slot, pending application and dismissal motion.
void amt_RemoveCharacter(gm_Character* person);
