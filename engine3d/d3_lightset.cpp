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
  // Switching on takes only lights whose name starts with 'r', while switching off turns every
  // lamp the walk reaches back into a light, whatever its name.
  if (on && o->type == D3_TYPE_LIGHT && o->name[0] == 'r') {
    o->type = D3_TYPE_LAMP;
    o->on_tick = tb_Ticks.load();
    changed = true;
  } else if (!on && o->type == D3_TYPE_LAMP) {
    o->type = D3_TYPE_LIGHT;
    d3_Hook.d3_RemoveObjectLight(o, nullptr);
    changed = true;
  }
  // Only a real change of type gets here, so switching on twice keeps the first on_tick and does
  // not invalidate the object again.
  if (changed) d3_InvalidateObject(o, false);
  return 1;
}

} // namespace

bool d3_BlendLightSet(d3_Object* l, int32_t n, float t) {
  // The range test is written as a negated "inside" test so that a NaN t is refused too.
  if (!l || n < 0 || n >= D3_LIGHT_SETS || !(t >= 0.0f && t <= 1.0f) || l->type < D3_TYPE_LIGHT || !l->light_info)
    return false;
  // The phase moves this light ahead of or behind the common position. With n = 0, t = 0.1 and
  // phase -0.3, t becomes -0.2, so the light blends from set 6 at 0.8. Only one wrap is made,
  // which covers phases from -1 to 1.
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
  // A true fade needs the previous, current and next set all lit. Otherwise the nearer end's
  // intensity is taken whole: with a = 0, b = 2 the light stays at 0 below t = 0.5 and jumps to 2
  // from there on.
  if (present(c) && present(a) && present(b))
    intensity = lerp(a.intensity, b.intensity, t);
  else if (present(a) && t < 0.5f)
    intensity = a.intensity;
  else if (present(b) && t >= 0.5f)
    intensity = b.intensity;
  else
    intensity = 0.0f;
  // The vector packs radius in x, intensity in y and fall-off in z; d3_ScaleLightCallback relies
  // on intensity being y.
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
  // Position 6.25 gives n = 6 and a fraction of 0.25, which blends set 6 towards set 0.
  int32_t n = int32_t(p);
  d3_BlendLightSet(light, n, p - float(n));
  return 1;
}

int32_t d3_ScaleLightCallback(d3_Object* light, void* factor) {
  if (light && factor) light->light.y *= *static_cast<const float*>(factor);
  return 1;
}

void d3_EnableRLights(bool on) {
  // The mask names both types because lamp_cb turns each into the other; the lighting is then
  // recomputed once, after the walk.
  d3_WalkObjects(d3_CurrentUniversePtr, nullptr, D3_WALK_LIGHT | D3_WALK_LAMP, lamp_cb, &on);
  d3_Hook.d3_LightCalc(1);
}

int32_t d3_CurrentLightSet = 0;
int32_t d3_CurrentFogSet = 0;
float d3_FogDistanceFactor = 1.0f;

namespace {

// Carries both blend arguments through the walk's single user pointer.
struct SetBlend {
  int32_t n;
  float f;
};

int32_t set_blend_cb(d3_Object* light, void* user) {
  const auto* b = static_cast<const SetBlend*>(user);
  // The result is dropped on purpose: a light without light info stays as it is and the walk goes
  // on.
  d3_BlendLightSet(light, b->n, b->f);
  return 1;
}

// Each of blue, green and red truncated; the spare byte stays 0.
uint32_t blend_colour(uint32_t a, uint32_t b, float f) {
  uint32_t out = 0;
  for (int32_t shift = 0; shift < 24; shift += 8) {
    const float x = float((a >> shift) & 0xFF), y = float((b >> shift) & 0xFF);
    // Truncation rounds down: channels 10 and 20 at f = 0.25 give 12.5, stored as 12.
    out |= uint32_t(int32_t(x * (1.0f - f) + y * f)) << shift;
  }
  return out;
}

} // namespace

bool d3_SetLightSet(int32_t n, float f, float intensity, int32_t relight_mode) {
  if (n < 0 || n >= D3_LIGHT_SETS || !(f >= 0.0f && f <= 1.0f)) return false;
  const int32_t e = (n + 1) % D3_LIGHT_SETS;
  SetBlend blend{n, f};
  // This walk has to come before the scaling below, because the blend writes a fresh intensity and
  // would wipe out a factor applied earlier.
  d3_WalkObjects(d3_CurrentUniversePtr, nullptr, D3_WALK_LIGHT | D3_WALK_LAMP | D3_WALK_DIRECTED | D3_WALK_SHADOWLIGHT,
                 set_blend_cb, &blend);
  if (intensity != 1.0f)
    d3_WalkObjects(d3_CurrentUniversePtr, nullptr, D3_WALK_DIRECTED, d3_ScaleLightCallback, &intensity);
  const d3_LightSet& a = d3_LightSets[n];
  const d3_LightSet& b = d3_LightSets[e];
  d3_Vec3 ambient;
  d3_LerpVec(&a.ambient, &b.ambient, f, &ambient);
  d3_Ambient = {ambient.x * intensity, ambient.y * intensity, ambient.z * intensity};
  d3_LerpVec(&a.point_light, &b.point_light, f, &d3_PointLight);
  // The weights add up to 1, so a grey ambient of 0.5 gives a brightness of 0.5. The ambient is
  // already scaled by intensity here.
  d3_AmbientBrightness = 0.30f * d3_Ambient.x + 0.59f * d3_Ambient.y + 0.11f * d3_Ambient.z;
  // Overwrites the fog sets that d3_SetFogSet reads. The new fog is not applied here; that takes a
  // later d3_SetFogSet call.
  for (int32_t k = 0; k < D3_FOG_SETS; ++k) {
    d3_FogSets[k].colour = blend_colour(a.fog[k].colour, b.fog[k].colour, f);
    d3_FogSets[k].start = a.fog[k].start * (1.0f - f) + b.fog[k].start * f;
    d3_FogSets[k].end = a.fog[k].end * (1.0f - f) + b.fog[k].end * f;
  }
  // Runs last so that the recomputation sees the new lights, ambient and point-light colour.
  d3_Hook.d3_LightCalc(relight_mode);
  d3_CurrentLightSet = n;
  return true;
}

bool d3_SetFogSet(int32_t a, int32_t b, float f) {
  if (a < 0 || b < 0 || a >= D3_FOG_SETS || b >= D3_FOG_SETS || !(f >= 0.0f && f <= 1.0f)) return false;
  const d3_FogSet& x = d3_FogSets[a];
  const d3_FogSet& y = d3_FogSets[b];
  uint32_t colour = 0;
  for (int32_t shift = 0; shift < 24; shift += 8) {
    const float p = float((x.colour >> shift) & 0xFF), q = float((y.colour >> shift) & 0xFF);
    colour |= uint32_t(int32_t(p + (q - p) * f)) << shift;
  }
  // The factor stretches both distances but leaves the colour alone, and the stored fog sets stay
  // unscaled, so it never builds up over calls.
  const float start = (x.start + (y.start - x.start) * f) * d3_FogDistanceFactor;
  const float end = (x.end + (y.end - x.end) * f) * d3_FogDistanceFactor;
  d3_Hook.d3_SetFog(start, end, colour);
  d3_CurrentFogSet = a;
  return true;
}
