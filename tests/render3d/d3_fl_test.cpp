// The floor's textures, tile cache and drawing, with the engine open over the recorder.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine3d/d3.h"
#include "engine3d/d3_drawlist.h"
#include "engine3d/d3_fl.h"
#include "engine3d/d3_frame.h"
#include "engine3d/d3_hooks.h"
#include "engine3d/d3_universe.h"
#include "engine3d/d3_view.h"
#include "engine3d/d3_walk.h"
#include "host/d3d.h"
#include "host/system.h"
#include "platform/err.h"
#include "platform/mem.h"
#include "platform/vfs.h"
#include "render3d/d3_fl_draw.h"
#include "render3d/d3_fl_tex.h"
#include "render3d/d3_raster.h"
#include "render3d/d3_ts.h"
#include "render3d/d3d.h"
#include "tests/fixtures/bmp_writer.h"
#include "tests/fixtures/file_tree.h"
#include "units/dd_vesa/dd_vesa.h"

namespace {

// A picture of a single colour makes the expected texel known at each position, so tests can
// compare the first and last texel exactly. The buffer holds three bytes a texel: side 64 gives
// 12288 bytes.
std::string solid(int32_t side, uint8_t r, uint8_t g, uint8_t b) {
  std::vector<uint8_t> rgb(size_t(side) * size_t(side) * 3);
  for (size_t i = 0; i < rgb.size(); i += 3) rgb[i] = r, rgb[i + 1] = g, rgb[i + 2] = b;
  return bmpw_Encode24(side, side, rgb.data(), false);
}

struct Floor : testing::Test {
  std::string root;
  d3_fl_Floor* floor = nullptr;
  std::vector<uint8_t> heights, texinfo;

  // The order matters: hooks are reset before r3_InstallHooks sets the renderer's, and the
  // pictures are written before vfs_init mounts the root. A test that adds a picture later has to
  // mount the root and set the texture archive again.
  void SetUp() override {
    host_SetHeadless(true);
    host_ClearMessageBoxes();
    err_Start([] {}, nullptr, nullptr, ERR_FLAG_MSGBOX);
    d3_ResetHooks();
    d3_StartCore();
    m_init(4096);
    host_DDReset();
    host_D3DReset();
    host_D3DSetBackend(HOST_D3D_RECORDER);
    dd_Reset();
    r3_InstallHooks();
    root = ftree_MakeTemp("floor.");
    ASSERT_FALSE(root.empty());
    put("textures/floor/grass.bmp", solid(64, 40, 160, 40));
    put("textures/floor/grass_high_1.bmp", solid(64, 40, 160, 40));
    put("textures/floor/grass_high_2.bmp", solid(64, 40, 160, 40));
    put("textures/floor/stone.bmp", solid(64, 200, 200, 200));
    // A cut file, a picture of the wrong size and a missing level.
    put("textures/floor/bad.bmp", solid(64, 1, 2, 3).substr(0, 300));
    put("textures/floor/bad_high_1.bmp", solid(32, 1, 2, 3));
    ASSERT_EQ(vfs_init(root.c_str(), VFS_MODE_UPPER), 1);
    d3_Settings s = {};
    s.screen_width = 640, s.screen_height = 480, s.bits = 16;
    s.mode = DD_MODE_FULLSCREEN;
    s.hardware = 1;
    s.polygon_capacity = 4000;
    s.texture_count = 1200;
    s.mip_shift = 4;
    s.z_depth = 32;
    s.floor_divide_shift = 1;
    s.view_width = 640, s.view_height = 480;
    s.near_z = 4, s.far_z = 12000, s.focal = 512;
    ASSERT_TRUE(d3_Open(&s, nullptr, nullptr));
    ASSERT_NE(d3_ts_SetTextureArchive("textures/"), nullptr);
    d3_CreateEditorCameras();
    ASSERT_NE(d3_MainCamera, nullptr);
    d3_SetCamera(d3_MainCamera);
  }
  // The floor stops being the current one before it is freed, so d3_CurrentFloor never points at
  // freed memory, and it goes while the heap still stands, before m_shutdown. Tests that make no
  // floor leave the pointer null and skip this.
  void TearDown() override {
    if (floor) {
      d3_CurrentFloor = nullptr;
      d3_fl_FreeFloor(floor);
    }
    d3_DisposeAllUniverses();
    vfs_exit(0);
    d3_ResetHooks();
    dd_Reset();
    host_D3DReset();
    host_DDReset();
    m_shutdown();
    err_Stop();
    ftree_Remove(root);
  }
  // A failed ASSERT returns from this helper only; the calling test is marked as failed but runs
  // on.
  void put(const std::string& name, const std::string& bytes) {
    ASSERT_TRUE(ftree_WriteFile(root + "/" + name, bytes));
  }
  // A flat floor of n × n samples, 100 units a cell, slot 0 grass and slot 1 stone.
  void make_floor(int32_t n, uint8_t slot_of_all = 0) {
    // Equal samples keep the floor flat, so distance and step tests depend on the ground plan
    // alone. Both vectors are fixture members, so the pointers handed over in the description stay
    // valid for the whole test unless the vectors are resized.
    heights.assign(size_t(n) * size_t(n), 64);
    texinfo.assign(size_t(n) * size_t(n), slot_of_all);
    d3_fl_FloorDesc d = {};
    d.size = n;
    d.heights = heights.data();
    d.texinfo = texinfo.data();
    d.cell = 100.0f;
    d.heightScale = 4.0f;
    std::strcpy(d.textureNames[0], "grass");
    std::strcpy(d.textureNames[1], "stone");
    floor = d3_fl_CreateFloor(&d);
    ASSERT_NE(floor, nullptr);
    d3_CurrentFloor = floor;
  }
  static int count(host_D3DOp op) {
    int k = 0;
    for (const host_D3DCall& c : host_D3DCalls()) k += c.op == op;
    return k;
  }
};

// The sizes 64, 128 and 256 share the base of 64 and differ in the second shift: 64 << 2 is 256.
// The size 48 instead shrinks the base, 64 >> 2 being 16. The values 300 and 2 get the same result
// as 128.
TEST_F(Floor, TileSizeSetting) {
  struct Case {
    int32_t asked, base, shift1, shift2;
  } cases[] = {{48, 16, 2, 0}, {256, 64, 0, 2}, {64, 64, 0, 0}, {128, 64, 0, 1}, {300, 64, 0, 1}, {2, 64, 0, 1}};
  for (const Case& c : cases) {
    d3_flt_SetTextureSize(c.asked);
    EXPECT_EQ(d3_fl_TileSize, c.base) << c.asked;
    EXPECT_EQ(d3_fl_TileShift1, c.shift1) << c.asked;
    EXPECT_EQ(d3_fl_TileShift2, c.shift2) << c.asked;
  }
}

// Table k serves cells of 64 >> k texels a side, thus 64, 32 and 16, with four bytes a texel, one
// for each corner. With the sum held to 255, a blend of four 8-bit channels reaches at most 255 ×
// 255 = 65025 and still fits 16 bits.
TEST_F(Floor, WeightsOfACellSumToAtMost255) {
  for (int32_t k = 0; k < 3; ++k) {
    const int32_t n = 64 >> k;
    EXPECT_EQ(d3_fl_Weights[k][0], 255) << n; // the first corner alone at (0, 0)
    for (int32_t i = 0; i < n * n; ++i) {
      const uint8_t* w = &d3_fl_Weights[k][i * 4];
      EXPECT_LE(w[0] + w[1] + w[2] + w[3], 255) << n << " " << i;
    }
  }
}

TEST_F(Floor, SlotTexturesAndTheirHostileLevels) {
  make_floor(16);
  // The first index is the detail level, the second the texture slot. Grass has a picture for each
  // of the three levels, so level 2 is filled as well.
  EXPECT_NE(floor->sources[0][0], nullptr);
  EXPECT_NE(floor->sources[2][0], nullptr);
  EXPECT_EQ(floor->sources[0][0][0], 40); // red, green, blue, 0
  EXPECT_EQ(floor->sources[0][0][1], 160);
  EXPECT_EQ(floor->sources[0][0][3], 0);
  EXPECT_NE(floor->sources[0][1], nullptr);
  EXPECT_EQ(floor->sources[1][1], nullptr); // stone has one level
  // A slot whose pictures are cut, too small or missing keeps its name and no texels.
  EXPECT_EQ(d3_fl_LoadFloorTexture(floor, "bad", -1), 2);
  for (int32_t level = 0; level < 3; ++level) EXPECT_EQ(floor->sources[level][2], nullptr) << level;
  // With slot -1 the loader picks the slot itself: 0 and 1 are taken, so "bad" got 2. A name with
  // no picture at all gets no slot, while one with unusable pictures does.
  EXPECT_EQ(d3_fl_LoadFloorTexture(floor, "nothing", -1), -1);
  // A tile over the empty slot composes black, inside its arrays.
  for (uint8_t& b : texinfo) b = 2;
  std::memcpy(floor->texinfo, texinfo.data(), texinfo.size());
  d3_ts_Texture* t = d3_fl_GetTileTexture(floor->texinfo, 16, 0, 0, 2, floor->sources);
  ASSERT_NE(t, nullptr);
  d3_fl_CacheEntry* e = d3_fl_EntryOf(t);
  ASSERT_NE(e, nullptr);
  // Filling with 0xFFFF first means a zero can only come from the composer, and looking at both
  // ends shows that it covered the whole tile.
  std::vector<uint16_t> pixels(size_t(e->size) * size_t(e->size), 0xFFFF);
  d3_fl_ComposeTexture(pixels.data(), e);
  EXPECT_EQ(pixels[0], 0);
  EXPECT_EQ(pixels.back(), 0);
}

TEST_F(Floor, PictureWrittenByConvertLoads) {
  if (!bmpw_HaveConvert()) GTEST_SKIP() << "no convert here";
  std::vector<uint8_t> rgb(64 * 64 * 3, 90);
  ASSERT_TRUE(bmpw_Convert(root + "/raw", 64, 64, rgb.data(), "", "BMP3:" + root + "/textures/floor/made.bmp"));
  // The picture was made after SetUp had mounted the root, so the root is mounted anew before the
  // loader looks for it.
  vfs_exit(0);
  ASSERT_EQ(vfs_init(root.c_str(), VFS_MODE_UPPER), 1);
  ASSERT_NE(d3_ts_SetTextureArchive("textures/"), nullptr);
  make_floor(16);
  // Here the slot is asked for by number, and the same number comes back.
  ASSERT_EQ(d3_fl_LoadFloorTexture(floor, "made", 3), 3);
  ASSERT_NE(floor->sources[0][3], nullptr);
  EXPECT_EQ(floor->sources[0][3][0], 90);
}

// The cache holds two entries and the frame number is set by hand, because an entry used in the
// current frame may not be taken over. The universe number is part of the key, which gives two
// different keys from the same ground.
TEST_F(Floor, TileCacheKeysEvictionAndReuse) {
  make_floor(16);
  TextureCache(2);
  d3_flt_SetTextureSize(256); // step-1 tiles 64, step-2 tiles 128 texels
  d3_FrameNumber = 10;
  d3_ts_Texture* a = d3_fl_GetTileTexture(floor->texinfo, 16, 0, 0, 1, floor->sources);
  // The whole floor is grass, so the tile at (4, 4) has the same corner slots as the one at (0, 0)
  // and shares its entry: the key is the content, not the place.
  EXPECT_EQ(d3_fl_GetTileTexture(floor->texinfo, 16, 4, 4, 1, floor->sources), a); // same corners
  d3_CurrentUniverse = 1;
  d3_ts_Texture* b = d3_fl_GetTileTexture(floor->texinfo, 16, 0, 0, 1, floor->sources);
  d3_CurrentUniverse = 0;
  ASSERT_TRUE(a && b);
  EXPECT_NE(a, b); // another universe, another key
  EXPECT_EQ(d3_fl_GetTileTexture(floor->texinfo, 16, 0, 0, 2, floor->sources), nullptr); // all used now
  // The next frame reuses the oldest entry; made for step 1, it keeps its 64 texels for step 2.
  d3_FrameNumber = 11;
  d3_ts_Texture* c = d3_fl_GetTileTexture(floor->texinfo, 16, 0, 0, 2, floor->sources);
  ASSERT_EQ(c, a);
  EXPECT_STREQ(c->name, "*fltx2");
  // A fresh entry for step 2 would get 128 texels at this setting; one taken over keeps the size
  // it was made with.
  EXPECT_EQ(d3_fl_EntryOf(c)->size, 64);
  // Back to step 1 the entry's 64 texels still fall on whole source texels.
  d3_FrameNumber = 12;
  // Universe 2 has not been used yet, so no key can match and an entry has to be taken over.
  d3_CurrentUniverse = 2;
  d3_ts_Texture* d = d3_fl_GetTileTexture(floor->texinfo, 16, 0, 0, 1, floor->sources);
  d3_CurrentUniverse = 0;
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d3_fl_EntryOf(d)->size, 64);
}

// Step 4 at this setting makes a tile of 4 × 64 = 256 texels. Taken over for step 1, the same
// entry would have 256 texels in one cell, while the largest weight table covers 64, so it has to
// be made again at 64.
TEST_F(Floor, AnEntryWithMoreThan64TexelsACellIsMadeAgain) {
  make_floor(16);
  TextureCache(1);
  d3_flt_SetTextureSize(256);
  d3_FrameNumber = 1;
  d3_ts_Texture* t = d3_fl_GetTileTexture(floor->texinfo, 16, 0, 0, 4, floor->sources);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(d3_fl_EntryOf(t)->size, 256);
  d3_FrameNumber = 2;
  d3_CurrentUniverse = 1;
  t = d3_fl_GetTileTexture(floor->texinfo, 16, 0, 0, 1, floor->sources);
  d3_CurrentUniverse = 0;
  ASSERT_NE(t, nullptr);
  d3_fl_CacheEntry* e = d3_fl_EntryOf(t);
  EXPECT_EQ(e->size, 64);
  // Uploading runs the rebuilt entry through its real path, not just its size field.
  ASSERT_TRUE(d3_fl_UploadTile(e));
}

TEST_F(Floor, StepHysteresis) {
  make_floor(16);
  d3_fl_Block b = {};
  b.lastLod = 2;
  // At 100 units a cell this is 6000 units.
  b.distance = 100.0f * 60.0f; // 60 cells: beyond the far threshold
  // A new candidate has to hold for nine calls in a row: eight still answer 2, the ninth switches
  // to 4 and sets the counter back to 0. This keeps a block near a threshold from flickering
  // between steps.
  for (int32_t i = 0; i < 8; ++i) EXPECT_EQ(d3_fl_ChooseBlockLod(floor, &b, 0.0f, 40), 2) << i;
  EXPECT_EQ(d3_fl_ChooseBlockLod(floor, &b, 0.0f, 40), 4);
  EXPECT_EQ(b.lodCounter, 0);
  b.lastLod = 255; // a block to be rebuilt takes the candidate at once
  b.distance = 100.0f * 5.0f;
  EXPECT_EQ(d3_fl_ChooseBlockLod(floor, &b, 0.0f, 40), 1);
  // The distance is still 5 cells, which gave step 1 just above, so an answer of 2 shows that the
  // fixed step overrules the distance.
  floor->flags = uint8_t((floor->flags & ~D3_FL_FIXEDSTEP) | 8); // a fixed step of 2
  EXPECT_EQ(d3_fl_ChooseBlockLod(floor, &b, 0.0f, 40), 2);
}

TEST_F(Floor, CameraReachesTheNearestEdgeAlongTheView) {
  make_floor(32); // x from -1600 to 1200, z from 1600 to -1200 as drawn
  d3_SetObjectPos3f(d3_MainCamera, 0.0f, 500.0f, 0.0f);
  d3_SetObjectAngles3f(d3_MainCamera, 0.0f, 0.0f, 0.0f);
  // From z 0 looking along +z the edge at z 1600 is 1600 away. The drawn ground spans 28 cells,
  // not 32, since the last row and column of blocks hold no cells: 2800 units from -1600 to 1200.
  EXPECT_NEAR(d3_fl_GetCameraDistance(floor), 1600.0f, 0.5f);
  // Over the border strip (z below -1200) looking in: the view leaves through the east side
  // (x 1200) along the corner rays, not through the edge 100 in front of the camera.
  d3_SetObjectPos3f(d3_MainCamera, 0.0f, 500.0f, -1300.0f);
  // The near edge at z -1200 is only 100 ahead, so a bound of 2000 tells the right answer from
  // that one.
  EXPECT_GT(d3_fl_GetCameraDistance(floor), 2000.0f);
}

TEST_F(Floor, DrawnFloorComposesItsTilesAndMendsItsCracks) {
  d3_fl_DefaultDivideShift = 0; // steps 1, 2 and 4 all allowed
  make_floor(32);
  // The shift is global and the floor takes it when created, so it is put back at once for
  // whatever is made later.
  d3_fl_DefaultDivideShift = 1;
  // As 32 is no multiple of 3, the stone samples move one column on with each row and form
  // diagonals, which gives tiles with mixed corners.
  for (int32_t i = 0; i < 32 * 32; i += 3) floor->texinfo[i] = 1; // mixed corners
  PrepareFloor(floor);
  // The slots were changed directly in the floor's array, so the blocks have to be marked for
  // rebuilding.
  d3_fl_SetDirty(floor);
  d3_SetObjectPos3f(d3_MainCamera, 0.0f, 1200.0f, -1400.0f);
  d3_SetObjectAngles3f(d3_MainCamera, -0.6f, 0.0f, 0.0f);
  host_D3DClearCalls();
  d3_RenderScene(D3_WALK_MESH, false);
  EXPECT_GT(count(HOST_D3D_OP_DRAW), 0);
  EXPECT_GT(count(HOST_D3D_OP_SETTEXTURE), 0);
  int32_t visible = 0, steps[5] = {};
  for (int32_t r = 0; r < D3_FL_BLOCKS; ++r)
    for (int32_t c = 0; c < D3_FL_BLOCKS; ++c) {
      const d3_fl_Block& b = floor->blocks[r * D3_FL_BLOCKS + c];
      // A step of 0 marks a block that was not drawn in this frame; its counts mean nothing here.
      if (!b.lod) continue;
      ++visible;
      ++steps[b.lod];
      // Each border with a finer visible neighbour gets one midpoint and one triangle a cell.
      const int32_t G = b.lod, nc = 4 / G + 1 - (c == 7 ? 4 / G : 0), nr = 4 / G + 1 - (r == 7 ? 4 / G : 0);
      // A neighbour counts only if it lies inside the 8 × 8 grid, was drawn, and has a smaller
      // step. An undrawn neighbour leaves no crack to mend.
      auto finer = [&](int32_t cc, int32_t rr) {
        if (cc < 0 || rr < 0 || cc > 7 || rr > 7) return false;
        const uint8_t n = floor->blocks[rr * 8 + cc].lod;
        return n != 0 && n < G;
      };
      int32_t extra = 0;
      // Blocks in the last row or column have a single line of vertices on that side and so no
      // cells, hence no border to mend.
      if (nc > 1 && nr > 1) {
        extra += finer(c + 1, r) ? nr - 1 : 0;
        extra += finer(c - 1, r) ? nr - 1 : 0;
        extra += finer(c, r - 1) ? nc - 1 : 0;
        extra += finer(c, r + 1) ? nc - 1 : 0;
      }
      // Example for step 2 away from the last row and column: 3 × 3 = 9 vertices and 8 triangles.
      // One finer neighbour adds a midpoint for each of 2 border cells, giving 11 vertices and 10
      // triangles.
      EXPECT_EQ(b.vertexCount, nc * nr + extra) << r << " " << c;
      EXPECT_EQ(b.tilePolyCount, (nc > 1 && nr > 1 ? 2 * (nc - 1) * (nr - 1) : 0) + extra) << r << " " << c;
    }
  EXPECT_GT(visible, 0);
  // The frame's statistics keep what the floor counted.
  int32_t floor_polys = 0;
  for (const d3_fl_Block& b : floor->blocks) floor_polys += b.lod ? b.tilePolyCount : 0;
  EXPECT_GE(d3_LastStats.polys, floor_polys);
  EXPECT_GT(floor_polys, 0);
  EXPECT_GT(steps[1], 0);
  EXPECT_GT(steps[2] + steps[4], 0);
  // Every tile the frame drew was composed once: a grass-only tile is grass in the texture's 565.
  int32_t composed = 0;
  for (int32_t i = 0; i < d3_fl_CacheSize; ++i) composed += d3_fl_Cache[i].texture && d3_fl_Cache[i].composed;
  EXPECT_GT(composed, 0);
  const uint8_t grass[25] = {};
  for (int32_t i = 0; i < d3_fl_CacheSize; ++i) {
    d3_fl_CacheEntry& e = d3_fl_Cache[i];
    // A key of 25 zero bytes means slot 0 throughout, so such a tile can hold nothing but grass.
    if (!e.texture || std::memcmp(e.keyBytes, grass, sizeof grass) != 0 || !e.composed) continue;
    std::vector<uint16_t> pixels(size_t(e.size) * size_t(e.size));
    d3_fl_ComposeTexture(pixels.data(), &e);
    const uint16_t want = uint16_t((40 >> 3) << 11 | (160 >> 2) << 5 | (40 >> 3));
    // Grass (40, 160, 40) becomes 5, 40 and 5 in 565, which packs to 0x2D05.
    EXPECT_EQ(pixels[0], want);
    EXPECT_EQ(pixels.back(), want);
  }
  // A second frame without a change composes nothing again and draws the same.
  const int32_t draws = count(HOST_D3D_OP_DRAW);
  // Clearing the recorder makes the next count that of the second frame alone.
  host_D3DClearCalls();
  d3_RenderScene(D3_WALK_MESH, false);
  EXPECT_EQ(count(HOST_D3D_OP_DRAW), draws);
}

} // namespace

namespace {

TEST_F(Floor, LostTilesAreComposedAgainOnRestore) {
  make_floor(32);
  d3_SetObjectPos3f(d3_MainCamera, 0.0f, 1200.0f, -1400.0f);
  d3_SetObjectAngles3f(d3_MainCamera, -0.6f, 0.0f, 0.0f);
  d3_RenderScene(D3_WALK_MESH, false);
  int32_t tiles = 0;
  for (int32_t i = 0; i < d3_fl_CacheSize; ++i)
    if (d3_fl_Cache[i].texture) {
      d3_fl_Cache[i].composed = 0; // the device lost them
      // Both marks go, as after a real loss: the composed mark on the entry and the resident flag
      // on its texture. Restoring has to bring back the two together.
      d3_fl_Cache[i].texture->flags &= uint8_t(~D3_TEX_RESIDENT);
      ++tiles;
    }
  ASSERT_GT(tiles, 0);
  EXPECT_GE(d3_fl_RestoreTextures(floor), tiles);
  for (int32_t i = 0; i < d3_fl_CacheSize; ++i)
    if (d3_fl_Cache[i].texture) {
      EXPECT_TRUE(d3_fl_Cache[i].composed) << i;
      EXPECT_TRUE(d3_fl_Cache[i].texture->flags & D3_TEX_RESIDENT) << i;
    }
}

TEST_F(Floor, NewDetailFlushesTheTilesAndReadsTheTexelsAgain) {
  make_floor(16);
  d3_FrameNumber = 3;
  ASSERT_NE(d3_fl_GetTileTexture(floor->texinfo, 16, 0, 0, 2, floor->sources), nullptr);
  // The 7 is a marker in the first red byte. If it survives, the picture was not read again; if it
  // turns back into 40, it was.
  floor->sources[0][0][0] = 7;
  d3_Hook.d3_fl_SetDetail(d3_fl_Detail); // the one in force: nothing
  EXPECT_EQ(floor->sources[0][0][0], 7);
  d3_Hook.d3_fl_SetDetail(d3_fl_Detail + 1);
  EXPECT_EQ(floor->sources[0][0][0], 40);
  // Cached tiles were composed from the old texels, so none may stay, and the dirty flag makes the
  // blocks ask for new ones.
  for (int32_t i = 0; i < d3_fl_CacheSize; ++i) EXPECT_EQ(d3_fl_Cache[i].texture, nullptr) << i;
  EXPECT_TRUE(floor->flags & D3_FL_DIRTY);
}

} // namespace

namespace {

TEST_F(Floor, WaterFollowsItsBlockAfterTheOpaqueGround) {
  put("textures/floor/WASSER_A.bmp", solid(64, 20, 60, 200));
  vfs_exit(0);
  ASSERT_EQ(vfs_init(root.c_str(), VFS_MODE_UPPER), 1);
  ASSERT_NE(d3_ts_SetTextureArchive("textures/"), nullptr);
  heights.assign(32 * 32, 64);
  texinfo.assign(32 * 32, 0);
  // A patch of 12 × 12 samples lies inside the grass, so the view holds both water and ground.
  for (int32_t r = 8; r < 20; ++r)
    for (int32_t c = 8; c < 20; ++c) texinfo[size_t(r) * 32 + size_t(c)] = 1;
  d3_fl_FloorDesc d = {};
  d.size = 32;
  d.heights = heights.data();
  d.texinfo = texinfo.data();
  d.cell = 100.0f;
  d.heightScale = 4.0f;
  std::strcpy(d.textureNames[0], "grass");
  std::strcpy(d.textureNames[1], "WASSER_A");
  floor = d3_fl_CreateFloor(&d);
  ASSERT_NE(floor, nullptr);
  d3_CurrentFloor = floor;
  ASSERT_GT(floor->waterRegionCount, 0);
  d3_SetObjectPos3f(d3_MainCamera, 0.0f, 1500.0f, -1000.0f);
  d3_SetObjectAngles3f(d3_MainCamera, -0.8f, 0.0f, 0.0f);
  d3_PolyCount = 0;
  // Calling the floor's drawing directly, not through d3_RenderScene, leaves the polygons in the
  // list where they can be inspected.
  d3_fl_DrawFloor(floor, 1);
  int32_t ground = 0, water = 0;
  bool complete = true;
  for (int32_t i = 0; i < d3_PolyCount; ++i) {
    // Sort keys from 0x4000 up belong to translucent polygons, which is how water is told from
    // ground here.
    const bool translucent = d3_PolyList[i].key >= 0x4000u;
    water += translucent;
    ground += !translucent;
    for (int32_t k = 0; k < 3; ++k) complete = complete && d3_PolyList[i].poly->p[k] != nullptr;
  }
  EXPECT_GT(ground, 0);
  EXPECT_GT(water, 0);
  EXPECT_TRUE(complete);
  // No frame consumed the list, so it is emptied by hand before TearDown frees the floor its
  // polygons came from.
  d3_EmptyPolyList();
}

} // namespace
