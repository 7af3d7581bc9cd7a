// The device wrappers of game-d3d8 (see d8_d3d.h).
#include "d3d8/d8_d3d.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "d3d8/d8_scene.h"
#include "d3d8/d8_vesa.h"
#include "engine3d/d3_frame.h"
#include "platform/err.h"
#include "platform/mem.h"
#include "platform/vfs.h"

namespace d8 {

// Sends render states, stage-0 states, viewport, projection, textures and blend modes to the
// device, and drops repeats on two levels. The lower level is the shadow copy in g_rs and g_tss,
// against which d3d_RenderState and d3d_StageState compare; the upper one is d3d_Blend, by which
// d3d_SetBlendMode skips whole groups of states. d3d_SetRenderStates lays down the defaults and
// has to run again after a device reset. d3d_BeginScene then notes whether the scene uses fog and
// depth, and d3d_SetBlendMode reads that for the parts drawn before d3d_EndScene.
d3d_BlendCache d3d_Blend = {};
host_D8Viewport d3d_ViewportCache = {};
float d3d_ProjectionNear = -1.0f, d3d_ProjectionFar = -1.0f;
bool d3d_WBuffer = false;
bool d3d_MirrorPass = false;
bool d3d_AnisotropicFilter = false;
int32_t d3d_TextureDivider = 0;
uint8_t d3d_SettingsWords[2] = {};
int32_t d3d_StatesSent = 0;

namespace {

constexpr uint32_t LOAD_EXTRA = 4150; // header and palette beyond width x height x 4
constexpr uint32_t COLOUR_KEY = 0xFF000000u;

// A stored value counts only while its known flag is set, so a state whose first value is 0 is
// still sent.
uint32_t g_rs[HOST_D8RS_COUNT];
bool g_rs_known[HOST_D8RS_COUNT];
uint32_t g_tss[HOST_D8TSS_COUNT];
bool g_tss_known[HOST_D8TSS_COUNT];
// Width, height, x and y of the last viewport, in that order.
float g_viewport_cache[4] = {-1.0f, -1.0f, -1.0f, -1.0f};

// Float states travel as 32-bit words, so the bits are copied and not converted: 1.0f becomes
// 0x3F800000.
uint32_t float_bits(float f) {
  uint32_t u;
  memcpy(&u, &f, 4);
  return u;
}

// fog_scene and z_scene survive because they describe the scene in progress, not a device state.
// An alpha of -1 differs from 0 to 255, so the next d3d_SetBlendMode sends the material colour as
// well.
void forget_blend() {
  d3d_Blend = {-1, -1, d3d_Blend.fog_scene, -1, d3d_Blend.z_scene, -1, -1, -1, -1, 0, 0};
}

// The normal cull mode: counter-clockwise, clockwise while a mirror is drawn.
uint32_t normal_cull() { return d3d_MirrorPass ? HOST_D8CULL_CW : HOST_D8CULL_CCW; }

} // namespace

void d3d_RenderState(uint32_t state, uint32_t value) {
  // A call without a device leaves the shadow copy alone, so the state is not mistaken later for
  // one already sent.
  if (state >= HOST_D8RS_COUNT || !dd_Device) return;
  if (g_rs_known[state] && g_rs[state] == value) return;
  g_rs[state] = value;
  g_rs_known[state] = true;
  d3d_StatesSent++;
  host_D8SetRenderState(dd_Device, state, value);
}

void d3d_StageState(uint32_t type, uint32_t value) {
  if (type >= HOST_D8TSS_COUNT || !dd_Device) return;
  if (g_tss_known[type] && g_tss[type] == value) return;
  g_tss[type] = value;
  g_tss_known[type] = true;
  d3d_StatesSent++;
  host_D8SetTextureStageState(dd_Device, 0, type, value);
}

// Only the compared values are forgotten; d3d_ViewportCache still holds the last viewport sent.
void d3d_ResetViewportCache() {
  for (float& f : g_viewport_cache) f = -1.0f;
}

// Sends nothing itself. Unlike forget_blend it also clears fog_scene and z_scene;
// d3d_TextureDivider keeps its value.
void d3d_ResetWrappers() {
  memset(g_rs_known, 0, sizeof g_rs_known);
  memset(g_tss_known, 0, sizeof g_tss_known);
  for (float& f : g_viewport_cache) f = -1.0f;
  d3d_ViewportCache = {};
  d3d_ProjectionNear = d3d_ProjectionFar = -1.0f;
  d3d_Blend = {-1, -1, 0, -1, 0, -1, -1, -1, -1, 0, 0};
  d3d_WBuffer = false;
  d3d_MirrorPass = false;
  d3d_AnisotropicFilter = false;
  d3d_StatesSent = 0;
  d3d_SettingsWords[0] = d3d_SettingsWords[1] = 0;
}

void d3d_SetRenderStates(const d3d_RenderSettings* settings) {
  if (!dd_Device) return;
  // A reset brought the device's own defaults back: nothing of the shadow copy holds.
  memset(g_rs_known, 0, sizeof g_rs_known);
  memset(g_tss_known, 0, sizeof g_tss_known);
  if (settings) {
    d3d_SettingsWords[0] = settings->bits[0];
    d3d_SettingsWords[1] = settings->bits[1];
    d3d_AppliedSettings = *settings;
    if (settings->bits[0] & 0x02) d3d_AnisotropicFilter = true;
  }
  d3d_RenderState(HOST_D8RS_LOCALVIEWER, 0);
  d3d_RenderState(HOST_D8RS_DITHERENABLE, 1);
  d3d_RenderState(HOST_D8RS_COLORVERTEX, 0);
  d3d_RenderState(HOST_D8RS_POINTSPRITEENABLE, 1);
  d3d_RenderState(HOST_D8RS_POINTSCALEENABLE, 1);
  // With A and B at 0 and C at 1 the size of a point falls with its distance: twice as far is half
  // as large.
  d3d_RenderState(HOST_D8RS_POINTSCALE_A, float_bits(0.0f));
  d3d_RenderState(HOST_D8RS_POINTSCALE_B, float_bits(0.0f));
  d3d_RenderState(HOST_D8RS_POINTSCALE_C, float_bits(1.0f));
  d3d_RenderState(HOST_D8RS_RANGEFOGENABLE, 1);
  d3d_RenderState(HOST_D8RS_FOGVERTEXMODE, HOST_D8FOG_LINEAR);
  d3d_RenderState(HOST_D8RS_ALPHAFUNC, HOST_D8CMP_GREATER);
  if (d3d_AnisotropicFilter) {
    d3d_StageState(HOST_D8TSS_MAGFILTER, HOST_D8TEXF_LINEAR);
    d3d_StageState(HOST_D8TSS_MIPFILTER, HOST_D8TEXF_LINEAR);
    d3d_StageState(HOST_D8TSS_MINFILTER, HOST_D8TEXF_ANISOTROPIC);
    d3d_StageState(HOST_D8TSS_MAXANISOTROPY, dd_Caps.max_anisotropy);
  } else {
    d3d_StageState(HOST_D8TSS_MAGFILTER, HOST_D8TEXF_LINEAR);
    d3d_StageState(HOST_D8TSS_MIPFILTER, HOST_D8TEXF_POINT);
    d3d_StageState(HOST_D8TSS_MINFILTER, HOST_D8TEXF_LINEAR);
  }
  // Colour is texture times diffuse, while alpha comes from diffuse alone until d3d_SetBlendMode
  // turns the alpha test on.
  d3d_StageState(HOST_D8TSS_COLOROP, HOST_D8TOP_MODULATE);
  d3d_StageState(HOST_D8TSS_COLORARG1, HOST_D8TA_TEXTURE);
  d3d_StageState(HOST_D8TSS_COLORARG2, HOST_D8TA_DIFFUSE);
  d3d_StageState(HOST_D8TSS_ALPHAOP, HOST_D8TOP_SELECTARG2);
  d3d_StageState(HOST_D8TSS_ALPHAARG1, HOST_D8TA_TEXTURE);
  d3d_StageState(HOST_D8TSS_ALPHAARG2, HOST_D8TA_DIFFUSE);
  d3d_RenderState(HOST_D8RS_ALPHABLENDENABLE, 0);
  d3d_RenderState(HOST_D8RS_SRCBLEND, HOST_D8BLEND_ONE);
  d3d_RenderState(HOST_D8RS_DESTBLEND, HOST_D8BLEND_ZERO);
  d3d_RenderState(HOST_D8RS_ALPHATESTENABLE, 0);
  d3d_StageState(HOST_D8TSS_TEXCOORDINDEX, 0);
  d3d_StageState(HOST_D8TSS_TEXTURETRANSFORMFLAGS, 0);
  // Reflection vectors to texture space.
  host_D8Matrix t = {};
  // Maps a component from -1..1 to 0..1 as 0.5 * v + 0.5, so -1 gives 0 and 0 gives 0.5. It
  // matters only while d3d_SetBlendMode has the texture transform switched on.
  t.m[0][0] = 0.5f, t.m[1][1] = 0.5f, t.m[2][2] = 1.0f, t.m[3][3] = 1.0f;
  t.m[3][0] = 0.5f, t.m[3][1] = 0.5f;
  host_D8SetTransform(dd_Device, HOST_D8TS_TEXTURE0, &t);
  // The defaults above changed states that d3d_Blend describes, such as ALPHABLENDENABLE and
  // ALPHAOP, so its old fields would make d3d_SetBlendMode skip needed calls.
  forget_blend();
}

host_D8Matrix d3d_PerspectiveFovLH(float fov, float aspect, float near_z, float far_z) {
  host_D8Matrix m = {};
  const float ys = 1.0f / std::tan(fov * 0.5f), xs = aspect != 0.0f ? ys / aspect : ys;
  const float q = far_z != near_z ? far_z / (far_z - near_z) : 1.0f;
  m.m[0][0] = xs;
  m.m[1][1] = ys;
  m.m[2][2] = q;
  m.m[2][3] = 1.0f;
  m.m[3][2] = -near_z * q;
  return m;
}

void d3d_SetViewport(float fov, float aspect, float width, float height, float x, float y, float near_z, float far_z) {
  if (!dd_Device) return;
  if (width != g_viewport_cache[0] || height != g_viewport_cache[1] || x != g_viewport_cache[2] ||
      y != g_viewport_cache[3]) {
    g_viewport_cache[0] = width, g_viewport_cache[1] = height, g_viewport_cache[2] = x, g_viewport_cache[3] = y;
    d3d_ViewportCache = {uint32_t(x), uint32_t(y), uint32_t(width), uint32_t(height), 0.0f, 1.0f};
    host_D8SetViewport(dd_Device, &d3d_ViewportCache);
  }
  // A change of field of view or aspect alone keeps the projection.
  if (near_z != d3d_ProjectionNear || far_z != d3d_ProjectionFar) {
    // Both values are global, so setting one to -1 makes the next d3d_SetViewport send a
    // projection even for the same planes.
    d3d_ProjectionNear = near_z, d3d_ProjectionFar = far_z;
    const host_D8Matrix p = d3d_PerspectiveFovLH(fov, aspect, near_z, far_z);
    host_D8SetTransform(dd_Device, HOST_D8TS_PROJECTION, &p);
  }
}

// Returns the mode in force, which may differ from the one asked for. The device sees it at the
// next d3d_BeginScene with a z-buffer, which picks ZENABLE from it.
bool d3d_SetZMode(bool wbuffer) {
  // Only a device that can w-buffer switches; the GL stand-in cannot.
  if ((dd_Caps.raster_caps & HOST_D8PRASTERCAPS_WBUFFER) && wbuffer != d3d_WBuffer) d3d_WBuffer = wbuffer;
  return d3d_WBuffer;
}

void d3d_FilterTexture(host_D8Texture* texture) { host_D8FilterTexture(texture); }

void d3d_LoadTexture(const char* name, uint32_t format, host_D8Texture** slot, uint32_t mip_levels, uint32_t width,
                     uint32_t height) {
  d3d_LoadTextureKeyed(name, format, slot, mip_levels, width, height, COLOUR_KEY);
}

void d3d_LoadTextureKeyed(const char* name, uint32_t format, host_D8Texture** slot, uint32_t mip_levels,
                          uint32_t width, uint32_t height, uint32_t colour_key) {
  if (!slot) return;
  // The old texture goes before anything can fail, so a failed load leaves an empty slot and not
  // the previous picture.
  host_D8TextureRelease(*slot);
  *slot = nullptr;
  // The limit of 4096 also keeps the size below within 32 bits: 4096 x 4096 x 4 + 4150 is
  // 67,113,014.
  if (!name || !dd_Device || width == 0 || height == 0 || width > 4096 || height > 4096) return;
  const uint32_t size = width * height * 4 + LOAD_EXTRA;
  uint8_t* buffer = static_cast<uint8_t*>(m_alloc_debug(size, "d3d:LoadTexture"));
  if (!buffer) return;
  tp_vfs_file* f = vfs_Root ? vfs_Tfopen(name, "rb", vfs_Root) : nullptr;
  if (f) {
    const int32_t read = vfs_fread(buffer, 1, size, f);
    vfs_fclose(f);
    // The read stops at size, so a completely filled buffer is the sign that the file may go on
    // beyond it.
    if (read >= 0 && uint32_t(read) >= size) err_Messagef("Memory size estimate for \"%s\" is too small!", name);
    // The decoder checks the picture's sizes against the bytes read: a cut one stays out.
    const int32_t shift = d3d_TextureDivider > 0 && d3d_TextureDivider < 16 ? d3d_TextureDivider : 0;
    // A divider of 2 turns 256 x 64 into 64 x 16. The minimum of 1 keeps a short side from
    // reaching 0, and a divider outside 1 to 15 counts as none.
    const uint32_t w = std::max(1u, width >> shift), h = std::max(1u, height >> shift);
    if (read > 0 &&
        host_D8CreateTextureFromFileInMemory(dd_Device, buffer, size_t(read), w, h, mip_levels, 0, format,
                                             HOST_D8POOL_MANAGED, colour_key, slot) < 0)
      *slot = nullptr;
  }
  m_free_debug(buffer);
}

void d3d_CreateTexture(uint32_t side, uint32_t format, uint32_t usage, host_D8Texture** slot, uint32_t extra_levels) {
  if (!slot) return;
  host_D8TextureRelease(*slot);
  *slot = nullptr;
  if (!dd_Device) return;
  // Direct3D 8 takes render targets only in the default pool, whose contents do not survive a
  // device reset; managed textures do.
  const uint32_t pool = (usage & HOST_D8USAGE_RENDERTARGET) ? HOST_D8POOL_DEFAULT : HOST_D8POOL_MANAGED;
  // The base level is counted in, because a level count of 0 would ask Direct3D for a full mip
  // chain.
  if (host_D8CreateTexture(dd_Device, side, side, extra_levels + 1, usage, format, pool, slot) < 0) *slot = nullptr;
}

void d3d_BeginScene(bool fog, uint32_t fog_colour, bool zbuffer) {
  if (!dd_Device) return;
  host_D8BeginScene(dd_Device);
  host_D8SetTexture(dd_Device, 0, nullptr);
  // The opaque material is sent at once and noted in the cache, so a first part with alpha 255 and
  // no emissive colour sends no material.
  d8_Draw.d3_SetMaterialColor(1.0f, 0);
  d3d_Blend.alpha = 255;
  d3d_Blend.emissive = 0;
  d3d_Blend.fog_scene = fog ? 1 : 0;
  d3d_Blend.fog_on = fog ? 1 : 0;
  d3d_RenderState(HOST_D8RS_FOGENABLE, fog ? 1 : 0);
  if (fog) d3d_RenderState(HOST_D8RS_FOGCOLOR, fog_colour);
  d3d_Blend.z_scene = zbuffer ? 1 : 0;
  // Without depth the write and bias states stay untouched, and z_scene 0 makes d3d_SetBlendMode
  // leave them alone too.
  if (!zbuffer) {
    d3d_RenderState(HOST_D8RS_ZENABLE, HOST_D8ZB_FALSE);
    return;
  }
  d3d_RenderState(HOST_D8RS_ZENABLE, d3d_WBuffer ? HOST_D8ZB_USEW : HOST_D8ZB_TRUE);
  // The blend state carries over from earlier drawing, and d3d_SetBlendMode sends the depth states
  // only when blending changes, so they have to be matched to it here. An unknown state (-1)
  // counts as opaque.
  const bool blending = d3d_Blend.blending == 1;
  d3d_RenderState(HOST_D8RS_ZWRITEENABLE, blending ? 0 : 1);
  d3d_RenderState(HOST_D8RS_ZBIAS, blending ? 16 : 0);
}

void d3d_EndScene() {
  if (!dd_Device) return;
  // fog_on follows the device state, so the cache stays true for drawing after the scene;
  // fog_scene waits for the next d3d_BeginScene.
  d3d_RenderState(HOST_D8RS_FOGENABLE, 0);
  d3d_Blend.fog_on = 0;
  host_D8SetTexture(dd_Device, 0, nullptr);
  host_D8SetIndices(dd_Device, nullptr, 0);
  host_D8SetStreamSource(dd_Device, 0, nullptr, 0);
  host_D8EndScene(dd_Device);
}

void d3d_SetBlendMode(int32_t alpha, uint32_t flags, uint32_t emissive, bool alpha_test, bool two_sided) {
  if (!dd_Device) return;
  const bool additive = flags & D3D_BLEND_ADDITIVE;
  // Alpha 255 without the additive flag is opaque; alpha 128 blends, and an additive part blends
  // even at 255.
  const bool blending = alpha < 255 || additive;
  const bool z = d3d_Blend.z_scene == 1;
  // Comparing with 1 makes an unknown -1 look like off, so the tests for below 0 are needed to
  // send the off state the first time.
  if (blending != (d3d_Blend.blending == 1) || d3d_Blend.blending < 0 || additive != (d3d_Blend.additive == 1) ||
      d3d_Blend.additive < 0) {
    d3d_Blend.blending = blending ? 1 : 0;
    d3d_Blend.additive = additive ? 1 : 0;
    d3d_RenderState(HOST_D8RS_ALPHABLENDENABLE, blending ? 1 : 0);
    // Blended parts are tested against depth but do not write it, so they hide nothing drawn
    // later. The bias of 16 brings them in front of surfaces at the same depth.
    if (z) {
      d3d_RenderState(HOST_D8RS_ZBIAS, blending ? 16 : 0);
      d3d_RenderState(HOST_D8RS_ZWRITEENABLE, blending ? 0 : 1);
    }
    if (additive) {
      d3d_RenderState(HOST_D8RS_SRCBLEND, HOST_D8BLEND_ONE);
      d3d_RenderState(HOST_D8RS_DESTBLEND, HOST_D8BLEND_ONE);
    } else if (blending) {
      d3d_RenderState(HOST_D8RS_SRCBLEND, HOST_D8BLEND_SRCALPHA);
      d3d_RenderState(HOST_D8RS_DESTBLEND, HOST_D8BLEND_INVSRCALPHA);
    } else {
      d3d_RenderState(HOST_D8RS_SRCBLEND, HOST_D8BLEND_ONE);
      d3d_RenderState(HOST_D8RS_DESTBLEND, HOST_D8BLEND_ZERO);
    }
  }
  // Additive parts draw without fog; every other part with it while the scene uses fog.
  if (d3d_Blend.fog_scene == 1) {
    const int8_t want = additive ? 0 : 1;
    if (d3d_Blend.fog_on != want) {
      d3d_Blend.fog_on = want;
      d3d_RenderState(HOST_D8RS_FOGENABLE, uint32_t(want));
    }
  }
  if (alpha != d3d_Blend.alpha || emissive != d3d_Blend.emissive) {
    d3d_Blend.alpha = alpha;
    d3d_Blend.emissive = emissive;
    d8_Draw.d3_SetMaterialColor(float(alpha) / 255.0f, emissive);
  }
  if (alpha_test != (d3d_Blend.alpha_test == 1) || d3d_Blend.alpha_test < 0) {
    d3d_Blend.alpha_test = alpha_test ? 1 : 0;
    d3d_RenderState(HOST_D8RS_ALPHATESTENABLE, alpha_test ? 1 : 0);
    // The test must see the texture's alpha, so it is multiplied in; otherwise the diffuse alpha
    // is taken alone.
    d3d_StageState(HOST_D8TSS_ALPHAOP, alpha_test ? HOST_D8TOP_MODULATE : HOST_D8TOP_SELECTARG2);
  }
  // Stands outside the group above because blending can change while the test stays on. With the
  // GREATER compare, opaque parts keep texels of alpha 192 and up, blended parts those of 1 and
  // up.
  if (alpha_test) d3d_RenderState(HOST_D8RS_ALPHAREF, blending ? 0 : 191);
  const uint32_t cull = two_sided ? HOST_D8CULL_NONE : normal_cull();
  // The cull value is compared as well, since d3d_MirrorPass can flip between two calls with the
  // same two_sided.
  if (two_sided != (d3d_Blend.two_sided == 1) || d3d_Blend.two_sided < 0 || cull != d3d_Blend.cull) {
    d3d_Blend.two_sided = two_sided ? 1 : 0;
    d3d_Blend.cull = cull;
    d3d_RenderState(HOST_D8RS_CULLMODE, cull);
  }
  const bool reflection = flags & D3D_BLEND_REFLECTION;
  if (reflection != (d3d_Blend.reflection == 1) || d3d_Blend.reflection < 0) {
    d3d_Blend.reflection = reflection ? 1 : 0;
    // The device makes the coordinates from the reflection vector, and the matrix set in
    // d3d_SetRenderStates brings them into texture range.
    d3d_StageState(HOST_D8TSS_TEXCOORDINDEX, reflection ? HOST_D8TSS_TCI_CAMERASPACEREFLECTIONVECTOR : 0);
    d3d_StageState(HOST_D8TSS_TEXTURETRANSFORMFLAGS, reflection ? HOST_D8TTFF_COUNT2 : 0);
  }
}

} // namespace d8
