// Scheduled actions: stand-in bodies until the scheduler comes; no action exists.
#include "actions/he_persons.h"

HE* he_FindFirst(int32_t, ...) { return nullptr; }
HE* he_fn_Handlung() { return nullptr; }
uint8_t he_GetDataByte(const HE*, int32_t) { return 0; }
void he_CheckCharacterHEs(uint16_t) {}
void he_SimCharacterRemoved(uint16_t) {}
void he_ActCharacterRemoved(uint16_t) {}
