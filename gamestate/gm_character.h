// Persons: the 768 person slots of the game model. Creates persons (from an avatar, as the
// child of two parents, or from scratch), removes and reuses them, finds them by id and
// answers age, office, birth and death, family and tie questions. Only command executors
// create and remove persons; everyone else reads the records and asks for field changes.
#pragma once
#include <cstdint>

struct gm_Character;
struct gm_GebaeudeInst;
struct gm_DisplayDate;
struct ch_Character;

constexpr int32_t GM_FARBE_BASIS = 1342;     // the base shape; dynasties take 1342 to 1349
constexpr int32_t GM_FARBE_LETZTE = 1349;
constexpr int32_t GM_PORTRAIT_BASIS = 1462;
constexpr int GM_MAX_HUMAN_DYNASTIEN = 16;
constexpr int GM_VERWANDTE_KINDER = 3; // relatives 3 to 7 are the children

enum : uint8_t { GM_SEX_RANDOM = 2 };

// The person that stands for the town itself; null until a town is set up.
extern gm_Character* gm_StadtCharacter;
// The local human player's person; null outside a game.
extern gm_Character* gm_CurrentPlayer;
// The two judges (Catholic and Protestant), chosen by the town set-up; null when none.
extern gm_Character* gm_RichterKatholisch;
extern gm_Character* gm_RichterEvangelisch;
// Favour of row toward column between person slots, and the favour memory.
extern int8_t gm_GunstMatrix[768][768];
extern int8_t gm_GunstGedaechtnis[768][768];

// Frees all person slots and dynasties and zeroes the person counters.
void gm_ClearCharacters();

// The new slot, or 0xffff when no slot is free or no further dynasty may be founded.
uint16_t gm_CreateCharacter(uint8_t kind, int32_t parent1_id, int32_t parent2_id, uint16_t age,
                            gm_GebaeudeInst* building, uint8_t beruf, uint8_t job, uint8_t sex);
void gm_RemoveCharacter(uint16_t slot, int full);
void gm_ReleaseCharacter(gm_Character* person);
gm_Character* gm_FindCharacter(int32_t id);

float gm_GetAlter(uint16_t slot);
int gm_GetAmtLevel(uint16_t slot, int own_only);
void gm_GetGeburtsdatum(const gm_Character* person, gm_DisplayDate* out);
int gm_GetTodesdatum(const gm_Character* person, gm_DisplayDate* out);
int gm_CountKinder(const gm_Character* person, int* count);
// 0 for a dynasty head, for his spouse and parents, for his child while he has fewer than
// five, and (with at least GM_UNGEBUNDEN_FREE_SLOTS free slots) for the victim of an open
// crime; else 1.
int gm_IsUngebunden(const gm_Character* person);
constexpr int GM_UNGEBUNDEN_FREE_SLOTS = 32;
// Non-zero when the person with that id is the victim of a crime still open. The crimes
// module installs its answer at start; until then no crime is open.
using gm_OpenCrimeQuery = int (*)(int32_t victim_id);
void gm_SetOpenCrimeQuery(gm_OpenCrimeQuery query);
float gm_GetSlotWert(const gm_Character* person, int prototype, int kind_index, int slot_index);
float gm_CalcLohnkosten(int object_prototype);

// Vitality after ageing from 12 to `age` with a yearly loss (at least 1).
float gm_AgeVitalitaet(float loss, int age);

// The person's 3D figure (kept beside the table; the record holds its slot handle).
ch_Character* gm_GetCharFigur(const gm_Character* person);
void gm_SetCharFigur(gm_Character* person, ch_Character* figure);

// CRC-32 of every person slot in use, for comparing machines: kinds 6 and 7 count alike,
// since each machine sees its own head as 6 and every other as 7.
uint32_t gm_CharacterStateCrc();
