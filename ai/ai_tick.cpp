// Least bodies of the characters' tick work until the characters think: nothing to decide.
#include "ai/ai_tick.h"

uint8_t ai_TickArea[AI_TICK_AREA_SIZE];
int32_t ai_TickCounter = 0;

void ai_UpdateDesires() {}
void ai_EvaluateMeister(gm_Character*) {}
void ai_RunNpcSlice() {}
