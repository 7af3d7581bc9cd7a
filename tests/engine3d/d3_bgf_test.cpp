// Geometry files: the token stream's conversion, the refused files, the fast-load chunk and
// its rewrite, the read-only and archived copies.
#include <strings.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdlib>
#include <functional>

#include "engine3d/d3_bgf.h"
#include "platform/bio.h"
#include "platform/vfs.h"
#include "tests/engine3d/d3_fixture.h"
#include "tests/fixtures/bgf_writer.h"
#include "tests/fixtures/file_tree.h"
#include "tests/fixtures/zip_writer.h"

namespace {

// Texture loads recorded by a fake: one record per load, its index its place in the array.
struct FakeTextures {
  // A fixed array, so record addresses stay put and an index is a plain pointer difference. 400
  // places are enough for the largest case, which has 300 materials.
  d3_ts_Texture records[400]{};
  int32_t used = 0;
  std::vector<std::string> names;
  std::vector<uint32_t> blends, flags, scrolls;
};
// One static instance, because the hooks below are lambdas without captures and have to reach
// their data through a function. It outlives a test, so install_texture_fake has to empty it.
FakeTextures& fake_tex() {
  static FakeTextures f;
  return f;
}
void install_texture_fake() {
  fake_tex().used = 0;
  fake_tex().names.clear();
  fake_tex().blends.clear();
  fake_tex().flags.clear();
  fake_tex().scrolls.clear();
  // Notes the request before it looks for room, so the lists also hold a load that gets null. The
  // four lists grow together, and one index addresses the same request in each of them.
  d3_Hook.d3_ts_LoadTexture = [](const char* name, uint32_t blend, uint32_t flags, uint32_t scroll) -> d3_ts_Texture* {
    FakeTextures& f = fake_tex();
    f.names.push_back(name);
    f.blends.push_back(blend);
    f.flags.push_back(flags);
    f.scrolls.push_back(scroll);
    if (f.used >= 400) return nullptr;
    d3_ts_Texture* t = &f.records[f.used++];
    snprintf(t->name, sizeof t->name, "%s", name);
    t->refs = 1;
    return t;
  };
  // Null gives -1, the value a polygon without a texture carries. Any other pointer must come from
  // the fake's own array, or the difference means nothing.
  d3_Hook.d3_ts_TextureIndex = [](const d3_ts_Texture* t) -> int32_t {
    return t ? int32_t(t - fake_tex().records) : -1;
  };
}

// The corners get the texture coordinates (0, 0), (1, 0) and (0, 1). The material is an index into
// the file's list, and -1 means none.
bgfw_Poly tri(int32_t a, int32_t b, int32_t c, int32_t material = 0) {
  bgfw_Poly p;
  p.idx = {a, b, c};
  p.u = {0, 1, 0};
  p.v = {0, 0, 1};
  p.material = material;
  return p;
}

bgfw_Material mat(const std::string& name) {
  bgfw_Material m;
  m.tex = name;
  return m;
}

// One triangle with one material.
bgfw_File triangle() {
  bgfw_File f;
  f.materials = {mat("wall")};
  bgfw_Mesh m;
  m.points = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  m.polys = {tri(0, 1, 2)};
  f.meshes = {m};
  return f;
}

// Works on real files in a temporary folder, because loading a geometry file may rewrite it and
// the tests compare the bytes before and after.
struct BgfTest : D3Test {
  std::string root;
  // Builds no file tree yet: the first put does that, and a test that writes its files in another
  // way has to call vfs_init itself.
  void SetUp() override {
    D3Test::SetUp();
    root = ftree_MakeTemp("bgf");
    ASSERT_FALSE(root.empty());
    install_texture_fake();
  }
  void TearDown() override {
    vfs_exit(0);
    ftree_Remove(root);
    D3Test::TearDown();
  }
  // Writes the file below objects/ and rebuilds the tree.
  void put(const std::string& name, const std::string& bytes) {
    ASSERT_TRUE(ftree_WriteFile(root + "/objects/" + name, bytes));
    ASSERT_EQ(vfs_init(root.c_str(), VFS_MODE_UPPER), 1);
  }
  // Reads the file straight from the disk, past the file layer, so a rewritten file comes back
  // still compressed.
  std::string disk(const std::string& name) { return ftree_ReadFile(root + "/objects/" + name); }
  // Gives a record that the caller releases with d3_FreeStockRecord. It may also change the file,
  // so a second load of the same name can take the other path, through the chunk.
  d3_StockObject* load(const std::string& name) {
    std::string path = "objects/" + name;
    return LoadAGI(path.c_str(), "stock", nullptr, 0, 0);
  }
};

// ---- conversion ----

struct GeoCase {
  // Also becomes the test's name once other characters are turned into underscores, so two texts
  // must not differ in punctuation alone.
  const char* what;
  std::function<bgfw_File()> make;
  std::function<void(const d3_StockObject*)> check; // null: the file yields no stock object
};

// Adds a fourth point at distance d from point 0 and a second triangle that uses it. Whether the
// two merge shows both in the point count and in the corner index of that triangle. With keep, the
// file flags are written with the value 2, which turns merging off.
bgfw_File near_points(float d, bool keep) {
  bgfw_File f = triangle();
  f.write_flags = keep;
  f.flags = keep ? 2 : 0;
  f.meshes[0].points.push_back({d, 0, 0});
  f.meshes[0].polys.push_back(tri(3, 1, 2));
  return f;
}

// Polygon i uses material n - 1 - i. As columns are numbered by first use, the order turns round:
// of 300 materials m299 becomes column 0 and m0 column 299.
bgfw_File many_materials(int32_t n) {
  bgfw_File f;
  bgfw_Mesh m;
  m.points = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  for (int32_t i = 0; i < n; ++i) {
    f.materials.push_back(mat("m" + std::to_string(i)));
    m.polys.push_back(tri(0, 1, 2, n - 1 - i));
  }
  f.meshes = {m};
  return f;
}

// A case with a check is run twice, on the fresh conversion and on what the chunk gives back, so a
// check may look at nothing that differs between the two.
const GeoCase kGeoCases[] = {
    {"points 0.0009 apart merge", [] { return near_points(0.0009f, false); },
     [](const d3_StockObject* s) {
       // The triangle (3, 1, 2) now starts at point 0, the one that point 3 was merged into.
       EXPECT_EQ(s->point_count, 3);
       EXPECT_EQ(s->polys[1].idx[0], 0);
     }},
    {"0.0011 apart on one axis stay", [] { return near_points(0.0011f, false); },
     [](const d3_StockObject* s) { EXPECT_EQ(s->point_count, 4); }},
    {"keep-points bit keeps coincident points", [] { return near_points(0.0f, true); },
     [](const d3_StockObject* s) { EXPECT_EQ(s->point_count, 4); }},
    {"equal materials merge, unused drop, numbers by first use",
     [] {
       bgfw_File f = triangle();
       f.materials = {mat("a"), mat("unused"), mat("c"), mat("a")};
       // The polygons name materials 2, 3, 0 and none. c is met first and becomes 0, the second a
       // becomes 1, and the first a is equal to it and shares that number. -1 passes through
       // unchanged.
       f.meshes[0].polys = {tri(0, 1, 2, 2), tri(0, 2, 1, 3), tri(1, 2, 0, 0), tri(0, 1, 2, -1)};
       return f;
     },
     [](const d3_StockObject* s) {
       ASSERT_EQ(s->tex_columns, 2);
       EXPECT_STREQ(s->tex_names[0], "c");
       EXPECT_STREQ(s->tex_names[1], "a");
       EXPECT_EQ(s->polys[0].material, 0);
       EXPECT_EQ(s->polys[1].material, 1);
       EXPECT_EQ(s->polys[2].material, 1);
       EXPECT_EQ(s->polys[3].material, -1);
       EXPECT_EQ(s->polys[3].texture, -1);
     }},
    {"300 materials with 4-byte indices", [] { return many_materials(300); },
     [](const d3_StockObject* s) {
       ASSERT_EQ(s->tex_columns, 300);
       EXPECT_STREQ(s->tex_names[0], "m299");
       EXPECT_STREQ(s->tex_names[299], "m0");
     }},
    {"254 materials with byte indices", [] { return many_materials(254); },
     [](const d3_StockObject* s) {
       ASSERT_EQ(s->tex_columns, 254);
       // m0 is used by the last polygon, so it lands in the last column, 253.
       EXPECT_STREQ(s->tex_names[253], "m0");
     }},
    {"(0.5, 0.5) with tiling 1 becomes (0.5, -0.5)",
     [] {
       bgfw_File f = triangle();
       f.meshes[0].polys[0].u = {0.5f, 0.5f, 0.5f};
       f.meshes[0].polys[0].v = {0.5f, 0.5f, 0.5f};
       return f;
     },
     [](const d3_StockObject* s) {
       EXPECT_NEAR(s->polys[0].uv[0], 0.5f, 1e-6);
       // The coordinate is negated, not mirrored: 1 - 0.5 would give 0.5 and fail here.
       EXPECT_NEAR(s->polys[0].uv[1], -0.5f, 1e-6);
     }},
    {"axes (x, y, z) to (-x, z, -y)",
     [] {
       bgfw_File f = triangle();
       // By the rule in the title (1, 2, 3) becomes (-1, 3, -2). Three different values show a
       // swapped axis as well as a wrong sign.
       f.meshes[0].points[1] = {1, 2, 3};
       return f;
     },
     [](const d3_StockObject* s) {
       EXPECT_EQ(s->points[1].pos.x, -1.0f);
       EXPECT_EQ(s->points[1].pos.y, 3.0f);
       EXPECT_EQ(s->points[1].pos.z, -2.0f);
     }},
    {"names cut at the last '.', then to 63",
     [] {
       bgfw_File f = triangle();
       // The order of the two cuts matters. Dropping .bmp first leaves 59 + 4 = 63 characters,
       // which just fit. Cutting to 63 first would also end at .tga, and the cut at the last dot
       // would then leave the 59 n's alone.
       f.materials[0].tex = std::string(59, 'n') + ".tga.bmp"; // 63 after the cut
       f.materials.push_back(mat(std::string(100, 'x') + ".bmp"));
       f.meshes[0].polys.push_back(tri(0, 2, 1, 1));
       f.tags = {{std::string(70, 't'), {1, 2, 3}, {4, 5, 6}}};
       return f;
     },
     [](const d3_StockObject* s) {
       EXPECT_EQ(std::string(s->tex_names[0]), std::string(59, 'n') + ".tga");
       EXPECT_EQ(std::string(s->tex_names[1]), std::string(63, 'x'));
       ASSERT_EQ(s->tag_count, 1);
       EXPECT_EQ(std::string(s->tags[0].name), std::string(63, 't'));
       EXPECT_EQ(s->tags[0].pos.y, 2.0f); // tags keep the file's axes
     }},
    {"a token without a row is dropped",
     [] {
       bgfw_File f = triangle();
       // This byte is skipped and reading goes on, so the triangle survives. The byte 200 further
       // down ends the reading instead, and the file yields nothing.
       f.meshes[0].raw = std::string(1, char(33));
       return f;
     },
     [](const d3_StockObject* s) { EXPECT_EQ(s->poly_count, 1); }},
    {"points only", [] {
       bgfw_File f = triangle();
       f.meshes[0].polys.clear();
       return f;
     }, nullptr},
    {"an invalid byte ends the mesh before its end", [] {
       bgfw_File f = triangle();
       f.meshes[0].raw = std::string(1, char(200));
       return f;
     }, nullptr},
    // Refused: counts and indices that do not hold together.
    {"point count past the buffer", [] {
       // The count is an announcement only; three points are actually written.
       bgfw_File f = triangle();
       f.meshes[0].point_count = 20000;
       return f;
     }, nullptr},
    {"two meshes past the buffer", [] {
       bgfw_File f = triangle();
       // The points are summed over the meshes: 16383 + 3 = 16386 is too many. Both lists are
       // resized to match their counts, so the total is what is at fault.
       f.meshes[0].point_count = 16383;
       f.meshes[0].points.resize(16383);
       f.meshes.push_back(f.meshes[0]);
       f.meshes[1].point_count = 3;
       f.meshes[1].points.resize(3);
       return f;
     }, nullptr},
    {"negative point count", [] {
       bgfw_File f = triangle();
       f.meshes[0].point_count = -5;
       return f;
     }, nullptr},
    {"more polys than announced", [] {
       bgfw_File f = triangle();
       f.meshes[0].polys.push_back(tri(0, 1, 2));
       f.meshes[0].poly_count = 1;
       return f;
     }, nullptr},
    {"more materials than announced", [] {
       bgfw_File f = triangle();
       f.materials.push_back(mat("b"));
       f.material_count = 1;
       return f;
     }, nullptr},
    {"point index outside the points", [] {
       bgfw_File f = triangle();
       // Three points allow the indices 0 to 2, so 3 is the first one outside.
       f.meshes[0].polys[0].idx = {0, 1, 3};
       return f;
     }, nullptr},
    {"negative point index", [] {
       bgfw_File f = triangle();
       f.meshes[0].polys[0].idx = {0, -1, 2};
       return f;
     }, nullptr},
    {"point index plus base outside", [] {
       // Indices count from the mesh's own first point. The second mesh starts at 3, so its 0, 1,
       // 2 mean 3, 4, 5, while the file holds four points in all.
       bgfw_File f = triangle();
       bgfw_Mesh second;
       second.points = {{5, 5, 5}};
       second.polys = {tri(0, 1, 2)};
       f.meshes.push_back(second);
       return f;
     }, nullptr},
    {"material index outside", [] {
       // There is one material, so 0 is the highest index allowed.
       bgfw_File f = triangle();
       f.meshes[0].polys[0].material = 1;
       return f;
     }, nullptr},
    {"five tags", [] {
       bgfw_File f = triangle();
       f.tags.assign(5, bgfw_Tag{"t", {}, {}});
       return f;
     }, nullptr},
    {"two tag tokens past four", [] {
       // Neither tag token goes past four by itself, but 3 + 2 = 5 does, so the limit has to hold
       // across tokens.
       bgfw_File f = triangle();
       f.tags.assign(3, bgfw_Tag{"t", {}, {}});
       f.raw = bgfw_Stream([] {
                 bgfw_File g;
                 g.tags.assign(2, bgfw_Tag{"u", {}, {}});
                 return g;
               }());
       f.raw.pop_back(); // without its end token
       return f;
     }, nullptr},
};

struct BgfGeometry : BgfTest, testing::WithParamInterface<GeoCase> {};

// A refused file must stay as it was, byte for byte. An accepted one is loaded twice, first by
// conversion and then from the chunk that the first load appended, and has to pass the same check
// both times.
TEST_P(BgfGeometry, Converts) {
  const GeoCase& c = GetParam();
  const std::string bytes = bgfw_Make(c.make());
  put("g.bgf", bytes);
  d3_StockObject* s = load("g.bgf");
  if (!c.check) {
    EXPECT_EQ(s, nullptr);
    EXPECT_EQ(disk("g.bgf"), bytes); // no chunk written
    // Frees the record left over when the expectation above fails; on a pass s is null.
    d3_FreeStockRecord(s);
    return;
  }
  ASSERT_NE(s, nullptr);
  c.check(s);
  d3_FreeStockRecord(s);
  // The chunk gives the same again.
  s = load("g.bgf");
  ASSERT_NE(s, nullptr);
  // The value 1 means the object was read from the chunk, so the token stream was not converted
  // again.
  EXPECT_EQ(d3_BgfLastChunk, 1);
  c.check(s);
  d3_FreeStockRecord(s);
}

INSTANTIATE_TEST_SUITE_P(Files, BgfGeometry, testing::ValuesIn(kGeoCases), [](const auto& info) {
  std::string n;
  // Test names may hold letters, digits and underscores. The cast is needed because isalnum is
  // undefined for negative char values.
  for (const char* p = info.param.what; *p; ++p) n += isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
  return n;
});

// ---- the chunk ----

void expect_same(const d3_StockObject* a, const d3_StockObject* b) {
  // The counts are asserted first, because the loops below index both records with a's counts.
  ASSERT_EQ(a->point_count, b->point_count);
  ASSERT_EQ(a->poly_count, b->poly_count);
  ASSERT_EQ(a->tex_columns, b->tex_columns);
  // A record holds eight more points behind its point_count, the corners of its bounding box, and
  // these are compared too.
  for (int32_t i = 0; i < a->point_count + 8; ++i) {
    EXPECT_EQ(a->points[i].pos.x, b->points[i].pos.x);
    EXPECT_EQ(a->points[i].pos.y, b->points[i].pos.y);
    EXPECT_EQ(a->points[i].normal.z, b->points[i].normal.z);
  }
  for (int32_t k = 0; k < a->poly_count; ++k) {
    // Compares the bytes, so the values must agree exactly and not just within a tolerance.
    EXPECT_EQ(0, memcmp(a->polys[k].idx, b->polys[k].idx, sizeof a->polys[k].idx));
    EXPECT_EQ(0, memcmp(a->polys[k].uv, b->polys[k].uv, sizeof a->polys[k].uv));
    EXPECT_EQ(a->polys[k].material, b->polys[k].material);
  }
  for (int32_t c = 0; c < a->tex_columns; ++c) EXPECT_STREQ(a->tex_names[c], b->tex_names[c]);
  EXPECT_EQ(a->tag_count, b->tag_count);
  EXPECT_EQ(a->radius, b->radius);
}

// Fills as many fields as the chunk has to carry: packed flags, scrolling, a material with nothing
// but a second name, one with no name, and two tags.
bgfw_File rich() {
  bgfw_File f;
  bgfw_Material glow = mat("glow");
  glow.mode = 2;
  glow.alpha = 128;
  glow.packed_a = 1 | 2 | (12 << 2) | 64;
  glow.packed_b = 0x31;
  glow.u_scroll = 3;
  glow.v_scroll = 5;
  bgfw_Material second;
  second.second = "second";
  bgfw_Material none;
  none.tile_u = 2; // differs from `second` only by its lack of names
  f.materials = {mat("wall"), glow, second, none};
  f.meshes = {bgfw_Cube(1.0f)};
  // Polygon k takes material k % 4, three polygons for each. The first four use 0, 1, 2, 3 in
  // turn, so numbering by first use keeps the file's order.
  for (int k = 0; k < 12; ++k) f.meshes[0].polys[size_t(k)].material = k % 4;
  // The dot in the second name is deliberate: a tag name is kept whole, where a material name
  // would be cut at it. The chunk length below counts its 8 characters and the terminator.
  f.tags = {{"door", {1, 0, 0}, {0, 1, 0}}, {"roof.top", {0, 0, 2}, {}}};
  return f;
}

TEST_F(BgfTest, FirstLoadAppendsTheChunkAndLaterLoadsReadIt) {
  const std::string bytes = bgfw_Make(rich());
  put("r.bgf", bytes);
  d3_StockObject* a = load("r.bgf");
  ASSERT_NE(a, nullptr);
  // The value 2 means the object was converted from the stream and the file was rewritten with a
  // chunk.
  EXPECT_EQ(d3_BgfLastChunk, 2);
  EXPECT_NE(disk("r.bgf"), bytes);
  // The rewritten file is gzip-compressed and begins with the file as it was.
  std::vector<uint8_t> plain;
  const std::string written = disk("r.bgf");
  ASSERT_TRUE(zipw_Gunzip({reinterpret_cast<const uint8_t*>(written.data()), written.size()}, &plain));
  ASSERT_GT(plain.size(), bytes.size());
  EXPECT_EQ(std::string(plain.begin(), plain.begin() + long(bytes.size())), bytes);
  EXPECT_EQ(plain.back(), D3_BGF_TAG_END);
  uint32_t length = 0;
  // Hands back an open file together with the chunk's length, so it has to be closed even though
  // nothing is read from it.
  tp_vfs_file* f = d3_OpenFastChunk("objects/r.bgf", &length);
  ASSERT_NE(f, nullptr);
  vfs_fclose(f);
  uint32_t names = 0;
  // A material takes its name and terminator, two bytes for the empty names and 6 more. For wall,
  // glow, second and the nameless one that is 13 + 13 + 15 + 9 = 50.
  for (int32_t c = 0; c < a->tex_columns; ++c) names += uint32_t(strlen(a->tex_names[c])) + 1 + 2 + 6;
  // Names: the one given plus two empty ones per material; tags "door" and "roof.top".
  EXPECT_EQ(length, 24u * uint32_t(a->point_count) + 216 + 49u * uint32_t(a->poly_count) + names + 48 + 5 + 9);
  // The 5 bytes are the chunk's tag byte and its 4-byte length, and the last one is the end tag.
  // The old end of the stream stays where it was, inside the first part.
  EXPECT_EQ(plain.size(), bytes.size() + 5 + length + 1);
  // The textures as the material asked, through the texture entry.
  ASSERT_EQ(fake_tex().names.size(), 3u); // no name: no texture
  EXPECT_EQ(fake_tex().names[1], "glow");
  EXPECT_EQ(fake_tex().blends[1], 128u | D3_BLEND_GLOW | D3_BLEND_COLOURKEY); // no glow brightness
  // The lowest bit of packed_a does not arrive in the flags: 115 was written and 114 is asked for.
  EXPECT_EQ(fake_tex().flags[1], 2u | (12u << 2) | 64u);
  // The two scroll values share a byte, u in the upper half and v in the lower: 3 * 16 + 5 = 0x35.
  EXPECT_EQ(fake_tex().scrolls[1], 0x35u);
  EXPECT_EQ(fake_tex().names[2], "second");
  // The last three textures handed out belong to columns 0 to 2, so their indices start at used -
  // 3. Material 3 has no name and keeps -1.
  for (int32_t k = 0; k < a->poly_count; ++k)
    EXPECT_EQ(a->polys[k].texture, a->polys[k].material == 3 ? -1 : fake_tex().used - 3 + a->polys[k].material);

  d3_StockObject* b = load("r.bgf");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(d3_BgfLastChunk, 1);
  // Reading from the chunk must leave the file alone, or it would be rewritten on each load.
  EXPECT_EQ(disk("r.bgf"), written);
  expect_same(a, b);
  d3_FreeStockRecord(a);
  d3_FreeStockRecord(b);
}

TEST_F(BgfTest, CubeNormalsPointOutwards) {
  // Takes the triangle's material and replaces its mesh, as the cube's polygons need a material to
  // refer to.
  bgfw_File f = triangle();
  f.meshes = {bgfw_Cube(0.5f)};
  put("c.bgf", bgfw_Make(f));
  d3_StockObject* s = load("c.bgf");
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(s->poly_count, 12);
  for (int32_t k = 0; k < s->poly_count; ++k) {
    const d3_Poly& q = s->polys[k];
    d3_Vec3 c{0, 0, 0};
    // The sum of the three corners is three times the triangle's centre, and as the cube is
    // centred on the origin it points outwards. With a unit normal the product is 3 * 0.5 = 1.5
    // for a face turned outwards and -1.5 for one turned inwards.
    for (int32_t i : q.idx) c = {c.x + s->points[i].pos.x, c.y + s->points[i].pos.y, c.z + s->points[i].pos.z};
    EXPECT_GT(q.normal.x * c.x + q.normal.y * c.y + q.normal.z * c.z, 0.5f) << k;
  }
  for (int32_t i = 0; i < s->point_count; ++i) {
    const d3_Point& p = s->points[i];
    EXPECT_GT(p.normal.x * p.pos.x + p.normal.y * p.pos.y + p.normal.z * p.pos.z, 0.0f) << i;
  }
  // The corner (0.5, 0.5, 0.5) is sqrt(3 * 0.25) = sqrt(0.75) from the centre, and the diagonal is
  // twice that, sqrt(3).
  EXPECT_NEAR(s->radius, std::sqrt(0.75f), 1e-6);
  EXPECT_NEAR(s->diagonal, std::sqrt(3.0f), 1e-6);
  // The last of the eight box corners behind the points lies on the cube's positive x side.
  EXPECT_EQ(s->points[s->point_count + 7].pos.x, 0.5f);
  d3_FreeStockRecord(s);
}

// A chunk with another tag is not read as geometry. The object comes from the token stream, and
// the rewrite leaves the old chunk's bytes out instead of adding a second chunk behind them.
TEST_F(BgfTest, AnOlderChunkIsDropped) {
  const std::string old = bgfw_OtherChunk(0xFAB50004u, "old geometry");
  put("o.bgf", bgfw_Make(triangle(), old));
  d3_StockObject* s = load("o.bgf");
  ASSERT_NE(s, nullptr);
  d3_FreeStockRecord(s);
  std::vector<uint8_t> plain;
  const std::string written = disk("o.bgf");
  ASSERT_TRUE(zipw_Gunzip({reinterpret_cast<const uint8_t*>(written.data()), written.size()}, &plain));
  // The search needs the unpacked bytes, since the text would not be recognisable in the
  // compressed file.
  EXPECT_EQ(std::string(plain.begin(), plain.end()).find("old geometry"), std::string::npos);
}

// The stream's bytes once the chunk is on: plain, for damaging by hand.
std::string plain_of(const std::string& gz) {
  std::vector<uint8_t> plain;
  zipw_Gunzip({reinterpret_cast<const uint8_t*>(gz.data()), gz.size()}, &plain);
  return std::string(plain.begin(), plain.end());
}

// A chunk is checked before it is used. When a count, length or index does not fit, the token
// stream in front of it is converted again and the file gets a good chunk once more.
TEST_F(BgfTest, ADamagedChunkIsReplaced) {
  const std::string stream = bgfw_Make(triangle());
  put("d.bgf", stream);
  d3_StockObject* good = load("d.bgf");
  ASSERT_NE(good, nullptr);
  // Unpacked, so that single fields can be overwritten at known offsets. Each damage starts from
  // this intact copy.
  const std::string chunked = plain_of(disk("d.bgf"));
  // The chunk follows the original bytes directly, so their length is the offset of its tag.
  const size_t at = stream.size(); // the chunk's tag
  struct Damage {
    const char* what;
    size_t offset; // from the chunk's tag
    uint32_t value;
  };
  // The offsets count from the tag byte, with the length at 1. The point index lies behind 21
  // bytes of header and 3 + 8 = 11 points of 24 bytes, and 4 bytes into the first polygon: 21 +
  // 264 + 4 = 289. The value 9 is outside the three points.
  const Damage damages[] = {
      {"length", 1, 5},
      {"material count", 9, 1000},
      {"point count", 13, 20000},
      {"poly count", 17, 0x7FFFFFFF},
      {"point index", 21 + 11 * 24 + 4, 9},
  };
  for (const Damage& d : damages) {
    SCOPED_TRACE(d.what);
    std::string bad = chunked;
    // Writes the value lowest byte first: 1000 is 0x3E8 and becomes E8 03 00 00.
    for (int i = 0; i < 4; ++i) bad[at + d.offset + size_t(i)] = char(d.value >> (8 * i));
    put("d.bgf", bad);
    d3_StockObject* s = load("d.bgf");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(d3_BgfLastChunk, 2); // converted again and rewritten
    expect_same(good, s);
    d3_FreeStockRecord(s);
    // The repair is exact: unpacked, the new file equals the one from before the damage.
    EXPECT_EQ(plain_of(disk("d.bgf")), chunked);
  }
  // A cut chunk likewise.
  put("d.bgf", chunked.substr(0, chunked.size() - 7));
  // The 7 missing bytes are the end tag and the last 6 of the chunk, so its announced length runs
  // past the end of the file.
  d3_StockObject* s = load("d.bgf");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(d3_BgfLastChunk, 2);
  d3_FreeStockRecord(s);
  d3_FreeStockRecord(good);
}

TEST_F(BgfTest, ReadOnlyArchivedAndGzipCopiesLoadAlike) {
  const std::string bytes = bgfw_Make(rich());
  put("a.bgf", bytes);
  d3_StockObject* ref = load("a.bgf");
  ASSERT_NE(ref, nullptr);
  d3_FreeStockRecord(ref);
  // The first load converted the file and appended the chunk, so this one reads it. The copies
  // below are converted, which makes the comparison cover both ways of loading.
  ref = load("a.bgf"); // from its chunk
  ASSERT_NE(ref, nullptr);

  put("ro.bgf", bytes);
  // Without write permission the loader can still convert the file, but it has no way to keep the
  // chunk.
  ASSERT_EQ(chmod((root + "/objects/ro.bgf").c_str(), 0444), 0);
  zipw_Member member{"ZIPPED.BGF", bytes}; // an archive's members appear in the folder of its name
  ASSERT_TRUE(zipw_Write((root + "/OBJECTS.BIN").c_str(), {&member, 1}));
  ASSERT_TRUE(zipw_WriteGzip((root + "/objects/gz.bgf").c_str(), bytes));
  // The archive and the gzip file were written without put, and the tree has to be rebuilt to show
  // them.
  ASSERT_EQ(vfs_init(root.c_str(), VFS_MODE_UPPER), 1);
  struct Copy {
    const char* name;
    int32_t chunk; // how LoadAGI got it
  };
  // 3 means converted with nothing written back, which is right for the read-only file and the
  // archive member. The gzip copy is an ordinary writable file and gets its chunk, hence 2.
  for (const Copy& c : {Copy{"ro.bgf", 3}, Copy{"zipped.bgf", 3}, Copy{"gz.bgf", 2}}) {
    SCOPED_TRACE(c.name);
    const std::string before = ftree_ReadFile(root + "/objects/" + c.name);
    d3_StockObject* s = load(c.name);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(d3_BgfLastChunk, c.chunk);
    expect_same(ref, s);
    d3_FreeStockRecord(s);
    if (c.chunk == 3) {
      EXPECT_EQ(ftree_ReadFile(root + "/objects/" + c.name), before);
    }
  }
  // No half-finished replacement may be left beside a file that could not be rewritten.
  EXPECT_FALSE(ftree_Exists(root + "/objects/ro.bgf.new"));
  d3_FreeStockRecord(ref);
}

TEST_F(BgfTest, APathWithoutBgfOrAMissingFileGivesNone) {
  put("x.bgf", bgfw_Make(triangle()));
  // x.bgf does exist, so the refusal comes from the extension in the path and not from a missing
  // file.
  EXPECT_EQ(LoadAGI("objects/x.bgx", "s", nullptr, 0, 0), nullptr);
  EXPECT_EQ(LoadAGI("objects/missing.bgf", "s", nullptr, 0, 0), nullptr);
  // With no file to read the flag from, merging is the default.
  EXPECT_EQ(d3_FastChunkMergeFlag("objects/missing.bgf"), 1);
}

// The answer is the reverse of the bit: the value 2 in the file flags says keep the points, so
// merging is 0, while 1 leaves that bit clear and gives 1.
TEST_F(BgfTest, MergeFlagReadsTheFileFlagsToken) {
  bgfw_File f = triangle();
  f.write_flags = true;
  f.flags = 2;
  put("k.bgf", bgfw_Make(f));
  EXPECT_EQ(d3_FastChunkMergeFlag("objects/k.bgf"), 0);
  f.flags = 1;
  put("k.bgf", bgfw_Make(f));
  EXPECT_EQ(d3_FastChunkMergeFlag("objects/k.bgf"), 1);
}

} // namespace

namespace {

// Runs the real builder as a separate program and loads its output, so the builder's chunk and the
// loader's idea of it have to agree.
TEST_F(BgfTest, ACubeFromTheModelBuilderFacesOutwards) {
  const std::string dir = root + "/objects";
  ASSERT_TRUE(ftree_WriteFile(dir + "/cube.mtl", "newmtl side\nmap_Kd side.bmp\nd 0.5\nvobra_scroll 2 3\n"));
  std::string obj = "mtllib cube.mtl\nusemtl side\n";
  // The bits of i choose the signs, 1 for x, 2 for y and 4 for z. Faces count vertices from 1, so
  // vertex 1 is (-1, -1, -1) and vertex 8 is (1, 1, 1).
  for (int i = 0; i < 8; ++i)
    obj += "v " + std::to_string((i & 1) ? 1 : -1) + " " + std::to_string((i & 2) ? 1 : -1) + " " +
           std::to_string((i & 4) ? 1 : -1) + "\n";
  // Corners in both turning senses: the builder orders them.
  obj += "f 1 2 4 3\nf 5 7 8 6\nf 1 5 6 2\nf 3 4 8 7\nf 1 3 7 5\nf 2 6 8 4\ntag top 0 1 0\n";
  ASSERT_TRUE(ftree_WriteFile(dir + "/cube.obj", obj));
  // The single quotes keep paths with spaces in one piece for the shell.
  const std::string cmd = std::string("'") + VOBRA_OBJC + "' '" + dir + "/cube.obj' '" + dir + "/cube.bgf'";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  // The builder wrote the file behind the tree's back, so the tree is built after it has finished.
  ASSERT_EQ(vfs_init(root.c_str(), VFS_MODE_UPPER), 1);
  d3_StockObject* s = load("cube.bgf");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(d3_BgfLastChunk, 1); // the builder appended the chunk
  // Six faces of four corners are split into two triangles each.
  ASSERT_EQ(s->poly_count, 12);
  for (int32_t k = 0; k < s->poly_count; ++k) {
    const d3_Poly& q = s->polys[k];
    d3_Vec3 c{0, 0, 0};
    for (int32_t i : q.idx) c = {c.x + s->points[i].pos.x, c.y + s->points[i].pos.y, c.z + s->points[i].pos.z};
    EXPECT_GT(q.normal.x * c.x + q.normal.y * c.y + q.normal.z * c.z, 0.5f) << k;
  }
  ASSERT_EQ(fake_tex().names.size(), 1u);
  EXPECT_EQ(fake_tex().names[0], "side");
  // The material's opacity of 0.5 arrives as 128, and the scroll pair 2 3 as 0x23, packed as in
  // the hand-written files.
  EXPECT_EQ(fake_tex().blends[0], 128u);
  EXPECT_EQ(fake_tex().scrolls[0], 0x23u);
  ASSERT_EQ(s->tag_count, 1);
  EXPECT_STREQ(s->tags[0].name, "top");
  d3_FreeStockRecord(s);
}

// The figure recipe: each figure is its body's boxes, points in box order (the top of a box
// scaled by its factor), wearing the textures it names; a recipe with a fault builds nothing.
TEST_F(BgfTest, TheModelBuilderMakesTheFiguresOfARecipe) {
  const std::string dir = root + "/objects";
  const std::string recipe = root + "/figures.txt";
  // A box gives two opposite corners and, optionally, a factor for its top. Body B copies A with
  // its tag and adds a head, and two_B swaps the cloth picture for its own while the skin stays as
  // declared.
  ASSERT_TRUE(ftree_WriteFile(recipe, "material cloth plain.bmp\nmaterial skin face.bmp\n"
                                      "body A\nbox torso cloth -2 0 -1 2 4 1 0.5\ntag d3_Head 0 6 0\n"
                                      "body B\ncopy A\nbox head skin -1 4 -1 1 6 1\n"
                                      "figure one_A\nfigure two_B cloth=red.bmp\n"));
  const std::string cmd = std::string("'") + VOBRA_OBJC + "' --figures '" + recipe + "' '" + dir + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  ASSERT_EQ(vfs_init(root.c_str(), VFS_MODE_UPPER), 1);
  d3_StockObject* s = load("two_B.bgf");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(d3_BgfLastChunk, 1);
  // Two boxes of 8 corners and 12 triangles each.
  ASSERT_EQ(s->point_count, 16);
  EXPECT_EQ(s->poly_count, 24);
  // Corners run through x first, then y, then z. The factor 0.5 narrows the top, so (-2, 4, -1)
  // becomes (-1, 4, -0.5), while the bottom corners keep their place.
  const d3_Vec3 want[] = {{-2, 0, -1}, {2, 0, -1}, {-1, 4, -0.5f}, {1, 4, -0.5f}, {-2, 0, 1}};
  for (int i = 0; i < 5; ++i) {
    EXPECT_NEAR(s->points[i].pos.x, want[i].x, 1e-4f) << i;
    EXPECT_NEAR(s->points[i].pos.y, want[i].y, 1e-4f) << i;
    EXPECT_NEAR(s->points[i].pos.z, want[i].z, 1e-4f) << i;
  }
  EXPECT_NEAR(s->points[8].pos.y, 4.0f, 1e-4f); // the head's first corner
  // The names come without their extension, and the replaced plain picture must not be asked for.
  EXPECT_EQ(fake_tex().names, (std::vector<std::string>{"red", "face"}));
  ASSERT_EQ(s->tag_count, 1);
  EXPECT_STREQ(s->tags[0].name, "d3_Head");
  d3_FreeStockRecord(s);
  vfs_exit(0);

  // Faults: a figure without its body, a box of an unknown material, corners out of order.
  for (const char* bad : {"material cloth a.bmp\nbody A\nbox t cloth 0 0 0 1 1 1\nfigure x_B\n",
                          "material cloth a.bmp\nbody A\nbox t skin 0 0 0 1 1 1\nfigure x_A\n",
                          "material cloth a.bmp\nbody A\nbox t cloth 1 0 0 0 1 1\nfigure x_A\n"}) {
    SCOPED_TRACE(bad);
    const std::string out = root + "/bad";
    ASSERT_TRUE(ftree_WriteFile(recipe, bad));
    // Creates the output folder, so that a failure is down to the recipe and not to a missing
    // folder.
    ASSERT_TRUE(ftree_WriteFile(out + "/keep", ""));
    const std::string c = std::string("'") + VOBRA_OBJC + "' --figures '" + recipe + "' '" + out + "' 2>/dev/null";
    EXPECT_NE(std::system(c.c_str()), 0);
    // A recipe with a fault must leave no model behind, under either of the names used above.
    EXPECT_FALSE(ftree_Exists(out + "/x_A.bgf") || ftree_Exists(out + "/x_B.bgf"));
  }
}

// Every texture the demo models and figures name is a picture below textures/ of the data set.
TEST_F(BgfTest, TheDemoModelsFindTheirTextures) {
  // Mounts the game's own data in place of the temporary folder, so the loads below work on the
  // real files.
  ASSERT_EQ(vfs_init(VOBRA_GAMEDATA_DIR, VFS_MODE_UPPER), 1);
  tp_vfs_dir* textures = vfs_FindDir("textures/", vfs_Root);
  ASSERT_NE(textures, nullptr);
  for (const char* folder : {"objects/", "objects/character/"}) {
    tp_vfs_dir* objects = vfs_FindDir(folder, vfs_Root);
    ASSERT_NE(objects, nullptr);
    // Without a lower bound, an empty folder would pass by skipping the loop.
    ASSERT_GE(objects->file_count, 2);
    for (int32_t i = 0; i < objects->file_count; ++i) {
      const std::string path = folder + std::string(objects->files[i].name);
      // Models only: a model's texture sets lie beside it.
      if (path.size() < 4 || strcasecmp(path.c_str() + path.size() - 4, ".bgf") != 0) continue;
      SCOPED_TRACE(path);
      d3_StockObject* s = LoadAGI(path.c_str(), "demo", nullptr, 0, 0);
      ASSERT_NE(s, nullptr);
      // The models must already carry their chunk. Anything else would mean a conversion, and with
      // it a possible rewrite of the data set.
      EXPECT_EQ(d3_BgfLastChunk, 1);
      ASSERT_GT(s->tex_columns, 0);
      for (int32_t c = 0; c < s->tex_columns; ++c) {
        // Loading cut the extension off the name, so it is put back for the search, which starts
        // at the textures folder.
        const std::string pic = std::string("*") + s->tex_names[c] + ".BMP";
        EXPECT_NE(vfs_FindPath(pic.c_str(), textures, nullptr), nullptr) << s->tex_names[c];
      }
      d3_FreeStockRecord(s);
    }
  }
}

} // namespace
