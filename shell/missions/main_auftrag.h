// Missions as the frame driver sees them: a pending result and its window. Least bodies until
// the missions: nothing is ever pending.
#pragma once
#include <cstdint>

extern int32_t main_AuftragPending; // the pending mission's index, -1 none

void main_ShowAuftragResult(int32_t word);
bool main_AuftragWindowOpen();
