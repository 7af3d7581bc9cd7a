// Request builders: stand-in bodies until the command layer comes; nothing is queued.
#include "gamestate/commands/cm_request.h"

int32_t cm_RequestGroupBegin(const char*) { return -1; }
int32_t cm_RequestGroupEnd(const char*) { return -1; }
int32_t cm_RequestTransferGeld(int32_t, int32_t, uint8_t, int32_t) { return -1; }
int32_t cm_RequestTransferGeldUnchecked(int32_t, int32_t, uint8_t, int32_t) { return -1; }
int32_t cm_RequestChangeGebOwner(int32_t, int32_t, int32_t) { return -1; }
int32_t cm_RequestSetWohnsitz(int32_t, int32_t) { return -1; }
int32_t cm_RequestSetBits(int32_t, int32_t, int32_t, int32_t, int32_t) { return -1; }
int32_t cm_RequestSetHE(uint8_t, HE*) { return -1; }
