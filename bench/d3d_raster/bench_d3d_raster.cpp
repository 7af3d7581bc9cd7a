// One frame of the rasteriser at 1024 × 768: 20,000 textured, fogged, z-tested triangles of
// about 100 pixels (about 2.5 times overdraw), half on an 8-bit palettised texture and half
// on a 565 one, 15 % of them blended, bilinear filtering, drawn in batches of 100 as the draw
// list groups them, from a fixed seed. Where the GL peer is built (Mesa's llvmpipe without a
// surface, read back to 565), the same vertex stream drawn by it follows, at one and two
// threads of each (row bands for the rasteriser, LP_NUM_THREADS for the peer), with the ratios
// rasteriser / peer.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench/ratio.h"
#include "host/d3d.h"
#include "host/ddraw.h"
#ifdef VOBRA_GL_PEER
#include "host/d3d_glpeer.h"
#endif

namespace {

// kTriangles has to stay a multiple of kBatch, because make_frame builds kTriangles / kBatch whole
// batches while both benchmarks report kTriangles items a frame. Here that is 200 batches.
constexpr int32_t kWidth = 1024, kHeight = 768, kTriangles = 20000, kBatch = 100, kTexSize = 64;
constexpr uint32_t kFog = 0x8098B0;

// A run of stream vertices sharing one texture and blend state. It holds an index and not a
// pointer, so it stays valid while the stream grows.
struct Batch {
  int32_t texture; // 0 the 8-bit one, 1 the 565 one
  bool blend;
  uint32_t first, count; // vertices
};

std::vector<host_D3DTLVertex> stream;
std::vector<Batch> batches;
uint32_t texels[2][kTexSize * kTexSize]; // ARGB of both textures, for the peer

// A linear congruential generator that wraps modulo 2^32. The low 8 bits of the state repeat after
// short periods and would show in the small remainders taken below, so they are dropped, which
// leaves 24 bits.
uint32_t next(uint32_t& s) { return (s = s * 1103515245u + 12345u) >> 8; }

// Fills the stream, the batches and the texels once. The fixed seed and the fixed order of the
// draws make every run work on the same triangles, so adding or moving a next() call changes the
// whole frame.
void make_frame() {
  uint32_t seed = 29;
  for (int32_t b = 0; b < kTriangles / kBatch; b++) {
    const bool blend = b % 20 < 3; // 15 %
    // The first vertex is read before the corners are pushed: batch 2 gets first = 600 and count =
    // 300.
    const Batch batch = {b % 2, blend, uint32_t(stream.size()), 3 * kBatch};
    for (int32_t t = 0; t < kBatch; t++) {
      // The corner is at most 1009 across, and the 14-pixel legs then end at 1023, so no triangle
      // leaves the target.
      const float x = float(next(seed) % (kWidth - 14)), y = float(next(seed) % (kHeight - 14));
      // rhw falls from 1 at z = 0 to about 0.01 at z = 0.999, which gives the triangles widely
      // different perspective terms.
      const float z = float(next(seed) % 1000) / 1000.0f, rhw = 1.0f / (1.0f + 99.0f * z);
      const uint32_t alpha = blend ? 0x80u : 0xFFu, fog = next(seed) % 256;
      // Each channel is 0x80 plus at most 0x7F, so it ends at 0xFF or less and never carries into
      // its neighbour.
      const uint32_t colour = alpha << 24 | (0x808080u + (next(seed) & 0x7F7F7Fu));
      const float u = float(next(seed) % 64) / 64.0f, v = float(next(seed) % 64) / 64.0f;
      // Legs of 14 pixels give 98 pixels a triangle. Dividing by 32 spans 14 / 32 of the texture,
      // 28 texels over 14 pixels, and may take u and v past 1.
      const float corner[3][2] = {{0, 0}, {14, 0}, {0, 14}};
      for (const auto& c : corner)
        stream.push_back({x + c[0], y + c[1], z, rhw, colour, fog << 24, u + c[0] / 32.0f, v + c[1] / 32.0f});
    }
    batches.push_back(batch);
  }
  for (int32_t i = 0; i < kTexSize * kTexSize; i++) {
    const int32_t x = i % kTexSize, y = i / kTexSize;
    // Squares of 8 texels in just two colours, which texture_surface turns into palette indices by
    // comparing with the first one.
    texels[0][i] = ((x / 8 + y / 8) % 2) ? 0xFFC08040u : 0xFF604020u;
    texels[1][i] = 0xFF000000u | uint32_t(x * 4) << 16 | uint32_t(y * 4) << 8 | 0x80u;
  }
}

// ---- the rasteriser ----

host_DD* dd;
host_DDSurface* target;
host_D3D* d3d;
host_D3DDev* dev;
host_D3DViewport* vp;
host_D3DTexture* tex[2];

// Makes a texture surface from the texels the peer also gets, so both draw the same pictures.
// Returns null if the surface cannot be created; otherwise the caller owns the reference.
host_DDSurface* texture_surface(bool p8) {
  host_DDSurfaceDesc d = {};
  d.flags = HOST_DDSD_CAPS | HOST_DDSD_WIDTH | HOST_DDSD_HEIGHT | HOST_DDSD_PIXELFORMAT;
  d.caps = HOST_DDSCAPS_TEXTURE;
  d.width = d.height = kTexSize;
  d.format = p8 ? host_DDPixelFormat{HOST_DDPF_RGB | HOST_DDPF_PALETTEINDEXED8, 8, 0, 0, 0, 0, 0}
                : host_DDPixelFormat{HOST_DDPF_RGB, 16, 0xF800, 0x07E0, 0x001F, 0, 0};
  host_DDSurface* s = nullptr;
  if (host_DDCreateSurface(dd, &d, &s) != HOST_DD_OK) return nullptr;
  host_DDSurfaceDesc ld;
  host_DDSurfaceLock(s, nullptr, &ld, 0);
  for (int32_t i = 0; i < kTexSize * kTexSize; i++) {
    // Rows are stepped by the pitch the lock returns, which may be larger than the row's own
    // bytes.
    uint8_t* p = static_cast<uint8_t*>(ld.surface) + (i / kTexSize) * ld.pitch;
    const uint32_t c = texels[p8 ? 0 : 1][i];
    if (p8) {
      p[i % kTexSize] = c == 0xFFC08040u ? 1 : 2;
    } else {
      // Keeps the top 5, 6 and 5 bits of red, green and blue: 0xFFFC0080 becomes 31, 0 and 16, or
      // 0xF810.
      const uint16_t v = uint16_t(((c >> 19) & 31) << 11 | ((c >> 10) & 63) << 5 | ((c >> 3) & 31));
      memcpy(p + (i % kTexSize) * 2, &v, 2);
    }
  }
  host_DDSurfaceUnlock(s, nullptr);
  if (p8) {
    host_DDPaletteEntry e[256] = {};
    // Entries 1 and 2 must repeat the two colours of texels[0], or the 8-bit texture would differ
    // from the peer's.
    e[1] = {0xC0, 0x80, 0x40, 255};
    e[2] = {0x60, 0x40, 0x20, 255};
    host_DDPalette* pal = nullptr;
    host_DDCreatePalette(dd, HOST_DDPCAPS_8BIT | HOST_DDPCAPS_ALLOW256 | HOST_DDPCAPS_ALPHA, e, &pal);
    host_DDSurfaceSetPalette(s, pal);
    host_DDPaletteRelease(pal);
  }
  return s;
}

bool open_raster() {
  host_DDReset();
  host_D3DReset();
  if (host_DDCreate(nullptr, &dd) != HOST_DD_OK) return false;
  host_DDSurfaceDesc d = {};
  d.flags = HOST_DDSD_CAPS | HOST_DDSD_WIDTH | HOST_DDSD_HEIGHT;
  d.caps = HOST_DDSCAPS_OFFSCREENPLAIN | HOST_DDSCAPS_3DDEVICE;
  d.width = kWidth, d.height = kHeight;
  if (host_DDCreateSurface(dd, &d, &target) != HOST_DD_OK) return false;
  // The depth buffer copies the target's description to get the same size, and is attached before
  // the device is created on that target.
  host_DDSurfaceDesc z = d;
  z.flags |= HOST_DDSD_PIXELFORMAT;
  z.caps = HOST_DDSCAPS_ZBUFFER | HOST_DDSCAPS_SYSTEMMEMORY;
  z.format = {HOST_DDPF_ZBUFFER, 32, 0, 0, 0, 0, 0};
  host_DDSurface* zs = nullptr;
  if (host_DDCreateSurface(dd, &z, &zs) != HOST_DD_OK || host_DDSurfaceAddAttachedSurface(target, zs) != HOST_DD_OK)
    return false;
  host_DDSurfaceRelease(zs);
  const host_Guid guid = {};
  // The order matters: the viewport is added to the device before it is made the current one.
  if (host_D3DCreate(dd, &d3d) != HOST_DD_OK || host_D3DCreateDevice(d3d, &guid, target, &dev) != HOST_DD_OK ||
      host_D3DCreateViewport(d3d, &vp) != HOST_DD_OK || host_D3DDevAddViewport(dev, vp) != HOST_DD_OK ||
      host_D3DDevSetCurrentViewport(dev, vp) != HOST_DD_OK)
    return false;
  const host_D3DViewportDesc v = {sizeof v, 0, 0, kWidth, kHeight, -1.0f, 1.0f, 2.0f, 2.0f, 0.0f, 1.0f};
  host_D3DViewportSetViewport2(vp, &v);
  for (int32_t i = 0; i < 2; i++) {
    // Index 0 is the palettised texture, matching Batch::texture.
    host_DDSurface* s = texture_surface(i == 0);
    if (!s || host_D3DTextureFromSurface(s, &tex[i]) != HOST_DD_OK) return false;
    host_DDSurfaceRelease(s);
  }
  host_D3DDevSetRenderState(dev, HOST_D3DRS_FOGENABLE, 1);
  host_D3DDevSetRenderState(dev, HOST_D3DRS_FOGCOLOR, kFog);
  host_D3DDevSetTextureStageState(dev, 0, HOST_D3DTSS_MINFILTER, HOST_D3DTFG_LINEAR);
  host_D3DDevSetTextureStageState(dev, 0, HOST_D3DTSS_MAGFILTER, HOST_D3DTFG_LINEAR);
  return true;
}

// Draws the whole stream once. Clearing depth to 1.0 lets each frame start alike; with the last
// frame's depths left in place, the z test would reject triangles and the work would change.
void raster_frame() {
  const host_D3DRect all = {0, 0, kWidth, kHeight};
  host_D3DViewportClear2(vp, 1, &all, HOST_D3DCLEAR_TARGET | HOST_D3DCLEAR_ZBUFFER, kFog, 1.0f, 0);
  host_D3DDevBeginScene(dev);
  for (const Batch& b : batches) {
    host_D3DDevSetTexture(dev, 0, tex[b.texture]);
    host_D3DDevSetRenderState(dev, HOST_D3DRS_ALPHABLENDENABLE, b.blend);
    host_D3DDevSetRenderState(dev, HOST_D3DRS_SRCBLEND, HOST_D3DBLEND_SRCALPHA);
    host_D3DDevSetRenderState(dev, HOST_D3DRS_DESTBLEND, HOST_D3DBLEND_INVSRCALPHA);
    // Blended triangles are tested against depth but do not write it, so they hide nothing drawn
    // after them.
    host_D3DDevSetRenderState(dev, HOST_D3DRS_ZWRITEENABLE, !b.blend);
    host_D3DDevDrawPrimitive(dev, HOST_D3DPT_TRIANGLELIST, HOST_D3DFVF_TLVERTEX, &stream[b.first], b.count, 0);
  }
  host_D3DDevEndScene(dev);
}

void BM_Rasteriser(benchmark::State& state) {
  for (auto _ : state) raster_frame();
  state.SetItemsProcessed(state.iterations() * kTriangles);
}
BENCHMARK(BM_Rasteriser)->Unit(benchmark::kMillisecond)->MinTime(2.0);

#ifdef VOBRA_GL_PEER
// One 565 pixel for each target pixel, allocated once outside the timed loop.
std::vector<uint16_t> peer_out(size_t(kWidth) * kHeight);
std::vector<host_GLPeerBatch> peer_batches;

// Needs an open peer and peer_batches filled by main for that peer's texture ids.
void BM_GLPeer(benchmark::State& state) {
  for (auto _ : state) host_GLPeerFrame(stream.data(), peer_batches.data(), int32_t(peer_batches.size()), kFog, peer_out.data());
  state.SetItemsProcessed(state.iterations() * kTriangles);
}
BENCHMARK(BM_GLPeer)->Unit(benchmark::kMillisecond)->MinTime(2.0);
#endif

} // namespace

int main(int argc, char** argv) {
  // Must come before open_raster, which copies the texels into its surfaces.
  make_frame();
  if (!open_raster()) {
    fprintf(stderr, "bench_d3d_raster: cannot open the rasteriser\n");
    return 1;
  }
  benchmark::Initialize(&argc, argv);
#ifdef VOBRA_GL_PEER
  // llvmpipe takes its thread count when its screen is made: one context per count.
  for (const char* threads : {"1", "2"}) {
    setenv("LP_NUM_THREADS", threads, 1);
    host_D3DSetRowBands(atoi(threads));
    int32_t ids[2] = {-1, -1};
    bool peer = host_GLPeerOpen(kWidth, kHeight);
    // Stops at the first texture that fails, signalled by a negative id.
    for (int32_t i = 0; peer && i < 2; i++) peer = (ids[i] = host_GLPeerTexture(kTexSize, texels[i])) >= 0;
    if (!peer) {
      host_GLPeerClose();
      fprintf(stderr, "bench_d3d_raster: no OpenGL peer (EGL without a surface); the rasteriser alone\n");
      // Runs the rasteriser at the current band count only, then leaves the loop.
      benchmark::RunSpecifiedBenchmarks("BM_Rasteriser");
      break;
    }
    // Texture ids belong to the context just opened, so the list is rebuilt. Without the clear,
    // the second pass would draw 400 batches.
    peer_batches.clear();
    for (const Batch& b : batches) peer_batches.push_back({ids[b.texture], b.blend, b.first, b.count});
    // The names must match the benchmark functions for the ratio to be found.
    bench_RatioReporter ratio("BM_Rasteriser", "BM_GLPeer");
    benchmark::RunSpecifiedBenchmarks(&ratio);
    if (ratio.Ratio() > 0)
      printf("rasteriser / llvmpipe read back to 565, %s thread%s each: %.3f\n", threads, threads[0] == '1' ? "" : "s",
             ratio.Ratio());
    host_GLPeerClose();
  }
#else
  // Without the peer the same two band counts are timed, with no ratio.
  for (int32_t bands : {1, 2}) {
    host_D3DSetRowBands(bands);
    printf("rasteriser, %d row band%s:\n", int(bands), bands == 1 ? "" : "s");
    benchmark::RunSpecifiedBenchmarks();
  }
#endif
  benchmark::Shutdown();
  host_D3DReset();
  host_DDReset();
  return 0;
}
