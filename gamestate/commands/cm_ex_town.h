// Executors of the town's shared records: market goods set whole (63) and changed by
// differences (64), the census (65), a garden's plants (44) and a building's dark corner and
// regulars' table (83, 84, with their validators). The names are declared in cm_executors.h.
#pragma once
#include <cstdint>

#include "gamestate/commands/cm_executors.h"

// Record offsets of the payloads.
constexpr int CM_MARKT_TOWN = 16;     // 63, 64: the market block index
constexpr int CM_MARKT_RECORD = 17;   // 63: the whole good record
constexpr int CM_MARKT_WARE = 17;     // 64: the good prototype
constexpr int CM_MARKT_DIFFS = 19;    // 64: three integer, then four float differences
constexpr int CM_ZENSUS_BLOCK = 16;   // 65: the census block
constexpr int CM_ECKE_CODE = 16;      // 83: "cler" or "buy "
constexpr int CM_ECKE_PERSON = 20;
constexpr int CM_ECKE_GEBAEUDE = 24;
constexpr int CM_ECKE_KAEUFER = 28;   // the buyer, one of the corner's ids
constexpr int CM_ECKE_WERT = 32;
constexpr int CM_PFLANZE_GARTEN = 20; // 44: the garden, the cell, the kind, the set flag, the plant id
constexpr int CM_PFLANZE_X = 24;
constexpr int CM_PFLANZE_Y = 25;
constexpr int CM_PFLANZE_KIND = 26;
constexpr int CM_PFLANZE_SETZEN = 28;
constexpr int CM_PFLANZE_ID = 29;
constexpr int CM_TISCH_CODE = 16; // 84: "join", "leav" or "cler", the person, the building
constexpr int CM_TISCH_PERSON = 20;
constexpr int CM_TISCH_GEBAEUDE = 24;
