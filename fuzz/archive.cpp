// The graphics archive: the directory read, then every entry resolved (loaded and checked)
// and, where it is a shape bank, drawn.
#include <cstdint>
#include <string>
#include <vector>

#include "display/d2_archive.h"
#include "display/shp.h"
#include "display/shp_draw.h"
#include "fuzz/fuzz_util.h"
#include "tests/fixtures/font_writer.h"
#include "tests/fixtures/gfx_writer.h"
#include "tests/fixtures/shp_writer.h"
#include "units/d2.v1/gfx.h"
#include "units/dd_vesa/dd_pixel.h"

// Feeds the input to the archive reader as a file in the process's private folder. The seed is one
// archive holding a single-shape bank, a three-shape bank and a font, so a new corpus starts with
// several entry kinds. Each run writes the file, reads the directory, resolves entries by index,
// draws the shape banks into a small 16-bit surface and closes the archive.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  std::vector<gfxw_Entry> e(1);
  shpw_Bank single;
  single.shapes = {shpw_Solid(4, 4, 0x1111)};
  shpw_Bank multi;
  multi.shapes = {shpw_Solid(2, 2, 1), shpw_Solid(3, 3, 2), shpw_Solid(1, 4, 3)};
  gfxw_AddBank(e, "SINGLE", D2_KIND_SINGLE, shpw_Build(single));
  gfxw_AddBank(e, "MULTI", D2_KIND_MULTI, shpw_Build(multi), 0, true);
  gfxw_AddBank(e, "_FONT", D2_KIND_FONT, fontw_Build());
  fz_SeedCorpus(*argc, *argv, {gfxw_Build(e)});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fz_StartServices();
  static bool set = false;
  if (!set) {
    // The flag takes the result of mkdir, so a failed attempt is repeated at the next input.
    set = system(("mkdir -p " + fz_Dir() + "gfx").c_str()) == 0;
    dd_SetPixelFormat(0xF800, 0x07E0, 0x001F);
    shp_Reset();
    shp_InitPixelMasks(0, 1);
  }
  if (fz_WriteFile("gfx/vobra.gfx", data, size).empty()) return 0;
  if (d2_ReadGfxDirectory(fz_Dir().c_str())) {
    std::vector<uint16_t> pixels(32 * 32);
    gfx_Surface s{};
    s.width = 32, s.height = 32, s.pitch = 64, s.pitch_pixels = 32, s.bpp = 16;
    s.pixels = reinterpret_cast<uint8_t*>(pixels.data());
    s.clip_x1 = 32, s.clip_y1 = 32;
    // The cap of 64 entries bounds the time one input can take.
    for (int32_t i = 0; i < d2_FileObjCount && i < 64; ++i) {
      void* blob = nullptr;
      int32_t resolved = -1;
      if (!d2_GetGfxEx(i, &blob, &resolved) || !blob || resolved < 0) continue;
      // The kind is looked up under the resolved index, which need not be i.
      int32_t kind = d2_FileObjs[resolved].kind;
      if (kind == D2_KIND_SINGLE || kind == D2_KIND_ANIM || kind == D2_KIND_MULTI || kind == D2_KIND_STATES)
        shp_ShowShapeFromBank(-2, 3, &s, static_cast<const shp_Bank*>(blob), uint8_t(d2_SubIndex));
    }
  }
  // Closing also follows a failed directory read, so that the next input starts without an open
  // archive.
  d2_CloseGfx();
  return 0;
}
