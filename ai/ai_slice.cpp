// The townspeople's slice state: zero until the characters think.
#include "ai/ai_tick.h"

ai_NpcSlice ai_Slice = {};
