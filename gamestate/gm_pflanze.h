// Plant maps of garden buildings: the plant id counter.
#pragma once
#include <cstdint>

extern int32_t init_PflanzenId; // the id the next plant takes (0 at program start)
