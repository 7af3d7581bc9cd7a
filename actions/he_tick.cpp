// Least body of the scheduler until the scheduled actions run: nothing is due.
#include "actions/he_tick.h"

void he_RunScheduled() {}
