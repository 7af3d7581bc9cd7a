// Engine start-up and shut-down with the real device layer over the recorder.
#include <gtest/gtest.h>

#include <cstring>

#include "engine3d/d3.h"
#include "engine3d/d3_frame.h"
#include "engine3d/d3_view.h"
#include "host/d3d.h"
#include "host/system.h"
#include "platform/bio.h"
#include "platform/err.h"
#include "platform/mem.h"
#include "platform/rnd.h"
#include "render3d/d3_ts.h"
#include "render3d/d3d.h"
#include "units/dd_vesa/dd_vesa.h"

namespace {

// Opens and closes the engine in several display modes and checks the globals, recorded device
// calls and memory blocks that result. The fixture brings the layers up in order, from error
// handling, hooks, core and memory to the host and display, and installs the render hooks last;
// TearDown closes the universes first. Tests take their request from settings() and pass it to
// d3_Open. A test that opens again must first call d3_DisposeAllUniverses and dd_Reset.
struct Open : testing::Test {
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
  }
  // The universes go while the memory manager still runs, because they give their blocks back to
  // it; m_shutdown therefore comes after them.
  void TearDown() override {
    d3_DisposeAllUniverses();
    d3_ResetHooks();
    dd_Reset();
    host_D3DReset();
    host_DDReset();
    m_shutdown();
    err_Stop();
  }
  // The request all tests start from: a view covering the whole 640 × 480 screen, with every field
  // not named here zero. Only the mode varies, and hardware is always asked for.
  static d3_Settings settings(uint8_t mode) {
    d3_Settings s = {};
    s.screen_width = 640, s.screen_height = 480, s.bits = 16;
    s.mode = mode;
    s.hardware = 1;
    s.polygon_capacity = 1000;
    s.texture_count = 64;
    s.mip_shift = 4;
    s.z_depth = 32;
    memcpy(s.compressed_format, "DXT1", 4);
    s.view_width = 640, s.view_height = 480;
    s.near_z = 4, s.far_z = 12000, s.focal = 512;
    return s;
  }
  // Adds 1 for each matching call in the recorder's list, so the result covers the time since that
  // list was last cleared.
  static int count(host_D3DOp op) {
    int n = 0;
    for (const host_D3DCall& c : host_D3DCalls()) n += c.op == op;
    return n;
  }
};

TEST_F(Open, ModesWithoutADeviceIgnoreTheHardwareWish) {
  struct Case {
    uint8_t mode;
    bool device;
  } cases[] = {{DD_MODE_DIRECTWINDOW, true}, {DD_MODE_DIRECTWINDOWSOFT, false}, {DD_MODE_FULLSCREEN, true},
               {DD_MODE_FULLSCREENSOFT, false}};
  for (const Case& c : cases) {
    const d3_Settings s = settings(c.mode);
    ASSERT_TRUE(d3_Open(&s, nullptr, nullptr)) << int(c.mode);
    EXPECT_EQ(d3_DevicePresent, c.device) << int(c.mode);
    EXPECT_EQ(d3_Hardware, c.device) << int(c.mode);
    EXPECT_EQ(d3d_Device != nullptr, c.device) << int(c.mode);
    EXPECT_EQ(d3_LoadTexture2D("BLACK", 1), nullptr); // no picture, and no device in soft modes
    d3_DisposeAllUniverses();
    dd_Reset();
  }
}

// The view starts at 100 and asks for 640, which would end at 740; the cut leaves 640 - 100 = 540
// and a right edge of 640.
TEST_F(Open, AViewWiderThanTheScreenIsCut) {
  d3_Settings s = settings(DD_MODE_FULLSCREEN);
  s.view_left = 100;
  s.view_width = 640;
  ASSERT_TRUE(d3_Open(&s, nullptr, nullptr));
  EXPECT_FLOAT_EQ(d3_View.width, 540.0f);
  EXPECT_EQ(d3_View.rect[2], 640);
}

TEST_F(Open, OpenCloseOpenKeepsTheCountersAndSetsTheViewport) {
  // The baseline is taken after the fixture's set-up, so blocks it holds itself do not count as
  // left over by a close.
  const int32_t blocks = m_GetStats().cur_blocks;
  for (int round = 0; round < 2; round++) {
    host_D3DClearCalls();
    const d3_Settings s = settings(DD_MODE_FULLSCREEN);
    ASSERT_TRUE(d3_Open(&s, nullptr, nullptr));
    EXPECT_EQ(count(HOST_D3D_OP_SETVIEWPORT2), 1) << round;
    d3_DisposeAllUniverses();
    d3_DisposeAllUniverses(); // a second close does nothing
    EXPECT_EQ(m_GetStats().cur_blocks, blocks) << round;
    EXPECT_EQ(host_D3DLiveTextures(), 0);
    dd_Reset();
  }
}

TEST_F(Open, HardwareSwitchUploadsOncePerChange) {
  const d3_Settings s = settings(DD_MODE_FULLSCREEN);
  ASSERT_TRUE(d3_Open(&s, nullptr, nullptr));
  static int uploads;
  // The hook is replaced only after d3_Open, so uploads made while opening are not counted. The
  // engine opens with hardware on: the first false is a change, the second is none, and true is
  // the next change, giving 2.
  uploads = 0;
  d3_Hook.d3_ts_UploadAllTextures = [](int32_t, void (*)(int32_t, int32_t, int32_t)) { uploads++; };
  EXPECT_FALSE(d3_SetHardwareMode(false));
  EXPECT_FALSE(d3_SetHardwareMode(false));
  EXPECT_TRUE(d3_SetHardwareMode(true));
  EXPECT_EQ(uploads, 2);
}

TEST_F(Open, RandomTableFromAFixedSeed) {
  rnd_SelectVariant(RND_DDRAW);
  rnd_Seed(777);
  rnd_LocalSeed(12345); // a machine's own table: the local stream
  const d3_Settings s = settings(DD_MODE_FULLSCREENSOFT);
  ASSERT_TRUE(d3_Open(&s, nullptr, nullptr));
  const uint32_t crc = crc32(d3_RandomTable, sizeof d3_RandomTable);
  d3_DisposeAllUniverses();
  dd_Reset();
  // Only the local stream is wound back. The second table must then equal the first, while the
  // shared state still reads 777 after two openings.
  rnd_LocalSeed(12345);
  ASSERT_TRUE(d3_Open(&s, nullptr, nullptr));
  EXPECT_EQ(crc32(d3_RandomTable, sizeof d3_RandomTable), crc);
  EXPECT_EQ(rnd_GetState(), 777u) << "the shared generator is left alone";
  // The floor module's start draws its cell layouts (twice 63 × 4 numbers) before the table.
  EXPECT_EQ(crc, 0x239A21BFu) << std::hex << crc;
}

} // namespace
