// The town's census figures the other subsystems read.
#pragma once
#include <cstdint>

// The town's smoothed number of possible inhabitants (0 until the census computes it).
int32_t stadt_MoeglicheEinwohner();
