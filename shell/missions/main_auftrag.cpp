// Least bodies of the mission windows and the mission choice.
#include "shell/missions/main_auftrag.h"

void main_ShowAuftragResult(int32_t) { main_AuftragPending = -1; }
bool main_AuftragWindowOpen() { return false; }

int32_t main_ChooseAuftragLevel() {
  main_AuftragModus = MAIN_AUFTRAG_NONE;
  return 0;
}
