// Least bodies of the shell services the commands call: nothing on screen changes.
#include "shell/sv_commands.h"

gm_GebaeudeInst* sv_SelectedGebaeude = nullptr;

void sv_ResetSelection() { sv_SelectedGebaeude = nullptr; }
void sv_UpdateChimneySmoke(gm_GebaeudeInst*) {}
void sv_ApplyOwnerColoursAll(int32_t) {}
void sv_PlanDayWeather(const gm_Date*, int32_t) {}
void sv_SetStatusLine(const char*) {}
void ls_ApplyGameSpeed() {}
void sv_UpdateArbeitsplatzFlags() {}
void main_ClockProc() {}
void sv_RemoveFromQuadtree(d3_Object*) {}
void sv_ApplyLights(d3_Object*) {}
void main_ApplyMissionResult(gm_Character*, uint8_t) {}
