// Computer-controlled characters at the clock tick: desires, the masters' business and the
// townspeople's slices, with the per-tick work area and counter the tick resets.
#pragma once
#include <cstdint>

#include "gamestate/gm_date.h"

struct gm_Character;

constexpr int AI_TICK_AREA_SIZE = 2816;

extern uint8_t ai_TickArea[AI_TICK_AREA_SIZE]; // cleared at every clock tick
extern int32_t ai_TickCounter;                 // reset at every clock tick

// Each acts only by requesting commands.
void ai_UpdateDesires();
void ai_EvaluateMeister(gm_Character* person);
void ai_RunNpcSlice();

// The townspeople's slice state the save game keeps: the next person slot, the date of the
// last slice, two bytes without meaning and the carried fraction (defined in ai_slice.cpp).
struct ai_NpcSlice {
  int32_t next_slot;
  gm_Date last;
  uint8_t spare[2];
  float carry;
};
extern ai_NpcSlice ai_Slice;
