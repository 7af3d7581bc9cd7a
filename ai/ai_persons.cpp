// Computer-controlled characters: stand-in body until the AI comes; nothing is scheduled.
#include "ai/ai_persons.h"

void ai_ResetWorkSchedule(gm_Character*) {}
