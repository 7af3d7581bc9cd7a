// Floor, water and sky of game-d3d8. The floor's 8 × 8 blocks hold two meshes per floor
// material (vertex format 0x142): a unique mesh of the cells all of whose corners carry the
// material, drawn opaque, and a blend mesh of the cells where only some do, whose vertex alphas
// cross-fade the materials in a replace and an additive pass. The water of each block is one
// dynamic vertex buffer of its strips' points, rewritten every frame with the regions' waves,
// and one index buffer with a draw range per region. The sky's layers draw over a 6 × 8
// screen grid from one dynamic vertex buffer and one index buffer per sky.
#pragma once
#include <cstdint>
#include <vector>

#include "engine3d/d3_types.h"
#include "host/d3d8/d8.h"

struct d3_Sky;
struct d3_sky_Layer;

namespace d8 {

constexpr uint32_t D8_FLOOR_FVF = HOST_D8FVF_XYZ | HOST_D8FVF_DIFFUSE | HOST_D8FVF_TEX1; // 0x142
constexpr uint32_t D8_FLOOR_STRIDE = 24;
constexpr uint32_t D8_SKY_FVF = HOST_D8FVF_XYZRHW | HOST_D8FVF_DIFFUSE | HOST_D8FVF_SPECULAR | HOST_D8FVF_TEX1;
constexpr uint32_t D8_SKY_STRIDE = 32;
constexpr uint8_t D8_FL_REPLACE = 1, D8_FL_ADDITIVE = 2; // layer modes

// One floor material of one block.
struct d8_FlMaterial {
  std::vector<uint32_t> unique_list, blend_list; // point index | vertex alpha << 24
  std::vector<uint16_t> unique_indices, blend_indices;
  std::vector<uint32_t> blend_attributes; // empty when no face has attribute 1
  host_D8Mesh* unique_mesh;
  host_D8Mesh* blend_mesh;
  uint8_t mode;
  bool has_attribute1;
  int32_t unique_faces, blend_faces;
};

// A water draw range: the faces of one region.
struct d8_FlRange {
  uint32_t min_index, vertices, start_index, primitives;
  uint8_t region;
};

struct d8_FlBlock {
  d8_FlMaterial materials[D3_FL_SLOTS];
  host_D8Buffer* water_vb;
  host_D8Buffer* water_ib;
  int32_t water_vertices, water_faces;
  std::vector<d8_FlRange> ranges;
  uint8_t visible; // 0xFF after a reset
  uint8_t clip;
  d3_Vec3 centre;
  float distance;
};

} // namespace d8

// This build's fields of a floor (engine3d keeps a pointer to it in the floor record).
struct d8_FloorData {
  d8::d8_FlBlock blocks[D3_FL_BLOCKS * D3_FL_BLOCKS];
  std::vector<float> uvs; // "d3fl:TexUVs": u, v per point
  float uv_scale;         // texture repeats per point
  int32_t jitter;         // the UV jitter's amplitude J
  // The floor textures of the slots (one reference each) and the names they were made from.
  d3_ts_Texture* textures[D3_FL_SLOTS];
  char texture_names[D3_FL_SLOTS][D3_NAME_SIZE];
  // The camera-space floor frame of the frame: origin, x step, z step, height step.
  d3_Vec3 origin, axis_x, axis_z, axis_y;
};

namespace d8 {

// The floor's fields of this build, made on first need (null without a floor).
d8_FloorData* d8_FloorOf(d3_fl_Floor* floor);
void d3_fl_ReleaseDeviceFloor(d3_fl_Floor* floor);

void d3_fl_BuildSubMaps(d3_fl_Floor* floor);
void d3_fl_Inflate(d3_fl_Floor* floor);
void d3_fl_InitTileLayouts(d3_fl_Floor* floor);
void PrepareFloorWater(d3_fl_Floor* floor);
// The floor's meshes and buffers released, the lists kept: before a device reset only those of
// the default pool (the managed water indices stay), at a deflate all.
void d8_ReleaseFloorBuffers(d3_fl_Floor* floor, bool keep_managed = false);

int32_t d3_fl_PrepareDraw(d3_fl_Floor* floor);
// The 8 camera-space corners of a block's box.
const d3_DrawPoint* d3_fl_GetBlockCorners(d3_fl_Floor* floor, const d3_fl_Block* block, int32_t bx, int32_t bz);
void d3_fl_DrawFloor(d3_fl_Floor* floor);
void d3_fl_DrawWater(d3_fl_Floor* floor, uint8_t animate);
void d3_fl_DrawWaterBlock(d3_fl_Floor* floor, int32_t block);
// The water texture's frame for the tick (the base texture when it does not animate; speed
// classes 0 and 11 to 15 keep the frame).
d3_ts_Texture* d8_WaterFrame(d3_ts_Texture* base, uint32_t tick);
void d3_fl_AnimateWater(uint32_t tick, int32_t count, d3_fl_WaterRegion* regions);
// The vertex alpha of a water region of that alpha byte and factor at the view factor f.
uint8_t d8_WaterAlpha(float f, float factor, uint8_t alpha);
int32_t d3_fl_FindNearestMarked(d3_fl_Floor* floor, float x, float y, float radius, d3_Vec3* out);
// The floor light colour of a light byte (ARGB with that alpha).
uint32_t d8_FloorColour(const d3_fl_Floor* floor, uint8_t light, uint8_t alpha);

// Frame counters of the floor: visible blocks, floor faces in all and drawn, water faces drawn.
extern int32_t d8_FloorVisibleBlocks, d8_FloorFaces, d8_FloorFacesDrawn, d8_WaterFacesDrawn;

// Sky buffers and drawing.
void d3_sky_CreateBuffers(d3_Sky* sky);
void d3_sky_ReleaseBuffers(d3_Sky* sky);
int32_t d3_sky_Draw(d3_Sky* sky);
bool d3_sky_DrawLayerD3D8(d3_Sky* sky, d3_sky_Layer* layer);
void d3_sky_RemoveLayer(d3_Sky* sky, d3_sky_Layer* layer);
// Layers drawn by the last sky frame.
extern int32_t d8_SkyLayersDrawn;
void d8_ReleaseAllSkyBuffers();
// The sky's buffers released with the sky (over the d3_Hook sky entries in force).
void d8_InstallSkyHooks();

// Puts the floor, water and sky into d8_Draw and d3_Hook.
void d8_InstallFloorHooks();

} // namespace d8
