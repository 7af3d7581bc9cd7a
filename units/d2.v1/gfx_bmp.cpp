// The gfx reader of BMP pictures. Files are opened through the path helper and read with the
// C library; every size comes from the header and is checked before it is used.
#include "units/d2.v1/gfx_bmp.h"

#include <cstdio>
#include <cstring>

#include "platform/path.h"
#include "units/dd_vesa/dd_pixel.h"

namespace {

// Widened before the sign is turned, because negating the smallest 32-bit height would overflow;
// here it gives 2147483648, which the side limit then refuses.
int64_t abs_height(const gfx_BMPInfoHeader& info) { return info.height < 0 ? -int64_t(info.height) : info.height; }

// Opens the file and reads its header; GFX_BMP_CANNOT_OPEN, GFX_BMP_REFUSED or 0.
int32_t open_24(const char* path, FILE** file, gfx_BMPInfoHeader* info) {
  *file = path ? path_fopen(path, "rb") : nullptr;
  if (!*file) return GFX_BMP_CANNOT_OPEN;
  uint8_t head[GFX_BMP_HEAD];
  if (fread(head, 1, sizeof head, *file) != sizeof head) return GFX_BMP_REFUSED;
  *info = gfx_ParseBMPHeader(head);
  // A refusal leaves the file open: both callers close it whenever the handle is not null,
  // whatever the result.
  if (!gfx_BMPHeaderOK(*info) || info->planes != 1 || info->bit_count != 24 || info->compression != 0)
    return GFX_BMP_REFUSED;
  return 0;
}

} // namespace

gfx_BMPInfoHeader gfx_ParseBMPHeader(const uint8_t head[GFX_BMP_HEAD]) {
  gfx_BMPInfoHeader info;
  // Copied rather than cast, since the 14-byte offset may leave the 32-bit fields unaligned. The
  // record must keep the file's field order and packing.
  memcpy(&info, head + GFX_BMP_FILE_HEADER, sizeof info);
  return info;
}

int32_t gfx_BMPHeaderOK(const gfx_BMPInfoHeader& info) {
  if (info.size != uint32_t(GFX_BMP_INFO_SIZE)) return 0;
  if (info.width <= 0 || info.width > GFX_BMP_MAX_SIDE) return 0;
  int64_t h = abs_height(info);
  return h > 0 && h <= GFX_BMP_MAX_SIDE ? 1 : 0;
}

int32_t gfx_GetBMP24Size(const char* path) {
  FILE* file;
  gfx_BMPInfoHeader info;
  int32_t result = open_24(path, &file, &info);
  if (file) fclose(file);
  if (result < 0) return result;
  // 640 × 480 gives 0x01E00280; stored top-down it gives 0xFE200280, which is negative. The width
  // limit keeps the low half far below 0xFFFE, so no picture can be mistaken for one of the two
  // error codes.
  return int32_t((uint32_t(uint16_t(info.height)) << 16) | uint32_t(info.width));
}

int32_t gfx_ReadBMP24(const char* path, uint8_t* buffer, uint32_t size) {
  FILE* file;
  gfx_BMPInfoHeader info;
  int32_t result = open_24(path, &file, &info);
  if (!file) return 0;
  const int64_t w = info.width, h = abs_height(info);
  const int64_t row = w * 3;
  bool ok = result == 0 && buffer && uint64_t(row * h) <= size;
  // The colour table, if any, comes before the pixels.
  if (ok) ok = fseek(file, long(GFX_BMP_HEAD) + 4 * long(info.colours_used), SEEK_SET) == 0;
  for (int64_t i = 0; ok && i < h; i++) {
    // In a bottom-up file of 10 rows, file row 0 lands in buffer row 9.
    uint8_t* dst = buffer + (info.height > 0 ? h - 1 - i : i) * row;
    uint8_t pad[3];
    // File rows are padded to a multiple of four bytes, and with three-byte pixels the padding
    // equals w % 4: 5 pixels take 15 bytes and 1 of padding. The last row's padding must be there
    // too.
    ok = fread(dst, 1, size_t(row), file) == size_t(row) && fread(pad, 1, size_t(w % 4), file) == size_t(w % 4);
  }
  fclose(file);
  if (!ok) return 0;
  // Blue and red change places only once all rows are in, so a failed read leaves a partly filled
  // buffer in file order.
  for (int64_t i = 0; i < w * h; i++) {
    uint8_t t = buffer[3 * i];
    buffer[3 * i] = buffer[3 * i + 2];
    buffer[3 * i + 2] = t;
  }
  return 1;
}

gfx_Surface* gfx_LoadBMPSurface(const char* path) {
  int32_t size = gfx_GetBMP24Size(path);
  if (size < 0) return nullptr; // failed, or top-down
  gfx_Surface t = {};
  t.width = gfx_BMP24Width(size);
  t.height = gfx_BMP24Height(size);
  t.bpp = 24;
  gfx_Surface* s = gfx_CreateSurface(&t, 0);
  if (!s) return nullptr;
  // The path is opened a second time here; passing the surface's own byte size makes the reader
  // refuse a file that has meanwhile grown past it.
  if (!s->pixels || !gfx_ReadBMP24(path, s->pixels, uint32_t(s->pitch) * uint32_t(s->height))) {
    gfx_FreeSurface(s);
    return nullptr;
  }
  return s;
}

void gfx_RGBToSurface(int32_t, int32_t, int32_t width, int32_t height, const uint8_t* pixels, int32_t, int32_t,
                      gfx_Surface* surface) {
  if (!pixels || !surface || !surface->pixels) return;
  if (surface->bpp != 15 && surface->bpp != 16 && surface->bpp != 32) return;
  const int32_t w = width < surface->width ? width : surface->width;
  const int32_t h = height < surface->height ? height : surface->height;
  for (int32_t y = 0; y < h; y++) {
    // The source steps by the full picture width, not the cut one, so cropping at the right edge
    // does not skew the rows.
    const uint8_t* src = pixels + int64_t(y) * width * 3;
    if (surface->bpp == 32) { // game-d3d8's textures: bytes B, G, R, 255
      uint8_t* dst = surface->pixels + int64_t(y) * surface->pitch;
      for (int32_t x = 0; x < w; x++) {
        dst[4 * x] = src[3 * x + 2], dst[4 * x + 1] = src[3 * x + 1], dst[4 * x + 2] = src[3 * x];
        dst[4 * x + 3] = 255;
      }
      continue;
    }
    uint8_t* dst = surface->pixels + int64_t(y) * surface->pitch_pixels * 2;
    for (int32_t x = 0; x < w; x++) {
      uint16_t v = uint16_t(dd_PackRGB(src[3 * x], src[3 * x + 1], src[3 * x + 2]));
      memcpy(dst + 2 * x, &v, 2);
    }
  }
}

int32_t gfx_CompareRGB(const uint8_t* a, const uint8_t* b) { return a[0] == b[0] && a[1] == b[1] && a[2] == b[2] ? 0 : 1; }

void gfx_SetRGB(uint8_t* buffer, int32_t red, int32_t green, int32_t blue) {
  // Only the low eight bits are kept: 256 is stored as 0.
  buffer[0] = uint8_t(red);
  buffer[1] = uint8_t(green);
  buffer[2] = uint8_t(blue);
}
