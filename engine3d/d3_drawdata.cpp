// Draw data: the record is one tagged block; a level's points, polygons and texture table are
// blocks of their own, its geometry and morph streams are shared and released by reference.
#include "engine3d/d3_drawdata.h"

#include "engine3d/d3_anim.h"
#include "engine3d/d3_hooks.h"
#include "platform/mem.h"

void AddObjectDrawData(d3_Object* obj) {
  if (!obj || obj->draw) return;
  auto* d = static_cast<d3_DrawData*>(m_alloc_debug(sizeof(d3_DrawData), "d3:AddObjectDrawData"));
  if (!d) return;
  for (d3_LOD& lod : d->lods) d3_InitLOD(&lod, obj);
  d->brightness = 1.0f;
  d->cull_stamp = -1;
  d->clip = 0x40;
  obj->draw = d;
}

void d3_InitLOD(d3_LOD* lod, d3_Object* owner) {
  if (!lod) return;
  lod->points = nullptr;
  lod->polys = nullptr;
  lod->point_count = lod->poly_count = 0;
  lod->geometry = nullptr;
  lod->textures = nullptr;
  lod->owner = owner;
  lod->transparency = 255;
  lod->morphing = 0;
  lod->texture_set = 0;
  for (d3_MorphSlot& s : lod->slots) d3_ResetMorphSlot(&s);
}

void d3_FreeLOD(d3_LOD* lod) {
  if (!lod) return;
  if (lod->transparency != 255) ChangeObjectTransparency(lod->owner, lod, 255);
  m_free_debug(lod->points);
  m_free_debug(lod->polys);
  lod->points = nullptr;
  lod->polys = nullptr;
  lod->point_count = lod->poly_count = 0;
  if (lod->textures) {
    int32_t n = lod->geometry ? lod->geometry->tex_columns : 0;
    for (int32_t i = 0; i < n; ++i)
      if (lod->textures[i]) d3_Hook.d3_ts_ReleaseTexture(lod->textures[i]);
    m_free_debug(lod->textures);
    lod->textures = nullptr;
  }
  if (lod->geometry && lod->geometry->release) lod->geometry->release(lod->geometry);
  lod->geometry = nullptr;
  for (d3_MorphSlot& s : lod->slots)
    if (s.stream) {
      d3_ReleaseAnimStream(s.stream, false);
      s.stream = nullptr;
    }
}

void d3_FreeDrawData(d3_Object* obj) {
  if (!obj || !obj->draw) return;
  d3_DrawData* d = obj->draw;
  int32_t n = d->lod_count > D3_MAX_LODS ? D3_MAX_LODS : d->lod_count;
  for (int32_t i = 0; i < n; ++i) d3_FreeLOD(&d->lods[i]);
  d3_FreeLOD(&d->lods[D3_MAX_LODS - 1]);
  m_free_debug(d->mirror_points);
  m_free_debug(d->mirror_polys);
  m_free_debug(d);
  obj->draw = nullptr;
  obj->lod = nullptr;
}

void ChangeObjectTransparency(d3_Object*, d3_LOD*, uint32_t) {}
void InflateObject(d3_Object*) {}
