// Combat scenarios: stand-in body until combat comes; none ever runs.
#include "scripts/cmb.h"

bool cmb_ScenarioRunning() { return false; }
