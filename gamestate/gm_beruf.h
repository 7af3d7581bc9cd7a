// Professions, talents and illnesses: profession ids, grades, groups and building classes,
// the talent rows of the professions, training progress, talents as numbers 0 to 1 with
// their penalties, and the timed illnesses of the condition word. Screens, AI, actions and
// the evaluation call these; changes of person fields go out as field-change commands.
#pragma once
#include <cstdint>

#include "platform/rnd.h"

struct gm_Character;
struct gm_Date;

constexpr int GM_BERUF_MAX_ID = 75;
constexpr int GM_BERUF_GRUPPEN = 13;
constexpr int GM_TALENTE = 5;
constexpr int GM_KRANKHEITEN = 9; // kinds 1 (plague) to 9
constexpr float GM_TALENT_SCALE = 0.003968254f; // 1 / 252

extern uint8_t gm_DynastieDisplayRefresh; // set when a dynasty's best professions change

// Ids, grades and groups.
uint8_t gm_GetBerufGruppe(uint8_t id);                    // 0 to 13
uint8_t gm_GetBerufGrad(uint8_t id);                      // 1 to 6; 0 for 0 and group 13
uint8_t gm_GetBerufId(uint8_t group, uint8_t grade);      // 0 for group 0, 13 and above
uint8_t gm_BerufGruppe2GebKlasse(uint8_t group);
uint8_t gm_GetBerufGebKlasse(uint8_t id);
uint8_t gm_GetGebKlasseBeruf(uint8_t klasse);
uint8_t gm_GetBerufGruppeByTyp(uint8_t type);
int32_t gm_GetBerufGruppeWert(uint8_t id);
int gm_GetBerufTalente(uint8_t group, uint8_t* a, uint8_t* b);
uint8_t gm_GetBerufStufe(uint8_t id);
// 0: male only, 2: either sex.
uint8_t gm_GetBerufTypSex(uint8_t type);
uint8_t gm_GetBerufSex(uint8_t id);
// The 6-byte row of a profession id: five talent bases and a title byte (ids 76 up: zeros).
void gm_GetColorEntry(uint8_t id, uint8_t out[6]);
// The talent bases of a job type 0 to 26 (others: zeros).
void gm_GetJobTalente(uint8_t type, uint8_t out[5]);

// The person's profession in a group, else the one his dynasty remembers; 0 when none.
uint8_t gm_GetCharBeruf(uint16_t slot, uint8_t group);
void gm_SetBeruf(uint16_t slot, uint8_t id);
void gm_UpdateCharStand(gm_Character* person);
int gm_CheckBerufGebaeude(int prototype, uint16_t slot);
// Training progress 0 to 1; out (when not complete) the date it completes.
float gm_CalcAusbildung(uint16_t slot, gm_Date* out);

// Talents.
float gm_GetTalent(const gm_Character* person, int index); // -1 for null or index above 4
int32_t gm_GetTalentInt(const gm_Character* person, int index);
float gm_CompareTalent(const gm_Character* a, const gm_Character* b, int index);
float gm_CompareWerte(float x, float y);
// The comparison of two talent values, a writer's w against a reader's p: 0 to 1.
float gm_CompareTalentValues(float w, float p);

// Illnesses: the remaining duration of kind 1 to 9 in a condition word, and setting it.
uint32_t gm_GetKrankheit(uint32_t zustand, int kind);
uint32_t gm_SetKrankheit(uint32_t zustand, int kind, uint32_t duration);
// The illness and its length are drawn from the generator given: the shared one by default,
// this machine's own stream (rnd_LocalRand) where only one machine runs the caller.
using gm_Zufall = int32_t (*)();
int gm_AddKrankheit(gm_Character* person, int* kind, float* vitality, gm_Zufall draw = rnd_Rand);
int gm_AddKrankheitA(gm_Character* person, gm_Zufall draw = rnd_Rand);
int gm_AddKrankheitB(gm_Character* person, gm_Zufall draw = rnd_Rand);
float gm_InfectPest(gm_Character* person, gm_Zufall draw = rnd_Rand);
int gm_HealKrankheit(gm_Character* person, gm_Zufall draw = rnd_Rand);
int gm_HealKrankheitA(gm_Character* person, gm_Zufall draw = rnd_Rand);
int gm_HealKrankheitB(gm_Character* person, gm_Zufall draw = rnd_Rand);

// Special buildings.
int gm_HasSonderGeb(int n);
struct gm_ObjektInst;
struct gm_GebaeudeInst;
gm_ObjektInst* gm_FindSonderGebObjekt(int n);
gm_ObjektInst* gm_FindSonderObjekt(const gm_GebaeudeInst* geb);

void gm_ResetBeruf();
