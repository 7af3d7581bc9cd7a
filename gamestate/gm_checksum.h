// The state checksum: CRC-32 over a canonical form of everything every machine of a game
// shares — the id counters and the newest ids, the clock, objects, buildings, persons,
// dynasties, markets, towns, both favour matrices, the price words, the shared actions, the
// crimes and evidence and the cutscene instances. What each machine keeps for itself
// (request slots, queues, network flags, 3D objects and figures, status texts, restricted
// actions, the references to actions, the running cutscene, the players' cutscene blocks and
// an instance's run, ready, form and started marks) is left out, and a person of kind 6
// counts as 7. The driver and the tests compare runs with it; the driver's state dump takes
// the same records through a sink, so a dump holds exactly what the checksum saw.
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

// Takes each record the checksum hashes: its part, its key (slot, serial or -1 for a whole
// table) and its canonical bytes.
using gm_CrcSink = void (*)(void* arg, int part, int32_t key, const void* data, uint32_t size);
// Computes the parts as gm_StateCrcParts does while handing every record to the sink.
void gm_StateRecords(gm_CrcSink sink, void* arg, uint32_t out[GM_CRC_TEILE]);

// For the parts' writers: chains one record into a running CRC (the CRC of the running value
// and the record's CRC), and a whole block's CRC; both pass the record to the sink if one runs.
uint32_t gm_CrcRecord(uint32_t crc, int part, int32_t key, const void* data, uint32_t size);
uint32_t gm_CrcBlock(int part, int32_t key, const void* data, uint32_t size);
