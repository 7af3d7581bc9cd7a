// Missions as the frame driver and the new-game chain see them: the result window and the
// mission choice of a new game (the records, mode and pending result are the world's).
// Least bodies until the windows: the choice answers "no mission".
#pragma once
#include <cstdint>

#include "gamestate/gm_auftrag.h"

constexpr int32_t MAIN_AUFTRAG_CANCELLED = 255;  // the choice was cancelled

void main_ShowAuftragResult(int32_t word);
bool main_AuftragWindowOpen();
// The chosen mission type, 0 for no mission, 255 when cancelled.
int32_t main_ChooseAuftragLevel();
