// Whether the town's scene is loaded, for the frame driver's weather step.
#pragma once

// The town's scene is loaded (its floor stands in universe 0), whichever scene is current.
bool lc_TownScenePresent();
