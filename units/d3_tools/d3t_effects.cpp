// The particle effects: object emitter, blood, explosion, smoke and earth clods. Parameters come
// from event scripts and callers' data, so every divisor made of them is kept away from zero.
#include "units/d3_tools/d3t_effects.h"

#include <cmath>

#include "engine3d/d3.h"
#include "platform/rnd.h"
#include "platform/tb.h"
#include "render3d/d3_par.h"
#include "units/d3_tools/d3t_sunrays.h"

namespace {

constexpr float PI = 3.14159265358979f;
constexpr uint32_t BLEND_KEYED = 0x2007F;
constexpr uint32_t BLEND_KEYED_GLOW = 0x3007F;
constexpr uint32_t BLEND_EXPLOSION = 0x100FF;
// Fixes the size of a blood system and, less one, caps the burst that d3t_CreateBlood accepts.
constexpr int32_t BLOOD_SLOTS = 200;

// Scaled for draws from 0 to 32767, so that 2 * w * u() - w, the form used throughout this code,
// spans -w to w.
float u() { return float(rnd_LocalRand()) / 32767.0f; }
int32_t draw() { return rnd_LocalRand(); }

// The limits are tested before the cast because converting a float outside the byte's range is
// undefined in C++.
uint8_t to_byte(float v) {
  if (!(v > 0.0f)) return 0; // NaN too
  return v >= 255.0f ? 255 : uint8_t(v);
}

// Replaces only the top byte, so the steps can rewrite the alpha on each tick without disturbing
// the colour chosen at birth.
void set_alpha(d3_par_Particle* p, uint32_t a) { p->colour = (p->colour & 0x00FFFFFFu) | (a & 0xFF) << 24; }

// Base red, green and blue in the low three bytes, a random mask in the high byte.
uint32_t random_colour(uint32_t word) {
  // The mask limits what a draw can add to each channel, and the sum wraps at a byte: base 0xF0
  // plus 0x1F gives 0x0F. The result has alpha 0 until a step calls set_alpha.
  const uint32_t mask = word >> 24;
  const uint32_t r = uint8_t(((word >> 16) & 0xFF) + (uint32_t(draw()) & mask));
  const uint32_t g = uint8_t(((word >> 8) & 0xFF) + (uint32_t(draw()) & mask));
  const uint32_t b = uint8_t((word & 0xFF) + (uint32_t(draw()) & mask));
  return r << 16 | g << 8 | b;
}

// Never less than 1, because the clod step takes a remainder by it, also when there is no texture.
int32_t frames_of(const d3_ParticleSystem* s) {
  const int32_t g = s->texture ? s->texture->frames : 0;
  return g < 1 ? 1 : g;
}

// The unsigned difference stays right when the tick counter wraps: t = 5 and from = 0xFFFFFFFB
// give 10. A time still ahead gives a negative result, which the smoke step relies on for
// particles not yet born.
int32_t ticks_since(uint32_t t, uint32_t from) { return int32_t(t - from); }

// The first three phases serve as a spare vector: the blood's position, the explosion's end point
// and the smoke's aim. The object emitter and the clods keep their alpha in phases[0] instead, so
// these helpers must not be used on them.
d3_Vec3 second(const d3_par_Particle& p) { return {p.phases[0], p.phases[1], p.phases[2]}; }
void set_second(d3_par_Particle* p, d3_Vec3 v) { p->phases[0] = v.x, p->phases[1] = v.y, p->phases[2] = v.z; }

// Object emitter work values.
enum { OE_X, OE_H, OE_Z, OE_RS, OE_SPEED, OE_BOUNCE, OE_DAMP, OE_GRAVITY };
// Blood work values.
enum { BL_FORWARD, BL_SIDE, BL_TILT, BL_HEIGHT };
// Explosion work values.
enum { EX_RADIUS, EX_HEIGHT, EX_RISE };
// Smoke work values.
enum { SM_ALPHA, SM_BASE, SM_TX, SM_TY, SM_TZ };
// Earth clod work values.
enum { DC_JITTER, DC_GRAVITY, DC_FADE, DC_GROUND, DC_HSPEED, DC_UP, DC_RANGE };

// The low byte of the whole part of max(0, 1.5 y + 50).
uint32_t blood_alpha(float y) {
  // At y = 40 this gives 110. The upper bound in the return below keeps the float within what a
  // uint32_t can hold before it is cast.
  const float a = y * 1.5f + 50.0f;
  if (!(a > 0.0f)) return 0;
  return a < 4294967040.0f ? uint32_t(a) & 0xFF : 0xFF;
}

} // namespace

// Sets up particles that start near the source, raised by the object's radius, and bounce off a
// sphere around the object's origin. Nothing is born here; the step does that. The system's
// dead_count and last_step fields are reused as control byte and birth rate, which
// d3t_ObjectEmitterState also depends on.
d3_ParticleSystem* d3t_CreateObjectEmitter(d3_Object* obj, const char* texture, int32_t flags, uint32_t colour,
                                           const d3_Vec3* source, int32_t count, float size, float speed,
                                           float bounce_speed, float damping, float gravity) {
  if (!obj || !obj->lod || !obj->lod->geometry || !source) return nullptr;
  d3_StockObject* g = obj->lod->geometry;
  const float radius = g->get_radius ? g->get_radius(g) : g->radius;
  d3_ParticleSystem* s =
      d3_par_Create(count, texture, (flags & 0x01) ? BLEND_KEYED_GLOW : BLEND_KEYED, size, obj, d3t_ObjectEmitterStep);
  if (!s) return nullptr;
  const d3_Vec3 zero = {0.0f, 0.0f, 0.0f};
  d3_par_SetPosition(s, &zero);
  s->work[OE_X] = source->x;
  s->work[OE_H] = source->y + radius;
  s->work[OE_Z] = source->z;
  // The bounce sphere is smaller than the object's own radius: a radius of 40 gives 30.
  s->work[OE_RS] = 0.75f * radius;
  s->work[OE_SPEED] = speed;
  s->work[OE_BOUNCE] = bounce_speed;
  s->work[OE_DAMP] = damping;
  s->work[OE_GRAVITY] = gravity;
  s->dead_count = 0; // control byte
  s->last_step = 2;  // births per step
  s->colour = colour;
  return s;
}

// Each slot is either born or moved in one call, never both. The result stays true even with no
// particle left, so the emitter does not end itself; its owner learns from the state query when it
// has run dry.
bool d3t_ObjectEmitterStep(d3_ParticleSystem* s, uint32_t t) {
  if (!s) return false;
  // Bit 0x02 is worked out anew on each step. Bit 0x01 restarts every slot at once, living ones
  // included, and is cleared after the loop.
  uint32_t control = uint32_t(s->dead_count) & ~0x02u;
  const float h = s->work[OE_H], rs = s->work[OE_RS];
  // An emission point at or below the object's origin would divide by nothing.
  const float height = h > 0.001f ? h : 0.001f;
  const float span = 2.0f * rs + h;
  // Turns distances into velocities. With speed 5, rs 30 and h 40 the span is 100 and e is 0.05,
  // so a birth gets up to 3 sideways either way and -0.5 vertically, down towards the sphere.
  const float e = s->work[OE_SPEED] / (span > 0.001f ? span : 0.001f);
  const int32_t per_step = int32_t(s->last_step);
  int32_t births = 0;
  bool stepped = false;
  for (int32_t i = 0; i < s->count; i++) {
    d3_par_Particle* p = &s->particles[i];
    const bool alive = (p->flags & D3_PAR_ALIVE) != 0;
    if ((control & 0x01) || (!alive && births < per_step)) {
      births++;
      p->pos = {s->work[OE_X] + 10.0f * u() - 5.0f, h + 10.0f * u() - 5.0f, s->work[OE_Z] + 10.0f * u() - 5.0f};
      const float vx = 4.0f * rs * u() - 2.0f * rs;
      const float vz = 4.0f * rs * u() - 2.0f * rs;
      p->velocity = {e * vx, e * (rs - h), e * vz};
      p->phases[0] = 255.0f;
      p->colour = s->colour;
      p->last_step = t;
      p->size = s->size;
      p->flags |= D3_PAR_ALIVE;
      // A newborn is not moved and does not count as stepped; its alpha is first worked out on the
      // next step.
      continue;
    }
    if (!alive) continue;
    stepped = true;
    // Velocities are per three ticks: six ticks since the last move give dt = 2.
    const float dt = float(ticks_since(t, p->last_step)) / 3.0f;
    p->pos = {p->pos.x + dt * p->velocity.x, p->pos.y + dt * p->velocity.y, p->pos.z + dt * p->velocity.z};
    p->last_step = t;
    const float d = std::sqrt(p->pos.x * p->pos.x + p->pos.y * p->pos.y + p->pos.z * p->pos.z);
    const d3_Vec3 v = p->velocity;
    const float sp = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    // Outside the sphere, or too slow to bounce, a particle just falls. The speed test lets slow
    // ones sink through the sphere instead of bouncing on it without end.
    if (d > rs || sp <= s->work[OE_BOUNCE]) {
      p->velocity.y -= dt * s->work[OE_GRAVITY];
    } else {
      d3_Vec3 n = p->pos;
      d3_NormalizeVec(&n);
      // Contact on the lower half of the sphere ends the particle.
      if (n.y < 0.0f) {
        p->flags &= uint8_t(~D3_PAR_ALIVE);
        continue;
      }
      // Back onto the surface, so that a long step does not leave the particle deep inside the
      // sphere.
      p->pos = {n.x * rs, n.y * rs, n.z * rs};
      // Mirrors the velocity about the surface normal. For v = (0, -3, 0) and n = (0, 1, 0), k is
      // -6 and the result is (0, 3, 0), then scaled by the damping.
      const float k = 2.0f * (v.x * n.x + v.y * n.y + v.z * n.z);
      const float damp = s->work[OE_DAMP];
      p->velocity = {(v.x - k * n.x) * damp, (v.y - k * n.y) * damp, (v.z - k * n.z) * damp};
    }
    // Alpha follows height, with 0.2 added: at a fifth of the emission height it is 0.4 * 255 =
    // 102, and from four fifths upwards it is full.
    float rel = p->pos.y / height;
    rel = (rel > 0.0f ? rel : 0.0f) + 0.2f;
    p->phases[0] = 255.0f * (rel < 1.0f ? rel : 1.0f);
    if (!(p->phases[0] > 0.0f) || p->pos.y <= 0.0f)
      p->flags &= uint8_t(~D3_PAR_ALIVE);
    else
      set_alpha(p, to_byte(p->phases[0]));
  }
  control &= ~0x01u;
  if (!stepped) control |= 0x02;
  s->dead_count = int32_t(control);
  return true;
}

// The births per step live in last_step, the control byte (bit 0x02: nothing stepped) in
// dead_count.
int32_t d3t_ObjectEmitterState(d3_ParticleSystem* s, const d3_Object* parent, int32_t switch_off) {
  // Existence is checked before anything is read through s, since the caller may still hold a
  // system that has ended. Parent and step must match too, so that another effect is not taken for
  // this emitter.
  if (!s || !d3_par_Exists(s) || s->object.parent != parent || s->behaviour != d3t_ObjectEmitterStep) return -1;
  // Only births stop. Living particles play out, and a later call returns 1 once a step has found
  // none to move.
  if (switch_off) s->last_step = 0;
  return (s->dead_count & 0x02) ? 1 : 0;
}

d3_ParticleSystem* d3t_CreateBlood(d3_Object* parent, int32_t burst, float forward, float side, float tilt,
                                   float height) {
  d3_ParticleSystem* s = d3_par_Create(BLOOD_SLOTS, "Blut", BLEND_KEYED, 1.0f, parent, d3t_BloodStep);
  if (!s) return nullptr;
  // A burst of all slots would wait for more dead particles than there are, for ever.
  const int32_t n = burst < 0 ? 0 : burst > BLOOD_SLOTS - 1 ? BLOOD_SLOTS - 1 : burst;
  // Bit 0 marks the burst as pending and the bits above hold its size: a burst of 30 is stored as
  // 61.
  s->dead_count = n * 2 + 1;
  s->work[BL_FORWARD] = forward;
  s->work[BL_SIDE] = side;
  s->work[BL_TILT] = tilt;
  s->work[BL_HEIGHT] = height;
  return s;
}

// Moves the living drops, then tests for the end, then releases the pending burst. The system ends
// on the first step that finds no burst pending and all slots dead, so a burst of 0 lasts just one
// step longer than its release.
bool d3t_BloodStep(d3_ParticleSystem* s, uint32_t t) {
  if (!s) return false;
  for (int32_t i = 0; i < s->count; i++) {
    d3_par_Particle* p = &s->particles[i];
    if (!(p->flags & D3_PAR_ALIVE)) continue;
    const d3_Vec3 prev = second(*p);
    p->pos = {prev.x + p->velocity.x, prev.y + p->velocity.y, prev.z + p->velocity.z};
    // Growth and fall both increase with age: at 100 ticks q is 0.1, so this step adds 0.08 to the
    // size and takes 0.1 from the upward velocity. Movement is per step, not scaled by elapsed
    // ticks.
    const float q = float(ticks_since(t, p->birth)) * 0.001f;
    p->size += 0.8f * q;
    p->velocity.y -= q;
    if (p->pos.y < -10.0f) p->flags &= uint8_t(~D3_PAR_ALIVE);
    set_second(p, p->pos);
    set_alpha(p, blood_alpha(p->pos.y));
  }
  int32_t dead = 0;
  for (int32_t i = 0; i < s->count; i++) dead += (s->particles[i].flags & D3_PAR_ALIVE) ? 0 : 1;
  const int32_t control = s->dead_count;
  if (!(control & 0x01) && dead == s->count) return false;
  const int32_t n = control >> 1;
  if ((control & 0x01) && dead > n) {
    const float f = s->work[BL_FORWARD], sd = s->work[BL_SIDE], k = s->work[BL_TILT], h = s->work[BL_HEIGHT];
    // Only the first n slots are used and living ones are skipped, so fewer than n drops may
    // appear.
    for (int32_t i = 0; i < n && i < s->count; i++) {
      d3_par_Particle* p = &s->particles[i];
      if (p->flags & D3_PAR_ALIVE) continue;
      p->pos.x = u() - 0.5f;
      p->pos.y = u() * (sd + 1.0f) + h;
      p->pos.z = u() - 0.5f;
      p->velocity.x = 2.0f * sd * u() - sd;
      // Height 55 is the pivot: with tilt 0.1, a drop starting at 65 gets 1.0 - 0.2 less up to
      // 0.1, and one starting at 45 is thrown down. The z velocity below reads this value, so the
      // order matters.
      p->velocity.y = (p->pos.y - 55.0f) * k - 0.2f - 0.1f * u();
      p->velocity.z = 0.05f * u() + (p->velocity.y * f + 0.4f) + (p->pos.y - 55.0f) * f;
      p->birth = t;
      p->size = s->size;
      set_second(p, p->pos);
      set_alpha(p, blood_alpha(p->pos.y));
      p->flags |= D3_PAR_ALIVE;
    }
    s->dead_count = control & ~0x01;
  }
  return true;
}

d3_ParticleSystem* d3t_CreateExplosion(d3_Object* parent, const d3_Vec3* pos, int32_t count, float radius,
                                       float height, float rise, float size, int32_t duration) {
  const int32_t c = count < 6 ? 6 : count; // the core test takes every (count / 6)th
  d3_ParticleSystem* s = d3_par_Create(c, "Explosion", BLEND_EXPLOSION, size, parent, d3t_ExplosionStep);
  if (!s) return nullptr;
  d3_par_SetPosition(s, pos);
  s->work[EX_RADIUS] = radius;
  s->work[EX_HEIGHT] = height;
  s->work[EX_RISE] = rise;
  // Holds the duration in ticks, by which the step divides.
  s->dead_count = duration > 1 ? duration : 1;
  const int32_t core = c / 6;
  for (int32_t i = 0; i < c; i++) {
    d3_par_Particle* p = &s->particles[i];
    p->flags |= D3_PAR_ALIVE;
    // Spreads the end points over a dome, rising with the index. With height and radius 10, the
    // middle particle gets y = 7.07 and a ring radius of 7.07. A height above the radius would
    // make r2 negative, hence its clamp.
    float y = height * std::sin(float(i) / float(c) * PI * 0.5f);
    const float r2 = radius * radius - y * y;
    const float hr = std::sqrt(r2 > 0.0f ? r2 : 0.0f);
    const float angle = 2.0f * PI * u();
    float x = hr * std::sin(angle), z = hr * std::cos(angle);
    x += height * (0.1f * u() - 0.05f);
    y += height * (0.1f * u() - 0.025f);
    z += height * (0.1f * u() - 0.05f);
    // Pulls every core-th particle inwards so the middle is not hollow; with 20 particles core is
    // 3, and 0, 3, 6 up to 18 are moved.
    if (i % core == 0) x *= 0.4f, y *= 0.2f, z *= 0.4f;
    set_second(p, {x, y, z});
  }
  return s;
}

bool d3t_ExplosionStep(d3_ParticleSystem* s, uint32_t t) {
  if (!s || s->count <= 0) return false;
  // The first particle's last_step serves as the start time for the whole system, so this step
  // must not update it as other steps do.
  const uint32_t start = s->particles[0].last_step;
  const int32_t duration = s->dead_count > 1 ? s->dead_count : 1;
  const int32_t elapsed = ticks_since(t, start);
  if (elapsed >= duration) return false;
  const float k = float(elapsed) / float(duration);
  if (k >= 0.0f && k <= 1.0f) {
    // The sine makes the burst fast at first and slow at the end. At half time f is 0.707: 71
    // percent of the way out, size 1.28 times the base, alpha 74.
    const float f = std::sin(k * PI * 0.5f);
    const float rise = s->work[EX_RISE];
    for (int32_t i = 0; i < s->count; i++) {
      d3_par_Particle* p = &s->particles[i];
      const d3_Vec3 target = second(*p);
      p->pos = {f * target.x, f * target.y + f * rise, f * target.z};
      p->size = s->size * (1.0f + 0.4f * f);
      set_alpha(p, to_byte((1.0f - f) * 255.0f));
    }
  }
  return true;
}

d3_ParticleSystem* d3t_CreateSmoke(d3_Object* parent, const d3_Vec3* pos, int32_t count, float size,
                                   float fade_base, float target_height, float max_alpha, float spread,
                                   const d3_Vec3* target, int32_t duration, int32_t stagger, uint32_t colour) {
  d3_ParticleSystem* s = d3_par_Create(count, "Rauch", BLEND_KEYED, size, parent, d3t_SmokeStep);
  if (!s) return nullptr;
  d3_par_SetPosition(s, pos);
  // Only x and z of the target steer the aim; its height comes from target_height.
  const d3_Vec3 v = target ? *target : d3_Vec3{0.0f, 0.0f, 0.0f};
  s->work[SM_ALPHA] = max_alpha;
  s->work[SM_BASE] = fade_base;
  s->work[SM_TX] = v.x, s->work[SM_TY] = v.y, s->work[SM_TZ] = v.z;
  s->dead_count = duration > 1 ? duration : 1;
  const uint32_t start = tb_Ticks.load();
  for (int32_t i = 0; i < s->count; i++) {
    d3_par_Particle* p = &s->particles[i];
    const d3_Vec3 aim = {v.x + spread * u() - spread / 2.0f, target_height + spread * u() - spread / 2.0f,
                         v.z + spread * u() - spread / 2.0f};
    set_second(p, aim);
    // Both fades divide by the peak or by what is left after it.
    float peak = (aim.y - fade_base) / aim.y;
    // An aim height of 100 and a fade base of 20 give a peak of 0.8. The negated test also turns
    // NaN, as from 0 / 0, into 0.01.
    peak = !(peak > 0.01f) ? 0.01f : peak > 0.99f ? 0.99f : peak;
    // Not a motion: velocity stores the peak and the two fade factors, here 0.8, 1.25 and 5, which
    // the step multiplies by.
    p->velocity = {peak, 1.0f / peak, 1.0f / (1.0f - peak)};
    p->colour = random_colour(colour);
    // The product is formed in 64 bits so that it cannot overflow, then wraps like the tick
    // counter. With stagger 20, particle 3 is born 60 to 67 ticks after the start.
    p->birth = start + uint32_t(int64_t(i) * stagger) + uint32_t(draw() & 7);
  }
  return s;
}

bool d3t_SmokeStep(d3_ParticleSystem* s, uint32_t t) {
  if (!s) return false;
  const int32_t duration = s->dead_count > 1 ? s->dead_count : 1;
  const float a = s->work[SM_ALPHA];
  bool open = false;
  for (int32_t i = 0; i < s->count; i++) {
    d3_par_Particle* p = &s->particles[i];
    const int32_t since = ticks_since(t, p->birth);
    // A particle not yet born has a negative age and also keeps the system open; otherwise a long
    // stagger would end it in a gap between births.
    if (since <= duration) open = true;
    if (since < 0 || since > duration) {
      p->flags &= uint8_t(~D3_PAR_ALIVE);
      continue;
    }
    const float d = float(since) / float(duration);
    const d3_Vec3 aim = second(*p);
    p->pos = {d * aim.x, d * aim.y, d * aim.z};
    const float peak = p->velocity.x;
    // Alpha rises linearly to the peak, then falls to 0 at the end of life. With a = 200 and peak
    // 0.8, both d = 0.4 and d = 0.9 give 100.
    const float alpha = d < peak ? a * d * p->velocity.y : (1.0f - (d - peak) * p->velocity.z) * a;
    set_alpha(p, to_byte(alpha));
    p->flags |= D3_PAR_ALIVE;
  }
  return open;
}

d3_ParticleSystem* d3t_CreateDirtClods(d3_Object* parent, const d3_Vec3* pos, int32_t count, float size,
                                       float jitter, float gravity, float fade, float ground, float horizontal,
                                       float upward, float upward_range, uint32_t colour) {
  d3_ParticleSystem* s = d3_par_Create(count, "Erdbrocken_an0", BLEND_KEYED, size, parent, d3t_DirtClodsStep);
  if (!s) return nullptr;
  d3_par_SetPosition(s, pos);
  s->dead_count = 1; // burst pending
  s->work[DC_JITTER] = jitter;
  s->work[DC_GRAVITY] = gravity;
  s->work[DC_FADE] = fade;
  s->work[DC_GROUND] = ground;
  s->work[DC_HSPEED] = horizontal;
  s->work[DC_UP] = upward;
  s->work[DC_RANGE] = upward_range;
  // last_step carries the colour word, random mask included, until the first step gives out the
  // clods' colours.
  s->last_step = colour;
  return s;
}

bool d3t_DirtClodsStep(d3_ParticleSystem* s, uint32_t t) {
  if (!s) return false;
  const float w = s->work[DC_HSPEED];
  if (s->dead_count & 0x01) {
    s->dead_count &= ~0x01;
    const int32_t g = frames_of(s);
    const float j = s->work[DC_JITTER];
    for (int32_t i = 0; i < s->count; i++) {
      d3_par_Particle* p = &s->particles[i];
      if (p->flags & D3_PAR_ALIVE) continue;
      p->colour = random_colour(s->last_step);
      p->frame = uint8_t(i % g);
      p->pos = {4.0f * u() - 2.0f, 1.5f * u(), 4.0f * u() - 2.0f};
      p->velocity = {2.0f * w * u() - w, s->work[DC_RANGE] * u() + s->work[DC_UP], 2.0f * w * u() - w};
      const float h = std::sqrt(p->velocity.x * p->velocity.x + p->velocity.z * p->velocity.z);
      // Sideways speeds outside 0.4 w to w are redrawn between 0.75 w and 1.25 w, keeping their
      // direction. With w = 2, a clod at (0.3, 0.4) has h = 0.5 and is sped up to between 1.5 and
      // 2.5, so none goes almost straight up.
      if (h > w || h < 0.4f * w) {
        const float speed = w * (0.75f + 0.5f * u());
        if (h > 0.0f) {
          p->velocity.x *= speed / h;
          p->velocity.z *= speed / h;
        } else {
          p->velocity.x = speed; // no direction to keep
        }
      }
      // Starting alpha is 192 to 255, so the clods do not all vanish together.
      p->phases[0] = float((draw() & 63) | 192);
      // The loop below runs in this same call and sees dt = 0, so new clods get their alpha
      // without being moved.
      p->last_step = t;
      p->flags |= D3_PAR_ALIVE;
      p->size = 2.0f * j * u() - j + s->size;
    }
  }
  bool any = false;
  const float y0 = s->work[DC_GROUND];
  for (int32_t i = 0; i < s->count; i++) {
    d3_par_Particle* p = &s->particles[i];
    if (!(p->flags & D3_PAR_ALIVE)) continue;
    const float dt = float(ticks_since(t, p->last_step)) / 3.0f;
    p->pos = {p->pos.x + dt * p->velocity.x, p->pos.y + dt * p->velocity.y, p->pos.z + dt * p->velocity.z};
    p->last_step = t;
    if (p->pos.y >= y0) {
      // A vertical velocity of exactly 0 means at rest; gravity would otherwise pull the clod
      // through the ground again on each step.
      if (p->velocity.y != 0.0f) p->velocity.y -= dt * s->work[DC_GRAVITY];
    } else {
      p->pos.y = y0;
      p->velocity.x *= 0.71f;
      p->velocity.y = -0.34f * p->velocity.y;
      p->velocity.z *= 0.69f;
      // A fall at -2 rebounds at 0.68, while one at -0.5 would rebound at 0.17 and stops the clod
      // instead. It then lies at y0 until it has faded.
      if (std::fabs(p->velocity.y) < 0.2f) p->velocity = {0.0f, 0.0f, 0.0f};
    }
    // Only the fade ends a clod, not its landing: a fade of 5 with dt = 2 takes 10 per step, so
    // 200 lasts 20 steps.
    p->phases[0] -= dt * s->work[DC_FADE];
    if (!(p->phases[0] > 0.0f)) {
      p->flags &= uint8_t(~D3_PAR_ALIVE);
      continue;
    }
    set_alpha(p, to_byte(p->phases[0]));
    any = true;
  }
  // Bit 0x02 of the control value keeps the system going even with no clod alive.
  return any || (s->dead_count & 0x02);
}

// The sun ray entries are filled here as well, though their functions are declared in
// d3t_sunrays.h.
void d3t_InstallEffectHooks() {
  d3_Hook.d3t_CreateObjectEmitter = d3t_CreateObjectEmitter;
  d3_Hook.d3t_CreateBlood = d3t_CreateBlood;
  d3_Hook.d3t_CreateExplosion = d3t_CreateExplosion;
  d3_Hook.d3t_CreateSmoke = d3t_CreateSmoke;
  d3_Hook.d3t_CreateDirtClods = d3t_CreateDirtClods;
  d3_Hook.d3t_StartSunRays = d3t_StartSunRays;
  d3_Hook.d3t_FadeOutSunRays = d3t_FadeOutSunRays;
  d3_Hook.d3t_ObjectEmitterState = d3t_ObjectEmitterState;
}
