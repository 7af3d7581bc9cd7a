// Least bodies of the mission windows.
#include "shell/missions/main_auftrag.h"

int32_t main_AuftragPending = -1;

void main_ShowAuftragResult(int32_t) { main_AuftragPending = -1; }
bool main_AuftragWindowOpen() { return false; }
