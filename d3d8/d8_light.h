// Device lights of game-d3d8: the frame's render lists (meshes to draw, culled meshes,
// directional and point lights in camera space, shadow lights), the choice of the strongest
// lights for one object into the device's light slots, the material set-up and the room and
// outdoor light presets.
#pragma once
#include <cstdint>
#include <vector>

#include "engine3d/d3_types.h"

namespace d8 {

struct d8_LightConstants {
  float diffuse[3];
  float add[3], mul[3]; // attenuation addends and multipliers
  float kd, kp;         // directional and point factors
};
extern d8_LightConstants d3_LightConst;

struct d8_ListedLight {
  d3_Object* obj;
  d3_Vec3 pos; // camera space: the device's world is the camera's space
  d3_Vec3 dir;
};
struct d8_RenderLists {
  std::vector<d3_Object*> draw, culled, shadow_lights;
  std::vector<d8_ListedLight> directional, point;
};
extern d8_RenderLists d3_Lists;
extern int32_t d3_DeviceLightLimit; // min(MaxActiveLights, 8)
constexpr int32_t D8_LIGHT_LIST = 512;

void d3_InitLightFalloff(int32_t capacity, int32_t device_lights);
void d3_FreeRenderLists();
void d3_BuildRenderLists(bool shadow_lights);
// Chooses and loads the device lights for an object (the 8 camera-space box corners and the
// centre); the number of lights loaded. The lights' positions go through world and their
// directions through normal when given (the mirror pass's reflection).
int32_t d3_SetObjectLights(float radius, float factor, const d3_Vec3 points[9], const d3_Matrix* world = nullptr,
                           const d3_Matrix* normal = nullptr);
void d3_SetMaterialColor(float alpha, const float ambient[3], uint32_t emissive, bool additive);
void d3_SetRoomLightParams();
void d3_SetOutdoorLightParams();

// The flicker of the lamps (type 6 with a light record): every period a new target within the
// light's amount (scaled by its green against the light sets' greens), the value moving
// linearly from the old target to it. Draws from the local random stream only.
struct d8_Flicker {
  uint32_t serial;
  uint32_t last_change;
  float start, target, value;
  bool started;
};
float d3_LightFlicker(d3_Object* lamp);
void d3_FlickerLights();
// A lamp's flicker value (1.0 without a record or before its first step).
float d8_FlickerValue(const d3_Object* lamp);

void d8_InstallLightHooks();

} // namespace d8
