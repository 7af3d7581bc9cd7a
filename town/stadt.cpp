#include "town/stadt.h"

int32_t stadt_MoeglicheEinwohner() { return 0; }
