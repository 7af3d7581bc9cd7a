// Particle systems: the universe lists, creation and disposal, the per-frame projection of the
// particles into the polygon list, and the three parametric emitters.
#include "render3d/d3_par.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine3d/d3.h"
#include "engine3d/d3_drawlist.h"
#include "engine3d/d3_view.h"
#include "platform/mem.h"
#include "platform/rnd.h"
#include "platform/tb.h"

namespace {

// The list's two ends: the first system's previous link is the head, the last one's next the end.
d3_ParticleSystem g_head = {}, g_end = {};
// Texture coordinates of the two triangles of a square.
d3_Poly g_uv_a = {}, g_uv_b = {};

// Runs the particle systems. Each system owns its particles, with four points and two triangles
// for each, and sits in a doubly linked list whose outer links point at two sentinels that are not
// systems. d3_par_UpdateAll calls each system's behaviour with the tick clock; the emitters age,
// move and birth particles in the system's own space, and a false result disposes of the system.
// Otherwise the living particles are projected as squares facing the camera and entered into the
// polygon list. d3_par_Init has to run before the first system is created, since it clears the
// list and fills in the texture coordinates.
constexpr float TWO_PI = 6.28318530717959f;

float u() { return float(rnd_LocalRand()) / 32767.0f; }
int32_t draw() { return rnd_LocalRand(); }

d3_Vec3 v_add(d3_Vec3 a, d3_Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
d3_Vec3 v_sub(d3_Vec3 a, d3_Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
d3_Vec3 v_mul(d3_Vec3 a, float k) { return {a.x * k, a.y * k, a.z * k}; }
float v_len(d3_Vec3 a) { return std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z); }
d3_Vec3 v_norm(d3_Vec3 a) {
  d3_NormalizeVec(&a);
  return a;
}

bool real(const d3_ParticleSystem* s) { return s && s != &g_head && s != &g_end; }

uint8_t clamp_byte(float v) {
  if (!(v > 0.0f)) return 0; // NaN too
  return v >= 255.0f ? 255 : uint8_t(v);
}

void set_alpha(d3_par_Particle* p, uint8_t a) { p->colour = (p->colour & 0x00FFFFFFu) | uint32_t(a) << 24; }

// A part of the life time in whole ticks; a life end from a script may be anything.
uint32_t ticks(float v) {
  if (!(v > 0.0f)) return 0;
  // 2147483520 is the largest float below 2^31. Longer lives stop there, so the age of a particle
  // born that far back still reads as positive in 32 bits.
  return v < 2147483520.0f ? uint32_t(v) : 0x7FFFFF80u;
}

// Keeps the phase within one turn; a sum that went on growing would lose its small steps to float
// rounding.
float wrap(float phase) { return std::fmod(phase, TWO_PI); }

// Position and size from the base and the wobble.
void place(const d3_ParticleSystem* s, d3_par_Particle* p) {
  const d3_par_EmitterParams& e = s->params;
  p->pos = {p->base.x + e.amplitude.x * std::sin(p->phases[0]), p->base.y + e.amplitude.y * std::sin(p->phases[1]),
            p->base.z + e.amplitude.z * std::sin(p->phases[2])};
  p->size = e.size_amplitude * std::sin(p->phases[3]) + s->size;
}

// The count of deaths tells emitter when a burst that fires once has died out.
void kill(d3_ParticleSystem* s, d3_par_Particle* p) {
  p->flags &= uint8_t(~D3_PAR_ALIVE);
  s->dead_count++;
}

// The order matters: phases, velocity and base come before place, and the plane after it, because
// it corrects the finished position.
void step_particle(d3_ParticleSystem* s, d3_par_Particle* p, uint32_t t, int32_t frames) {
  const d3_par_EmitterParams& e = s->params;
  uint32_t dt = t - p->last_step;
  if (dt > 150) { // a pause neither ages nor moves
    // Birth moves along with the pause. With age 50 and a gap of 400 ticks, birth goes up by 400
    // and the age is 50 again. A gap of 150 still counts as a normal step.
    p->birth += dt;
    dt = 0;
  }
  p->last_step = t;
  const uint32_t age = t - p->birth;
  const uint32_t mode = e.flags & D3_PAR_TEXMODE;
  // The masked bits are themselves the ticks per texture frame: at 4 ticks and 3 frames, age 10
  // shows frame 2. At 0 the frame given at birth stays.
  if (mode > 0) p->frame = uint8_t((age / mode) % uint32_t(frames));
  const float f = float(dt);
  for (int32_t k = 0; k < 4; k++) p->phases[k] = wrap(p->phases[k] + f * e.phase_speed[k]);
  p->intensity_phase = wrap(p->intensity_phase + f * e.intensity_phase_speed);
  p->velocity = v_add(p->velocity, v_mul(e.acceleration, f));
  p->base = v_add(p->base, v_mul(v_add(p->velocity, e.velocity), f));
  place(s, p);
  p->intensity = std::sin(p->intensity_phase) * e.intensity_amplitude + e.alpha;
  const float plane = e.plane;
  // The sign tells the side: a negative plane is a floor, a positive one a ceiling, and 0 turns
  // the test off.
  if ((plane < 0.0f && p->pos.y < plane) || (plane > 0.0f && p->pos.y > plane)) {
    p->pos.y = plane;
    p->velocity = {p->velocity.x * e.plane_factors.x, p->velocity.y * e.plane_factors.y,
                   p->velocity.z * e.plane_factors.z};
  }
  // Read as signed, so that a birth just ahead of t is a small negative age and not a huge one.
  const int64_t a = int64_t(int32_t(age));
  // With the default ends 20, 160 and 180 and intensity 255, age 5 gives a quarter, alpha 63; age
  // 100 gives 255; age 170 gives half, alpha 127.
  if (a < e.fade_in_end)
    set_alpha(p, clamp_byte(p->intensity * (1.0f - float(e.fade_in_end - a) * e.work[0])));
  else if (a < e.hold_end)
    set_alpha(p, clamp_byte(p->intensity));
  else if (a < e.life_end)
    set_alpha(p, clamp_byte(p->intensity * float(e.life_end - a) * e.work[1]));
  else
    kill(s, p);
}

enum class Shape { Sphere, Cone, Box };

// Fills a dead slot. The colour starts with alpha 0, so a new particle is not shown until
// step_particle has given it one on a later tick.
void birth(d3_ParticleSystem* s, d3_par_Particle* p, int32_t index, uint32_t t, int32_t frames, Shape shape) {
  const d3_par_EmitterParams& e = s->params;
  for (float& ph : p->phases) ph = u() * TWO_PI;
  p->intensity_phase = u() * TWO_PI;
  p->frame = uint8_t(index % frames);
  // The sum wraps at 256: base 240 and a draw of 20 give 4. colour_base runs blue, green, red.
  const uint32_t b = uint8_t((draw() & e.colour_mask) + e.colour_base[0]);
  const uint32_t g = uint8_t((draw() & e.colour_mask) + e.colour_base[1]);
  const uint32_t r = uint8_t((draw() & e.colour_mask) + e.colour_base[2]);
  p->colour = r << 16 | g << 8 | b;
  p->last_step = t;
  // Init fill holds for the first pass only, as emitter clears it afterwards; rebirth fill holds
  // for later births too.
  const bool fill = (e.flags & (D3_PAR_INITFILL | D3_PAR_REBIRTHFILL)) != 0;
  const float a = e.emitter_size.x, bb = e.emitter_size.y, c = e.emitter_size.z;
  const float life = float(e.life_end);
  const d3_Vec3 rv = e.random_velocity;
  switch (shape) {
  case Shape::Sphere: {
    d3_Vec3 dir = {u() - 0.5f, u() - 0.5f, u() - 0.5f};
    dir = v_norm(dir);
    // Particles start at radius a and move at the length of direction, inwards when a is larger
    // than bb.
    float speed = v_len(e.direction);
    if (a > bb) speed = -speed;
    float radius = a;
    p->birth = t;
    if (fill) {
      // One draw sets both age and place: with radii 10 and 50, life 180 and d 0.5, the particle
      // is 90 ticks old and 30 out.
      const float d = u();
      p->birth = t - ticks(life * d);
      const float lo = a < bb ? a : bb, hi = a < bb ? bb : a;
      radius = lo + d * (hi - lo);
    }
    p->base = v_mul(dir, radius);
    p->velocity = v_mul(dir, speed);
    p->velocity.x += u() * rv.x;
    p->velocity.y += u() * rv.y;
    p->velocity.z += u() * rv.z;
    break;
  }
  case Shape::Cone: {
    d3_Vec3 dir = {u() - 0.5f, u() - 0.5f, 0.0f};
    dir = v_norm(dir);
    d3_Vec3 start = {0.0f, 0.0f, 0.0f};
    float radius;
    // A point k out on the first disc aims at the same angle on the second, scaled by work[2]:
    // sizes 10 and 50 send k 4 to 20 out. With a at 0 they start from the tip instead.
    if (a != 0.0f) {
      const float k = u() * a;
      start = v_mul(dir, k);
      radius = k * e.work[2];
    } else {
      radius = u() * bb;
    }
    const d3_Vec3 target = {dir.x * radius, dir.y * radius, c};
    const d3_Vec3 d = v_norm(v_sub(target, start));
    p->birth = t;
    if (fill) {
      const float k = u();
      p->birth = t - ticks(life * k);
      start = v_add(start, v_mul(d, k * c));
    }
    p->base = start;
    p->velocity = v_mul(d, v_len(e.direction));
    p->velocity.x += u() * rv.x;
    p->velocity.y += u() * rv.y;
    p->velocity.z += u() * rv.z;
    break;
  }
  case Shape::Box: {
    // The sizes are half edges, so 10 spreads over -10 to 10. The direction plays no part in a
    // box.
    p->base.x = a * (2.0f * u() - 1.0f);
    p->base.y = bb * (2.0f * u() - 1.0f);
    p->base.z = c * (2.0f * u() - 1.0f);
    // Init fill alone does not age box particles.
    p->birth = (e.flags & D3_PAR_REBIRTHFILL) ? t - ticks(u() * life) : t;
    p->velocity = {u() * rv.x, u() * rv.y, u() * rv.z};
    break;
  }
  }
  place(s, p);
  p->flags |= D3_PAR_ALIVE;
}

int32_t frame_count(const d3_ParticleSystem* s) {
  const int32_t g = s->texture ? s->texture->frames : 0;
  // At least 1, because the result is used as a divisor.
  return g < 1 ? 1 : g;
}

bool emitter(d3_ParticleSystem* s, uint32_t t, Shape shape) {
  // A second call in the same tick changes nothing and keeps the system.
  if (!s || t == s->last_step) return true;
  d3_par_EmitterParams& e = s->params;
  const bool trigger = (e.flags & D3_PAR_ISTRIGGER) != 0;
  int32_t n = s->count;
  if (trigger) {
    // 100 particles at 0.25 give a burst of 25. NaN and negative shares give 0, and shares above 1
    // are held to the count.
    const float k = float(s->count) * e.max_trigger;
    n = !(k > 0.0f) ? 0 : k >= float(s->count) ? s->count : int32_t(k);
  }
  // At least one tick under each divisor: event scripts may give 0.
  const int32_t fade = e.fade_in_end > 1 ? e.fade_in_end : 1;
  const int64_t tail = int64_t(e.life_end) - e.hold_end;
  e.work[0] = 1.0f / float(fade);
  e.work[1] = 1.0f / float(tail > 1 ? tail : 1);
  e.work[2] = e.emitter_size.x != 0.0f ? e.emitter_size.y / e.emitter_size.x : 0.0f;
  const int32_t g = frame_count(s);
  int32_t births = 0;
  for (int32_t i = 0; i < s->count; i++) {
    d3_par_Particle* p = &s->particles[i];
    // Without a trigger every dead slot is filled again at once; with one, births wait for the
    // pending bit and stop at n.
    if (p->flags & D3_PAR_ALIVE) {
      step_particle(s, p, t, g);
    } else if (births < n && (!trigger || (e.control & D3_PAR_TRIGGERPENDING))) {
      birth(s, p, i, t, g, shape);
      births++;
    }
  }
  // Cleared only after the loop, since each birth reads the fill flag and the loop reads the
  // pending bit.
  e.flags &= uint8_t(~D3_PAR_INITFILL);
  e.control &= uint8_t(~D3_PAR_TRIGGERPENDING);
  s->last_step = t;
  // False makes d3_par_Update dispose of the system, here once a single burst has died out.
  return !((e.control & D3_PAR_TRIGGERONCE) && s->dead_count >= n);
}

// Left and top edges belong to the view, right and bottom do not. Depth gets no bits, because
// project has already turned away centres outside the depth range.
uint8_t outcode(float x, float y) {
  const int32_t* r = d3_View.rect;
  uint8_t c = 0;
  if (x < float(r[0])) c |= 0x01;
  if (x >= float(r[2])) c |= 0x02;
  if (y < float(r[1])) c |= 0x04;
  if (y >= float(r[3])) c |= 0x08;
  return c;
}

void set_point(d3_DrawPoint* q, float x, float y, float z, float sx, float sy, float w, uint32_t colour,
               uint8_t fog) {
  q->x = x, q->y = y, q->z = z;
  q->sx = sx, q->sy = sy, q->sz = z;
  q->rhw = w;
  q->colour = colour;
  q->fog = fog;
  q->flags = uint8_t(outcode(sx, sy) | D3_PT_USED);
}

uint8_t fog_byte(float d2) {
  const d3_FogRange& f = d3_FogLive;
  if (d2 <= f.start_sq) return 255;
  float n = (std::sqrt(d2) - f.start) * f.scale;
  if (!(n < 255.0f)) n = 255.0f;
  return clamp_byte(255.0f - n);
}

// Projects one particle into its points and polygons; false when it is not shown.
bool project(d3_ParticleSystem* s, int32_t i, const d3_Matrix& m, bool glow) {
  const d3_par_Particle& p = s->particles[i];
  if (!(p.flags & D3_PAR_ALIVE) || (p.colour >> 24) == 0) return false;
  const d3_Vec3 c = d3_TransformPoint(p.pos, m);
  // Written so that NaN fails too; the last test keeps 1/z from dividing by zero when the near
  // plane is at 0 or less.
  if (!(c.z >= d3_View.near_z) || !(c.z < d3_View.far_z) || !(c.z > 0.0f)) return false;
  const float h = p.size * 0.5f, w = 1.0f / c.z;
  const d3_ViewParams& v = d3_View;
  const float sx = v.fx * c.x * w + v.cx, sy = v.fy * c.y * w + v.cy;
  const float hx = v.fx * h * w, hy = -v.fy * h * w;
  if (!(float(v.rect[2]) > sx - hx && float(v.rect[0]) <= sx + hx && float(v.rect[3]) > sy - hy &&
        float(v.rect[1]) <= sy + hy))
    return false;
  const uint8_t fog = fog_byte(c.x * c.x + c.y * c.y + c.z * c.z);
  if (c.z < d3_FrameNearZ) d3_FrameNearZ = c.z;
  if (c.z > d3_FrameFarZ) d3_FrameFarZ = c.z;
  uint32_t colour = p.colour;
  if (glow) {
    // The fade goes into the colour itself: red 200 at alpha 128 becomes 100. Alpha stays as it
    // was.
    const uint32_t a = p.colour >> 24;
    const uint32_t r = ((p.colour >> 16) & 0xFF) * a / 256, g = ((p.colour >> 8) & 0xFF) * a / 256,
                   b = (p.colour & 0xFF) * a / 256;
    colour = (p.colour & 0xFF000000u) | r << 16 | g << 8 | b;
  }
  // Points 0 and 1 are opposite corners and form the edge both triangles share; the texture
  // coordinates set in d3_par_Init follow the same order.
  d3_DrawPoint* q = &s->points[4 * i];
  set_point(&q[0], c.x - h, c.y + h, c.z, sx - hx, sy - hy, w, colour, fog);
  set_point(&q[1], c.x + h, c.y - h, c.z, sx + hx, sy + hy, w, colour, fog);
  set_point(&q[2], c.x - h, c.y - h, c.z, sx - hx, sy + hy, w, colour, fog);
  set_point(&q[3], c.x + h, c.y + h, c.z, sx + hx, sy - hy, w, colour, fog);
  return true;
}

d3_ts_Texture* texture_of(const d3_ParticleSystem* s, uint8_t frame) {
  if (frame == 0) return s->texture;
  d3_ts_Texture* t = d3_Hook.d3_ts_GetAnimFrame(s->texture_index, frame);
  return t ? t : s->texture;
}

// Grows with depth: half the far distance gives 25165824. One point is enough because a particle's
// corners share their z. The clamp keeps the cast in range.
uint32_t soft_key(const d3_DrawPoly* poly) {
  const float far_z = d3_View.far_z > 0.0f ? d3_View.far_z : 1.0f;
  const double k = 1.0 / double(far_z) * 16777216.0 * 3.0 * double(poly->p[0]->z);
  return !(k > 0.0) ? 0u : k >= 4294967295.0 ? 0xFFFFFFFFu : uint32_t(k);
}

void free_parts(d3_ParticleSystem* s) {
  m_free_debug(s->particles);
  m_free_debug(s->points);
  m_free_debug(s->polys);
  m_free_debug(s);
}

// The list ends of the system's universe: the working ones for the current universe.
void ends_of(d3_ParticleSystem* s, d3_ParticleSystem*** first, d3_ParticleSystem*** last) {
  d3_Universe* u = s->object.universe;
  if (!u || u == d3_CurrentUniversePtr) {
    *first = &d3_FirstParticle;
    *last = &d3_LastParticle;
  } else {
    *first = &u->first_particle;
    *last = &u->last_particle;
  }
}

// Expects a system that is in the list. A neighbour that is a sentinel or null means an end, so a
// system with null links would be taken for the only one and empty the list.
void unlink(d3_ParticleSystem* s, d3_ParticleSystem** first, d3_ParticleSystem** last) {
  d3_ParticleSystem* prev = s->prev;
  d3_ParticleSystem* next = s->next;
  if (real(prev))
    prev->next = next;
  else
    *first = real(next) ? next : nullptr;
  if (real(next))
    next->prev = prev;
  else
    *last = real(prev) ? prev : nullptr;
  s->prev = s->next = nullptr;
}

void dispose_attached_in(d3_ParticleSystem* first, d3_Object* obj) {
  for (d3_ParticleSystem* s = first; real(s);) {
    // Read before the disposal frees s.
    d3_ParticleSystem* next = s->next;
    if (s->object.parent == obj) d3_par_Dispose(s);
    s = next;
  }
}

} // namespace

// Drops the list without freeing it, so d3_par_DisposeAll has to come first when systems exist.
void d3_par_Init() {
  d3_FirstParticle = d3_LastParticle = nullptr;
  g_head = {};
  g_end = {};
  g_uv_a = {};
  g_uv_b = {};
  const float a[6] = {0, 0, 1, 1, 0, 1}, b[6] = {0, 0, 1, 0, 1, 1};
  std::memcpy(g_uv_a.uv, a, sizeof a);
  std::memcpy(g_uv_b.uv, b, sizeof b);
  g_uv_a.texture = g_uv_b.texture = g_uv_a.material = g_uv_b.material = -1;
}

// The three ends are ages in ticks. Type stays 0, which picks the sphere, and the fill flag makes
// the first pass look as if the system had been running for a while.
d3_par_EmitterParams d3_par_DefaultParams() {
  d3_par_EmitterParams e = {};
  e.emitter_size = {10.0f, 50.0f, 30.0f};
  e.direction = {0.0f, 1.0f, 0.0f};
  e.max_trigger = 1.0f;
  e.alpha = 255.0f;
  e.fade_in_end = 20;
  e.hold_end = 160;
  e.life_end = 180;
  e.colour_base[0] = e.colour_base[1] = e.colour_base[2] = 255;
  e.flags = D3_PAR_INITFILL;
  return e;
}

// No particle is alive yet, and filling params is left to the caller. The texture is taken first
// and given back when memory fails. Without a behaviour the first d3_par_Update disposes of the
// system again.
d3_ParticleSystem* d3_par_Create(int32_t count, const char* name, uint32_t blend, float size, d3_Object* parent,
                                 d3_par_Behaviour behaviour) {
  if (!(size > 0.0f) || count <= 0 || count > D3_PAR_MAX_COUNT || !name) return nullptr;
  d3_ts_Texture* texture = d3_Hook.d3_ts_LoadTexture(name, blend, 0, 0);
  if (!texture) return nullptr;
  d3_Hook.d3_ts_UploadTexture(texture, 0);
  const uint32_t n = uint32_t(count);
  auto* s = static_cast<d3_ParticleSystem*>(m_alloc_debug(sizeof(d3_ParticleSystem), "d3_par:ParticleSystem"));
  if (s) {
    s->particles = static_cast<d3_par_Particle*>(m_alloc_debug(n * sizeof(d3_par_Particle), "d3_par:Particles"));
    s->points = static_cast<d3_DrawPoint*>(m_alloc_debug(4 * n * sizeof(d3_DrawPoint), "d3_par:ParticlePoints"));
    s->polys = static_cast<d3_DrawPoly*>(m_alloc_debug(2 * n * sizeof(d3_DrawPoly), "d3_par:ParticlePolys"));
  }
  if (!s || !s->particles || !s->points || !s->polys) {
    if (s) free_parts(s);
    d3_Hook.d3_ts_ReleaseTexture(texture);
    return nullptr;
  }
  s->count = count;
  s->texture = texture;
  s->texture_index = d3_Hook.d3_ts_TextureIndex(texture);
  s->size = size;
  s->behaviour = behaviour;
  const uint32_t now = tb_Ticks.load();
  for (uint32_t i = 0; i < n; i++) {
    d3_par_Particle& p = s->particles[i];
    p.last_step = now;
    p.size = size;
    p.colour = 0xFFFFFFFFu;
    d3_DrawPoint* q = &s->points[4 * i];
    d3_DrawPoly* a = &s->polys[2 * i];
    a[0].p[0] = &q[0], a[0].p[1] = &q[1], a[0].p[2] = &q[2];
    a[1].p[0] = &q[0], a[1].p[1] = &q[3], a[1].p[2] = &q[1];
    a[0].src = &g_uv_a;
    a[1].src = &g_uv_b;
    a[0].texture = a[1].texture = texture;
  }
  d3_InitObject(&s->object);
  std::snprintf(s->object.name, sizeof s->object.name, "particles");
  s->object.flags_d |= D3_D_PARTICLES;
  s->object.parent = parent;
  s->object.universe = d3_CurrentUniversePtr;
  s->prev = d3_LastParticle ? d3_LastParticle : &g_head;
  s->next = &g_end;
  if (d3_LastParticle)
    d3_LastParticle->next = s;
  else
    d3_FirstParticle = s;
  d3_LastParticle = s;
  return s;
}

d3_ParticleSystem* d3_par_CreateAtObject(d3_Object* parent, const d3_Vec3* pos, int32_t count, const char* name,
                                         uint32_t blend, float size, const d3_par_EmitterParams* params) {
  if (!params) return nullptr;
  d3_par_Behaviour b = params->type == 0   ? d3_par_SphereEmitter
                       : params->type == 1 ? d3_par_ConeEmitter
                       : params->type == 2 ? d3_par_BoxEmitter
                                           : nullptr;
  if (!b) return nullptr;
  d3_ParticleSystem* s = d3_par_Create(count, name, blend, size, parent, b);
  if (!s) return nullptr;
  if (pos) d3_SetObjectPos(&s->object, pos);
  s->params = *params;
  d3_Matrix m;
  // The emitters take at most the length of direction, as speed. Its heading goes into the
  // object's angles here, so a later change of direction in the params alters the speed but not
  // the heading.
  d3_CalcParticleOrientation(&s->params.direction, 0.0f, &m);
  d3_Vec3 angles;
  d3_MatrixToAngles(&m, &angles);
  d3_SetObjectAngles(&s->object, &angles);
  // One-shot systems fire their burst on the first update, without a trigger from outside.
  if (s->params.control & D3_PAR_TRIGGERONCE) {
    s->dead_count = 0;
    s->params.control |= D3_PAR_TRIGGERPENDING;
  }
  return s;
}

void d3_par_SetPosition(d3_ParticleSystem* s, const d3_Vec3* pos) {
  if (s && pos) d3_SetObjectPos(&s->object, pos);
}

// May free s, so the caller must not use the pointer afterwards unless d3_par_Exists still finds
// it.
void d3_par_Update(d3_ParticleSystem* s) {
  if (!s) return;
  if (!s->behaviour || !s->behaviour(s, tb_Ticks.load())) {
    d3_par_Dispose(s);
    return;
  }
  d3_Stats.polys += 2 * s->count;
  d3_Stats.points += 4 * s->count;
  d3_Matrix m;
  if (s->object.flags_a & D3_A_SCREENFIXED)
    d3_Hook.d3_GetObjectMatrix(&s->object, nullptr, false, &m);
  else
    d3_Hook.d3_GetObjectMatrix(&s->object, d3_CurrentCamera, false, &m);
  const bool glow_base = s->texture && (s->texture->blend & D3_BLEND_GLOW);
  for (int32_t i = 0; i < s->count; i++) {
    d3_DrawPoly* a = &s->polys[2 * i];
    d3_ts_Texture* t = texture_of(s, s->particles[i].frame);
    a[0].texture = a[1].texture = t;
    const bool glow = t ? (t->blend & D3_BLEND_GLOW) != 0 : glow_base;
    const bool shown = project(s, i, m, glow);
    a[0].visible = a[1].visible = shown ? D3_VIS_VISIBLE : 0;
    if (!shown)
      for (int32_t k = 0; k < 4; k++) s->points[4 * i + k].flags = 0;
  }
  int32_t room = d3_PolyCapacity - d3_PolyCount;
  if (room < 0) room = 0;
  // When the list is nearly full, triangles past the room are dropped, even the second half of a
  // particle.
  const int32_t n = 2 * s->count < room ? 2 * s->count : room;
  if (!d3_Hardware) {
    for (int32_t i = 0; i < 4 * s->count; i++) {
      d3_DrawPoint* q = &s->points[i];
      if (!(q->flags & D3_PT_USED)) continue;
      const float r = float((q->colour >> 16) & 0xFF), g = float((q->colour >> 8) & 0xFF),
                  b = float(q->colour & 0xFF);
      // The brightness goes into the red byte, scaled to a quarter: white gives 63. project writes
      // the shown colours anew at each update, so this does not build up.
      const uint32_t shade = clamp_byte((0.3f * r + 0.59f * g + 0.11f * b) * 0.25f);
      q->colour = (q->colour & 0xFF00FFFFu) | shade << 16;
    }
  }
  for (int32_t i = 0; i < n; i++) {
    d3_DrawPoly* poly = &s->polys[i];
    if (!(poly->visible & D3_VIS_VISIBLE)) continue;
    // With hardware, triangles of one texture share a key; in software the key is the depth.
    uint32_t key;
    if (d3_Hardware) {
      const int32_t index = poly->texture ? d3_Hook.d3_ts_TextureIndex(poly->texture) : 0;
      key = 0x8000u + uint32_t(index > 0 ? index : 0);
    } else {
      key = soft_key(poly);
    }
    d3_EnterPoly(poly, key);
  }
}

void d3_par_UpdateAll() {
  for (d3_ParticleSystem* s = d3_FirstParticle; real(s);) {
    // Taken first, since the update may free s.
    d3_ParticleSystem* next = s->next;
    d3_par_Update(s);
    s = next;
  }
}

// Compares addresses and never reads through system, so it may be asked about one already freed; a
// new system at that address would count as it.
bool d3_par_Exists(const d3_ParticleSystem* system) {
  if (!real(system)) return false;
  for (const d3_ParticleSystem* s = d3_FirstParticle; real(s); s = s->next)
    if (s == system) return true;
  // The other universes keep their lists in their records.
  for (const d3_Universe& u : d3_Universes) {
    if (&u == d3_CurrentUniversePtr) continue;
    for (const d3_ParticleSystem* s = u.first_particle; real(s); s = s->next)
      if (s == system) return true;
  }
  return false;
}

void d3_par_Dispose(d3_ParticleSystem* s) {
  if (!real(s)) return;
  if (!s->object.universe || s->object.universe == d3_CurrentUniversePtr) {
    d3_Universe* u = d3_CurrentUniversePtr;
    // The record's ends are mended first, because unlink clears the links they are taken from.
    if (u->first_particle == s) u->first_particle = real(s->next) ? s->next : nullptr;
    if (u->last_particle == s) u->last_particle = real(s->prev) ? s->prev : nullptr;
    unlink(s, &d3_FirstParticle, &d3_LastParticle);
  } else {
    d3_par_Unlink(s);
  }
  d3_Hook.d3_ts_ReleaseTexture(s->texture);
  free_parts(s);
}

// Takes the system out of its list but frees neither memory nor texture.
void d3_par_Unlink(d3_ParticleSystem* s) {
  if (!real(s)) return;
  d3_ParticleSystem **first, **last;
  ends_of(s, &first, &last);
  unlink(s, first, last);
}

void d3_par_DisposeAll() {
  while (real(d3_FirstParticle)) {
    d3_ParticleSystem* s = d3_FirstParticle;
    d3_par_Dispose(s);
    if (d3_FirstParticle == s) break; // never loop on a system that would not leave
  }
  d3_FirstParticle = d3_LastParticle = nullptr;
}

// Systems hold their parent as a bare pointer, so this has to run before obj is freed. It looks
// through the lists of all universes.
void ParticlesDisposeAttached(d3_Object* obj) {
  if (!obj) return;
  dispose_attached_in(d3_FirstParticle, obj);
  for (d3_Universe& u : d3_Universes)
    if (&u != d3_CurrentUniversePtr) dispose_attached_in(u.first_particle, obj);
}

d3_ParticleSystem* d3_par_First() { return real(d3_FirstParticle) ? d3_FirstParticle : nullptr; }

d3_ParticleSystem* d3_par_Next(const d3_ParticleSystem* s) { return s && real(s->next) ? s->next : nullptr; }

bool d3_par_SphereEmitter(d3_ParticleSystem* s, uint32_t t) { return emitter(s, t, Shape::Sphere); }
bool d3_par_ConeEmitter(d3_ParticleSystem* s, uint32_t t) { return emitter(s, t, Shape::Cone); }
bool d3_par_BoxEmitter(d3_ParticleSystem* s, uint32_t t) { return emitter(s, t, Shape::Box); }

d3_par_EmitterParams* d3_par_GetParams(d3_ParticleSystem* system) { return system ? &system->params : nullptr; }

// Sets pos and not base, so it suits a behaviour that leaves the particle alone: the built-in
// emitters work pos out from base again at the next step. Alpha 0 keeps the particle hidden.
void d3_par_SetParticle(d3_ParticleSystem* system, int32_t index, const d3_Vec3* pos, uint8_t alpha) {
  if (!system || !pos || index < 0 || index >= system->count) return;
  d3_par_Particle& p = system->particles[index];
  p.pos = *pos;
  set_alpha(&p, alpha);
  p.flags |= D3_PAR_ALIVE;
}

void d3_par_InstallHooks() {
  d3_Hook.d3_par_Init = d3_par_Init;
  d3_Hook.d3_par_Create = d3_par_Create;
  d3_Hook.d3_par_GetParams = d3_par_GetParams;
  d3_Hook.d3_par_SetParticle = d3_par_SetParticle;
  d3_Hook.d3_par_UpdateAll = d3_par_UpdateAll;
  d3_Hook.d3_par_CreateAtObject = d3_par_CreateAtObject;
  d3_Hook.d3_par_SetPosition = d3_par_SetPosition;
  d3_Hook.d3_par_Dispose = d3_par_Dispose;
  d3_Hook.d3_par_DisposeAll = d3_par_DisposeAll;
  d3_Hook.ParticlesDisposeAttached = ParticlesDisposeAttached;
}
