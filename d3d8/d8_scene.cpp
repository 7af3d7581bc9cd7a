// The engine start-up and shut-down of game-d3d8, the scene frame, the device-loss recovery,
// the weather buffers, the graphics start-up and the install call (see d8_scene.h).
#include "d3d8/d8_scene.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "d3d8/d8_d2.h"
#include "d3d8/d8_d3d.h"
#include "d3d8/d8_extra.h"
#include "d3d8/d8_fl.h"
#include "d3d8/d8_gfx.h"
#include "d3d8/d8_obj.h"
#include "d3d8/d8_shadow.h"
#include "d3d8/d8_shp.h"
#include "d3d8/d8_sm.h"
#include "d3d8/d8_vesa.h"
#include "engine3d/d3_frame.h"
#include "engine3d/d3_hooks.h"
#include "engine3d/d3_morph.h"
#include "engine3d/d3_stock.h"
#include "engine3d/d3_universe.h"
#include "engine3d/d3_view.h"
#include "engine3d/d3_walk.h"
#include "units/d3_tools/d3t_weather.h"
#include "gamestate/gm_hooks.h"
#include "host/window.h"
#include "platform/err.h"
#include "platform/inp.h"
#include "platform/mem.h"
#include "shell/ingame/sv_weather.h"
#include "shell/master.h"
#include "shell/settings.h"
#include "shell/start.h"
#include "units/d2.v1/d2_win.h"
#include "shell/sv_ops.h"

namespace d8 {

// Opens and closes the 3D engine on a Direct3D 8 device, draws one frame of the current scene and
// brings the device's resources back after it is lost. main_OpenGraphics creates the device, then
// calls d3_Open; d3_RenderScene does nothing until that has set d3_EngineOpen. The frame and the
// recovery reach the draw paths through the d8_Draw table, so its entries must be installed before
// they are wanted. Default-pool resources are released before a reset and made again afterwards,
// and the install functions at the end connect all this to the hook tables.
d3_Settings d3_EngineSettings = {};
float d3_HalfViewAngleH = 0.0f, d3_HalfViewAngleV = 0.0f;
uint32_t d3_FogColour8 = 0;
int32_t d3_FrameTriangles = 0, d3_FrameVertices = 0;
float d3_NearestHit = 0.0f;
int32_t d3_RenderDepth = 0;
host_D8Buffer* d3t_RainBuffer = nullptr;
host_D8Buffer* d3t_SnowBuffer = nullptr;

namespace {

constexpr uint32_t RAIN_BYTES = 2560;  // 128 vertices of 20 bytes
constexpr uint32_t SNOW_BYTES = 5376;  // 192 vertices of 28 bytes
// The vertex formats fix the strides. 0x44 is a transformed position of four floats plus a diffuse
// colour, 16 + 4 = 20 bytes; 0x144 adds one pair of texture coordinates, 28 bytes. A change here
// must be carried into the byte sizes above and the template arguments of draw_weather.
constexpr uint32_t RAIN_FVF = 0x44, SNOW_FVF = 0x144;
constexpr uint32_t LOST_POLL_MS = 250;
constexpr int32_t GAME_VIEW_PANEL = 106;
// Start value of the nearest-hit search of a frame. If it is still there when the frame ends,
// nothing was hit and d3_RenderScene turns it into 0.
constexpr float NEAREST_START = 1e10f;

// Empty bodies for table entries. The callers in this layer don't test an entry for null, so each
// entry needs something to call.
void none() {}
void none_flag(bool) {}
// Until this build's floor draws, the camera's distance to the floor is the engine's own (a
// distance of 0 would pull the fog, and with it the far plane, onto the camera).
float floor_distance() { return d3_CurrentFloor ? d3_Hook.d3_fl_GetCameraDistance(d3_CurrentFloor) : 0.0f; }

// The default material with that alpha and emissive colour.
void material_colour(float alpha, uint32_t emissive) {
  if (!dd_Device) return;
  host_D8Material m = {};
  m.diffuse = {1.0f, 1.0f, 1.0f, alpha};
  m.ambient = {1.0f, 1.0f, 1.0f, 1.0f};
  // The emissive colour is ARGB with its alpha byte ignored: 0x00FF8000 gives red 1.0, green 128 /
  // 255 = 0.502 and blue 0.
  m.emissive = {float((emissive >> 16) & 0xFF) / 255.0f, float((emissive >> 8) & 0xFF) / 255.0f,
                float(emissive & 0xFF) / 255.0f, 0.0f};
  host_D8SetMaterial(dd_Device, &m);
}

// A new member of d8_DrawOps needs a default here, as one left out would be a null pointer that
// the frame calls. The initialisers must keep the order of the declaration. The default d2_Open
// answers 1, so that main_OpenGraphics goes on without a 2D layer.
constexpr d8_DrawOps DRAW_DEFAULTS = {
    .d3_SetMaterialColor = material_colour,
    .d3_fl_Open = [](int32_t, int32_t) {},
    .d3_fl_Close = none,
    .d3_fl_Prepare = none,
    .d3_fl_GetCameraDistance = floor_distance,
    .d3_fl_Draw = none,
    .d3_fl_DrawWater = none_flag,
    .d3s_Open = [](int32_t) {},
    .d3s_ShadowPass = none,
    .d3s_DrawShadows = none,
    .d3_InitLightFalloff = [](int32_t, int32_t) {},
    .d3_BuildRenderLists = none_flag,
    .d3_StepFlicker = none,
    .d3_DrawObjects = none,
    .d3_DrawMirror = none,
    .d3_DrawDeferred = none,
    .d3_EmptyDeferred = none,
    .d3_FreeRenderLists = none,
    .d3_sky_Draw = none,
    .d3_par_CreateBuffer = none,
    .d3_par_ReleaseBuffer = none,
    .d3_par_DrawAll = none,
    .ReleaseSceneBuffers = none,
    .RestoreSceneBuffers = none,
    .d2_Open = [](host_Window*, int32_t, int32_t, const char*) { return int32_t(1); },
    .d2_ReleaseDevice = none,
    .d2_RestoreDevice = none,
};

// Render states take 32-bit words, so a float travels as its bit pattern, not as a converted
// number: 1.0f is sent as 0x3F800000.
uint32_t float_bits(float f) {
  uint32_t u;
  memcpy(&u, &f, 4);
  return u;
}

// The view window's viewport and projection sent again (after a reset they are the device's
// defaults).
void apply_view(bool forget) {
  // Until a view window has been set, focal or height is 0 and there is nothing to send. The half
  // angles come from the window's half size over the focal length: 640 x 480 at focal 512 gives
  // about 32.0 degrees across and 25.1 down, and the projection takes twice the vertical one.
  const d3_ViewParams& v = d3_View;
  if (v.focal <= 0.0f || v.height <= 0.0f) return;
  d3_HalfViewAngleH = std::atan2(v.width * 0.5f, v.focal);
  d3_HalfViewAngleV = std::atan2(v.height * 0.5f, v.focal);
  // After a device reset the remembered values no longer match the device. A near and far of -1
  // fit no real view, so together with the viewport cache reset they keep the call below from
  // being taken for a repeat.
  if (forget) {
    d3d_ProjectionNear = d3d_ProjectionFar = -1.0f;
    d3d_ResetViewportCache();
  }
  d3d_SetViewport(2.0f * d3_HalfViewAngleV, v.width / v.height, v.width, v.height, v.left, v.top, v.near_z, v.far_z);
}

// The engine's view changes come through here with their own window but the focal length of
// d3_View. Before that is set the width stands in for it: 640 x 480 then gives a vertical angle of
// 2 * atan(240 / 640), about 41 degrees. The stored half angles are left alone.
void set_view_hook(float width, float height, float left, float top, float near_z, float far_z) {
  const float focal = d3_View.focal > 0.0f ? d3_View.focal : width;
  if (height <= 0.0f || focal <= 0.0f) return;
  d3d_SetViewport(2.0f * std::atan2(height * 0.5f, focal), width / height, width, height, left, top, near_z, far_z);
}

} // namespace

d8_DrawOps d8_Draw = DRAW_DEFAULTS;
// Puts back every default at once, which also drops the entries other parts have installed.
void d8_ResetDraw() { d8_Draw = DRAW_DEFAULTS; }

// Makes only the buffers that are missing, so a repeated call keeps the existing ones. A failed
// creation leaves null, and draw_weather then skips that kind of weather. Both lie in the default
// pool and must be released before a device reset.
void d3t_CreateWeatherBuffers() {
  if (!dd_Device) return;
  const uint32_t usage = HOST_D8USAGE_DYNAMIC | HOST_D8USAGE_WRITEONLY;
  if (!d3t_RainBuffer &&
      host_D8CreateVertexBuffer(dd_Device, RAIN_BYTES, usage, RAIN_FVF, HOST_D8POOL_DEFAULT, &d3t_RainBuffer) < 0)
    d3t_RainBuffer = nullptr;
  if (!d3t_SnowBuffer &&
      host_D8CreateVertexBuffer(dd_Device, SNOW_BYTES, usage, SNOW_FVF, HOST_D8POOL_DEFAULT, &d3t_SnowBuffer) < 0)
    d3t_SnowBuffer = nullptr;
}

void d3t_ReleaseWeatherBuffers() {
  host_D8BufferRelease(d3t_RainBuffer);
  host_D8BufferRelease(d3t_SnowBuffer);
  d3t_RainBuffer = d3t_SnowBuffer = nullptr;
}

namespace {

// The weather's pre-transformed vertices written into its buffer, one batch a draw.
template <uint32_t Stride, bool Textured>
void draw_weather(host_D8Buffer* vb, uint32_t type, const D3D_VERTEX_STRUCT* v, int32_t count, int32_t per_prim,
                  bool additive) {
  if (!dd_Device || !vb || !v || count < per_prim) return;
  const uint32_t capacity = (Textured ? SNOW_BYTES : RAIN_BYTES) / Stride;
  // Cuts the batch to the buffer and then to whole primitives; the rest is dropped. 200 line
  // vertices become 128, or 64 lines, and 7 triangle vertices become 6.
  const uint32_t n = std::min(uint32_t(count), capacity) / uint32_t(per_prim) * uint32_t(per_prim);
  uint8_t* out = nullptr;
  // The discard lock hands out new memory, so a batch still being drawn is neither waited for nor
  // overwritten.
  if (n == 0 || host_D8BufferLock(vb, 0, n * Stride, &out, HOST_D8LOCK_DISCARD) < 0 || !out) return;
  for (uint32_t i = 0; i < n; i++) {
    // The fields are copied one by one into the device's layout: position at 0, colour at 16,
    // texture coordinates at 20 for snow only. Stride must agree with these offsets and with the
    // vertex format set below.
    float xyzw[4] = {v[i].x, v[i].y, v[i].z, v[i].rhw};
    memcpy(out + i * Stride, xyzw, 16);
    memcpy(out + i * Stride + 16, &v[i].diffuse, 4);
    if (Textured) {
      const float uv[2] = {v[i].u, v[i].v};
      memcpy(out + i * Stride + 20, uv, 8);
    }
  }
  host_D8BufferUnlock(vb);
  d3d_SetBlendMode(128, additive ? 1u : 0u, 0, false, true);
  host_D8Texture* tex = Textured && sv_Snow ? d8_DeviceTexture(sv_Snow->texture) : nullptr;
  host_D8SetTexture(dd_Device, 0, tex);
  // Stage 0 as the blend leaves it, the texture's colour taken only when there is one.
  host_D8SetTextureStageState(dd_Device, 0, HOST_D8TSS_COLOROP, tex ? HOST_D8TOP_MODULATE : HOST_D8TOP_SELECTARG2);
  host_D8SetVertexShader(dd_Device, Textured ? SNOW_FVF : RAIN_FVF);
  host_D8SetStreamSource(dd_Device, 0, vb, Stride);
  host_D8DrawPrimitive(dd_Device, type, 0, n / uint32_t(per_prim));
  // Puts the stage back to modulate, since a draw without a texture has just changed it behind the
  // blend mode's back.
  host_D8SetTextureStageState(dd_Device, 0, HOST_D8TSS_COLOROP, HOST_D8TOP_MODULATE);
}

// Written by the d3d_SetBlendMode hook and read by the two draw functions below, so the weather
// has to request its blend before it sends its vertices.
bool g_weather_additive = false; // the weather's last blend request

} // namespace

void d3t_DrawWeatherLines(const D3D_VERTEX_STRUCT* v, int32_t count) {
  draw_weather<20, false>(d3t_RainBuffer, HOST_D8PT_LINELIST, v, count, 2, g_weather_additive);
}

void d3t_DrawWeatherTriangles(const D3D_VERTEX_STRUCT* v, int32_t count) {
  draw_weather<28, true>(d3t_SnowBuffer, HOST_D8PT_TRIANGLELIST, v, count, 3, g_weather_additive);
}

// Fails only for null settings. An engine that is already open is disposed of first, so the
// buffers and textures of the last opening are gone before new ones are made.
bool d3_Open(const d3_Settings* settings) {
  if (!settings) return false;
  if (d3_EngineOpen) d3_DisposeAllUniverses();
  d3_EngineSettings = *settings;
  d3_Settings& s = d3_EngineSettings;
  // Trims the kept copy, not the caller's record, so that the view ends at the screen edge: left
  // 100 and width 800 on an 800 wide screen leaves 700.
  if (s.view_left + s.view_width > float(s.screen_width)) s.view_width = float(s.screen_width) - s.view_left;
  if (s.view_top + s.view_height > float(s.screen_height)) s.view_height = float(s.screen_height) - s.view_top;
  // Counters, sentinels and the 64 universe records.
  d3_StartCore();
  d3_FrameTriangles = d3_FrameVertices = 0;
  d3_RenderDepth = 0;
  d3_FrameNumber = 0;
  d3_DevicePresent = dd_Device != nullptr;
  d3_Hardware = d3_DevicePresent;
  d8_Draw.d3_InitLightFalloff(512, int32_t(std::min<uint32_t>(dd_Caps.max_active_lights, 8)));
  d3_Hook.InitTextures(s.texture_count, s.hicolour_capacity, 0, 64);
  d3d_SetRenderStates(&d3d_RenderSettingsRecord);
  d3d_SetZMode(true);
  d8_Draw.d3_fl_Open(s.floor_detail, s.floor_flag);
  d3_fog_color = 0;
  d3d_TextureDivider = s.texture_divider;
  d8_Draw.d3s_Open(s.shadow_size);
  d3_Hook.d3_sky_InitColors();
  d3t_CreateWeatherBuffers();
  d3_EngineOpen = true;
  // The device's view caches were reset: the view goes in whole.
  d3_View.width = -1.0f;
  d3_SetViewWindow(s.view_width, s.view_height, s.view_left, s.view_top, s.near_z, s.far_z, s.focal, s.screen_width,
                   s.screen_height);
  // The set-view hook doesn't update the half angles, so the view is applied once more here, with
  // the caches kept.
  apply_view(false);
  d8_Draw.d3_par_CreateBuffer();
  return true;
}

void d3_DisposeAllUniverses() {
  if (!d3_EngineOpen) return;
  // Cleared first, so a second call returns at once and d3_RenderScene refuses to draw while the
  // engine is being taken down. The device itself stays, which lets d3_Open follow directly.
  d3_EngineOpen = false;
  // Every universe's objects, particle systems, floor and sky; then the shared stock.
  d3_StartCore();
  d3_FreeStockList();
  d8_ReleaseAllStockMeshes();
  d3_FreeAnimStock();
  d8_Draw.d3_par_ReleaseBuffer();
  d8_Draw.d3_FreeRenderLists();
  d8_Draw.d3_fl_Close();
  d3_Hook.d3s_Exit();
  d3_Hook.d3_ts_ExitTextures();
  d8_ReleaseDeviceTextures();
  d3t_ReleaseWeatherBuffers();
  d3_DevicePresent = false;
  d3_Hardware = false;
}

bool d3_FrameFogRange(float e, float distance, float start, float* out_start, float* out_end) {
  // The comparisons are written negated so that NaN fails them: a NaN distance is refused here and
  // a NaN e becomes 1 below.
  if (!(distance > 0.0f) || !out_start || !out_end) return false;
  // With the camera nearer to the floor than the fog distance, the fog ends at e and the start
  // shrinks in the same proportion. For distance 1000, start 600 and e 250 the end is 250 and the
  // start (1 - 750 / 1000) * 600 = 150. From e = 1000 upwards the range stays 600 to 1000.
  if (!(e >= 1.0f)) e = 1.0f;
  if (e >= distance) {
    *out_start = start;
    *out_end = distance;
  } else {
    *out_end = e;
    *out_start = (1.0f - (distance - e) / distance) * start;
  }
  return true;
}

void d3_RenderScene(int32_t, bool animate) {
  if (d3_RenderDepth < 0) d3_RenderDepth = 0;
  if (!d3_EngineOpen || d3_RenderDepth > 0 || !d3_CurrentCamera || !dd_Device) return;
  // Blocks a nested frame. There must be no return between here and the decrement at the end, or
  // no later frame would be drawn.
  d3_RenderDepth++;
  d3_NearestHit = NEAREST_START;
  host_D8Clear(dd_Device, HOST_D8CLEAR_TARGET | HOST_D8CLEAR_ZBUFFER, d3_fog_color, 1.0f, 0);
  const bool floor = d3_CurrentFloor != nullptr;
  if (floor) d8_Draw.d3_fl_Prepare();
  // The shadow level: the low three bits of the settings' second byte.
  const bool shadows = (d3d_SettingsWords[1] & 7) != 0;
  d8_Draw.d3_BuildRenderLists(shadows);
  if (animate) d8_Draw.d3_StepFlicker();
  // The shadow textures are rendered before d3d_BeginScene because each one opens and closes a
  // scene of its own on the same device, and Direct3D scenes can't nest.
  if (shadows) d8_Draw.d3s_ShadowPass();
  bool fog = d3_FogOn;
  if (fog) {
    float start = 0.0f, end = 0.0f;
    if (floor && d3_FrameFogRange(d8_Draw.d3_fl_GetCameraDistance(), d3_FogEnd, d3_FogStart, &start, &end))
      d3_SetFogRange(start, end);
    // A range without extent switches the fog off for this frame; d3_FogOn itself is not touched.
    fog = d3_FogLive.start < d3_FogLive.end;
    d3d_RenderState(HOST_D8RS_FOGSTART, float_bits(d3_FogLive.start));
    d3d_RenderState(HOST_D8RS_FOGEND, float_bits(d3_FogLive.end));
  }
  d3d_RenderState(HOST_D8RS_AMBIENT, 0xFFFFFFFFu);
  d3d_BeginScene(fog, d3_fog_color, true);
  d8_Draw.d3_sky_Draw();
  if (floor) d8_Draw.d3_fl_Draw();
  d3d_RenderState(HOST_D8RS_LIGHTING, 1);
  d8_Draw.d3_DrawObjects();
  d8_Draw.d3_DrawMirror();
  d8_Draw.d3_DrawDeferred();
  // The cull mode is sent and also noted in d3d_Blend, so that the record agrees with the device
  // for the next blend change.
  d3d_RenderState(HOST_D8RS_CULLMODE, d3d_Blend.two_sided == 1 ? HOST_D8CULL_NONE : HOST_D8CULL_CCW);
  d3d_Blend.cull = d3d_Blend.two_sided == 1 ? HOST_D8CULL_NONE : HOST_D8CULL_CCW;
  d3d_RenderState(HOST_D8RS_LIGHTING, 0);
  // Shadows, water and particles come after the objects, unlit, so that they blend over what has
  // already been drawn. The deferred pool is emptied only after d3_DrawDeferred has used it.
  if (shadows) d8_Draw.d3s_DrawShadows();
  if (floor) d8_Draw.d3_fl_DrawWater(animate);
  d8_Draw.d3_EmptyDeferred();
  d8_Draw.d3_par_DrawAll();
  d3d_EndScene();
  if (d3_NearestHit == NEAREST_START) d3_NearestHit = 0.0f;
  d3_FrameNumber++;
  d3_RenderDepth--;
}

// A Direct3D 8 reset fails while default-pool resources exist, so they are released first. Success
// is judged by testing the device afterwards; if that fails nothing is remade here and the result
// is false. The render states and the view are sent again because a reset returns them to
// defaults.
bool d3_RestoreDevice() {
  d8_Draw.d3_par_ReleaseBuffer();
  d8_Draw.ReleaseSceneBuffers();
  dd_ReleaseDeviceObjects();
  dd_ResetDevice();
  bool reset = false;
  if (dd_TestDevice() >= 0) {
    dd_RestoreDeviceObjects();
    d3d_SetRenderStates(nullptr);
    apply_view(true);
    d8_Draw.d3_par_CreateBuffer();
    d8_Draw.RestoreSceneBuffers();
    reset = true;
  }
  return reset;
}

bool d8_CheckDeviceLost(uint32_t wait_ms) {
  const int32_t r = dd_TestDevice();
  // A working device needs no recovery, and HOST_D8_E_FAIL is treated as having no device to
  // recover. A device that is already ready for its reset passes the loop below without waiting.
  if (r >= 0 || r == HOST_D8_E_FAIL) return false;
  host_Window* window = host_WindowMain();
  // A headless window does not wait: it gives up after as many polls as ten seconds would take.
  for (int32_t polls = 0; dd_TestDevice() != HOST_D8_DEVICENOTRESET; polls++) {
    // A close while waiting ends the wait; so does a device that went away.
    if (!window || host_WindowCheckQuit(window, wait_ms) || dd_TestDevice() == HOST_D8_E_FAIL) return false;
    if (host_WindowIsHeadless(window) && polls >= 40) return false;
  }
  // The weather buffers and the 2D layer are not covered by d3_RestoreDevice, so they are released
  // before it and made again after it, in reverse order.
  d3t_ReleaseWeatherBuffers();
  d8_Draw.d2_ReleaseDevice();
  const bool reset = d3_RestoreDevice();
  d8_Draw.d2_RestoreDevice();
  d3t_CreateWeatherBuffers();
  return reset;
}

void ls_ApplyGammaSettings() {
  const ls_SettingsRecord& g = ls_Settings;
  const float b[4] = {g.brightness_r, g.brightness_g, g.brightness_b, g.brightness_a};
  const float c[4] = {g.contrast_r, g.contrast_g, g.contrast_b, g.contrast_a};
  const float gm[4] = {g.gamma_r, g.gamma_g, g.gamma_b, g.gamma_a};
  float offset[3], scale[3], exponent[3];
  d8_GammaParams(b, c, gm, offset, scale, exponent); // the advanced panel's formula
  dd_SetGamma(offset, scale, exponent);
}

d3_Settings d8_EngineSettings(int32_t w, int32_t h, uint8_t windowed, int32_t texture_divider) {
  d3_Settings s = {};
  s.screen_width = w;
  s.screen_height = h;
  s.bits = 16;
  s.mode = 0;
  s.windowed = windowed;
  s.polygon_capacity = 64000;
  s.texture_count = 4096;
  s.hicolour_capacity = 8;
  s.z_depth = 32;
  memcpy(s.compressed_format, "DXT1", 4);
  s.floor_flag = 1;
  s.reserved = 0;
  s.floor_detail = 0;
  s.texture_divider = texture_divider;
  s.shadow_size = 32;
  s.view_width = float(w);
  s.view_height = float(h);
  s.near_z = 4.0f;
  s.far_z = 12000.0f;
  // The focal length is 0.8 times the width: 640 at 800, 819.2 at 1024. The horizontal view angle
  // is therefore about 64 degrees at any resolution, and only the vertical one follows the
  // screen's shape.
  s.focal = 512.0f / (640.0f / float(w));
  return s;
}

int32_t main_OpenGraphics(int32_t window_mode) {
  ls_ReadGameIni();
  // A resolution index beyond the table falls back to entry 0, for width and height alike. The ini
  // file must have been read by now, as the index comes from it.
  const int32_t w = LS_DISPLAY_SIZE[ls_Settings.cur_res < LS_DISPLAY_SIZES ? ls_Settings.cur_res : 0].width;
  const int32_t h = LS_DISPLAY_SIZE[ls_Settings.cur_res < LS_DISPLAY_SIZES ? ls_Settings.cur_res : 0].height;
  main_GameView = {0, 0, w - GAME_VIEW_PANEL, h};
  host_Window* window = host_WindowMain();
  const uint8_t windowed = window_mode == 1 ? 1 : 0;
  if (windowed) host_WindowSetSize(window, w, h);

  const d3_Settings s = d8_EngineSettings(w, h, windowed, ls_Start.texture_divider);
  sv_Op.d3_SetDetail(2, 1);

  dd_ConfiguredWidth = uint32_t(w);
  dd_ConfiguredHeight = uint32_t(h);
  dd_EnumAdapters(uint32_t(w), uint32_t(h), windowed);
  // Each failing step names itself through main_SetFailedStep and returns 0. What earlier steps
  // have opened is not undone here. The adapter list is freed on both paths, as it is needed only
  // to choose the mode.
  if (!dd_CreateDevice(window, dd_ChooseMode, windowed, 1)) {
    err_Message("D3D8.1 failed!");
    main_SetFailedStep("cannot create the Direct3D 8 device");
    // The shut-down after the failed start stops the memory and the error handler, after the
    // file system that still holds blocks of that memory.
    dd_FreeAdapters();
    return 0;
  }
  dd_FreeAdapters();
  if (!d3_Open(&s)) {
    main_SetFailedStep("cannot open the engine");
    return 0;
  }
  sv_Op.d3_CreateEditorCameras();
  host_WindowShowCursor(window, 0);
  inp_Open(window, nullptr, windowed ? 6u : 1u);
  if (!windowed) inp_SetMouseSpeed(80);
  gm_Hook.ls_ApplyGameSpeed();
  sv_Op.d3_SetFolders("textures/", "animations/", "objects/", "groups/", "scripts/", "forms\\");
  sv_Op.ls_ApplyGfxSettings();
  if (!d8_Draw.d2_Open(window, w, h, ls_Start.game_path)) {
    main_SetFailedStep("cannot open the 2D layer (gfx/vobra.gfx of the game path)");
    return 0;
  }
  inp_MinX = 0;
  inp_MaxX = w - 8;
  inp_MinY = 0;
  inp_MaxY = h;
  sv_PumpMessages();
  return 1;
}

// The 2D layer and the device's buffers, meshes and textures go before the device they were made
// from. The wrappers' remembered state is cleared last, since it describes a device that no longer
// exists.
void main_CloseGraphics() {
  ::d2_Close();
  gfx_ReleaseDeviceObjects();
  d3t_ReleaseWeatherBuffers();
  d8_ReleaseAllStockMeshes();
  d8_ReleaseDeviceTextures();
  dd_Release();
  d3d_ResetWrappers();
}

void d8_InstallDeviceHooks() {
  d3_Hook.d3_DisposeAllUniverses = d3_DisposeAllUniverses;
  d3_Hook.d3d_SetView = set_view_hook;
  d3_Hook.d3d_SetRenderStates = d3d_SetRenderStates;
  d3_Hook.d3d_SetZMode = d3d_SetZMode;
  d3_Hook.d3d_BeginScene = [](bool fog, uint32_t colour, bool z) {
    d3d_BeginScene(fog, colour, z);
    return dd_Device != nullptr;
  };
  d3_Hook.d3d_EndScene = d3d_EndScene;
  // Rain and snow: their blend request, lines and triangles into this build's buffers.
  d3_Hook.d3d_SetBlendMode = [](bool, bool glow, bool) {
    g_weather_additive = glow;
    return true;
  };
  d3_Hook.d3d_DrawLines = d3t_DrawWeatherLines;
  d3_Hook.d3d_DrawTriangles = [](D3D_VERTEX_STRUCT* v, int32_t count) { d3t_DrawWeatherTriangles(v, count); };
  sv_Op.main_OpenGraphics = main_OpenGraphics;
  sv_Op.main_CloseGraphics = main_CloseGraphics;
  // d8_InstallHooks replaces this entry with d2_Present, so the plain flip stays only where the
  // device hooks are installed alone.
  sv_Op.dd_Flip = dd_Flip;
  sv_Op.dd_CheckDeviceLost = [] { d8_CheckDeviceLost(LOST_POLL_MS); };
  // The scene, then the engine's step of every object's animation (camera flights, key-frame
  // and morph animations, animated textures); the scene already counted the frame.
  sv_Op.d3_RenderFrame = [] {
    d3_RenderScene(0, true);
    d3_FrameTicks(D3_WALK_MESH, true, false, true);
  };
  sv_Op.ls_ApplyGfxSettings = [] {
    ls_ApplyGfxSettings();
    ls_ApplyGammaSettings();
  };
}

// The order matters: the device hooks come first because later steps replace some of their
// entries, and the shadow hooks save whatever scene-buffer entries they find and call them in
// turn.
void d8_InstallHooks() {
  d8_InstallDeviceHooks();
  d8_Install2DHooks();
  d8_InstallObjectHooks();
  d8_Draw.d2_Open = [](host_Window*, int32_t width, int32_t height, const char* game_path) {
    return ::d2_Open(nullptr, width, height, game_path);
  };
  d8_Draw.d2_ReleaseDevice = [] {
    gfx_ReleaseBackBuffer();
    shp_ReleaseQuadBuffer();
  };
  d8_Draw.d2_RestoreDevice = [] {
    gfx_GetBackBuffer();
    shp_CreateQuadBuffer();
  };
  sv_Op.dd_Flip = d2_Present;
  // Movies, screenshots, the advanced graphics panel and the map drag.
  d8_InstallAdditions();
  // Floor, water and sky.
  d8_InstallFloorHooks();
  // Walk-grid footprints and the ray, shadows, the universe switch.
  d8_InstallWalkGridHooks();
  d8_InstallShadowHooks();
  d3_Hook.d3_SetUniverse = d3_SetUniverse;
}

} // namespace d8
