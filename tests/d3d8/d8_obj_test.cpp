// Object meshes and object drawing of game-d3d8: the stand-in's mesh (weld with zero
// epsilons, attribute sort, subsets, the 16-bit limit), a geometry's meshes and tables (the
// tables kept when the device refuses the mesh, the first mirror face), and frames of a box
// object from a geometry file: opaque parts drawn at once, translucent ones deferred newest
// first, the meshes released with the geometry.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "d3d8/d8_d3d.h"
#include "d3d8/d8_light.h"
#include "d3d8/d8_obj.h"
#include "d3d8/d8_par.h"
#include "d3d8/d8_scene.h"
#include "d3d8/d8_vesa.h"
#include "engine3d/d3.h"
#include "engine3d/d3_baf.h"
#include "engine3d/d3_drawdata.h"
#include "engine3d/d3_morph.h"
#include "engine3d/d3_hooks.h"
#include "engine3d/d3_math.h"
#include "engine3d/d3_stock.h"
#include "engine3d/d3_universe.h"
#include "host/system.h"
#include "platform/rnd.h"
#include "render3d/d3_par.h"
#include "platform/tb.h"
#include "platform/vfs.h"
#include "tests/d3d8/d8_support.h"
#include "tests/fixtures/baf_writer.h"
#include "tests/fixtures/bgf_writer.h"
#include "tests/fixtures/bmp_writer.h"
#include "tests/fixtures/file_tree.h"

using namespace d8test;
using namespace d8;

namespace {

d3_Settings Settings() {
  d3_Settings s = {};
  s.screen_width = W, s.screen_height = H, s.bits = 16, s.windowed = 1;
  s.polygon_capacity = 64000, s.texture_count = 64, s.hicolour_capacity = 8, s.z_depth = 32;
  memcpy(s.compressed_format, "DXT1", 4);
  s.floor_flag = 1, s.shadow_size = 32;
  s.view_width = float(W), s.view_height = float(H), s.near_z = 4.0f, s.far_z = 12000.0f, s.focal = 0.8f * float(W);
  return s;
}

// Texture records by name, counted by references; a record's picture is "<name>.bmp" of the
// tree. The blend word (alpha, glow) is taken from the load.
d3_ts_Texture g_tex[16];
void install_textures() {
  for (d3_ts_Texture& t : g_tex) t = d3_ts_Texture{};
  d3_Hook.d3_ts_LoadTexture = [](const char* name, uint32_t blend, uint32_t, uint32_t) -> d3_ts_Texture* {
    for (d3_ts_Texture& t : g_tex)
      if (t.refs > 0 && strcmp(t.name, name) == 0) {
        t.refs++;
        return &t;
      }
    for (d3_ts_Texture& t : g_tex)
      if (t.refs <= 0) {
        t = d3_ts_Texture{};
        snprintf(t.name, sizeof t.name, "%s", name);
        t.refs = 1;
        t.blend = blend;
        return &t;
      }
    return nullptr;
  };
  d3_Hook.d3_ts_AddTextureRef = [](d3_ts_Texture* t, int32_t) {
    if (t) t->refs++;
    return t;
  };
  d3_Hook.d3_ts_ReleaseTexture = [](d3_ts_Texture* t) {
    if (t) t->refs--;
  };
  d3_Hook.d3_ts_TextureIndex = [](const d3_ts_Texture* t) -> int32_t { return t ? int32_t(t - g_tex) : -1; };
  d3_Hook.d3_ts_GetAnimFrame = [](int32_t i, int32_t) -> d3_ts_Texture* { return i >= 0 && i < 16 ? &g_tex[i] : nullptr; };
  d3_Hook.d3_ts_MakeTransparent = [](d3_ts_Texture* t, uint32_t blend, int32_t) -> d3_ts_Texture* {
    for (d3_ts_Texture& c : g_tex)
      if (c.refs <= 0) {
        c = *t;
        c.refs = 1;
        c.source = t;
        c.blend = blend;
        return &c;
      }
    return nullptr;
  };
  d3_Hook.d3_ts_ReleaseTransparentCopy = [](d3_ts_Texture* c, int32_t) -> d3_ts_Texture* {
    c->refs--;
    d3_ts_Texture* src = c->source;
    c->source = nullptr;
    return src;
  };
  d3_Hook.d3_ts_OpenTextureFile = [](const char* name, char* out, size_t size) -> char* {
    snprintf(out, size, "%s.bmp", name);
    return out;
  };
}

// A vertex of format 0x112.
struct V {
  float x, y, z, nx, ny, nz, u, v;
};

class Objects : public ::testing::Test {
protected:
  std::string root;
  void SetUp() override {
    host_SetHeadless(true);
    ASSERT_TRUE(OpenDevice());
    d8_ResetDraw();
    d3_ResetHooks();
    install_textures();
    d8_InstallObjectHooks();
    root = ftree_MakeTemp("d8obj");
    ASSERT_FALSE(root.empty());
  }
  void TearDown() override {
    d8::d3_DisposeAllUniverses();
    d8_ReleaseAllStockMeshes();
    d8_ReleaseDeviceTextures();
    vfs_exit(0);
    ftree_Remove(root);
    CloseDevice();
    d8_ResetDraw();
    d3_ResetHooks();
  }
  void put(const std::string& name, const std::string& bytes) { ASSERT_TRUE(ftree_WriteFile(root + "/" + name, bytes)); }
  void tree() { ASSERT_EQ(vfs_init(root.c_str(), VFS_MODE_UPPER), 1); }
  // A flat picture of one colour.
  std::string picture(uint8_t r, uint8_t g, uint8_t b) {
    std::vector<uint8_t> rgb(8 * 8 * 3);
    for (size_t i = 0; i < rgb.size(); i += 3) rgb[i] = r, rgb[i + 1] = g, rgb[i + 2] = b;
    return bmpw_Encode24(8, 8, rgb.data(), false);
  }
};

// ---- the stand-in's mesh ----

TEST_F(Objects, MeshWeldsOnlyIdenticalVerticesAndSortsByAttribute) {
  // Three faces over a shared edge: (0,1,2) and (3,4,5) share two equal corners; the third's
  // corner differs from face 0's by 0.0002 in u, so it stays a vertex of its own.
  const V a = {0, 0, 0, 0, 0, -1, 0, 0}, b = {1, 0, 0, 0, 0, -1, 1, 0}, c = {0, 1, 0, 0, 0, -1, 0, 1};
  const V d = {1, 1, 0, 0, 0, -1, 1, 1};
  V a2 = a;
  a2.u += 0.0002f;
  const V verts[9] = {a, b, c, c, b, d, a2, b, d};
  host_D8Mesh* m = nullptr;
  ASSERT_GE(host_D8CreateMeshFVF(3, 9, HOST_D8MESH_SYSTEMMEM, D8_MESH_FVF, dd_Device, &m), 0);
  uint8_t* vb = nullptr;
  ASSERT_GE(host_D8MeshLockVertexBuffer(m, 0, &vb), 0);
  memcpy(vb, verts, sizeof verts);
  host_D8MeshUnlockVertexBuffer(m);
  uint16_t* ib = nullptr;
  ASSERT_GE(host_D8MeshLockIndexBuffer(m, 0, &ib), 0);
  for (uint16_t i = 0; i < 9; i++) ib[i] = i;
  host_D8MeshUnlockIndexBuffer(m);
  uint32_t* attr = nullptr;
  ASSERT_GE(host_D8MeshLockAttributeBuffer(m, 0, &attr), 0);
  attr[0] = 1, attr[1] = 0, attr[2] = 1;
  host_D8MeshUnlockAttributeBuffer(m);
  uint32_t adjacency[9];
  ASSERT_GE(host_D8WeldVertices(m, adjacency), 0);
  EXPECT_EQ(host_D8MeshVertexCount(m), 5u); // a, b, c, d, a2
  EXPECT_EQ(adjacency[1], 1u);              // face 0's edge b-c meets face 1
  EXPECT_EQ(adjacency[3], 0u);
  ASSERT_GE(host_D8MeshOptimizeInplace(m, HOST_D8MESHOPT_ATTRSORT | HOST_D8MESHOPT_VERTEXCACHE, adjacency), 0);
  ASSERT_GE(host_D8MeshLockAttributeBuffer(m, 0, &attr), 0);
  EXPECT_EQ(attr[0], 0u);
  EXPECT_EQ(attr[1], 1u);
  EXPECT_EQ(attr[2], 1u);
  host_D8MeshUnlockAttributeBuffer(m);
  ASSERT_GE(host_D8MeshLockIndexBuffer(m, HOST_D8LOCK_READONLY, &ib), 0);
  EXPECT_EQ(ib[0], 2u); // face 1 (c, b, d) moved first
  EXPECT_EQ(ib[3], 0u); // then face 0 and face 2 in their order
  EXPECT_EQ(ib[6], 4u);
  host_D8MeshUnlockIndexBuffer(m);
  // A subset is one draw call once sorted; a subset no face carries draws nothing.
  host_D8Mesh* c2 = nullptr;
  ASSERT_GE(host_D8MeshCloneFVF(m, HOST_D8MESH_MANAGED | HOST_D8MESH_WRITEONLY, D8_MESH_FVF, dd_Device, &c2), 0);
  host_D8MeshRelease(m);
  const int32_t before = host_D8TestCounts(dd_Device).draws;
  EXPECT_GE(host_D8MeshDrawSubset(c2, 1), 0);
  EXPECT_EQ(host_D8TestCounts(dd_Device).draws, before + 1);
  EXPECT_GE(host_D8MeshDrawSubset(c2, 7), 0);
  EXPECT_EQ(host_D8TestCounts(dd_Device).draws, before + 1);
  host_D8MeshRelease(c2);
  // 16-bit indices: no mesh of more than 65535 vertices.
  EXPECT_LT(host_D8CreateMeshFVF(21846, 65538, HOST_D8MESH_SYSTEMMEM, D8_MESH_FVF, dd_Device, &m), 0);
  EXPECT_EQ(m, nullptr);
}

// ---- a geometry's meshes and tables ----

struct Geometry {
  std::vector<d3_Point> points;
  std::vector<d3_Poly> polys;
  d3_StockObject stock{};
  Geometry(int32_t faces, int32_t materials) {
    points.resize(size_t(faces) * 3 + 8);
    polys.resize(size_t(faces));
    for (int32_t k = 0; k < faces; k++) {
      for (int32_t j = 0; j < 3; j++) {
        points[size_t(k * 3 + j)].pos = {float(k % 100) + (j == 1 ? 1.0f : 0.0f), float(k / 100) + (j == 2 ? 1.0f : 0.0f), float(k)};
        points[size_t(k * 3 + j)].normal = {0, 0, -1};
        polys[size_t(k)].idx[j] = k * 3 + j;
      }
      polys[size_t(k)].texture = -1;
      polys[size_t(k)].material = k % materials;
    }
    std::strcpy(stock.name, "fixture");
    stock.points = points.data();
    stock.point_count = faces * 3;
    stock.polys = polys.data();
    stock.poly_count = faces;
    stock.tex_columns = materials;
  }
};

TEST_F(Objects, GeometryTablesBoundsAndMirrorPlane) {
  struct Case {
    int32_t faces;
    bool mesh;
  } cases[] = {{1, true}, {300, true}, {21845, true}, {21846, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.faces);
    Geometry g(c.faces, 2);
    d8_StockMesh* m = d3_PrepareStockGeometry(&g.stock);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->mesh != nullptr, c.mesh);
    // The walk grid's tables exist with or without a mesh.
    ASSERT_EQ(m->positions.size(), size_t(c.faces) * 3);
    ASSERT_EQ(m->indices.size(), size_t(c.faces) * 3);
    EXPECT_EQ(m->indices.back(), uint16_t(c.faces * 3 - 1));
    EXPECT_EQ(m->materials.size(), size_t(c.faces));
    EXPECT_EQ(m->uvs.size(), size_t(c.faces) * 6);
    if (m->mesh) {
      EXPECT_EQ(host_D8MeshVertexCount(m->mesh), uint32_t(c.faces) * 3); // no two corners alike
    }
    d3_ReleaseStockMeshes(&g.stock);
  }
  // One face: the box, the radii and no mirror.
  Geometry one(1, 1);
  d8_StockMesh* m = d3_PrepareStockGeometry(&one.stock);
  EXPECT_EQ(m->corners[0].x, 0.0f);
  EXPECT_EQ(m->corners[7].x, 1.0f);
  EXPECT_EQ(m->corners[7].z, 0.0f);
  EXPECT_EQ(m->corners[7].y, 1.0f);
  EXPECT_NEAR(m->diagonal, std::sqrt(2.0f), 1e-6);
  EXPECT_NEAR(m->centre.x, 0.5f, 1e-6);
  EXPECT_NEAR(m->centre_radius, std::sqrt(0.5f), 1e-6);
  EXPECT_NEAR(m->radius, 1.0f, 1e-6);
  EXPECT_FALSE(m->flags & D8_STOCK_MIRROR);
  // Two mirror faces: the first one's plane.
  Geometry two(3, 1);
  g_tex[3].refs = 1;
  g_tex[3].flags = D3_TEX_MIRROR;
  two.polys[1].texture = 3;
  two.polys[2].texture = 3;
  two.points[3].pos = {0, 0, 5}, two.points[4].pos = {1, 0, 5}, two.points[5].pos = {0, 1, 5}; // z = 5
  two.points[6].pos = {0, 0, 0}, two.points[7].pos = {0, 0, 1}, two.points[8].pos = {0, 1, 0}; // x = 0
  m = d3_PrepareStockGeometry(&two.stock);
  ASSERT_TRUE(m->flags & D8_STOCK_MIRROR);
  EXPECT_NEAR(std::fabs(m->mirror_plane[2]), 1.0f, 1e-6);
  EXPECT_NEAR(m->mirror_plane[2] * 5.0f + m->mirror_plane[3], 0.0f, 1e-6);
  EXPECT_EQ(m->textures[0], &g_tex[3]); // the material's first textured face
  d8_ReleaseAllStockMeshes();
  EXPECT_EQ(d8_StockMeshCount(), 0);
}

// ---- frames of a box object ----

// A box with two materials: the front and back (polys 0..3) on "glass", the others on "red".
bgfw_File box(uint8_t top_alpha) {
  bgfw_File f;
  bgfw_Material side, top;
  side.tex = "red";
  top.tex = "glass";
  top.alpha = top_alpha;
  top.mode = top_alpha < 255 ? 1 : 0; // the alpha counts in a blended mode
  f.materials = {side, top};
  f.meshes = {bgfw_Cube(4.0f)};
  for (size_t k = 0; k < f.meshes[0].polys.size(); ++k) f.meshes[0].polys[k].material = k < 4 ? 1 : 0;
  return f;
}

TEST_F(Objects, ABoxDrawnFromItsGeometryWithItsTranslucentPartsDeferred) {
  put("objects/crate.bgf", bgfw_Make(box(255)));
  put("objects/jar.bgf", bgfw_Make(box(128)));
  put("red.bmp", picture(220, 30, 30));
  put("glass.bmp", picture(30, 30, 220));
  tree();
  d3_SetObjectPath("objects/");
  const d3_Settings s = Settings();
  ASSERT_TRUE(d8::d3_Open(&s));
  d8_InstallObjectHooks();
  d3_CreateEditorCameras();
  ASSERT_NE(d3_CurrentCamera, nullptr);
  d3_fog_color = 0xFF336699u;
  const d3_Vec3 at = {0, 0, 30};
  d3_Object* crate = d3_CreateObjectFromStock(nullptr, &at, nullptr, "crate");
  ASSERT_NE(crate, nullptr);
  d3_RenderScene(0, false);
  EXPECT_EQ(d3_ObjectsDrawn, 1);
  EXPECT_EQ(d3_PartsDeferred, 0);
  EXPECT_EQ(d8_StockMeshCount(), 1);
  const uint32_t centre = Pixel(int32_t(W / 2), int32_t(H / 2));
  EXPECT_FALSE(Near(centre, 0x336699, 10)) << std::hex << centre;
  EXPECT_TRUE(Near(Pixel(5, 5), 0x336699, 2)) << std::hex << Pixel(5, 5);
  // The side facing the camera is the blue glass (opaque in the crate).
  EXPECT_GT(int32_t(centre & 0xFF), 150) << std::hex << centre;
  EXPECT_LT(int32_t((centre >> 16) & 0xFF), 80) << std::hex << centre;
  // Its level changed once; the next frame keeps the stored code.
  EXPECT_EQ(crate->flags_a & D3_A_LODCHANGED, 0);
  d3_RenderScene(0, false);
  EXPECT_EQ(d3_ObjectsDrawn, 1);

  // A jar with translucent glass: the glass is deferred, the rest drawn at once.
  d3_KillObject(crate);
  EXPECT_EQ(d8_StockMeshCount(), 0); // released with its geometry
  d3_Object* jar = d3_CreateObjectFromStock(nullptr, &at, nullptr, "jar");
  ASSERT_NE(jar, nullptr);
  ASSERT_EQ(jar->lod->geometry->tex_columns, 2);
  const uint32_t glass = strcmp(jar->lod->textures[0]->name, "glass") == 0 ? 0u : 1u, other = 1u - glass;
  d3_BuildRenderLists(false);
  d3_DrawObjects();
  EXPECT_EQ(d3_ObjectsDrawn, 1);
  ASSERT_EQ(d3_PartsDeferred, 1);
  ASSERT_EQ(d3_DeferredList.size(), 1u);
  EXPECT_EQ(d3_DeferredList[0].subset, glass);
  EXPECT_EQ(d3_DeferredList[0].alpha, 128u);
  EXPECT_EQ(d3_DeferredList[0].obj, jar);
  d3_EmptyDeferred();
  // Both materials translucent: two entries, the later material first.
  jar->lod->textures[other]->blend = (jar->lod->textures[other]->blend & ~D3_BLEND_ALPHA) | 100;
  d3_BuildRenderLists(false);
  d3_DrawObjects();
  ASSERT_EQ(d3_DeferredList.size(), 2u);
  EXPECT_EQ(d3_DeferredList[0].subset, 1u);
  EXPECT_EQ(d3_DeferredList[1].subset, 0u);
  EXPECT_EQ(d3_PartsDrawn, 0);
  d3_EmptyDeferred();
  d3_KillObject(jar);
}

TEST_F(Objects, TheMirrorPassRedrawsTheMeshesThroughTheLastMirrorsPlane) {
  put("objects/crate.bgf", bgfw_Make(box(255)));
  put("red.bmp", picture(220, 30, 30));
  put("glass.bmp", picture(30, 30, 220));
  tree();
  d3_SetObjectPath("objects/");
  const d3_Settings s = Settings();
  ASSERT_TRUE(d8::d3_Open(&s));
  d8_InstallObjectHooks();
  d3_CreateEditorCameras();
  const d3_Vec3 near_at = {0, 0, 30}, far_at = {6, 0, 40};
  d3_Object* a = d3_CreateObjectFromStock(nullptr, &near_at, nullptr, "crate");
  d3_Object* b = d3_CreateObjectFromStock(nullptr, &far_at, nullptr, "crate");
  ASSERT_TRUE(a && b);
  // Nothing registered: the pass draws nothing.
  d3_BuildRenderLists(false);
  d3_DrawObjects();
  EXPECT_EQ(d3_MirrorObject, nullptr);
  d3_DrawMirror();
  EXPECT_EQ(d3_MirrorObjectsDrawn, 0);
  // The glass becomes a mirror surface: both crates are mirrors, the one drawn last wins.
  d3_StockObject* g = a->lod->geometry;
  for (d3_ts_Texture& t : g_tex)
    if (t.refs > 0 && strcmp(t.name, "glass") == 0) t.flags |= D3_TEX_MIRROR;
  d8_StockMesh* m = d3_PrepareStockGeometry(g);
  ASSERT_TRUE(m->flags & D8_STOCK_MIRROR);
  d3_BuildRenderLists(false);
  d3_DrawObjects();
  ASSERT_EQ(d3_Lists.draw.size(), 2u);
  EXPECT_EQ(d3_MirrorObject, d3_Lists.draw.back());
  d3_Matrix r;
  ASSERT_TRUE(d3_MirrorReflection(d3_MirrorObject, &r));
  // The first mirror face's corners stay where they are; twice reflected is no change.
  int32_t face = 0;
  while (face < g->poly_count && !(g_tex[g->polys[face].texture].flags & D3_TEX_MIRROR)) face++;
  ASSERT_LT(face, g->poly_count);
  const d3_Matrix& cam = d3_MirrorObject->draw->camera;
  for (int32_t j = 0; j < 3; j++) {
    const d3_Vec3 p = d3_TransformPoint(g->points[g->polys[face].idx[j]].pos, cam);
    const d3_Vec3 q = d3_TransformPoint(p, r);
    EXPECT_NEAR(q.x, p.x, 1e-3);
    EXPECT_NEAR(q.y, p.y, 1e-3);
    EXPECT_NEAR(q.z, p.z, 1e-3);
  }
  const d3_Vec3 off = {1, 2, 3};
  const d3_Vec3 back = d3_TransformPoint(d3_TransformPoint(off, r), r);
  EXPECT_NEAR(back.x, 1.0f, 1e-4);
  EXPECT_NEAR(back.z, 3.0f, 1e-4);
  const int32_t before = host_D8TestCounts(dd_Device).draws;
  d3_DrawMirror();
  EXPECT_GE(d3_MirrorObjectsDrawn, 1);
  EXPECT_GT(host_D8TestCounts(dd_Device).draws, before);
  EXPECT_FALSE(d3d_MirrorPass);
  d3_EmptyDeferred();
  d3_KillObject(a);
  d3_KillObject(b);
}

TEST_F(Objects, TexturesArePreloadedAfterALossAndMadeAgainEmpty) {
  put("objects/crate.bgf", bgfw_Make(box(255)));
  put("red.bmp", picture(220, 30, 30));
  put("glass.bmp", picture(30, 30, 220));
  tree();
  d3_SetObjectPath("objects/");
  const d3_Settings s = Settings();
  ASSERT_TRUE(d8::d3_Open(&s));
  d8_InstallObjectHooks();
  d3_CreateEditorCameras();
  const d3_Vec3 at = {0, 0, 30};
  d3_Object* crate = d3_CreateObjectFromStock(nullptr, &at, nullptr, "crate");
  ASSERT_NE(crate, nullptr);
  d8_StockMesh* m = d8_StockMeshOf(crate->lod->geometry);
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(m->textures.size(), 2u);
  // The loader made the meshes at once: the device was there.
  EXPECT_NE(m->mesh, nullptr);
  d3_RestoreTextures(false);
  for (d3_ts_Texture* t : m->textures) {
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(t->flags & D3_TEX_RESIDENT) << t->name;
    EXPECT_NE(d8_DeviceTexture(t), nullptr) << t->name;
  }
  // A memory texture made again: empty, at its side, with or without its mip levels.
  struct Case {
    uint8_t flags;
    uint32_t levels;
  } cases[] = {{0, 7}, {D3_TEX_NOMIP, 1}};
  for (const Case& c : cases) {
    d3_ts_Texture& t = g_tex[12];
    t = d3_ts_Texture{};
    snprintf(t.name, sizeof t.name, "*shadow");
    t.refs = 1, t.size = 64, t.flags = c.flags;
    d3_ts_RecreateTexture(&t, HOST_D8FMT_A8R8G8B8, 0);
    host_D8Texture* dt = d8_DeviceTexture(&t);
    ASSERT_NE(dt, nullptr);
    EXPECT_EQ(host_D8TextureLevelCount(dt), c.levels);
    EXPECT_EQ(d8_TextureFormat(&t), uint32_t(HOST_D8FMT_A8R8G8B8));
  }
  // A picture file (8 x 8) loaded for a record: with its mip levels, or one level for a record
  // without them (a page drawn into it at run time shows at every distance).
  for (const Case& c : cases) {
    d3_ts_Texture& t = g_tex[13];
    t = *m->textures[0];
    t.flags = c.flags;
    d8_ReleaseDeviceTexture(&t);
    host_D8Texture* dt = d8_DeviceTexture(&t);
    ASSERT_NE(dt, nullptr) << t.name;
    EXPECT_EQ(host_D8TextureLevelCount(dt), c.flags ? 1u : 4u);
    d8_ReleaseDeviceTexture(&t);
    t = d3_ts_Texture{};
  }
  d3_KillObject(crate);
}

// ---- particles ----

// Particles 0..5 alive with sizes 1..6; particle 2 of alpha 0; the others out.
bool six_alive(d3_ParticleSystem* s, uint32_t) {
  for (int32_t i = 0; i < s->count; i++) {
    d3_par_Particle& p = s->particles[i];
    p.flags = i < 6 ? D3_PAR_ALIVE : 0;
    p.size = float(i + 1);
    p.colour = i == 2 ? 0x00FFFFFFu : 0x80FF8040u;
    p.pos = {float(i), 0, 0};
  }
  return true;
}
bool done(d3_ParticleSystem*, uint32_t) { return false; }

TEST_F(Objects, ParticlesArePointListsPerTextureWithTheirSizesOrTheMean) {
  d3_par_InstallHooks();
  put("glass.bmp", picture(30, 30, 220));
  tree();
  const d3_Settings s = Settings();
  struct Case {
    bool psize;
    uint32_t fvf, stride;
  } cases[] = {{true, 0x62, 20}, {false, 0x42, 16}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.psize);
    ASSERT_TRUE(d8::d3_Open(&s));
    d8_InstallObjectHooks();
    d3_CreateEditorCameras();
    dd_Caps.fvf_caps = c.psize ? uint32_t(HOST_D8FVFCAPS_PSIZE) : 0u;
    d3_par_InitVertexFormat();
    EXPECT_EQ(d3_par_Fvf, c.fvf);
    EXPECT_EQ(d3_par_Stride, c.stride);
    ASSERT_NE(d3_par_Buffer, nullptr);
    d3_ParticleSystem* sys = d3_par_Create(10, "glass", 255, 1.0f, nullptr, six_alive);
    ASSERT_NE(sys, nullptr);
    const int32_t before = host_D8TestCounts(dd_Device).draws;
    d3_par_DrawAll();
    EXPECT_EQ(d3_par_Drawn, 5); // alive, alpha not 0
    EXPECT_EQ(d3_par_Lists, 1);
    EXPECT_EQ(d3_par_WritePos, 5);
    EXPECT_EQ(host_D8TestCounts(dd_Device).draws, before + 1);
    if (!c.psize) {
      const uint32_t bits = host_D8GetRenderState(dd_Device, HOST_D8RS_POINTSIZE);
      float size;
      memcpy(&size, &bits, 4);
      EXPECT_FLOAT_EQ(size, (1 + 2 + 4 + 5 + 6) / 5.0f);
    }
    // A behaviour that answers false disposes of its system.
    sys->behaviour = done;
    d3_par_DrawAll();
    EXPECT_EQ(d3_par_First(), nullptr);
    EXPECT_EQ(d3_par_Drawn, 0);
    d8::d3_DisposeAllUniverses();
    EXPECT_EQ(d3_par_Buffer, nullptr);
  }
}

// ---- hostile geometry files through the loader ----

TEST_F(Objects, CutOrOddGeometryFilesDrawNothingWrong) {
  const std::string whole = bgfw_Make(box(255));
  bgfw_File odd = box(255), past = box(255);
  odd.meshes[0].polys[1].material = -1; // a face without material
  past.meshes[0].polys[0].material = 7;  // past the two materials: the loader refuses it
  struct Case {
    const char* name;
    std::string bytes;
    bool loads;
  } cases[] = {
      {"cut", whole.substr(0, whole.size() / 2), false},
      {"header", whole.substr(0, 9), false},
      {"odd", bgfw_Make(odd), true},
      {"past", bgfw_Make(past), false},
  };
  for (const Case& c : cases) put(std::string("objects/") + c.name + ".bgf", c.bytes);
  put("red.bmp", picture(220, 30, 30));
  put("glass.bmp", picture(30, 30, 220).substr(0, 40)); // a cut picture: no device texture
  tree();
  d3_SetObjectPath("objects/");
  const d3_Settings s = Settings();
  ASSERT_TRUE(d8::d3_Open(&s));
  d8_InstallObjectHooks();
  d3_CreateEditorCameras();
  const d3_Vec3 at = {0, 0, 30};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    d3_Object* o = d3_CreateObjectFromStock(nullptr, &at, nullptr, c.name);
    EXPECT_EQ(o != nullptr, c.loads);
    if (!o) continue;
    d3_RenderScene(0, true);
    EXPECT_EQ(d3_ObjectsDrawn, 1);
    d8_StockMesh* m = d8_StockMeshOf(o->lod->geometry);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->materials.size(), size_t(o->lod->poly_count));
    d3_KillObject(o);
  }
}

// ---- animated meshes ----

TEST_F(Objects, APlayingMorphStreamDrawsTheBlendedPointsThroughTheAnimatedMesh) {
  put("objects/crate.bgf", bgfw_Make(box(128)));
  put("red.bmp", picture(220, 30, 30));
  put("glass.bmp", picture(30, 30, 220));
  tree();
  d3_SetObjectPath("objects/");
  const d3_Settings s = Settings();
  ASSERT_TRUE(d8::d3_Open(&s));
  d8_InstallObjectHooks();
  d3_CreateEditorCameras();
  const d3_Vec3 at = {0, 0, 30};
  d3_Object* crate = d3_CreateObjectFromStock(nullptr, &at, nullptr, "crate");
  ASSERT_NE(crate, nullptr);
  d3_LOD* lod = crate->lod;
  ASSERT_NE(lod, nullptr);
  d8_StockMesh* m = d8_StockMeshOf(lod->geometry);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(d3_UpdateAnimMesh(lod), m->mesh); // nothing plays: the static mesh
  // Two frames that both move every point 5 along x: whatever the weights, the points move 5.
  const int32_t n = lod->point_count;
  tp_veranimstream* st = d3_NewAnimStream(2, "test:stream", "test:frames");
  snprintf(st->name, sizeof st->name, "%s", "slide");
  st->point_count = n;
  std::vector<float> disp(size_t(3 * n));
  for (int32_t i = 0; i < n; i++) disp[size_t(3 * i)] = 5.0f;
  for (int32_t k = 0; k < 2; k++) {
    st->frames[k].duration = 30;
    d3_PackAnimFrame(&st->frames[k], disp.data(), n);
  }
  d3_AddAnimStream(st);
  ASSERT_NE(d3_AttachAnimStream(lod, "slide", 0), nullptr);
  host_D8Mesh* anim = d3_UpdateAnimMesh(lod);
  ASSERT_NE(anim, nullptr);
  ASSERT_NE(anim, m->mesh);
  EXPECT_EQ(host_D8MeshVertexCount(anim), uint32_t(m->expanded_vertices));
  uint8_t* v = nullptr;
  ASSERT_GE(host_D8MeshLockVertexBuffer(anim, HOST_D8LOCK_READONLY, &v), 0);
  const float* f = reinterpret_cast<const float*>(v);
  for (int32_t c = 0; c < lod->poly_count * 3; c += 5) {
    const d3_Vec3 base = m->positions[m->indices[size_t(c)]];
    const size_t at = m->expanded_indices[size_t(c)];
    EXPECT_NEAR(f[at * 8], base.x + 5.0f, 0.05f) << c;
    EXPECT_NEAR(f[at * 8 + 1], base.y, 0.05f) << c;
  }
  host_D8MeshUnlockVertexBuffer(anim);
  // Its translucent part is drawn at once, not deferred.
  d3_BuildRenderLists(false);
  d3_DrawObjects();
  EXPECT_EQ(d3_PartsDeferred, 0);
  EXPECT_EQ(d3_PartsDrawn, 2);
  d3_KillObject(crate);
}

TEST_F(Objects, CutOrOddAnimationFilesLeaveTheAnimatedMeshWhole) {
  put("objects/crate.bgf", bgfw_Make(box(128)));
  put("red.bmp", picture(220, 30, 30));
  put("glass.bmp", picture(30, 30, 220));
  // A cube's points as the stream's geometry has them.
  tree();
  d3_SetObjectPath("objects/");
  const d3_Settings s = Settings();
  ASSERT_TRUE(d8::d3_Open(&s));
  d8_InstallObjectHooks();
  d3_CreateEditorCameras();
  const d3_Vec3 at = {0, 0, 30};
  d3_Object* crate = d3_CreateObjectFromStock(nullptr, &at, nullptr, "crate");
  ASSERT_NE(crate, nullptr);
  const int32_t n = crate->lod->point_count;
  const std::vector<bafw_Vec> still(static_cast<size_t>(n), bafw_Vec{0, 0, 0});
  const std::vector<bafw_Vec> moved(static_cast<size_t>(n), bafw_Vec{0, 1, 0});
  const std::vector<std::vector<bafw_Vec>> frames_points = {still, moved};
  const bafw_File plain = bafw_Simple({0, 30}, frames_points);
  const std::string whole = bafw_Make(plain);
  bafw_File more = plain, fewer = plain, frames = plain;
  more.frames[1].meshes[0].count = n + 1000; // a count past its points
  fewer.frames[0].meshes[0].points.pop_back();
  fewer.frames[1].meshes[0].points.pop_back(); // a stream of another mesh
  frames.frame_count = 5000;                  // frames past the file
  struct Case {
    const char* name;
    std::string bytes;
    bool plays;
  } cases[] = {
      {"whole", whole, true},
      {"cut", whole.substr(0, whole.size() / 2), false},
      {"header", whole.substr(0, 6), false},
      {"count past", bafw_Make(more), false},
      {"other mesh", bafw_Make(fewer), false},
      {"frames past", bafw_Make(frames), false},
  };
  vfs_exit(0);
  for (const Case& c : cases) put(std::string("anims/") + c.name + ".baf", c.bytes);
  tree();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = std::string("anims/") + c.name + ".baf";
    tp_veranimstream* st = d3_LoadBinaryAnimStream(file.c_str(), c.name, false);
    if (st) d3_AddAnimStream(st);
    const bool attached = st && d3_AttachAnimStream(crate->lod, c.name, 0) != nullptr;
    EXPECT_EQ(attached, c.plays);
    d3_RenderScene(0, true);
    EXPECT_EQ(d3_ObjectsDrawn, 1);
    d8_StockMesh* m = d8_StockMeshOf(crate->lod->geometry);
    ASSERT_NE(m, nullptr);
    if (attached) {
      ASSERT_NE(m->anim, nullptr);
      EXPECT_EQ(host_D8MeshVertexCount(m->anim), uint32_t(m->expanded_vertices));
      d3_DetachAnimStream(crate->lod, c.name);
    }
  }
  d3_KillObject(crate);
}

// ---- device lights ----

// A light object of the current universe: colour, range, intensity, fall-off, at a position.
d3_Object* light(uint8_t type, d3_Vec3 pos, float range, float intensity) {
  // The light's kind is named by its first letter: 'p' directed, 'r' lamp, else a point light.
  d3_Object* o = SpawnObject(type, type == D3_TYPE_DIRECTED ? "pSun" : type == D3_TYPE_LAMP ? "rLamp" : "light");
  d3_LinkRoot(o);
  o->pos = pos;
  o->colour = {255, 255, 255};
  o->light = {range, intensity, 1.0f};
  return o;
}

TEST_F(Objects, TheStrongestLightsGoIntoTheDeviceSlots) {
  const d3_Settings s = Settings();
  ASSERT_TRUE(d8::d3_Open(&s));
  d8_InstallObjectHooks();
  d3_InitLightFalloff(512, 8);
  d3_CreateEditorCameras();
  d3_Vec3 box[9];
  for (int32_t k = 0; k < 8; k++) box[k] = {(k & 1) ? 1.0f : -1.0f, (k & 2) ? 1.0f : -1.0f, 30.0f + ((k & 4) ? 1.0f : -1.0f)};
  box[8] = {0, 0, 30};
  for (int32_t i = 0; i < 3; i++) light(D3_TYPE_DIRECTED, {0, 0, 0}, 0, 100.0f);
  // Ten point lights, the nearer the stronger; one whose range ends short of the box.
  std::vector<d3_Object*> points;
  for (int32_t i = 0; i < 10; i++) points.push_back(light(D3_TYPE_LIGHT, {0, 0, 30.0f + 10.0f * float(i + 1)}, 1000, 50));
  d3_Object* short_range = light(D3_TYPE_LIGHT, {0, 0, 32}, 0.5f, 1000);
  d3_BuildRenderLists(false);
  ASSERT_EQ(d3_Lists.directional.size(), 3u);
  ASSERT_EQ(d3_Lists.point.size(), 11u);
  // The lists are in camera space: the editor camera looks along z from behind the origin.
  const float dz = d3_Lists.point[0].pos.z - points[0]->pos.z;
  ASSERT_NEAR(d3_Lists.point[0].pos.x, 0.0f, 1e-4);
  for (d3_Vec3& p : box) p.z += dz;
  host_D8SetRenderState(dd_Device, HOST_D8RS_LIGHTING, 1);
  EXPECT_EQ(d3_SetObjectLights(2.0f, 1.0f, box), 8);
  int32_t directional = 0;
  for (uint32_t slot = 0; slot < 8; slot++) {
    host_D8Light l = {};
    int32_t on = 0;
    ASSERT_GE(host_D8GetLight(dd_Device, slot, &l), 0);
    host_D8GetLightEnable(dd_Device, slot, &on);
    EXPECT_EQ(on, 1) << slot;
    if (slot < 3) {
      EXPECT_EQ(l.type, uint32_t(HOST_D8LIGHT_DIRECTIONAL)) << slot;
      directional++;
      continue;
    }
    // The five nearest point lights, nearest first; never the short one.
    EXPECT_EQ(l.type, uint32_t(HOST_D8LIGHT_POINT)) << slot;
    EXPECT_NEAR(l.position.z, dz + 30.0f + 10.0f * float(slot - 2), 1e-3) << slot;
    EXPECT_NEAR(l.attenuation2, 1.0f + 1.0f + FLT_EPSILON, 1e-6);
  }
  EXPECT_EQ(directional, 3);
  // Fewer lights than slots: the rest switched off. A factor of -1: 60 % ambient, 40 % diffuse.
  for (d3_Object* p : points) d3_KillObject(p);
  d3_KillObject(short_range);
  d3_BuildRenderLists(false);
  EXPECT_EQ(d3_SetObjectLights(2.0f, -1.0f, box), 3);
  int32_t on = 1;
  host_D8GetLightEnable(dd_Device, 3, &on);
  EXPECT_EQ(on, 0);
  host_D8Light l = {};
  host_D8GetLight(dd_Device, 0, &l);
  const float c = d3_LightConst.kd * 100.0f;
  EXPECT_NEAR(l.ambient.r, 0.6f * c * 255.0f, 1e-5);
  EXPECT_NEAR(l.diffuse.r, 0.4f * c * 255.0f, 1e-5);
  // Lighting off: nothing chosen.
  host_D8SetRenderState(dd_Device, HOST_D8RS_LIGHTING, 0);
  EXPECT_EQ(d3_SetObjectLights(2.0f, 1.0f, box), 0);
}

TEST_F(Objects, ALampFlickersFromTheLocalStreamWithinItsAmount) {
  const d3_Settings s = Settings();
  ASSERT_TRUE(d8::d3_Open(&s));
  d8_InstallObjectHooks();
  d3_InitLightFalloff(512, 8);
  d3_CreateEditorCameras();
  struct Case {
    float amount;
    float lo, hi;
  } cases[] = {{0.0f, 1.0f, 1.0f}, {0.3f, 0.7f, 1.3f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.amount);
    d3_Object* lamp = light(D3_TYPE_LAMP, {0, 0, 40}, 1000, 50);
    ASSERT_NE(lamp->light_info, nullptr);
    lamp->light_info->flicker_range = c.amount;
    lamp->light_info->flicker_period = 15;
    const uint32_t shared = rnd_GetState();
    tb_Ticks = 1000;
    bool moved = false;
    for (int32_t step = 0; step < 60; step++) {
      tb_Ticks = 1000 + uint32_t(step) * 4;
      const float v = d3_LightFlicker(lamp);
      EXPECT_GE(v, c.lo - 1e-5f);
      EXPECT_LE(v, c.hi + 1e-5f);
      moved = moved || std::fabs(v - 1.0f) > 1e-4f;
    }
    EXPECT_EQ(moved, c.amount > 0.0f);
    EXPECT_EQ(rnd_GetState(), shared); // never the shared generator
    d3_KillObject(lamp);
  }
}

} // namespace
