// Object meshes and object drawing of game-d3d8: every stock geometry becomes one welded,
// attribute-sorted managed mesh (vertex format 0x112: position, normal, one texture pair),
// with the side tables the walk grid and the pick read (base positions, corner indices, per-face
// materials and UVs, the texture of each material), the box corners and the radius about the
// box centre, and the mirror plane of its first mirror face. The frame's pre-pass keeps each
// object's visibility code; the object drawing sends opaque parts at once through the device
// and defers the translucent and additive ones to a list drawn after the opaque objects.
#pragma once
#include <cstdint>
#include <vector>

#include "engine3d/d3_types.h"
#include "host/d3d8/d8.h"

namespace d8 {

constexpr uint32_t D8_MESH_FVF = HOST_D8FVF_XYZ | HOST_D8FVF_NORMAL | HOST_D8FVF_TEX1; // 0x112
constexpr uint32_t D8_MESH_STRIDE = 32;
constexpr int32_t D8_MAX_MESH_FACES = 21845; // 3 vertices a face within 16-bit indices

// Flag bits of a geometry's meshes.
enum : uint8_t { D8_STOCK_ANIMATABLE = 0x02, D8_STOCK_MIRROR = 0x04 };

// This build's fields of one stock geometry; released with it.
struct d8_StockMesh {
  d3_StockObject* stock;
  host_D8Mesh* mesh; // none when the device refused it
  host_D8Mesh* anim; // the animated mesh: a vertex per face corner, rewritten per drawn object
  uint8_t flags;
  float mirror_plane[4];
  d3_Vec3 corners[8]; // min/max box corners, x fastest, then y, then z
  d3_Vec3 centre;
  float radius, diagonal, centre_radius;
  std::vector<d3_ts_Texture*> textures; // the first textured face's texture of each material
  std::vector<uint32_t> materials;      // per face
  std::vector<float> uvs;               // per face: u, v of corners 0, 1, 2
  std::vector<d3_Vec3> positions;       // per point
  std::vector<uint16_t> indices;        // per face: 3 point indices
  // The expanded vertices of the animated mesh (made on first need): a point becomes one
  // vertex per distinct UV among its corners (at least one slot), the vertices of a point
  // side by side in point order.
  bool expanded;
  int32_t expanded_vertices;
  std::vector<uint16_t> expanded_indices; // per face: 3 vertex indices (empty above 65535 vertices)
  std::vector<float> expanded_uvs;        // per vertex: u, v
  std::vector<int32_t> repeat;            // per point: its vertices (0 for a point no face uses)
};

// The meshes of a geometry, built on first use; null without a geometry.
d8_StockMesh* d8_StockMeshOf(d3_StockObject* stock);
// Builds the meshes and tables of a geometry now (again after a release).
d8_StockMesh* d3_PrepareStockGeometry(d3_StockObject* stock);
void d3_CalcGeometryBounds(d3_StockObject* stock, d8_StockMesh* out);
// The static mesh (the tables are copied first, whatever the device answers).
host_D8Mesh* d3_CreateStockMesh(d3_StockObject* stock, d8_StockMesh* out);
void d3_ReleaseStockMeshes(d3_StockObject* stock);
// The mesh to draw for a level this frame: while a morph stream plays, the animated mesh
// filled with the level's blended points (made on first need); else the static mesh. The
// radius (when given) is how far the playing frames reach beyond the geometry.
host_D8Mesh* d3_UpdateAnimMesh(d3_LOD* lod, float* radius = nullptr);
// The expanded vertices of a geometry (UVs within 0.0001 in u and v share a vertex).
void GenerateVertexExpandedMesh(d8_StockMesh* m);
// The dynamic animated mesh of a geometry: per-face materials and the expanded corners; none
// when the device refuses it (more than 65535 expanded vertices). Kept as the geometry's.
host_D8Mesh* d3_CreateAnimMesh(d3_StockObject* stock);
// The slot with the greatest positive weight (the higher slot on a tie), or none.
d3_MorphSlot* d3_GetMainAnimSlot(d3_LOD* lod);
// The weights of a slot's frames B (next) and A (current), with the eased ends.
void d3_GetFrameBlend(const d3_MorphSlot* slot, float* wb, float* wa);
// The blended vertices of a level (format 0x112) into dest, max(1, repeat) a point.
void d3_BlendAnimFrames(d3_LOD* lod, const d8_StockMesh* m, uint8_t* dest, float* radius);
// Every animated mesh released (before a device reset; the next need makes them again).
void d8_ReleaseAnimMeshes();
void d8_ReleaseAllStockMeshes();
int32_t d8_StockMeshCount();

// One deferred part: drawn after the opaque objects, newest first.
struct d8_Deferred {
  d3_Object* obj;
  d3_Matrix matrix;
  host_D8Mesh* mesh;
  d3_ts_Texture* texture;
  float light_radius, light_factor; // the factor signed as the lights take it
  uint32_t subset;
  uint32_t alpha;
  uint32_t flags;
  bool mirrored; // a part of the mirror pass: drawn with the mirror's cull mode
  // The group's light choice: the camera-space box corners and centre, and for a mirrored
  // part the reflection and its inverse transpose the lights go through.
  d3_Vec3 points[9];
  d3_Matrix reflection, normal;
};
extern std::vector<d8_Deferred> d3_DeferredList; // in drawing order
extern d3_Object* d3_MirrorObject;               // the last drawn object with a mirror geometry
// Frame counters: objects drawn, parts drawn at once, parts deferred.
extern int32_t d3_ObjectsDrawn, d3_PartsDrawn, d3_PartsDeferred;

uint8_t d3_PreDrawObject(d3_Object* obj);
bool d3_DrawObject(d3_Object* obj);
// The mirror pass: every mesh of the universe drawn again through the reflection in the
// frame's mirror object's plane. The reflection in camera space (false without a mirror
// plane), and one object drawn through it (true: the walk goes on).
bool d3_MirrorReflection(d3_Object* mirror, d3_Matrix* reflection);
void d3_DrawMirror();
bool d3_DrawObjectWorld(d3_Object* obj, const d3_Matrix* reflection, const d3_Matrix* normal);
extern int32_t d3_MirrorObjectsDrawn; // objects the last mirror pass drew

// The frame's walk over the current universe's meshes, and the deferred parts.
void d3_DrawObjects();
void d3_DrawDeferred();
void d3_EmptyDeferred();
// The device texture of a texture record, loaded from its picture on first use (null: none).
host_D8Texture* d8_DeviceTexture(d3_ts_Texture* texture);
void d8_ReleaseDeviceTextures();
// One texture record's device texture released (it is made again on the next need).
void d8_ReleaseDeviceTexture(const d3_ts_Texture* texture);
// A texture record's device texture made again, empty, at the record's side in that format
// and usage (no extra mip levels when the record asks for none); the record keeps the format.
void d3_ts_RecreateTexture(d3_ts_Texture* texture, uint32_t format, uint32_t usage);
// The format a record's device texture was last made in (0 none).
uint32_t d8_TextureFormat(const d3_ts_Texture* texture);
// The device textures of an object's geometry loaded now, each once until the restore clears
// the resident flags again (true: the walk goes on).
bool d3_PreloadObjectTextures(d3_Object* obj);

// Puts the object drawing into d8_Draw and d3_Hook.
void d8_InstallObjectHooks();

} // namespace d8
