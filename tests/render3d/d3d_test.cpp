// The device layer over the recorder of the Direct3D stand-in: device choice and creation,
// formats, render states, the blend and view caches, the clear, and textures.
#include "render3d/d3d.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine3d/d3_hooks.h"
#include "engine3d/d3_view.h"
#include "host/system.h"
#include "platform/err.h"
#include "platform/mem.h"
#include "platform/reg.h"
#include "platform/vfs.h"
#include "tests/fixtures/bmp_writer.h"
#include "tests/fixtures/file_tree.h"
#include "units/dd_vesa/dd_vesa.h"

namespace {

// Brings the device layer up on made-up devices and checks what it chose and which Direct3D calls
// it sent or held back. The fixture resets the registry, display, Direct3D and hook state around
// each test; display() sets the screen mode and device() goes on to create and initialise the
// device. Devices, texture formats and the backend have to be set before those helpers run,
// because they are consulted there. Tests that look at the call log clear it just before the step
// they measure.
int g_dialogs;
int32_t g_answer;
// Takes the place of the device dialog: counts its openings and returns the answer set by the
// test. With -1 the layer falls back on a device of its own choosing.
int32_t chooser(const char*, const char* const*, int32_t, int32_t) {
  g_dialogs++;
  return g_answer;
}

// Describes a device the layer will accept, carrying its id in the last GUID byte so that a test
// can tell which one was taken.
host_D3DDevice make_device(uint8_t id, bool hardware, bool zbuffer = true) {
  host_D3DDevice d = {};
  d.guid = {uint32_t(0x10 + id), 1, 2, {3, 4, 5, 6, 7, 8, 9, id}};
  snprintf(d.description, sizeof d.description, "device %d", id);
  snprintf(d.name, sizeof d.name, "dev%d", id);
  host_D3DDeviceDesc e = {};
  e.flags = HOST_D3DDD_COLORMODEL | HOST_D3DDD_TRICAPS | HOST_D3DDD_DEVICEZBUFFERBITDEPTH;
  e.color_model = HOST_D3DCOLOR_RGB;
  e.render_bit_depth = HOST_DDBD_16;
  // The lack of a z-buffer is expressed by a flag being present, not absent, so the default of
  // true leaves raster_caps at 0.
  e.tri_caps.raster_caps = zbuffer ? 0u : uint32_t(HOST_D3DPRASTERCAPS_ZBUFFERLESSHSR);
  e.tri_caps.texture_caps = HOST_D3DPTEXTURECAPS_PERSPECTIVE;
  e.tri_caps.texture_filter_caps = HOST_D3DPTFILTERCAPS_NEAREST | HOST_D3DPTFILTERCAPS_LINEAR | HOST_D3DPTFILTERCAPS_MIPNEAREST;
  e.tri_caps.texture_blend_caps = HOST_D3DPTBLENDCAPS_MODULATE;
  e.tri_caps.shade_caps = HOST_D3DPSHADECAPS_ALPHAGOURAUDBLEND;
  e.tri_caps.src_blend_caps = HOST_D3DPBLENDCAPS_ONE | HOST_D3DPBLENDCAPS_SRCALPHA;
  e.tri_caps.dest_blend_caps = HOST_D3DPBLENDCAPS_ZERO | HOST_D3DPBLENDCAPS_ONE | HOST_D3DPBLENDCAPS_INVSRCALPHA;
  e.max_texture_width = e.max_texture_height = 256;
  e.min_texture_width = e.min_texture_height = 1;
  // One of the two descriptions is filled and the other stays zero; that is how a hardware device
  // and a software one differ here.
  if (hardware)
    d.hardware = e;
  else
    d.emulation = e;
  return d;
}

struct Layer : testing::Test {
  std::string dir;
  void SetUp() override {
    char tmpl[] = "/tmp/d3dtestXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    // Whatever follows this variable keeps its settings below the temporary directory, which
    // TearDown removes, and not in the user's own configuration.
    setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
    host_SetHeadless(true);
    host_ClearMessageBoxes();
    err_Start([] {}, nullptr, nullptr, ERR_FLAG_MSGBOX);
    m_init(1024);
    reg_Reset();
    host_DDReset();
    host_D3DReset();
    // Has to follow host_D3DReset(). FileTextures switches to the rasteriser later, before it
    // creates its device.
    host_D3DSetBackend(HOST_D3D_RECORDER);
    dd_Reset();
    d3_ResetHooks();
    g_dialogs = 0;
    g_answer = -1;
    host_DDSetChooser(chooser);
  }
  void TearDown() override {
    // Goes down in the reverse order of creation: the device first, then the display it was made
    // on, then the host state beneath both.
    d3d_ReleaseDevice();
    dd_Close();
    dd_Reset();
    host_D3DReset();
    host_DDReset();
    reg_Reset();
    m_shutdown();
    err_Stop();
    std::filesystem::remove_all(dir);
  }
  static void display() {
    ASSERT_TRUE(dd_CreateDD(DD_MODE_FULLSCREEN, 16, nullptr, 0));
    ASSERT_TRUE(dd_SetMode(640, 480, 16, DD_MODE_FULLSCREEN, nullptr, 0, 0));
  }
  // Writes the remembered device. It has to run after reg_Reset() and before d3d_CreateD3D() to
  // take part in the choice.
  static void store(const char* text) {
    int32_t key = reg_OpenKey("dd_vesa", REG_MODE_WRITE);
    reg_WriteString(key, "d3d_Guid", text);
    reg_CloseKey(key);
  }
  static void device() {
    display();
    ASSERT_TRUE(d3d_CreateD3D(16, nullptr, 0));
    // 0x31545844 is the text DXT1 with its first letter in the lowest byte, the same value that
    // TextureFormats offers as a fourcc.
    ASSERT_TRUE(d3d_InitDevice(8, 0x31545844, 16, 32));
  }
  // Copies the render and stage states out of the log in the order they were sent, so the result
  // stays valid after the log is cleared.
  static std::vector<host_D3DCall> states() {
    std::vector<host_D3DCall> out;
    for (const host_D3DCall& c : host_D3DCalls())
      if (c.op == HOST_D3D_OP_RENDERSTATE || c.op == HOST_D3D_OP_STAGESTATE) out.push_back(c);
    return out;
  }
  static int count(host_D3DOp op) {
    int n = 0;
    for (const host_D3DCall& c : host_D3DCalls()) n += c.op == op;
    return n;
  }
};

// Goes through the sources of a choice in turn: a single device, the stored GUID, the dialog, then
// the first hardware device, and device 0 when there is none. The dialog count shows how far each
// case got.
TEST_F(Layer, DeviceChoice) {
  char guid_b[DD_GUID_TEXT_SIZE];
  const host_D3DDevice b = make_device(2, true);
  dd_GuidToText(&b.guid, guid_b);
  struct Case {
    const char* name;
    std::vector<host_D3DDevice> devices;
    const char* stored; // null: no value
    int32_t answer;     // the dialog's pick
    int32_t dialogs;
    uint8_t chosen;     // the last GUID byte of the device taken
  } cases[] = {
      {"one device: no registry, no dialog", {make_device(1, true)}, nullptr, -1, 0, 1},
      {"the stored device", {make_device(1, true), b}, guid_b, -1, 0, 2},
      {"no usable value: one dialog, then its choice", {make_device(1, true), b}, "", 1, 1, 2},
      {"the zero GUID: the first hardware device", {make_device(1, false), b}, "00000000-0000-0000-0000000000000000", -1, 1, 2},
      {"all software: device 0", {make_device(1, false), make_device(3, false)}, "", -1, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The previous case's device and display are taken down before the host is reset beneath them,
    // and the chooser is installed again after that reset.
    d3d_ReleaseDevice();
    dd_Close();
    dd_Reset();
    host_DDReset();
    reg_Reset();
    host_DDSetChooser(chooser);
    // The devices and the stored value are in place before display() and d3d_CreateD3D(), after
    // which the pick and the dialog count are read.
    host_DDSetDevices(c.devices.data(), int32_t(c.devices.size()));
    if (c.stored) store(c.stored);
    g_dialogs = 0;
    g_answer = c.answer;
    display();
    ASSERT_TRUE(d3d_CreateD3D(16, nullptr, 0));
    EXPECT_EQ(g_dialogs, c.dialogs);
    EXPECT_EQ(d3d_UsedCard.Guid.data4[7], c.chosen);
  }
}

// The device has only the emulation description, so its z-buffer must lie in memory the processor
// can reach. The surface itself is asked, not the request that made it.
TEST_F(Layer, SoftwareDeviceKeepsItsZBufferInSystemMemory) {
  const host_D3DDevice d[] = {make_device(1, false)};
  host_DDSetDevices(d, 1);
  device();
  ASSERT_NE(d3d_ZBuffer, nullptr);
  host_DDSurfaceDesc desc;
  host_DDSurfaceGetSurfaceDesc(d3d_ZBuffer, &desc);
  EXPECT_NE(desc.caps & HOST_DDSCAPS_SYSTEMMEMORY, 0u);
  EXPECT_EQ(desc.format.bit_count, 32u);
}

// Without a z-buffer, turning z on must be refused without a call to the device, yet the scene
// start still has to switch z off explicitly.
TEST_F(Layer, WithoutAZBufferFlag) {
  const host_D3DDevice d[] = {make_device(1, true, false)};
  host_DDSetDevices(d, 1);
  device();
  EXPECT_EQ(d3d_ZBuffer, nullptr);
  host_D3DClearCalls();
  EXPECT_FALSE(d3d_SetZMode(true));
  EXPECT_TRUE(host_D3DCalls().empty());
  d3d_BeginScene(false, 0, true);
  // Starts false and is overwritten by each z-enable call, so the test fails if none is sent or if
  // the last one is not 0.
  bool zenable_zero = false;
  for (const host_D3DCall& c : states())
    if (c.op == HOST_D3D_OP_RENDERSTATE && c.a == HOST_D3DRS_ZENABLE) zenable_zero = c.b == 0;
  EXPECT_TRUE(zenable_zero);
}

TEST_F(Layer, TextureFormats) {
  const host_DDPixelFormat argb4444 = {HOST_DDPF_RGB | HOST_DDPF_ALPHAPIXELS, 16, 0x0F00, 0xF0, 0xF, 0xF000, 0};
  const host_DDPixelFormat p8 = {HOST_DDPF_RGB | HOST_DDPF_PALETTEINDEXED8, 8, 0, 0, 0, 0, 0};
  const host_DDPixelFormat rgb565 = {HOST_DDPF_RGB, 16, 0xF800, 0x7E0, 0x1F, 0, 0};
  const host_DDPixelFormat rgb555 = {HOST_DDPF_RGB, 16, 0x7C00, 0x3E0, 0x1F, 0, 0};
  const host_DDPixelFormat xrgb = {HOST_DDPF_RGB, 32, 0xFF0000, 0xFF00, 0xFF, 0, 0};
  const host_DDPixelFormat dxt1 = {HOST_DDPF_FOURCC, 0, 0, 0, 0, 0, 0x31545844};
  // A palette format or DXT1 becomes the main format, otherwise the 16-bit one serves as main too.
  // The green mask tells which format became alt: 0x7E0 is the six green bits of 565, 0x3E0 the
  // five of 555.
  struct Case {
    const char* name;
    std::vector<host_DDPixelFormat> offered;
    int32_t main_bits;
    uint32_t fourcc;
    uint32_t alt_green;
    uint8_t match;
  } cases[] = {
      {"the stand-in's own list", {argb4444, p8, rgb565, xrgb}, 8, 0, 0x7E0, 1},
      {"DXT1 offered", {dxt1, p8, rgb565}, 4, 0x31545844, 0x7E0, 1},
      {"alpha formats skipped", {argb4444}, 0, 0, 0, 0},
      {"the display match is kept against larger masks", {rgb565, rgb555}, 16, 0, 0x7E0, 1},
      {"a later match replaces a non-matching format", {rgb555, rgb565}, 16, 0, 0x7E0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    d3d_ReleaseDevice();
    dd_Close();
    dd_Reset();
    host_DDReset();
    host_D3DSetTextureFormats(c.offered.data(), int32_t(c.offered.size()));
    device();
    EXPECT_EQ(d3d_UsedTexFormat.main_bits, c.main_bits);
    EXPECT_EQ(d3d_UsedTexFormat.fourcc, c.fourcc);
    EXPECT_EQ(d3d_UsedTexFormat.alt.g_mask, c.alt_green);
    EXPECT_EQ(d3d_UsedTexFormat.display_match, c.match);
  }
}

TEST_F(Layer, ZFormats) {
  const auto z = [](uint32_t bits) { return host_DDPixelFormat{HOST_DDPF_ZBUFFER, bits, 0, 0, 0, 0, 0}; };
  struct Case {
    std::vector<host_DDPixelFormat> offered;
    int32_t wanted;
    uint32_t chosen;
  } cases[] = {
      // Unsigned distances: a format below the wanted depth never replaces the one held.
      {{z(16), z(24), z(32)}, 32, 32}, {{z(32), z(16)}, 24, 32}, {{z(16), z(24)}, 32, 16},
      {{z(24), z(16)}, 16, 16},        {{z(24), z(32)}, 24, 24},
  };
  // The order of the offers counts. With 32 wanted, 16 then 24 ends at 16: as unsigned numbers 24
  // - 32 is 4294967288 and 16 - 32 is 4294967280, so 24 seems further away. With 24 wanted, 32 is
  // 8 away and the 16 after it wraps to a huge distance.
  for (const Case& c : cases) {
    d3d_ZFormat f = {};
    f.wanted_depth = c.wanted;
    // Calls the enumeration callback directly, with the zeroed format in f standing for nothing
    // held yet.
    for (const host_DDPixelFormat& p : c.offered) d3d_EnumZBufferFormatsCallback(&p, &f);
    EXPECT_EQ(f.format.bit_count, c.chosen) << c.wanted;
  }
}

// The first call has no earlier state to compare with and sends the lot, depth and culling ahead
// of the stage states. Later calls send what changed.
TEST_F(Layer, RenderStatesFirstInFullThenDifferences) {
  device();
  host_D3DClearCalls();
  d3d_RenderSettings s = {{0x5E, 1}, 3, 2};
  d3d_SetRenderStates(&s);
  const std::vector<host_D3DCall> first = states();
  ASSERT_GE(first.size(), 15u);
  EXPECT_EQ(first[0].a, uint32_t(HOST_D3DRS_ZENABLE));
  EXPECT_EQ(first[1].a, uint32_t(HOST_D3DRS_ZFUNC));
  EXPECT_EQ(first[2].a, uint32_t(HOST_D3DRS_CULLMODE));
  EXPECT_EQ(first[3].op, HOST_D3D_OP_STAGESTATE);
  host_D3DClearCalls();
  s.fillmode = 2;
  d3d_SetRenderStates(&s);
  const std::vector<host_D3DCall> later = states();
  // The changed fill mode, plus z-enable, which is sent again although nothing about it was
  // altered.
  ASSERT_EQ(later.size(), 2u);
  EXPECT_EQ(later[0].a, uint32_t(HOST_D3DRS_ZENABLE));
  EXPECT_EQ(later[1].a, uint32_t(HOST_D3DRS_FILLMODE));
  EXPECT_EQ(later[1].b, 2u);
}

TEST_F(Layer, BlendCache) {
  device();
  d3d_BeginScene(false, 0, true);
  host_D3DClearCalls();
  // The three calls depend on each other: each starts from the state the one before left behind,
  // so reordering them changes what is being tested.
  EXPECT_TRUE(d3d_SetBlendMode(false, false, true)); // opaque keyed: alpha test
  EXPECT_FALSE(d3d_SetBlendMode(true, false, true)); // blending stays, alpha test off
  EXPECT_TRUE(d3d_SetBlendMode(false, false, true)); // after translucent: blending off, test on
  host_D3DClearCalls();
  // The mode equals the one set last, so five repeats must send nothing. Without the cache each
  // would add calls to the log.
  for (int i = 0; i < 5; i++) d3d_SetBlendMode(false, false, true);
  EXPECT_TRUE(host_D3DCalls().empty());
}

TEST_F(Layer, ViewOnceAndClearOncePerFrame) {
  device();
  host_D3DClearCalls();
  d3d_SetView(640, 480, 0, 0, 4, 12000);
  d3d_SetView(640, 480, 0, 0, 4, 12000);
  EXPECT_EQ(count(HOST_D3D_OP_SETVIEWPORT2), 1);
  EXPECT_EQ(count(HOST_D3D_OP_TRANSFORM), 3);
  // Marks both buffers as not cleared, whatever start-up left, so the first clear is due. That
  // clear sets the marks, which silences the second, and the flip makes a new one due.
  dd_TargetCleared = dd_ZCleared = 0;
  d3d_ClearViewport();
  d3d_ClearViewport();
  EXPECT_EQ(count(HOST_D3D_OP_CLEAR2), 1);
  dd_Flip();
  d3d_ClearViewport();
  EXPECT_EQ(count(HOST_D3D_OP_CLEAR2), 2);
}

// The vertices are never filled in, as only the number of draw calls matters. The pointer from one
// d3d_GetVertexBuffer() serves the refused calls and the drawn one alike.
TEST_F(Layer, FewerThanThreeVerticesDrawNothing) {
  device();
  d3d_BeginScene(false, 0, true);
  int32_t capacity = 0;
  D3D_VERTEX_STRUCT* v = d3d_GetVertexBuffer(&capacity);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(capacity, 2048);
  host_D3DClearCalls();
  for (int32_t n : {0, 1, 2}) d3d_DrawTriangles(v, n);
  EXPECT_EQ(count(HOST_D3D_OP_DRAW), 0);
  d3d_DrawTriangles(v, 3);
  EXPECT_EQ(count(HOST_D3D_OP_DRAW), 1);
}

TEST_F(Layer, MipLevels) {
  device();
  struct Case {
    // Each result is the smaller of shift + 1 and the number of edges down to 4. Edge 256 with
    // shift 7 allows 8 but has only 256, 128, 64, 32, 16, 8 and 4, so 7; edge 8 has 8 and 4, so 2.
    int32_t edge, shift, levels;
  } cases[] = {{256, 4, 5}, {256, 7, 7}, {8, 4, 2}, {4, 4, 1}};
  for (const Case& c : cases) EXPECT_EQ(d3d_MipLevels(c.edge, c.shift), c.levels) << c.edge << " " << c.shift;
}

TEST_F(Layer, FileTextures) {
  // Chosen before device() because this test reads sizes and palettes back from real surfaces.
  host_D3DSetBackend(HOST_D3D_RASTER);
  device();
  std::vector<uint8_t> px(256 * 256, 3);
  uint8_t pal[9] = {1, 2, 3, 40, 50, 60, 70, 80, 90};
  ASSERT_TRUE(ftree_WriteFile(dir + "/T.BMP", bmpw_Encode8(256, 256, px.data(), pal, 3, 3, false)));
  ASSERT_EQ(vfs_init(dir.c_str(), VFS_MODE_UPPER), 1);
  const std::string path = "T.BMP";
  host_DDSurface* s = nullptr;
  host_D3DTexture* t = nullptr;
  struct Case {
    // Reduction comes first, then the card's limit: 256 is halved to 128, which fits a limit of
    // 256 but is halved again for a limit of 64.
    int32_t reduction, max, edge;
  } cases[] = {{1, 256, 128}, {1, 64, 64}, {0, 256, 256}};
  for (const Case& c : cases) {
    d3d_UsedCard.max_tex_width = d3d_UsedCard.max_tex_height = c.max;
    d3d_LoadTexture(path.c_str(), &d3d_UsedTexFormat.main, &s, &t, 0, c.reduction, 256, 256);
    ASSERT_NE(s, nullptr);
    host_DDSurfaceDesc d;
    host_DDSurfaceGetSurfaceDesc(s, &d);
    EXPECT_EQ(d.width, c.edge);
    host_DDPalette* p = nullptr;
    ASSERT_EQ(host_DDSurfaceGetPalette(s, &p), HOST_DD_OK);
    host_DDPaletteEntry e[2];
    // Copies the entries out, so the palette reference can be dropped before they are checked.
    // Their flags byte carries the alpha.
    host_DDPaletteGetEntries(p, 0, 2, e);
    host_DDPaletteRelease(p);
    EXPECT_EQ(e[0].flags, 0);   // entry 0: alpha 0, the key
    EXPECT_EQ(e[1].flags, 255);
    EXPECT_EQ(e[1].red, 40);
  }
  // A picture whose header disagrees with the size it was measured at is refused.
  d3d_LoadTexture(path.c_str(), &d3d_UsedTexFormat.main, &s, &t, 0, 0, 128, 128);
  EXPECT_EQ(s, nullptr);
  EXPECT_EQ(t, nullptr);
  // Both pointers are null after the refusal, so this also shows that releasing nothing is
  // accepted.
  d3d_ReleaseTexture(&s, &t);
  // Ended here because the fixture does not start the file system and so does not close it.
  vfs_exit(0);
}

TEST_F(Layer, DynamicTextures) {
  device();
  host_DDSurface* s = nullptr;
  host_D3DTexture* t = nullptr;
  d3d_PixelFormat bad = d3d_UsedTexFormat.alt;
  bad.fourcc = 0x31545844;
  d3d_CreateDynamicTexture(64, &bad, &s, &t, 0, nullptr, 0); // reported, goes on
  d3d_ReleaseTexture(&s, &t);
  const uint8_t pal[6] = {9, 9, 9, 200, 100, 50};
  d3d_CreateDynamicTexture(32, &d3d_UsedTexFormat.main, &s, &t, 2, pal, 4);
  ASSERT_NE(s, nullptr);
  ASSERT_NE(t, nullptr);
  host_DDSurfaceDesc d;
  host_DDSurfaceGetSurfaceDesc(s, &d);
  // Edge 32 gives the levels 32, 16, 8, 4 and 2.
  EXPECT_EQ(d.mip_count, 5);
  // Writing the top level and copying reaches the last level.
  host_DDSurfaceLock(s, nullptr, &d, 0);
  // Uses the pitch, since a row may be longer than its pixels. One value throughout means that
  // each smaller level must hold it too, whichever pixels it is made from.
  memset(d.surface, 1, size_t(d.pitch) * size_t(d.height));
  host_DDSurfaceUnlock(s, nullptr);
  EXPECT_EQ(d3d_CopyTexture(s, nullptr), HOST_DD_OK);
  host_DDSurface* level = s;
  // The walk holds one reference to the level it stands on: it gets one with the next level and
  // drops the last. This extra one protects s, which is released separately at the end. Four steps
  // lead from edge 32 to 2.
  host_DDSurfaceAddRef(level);
  for (int i = 0; i < 4; i++) {
    host_DDSurface* next = nullptr;
    ASSERT_EQ(host_DDSurfaceGetAttachedSurface(level, HOST_DDSCAPS_MIPMAP, &next), HOST_DD_OK);
    host_DDSurfaceRelease(level);
    level = next;
  }
  host_DDSurfaceLock(level, nullptr, &d, 0);
  EXPECT_EQ(d.width, 2);
  EXPECT_EQ(static_cast<uint8_t*>(d.surface)[0], 1);
  host_DDSurfaceUnlock(level, nullptr);
  host_DDSurfaceRelease(level);
  d3d_ReleaseTexture(&s, &t);
  // Counts both creations of this test, so a texture left over from the refused format would show
  // here as well.
  EXPECT_EQ(host_D3DLiveTextures(), 0);
}

} // namespace
