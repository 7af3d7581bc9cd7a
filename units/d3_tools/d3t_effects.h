// Ready-made particle effects on the particle systems: chimney smoke and glitter on an object,
// blood at a figure, and the explosion, smoke and earth clods of a blast. Each creation sets up
// a system with its own step; the systems end by themselves (the object emitter only through
// its owner). Every draw comes from this machine's own stream: effects change no game state.
#pragma once
#include <cstdint>

#include "engine3d/d3_types.h"

struct d3_ParticleSystem;

// None when the object has no geometry in use or creation fails.
d3_ParticleSystem* d3t_CreateObjectEmitter(d3_Object* obj, const char* texture, int32_t flags, uint32_t colour,
                                           const d3_Vec3* source, int32_t count, float size, float speed,
                                           float bounce_speed, float damping, float gravity);
d3_ParticleSystem* d3t_CreateBlood(d3_Object* parent, int32_t burst, float forward, float side, float tilt,
                                   float height);
d3_ParticleSystem* d3t_CreateExplosion(d3_Object* parent, const d3_Vec3* pos, int32_t count, float radius,
                                       float height, float rise, float size, int32_t duration);
d3_ParticleSystem* d3t_CreateSmoke(d3_Object* parent, const d3_Vec3* pos, int32_t count, float size,
                                   float fade_base, float target_height, float max_alpha, float spread,
                                   const d3_Vec3* target, int32_t duration, int32_t stagger, uint32_t colour);
d3_ParticleSystem* d3t_CreateDirtClods(d3_Object* parent, const d3_Vec3* pos, int32_t count, float size,
                                       float jitter, float gravity, float fade, float ground, float horizontal,
                                       float upward, float upward_range, uint32_t colour);

// The state of an object emitter on that parent, as d3_Hook.d3t_ObjectEmitterState tells it.
int32_t d3t_ObjectEmitterState(d3_ParticleSystem* system, const d3_Object* parent, int32_t switch_off);

// The effects' steps.
bool d3t_ObjectEmitterStep(d3_ParticleSystem* system, uint32_t tick);
bool d3t_BloodStep(d3_ParticleSystem* system, uint32_t tick);
bool d3t_ExplosionStep(d3_ParticleSystem* system, uint32_t tick);
bool d3t_SmokeStep(d3_ParticleSystem* system, uint32_t tick);
bool d3t_DirtClodsStep(d3_ParticleSystem* system, uint32_t tick);

// Fills d3_Hook's effect entries (d3t_InstallHooks calls it).
void d3t_InstallEffectHooks();
