// The sky layers of game-d3d8 through one vertex and one index buffer per sky (see d8_fl.h).
#include <cmath>
#include <cstring>
#include <unordered_map>

#include "d3d8/d8_d3d.h"
#include "d3d8/d8_fl.h"
#include "d3d8/d8_gfx.h"
#include "d3d8/d8_obj.h"
#include "d3d8/d8_scene.h"
#include "d3d8/d8_vesa.h"
#include "engine3d/d3_frame.h"
#include "engine3d/d3_hooks.h"
#include "engine3d/d3_universe.h"
#include "engine3d/d3_view.h"
#include "platform/mem.h"
#include "platform/tb.h"
#include "render3d/d3_sky.h"

namespace d8 {

// Draws a sky's layers as screen-aligned grids of already projected vertices, refilled for each
// layer from one vertex buffer and one index buffer per sky. d3_sky_Draw makes missing buffers,
// reprojects the sky and uploads its indices when vertex_count is -1, advances the layers and then
// draws them in list order. That -1 is the link between the parts: creating or dropping buffers
// sets it, since fresh buffers hold no indices yet. The free hooks at the end release a sky's
// buffers before the engine frees the sky.
int32_t d8_SkyLayersDrawn = 0;

namespace {

constexpr uint32_t SKY_USAGE = HOST_D8USAGE_DYNAMIC | HOST_D8USAGE_WRITEONLY | 0x20; // and DONOTCLIP
constexpr uint32_t RS_CLIPPING = 136;
constexpr float PI = 3.14159265358979f;

struct SkyBuffers {
  host_D8Buffer* vb;
  host_D8Buffer* ib;
};
// Keyed by address, so an entry must go before its sky is freed; a later sky at the same address
// would otherwise inherit the old buffers.
std::unordered_map<const d3_Sky*, SkyBuffers> g_skies;

// A pair with one buffer missing counts as none, which makes d3_sky_Draw try the creation again on
// its next call.
SkyBuffers* buffers_of(const d3_Sky* sky) {
  auto it = g_skies.find(sky);
  return it == g_skies.end() || !it->second.vb || !it->second.ib ? nullptr : &it->second;
}

} // namespace

// Creates only what is missing, so repeated calls are harmless and a half-made pair gets
// completed.
void d3_sky_CreateBuffers(d3_Sky* sky) {
  if (!sky || !dd_Device) return;
  SkyBuffers& b = g_skies[sky];
  if (!b.vb && host_D8CreateVertexBuffer(dd_Device, D3_SKY_VERTICES * D8_SKY_STRIDE, SKY_USAGE, D8_SKY_FVF,
                                         HOST_D8POOL_DEFAULT, &b.vb) < 0)
    b.vb = nullptr;
  if (!b.ib && host_D8CreateIndexBuffer(dd_Device, D3_SKY_INDICES * 2, SKY_USAGE, HOST_D8FMT_INDEX16,
                                        HOST_D8POOL_DEFAULT, &b.ib) < 0)
    b.ib = nullptr;
  sky->vertex_count = -1;
}

void d3_sky_ReleaseBuffers(d3_Sky* sky) {
  auto it = g_skies.find(sky);
  if (it == g_skies.end()) return;
  host_D8BufferRelease(it->second.vb);
  host_D8BufferRelease(it->second.ib);
  g_skies.erase(it);
  if (sky) sky->vertex_count = -1;
}

// Only the current sky is written to; the other keys are merely compared. Those skies get their -1
// when d3_sky_Draw finds no buffers and creates new ones.
void d8_ReleaseAllSkyBuffers() {
  for (auto& [sky, b] : g_skies) {
    host_D8BufferRelease(b.vb);
    host_D8BufferRelease(b.ib);
    if (sky == d3_CurrentSky) d3_CurrentSky->vertex_count = -1;
  }
  g_skies.clear();
}

// Needs the shader, stream and indices that d3_sky_Draw sets before its loop. True also covers a
// layer that is invisible or whose lock failed.
bool d3_sky_DrawLayerD3D8(d3_Sky* sky, d3_sky_Layer* l) {
  SkyBuffers* b = buffers_of(sky);
  if (!b || sky->vertex_count <= 0 || !l || !l->texture) return false;
  if (l->alpha == 0) return true;
  const bool additive = (l->blend & D3_BLEND_GLOW) != 0;
  host_D8SetTexture(dd_Device, 0, d8_DeviceTexture(l->texture));
  d3d_SetBlendMode(l->alpha, additive ? D3D_BLEND_ADDITIVE : 0, 0, (l->blend & D3_BLEND_COLOURKEY) != 0, false);
  uint32_t colour;
  if (additive) {
    const uint32_t k = sky->colour[3];
    // Glow fades by darkening the colour: each channel is multiplied by colour[3] and divided by
    // 256, so 200 with 128 gives 100.
    colour = 0xFF000000u | (uint32_t(sky->colour[2]) * k >> 8) << 16 | (uint32_t(sky->colour[1]) * k >> 8) << 8 |
             (uint32_t(sky->colour[0]) * k >> 8);
  } else {
    colour = uint32_t(l->alpha) << 24 | uint32_t(sky->colour[2]) << 16 | uint32_t(sky->colour[1]) << 8 | sky->colour[0];
  }
  // Turns an angle in radians into texture repeats: with u_repeat 4, an angle of pi gives u = 2.
  const float k = l->u_repeat * 0.5f * (1.0f / PI);
  const d3_ViewParams& v = d3_View;
  const float left = v.left, top = v.top, right = v.left + v.width, bottom = v.top + v.height;
  uint8_t* out = nullptr;
  if (host_D8BufferLock(b->vb, 0, D3_SKY_VERTICES * D8_SKY_STRIDE, &out, HOST_D8LOCK_DISCARD) < 0 || !out) return true;
  for (int32_t r = 0; r < D3_SKY_ROWS; r++)
    for (int32_t c = 0; c < D3_SKY_COLS; c++) {
      const int32_t j = r * D3_SKY_COLS + c;
      const uint32_t bytes = sky->vertices[j].specular; // fog byte, visibility byte
      // After the discarding lock a skipped slot holds undefined data, so the index list must not
      // refer to hidden vertices.
      if (!((bytes >> 16) & 0xFF)) continue;
      D3D_VERTEX_STRUCT q = {};
      // Column 0 lies on the left edge and column 7 on the right; rows 0 and 5 do the same for top
      // and bottom.
      q.x = left + float(c) * (right - left) / 7.0f;
      q.y = top + float(r) * (bottom - top) / 5.0f;
      q.z = q.rhw = 1.0f;
      q.diffuse = colour;
      // Only the fog byte passes; the visibility byte would otherwise show up as specular red.
      q.specular = bytes & 0xFF000000u;
      q.u = (sky->dirs[j][3] + sky->heading) * k + l->u_scroll;
      q.v = l->v_offset - l->v_scale * sky->dirs[j][1];
      std::memcpy(out + size_t(j) * D8_SKY_STRIDE, &q, sizeof q);
    }
  host_D8BufferUnlock(b->vb);
  if (sky->index_count > 0) {
    host_D8DrawIndexedPrimitive(dd_Device, HOST_D8PT_TRIANGLELIST, 0, D3_SKY_VERTICES, 0,
                                uint32_t(sky->index_count / 3));
    d8_SkyLayersDrawn++;
  }
  return true;
}

int32_t d3_sky_Draw(d3_Sky* sky) {
  d8_SkyLayersDrawn = 0;
  if (!sky) return 0;
  if (!buffers_of(sky)) d3_sky_CreateBuffers(sky);
  SkyBuffers* b = buffers_of(sky);
  if (!b) return 1;
  if (sky->vertex_count == -1 && d3_CurrentCamera) {
    d3_Matrix m;
    d3_Hook.d3_GetObjectMatrix(d3_CurrentCamera, nullptr, true, &m);
    d3_sky_Project(sky, &m);
    uint8_t* ix = nullptr;
    if (host_D8BufferLock(b->ib, 0, 0, &ix, HOST_D8LOCK_DISCARD) >= 0 && ix) {
      // The buffer has room for D3_SKY_INDICES 16-bit entries, so index_count must not exceed
      // that.
      std::memcpy(ix, sky->indices, size_t(sky->index_count) * 2);
      host_D8BufferUnlock(b->ib);
    }
  }
  // Runs before the drawing conditions are tested, so the layers keep moving even when nothing is
  // drawn.
  d3_sky_Layer* first = d3_sky_Advance(sky, tb_Ticks.load());
  if (sky->vertex_count > 0 && d3_RenderDepth < 2 && dd_Device) {
    d3d_RenderState(RS_CLIPPING, 0);
    // With the depth test off the sky writes no depth either, so it cannot hide anything drawn
    // later.
    d3d_RenderState(HOST_D8RS_ZENABLE, HOST_D8ZB_FALSE);
    host_D8SetVertexShader(dd_Device, D8_SKY_FVF);
    host_D8SetStreamSource(dd_Device, 0, b->vb, D8_SKY_STRIDE);
    host_D8SetIndices(dd_Device, b->ib, 0);
    for (d3_sky_Layer* l = first; l; l = l->next) d3_sky_DrawLayerD3D8(sky, l);
    d3d_RenderState(RS_CLIPPING, 1);
    d3d_RenderState(HOST_D8RS_ZENABLE,
                    d3d_Blend.z_scene != 1 ? HOST_D8ZB_FALSE : d3d_WBuffer ? HOST_D8ZB_USEW : HOST_D8ZB_TRUE);
  }
  return 1;
}

void d3_sky_RemoveLayer(d3_Sky* sky, d3_sky_Layer* layer) {
  if (!sky || !layer) return;
  for (d3_sky_Layer** at = &sky->layers; *at; at = &(*at)->next)
    if (*at == layer) {
      *at = layer->next;
      break;
    }
  // The texture and the layer are released even when the layer was not found in the list.
  if (layer->texture) d3_Hook.d3_ts_ReleaseTexture(layer->texture);
  m_free_debug(layer);
}

} // namespace d8

namespace d8 {

// The sky's buffers go with the sky.
void d8_InstallSkyHooks() {
  static void (*engine_free)(d3_Sky*) = nullptr;
  static void (*engine_free_current)() = nullptr;
  static void (*const own_free)(d3_Sky*) = [](d3_Sky* sky) {
    // Must come first, because releasing the buffers still writes to the sky.
    d3_sky_ReleaseBuffers(sky);
    engine_free(sky);
  };
  static void (*const own_free_current)() = [] {
    d3_sky_ReleaseBuffers(d3_CurrentSky);
    engine_free_current();
  };
  // Without this test a second install would save the own hook as the engine's, and freeing a sky
  // would recurse without end.
  if (d3_Hook.d3_sky_Free != own_free) {
    engine_free = d3_Hook.d3_sky_Free;
    d3_Hook.d3_sky_Free = own_free;
  }
  if (d3_Hook.d3_sky_FreeCurrent != own_free_current) {
    engine_free_current = d3_Hook.d3_sky_FreeCurrent;
    d3_Hook.d3_sky_FreeCurrent = own_free_current;
  }
}

} // namespace d8
