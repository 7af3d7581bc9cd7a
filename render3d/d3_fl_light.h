// The floor's light map: one byte per vertex, seven bits of sun by the terrain's slope and one
// bit for the reach of a lamp, computed when the scene's lighting changes, never per frame.
// The same bit steers the cells' triangle splits so that lit patches get clean edges.
#pragma once
#include <cstdint>

#include "engine3d/d3_types.h"

// Recomputes the map from the current universe's lights (the body of d3_Hook.d3_fl_CalcLight);
// an unlit floor or one without a map is left as it is.
void d3_fl_CalcLightMap(d3_fl_Floor* floor);
// The light walk's step (context: the floor and the sun found so far); always goes on.
int32_t d3_fl_LightWalkCallback(d3_Object* obj, void* context);
// The floor light finder of game-d3d8's relight: walks the current universe's lights (types 5
// to 7); every point light sets bit 7 of the light byte of each floor point whose world
// position lies within its range. The sun: the first directional light with the sun flag, or
// none.
d3_Object* d3_fl_FindLights(d3_fl_Floor* floor);
