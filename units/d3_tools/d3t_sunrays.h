// Sun rays: a transparent mesh ("sonnenstrahlen") that follows the camera, turns slowly to the
// light "pLicht" and fades with the view's heading and pitch; it fades in and out over 500
// ticks and removes itself at the end of the fade-out.
#pragma once
#include <cstdint>

#include "engine3d/d3_types.h"

// The sun-ray object (none while no rays are shown); the frame driver tests it.
extern d3_Object* d3t_SunRays;
// 1 fading in, 0 steady, -1 fading out; and the tick the fade started.
extern int32_t d3t_SunRayFade;
extern uint32_t d3t_SunRayFadeStart;

// The rays at the current camera; none when the scene has no light "pLicht" (or no model).
d3_Object* d3t_StartSunRays();
// One frame; may remove the rays at the end of a fade-out.
void d3t_UpdateSunRays(d3_Object* rays);
// The fade-out starts now (it always takes 500 ticks).
void d3t_FadeOutSunRays(d3_Object* rays, uint32_t time);
// Kills the rays in their own universe; the caller clears its pointer.
void d3t_RemoveSunRays(d3_Object* rays);
// t² (3 − 2t) with t = (x − a) / (b − a) limited to 0..1.
float d3t_SmoothStep(float a, float b, float x);
