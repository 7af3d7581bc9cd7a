// Scheduled actions: the three runners and the person check.
#pragma once

struct HE;

// The clock runner: every plain action whose next-run date the clock has passed; called by
// the clock tick after the clock moved, before the town and computer steps.
void he_RunScheduled();
// Every action of the event list, every frame.
void he_RunEventBar();
// Every round action, once at each round start.
void he_RunRoundHEs();
// Phase -2 and next run now when the action's person is gone, removed, or inactive for a
// type that needs him active.
void he_CheckCharacter(HE* action);
