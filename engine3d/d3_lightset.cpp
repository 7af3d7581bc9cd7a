// Light-set blending. A set's entry takes part in the intensity blend only when its intensity
// is not zero (a shadow light always): a light that is off in a neighbouring set switches at
// the half instead of fading. A negative phase can put the blend position below 0: it then
// blends from the previous set.
#include "engine3d/d3_lightset.h"

#include "engine3d/d3.h"
#include "platform/tb.h"

namespace {

float lerp(float a, float b, float t) { return a + (b - a) * t; }

int32_t lamp_cb(d3_Object* o, void* user) {
  bool on = *static_cast<bool*>(user);
  bool changed = false;
  if (on && o->type == D3_TYPE_LIGHT && o->name[0] == 'r') {
    o->type = D3_TYPE_LAMP;
    o->on_tick = tb_Ticks.load();
    changed = true;
  } else if (!on && o->type == D3_TYPE_LAMP) {
    o->type = D3_TYPE_LIGHT;
    d3_Hook.d3_RemoveObjectLight(o, nullptr);
    changed = true;
  }
  if (changed) d3_InvalidateObject(o, false);
  return 1;
}

} // namespace

bool d3_BlendLightSet(d3_Object* l, int32_t n, float t) {
  if (!l || n < 0 || n >= D3_LIGHT_SETS || !(t >= 0.0f && t <= 1.0f) || l->type < D3_TYPE_LIGHT || !l->light_info)
    return false;
  t += l->light_info->phase;
  if (t > 1.0f) {
    n = (n + 1) % D3_LIGHT_SETS;
    t -= 1.0f;
  } else if (t < 0.0f) {
    n = (n + D3_LIGHT_SETS - 1) % D3_LIGHT_SETS;
    t += 1.0f;
  }
  const d3_LightSetEntry& a = l->light_info->sets[n];
  const d3_LightSetEntry& b = l->light_info->sets[(n + 1) % D3_LIGHT_SETS];
  const d3_LightSetEntry& c = l->light_info->sets[(n + D3_LIGHT_SETS - 1) % D3_LIGHT_SETS];
  bool always = l->type == D3_TYPE_SHADOWLIGHT;
  auto present = [always](const d3_LightSetEntry& e) { return always || e.intensity != 0.0f; };
  float intensity;
  if (present(c) && present(a) && present(b))
    intensity = lerp(a.intensity, b.intensity, t);
  else if (present(a) && t < 0.5f)
    intensity = a.intensity;
  else if (present(b) && t >= 0.5f)
    intensity = b.intensity;
  else
    intensity = 0.0f;
  l->light = {lerp(a.radius, b.radius, t), intensity, lerp(a.falloff, b.falloff, t)};
  d3_LerpVec(&a.colour, &b.colour, t, &l->colour);
  d3_Vec3 pos, angles;
  d3_LerpVec(&a.pos, &b.pos, t, &pos);
  d3_LerpVec(&a.angles, &b.angles, t, &angles);
  d3_SetObjectPos(l, &pos);
  d3_SetObjectAngles(l, &angles);
  return true;
}

int32_t d3_BlendLightCallback(d3_Object* light, void* position) {
  if (!position) return 1;
  float p = *static_cast<const float*>(position);
  // The set index is taken only once the position is known to lie in 0..7.
  if (!(p >= 0.0f && p < float(D3_LIGHT_SETS))) return 1;
  int32_t n = int32_t(p);
  d3_BlendLightSet(light, n, p - float(n));
  return 1;
}

int32_t d3_ScaleLightCallback(d3_Object* light, void* factor) {
  if (light && factor) light->light.y *= *static_cast<const float*>(factor);
  return 1;
}

void d3_EnableRLights(bool on) {
  d3_WalkObjects(d3_CurrentUniversePtr, nullptr, D3_WALK_LIGHT | D3_WALK_LAMP, lamp_cb, &on);
  d3_Hook.d3_LightCalc(1);
}
