// Computer-controlled characters: the person fields they keep (desires, plan blocks, feud
// bytes, money factor, round permits, vitality modifier) behind accessors, the locality
// tests that decide which machine requests a person's decisions, and what the game model
// calls when it makes a person.
#pragma once
#include <cstdint>
#include <cstring>

#include "gamestate/gm.h"

constexpr int AI_DESIRES = 14;
constexpr uint8_t AI_DESIRE_NONE = 0xff;
enum : uint8_t {
  AI_APS = 0,
  AI_UNVERSEHRTHEIT = 1,
  AI_WOHNUNG = 2,
  AI_GELD = 3,
  AI_SICHERHEIT = 11,
  AI_TRAEGHEIT = 13,
};

// One desire: rate, decay and value, three floats in the record (read with memcpy).
struct ai_Desire {
  float rate;
  float decay;
  float value;
};
// Inline: the method scores read them for every method of every turn.
inline ai_Desire ai_GetDesire(const gm_Character* person, int index) {
  ai_Desire d;
  std::memcpy(&d, person->wuensche[index], sizeof d);
  return d;
}
inline void ai_PutDesire(gm_Character* person, int index, const ai_Desire& desire) {
  std::memcpy(person->wuensche[index], &desire, sizeof desire);
}
inline float ai_DesireValue(const gm_Character* person, int index) { return ai_GetDesire(person, index).value; }

// The main desire 0 to 13, AI_DESIRE_NONE for anything else in the field; the goal and step
// method 0 to 60, 0 for anything else.
uint8_t ai_MainDesire(const gm_Character* person);
uint8_t ai_GoalMethod(const gm_Character* person);
uint8_t ai_StepMethod(const gm_Character* person);

// A plan block: a kind byte and five 32-bit words, packed as the record holds it.
#pragma pack(push, 1)
struct am_PlanBlock {
  uint8_t kind;
  int32_t w[5];
};
#pragma pack(pop)
static_assert(sizeof(am_PlanBlock) == 21);
using am_PlanNeed = am_PlanBlock;
using am_PlanTarget = am_PlanBlock;
void ai_GetPlan(const gm_Character* person, am_PlanNeed* need, am_PlanTarget* target);
void ai_PutPlan(gm_Character* person, const am_PlanNeed* need, const am_PlanTarget* target);
// A plan block's word as a float (the same 32 bits).
float am_WordFloat(int32_t word);
int32_t am_FloatWord(float value);

int8_t ai_RivalBasis(const gm_Character* person);
uint8_t ai_FeudLevel(const gm_Character* person);
uint8_t ai_FeudLimit(const gm_Character* person);
uint8_t ai_FeudClass(const gm_Character* person);
uint8_t ai_AiClass(const gm_Character* person);
void ai_SetAiClass(gm_Character* person, uint8_t value);
float ai_MoneyFactor(const gm_Character* person);
int32_t ai_RoundPermits(const gm_Character* person);
int32_t ai_VitalityModifier(const gm_Character* person);
uint8_t ai_ActionPoints(const gm_Character* person);
uint8_t ai_Kerker(const gm_Character* person);
uint8_t ai_ZunftAmt(const gm_Character* person);
uint8_t ai_Bewerbung(const gm_Character* person);
uint8_t ai_HoechstesAmt(const gm_Character* person);

// Which machine decides. The player index of this machine in a network game, and the player
// whose day runs on a single machine; both set by the shell (and the headless driver).
extern int32_t ai_LocalPlayerIndex;
extern int32_t ai_DayPlayerIndex;
// The one rule for a person: no connection: yes; kind 6 (this machine's head): yes; kind 7
// (another machine's head): no; else id modulo the player count equals this machine's index.
int ai_DecidesFor(const gm_Character* person);
int ai_IsNpc(const gm_Character* person); // kinds 2 to 5
int ai_IsLocalNpc(const gm_Character* person);
int ai_IsLocalCharacter(const gm_Character* person);
int ai_IsLocalWorker(const gm_Character* person);
int ai_IsLocalMaster(const gm_Character* person);

// Clears the work block of a worker or master with a profession and restarts his schedule.
void ai_ResetWorkSchedule(gm_Character* person);
