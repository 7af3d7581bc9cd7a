// Particles of game-d3d8: every live particle of the current universe's systems drawn as a
// point sprite from one dynamic vertex buffer of 4096 particles (position, point size and
// colour; without point sizes in the device's caps position and colour, the device's point
// size set to the mean of each texture group).
#pragma once
#include <cstdint>

#include "host/d3d8/d8.h"

struct d3_ParticleSystem;

namespace d8 {

constexpr int32_t D8_PAR_BUFFER = 4096;
constexpr uint32_t D8_PAR_FVF_SIZED = HOST_D8FVF_XYZ | HOST_D8FVF_PSIZE | HOST_D8FVF_DIFFUSE; // 0x62
constexpr uint32_t D8_PAR_FVF = HOST_D8FVF_XYZ | HOST_D8FVF_DIFFUSE;                          // 0x42

extern uint32_t d3_par_Fvf, d3_par_Stride;
extern host_D8Buffer* d3_par_Buffer;
extern int32_t d3_par_WritePos; // in particles
// Particles and point lists drawn by the last d3_par_DrawAll.
extern int32_t d3_par_Drawn, d3_par_Lists;

void d3_par_InitVertexFormat();
void d3_par_CreateBuffer();
void d3_par_ReleaseBuffer();
void d3_par_ExitBuffer();
void d3_par_DrawAll();
// false when the system disposed of itself.
bool d3_par_DrawSystem(d3_ParticleSystem* system);

void d8_InstallParticleHooks();

} // namespace d8
