// Particle systems: camera-facing textured squares that live in a universe like an object. A
// system embeds an engine object (position, angles, parent), calls its behaviour once per frame
// with the clock and enters two triangles per live particle into the frame's polygon list. The
// sphere, cone and box emitters are behaviours driven by a parameter block; the 3D tools' effects
// bring their own behaviours. The frame reaches the module through d3_Hook.d3_par_UpdateAll.
#pragma once
#include <cstdint>

#include "engine3d/d3_types.h"

struct d3_par_Particle {
  d3_Vec3 velocity;      // units per tick in the system's space
  float intensity_phase; // radians
  float phases[4];       // x, y, z and size wobble
  d3_Vec3 base;          // position before the wobble
  uint32_t last_step;
  uint32_t birth;
  d3_Vec3 pos;     // drawn position in the system's space
  float intensity; // 0..255 before the life-time fades
  float size;      // edge length
  uint32_t colour; // ARGB; the alpha byte is the particle's alpha
  uint8_t frame;   // texture animation frame, 0: the system's texture
  uint8_t flags;   // D3_PAR_ALIVE
};
constexpr uint8_t D3_PAR_ALIVE = 0x01;

// Emitter flags and control bits.
enum : uint8_t {
  D3_PAR_TEXMODE = 0x1F,    // ticks per texture frame, 0 no frame animation
  D3_PAR_INITFILL = 0x20,
  D3_PAR_REBIRTHFILL = 0x40,
  D3_PAR_ISTRIGGER = 0x80,
  D3_PAR_TRIGGERONCE = 0x01, // control
  D3_PAR_TRIGGERPENDING = 0x02,
};

struct d3_par_EmitterParams {
  uint8_t type;   // 0 sphere, 1 cone, 2 box
  float work[4];  // written every step: 1 / fade-in end, 1 / (life end - hold end), cone b / a
  d3_Vec3 amplitude;
  float size_amplitude;
  float phase_speed[4]; // x, y, z, size wobble, radians per tick
  d3_Vec3 emitter_size; // a, b, c
  d3_Vec3 direction;    // its length is the emission speed
  d3_Vec3 velocity;     // drift
  d3_Vec3 random_velocity;
  d3_Vec3 acceleration;
  d3_Vec3 plane_factors;
  float plane; // 0 none
  float max_trigger;
  float intensity_amplitude;
  float intensity_phase_speed;
  float alpha;
  int32_t fade_in_end, hold_end, life_end;
  uint8_t colour_base[3]; // blue, green, red
  uint8_t colour_mask;
  uint8_t flags;
  uint8_t control;
};

struct d3_ParticleSystem;
using d3_par_Behaviour = bool (*)(d3_ParticleSystem* system, uint32_t tick);

struct d3_ParticleSystem {
  float work[8]; // the behaviour's own state
  int32_t dead_count;
  uint32_t last_step;
  d3_par_Particle* particles;
  d3_par_EmitterParams params;
  int32_t count;
  d3_ts_Texture* texture;
  int32_t texture_index;
  d3_DrawPoint* points; // 4 per particle
  d3_DrawPoly* polys;   // 2 per particle
  float size;
  d3_Object object;
  d3_par_Behaviour behaviour;
  d3_ParticleSystem* next;
  d3_ParticleSystem* prev;
  uint32_t colour; // an effect's colour word
};

// Flag byte D of the embedded object.
constexpr uint8_t D3_D_PARTICLES = 0x08;
// The most slots of one system.
constexpr int32_t D3_PAR_MAX_COUNT = 1 << 16;

void d3_par_Init();
// None for a size not above 0, a count not above 0 (or above D3_PAR_MAX_COUNT), a texture that
// does not load, or memory that runs out (nothing stays allocated then).
d3_ParticleSystem* d3_par_Create(int32_t count, const char* texture, uint32_t blend, float size, d3_Object* parent,
                                 d3_par_Behaviour behaviour);
d3_ParticleSystem* d3_par_CreateAtObject(d3_Object* parent, const d3_Vec3* pos, int32_t count, const char* texture,
                                         uint32_t blend, float size, const d3_par_EmitterParams* params);
void d3_par_SetPosition(d3_ParticleSystem* system, const d3_Vec3* pos);
// The live parameter block of a system (null for none); one particle's drawn position and
// alpha set from outside, for a behaviour that keeps its own particles (out of range: nothing).
d3_par_EmitterParams* d3_par_GetParams(d3_ParticleSystem* system);
void d3_par_SetParticle(d3_ParticleSystem* system, int32_t index, const d3_Vec3* pos, uint8_t alpha);
// One frame of the system; it may dispose of itself.
void d3_par_Update(d3_ParticleSystem* system);
// Every system of the current universe, in list order.
void d3_par_UpdateAll();
void d3_par_Dispose(d3_ParticleSystem* system);
void d3_par_Unlink(d3_ParticleSystem* system);
void d3_par_DisposeAll();
// Whether the system lives in some universe (the current one's working list or another's).
bool d3_par_Exists(const d3_ParticleSystem* system);
// Every system whose parent is the object, in any universe.
void ParticlesDisposeAttached(d3_Object* obj);

bool d3_par_SphereEmitter(d3_ParticleSystem* system, uint32_t tick);
bool d3_par_ConeEmitter(d3_ParticleSystem* system, uint32_t tick);
bool d3_par_BoxEmitter(d3_ParticleSystem* system, uint32_t tick);
// The defaults of CreateEmitter.
d3_par_EmitterParams d3_par_DefaultParams();

// The first system of the current universe (none when empty) and the one after a system.
d3_ParticleSystem* d3_par_First();
d3_ParticleSystem* d3_par_Next(const d3_ParticleSystem* system);

// Fills d3_Hook's particle entries.
void d3_par_InstallHooks();
