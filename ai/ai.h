// Computer-controlled characters: the favour settings they maintain.
#pragma once

// The scaling factor and the drift level that favour changes take when they are requested.
extern float ai_GunstFaktor;
extern float ai_GunstDrift;
// Both settings back to their start values (factor 1, drift 0).
void ai_ResetGunst();
