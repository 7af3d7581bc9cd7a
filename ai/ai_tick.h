// Computer-controlled characters at the clock tick: the desire dynamics of every person
// (identical on every machine, written directly), the masters' evaluation, and the
// townspeople's slice of the 768-slot round robin with their turns (taken only on the
// machine that decides for the person and acting only through commands). Also the per-tick
// work area and counter the tick resets, and the slice block the save game keeps.
#pragma once
#include <cstdint>

#include "gamestate/gm_date.h"

struct gm_Character;

constexpr int AI_TICK_AREA_SIZE = 2816;
constexpr int AI_SLICE_SLOTS = 768;
constexpr float AI_SLICE_RATE = 12.8f; // persons per game minute

extern uint8_t ai_TickArea[AI_TICK_AREA_SIZE]; // cleared at every clock tick
extern int32_t ai_TickCounter;                 // reset at every clock tick

void ai_UpdateDesires();
void ai_UpdateCharacterDesires(gm_Character* person);
void ai_EvaluateMeister(gm_Character* person);
void ai_RunNpcSlice();
// One computer-run person's turn.
void ai_RunNpc(gm_Character* person);
// The feud opponent of this turn when the feud is hot, else null; moves the feud on.
gm_Character* ai_ChooseRival(gm_Character* person);
void ai_RepairCarts(gm_Character* person);
// Live transport watches without the limit byte plus this tick's requests x the players.
int32_t ai_CountAiTransports();

// The feud opponent of the person whose turn runs; null outside a turn.
extern gm_Character* ai_CurrentRival;
// Transport watches requested during this clock tick.
extern int32_t ai_AiTransportRequests;
// The difficulty level as a float and its rate (level x 0.0625 + 0.5), set by every slice.
extern float ai_DifficultyF;
extern float ai_DifficultyRate;

// The townspeople's slice state the save game keeps: the next person slot, the date of the
// last slice, two bytes without meaning and the carried fraction (defined in ai_slice.cpp).
struct ai_NpcSlice {
  int32_t next_slot;
  gm_Date last;
  uint8_t spare[2];
  float carry;
};
extern ai_NpcSlice ai_Slice;
// A block read from a file as it enters: a cursor outside 0..767 and a carry outside [0, 1)
// (or NaN) become 0.
void ai_CheckSlice(ai_NpcSlice* slice);
