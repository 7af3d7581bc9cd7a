// Shell services for persons: stand-in bodies until the screens come.
#include "shell/sv_persons.h"

uint8_t sv_Difficulty = 1;

void main_AuftragRestart(uint16_t) {}
void sv_ChangePlayerHE(gm_GebaeudeInst*, int32_t, uint16_t, int32_t) {}
