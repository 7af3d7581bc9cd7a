// The engine start-up and shut-down of game-d3d8, the frame of one scene in its fixed order,
// the recovery after a lost device, the rain and snow vertex buffers, the graphics start-up
// and close of the program, and the install call that puts this build's bodies into the hook
// tables. The draw paths the frame calls (render lists, objects, mirror, deferred parts,
// shadows, floor, water, sky, particles) are entries of d8_Draw with empty defaults, which
// the later parts of this layer fill.
#pragma once
#include <cstdint>

#include "engine3d/d3.h"
#include "host/d3d8/d8.h"

struct host_Window;
struct d3_Object;

namespace d8 {

struct d8_DrawOps {
  // Material of the next draws (alpha 0..1, emissive ARGB).
  void (*d3_SetMaterialColor)(float alpha, uint32_t emissive);
  // Floor (start-up with the detail level and flag value, close; the frame's preparation; the
  // camera's distance to the floor; the draw; the water with the animate flag).
  void (*d3_fl_Open)(int32_t detail, int32_t flag);
  void (*d3_fl_Close)();
  void (*d3_fl_Prepare)();
  float (*d3_fl_GetCameraDistance)();
  void (*d3_fl_Draw)();
  void (*d3_fl_DrawWater)(bool animate);
  // Shadows: start-up with the texture size, the frame's pass and drawing.
  void (*d3s_Open)(int32_t size);
  void (*d3s_ShadowPass)();
  void (*d3s_DrawShadows)();
  // The light fall-off table and the light list (capacity, device lights at most 8).
  void (*d3_InitLightFalloff)(int32_t capacity, int32_t device_lights);
  // Render lists (with shadow lights), the lamps' flicker, objects, the mirror, the deferred
  // groups (drawn in list order) and their pool emptied, the lists freed.
  void (*d3_BuildRenderLists)(bool shadow_lights);
  void (*d3_StepFlicker)();
  void (*d3_DrawObjects)();
  void (*d3_DrawMirror)();
  void (*d3_DrawDeferred)();
  void (*d3_EmptyDeferred)();
  void (*d3_FreeRenderLists)();
  // Sky, particles (their buffer made and released, every system drawn).
  void (*d3_sky_Draw)();
  void (*d3_par_CreateBuffer)();
  void (*d3_par_ReleaseBuffer)();
  void (*d3_par_DrawAll)();
  // Device loss: every default-pool buffer of the meshes, floors, skies and shadows released
  // and restored (the recovery switches through the universes itself).
  void (*ReleaseSceneBuffers)();
  void (*RestoreSceneBuffers)();
  // The 2D layer of this build: opened with the window, the screen size and the game path (1
  // ok); its back buffer, render-to-surface object and quad buffer released before a reset and
  // restored after it.
  int32_t (*d2_Open)(host_Window* window, int32_t width, int32_t height, const char* game_path);
  void (*d2_ReleaseDevice)();
  void (*d2_RestoreDevice)();
};
extern d8_DrawOps d8_Draw;
void d8_ResetDraw();

// The engine settings as this build keeps them after the start-up.
extern d3_Settings d3_EngineSettings;
extern float d3_HalfViewAngleH, d3_HalfViewAngleV;
extern uint32_t d3_FogColour8;
// Frame statistics of the last frame.
extern int32_t d3_FrameTriangles, d3_FrameVertices;
extern float d3_NearestHit;
extern int32_t d3_RenderDepth; // frames never nest

// This build's universe switch: false for n outside 0..63. A quick switch moves only the
// state; a full one also makes, rebuilds or frees the shadow height map and sets the fog.
bool d3_SetUniverse(int32_t n, bool quick);

bool d3_Open(const d3_Settings* settings);
void d3_DisposeAllUniverses();
void d3_RenderScene(int32_t unused, bool animate);
bool d3_RestoreDevice();
// The fog range of a frame: camera distance e to the floor, fog distance D and start S; the
// range stays as it is (false) when D is not above 0. e counts as at least 1.0.
bool d3_FrameFogRange(float e, float distance, float start, float* out_start, float* out_end);

extern host_D8Buffer* d3t_RainBuffer;
// The weather's pre-transformed batches (rain lines, snow triangles) drawn from those buffers.
// The engine settings the program opens the engine with at that screen size.
d3_Settings d8_EngineSettings(int32_t width, int32_t height, uint8_t windowed, int32_t texture_divider);
void d3t_DrawWeatherLines(const D3D_VERTEX_STRUCT* vertices, int32_t count);
void d3t_DrawWeatherTriangles(const D3D_VERTEX_STRUCT* vertices, int32_t count);
extern host_D8Buffer* d3t_SnowBuffer;
void d3t_CreateWeatherBuffers();
void d3t_ReleaseWeatherBuffers();

// The whole device-loss recovery of the window's activation: waits (in 250 ms steps, with
// wait_ms for tests) until the device may be reset, then releases, resets and restores in
// order. True when the device was reset.
bool d8_CheckDeviceLost(uint32_t wait_ms);

// The graphics start-up of this build (window mode 1 windowed) and its close.
int32_t main_OpenGraphics(int32_t window_mode);
void main_CloseGraphics();
// The gamma ramp from the [Gfx] brightness, contrast and gamma values.
void ls_ApplyGammaSettings();

// Puts this build's bodies into d3_Hook and sv_Op. The program's install function: installs
// nothing until the 2D layer of this build exists (the program runs the shell's start).
void d8_InstallHooks();
// The entries themselves (tests, and the program once the 2D layer is there).
void d8_InstallDeviceHooks();

} // namespace d8
