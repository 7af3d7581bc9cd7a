// The rasteriser of the Direct3D stand-in on small 16-bit targets, with exact pixel values.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>
#include <vector>

#include "host/d3d.h"
#include "host/ddraw.h"

namespace {

struct Rig {
  host_DD* dd = nullptr;
  host_DDSurface* target = nullptr;
  host_D3D* d3d = nullptr;
  host_D3DDev* dev = nullptr;
  host_D3DViewport* vp = nullptr;
  int32_t w, h;

  // format: the target's pixel format, null for the display's (565).
  explicit Rig(int32_t width = 8, int32_t height = 8, const host_DDPixelFormat* format = nullptr) : w(width), h(height) {
    host_DDReset();
    host_D3DReset();
    EXPECT_EQ(host_DDCreate(nullptr, &dd), HOST_DD_OK);
    host_DDSurfaceDesc d = {};
    d.flags = HOST_DDSD_CAPS | HOST_DDSD_WIDTH | HOST_DDSD_HEIGHT;
    d.caps = HOST_DDSCAPS_OFFSCREENPLAIN | HOST_DDSCAPS_3DDEVICE;
    d.width = w, d.height = h;
    // Without a format the flag stays clear and the surface takes the display's format, so the
    // expected values of the table cases are 565 values.
    if (format) d.flags |= HOST_DDSD_PIXELFORMAT, d.format = *format;
    EXPECT_EQ(host_DDCreateSurface(dd, &d, &target), HOST_DD_OK);
    // The depth buffer starts as a copy of the target's description, which gives it the same width
    // and height; only the caps and the format are then replaced.
    host_DDSurfaceDesc z = d;
    z.flags &= ~uint32_t(HOST_DDSD_PIXELFORMAT);
    z.flags |= HOST_DDSD_PIXELFORMAT;
    z.caps = HOST_DDSCAPS_ZBUFFER | HOST_DDSCAPS_SYSTEMMEMORY;
    z.format = {HOST_DDPF_ZBUFFER, 32, 0, 0, 0, 0, 0};
    host_DDSurface* zs = nullptr;
    EXPECT_EQ(host_DDCreateSurface(dd, &z, &zs), HOST_DD_OK);
    EXPECT_EQ(host_DDSurfaceAddAttachedSurface(target, zs), HOST_DD_OK);
    // The attachment made above keeps the depth buffer for the target, so the creator's own
    // reference can go here.
    host_DDSurfaceRelease(zs);
    EXPECT_EQ(host_D3DCreate(dd, &d3d), HOST_DD_OK);
    const host_Guid guid = {};
    EXPECT_EQ(host_D3DCreateDevice(d3d, &guid, target, &dev), HOST_DD_OK);
    EXPECT_EQ(host_D3DCreateViewport(d3d, &vp), HOST_DD_OK);
    EXPECT_EQ(host_D3DDevAddViewport(dev, vp), HOST_DD_OK);
    EXPECT_EQ(host_D3DDevSetCurrentViewport(dev, vp), HOST_DD_OK);
    // The viewport has to be set before the clear below, which goes through it, and it covers the
    // whole target unless a case narrows it later.
    viewport(0, 0, w, h);
    const host_D3DRect all = {0, 0, w, h};
    // Colour 0 makes a probe of 0 mean "not drawn", and depth 1.0 lets the first triangle at any
    // depth up to 1 pass a less-or-equal test.
    host_D3DViewportClear2(vp, 1, &all, HOST_D3DCLEAR_TARGET | HOST_D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
    host_D3DDevBeginScene(dev);
  }
  // Takes things down in the reverse order of the constructor: the Direct3D side, which was built
  // on the surfaces, goes before the DirectDraw side.
  ~Rig() {
    host_D3DReset();
    host_DDReset();
  }
  // Sets the rectangle that drawing is clipped to. The vertices used here are already in target
  // pixels, so moving the viewport does not move them: with (2, 2, 4, 4) a full quad still fills
  // only pixels 2 to 5 in each direction.
  void viewport(int32_t x, int32_t y, int32_t vw, int32_t vh) {
    host_D3DViewportDesc v = {sizeof v, x, y, vw, vh, -1.0f, 1.0f, 2.0f, 2.0f, 0.0f, 1.0f};
    EXPECT_EQ(host_D3DViewportSetViewport2(vp, &v), HOST_DD_OK);
  }
  void rs(uint32_t state, uint32_t value) { EXPECT_EQ(host_D3DDevSetRenderState(dev, state, value), HOST_DD_OK); }
  void tss(uint32_t state, uint32_t value) { EXPECT_EQ(host_D3DDevSetTextureStageState(dev, 0, state, value), HOST_DD_OK); }
  // Reads one pixel in the target's own 16-bit format, without converting it. It locks the whole
  // surface itself, so a test that holds a lock must release it first; rows are found by the
  // pitch, which may be larger than width × 2.
  uint16_t px(int32_t x, int32_t y) {
    host_DDSurfaceDesc d;
    host_DDSurfaceLock(target, nullptr, &d, 0);
    uint16_t v;
    memcpy(&v, static_cast<uint8_t*>(d.surface) + y * d.pitch + x * 2, 2);
    host_DDSurfaceUnlock(target, nullptr);
    return v;
  }
  // Clears the colour only and leaves the depth buffer as it was. The colour is given as 0xRRGGBB
  // and stored in the target's format, so 0x0000FF reads back as 0x001F on a 565 target.
  void fill(uint32_t colour) {
    const host_D3DRect all = {0, 0, w, h};
    host_D3DViewportClear2(vp, 1, &all, HOST_D3DCLEAR_TARGET, colour, 1.0f, 0);
  }
  // Passes the vertices on in the order given, so their number must suit the type: three for each
  // triangle of a list, two for each line. The draw must be accepted; tests that expect a refusal
  // call the device directly.
  void tris(std::vector<host_D3DTLVertex> v, uint32_t type = HOST_D3DPT_TRIANGLELIST) {
    EXPECT_EQ(host_D3DDevDrawPrimitive(dev, type, HOST_D3DFVF_TLVERTEX, v.data(), uint32_t(v.size()), 0), HOST_DD_OK);
  }
  // A square P8 texture of size × size whose texel (x, y) is index(x, y), with a palette of
  // colour(i) and alpha 255 except entry 0; levels > 1 make a mip chain filled with index
  // level + 1.
  host_D3DTexture* p8(int32_t size, std::function<uint8_t(int32_t, int32_t)> index,
                      std::function<uint32_t(int32_t)> colour, bool key, int32_t levels = 1) {
    // Binds the new texture to stage 0 before returning, so the next tris call samples it. The
    // result can be ignored; the texture-table test keeps it to release each texture itself.
    host_DDSurfaceDesc d = {};
    d.flags = HOST_DDSD_CAPS | HOST_DDSD_WIDTH | HOST_DDSD_HEIGHT | HOST_DDSD_PIXELFORMAT;
    d.caps = HOST_DDSCAPS_TEXTURE | (levels > 1 ? HOST_DDSCAPS_MIPMAP | HOST_DDSCAPS_COMPLEX : 0u);
    d.mip_count = levels;
    d.width = d.height = size;
    d.format = {HOST_DDPF_RGB | HOST_DDPF_PALETTEINDEXED8, 8, 0, 0, 0, 0, 0};
    host_DDSurface* s = nullptr;
    EXPECT_EQ(host_DDCreateSurface(dd, &d, &s), HOST_DD_OK);
    host_DDSurface* level = s;
    // The loop below releases every level it has visited, the first included. This extra reference
    // balances that, so s is still valid for the palette and the key afterwards.
    host_DDSurfaceAddRef(level);
    for (int32_t l = 0; level; l++) {
      host_DDSurfaceDesc ld;
      host_DDSurfaceLock(level, nullptr, &ld, 0);
      // index is asked for the top level only. Every texel of a smaller level gets level + 1, so
      // the first smaller level holds index 2 and a case can tell from the colour which level was
      // sampled.
      for (int32_t y = 0; y < ld.height; y++)
        for (int32_t x = 0; x < ld.width; x++)
          static_cast<uint8_t*>(ld.surface)[y * ld.pitch + x] = l == 0 ? index(x, y) : uint8_t(l + 1);
      host_DDSurfaceUnlock(level, nullptr);
      // Starts as null, so the walk ends at the smallest level, where no further mipmap is
      // attached.
      host_DDSurface* next = nullptr;
      host_DDSurfaceGetAttachedSurface(level, HOST_DDSCAPS_MIPMAP, &next);
      host_DDSurfaceRelease(level);
      level = next;
    }
    host_DDPaletteEntry e[256];
    for (int32_t i = 0; i < 256; i++) {
      const uint32_t c = colour(i);
      // The fourth member of the entry carries the alpha, as the palette is created with the alpha
      // cap. Index 0 is fully transparent even when no colour key is set, which matters as soon as
      // blending is on.
      e[i] = {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c), uint8_t(i == 0 ? 0 : 255)};
    }
    host_DDPalette* pal = nullptr;
    EXPECT_EQ(host_DDCreatePalette(dd, HOST_DDPCAPS_8BIT | HOST_DDPCAPS_ALLOW256 | HOST_DDPCAPS_ALPHA, e, &pal), HOST_DD_OK);
    host_DDSurfaceSetPalette(s, pal);
    host_DDPaletteRelease(pal);
    // On a paletted surface the key is an index, not a colour: low and high bound 0 select index 0
    // whatever colour the palette gives it. Setting the key does not switch keying on; that takes
    // COLORKEYENABLE as well.
    if (key) host_DDSurfaceSetColorKey(s, HOST_DDCKEY_SRCBLT, 0, 0);
    host_D3DTexture* t = nullptr;
    EXPECT_EQ(host_D3DTextureFromSurface(s, &t), HOST_DD_OK);
    // The texture keeps the surface in use, so only the texture's reference remains and releasing
    // the texture later frees the whole mip chain.
    host_DDSurfaceRelease(s);
    EXPECT_EQ(host_D3DDevSetTexture(dev, 0, t), HOST_DD_OK);
    return t;
  }
  // A 2 × 2 texture of the format whose texels (row by row) are the raw values given.
  void raw(const host_DDPixelFormat& format, const uint32_t (&texels)[4]) {
    host_DDSurfaceDesc d = {};
    d.flags = HOST_DDSD_CAPS | HOST_DDSD_WIDTH | HOST_DDSD_HEIGHT | HOST_DDSD_PIXELFORMAT;
    d.caps = HOST_DDSCAPS_TEXTURE;
    d.width = d.height = 2;
    d.format = format;
    host_DDSurface* s = nullptr;
    EXPECT_EQ(host_DDCreateSurface(dd, &d, &s), HOST_DD_OK);
    host_DDSurfaceDesc ld;
    host_DDSurfaceLock(s, nullptr, &ld, 0);
    // Copies the low bytes of each 32-bit value, which relies on a little-endian machine: for a
    // 16-bit format 0x8F08 is stored as its two low bytes.
    const size_t bytes = format.bit_count / 8;
    for (int32_t i = 0; i < 4; i++)
      memcpy(static_cast<uint8_t*>(ld.surface) + (i / 2) * ld.pitch + (i % 2) * bytes, &texels[i], bytes);
    host_DDSurfaceUnlock(s, nullptr);
    host_D3DTexture* t = nullptr;
    EXPECT_EQ(host_D3DTextureFromSurface(s, &t), HOST_DD_OK);
    host_DDSurfaceRelease(s);
    host_D3DDevSetTexture(dev, 0, t);
  }
  // A 2 × 2 565 texture: black at (0, 0), the colour elsewhere.
  void rgb565(uint16_t colour, bool key) {
    host_DDSurfaceDesc d = {};
    d.flags = HOST_DDSD_CAPS | HOST_DDSD_WIDTH | HOST_DDSD_HEIGHT | HOST_DDSD_PIXELFORMAT;
    d.caps = HOST_DDSCAPS_TEXTURE;
    d.width = d.height = 2;
    d.format = {HOST_DDPF_RGB, 16, 0xF800, 0x07E0, 0x001F, 0, 0};
    host_DDSurface* s = nullptr;
    EXPECT_EQ(host_DDCreateSurface(dd, &d, &s), HOST_DD_OK);
    host_DDSurfaceDesc ld;
    host_DDSurfaceLock(s, nullptr, &ld, 0);
    // Only the texel at (0, 0) is black, so with the key 0 a quarter of the texture disappears and
    // the rest shows the colour.
    const uint16_t px[4] = {0, colour, colour, colour};
    for (int32_t i = 0; i < 4; i++) memcpy(static_cast<uint8_t*>(ld.surface) + (i / 2) * ld.pitch + (i % 2) * 2, &px[i], 2);
    host_DDSurfaceUnlock(s, nullptr);
    if (key) host_DDSurfaceSetColorKey(s, HOST_DDCKEY_SRCBLT, 0, 0);
    host_D3DTexture* t = nullptr;
    host_D3DTextureFromSurface(s, &t);
    host_DDSurfaceRelease(s);
    host_D3DDevSetTexture(dev, 0, t);
  }
};

// Builds one vertex in target pixels. The parameters are ordered by how often cases set them, not
// as the structure has them, and the fog factor goes into the top byte of the specular colour: 255
// leaves the pixel unfogged, 0 turns it into the fog colour.
host_D3DTLVertex V(float x, float y, uint32_t colour = 0xFFFFFFFF, float z = 0.5f, float u = 0, float v = 0,
                   float rhw = 1.0f, uint32_t fog = 255) {
  return {x, y, z, rhw, colour, fog << 24, u, v};
}
// A quad over the whole 8 × 8 target in two triangles.
std::vector<host_D3DTLVertex> quad(uint32_t colour, float z = 0.5f, uint32_t fog = 255, float u = 0.5f, float v = 0.5f) {
  // Both triangles share the diagonal from (8, 0) to (0, 8). Pixel centres lie on whole
  // coordinates, so pixel (4, 4) sits exactly on that edge and must be drawn by one triangle only.
  return {V(0, 0, colour, z, u, v, 1, fog), V(8, 0, colour, z, u, v, 1, fog), V(0, 8, colour, z, u, v, 1, fog),
          V(8, 0, colour, z, u, v, 1, fog), V(8, 8, colour, z, u, v, 1, fog), V(0, 8, colour, z, u, v, 1, fog)};
}

// One pixel to read after the draw and the raw value expected there, in the target's format.
struct Probe {
  int32_t x, y;
  uint16_t value;
};
// One row of the table: draw sets states and draws into a fresh Rig, then the probes are compared.
// The probes usually include a pixel just outside the shape, as a missing edge rule shows there
// first.
struct Case {
  const char* name;
  std::function<void(Rig&)> draw;
  std::vector<Probe> probes;
};

// Expected values follow from packing to 565: red and blue lose three bits, green two. A grey of
// 128 gives 16, 32, 16, which is 0x8410. In the first case the edge x + y = 4 passes through the
// centres of (2, 2) and (1, 3), and being neither a top nor a left edge it leaves them out.
const Case kCases[] = {
    {"triangle covers centres strictly inside, top and left edges",
     [](Rig& r) { r.tris({V(0, 0), V(4, 0), V(0, 4)}); },
     {{0, 0, 0xFFFF}, {3, 0, 0xFFFF}, {0, 3, 0xFFFF}, {1, 2, 0xFFFF}, {4, 0, 0}, {2, 2, 0}, {1, 3, 0}}},
    {"winding does not matter without culling",
     [](Rig& r) { r.tris({V(0, 0), V(0, 4), V(4, 0)}); },
     {{0, 0, 0xFFFF}, {3, 0, 0xFFFF}, {2, 2, 0}}},
    {"top-left rule: a pixel centre on a right edge is left out",
     [](Rig& r) { r.tris({V(0, 0), V(2, 0), V(2, 4), V(0, 0), V(2, 4), V(0, 4)}); },
     {{0, 0, 0xFFFF}, {1, 3, 0xFFFF}, {2, 0, 0}, {2, 2, 0}, {0, 4, 0}}},
    {"shared edge of two half-transparent triangles shows no seam",
     [](Rig& r) {
       r.rs(HOST_D3DRS_ALPHABLENDENABLE, 1);
       r.rs(HOST_D3DRS_SRCBLEND, HOST_D3DBLEND_SRCALPHA);
       r.rs(HOST_D3DRS_DESTBLEND, HOST_D3DBLEND_INVSRCALPHA);
       // With the depth test off a pixel covered by both triangles would be blended twice and come
       // out brighter than 0x8410, and an uncovered one would stay 0. The probe at (4, 4) lies on
       // the shared edge and would show either.
       r.rs(HOST_D3DRS_ZENABLE, 0);
       r.tris(quad(0x80FFFFFF));
     },
     {{0, 0, 0x8410}, {3, 4, 0x8410}, {4, 4, 0x8410}, {7, 0, 0x8410}, {7, 7, 0x8410}, {0, 7, 0x8410}}},
    {"equal depth passes LESSEQUAL",
     [](Rig& r) {
       r.tris(quad(0xFFFF0000));
       // Both quads have depth 0.5, so the green one shows only if equality passes.
       r.tris(quad(0xFF00FF00));
     },
     {{3, 3, 0x07E0}}},
    {"a farther triangle is hidden",
     [](Rig& r) {
       r.tris(quad(0xFFFF0000, 0.25f));
       r.tris(quad(0xFF00FF00, 0.5f));
     },
     {{3, 3, 0xF800}}},
    {"ZBIAS moves the tested depth towards the viewer",
     [](Rig& r) {
       r.tris(quad(0xFFFF0000, 0.5f));
       // Lies 1/131072 behind the red quad, so without a bias it is hidden and (6, 6) stays red.
       r.tris(quad(0xFF0000FF, 0.5f + 1.0f / 131072.0f));
       r.rs(HOST_D3DRS_ZBIAS, 1);
       // The same depth as the hidden blue quad, but one unit of bias now outweighs the 1/131072
       // and the triangle shows.
       r.tris({V(0, 0, 0xFF00FF00, 0.5f + 1.0f / 131072.0f), V(4, 0, 0xFF00FF00, 0.5f + 1.0f / 131072.0f),
               V(0, 4, 0xFF00FF00, 0.5f + 1.0f / 131072.0f)});
     },
     {{0, 0, 0x07E0}, {6, 6, 0xF800}}},
    {"z written only with ZWRITEENABLE",
     [](Rig& r) {
       r.rs(HOST_D3DRS_ZWRITEENABLE, 0);
       // Leaves the depth at the cleared 1.0, so the green quad at 0.5 passes although it is
       // farther than the red one.
       r.tris(quad(0xFFFF0000, 0.25f));
       r.tris(quad(0xFF00FF00, 0.5f));
     },
     {{3, 3, 0x07E0}}},
    {"alpha test GREATER 0xBF rejects 0xBF and keeps 0xC0",
     [](Rig& r) {
       r.rs(HOST_D3DRS_ALPHATESTENABLE, 1);
       r.rs(HOST_D3DRS_ALPHAREF, 0xBF);
       r.rs(HOST_D3DRS_ALPHAFUNC, HOST_D3DCMP_GREATER);
       r.tris({V(0, 0, 0xBFFFFFFF), V(4, 0, 0xBFFFFFFF), V(0, 4, 0xBFFFFFFF)});
       r.tris({V(4, 4, 0xC0FFFFFF), V(8, 4, 0xC0FFFFFF), V(4, 8, 0xC0FFFFFF)});
     },
     {{0, 0, 0}, {4, 4, 0xFFFF}}},
    {"colour key on a P8 texture discards index 0",
     [](Rig& r) {
       r.rs(HOST_D3DRS_COLORKEYENABLE, 1);
       r.fill(0x0000FF);
       // All palette entries are white, so a key texel drawn by mistake would be white as well;
       // the blue of the fill proves it was discarded. At pixel 3, u is 0.375 and falls in texel
       // 0; at pixel 5 it is 0.625 and falls in texel 1.
       r.p8(2, [](int32_t x, int32_t y) { return uint8_t(x == 0 && y == 0 ? 0 : 1); }, [](int32_t) { return 0xFFFFFFu; }, true);
       std::vector<host_D3DTLVertex> v = {V(0, 0, 0xFFFFFFFF, 0.5f, 0, 0), V(8, 0, 0xFFFFFFFF, 0.5f, 1, 0),
                                          V(0, 8, 0xFFFFFFFF, 0.5f, 0, 1)};
       r.tris(v);
     },
     {{0, 0, 0x001F}, {3, 3, 0x001F}, {5, 0, 0xFFFF}, {0, 5, 0xFFFF}}},
    {"without COLORKEYENABLE the key texel is drawn",
     [](Rig& r) {
       r.fill(0x0000FF);
       // The texture is keyed and consists of key texels only, but the render state is left off,
       // so the green of index 0 must appear.
       r.p8(2, [](int32_t, int32_t) { return uint8_t(0); }, [](int32_t) { return 0x00FF00u; }, true);
       r.tris(quad(0xFFFFFFFF));
     },
     {{3, 3, 0x07E0}}},
    {"colour key on a 565 texture discards black",
     [](Rig& r) {
       r.rs(HOST_D3DRS_COLORKEYENABLE, 1);
       r.fill(0x0000FF);
       r.rgb565(0xF800, true);
       r.tris({V(0, 0, 0xFFFFFFFF, 0.5f, 0, 0), V(8, 0, 0xFFFFFFFF, 0.5f, 1, 0), V(0, 8, 0xFFFFFFFF, 0.5f, 0, 1)});
     },
     {{1, 1, 0x001F}, {5, 1, 0xF800}}},
    {"MODULATE: (texel × diffuse + 127) / 255",
     [](Rig& r) {
       // Texel 200, 100, 50 times diffuse 128, 255, 0: red is (200 × 128 + 127) / 255 = 100, green
       // 100, blue 0. Packed as 12, 25, 0 this is 0x6320.
       r.p8(2, [](int32_t, int32_t) { return uint8_t(1); }, [](int32_t) { return 0xC86432u; }, false);
       r.tris(quad(0xFF80FF00));
     },
     {{3, 3, 0x6320}}},
    {"fog factors 0, 128 and 255",
     [](Rig& r) {
       r.rs(HOST_D3DRS_FOGENABLE, 1);
       r.rs(HOST_D3DRS_FOGCOLOR, 0x0000FF);
       r.tris({V(0, 0, 0xFFFFFFFF, 0.5f, 0, 0, 1, 0), V(8, 0, 0xFFFFFFFF, 0.5f, 0, 0, 1, 0), V(0, 2, 0xFFFFFFFF, 0.5f, 0, 0, 1, 0)});
       // Factor 128 keeps 128 of the white and takes the other 127 parts from the blue fog: red
       // and green 128, blue 255, packed as 0x841F.
       r.tris({V(0, 3, 0xFFFFFFFF, 0.5f, 0, 0, 1, 128), V(8, 3, 0xFFFFFFFF, 0.5f, 0, 0, 1, 128), V(0, 5, 0xFFFFFFFF, 0.5f, 0, 0, 1, 128)});
       r.tris({V(0, 6, 0xFFFFFFFF, 0.5f, 0, 0, 1, 255), V(8, 6, 0xFFFFFFFF, 0.5f, 0, 0, 1, 255), V(0, 8, 0xFFFFFFFF, 0.5f, 0, 0, 1, 255)});
     },
     {{0, 0, 0x001F}, {0, 3, 0x841F}, {0, 6, 0xFFFF}}},
    {"ONE/ONE saturates",
     [](Rig& r) {
       r.fill(0xC8C8C8);
       r.rs(HOST_D3DRS_ZENABLE, 0);
       r.rs(HOST_D3DRS_ALPHABLENDENABLE, 1);
       r.rs(HOST_D3DRS_SRCBLEND, HOST_D3DBLEND_ONE);
       r.rs(HOST_D3DRS_DESTBLEND, HOST_D3DBLEND_ONE);
       // Adds 100 to a destination of a little over 200 in each channel. The sum passes 255 and
       // must stop there instead of wrapping round to a dark value.
       r.tris(quad(0xFF646464));
       r.tris({V(0, 0, 0xFF000000), V(2, 0, 0xFF000000), V(0, 2, 0xFF000000)});
     },
     {{4, 4, 0xFFFF}, {0, 0, 0xFFFF}}},
    {"ONE/ONE keeps the destination expanded by bit replication",
     [](Rig& r) {
       r.fill(0xC8C8C8); // 565: 25, 50, 25 -> 206, 202, 206
       r.rs(HOST_D3DRS_ZENABLE, 0);
       r.rs(HOST_D3DRS_ALPHABLENDENABLE, 1);
       r.rs(HOST_D3DRS_SRCBLEND, HOST_D3DBLEND_ONE);
       r.rs(HOST_D3DRS_DESTBLEND, HOST_D3DBLEND_ONE);
       // Adding black must not change the picture: the widened channels pack back to the stored
       // 25, 50, 25, which is 0xCE59.
       r.tris(quad(0xFF000000));
     },
     {{4, 4, 0xCE59}}},
    {"point sampling takes the texel under u × size",
     [](Rig& r) {
       r.p8(2, [](int32_t x, int32_t) { return uint8_t(x + 1); }, [](int32_t i) { return i == 2 ? 0xFFFFFFu : 0u; }, false);
       // u × size is 0.5 × 2 = 1, exactly on the border, and the texel to its right is taken:
       // index 2, white.
       r.tris(quad(0xFFFFFFFF, 0.5f, 255, 0.5f, 0.25f));
     },
     {{3, 3, 0xFFFF}}},
    {"linear filtering weights the nearest texel centres",
     [](Rig& r) {
       r.tss(HOST_D3DTSS_MAGFILTER, HOST_D3DTFG_LINEAR);
       r.tss(HOST_D3DTSS_MINFILTER, HOST_D3DTFG_LINEAR);
       r.p8(2, [](int32_t x, int32_t) { return uint8_t(x + 1); }, [](int32_t i) { return i == 2 ? 0xFFFFFFu : 0u; }, false);
       // Texel centres lie at half steps, so u gives 0.5 × 2 - 0.5 = 0.5, halfway between the
       // black and the white texel, while v gives 0 and takes the first row alone. Half of white
       // is 128 in each channel.
       r.tris(quad(0xFFFFFFFF, 0.5f, 255, 0.5f, 0.25f));
     },
     {{3, 3, 0x8410}}},
    {"linear filtering with uneven weights: rows weighted by x, then by y",
     [](Rig& r) {
       r.tss(HOST_D3DTSS_MAGFILTER, HOST_D3DTFG_LINEAR);
       r.tss(HOST_D3DTSS_MINFILTER, HOST_D3DTFG_LINEAR);
       const uint32_t colours[5] = {0, 0xFF0000u, 0x00FF00u, 0x0000FFu, 0xFFFFFFu};
       r.p8(2, [](int32_t x, int32_t y) { return uint8_t(1 + x + 2 * y); }, [&](int32_t i) { return i < 5 ? colours[i] : 0u; },
            false);
       // The weights come from 0.375 × 2 - 0.5 = 0.25 and 0.625 × 2 - 0.5 = 0.75, in 256ths. The
       // upper row gives about 191, 64, 0 and the lower 64, 64, 255; a quarter of the first and
       // three quarters of the second make the 96, 64, 191 below.
       r.tris(quad(0xFFFFFFFF, 0.5f, 255, 0.375f, 0.625f)); // x weight 64, y weight 192
     },
     {{3, 3, 0x6217}}}, // 96, 64, 191
    {"XRGB 8888 texels have alpha 255 whatever their high byte",
     [](Rig& r) {
       r.rs(HOST_D3DRS_ALPHATESTENABLE, 1);
       // With GREATER and 0xFE only alpha 255 passes, so a high byte of 0 taken for the alpha
       // would leave the pixel black.
       r.rs(HOST_D3DRS_ALPHAREF, 0xFE);
       r.rs(HOST_D3DRS_ALPHAFUNC, HOST_D3DCMP_GREATER);
       r.raw({HOST_DDPF_RGB, 32, 0xFF0000, 0x00FF00, 0x0000FF, 0, 0}, {0x00C86432u, 0x00C86432u, 0x00C86432u, 0x00C86432u});
       r.tris(quad(0xFFFFFFFF));
     },
     {{3, 3, 0xCB26}}},
    {"ARGB 4444 texels widened through their masks, alpha included",
     [](Rig& r) {
       r.rs(HOST_D3DRS_ZENABLE, 0);
       r.rs(HOST_D3DRS_ALPHABLENDENABLE, 1);
       r.rs(HOST_D3DRS_SRCBLEND, HOST_D3DBLEND_SRCALPHA);
       r.rs(HOST_D3DRS_DESTBLEND, HOST_D3DBLEND_INVSRCALPHA);
       r.raw({HOST_DDPF_RGB | HOST_DDPF_ALPHAPIXELS, 16, 0x0F00, 0x00F0, 0x000F, 0xF000, 0}, {0x8F08u, 0x8F08u, 0x8F08u, 0x8F08u});
       r.tris(quad(0xFFFFFFFF));
     },
     {{3, 3, 0x8809}}}, // alpha 0x88 over black: red 136, blue 73 (0x88 × 0x88 / 255)
    {"perspective-correct u through rhw",
     [](Rig& r) {
       r.p8(8, [](int32_t x, int32_t) { return uint8_t(x + 1); }, [](int32_t i) { return uint32_t(i - 1) * 32u << 16; }, false);
       // Halfway along the top edge u × rhw is 0.125 and rhw is 0.625, so u is 0.2 and 0.2 × 8 =
       // 1.6 falls in texel 1. Its red of 32 packs to 0x2000.
       r.tris({V(0, 0, 0xFFFFFFFF, 0.5f, 0, 0, 1.0f), V(8, 0, 0xFFFFFFFF, 0.5f, 1, 0, 0.25f), V(0, 8, 0xFFFFFFFF, 0.5f, 0, 0, 1.0f)});
     },
     {{4, 0, 0x2000}}},
    {"affine u with TEXTUREPERSPECTIVE off",
     [](Rig& r) {
       r.rs(HOST_D3DRS_TEXTUREPERSPECTIVE, 0);
       r.p8(8, [](int32_t x, int32_t) { return uint8_t(x + 1); }, [](int32_t i) { return uint32_t(i - 1) * 32u << 16; }, false);
       // The same vertices as in the case before. Now u is interpolated directly: 0.5 × 8 = 4
       // takes texel 4 with red 128, packed as 0x8000.
       r.tris({V(0, 0, 0xFFFFFFFF, 0.5f, 0, 0, 1.0f), V(8, 0, 0xFFFFFFFF, 0.5f, 1, 0, 0.25f), V(0, 8, 0xFFFFFFFF, 0.5f, 0, 0, 1.0f)});
     },
     {{4, 0, 0x8000}}},
    {"u wraps",
     [](Rig& r) {
       r.p8(8, [](int32_t x, int32_t) { return uint8_t(x + 1); }, [](int32_t i) { return uint32_t(i - 1) * 32u << 16; }, false);
       // 1.25 wraps to 0.25, and 0.25 × 8 = 2 takes texel 2 with red 64, packed as 0x4000.
       r.tris(quad(0xFFFFFFFF, 0.5f, 255, 1.25f, 0.5f));
     },
     {{3, 3, 0x4000}}},
    {"a minified triangle takes the smaller mip level",
     [](Rig& r) {
       r.tss(HOST_D3DTSS_MIPFILTER, HOST_D3DTFP_POINT);
       r.p8(8, [](int32_t, int32_t) { return uint8_t(1); }, [](int32_t i) { return i == 1 ? 0xFF0000u : 0x00FF00u; }, false, 2);
       // Eight texels fall on two pixels, four to a pixel, so the smaller of the two levels is
       // taken. p8 filled that one with index 2, which is green here.
       r.tris({V(0, 0, 0xFFFFFFFF, 0.5f, 0, 0), V(2, 0, 0xFFFFFFFF, 0.5f, 1, 0), V(0, 2, 0xFFFFFFFF, 0.5f, 0, 1)});
     },
     {{0, 0, 0x07E0}}},
    {"without a mip filter the top level is used",
     [](Rig& r) {
       r.p8(8, [](int32_t, int32_t) { return uint8_t(1); }, [](int32_t i) { return i == 1 ? 0xFF0000u : 0x00FF00u; }, false, 2);
       r.tris({V(0, 0, 0xFFFFFFFF, 0.5f, 0, 0), V(2, 0, 0xFFFFFFFF, 0.5f, 1, 0), V(0, 2, 0xFFFFFFFF, 0.5f, 0, 1)});
     },
     {{0, 0, 0xF800}}},
    {"a line leaves out its last pixel",
     [](Rig& r) { r.tris({V(0, 1), V(4, 1)}, HOST_D3DPT_LINELIST); },
     {{0, 1, 0xFFFF}, {3, 1, 0xFFFF}, {4, 1, 0}, {0, 0, 0}}},
    {"a fan draws around its first vertex",
     [](Rig& r) { r.tris({V(0, 0), V(4, 0), V(4, 4), V(0, 4)}, HOST_D3DPT_TRIANGLEFAN); },
     {{0, 0, 0xFFFF}, {3, 3, 0xFFFF}, {0, 3, 0xFFFF}, {4, 0, 0}, {0, 4, 0}}},
    {"wireframe draws the edges only",
     [](Rig& r) {
       r.rs(HOST_D3DRS_FILLMODE, HOST_D3DFILL_WIREFRAME);
       // Pixel (1, 1) lies inside the outline and stays black, while (5, 0) is on the top edge.
       r.tris({V(0, 0), V(6, 0), V(0, 6)});
     },
     {{0, 0, 0xFFFF}, {5, 0, 0xFFFF}, {1, 1, 0}}},
    {"nothing is drawn outside the viewport",
     [](Rig& r) {
       r.viewport(2, 2, 4, 4);
       r.tris(quad(0xFFFFFFFF));
     },
     {{1, 1, 0}, {2, 2, 0xFFFF}, {5, 5, 0xFFFF}, {6, 6, 0}, {6, 2, 0}}},
    {"culling CCW drops counter-clockwise triangles",
     [](Rig& r) {
       r.rs(HOST_D3DRS_CULLMODE, HOST_D3DCULL_CCW);
       // Runs down and then back up to the right, counter-clockwise as seen on the screen with y
       // pointing down; the second triangle runs the other way and survives.
       r.tris({V(0, 0), V(0, 4), V(4, 0)});
       r.tris({V(4, 4), V(8, 4), V(4, 8)});
     },
     {{0, 0, 0}, {4, 4, 0xFFFF}}},
    {"vertices far off the screen draw nothing",
     [](Rig& r) { r.tris({V(0, 0), V(3.0e9f, 0), V(0, 4)}); },
     {{0, 0, 0}}},
};

// Serves only the table below. The plain tests of the same suite name do not derive from it and
// have no parameter.
class Raster : public ::testing::TestWithParam<Case> {};

// Builds a new Rig for each row of the table, so no case depends on the states or the depth values
// of another. The message names the pixel but not the case.
TEST_P(Raster, Pixels) {
  Rig r;
  GetParam().draw(r);
  for (const Probe& p : GetParam().probes)
    EXPECT_EQ(r.px(p.x, p.y), p.value) << "pixel " << p.x << ", " << p.y;
}

// No name generator is given, so gtest numbers the cases by their place in the table, and
// inserting one shifts the numbers of those behind it.
INSTANTIATE_TEST_SUITE_P(Cases, Raster, ::testing::ValuesIn(kCases));

// A 555 target: blending reads its pixels and writes them back by its own masks.
TEST(Raster, A555TargetBlendsThroughItsMasks) {
  const host_DDPixelFormat f555 = {HOST_DDPF_RGB, 16, 0x7C00, 0x03E0, 0x001F, 0, 0};
  Rig r(8, 8, &f555);
  r.fill(0x00FF00); // 555 0x03E0: green 255
  r.rs(HOST_D3DRS_ZENABLE, 0);
  r.rs(HOST_D3DRS_ALPHABLENDENABLE, 1);
  r.rs(HOST_D3DRS_SRCBLEND, HOST_D3DBLEND_SRCALPHA);
  r.rs(HOST_D3DRS_DESTBLEND, HOST_D3DBLEND_INVSRCALPHA);
  // Alpha 128 leaves 127 parts of the green. In 555, red 128 is 16 << 10 and green 127 is 15 << 5,
  // together 0x41E0.
  r.tris(quad(0x80FF0000));
  EXPECT_EQ(r.px(3, 3), 0x41E0); // red 128, green 127
}

// Vertices with values no real scene has: u and v far beyond single precision once taken
// through 1/w, not numbers, a depth that is not a number, and 1/w of zero and infinity. The
// pixels are still decided by the rules (far or undefined texel coordinates read texel 0, a
// depth that is not a number fails the test); nothing is converted out of range.
TEST(Raster, HostileVertexValuesDrawDefinedPixels) {
  Rig r;
  r.tss(HOST_D3DTSS_MAGFILTER, HOST_D3DTFG_LINEAR);
  r.tss(HOST_D3DTSS_MINFILTER, HOST_D3DTFG_LINEAR);
  // Every texel is white, so the probes tell whether a pixel was drawn, not which texel it read.
  r.p8(2, [](int32_t, int32_t) { return uint8_t(1); }, [](int32_t) { return 0xFFFFFFu; }, false);
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  // A right triangle with legs of four pixels from (x, y), so each call with its own corner stays
  // in its own quarter of the target; only the last two share one.
  auto tri = [](float x, float y, float z, float u, float v, const float (&rhw)[3]) {
    return std::vector<host_D3DTLVertex>{V(x, y, 0xFFFFFFFF, z, u, v, rhw[0]), V(x + 4, y, 0xFFFFFFFF, z, u, v, rhw[1]),
                                         V(x, y + 4, 0xFFFFFFFF, z, u, v, rhw[2])};
  };
  // u × rhw is 1e60 here, far more than a float can hold, though each factor fits.
  r.tris(tri(0, 0, 0.5f, 1e30f, -1e30f, {1e30f, 1e30f, 1e30f}));
  r.tris(tri(4, 0, 0.5f, nan, nan, {1, 1, 1}));
  r.tris(tri(0, 4, nan, 0, 0, {1, 1, 1}));
  r.tris(tri(4, 4, 0.5f, 0.25f, 0.25f, {inf, 0, 1}));
  r.tris(tri(4, 4, 0.5f, 0.25f, 0.25f, {0, 0, 0}));
  EXPECT_EQ(r.px(0, 0), 0xFFFF);
  EXPECT_EQ(r.px(4, 0), 0xFFFF);
  EXPECT_EQ(r.px(0, 4), 0);
  EXPECT_EQ(r.px(4, 4), 0xFFFF);
}

// Counts the whole target, so stray pixels outside the triangle are found too. The rows hold 4, 3,
// 2 and 1 pixels, as those with x + y = 4 are left out.
TEST(Raster, TriangleCoversTenPixels) {
  Rig r;
  r.tris({V(0, 0), V(4, 0), V(0, 4)});
  int32_t n = 0;
  for (int32_t y = 0; y < 8; y++)
    for (int32_t x = 0; x < 8; x++) n += r.px(x, y) == 0xFFFF;
  EXPECT_EQ(n, 10);
}

TEST(Raster, DrawingIntoALockedTargetIsRefused) {
  Rig r;
  host_DDSurfaceDesc d;
  host_DDSurfaceLock(r.target, nullptr, &d, 0);
  const std::vector<host_D3DTLVertex> v = {V(0, 0), V(4, 0), V(0, 4)};
  EXPECT_NE(host_D3DDevDrawPrimitive(r.dev, HOST_D3DPT_TRIANGLELIST, HOST_D3DFVF_TLVERTEX, v.data(), 3, 0), HOST_DD_OK);
  // The lock has to go before px, which takes its own lock.
  host_DDSurfaceUnlock(r.target, nullptr);
  EXPECT_EQ(r.px(0, 0), 0);
}

// Index 3 is one past the last of three vertices. The list must be refused before anything is
// drawn, and the same call with valid indices shows that nothing else was wrong with it.
TEST(Raster, IndexedListChecksItsIndices) {
  Rig r;
  const std::vector<host_D3DTLVertex> v = {V(0, 0), V(4, 0), V(0, 4)};
  const uint16_t bad[3] = {0, 1, 3}, good[3] = {0, 1, 2};
  EXPECT_EQ(host_D3DDevDrawIndexedPrimitive(r.dev, HOST_D3DPT_TRIANGLELIST, HOST_D3DFVF_TLVERTEX, v.data(), 3, bad, 3, 0),
            HOST_DD_ERR_INVALIDPARAMS);
  EXPECT_EQ(r.px(0, 0), 0);
  EXPECT_EQ(host_D3DDevDrawIndexedPrimitive(r.dev, HOST_D3DPT_TRIANGLELIST, HOST_D3DFVF_TLVERTEX, v.data(), 3, good, 3, 0),
            HOST_DD_OK);
  EXPECT_EQ(r.px(0, 0), 0xFFFF);
}

// Row bands draw the same pixels as one thread: overlapping blended, textured, fogged and
// depth-tested triangles, a fan and lines over a 256 × 256 target, whatever the band count.
TEST(Raster, RowBandsDrawTheSamePixels) {
  std::vector<uint16_t> frames[3];
  const int32_t counts[3] = {1, 3, 8};
  for (int32_t k = 0; k < 3; k++) {
    Rig r(256, 256);
    host_D3DSetRowBands(counts[k]);
    r.p8(8, [](int32_t x, int32_t y) { return uint8_t((x + y) % 3); }, [](int32_t i) { return 0x401020u * uint32_t(i + 1); },
         true);
    r.rs(HOST_D3DRS_COLORKEYENABLE, 1);
    r.rs(HOST_D3DRS_FOGENABLE, 1);
    r.rs(HOST_D3DRS_FOGCOLOR, 0x336699);
    r.tss(HOST_D3DTSS_MAGFILTER, HOST_D3DTFG_LINEAR);
    // Starts from the same seed in each pass, so the three frames get identical vertices.
    uint32_t seed = 5;
    // A linear congruential generator whose low eight bits are dropped, as they repeat after short
    // periods. The mask makes m a power of two by necessity, and at most 1 << 24, since only 24
    // bits remain after the shift.
    auto rnd = [&seed](uint32_t m) { return (seed = seed * 1103515245u + 12345u) >> 8 & (m - 1); };
    std::vector<host_D3DTLVertex> v;
    for (int32_t i = 0; i < 60; i++) {
      const uint32_t colour = 0x80000000u | rnd(1 << 24), fog = rnd(256) << 24;
      const float z = float(rnd(256)) / 256.0f;
      for (int32_t c = 0; c < 3; c++) {
        // Positions run from -128 to 383, so triangles cross every edge of the 256 × 256 target,
        // and u and v up to 3.75 make the texture wrap.
        host_D3DTLVertex p = V(float(rnd(512)) - 128.0f, float(rnd(512)) - 128.0f, colour, z, float(rnd(16)) / 4.0f,
                               float(rnd(16)) / 4.0f);
        p.specular = fog;
        p.rhw = 0.5f + float(rnd(256)) / 256.0f;
        v.push_back(p);
      }
    }
    r.rs(HOST_D3DRS_ALPHABLENDENABLE, 1);
    r.rs(HOST_D3DRS_SRCBLEND, HOST_D3DBLEND_SRCALPHA);
    r.rs(HOST_D3DRS_DESTBLEND, HOST_D3DBLEND_INVSRCALPHA);
    r.tris(v);
    r.tris({V(0, 0, 0x60FFFFFF), V(256, 0, 0x60FFFFFF), V(256, 256, 0x60FFFFFF), V(0, 256, 0x60FFFFFF)},
           HOST_D3DPT_TRIANGLEFAN);
    r.tris({V(0, 255, 0xFF00FF00), V(255, 0), V(3, 3), V(250, 200)}, HOST_D3DPT_LINELIST);
    for (int32_t y = 0; y < 256; y++)
      for (int32_t x = 0; x < 256; x++) frames[k].push_back(r.px(x, y));
    // Puts the count back to 0, so that the 1, 3 or 8 of this pass is not left to later tests.
    host_D3DSetRowBands(0);
  }
  EXPECT_TRUE(frames[0] == frames[1]);
  EXPECT_TRUE(frames[0] == frames[2]);
  int32_t distinct = 0;
  // Counts the places where a pixel differs from the one before it. Without this check three empty
  // frames would compare equal and the test would prove nothing.
  for (size_t i = 1; i < frames[0].size(); i++) distinct += frames[0][i] != frames[0][i - 1];
  EXPECT_GT(distinct, 1000); // a busy picture, not a flat one
}

// A texture of one texel value (a translucent window's) draws the pixels of the same texture
// with one other texel where no sample reaches: blended, fogged, filtered and perspective
// correct, with the key off, on but not its value, and on at its value (nothing drawn); under
// the depth test with writes, without the test (the 2D layer's) and with it but no writes.
TEST(Raster, AOneValueTextureDrawsAsItsTexelsWould) {
  // WRITES tests and writes depth, OFF does not test at all, and NO_WRITES tests but leaves the
  // depth buffer as it is.
  enum Depth { WRITES, OFF, NO_WRITES };
  struct Case {
    const char* name;
    uint8_t index;
    bool key; // the key is index 0
    Depth depth;
  } cases[] = {{"unkeyed", 3, false, WRITES},
               {"key elsewhere", 3, true, WRITES},
               {"keyed", 0, true, WRITES},
               {"unkeyed without depth", 3, false, OFF},
               {"key elsewhere without depth", 3, true, OFF},
               {"keyed without depth", 0, true, OFF},
               {"unkeyed under depth without writes", 3, false, NO_WRITES}};
  for (const Case& c : cases) {
    std::vector<uint16_t> frames[2];
    for (int32_t k = 0; k < 2; k++) {
      Rig r(32, 32);
      r.fill(0x208040);
      const uint8_t index = c.index;
      // The first frame has one value throughout, the second one odd texel at (12, 12), beyond the
      // reach of the coordinates below. The two textures differ in content but must not differ in
      // the picture.
      r.p8(16, [&](int32_t x, int32_t y) { return k == 1 && x == 12 && y == 12 ? uint8_t(index + 1) : index; },
           [](int32_t i) { return 0x302010u * uint32_t(i + 1); }, c.key);
      r.rs(HOST_D3DRS_COLORKEYENABLE, c.key ? 1 : 0);
      r.rs(HOST_D3DRS_FOGENABLE, 1);
      r.rs(HOST_D3DRS_FOGCOLOR, 0x336699);
      r.rs(HOST_D3DRS_ALPHABLENDENABLE, 1);
      r.rs(HOST_D3DRS_SRCBLEND, HOST_D3DBLEND_SRCALPHA);
      r.rs(HOST_D3DRS_DESTBLEND, HOST_D3DBLEND_INVSRCALPHA);
      r.rs(HOST_D3DRS_ZENABLE, c.depth == OFF ? HOST_D3DZB_FALSE : HOST_D3DZB_TRUE);
      r.rs(HOST_D3DRS_ZWRITEENABLE, c.depth == WRITES ? 1 : 0);
      r.tss(HOST_D3DTSS_MAGFILTER, HOST_D3DTFG_LINEAR);
      r.tss(HOST_D3DTSS_MINFILTER, HOST_D3DTFG_LINEAR);
      // u and v within 0.1 to 0.45: the filter reads texels 1 to 8 of each row and column.
      r.tris({V(0, 0, 0xA0FF8040, 0.3f, 0.1f, 0.1f, 1.0f, 200), V(32, 0, 0x60FFFFFF, 0.5f, 0.45f, 0.1f, 0.5f, 90),
              V(0, 32, 0xC0406080, 0.7f, 0.1f, 0.45f, 0.8f, 255)});
      for (int32_t y = 0; y < 32; y++)
        for (int32_t x = 0; x < 32; x++) frames[k].push_back(r.px(x, y));
    }
    EXPECT_TRUE(frames[0] == frames[1]) << c.name;
    int32_t drawn = 0;
    // Pixel (31, 31) lies well outside the edge x + y = 32, so it gives the fill colour as the
    // target stores it. The triangle covers 528 pixels, which leaves room above the limit of 300
    // for pixels that happen to match the fill.
    for (uint16_t p : frames[0]) drawn += p != frames[0][31 * 32 + 31]; // the corner stays the fill
    if (c.index == 0) EXPECT_EQ(drawn, 0) << c.name;
    else EXPECT_GT(drawn, 300) << c.name;
  }
}

// The common opaque call (depth less-or-equal with writes, modulate, fog, filtered and
// perspective-correct) and the common translucent one (blended without depth writes, keyed or
// not) draw the pixels of the general loop, which an alpha test that always passes selects:
// overlapping triangles on an 8-bit and on a 565 texture, their vertices' colours and fog each
// their own, or one colour (white or not) and one fog value (none or some) a triangle.
TEST(Raster, TheOpaqueAndTranslucentLoopsDrawThePixelsOfTheGeneralOne) {
  // Each row picks the texture, blending, key and fog, and whether the vertices share one colour
  // and one fog value. In the colour, 0 means that each vertex gets its own; in the fog value that
  // is -1, because 0 is a valid factor.
  struct Case {
    const char* name;
    bool p8, blend, key, fog;
    uint32_t colour; // of every vertex; 0: each its own
    int32_t fog_value; // of every vertex; -1: each its own
  } cases[] = {{"8-bit", true, false, false, true, 0, -1},
               {"565", false, false, false, true, 0, -1},
               {"8-bit translucent keyed", true, true, true, true, 0, -1},
               {"565 translucent without fog", false, true, false, false, 0, -1},
               {"8-bit white unfogged", true, false, false, true, 0xFFFFFFFF, 255},
               {"565 one colour half fogged", false, false, false, true, 0xFFC08040, 128},
               {"8-bit translucent white unfogged", true, true, true, true, 0xFFFFFFFF, 255},
               {"565 translucent one colour fogged", false, true, false, true, 0x80FF2040, 40}};
  for (const Case& c : cases) {
    std::vector<uint16_t> frames[2];
    for (int32_t k = 0; k < 2; k++) {
      Rig r(96, 96);
      r.fill(0x406080);
      if (c.p8) // index 0 is the key (where it is on) and has alpha 0
        r.p8(16, [](int32_t x, int32_t y) { return uint8_t((x * 7 + y * 3) % 6); },
             [](int32_t i) { return 0x2A1408u * uint32_t(i + 1); }, c.key);
      else
        r.rgb565(0xA2E6, c.key);
      r.rs(HOST_D3DRS_COLORKEYENABLE, c.key ? 1 : 0);
      if (c.blend) {
        r.rs(HOST_D3DRS_ALPHABLENDENABLE, 1);
        r.rs(HOST_D3DRS_SRCBLEND, HOST_D3DBLEND_SRCALPHA);
        r.rs(HOST_D3DRS_DESTBLEND, HOST_D3DBLEND_INVSRCALPHA);
        r.rs(HOST_D3DRS_ZWRITEENABLE, 0);
      }
      r.rs(HOST_D3DRS_FOGENABLE, c.fog ? 1 : 0);
      r.rs(HOST_D3DRS_FOGCOLOR, 0x336699);
      r.tss(HOST_D3DTSS_MAGFILTER, HOST_D3DTFG_LINEAR);
      r.tss(HOST_D3DTSS_MINFILTER, HOST_D3DTFG_LINEAR);
      // The only difference between the two frames. The test passes every pixel, so switching it
      // on may change the loop that runs but not the picture.
      r.rs(HOST_D3DRS_ALPHATESTENABLE, k);
      r.rs(HOST_D3DRS_ALPHAFUNC, HOST_D3DCMP_ALWAYS);
      uint32_t seed = 9;
      auto rnd = [&seed](uint32_t m) { return (seed = seed * 1103515245u + 12345u) >> 8 & (m - 1); };
      std::vector<host_D3DTLVertex> v;
      for (int32_t i = 0; i < 40; i++) {
        const float z = float(rnd(256)) / 256.0f;
        for (int32_t corner = 0; corner < 3; corner++) {
          // Translucent vertices get an alpha from 0x40 to 0xBF, never fully clear or solid; the
          // opaque rows keep 255.
          const uint32_t alpha = c.blend ? 0x40000000u + (rnd(128) << 24) : 0xFF000000u;
          const uint32_t colour = alpha | rnd(1 << 24);
          // Positions from -16 to 111 reach over all edges of the 96 × 96 target, and texture
          // coordinates from -4 to just under 4 also test wrapping below zero.
          host_D3DTLVertex q = V(float(rnd(128)) - 16.0f, float(rnd(128)) - 16.0f, c.colour ? c.colour : colour, z,
                                 float(rnd(64)) / 8.0f - 4.0f, float(rnd(64)) / 8.0f - 4.0f);
          q.specular = (c.fog_value >= 0 ? uint32_t(c.fog_value) : rnd(256)) << 24;
          q.rhw = 0.25f + float(rnd(256)) / 128.0f;
          v.push_back(q);
        }
      }
      r.tris(v);
      for (int32_t y = 0; y < 96; y++)
        for (int32_t x = 0; x < 96; x++) frames[k].push_back(r.px(x, y));
    }
    EXPECT_TRUE(frames[0] == frames[1]) << c.name;
    int32_t distinct = 0;
    for (size_t i = 1; i < frames[0].size(); i++) distinct += frames[0][i] != frames[0][i - 1];
    EXPECT_GT(distinct, 1000) << c.name;
  }
}

// The engine's texture table holds 4096 textures: that many 8-bit textures with three mip
// levels and their palettes fit, the last one still draws, and once released their records
// are no longer taken for live ones.
TEST(Raster, ATextureTableOfMipChainsAndPalettesFits) {
  Rig r;
  // Taken after the Rig is up, so its target and depth buffer are in the count and only the
  // textures' surfaces are measured.
  const int32_t before = host_DDLiveSurfaces();
  std::vector<host_D3DTexture*> textures;
  for (int32_t i = 0; i < 4096; i++) {
    host_D3DTexture* t = r.p8(4, [](int32_t, int32_t) { return uint8_t(1); }, [](int32_t) { return 0xFFFFFFu; }, false, 3);
    ASSERT_NE(t, nullptr) << i;
    textures.push_back(t);
  }
  EXPECT_EQ(host_D3DLiveTextures(), 4096);
  // Levels of 4, 2 and 1 texels make three surfaces for each texture, 12288 in all.
  EXPECT_EQ(host_DDLiveSurfaces(), before + 3 * 4096);
  r.tris({V(0, 0), V(4, 0), V(0, 4)});
  EXPECT_EQ(r.px(0, 0), 0xFFFF);
  // Unbinds the last texture first, so that the device no longer refers to it when the loop
  // releases them all and the count can reach 0.
  EXPECT_EQ(host_D3DDevSetTexture(r.dev, 0, nullptr), HOST_DD_OK);
  for (host_D3DTexture* t : textures) host_D3DTextureRelease(t);
  EXPECT_EQ(host_D3DLiveTextures(), 0);
  EXPECT_EQ(host_DDLiveSurfaces(), before);
  // The pointer is stale by now and is only passed as a value; the call has to find that no live
  // texture has it and refuse.
  EXPECT_EQ(host_D3DDevSetTexture(r.dev, 0, textures[7]), HOST_DD_ERR_INVALIDPARAMS);
}

// The recorder is chosen after the Rig is built, and the list is cleared, so exactly the state
// change and the draw that follow are in it. The draw keeps a copy of its vertices for inspection
// while the target stays at the cleared 0.
TEST(Recorder, KeepsCallsAndVerticesAndDrawsNothing) {
  Rig r;
  host_D3DSetBackend(HOST_D3D_RECORDER);
  host_D3DClearCalls();
  r.rs(HOST_D3DRS_FOGENABLE, 1);
  r.tris({V(0, 0), V(4, 0), V(0, 4)});
  const auto& calls = host_D3DCalls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].op, HOST_D3D_OP_RENDERSTATE);
  EXPECT_EQ(calls[0].a, uint32_t(HOST_D3DRS_FOGENABLE));
  EXPECT_EQ(calls[1].op, HOST_D3D_OP_DRAW);
  ASSERT_EQ(calls[1].vertices.size(), 3u);
  EXPECT_EQ(calls[1].vertices[1].sx, 4.0f);
  EXPECT_EQ(r.px(0, 0), 0);
}

} // namespace
