// The tutorial's event-bar action (type 135): opens the guide window, drives the tutorial
// each frame and ends the tutorial game when it is over. Local to this machine.
#pragma once

struct HE;

void he_AllocType135(HE* action);
void he_RunType135(HE* action);
