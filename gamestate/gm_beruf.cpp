// Professions: stand-in bodies until the profession tables come; nobody has a profession.
#include "gamestate/gm_beruf.h"

uint8_t gm_GetCharBeruf(uint16_t, uint8_t) { return 0; }
uint8_t gm_GetBerufGruppe(uint8_t) { return 0; }
uint8_t gm_GetGebKlasseBeruf(uint8_t) { return 0; }
