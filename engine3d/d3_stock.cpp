// Stock objects: the list, the variants, texture sets, attaching.
#include "engine3d/d3_stock.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "engine3d/d3_baf.h"
#include "engine3d/d3_bgf.h"
#include "engine3d/d3_drawdata.h"
#include "engine3d/d3_hooks.h"
#include "engine3d/d3_math.h"
#include "engine3d/d3_walk.h"
#include "platform/bio.h"
#include "platform/err.h"
#include "platform/mem.h"
#include "platform/vfs.h"

// The low seven bits hold the mode, so readers mask with 0x7F; D3_LOD_SHADOW is tested on the
// whole byte.
uint8_t d3_LODMode = D3_LOD_LOW;

namespace {

char g_object_path[D3_PATH_SIZE] = "objects/";
char g_anim_path[D3_PATH_SIZE] = "animations/";
// One buffer for the results of d3_FindObjectFile: the next search overwrites it, so a caller that
// needs the path longer has to copy it.
char g_found[VFS_NAME_LEN];

// The list's sentinel: head is its next, tail its prev.
d3_StockObject g_list = [] {
  d3_StockObject s{};
  return s;
}();

// Links the sentinel to itself on first use, which makes an empty list a ring of one. Walks can
// then stop at &g_list without testing for null.
void ensure_list() {
  if (!g_list.next) g_list.next = g_list.prev = &g_list;
}

void append(d3_StockObject* s) {
  ensure_list();
  s->prev = g_list.prev;
  s->next = &g_list;
  g_list.prev->next = s;
  g_list.prev = s;
}

void unlink(d3_StockObject* s) {
  // Null links mean the object is not in the list. Clearing both links below makes a second unlink
  // harmless.
  if (!s->next || !s->prev) return;
  s->prev->next = s->next;
  s->next->prev = s->prev;
  s->next = s->prev = nullptr;
}

bool upper_equal(char a, char b) {
  if (a >= 'a' && a <= 'z') a = char(a - 32);
  if (b >= 'a' && b <= 'z') b = char(b - 32);
  return a == b;
}

// Compares without regard to ASCII case. At most D3_NAME_SIZE - 1 characters count, so names that
// differ only beyond that are equal.
bool name_equal(const char* a, const char* b) {
  for (int i = 0; i < D3_NAME_SIZE - 1; ++i) {
    if (!upper_equal(a[i], b[i])) return false;
    if (!a[i]) return true;
  }
  return true;
}

float stock_radius(d3_StockObject* s) { return s ? s->radius : 0.0f; }

d3_ts_Texture* texture_at(int32_t index) { return index >= 0 ? d3_Hook.d3_ts_GetAnimFrame(index, 0) : nullptr; }

// Releases each column's texture once, found from the column's first poly.
void release_columns(d3_StockObject* s) {
  for (int32_t c = 0; c < s->tex_columns; ++c)
    for (int32_t k = 0; k < s->poly_count; ++k)
      if (s->polys[k].material == c) {
        if (d3_ts_Texture* t = texture_at(s->polys[k].texture)) d3_Hook.d3_ts_ReleaseTexture(t);
        // Ends the search at the column's first poly even if it has no texture, so a column gives
        // back at most one reference.
        break;
      }
}

void free_stock(d3_StockObject* s) {
  // The record goes last, because the mesh hook, the unlinking and the texture release all still
  // take it.
  d3_Hook.d3_ReleaseStockMeshes(s);
  unlink(s);
  release_columns(s);
  d3_FreeStockRecord(s);
}

d3_StockObject* load_with_variants(const char* file, const char* stock, bool count) {
  char file0[D3_NAME_SIZE], stock0[D3_NAME_SIZE];
  if (!d3_GetLODFileName(file, stock, 0, file0, stock0)) return nullptr;
  // An object already listed under the stock or the file name is returned as it stands: nothing is
  // loaded and its refs do not change.
  if (d3_StockObject* s = d3_FindStockObject(stock0)) return s;
  if (d3_StockObject* s = d3_FindStockObject(file0)) return s;
  d3_StockObject* s0 = d3_LoadStockGeometry(file0, stock0);
  if (s0 && count) ++s0->refs;
  auto variant = [&](int32_t level) {
    char f[D3_NAME_SIZE], n[D3_NAME_SIZE];
    // Variants are optional. A level without a name, already listed or without a file is passed
    // over, and the result stays the level 0 object.
    if (!d3_GetLODFileName(file, stock, level, f, n) || d3_FindStockObject(n)) return;
    d3_StockObject* v = d3_LoadStockGeometry(f, n);
    if (v && count) ++v->refs;
  };
  variant(-1);
  if ((d3_LODMode & 0x7F) == D3_LOD_SWITCH) {
    variant(1);
    variant(2);
  }
  return s0;
}

bool is_shadow_lod(const d3_Object* obj, const d3_LOD* lod) {
  return obj->draw && lod == &obj->draw->lods[D3_MAX_LODS - 1];
}

} // namespace

void d3_SetObjectPath(const char* path) { snprintf(g_object_path, sizeof g_object_path, "%s", path ? path : ""); }
void d3_SetAnimationPath(const char* path) { snprintf(g_anim_path, sizeof g_anim_path, "%s", path ? path : ""); }
const char* d3_GetAnimationPath() { return g_anim_path; }

tp_veranimstream* d3_LoadAnimStream(const char* file, const char* stream, bool root_accumulate) {
  if (!file || !stream) return nullptr;
  if (tp_veranimstream* s = d3_FindAnimStream(stream)) return s;
  char path[D3_PATH_SIZE + VFS_NAME_LEN];
  // snprintf returns the length it needed, so a path that would have been cut short is refused
  // instead of opened.
  if (snprintf(path, sizeof path, "%s%s", g_anim_path, file) >= int(sizeof path)) return nullptr;
  tp_veranimstream* s = d3_LoadBinaryAnimStream(path, stream, root_accumulate);
  d3_AddAnimStream(s);
  return s;
}

const char* d3_FindObjectFile(const char* name, const char* ext) {
  if (!name || !name[0] || !vfs_Root) return nullptr;
  char file[VFS_NAME_LEN];
  // The leading * lets the file name start with anything before the given name. A pattern too long
  // for the buffer finds nothing.
  if (snprintf(file, sizeof file, "*%s%s", name, ext ? ext : "") >= int(sizeof file)) return nullptr;
  tp_vfs_dir* dir = g_object_path[0] ? vfs_FindDir(g_object_path, vfs_Root) : vfs_Root;
  if (!dir) return nullptr;
  return vfs_GetRealPath(file, dir, vfs_Root, g_found, sizeof g_found);
}

d3_StockObject* d3_FindStockObject(const char* name) {
  ensure_list();
  if (!name) return nullptr;
  for (d3_StockObject* s = g_list.next; s != &g_list; s = s->next)
    if (name_equal(s->name, name)) return s;
  return nullptr;
}

d3_StockObject* d3_FirstStockObject() {
  ensure_list();
  return g_list.next == &g_list ? nullptr : g_list.next;
}

d3_StockObject* d3_NextStockObject(d3_StockObject* s) {
  return s && s->next && s->next != &g_list ? s->next : nullptr;
}

// Builds the names for a level and returns false if one would not fit. For "tree", level -1 gives
// "tree_s", level 1 "tree_0" and level 2 "tree_1"; level 0 is plain "tree" except in the low mode.
// Without both stock and out_stock only the file name is built.
bool d3_GetLODFileName(const char* file, const char* stock, int32_t level, char* out_file, char* out_stock) {
  if (!file || !out_file) return false;
  const bool both = stock && out_stock;
  auto build = [&](const char* fmt, int32_t n) {
    const int a = snprintf(out_file, D3_NAME_SIZE, fmt, file, n);
    if (a < 0 || a >= D3_NAME_SIZE) return false;
    if (both) {
      const int b = snprintf(out_stock, D3_NAME_SIZE, fmt, stock, n);
      if (b < 0 || b >= D3_NAME_SIZE) return false;
    }
    return true;
  };
  const uint8_t mode = d3_LODMode & 0x7F;
  if (level == -1) return (d3_LODMode & D3_LOD_SHADOW) && build("%s_s", 0);
  // The low mode puts a coarser file in the place of level 0: it tries "tree_1", then "tree_0",
  // then "tree", and takes the first with a .bgf file. If none exists the call fails.
  if (level == 0 && mode == D3_LOD_LOW) {
    for (int32_t n : {1, 0})
      if (build("%s_%i", n) && d3_FindObjectFile(out_file, ".bgf")) return true;
    return build("%s", 0) && d3_FindObjectFile(out_file, ".bgf");
  }
  if (level == 0) return build("%s", 0);
  return level >= 1 && level <= 2 && build("%s_%i", level - 1);
}

bool LoadtextureSet(const char* name, char (**names)[D3_NAME_SIZE], int32_t* rows, int32_t* columns) {
  if (!name || !name[0] || !names || !rows || !columns) return false;
  const char* path = d3_FindObjectFile(name, ".TXS");
  tp_vfs_file* f = path ? vfs_Tfopen(path, "rb", vfs_Root) : nullptr;
  if (!f) return false;
  uint32_t magic = 0;
  int32_t r = 0, c = 0;
  bool ok = bio_rd_dword(f, &magic) == 4 && magic == D3_TXS_MAGIC && bio_rd_dword(f, &r) == 4 &&
            bio_rd_dword(f, &c) == 4 && r >= 1 && c >= 1 && r <= D3_TXS_MAX_ROWS;
  // The product is formed in 64 bits, since r times c can exceed 32 bits even with r limited.
  const uint64_t count = ok ? uint64_t(r) * uint64_t(c) : 0;
  if (ok) {
    // Each name takes at least its terminator; where the file cannot say, the allocation
    // stays below the binary reader's ceiling.
    const int64_t left = vfs_BytesLeft(f);
    ok = left >= 0 ? count <= uint64_t(left) : count * D3_NAME_SIZE <= BIO_ARRAY_CEILING;
    ok = ok && count * D3_NAME_SIZE <= BIO_ARRAY_CEILING;
  }
  char (*set)[D3_NAME_SIZE] = nullptr;
  if (ok) {
    set = static_cast<char (*)[D3_NAME_SIZE]>(m_alloc_debug(uint32_t(count * D3_NAME_SIZE), "d3_io:LoadtextureSet"));
    ok = set != nullptr;
  }
  for (uint64_t i = 0; ok && i < count; ++i) ok = bio_rd_string(f, set[i], D3_NAME_SIZE) == 1;
  vfs_fclose(f);
  if (!ok) {
    m_free_debug(set);
    return false;
  }
  // The old set is freed only once the new one is complete, so a failed load leaves the caller's
  // set and sizes as they were. *names must therefore be null or a block from m_alloc_debug.
  m_free_debug(*names);
  *names = set;
  *rows = r;
  *columns = c;
  return true;
}

d3_StockObject* d3_LoadStockGeometry(const char* file, const char* stock) {
  const char* found = d3_FindObjectFile(file, ".bgf");
  if (!found) return nullptr;
  char path[VFS_NAME_LEN];
  // The path is copied because LoadtextureSet searches for its own file and overwrites the buffer
  // that found points to.
  snprintf(path, sizeof path, "%s", found);
  char (*set)[D3_NAME_SIZE] = nullptr;
  int32_t rows = 0, columns = 0;
  // A set under the stock name comes before one under the file name, so two stock objects can
  // share geometry and wear different textures.
  if (!LoadtextureSet(stock, &set, &rows, &columns)) LoadtextureSet(file, &set, &rows, &columns);
  d3_StockObject* s = LoadAGI(path, stock, set, rows, columns);
  // The object owns the set only if LoadAGI stored it in tex_names; otherwise it is freed here.
  if (!s || s->tex_names != set) m_free_debug(set);
  if (!s) return nullptr;
  s->release = DeleteStockObject;
  s->normals = d3_TransformNormals;
  s->transform = d3_TransformLOD;
  s->box = d3_TransformBoxCorners;
  s->get_radius = stock_radius;
  append(s);
  return s;
}

d3_StockObject* d3_FindOrLoadStockObject(const char* file, const char* stock) {
  return load_with_variants(file, stock, false);
}

d3_StockObject* d3_LoadStockObject(const char* file, const char* stock) { return load_with_variants(file, stock, true); }

void d3_ReleaseStockObject(d3_StockObject* s) {
  // An object with refs at 0 stays listed, whereas DeleteStockObject called directly would free
  // it.
  if (s && s->refs > 0) DeleteStockObject(s);
}

void DeleteStockObject(d3_StockObject* s) {
  if (!s) return;
  // With refs at 2 the first call leaves 1 and returns; the second reaches 0 and frees the object.
  if (--s->refs > 0) return;
  free_stock(s);
}

// Frees every object whatever its refs. Each pass unlinks the head, which is what ends the loop.
void d3_FreeStockList() {
  ensure_list();
  while (g_list.next != &g_list) free_stock(g_list.next);
}

d3_StockObject* d3_AttachStockObject(d3_Object* obj, d3_LOD* lod, const char* name) {
  d3_StockObject* s = d3_FindStockObject(name);
  if (!s || !obj || !lod) return nullptr;
  lod->point_count = s->point_count;
  lod->poly_count = s->poly_count;
  lod->morphing = 0;
  lod->geometry = s;
  d3_AllocObjectPolys(lod);
  // If either array is missing, both are dropped and the level is emptied, so no level is left
  // with counts but no data. The stock object's refs are not raised.
  if (!lod->points || !lod->polys) {
    m_free_debug(lod->points);
    m_free_debug(lod->polys);
    lod->points = nullptr;
    lod->polys = nullptr;
    lod->point_count = lod->poly_count = 0;
    lod->geometry = nullptr;
    return nullptr;
  }
  // Eight points follow the geometry's own, so both point arrays must hold point_count + 8
  // entries.
  for (int32_t i = 0; i < s->point_count + 8; ++i) {
    d3_DrawPoint& p = lod->points[i];
    p.src = &s->points[i];
    p.flags = 0;
    p.colour = p.lit = 0xFFFFFFFFu;
    p.acc[0] = p.acc[1] = p.acc[2] = 255.0f; // white until lit
  }
  for (int32_t k = 0; k < s->poly_count; ++k) {
    d3_DrawPoly& d = lod->polys[k];
    const d3_Poly& q = s->polys[k];
    d.depth_bias = d.du = d.dv = 0;
    d.flags &= uint8_t(~D3_POLY_BUILT);
    d.src = &q;
    for (int j = 0; j < 3; ++j) {
      d.p[j] = &lod->points[q.idx[j]];
      // Marks the points that some poly uses; the rest keep flags 0.
      d.p[j]->flags |= D3_PT_USED;
    }
    d.texture = texture_at(q.texture);
    if (!d.texture) continue;
    const uint32_t blend = d.texture->blend;
    if ((blend & D3_BLEND_ALPHA) != 255 || (blend & (D3_BLEND_GLOW | D3_BLEND_COLOURKEY))) {
      const uint32_t k8 = blend & D3_BLEND_ALPHA;
      // An alpha of 128 gives 0x80808080 with glow, scaling all four channels, and 0x80FFFFFF
      // without it, which keeps the colour white. Where polys share a point, the last one sets its
      // colour.
      const uint32_t c = (blend & D3_BLEND_GLOW) ? k8 * 0x01010101u : (k8 << 24) | 0xFFFFFFu;
      for (d3_DrawPoint* p : d.p) p->colour = p->lit = c;
    }
    const uint8_t env = d.texture->flags & D3_TEX_ENVMAP;
    d.flags = uint8_t((d.flags & ~D3_POLY_ENVMAP) | (env ? D3_POLY_ENVMAP : 0));
    for (d3_DrawPoint* p : d.p) p->env = env;
  }
  m_free_debug(lod->textures);
  lod->textures = nullptr;
  if (s->tex_columns > 0) {
    lod->textures = static_cast<d3_ts_Texture**>(
        m_alloc_debug(uint32_t(s->tex_columns) * uint32_t(sizeof(d3_ts_Texture*)), "d3_io:CurTexSet"));
    for (int32_t c = 0; lod->textures && c < s->tex_columns; ++c)
      for (int32_t k = 0; k < s->poly_count; ++k)
        if (s->polys[k].material == c) {
          if (d3_ts_Texture* t = texture_at(s->polys[k].texture)) lod->textures[c] = d3_Hook.d3_ts_AddTextureRef(t, 0);
          break;
        }
  }
  // The shadow level has the fixed last slot and is not counted in lod_count.
  if (!is_shadow_lod(obj, lod) && obj->draw) {
    if (obj->draw->lod_count < D3_MAX_LODS) ++obj->draw->lod_count;
    obj->attach = 4;
    if (!obj->lod) {
      obj->lod = d3_SelectLOD(obj);
      // When d3_SelectLOD yields nothing, the first of three slots with points, polys and geometry
      // is taken.
      for (int i = 0; i < 3 && !obj->lod; ++i) {
        d3_LOD* l = &obj->draw->lods[i];
        if (l->points && l->polys && l->geometry) obj->lod = l;
      }
    }
  }
  // Each successful attachment holds one reference.
  ++s->refs;
  return s;
}

void d3_AttachStockLODs(d3_Object* obj, d3_LOD* lod, const char* name) {
  if (!obj || !name) return;
  if (lod) {
    if (!d3_FindStockObject(name)) return;
    AddObjectDrawData(obj);
    // A level given by the caller lies in the object's draw data or is the caller's own.
    d3_AttachStockObject(obj, lod, name);
    return;
  }
  char level0[D3_NAME_SIZE];
  if (!d3_GetLODFileName(name, nullptr, 0, level0, nullptr) || !d3_FindStockObject(level0)) return;
  AddObjectDrawData(obj);
  if (!obj->draw) return;
  // Attaching raises lod_count, which picks the next free slot below. Starting from 0, level 0
  // makes it 1 and level 1 goes to slot 1; if level 1 is missing, level 2 takes slot 1 instead.
  d3_AttachStockObject(obj, &obj->draw->lods[0], level0);
  char v[D3_NAME_SIZE];
  if (d3_GetLODFileName(name, nullptr, -1, v, nullptr) && d3_FindStockObject(v))
    d3_AttachStockObject(obj, &obj->draw->lods[D3_MAX_LODS - 1], v);
  if ((d3_LODMode & 0x7F) == D3_LOD_SWITCH)
    for (int32_t level = 1; level <= 2; ++level)
      if (d3_GetLODFileName(name, nullptr, level, v, nullptr) && d3_FindStockObject(v) &&
          obj->draw->lod_count < D3_MAX_LODS - 1)
        d3_AttachStockObject(obj, &obj->draw->lods[obj->draw->lod_count], v);
}
