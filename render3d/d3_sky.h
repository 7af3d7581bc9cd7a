// The sky: a 6 × 8 grid of screen vertices over the view at the greatest depth whose texture
// coordinates follow the direction each vertex looks into, with fog by the direction's height
// and a list of scrolling, fading layers drawn first in their own scene without the z-buffer.
#pragma once
#include <cstdint>

#include "engine3d/d3_frame.h"
#include "engine3d/d3_types.h"

constexpr int32_t D3_SKY_ROWS = 6, D3_SKY_COLS = 8, D3_SKY_VERTICES = 48, D3_SKY_INDICES = 210;

struct d3_sky_Layer {
  float u_repeat, u_scroll, scroll_speed;
  float fade_pos, fade_speed;
  float v_offset, v_scale;
  d3_ts_Texture* texture; // null: failed to load, skipped
  uint32_t blend;
  uint8_t alpha_from, alpha_to, alpha;
  d3_sky_Layer* next;
};

struct d3_Sky {
  D3D_VERTEX_STRUCT vertices[D3_SKY_VERTICES];
  float dirs[D3_SKY_VERTICES][4]; // world direction and its angle about the vertical in camera space
  uint16_t indices[D3_SKY_INDICES];
  uint8_t colour[4]; // blue, green, red, brightness
  int32_t vertex_count; // -1: project at the next draw
  int32_t index_count;
  float heading, horizon, fog_base, fog_scale;
  d3_sky_Layer* layers;
  uint32_t last_tick;
  float elapsed;
  float corners[4][3]; // camera-space directions of the view's corners
};

d3_Sky* d3_sky_Create(float horizon, float fog_base, float fog_scale);
void d3_sky_Setup(d3_Sky* sky, int32_t rebuild);
// Projects the grid for a camera-to-world rotation (rows of the matrix).
void d3_sky_Project(d3_Sky* sky, const d3_Matrix* camera_to_world);
// 0 full fog, 255 none.
uint8_t d3_sky_FogFactor(const d3_Sky* sky, float height);
d3_sky_Layer* CreateLayer(d3_Sky* sky, bool at_front, const char* texture, uint32_t blend, float u_repeat,
                          float u_scroll, float v_scale, float v_offset);
void d3_sky_SetLayerSpeed(d3_Sky* sky, d3_sky_Layer* layer, float speed);
// A time at or below 0 stops a running fade at the current alpha.
void d3_sky_FadeLayer(d3_Sky* sky, d3_sky_Layer* layer, int32_t alpha, int32_t time);
void d3_sky_SetLayerTexture(d3_sky_Layer* layer, const char* texture);
void d3_sky_RemoveLayer(d3_Sky* sky, d3_sky_Layer* layer);
void d3_sky_Free(d3_Sky* sky);
void d3_sky_FreeCurrent();
// The layers' fades and scrolls advanced by the ticks since the last draw; the first layer to
// draw (the last opaque plain one, else the first).
d3_sky_Layer* d3_sky_Advance(d3_Sky* sky, uint32_t now);
void d3_sky_Draw(d3_Sky* sky);
void d3_sky_InitColors();

// The light sets' sky colours: a step count and five colours (0x00RRGGBB).
extern int32_t d3_sky_ColourSteps;
extern uint32_t d3_sky_Colours[5];

void d3_sky_InstallHooks();
