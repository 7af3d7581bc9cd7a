// Values of the current scene that the scene set-up writes and the renderer reads: the
// season (0 to 3) of season-dependent drawing, the outdoor flag (the town with its sky and
// weather), the light falloff range and step, the fog blend and the brightness.
#pragma once
#include <cstdint>

struct d3_SceneValues {
  int32_t season;
  int32_t outdoor;
  float falloff_range;
  float falloff_step;
  float fog_blend;
  float brightness;
};
extern d3_SceneValues d3_Scene;

// Outdoors in spring: range 1024, step 64, fog blend and brightness 1.
void d3_ResetSceneValues();
