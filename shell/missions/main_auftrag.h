// Missions as the frame driver and the new-game chain see them: a pending result and its
// window, the mission mode, and the level and mission choice of a new game. Least bodies
// until the missions: nothing is ever pending, and the choice answers "no mission".
#pragma once
#include <cstdint>

constexpr int8_t MAIN_AUFTRAG_NONE = -1;         // 255 as a byte: no missions
constexpr int32_t MAIN_AUFTRAG_CANCELLED = 255;  // the choice was cancelled

extern int32_t main_AuftragPending; // the pending mission's index, -1 none
// The mission mode: negative none, 0 to 4 single missions of that level, 5 shared.
extern int8_t main_AuftragModus;

void main_ShowAuftragResult(int32_t word);
bool main_AuftragWindowOpen();
// The chosen mission type, 0 for no mission, 255 when cancelled.
int32_t main_ChooseAuftragLevel();
