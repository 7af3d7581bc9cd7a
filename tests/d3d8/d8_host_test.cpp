// The Direct3D 8 stand-in on EGL without a surface: draws read back from the frame-buffer
// object (probes with a tolerance), the present pass's ramp, device loss and reset, buffer
// locks, and the picture decoder with hostile files.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "d3d8/d8_vesa.h"
#include "tests/d3d8/d8_support.h"
#include "tests/fixtures/bmp_writer.h"
#include "tests/fixtures/file_tree.h"

using namespace d8test;

namespace {

// Exercises the Direct3D 8 calls through what a caller can observe: pixels, result codes, locked
// memory and resource counts. The StandIn tests work on the device behind the global
// d8::dd_Device, opened before each test and closed after it. They set the states, shader and
// buffers they need, draw, and read back. The Picture tests need no device and pass BMP bytes
// straight to the decoder. TLVertex goes to the draws as raw memory with its size as the stride,
// so its field order must match HOST_D8FVF_XYZRHW | HOST_D8FVF_DIFFUSE: four floats, then the
// packed colour.
struct TLVertex {
  float x, y, z, rhw;
  uint32_t colour;
};

class StandIn : public ::testing::Test {
protected:
  // A fatal failure here makes gtest skip the test body, so no test goes on to use a device that
  // failed to open; TearDown still runs.
  void SetUp() override { ASSERT_TRUE(OpenDevice()) << "no GL device (EGL surfaceless, llvmpipe)"; }
  void TearDown() override { CloseDevice(); }
  host_D8Device* dev() { return d8::dd_Device; }
};

// The triangle's legs are 200 pixels long, so a pixel is inside while x + y < 200: (20, 20) must
// be red, and (300, 220) must still show the clear colour.
TEST_F(StandIn, ClearsAndDrawsPreTransformedTriangles) {
  ASSERT_EQ(host_D8Clear(dev(), HOST_D8CLEAR_TARGET | HOST_D8CLEAR_ZBUFFER, 0xFF204080u, 1.0f, 0), HOST_D8_OK);
  // A triangle over the top-left corner, red, with z off.
  const TLVertex tri[3] = {{0, 0, 0.5f, 1, 0xFFFF0000u}, {200, 0, 0.5f, 1, 0xFFFF0000u}, {0, 200, 0.5f, 1, 0xFFFF0000u}};
  host_D8SetRenderState(dev(), HOST_D8RS_ZENABLE, 0);
  // With culling off the winding can't hide the triangle, so a wrong pixel points at the coverage
  // or the colour.
  host_D8SetRenderState(dev(), HOST_D8RS_CULLMODE, HOST_D8CULL_NONE);
  // The positions are already in pixels with rhw 1, so no matrices are set for this draw.
  host_D8SetVertexShader(dev(), HOST_D8FVF_XYZRHW | HOST_D8FVF_DIFFUSE);
  ASSERT_EQ(host_D8DrawPrimitiveUP(dev(), HOST_D8PT_TRIANGLELIST, 1, tri, sizeof(TLVertex)), HOST_D8_OK);
  EXPECT_TRUE(Near(Pixel(20, 20), 0xFF0000)) << std::hex << Pixel(20, 20);
  EXPECT_TRUE(Near(Pixel(300, 220), 0x204080)) << std::hex << Pixel(300, 220);
  // Too few vertices for the count is refused, not read past.
  EXPECT_LT(host_D8DrawPrimitive(dev(), HOST_D8PT_TRIANGLELIST, 0, 1), 0); // no stream
}

// No cull mode is set here: the test relies on a newly opened device starting with
// counter-clockwise culling.
TEST_F(StandIn, CullsByScreenWinding) {
  host_D8Clear(dev(), HOST_D8CLEAR_TARGET, 0xFF000000u, 1.0f, 0);
  host_D8SetRenderState(dev(), HOST_D8RS_ZENABLE, 0);
  host_D8SetVertexShader(dev(), HOST_D8FVF_XYZRHW | HOST_D8FVF_DIFFUSE);
  // Clockwise on the screen (y down): kept by the default counter-clockwise culling.
  const TLVertex cw[3] = {{0, 0, 0, 1, 0xFF00FF00u}, {100, 0, 0, 1, 0xFF00FF00u}, {0, 100, 0, 1, 0xFF00FF00u}};
  // Runs down first and then back up to the right, which is counter-clockwise with y pointing
  // down.
  const TLVertex ccw[3] = {{200, 0, 0, 1, 0xFF00FF00u}, {200, 100, 0, 1, 0xFF00FF00u}, {300, 0, 0, 1, 0xFF00FF00u}};
  host_D8DrawPrimitiveUP(dev(), HOST_D8PT_TRIANGLELIST, 1, cw, sizeof(TLVertex));
  host_D8DrawPrimitiveUP(dev(), HOST_D8PT_TRIANGLELIST, 1, ccw, sizeof(TLVertex));
  EXPECT_TRUE(Near(Pixel(10, 10), 0x00FF00));
  // (210, 10) lies 10 pixels in from both legs, inside the second triangle's area, so black here
  // means it was culled and not that the probe missed it.
  EXPECT_TRUE(Near(Pixel(210, 10), 0x000000));
}

TEST_F(StandIn, LightsTransformedGeometryWithTheMaterial) {
  host_D8Clear(dev(), HOST_D8CLEAR_TARGET | HOST_D8CLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
  // Six floats, in the order HOST_D8FVF_XYZ | HOST_D8FVF_NORMAL expects; sizeof(V) is the stream's
  // stride further down.
  struct V {
    float x, y, z, nx, ny, nz;
  };
  // A quad at z 10 facing the camera (normal towards -z), clockwise seen from the camera.
  const V quad[4] = {{-5, 5, 10, 0, 0, -1}, {5, 5, 10, 0, 0, -1}, {-5, -5, 10, 0, 0, -1}, {5, -5, 10, 0, 0, -1}};
  // The two triangles share the diagonal 1-2 and have the same winding, so the default culling
  // keeps both.
  const uint16_t idx[6] = {0, 1, 2, 2, 1, 3};
  host_D8Matrix proj = {};
  // Puts z into w, so x and y are divided by the depth: the corner (5, 5, 10) lands at 0.5, 0.5
  // and the quad fills the middle half of the view each way. Depth becomes (10 - 1) / 10 = 0.9,
  // inside the 0 to 1 range.
  proj.m[0][0] = 1, proj.m[1][1] = 1, proj.m[2][2] = 1.0f, proj.m[2][3] = 1, proj.m[3][2] = -1.0f;
  host_D8SetTransform(dev(), HOST_D8TS_PROJECTION, &proj);
  host_D8Light l = {};
  l.type = HOST_D8LIGHT_DIRECTIONAL;
  l.diffuse = {1, 1, 1, 1};
  // The light travels along +z, straight against the quad's normal, so the diffuse term is at its
  // full 1.
  l.direction = {0, 0, 1};
  host_D8SetLight(dev(), 0, &l);
  host_D8LightEnable(dev(), 0, 1);
  host_D8Material m = {};
  // Full light times 0.8 gives 0.8 x 255 = 204, the 0xCC expected in green; red and blue stay 0.
  m.diffuse = {0, 0.8f, 0, 1};
  host_D8SetMaterial(dev(), &m);
  host_D8Buffer *vb = nullptr, *ib = nullptr;
  ASSERT_EQ(host_D8CreateVertexBuffer(dev(), sizeof quad, 0, HOST_D8FVF_XYZ | HOST_D8FVF_NORMAL, HOST_D8POOL_MANAGED, &vb), 0);
  ASSERT_EQ(host_D8CreateIndexBuffer(dev(), sizeof idx, 0, HOST_D8FMT_INDEX16, HOST_D8POOL_MANAGED, &ib), 0);
  uint8_t* p = nullptr;
  // Offset 0 with size 0 locks the whole buffer.
  ASSERT_EQ(host_D8BufferLock(vb, 0, 0, &p, 0), 0);
  memcpy(p, quad, sizeof quad);
  host_D8BufferUnlock(vb);
  ASSERT_EQ(host_D8BufferLock(ib, 0, 0, &p, 0), 0);
  memcpy(p, idx, sizeof idx);
  host_D8BufferUnlock(ib);
  host_D8SetVertexShader(dev(), HOST_D8FVF_XYZ | HOST_D8FVF_NORMAL);
  host_D8SetStreamSource(dev(), 0, vb, sizeof(V));
  host_D8SetIndices(dev(), ib, 0);
  // Vertices 0 to 3 are declared as the range in use, and two triangles consume all six indices.
  ASSERT_EQ(host_D8DrawIndexedPrimitive(dev(), HOST_D8PT_TRIANGLELIST, 0, 4, 0, 2), HOST_D8_OK);
  EXPECT_TRUE(Near(Pixel(160, 120), 0x00CC00, 8)) << std::hex << Pixel(160, 120);
  // An index past the vertices is refused.
  ASSERT_EQ(host_D8BufferLock(ib, 0, 2, &p, 0), 0);
  // Only the first index is replaced; with four vertices the highest valid one is 3. The other
  // five stay good, so one bad index is enough to refuse the whole draw.
  const uint16_t bad = 9;
  memcpy(p, &bad, 2);
  host_D8BufferUnlock(ib);
  // The same call succeeded above, so the changed index is the only thing that can cause the
  // refusal.
  EXPECT_EQ(host_D8DrawIndexedPrimitive(dev(), HOST_D8PT_TRIANGLELIST, 0, 4, 0, 2), HOST_D8_INVALIDCALL);
  host_D8BufferRelease(vb);
  host_D8BufferRelease(ib);
}

TEST_F(StandIn, PresentAppliesTheRampAndLeavesTheBackBuffer) {
  host_D8Clear(dev(), HOST_D8CLEAR_TARGET, 0xFF808080u, 1.0f, 0);
  host_D8GammaRamp ramp;
  for (int i = 0; i < 256; i++) {
    // i * 257 widens 8 bits to 16, since 255 x 257 = 65535. Grey 0x80 is entry 128: green gives
    // 128 x 257 = 0x8080, the inverted red 65535 - 32896 = 0x7F7F, and blue is full everywhere, so
    // the presented pixel is 0x7F80FF.
    ramp.red[i] = uint16_t(65535 - i * 257);
    ramp.green[i] = uint16_t(i * 257);
    ramp.blue[i] = 65535;
  }
  host_D8SetGammaRamp(dev(), 0, &ramp);
  ASSERT_EQ(host_D8Present(dev()), HOST_D8_OK);
  std::vector<uint32_t> px(size_t(W) * H);
  ASSERT_TRUE(host_D8ReadPresented(dev(), px.data(), px.size()));
  EXPECT_TRUE(Near(px[size_t(100) * W + 100], 0x7F80FF, 2)) << std::hex << px[size_t(100) * W + 100];
  // Blue is the telling channel: had the ramp been written into the back buffer, it would read
  // 0xFF here instead of 0x80.
  EXPECT_TRUE(Near(Pixel(100, 100), 0x808080, 1));
}

// Walks the device through its loss: lost, where present and reset both fail; then ready for a
// reset, which is still refused while default-pool resources live; then working again once they
// are released.
TEST_F(StandIn, ResetNeedsTheDefaultPoolEmpty) {
  host_D8Buffer* vb = nullptr;
  ASSERT_EQ(host_D8CreateVertexBuffer(dev(), 64, HOST_D8USAGE_DYNAMIC, 0x44, HOST_D8POOL_DEFAULT, &vb), 0);
  // Taken while the vertex buffer is still alive, so the difference at the end counts only what
  // this test releases.
  const host_D8Counts before = host_D8TestCounts(dev());
  host_D8TestLoseDevice(dev());
  EXPECT_EQ(host_D8TestCooperativeLevel(dev()), HOST_D8_DEVICELOST);
  EXPECT_EQ(host_D8Present(dev()), HOST_D8_DEVICELOST);
  EXPECT_EQ(host_D8Reset(dev(), &d8::dd_PresentParams), HOST_D8_DEVICELOST);
  host_D8TestAllowReset(dev());
  EXPECT_EQ(host_D8TestCooperativeLevel(dev()), HOST_D8_DEVICENOTRESET);
  // This refusal must leave the device able to be reset, because the same call is repeated after
  // the releases and has to succeed.
  EXPECT_EQ(host_D8Reset(dev(), &d8::dd_PresentParams), HOST_D8_INVALIDCALL);
  host_D8BufferRelease(vb);
  d8::dd_ReleaseDeviceObjects(); // the line buffer
  EXPECT_EQ(host_D8Reset(dev(), &d8::dd_PresentParams), HOST_D8_OK);
  EXPECT_EQ(host_D8TestCooperativeLevel(dev()), HOST_D8_OK);
  const host_D8Counts after = host_D8TestCounts(dev());
  EXPECT_EQ(after.default_live, 0);
  // The two are the vertex buffer created above and the line buffer.
  EXPECT_EQ(after.default_released - before.default_released, 2);
  // The two refused resets don't count.
  EXPECT_EQ(after.resets, 1);
}

TEST_F(StandIn, RendersIntoASquareTextureWithoutDepth) {
  // The render-target check: the alpha formats the shadows want and what the adapter shows.
  const struct {
    uint32_t format;
    bool passes;
  } formats[] = {{HOST_D8FMT_A8, true}, {HOST_D8FMT_A8R8G8B8, true}, {HOST_D8FMT_X8R8G8B8, true},
                 {HOST_D8FMT_A1R5G5B5, false}, {HOST_D8FMT_R3G3B2, false}};
  // The check answers with a result code, where zero or more means the format is supported;
  // comparing that with passes covers both outcomes in one loop.
  for (const auto& f : formats)
    EXPECT_EQ(host_D8CheckDeviceFormat(d8::dd_D3D, 0, HOST_D8DEVTYPE_HAL, HOST_D8FMT_X8R8G8B8,
                                       HOST_D8USAGE_RENDERTARGET, HOST_D8RTYPE_TEXTURE, f.format) >= 0,
              f.passes)
        << f.format;
  host_D8RenderToSurface* rts = nullptr;
  EXPECT_LT(host_D8CreateRenderToSurface(dev(), 32, 32, HOST_D8FMT_A8, 1, HOST_D8FMT_D16, &rts), 0); // no depth here
  ASSERT_EQ(host_D8CreateRenderToSurface(dev(), 32, 32, HOST_D8FMT_A8, 0, 0, &rts), HOST_D8_OK);
  host_D8Texture* target = nullptr;
  ASSERT_EQ(host_D8CreateTexture(dev(), 32, 32, 1, HOST_D8USAGE_RENDERTARGET, HOST_D8FMT_A8, HOST_D8POOL_DEFAULT,
                                 &target), HOST_D8_OK);
  // Half the helper's 32 x 32 size, to be refused as a target below.
  host_D8Texture* small = nullptr;
  ASSERT_EQ(host_D8CreateTexture(dev(), 16, 16, 1, HOST_D8USAGE_RENDERTARGET, HOST_D8FMT_A8, HOST_D8POOL_DEFAULT,
                                 &small), HOST_D8_OK);
  // wide is 64 across, beyond the 32-pixel target, so beginning a scene with it has to fail.
  const host_D8Viewport vp = {0, 0, 32, 32, 0.0f, 1.0f}, wide = {0, 0, 64, 32, 0.0f, 1.0f};
  EXPECT_LT(host_D8RenderToSurfaceBeginScene(rts, small, 0, &vp), 0); // another size
  EXPECT_LT(host_D8RenderToSurfaceBeginScene(rts, target, 0, &wide), 0);
  // Colours the back buffer before the target scene; the probe after the scene shows that neither
  // the target's clear nor its triangle reached it.
  host_D8Clear(dev(), HOST_D8CLEAR_TARGET, 0xFF204080u, 1.0f, 0);
  ASSERT_EQ(host_D8RenderToSurfaceBeginScene(rts, target, 0, &vp), HOST_D8_OK);
  EXPECT_LT(host_D8BeginScene(dev()), 0); // one scene at a time
  // Inside the scene the clear goes to the texture, giving it alpha 0 everywhere.
  host_D8Clear(dev(), HOST_D8CLEAR_TARGET, 0, 1.0f, 0);
  // A white triangle over the target's top-left half, z on (the target has none to test).
  const TLVertex tri[3] = {{0, 0, 0.9f, 1, 0xFFFFFFFFu}, {32, 0, 0.9f, 1, 0xFFFFFFFFu}, {0, 32, 0.9f, 1, 0xFFFFFFFFu}};
  host_D8SetRenderState(dev(), HOST_D8RS_ZENABLE, 1);
  host_D8SetRenderState(dev(), HOST_D8RS_CULLMODE, HOST_D8CULL_NONE);
  host_D8SetVertexShader(dev(), HOST_D8FVF_XYZRHW | HOST_D8FVF_DIFFUSE);
  ASSERT_EQ(host_D8DrawPrimitiveUP(dev(), HOST_D8PT_TRIANGLELIST, 1, tri, sizeof(TLVertex)), HOST_D8_OK);
  ASSERT_EQ(host_D8RenderToSurfaceEndScene(rts), HOST_D8_OK);
  host_D8LockedRect r = {};
  ASSERT_EQ(host_D8TextureLock(target, 0, &r, 0), HOST_D8_OK);
  // The lock hands out this alpha-only target as 32-bit texels with the alpha in the top byte, 32
  // to a row. Texel (2, 2) is inside the triangle since 2 + 2 < 32; (30, 30) is not.
  const uint32_t* px = static_cast<const uint32_t*>(r.bits);
  EXPECT_EQ(px[2 * 32 + 2], 0xFF000000u);   // inside: the alpha, no colour
  EXPECT_EQ(px[30 * 32 + 30], 0x00000000u); // outside: the clear
  host_D8TextureUnlock(target, 0);
  // The back buffer and its viewport are back.
  EXPECT_TRUE(Near(Pixel(20, 20), 0x204080)) << std::hex << Pixel(20, 20);
  host_D8Viewport now = {};
  host_D8GetViewport(dev(), &now);
  // The scene ran with a 32 x 32 viewport; ending it has to bring back the one for the whole back
  // buffer.
  EXPECT_EQ(now.width, W);
  // The target counts in the default pool.
  EXPECT_GE(host_D8TestCounts(dev()).default_live, 3);
  host_D8RenderToSurfaceRelease(rts);
  host_D8TextureRelease(target);
  host_D8TextureRelease(small);
}

// Follows one 40-byte buffer through its locks: which ranges are accepted, and when the contents
// survive or are thrown away.
TEST_F(StandIn, BufferLocks) {
  host_D8Buffer* vb = nullptr;
  ASSERT_EQ(host_D8CreateVertexBuffer(dev(), 40, HOST_D8USAGE_DYNAMIC | HOST_D8USAGE_WRITEONLY, 0x44, HOST_D8POOL_MANAGED, &vb), 0);
  uint8_t* p = nullptr;
  ASSERT_EQ(host_D8BufferLock(vb, 0, 0, &p, HOST_D8LOCK_DISCARD), 0);
  memset(p, 0xAB, 40);
  uint8_t* q = nullptr;
  EXPECT_LT(host_D8BufferLock(vb, 0, 0, &q, 0), 0); // locked twice
  host_D8BufferUnlock(vb);
  // Bytes 20 to 39, ending exactly at the buffer's end, which is still allowed.
  ASSERT_EQ(host_D8BufferLock(vb, 20, 20, &q, HOST_D8LOCK_NOOVERWRITE), 0);
  // The same memory as in the first lock: a no-overwrite lock must not move the buffer.
  EXPECT_EQ(q, p + 20);
  EXPECT_EQ(q[0], 0xAB); // kept
  host_D8BufferUnlock(vb);
  // 30 + 20 = 50 is more than the 40 bytes there are.
  EXPECT_LT(host_D8BufferLock(vb, 30, 20, &q, 0), 0); // past the end
  // An offset beyond the end fails even with size 0, which at offset 0 means the whole buffer.
  EXPECT_LT(host_D8BufferLock(vb, 41, 0, &q, 0), 0);
  ASSERT_EQ(host_D8BufferLock(vb, 0, 0, &q, HOST_D8LOCK_DISCARD), 0);
  EXPECT_EQ(q[0], 0); // fresh
  host_D8BufferUnlock(vb);
  host_D8BufferRelease(vb);
}

TEST_F(StandIn, TexturesFromPicturesWithSizeAndColourKey) {
  // 4 x 2: black (the key), white; the texture asked for at 2 x 1.
  const uint8_t rgb[] = {0, 0, 0, 0, 0, 0, 255, 255, 255, 255, 255, 255, 0, 0, 0, 0, 0, 0, 255, 255, 255, 255, 255, 255};
  // The left 2 x 2 block is black and the right one white, so each texel of the 2 x 1 texture
  // comes from a block of a single colour and no blended value can appear. Both rows are equal, so
  // the row order doesn't matter either.
  const std::string file = bmpw_Encode24(4, 2, rgb, false);
  host_D8Texture* t = nullptr;
  // A level count of 0 asks for the full chain, here 2 x 1 and 1 x 1, hence the two levels below.
  // The key includes its alpha: 24-bit pixels decode as opaque, so black matches 0xFF000000 and
  // turns into all zero bits.
  ASSERT_EQ(host_D8CreateTextureFromFileInMemory(dev(), file.data(), file.size(), 2, 1, 0, 0, HOST_D8FMT_A8R8G8B8,
                                                 HOST_D8POOL_MANAGED, 0xFF000000u, &t),
            HOST_D8_OK);
  uint32_t w = 0, h = 0;
  host_D8TextureLevelSize(t, 0, &w, &h);
  EXPECT_EQ(w, 2u);
  EXPECT_EQ(h, 1u);
  EXPECT_EQ(host_D8TextureLevelCount(t), 2u);
  host_D8LockedRect r;
  ASSERT_EQ(host_D8TextureLock(t, 0, &r, 0), 0);
  const uint32_t* px = static_cast<const uint32_t*>(r.bits);
  EXPECT_EQ(px[0], 0x00000000u); // keyed out
  EXPECT_EQ(px[1], 0xFFFFFFFFu);
  host_D8TextureUnlock(t, 0);
  host_D8TextureRelease(t);
}

// --- The picture decoder ---

std::string Put32(std::string s, size_t at, uint32_t v) {
  // Works on its own copy, so the good file stays intact for the next case, and leaves the string
  // alone if the four bytes don't all fit.
  if (s.size() >= at + 4) memcpy(&s[at], &v, 4);
  return s;
}

TEST(Picture, DecodesWellFormedFiles) {
  const uint8_t rgb[] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 10, 20, 30, 40, 50, 60, 70, 80, 90};
  // Stored bottom-up or top-down, the picture must decode to the same pixels, the top row first.
  // Width 3 makes 9-byte rows that BMP pads to 12, so the second row only comes out right if the
  // padding is skipped: px[5] is 70, 80, 90, or 0x46505A.
  for (bool top_down : {false, true}) {
    const std::string f = bmpw_Encode24(3, 2, rgb, top_down);
    uint32_t w = 0, h = 0, px[6];
    ASSERT_EQ(host_D8DecodePicture(f.data(), f.size(), &w, &h, px, 6), HOST_D8_OK);
    EXPECT_EQ(w, 3u);
    EXPECT_EQ(h, 2u);
    EXPECT_EQ(px[0], 0xFFFF0000u);
    EXPECT_EQ(px[2], 0xFF0000FFu);
    EXPECT_EQ(px[5], 0xFF46505Au);
  }
  const uint8_t pal[] = {0, 0, 0, 200, 100, 50};
  // The first pixel uses palette entry 1, whose 200, 100, 50 is 0xC86432.
  const uint8_t ind[] = {1, 0, 0, 1};
  const std::string f8 = bmpw_Encode8(2, 2, ind, pal, 2, 2, false);
  uint32_t w = 0, h = 0, px[4];
  ASSERT_EQ(host_D8DecodePicture(f8.data(), f8.size(), &w, &h, px, 4), HOST_D8_OK);
  EXPECT_EQ(px[0], 0xFFC86432u);
  EXPECT_EQ(px[1], 0xFF000000u);
}

// Each case spoils one thing about a file, and all must give HOST_D8_INVALIDDATA.
TEST(Picture, RefusesHostileFiles) {
  const std::vector<uint8_t> rgb(8 * 8 * 3, 90);
  const std::string good = bmpw_Encode24(8, 8, rgb.data(), false);
  bmpw_Header huge;
  huge.width = 1000000;
  huge.height = 1;
  bmpw_Header tall;
  tall.width = 4;
  tall.height = -20000;
  bmpw_Header palette;
  // An 8-bit index can reach 256 colours at most, so 300 can't be right.
  palette.width = 2, palette.height = 2, palette.bit_count = 8, palette.colours_used = 300;
  bmpw_Header bits;
  bits.width = 2, bits.height = 2, bits.bit_count = 2;
  bmpw_Header rle;
  rle.width = 2, rle.height = 2, rle.bit_count = 8, rle.compression = 1;
  bmpw_Header zero;
  zero.width = 0, zero.height = 4;
  bmpw_Header minimum;
  // The negation of INT32_MIN doesn't fit in 32 bits, so turning this top-down height into a row
  // count by changing its sign would overflow.
  minimum.width = 2, minimum.height = INT32_MIN;
  const uint8_t pixels[64] = {};
  // The patched offsets are fields of the BMP headers: 2 is the file size, 10 the pixel offset, 14
  // the size of the info header and 34 the image size.
  struct Case {
    const char* name;
    std::string file;
  } cases[] = {
      {"cut header", good.substr(0, 30)},
      {"cut pixels", good.substr(0, good.size() - 1)},
      {"no magic", "XM" + good.substr(2)},
      {"file size beyond the bytes", Put32(good, 2, uint32_t(good.size() + 1))},
      {"pixel offset beyond the bytes", Put32(good, 10, 0x7FFFFFF0u)},
      {"pixel offset inside the header", Put32(good, 10, 20)},
      {"header size too big", Put32(good, 14, 0x10000)},
      {"huge width", bmpw_Make(huge, nullptr, 0, pixels, sizeof pixels)},
      {"huge height", bmpw_Make(tall, nullptr, 0, pixels, sizeof pixels)},
      {"palette of 300", bmpw_Make(palette, nullptr, 0, pixels, sizeof pixels)},
      {"2 bits", bmpw_Make(bits, nullptr, 0, pixels, sizeof pixels)},
      {"run-length", bmpw_Make(rle, nullptr, 0, pixels, sizeof pixels)},
      {"zero width", bmpw_Make(zero, nullptr, 0, pixels, sizeof pixels)},
      {"INT32_MIN height", bmpw_Make(minimum, nullptr, 0, pixels, sizeof pixels)},
      {"image size beyond the bytes", Put32(good, 34, 0x7FFFFFFFu)},
  };
  for (const Case& c : cases) {
    uint32_t w = 0, h = 0;
    // Room for 4096 pixels is plenty for the 8 x 8 files. The huge width and height ask for more
    // than that, so they also show that bad data is reported ahead of a buffer that is too small.
    std::vector<uint32_t> out(64 * 64);
    EXPECT_EQ(host_D8DecodePicture(c.file.data(), c.file.size(), &w, &h, out.data(), out.size()), HOST_D8_INVALIDDATA)
        << c.name;
  }
  uint32_t w = 0, h = 0;
  // The length is 100, so it is the null pointer that must be caught, not an empty file.
  EXPECT_EQ(host_D8DecodePicture(nullptr, 100, &w, &h, nullptr, 0), HOST_D8_INVALIDDATA);
  // Room for fewer pixels than the picture has is the caller's fault.
  uint32_t small[4];
  // The file is good, but its 64 pixels don't fit into 4.
  EXPECT_EQ(host_D8DecodePicture(good.data(), good.size(), &w, &h, small, 4), HOST_D8_INVALIDCALL);
}

TEST(Picture, ReadsFilesOfAStandardTool) {
  if (!bmpw_HaveConvert()) GTEST_SKIP() << "no ImageMagick convert";
  const std::string dir = ftree_MakeTemp("d8pic");
  std::vector<uint8_t> rgb(5 * 3 * 3);
  // The largest value is 44 x 5 = 220, so nothing wraps and all 15 pixels have different colours;
  // a swapped row, column or channel shows up.
  for (size_t i = 0; i < rgb.size(); i++) rgb[i] = uint8_t(i * 5);
  // The BMP3 prefix makes ImageMagick write the old 40-byte info header, while plain BMP lets it
  // choose a newer, longer one.
  struct Case {
    const char* options;
    const char* format;
  } cases[] = {{"-type TrueColor", "BMP3"}, {"-type TrueColor", "BMP"}, {"-type TrueColorAlpha", "BMP"},
               {"-type Palette", "BMP3"}};
  for (const Case& c : cases) {
    const std::string out = dir + "/pic.bmp";
    ASSERT_TRUE(bmpw_Convert(dir + "/in.rgb", 5, 3, rgb.data(), c.options, std::string(c.format) + ":" + out));
    const std::string f = ftree_ReadFile(out);
    uint32_t w = 0, h = 0, px[15];
    ASSERT_EQ(host_D8DecodePicture(f.data(), f.size(), &w, &h, px, 15), HOST_D8_OK) << c.format << " " << c.options;
    EXPECT_EQ(w, 5u);
    EXPECT_EQ(h, 3u);
    for (int i = 0; i < 15; i++) {
      // Builds red, green, blue from the top byte down, the layout the decoder writes below its
      // alpha.
      const uint32_t want = uint32_t(rgb[size_t(i) * 3]) << 16 | uint32_t(rgb[size_t(i) * 3 + 1]) << 8 | rgb[size_t(i) * 3 + 2];
      EXPECT_TRUE(Near(px[i], want, 1)) << c.format << " " << c.options << " pixel " << i << std::hex << " " << px[i];
    }
    // Cut anywhere, the file is refused.
    for (size_t cut = 0; cut < f.size(); cut += 7)
      EXPECT_EQ(host_D8DecodePicture(f.data(), cut, &w, &h, px, 15), HOST_D8_INVALIDDATA) << cut;
  }
  ftree_Remove(dir);
}

} // namespace
