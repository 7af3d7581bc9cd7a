// Least bodies of the game keys and the building hotkeys.
#include "shell/hotkeys.h"

void main_GameKeys() {}
void main_FunctionKeys() {}
