// Laws, crimes and evidence.
#pragma once
#include <cstdint>

extern int32_t st_id; // the id the next crime takes (saved with the game)
