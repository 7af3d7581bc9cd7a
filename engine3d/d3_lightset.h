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

// Light sets and fog sets of the current universe, as the daylight update, scripts and
// cutscenes move through them.
extern int32_t d3_CurrentLightSet;  // last applied light set
extern int32_t d3_CurrentFogSet;    // first argument of the last fog-set blend
extern float d3_FogDistanceFactor;  // 1.0; the graphics settings and cutscenes change it
// Blends light set n towards (n + 1) mod 7 at f: every light of types 5 to 8 takes its own
// blend, directed lights are scaled by intensity, the ambient (times intensity), point-light
// colour and the six current fog sets follow, then the lights are recomputed in the mode.
// False, changing nothing, unless 0 <= n < 7 and 0 <= f <= 1.
bool d3_SetLightSet(int32_t n, float f, float intensity, int32_t relight_mode);
// Blends current fog sets a and b at f and applies it, distances times the factor. False
// unless 0 <= a, b < 6 and 0 <= f <= 1.
bool d3_SetFogSet(int32_t a, int32_t b, float f);
