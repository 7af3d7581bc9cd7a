// Computer-controlled characters at the clock tick: desires, the masters' business and the
// townspeople's slices, with the per-tick work area and counter the tick resets.
#pragma once
#include <cstdint>

struct gm_Character;

constexpr int AI_TICK_AREA_SIZE = 2816;

extern uint8_t ai_TickArea[AI_TICK_AREA_SIZE]; // cleared at every clock tick
extern int32_t ai_TickCounter;                 // reset at every clock tick

// Each acts only by requesting commands.
void ai_UpdateDesires();
void ai_EvaluateMeister(gm_Character* person);
void ai_RunNpcSlice();
