// Least bodies of the chat, advance time and view centre.
#include "shell/sv_chat.h"

void sv_QuickChat() {}
void sv_ChatConsole() {}
void sv_AdvanceTime() {}
bool sv_AdvanceTimeOpen() { return false; }
bool sv_AdvanceTimeClicked() { return false; }
void sv_CalcViewCenter(int32_t) {}
