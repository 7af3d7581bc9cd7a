// Memory accounting of the texture table through its hook entries: a texture's bytes with
// and without mip maps and frames, a sharing texture that counts its owner once, the reset.
#include <gtest/gtest.h>

#include "engine3d/d3_hooks.h"
#include "host/system.h"
#include "platform/err.h"
#include "platform/mem.h"
#include "render3d/d3_ts.h"

namespace {

struct TextureMem : testing::Test {
  void SetUp() override {
    host_SetHeadless(true);
    err_Start([] {}, nullptr, nullptr, 0);
    m_init(4096);
    d3_ResetHooks();
    r3_InstallHooks();
    InitTextures(8, 0, 0, 4);
    ASSERT_NE(d3_ts_Table, nullptr);
  }
  void TearDown() override {
    for (int32_t i = 0; i < d3_ts_TableSize; ++i) d3_ts_Table[i] = d3_ts_Texture{};
    d3_ts_ExitTextures();
    d3_ResetHooks();
    m_shutdown();
    err_Stop();
  }
  // A record with an image (the surface is never touched here).
  d3_ts_Texture* record(int32_t i, int32_t size, uint8_t bits, uint8_t flags) {
    static int dummy_surface;
    d3_ts_Texture& t = d3_ts_Table[i];
    t = d3_ts_Texture{};
    t.refs = 1;
    t.size = size;
    t.bits = bits;
    t.flags = flags;
    t.surf = reinterpret_cast<host_DDSurface*>(&dummy_surface);
    return &t;
  }
};

TEST_F(TextureMem, SizesFramesAndSharing) {
  d3_ts_Texture* plain = record(0, 16, 16, D3_TEX_NOMIP);
  d3_ts_Texture* mipped = record(1, 16, 8, 0);
  d3_ts_Texture* animated = record(2, 8, 32, D3_TEX_NOMIP);
  animated->frames = 3;
  d3_ts_Texture* sharer = record(3, 16, 16, D3_TEX_SHARED);
  sharer->mask = 0; // owned by record 0
  d3_ts_Texture* blank = record(4, 16, 16, 0);
  blank->surf = nullptr;
  EXPECT_EQ(d3_Hook.d3_TextureMemSize(mipped, 1), 128 + int32_t(16 * 16 * 4 * 0.33333334f));
  EXPECT_EQ(d3_Hook.d3_TextureMemSize(animated, 1), 128 + 8 * 8 * 4 * 3);
  EXPECT_EQ(d3_Hook.d3_TextureMemSize(blank, 1), 128);
  EXPECT_EQ(d3_Hook.d3_TextureMemSize(sharer, 1), 128 + 16 * 16 * 2); // the owner's bytes
  EXPECT_EQ(d3_Hook.d3_TextureMemSize(plain, 1), 0);                   // counted through its sharer
  EXPECT_EQ(d3_Hook.d3_TextureMemSize(sharer, 1), 0);
  d3_Hook.TexturesResetCounted();
  EXPECT_EQ(d3_Hook.d3_TextureMemSize(animated, 0), 128 + 8 * 8 * 4);
  EXPECT_EQ(d3_Hook.d3_TextureMemSize(plain, 1), 128 + 16 * 16 * 2);
  EXPECT_EQ(d3_Hook.d3_TextureMemSize(sharer, 1), 128); // a counted owner
  EXPECT_EQ(d3_Hook.d3_TextureMemSize(nullptr, 1), 0);
}

} // namespace
