// The picture surfaces of game-d3d8: a gfx_Surface record that wraps a managed texture, a
// render-target texture, an image surface in system memory or the device's back buffer, with
// the sizing rules of the device's caps, locking, the clipped copy (through the device or row
// by row), clearing and pixels; and the layer state the 2D layer keeps beside them (the screen
// surface, the white texture, the caps flags, the compression switch). The stand-in keeps every
// texel as 32-bit A8R8G8B8, so a locked surface has 32 bits per pixel whatever its format.
#pragma once
#include <cstdint>

#include "host/d3d8/d8.h"
#include "units/d2.v1/gfx.h"

namespace d8 {

// Creation flags of this build.
enum : uint32_t {
  GFX_D8_BACK_FORMAT = 0x01,
  GFX_D8_WRAP = 0x04,
  GFX_D8_RENDER_TARGET = 0x10,
  GFX_D8_IMAGE = 0x20,
};
constexpr uint32_t GFX_RECORD_BYTES = 92;

// Layer state.
extern gfx_Surface* gfx_ScreenSurface; // wraps the back buffer
extern gfx_Surface* gfx_WhiteTexture;  // 32 x 32, every texel white
extern uint32_t gfx_MaxTextureSide;
extern bool gfx_NeedsPow2, gfx_NeedsSquare;
extern bool gfx_Compression;       // shape textures go DXT5 while on
extern uint32_t gfx_ShapeFormat;   // A1R5G5B5
extern uint8_t gfx_KeyColour[3];   // the colour key of cut pieces (all 0: none)
// The caps flags from the device (after d2_Open or in tests).
void gfx_ReadCaps();

// The allocated size of a request by the caps flags (flag 0x10 makes it square).
void gfx_AllocSize(uint32_t width, uint32_t height, uint32_t flags, uint32_t* out_w, uint32_t* out_h);

// The screen surface: a wrapped back buffer, drawn into through quads only.
bool gfx_IsScreen(const gfx_Surface* s);

gfx_Surface* gfx_CreateSurface(const gfx_Surface* tmpl, uint32_t flags);
int32_t gfx_FreeSurface(gfx_Surface* s);
int32_t gfx_LockSurface(gfx_Surface* s);
int32_t gfx_UnlockSurface(gfx_Surface* s);
int32_t gfx_GetLevelDesc(const gfx_Surface* s, gfx_LevelDesc* out);
int32_t gfx_BlitEx(int32_t sx, int32_t sy, int32_t width, int32_t height, gfx_Surface* src, int32_t dx, int32_t dy,
                   gfx_Surface* dst, uint32_t mode);
// A texture rectangle (cut at 0) drawn into a surface through a temporary record.
int32_t gfx_BlitTexture(int32_t sx, int32_t sy, int32_t width, int32_t height, host_D8Texture* texture, int32_t dx,
                        int32_t dy, gfx_Surface* dst);
// A surface rectangle into the device texture of an engine texture (a texture form's page).
int32_t gfx_BlitToEngineTexture(int32_t sx, int32_t sy, int32_t width, int32_t height, gfx_Surface* src, int32_t dx,
                                int32_t dy, d3_ts_Texture* dst);
int32_t gfx_ClearSurface(gfx_Surface* s);
int32_t gfx_GetPixelRGB(int32_t x, int32_t y, const gfx_Surface* s, int32_t out[3]);
int32_t gfx_PutPixelRGB(int32_t x, int32_t y, int32_t red, int32_t green, int32_t blue, gfx_Surface* s);
void gfx_SetClip(int32_t x, int32_t y, int32_t width, int32_t height, gfx_Surface* s);

// The device objects of every surface still alive released (the records stay, empty): the
// device goes away after the 2D layer, and a record nobody freed must not outlive it with them.
void gfx_ReleaseDeviceObjects();

// Device loss: the screen surface's back buffer dropped and taken again.
void gfx_ReleaseBackBuffer();
void gfx_GetBackBuffer();

} // namespace d8
