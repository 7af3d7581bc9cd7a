// Sun rays: the mesh that follows the camera, its turn to the light and its fades.
#include "units/d3_tools/d3t_sunrays.h"

#include <cmath>

#include "engine3d/d3.h"
#include "engine3d/d3_drawdata.h"
#include "platform/tb.h"

// Shows one transparent mesh at the camera and derives its alpha in each update from the camera's
// heading and pitch and from a timed fade. Starting stores the object and the fade state, then
// runs one update at once so that the mesh gets its alpha before it is first shown. Later updates
// rely on that state, and the one that finishes a fade-out kills the object and clears the shared
// pointer.
d3_Object* d3t_SunRays = nullptr;
int32_t d3t_SunRayFade = 0;
uint32_t d3t_SunRayFadeStart = 0;

namespace {

constexpr float PI = 3.14159265358979f;
constexpr float TWO_PI = 2.0f * PI;

d3_Object* find_light() { return d3_FindObject(nullptr, D3_WALK_DIRECTED, "pLicht", nullptr); }

} // namespace

// Equal edges give a hard step instead of a division by zero, and the negated test sends NaN to 0.
// Halfway between the edges t is 0.5 and the result is 0.25 * 2 = 0.5.
float d3t_SmoothStep(float a, float b, float x) {
  float t = b != a ? (x - a) / (b - a) : (x >= b ? 1.0f : 0.0f);
  t = !(t > 0.0f) ? 0.0f : t > 1.0f ? 1.0f : t;
  return t * t * (3.0f - 2.0f * t);
}

d3_Object* d3t_StartSunRays() {
  if (d3t_SunRays) return d3t_SunRays;
  d3_Object* light = find_light();
  if (!light || !d3_CurrentCamera) return nullptr;
  const d3_Vec3 angles = {0.0f, light->angles.y, 0.0f};
  d3_Object* rays = d3_CreateObjectFromStock(nullptr, &d3_CurrentCamera->pos, &angles, "sonnenstrahlen");
  if (!rays) return nullptr;
  rays->detail_group = 5;
  rays->pick_bits = 1;
  rays->flags_c |= 0x02 | 0x04 | 0x08; // light itself: never lit
  rays->flags_d &= uint8_t(~D3_D_QUADTREE);
  rays->flags_b &= uint8_t(~D3_B_PERSISTENT);
  d3t_SunRays = rays;
  d3t_SunRayFade = 1;
  d3t_SunRayFadeStart = tb_Ticks.load();
  d3t_UpdateSunRays(rays);
  return d3t_SunRays;
}

void d3t_UpdateSunRays(d3_Object* rays) {
  d3_Object* camera = d3_CurrentCamera;
  if (!rays || !rays->lod || !rays->lod->geometry || !camera) return;
  if (!d3_IsNear(&rays->pos, &camera->pos, 0.0001f)) d3_SetObjectPos(rays, &camera->pos);
  if (const d3_Object* light = find_light()) {
    const float diff = light->angles.y - rays->angles.y;
    if (std::fabs(diff) >= 0.01f) {
      const d3_Vec3 angles = {0.0f, rays->angles.y + (diff > 0.0f ? 0.0002f : -0.0002f), 0.0f};
      d3_SetObjectAngles(rays, &angles);
    }
  }
  // Folds the heading difference into 0..PI whatever its sign: -0.5 PI becomes 1.5 PI, then 0.5
  // PI.
  float a = std::fmod(rays->angles.y - camera->angles.y, TWO_PI);
  if (a < 0.0f) a += TWO_PI;
  if (a > PI) a = TWO_PI - a;
  const float f1 = d3t_SmoothStep(0.35f * PI, PI, a);
  const float q = std::fmod(camera->angles.x, TWO_PI);
  const float f2 = d3t_SmoothStep(-0.375f * PI, 0.0f, q);
  const uint32_t now = tb_Ticks.load();
  // The signed difference survives a wrap of the tick counter; 250 ticks give 0.5.
  const float since = float(int32_t(now - d3t_SunRayFadeStart)) * 0.002f;
  float k = 1.0f;
  if (d3t_SunRayFade == 1) {
    k = since;
    if (k >= 1.0f) d3t_SunRayFade = 0, k = 1.0f;
  } else if (d3t_SunRayFade == -1) {
    k = 1.0f - since;
    if (k <= 0.0f) {
      d3t_SunRayFade = 0;
      // The object is gone after this, so the return must come before the transparency call.
      d3t_RemoveSunRays(rays);
      if (d3t_SunRays == rays) d3t_SunRays = nullptr;
      return;
    }
  }
  k = k > 0.0f ? (k < 1.0f ? k : 1.0f) : 0.0f;
  float alpha = f1 * 128.0f * f2 * k;
  alpha = alpha > 0.0f ? (alpha < 255.0f ? alpha : 255.0f) : 0.0f;
  ChangeObjectTransparency(rays, rays->lod, 0x10000u + uint32_t(alpha));
}

void d3t_FadeOutSunRays(d3_Object* rays, uint32_t) {
  if (!rays) return;
  d3t_SunRayFade = -1;
  d3t_SunRayFadeStart = tb_Ticks.load();
}

void d3t_RemoveSunRays(d3_Object* rays) {
  if (!rays) return;
  const int32_t here = d3_CurrentUniverse;
  const int32_t there = d3_UniverseIndex(rays->universe);
  const bool away = there >= 0 && there != here;
  // The kill runs in the object's own universe, so the current one is switched and put back
  // afterwards.
  if (away) d3_Hook.d3_SetUniverse(there, true);
  d3_KillObject(rays);
  d3t_SunRayFade = 0;
  if (away) d3_Hook.d3_SetUniverse(here, true);
  if (d3t_SunRays == rays) d3t_SunRays = nullptr;
}
