// Rain and snow: particles in a unit cube around the camera, moved by wind and gravity,
// shifted by the camera's turns and moves, projected by this unit and drawn in a scene pass of
// their own after the 3D scene (rain as short lines, snow as textured triangles). Counts and
// winds fade by commands over ticks of the time base. Every draw of a particle's values comes
// from the local stream: what it changes is only shown.
#pragma once
#include <cstdint>
#include <span>

#include "engine3d/d3_types.h"

struct d3t_Drop {
  float x, y, z;   // camera axes, each in [-1, 1)
  float length;    // rain: streak length per tick's motion; snow: size factor
  float wind, fall; // shares of wind and gravity in the velocity
  float sx1, sy1, sx2, sy2;
};

struct d3t_RainInfo {
  int32_t count, allocated, count_from, count_to;
  d3t_Drop* drops;
  float wind_from_x, wind_from_z, wind_x, wind_z, wind_to_x, wind_to_z;
  uint32_t last_tick, count_start, count_end, wind_start, wind_end;
  d3_Vec3 camera_angles, camera_pos;
};

struct d3t_SnowInfo {
  int32_t count, allocated, count_from, count_to;
  d3t_Drop* flakes;
  float wind_from_x, wind_from_z, wind_x, wind_z, wind_to_x, wind_to_z;
  float cover; // raised by command 3; read by nothing
  uint32_t last_tick, count_start, count_end, wind_start, wind_end;
  d3_Vec3 camera_angles, camera_pos;
  d3_ts_Texture* texture;
};

// Commands of d3t_SetRain and d3t_SetSnow.
enum : int32_t {
  D3T_WEATHER_COUNT = 0,      // count: at once
  D3T_WEATHER_FADE_COUNT = 1, // count, ticks
  D3T_WEATHER_FADE_WIND = 2,  // wind x, wind z (thousandths), ticks
  D3T_WEATHER_COVER = 3,      // value (snow only)
};

d3t_RainInfo* d3t_CreateRain(int32_t count);
int32_t d3t_FreeRain(d3t_RainInfo* rain);
// The integers as commands; 0 when growing the list failed (the rest is not run), else 1. A
// command cut short by the span's end is not run.
int32_t d3t_SetRain(d3t_RainInfo* rain, std::span<const int32_t> commands);
void d3t_DrawRain(d3t_RainInfo* rain);

d3t_SnowInfo* d3t_CreateSnow(int32_t count);
// Frees the record and brings back the textures and floors drawn under snow.
int32_t d3t_FreeSnow(d3t_SnowInfo* snow);
int32_t d3t_SetSnow(d3t_SnowInfo* snow, std::span<const int32_t> commands);
int32_t d3t_DrawSnow(d3t_SnowInfo* snow);

// Engine start-up and shut-down: the snow ground texture.
void d3t_InitSnowTexture();
void d3t_FreeEffectTables();
