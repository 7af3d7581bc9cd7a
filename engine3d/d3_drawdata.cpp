// Draw data: the record is one tagged block; a level's points, polygons and texture table are
// blocks of their own, its geometry and morph streams are shared and released by reference.
#include "engine3d/d3_drawdata.h"

#include <cstdio>
#include <cstring>

#include "engine3d/d3.h"
#include "engine3d/d3_anim.h"
#include "engine3d/d3_groups.h"
#include "engine3d/d3_hooks.h"
#include "engine3d/d3_math.h"
#include "engine3d/d3_stock.h"
#include "engine3d/d3_universe.h"
#include "engine3d/d3_walk.h"
#include "platform/mem.h"

namespace {

// Opaque means full alpha and no glow or colour key. Alpha 255 with the glow bit set still counts
// as blended.
bool opaque_blend(uint32_t blend) {
  return (blend & D3_BLEND_ALPHA) == 255 && !(blend & (D3_BLEND_GLOW | D3_BLEND_COLOURKEY));
}

// Glow puts the strength into all four bytes, while plain alpha keeps the colour white. A strength
// of 128 gives 0x80808080 with glow and 0x80FFFFFF without.
uint32_t blend_colour(uint32_t blend) {
  const uint32_t k = blend & D3_BLEND_ALPHA;
  return (blend & D3_BLEND_GLOW) ? k * 0x01010101u : (k << 24) | 0xFFFFFFu;
}

// A small map of texture records for one pass over a level's polygons.
struct TexMap {
  d3_ts_Texture** from = nullptr;
  d3_ts_Texture** to = nullptr;
  int32_t n = 0;
  // The capacity is the level's polygon count. That is enough because each polygon adds at most
  // one texture, so find and the appends need no bounds check. A count of 0 leaves both arrays
  // null and ok() false.
  explicit TexMap(int32_t cap) {
    if (cap <= 0) return;
    from = static_cast<d3_ts_Texture**>(m_alloc_debug(uint32_t(cap) * uint32_t(sizeof(d3_ts_Texture*)), "!d3:ChangeObjectTransparency()"));
    to = static_cast<d3_ts_Texture**>(m_alloc_debug(uint32_t(cap) * uint32_t(sizeof(d3_ts_Texture*)), "!d3:ChangeObjectTransparency()"));
  }
  ~TexMap() {
    m_free_debug(from);
    m_free_debug(to);
  }
  // Returns the address of the mapped entry, so null means the texture has not been met yet,
  // whatever value it was mapped to.
  d3_ts_Texture** find(d3_ts_Texture* t) {
    for (int32_t i = 0; i < n; ++i)
      if (from[i] == t) return &to[i];
    return nullptr;
  }
  bool ok() const { return from && to; }
};

} // namespace

// When the allocation fails obj->draw stays null, so callers have to test it afterwards. Each
// level gets the object as its owner because d3_FreeLOD hands that owner to
// ChangeObjectTransparency.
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

// Overwrites the pointers without freeing them, so use it only on a new level or one already
// emptied by d3_FreeLOD. A transparency of exactly 255 is the opaque state the other functions
// test for.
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
  // Must come before the polygons and the geometry go: the transparent copies are reached through
  // the polygons, and the call returns at once for a level without geometry.
  if (lod->transparency != 255) ChangeObjectTransparency(lod->owner, lod, 255);
  m_free_debug(lod->points);
  m_free_debug(lod->polys);
  lod->points = nullptr;
  lod->polys = nullptr;
  lod->point_count = lod->poly_count = 0;
  if (lod->textures) {
    // The length of the texture table is known only from the geometry, so the textures are
    // released before the reference to the geometry.
    int32_t n = lod->geometry ? lod->geometry->tex_columns : 0;
    for (int32_t i = 0; i < n; ++i)
      if (lod->textures[i]) d3_Hook.d3_ts_ReleaseTexture(lod->textures[i]);
    m_free_debug(lod->textures);
    lod->textures = nullptr;
  }
  // The geometry is shared between objects, so the level gives back its reference through the
  // geometry's own release function instead of freeing the memory.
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
  // The shadow cache keeps pointers to the slots: they go back first.
  d3_Hook.d3s_FreeObjectShadows(obj);
  d3_DrawData* d = obj->draw;
  // Bounds the count so that the loop cannot run past the lods array.
  int32_t n = d->lod_count > D3_MAX_LODS ? D3_MAX_LODS : d->lod_count;
  for (int32_t i = 0; i < n; ++i) d3_FreeLOD(&d->lods[i]);
  // With a full lod_count the loop has already freed this level. The second call does no harm,
  // since d3_FreeLOD leaves its pointers null and its counts 0.
  d3_FreeLOD(&d->lods[D3_MAX_LODS - 1]);
  // No lamp keeps indices into levels that are gone (null: every lamp).
  d3_Hook.d3_RemoveObjectLight(nullptr, obj);
  m_free_debug(d->mirror_points);
  m_free_debug(d->mirror_polys);
  m_free_debug(d);
  obj->draw = nullptr;
  // The current level points into the record just freed, so it has to be cleared together with
  // draw.
  obj->lod = nullptr;
}

// The counts must be set beforehand. The 8 extra points are for the box corners stored behind the
// geometry's own points. The new arrays are not filled here, and a count of 0 leaves the earlier
// arrays in place.
void d3_AllocObjectPolys(d3_LOD* lod) {
  if (!lod || lod->point_count <= 0 || lod->poly_count <= 0) return;
  m_free_debug(lod->polys);
  m_free_debug(lod->points);
  lod->polys = static_cast<d3_DrawPoly*>(
      m_alloc_debug(uint32_t(lod->poly_count) * uint32_t(sizeof(d3_DrawPoly)), "d3:AllocObjectPolys"));
  lod->points = static_cast<d3_DrawPoint*>(
      m_alloc_debug(uint32_t(lod->point_count + 8) * uint32_t(sizeof(d3_DrawPoint)), "d3:AllocObjectPoints"));
}

void ChangeObjectTransparency(d3_Object* obj, d3_LOD* lod, uint32_t value) {
  if (!obj || !lod || !lod->geometry) return;
  // The whole value is compared, not just the low byte. A level set to 0x100FF has alpha 255 but
  // still counts as transparent, so a later 255 puts its opaque textures back.
  const bool was_opaque = lod->transparency == 255;
  if ((value & D3_BLEND_ALPHA) != 255 || (value & 0x10000)) {
    // Copies are made only on the step away from opaque. A change from 128 to 64 just stores the
    // new value and leaves the rest to d3_ApplyPolyBlend below.
    if (was_opaque && lod->polys) {
      obj->flags_b |= D3_B_TRANSPARENT;
      TexMap map(lod->poly_count);
      for (int32_t k = 0; map.ok() && k < lod->poly_count; ++k) {
        d3_ts_Texture* t = lod->polys[k].texture;
        if (!t) continue;
        // One copy serves all polygons of the level that share a texture, so the way back to
        // opaque releases it once, not once per polygon.
        d3_ts_Texture** copy = map.find(t);
        if (!copy) {
          map.from[map.n] = t;
          // The copy keeps the texture's other blend bits, such as glow, and takes only the alpha
          // from value.
          map.to[map.n] = d3_Hook.d3_ts_MakeTransparent(t, (t->blend & ~D3_BLEND_ALPHA) | (value & D3_BLEND_ALPHA), 0);
          copy = &map.to[map.n++];
        }
        lod->polys[k].texture = *copy;
      }
    }
    lod->transparency = value;
  } else if (value == 255) {
    obj->flags_b &= uint8_t(~D3_B_TRANSPARENT);
    if (!was_opaque && lod->polys) {
      TexMap map(lod->poly_count);
      for (int32_t k = 0; map.ok() && k < lod->poly_count; ++k) {
        d3_ts_Texture* t = lod->polys[k].texture;
        if (!t) continue;
        // Looked up first: a released copy has lost its source, and its other polys go back too.
        d3_ts_Texture** back = map.find(t);
        if (!back) {
          // A texture without a source is not a transparent copy, so the polygon keeps it.
          if (!t->source) continue;
          map.from[map.n] = t;
          map.to[map.n] = t->source;
          d3_Hook.d3_ts_ReleaseTransparentCopy(t, 0);
          back = &map.to[map.n++];
        }
        lod->polys[k].texture = *back;
      }
    }
    lod->transparency = 255;
  }
  // Runs for every value once the level has geometry, including one such as 0x200FF that enters
  // neither branch and leaves the stored transparency alone.
  d3_Hook.d3_ApplyPolyBlend(obj, lod);
}

void InflateObject(d3_Object* obj) {
  if (!obj || !obj->draw) return;
  obj->flags_a |= D3_A_DIRTY;
  d3_Hook.d3s_ResetObjectShadows(obj);
  for (d3_LOD& lod : obj->draw->lods) {
    d3_StockObject* s = lod.geometry;
    if (!s) continue;
    const bool no_polys = !lod.polys, no_points = !lod.points;
    // A level that still has both arrays is left untouched. If one is missing, only that one is
    // allocated, but both are filled afresh below, because polygons hold pointers into the point
    // array.
    if (!no_polys && !no_points) continue;
    // deflate_object set the counts to 0, so they are taken from the geometry again.
    lod.point_count = s->point_count;
    lod.poly_count = s->poly_count;
    if (no_polys)
      lod.polys = static_cast<d3_DrawPoly*>(
          m_alloc_debug(uint32_t(s->poly_count) * uint32_t(sizeof(d3_DrawPoly)), "d3:InflateObject(allpolys)"));
    if (no_points)
      lod.points = static_cast<d3_DrawPoint*>(
          m_alloc_debug(uint32_t(s->point_count + 8) * uint32_t(sizeof(d3_DrawPoint)), "d3:InflateObject(allpoints)"));
    // After a failed allocation the array that was obtained stays with the level, and a later call
    // tries again for the missing one.
    if (!lod.polys || !lod.points) continue;
    for (int32_t i = 0; i < s->point_count + 8; ++i) {
      d3_DrawPoint& p = lod.points[i];
      p = d3_DrawPoint{};
      // Points refer to the shared geometry rather than copying it, so the level must hold its
      // geometry for as long as these arrays exist. The last 8 refer to the box corners.
      p.src = &s->points[i];
      p.colour = p.lit = 0xFFFFFFFFu;
      p.acc[0] = p.acc[1] = p.acc[2] = 255.0f; // white until lit
    }
    // Texture slots in order of first use map onto the level's texture table.
    const int32_t slots = s->tex_columns;
    int32_t* map = slots > 0 ? static_cast<int32_t*>(m_alloc_debug(uint32_t(slots) * 4u, "d3:!InflateObject(mat)")) : nullptr;
    for (int32_t i = 0; map && i < slots; ++i) map[i] = -1;
    int32_t next = 0;
    for (int32_t k = 0; k < s->poly_count; ++k) {
      d3_DrawPoly& d = lod.polys[k];
      const d3_Poly& q = s->polys[k];
      d = d3_DrawPoly{};
      d.src = &q;
      for (int j = 0; j < 3; ++j) {
        d.p[j] = &lod.points[q.idx[j]];
        d.p[j]->flags |= D3_PT_USED;
      }
      const int32_t slot = q.material;
      // The polygon was just reset, so a material outside the table leaves it with a null texture,
      // and its points keep the colours they have.
      if (slot < 0 || slot >= slots || !map || !lod.textures) continue;
      if (map[slot] < 0) map[slot] = next++;
      d.texture = map[slot] < slots ? lod.textures[map[slot]] : nullptr;
      if (!d.texture) continue;
      if (!opaque_blend(d.texture->blend))
        for (d3_DrawPoint* p : d.p) p->colour = p->lit = blend_colour(d.texture->blend);
      const uint8_t env = d.texture->flags & D3_TEX_ENVMAP;
      if (env) d.flags |= D3_POLY_ENVMAP;
      // Points are shared between polygons, so the last textured polygon using a point decides its
      // env value, also when that value is 0.
      for (d3_DrawPoint* p : d.p) p->env = env;
    }
    m_free_debug(map);
  }
}

namespace {

int32_t remove_light_cb(d3_Object* lamp, void* obj) {
  d3_Hook.d3_RemoveObjectLight(lamp, static_cast<d3_Object*>(obj));
  return 1;
}

// Out of the light lists of the universe's lights, lamps and hidden objects.
void remove_from_lights(d3_Object* obj) {
  d3_WalkObjects(d3_CurrentUniversePtr, nullptr, D3_WALK_LIGHT | D3_WALK_LAMP | D3_WALK_HIDDEN, remove_light_cb, obj);
}

void deflate_object(d3_Object* obj) {
  if (!obj->draw) return;
  bool lost = false;
  for (d3_LOD& lod : obj->draw->lods) {
    if (!lod.points) continue;
    // Done while the polygons still exist, since they are the way to the transparent copies that
    // have to be released.
    if (lod.transparency != 255) ChangeObjectTransparency(obj, &lod, 255);
    lod.point_count = lod.poly_count = 0;
    m_free_debug(lod.points);
    m_free_debug(lod.polys);
    lod.points = nullptr;
    lod.polys = nullptr;
    lost = true;
  }
  // An object that lost no arrays keeps its current level and its place in the light lists.
  // Geometry and texture tables are kept in either case, so InflateObject can rebuild from them.
  if (!lost) return;
  obj->lod = nullptr;
  remove_from_lights(obj);
}

} // namespace

bool d3_DeflateUniverse(uint8_t flags) {
  if ((flags & 2) && d3_CurrentFloor) d3_Hook.d3_fl_FreeFloorBuffers(d3_CurrentFloor);
  if (flags & 1) d3_ForEachObject(d3_CurrentUniversePtr, nullptr, D3_WALK_ALL, deflate_object);
  d3_DeflateState = flags;
  return true;
}

bool d3_InflateUniverse(uint8_t flags) {
  if ((flags & 2) && d3_CurrentFloor) d3_Hook.d3_fl_Inflate(d3_CurrentFloor);
  // The arrays come first, then a level is chosen for objects that have none, as deflate_object
  // clears obj->lod.
  if (flags & 1) d3_ForEachObject(d3_CurrentUniversePtr, nullptr, D3_WALK_ALL, [](d3_Object* o) {
      InflateObject(o);
      if (o->draw && !o->lod) o->lod = d3_SelectLOD(o);
    });
  // Clears only the bits rebuilt now. With state 3 and flags 1 the mask is 2, so the state becomes
  // 2 and the floor still counts as dropped.
  d3_DeflateState = uint8_t(~flags & 3) & d3_DeflateState;
  if (d3_DeflateState == 0 && !d3_CurrentFloor && d3_HeightGrid) d3sm_Build(d3_HeightGrid, nullptr);
  return true;
}

bool SelectTextureSet(d3_Object* obj, d3_LOD* lod, int32_t set, bool upload) {
  if (!obj || !lod) return false;
  if (set == lod->texture_set) return true;
  obj->flags_a |= D3_A_DIRTY;
  // The mirror arrays go before the row is checked, so a refused row drops them as well.
  if (obj->draw) {
    m_free_debug(obj->draw->mirror_points);
    m_free_debug(obj->draw->mirror_polys);
    obj->draw->mirror_points = nullptr;
    obj->draw->mirror_polys = nullptr;
    obj->draw->mirrored = 0;
  }
  d3_StockObject* s = lod->geometry;
  if (!s || set < 0 || set >= s->tex_rows || !s->tex_names || !lod->textures) return false;
  lod->texture_set = uint8_t(set);
  bool all = true;
  for (int32_t i = 0; i < s->tex_columns; ++i) {
    // Names are stored row by row: with 3 columns, row 2 and column 1 is entry 7. The 64-bit
    // product keeps a large table from overflowing the index.
    const char* name = s->tex_names[int64_t(set) * s->tex_columns + i];
    // An empty name means the row has nothing for this column, and the texture from before stays.
    if (!name[0]) continue;
    d3_ts_Texture* old = lod->textures[i];
    uint32_t blend = 255, flags = 0, scroll = 0;
    // The new texture takes over the blend, flags and scroll of the one it replaces, without the
    // chain bits. A column that had none starts opaque with no flags.
    if (old) {
      uint8_t f = 0, sc = 0;
      d3_Hook.d3_ts_GetTextureFlags(old, &f, &sc);
      blend = old->blend & ~D3_BLEND_CHAIN;
      flags = f;
      scroll = sc;
    }
    d3_ts_Texture* t = d3_Hook.d3_ts_LoadTexture(name, blend, flags, scroll);
    if (!t) {
      all = false;
      continue;
    }
    if (upload) d3_Hook.d3_ts_UploadTexture(t, 0);
    lod->textures[i] = t;
    for (int32_t k = 0; lod->polys && k < lod->poly_count; ++k)
      if (lod->polys[k].src && lod->polys[k].src->material == i) lod->polys[k].texture = t;
    // Released only after the table and the polygons point to the new texture. When loading fails
    // the old one is kept and still in use.
    if (old) d3_Hook.d3_ts_ReleaseTexture(old);
  }
  return all;
}

d3_Object* d3_CreateObjectFromStock(d3_Object* parent, const d3_Vec3* pos, const d3_Vec3* angles,
                                    const char* stock_name) {
  if (!stock_name) return nullptr;
  d3_Object* obj = SpawnObject(D3_TYPE_MESH, stock_name);
  if (!obj) return nullptr;
  if (parent) d3_LinkObject(parent, obj);
  if (!d3_FindStockObject(stock_name)) d3_FindOrLoadStockObject(stock_name, stock_name);
  d3_AttachStockLODs(obj, nullptr, stock_name);
  // Geometry in level 0 is the test for success. Only a parented object is linked by now, as a
  // root is linked at the very end, so only that case needs unlinking.
  if (!obj->draw || !obj->draw->lods[0].geometry) {
    if (parent) d3_UnlinkObject(obj);
    d3_DisposeObject(obj);
    return nullptr;
  }
  for (d3_LOD& lod : obj->draw->lods)
    if (lod.textures && lod.geometry)
      for (int32_t i = 0; i < lod.geometry->tex_columns; ++i)
        if (lod.textures[i]) d3_Hook.d3_ts_UploadTexture(lod.textures[i], 0);
  if (pos) d3_SetObjectPos(obj, pos);
  if (angles) d3_SetObjectAngles(obj, angles);
  if (!parent) d3_LinkRoot(obj);
  return obj;
}

void d3_DisposeObjectDrawData(d3_Object* obj) {
  if (!obj) return;
  remove_from_lights(obj);
  d3_FreeDrawData(obj);
}

bool d3_ReplaceObject(d3_Object* obj, const char* name) {
  if (!obj || !name) return false;
  // Only the children go: the object's later siblings belong to its parent.
  if (obj->child) {
    d3_Object* first = obj->child;
    obj->child = nullptr;
    d3_DisposeObject(first);
  }
  // The old model goes before the new one is looked up, so when none loads the object is left with
  // neither its old model nor its children.
  d3_DisposeObjectDrawData(obj);
  if (!d3_FindStockObject(name)) d3_FindOrLoadStockObject(name, name);
  d3_AttachStockLODs(obj, nullptr, name);
  if (!obj->draw || !obj->draw->lods[0].geometry) return false;
  for (d3_LOD& lod : obj->draw->lods)
    if (lod.textures && lod.geometry)
      for (int32_t i = 0; i < lod.geometry->tex_columns; ++i)
        if (lod.textures[i]) d3_Hook.d3_ts_UploadTexture(lod.textures[i], 0);
  // Disposing the draw data took the object out of the light lists, so the new model has to be lit
  // again.
  d3_Hook.d3_RelightObject(obj);
  return true;
}

bool d3_BindToParentTag(d3_Object* obj, const char* tag) {
  if (!obj || !obj->parent || !obj->draw) return false;
  // Cleared first, so a tag that is not found leaves the object following none. The tags searched
  // are those of the parent's level 0, whichever level is current.
  obj->draw->tag[0] = 0;
  const d3_DrawData* pd = obj->parent->draw;
  const d3_StockObject* g = pd ? pd->lods[0].geometry : nullptr;
  if (!g || !tag) return false;
  for (int32_t i = 0; i < g->tag_count && i < 4; ++i)
    if (strcmp(g->tags[i].name, tag) == 0) {
      snprintf(obj->draw->tag, sizeof obj->draw->tag, "%s", tag);
      // The tag placing of the animation step puts the child there.
      d3_InvalidateObject(obj, true);
      return true;
    }
  return false;
}

namespace {

// Shared by two walks: the first counts total, the second advances index, so progress is reported
// against the final total from the start.
struct DetailWalk {
  int32_t group;
  int32_t index, total;
  d3_ProgressProc progress;
};

bool in_group(const d3_Object* o, int32_t group) {
  return o->detail_group == group && o->draw && o->draw->lods[0].geometry;
}

int32_t count_group_cb(d3_Object* o, void* user) {
  auto* w = static_cast<DetailWalk*>(user);
  if (in_group(o, w->group)) ++w->total;
  return 1;
}

int32_t reload_group_cb(d3_Object* o, void* user) {
  auto* w = static_cast<DetailWalk*>(user);
  if (!in_group(o, w->group)) return 1;
  if (w->progress) w->progress(0, w->index, w->total);
  ++w->index;
  char base[D3_NAME_SIZE];
  // The name is copied because disposing the draw data below gives back the geometry that holds
  // it.
  snprintf(base, sizeof base, "%s", o->draw->lods[0].geometry->name);
  const size_t n = strlen(base);
  // For "tree_1" the last two characters are cut and "tree" is loaded, while "tree_2" keeps its
  // full name.
  if (n >= 2 && base[n - 2] == '_' && (base[n - 1] == '0' || base[n - 1] == '1' || base[n - 1] == 's' || base[n - 1] == 'S'))
    base[n - 2] = 0;
  d3_DisposeObjectDrawData(o);
  d3_FindOrLoadStockObject(base, base);
  d3_AttachStockLODs(o, nullptr, base);
  d3_InvalidateObject(o, true);
  return 1;
}

} // namespace

void d3_ReloadDetailGroup(uint32_t mask, int32_t group, d3_ProgressProc progress) {
  DetailWalk w{group, 0, 0, progress};
  d3_WalkObjects(d3_CurrentUniversePtr, nullptr, mask, count_group_cb, &w);
  d3_WalkObjects(d3_CurrentUniversePtr, nullptr, mask, reload_group_cb, &w);
  // Textures and lights are handled once after both walks, not per object, since reload_group_cb
  // has dropped the light relations of each object it reloaded.
  d3_Hook.d3_ts_UploadAllTextures(0, progress);
  d3_Hook.d3_LightCalc(1);
}

void d3_SetTreeTransparency(d3_Object* obj, uint32_t value) {
  if (!obj) return;
  // The walk gets the address of the parameter, which stays valid because the walk ends before
  // this function returns. Levels without geometry are passed over by ChangeObjectTransparency.
  d3_WalkObjects(nullptr, obj, D3_WALK_MESH | D3_WALK_NOSIBLINGS, [](d3_Object* o, void* user) -> int32_t {
    if (o->draw)
      for (d3_LOD& lod : o->draw->lods) ChangeObjectTransparency(o, &lod, *static_cast<uint32_t*>(user));
    return 1;
  }, &value);
}

bool d3_TransformObjectPoints(d3_Object* obj) {
  if (!obj) return false;
  d3_LOD* lod = d3_SelectLOD(obj);
  if (!lod) return false;
  obj->lod = lod;
  d3_Matrix m;
  d3_Hook.d3_GetObjectMatrix(obj, (obj->flags_a & D3_A_SCREENFIXED) ? nullptr : d3_CurrentCamera, false, &m);
  // A geometry may bring its own transform function, which then replaces the standard one and gets
  // the same matrix.
  if (lod->geometry && lod->geometry->transform)
    lod->geometry->transform(obj, lod, &m);
  else
    d3_TransformLOD(obj, lod, &m);
  obj->flags_a |= D3_A_DIRTY;
  return true;
}

void d3_TransformAllMeshes() {
  d3_ForEachObject(d3_CurrentUniversePtr, nullptr, D3_WALK_MESH, [](d3_Object* o) { d3_TransformObjectPoints(o); });
}
