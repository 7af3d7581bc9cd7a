// Device lights, materials and light presets of game-d3d8 (see d8_light.h).
#include "d3d8/d8_light.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <unordered_map>

#include "d3d8/d8_obj.h"
#include "d3d8/d8_scene.h"
#include "d3d8/d8_vesa.h"
#include "engine3d/d3_hooks.h"
#include "engine3d/d3_universe.h"
#include "engine3d/d3_walk.h"
#include "host/d3d8/d8.h"
#include "platform/rnd.h"
#include "platform/tb.h"

namespace d8 {

namespace {
// Sorts a universe's objects into one frame's lists and loads the lights that matter most to an
// object into the device's slots. d3_BuildRenderLists has to run first, with the current camera
// set, because d3_FlickerLights and d3_SetObjectLights both work on the lists it fills. Strengths
// come from the shared d3_LightConst, so switching a preset affects later calls and not what the
// device already holds.
constexpr d8_LightConstants START = {{1, 1, 1}, {0, 0, 1}, {0, 0, 1}, 3.921568e-6f, 0.03921569f};
constexpr d8_LightConstants ROOM = {{1.0f, 0.9f, 1.0f}, {0, 0.001f, 1}, {0.001f, 0.001f, 1}, 1.2e-5f, 0.065f};
constexpr d8_LightConstants OUTDOOR = {{1, 1, 1}, {0, 0.001f, 1}, {0.001f, 0.001f, 1}, 1.1e-5f, 0.008f};

struct Weighted {
  float weight;
  const d8_ListedLight* light;
  bool directional;
};
// Scratch list of d3_SetObjectLights. Its entries point into the vectors of d3_Lists, so they go
// stale once the render lists are rebuilt.
std::vector<Weighted> g_list;
std::unordered_map<const d3_Object*, d8_Flicker> g_flicker;

float dist(const d3_Vec3& a, const d3_Vec3& b) {
  const float x = a.x - b.x, y = a.y - b.y, z = a.z - b.z;
  return std::sqrt(x * x + y * y + z * z);
}

// Intensity and the other light values of a light object: colour r, g, b; light x range,
// y intensity, z fall-off.
float intensity(const d3_Object* o) { return o->light.y; }

int32_t sort_walk(d3_Object* o, void*) {
  switch (o->type) {
  case D3_TYPE_MESH:
    if (!o->draw) break;
    (d3_PreDrawObject(o) & 0x40 ? d3_Lists.culled : d3_Lists.draw).push_back(o);
    break;
  case D3_TYPE_SHADOWLIGHT:
    // The first four shadow lights with a positive intensity are kept in walk order; later ones
    // are dropped, however strong.
    if (intensity(o) > 0.0f && d3_Lists.shadow_lights.size() < 4) d3_Lists.shadow_lights.push_back(o);
    break;
  case D3_TYPE_DIRECTED:
    // A directed light flagged as the floor's sun lights the floor only, not the objects.
    if (intensity(o) > 0.0f && !(o->flags_b & D3_B_DIRECTED)) {
      d3_Matrix m;
      d3_Hook.d3_GetObjectMatrix(o, d3_CurrentCamera, true, &m);
      // The light's own z axis, turned into camera space.
      d3_Lists.directional.push_back({o, {0, 0, 0}, {m.m[2][0], m.m[2][1], m.m[2][2]}});
    }
    break;
  case D3_TYPE_LIGHT:
  case D3_TYPE_LAMP:
    if (intensity(o) > 0.0f) {
      d3_Matrix m;
      d3_Hook.d3_GetObjectMatrix(o, d3_CurrentCamera, false, &m);
      d3_Lists.point.push_back({o, {m.m[3][0], m.m[3][1], m.m[3][2]}, {0, 0, 0}});
    }
    break;
  default:
    break;
  }
  return 1;
}

// Row vector times matrix: a point takes w = 1 and gains the translation in row 3, a direction
// takes w = 0 and does not. A null matrix returns v unchanged.
d3_Vec3 transform(const d3_Vec3& v, const d3_Matrix* m, bool point) {
  if (!m) return v;
  const float w = point ? 1.0f : 0.0f;
  return {v.x * m->m[0][0] + v.y * m->m[1][0] + v.z * m->m[2][0] + w * m->m[3][0],
          v.x * m->m[0][1] + v.y * m->m[1][1] + v.z * m->m[2][1] + w * m->m[3][1],
          v.x * m->m[0][2] + v.y * m->m[1][2] + v.z * m->m[2][2] + w * m->m[3][2]};
}

void set_device_light(int32_t slot, const Weighted& w, float factor, const d3_Matrix* world, const d3_Matrix* normal) {
  const d3_Object* o = w.light->obj;
  host_D8Light l = {};
  float c;
  if (w.directional) {
    l.type = HOST_D8LIGHT_DIRECTIONAL;
    const d3_Vec3 dir = transform(w.light->dir, normal, false);
    l.direction = {dir.x, dir.y, dir.z};
    l.range = std::sqrt(FLT_MAX);
    c = std::fabs(factor) * d3_LightConst.kd * intensity(o);
    // A negative factor turns 60% of a directional light into ambient and leaves 40% as diffuse: c
    // = 2 gives 1.2 and 0.8. Point lights use the factor's size alone.
    if (factor < 0.0f) {
      const float a = 0.6f * c;
      l.ambient = {a * o->colour.x, a * o->colour.y, a * o->colour.z, 1.0f};
      c *= 0.4f;
    }
  } else {
    l.type = HOST_D8LIGHT_POINT;
    const d3_Vec3 pos = transform(w.light->pos, world, true);
    l.position = {pos.x, pos.y, pos.z};
    l.range = o->light.x;
    c = d3_LightConst.kp * intensity(o) * (o->light_info ? d8_FlickerValue(o) : 1.0f) * std::fabs(factor);
    const float falloff = o->light.z;
    // With the room preset and a fall-off of 2 the three terms are about 0.002, 0.003 and 3. The
    // epsilon keeps a term that works out as 0 from reaching the device as 0.
    l.attenuation0 = d3_LightConst.mul[0] * falloff + d3_LightConst.add[0] + FLT_EPSILON;
    l.attenuation1 = d3_LightConst.mul[1] * falloff + d3_LightConst.add[1] + FLT_EPSILON;
    l.attenuation2 = d3_LightConst.mul[2] * falloff + d3_LightConst.add[2] + FLT_EPSILON;
  }
  l.diffuse = {c * o->colour.x, c * o->colour.y, c * o->colour.z, 1.0f};
  if (l.ambient.a == 0.0f) l.ambient.a = 1.0f;
  host_D8SetLight(dd_Device, uint32_t(slot), &l);
  host_D8LightEnable(dd_Device, uint32_t(slot), 1);
}

} // namespace

d8_LightConstants d3_LightConst = START;
d8_RenderLists d3_Lists;
int32_t d3_DeviceLightLimit = 8;

void d3_InitLightFalloff(int32_t capacity, int32_t device_lights) {
  g_list.clear();
  g_list.reserve(size_t(std::max(capacity, 1)));
  d3_DeviceLightLimit = std::clamp(device_lights, 0, 8);
  d3_LightConst = START;
}

void d3_FreeRenderLists() {
  g_list = {};
  g_flicker.clear();
  d3_Lists = {};
}

void d3_BuildRenderLists(bool shadow_lights) {
  // Emptied before the universe is checked, so without one no pointers from the last frame remain.
  d3_Lists.draw.clear();
  d3_Lists.culled.clear();
  d3_Lists.shadow_lights.clear();
  d3_Lists.directional.clear();
  d3_Lists.point.clear();
  if (!d3_CurrentUniversePtr) return;
  uint32_t mask = D3_WALK_MESH | D3_WALK_LIGHT | D3_WALK_LAMP | D3_WALK_DIRECTED;
  if (shadow_lights) mask |= D3_WALK_SHADOWLIGHT;
  d3_WalkObjects(d3_CurrentUniversePtr, nullptr, mask, sort_walk, nullptr);
}

int32_t d3_SetObjectLights(float radius, float factor, const d3_Vec3 points[9], const d3_Matrix* world,
                           const d3_Matrix* normal) {
  if (!dd_Device || !host_D8GetRenderState(dd_Device, HOST_D8RS_LIGHTING)) return 0;
  const float f = std::fabs(factor);
  g_list.clear();
  // FLT_MAX swallows the small term added to it, so directional lights rank equal and ahead of
  // point lights, and the stable sort keeps them in list order.
  for (const d8_ListedLight& l : d3_Lists.directional)
    if (g_list.size() < size_t(D8_LIGHT_LIST))
      g_list.push_back({f * d3_LightConst.kd * intensity(l.obj) + FLT_MAX, &l, true});
  for (const d8_ListedLight& l : d3_Lists.point) {
    if (g_list.size() >= size_t(D8_LIGHT_LIST)) break;
    const d3_Object* o = l.obj;
    const float colour = o->colour.x + o->colour.y + o->colour.z, falloff = o->light.z > 0.0f ? o->light.z : 1.0f;
    float weight = 0.0f;
    for (int32_t i = 0; i < 9; i++) {
      // Each of the nine points within range adds a share; a light that reaches none keeps weight
      // 0 and is left out. Flicker is not counted, so it cannot reorder the lights.
      float d = dist(l.pos, points[i]);
      if (d > o->light.x) continue; // beyond the light's range
      // The centre counts as half a radius nearer, and the minimum of 1 keeps the division finite:
      // radius 10 and distance 4 give -1, used as 1.
      if (i == 8) d -= radius * 0.5f;
      d = std::max(d, 1.0f);
      weight += (1.0f / 765.0f) * f * d3_LightConst.kp * intensity(o) / (d * falloff) * colour;
    }
    if (weight > 0.0f) g_list.push_back({weight, &l, false});
  }
  std::stable_sort(g_list.begin(), g_list.end(), [](const Weighted& a, const Weighted& b) { return a.weight > b.weight; });
  const int32_t n = std::min(int32_t(g_list.size()), d3_DeviceLightLimit);
  // Slots keep the previous object's lights until switched off: with 3 lights and a limit of 8,
  // slots 3 to 7 go dark here.
  for (int32_t i = n; i < d3_DeviceLightLimit; i++) host_D8LightEnable(dd_Device, uint32_t(i), 0);
  for (int32_t i = 0; i < n; i++) set_device_light(i, g_list[size_t(i)], factor, world, normal);
  return n;
}

void d3_SetMaterialColor(float alpha, const float ambient[3], uint32_t emissive, bool additive) {
  if (!dd_Device) return;
  host_D8Material m = {};
  // With alpha 0.5, an additive diffuse of 0.9 becomes 0.45; otherwise it stays 0.9 and alpha goes
  // into the fourth component alone. Ambient and emissive scale with alpha either way.
  const float k = additive ? alpha : 1.0f;
  m.diffuse = {d3_LightConst.diffuse[0] * k, d3_LightConst.diffuse[1] * k, d3_LightConst.diffuse[2] * k, alpha};
  m.ambient = {alpha * ambient[0] / 255.0f, alpha * ambient[1] / 255.0f, alpha * ambient[2] / 255.0f, 1.0f};
  m.emissive = {alpha * float((emissive >> 16) & 0xFF) / 255.0f, alpha * float((emissive >> 8) & 0xFF) / 255.0f,
                alpha * float(emissive & 0xFF) / 255.0f, 0.0f};
  host_D8SetMaterial(dd_Device, &m);
}

void d3_SetRoomLightParams() { d3_LightConst = ROOM; }
void d3_SetOutdoorLightParams() { d3_LightConst = OUTDOOR; }

float d8_FlickerValue(const d3_Object* lamp) {
  auto it = g_flicker.find(lamp);
  return it != g_flicker.end() && it->second.serial == lamp->serial ? it->second.value : 1.0f;
}

float d3_LightFlicker(d3_Object* o) {
  if (!o || o->type != D3_TYPE_LAMP || !o->light_info) return 1.0f;
  d8_Flicker& f = g_flicker[o];
  // The map is keyed by address, which a later object may reuse; a differing serial restarts the
  // entry.
  if (f.serial != o->serial) f = {o->serial, 0, 1.0f, 1.0f, 1.0f, false};
  const d3_LightInfo& li = *o->light_info;
  const int32_t period = li.flicker_period > 0 ? li.flicker_period : 1;
  const uint32_t now = tb_Ticks.load();
  // Unsigned subtraction keeps the span right when the tick counter wraps past zero.
  uint32_t elapsed = now - f.last_change;
  if (!f.started || elapsed >= uint32_t(period)) {
    float top = o->colour.y;
    for (const d3_LightSetEntry& e : li.sets) top = std::max(top, e.colour.y);
    // The swing scales with the lamp's own green: range 0.2, green 100 and a highest green of 200
    // give d = 0.1, so draws of 0 and 32767 give 0.9 and 1.1.
    const float d = top > 0.0f ? li.flicker_range * o->colour.y / top : 0.0f;
    auto draw = [d] { return 2.0f * float(rnd_LocalRand()) * (1.0f / 32767.0f) * d - d; };
    // Starting from the old target joins the two stretches. The first step has no old target and
    // so takes two random numbers.
    f.start = f.started ? f.target : 1.0f + draw();
    f.target = 1.0f + draw();
    f.started = true;
    f.last_change = now;
    elapsed = 0;
  }
  const float t = float(elapsed) / float(period);
  f.value = t * f.target + (1.0f - t) * f.start;
  return f.value;
}

void d3_FlickerLights() {
  int32_t n = 0;
  // Entries past the first D8_LIGHT_LIST are not stepped here; lights that are not lamps count
  // towards that number too.
  for (const d8_ListedLight& l : d3_Lists.point)
    if (n++ < D8_LIGHT_LIST) d3_LightFlicker(l.obj);
}

void d8_InstallLightHooks() {
  d8_Draw.d3_StepFlicker = d3_FlickerLights;
  d8_Draw.d3_InitLightFalloff = d3_InitLightFalloff;
  d8_Draw.d3_FreeRenderLists = d3_FreeRenderLists;
  d8_Draw.d3_BuildRenderLists = d3_BuildRenderLists;
  d3_Hook.d3_SetRoomLightParams = d3_SetRoomLightParams;
  d3_Hook.d3_SetOutdoorLightParams = d3_SetOutdoorLightParams;
}

} // namespace d8
