// Citizens: the yearly ageing with afflictions fading and death, pregnancies and births, the
// round step with the regulation of the town's population, the ties to the dynasties, the
// workers and their homes, and where a person without work stays. The round begin runs the
// yearly steps on the deciding machine, which changes everything by commands; the hire's
// executor runs the worker's creation on every machine after its seed.
#pragma once
#include <cstdint>

struct gm_Character;
struct gm_GebaeudeInst;

// The persons the town holds at most before the newcomers stop and the old die.
constexpr float EW_STADT_GRENZE = 652.8f;
#include "gamestate/gm.h"

// The reservation of a worker hire in progress (this machine's own until the round begin).
constexpr uint32_t EW_FLAG_RESERVIERT = GM_FLAG_HIRE_RESERVED;
// A woman with this flag gets no pregnancies.
constexpr uint32_t EW_FLAG_KINDERLOS = 0x40000;
// The news to a dynasty head whose worker died of age.
constexpr int32_t EW_TXT_ARBEITER_TOT = 6238;

// What the round steps of this machine did, for the driver and the tests.
struct ew_Bilanz {
  int32_t geburten;   // children created
  int32_t tote;       // deaths requested
  int32_t zuzuege;    // newcomers created (the avatar newcomer among them)
  int32_t figuren;    // family figures requested
};
extern ew_Bilanz ew_LetzteBilanz; // of the last round step (the family figures of the last request)

// Back to a new game's state: the round-robin cursor and the counts.
void ew_ResetBuerger();

// The year of a person: -1 for a free slot or a removed one (whose removal is requested when he
// has no ties), 0 when he dies, else his vitality after the year.
float ew_Altern(gm_Character* p);
// The pregnancy step of a woman: the birth when it is due, else its growth.
void ew_Schwangerschaft(gm_Character* p);
// The round step: children of the last round's births become kind 8, everyone ages, the
// children's figures grow up, and the population is regulated.
void ew_RundeBuerger();
void ew_RegelBevoelkerung();
// 1 when the person has no ties to a dynasty head, else 0.
int ew_IsDynastieFrei(const gm_Character* p);

// A new child of two drawn parents (shared generator; inside a command's executor), its slot
// or 0xffff.
uint16_t ew_CreateKind(int32_t age);
// An existing person suitable for the figure type and profession at the building, reserved
// on this machine; or null.
gm_Character* ew_FindArbeiter(gm_GebaeudeInst* geb, uint8_t job, uint8_t beruf);
// A home for a worker at the building: the nearest dwelling house with a free place, else one
// of the class-22 buildings; null when none (local draws; the result travels in the hire).
gm_GebaeudeInst* ew_FindWohnung(uint16_t slot, gm_GebaeudeInst* geb);
// Where a person stays: his home and its work room, else the next well, town hall or tavern
// in turn (room -1); null when none.
gm_GebaeudeInst* ew_GetAufenthaltsort(const gm_Character* p, int32_t* building_id, int32_t* room_id);
// The new game's families of the dynasties' founders (kinds 5 to 7) from the town's definition
// file: per founder in slot order a line "Familie_<n>=<spouse's age>[,<child's age>...]" of
// [D - FAMILIEN] (age 0: no spouse); they live in his home, and a computer dynasty's are of
// its kind 5. The count of persons made.
int32_t ew_SetupFamilien(const char* stadt);
// At most n ages from a line of the file ("24, 6,3"): an entry that is not a number from 0 to
// 80 ends the list. The count read.
int ew_ReadAlter(const char* text, int32_t* out, int n);
// The deciding machine requests a figure (command 52) for every living member of the dynasties
// and every person bound to one who has neither a figure nor a workplace; the count requested.
int32_t ew_PlaceFamilienFiguren();
