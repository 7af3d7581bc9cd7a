// BMP pictures: the header query and the pixel load in each delivery form.
#include <cstdint>
#include <vector>

#include "display/bmp.h"
#include "fuzz/fuzz_util.h"
#include "platform/vfs.h"
#include "tests/fixtures/bmp_writer.h"

// Writes the input as a picture file, asks for its size and loads it three times with different
// flags, starting from one 24-bit and two 8-bit seeds.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  const uint8_t rgb[18] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 9, 9, 9, 1, 2, 3, 4, 5, 6};
  const uint8_t indices[6] = {0, 1, 2, 1, 0, 2};
  fz_SeedCorpus(*argc, *argv,
                {fz_Bytes(bmpw_Encode24(3, 2, rgb, false)), fz_Bytes(bmpw_Encode8(3, 2, indices, rgb, 3, 3, false)),
                 fz_Bytes(bmpw_Encode8(2, 3, indices, rgb, 6, 0, true))});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fz_StartServices();
  if (fz_WriteFile("in.bmp", data, size).empty() || !vfs_init(fz_Dir().c_str(), VFS_MODE_UPPER)) return 0;
  int32_t width = 0, height = 0, bits = 0;
  // The product is taken in 64 bits so that large header values cannot overflow it. The limit is
  // 1,048,576 pixels, which at four bytes each means a pixel buffer of 4 MiB.
  if (GetBMPInfo("in.bmp", &width, &height, &bits) && int64_t(width) * height <= (1 << 20)) {
    std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4);
    std::vector<uint8_t> palette(BMP_PALETTE_BYTES);
    for (uint32_t flags : {BMP_PIXELS | BMP_PALETTE, BMP_PIXELS | BMP_RGB, BMP_PIXELS | BMP_RGB0 | BMP_BGR0})
      LoadBMPBuffer("in.bmp", pixels.data(), uint32_t(pixels.size()), palette.data(), flags);
  }
  vfs_exit(0);
  return 0;
}
