// Cutscenes: stand-in bodies until cutscenes come; none ever runs.
#include "scripts/cut.h"

int32_t cut_NextId = 0;

int32_t cut_GetRunningId() { return -1; }
