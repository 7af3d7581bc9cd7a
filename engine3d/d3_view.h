// The view window of the engine (projection parameters and the screen rectangle), the fog
// state with its live range, and the cameras: the engine's face to the frame driver's view.
#pragma once
#include <cstdint>

#include "engine3d/d3_types.h"

struct d3_ViewParams {
  float width, height, left, top;
  float cx, cy;  // screen centre
  float fx, fy;  // focal factors; fy is negative
  float near_z, far_z, inv_far;
  float focal;
  int32_t rect[4]; // left, top, right, bottom
  int32_t surface_width, surface_height;
};
extern d3_ViewParams d3_View;

// The live fog range of the projection.
struct d3_FogRange {
  float start, start_sq, end, scale; // scale = 255 / (end - start)
};
extern d3_FogRange d3_FogLive;
extern float d3_FogSavedFar; // the far distance in force before fog
extern uint32_t d3_fog_color; // the colour the frame clears to and the device reads

void d3_SetViewWindow(float width, float height, float left, float top, float near_z, float far_z, float focal,
                      int32_t surface_width, int32_t surface_height);
// engine3d's body of d3_Hook.d3_SetFog; returns the colour.
uint32_t d3_SetFogEngine(float start, float end, uint32_t colour);
void d3_SetFogRange(float start, float end);
void d3_SetCamera(d3_Object* camera);
void d3_CreateEditorCameras();

