// Light-set states of light objects: each light keeps its position, angles, colour,
// intensity, radius and fall-off per light set; moving a universe to a light-set position
// blends every light between two neighbouring sets. Also the switching of the 'r' lamps.
#pragma once
#include <cstdint>

#include "engine3d/d3_types.h"

// Places one light between set n and the next at t (0..1), plus the light's phase; false
// unless the light has light info, a type of 5 or more, n in 0..6 and t in 0..1.
bool d3_BlendLightSet(d3_Object* light, int32_t n, float t);
// Walk callbacks: user points to the float position (set index and fraction), or to the
// float factor the intensity is multiplied by. Both go on with the walk.
int32_t d3_BlendLightCallback(d3_Object* light, void* position);
int32_t d3_ScaleLightCallback(d3_Object* light, void* factor);
// Switches the 'r' lamps of the current universe on (type 6, stamped with the tick) or off.
void d3_EnableRLights(bool on);
