// Scheduled actions at the clock tick: the scheduler that runs every due action.
#pragma once

// Runs every action whose next-run date has come; called from the clock tick.
void he_RunScheduled();
