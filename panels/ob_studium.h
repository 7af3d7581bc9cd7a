// The university's study step (ob_studium.cpp).
#pragma once
#include <cstdint>

struct gm_Character;

// One study step of a talent (index 0 to 4): nothing at 252 or above; else a gain of 1 to 42,
// the less the higher the talent, requested with the talent command.
void ob_StudiumTalent(gm_Character* person, int32_t talent);
// Sets the world's hook entry.
void ob_InstallStudiumHooks();
