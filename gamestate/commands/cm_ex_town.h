// Executors of the town's shared records: market goods set whole (63) and changed by
// differences (64), the census (65) and a building's dark corner (83, with its validator). The names are declared in cm_executors.h.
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
