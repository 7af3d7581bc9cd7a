// Combat scenarios.
#pragma once

// True while a combat scenario runs.
bool cmb_ScenarioRunning();
