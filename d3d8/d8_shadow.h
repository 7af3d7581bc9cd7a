// Shadows of game-d3d8: a caster's silhouette as seen from a shadow light rendered into a
// square texture through a render-to-surface target (one per side, up to three), laid onto the
// floor cells (or the shadow height map of a floorless universe) as a textured mesh of its own
// vertex and index buffers, or as one quad. The shared shadow code picks the lights and runs
// the per-object update; this build owns the targets, the slots' buffers, the silhouettes, the
// projection and the drawing. Drawing only: nothing here reaches the game state.
#pragma once
#include <cstdint>

#include "engine3d/d3_types.h"
#include "host/d3d8/d8.h"

struct d3sm_SuperMap;

namespace d8 {

struct d8_ShadowSettings {
  int32_t min_side, max_side; // powers of two; 0: no shadows
  bool enabled;
  uint8_t sharing; // the cache's mip-map option
  bool size_by_box;
  uint32_t format;
  bool alpha_format;  // the format has alpha: drawn with alpha, else multiplied
  bool render_target; // the format passed the render-target check
  int32_t height_map_side;
};
extern d8_ShadowSettings d3s_Settings;
constexpr int32_t D8_SHADOW_TARGETS = 3;
extern host_D8RenderToSurface* d3s_Targets[D8_SHADOW_TARGETS];
// Counters of the frame: silhouettes rendered, slots drawn.
extern int32_t d3s_SlotsRendered, d3s_SlotsDrawn;

void d3s_Init(int32_t min_side, int32_t max_side, int32_t entries, int32_t age, uint8_t sharing, int32_t want_alpha,
              int32_t height_map_side);
void d3s_Exit();
void d3s_CreateTargets();
void d3s_ReleaseTargets();
// The target of a texture side (none when that side has none).
host_D8RenderToSurface* d3s_TargetOf(int32_t side);
// The slots of every mesh and hidden object of the current universe freed; of every universe.
void d3s_ReleaseAllSlots();
void d3s_ReleaseEverySlot();
void d3s_ResetObjectShadows(d3_Object* obj);
void d3s_FreeObjectShadows(d3_Object* obj);
void d3s_ShadowPass();
// 1 when the caster has a shadow mesh for the light this frame.
int32_t d3s_CastShadow(d3_Object* caster, d3_Object* light, d3_fl_Floor* floor);
// False when the rectangle was dropped (beyond 16384 units).
bool d3s_RenderShadow(d3_Object* caster, d3_LOD* lod, d3_LOD* source, d3_fl_Floor* floor, const d3_Vec3* dir,
                      const d3_Vec3* light_pos, d3_Object* light, d3s_ShadowSlot* slot, float ground);
bool d3s_ProjectShadow(d3s_ShadowSlot* slot, d3_fl_Floor* floor);
float d3s_GetCasterDistance(d3_Object* caster, d3_LOD* lod);
void d3s_DrawShadows(d3_Object* camera);
void d3s_DrawObjectShadows(d3_Object* obj);

// The texture side of a caster of that box diagonal (doubling at 60 and 200, capped).
int32_t d3s_TextureSide(float diagonal);
// The shadow mesh's colour from the light (colour 0..255, intensity 0..255).
uint32_t d3s_ShadowColour(const d3_Object* light, bool alpha_format);
// The slot's buffers for that many vertices and faces (made again when smaller).
bool d3s_SlotBuffers(d3s_ShadowSlot* slot, int32_t vertices, int32_t faces);
void d3s_ReleaseSlotBuffers(d3s_ShadowSlot* slot);
// The grid fillers: the floor cells from column c0 to c1 and row r0 to r1 (floor points, step
// s), and the shadow height map's cells; texture coordinates start at (u0, v0) and step by du a
// column and dv a row. The number of triangles written.
int32_t d3s_ProjectOntoFloor(d3s_ShadowSlot* slot, d3_fl_Floor* floor, int32_t s, int32_t c0, int32_t c1, int32_t r0,
                             int32_t r1, float u0, float v0, float du, float dv);
int32_t d3s_ProjectOntoObjects(d3s_ShadowSlot* slot, int32_t c0, int32_t c1, int32_t r0, int32_t r1, float u0,
                               float v0, float du, float dv);

void d8_InstallShadowHooks();

} // namespace d8
