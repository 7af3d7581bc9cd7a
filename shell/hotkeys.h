// Game keys and the building hotkeys F1 to F11. Least bodies until their issue.
#pragma once

void main_GameKeys();
void main_FunctionKeys();
