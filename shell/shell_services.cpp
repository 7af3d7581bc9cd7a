// Shell services: stand-in bodies until the screens and the town view come.
#include "shell/shell_services.h"

uint8_t sv_CurrentStadt = 0;
uint8_t sv_GameMode = 0;

void sv_UpdateGebaeudeQuadtree(gm_GebaeudeInst*) {}
void sv_ApplyOwnerColours(gm_GebaeudeInst*) {}

uint8_t main_LeaveGame = 0;
void main_RunGame() {}
void sv_CloseScreensTo(sv_LoopFunction) {}
