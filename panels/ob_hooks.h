// The entries of gm_Hook through which the game screen and the location screens reach the
// frame driver, the boxes and the view of the shell, set with one install call.
#pragma once

void ob_InstallHooks();
