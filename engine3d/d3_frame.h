// What the frame and the device layer share: the one vertex format of the 3D drawing and the
// render settings the engine owns and the device layer applies.
#pragma once
#include <cstdint>

// Pre-transformed, pre-lit: screen x, y, depth 0..1, 1/w, diffuse ARGB, specular (alpha: the
// fog factor; the other bytes carry engine flags), u, v.
struct D3D_VERTEX_STRUCT {
  float x, y, z, rhw;
  uint32_t diffuse, specular;
  float u, v;
};
static_assert(sizeof(D3D_VERTEX_STRUCT) == 32);

// Byte 0: antialias, bilinear filtering, dither, perspective correction, subpixel,
// multitexture, mirrors (bits 0 to 6); byte 1: the shadow level (bits 0 to 2).
struct d3d_RenderSettings {
  uint8_t bits[2];
  int32_t fillmode;  // 1 point, 2 wireframe, 3 solid
  int32_t mipfilter; // 1 none, 2 point, 3 linear

  bool flag(int32_t bit) const { return (bits[0] >> bit) & 1; }
  void set(int32_t bit, bool on) { bits[0] = uint8_t(on ? bits[0] | (1u << bit) : bits[0] & ~(1u << bit)); }
  bool antialias() const { return flag(0); }
  bool bilinear_filtering() const { return flag(1); }
  bool dither() const { return flag(2); }
  bool perspective_correction() const { return flag(3); }
  bool subpixel() const { return flag(4); }
  bool multitexture() const { return flag(5); }
  bool mirrors() const { return flag(6); }
  int32_t shadows() const { return bits[1] & 7; }
  void set_shadows(int32_t level) { bits[1] = uint8_t((bits[1] & ~7u) | (uint32_t(level) & 7u)); }
};

// The engine's settings (bilinear, dither, perspective, subpixel and mirrors on, solid, point
// mips), and the copy the device layer applied last: mirrors and shadows are read from there.
extern d3d_RenderSettings d3d_RenderSettingsRecord;
extern d3d_RenderSettings d3d_AppliedSettings;

struct d3_Object;
struct d3_ts_Texture;

extern bool d3_FloorFog; // the floor-fog setting: the fog range follows the floor distance

// The frame entry of the frame driver: clears the view and draws the current universe.
void d3_DrawFrame();
void d3_RenderFrame(uint32_t mask, bool with_lights, bool advance_frame);
void d3_RenderScene(uint32_t mask, bool with_lights);
void d3_FrameTicks(uint32_t mask, bool do_ticks, bool advance_frame, bool all_universes);
// Wall time of the last frame's passes in nanoseconds, for the frame benchmark: the floor's
// tiles and polygons, the object walk (objects, figures and their shadows prepared), the sky,
// particles, lights and mirror, and the sorted list drawn through the device.
struct d3_PassTimes {
  int64_t floor, objects, effects, draw;
};
extern d3_PassTimes d3_LastPassTimes;
// Frames drawn per second, from the ticks between the last frames.
extern float d3_FramesPerSecond;
// The frame's mirror: none at the start of every frame, the first visible mirror after the walk.
extern d3_Object* d3_FrameMirror;

d3_Object* d3_PickObject(int32_t x, int32_t y, uint32_t mask, uint32_t pick_bits);
bool d3_GetObjectScreenRect(d3_Object* obj, int32_t rect[4]);
bool d3_ScreenToTextureUV(int32_t x, int32_t y, d3_Object* start, d3_ts_Texture* texture, float* u, float* v);

// 2D textures of the 2D layer, drawn by the device over the frame.
d3_ts_Texture* d3_LoadTexture2D(const char* name, int32_t with_alpha);
// Whether a loaded 2D texture has a picture the device can draw: its uploaded surface by
// default; game-d3d8 installs the test of its own 2D textures.
extern bool (*d3_HasTexture2D)(const d3_ts_Texture* texture);
void d3_ReleaseTexture2D(d3_ts_Texture* texture);
bool d3_DrawTexture2D(d3_ts_Texture* texture, int32_t x, int32_t y, float angle, float scale_x, float scale_y,
                      float alpha);
// engine3d's body of d3_DrawTexture2D (d3_Hook's default).
bool d3_DrawTexture2DEngine(d3_ts_Texture* texture, int32_t x, int32_t y, float angle, float scale_x, float scale_y,
                            float alpha);
