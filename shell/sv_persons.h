// Shell services the persons of the game model call: missions, the current action of a
// person, the difficulty setting.
#pragma once
#include <cstdint>

struct gm_GebaeudeInst;

extern uint8_t sv_Difficulty; // 0 to 2

// Restarts a person's mission (start time now, counters cleared).
void main_AuftragRestart(uint16_t slot);
// Switches a person's current scheduled action; (null, 0) detaches him from it.
void sv_ChangePlayerHE(gm_GebaeudeInst* geb, int32_t action, uint16_t slot, int32_t flag);
