// Chat console, quick chat, the advance-time screen and the view centre of the frame. Least
// bodies until their issue: no chat, no advance-time screen, the view centre stays.
#pragma once
#include <cstdint>

void sv_QuickChat();
void sv_ChatConsole();
void sv_AdvanceTime();
bool sv_AdvanceTimeOpen();
// A left click on the game panel's advance-time button this frame.
bool sv_AdvanceTimeClicked();
void sv_CalcViewCenter(int32_t word);
