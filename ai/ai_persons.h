// Computer-controlled characters: what the game model calls when it makes a person.
#pragma once

struct gm_Character;

// Clears the work block of a worker or master with a profession and restarts his schedule.
void ai_ResetWorkSchedule(gm_Character* person);
