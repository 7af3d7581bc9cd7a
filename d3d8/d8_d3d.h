// The thin device wrappers of game-d3d8 that the whole renderer uses: default render states,
// the viewport and projection caches, the z mode, textures from picture files and made empty,
// the scene bracket and the blend cache. Every render state goes through one shadow copy, so
// that only changes reach the device.
#pragma once
#include <cstdint>

#include "host/d3d8/d8.h"

struct d3d_RenderSettings;

namespace d8 {

// The blend cache; -1 in a field means not known (the next call sends it).
struct d3d_BlendCache {
  int8_t blending, additive, fog_scene, fog_on, z_scene, alpha_test, two_sided, reflection;
  int32_t alpha;
  uint32_t emissive;
  uint32_t cull;
};
extern d3d_BlendCache d3d_Blend;
extern host_D8Viewport d3d_ViewportCache;
extern float d3d_ProjectionNear, d3d_ProjectionFar; // -1 until the first call
extern bool d3d_WBuffer;        // the z mode: w-buffering in force
extern bool d3d_MirrorPass;     // the normal cull mode is clockwise while a mirror is drawn
extern bool d3d_AnisotropicFilter; // sticky once a settings record asked for it
extern int32_t d3d_TextureDivider;
extern uint8_t d3d_SettingsWords[2];
// Render states and stage states sent to the device since the last d3d_ResetWrappers.
extern int32_t d3d_StatesSent;

// One render state or stage-0 state, sent only when it differs from the shadow copy.
void d3d_RenderState(uint32_t state, uint32_t value);
void d3d_StageState(uint32_t type, uint32_t value);

void d3d_SetRenderStates(const d3d_RenderSettings* settings);
void d3d_SetViewport(float fov, float aspect, float width, float height, float x, float y, float near_z, float far_z);
// The callers' left-handed perspective (field of view, aspect, near, far).
host_D8Matrix d3d_PerspectiveFovLH(float fov, float aspect, float near_z, float far_z);
bool d3d_SetZMode(bool wbuffer);
void d3d_FilterTexture(host_D8Texture* texture);
// A picture file (through the file system) into a managed texture of width and height
// shifted right by the divider; the slot stays empty when the file is missing, cut or too big.
void d3d_LoadTexture(const char* name, uint32_t format, host_D8Texture** slot, uint32_t mip_levels, uint32_t width,
                     uint32_t height);
// The same with another colour key (its A8R8G8B8 value becomes transparent; 0 for none).
void d3d_LoadTextureKeyed(const char* name, uint32_t format, host_D8Texture** slot, uint32_t mip_levels,
                          uint32_t width, uint32_t height, uint32_t colour_key);
void d3d_CreateTexture(uint32_t side, uint32_t format, uint32_t usage, host_D8Texture** slot, uint32_t extra_levels);
void d3d_BeginScene(bool fog, uint32_t fog_colour, bool zbuffer);
void d3d_EndScene();
void d3d_SetBlendMode(int32_t alpha, uint32_t flags, uint32_t emissive, bool alpha_test, bool two_sided);
constexpr uint32_t D3D_BLEND_ADDITIVE = 0x01;
constexpr uint32_t D3D_BLEND_REFLECTION = 0x02;

// The viewport cache forgotten (the next d3d_SetViewport sends it).
void d3d_ResetViewportCache();
// The shadow copies, caches and counters to their start (a new device, tests).
void d3d_ResetWrappers();

} // namespace d8
