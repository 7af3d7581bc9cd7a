// Panel-building aids: least bodies.
#include "shell/ingame/sv_aids.h"

void sv_RestoreWindowPos(int32_t, int32_t) {}
