// The stand-in's picture decoder: Windows bitmaps, uncompressed (1-, 4- and 8-bit paletted, 16-, 24- and
// 32-bit, with or without channel masks). Every size the header gives is checked against the
// bytes the caller read before a pixel is touched.
#include <cstring>

#include "host/d3d8/d8.h"

namespace {

constexpr uint32_t MAX_SIDE = 16384;

uint16_t u16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t u32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// A channel from its mask, widened to 8 bits.
uint32_t channel(uint32_t pixel, uint32_t mask) {
  if (!mask) return 0;
  int shift = 0;
  while (!((mask >> shift) & 1)) shift++;
  uint32_t width = 0;
  while (shift + int(width) < 32 && ((mask >> (shift + int(width))) & 1)) width++;
  const uint32_t v = (pixel & mask) >> shift;
  if (width >= 8) return v >> (width - 8);
  const uint32_t top = (1u << width) - 1;
  return top ? v * 255 / top : 0;
}

} // namespace

int32_t host_D8DecodePicture(const void* data, size_t bytes, uint32_t* width, uint32_t* height, uint32_t* out,
                             size_t out_words) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  if (!p || bytes < 14 + 40 || p[0] != 'B' || p[1] != 'M') return HOST_D8_INVALIDDATA;
  const uint32_t file_size = u32(p + 2), offset = u32(p + 10), header = u32(p + 14);
  // A writer may leave the file size 0; one that names more than was read is a cut file.
  if (file_size > bytes) return HOST_D8_INVALIDDATA;
  if (header < 40 || header > 124 || 14 + uint64_t(header) > bytes) return HOST_D8_INVALIDDATA;
  const int32_t w = int32_t(u32(p + 18)), h_raw = int32_t(u32(p + 22));
  const uint16_t planes = u16(p + 26), bpp = u16(p + 28);
  const uint32_t compression = u32(p + 30), image_size = u32(p + 34), colours_used = u32(p + 46);
  if (planes != 1 || w <= 0 || h_raw == 0 || h_raw == INT32_MIN) return HOST_D8_INVALIDDATA;
  const bool top_down = h_raw < 0;
  const uint32_t h = uint32_t(top_down ? -h_raw : h_raw);
  if (uint32_t(w) > MAX_SIDE || h > MAX_SIDE) return HOST_D8_INVALIDDATA;
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return HOST_D8_INVALIDDATA;
  if (compression != 0 && !(compression == 3 && (bpp == 16 || bpp == 32))) return HOST_D8_INVALIDDATA;

  uint32_t rmask = 0, gmask = 0, bmask = 0, amask = 0;
  if (compression == 3) {
    // The masks follow a 40-byte header, or sit inside a longer one.
    const uint64_t at = 14 + 40;
    if (at + 12 > bytes) return HOST_D8_INVALIDDATA;
    rmask = u32(p + at), gmask = u32(p + at + 4), bmask = u32(p + at + 8);
    if (header >= 56 && at + 16 <= bytes) amask = u32(p + at + 12);
    if (!rmask || !gmask || !bmask) return HOST_D8_INVALIDDATA;
  } else if (bpp == 16) {
    rmask = 0x7C00, gmask = 0x03E0, bmask = 0x001F;
  } else if (bpp == 32) {
    rmask = 0xFF0000, gmask = 0xFF00, bmask = 0xFF;
  }

  uint32_t palette[256] = {};
  if (bpp <= 8) {
    const uint32_t count = colours_used ? colours_used : 1u << bpp;
    if (count > (1u << bpp)) return HOST_D8_INVALIDDATA;
    const uint64_t at = 14 + uint64_t(header) + (compression == 3 ? 12 : 0);
    if (at + uint64_t(count) * 4 > bytes || at + uint64_t(count) * 4 > offset) return HOST_D8_INVALIDDATA;
    for (uint32_t i = 0; i < count; i++) palette[i] = 0xFF000000u | (u32(p + at + i * 4) & 0xFFFFFF);
  }

  const uint64_t stride = (uint64_t(w) * bpp + 31) / 32 * 4;
  const uint64_t pixels = stride * h;
  if (offset < 14 + uint64_t(header) || offset > bytes || pixels > bytes - offset) return HOST_D8_INVALIDDATA;
  if (image_size && compression == 0 && image_size > bytes - offset) return HOST_D8_INVALIDDATA;
  if (width) *width = uint32_t(w);
  if (height) *height = h;
  if (!out) return HOST_D8_OK;
  if (out_words < uint64_t(w) * h) return HOST_D8_INVALIDCALL;

  for (uint32_t y = 0; y < h; y++) {
    const uint8_t* row = p + offset + stride * (top_down ? y : h - 1 - y);
    uint32_t* dst = out + size_t(y) * uint32_t(w);
    for (uint32_t x = 0; x < uint32_t(w); x++) {
      uint32_t c = 0;
      switch (bpp) {
      case 1: c = palette[(row[x >> 3] >> (7 - (x & 7))) & 1]; break;
      case 4: c = palette[(row[x >> 1] >> ((x & 1) ? 0 : 4)) & 15]; break;
      case 8: c = palette[row[x]]; break;
      case 24: c = 0xFF000000u | uint32_t(row[x * 3 + 2]) << 16 | uint32_t(row[x * 3 + 1]) << 8 | row[x * 3]; break;
      default: {
        const uint32_t v = bpp == 16 ? u16(row + x * 2) : u32(row + x * 4);
        const uint32_t a = amask ? channel(v, amask) : 0xFF;
        c = a << 24 | channel(v, rmask) << 16 | channel(v, gmask) << 8 | channel(v, bmask);
      }
      }
      dst[x] = c;
    }
  }
  return HOST_D8_OK;
}
