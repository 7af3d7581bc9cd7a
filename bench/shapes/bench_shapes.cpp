// Draws an 800×600 screenful of 32×32 transparent 16-bit shapes (a disc with holes, about
// 70 % opaque) through shp_ShowShapeFromBank and, on the same pixels, through SDL2's
// SDL_BlitSurface with a colour key, and prints the ratio of the two times.
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

#include "bench/ratio.h"
#include "display/shp_draw.h"
#include "host/system.h"
#include "platform/err.h"
#include "platform/mem.h"
#include "tests/fixtures/shp_writer.h"
#include "units/d2.v1/gfx.h"
#include "units/dd_vesa/dd_pixel.h"

namespace {

// 800 / 32 gives 25 whole columns, but 600 / 32 is 18.75: the 19th row of shapes starts at y = 576
// and only its first 24 lines are on the screen.
constexpr int W = 800, H = 600, S = 32;

// The one source of pixels for both benchmarks, so make_tile must run before either of them.
std::vector<uint32_t> tile; // S × S, 0 transparent
std::vector<uint8_t> bank_image;

void make_tile() {
  tile.assign(S * S, 0);
  for (int y = 0; y < S; ++y)
    for (int x = 0; x < S; ++x) {
      int dx = x - S / 2, dy = y - S / 2;
      // The disc has its centre at (16, 16) and a radius of 16; the second term punches the holes.
      bool in = dx * dx + dy * dy < (S / 2) * (S / 2) && !((x / 3 + y / 5) % 7 == 0);
      // The factor runs from 1 to 30, so a drawn pixel is never 0, the transparent value, and the
      // largest, 0x0841 * 30 = 63390, still fits 16 bits.
      if (in) tile[size_t(y * S + x)] = uint32_t(0x0841 * (1 + (x + y) % 30));
    }
  shpw_Bank b;
  shpw_Shape s = shpw_Solid(S, S, SHPW_CLEAR);
  for (size_t i = 0; i < tile.size(); ++i)
    if (tile[i]) s.pixels[i] = tile[i];
  b.shapes = {s};
  bank_image = shpw_Build(b);
}

void BM_Shapes(benchmark::State& state) {
  std::vector<uint16_t> screen(W * H, 0x1234);
  gfx_Surface t{};
  // pitch counts bytes, two for each pixel, while pitch_pixels counts pixels.
  t.width = W, t.height = H, t.pitch = W * 2, t.pitch_pixels = W, t.bpp = 16;
  t.pixels = reinterpret_cast<uint8_t*>(screen.data());
  // Only a view into bank_image, which has to stay unchanged while the shapes are drawn.
  auto* bank = reinterpret_cast<const shp_Bank*>(bank_image.data());
  // The last row reaches y = 608, so without the clip at H it would run past the end of screen.
  shp_SetClipWindow(0, 0, W, H);
  for (auto _ : state) {
    for (int y = 0; y < H; y += S)
      for (int x = 0; x < W; x += S) shp_ShowShapeFromBank(x, y, &t, bank, 0);
    benchmark::DoNotOptimize(screen.data());
  }
  // 25 columns by 19 rows, 475 shapes an iteration; the division rounds up to count the clipped
  // row.
  state.SetItemsProcessed(state.iterations() * (W / S) * ((H + S - 1) / S));
}

void BM_SdlColourKey(benchmark::State& state) {
  SDL_Surface* dst = SDL_CreateRGBSurfaceWithFormat(0, W, H, 16, SDL_PIXELFORMAT_RGB565);
  SDL_Surface* src = SDL_CreateRGBSurfaceWithFormat(0, S, S, 16, SDL_PIXELFORMAT_RGB565);
  if (!dst || !src) {
    state.SkipWithError("SDL surfaces");
    return;
  }
  SDL_FillRect(dst, nullptr, 0x1234);
  // Rows are found by src->pitch, in bytes, because SDL may pad them.
  for (int y = 0; y < S; ++y)
    for (int x = 0; x < S; ++x)
      reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(src->pixels) + y * src->pitch)[x] = uint16_t(tile[size_t(y * S + x)]);
  SDL_SetColorKey(src, SDL_TRUE, 0);
  for (auto _ : state) {
    for (int y = 0; y < H; y += S)
      for (int x = 0; x < W; x += S) {
        // SDL writes the clipped rectangle back into r, so each blit needs a fresh one.
        SDL_Rect r = {x, y, S, S};
        SDL_BlitSurface(src, nullptr, dst, &r);
      }
    benchmark::DoNotOptimize(dst->pixels);
  }
  state.SetItemsProcessed(state.iterations() * (W / S) * ((H + S - 1) / S));
  SDL_FreeSurface(src);
  SDL_FreeSurface(dst);
}

void no_exit() {}

} // namespace

BENCHMARK(BM_Shapes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SdlColourKey)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
  m_init(1024);
  host_SetHeadless(true);
  err_Start(no_exit, nullptr, nullptr, ERR_FLAG_MSGBOX);
  // 5-6-5 bits, the same layout as the SDL surfaces, so both sides handle equal pixels.
  dd_SetPixelFormat(0xF800, 0x07E0, 0x001F);
  shp_Reset();
  shp_InitPixelMasks(0, 1);
  make_tile();
  benchmark::Initialize(&argc, argv);
  // The names must equal the benchmark functions' names exactly, since the reporter compares whole
  // strings.
  bench_RatioReporter reporter("BM_Shapes", "BM_SdlColourKey");
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // Our time over SDL's: at most 0.5, twice as fast.
  if (reporter.Ratio() > 0) bench_GoalLine("shapes / SDL colour key", reporter.CpuRatio(), reporter.Ratio(), 0.5, true);
  benchmark::Shutdown();
  shp_Reset();
  err_Stop();
  m_shutdown();
  return 0;
}
