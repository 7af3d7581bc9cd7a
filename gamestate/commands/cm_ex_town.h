// Executors of the town's shared records: market goods set whole (63) and changed by
// differences (64), and the census (65). The names are declared in cm_executors.h.
#pragma once
#include <cstdint>

#include "gamestate/commands/cm_executors.h"

// Record offsets of the payloads.
constexpr int CM_MARKT_TOWN = 16;     // 63, 64: the market block index
constexpr int CM_MARKT_RECORD = 17;   // 63: the whole good record
constexpr int CM_MARKT_WARE = 17;     // 64: the good prototype
constexpr int CM_MARKT_DIFFS = 19;    // 64: three integer, then four float differences
constexpr int CM_ZENSUS_BLOCK = 16;   // 65: the census block
