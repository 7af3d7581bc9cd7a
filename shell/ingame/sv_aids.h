// Panel-building aids of the in-game screen: saved window positions and margins. Least
// bodies until the panels' own module: a window keeps where it is.
#pragma once
#include <cstdint>

// Puts a window at its saved position (flag 1: with the default margins).
void sv_RestoreWindowPos(int32_t window, int32_t flags);
