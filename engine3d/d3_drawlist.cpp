// The polygon list, its radix sort and the two draw passes.
#include "engine3d/d3_drawlist.h"

#include <cstring>
#include <initializer_list>

#include "engine3d/d3.h"
#include "engine3d/d3_frame.h"
#include "engine3d/d3_view.h"
#include "platform/mem.h"
#include "units/dd_vesa/dd_vesa.h"

// Gathers a frame's visible polygons with a sort key each, sorts them and draws them.
// d3_PrepareObject handles culling, relighting and transformation per object and enters polygons
// through d3_EnterPoly; d3_DrawPolyList then sorts, draws and empties the list, so it has to come
// after the last object. The list holds plain pointers into the level-of-detail data, which must
// stay alive until the draw. Hardware keys group by texture and are drawn in rising order;
// software keys are depths and are drawn from the end, farthest first.
d3_PolyListEntry* d3_PolyList = nullptr;
d3_PolyListEntry* d3_PolyList2 = nullptr;
int32_t d3_PolyCapacity = 0;
int32_t d3_PolyCount = 0;
bool d3_NoTextures = false;
d3_SpanProc d3_SpanRoutines[D3_SPAN_ROUTINES] = {};
d3_FrameStats d3_Stats = {};
d3_FrameStats d3_LastStats = {};

namespace {

constexpr int32_t RESERVE = 128; // vertices kept free in the buffer for a clipped polygon

// Bit 16 marks a level transparent even when the low byte is 255: 0x100FF counts as transparent,
// 0xFF does not.
bool transparent_level(const d3_LOD* lod) {
  return (lod->transparency & 0xFF) < 255 || (lod->transparency & 0x10000);
}

uint32_t texture_index(const d3_ts_Texture* t) {
  int32_t index = t ? d3_Hook.d3_ts_TextureIndex(t) : -1;
  return index < 0 ? 0u : uint32_t(index);
}

// In hardware mode the sorter looks only at the low 16 bits, so base plus index has to stay below
// 0x10000, and an opaque index below 0x3FFF keeps its key under the transparent base 0x4000.
// Polygons without a texture get key 0 and come first.
uint32_t key_of(const d3_DrawPoly* p, uint32_t base) {
  if (d3_Hardware) return p->texture ? base + texture_index(p->texture) : 0u;
  float zmax = p->p[0]->z;
  for (const d3_DrawPoint* q : p->p) zmax = q->z > zmax ? q->z : zmax;
  const float far_z = d3_View.far_z > 0.0f ? d3_View.far_z : 1.0f;
  // The farthest corner decides: a polygon at far_z gets 3 * 16777216 = 50331648, one at half that
  // depth 25165824. The clamps below keep the conversion to 32 bits defined for points behind the
  // viewer or very far away.
  const double k = double(zmax) / double(far_z) * 3.0 * 16777216.0 + 0.5;
  return k <= 0.0 ? 0u : k >= 4294967295.0 ? 0xFFFFFFFFu : uint32_t(k);
}

void project(d3_DrawPoint* p) {
  const d3_ViewParams& v = d3_View;
  p->rhw = p->z != 0.0f ? 1.0f / p->z : 0.0f;
  p->sx = v.fx * p->x * p->rhw + v.cx;
  p->sy = v.fy * p->y * p->rhw + v.cy;
}

// Reversed screen winding, as the projection tests it.
bool reversed(const d3_DrawPoint* a, const d3_DrawPoint* b, const d3_DrawPoint* c) {
  // Equal products, as from a triangle without area, do not count as reversed. For a (0,0), b
  // (0,1), c (1,0) the test is 1 > 0, reversed; with b and c swapped it is 0 > 1, not reversed.
  return (a->sx - c->sx) * (a->sy - b->sy) > (a->sx - b->sx) * (a->sy - c->sy);
}

struct Pass {
  D3D_VERTEX_STRUCT* buffer = nullptr;
  int32_t capacity = 0, used = 0;
  float zmin = 0.0f, zscale = 1.0f;

  // Submits what is buffered and fetches a fresh buffer; capacity is the limit less RESERVE, so
  // the true size is capacity + RESERVE.
  void flush() {
    if (used >= 3) d3_Hook.d3d_DrawTriangles(buffer, used);
    buffer = d3_Hook.d3d_GetVertexBuffer(&capacity);
    capacity -= RESERVE;
    used = 0;
  }
  void vertex(const d3_DrawPoint* p, float bias) {
    D3D_VERTEX_STRUCT& v = buffer[used++];
    v.x = p->sx;
    v.y = p->sy;
    // The bias shifts only the depth value; rhw below comes from the unshifted z, so perspective
    // stays correct.
    v.z = (p->z + bias - zmin) * zscale;
    v.rhw = p->z != 0.0f ? 1.0f / p->z : 0.0f;
    v.diffuse = p->colour;
    v.specular = uint32_t(p->flags) | uint32_t(p->env) << 8 | uint32_t(p->spare) << 16 | uint32_t(p->fog) << 24;
    v.u = p->u;
    v.v = p->v;
  }
};

// Writes the polygon's texture coordinates into its points (the clipper carries them on).
void set_uv(d3_DrawPoly* p, bool envmap, float du, float dv) {
  // The coordinates are stored in the points themselves, so a polygon sharing a point would
  // overwrite them; both passes therefore call this just before they emit the polygon.
  for (int32_t i = 0; i < 3; i++) {
    d3_DrawPoint* q = p->p[i];
    if (envmap) {
      q->u = q->env_u + du;
      q->v = q->env_v + dv;
    } else if (p->src) {
      q->u = p->src->uv[i * 2] + du;
      q->v = p->src->uv[i * 2 + 1] + dv;
    }
  }
}

void radix_pass(const d3_PolyListEntry* from, d3_PolyListEntry* to, int32_t count, int32_t shift) {
  int32_t pos[256] = {};
  for (int32_t i = 0; i < count; i++) pos[(from[i].key >> shift) & 0xFF]++;
  // Running sums turn the counts into the end of each bucket. Going backwards with a decrement
  // first keeps equal bytes in their order, which the later passes depend on: bytes 5, 3, 5 land
  // in slots 1, 0, 2.
  for (int32_t b = 1; b < 256; b++) pos[b] += pos[b - 1];
  for (int32_t i = count - 1; i >= 0; i--) to[--pos[(from[i].key >> shift) & 0xFF]] = from[i];
}

} // namespace

void d3_SpanNothing(const d3_DrawPoint*, const d3_DrawPoint*, const d3_DrawPoint*, const d3_DrawPoly*) {}

bool d3_AllocPolyLists(int32_t capacity) {
  d3_FreePolyLists();
  // The upper limit keeps the byte count below within 32 bits.
  if (capacity <= 0 || capacity > (1 << 24)) return false;
  const uint32_t bytes = uint32_t(capacity) * uint32_t(sizeof(d3_PolyListEntry));
  d3_PolyList = static_cast<d3_PolyListEntry*>(m_alloc_debug(bytes, "d3:PolyList1"));
  d3_PolyList2 = static_cast<d3_PolyListEntry*>(m_alloc_debug(bytes, "d3:PolyList2"));
  if (!d3_PolyList || !d3_PolyList2) {
    d3_FreePolyLists();
    return false;
  }
  d3_PolyCapacity = capacity;
  d3_PolyCount = 0;
  return true;
}

void d3_FreePolyLists() {
  m_free_debug(d3_PolyList);
  m_free_debug(d3_PolyList2);
  d3_PolyList = d3_PolyList2 = nullptr;
  d3_PolyCapacity = 0;
  d3_PolyCount = 0;
}

bool d3_EnterPoly(d3_DrawPoly* poly, uint32_t key) {
  if (!poly || d3_PolyCount >= d3_PolyCapacity) return false;
  d3_PolyList[d3_PolyCount++] = {key, poly};
  // The clip planes are picked here from the polygon's visibility code and used by the draw pass
  // when a corner has an outcode.
  poly->planes = &d3_PlaneSets[poly->visible & D3_VIS_CODE];
  if (poly->texture) poly->texture->last_use = d3_FrameNumber;
  return true;
}

bool d3_PrepareObject(d3_Object* obj, void*) {
  if (!obj || !obj->draw) return true;
  d3_Stats.objects++;
  d3_LOD* lod = d3_SelectLOD(obj);
  if (!lod) return true;
  d3_DrawData* d = obj->draw;
  d3_Stats.polys += lod->poly_count;
  d3_Stats.points += lod->point_count;
  bool dirty = (obj->flags_a & D3_A_DIRTY) != 0;
  // The dirty mark moves to D3_A_WAS_DIRTY; the local copy steers the rest, and the paths that
  // skip the transform set D3_A_DIRTY again if it is still owed.
  obj->flags_a = uint8_t((obj->flags_a & ~(D3_A_WAS_DIRTY | D3_A_REPOINT | D3_A_DIRTY)) | (dirty ? D3_A_WAS_DIRTY : 0));
  uint8_t clip;
  // An object stamped with the current frame number counts as invisible without a clip test; a
  // negative stamp never matches.
  if (d->cull_stamp == int32_t(d3_FrameNumber) && d->cull_stamp >= 0) {
    clip = 0x40;
  } else if (dirty || (obj->flags_a & D3_A_LODCHANGED)) {
    clip = d3_ClipObject(obj, lod, d3_CurrentCamera);
    d->clip = clip;
  } else {
    clip = d->clip;
  }
  const bool lit_here = obj != d3_ShadowCollector && obj->type == D3_TYPE_MESH;
  const bool shadows = (obj->flags_b & D3_B_SHADOWS) && (d3d_AppliedSettings.shadows() & 1) && d3_Hardware &&
                       obj != d3_ShadowCollector;
  if (clip & 0x40) {
    // Invisible: its shadow may still show.
    if (shadows && (dirty || (obj->flags_d & D3_D_SHADOWSALWAYS))) d3_Hook.d3s_UpdateObjectShadows(obj);
    // Transformed again once it shows.
    if (dirty) obj->flags_a |= D3_A_DIRTY;
    if (lit_here && d3_Hook.d3_RelightBudget(d->light_stamp, lod->point_count, 0)) {
      d3_Hook.d3_RelightObject(obj);
      obj->flags_a |= D3_A_DIRTY;
    }
    return true;
  }
  d3_Stats.visible_objects++;
  d3_Stats.visible_points += lod->point_count;
  if (obj->flags_a & D3_A_LODCHANGED) {
    obj->lod = lod;
    obj->flags_a &= uint8_t(~D3_A_LODCHANGED);
    if (lit_here && (d3_ForceRelight || d3_Hook.d3_RelightBudget(d->light_stamp, lod->point_count, 2)))
      d3_Hook.d3_RelightObject(obj);
    dirty = true;
  } else if (lit_here && d3_Hook.d3_RelightBudget(d->light_stamp, lod->point_count, 1)) {
    // Relit before the transform: the relight leaves normals where the projection goes.
    d3_Hook.d3_RelightObject(obj);
    dirty = true;
  } else if (!dirty) {
    // An object whose points are kept adds its stored depth range to the frame's, from which the
    // hardware pass scales its depths.
    if (d->near_z < d3_FrameNearZ) d3_FrameNearZ = d->near_z;
    if (d->far_z > d3_FrameFarZ) d3_FrameFarZ = d->far_z;
  }
  // The silhouettes are drawn from points of their own: the caster's drawn points stay as they are.
  if (shadows) d3_Hook.d3s_ApplyShadows(obj);
  // Otherwise the points of an earlier frame are reused. The order matters: clipping and
  // projection work on what the transform has written.
  if ((dirty || lod->morphing) && lod->points) {
    if (lod->geometry && lod->geometry->transform) {
      d3_CalcObjectBox(obj, d3_CurrentCamera, false);
      lod->geometry->transform(obj, lod, &d->camera);
    }
    d3_ClipPoints(clip, lod->points, lod->point_count, lod->polys, lod->poly_count);
    d3_ProjectObject(obj);
  }
  const uint32_t base = (obj == d3_ShadowCollector || transparent_level(lod)) ? 0x4000u : 1u;
  const int32_t room = d3_PolyCapacity - d3_PolyCount;
  // Limiting the loop to the free room means d3_EnterPoly cannot fail here for a full list.
  const int32_t n = lod->poly_count < room ? lod->poly_count : room;
  for (int32_t i = 0; i < n; i++) {
    d3_DrawPoly* p = &lod->polys[i];
    if (p->visible & D3_VIS_VISIBLE) d3_EnterPoly(p, key_of(p, base));
  }
  d3_Hook.d3_mir_UpdateMirror(obj);
  return true;
}

int32_t d3_PrepareObjectWalk(d3_Object* obj, void* user) { return d3_PrepareObject(obj, user) ? 1 : 0; }

void d3_SortPolyList(int32_t count, bool hardware) {
  if (count <= 1 || !d3_PolyList || !d3_PolyList2 || count > d3_PolyCapacity) return;
  radix_pass(d3_PolyList, d3_PolyList2, count, 0);
  radix_pass(d3_PolyList2, d3_PolyList, count, 8);
  // Passes come in pairs because each one swaps the arrays: after two or four the result is back
  // in d3_PolyList.
  if (hardware) return;
  radix_pass(d3_PolyList, d3_PolyList2, count, 16);
  radix_pass(d3_PolyList2, d3_PolyList, count, 24);
}

void d3_DrawPassD3DEngine() {
  d3_Stats.texture_switches = d3_Stats.texture_bytes = 0;
  Pass pass;
  pass.zmin = d3_FrameNearZ > 0.0f ? d3_FrameNearZ : 0.0f;
  // Maps depth to a range from 0 to just under 1: with near 10 and far 950 the range is 990, so z
  // 10 gives 0, 505 gives 0.5 and 950 about 0.95.
  const float range = d3_FrameFarZ + 50.0f - pass.zmin;
  pass.zscale = range != 0.0f ? 1.0f / range : 1.0f;
  d3_Hook.d3d_BeginScene(d3_FogOn, d3_fog_color, true);
  pass.buffer = d3_Hook.d3d_GetVertexBuffer(&pass.capacity);
  pass.capacity -= RESERVE;
  if (!pass.buffer || pass.capacity <= 0) {
    d3_Hook.d3d_EndScene();
    return;
  }
  const d3_ts_Texture* previous = nullptr;
  const host_D3DTexture* set = nullptr;
  bool first = true, envmap = false;
  float du = 0.0f, dv = 0.0f;
  for (int32_t i = 0; i < d3_PolyCount; i++) {
    d3_DrawPoly* p = d3_PolyList[i].poly;
    if (!p || !p->p[0] || !p->p[1] || !p->p[2]) continue;
    d3_ts_Texture* t = p->texture;
    // The first flag forces the state to be set even when the first polygon has no texture and so
    // equals the initial null.
    if (first || t != previous) {
      // Buffered vertices belong to the old texture and blend mode, so they go out before either
      // changes.
      pass.flush();
      if (!pass.buffer || pass.capacity <= 0) break;
      if (!d3_NoTextures) {
        host_D3DTexture* st = t ? t->surftext : nullptr;
        if (st != set || first) {
          d3_Hook.d3d_SetTexture(st);
          set = st;
          if (t) {
            d3_Stats.texture_switches++;
            // This is in bits; dividing by 6 instead of 8 adds the third that a mipmap chain
            // takes. A 256 by 256 texture of 16 bits counts 131072 bytes without mipmaps, 174762
            // with them.
            const int64_t bytes = int64_t(t->size) * t->size * t->bits;
            d3_Stats.texture_bytes += int32_t((t->flags & D3_TEX_NOMIP) ? bytes / 8 : bytes / 6);
          }
        }
      }
      const uint32_t blend = t ? t->blend : 0xFFu;
      d3_Hook.d3d_SetBlendMode((blend & 0xFF) < 255, (blend & D3_BLEND_GLOW) != 0, (blend & D3_BLEND_COLOURKEY) != 0);
      envmap = t && (t->flags & D3_TEX_ENVMAP);
      previous = t;
      first = false;
      du = dv = 0.0f;
      if (t) d3_Hook.d3_ts_ScrollOffsets(t, &du, &dv);
    }
    set_uv(p, envmap, t ? du + p->du : 0.0f, t ? dv + p->dv : 0.0f);
    const float bias = p->depth_bias;
    const uint8_t outs = (p->p[0]->flags | p->p[1]->flags | p->p[2]->flags) & D3_PT_OUTCODE;
    if (outs) {
      for (int32_t k = 0; k < 3; k++) d3_ClipWork[0][k] = p->p[k];
      const d3_ClipResult r = d3_ClipPolygon(p->planes);
      if (r.count < 3) continue;
      // The original corners are already projected; only points made by the clipper still need it.
      for (int32_t k = 0; k < r.count; k++)
        if (r.points[k] != p->p[0] && r.points[k] != p->p[1] && r.points[k] != p->p[2]) project(r.points[k]);
      const bool drop = (p->visible & D3_VIS_AFTERCLIP) && !(p->flags & D3_POLY_TWOSIDED);
      // Draws the clipped polygon as a fan around point 0: five points give three triangles, two
      // of them counted as extra.
      for (int32_t k = 1; k + 1 < r.count; k++) {
        if (drop && reversed(r.points[0], r.points[k], r.points[k + 1])) continue;
        if (pass.used + 3 > pass.capacity + RESERVE) pass.flush();
        pass.vertex(r.points[0], bias), pass.vertex(r.points[k], bias), pass.vertex(r.points[k + 1], bias);
        if (k > 1) d3_Stats.clip_triangles++;
      }
    } else {
      pass.vertex(p->p[0], bias), pass.vertex(p->p[1], bias), pass.vertex(p->p[2], bias);
    }
    // Flushing here leaves at least RESERVE vertices free, so the next unclipped polygon can write
    // its three without a check.
    if (pass.used >= pass.capacity) pass.flush();
  }
  if (pass.used >= 3) d3_Hook.d3d_DrawTriangles(pass.buffer, pass.used);
  d3_Hook.d3d_EndScene();
}

void d3_DrawPassSoft() {
  if (!dd_BeginDraw()) return;
  for (int32_t i = d3_PolyCount - 1; i >= 0; i--) {
    d3_DrawPoly* p = d3_PolyList[i].poly;
    if (!p || !p->p[0] || !p->p[1] || !p->p[2]) continue;
    const d3_ts_Texture* t = p->texture;
    const int32_t glow = t && (t->blend & D3_BLEND_GLOW) ? 1 : 0;
    // A glow texture is translucent even at full opacity: 255 - 1 is below 255, so it gets kind 3.
    const int32_t kind = t && int32_t(t->blend & 0xFF) - glow < 255 ? 3 : 4;
    d3_SpanProc span = d3_SpanRoutines[kind] ? d3_SpanRoutines[kind] : d3_SpanNothing;
    set_uv(p, t && (t->flags & D3_TEX_ENVMAP), 0.0f, 0.0f);
    const uint8_t outs = (p->p[0]->flags | p->p[1]->flags | p->p[2]->flags) & D3_PT_OUTCODE;
    if (outs) {
      for (int32_t k = 0; k < 3; k++) d3_ClipWork[0][k] = p->p[k];
      const d3_ClipResult r = d3_ClipPolygon(p->planes);
      for (int32_t k = 1; k + 1 < r.count; k++) {
        // Projecting a corner again is harmless, as the result depends only on its x, y, z and the
        // view.
        for (int32_t j : {0, k, k + 1}) project(r.points[j]);
        span(r.points[0], r.points[k], r.points[k + 1], p);
      }
    } else {
      span(p->p[0], p->p[1], p->p[2], p);
    }
  }
  dd_EndDraw();
}

void d3_DrawPolyList() {
  d3_SortPolyList(d3_PolyCount, d3_Hardware);
  if (d3_Hardware)
    d3_Hook.d3_DrawPassD3D();
  else
    d3_DrawPassSoft();
  d3_Stats.polys = d3_Stats.points = 0;
  d3_PolyCount = 0;
}

void d3_EmptyPolyList() { d3_PolyCount = 0; }
