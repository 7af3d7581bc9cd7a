// The sky grid, its projection and its layers.
#include "render3d/d3_sky.h"

#include <cmath>

#include "engine3d/d3_hooks.h"
#include "engine3d/d3_math.h"
#include "engine3d/d3_universe.h"
#include "engine3d/d3_view.h"
#include "platform/mem.h"
#include "platform/tb.h"

// Draws the sky as a screen-filling grid whose vertices stay put while their view directions turn
// with the camera. d3_sky_Setup derives corner rays from the view and marks the projection stale;
// d3_sky_Draw then has d3_sky_Project work out directions, fog and the index list, moves fades and
// scrolling on with d3_sky_Advance, and draws the layers in list order over the same vertices.
// Between these calls the projection is kept, so a turned camera needs another d3_sky_Setup.
int32_t d3_sky_ColourSteps = 64;
uint32_t d3_sky_Colours[5] = {};

namespace {

constexpr float kTwoPi = 6.28318530717958f;

void lerp3(const float* a, const float* b, float t, float* out) {
  for (int k = 0; k < 3; k++) out[k] = a[k] + (b[k] - a[k]) * t;
}

void normalise(float* v) {
  // A zero vector is left as it is rather than divided by 0.
  const float l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  if (l > 0.0f) v[0] /= l, v[1] /= l, v[2] /= l;
}

// Direction of grid vertex (i, j) between the four corners (top-left, bottom-left, top-right,
// bottom-right).
void grid_dir(const float (*c)[3], int32_t i, int32_t j, float* out) {
  float l[3], r[3];
  // Row 5 reaches the bottom corners and column 7 the right ones. Blending the corner rays before
  // normalising keeps the result in step with the evenly spaced screen positions set in
  // d3_sky_Setup.
  const float t = float(i) * 0.2f;
  lerp3(c[0], c[1], t, l);
  lerp3(c[2], c[3], t, r);
  lerp3(l, r, float(j) / 7.0f, out);
  normalise(out);
}

uint8_t alpha_byte(float v) { return uint8_t(v < 0.0f ? 0.0f : (v > 255.0f ? 255.0f : v)); }

void load_layer_texture(d3_sky_Layer* l, const char* name) {
  // A null or empty name leaves the layer without a texture, and draw_layer then passes over it.
  l->texture = name && name[0] ? d3_Hook.d3_ts_LoadTexture(name, l->blend, 0, 0) : nullptr;
  if (l->texture) d3_Hook.d3_ts_UploadTexture(l->texture, 0);
}

void draw_layer(d3_Sky* sky, d3_sky_Layer* l) {
  if (!l->texture || l->alpha == 0) return;
  d3_Hook.d3d_SetTexture(l->texture->surftext);
  d3_Hook.d3d_SetBlendMode(l->alpha < 255, (l->blend & D3_BLEND_GLOW) != 0, (l->blend & D3_BLEND_COLOURKEY) != 0);
  uint32_t colour;
  // A glow layer is dimmed through its colour, with alpha fixed at 255: a channel of 200 with
  // colour[3] at 128 becomes 100. Other layers carry their own alpha.
  if (l->blend & D3_BLEND_GLOW) {
    const uint32_t k = sky->colour[3];
    colour = 0xFF000000u | (uint32_t(sky->colour[2]) * k / 256) << 16 | (uint32_t(sky->colour[1]) * k / 256) << 8 |
             uint32_t(sky->colour[0]) * k / 256;
  } else {
    colour = uint32_t(l->alpha) << 24 | uint32_t(sky->colour[2]) << 16 | uint32_t(sky->colour[1]) << 8 | sky->colour[0];
  }
  for (int32_t n = 0; n < D3_SKY_VERTICES; n++) {
    D3D_VERTEX_STRUCT& v = sky->vertices[n];
    // Vertices that are not visible may keep old values, because d3_sky_Project indexes only cells
    // whose four corners are visible.
    if (!((v.specular >> 16) & 0xFF)) continue;
    v.diffuse = colour;
    // One full turn of heading spans u_repeat texture widths. The column's angle within the view
    // is added to the heading, so the picture stays fixed in the world as the camera turns.
    v.u = l->u_scroll + (l->u_repeat / kTwoPi) * (sky->heading + sky->dirs[n][3]);
    v.v = l->v_offset - sky->dirs[n][1] * l->v_scale;
  }
  if (sky->index_count > 0) d3_Hook.d3d_DrawIndexed(sky->vertices, D3_SKY_VERTICES, sky->indices, sky->index_count);
}

} // namespace

d3_Sky* d3_sky_Create(float horizon, float fog_base, float fog_scale) {
  auto* sky = static_cast<d3_Sky*>(m_alloc_debug(sizeof(d3_Sky), "d3_sky:Create"));
  if (!sky) return nullptr;
  for (uint8_t& c : sky->colour) c = 255;
  sky->horizon = horizon;
  sky->fog_base = fog_base;
  sky->fog_scale = fog_scale;
  // Starts the clock now, so the first d3_sky_Advance does not count the time before the sky
  // existed.
  sky->last_tick = tb_Ticks.load();
  d3_sky_Setup(sky, 1);
  return sky;
}

// With rebuild 0 the corner rays are kept and just the projection is marked stale, which is enough
// when the camera has turned; a changed view window or focal length needs rebuild.
void d3_sky_Setup(d3_Sky* sky, int32_t rebuild) {
  if (!sky) return;
  if (rebuild) {
    const d3_ViewParams& v = d3_View;
    // Stand in for focal factors of 0, which would otherwise divide by zero below.
    const float fx = v.fx != 0.0f ? v.fx : 1.0f, fy = v.fy != 0.0f ? v.fy : -1.0f;
    const float left = v.left, top = v.top, right = v.left + v.width, bottom = v.top + v.height;
    const float xs[4] = {left, left, right, right}, ys[4] = {top, bottom, top, bottom};
    for (int k = 0; k < 4; k++) {
      // Undoes the projection at depth 1: x 0 with centre 320 and factor 320 gives -1.
      sky->corners[k][0] = (xs[k] - v.cx) / fx;
      sky->corners[k][1] = (ys[k] - v.cy) / fy;
      sky->corners[k][2] = 1.0f;
    }
    for (int32_t i = 0; i < D3_SKY_ROWS; i++)
      for (int32_t j = 0; j < D3_SKY_COLS; j++) {
        D3D_VERTEX_STRUCT& q = sky->vertices[i * D3_SKY_COLS + j];
        q.x = left + float(j) * (right - left) / 7.0f;
        q.y = top + float(i) * (bottom - top) / 5.0f;
        q.z = q.rhw = 1.0f;
        float d[3];
        grid_dir(sky->corners, i, j, d);
        // The column's angle in camera space. d3_sky_Project leaves this fourth value alone, so it
        // holds until the next rebuild.
        sky->dirs[i * D3_SKY_COLS + j][3] = std::atan2(d[0], d[2]);
      }
  }
  // Tells d3_sky_Draw to project again.
  sky->vertex_count = -1;
}

uint8_t d3_sky_FogFactor(const d3_Sky* sky, float height) {
  // With base 0.25 and scale 512, a height of 0.5 gives 128. Results outside 0 to 255 are held at
  // the ends, and NaN gives 0.
  const float f = (height - sky->fog_base) * sky->fog_scale;
  return uint8_t(!(f > 0.0f) ? 0.0f : (f > 255.0f ? 255.0f : f));
}

void d3_sky_Project(d3_Sky* sky, const d3_Matrix* m) {
  if (!sky || !m) return;
  // Heading: the camera's forward (0, 0, 1) turned into the world, about the vertical.
  const float fwd_x = m->m[2][0], fwd_z = m->m[2][2];
  sky->heading = std::fmod(std::atan2(fwd_x, fwd_z), kTwoPi);
  float world[4][3];
  // Only the four corner rays are transformed; the grid directions are blended from them
  // afterwards.
  for (int k = 0; k < 4; k++) {
    const d3_Vec3 c = {sky->corners[k][0], sky->corners[k][1], sky->corners[k][2]};
    const d3_Vec3 w = d3_TransformDir(c, *m);
    world[k][0] = w.x, world[k][1] = w.y, world[k][2] = w.z;
  }
  for (int32_t i = 0; i < D3_SKY_ROWS; i++)
    for (int32_t j = 0; j < D3_SKY_COLS; j++) {
      const int32_t n = i * D3_SKY_COLS + j;
      float d[3];
      grid_dir(world, i, j, d);
      sky->dirs[n][0] = d[0], sky->dirs[n][1] = d[1], sky->dirs[n][2] = d[2];
      const uint32_t visible = d[1] > sky->horizon ? 1u : 0u;
      // Fog goes into the top byte of specular and the visible mark into the byte below;
      // draw_layer tests that mark.
      sky->vertices[n].specular = uint32_t(d3_sky_FogFactor(sky, d[1])) << 24 | visible << 16;
    }
  int32_t count = 0;
  auto vis = [&](int32_t n) { return (sky->vertices[n].specular >> 16) & 0xFF; };
  auto fog = [&](int32_t n) { return sky->vertices[n].specular >> 24; };
  for (int32_t i = 0; i < D3_SKY_ROWS - 1; i++)
    for (int32_t j = 0; j < D3_SKY_COLS - 1; j++) {
      const int32_t tl = i * D3_SKY_COLS + j, tr = tl + 1, bl = tl + D3_SKY_COLS, br = bl + 1;
      // One corner at or below the horizon value drops the whole cell, so the sky's lower edge
      // follows cell borders. Cells whose four fog bytes are 0 are dropped as well.
      if (!vis(tl) || !vis(tr) || !vis(bl) || !vis(br)) continue;
      if (!fog(tl) && !fog(tr) && !fog(bl) && !fog(br)) continue;
      // Two triangles sharing the diagonal from top right to bottom left; with eight columns the
      // first cell gives 0, 1, 8 and 1, 9, 8.
      const int32_t cell[6] = {tl, tr, bl, tr, br, bl};
      for (int32_t k : cell) sky->indices[count++] = uint16_t(k);
    }
  sky->index_count = count;
  sky->vertex_count = D3_SKY_VERTICES;
}

d3_sky_Layer* CreateLayer(d3_Sky* sky, bool at_front, const char* texture, uint32_t blend, float u_repeat,
                          float u_scroll, float v_scale, float v_offset) {
  if (!sky || !texture) return nullptr;
  auto* l = static_cast<d3_sky_Layer*>(m_alloc_debug(sizeof(d3_sky_Layer), "d3_sky:CreateLayer"));
  if (!l) return nullptr;
  l->u_repeat = u_repeat;
  l->u_scroll = u_scroll;
  l->v_scale = v_scale;
  l->v_offset = v_offset;
  l->blend = blend;
  // The low byte of blend is the starting alpha. With both ends equal and fade_pos at 1,
  // d3_sky_Advance works out that value as the layer's alpha.
  l->alpha_from = l->alpha_to = uint8_t(blend & 0xFF);
  l->fade_pos = 1.0f;
  load_layer_texture(l, texture);
  // The front of the list is drawn first, so a layer put there lies beneath the others.
  if (at_front || !sky->layers) {
    l->next = sky->layers;
    sky->layers = l;
  } else {
    d3_sky_Layer* t = sky->layers;
    while (t->next) t = t->next;
    t->next = l;
  }
  return l;
}

void d3_sky_SetLayerSpeed(d3_Sky* sky, d3_sky_Layer* layer, float speed) {
  if (!sky || !layer) return;
  // Speed counts in millionths of a texture width per tick, with the sign turned: 500 becomes
  // -0.0005, a full width in 2000 ticks.
  layer->scroll_speed = speed == 0.0f ? 0.0f : -speed * 0.000001f;
}

void d3_sky_FadeLayer(d3_Sky* sky, d3_sky_Layer* layer, int32_t alpha, int32_t time) {
  if (!sky || !layer) return;
  // No time stops a running fade at the alpha reached so far; the alpha argument is not used then.
  if (time <= 0) {
    layer->fade_speed = 0.0f;
    layer->alpha_from = layer->alpha_to = layer->alpha;
    layer->fade_pos = 1.0f;
    return;
  }
  layer->fade_pos = 0.0f;
  // Starts from the present alpha, so a fade begun during another does not jump. From 255 to 0 in
  // 200 ticks, 50 ticks bring fade_pos to 0.25 and alpha to 191.
  layer->alpha_from = layer->alpha;
  layer->alpha_to = alpha_byte(float(alpha));
  layer->fade_speed = 1.0f / float(time);
}

void d3_sky_SetLayerTexture(d3_sky_Layer* layer, const char* texture) {
  if (!layer) return;
  if (layer->texture) d3_Hook.d3_ts_ReleaseTexture(layer->texture);
  load_layer_texture(layer, texture);
}

void d3_sky_RemoveLayer(d3_Sky* sky, d3_sky_Layer* layer) {
  if (!sky || !layer) return;
  // Walks the links themselves, so the head needs no special case. A layer that is not in this
  // sky's list is neither unlinked nor freed.
  for (d3_sky_Layer** at = &sky->layers; *at; at = &(*at)->next)
    if (*at == layer) {
      *at = layer->next;
      if (layer->texture) d3_Hook.d3_ts_ReleaseTexture(layer->texture);
      m_free_debug(layer);
      return;
    }
}

void d3_sky_Free(d3_Sky* sky) {
  if (!sky) return;
  while (sky->layers) d3_sky_RemoveLayer(sky, sky->layers);
  m_free_debug(sky);
}

void d3_sky_FreeCurrent() {
  if (!d3_CurrentSky) return;
  d3_sky_Free(d3_CurrentSky);
  d3_CurrentSky = nullptr;
  // The universe holds its own pointer to the sky, which would dangle after the free.
  if (d3_CurrentUniversePtr) d3_CurrentUniversePtr->sky = nullptr;
}

d3_sky_Layer* d3_sky_Advance(d3_Sky* sky, uint32_t now) {
  if (!sky) return nullptr;
  // The signed difference survives a wrap of the tick counter: from 0xFFFFFFF0 to 0x10 is 32
  // ticks. A clock that went backwards counts as 0.
  sky->elapsed = float(int32_t(now - sky->last_tick));
  if (sky->elapsed < 0.0f) sky->elapsed = 0.0f;
  sky->last_tick = now;
  d3_sky_Layer* first = sky->layers;
  for (d3_sky_Layer* l = sky->layers; l; l = l->next) {
    l->fade_pos += l->fade_speed * sky->elapsed;
    if (l->fade_pos > 1.0f) l->fade_pos = 1.0f, l->fade_speed = 0.0f;
    l->alpha = alpha_byte(std::trunc(float(l->alpha_from) + float(int32_t(l->alpha_to) - l->alpha_from) * l->fade_pos));
    // Keeps the offset between -1 and 1, so it does not lose precision as time goes on.
    l->u_scroll = std::fmod(l->scroll_speed * sky->elapsed + l->u_scroll, 1.0f);
    // A fully opaque layer hides those before it, so drawing can start at the last such layer.
    // Without one it starts at the head of the list.
    if (l->alpha == 255 && !(l->blend & (D3_BLEND_GLOW | D3_BLEND_COLOURKEY))) first = l;
  }
  return first;
}

void d3_sky_Draw(d3_Sky* sky) {
  if (!sky || !d3_DevicePresent || !d3_Hardware) return;
  if (sky->vertex_count < 0 && d3_CurrentCamera) {
    d3_Matrix m;
    d3_Hook.d3_GetObjectMatrix(d3_CurrentCamera, nullptr, true, &m);
    d3_sky_Project(sky, &m);
  }
  // Comes before the tests below, so fades and scrolling keep time even when nothing is drawn.
  d3_sky_Layer* first = d3_sky_Advance(sky, tb_Ticks.load());
  if (sky->vertex_count <= 0 || d3_InFrame > 1) return;
  // Raised around the scene and lowered again even if the scene does not begin; d3d_EndScene is
  // called just for a scene that did.
  d3_InFrame++;
  if (d3_Hook.d3d_BeginScene(d3_FogOn, d3_fog_color, false)) {
    for (d3_sky_Layer* l = first; l; l = l->next) draw_layer(sky, l);
    d3_Hook.d3d_EndScene();
  }
  d3_InFrame--;
}

void d3_sky_InitColors() {
  d3_sky_ColourSteps = 64;
  // The five colours mirror around the third.
  const uint32_t c[5] = {0xE08080u, 0xE0E0E0u, 0xFFFFFFu, 0xE0E0E0u, 0xE08080u};
  for (int k = 0; k < 5; k++) d3_sky_Colours[k] = c[k];
}

// d3_sky_SetLayerTexture and d3_sky_RemoveLayer are not entered here, so they are called directly.
void d3_sky_InstallHooks() {
  d3_Hook.d3_sky_Setup = d3_sky_Setup;
  d3_Hook.d3_sky_Free = d3_sky_Free;
  d3_Hook.d3_sky_Draw = d3_sky_Draw;
  d3_Hook.d3_sky_InitColors = d3_sky_InitColors;
  d3_Hook.d3_sky_FreeCurrent = d3_sky_FreeCurrent;
  d3_Hook.d3_sky_Create = d3_sky_Create;
  d3_Hook.d3_sky_CreateLayer = CreateLayer;
  d3_Hook.d3_sky_SetLayerSpeed = d3_sky_SetLayerSpeed;
  d3_Hook.d3_sky_FadeLayer = d3_sky_FadeLayer;
}
