// Sun rays: a transparent mesh that follows the camera. Only the state and the frame's least
// body live here until the effects come.
#pragma once

#include "engine3d/d3_types.h"

// The sun-ray object (none while no rays are shown); the frame driver tests it.
extern d3_Object* d3t_SunRays;

void d3t_UpdateSunRays(d3_Object* rays);
