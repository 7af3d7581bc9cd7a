// Engine start-up and shut-down, the hardware switch, the graphics options and the warm-up of
// a scene's textures on the device. Opening and closing leave the allocator's counters as
// they found them, so the engine opens and closes in one process as often as wanted.
#include <cstring>
#include <initializer_list>

#include "engine3d/d3.h"
#include "engine3d/d3_drawdata.h"
#include "engine3d/d3_drawlist.h"
#include "engine3d/d3_frame.h"
#include "engine3d/d3_morph.h"
#include "engine3d/d3_stock.h"
#include "engine3d/d3_view.h"
#include "platform/rnd.h"
#include "units/dd_vesa/dd_driver.h"
#include "units/dd_vesa/dd_vesa.h"

// Brings the engine up on a display mode with an optional 3D device, takes it down again and
// changes graphics options while it runs. Opening goes from the display to the device, then to the
// core, the polygon lists, textures, floor and shadows, and only near its end is the engine marked
// open; closing finishes with the device and the display. The settings are worked on in the copy
// g_settings. Whether a device exists (d3_DevicePresent) is kept apart from whether it is in use
// (d3_Hardware), so drawing can change between the two without reopening.
uint8_t d3_RandomTable[256][256];

namespace {

d3_Settings g_settings = {};
int32_t g_shadow_mode = 1;
int32_t g_texture_detail = 0;

// Adds up the set bits of the back buffer's three colour masks: a 5-6-5 format gives 16. Without a
// back buffer the masks stay zero and so does the result.
int32_t channel_bits() {
  host_DDPixelFormat f = {};
  if (dd_BackBuffer) host_DDSurfaceGetPixelFormat(dd_BackBuffer, &f);
  int32_t n = 0;
  for (uint32_t m : {f.r_mask, f.g_mask, f.b_mask})
    for (; m; m >>= 1) n += int32_t(m & 1);
  return n;
}

// Scales a draw to a byte; 16384 × 256 / 32767 gives 128. A product that reaches 256 wraps to 0 in
// the cast.
uint8_t random_byte() { return uint8_t(rnd_LocalRand() * 256 / 32767); }

// Fills the table, then swaps every cell with a randomly chosen one, 15 times over. Swapping only
// moves values, so how often each byte occurs is settled by the first pass.
void fill_random_table() {
  for (auto& row : d3_RandomTable)
    for (uint8_t& b : row) b = random_byte();
  for (int32_t round = 0; round < 15; round++) {
    for (int32_t y = 0; y < 256; y++) {
      for (int32_t x = 0; x < 256; x++) {
        const uint8_t ry = random_byte(), rx = random_byte();
        const uint8_t t = d3_RandomTable[y][x];
        d3_RandomTable[y][x] = d3_RandomTable[ry][rx];
        d3_RandomTable[ry][rx] = t;
      }
    }
  }
}

void free_shadows(d3_Object* obj) { d3_Hook.d3s_FreeObjectShadows(obj); }
void reset_shadows(d3_Object* obj) { d3_Hook.d3s_ResetObjectShadows(obj); }

// Precaches those textures of one object that are not marked resident. The mark sits on the
// texture itself, so one shared by several objects is precached once per walk. The device scene
// begins at the first texture that needs it, and *started tells d3_RestoreTextures whether there
// is a scene to end.
int32_t restore_one(d3_Object* obj, void* started) {
  d3_LOD* lod = obj->lod;
  if (!lod || !lod->textures || !lod->geometry) return 1;
  for (int32_t i = 0; i < lod->geometry->tex_columns; i++) {
    d3_ts_Texture* t = lod->textures[i];
    if (!t || !t->surftext || (t->flags & D3_TEX_RESIDENT)) continue;
    if (!*static_cast<bool*>(started)) {
      d3_Hook.d3d_BeginScene(false, 0, false);
      *static_cast<bool*>(started) = true;
    }
    d3_Hook.d3d_PrecacheTexture(t->surftext);
    t->flags |= D3_TEX_RESIDENT;
  }
  return 1;
}

int32_t clear_resident(d3_Object* obj, void*) {
  d3_LOD* lod = obj->lod;
  if (lod && lod->textures && lod->geometry)
    for (int32_t i = 0; i < lod->geometry->tex_columns; i++)
      if (lod->textures[i]) lod->textures[i]->flags &= uint8_t(~D3_TEX_RESIDENT);
  return 1;
}

} // namespace

// Opens the engine from a copy of the settings, closing a running engine first. Null settings
// return before anything is touched. False otherwise means that the display could not be set up; a
// missing or failing device does not stop the opening.
bool d3_Open(const d3_Settings* settings, host_Window* window, void*) {
  if (!settings) return false;
  if (d3_EngineOpen) d3_DisposeAllUniverses();
  d3_DevicePresent = false;
  g_settings = *settings;
  d3_Settings& s = g_settings;
  // A view that reaches past the screen's edge is cut and its origin kept: left 100 and width 600
  // on a screen 640 wide leave a width of 540.
  if (s.view_left + s.view_width > float(s.screen_width)) s.view_width = float(s.screen_width) - s.view_left;
  if (s.view_top + s.view_height > float(s.screen_height)) s.view_height = float(s.screen_height) - s.view_top;
  // These modes take back the hardware request before it is looked at below, so no device is
  // created for them.
  if (s.mode == DD_MODE_DRAWDIB || s.mode == DD_MODE_DIRECTWINDOWSOFT || s.mode == DD_MODE_FULLSCREENSOFT) s.hardware = 0;
  bool device = false;
  if (s.mode != DD_MODE_DRAWDIB) {
    if (!dd_CreateDD(s.mode, s.bits, window, 0)) return false;
    if (s.hardware) device = d3_Hook.d3d_CreateD3D(s.bits, window, 0);
  }
  if (!dd_SetMode(s.screen_width, s.screen_height, s.bits, s.mode, window, s.mode_option, 0)) {
    // The device was created after the display object and is released before it, the same order as
    // in d3_DisposeAllUniverses.
    if (device) d3_Hook.d3d_ReleaseDevice();
    dd_Close();
    return false;
  }
  // Scratch points, sentinels, the universes and the view of the defaults.
  d3_StartCore();
  d3_Hook.d3_par_Init();
  d3_Hook.d3_InitLightFalloff(512, 1);
  d3_Hook.d3_sky_InitColors();
  dd_SetLineClip(int32_t(s.view_left), int32_t(s.view_top), int32_t(s.view_left + s.view_width) - 1,
                 int32_t(s.view_top + s.view_height) - 1);
  for (d3_SpanProc& p : d3_SpanRoutines) p = d3_SpanNothing;
  d3_AllocPolyLists(s.polygon_capacity > 0 ? s.polygon_capacity : 64000);
  d3_FrameNumber = 0;
  s.frame_counter = 0;
  d3_Hook.InitTextures(s.texture_count, 0, s.mip_shift, 64);
  if (device) {
    uint32_t fourcc;
    memcpy(&fourcc, s.compressed_format, 4);
    // A device that fails here is released and the variable turns false, so opening goes on
    // without hardware drawing.
    device = d3_Hook.d3d_InitDevice(8, fourcc, channel_bits(), s.z_depth);
    if (device) {
      d3_Hook.d3d_SetRenderStates(&d3d_RenderSettingsRecord);
      d3_Hook.d3d_SetZMode(false);
      d3_fog_color = 0;
      g_texture_detail = s.texture_detail;
    } else {
      d3_Hook.d3d_ReleaseDevice();
    }
  }
  // Has to be set before d3_SetHardwareMode below, which grants hardware only when a device is
  // present.
  d3_DevicePresent = device;
  // Only the low two bits of the shift count, so the second argument is 64, 32, 16 or 8.
  d3_Hook.d3_fl_Open(1024, 64 >> (s.floor_tile_shift & 3), s.floor_detail, s.floor_divide_shift);
  d3_ShadowCollector = SpawnObject(D3_TYPE_MESH, "shadow_fake");
  if (d3_ShadowCollector) {
    d3_ShadowCollector->attach = 3;
    d3_ShadowCollector->flags_b |= D3_B_NEVERCULL;
    AddObjectDrawData(d3_ShadowCollector);
  }
  d3_Hook.d3s_Init(s.shadow_size, 128, 64, 32, 0, 64, 32);
  // The engine is not marked open yet, so this skips the object walk, the texture upload and the
  // relighting meant for a switch in a running scene.
  d3_SetHardwareMode(device);
  d3_EngineOpen = true;
  // The device's view cache was reset: set the view in full, whatever the core left in force.
  d3_View.width = -1.0f;
  d3_SetViewWindow(s.view_width, s.view_height, s.view_left, s.view_top, s.near_z, s.far_z, s.focal, s.screen_width,
                   s.screen_height);
  dd_TargetCleared = dd_ZCleared = 0;
  fill_random_table();
  return true;
}

// Does nothing on a closed engine, so a second call has no effect. The shadow collector is
// disposed of while the core still stands, and its pointer is cleared, before d3_StartCore empties
// the universes.
void d3_DisposeAllUniverses() {
  if (!d3_EngineOpen) return;
  const bool device = d3_DevicePresent;
  if (d3_ShadowCollector) {
    d3_DisposeObject(d3_ShadowCollector);
    d3_ShadowCollector = nullptr;
  }
  d3_EngineOpen = false;
  d3_Hook.d3_sky_FreeCurrent();
  d3_StartCore(); // disposes every universe's roots, floor, sky, particles and events
  d3_FreeStockList();
  d3_FreeAnimStock();
  d3_Hook.MirrorFreeBuffer();
  d3_Hook.d3s_Exit();
  d3_Hook.d3_ResetLightCounters();
  d3_FreePolyLists();
  d3_Hook.d3_fl_Close();
  d3_Hook.d3_ts_ExitTextures();
  if (device) d3_Hook.d3d_ReleaseDevice();
  d3_DevicePresent = false;
  d3_Hardware = false;
  d3d_AppliedSettings = {};
  dd_Close();
}

bool d3_IsOpen() { return d3_EngineOpen; }

// Switches hardware drawing and returns the state really in force, which stays false without a
// device. The shadow, floor cache and sky steps run whenever hardware ends up on; re-uploading and
// relighting need an actual change in an open engine.
bool d3_SetHardwareMode(bool on) {
  const bool was = d3_Hardware;
  d3_Hardware = on && d3_DevicePresent;
  if (d3_Hardware && d3_EngineOpen) d3_ForEachObject(d3_CurrentUniversePtr, nullptr, D3_WALK_MESH, free_shadows);
  if (d3_Hardware) d3_Hook.d3_fl_FlushTextureCache();
  if (d3_Hardware && d3_CurrentSky) d3_Hook.d3_sky_Setup(d3_CurrentSky, 1);
  if (d3_Hardware != was && d3_EngineOpen) {
    d3_InvalidateUniverse(false);
    d3_Hook.d3_ts_UploadAllTextures(1, nullptr);
    d3_Hook.d3_LightCalc(1);
  }
  return d3_Hardware;
}

void d3_ApplyGfxOptions(int32_t floor_detail, int32_t floor_texture_size, int32_t texture_detail, int32_t shadow_mode,
                        void (*progress)(int32_t done, int32_t index, int32_t total)) {
  // Only the low three bits are kept, so the comparison below sees the value that would be stored.
  shadow_mode &= 7;
  if (shadow_mode != g_shadow_mode || texture_detail != g_texture_detail) {
    g_shadow_mode = shadow_mode;
    d3d_RenderSettingsRecord.set_shadows(shadow_mode);
    d3_ForEachObject(d3_CurrentUniversePtr, nullptr, D3_WALK_MESH | D3_WALK_HIDDEN, reset_shadows);
  }
  d3_Hook.d3_fl_SetDetail(floor_detail);
  d3_Hook.d3_fl_SetTextureSize(floor_texture_size);
  // The block above compares the texture detail but does not store it, so the old value is still
  // here to be tested. Storing it earlier would skip the upload.
  if (texture_detail != g_texture_detail) {
    d3_Hook.d3_fl_FlushTextureCache();
    g_texture_detail = texture_detail;
    d3_Hook.d3_ts_UploadAllTextures(1, progress);
  }
}

// Clears the resident marks of all meshes before precaching, since restore_one passes over marked
// textures. The marks need a walk of their own: cleared object by object, a shared texture would
// be precached again for each user.
void d3_RestoreTextures(bool with_floor) {
  d3_WalkObjects(d3_CurrentUniversePtr, nullptr, D3_WALK_MESH, clear_resident, nullptr);
  bool started = false;
  d3_WalkObjects(d3_CurrentUniversePtr, nullptr, D3_WALK_MESH, restore_one, &started);
  if (started) d3_Hook.d3d_EndScene();
  d3_WalkObjects(d3_CurrentUniversePtr, nullptr, D3_WALK_MESH,
                 [](d3_Object* o, void*) -> int32_t { return d3_Hook.d3_PreloadObjectTextures(o) ? 1 : 0; }, nullptr);
  if (with_floor && d3_CurrentFloor) d3_Hook.d3_fl_RestoreTextures(d3_CurrentFloor);
}
