// Town markets: stand-in body until the markets come; the blocks stay as they are.
#include "gamestate/gm_markt.h"

void gm_InitMaerkte() {}
