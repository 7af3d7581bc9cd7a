// Computer-controlled characters: stand-in until they come; the favour settings stay at
// their start values.
#include "ai/ai.h"

float ai_GunstFaktor = 1.0f;
float ai_GunstDrift = 0.0f;

void ai_ResetGunst() {
  ai_GunstFaktor = 1.0f;
  ai_GunstDrift = 0.0f;
}
