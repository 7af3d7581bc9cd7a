// Graphics surfaces: the one picture type of the 2D layer, a rectangle of pixels with a clip
// rectangle, in plain memory, in a DirectDraw surface of its own, or wrapping one of the
// display's. Creation, release, locking, the clipped copy, clearing, pixels and rectangles.
// Clip rectangles are cut to the surface whenever they are used.
#pragma once
#include <cstdint>

#include "host/ddraw.h"

struct host_D8Texture;
struct host_D8Surface;
struct d3_ts_Texture;

// Creation flags.
enum : uint32_t {
  GFX_SCREEN_FORMAT = 0x01, // bits per pixel of the display; a DirectDraw surface in the back buffer's format
  GFX_DIRECTDRAW = 0x02,    // create a DirectDraw surface
  GFX_WRAP = 0x04,          // wrap the template's DirectDraw surface, or without one its pixels and pitch
  GFX_SYSTEM_MEMORY = 0x08, // a created DirectDraw surface lives in system memory
};

constexpr uint32_t GFX_BLIT_KEYED = 0x01; // gfx_BlitEx: skip source pixels of the colour key

struct gfx_Surface {
  uint32_t flags; // copied from the template, not read here
  int32_t width;
  int32_t height;
  int32_t pitch;        // bytes
  int32_t pitch_pixels; // pitch ÷ bytes per pixel
  uint8_t bpp;          // 8, 15, 16, 24 or 32
  uint8_t* pixels;      // top row; for a DirectDraw surface only while locked. A wrapped bottom-up
                        // frame has a negative pitch
  host_DDSurface* dds;  // null for a memory surface
  int32_t clip_x0, clip_y0; // inclusive
  int32_t clip_x1, clip_y1; // exclusive
  int32_t locked;
  int32_t wraps;      // the DirectDraw surface belongs to someone else
  int32_t no_hw_blit; // the driver refused a copy with this surface: rows are copied by hand
  // game-d3d8's surfaces: a device texture, an image surface or a wrapped device surface.
  host_D8Texture* texture; // null for image and wrapped surfaces
  host_D8Surface* surface; // the texture's level 0, the image surface or the wrapped one
  uint32_t format;         // the device's format code
  int32_t refs;            // texture shapes that use this surface
  int32_t memory;          // bytes of level 0 and the record
  int32_t lockable;
  int32_t alloc_width, alloc_height; // after the power-of-two and square rules
};

// A texture level's description (game-d3d8).
struct gfx_LevelDesc {
  uint32_t format, width, height;
};

gfx_Surface* gfx_CreateSurface(const gfx_Surface* tmpl, uint32_t flags);
int32_t gfx_FreeSurface(gfx_Surface* surface);
int32_t gfx_LockSurface(gfx_Surface* surface);
int32_t gfx_UnlockSurface(gfx_Surface* surface);
// 1 when the surface's texture level 0 could be described (game-d3d8 only).
int32_t gfx_GetLevelDesc(const gfx_Surface* surface, gfx_LevelDesc* desc);
int32_t gfx_GetSurfaceDesc(const gfx_Surface* surface, host_DDSurfaceDesc* desc);
int32_t gfx_BlitEx(int32_t sx, int32_t sy, int32_t width, int32_t height, gfx_Surface* src, int32_t dx, int32_t dy,
                   gfx_Surface* dst, uint32_t mode);
int32_t gfx_Blit(int32_t sx, int32_t sy, int32_t width, int32_t height, gfx_Surface* src, int32_t dx, int32_t dy,
                 gfx_Surface* dst);
int32_t gfx_BlitToTexture(int32_t sx, int32_t sy, int32_t width, int32_t height, gfx_Surface* src, int32_t dx,
                          int32_t dy, host_DDSurface* dst);
// The same into an engine texture: its DirectDraw surface here, game-d3d8's device texture there.
int32_t gfx_BlitToEngineTexture(int32_t sx, int32_t sy, int32_t width, int32_t height, gfx_Surface* src, int32_t dx,
                                int32_t dy, d3_ts_Texture* dst);
int32_t gfx_BlitTexture(int32_t sx, int32_t sy, int32_t width, int32_t height, host_DDSurface* src, int32_t dx,
                        int32_t dy, gfx_Surface* dst);
int32_t gfx_ClearSurface(gfx_Surface* surface);
int32_t gfx_ClearRect(int32_t x, int32_t y, int32_t width, int32_t height, gfx_Surface* surface);
int32_t gfx_GetPixelRGB(int32_t x, int32_t y, const gfx_Surface* surface, int32_t out[3]);
int32_t gfx_PutPixelRGB(int32_t x, int32_t y, int32_t red, int32_t green, int32_t blue, gfx_Surface* surface);
// The DirectDraw surfaces' row put: n pixels from (x, y) on, r, g, b bytes each, as n calls of
// gfx_PutPixelRGBDd put them (clipped alike), the clip taken once. The pixels put.
int32_t gfx_PutRowRGBDd(int32_t x, int32_t y, int32_t n, const uint8_t* rgb, gfx_Surface* surface);
// No check at all: the caller holds the lock and stays inside.
int32_t gfx_PutPixel(int32_t x, int32_t y, uint16_t value, gfx_Surface* surface);
int32_t gfx_PutPixelClipped(int32_t x, int32_t y, uint16_t value, gfx_Surface* surface);
void gfx_DrawRect(int32_t x, int32_t y, int32_t width, int32_t height, int32_t red, int32_t green, int32_t blue,
                  gfx_Surface* surface);
void gfx_SetClip(int32_t x, int32_t y, int32_t width, int32_t height, gfx_Surface* surface);
