// The Direct3D device layer: the only place where the renderer talks to the device. Device
// choice and creation on the back buffer with its z-buffer and viewport, the texture and z
// formats, the render settings applied as differences, the view and its cache, the view's
// clear (at most once a frame, with the display layer's two flags), scenes, the blend cache,
// the vertex buffer of 2048, textures from files and written at run time, the release.
// The engine reaches all of it through d3_Hook (r3_InstallHooks installs these bodies).
// Without a device every value stays zero and the texture system sees no formats.
#pragma once
#include <cstdint>

#include "engine3d/d3_frame.h"
#include "host/d3d.h"
#include "units/dd_vesa/dd_driver.h"

// A texture pixel format as far as the texture system compares them.
struct d3d_PixelFormat {
  uint32_t bit_count;
  uint32_t fourcc; // 0 for an RGB format
  uint32_t r_mask, g_mask, b_mask, a_mask;
};

struct d3d_TexFormats {
  int32_t main_bits; // 4 for a compressed main format
  uint32_t fourcc;   // the compressed format asked for; 0 when the device lacks it
  d3d_PixelFormat main;
  int32_t alt_bits;
  d3d_PixelFormat alt;
  uint8_t display_match;
  uint8_t same_format;      // alternative == main
  uint8_t compressed_found; // the compressed main format is in use
};

struct d3d_ZFormat {
  int32_t wanted_depth;
  int32_t reserved;
  host_DDPixelFormat format; // bit_count 0 until one is chosen
};

extern d3d_TexFormats d3d_UsedTexFormat;
extern uint8_t d3d_TextureReduction; // right shift applied to file texture sizes
extern d3d_ZFormat d3d_UsedZBufferFormat;
extern d3d_Card d3d_UsedCard;
extern host_D3D* d3d_D3D;
extern host_D3DDev* d3d_Device;
extern host_D3DViewport* d3d_Viewport;
extern host_DDSurface* d3d_ZBuffer;
extern uint8_t d3d_balpha; // blending on

constexpr int32_t D3D_VERTEX_BUFFER = 2048;

bool d3d_CreateD3D(int32_t bits, host_Window* parent, int32_t ignored);
bool d3d_InitDevice(int32_t main_bits, uint32_t fourcc, int32_t alt_bits, int32_t z_depth);
// True when the alternative format equals the main one.
bool d3d_ChooseTextureFormats(int32_t main_bits, uint32_t fourcc, int32_t alt_bits);
int32_t d3d_EnumTextureFormatsCallback(const host_DDPixelFormat* format, void* used);
int32_t d3d_EnumZBufferFormatsCallback(const host_DDPixelFormat* format, void* used);
void d3d_SetRenderStates(const d3d_RenderSettings* settings);
bool d3d_SetZMode(bool wbuffer);
void d3d_SetView(float width, float height, float x, float y, float near_z, float far_z);
void d3d_ClearViewport();
bool d3d_BeginScene(bool fog, uint32_t fog_colour, bool zbuffer);
void d3d_EndScene();
bool d3d_SetBlendMode(bool translucent, bool glow, bool colour_key);
D3D_VERTEX_STRUCT* d3d_GetVertexBuffer(int32_t* capacity);
void d3d_DrawTriangles(D3D_VERTEX_STRUCT* vertices, int32_t count);
void d3d_PrecacheTexture(host_D3DTexture* texture);
uint32_t d3d_SetTexture(host_D3DTexture* texture);
void d3d_DrawFan(const D3D_VERTEX_STRUCT* vertices, int32_t count);
void d3d_DrawLines(const D3D_VERTEX_STRUCT* vertices, int32_t count);
void d3d_DrawIndexed(const D3D_VERTEX_STRUCT* vertices, int32_t vertex_count, const uint16_t* indices,
                     int32_t index_count);
uint32_t d3d_LoadTexture(const char* path, const d3d_PixelFormat* format, host_DDSurface** surf,
                         host_D3DTexture** surftext, int32_t mip_shift, int32_t reduction, int32_t width,
                         int32_t height);
void d3d_CreateDynamicTexture(int32_t size, const d3d_PixelFormat* format, host_DDSurface** surf,
                              host_D3DTexture** surftext, int32_t palette_count, const uint8_t* palette,
                              int32_t mip_shift);
void d3d_SetTexturePalette(host_DDSurface* surf, int32_t palette_count, const uint8_t* palette);
uint32_t d3d_CopyTexture(host_DDSurface* surf, const host_DDSurfaceDesc* locked);
void d3d_ReleaseTexture(host_DDSurface** surf, host_D3DTexture** surftext);
uint32_t d3d_EvictManagedTextures();
void d3d_ReleaseDevice();
bool d3d_Restore();
// The levels a texture of this edge gets with the shift.
int32_t d3d_MipLevels(int32_t edge, int32_t mip_shift);
// The device layer's entries into d3_Hook.
void d3d_InstallHooks();
