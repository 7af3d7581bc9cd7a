// Blits of the DirectDraw stand-in against a pixel-by-pixel reference: unscaled copies
// (whole rows), a copy cut by a clipper, a scaled copy, a colour-keyed copy and a copy within
// one surface.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "host/ddraw.h"

namespace {

// Fills two 12 by 9 surfaces with a different value in each pixel, works out in plain loops what a
// blit must leave, then reads the target back pixel by pixel. Rig owns the DirectDraw object and
// makes, reads and writes the surfaces; a new one for each case keeps state out of the next. The
// target is read before the blit too, so pixels that must stay as they were are checked as well.
constexpr int32_t W = 12, H = 9;

struct Rig {
  host_DD* dd = nullptr;
  Rig() {
    host_DDReset();
    EXPECT_EQ(host_DDCreate(nullptr, &dd), HOST_DD_OK);
  }
  ~Rig() {
    if (dd) host_DDRelease(dd);
    host_DDReset();
  }
  host_DDSurface* Make(uint32_t first) {
    host_DDSurfaceDesc d = {};
    d.flags = HOST_DDSD_CAPS | HOST_DDSD_WIDTH | HOST_DDSD_HEIGHT | HOST_DDSD_PIXELFORMAT;
    d.caps = HOST_DDSCAPS_OFFSCREENPLAIN | HOST_DDSCAPS_SYSTEMMEMORY;
    d.width = W, d.height = H;
    d.format = {HOST_DDPF_RGB, 16, 0xF800, 0x07E0, 0x001F, 0, 0};
    host_DDSurface* s = nullptr;
    EXPECT_EQ(host_DDCreateSurface(dd, &d, &s), HOST_DD_OK);
    // The value tells where a pixel came from: with first 1000, pixel (4, 3) holds 1000 + 3 * 12 +
    // 4 = 1040. Sources run from 1000 to 1107 and targets from 5000 to 5107, so the two never
    // share a value.
    for (int32_t y = 0; y < H; y++)
      for (int32_t x = 0; x < W; x++) Put(s, x, y, uint16_t(first + y * W + x));
    return s;
  }
  // Steps down by the pitch that the lock reports, not by W * 2, since a row may take more bytes
  // than its pixels.
  static uint16_t Get(host_DDSurface* s, int32_t x, int32_t y) {
    host_DDSurfaceDesc d;
    host_DDSurfaceLock(s, nullptr, &d, 0);
    uint16_t v;
    memcpy(&v, static_cast<uint8_t*>(d.surface) + y * d.pitch + x * 2, 2);
    host_DDSurfaceUnlock(s, nullptr);
    return v;
  }
  static void Put(host_DDSurface* s, int32_t x, int32_t y, uint16_t v) {
    host_DDSurfaceDesc d;
    host_DDSurfaceLock(s, nullptr, &d, 0);
    memcpy(static_cast<uint8_t*>(d.surface) + y * d.pitch + x * 2, &v, 2);
    host_DDSurfaceUnlock(s, nullptr);
  }
};

TEST(DDBlt, CopiesMatchThePixelByPixelReference) {
  struct Case {
    const char* what;
    host_DDRect dst, src;
    bool clipper, keyed;
  } cases[] = {
      {"whole surface", {0, 0, W, H}, {0, 0, W, H}, false, false},
      {"part to part", {3, 2, 8, 6}, {1, 1, 6, 5}, false, false},
      {"cut by the clipper", {-2, -3, 7, 4}, {0, 0, 9, 7}, true, false},
      {"scaled", {0, 0, W, H}, {2, 2, 8, 5}, false, false},
      {"colour key", {1, 1, 9, 8}, {0, 0, 8, 7}, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig rig;
    host_DDSurface* src = rig.Make(1000);
    host_DDSurface* dst = rig.Make(5000);
    host_DDClipper* clip = nullptr;
    if (c.clipper) {
      ASSERT_EQ(host_DDCreateClipper(rig.dd, &clip), HOST_DD_OK);
      ASSERT_EQ(host_DDSurfaceSetClipper(dst, clip), HOST_DD_OK);
    }
    // The key sits at (4, 3) inside the source rectangle, which lands on (5, 4) of the target;
    // that pixel must keep its 5000 + 4 * 12 + 5 = 5053.
    const uint16_t key = uint16_t(1000 + 3 * W + 4); // one pixel of the source
    if (c.keyed) { ASSERT_EQ(host_DDSurfaceSetColorKey(src, HOST_DDCKEY_SRCBLT, key, key), HOST_DD_OK); }
    std::vector<uint16_t> want(size_t(W * H));
    for (int32_t y = 0; y < H; y++)
      for (int32_t x = 0; x < W; x++) want[size_t(y * W + x)] = Rig::Get(dst, x, y);
    const int64_t dw = c.dst.right - c.dst.left, dh = c.dst.bottom - c.dst.top;
    for (int32_t y = c.dst.top; y < c.dst.bottom; y++)
      for (int32_t x = c.dst.left; x < c.dst.right; x++) {
        // With the target rectangle starting at (-2, -3), the first visible pixel (0, 0) reads
        // source (2, 3), so cutting must move the source start along.
        if (x < 0 || y < 0 || x >= W || y >= H) continue;
        // Integer division rounds down: in the scaled case, 6 columns onto 12, x = 5 reads column
        // 2 + 5 * 6 / 12 = 4.
        const int32_t sx = c.src.left + int32_t((x - c.dst.left) * (c.src.right - c.src.left) / dw);
        const int32_t sy = c.src.top + int32_t((y - c.dst.top) * (c.src.bottom - c.src.top) / dh);
        const uint16_t v = Rig::Get(src, sx, sy);
        if (c.keyed && v == key) continue;
        want[size_t(y * W + x)] = v;
      }
    ASSERT_EQ(host_DDSurfaceBlt(dst, &c.dst, src, &c.src, HOST_DDBLT_WAIT | (c.keyed ? HOST_DDBLT_KEYSRC : 0u), 0),
              HOST_DD_OK);
    for (int32_t y = 0; y < H; y++)
      for (int32_t x = 0; x < W; x++) ASSERT_EQ(Rig::Get(dst, x, y), want[size_t(y * W + x)]) << x << "," << y;
    host_DDSurfaceRelease(dst);
    host_DDSurfaceRelease(src);
    if (clip) host_DDClipperRelease(clip);
  }
}

// Pixels 0 to 3 hold 100 to 103 and go one place right. A copy that saved its source first would
// leave 100, 100, 101, 102, 103 instead of five times 100.
TEST(DDBlt, ACopyWithinOneSurfaceGoesPixelByPixelFromTheLeft) {
  Rig rig;
  host_DDSurface* s = rig.Make(100);
  const host_DDRect src = {0, 0, 4, 1}, dst = {1, 0, 5, 1};
  ASSERT_EQ(host_DDSurfaceBlt(s, &dst, s, &src, HOST_DDBLT_WAIT, 0), HOST_DD_OK);
  // Each pixel reads what the copy left to its left: the first one repeats.
  for (int32_t x = 0; x < 5; x++) EXPECT_EQ(Rig::Get(s, x, 0), 100) << x;
  // The right edge of a rectangle is exclusive, so pixel 5 stays untouched.
  EXPECT_EQ(Rig::Get(s, 5, 0), 105);
  host_DDSurfaceRelease(s);
}

} // namespace
