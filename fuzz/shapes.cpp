// Shape banks: the bank check, then every shape drawn in each mode, clipped at the edges.
#include <cstdint>
#include <cstring>
#include <vector>

#include "display/shp.h"
#include "display/shp_draw.h"
#include "fuzz/fuzz_util.h"
#include "platform/mem.h"
#include "tests/fixtures/font_writer.h"
#include "tests/fixtures/shp_writer.h"
#include "units/d2.v1/gfx.h"
#include "units/dd_vesa/dd_pixel.h"

// Copies each input into a bank block, has it validated and, only when that succeeds, draws its
// shapes in five ways onto a small 16-bit surface. The seeds cover a plain bank, an animated one,
// two other pixel formats and a font.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  shpw_Bank plain;
  plain.shapes = {shpw_Solid(4, 3, 0x1234), shpw_Solid(2, 5, SHPW_CLEAR)};
  shpw_Bank anim;
  anim.type = 1;
  anim.shapes = {shpw_Solid(2, 2, 1), shpw_Solid(2, 2, 2)};
  anim.frames = {{0, 1}, {1, 2}};
  shpw_Bank b8;
  b8.format = 0;
  b8.palette.assign(1024, 7);
  b8.shapes = {shpw_Solid(3, 3, 1, 0)};
  shpw_Bank b24;
  b24.format = 2;
  b24.shapes = {shpw_Solid(3, 2, 0xff00ff, 2)};
  fz_SeedCorpus(*argc, *argv, {shpw_Build(plain), shpw_Build(anim), shpw_Build(b8), shpw_Build(b24), fontw_Build()});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fz_StartServices();
  static bool set = false;
  if (!set) {
    set = true;
    // The three masks describe 16-bit pixels with 5, 6 and 5 bits a channel. They are set once a
    // process, before the shape code sets up its own masks.
    dd_SetPixelFormat(0xF800, 0x07E0, 0x001F);
    shp_Reset();
    shp_InitPixelMasks(0, 1);
  }
  if (size == 0 || size > (1u << 20)) return 0;
  // The bank lies in a tagged block of exactly its size, as the archive loads it.
  auto* bank = static_cast<shp_Bank*>(m_alloc_debug(uint32_t(size), "fuzz:bank"));
  if (!bank) return 0;
  memcpy(bank, data, size);
  if (shp_ValidateBank(bank, uint32_t(size))) {
    std::vector<uint16_t> pixels(64 * 48);
    gfx_Surface s{};
    // pitch counts bytes and pitch_pixels counts pixels: 64 pixels of 2 bytes make 128.
    s.width = 64, s.height = 48, s.pitch = 128, s.pitch_pixels = 64, s.bpp = 16;
    s.pixels = reinterpret_cast<uint8_t*>(pixels.data());
    s.clip_x1 = 64, s.clip_y1 = 48;
    int32_t count = shp_BankCount(bank);
    // The shape number is passed as a uint8_t, so number 256 would wrap round to shape 0; the loop
    // stops before that.
    for (int32_t n = 0; n < count && n < 256; ++n)
      for (int32_t at : {-30, 5, 60}) {
        // On the 64 by 48 surface, -30 starts beyond the left or top edge, 5 lies inside, and 60
        // is 4 pixels from the right edge or, as a y, below the last row.
        shp_ShowShapeFromBank(at, at / 2, &s, bank, uint8_t(n));
        shp_ShowShapeShadow(at, 3, &s, bank, uint8_t(n));
        shp_ShowShapeBright(3, at, &s, bank, uint8_t(n));
        shp_ShowShapeSolid(at, at, &s, bank, uint8_t(n));
        shp_ShowShapeGrey(at, 0, &s, bank, uint8_t(n));
      }
  }
  m_free_debug(bank);
  return 0;
}
