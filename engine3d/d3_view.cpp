// The view window, the fog state and the cameras. The universe's fog colour, start and end are
// stored in every mode (the switch saves them and the scene writer writes them); the live
// range, the far-distance change, the on flag and the device's fog colour follow hardware
// rendering with the fog setting only, so the software clear keeps its colour.
#include "engine3d/d3_view.h"

#include <cmath>
#include <cstdint>

#include "engine3d/d3.h"
#include "units/dd_vesa/dd_vesa.h"
#include <cstring>

d3_ViewParams d3_View = {640.0f, 480.0f, 0.0f, 0.0f, 320.0f, 240.0f, 512.0f, -512.0f, 4.0f, 12000.0f,
                         1.0f / 12000.0f, 512.0f, {0, 0, 640, 480}, 640, 480};
d3_FogRange d3_FogLive = {};
float d3_FogSavedFar = 0.0f;
uint32_t d3_fog_color = 0;

namespace {

// Truncation toward zero, taken only once the value is known to fit.
int32_t to_int(float v) {
  if (!(v > -2147483520.0f && v < 2147483520.0f)) return v > 0.0f ? INT32_MAX : v < 0.0f ? INT32_MIN : 0;
  return int32_t(v);
}

void set_far(float far_z) {
  const d3_ViewParams v = d3_View;
  d3_SetViewWindow(v.width, v.height, v.left, v.top, v.near_z, far_z, v.focal, v.surface_width, v.surface_height);
}

} // namespace

void d3_SetViewWindow(float width, float height, float left, float top, float near_z, float far_z, float focal,
                      int32_t surface_width, int32_t surface_height) {
  d3_ViewParams& v = d3_View;
  if (v.width == width && v.height == height && v.left == left && v.top == top && v.near_z == near_z &&
      v.far_z == far_z && v.focal == focal && v.surface_width == surface_width && v.surface_height == surface_height)
    return;
  if (d3_DevicePresent) d3_Hook.d3d_SetView(width, height, left, top, near_z, far_z);
  v.width = width;
  v.height = height;
  v.left = left;
  v.top = top;
  v.cx = left + width / 2.0f;
  v.cy = top + height / 2.0f;
  v.focal = focal;
  v.fx = focal;
  v.fy = -focal;
  v.near_z = near_z;
  v.far_z = far_z;
  v.inv_far = far_z != 0.0f ? 1.0f / far_z : 0.0f;
  const int32_t old_rect[4] = {v.rect[0], v.rect[1], v.rect[2], v.rect[3]};
  v.rect[0] = to_int(left + 0.5f);
  v.rect[1] = to_int(top + 0.5f);
  v.rect[2] = to_int(left + width);
  v.rect[3] = to_int(top + height);
  if (memcmp(old_rect, v.rect, sizeof old_rect) != 0) dd_TargetCleared = dd_ZCleared = 0; // redraw it whole
  v.surface_width = surface_width;
  v.surface_height = surface_height;
  d3_CalcFrustum();
  d3_InvalidateUniverse(false);
}

uint32_t d3_SetFogEngine(float start, float end, uint32_t colour) {
  d3_FogColour = colour;
  d3_FogStart = start;
  d3_FogEnd = end;
  if (!d3_Hardware || !d3_FogRender) return colour;
  bool on = start < end;
  if (on)
    d3_SetFogRange(start, end);
  else if (d3_FogOn)
    set_far(d3_FogSavedFar);
  d3_FogOn = on;
  d3_fog_color = colour;
  return colour;
}

void d3_SetFogRange(float start, float end) {
  if (start == d3_FogLive.start && end == d3_FogLive.end) return;
  d3_FogLive = {start, start * start, end, end > start ? 255.0f / (end - start) : 0.0f};
  if (!d3_FogOn) d3_FogSavedFar = d3_View.far_z;
  if (end < d3_FogSavedFar) set_far(end);
  d3_InvalidateUniverse(false);
}

void d3_SetCamera(d3_Object* camera) {
  if (!camera || camera->type != D3_TYPE_CAMERA || camera == d3_CurrentCamera) return;
  d3_CurrentCamera = camera;
  d3_InvalidateUniverse(false);
}

void d3_CreateEditorCameras() {
  d3_Object* cam = SpawnObject(D3_TYPE_CAMERA, "MegaCam");
  if (!cam) return;
  const d3_Vec3 pos = {0.0f, 0.0f, -256.0f}, zero = {0.0f, 0.0f, 0.0f};
  d3_SetObjectPos(cam, &pos);
  d3_SetObjectAngles(cam, &zero);
  d3_MainCamera = cam;
  d3_CurrentUniversePtr->camera = cam;
  d3_LinkObject(nullptr, cam);
}
