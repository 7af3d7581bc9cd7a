// Scheduled actions: the event bar, the 3D state icons and the action-point tables as the
// core calls them. Least bodies until the event bar and the icons are built.
#pragma once

struct HE;

void he_RemoveFromEventBar(HE* action);
// Makes the action's state icon when its type shows one and it has none.
void he_UpdateGfxInfo(HE* action);
// Frees the state icons whose action is gone.
void he_CheckGfxInfos();
// Clears the action-point events, the round-entry table and the 64 icon slots.
void he_ClearEventTables();
