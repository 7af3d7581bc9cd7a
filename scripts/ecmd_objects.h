// The object, camera and particle script commands as other code and the tests see them: the
// emitter parameter block the emitter commands fill (the particle layer copies it into the
// system), and the blood effect's particles and their step.
#pragma once
#include <cstdint>

#include "engine3d/d3_types.h"

// The 164-byte block, field for field the particle layer's d3_par_EmitterParams, which the
// commands hand over and change in place through d3_Hook.
struct ecmd_EmitterParams {
  uint8_t type; // 0 sphere, 1 cone, 2 box
  uint8_t pad0[3];
  float work[4]; // the behaviours' own
  float amplitude[3];
  float size_amplitude;
  float phase_speed[4]; // x, y, z, size
  float size[3];
  float direction[3];
  float velocity[3];
  float rnd_velocity[3];
  float acceleration[3];
  float plane[3];
  float plane_distance;
  float max_trigger;
  float intensity_amplitude;
  float intensity_phase_speed;
  float alpha;
  int32_t times[3]; // fade-in end, hold end, life end
  uint8_t colour[4]; // blue, green, red base and the random mask
  uint8_t flags;     // bits 0-4 texture mode, 0x20 init fill, 0x40 rebirth fill, 0x80 is trigger
  uint8_t control;   // 0x01 trigger once, 0x02 triggered
  uint8_t pad1[2];
};
static_assert(sizeof(ecmd_EmitterParams) == 164);

// The block as "CreateEmitter" starts it.
void ecmd_ResetEmitterParams(ecmd_EmitterParams* p, uint8_t type);

// The blood effect: 100 particles falling in the system's space, restarting high above when
// they drop below 0. Times in milliseconds.
constexpr int32_t ECMD_BLOOD_PARTICLES = 100;
struct ecmd_BloodParticle {
  d3_Vec3 pos, prev, vel;
  float life;
  uint32_t start;
  uint8_t alpha;
};
void ecmd_BloodInit(ecmd_BloodParticle* p, int32_t n, uint32_t now);
void ecmd_BloodStep(ecmd_BloodParticle* p, int32_t n, uint32_t now, float initial_life);
