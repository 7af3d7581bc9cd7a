// Sun rays: the state the frame driver tests, and the frame step's least body until the
// effects come.
#include "units/d3_tools/d3t_sunrays.h"

d3_Object* d3t_SunRays = nullptr;

void d3t_UpdateSunRays(d3_Object*) {}
