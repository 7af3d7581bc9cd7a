// Least body: there is no polygon list yet.
#include "engine3d/d3_drawlist.h"

void d3_EmptyPolyList() {}
