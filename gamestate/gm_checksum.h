// The state checksum: CRC-32 over a canonical form of everything every machine of a game
// shares — the id counters and the newest ids, the clock, objects, buildings, persons,
// dynasties, markets, towns, both favour matrices, the price words, the shared actions, the
// crimes and evidence and the cutscene instances. What each machine keeps for itself
// (request slots, queues, network flags, 3D objects and figures, status texts, restricted
// actions, the references to actions, the running cutscene, the players' cutscene blocks and
// an instance's run, ready, form and started marks) is left out, and a person of kind 6
// counts as 7. The driver and the tests compare runs with it.
#pragma once
#include <cstdint>

enum : int {
  GM_CRC_ZAEHLER = 0, // counters, newest ids, clock
  GM_CRC_OBJEKTE,
  GM_CRC_GEBAEUDE,
  GM_CRC_PERSONEN,
  GM_CRC_DYNASTIEN,
  GM_CRC_MAERKTE,
  GM_CRC_STAEDTE,
  GM_CRC_GUNST,
  GM_CRC_PREISE,
  GM_CRC_HANDLUNGEN, // the shared scheduled actions
  GM_CRC_STRAFTATEN, // the crime id counter, the crime rows and the evidence pairs
  GM_CRC_CUTSCENES,  // the cutscene id counter
  GM_CRC_PFLANZEN,   // the plant id counter and every garden's plant map without its 3D groups
  GM_CRC_TEILE
};

// The CRC of each part, in the order above.
void gm_StateCrcParts(uint32_t out[GM_CRC_TEILE]);
// The CRC of the parts' CRCs.
uint32_t gm_StateCrc();
