// Software vertex lighting, lamp records and their flicker, relight budgets.
#include "render3d/d3_light.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine3d/d3_drawdata.h"
#include "engine3d/d3_fl.h"
#include "engine3d/d3_hooks.h"
#include "engine3d/d3_math.h"
#include "engine3d/d3_universe.h"
#include "engine3d/d3_walk.h"
#include "platform/mem.h"
#include "platform/rnd.h"
#include "platform/tb.h"

// A lamp's contribution to one vertex of one object: the vertex by its index in the level (the
// level's points may be freed and made again; an index is checked, a pointer could not be).
struct d3_LampEntry {
  // A relight can leave the level with fewer points than when this was recorded, so users compare
  // the index with point_count before touching a point.
  int32_t index;
  // The contribution at factor 1, already rounded and limited to 0 ... 255. The hardware path
  // reads r, g and b, the software path reads shade.
  uint8_t b, g, r, shade;
};
// One lamp's light on one object. The records form a list owned by the lamp's light_info and freed
// in d3_RemoveObjectLight. The object is dereferenced later, so its records must go before it
// does; the level pointer is only compared with the object's current level.
struct d3_LitList {
  d3_Object* obj;
  const d3_LOD* lod;
  d3_LitList* next;
  std::vector<d3_LampEntry> entries;
};

// Compared with each object's light_stamp: a difference means the object's light is out of date.
uint32_t d3_LightGeneration = 0;

namespace {

// Brightness by cosine, 1 - 2/pi * acos(i / 1024): entry 0 is 0, entry 512 is 1/3 and entry 1023
// about 0.972.
float g_falloff[1024];
// Points that may be relit before the counters are cleared, compared with g_counter at the same
// index.
int32_t g_budget[2];  // out of view, in view
int32_t g_counter[2];
// Set when d3_LightCalc(1) has dropped the lamp records. Until d3_UpdateLightObjects clears it,
// unbudgeted requests are granted even for objects whose stamp is current.
bool g_pending = false;
// Lets an object be removed from its lamps without walking the universe. The pointers are not
// owned; a lamp is listed once, and leaves when its last record goes.
std::vector<d3_Object*> g_lamps; // lamps that have records

constexpr float kPointScale = 10.0f;
constexpr float kDirPointScale = 0.01f;
constexpr float kDirPolyScale = 0.001f;

d3_Vec3 sub(const d3_Vec3& a, const d3_Vec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
float dot(const d3_Vec3& a, const d3_Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// Lights are brought into the space of the object they light, so a screen-fixed object has its
// lights placed without a camera too.
d3_Object* camera_of(const d3_Object* obj) { return (obj->flags_a & D3_A_SCREENFIXED) ? nullptr : d3_CurrentCamera; }

d3_Vec3 camera_pos(d3_Object* obj, d3_Object* camera) {
  d3_Matrix m;
  // The flag is false here because the translation row is read; the callers that need only
  // directions or angles pass true.
  d3_Hook.d3_GetObjectMatrix(obj, camera, false, &m);
  return {m.m[3][0], m.m[3][1], m.m[3][2]};
}

uint8_t byte_of(float v) {
  const float r = std::rint(v);
  return uint8_t(r < 0.0f ? 0.0f : (r > 255.0f ? 255.0f : r));
}

// The largest channel brought down to 255.
void ceiling(float* c) {
  // Scaling all three channels keeps the hue, which cutting each one off would not: (510, 255, 0)
  // becomes (255, 127.5, 0).
  const float m = std::max(c[0], std::max(c[1], c[2]));
  if (m > 255.0f) {
    const float s = 255.0f / m;
    c[0] *= s, c[1] *= s, c[2] *= s;
  }
}

float luminance(const float* c) { return 0.3f * c[0] + 0.59f * c[1] + 0.11f * c[2]; }

void add_colour(d3_DrawPoint& p, const d3_Vec3& colour, float a) {
  p.acc[0] += colour.x * a;
  p.acc[1] += colour.y * a;
  p.acc[2] += colour.z * a;
}

bool has_normals(const d3_LOD* lod) { return lod->geometry && lod->geometry->normals; }

// The lights gathered for one object, with the camera and bounds they were gathered for. The
// positions and directions themselves lie in the lights, so the list holds good only until another
// collection rewrites them.
struct Lights {
  std::vector<d3_Object*> list;
  d3_Object* camera;
  d3_Vec3 centre;
  float radius_sq;
  bool lamps; // the animated relight takes lamps at their plain intensity
};

// Walk callback that keeps the lights worth adding up and leaves their camera-space position or
// direction in the light itself. It returns 1 for skipped lights as well as for taken ones.
int32_t collect(d3_Object* l, void* user) {
  Lights& s = *static_cast<Lights*>(user);
  // A directed light keeps its direction in light_info, so it cannot be used without one; point
  // lights need none here.
  if (!l->light_info && l->type == D3_TYPE_DIRECTED) return 1;
  // The intensity is a factor of every contribution, so a light at zero would add nothing.
  if (l->light.y == 0.0f) return 1;
  if (l->type == D3_TYPE_DIRECTED) {
    if (l->flags_b & D3_B_DIRECTED) return 1;
    const d3_Vec3 z = {0.0f, 0.0f, 1.0f};
    d3_LightDirToCamera(l, s.camera, &z, &l->light_info->direction);
    d3_NormalizeVec(&l->light_info->direction);
  } else {
    // The ordinary relight leaves lamps out because record_lamp stores their share separately, to
    // be added with flicker on top of the base colour.
    if (l->type == D3_TYPE_LAMP && !s.lamps) return 1;
    const d3_Vec3 p = camera_pos(l, s.camera);
    l->light_cache[0] = p.x, l->light_cache[1] = p.y, l->light_cache[2] = p.z;
    const d3_Vec3 d = sub(p, s.centre);
    if (!(l->light.x + s.radius_sq > std::sqrt(dot(d, d)))) return 1;
  }
  s.list.push_back(l);
  return 1;
}

// Point light factor for a camera-space point with its normal; 0 outside the radius.
float point_factor(const d3_Object* l, const d3_DrawPoint& p, bool normals, float k) {
  // The vector runs from the light to the point, so a normal facing the light gives a negative
  // cosine. With k = 1000, a fall-off of 1 and a distance of 10, s is 100 and the factor 10; a
  // cosine of -1 then brings it to about 9.72.
  const d3_Vec3 lp = {l->light_cache[0], l->light_cache[1], l->light_cache[2]};
  d3_Vec3 d = {p.x - lp.x, p.y - lp.y, p.z - lp.z};
  const float s = dot(d, d);
  // A point exactly at the light gets nothing, which also keeps s from being a zero divisor.
  if (!(s < l->light.x * l->light.x) || s <= 0.0f) return 0.0f;
  // A fall-off of 0 (as scenes write for "none") would divide by zero: taken as 1.
  float a = k / ((l->light.z > 0.0f ? l->light.z : 1.0f) * s);
  if (normals) {
    d3_NormalizeVec(&d);
    const d3_Vec3 n = {p.sx, p.sy, p.sz};
    const float c = dot(d, n);
    if (!(c < 0.0f)) return 0.0f;
    a *= d3_LightFalloff(c);
  }
  // A tiny distance can overflow the division; such a result counts as no light, so the
  // accumulators stay finite.
  return std::isfinite(a) ? a : 0.0f;
}

// Adds to the accumulators that prepare has set to the ambient light, and expects camera-space
// points and freshly collected lights. Point lights act on each vertex; directed lights follow in
// one of two ways, by the vertex's place around the centre or by polygon.
void light_points(d3_Object* obj, d3_LOD* lod, const Lights& s) {
  const float F = obj->draw ? obj->draw->brightness : 1.0f;
  const bool normals = has_normals(lod);
  for (d3_Object* l : s.list) {
    if (l->type == D3_TYPE_DIRECTED) continue;
    const float k = l->light.y * kPointScale * F;
    for (int32_t i = 0; i < lod->point_count; i++) {
      d3_DrawPoint& p = lod->points[i];
      const float a = point_factor(l, p, normals, k);
      if (a > 0.0f) add_colour(p, l->colour, a);
    }
  }
  // Without a directed light the matrix and the polygon normals below need not be computed.
  const bool any_directed =
      std::any_of(s.list.begin(), s.list.end(), [](d3_Object* l) { return l->type == D3_TYPE_DIRECTED; });
  if (!any_directed) return;
  if (obj->detail_group == 1 && lod->geometry) {
    // Shaded by where each point lies around the centre, not by the polygons.
    d3_Matrix m;
    d3_Hook.d3_GetObjectMatrix(obj, camera_of(obj), true, &m);
    const float r = lod->geometry->radius > 0.0f ? lod->geometry->radius : 1.0f;
    for (int32_t i = 0; i < lod->point_count; i++) {
      d3_DrawPoint& p = lod->points[i];
      if (!p.src) continue;
      d3_Vec3 q = p.src->pos;
      // Only the height is rescaled by the radius: with radius 100, a point 50 above the centre
      // gets y = 10. x and z stay in model units, so the height's share of the direction depends
      // on the object's size.
      q.y = (q.y - lod->geometry->centre.y) * 20.0f / r;
      q = d3_TransformDir(q, m);
      d3_NormalizeVec(&q);
      for (d3_Object* l : s.list) {
        if (l->type != D3_TYPE_DIRECTED) continue;
        const float c = dot(q, l->light_info->direction);
        if (c < 0.0f) add_colour(p, l->colour, l->light.y * kDirPointScale * F * d3_LightFalloff(c));
      }
    }
    return;
  }
  for (int32_t j = 0; j < lod->poly_count; j++) {
    d3_DrawPoly& q = lod->polys[j];
    // All three corners are needed for the normal and are written to below, so an incomplete
    // polygon is passed over.
    if (!q.p[0] || !q.p[1] || !q.p[2]) continue;
    const d3_Vec3 a = {q.p[0]->x, q.p[0]->y, q.p[0]->z}, b = {q.p[1]->x, q.p[1]->y, q.p[1]->z},
                  c = {q.p[2]->x, q.p[2]->y, q.p[2]->z};
    d3_Vec3 n;
    // The corners are already in camera space, as are the light directions, so the two can be
    // compared directly. The corner order decides which side counts as lit.
    d3_CalcTriangleNormal(&a, &b, &c, &n);
    d3_NormalizeVec(&n);
    float sum[3] = {0.0f, 0.0f, 0.0f};
    for (d3_Object* l : s.list) {
      if (l->type != D3_TYPE_DIRECTED) continue;
      const float cs = dot(n, l->light_info->direction);
      if (!(cs < 0.0f)) continue;
      const float f = l->light.y * kDirPolyScale * F * d3_LightFalloff(cs);
      sum[0] += l->colour.x * f, sum[1] += l->colour.y * f, sum[2] += l->colour.z * f;
    }
    // The sum is added, not averaged: a vertex shared by six triangles collects six contributions.
    for (d3_DrawPoint* p : q.p) p->acc[0] += sum[0], p->acc[1] += sum[1], p->acc[2] += sum[2];
  }
}

// Turns the accumulators into vertex colours. lit keeps the base without lamp flicker, so that
// each update can start from it again; colour is the copy flicker is added to. In software the
// shade sits in bits 16 to 23, full range in lit and a quarter of it in colour: a luminance of 200
// gives 200 and 50.
void to_colours(d3_LOD* lod) {
  for (int32_t i = 0; i < lod->point_count; i++) {
    d3_DrawPoint& p = lod->points[i];
    if (d3_Hardware) {
      float c[3] = {p.acc[0], p.acc[1], p.acc[2]};
      ceiling(c);
      p.lit = (p.lit & 0xFF000000u) | uint32_t(byte_of(c[0])) << 16 | uint32_t(byte_of(c[1])) << 8 | byte_of(c[2]);
      p.colour = p.lit;
    } else {
      const uint8_t shade = byte_of(std::min(255.0f, luminance(p.acc)));
      p.lit = (p.lit & 0xFF00FFFFu) | uint32_t(shade) << 16;
      p.colour = (p.colour & 0xFF00FFFFu) | uint32_t(shade >> 2) << 16;
    }
  }
}

// Must run before lights are collected and lamps recorded: both use the centre and bounds set
// here. Restarting from ambient keeps repeated relights from adding up.
void prepare(d3_Object* obj, d3_LOD* lod, float extra_radius, Lights* s) {
  s->camera = camera_of(obj);
  s->centre = camera_pos(obj, s->camera);
  const float r = (lod->geometry ? lod->geometry->radius : 0.0f) + extra_radius;
  s->radius_sq = r * r;
  obj->light_cache[0] = s->centre.x, obj->light_cache[1] = s->centre.y, obj->light_cache[2] = s->centre.z;
  obj->light_cache[3] = s->radius_sq;
  for (int32_t i = 0; i < lod->point_count; i++) {
    d3_DrawPoint& p = lod->points[i];
    p.acc[0] = d3_Ambient.x, p.acc[1] = d3_Ambient.y, p.acc[2] = d3_Ambient.z;
  }
}

d3_Universe* universe_of(d3_Object* obj) { return obj->universe ? obj->universe : d3_CurrentUniversePtr; }

void unlink_lamp(d3_Object* lamp) { g_lamps.erase(std::remove(g_lamps.begin(), g_lamps.end(), lamp), g_lamps.end()); }

// The lamp's contribution to the object's points recorded at the end of its list.
void record_lamp(d3_Object* lamp, d3_Object* obj, d3_LOD* lod) {
  // Needs the object's light_cache as prepare left it, and a lamp with light_info. The lamp's own
  // position is computed here because the ordinary relight did not collect it.
  d3_LightInfo* li = lamp->light_info;
  const d3_Vec3 lp = camera_pos(lamp, camera_of(obj));
  lamp->light_cache[0] = lp.x, lamp->light_cache[1] = lp.y, lamp->light_cache[2] = lp.z;
  lamp->light_cache[3] = lamp->light.x * lamp->light.x;
  const d3_Vec3 d = sub(lp, {obj->light_cache[0], obj->light_cache[1], obj->light_cache[2]});
  if (!(obj->light_cache[3] + lamp->light_cache[3] > std::sqrt(dot(d, d)))) return;
  const float k = lamp->light.y * kPointScale * (obj->draw ? obj->draw->brightness : 1.0f);
  const bool normals = has_normals(lod);
  auto* rec = new d3_LitList{obj, lod, nullptr, {}};
  for (int32_t i = 0; i < lod->point_count; i++) {
    const float a = point_factor(lamp, lod->points[i], normals, k);
    if (!(a > 0.0f)) continue;
    float c[3] = {lamp->colour.x * a, lamp->colour.y * a, lamp->colour.z * a};
    // Taken before the ceiling, so the software shade keeps its full strength: a red of 510 gives
    // shade 153, while the limited red of 255 would give only 76.5.
    const float shade = std::min(255.0f, luminance(c));
    ceiling(c);
    rec->entries.push_back({i, byte_of(c[2]), byte_of(c[1]), byte_of(c[0]), byte_of(shade)});
  }
  // An empty record is dropped so that g_lamps lists only lamps that light something.
  if (rec->entries.empty()) {
    delete rec;
    return;
  }
  d3_LitList** tail = &li->lit;
  while (*tail) tail = &(*tail)->next;
  *tail = rec;
  if (std::find(g_lamps.begin(), g_lamps.end(), lamp) == g_lamps.end()) g_lamps.push_back(lamp);
}

// The level a record may still touch, or null when its points are gone or fewer.
d3_LOD* live_level(const d3_LitList* rec) {
  d3_Object* o = rec->obj;
  if (!o || !o->draw || o->lod != rec->lod || !o->lod->points) return nullptr;
  // Objects stamped as culled in this frame are left alone. Both passes of d3_UpdateLightObjects
  // use this test, so neither resets nor brightens their points.
  if (o->draw->cull_stamp == int32_t(d3_FrameNumber) && o->draw->cull_stamp >= 0) return nullptr;
  return o->lod;
}

// Spreads the draw evenly around 1: with f = 0.2 a draw of 0 gives 0.8 and one of 32767 gives 1.2.
float flicker_draw(float f) { return 1.0f - f + 2.0f * f * float(rnd_LocalRand()) / 32767.0f; }

// Scales the flicker range by the lamp's present colour.y against the greatest value among its
// sets: range 0.5 with 100 of 200 gives 0.25. A negative range, or no positive colour.y, gives 0
// and thus a steady factor of 1.
float flicker_amplitude(const d3_Object* lamp) {
  const d3_LightInfo* li = lamp->light_info;
  float top = lamp->colour.y;
  for (const d3_LightSetEntry& e : li->sets) top = std::max(top, e.intensity);
  if (!(top > 0.0f) || !(lamp->colour.y > 0.0f)) return 0.0f;
  return std::clamp(li->flicker_range * lamp->colour.y / top, 0.0f, std::fabs(li->flicker_range));
}

// Changes colour and never lit, so the flicker of one update can be undone by the next.
// Contributions of several lamps add up, provided the points were reset first.
void add_flicker(const d3_LitList* rec, d3_LOD* lod, float factor) {
  for (const d3_LampEntry& e : rec->entries) {
    if (e.index >= lod->point_count) continue;
    d3_DrawPoint& p = lod->points[e.index];
    if (d3_Hardware) {
      // Full white cannot get brighter, and the ceiling would only scale the sum back.
      if ((p.colour & 0x00FFFFFFu) == 0x00FFFFFFu) continue;
      float c[3] = {float((p.colour >> 16) & 0xFF) + e.r * factor, float((p.colour >> 8) & 0xFF) + e.g * factor,
                    float(p.colour & 0xFF) + e.b * factor};
      ceiling(c);
      p.colour = (p.colour & 0xFF000000u) | uint32_t(byte_of(c[0])) << 16 | uint32_t(byte_of(c[1])) << 8 |
                 byte_of(c[2]);
    } else {
      const uint32_t shade = (p.colour >> 16) & 0xFF;
      if (shade >= 63) continue;
      // The recorded shade has the range 0 ... 255 while colour holds 0 ... 63, hence the quarter:
      // shade 20 plus a recorded 100 at factor 1.2 gives 50.
      const float s = float(shade) + std::rint(float(e.shade) * factor * 0.25f);
      p.colour = (p.colour & 0xFF00FFFFu) | uint32_t(byte_of(std::min(63.0f, s))) << 16;
    }
  }
}

} // namespace

float d3_LightFalloff(float cosine) {
  // Zero, positive and NaN cosines give no light; one below -1, as rounding can produce, takes the
  // last entry.
  if (!(cosine < 0.0f) || cosine < -1.0f) return cosine < -1.0f ? g_falloff[1023] : 0.0f;
  // A cosine of -0.5 gives 511.5, which the default rounding takes to entry 512, a brightness of
  // 1/3.
  const int32_t i = int32_t(std::rint(cosine * -1023.0f));
  return g_falloff[std::clamp(i, 0, 1023)];
}

float d3_LightFalloffAt(int32_t index) { return g_falloff[std::clamp(index, 0, 1023)]; }

void d3_InitLightFalloff(int32_t in_view, int32_t out_of_view) {
  for (int32_t i = 0; i < 1024; i++) g_falloff[i] = 1.0f - (2.0f / D3_PI) * std::acos(float(i) / 1024.0f);
  g_budget[1] = in_view;
  g_budget[0] = out_of_view;
  g_counter[0] = g_counter[1] = 0;
  d3_LightGeneration = 0;
  g_pending = false;
}

void d3_ResetLightCounters() {
  // The budgets go to zero as well, so budgeted requests are refused until d3_InitLightFalloff
  // sets them again.
  g_budget[0] = g_budget[1] = g_counter[0] = g_counter[1] = 0;
  d3_LightGeneration = 0;
  g_pending = false;
}

// Returns 1 when the object may be relit now. A negative visible starts a new round by clearing
// both counters; 0 and 1 choose the budget out of view or in view; 2 and above are not limited by
// a budget.
int32_t d3_RelightBudget(uint32_t light_stamp, int32_t points, int32_t visible) {
  if (visible < 0) {
    g_counter[0] = g_counter[1] = 0;
    return 0;
  }
  if (visible >= 2) return (light_stamp != d3_LightGeneration || g_pending) ? 1 : 0;
  if (light_stamp == d3_LightGeneration) return 0;
  int32_t& used = g_counter[visible ? 1 : 0];
  // The limit is tested before the object's points are added, so the last one may exceed it: with
  // a budget of 500 and 490 used, an object of 300 points is still granted and the next refused.
  if (used >= g_budget[visible ? 1 : 0]) return 0;
  // Counting at least one keeps objects without points from being granted endlessly.
  used += std::max(points, 1);
  return 1;
}

// Builds the base colours from everything but lamps, then records each lamp's share for
// d3_UpdateLightObjects to add. False means the object was left as it was lit, for lack of draw
// data or a usable level, or because its flags exclude it.
bool d3_RelightObject(d3_Object* obj) {
  if (!obj || !obj->draw || (obj->flags_c & 0x02)) return false;
  if (!obj->lod) obj->lod = d3_SelectLOD(obj);
  d3_LOD* lod = obj->lod;
  if (!lod || !lod->points || !lod->geometry) return false;
  // Paired with the decrement at the end; a return added between them would leave the counter
  // raised.
  d3_InFrame++;
  d3_TransformObjectPoints(obj);
  // Read again because the rest must work on the level the object has after the transform.
  lod = obj->lod;
  if (has_normals(lod)) lod->geometry->normals(obj, lod);
  Lights s;
  s.lamps = false;
  prepare(obj, lod, 0.0f, &s);
  d3_WalkObjects(universe_of(obj), nullptr, D3_WALK_LIGHT | D3_WALK_DIRECTED, collect, &s);
  light_points(obj, lod, s);
  to_colours(lod);
  // Has to follow to_colours, since it replaces the alpha and, for glowing textures, the whole
  // colour.
  d3_ApplyPolyBlend(obj, lod);
  struct Reg {
    d3_Object* obj;
    d3_LOD* lod;
  } reg = {obj, lod};
  d3_WalkObjects(universe_of(obj), nullptr, D3_WALK_LAMP, [](d3_Object* lamp, void* u) {
    Reg& r = *static_cast<Reg*>(u);
    if (!lamp->light_info) return int32_t(1);
    // Taking the old record out first keeps one record per lamp and object, which
    // d3_RemoveObjectLight relies on. A lamp turned down to zero loses its record here and gets no
    // new one.
    d3_RemoveObjectLight(lamp, r.obj);
    if (lamp->light.y != 0.0f) record_lamp(lamp, r.obj, r.lod);
    return int32_t(1);
  }, &reg);
  obj->flags_a |= D3_A_DIRTY;
  obj->relight_tick = tb_Ticks.load();
  // Marks the object as up to date, so d3_RelightBudget refuses it until the next d3_LightCalc,
  // except while records are pending.
  obj->draw->light_stamp = d3_LightGeneration;
  d3_InFrame--;
  return true;
}

// The lighter path: lamps are added straight into the base colours, without records or flicker.
// The level must already be chosen, and its points are used in the positions they have.
void d3_RelightAnimated(d3_Object* obj, const uint8_t* packed_normals) {
  if (!obj || !obj->draw || !obj->lod || !obj->lod->points || (obj->flags_c & 0x02)) return;
  d3_LOD* lod = obj->lod;
  d3_InFrame++;
  Lights s;
  s.lamps = true;
  prepare(obj, lod, 0.0f, &s);
  d3_TransformPackedNormals(obj, lod, packed_normals);
  d3_WalkObjects(universe_of(obj), nullptr, D3_WALK_LIGHT | D3_WALK_LAMP | D3_WALK_DIRECTED, collect, &s);
  light_points(obj, lod, s);
  to_colours(lod);
  obj->relight_tick = tb_Ticks.load();
  obj->draw->light_stamp = d3_LightGeneration;
  d3_InFrame--;
}

void d3_LightCalc(int32_t mode) {
  // Makes every stamp taken before this call stale. In a mode below 1 this and the floor's light
  // are all that happens, and objects follow as their budgets allow.
  d3_LightGeneration++;
  d3_InFrame++;
  if (mode == 1) {
    // Every lamp's records go; the relights made through the budgets record them again.
    d3_ForEachObject(d3_CurrentUniversePtr, nullptr, D3_WALK_LAMP, [](d3_Object* l) { d3_RemoveObjectLight(l, nullptr); });
    g_pending = true;
  } else if (mode >= 2) {
    // Relights the meshes at once, without asking or charging the budgets.
    d3_ForEachObject(d3_CurrentUniversePtr, nullptr, D3_WALK_MESH, [](d3_Object* o) { d3_RelightObject(o); });
  }
  if (d3_CurrentFloor) d3_fl_CalcLight(d3_CurrentFloor);
  d3_InFrame--;
}

// Resets the points of all lamps first and adds flicker in a second walk. In a single walk, a
// vertex lit by two lamps would lose the first one's light when the second reset it.
void d3_UpdateLightObjects() {
  g_pending = false;
  const uint32_t now = tb_Ticks.load();
  d3_ForEachObject(d3_CurrentUniversePtr, nullptr, D3_WALK_LAMP, [](d3_Object* lamp) {
    if (!lamp->light_info) return;
    for (const d3_LitList* rec = lamp->light_info->lit; rec; rec = rec->next) {
      d3_LOD* lod = live_level(rec);
      if (!lod) continue;
      for (const d3_LampEntry& e : rec->entries) {
        if (e.index >= lod->point_count) continue;
        d3_DrawPoint& p = lod->points[e.index];
        if (d3_Hardware)
          p.colour = p.lit;
        else
          p.colour = (p.colour & 0xFF00FFFFu) | (((p.lit >> 16) & 0xFF) >> 2) << 16;
      }
    }
  });
  struct Ctx {
    uint32_t now;
  } ctx = {now};
  d3_WalkObjects(d3_CurrentUniversePtr, nullptr, D3_WALK_LAMP, [](d3_Object* lamp, void* u) {
    d3_LightInfo* li = lamp->light_info;
    if (!li || !li->lit) return int32_t(1);
    const uint32_t t = static_cast<Ctx*>(u)->now;
    const int32_t period = li->flicker_period > 0 ? li->flicker_period : 1;
    // Unsigned subtraction stays right when the tick counter wraps around.
    uint32_t e = t - li->flicker_tick;
    if (li->flicker_tick == 0 || e >= uint32_t(period)) {
      const float f = flicker_amplitude(lamp);
      // The old end value becomes the new start, so brightness runs on without a jump. One step is
      // taken however many periods have passed.
      lamp->flicker_a = li->flicker_tick == 0 ? flicker_draw(f) : lamp->flicker_b;
      lamp->flicker_b = flicker_draw(f);
      // Zero marks a lamp that has not started, so a real tick of 0 is stored as 1.
      li->flicker_tick = t ? t : 1;
      e = 0;
    }
    const float w = float(e) / float(period);
    // A straight blend between the two draws: a quarter into the period, 0.8 and 1.2 give 0.9.
    const float factor = (1.0f - w) * lamp->flicker_a + w * lamp->flicker_b;
    for (const d3_LitList* rec = li->lit; rec; rec = rec->next)
      if (d3_LOD* lod = live_level(rec)) add_flicker(rec, lod, factor);
    return int32_t(1);
  }, &ctx);
}

// With both given, removes that pair's record; with only a lamp, all of its records; with only an
// object, its record from every listed lamp; with neither, nothing.
void d3_RemoveObjectLight(d3_Object* lamp, d3_Object* obj) {
  if (!lamp) {
    if (!obj) return;
    // A copy, because each call below may erase its lamp from g_lamps while the loop runs.
    const std::vector<d3_Object*> lamps = g_lamps;
    for (d3_Object* l : lamps) d3_RemoveObjectLight(l, obj);
    return;
  }
  d3_LightInfo* li = lamp->light_info;
  if (!li) return;
  for (d3_LitList** at = &li->lit; *at;) {
    d3_LitList* rec = *at;
    if (obj && rec->obj != obj) {
      at = &rec->next;
      continue;
    }
    *at = rec->next;
    delete rec;
    // A lamp holds at most one record per object, so the search can end.
    if (obj) break;
  }
  if (!li->lit) unlink_lamp(lamp);
}

// Writes each polygon's texture blend into its vertices. A vertex shared by polygons with
// different textures keeps the values of the last one.
void d3_ApplyPolyBlend(d3_Object* obj, d3_LOD* lod) {
  if (!obj || !lod || !lod->polys || (obj->flags_c & 0x02)) return;
  for (int32_t j = 0; j < lod->poly_count; j++) {
    d3_DrawPoly& q = lod->polys[j];
    const d3_ts_Texture* t = q.texture;
    if (!t) continue;
    // Objects with this flag keep the two-sided setting their polygons already have.
    if (!(obj->flags_c & 0x01))
      q.flags = uint8_t((q.flags & ~D3_POLY_TWOSIDED) | ((t->flags & D3_TEX_TWOSIDED) ? D3_POLY_TWOSIDED : 0));
    // The override's bit 16 forces the transparent path: only its alpha replaces the texture's.
    const uint32_t blend =
        (obj->flags_b & D3_B_TRANSPARENT) ? (t->blend & ~D3_BLEND_ALPHA) | (lod->transparency & D3_BLEND_ALPHA) : t->blend;
    const uint32_t alpha = blend & D3_BLEND_ALPHA;
    for (d3_DrawPoint* p : q.p) {
      if (!p) continue;
      if (blend & D3_BLEND_GLOW) {
        const float bright = float((blend >> 8) & 0xFF);
        // Glow turns light and alpha into one grey, copied to all four bytes: luminance 100 plus
        // 50 at alpha 128 gives 75, or 0x4B4B4B4B.
        const uint32_t g = byte_of(std::min(255.0f, (luminance(p->acc) + bright) * float(alpha) / 256.0f));
        p->lit = p->colour = g * 0x01010101u;
      } else {
        // 255 too: a level made opaque again loses its old alpha.
        p->lit = (p->lit & 0x00FFFFFFu) | alpha << 24;
        p->colour = (p->colour & 0x00FFFFFFu) | alpha << 24;
      }
    }
  }
}

void d3_LightDirToCamera(d3_Object* obj, d3_Object* camera, const d3_Vec3* dir, d3_Vec3* out) {
  if (!obj || !dir || !out) return;
  d3_Matrix m;
  // A light fixed to the screen ignores the camera passed in, so its direction does not turn with
  // the view.
  d3_Hook.d3_GetObjectMatrix(obj, (obj->flags_a & D3_A_SCREENFIXED) ? nullptr : camera, true, &m);
  *out = d3_TransformDir(*dir, m);
}

void d3_GetObjectViewAngles(d3_Object* obj, d3_Vec3* out) {
  if (!obj || !out) return;
  d3_Matrix m;
  d3_Hook.d3_GetObjectMatrix(obj, camera_of(obj), true, &m);
  d3_MatrixToAngles(&m, out);
}

// Returns the number of objects the lamp has records for and, when asked, the total of lit
// vertices; a missing lamp or light_info counts as zero.
int32_t d3_LampRecordCount(const d3_Object* lamp, int32_t* vertices) {
  int32_t n = 0, v = 0;
  if (lamp && lamp->light_info)
    for (const d3_LitList* r = lamp->light_info->lit; r; r = r->next) n++, v += int32_t(r->entries.size());
  if (vertices) *vertices = v;
  return n;
}

void d3_light_InstallHooks() {
  d3_Hook.d3_InitLightFalloff = d3_InitLightFalloff;
  d3_Hook.d3_ResetLightCounters = d3_ResetLightCounters;
  d3_Hook.d3_RelightBudget = d3_RelightBudget;
  // Wrapped in a lambda that drops the bool result.
  d3_Hook.d3_RelightObject = [](d3_Object* o) { d3_RelightObject(o); };
  d3_Hook.d3_RelightAnimated = d3_RelightAnimated;
  d3_Hook.d3_LightCalc = d3_LightCalc;
  d3_Hook.d3_UpdateLightObjects = d3_UpdateLightObjects;
  d3_Hook.d3_RemoveObjectLight = d3_RemoveObjectLight;
  d3_Hook.d3_ApplyPolyBlend = d3_ApplyPolyBlend;
}
