// Town markets, prices and currencies.
#pragma once

// Sets up the five market blocks from the towns (at open).
void gm_InitMaerkte();
