// The texture system over the fake device: sharing by name and attributes with the hand-over
// of surfaces, pictures refused or missing, frame chains, name flags and the size reduction,
// the two ends of the table, the surface cache, scrolling, frame switching, transparent
// copies of a group, the flags of a load given back, and the hook entries.
#include "render3d/d3_ts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine3d/d3_hooks.h"
#include "engine3d/d3_universe.h"
#include "host/ddraw.h"
#include "host/system.h"
#include "platform/err.h"
#include "platform/mem.h"
#include "platform/tb.h"
#include "platform/vfs.h"
#include "render3d/d3d.h"
#include "tests/fixtures/bmp_writer.h"
#include "tests/fixtures/file_tree.h"
#include "tests/render3d/fake_device.h"

namespace {

// Writes small pictures into a temporary directory, points the texture table at it and checks the
// records, reference counts and surfaces that come out. SetUp ends with rescan(), which builds the
// table; a test that changes table_size or cache_size calls rescan() again before it loads
// anything. A test that counts loads or surfaces calls device() first, and from then on the fake's
// lists show what the table asked of it. TearDown balances those lists, so a test may leave
// records alive at its end.
void no_exit() {}

// Every pixel is index 1, so the picture is one flat colour: the tests depend on its edges and its
// 8 bits a pixel, not on its contents.
std::string picture8(int32_t w, int32_t h) {
  std::vector<uint8_t> idx(size_t(w) * size_t(h), 1);
  const uint8_t pal[6] = {0, 0, 0, 200, 100, 50};
  return bmpw_Encode8(w, h, idx.data(), pal, 2, 2, false);
}
// Takes one edge because the picture is square. With the formats set in SetUp, its upload is the
// one expected to use the alt format.
std::string picture24(int32_t w) {
  std::vector<uint8_t> rgb(size_t(w) * size_t(w) * 3, 90);
  return bmpw_Encode24(w, w, rgb.data(), false);
}

struct Textures : testing::Test {
  std::string root;
  host_DD* dd = nullptr;
  // Stays null until device() runs, and TearDown compares created and released surfaces only when
  // it is set.
  FakeDevice* fake = nullptr;
  // The two sizes are read by rescan() alone, so a new value has no effect on the table already
  // built.
  int32_t table_size = 64;
  int32_t cache_size = 4;

  void SetUp() override {
    host_SetHeadless(true);
    host_ClearMessageBoxes();
    err_Start(no_exit, nullptr, nullptr, ERR_FLAG_MSGBOX);
    m_init(4096);
    host_DDReset();
    ASSERT_EQ(host_DDCreate(nullptr, &dd), HOST_DD_OK);
    root = ftree_MakeTemp("tex.");
    ASSERT_FALSE(root.empty());
    put("textures/walls/wall.bmp", picture8(16, 16));
    put("textures/walls/wide.bmp", picture8(16, 8));
    put("textures/walls/junk.bmp", "BM not a picture");
    put("textures/true.bmp", picture24(32));
    put("textures/water/x_A_0.bmp", picture8(8, 8));
    put("textures/water/x_A_1.bmp", picture8(8, 8));
    put("textures/water/x_A_2.bmp", picture8(8, 8));
    put("textures/roof_NM.bmp", picture8(16, 16));
    put("textures/tile_nm.bmp", picture8(16, 16));
    put("textures/sign_NS.bmp", picture8(16, 16));
    d3_ResetHooks();
    r3_InstallHooks();
    // The formats are filled in by hand because no real device is created here to choose them.
    // TearDown clears them again, since they are globals that outlive the test.
    d3d_UsedTexFormat = {};
    d3d_UsedTexFormat.main_bits = 16;
    d3d_UsedTexFormat.alt_bits = 32;
    d3d_TextureReduction = 0;
    d3_FrameNumber = 0;
    d3_DevicePresent = false;
    // Runs last, so that the pictures are on disk and the hooks and formats are set before the
    // table is built over them.
    rescan();
  }
  void TearDown() override {
    // Must come before the count below: surfaces still held by live records or parked in the
    // surface cache are given back here, and without it the two lists would differ.
    d3_ts_ExitTextures();
    if (fake) {
      EXPECT_EQ(fake->released.size(), fake->created.size()); // every surface given back once
    }
    d3_ResetHooks();
    d3_DevicePresent = false;
    d3d_UsedTexFormat = {};
    d3d_TextureReduction = 0;
    vfs_exit(0);
    host_DDRelease(dd);
    host_DDReset();
    // Checked after the textures, the file system and the display object are gone but before
    // m_shutdown(), so a block still counted here is a leak of one of them.
    EXPECT_EQ(m_GetStats().cur_blocks, 0);
    m_shutdown();
    err_Stop();
    ftree_Remove(root);
  }
  // A failed ASSERT returns from this helper only. SetUp goes on to the next picture, though the
  // test is already marked as failed.
  void put(const std::string& name, const std::string& bytes) {
    ASSERT_TRUE(ftree_WriteFile(root + "/" + name, bytes));
  }
  // Drops the old table before building one with the current sizes, so record pointers taken
  // earlier are dead afterwards. SetUp's call reaches d3_ts_ExitTextures() before this test has
  // built a table, so that function has to cope with having nothing to free.
  void rescan() {
    d3_ts_ExitTextures();
    ASSERT_EQ(vfs_init(root.c_str(), VFS_MODE_UPPER), 1);
    InitTextures(table_size, 0, 4, cache_size);
    ASSERT_NE(d3_ts_SetTextureArchive("textures/"), nullptr);
  }
  void device() { fake = &fake_Install(dd); }
  // Pointer difference, valid only for records inside the current d3_ts_Table. Sharers store this
  // number in mask to name their owner.
  static int32_t index(const d3_ts_Texture* t) { return int32_t(t - d3_ts_Table); }
};

// Two lookups are at work: an exact match of name and attributes adds a reference, while a match
// that differs only in letter case finds the picture but takes a second record that shares it.
// Hence two live records after three loads.
TEST_F(Textures, OneNameTwiceWithOneBlendIsOneRecordWithTwoReferences) {
  d3_ts_Texture* a = d3_ts_LoadTexture("wall", 255, 0, 0);
  ASSERT_NE(a, nullptr);
  d3_ts_Texture* b = d3_ts_LoadTexture("wall", 255, 0, 0);
  EXPECT_EQ(b, a);
  EXPECT_EQ(a->refs, 2);
  d3_ts_Texture* upper = d3_ts_LoadTexture("WALL", 255, 0, 0); // found, but the name differs: a sharer
  ASSERT_NE(upper, nullptr);
  EXPECT_NE(upper, a);
  EXPECT_TRUE(upper->flags & D3_TEX_SHARED);
  EXPECT_EQ(d3_ts_LiveCount, 2);
  EXPECT_EQ(a->size, 16);
  // In a record that owns its picture mask is 255 here; in a sharer the same field holds the
  // owner's index, so it can only be read together with D3_TEX_SHARED.
  EXPECT_EQ(a->mask, 255u);
}

// Three blends of one picture make three records over one pair of surfaces. The surfaces must
// outlive whichever record goes first, and go exactly once with the last.
TEST_F(Textures, AnotherAlphaSharesAndBecomesTheOwnerWhenTheFirstGoes) {
  device();
  d3_ts_Texture* a = d3_ts_LoadTexture("wall", 255, 0, 0);
  d3_ts_Texture* b = d3_ts_LoadTexture("wall", 128, 0, 0);
  d3_ts_Texture* c = d3_ts_LoadTexture("wall", 100, 0, 0);
  ASSERT_TRUE(a && b && c);
  EXPECT_NE(a, b);
  EXPECT_TRUE(b->flags & D3_TEX_SHARED);
  EXPECT_EQ(b->mask, uint32_t(index(a)));
  d3_ts_UploadTexture(b, 0); // a sharer uploads its owner
  ASSERT_EQ(fake->loads.size(), 1u);
  EXPECT_NE(a->surf, nullptr);
  EXPECT_EQ(b->surf, a->surf);
  EXPECT_EQ(c->surftext, a->surftext);
  host_DDSurface* surf = a->surf;
  // With 64 records, a sits at 0, b at 63 and c at 62. The lower sharer inherits, so c becomes the
  // owner although it was loaded after b.
  ASSERT_LT(index(c), index(b)); // translucent records fill from the top: c comes first
  d3_ts_ReleaseTexture(a);
  EXPECT_TRUE(fake->released.empty()); // surfaces handed over, none released
  EXPECT_FALSE(c->flags & D3_TEX_SHARED);
  EXPECT_EQ(c->mask, 255u);
  EXPECT_EQ(c->surf, surf);
  EXPECT_EQ(b->mask, uint32_t(index(c))); // the other sharer names the new owner
  d3_ts_ReleaseTexture(b);
  EXPECT_TRUE(fake->released.empty());
  d3_ts_ReleaseTexture(c);
  // The surface of a file texture goes straight back to the device with its last record; it is not
  // parked in the cache, as those of the memory textures further down are.
  EXPECT_EQ(fake->released.size(), 1u);
  EXPECT_EQ(d3_ts_LiveCount, 0);
}

// There are two outcomes to keep apart. A picture that is found but unusable, or a name that is
// too long, gives null; a picture that is not found gives a record of size 0 and mask 0, which
// callers can hold and release like another.
TEST_F(Textures, PicturesRefusedMissingOrTooLong) {
  device();
  struct Case {
    const char* name;
    bool record;
    int32_t size;
  };
  const std::string long_name(70, 'w');
  const Case cases[] = {
      {"wide", false, 0},   // not square
      {"junk", false, 0},   // header unreadable
      {"nothing", true, 0}, // missing: a record without a picture
      {long_name.c_str(), false, 0},
      {"../wall", true, 0}, // names stay below the texture directory
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    d3_ts_Texture* t = d3_ts_LoadTexture(c.name, 255, 0, 0);
    EXPECT_EQ(t != nullptr, c.record);
    if (!t) continue;
    EXPECT_EQ(t->size, c.size);
    EXPECT_EQ(t->mask, 0u);
    // Uploading a record without a picture has to be a quiet no-op: no surface appears, and the
    // fake's load list is still empty after the loop.
    d3_ts_UploadTexture(t, 0);
    EXPECT_EQ(t->surf, nullptr);
  }
  EXPECT_TRUE(fake->loads.empty());
}

// Loading frame 0 pulls in the files numbered after it until one is absent, here 0, 1 and 2, and
// gives them one anim_group. Asking for frame 1 by its own name starts no group, which shows as
// group -1 and 0 frames.
TEST_F(Textures, AFrameChainIsOneGroupAndAFrameAskedForAloneIsPlain) {
  d3_ts_Texture* f0 = d3_ts_LoadTexture("x_A_0", 255, 0, 0);
  ASSERT_NE(f0, nullptr);
  EXPECT_EQ(d3_ts_LiveCount, 3);
  for (int32_t n = 0; n < 3; ++n) {
    d3_ts_Texture* f = d3_ts_GetAnimFrame(index(f0), n);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->anim_group, f0->anim_group);
    EXPECT_EQ(f->frames, 3);
    EXPECT_EQ(f->frame, n);
  }
  EXPECT_EQ(d3_ts_GetAnimFrame(index(f0), 3), nullptr);
  d3_ts_Texture* plain = d3_ts_LoadTexture("x_A_1", 255, 0, 0);
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->anim_group, -1);
  EXPECT_EQ(plain->frames, 0);
  d3_ts_ReleaseTexture(plain);
  // The reference reaches the whole group: frame 2 goes from 1 to 2 as well. The first release
  // below therefore brings each frame back to 1 and frees nothing.
  EXPECT_EQ(d3_ts_AddTextureRef(f0, 1), f0);
  EXPECT_EQ(d3_ts_GetAnimFrame(index(f0), 2)->refs, 2);
  d3_ts_ReleaseTexture(f0);
  EXPECT_EQ(d3_ts_LiveCount, 3);
  d3_ts_ReleaseTexture(f0); // the first frame takes the group with it
  EXPECT_EQ(d3_ts_LiveCount, 0);
}

TEST_F(Textures, NameFlagsMipLevelsAndTheSizeReduction) {
  device();
  // One step of reduction halves the edge at upload: 16 becomes 8 and 32 becomes 16. Names ending
  // in _NS and colour-keyed pictures keep their full size, and _NM in either case turns mip levels
  // off.
  d3d_TextureReduction = 1;
  struct Case {
    const char* name;
    uint32_t blend;
    int32_t mip_shift;
    int32_t size; // after the upload
    bool alt;
  };
  const Case cases[] = {
      {"wall", 255, 4, 8, false},
      {"roof_NM", 255, 0, 8, false},
      {"tile_nm", 255, 0, 8, false},
      {"sign_NS", 255, 4, 16, false},
      {"wall", 255 | D3_BLEND_COLOURKEY, 4, 16, false}, // a sharer uploads its owner...
      {"true", 255, 4, 16, true},
  };
  // Records are not released between cases, so order matters: the keyed "wall" finds the plain one
  // from the first case and becomes its sharer.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fake->loads.clear();
    d3_ts_Texture* t = d3_ts_LoadTexture(c.name, c.blend, 0, 0);
    ASSERT_NE(t, nullptr);
    if (t->flags & D3_TEX_SHARED) {
      EXPECT_FALSE(t->flags & D3_TEX_FULLSIZE); // ...whose flags it copies
      continue;
    }
    d3_ts_UploadTexture(t, 1);
    ASSERT_EQ(fake->loads.size(), 1u);
    EXPECT_EQ(fake->loads[0].mip_shift, c.mip_shift);
    EXPECT_EQ(fake->loads[0].alt, c.alt);
    EXPECT_EQ(t->size, c.size);
    // After a halving, size is the edge of the surface while file_size still holds the 16 of the
    // picture on disk.
    EXPECT_EQ(t->file_size, c.size == 8 ? 16 : t->file_size);
  }
  // This picture has no record yet, so the new one is an owner and gets the full-size flag from
  // the colour key itself instead of copying somebody's flags.
  d3_ts_Texture* keyed = d3_ts_LoadTexture("x_A_2", 255 | D3_BLEND_COLOURKEY, 0, 0);
  ASSERT_NE(keyed, nullptr);
  EXPECT_TRUE(keyed->flags & D3_TEX_FULLSIZE);
}

// Opaque records take the lowest free index and translucent or glowing ones the highest, so four
// loads land at 0, 3, 2 and 1. Once the ends meet nothing fits: a sharer of a loaded picture and a
// memory texture need a record of their own too.
TEST_F(Textures, OpaqueAndTranslucentFillFromOppositeEndsUntilFull) {
  table_size = 4;
  rescan();
  d3_ts_Texture* o = d3_ts_LoadTexture("wall", 255, 0, 0);
  d3_ts_Texture* t = d3_ts_LoadTexture("wall", 128, 0, 0);
  d3_ts_Texture* g = d3_ts_LoadTexture("wall", 255 | D3_BLEND_GLOW, 0, 0);
  d3_ts_Texture* o2 = d3_ts_LoadTexture("roof_NM", 255, 0, 0);
  ASSERT_TRUE(o && t && g && o2);
  EXPECT_EQ(index(o), 0);
  EXPECT_EQ(index(t), 3);
  EXPECT_EQ(index(g), 2);
  EXPECT_EQ(index(o2), 1);
  EXPECT_EQ(d3_ts_LoadTexture("sign_NS", 255, 0, 0), nullptr);
  EXPECT_EQ(d3_ts_LoadTexture("wall", 50, 0, 0), nullptr);
  EXPECT_EQ(d3_ts_CreateMemoryTexture("*m", 16, 1, 255, 0, 0, 0, nullptr, 0), nullptr);
}

// The cache holds two entries stamped with the frame of their release. A newcomer pushes out an
// older entry but not one of the current frame, in which case its own surface is dropped.
TEST_F(Textures, AFullSurfaceCacheDropsItsOldestOrTheNewSurfaces) {
  cache_size = 2;
  rescan();
  device();
  auto make = [](const char* name) { return d3_ts_CreateMemoryTexture(name, 16, 1, 255, 0, 0, 0, nullptr, 1); };
  d3_ts_Texture* m[5];
  const char* names[5] = {"*s1", "*s2", "*s3", "*s4", "*s5"};
  for (int i = 0; i < 5; ++i) ASSERT_NE(m[i] = make(names[i]), nullptr);
  // The fake numbers surfaces from 1 in the order of creation, so m[0] to m[4] own 1 to 5 and the
  // released lists below can be read directly.
  ASSERT_EQ(fake->created.size(), 5u);
  d3_FrameNumber = 1;
  d3_ts_ReleaseTexture(m[0]);
  d3_FrameNumber = 2;
  d3_ts_ReleaseTexture(m[1]);
  EXPECT_EQ(d3_ts_CacheUsed, 2);
  EXPECT_TRUE(fake->released.empty());
  d3_FrameNumber = 3;
  d3_ts_ReleaseTexture(m[2]); // replaces the entry of frame 1
  EXPECT_EQ(fake->released, std::vector<uintptr_t>{1});
  d3_ts_ReleaseTexture(m[3]); // replaces the entry of frame 2
  EXPECT_EQ(fake->released, (std::vector<uintptr_t>{1, 2}));
  d3_ts_ReleaseTexture(m[4]); // every entry is of this frame: its own surfaces go
  EXPECT_EQ(fake->released, (std::vector<uintptr_t>{1, 2, 5}));
  // A new memory texture of the size takes a cached surface instead of a new one.
  d3_ts_Texture* again = make("*s6");
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(fake->created.size(), 5u);
  EXPECT_EQ(d3_ts_CacheUsed, 1);
  EXPECT_NE(again->surf, nullptr);
  // One surface of edge 16 is still cached, but the size has to match, so edge 32 creates a sixth.
  d3_ts_Texture* other = d3_ts_CreateMemoryTexture("*big", 32, 1, 255, 0, 0, 0, nullptr, 1);
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(fake->created.size(), 6u);
  EXPECT_EQ(fake->dynamic_sizes.back(), 32);
}

TEST_F(Textures, ScrollTablesAdvanceRetreatAndWrap) {
  const uint32_t t0 = tb_Ticks; // the start-up's tick: no time has passed
  d3_ts_UpdateAnimTextures(t0);
  EXPECT_EQ(d3_ts_UScroll[1], 0.0f);
  d3_ts_UpdateAnimTextures(t0 + 300);
  EXPECT_NEAR(d3_ts_UScroll[1], 300.0f / 30000, 1e-6);
  EXPECT_NEAR(d3_ts_VScroll[17], 1.0f - 300.0f / 30000, 1e-6);
  // Entry 15 takes 600 ticks a turn against 30000 for entry 1, so 300 ticks are half a turn. The
  // advancing and the retreating table both read 0.5 there.
  EXPECT_NEAR(d3_ts_UScroll[15], 0.5f, 1e-5);
  EXPECT_NEAR(d3_ts_VScroll[31], 0.5f, 1e-5);
  EXPECT_EQ(d3_ts_UScroll[0], 0.0f);
  EXPECT_EQ(d3_ts_UScroll[16], 0.0f);
  d3_ts_UpdateAnimTextures(t0 + 300 + 1200); // two more turns of entry 15
  for (float* table : {d3_ts_UScroll, d3_ts_VScroll})
    for (int i = 0; i < 32; ++i) {
      // Both ends are allowed, since a retreating entry may stand at 1 as well as at 0.
      EXPECT_GE(table[i], 0.0f);
      EXPECT_LE(table[i], 1.0f);
    }
  EXPECT_NEAR(d3_ts_UScroll[15], 0.5f, 1e-4);
  EXPECT_NEAR(d3_ts_VScroll[31], 0.5f, 1e-4);
  EXPECT_EQ(d3_ts_VScroll[16], 0.0f);
}

TEST_F(Textures, SpeedTenSwitchesEveryTickAndFasterSpeedsAsTen) {
  // The smallest object that can be animated: one texture slot and two polygons drawing from it.
  // The parts point at each other inside the struct, so a filled Scene must not be copied or
  // moved.
  struct Scene {
    d3_StockObject geo = {};
    d3_DrawPoly polys[2] = {};
    d3_ts_Texture* slots[1] = {};
    d3_LOD lod = {};
    d3_Object obj = {};
  };
  // Builds a fresh Scene for each run and passes the same serial and ticks, so two runs differ
  // only in the speed of the texture handed in.
  auto frames_seen = [](d3_ts_Texture* first, uint32_t serial) {
    Scene s;
    s.geo.tex_columns = 1;
    s.slots[0] = first;
    s.polys[0].texture = s.polys[1].texture = first;
    s.lod.geometry = &s.geo;
    s.lod.textures = s.slots;
    s.lod.polys = s.polys;
    s.lod.poly_count = 2;
    s.obj.lod = &s.lod;
    s.obj.serial = serial;
    std::vector<int32_t> seen;
    for (uint32_t tick = 100; tick < 106; ++tick) {
      d3_ts_AnimateObjectTextures(&s.obj, tick);
      EXPECT_EQ(s.polys[0].texture, s.polys[1].texture);
      seen.push_back(s.polys[0].texture->frame);
    }
    return seen;
  };
  d3_ts_Texture* ten = d3_ts_LoadTexture("x_A_0", 255, 10u << D3_TSL_SPEED_SHIFT, 0);
  d3_ts_Texture* twelve = d3_ts_LoadTexture("x_A_0", 255, 12u << D3_TSL_SPEED_SHIFT, 0);
  d3_ts_Texture* one = d3_ts_LoadTexture("x_A_0", 255, 1u << D3_TSL_SPEED_SHIFT, 0);
  ASSERT_TRUE(ten && twelve && one);
  ASSERT_EQ(ten->frames, 3);
  const std::vector<int32_t> a = frames_seen(ten, 7);
  for (size_t i = 1; i < a.size(); ++i) EXPECT_EQ(a[i], (a[i - 1] + 1) % 3);
  EXPECT_EQ(frames_seen(twelve, 7), a);
  // Six ticks are fewer than the period of 15, so they can cross one switching point at most,
  // wherever the period happens to start.
  const std::vector<int32_t> slow = frames_seen(one, 7); // period 15: at most one switch in 6 ticks
  int switches = 0;
  for (size_t i = 1; i < slow.size(); ++i) switches += slow[i] != slow[i - 1];
  EXPECT_LE(switches, 1);
}

// Copying frame 0 copies the group: three sharers with an anim_group of their own, each
// remembering the frame it came from in source. That link lets a release of the copy hand back the
// original.
TEST_F(Textures, ATransparentCopyOfAGroupAnimatesAndReleasesAsOne) {
  d3_ts_Texture* f0 = d3_ts_LoadTexture("x_A_0", 255, 0, 0);
  ASSERT_NE(f0, nullptr);
  EXPECT_EQ(d3_ts_MakeTransparent(f0, 255, 1), f0); // opaque asked: the record itself
  d3_ts_Texture* c = d3_ts_MakeTransparent(f0, 120, 1);
  ASSERT_NE(c, nullptr);
  EXPECT_NE(c, f0);
  EXPECT_EQ(d3_ts_LiveCount, 6);
  EXPECT_NE(c->anim_group, f0->anim_group);
  EXPECT_EQ(d3_ts_MakeTransparent(c, 60, 1), c); // already translucent
  for (int32_t n = 0; n < 3; ++n) {
    d3_ts_Texture* fc = d3_ts_GetAnimFrame(index(c), n);
    ASSERT_NE(fc, nullptr);
    EXPECT_EQ(fc->anim_group, c->anim_group);
    // Still 120 after the request for 60 above, so a translucent record is returned as it is, not
    // blended again.
    EXPECT_EQ(fc->blend, 120u);
    EXPECT_EQ(fc->source, d3_ts_GetAnimFrame(index(f0), n));
    EXPECT_TRUE(fc->flags & D3_TEX_SHARED);
  }
  EXPECT_EQ(d3_ts_ReleaseTransparentCopy(c, 1), f0);
  EXPECT_EQ(d3_ts_LiveCount, 3);
  EXPECT_EQ(d3_ts_ReleaseTransparentCopy(f0, 1), f0); // no source: unchanged
  EXPECT_EQ(d3_ts_LiveCount, 3);
}

TEST_F(Textures, TheFlagsOfALoadComeBack) {
  struct Case {
    uint32_t blend, flags, scroll;
    uint8_t want_flags;
  };
  std::vector<Case> cases;
  // Speed sits above the low two bits, next to the two-sided bit: speed 10 comes back as 10 * 4 +
  // 2 = 42.
  for (uint32_t speed = 0; speed < 16; ++speed)
    cases.push_back({255, speed << D3_TSL_SPEED_SHIFT | D3_TSL_TWOSIDED, 0x5A, uint8_t(speed << 2 | 2)});
  cases.push_back({255, D3_TSL_ENVMAP | D3_TSL_MIRROR, 0xF1, D3_TSL_ENVMAP}); // mirror kept only when not opaque
  cases.push_back({128, D3_TSL_MIRROR, 0x0F, D3_TSL_MIRROR});
  cases.push_back({255 | D3_BLEND_GLOW, D3_TSL_MIRROR | D3_TSL_ENVMAP, 0x10, D3_TSL_MIRROR | D3_TSL_ENVMAP});
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.blend << " " << c.flags);
    d3_ts_Texture* t = d3_ts_LoadTexture("wall", c.blend, c.flags, c.scroll);
    ASSERT_NE(t, nullptr);
    // No case uses scroll 0, so an output that is not written fails the comparison.
    uint8_t flags = 0xFF, scroll = 0;
    d3_ts_GetTextureFlags(t, &flags, &scroll);
    EXPECT_EQ(flags, c.want_flags);
    EXPECT_EQ(scroll, c.scroll);
    // The same arguments find the same record.
    EXPECT_EQ(d3_ts_LoadTexture("wall", c.blend, flags, scroll), t);
  }
}

TEST_F(Textures, TheEntriesReachTheTextureSystemUntilReset) {
  d3_ts_Texture* t = d3_Hook.d3_ts_LoadTexture("wall", 255, 0, 0);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(d3_Hook.d3_ts_FindTexture("Wall"), t);
  EXPECT_EQ(d3_Hook.d3_ts_AddTextureRef(t, 0)->refs, 2);
  d3_Hook.d3_ts_ReleaseTexture(t);
  d3_ResetHooks();
  EXPECT_EQ(d3_Hook.d3_ts_FindTexture("wall"), nullptr);
  EXPECT_EQ(d3_Hook.d3_ts_LoadTexture("wall", 255, 0, 0), nullptr);
  // Read directly from the table: the calls after the reset returned null and left the record
  // alone.
  EXPECT_EQ(t->refs, 1);
}

TEST_F(Textures, UploadAllCountsOwnersAndWithoutADeviceMakesNoSurfaces) {
  d3_ts_LoadTexture("wall", 255, 0, 0);
  d3_ts_LoadTexture("wall", 128, 0, 0);
  d3_ts_LoadTexture("true", 255, 0, 0);
  // Static because the callback captures nothing, and such a lambda can still reach a static
  // variable.
  static std::vector<int32_t> calls;
  calls.clear();
  d3_ts_UploadAllTextures(0, [](int32_t done, int32_t i, int32_t total) { calls.push_back(done * 100 + i * 10 + total); });
  // Three records but two owners, so two calls: total is 2, i runs 0 and 1, and the first argument
  // is 1 both times, giving 100 + 0 + 2 and 100 + 10 + 2.
  EXPECT_EQ(calls, (std::vector<int32_t>{102, 112}));
  d3_ts_Texture* w = d3_ts_FindTexture("wall");
  EXPECT_EQ(w->bits, 8);
  EXPECT_EQ(w->surf, nullptr);
}

} // namespace
