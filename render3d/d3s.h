// Shadows on the ground: up to four shadow lights of the current universe, each caster's four
// slots with a silhouette (or the "Schatten" blob) from a shared texture cache, and the ground
// triangles laid into the shadow collector's level each frame. Called from the frame walk
// through d3_Hook; owns the cache and the building buffers.
#pragma once

#include <cstdint>

#include "engine3d/d3_types.h"

struct d3sm_SuperMap;

struct d3s_CacheEntry {
  d3_ts_Texture* texture;
  d3s_ShadowSlot* owner;
  uint32_t last_use;
  uint32_t size; // 0: free
  uint8_t mipmap;
};

constexpr int32_t D3S_MAX_LIGHTS = 4;

// Module state.
extern int32_t d3s_BaseSize; // 0: shadows off
extern int32_t d3s_MaxSize;
extern int32_t d3s_CacheCount;
extern int32_t d3s_MaxAge;
extern uint8_t d3s_MipMap;
extern d3s_CacheEntry* d3s_Cache;
extern int32_t d3s_Grid; // G: 2·G² triangles and G²/16·25 points a frame
extern bool d3s_ProjectOn;
extern bool d3s_SizeScaling;
extern d3_Object* d3s_Lights[D3S_MAX_LIGHTS];
extern int32_t d3s_LightCount;
extern int32_t d3s_Rendered; // silhouettes rendered; the walk zeroes it per object
// The building buffers: one UV record a triangle, one position record a point.
extern d3_Poly* d3s_UVs;
extern int32_t d3s_UVCount;
extern d3_Point* d3s_Positions;
extern int32_t d3s_PositionCount;
// The last frame's silhouettes rendered and triangles laid, kept when the counts go to 0.
extern int32_t d3s_LastRendered;
extern int32_t d3s_LastTriangles;
extern int32_t d3s_FrameRendered;

int32_t d3s_TriangleLimit(); // 2·G²
int32_t d3s_PointLimit();    // G²/16·25

void d3s_Init(int32_t base, int32_t max, int32_t entries, int32_t age, int32_t mipmap, int32_t grid, int32_t side);
void d3s_Exit();
bool d3s_CreateCache(int32_t entries, int32_t age);
void d3s_CollectShadowLights();
int32_t d3s_ApplyShadows(d3_Object* obj);
int32_t d3s_UpdateObjectShadows(d3_Object* obj);
// The triangles it added to the collector.
int32_t d3s_CastShadow(d3_Object* caster, d3_Object* light, d3_fl_Floor* floor);
void d3s_FreeShadowSlot(d3s_ShadowSlot* slot);
// The caster's slot for the light: the one it holds for it, else a free one (*fresh set; the
// caller claims it); nullptr when four other lights hold them all.
d3s_ShadowSlot* d3s_FindSlot(d3_DrawData* draw, const d3_Object* light, bool* fresh);
void d3s_FreeObjectShadows(d3_Object* obj);
void d3s_FreeLightShadows(d3_Object* obj, d3_Object* light);
void d3s_ResetObjectShadows(d3_Object* obj);
void ShadowResetCounters();
// The shadow detail's base size, limited to the maximum.
void d3s_SetBaseSize(int32_t base);

d3_ts_Texture* d3s_GetShadowTexture(d3s_ShadowSlot* slot, uint8_t mipmap, uint32_t size, uint32_t now);
d3_ts_Texture* d3s_BindCacheEntry(d3s_CacheEntry* entry, d3s_ShadowSlot* slot, uint8_t mipmap, uint32_t size,
                                  uint32_t now);
float d3s_GetReceiverHeight(d3_Object* caster, d3_LOD* lod, d3_Object* light);
// The texture side for a caster of this radius at the base size.
int32_t d3s_TextureSize(float radius);
void d3s_RenderShadow(d3_Object* caster, d3_LOD* lod, d3_LOD* source, d3_fl_Floor* floor, const d3_Vec3* dir,
                      const d3_Vec3* light_pos, d3_Object* light, d3s_ShadowSlot* slot);
int32_t d3s_ProjectShadow(d3s_ShadowSlot* slot, d3_fl_Floor* floor);

void d3s_InstallHooks();
