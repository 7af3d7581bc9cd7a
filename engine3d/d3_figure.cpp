// The figure table and the action pool, filled by the figure library.
#include "engine3d/d3_figure.h"

ch_Character* ch_Characters[CH_MAX_CHARACTERS] = {};
ch_Action* ch_ActionPool = nullptr;
