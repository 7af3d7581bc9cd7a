// Professions, talents and illnesses: the profession lookups the buildings call.
#pragma once
#include <cstdint>

// The person's profession id within a profession group (or the dynasty's remembered one).
uint8_t gm_GetCharBeruf(uint16_t slot, uint8_t group);
// The profession group of a profession id, 0 to 13.
uint8_t gm_GetBerufGruppe(uint8_t id);
// The profession group that works in a building class.
uint8_t gm_GetGebKlasseBeruf(uint8_t klasse);
