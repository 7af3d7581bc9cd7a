// The texture system: one fixed table of texture records shared by name and draw attributes,
// counted by references; animated frame chains found by file name; scroll tables; textures
// made in memory; transparent copies; a cache of free device surfaces. Pictures are square
// BMP files anywhere below the texture directory. Device work goes through d3_Hook's device
// entries; without a device no pixels are made.
#pragma once
#include <cstddef>
#include <cstdint>

#include "engine3d/d3_types.h"
#include "platform/vfs.h"

// Flags argument of d3_ts_LoadTexture.
enum : uint32_t {
  D3_TSL_ENVMAP = 0x01,
  D3_TSL_TWOSIDED = 0x02,
  D3_TSL_SPEED_SHIFT = 2, // bits 2-5
  D3_TSL_MIRROR = 0x40,
};

// Frame period in ticks of speeds 1-10 (index 0 unused); faster speeds use speed 10's.
constexpr int32_t kD3TsPeriod[11] = {0, 15, 13, 11, 9, 8, 7, 5, 3, 2, 1};
// Scroll rate per tick of table entries 1-15 (and, backwards, 17-31).
constexpr float kD3TsScrollRate[16] = {0.0f,           1.0f / 30000,   1.0f / 15000, 1.0f / 10000,
                                       1.0f / 7500,    1.0f / 6000,    7.0f / 30000, 3.0f / 10000,
                                       1.0f / 25000,   1.0f / 20000,   19.0f / 30000, 0.0008f,
                                       29.0f / 30000,  7.0f / 6000,    0.0014f,      1.0f / 600};

struct d3_ts_CacheEntry {
  host_DDSurface* surf;
  host_D3DTexture* surftext;
  int32_t size; // 0: free
  uint32_t stamp;
  uint8_t alt;
  uint8_t nomip;
};

extern d3_ts_Texture* d3_ts_Table;
extern int32_t d3_ts_TableSize;
extern int32_t d3_ts_LiveCount;
extern d3_ts_CacheEntry* d3_ts_Cache;
extern int32_t d3_ts_CacheSize;
extern int32_t d3_ts_CacheUsed;
extern float d3_ts_UScroll[32];
extern float d3_ts_VScroll[32];

void InitTextures(int32_t count, int32_t hicolour, int32_t mip_shift, int32_t cache_size);
void d3_ts_ExitTextures();
tp_vfs_dir* d3_ts_SetTextureArchive(const char* path);
// The picture's path below the file system's root, written into out; null when not found.
char* d3_ts_OpenTextureFile(const char* name, char* out, size_t size);
d3_ts_Texture* d3_ts_FindTexture(const char* name);
d3_ts_Texture* d3_ts_GetFreeTexture(uint32_t blend);
d3_ts_Texture* d3_ts_LoadTexture(const char* name, uint32_t blend, uint32_t flags, uint32_t scroll);
void d3_ts_UploadTexture(d3_ts_Texture* texture, int32_t reload);
void d3_ts_UploadAllTextures(int32_t reload, void (*progress)(int32_t done, int32_t index, int32_t total));
d3_ts_Texture* d3_ts_AddTextureRef(d3_ts_Texture* texture, int32_t whole_group);
void d3_ts_ReleaseTexture(d3_ts_Texture* texture);
void d3_ts_GetTextureFlags(const d3_ts_Texture* texture, uint8_t* flags, uint8_t* scroll);
d3_ts_Texture* d3_ts_GetAnimFrame(int32_t index, int32_t frame);
// The record's table index, -1 for none.
int32_t d3_ts_TextureIndex(const d3_ts_Texture* texture);
void d3_ts_AnimateObjectTextures(d3_Object* obj, uint32_t tick);
void d3_ts_UpdateAnimTextures(uint32_t tick);
void d3_ts_ReloadTexture(d3_ts_Texture* texture);
void d3_ts_SetAltFormat(d3_ts_Texture* texture, int32_t alternative);
d3_ts_Texture* d3_ts_CreateMemoryTexture(const char* name, int32_t size, int32_t eight_bit, uint32_t blend,
                                         int32_t envmap, int32_t v_scroll, int32_t palette_count,
                                         const uint8_t* palette, int32_t mipmaps);
d3_ts_Texture* d3_ts_CreateDynamicRecord(const char* name, int32_t size, uint32_t blend, int32_t envmap,
                                         int32_t v_scroll, int32_t mipmaps);
void d3_ts_RecreateTexture(d3_ts_Texture* texture, int32_t palette_count, const uint8_t* palette);
void d3_ts_RecreateIfAlt(d3_ts_Texture* texture);
void d3_ts_FreeTextureSurfaces(d3_ts_Texture* texture);
d3_ts_Texture* d3_ts_MakeTransparent(d3_ts_Texture* texture, uint32_t blend, int32_t whole_group);
d3_ts_Texture* d3_ts_ReleaseTransparentCopy(d3_ts_Texture* copy, int32_t whole_group);

// Fills d3_Hook's texture entries with the operations above.
void r3_InstallHooks();
// Memory accounting (render3d/d3_ts_mem.cpp): a texture's bytes, 0 for none or one already
// counted (a sharing texture counts its owner); the reset of every record's counted flag.
int32_t d3_TextureMemSize(d3_ts_Texture* texture, int32_t with_frames);
void d3_ts_ResetCounted();
