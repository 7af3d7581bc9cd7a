// Geometry files: token stream, conversion, fast-load chunk.
#include "engine3d/d3_bgf.h"

#include <sys/stat.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "engine3d/d3_hooks.h"
#include "engine3d/d3_math.h"
#include "platform/bio.h"
#include "platform/err.h"
#include "platform/mem.h"

// Tells how the last LoadAGI call got its object: 0 when it returned null, 1 when the file already
// held a good chunk, 2 when the chunk was built, written into the file and read back, 3 when it
// was built but read from the memory image. LoadAGI resets it first, so a failed call does not
// leave an older value behind.
int32_t d3_BgfLastChunk = 0;

namespace {

// Bounds the recursion of parse, whose depth is driven by the bytes of the file. The tables here
// need three levels below the file table: objects, mesh, polys.
constexpr int32_t kMaxDepth = 16;
// Limits both the file read by read_whole and the file put together by build_file.
constexpr uint32_t kFileCeiling = uint32_t(BIO_ARRAY_CEILING);

void log_line(const char* text, const char* path) {
  char line[400];
  snprintf(line, sizeof line, "LoadAGI: %s: %s", path ? path : "", text);
  err_Log(__FILE__, __LINE__, line, ERR_CH_D3);
}

// Keeps the first reason and ignores later ones. Handlers just return after calling this: parse
// looks at ctx->refused before each token, so every open level unwinds without reading on.
void refuse(d3_BgfContext* ctx, const char* why) {
  if (!ctx->refused) ctx->refused = why;
}

// These readers return true when the full width arrived. Many handlers ignore the result and go on
// with the value they preset, because the next d3_ReadToken sees the end of the data and stops the
// parse.
bool rd_u8(tp_vfs_file* f, uint8_t* out) { return bio_rd_byte(f, out) == 1; }
bool rd_i32(tp_vfs_file* f, int32_t* out) { return bio_rd_dword(f, out) == 4; }
bool rd_u32(tp_vfs_file* f, uint32_t* out) { return bio_rd_dword(f, out) == 4; }
bool rd_f32(tp_vfs_file* f, float* out) { return bio_rd_float(f, out) == 4; }
bool rd_vec(tp_vfs_file* f, d3_Vec3* out) {
  float v[3] = {0, 0, 0};
  bool ok = bio_rd_vec3(f, v) == 12;
  *out = {v[0], v[1], v[2]};
  return ok;
}

// A name: read bounded, cut at its last '.', then to 63 characters.
void rd_name(tp_vfs_file* f, char* out, bool cut_extension) {
  // With cut_extension, "a.b.tga" becomes "a.b".
  char buf[D3_BGF_STRING];
  bio_rd_string(f, buf, sizeof buf);
  if (cut_extension) {
    char* dot = strrchr(buf, '.');
    if (dot) *dot = 0;
  }
  // Clears the whole field and not just the end of the text: h_mat_name copies all D3_MAT_NAME
  // bytes and same_material compares them with memcmp, so stray bytes behind the terminator would
  // make equal names differ.
  memset(out, 0, D3_MAT_NAME);
  snprintf(out, D3_MAT_NAME, "%.63s", buf);
}

// ---- handlers ----

void h_skip4(tp_vfs_file* f, d3_BgfContext*) {
  uint32_t v;
  rd_u32(f, &v);
}
// The string has to be consumed although nobody wants it, since parse would otherwise take its
// characters for tokens.
void h_skip_string(tp_vfs_file* f, d3_BgfContext*) { bio_rd_string(f, nullptr, 0); }
void h_flags(tp_vfs_file* f, d3_BgfContext* ctx) {
  uint8_t b = 0;
  rd_u8(f, &b);
  // Bit value 2 makes convert leave near-equal points apart, whatever its caller asked for.
  // d3_FastChunkMergeFlag looks at the same bit.
  ctx->keep_points = (b & 2) ? 1 : 0;
}

void h_tags(tp_vfs_file* f, d3_BgfContext* ctx) {
  int32_t n = 0;
  if (!rd_i32(f, &n)) return;
  // The limit covers the tags of the whole file, as a second tag list adds to the first.
  // Subtracting on the right keeps a huge n from overflowing a sum.
  if (n < 0 || n > D3_BGF_MAX_TAGS - ctx->tag_count) return refuse(ctx, "more than 4 tags");
  for (int32_t i = 0; i < n; ++i) {
    d3_Tag& t = ctx->tags[ctx->tag_count];
    uint8_t skip;
    rd_u8(f, &skip);
    // A tag name keeps its dots, unlike the texture names of the materials.
    rd_name(f, t.name, false);
    rd_u8(f, &skip);
    rd_vec(f, &t.pos);
    rd_u8(f, &skip);
    rd_vec(f, &t.angles);
    ++ctx->tag_count;
  }
}

void h_mat_count(tp_vfs_file* f, d3_BgfContext* ctx) {
  int32_t n = 0;
  if (!rd_i32(f, &n)) return;
  // A second count would replace an array that is already being filled and lose the first block.
  // After a count of 0 the array is still null, so a later count is accepted.
  if (ctx->materials) return refuse(ctx, "material count given twice");
  if (n < 0 || n > D3_BGF_MAX_MATERIALS) return refuse(ctx, "material count out of range");
  ctx->mat_count = n;
  ctx->mat_index = 0;
  if (n > 0)
    ctx->materials = static_cast<d3_Material*>(
        m_alloc_debug(uint32_t(n) * uint32_t(sizeof(d3_Material)), "d3_io_b:BGIMaterialBuffer"));
  if (n > 0 && !ctx->materials) refuse(ctx, "no memory for the materials");
}

// The material being filled, or null (refused) past the announced count.
d3_Material* material(d3_BgfContext* ctx) {
  // Also catches a material that comes before the count, when there is no array yet.
  if (!ctx->materials || ctx->mat_index < 0 || ctx->mat_index >= ctx->mat_count) {
    refuse(ctx, "more materials than announced");
    return nullptr;
  }
  return &ctx->materials[ctx->mat_index];
}

// Shared by the three name tokens; which is 0 for tex_name, 1 for second_name and 2 for refl_name.
void h_mat_name(tp_vfs_file* f, d3_BgfContext* ctx, int which) {
  char name[D3_MAT_NAME];
  rd_name(f, name, true);
  d3_Material* m = material(ctx);
  if (!m) return;
  char* dst = which == 0 ? m->tex_name : which == 1 ? m->second_name : m->refl_name;
  memcpy(dst, name, D3_MAT_NAME);
}
void h_tex_name(tp_vfs_file* f, d3_BgfContext* ctx) { h_mat_name(f, ctx, 0); }
void h_second_name(tp_vfs_file* f, d3_BgfContext* ctx) { h_mat_name(f, ctx, 1); }
void h_refl_name(tp_vfs_file* f, d3_BgfContext* ctx) { h_mat_name(f, ctx, 2); }

// The member pointer is a template argument, so each field gets a plain function of its own that
// fits the handler column of a token table.
template <uint8_t d3_Material::*Field>
void h_mat_byte(tp_vfs_file* f, d3_BgfContext* ctx) {
  uint8_t b = 0;
  rd_u8(f, &b);
  if (d3_Material* m = material(ctx)) m->*Field = b;
}
template <float d3_Material::*Field>
void h_mat_float(tp_vfs_file* f, d3_BgfContext* ctx) {
  float v = 0;
  rd_f32(f, &v);
  if (d3_Material* m = material(ctx)) m->*Field = v;
}
// Splits one byte into four fields, from the low bit up: colour_key one bit, unlit one, speed
// four, mirror one; the top bit is dropped. 0x4D gives colour_key 1, unlit 0, speed 3, mirror 1.
// write_chunk packs the same layout again.
void h_packed_a(tp_vfs_file* f, d3_BgfContext* ctx) {
  uint8_t b = 0;
  rd_u8(f, &b);
  d3_Material* m = material(ctx);
  if (!m) return;
  m->colour_key = b & 1;
  m->unlit = (b >> 1) & 1;
  m->speed = (b >> 2) & 15;
  m->mirror = (b >> 6) & 1;
}
void h_packed_b(tp_vfs_file* f, d3_BgfContext* ctx) {
  uint8_t b = 0;
  rd_u8(f, &b);
  d3_Material* m = material(ctx);
  if (!m) return;
  m->spare = b & 1;
  // The seven upper bits stay in place, unshifted, so write_chunk can simply join them with spare:
  // 0x0B gives spare 1 and glow 10.
  m->glow = b & 0xFE;
}
void h_mat_end(tp_vfs_file*, d3_BgfContext* ctx) {
  // Runs at the end token of a material, which is what moves on to the next one. After the last
  // announced material the index equals mat_count and material() refuses more.
  if (material(ctx)) ++ctx->mat_index;
}

void h_mesh_value(tp_vfs_file* f, d3_BgfContext* ctx) { rd_i32(f, &ctx->mesh_value); }
// One buffer of the full 16384 points is made at the first count above 0 and shared by all meshes.
// point_base is where the current mesh starts and point_cursor where the next position goes.
void h_point_count(tp_vfs_file* f, d3_BgfContext* ctx) {
  int32_t n = 0;
  if (!rd_i32(f, &n)) return;
  if (n < 0) return refuse(ctx, "negative point count");
  if (n > 0 && !ctx->points) {
    ctx->points = static_cast<d3_Point*>(
        m_alloc_debug(uint32_t(D3_BGF_MAX_POINTS) * uint32_t(sizeof(d3_Point)), "d3_io_b:BGIPointBuffer"));
    if (!ctx->points) return refuse(ctx, "no memory for the points");
    ctx->point_cursor = ctx->point_base = 0;
  }
  // Both have to be checked because they can drift apart: the base grows by announced counts, the
  // cursor by positions taken from the stream. With a base of 16000, a count of 384 still fits and
  // 385 is refused.
  if (n > D3_BGF_MAX_POINTS - ctx->point_base || n > D3_BGF_MAX_POINTS - ctx->point_cursor)
    return refuse(ctx, "more than 16384 points");
  ctx->point_count = n;
}
// Works like the point count, with one buffer for all meshes that is made at the first count above
// 0.
void h_poly_count(tp_vfs_file* f, d3_BgfContext* ctx) {
  int32_t n = 0;
  if (!rd_i32(f, &n)) return;
  if (n < 0) return refuse(ctx, "negative poly count");
  if (n > 0 && !ctx->polys) {
    ctx->polys = static_cast<d3_Poly*>(
        m_alloc_debug(uint32_t(D3_BGF_MAX_POLYS) * uint32_t(sizeof(d3_Poly)), "d3_io_b:BGIPolyBuffer"));
    if (!ctx->polys) return refuse(ctx, "no memory for the polys");
    ctx->poly_cursor = ctx->poly_base = 0;
  }
  // Keeps poly_base + poly_count within the buffer, which is what poly() relies on when it
  // compares the cursor with that sum alone.
  if (n > D3_BGF_MAX_POLYS - ctx->poly_base) return refuse(ctx, "more than 16384 polys");
  ctx->poly_count = n;
}
void h_positions(tp_vfs_file* f, d3_BgfContext* ctx) {
  // A mesh without points is accepted, even before the buffer exists.
  if (ctx->point_count == 0) return;
  // Checked again here because a mesh may carry more than one position list, and each list moves
  // the cursor on after the count was accepted.
  if (!ctx->points || ctx->point_count > D3_BGF_MAX_POINTS - ctx->point_cursor)
    return refuse(ctx, "points past the buffer");
  for (int32_t i = 0; i < ctx->point_count; ++i) rd_vec(f, &ctx->points[ctx->point_cursor++].pos);
}
// Closes a mesh by moving the bases past its announced points and polys, so the indices of the
// next mesh may start at 0 again: after a mesh of 100 points, index 3 becomes 103. A mesh that
// never reaches its end token leaves the bases alone, and convert then leaves out its points and
// polys.
void h_mesh_end(tp_vfs_file*, d3_BgfContext* ctx) {
  ctx->point_base += ctx->point_count;
  ctx->poly_base += ctx->poly_count;
  ctx->point_count = ctx->poly_count = 0;
}

// The poly being filled, or null (refused) past the announced count.
d3_Poly* poly(d3_BgfContext* ctx) {
  // The cursor is moved by h_poly_mat alone, so the other poly tokens before it all fill the same
  // record.
  if (!ctx->polys || ctx->poly_cursor >= ctx->poly_base + ctx->poly_count) {
    refuse(ctx, "more polys than announced");
    return nullptr;
  }
  return &ctx->polys[ctx->poly_cursor];
}
void h_indices(tp_vfs_file* f, d3_BgfContext* ctx) {
  int32_t idx[3] = {0, 0, 0};
  for (int32_t& i : idx) rd_i32(f, &i);
  d3_Poly* p = poly(ctx);
  if (!p) return;
  // The sum is taken in 64 bits so an index near the int32 limit cannot wrap into range. What
  // falls outside is stored as -1, which convert refuses.
  for (int k = 0; k < 3; ++k) {
    // Indices are checked against the points read once the parse is over.
    int64_t v = int64_t(idx[k]) + ctx->point_base;
    p->idx[k] = (v < 0 || v > D3_BGF_MAX_POINTS) ? -1 : int32_t(v);
  }
}
// The payload is nine floats: three u values, three v values and three that are dropped. The
// record stores them in pairs, so v[1] goes to uv[2] and v[4] to uv[3].
void h_uvs(tp_vfs_file* f, d3_BgfContext* ctx) {
  float v[9] = {};
  for (float& x : v) rd_f32(f, &x);
  d3_Poly* p = poly(ctx);
  if (!p) return;
  for (int k = 0; k < 3; ++k) {
    p->uv[2 * k] = v[k];
    p->uv[2 * k + 1] = v[3 + k];
  }
}
void h_poly_skip(tp_vfs_file* f, d3_BgfContext*) {
  float v[3];
  bio_rd_vec3(f, v);
}
// The width of the material index depends on the material count: one byte up to 254 materials,
// with 255 for none, and four bytes above that. The range is checked later, in convert.
void h_poly_mat(tp_vfs_file* f, d3_BgfContext* ctx) {
  int32_t m = -1;
  if (ctx->mat_count > 254) {
    rd_i32(f, &m);
  } else {
    uint8_t b = 255;
    rd_u8(f, &b);
    m = b == 255 ? -1 : b;
  }
  d3_Poly* p = poly(ctx);
  if (!p) return;
  p->material = m;
  p->texture = -1;
  // The material token completes a poly, so it has to come after the indices and texture
  // coordinates of that poly.
  ++ctx->poly_cursor;
}

// In these tables a row holds either a handler that consumes the payload or a nested table to
// parse. Each table has to close with its D3T_END row, where d3_FindToken stops searching; without
// it the search would run past the array.
constexpr d3_TokenRow kPolyTable[] = {
    {D3T_INDICES, h_indices, nullptr, 0}, {D3T_UVS, h_uvs, nullptr, 0}, {D3T_POLYSKIP, h_poly_skip, nullptr, 0},
    {D3T_POLYMAT, h_poly_mat, nullptr, 0}, {D3T_END, nullptr, nullptr, 0},
};
// A handler on the end row runs when the table closes; here it moves the bases to the next mesh.
constexpr d3_TokenRow kMeshTable[] = {
    {D3T_MESHVALUE, h_mesh_value, nullptr, 0},
    {D3T_POINTCOUNT, h_point_count, nullptr, 0},
    {D3T_POLYCOUNT, h_poly_count, nullptr, 0},
    {D3T_POSITIONS, h_positions, nullptr, 0},
    {D3T_POLYS, nullptr, kPolyTable, int32_t(std::size(kPolyTable))},
    {D3T_END, h_mesh_end, nullptr, 0},
};
constexpr d3_TokenRow kObjectsTable[] = {
    {D3T_OBJNAME, h_skip_string, nullptr, 0},
    {D3T_OBJSKIP, h_skip4, nullptr, 0},
    {D3T_MESH, nullptr, kMeshTable, int32_t(std::size(kMeshTable))},
    {D3T_END, nullptr, nullptr, 0},
};
// The end row steps to the next material, so tokens left out of a material simply leave their
// fields as they were.
constexpr d3_TokenRow kMaterialTable[] = {
    {D3T_MATSKIP, h_skip4, nullptr, 0},
    {D3T_TEXNAME, h_tex_name, nullptr, 0},
    {D3T_SECONDNAME, h_second_name, nullptr, 0},
    {D3T_REFLNAME, h_refl_name, nullptr, 0},
    {D3T_TRANSMODE, h_mat_byte<&d3_Material::mode>, nullptr, 0},
    {D3T_ALPHA, h_mat_byte<&d3_Material::alpha>, nullptr, 0},
    {D3T_PACKED_A, h_packed_a, nullptr, 0},
    {D3T_PACKED_B, h_packed_b, nullptr, 0},
    {D3T_USCROLL, h_mat_byte<&d3_Material::u_scroll>, nullptr, 0},
    {D3T_VSCROLL, h_mat_byte<&d3_Material::v_scroll>, nullptr, 0},
    {D3T_TILE_U, h_mat_float<&d3_Material::tile_u>, nullptr, 0},
    {D3T_TILE_V, h_mat_float<&d3_Material::tile_v>, nullptr, 0},
    {D3T_OFFSET_U, h_mat_float<&d3_Material::offset_u>, nullptr, 0},
    {D3T_OFFSET_V, h_mat_float<&d3_Material::offset_v>, nullptr, 0},
    {D3T_ROTATION, h_mat_float<&d3_Material::rotation>, nullptr, 0},
    {D3T_END, h_mat_end, nullptr, 0},
};
// The count has to precede the first material, since material() refuses while there is no array.
constexpr d3_TokenRow kMaterialsTable[] = {
    {D3T_MATCOUNT, h_mat_count, nullptr, 0},
    {D3T_MATERIAL, nullptr, kMaterialTable, int32_t(std::size(kMaterialTable))},
    {D3T_END, nullptr, nullptr, 0},
};

// Reads tokens against one table until an end token, the end of the data, an invalid byte or the
// closing tag, and returns that token. The result of a nested call is dropped: the end of the data
// is met again by the outer level, while an invalid byte closes just the table it was found in.
uint8_t parse(tp_vfs_file* file, const d3_TokenRow* table, int32_t rows, d3_BgfContext* ctx, int depth) {
  for (;;) {
    // A refusal looks like the end of the data to the caller; the reason stays in the context.
    if (ctx->refused) return D3T_EOF;
    const uint8_t t = d3_ReadToken(file);
    if (t == D3T_INVALID || t == D3T_EOF || t == D3_BGF_TAG_END) return t;
    const int32_t row = d3_FindToken(t, table);
    // An end token closes the table even when the table has no row for it.
    if (t == D3T_END) {
      if (row < rows && table[row].handler) table[row].handler(file, ctx);
      return t;
    }
    if (row >= rows) continue; // dropped: its payload is read as tokens
    const d3_TokenRow& r = table[row];
    if (r.handler && r.count == 0) {
      // The handler must consume its payload exactly, because the next byte is taken as a token.
      r.handler(file, ctx);
    } else if (depth < kMaxDepth) {
      if (r.count > 0)
        parse(file, r.nested, r.count, ctx, depth + 1);
      else
        parse(file, table, rows, ctx, depth + 1);
    } else {
      refuse(ctx, "tables nested too deep");
    }
  }
}

// ---- conversion ----

// The converted geometry: points (+8 corners) with normals, polys, materials, tags.
struct Geometry {
  // The eight extra entries behind point_count hold the corners of the bounding box, filled by
  // box_and_radius. The struct owns its three blocks until free_geometry.
  d3_Point* points = nullptr; // count + 8
  int32_t point_count = 0;
  d3_Poly* polys = nullptr;
  int32_t poly_count = 0;
  d3_Material* materials = nullptr;
  int32_t mat_count = 0;
  d3_Tag tags[D3_BGF_MAX_TAGS] = {};
  int32_t tag_count = 0;
  float radius = 0;
};

// The reset to an empty struct matters: convert frees on its own failures and convert_file then
// frees the same struct once more.
void free_geometry(Geometry* g) {
  m_free_debug(g->points);
  m_free_debug(g->polys);
  m_free_debug(g->materials);
  *g = Geometry{};
}

// Numbers are compared exactly, so materials that differ by a hair in tiling or rotation stay
// apart. Whole name fields are compared, which works because rd_name clears them.
bool same_material(const d3_Material& a, const d3_Material& b) {
  return memcmp(a.tex_name, b.tex_name, D3_MAT_NAME) == 0 && memcmp(a.second_name, b.second_name, D3_MAT_NAME) == 0 &&
         memcmp(a.refl_name, b.refl_name, D3_MAT_NAME) == 0 && a.mode == b.mode && a.alpha == b.alpha &&
         a.colour_key == b.colour_key && a.mirror == b.mirror && a.spare == b.spare && a.unlit == b.unlit &&
         a.speed == b.speed && a.glow == b.glow && a.u_scroll == b.u_scroll && a.v_scroll == b.v_scroll &&
         a.tile_u == b.tile_u && a.tile_v == b.tile_v && a.offset_u == b.offset_u && a.offset_v == b.offset_v &&
         a.rotation == b.rotation;
}

// The radius is the largest distance from the origin, not from the centre of the box. The array
// needs room for n + 8 entries, as the corners are written behind the points. With no points the
// radius becomes 0 and the other results are left untouched.
void box_and_radius(d3_Point* points, int32_t n, float* radius, float* diagonal, d3_Vec3* centre) {
  float r = 0;
  d3_Vec3 lo{1e10f, 1e10f, 1e10f}, hi{-1e10f, -1e10f, -1e10f};
  for (int32_t i = 0; i < n; ++i) {
    const d3_Vec3& p = points[i].pos;
    r = std::fmax(r, std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z));
    lo = {std::fmin(lo.x, p.x), std::fmin(lo.y, p.y), std::fmin(lo.z, p.z)};
    hi = {std::fmax(hi.x, p.x), std::fmax(hi.y, p.y), std::fmax(hi.z, p.z)};
  }
  *radius = r;
  if (n <= 0) return;
  d3_Vec3 sum{0, 0, 0};
  for (int i = 0; i < 8; ++i) {
    d3_Point& c = points[n + i];
    // The bits of i choose the low or high side of x, y and z: corner 5 is hi.x, lo.y, hi.z.
    c.pos = {(i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z};
    c.normal = {0, 0, 0};
    sum = {sum.x + c.pos.x, sum.y + c.pos.y, sum.z + c.pos.z};
  }
  if (diagonal) {
    const float dx = hi.x - lo.x, dy = hi.y - lo.y, dz = hi.z - lo.z;
    *diagonal = std::sqrt(dz * dz + dx * dx + dy * dy);
  }
  // The mean of the eight corners is the middle of the box: x from 2 to 6 sums to 32, and an
  // eighth of that is 4.
  if (centre) *centre = {0.125f * sum.x, 0.125f * sum.y, 0.125f * sum.z};
}

// Each poly adds its normal to its three points, and the sums are normalised at the end, so points
// shared by several polys are shaded smoothly. The indices are used unchecked; convert and
// d3_ReadFastChunk check them first.
void normals(d3_Point* points, int32_t n, d3_Poly* polys, int32_t p) {
  for (int32_t i = 0; i < n; ++i) points[i].normal = {0, 0, 0};
  for (int32_t k = 0; k < p; ++k) {
    d3_Poly& q = polys[k];
    d3_CalcTriangleNormal(&points[q.idx[0]].pos, &points[q.idx[1]].pos, &points[q.idx[2]].pos, &q.normal);
    for (int32_t c : q.idx) {
      d3_Vec3& s = points[c].normal;
      s = {s.x + q.normal.x, s.y + q.normal.y, s.z + q.normal.z};
    }
  }
  for (int32_t i = 0; i < n; ++i) d3_NormalizeVec(&points[i].normal);
}

// Converts a parsed stream. False (logged by the caller) when the counts and indices read do
// not hold together, or when there is no poly or no point.
bool convert(d3_BgfContext* ctx, bool merge, Geometry* g, const char** why) {
  *why = nullptr;
  // Takes the polys that are both complete and part of a closed mesh: 120 announced and 118
  // completed gives 118.
  const int32_t polys = ctx->poly_cursor < ctx->poly_base ? ctx->poly_cursor : ctx->poly_base;
  const int32_t points = ctx->point_base;
  // Returns without a reason, which convert_file reports as "no geometry" rather than as a
  // refusal.
  if (polys <= 0 || points <= 0 || !ctx->points || !ctx->polys) return false;
  const int32_t read = ctx->point_cursor < points ? ctx->point_cursor : points;
  for (int32_t k = 0; k < polys; ++k) {
    const d3_Poly& q = ctx->polys[k];
    for (int32_t i : q.idx)
      if (i < 0 || i >= read) {
        *why = "point index outside the points read";
        return false;
      }
    // Material -1 means none. This check also keeps the rep and order lookups below inside their
    // arrays.
    if (q.material < -1 || q.material >= ctx->mat_count) {
      *why = "material index outside the materials";
      return false;
    }
  }
  // Points: each point goes to the first earlier kept point within 0.001 on every axis; the
  // kept ones keep their order (the pairwise merge gives the same).
  int32_t* remap = static_cast<int32_t*>(m_alloc_debug(uint32_t(points) * 4u, "d3_io:LoadAGF(remap)"));
  d3_Point* kept = static_cast<d3_Point*>(m_alloc_debug(uint32_t(points + 8) * uint32_t(sizeof(d3_Point)), "d3_io:LoadAGF(poi)"));
  if (!remap || !kept) {
    m_free_debug(remap);
    m_free_debug(kept);
    *why = "no memory";
    return false;
  }
  int32_t n = 0;
  // The flag in the file overrides a caller that wants merging.
  const bool do_merge = merge && !ctx->keep_points;
  for (int32_t i = 0; i < points; ++i) {
    const d3_Vec3& p = ctx->points[i].pos;
    int32_t found = -1;
    if (do_merge)
      for (int32_t j = 0; j < n && found < 0; ++j)
        if (d3_IsNear(&ctx->points[j].pos, &p, 0.001f)) found = j; // kept ones stay in front
    // remap takes every old index to its kept point: for A, B, a near copy of A, and C it becomes
    // 0, 1, 0, 2 with three points kept. The search compares each point with the kept ones before
    // it, so the time grows with the square of the count.
    if (found < 0) {
      ctx->points[n] = ctx->points[i]; // in place: n <= i
      found = n++;
    }
    remap[i] = found;
  }
  for (int32_t i = 0; i < n; ++i) {
    const d3_Vec3& p = ctx->points[i].pos;
    // For example (1, 2, 3) becomes (-1, 3, -2). The mapping mirrors the model, while the order of
    // the corners in each poly is left as read.
    kept[i].pos = {-p.x, p.z, -p.y}; // the art tools' vertical axis onto y
    kept[i].normal = {0, 0, 0};
  }
  // From here the struct owns the points, so later failures release them through free_geometry.
  g->points = kept;
  g->point_count = n;

  g->polys = static_cast<d3_Poly*>(m_alloc_debug(uint32_t(polys) * uint32_t(sizeof(d3_Poly)), "d3_io:LoadAGF(pol)"));
  const int32_t mats = ctx->mat_count;
  // One entry more than needed keeps the size above zero when there are no materials.
  int32_t* rep = static_cast<int32_t*>(m_alloc_debug(uint32_t(mats + 1) * 4u, "d3_io:RemoveDoubleMaterials"));
  int32_t* order = static_cast<int32_t*>(m_alloc_debug(uint32_t(mats + 1) * 4u, "d3_io:Materials(bool)"));
  if (!g->polys || !rep || !order) {
    m_free_debug(remap);
    m_free_debug(rep);
    m_free_debug(order);
    free_geometry(g);
    *why = "no memory";
    return false;
  }
  g->poly_count = polys;
  for (int32_t k = 0; k < polys; ++k) {
    g->polys[k] = ctx->polys[k];
    for (int32_t& i : g->polys[k].idx) i = remap[i];
    g->polys[k].texture = -1;
  }
  m_free_debug(remap);
  // Materials: equal ones become their first, then numbers by first use (unused ones drop).
  for (int32_t j = 0; j < mats; ++j) {
    // rep[j] is the first material equal to j, or j itself. Comparing only with materials that
    // stand for themselves means one lookup is enough, with no chain to follow.
    rep[j] = j;
    for (int32_t i = 0; i < j && rep[j] == j; ++i)
      if (rep[i] == i && same_material(ctx->materials[i], ctx->materials[j])) rep[j] = i;
  }
  for (int32_t j = 0; j < mats; ++j) order[j] = -1;
  int32_t used = 0;
  for (int32_t k = 0; k < polys; ++k) {
    int32_t& m = g->polys[k].material;
    if (m < 0) continue;
    // With materials 0, 1, 2 where 2 equals 0, and polys using 1, 2, 0, the numbers become 0, 1, 1
    // and two materials remain.
    m = rep[m];
    if (order[m] < 0) order[m] = used++;
    m = order[m];
  }
  if (used > 0) {
    g->materials = static_cast<d3_Material*>(
        m_alloc_debug(uint32_t(used) * uint32_t(sizeof(d3_Material)), "d3_io:TempMat[ReOrder]"));
    if (!g->materials) {
      m_free_debug(rep);
      m_free_debug(order);
      free_geometry(g);
      *why = "no memory";
      return false;
    }
    for (int32_t j = 0; j < mats; ++j)
      if (order[j] >= 0) g->materials[order[j]] = ctx->materials[j];
  }
  g->mat_count = used;
  m_free_debug(rep);
  m_free_debug(order);
  // Texture coordinates through the material's tiling, rotation and offset.
  for (int32_t k = 0; k < polys; ++k) {
    d3_Poly& q = g->polys[k];
    if (q.material < 0) continue;
    const d3_Material& m = g->materials[q.material];
    const float c = std::cos(m.rotation), s = std::sin(m.rotation);
    // Half a turn further on, so c2 and s2 are -c and -s up to rounding. The second coordinate is
    // therefore -(s * U + c * V) plus its offset, which flips it.
    const float c2 = std::cos(m.rotation + D3_PI), s2 = std::sin(m.rotation + D3_PI);
    for (int v = 0; v < 3; ++v) {
      // Tiling scales around the middle of the texture at 0.5, while the rotation below turns
      // around the origin. With tiling 2 and rotation 0, the pair 0.75, 0.75 becomes 1, -1 before
      // the offsets. As the result is baked in here, write_chunk leaves out tiling, offsets and
      // rotation.
      const float U = (q.uv[2 * v] - 0.5f) * m.tile_u + 0.5f;
      const float V = (q.uv[2 * v + 1] - 0.5f) * m.tile_v + 0.5f;
      q.uv[2 * v] = c * U - s * V + m.offset_u;
      q.uv[2 * v + 1] = s2 * U + c2 * V + m.offset_v;
    }
  }
  g->tag_count = ctx->tag_count;
  // Tags are copied as read, without the change of axes made for the points.
  memcpy(g->tags, ctx->tags, sizeof g->tags);
  box_and_radius(g->points, g->point_count, &g->radius, nullptr, nullptr);
  // Has to follow the merge and the change of axes, since it sums over shared points and uses
  // their final positions.
  normals(g->points, g->point_count, g->polys, g->poly_count);
  return true;
}

// ---- the chunk ----

uint32_t name_bytes(const char* s) { return uint32_t(strlen(s)) + 1; }

// Counts the bytes between the length field and the closing tag. The fixed 24 are the chunk id,
// three counts, the radius and the tag count; points add 24 each plus 192 for the eight corners.
// Three points and one poly without materials or tags give 72 + 216 + 49 = 337. d3_ReadFastChunk
// repeats this sum, so the two must change together.
uint32_t chunk_length(const Geometry& g) {
  uint64_t len = g.point_count == 0 ? 24 : 24ull * uint64_t(g.point_count) + 216;
  len += uint64_t(g.poly_count) * (g.mat_count <= 254 ? 49u : 52u);
  for (int32_t c = 0; c < g.mat_count; ++c) {
    const d3_Material& m = g.materials[c];
    len += name_bytes(m.tex_name) + name_bytes(m.refl_name) + name_bytes(m.second_name) + 6;
  }
  len += 24ull * uint64_t(g.tag_count);
  for (int32_t t = 0; t < g.tag_count; ++t) len += name_bytes(g.tags[t].name);
  return uint32_t(len);
}

// The order of the fields is the one d3_ReadFastChunk reads. Some writes are not checked one by
// one; build_file compares the total size afterwards.
bool write_chunk(tp_vfs_file* f, const Geometry& g) {
  bool ok = bio_wr_byte(f, D3_BGF_TAG_ID) == 1;
  ok &= bio_wr_dword(f, chunk_length(g)) == 4;
  ok &= bio_wr_dword(f, D3_BGF_CHUNK_ID) == 4;
  ok &= bio_wr_dword(f, uint32_t(g.mat_count)) == 4;
  ok &= bio_wr_dword(f, uint32_t(g.point_count)) == 4;
  ok &= bio_wr_dword(f, uint32_t(g.poly_count)) == 4;
  if (g.point_count > 0)
    for (int32_t i = 0; i < g.point_count + 8; ++i) {
      ok &= bio_wr_vec3(f, &g.points[i].pos.x) == 12;
      ok &= bio_wr_vec3(f, &g.points[i].normal.x) == 12;
    }
  ok &= bio_wr_float(f, g.radius) == 4;
  for (int32_t k = 0; k < g.poly_count && ok; ++k) {
    const d3_Poly& q = g.polys[k];
    for (int32_t i : q.idx) ok &= bio_wr_dword(f, uint32_t(i)) == 4;
    // The u values go first and then the v values, as in the token stream, although the record
    // holds them in pairs.
    for (int v = 0; v < 3; ++v) ok &= bio_wr_float(f, q.uv[2 * v]) == 4;
    for (int v = 0; v < 3; ++v) ok &= bio_wr_float(f, q.uv[2 * v + 1]) == 4;
    ok &= bio_wr_vec3(f, &q.normal.x) == 12;
    if (g.mat_count > 254)
      ok &= bio_wr_dword(f, uint32_t(q.material)) == 4;
    else
      ok &= bio_wr_byte(f, q.material < 0 ? 255 : uint8_t(q.material)) == 1;
  }
  for (int32_t c = 0; c < g.mat_count && ok; ++c) {
    const d3_Material& m = g.materials[c];
    bio_wr_string(f, m.tex_name);
    bio_wr_string(f, m.refl_name);
    bio_wr_string(f, m.second_name);
    bio_wr_byte(f, m.mode);
    bio_wr_byte(f, m.alpha);
    // Same bit layout as h_packed_a takes apart.
    bio_wr_byte(f, uint8_t((m.colour_key & 1) | (m.unlit & 1) << 1 | (m.speed & 15) << 2 | (m.mirror & 1) << 6));
    bio_wr_byte(f, uint8_t((m.glow & 0xFE) | (m.spare & 1)));
    bio_wr_byte(f, m.u_scroll);
    ok &= bio_wr_byte(f, m.v_scroll) == 1;
  }
  ok &= bio_wr_dword(f, uint32_t(g.tag_count)) == 4;
  for (int32_t t = 0; t < g.tag_count && ok; ++t) {
    bio_wr_string(f, g.tags[t].name);
    bio_wr_vec3(f, &g.tags[t].pos.x);
    ok &= bio_wr_vec3(f, &g.tags[t].angles.x) == 12;
  }
  // The closing tag is not part of the chunk length.
  ok &= bio_wr_byte(f, D3_BGF_TAG_END) == 1;
  return ok;
}

// The whole file read into a new block (plain bytes); null when it cannot be read or is
// larger than the reader's ceiling.
uint8_t* read_whole(const char* path, uint32_t* size) {
  *size = 0;
  tp_vfs_file* f = vfs_Root ? vfs_Tfopen(path, "rb", vfs_Root) : nullptr;
  if (!f) return nullptr;
  uint32_t cap = 65536, n = 0;
  const int64_t left = vfs_BytesLeft(f);
  // One byte more than the file is said to hold lets the loop meet the end without growing: for
  // 1000 bytes the first read can fill 1000 of 1001 and the next returns nothing. When the size is
  // unknown the buffer starts at 65536 and doubles.
  if (left >= 0) cap = uint32_t(left < int64_t(kFileCeiling) ? left : int64_t(kFileCeiling)) + 1;
  uint8_t* buf = static_cast<uint8_t*>(m_alloc_debug(cap, "d3_io_fl:NotMyChunkBufferStart"));
  while (buf) {
    if (n == cap) {
      if (cap >= kFileCeiling) {
        m_free_debug(buf);
        buf = nullptr;
        break;
      }
      uint32_t bigger = cap * 2 > kFileCeiling ? kFileCeiling : cap * 2;
      uint8_t* b = static_cast<uint8_t*>(m_alloc_debug(bigger, "d3_io_fl:NotMyChunkBufferStart"));
      // If the larger block could not be had, the old one is still freed and buf becomes null,
      // which ends the loop.
      if (b) memcpy(b, buf, n);
      m_free_debug(buf);
      buf = b;
      cap = bigger;
      continue;
    }
    const int32_t r = vfs_fread(buf + n, 1, cap - n, f);
    if (r <= 0) break;
    n += uint32_t(r);
  }
  vfs_fclose(f);
  *size = n;
  return buf;
}

// Parses the stream of a file held in memory; the end of the stream is where the parse
// stopped.
void parse_buffer(uint8_t* data, uint32_t size, d3_BgfContext* ctx, uint32_t* stream_end) {
  *ctx = d3_BgfContext{};
  *stream_end = 0;
  tp_vfs_file* m = vfs_MemOpen(data, size, "rn");
  if (!m) return;
  d3_ReadTokenStream(m, ctx);
  // Whatever lies behind this position, such as an earlier chunk, does not go into the rebuilt
  // file.
  const int32_t pos = vfs_ftell(m);
  *stream_end = pos < 0 ? 0 : uint32_t(pos) > size ? size : uint32_t(pos);
  vfs_fclose(m);
}

// The new file: header and stream as they were, then the chunk. The stream's length field
// is set to the bytes the parse read, so the chunk search finds what follows.
uint8_t* build_file(const uint8_t* data, uint32_t stream_end, const Geometry& g, uint32_t* size) {
  // The 5 are the chunk's tag and length field, the 1 is the closing tag. A stream of 1000 bytes
  // with a chunk length of 337 gives 1343.
  const uint64_t total = uint64_t(stream_end) + 5 + chunk_length(g) + 1;
  *size = 0;
  if (total > kFileCeiling) return nullptr;
  uint8_t* out = static_cast<uint8_t*>(m_alloc_debug(uint32_t(total), "d3_io_fl:AddFLChunk(file)"));
  if (!out) return nullptr;
  memcpy(out, data, stream_end);
  // The stream starts at byte 9, after a four-byte header, the tag and the length. The length is
  // written low byte first: a stream_end of 1000 gives 991, stored as DF 03 00 00.
  if (stream_end >= 9 && out[4] == D3_BGF_TAG_STREAM) {
    const uint32_t len = stream_end - 9;
    for (int i = 0; i < 4; ++i) out[5 + i] = uint8_t(len >> (8 * i));
  }
  tp_vfs_file* m = vfs_MemOpen(out + stream_end, uint32_t(total - stream_end), "wn");
  bool ok = m && write_chunk(m, g);
  // The image is accepted only if the close returns exactly the room computed, so a mismatch
  // between chunk_length and write_chunk shows up here.
  if (m) ok &= vfs_fclose(m) == int32_t(total - stream_end);
  if (!ok) {
    m_free_debug(out);
    return nullptr;
  }
  *size = uint32_t(total);
  return out;
}

// Converts the file into a new file image with its chunk. 0 no geometry, -1 refused (logged),
// 1 built.
int32_t convert_file(const char* path, int32_t merge, uint8_t** out, uint32_t* out_size) {
  *out = nullptr;
  *out_size = 0;
  uint32_t size = 0;
  uint8_t* data = read_whole(path, &size);
  if (!data) return 0;
  d3_BgfContext ctx;
  uint32_t end = 0;
  parse_buffer(data, size, &ctx, &end);
  int32_t result = 0;
  Geometry g;
  // A refusal from the parse skips the conversion; otherwise convert may set its own reason. On
  // success the caller owns the new image and has to free it.
  const char* why = ctx.refused;
  if (!why && convert(&ctx, merge != 0, &g, &why)) {
    *out = build_file(data, end, g, out_size);
    result = *out ? 1 : 0;
  }
  if (why) {
    log_line(why, path);
    result = -1;
  }
  free_geometry(&g);
  d3_FreeBgfContext(&ctx);
  m_free_debug(data);
  return result;
}

// A plain file on disk below the root that may be written.
bool rewritable(const char* path) {
  if (!vfs_Root) return false;
  tp_vfs_entry* e = vfs_FindPath(path, vfs_Root, nullptr);
  if (!e || e->archive) return false;
  char disk[1024];
  if (!vfs_GetRealPath(path, vfs_Root, nullptr, disk, sizeof disk)) return false;
  struct stat st;
  if (stat(disk, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  // Any write bit counts, whoever it belongs to, so the write may still fail; LoadAGI then falls
  // back to the memory image.
  return (st.st_mode & 0222) != 0;
}

// Writes the data to a neighbour named with ".new" and swaps it in after a complete write and
// close, so a failed write does not leave a half-written file at path. The neighbour is removed on
// failure.
bool write_beside(const char* path, const uint8_t* data, uint32_t size) {
  char tmp[VFS_NAME_LEN];
  if (snprintf(tmp, sizeof tmp, "%s.new", path) >= int(sizeof tmp)) return false;
  tp_vfs_file* f = vfs_Tfopen(tmp, "wb", vfs_Root);
  if (!f) return false;
  const bool ok = vfs_fwrite(data, 1, size, f) == int32_t(size);
  const bool closed = vfs_fclose(f) == 0;
  if (ok && closed && vfs_Replace(tmp, path, vfs_Root)) return true;
  vfs_Remove(tmp, vfs_Root);
  return false;
}

bool has_bgf(const char* path) {
  char up[VFS_NAME_LEN];
  size_t i = 0;
  // The cast is needed because toupper is undefined for negative char values. The match may sit
  // anywhere in the name, so "x.bgf.bak" passes too.
  for (; path[i] && i + 1 < sizeof up; ++i) up[i] = char(toupper(static_cast<unsigned char>(path[i])));
  up[i] = 0;
  return strstr(up, ".BGF") != nullptr;
}

d3_StockObject* finish(d3_StockObject* s) {
  // The chunk stores just the radius, so the diagonal and the centre have to be computed after
  // every load.
  if (s) d3_CalcStockBox(s);
  // The file brought its normals; a build with device meshes makes them now.
  if (s) d3_Hook.d3_PrepareStockGeometry(s, 0);
  return s;
}

} // namespace

// In the stream the materials have to come before the objects, as h_poly_mat picks the width of
// its index by the material count.
const d3_TokenRow d3_BgfFileTable[] = {
    {D3T_SKIP4, h_skip4, nullptr, 0},
    {D3T_VERSION, h_skip4, nullptr, 0},
    {D3T_FILEFLAGS, h_flags, nullptr, 0},
    {D3T_MATERIALS, nullptr, kMaterialsTable, int32_t(std::size(kMaterialsTable))},
    {D3T_OBJECTS, nullptr, kObjectsTable, int32_t(std::size(kObjectsTable))},
    {D3T_TAGS, h_tags, nullptr, 0},
    {D3T_END, nullptr, nullptr, 0},
};
const int32_t d3_BgfFileTableRows = int32_t(std::size(d3_BgfFileTable));

uint8_t d3_ReadToken(tp_vfs_file* file) {
  uint8_t b;
  if (bio_rd_byte(file, &b) != 1) return D3T_EOF;
  return b >= D3T_COUNT ? uint8_t(D3T_INVALID) : b;
}

// A token that is not listed gives D3T_INVALID, which parse tells from a row by comparing it with
// the row count; the value therefore has to stay above the size of every table.
int32_t d3_FindToken(uint8_t token, const d3_TokenRow* table) {
  for (int32_t i = 0; i < 64; ++i) {
    if (table[i].token == token) return i;
    if (table[i].token == D3T_END) break;
  }
  return D3T_INVALID;
}

uint8_t d3_ParseTokenTable(tp_vfs_file* file, const d3_TokenRow* table, int32_t rows, d3_BgfContext* ctx) {
  return parse(file, table, rows, ctx, 0);
}

// Nine bytes precede the tokens: header, tag and length. The header and the length are read but
// not used, as the parse finds its own end. With another tag the context stays empty and convert
// finds no geometry.
void d3_ReadTokenStream(tp_vfs_file* file, d3_BgfContext* ctx) {
  uint32_t header, length;
  uint8_t tag;
  if (!rd_u32(file, &header) || !rd_u8(file, &tag) || tag != D3_BGF_TAG_STREAM) return;
  if (!rd_u32(file, &length)) return;
  d3_ParseTokenTable(file, d3_BgfFileTable, d3_BgfFileTableRows, ctx);
}

void d3_FreeBgfContext(d3_BgfContext* ctx) {
  m_free_debug(ctx->materials);
  m_free_debug(ctx->polys);
  m_free_debug(ctx->points);
  ctx->materials = nullptr;
  ctx->polys = nullptr;
  ctx->points = nullptr;
}

// The points array must have room for eight entries behind point_count, since the corners are
// written again.
void d3_CalcStockBox(d3_StockObject* s) {
  if (!s) return;
  box_and_radius(s->points, s->points ? s->point_count : 0, &s->radius, &s->diagonal, &s->centre);
}

void d3_PrepareStockGeometry(d3_StockObject* s) {
  if (s && s->points) normals(s->points, s->point_count, s->polys, s->poly_count);
}

void d3_CalcGeometryNormals(d3_StockObject* s) { d3_PrepareStockGeometry(s); }

// Walks the sections of the file, each a tag, a length and that many bytes, until the chunk id
// matches. On success the file stands right behind the id, where d3_ReadFastChunk starts. The walk
// needs a correct stream length, which is why build_file rewrites that field.
bool d3_SeekFastChunk(tp_vfs_file* f, uint32_t* length_out) {
  uint32_t header;
  if (!f || !rd_u32(f, &header)) return false;
  uint8_t tag;
  while (rd_u8(f, &tag)) {
    uint32_t length, id = 0;
    if (!rd_u32(f, &length)) return false;
    uint64_t skip = length;
    if (tag == D3_BGF_TAG_ID) {
      if (length < 4 || !rd_u32(f, &id)) return false;
      if (id == D3_BGF_CHUNK_ID) {
        if (length_out) *length_out = length;
        return true;
      }
      // The length includes the four bytes of the id, which have just been read.
      skip = length - 4;
    }
    // Skipped by reading: memory files and gzip streams do not seek.
    uint8_t scratch[4096];
    while (skip > 0) {
      const uint32_t n = skip > sizeof scratch ? uint32_t(sizeof scratch) : uint32_t(skip);
      if (vfs_fread(scratch, 1, n, f) != int32_t(n)) return false;
      skip -= n;
    }
  }
  return false;
}

// On success the caller gets the open file and has to close it.
tp_vfs_file* d3_OpenFastChunk(const char* path, uint32_t* length) {
  tp_vfs_file* f = vfs_Root && path ? vfs_Tfopen(path, "rb", vfs_Root) : nullptr;
  if (!f) return nullptr;
  if (d3_SeekFastChunk(f, length)) return f;
  vfs_fclose(f);
  return nullptr;
}

// Builds a record from a chunk whose id has been read. If set has at least one row and as many
// columns as there are materials, the record takes it over and d3_FreeStockRecord will free it;
// otherwise set is not used and the record gets one row of its own. On failure the caller still
// owns set.
d3_StockObject* d3_ReadFastChunk(tp_vfs_file* f, uint32_t length, const char* stock_name, char (*set)[D3_NAME_SIZE],
                                 int32_t rows, int32_t columns) {
  // The length field is checked against the formula over the counts and names read.
  int32_t m = 0, n = 0, p = 0;
  if (!rd_i32(f, &m) || !rd_i32(f, &n) || !rd_i32(f, &p)) return nullptr;
  // Checked before any allocation, so the sizes below stay small. A chunk may lack materials but
  // not points or polys.
  if (m < 0 || m > D3_BGF_MAX_MATERIALS || n <= 0 || n > D3_BGF_MAX_POINTS || p <= 0 || p > D3_BGF_MAX_POLYS)
    return nullptr;
  auto* s = static_cast<d3_StockObject*>(m_alloc_debug(sizeof(d3_StockObject), "d3_io_fl:LoadFastChunk(obj)"));
  if (!s) return nullptr;
  snprintf(s->name, sizeof s->name, "%.63s", stock_name ? stock_name : "");
  s->point_count = n;
  s->poly_count = p;
  s->tex_columns = m;
  s->points = static_cast<d3_Point*>(
      m_alloc_debug(uint32_t(n + 8) * uint32_t(sizeof(d3_Point)), "d3_io_fl:LoadFastChunk(poi)"));
  s->polys = static_cast<d3_Poly*>(m_alloc_debug(uint32_t(p) * uint32_t(sizeof(d3_Poly)), "d3_io_fl:LoadFastChunk(pol)"));
  bool ok = s->points && s->polys;
  // Each later step runs only while ok holds, so the first short read or bad value skips the rest
  // and ends in the common failure path.
  for (int32_t i = 0; ok && i < n + 8; ++i) ok = rd_vec(f, &s->points[i].pos) && rd_vec(f, &s->points[i].normal);
  ok = ok && rd_f32(f, &s->radius);
  for (int32_t k = 0; ok && k < p; ++k) {
    d3_Poly& q = s->polys[k];
    for (int32_t& i : q.idx) ok = ok && rd_i32(f, &i) && i >= 0 && i < n;
    for (int v = 0; v < 3; ++v) ok = ok && rd_f32(f, &q.uv[2 * v]);
    for (int v = 0; v < 3; ++v) ok = ok && rd_f32(f, &q.uv[2 * v + 1]);
    ok = ok && rd_vec(f, &q.normal);
    q.texture = -1;
    if (m > 254) {
      ok = ok && rd_i32(f, &q.material) && q.material >= -1 && q.material < m;
    } else {
      uint8_t b = 255;
      // 255 stands for no material; any other byte must be below the count.
      ok = ok && rd_u8(f, &b) && (b == 255 || b < m);
      q.material = b == 255 ? -1 : b;
    }
  }
  const bool take_set = set && rows >= 1 && columns == m;
  if (ok && take_set) {
    s->tex_names = set;
    s->tex_rows = rows;
  } else if (ok && m > 0) {
    s->tex_names = static_cast<char (*)[D3_NAME_SIZE]>(
        m_alloc_debug(uint32_t(m) * D3_NAME_SIZE, "d3_io_fl:LoadFastChunk(texset)"));
    s->tex_rows = 1;
    ok = s->tex_names != nullptr;
  } else {
    s->tex_rows = 1;
  }
  uint64_t names = 0;
  // Textures are loaded only once the whole chunk has passed its checks.
  struct Load {
    uint32_t blend, flags, scroll;
    int8_t has;
  };
  Load* loads = ok && m > 0 ? static_cast<Load*>(m_alloc_debug(uint32_t(m) * uint32_t(sizeof(Load)), "d3_io_fl:LoadFastChunk(tex)")) : nullptr;
  if (m > 0 && !loads) ok = false;
  for (int32_t c = 0; ok && c < m; ++c) {
    char tex[D3_BGF_STRING], refl[D3_BGF_STRING], second[D3_BGF_STRING];
    uint8_t b[6] = {};
    ok = bio_rd_string(f, tex, sizeof tex) == 1 && bio_rd_string(f, refl, sizeof refl) == 1 &&
         bio_rd_string(f, second, sizeof second) == 1;
    for (uint8_t& x : b) ok = ok && rd_u8(f, &x);
    if (!ok || strlen(tex) > 63 || strlen(refl) > 63 || strlen(second) > 63) {
      ok = false;
      break;
    }
    // Three terminators and six bytes go with each material: "wall" and two empty names make 4 + 3
    // + 6 = 13.
    names += strlen(tex) + strlen(refl) + strlen(second) + 3 + 6;
    const uint8_t mode = b[0], alpha = b[1], a = b[2];
    Load& l = loads[c];
    // Mode 0 ignores the stored alpha and uses 255. Mode 1 with alpha 128 gives 128, and mode 2
    // adds D3_BLEND_GLOW to it.
    l.blend = (mode != 0 ? alpha : 255u) | (mode == 2 ? D3_BLEND_GLOW : 0u) | ((a & 1) ? D3_BLEND_COLOURKEY : 0u);
    l.flags = uint32_t(a & 0x7E); // unlit, speed, mirror
    // The first scroll value sits above the low four bits and the second in them: 3 and 5 give
    // 0x35.
    l.scroll = uint32_t(b[4]) << 4 | (b[5] & 15u);
    // The reflection name wins over the texture name, and that over the second name. Without any
    // name the material loads no texture and its polys keep -1.
    const char* name = refl[0] ? refl : tex[0] ? tex : second[0] ? second : nullptr;
    l.has = name ? 1 : 0;
    if (refl[0]) l.flags |= 1;
    if (name && !take_set) snprintf(s->tex_names[c], D3_NAME_SIZE, "%.63s", name);
  }
  int32_t k = 0;
  ok = ok && rd_i32(f, &k) && k >= 0 && k <= D3_BGF_MAX_TAGS;
  uint64_t tag_names = 0;
  for (int32_t t = 0; ok && t < k; ++t) {
    char name[D3_BGF_STRING];
    ok = bio_rd_string(f, name, sizeof name) == 1 && strlen(name) <= 63 && rd_vec(f, &s->tags[t].pos) &&
         rd_vec(f, &s->tags[t].angles);
    snprintf(s->tags[t].name, D3_NAME_SIZE, "%.63s", name);
    tag_names += strlen(name) + 1;
  }
  s->tag_count = uint8_t(ok ? k : 0);
  if (ok) {
    const uint64_t expect = 24ull * uint64_t(n) + 216 + uint64_t(p) * (m <= 254 ? 49u : 52u) + names + 24ull * uint64_t(k) + tag_names;
    // Must equal the sum in chunk_length. A chunk whose names or counts do not add up to its
    // length field is rejected before any texture is loaded.
    ok = expect == length;
  }
  if (!ok) {
    // Without this, d3_FreeStockRecord would free a set that the caller still owns.
    if (s->tex_names == set) s->tex_names = nullptr; // the caller keeps its set
    m_free_debug(loads);
    d3_FreeStockRecord(s);
    return nullptr;
  }
  for (int32_t c = 0; c < m; ++c) {
    // The name comes from the first row of the record's set, so with a set taken over its names
    // replace those in the chunk. A texture that fails to load leaves index -1 and the object is
    // still returned.
    d3_ts_Texture* t = loads[c].has ? d3_Hook.d3_ts_LoadTexture(s->tex_names[c], loads[c].blend, loads[c].flags, loads[c].scroll) : nullptr;
    const int32_t index = t ? d3_Hook.d3_ts_TextureIndex(t) : -1;
    for (int32_t q = 0; q < p; ++q)
      if (s->polys[q].material == c) s->polys[q].texture = index;
  }
  m_free_debug(loads);
  return s;
}

d3_StockObject* LoadFastChunk(const char* path, const char* stock_name, char (*set)[D3_NAME_SIZE], int32_t rows,
                              int32_t columns) {
  uint32_t length = 0;
  tp_vfs_file* f = d3_OpenFastChunk(path, &length);
  if (!f) return nullptr;
  d3_StockObject* s = d3_ReadFastChunk(f, length, stock_name, set, rows, columns);
  vfs_fclose(f);
  return s;
}

// Looks at a fixed place, the token right after the first token and its four-byte value, and
// returns 0 when flag 2 is set there. In every other case, also when the file cannot be opened,
// the answer is 1; h_flags still finds flags placed elsewhere.
int32_t d3_FastChunkMergeFlag(const char* path) {
  tp_vfs_file* f = vfs_Root && path ? vfs_Tfopen(path, "rb", vfs_Root) : nullptr;
  if (!f) return 1;
  uint32_t header, length, version;
  uint8_t tag, token, flags_token, flags = 0;
  int32_t merge = 1;
  if (rd_u32(f, &header) && rd_u8(f, &tag) && rd_u32(f, &length) && rd_u8(f, &token) && rd_u32(f, &version) &&
      rd_u8(f, &flags_token) && flags_token == D3T_FILEFLAGS && rd_u8(f, &flags) && (flags & 2))
    merge = 0;
  vfs_fclose(f);
  return merge;
}

// Returns 1 only when the file was replaced. An earlier chunk is not doubled, because the new file
// takes just the header and the stream from the old one.
int32_t AddFLChunk(const char* path, int32_t merge) {
  if (!rewritable(path)) return 0;
  uint8_t* data = nullptr;
  uint32_t size = 0;
  if (convert_file(path, merge, &data, &size) != 1) return 0;
  const bool ok = write_beside(path, data, size);
  m_free_debug(data);
  return ok ? 1 : 0;
}

d3_StockObject* LoadAGI(const char* path, const char* stock_name, char (*set)[D3_NAME_SIZE], int32_t rows,
                        int32_t columns) {
  d3_BgfLastChunk = 0;
  if (!path || !has_bgf(path)) return nullptr;
  // A null here may mean a missing file, a missing chunk or a bad one; the conversion below sorts
  // these out. The set is still the caller's after a failed try, so it can be offered again.
  if (d3_StockObject* s = LoadFastChunk(path, stock_name, set, rows, columns)) {
    d3_BgfLastChunk = 1;
    return finish(s);
  }
  const int32_t merge = d3_FastChunkMergeFlag(path);
  uint8_t* data = nullptr;
  uint32_t size = 0;
  if (convert_file(path, merge, &data, &size) != 1) return nullptr;
  d3_StockObject* s = nullptr;
  if (rewritable(path) && write_beside(path, data, size)) {
    s = LoadFastChunk(path, stock_name, set, rows, columns);
    if (s) d3_BgfLastChunk = 2;
  }
  // Also reached when the file was rewritten but its chunk did not load from there.
  if (!s) {
    // Not to be written (an archive member, a read-only file): the chunk is read from memory.
    tp_vfs_file* m = vfs_MemOpen(data, size, "rn");
    uint32_t length = 0;
    // The image starts with the file header, so the same search works on it as on disk.
    if (m && d3_SeekFastChunk(m, &length)) s = d3_ReadFastChunk(m, length, stock_name, set, rows, columns);
    if (m) vfs_fclose(m);
    if (s) d3_BgfLastChunk = 3;
  }
  // The record has its own arrays by now, so the image can go.
  m_free_debug(data);
  return finish(s);
}

// Frees the name set too, including one taken over from the caller. Textures loaded through the
// hook are not released here.
void d3_FreeStockRecord(d3_StockObject* s) {
  if (!s) return;
  m_free_debug(s->points);
  m_free_debug(s->polys);
  m_free_debug(s->tex_names);
  m_free_debug(s);
}
