// Pixel formats and image conversion. Images are read and written through the descriptions of
// locked surfaces, honouring both pitches.
#include "units/dd_vesa/dd_pixel.h"

#include <cstring>

// Works out where each colour channel lies from its bit mask, then uses that to pack and unpack
// pixels and to copy, convert or scale images. dd_Format holds the screen's layout:
// dd_SetPixelFormat fills it and dd_PackRGB and dd_UnpackRGB read it, so it must be set before
// they give screen colours. The image functions don't touch it. They take masks from the surface
// descriptions they are given, and both surfaces must stay locked during the call.
dd_PixelFormat dd_Format;

namespace {

// Finds the lowest set bit, then counts the unbroken run of ones from there: 0x07E0 gives shift 5
// and 6 bits. Ones above a gap are not counted. An empty mask gives shift 32 and 0 bits, which is
// why place and take test the shift.
void analyse(uint32_t mask, int32_t* shift, int32_t* bits) {
  int32_t s = 0;
  while (s < 32 && !(mask >> s & 1)) s++;
  int32_t b = 0;
  while (s + b < 32 && (mask >> (s + b) & 1)) b++;
  *shift = s;
  *bits = b;
}

// The number of low bits an 8-bit value gives up to fit the channel: 5 bits lose 3, and 0 bits
// lose all 8, which turns any value into 0.
int32_t loss_of(int32_t bits) { return bits >= 8 ? 0 : 8 - bits; }

// A channel value moved to its place; shifts of 32 and more put nothing there.
uint32_t place(uint32_t value, int32_t shift) { return shift < 32 ? value << shift : 0; }
// The test is needed because shifting a 32-bit value by 32 is undefined in C++.
uint32_t take(uint32_t pixel, int32_t shift) { return shift < 32 ? pixel >> shift : 0; }

bool palettised(const host_DDSurfaceDesc* d) { return (d->format.flags & HOST_DDPF_PALETTEINDEXED8) != 0; }

// 0 marks a depth the image functions can't handle, and callers must stop on it. The palette flag
// is tested first, so 8 bits without that flag also gives 0.
int32_t bytes_of(const host_DDSurfaceDesc* d) {
  if (palettised(d)) return 1;
  switch (d->format.bit_count) {
  case 16: return 2;
  case 24: return 3;
  case 32: return 4;
  default: return 0;
  }
}

uint8_t* row_of(const host_DDSurfaceDesc* d, int32_t y) {
  return static_cast<uint8_t*>(d->surface) + int64_t(y) * d->pitch;
}

// Copying by bytes allows an address that isn't aligned for the pixel size. The bytes not covered
// stay 0 from the initialisation.
uint32_t get(const uint8_t* p, int32_t bytes) {
  uint32_t v = 0;
  memcpy(&v, p, size_t(bytes));
  return v;
}
void put(uint8_t* p, int32_t bytes, uint32_t v) { memcpy(p, &v, size_t(bytes)); }

// Three channels of a pixel: by mask for 16 and 32 bits, by byte for 24 bits.
struct Channels {
  uint32_t mask[3];
  int32_t shift[3];
  int32_t bytes;
};

Channels channels_of(const host_DDSurfaceDesc* d) {
  Channels c = {};
  c.bytes = bytes_of(d);
  const uint32_t masks[3] = {d->format.r_mask, d->format.g_mask, d->format.b_mask};
  for (int i = 0; i < 3; i++) {
    int32_t bits;
    c.mask[i] = masks[i];
    analyse(masks[i], &c.shift[i], &bits);
  }
  return c;
}

// The values are raw channel values, not widened to 8 bits: a 5-bit red comes out as 0 to 31. That
// suits averaging and blending as long as join writes with the same Channels.
void split(const Channels& c, const uint8_t* p, int32_t out[3]) {
  if (c.bytes == 3) {
    for (int i = 0; i < 3; i++) out[i] = p[i];
    return;
  }
  uint32_t v = get(p, c.bytes);
  for (int i = 0; i < 3; i++) out[i] = int32_t(take(v & c.mask[i], c.shift[i]));
}

void join(const Channels& c, uint8_t* p, const int32_t in[3]) {
  if (c.bytes == 3) {
    for (int i = 0; i < 3; i++) p[i] = uint8_t(in[i]);
    return;
  }
  uint32_t v = 0;
  // Masking after the shift keeps a value that is too large from spilling into the neighbouring
  // channel.
  for (int i = 0; i < 3; i++) v |= place(uint32_t(in[i]), c.shift[i]) & c.mask[i];
  put(p, c.bytes, v);
}

// Each target pixel becomes the average of the block of source pixels it covers. From width 5 to
// 2, the blocks are columns 0 to 1 and 2 to 4, so nothing is left out or counted twice.
void shrink(const host_DDSurfaceDesc* dst, const host_DDSurfaceDesc* src, const Channels& c) {
  int32_t dw = dst->width, dh = dst->height, sw = src->width, sh = src->height;
  for (int32_t y = 0; y < dh; y++) {
    int32_t y0 = int32_t(int64_t(y) * sh / dh), y1 = int32_t(int64_t(y + 1) * sh / dh);
    if (y1 <= y0) y1 = y0 + 1; // every block has a row, also when the heights grow
    if (y0 >= sh) y0 = sh - 1, y1 = sh;
    uint8_t* out = row_of(dst, y);
    for (int32_t x = 0; x < dw; x++) {
      int32_t x0 = int32_t(int64_t(x) * sw / dw), x1 = int32_t(int64_t(x + 1) * sw / dw);
      if (x1 <= x0) x1 = x0 + 1;
      int64_t sum[3] = {0, 0, 0};
      for (int32_t sy = y0; sy < y1; sy++) {
        const uint8_t* in = row_of(src, sy);
        for (int32_t sx = x0; sx < x1; sx++) {
          int32_t ch[3];
          split(c, in + sx * c.bytes, ch);
          for (int i = 0; i < 3; i++) sum[i] += ch[i];
        }
      }
      // The adjustments above give each block at least one row and one column, so this count is
      // never 0.
      int64_t n = int64_t(y1 - y0) * (x1 - x0);
      int32_t avg[3];
      for (int i = 0; i < 3; i++) avg[i] = int32_t(sum[i] / n);
      join(c, out + x * c.bytes, avg);
    }
  }
}

// Each source pixel fills its own block of the target, blending towards its right and lower
// neighbours. From width 2 to 5, the blocks are columns 0 to 1 and 2 to 4. If the height shrinks,
// some blocks have no rows; the loop over k is then skipped, and with it the division by n.
void enlarge(const host_DDSurfaceDesc* dst, const host_DDSurfaceDesc* src, const Channels& c) {
  int32_t dw = dst->width, dh = dst->height, sw = src->width, sh = src->height;
  for (int32_t i = 0; i < sh; i++) {
    int32_t r0 = int32_t(int64_t(i) * dh / sh), r1 = int32_t(int64_t(i + 1) * dh / sh);
    // The last row and column have no further neighbour and use themselves, so they stay flat
    // instead of reading past the image.
    int32_t i1 = i + 1 < sh ? i + 1 : i;
    const uint8_t* row0 = row_of(src, i);
    const uint8_t* row1 = row_of(src, i1);
    for (int32_t j = 0; j < sw; j++) {
      int32_t c0 = int32_t(int64_t(j) * dw / sw), c1 = int32_t(int64_t(j + 1) * dw / sw);
      int32_t j1 = j + 1 < sw ? j + 1 : j;
      int32_t p00[3], p10[3], p01[3], p11[3];
      split(c, row0 + j * c.bytes, p00);
      split(c, row0 + j1 * c.bytes, p10);
      split(c, row1 + j * c.bytes, p01);
      split(c, row1 + j1 * c.bytes, p11);
      int32_t n = r1 - r0, w = c1 - c0;
      for (int32_t k = 0; k < n; k++) {
        uint8_t* out = row_of(dst, r0 + k);
        int32_t left[3], right[3];
        for (int q = 0; q < 3; q++) {
          left[q] = p00[q] + k * (p01[q] - p00[q]) / n;
          right[q] = p10[q] + k * (p11[q] - p10[q]) / n;
        }
        for (int32_t m = 0; m < w; m++) {
          int32_t v[3];
          // Multiplying before dividing keeps the fraction: from 0 to 10 over 2 columns gives 0
          // and 5. The neighbour's own value starts the next block.
          for (int q = 0; q < 3; q++) v[q] = left[q] + m * (right[q] - left[q]) / w;
          join(c, out + (c0 + m) * c.bytes, v);
        }
      }
    }
  }
}

// Palette indices can't be averaged, since an index between two others may be an unrelated colour.
// Each target pixel therefore copies one source index.
void nearest(const host_DDSurfaceDesc* dst, const host_DDSurfaceDesc* src) {
  for (int32_t y = 0; y < dst->height; y++) {
    const uint8_t* in = row_of(src, int32_t(int64_t(y) * src->height / dst->height));
    uint8_t* out = row_of(dst, y);
    for (int32_t x = 0; x < dst->width; x++) out[x] = in[int64_t(x) * src->width / dst->width];
  }
}

void copy_rows(const host_DDSurfaceDesc* dst, const host_DDSurfaceDesc* src, int32_t rows, int32_t bytes) {
  for (int32_t y = 0; y < rows; y++) memcpy(row_of(dst, y), row_of(src, y), size_t(bytes));
}

bool usable(const host_DDSurfaceDesc* d) { return d && d->surface && d->width > 0 && d->height > 0; }

} // namespace

void dd_SetPixelFormat(uint32_t r_mask, uint32_t g_mask, uint32_t b_mask) {
  dd_PixelFormat& f = dd_Format;
  f.r_mask = r_mask, f.g_mask = g_mask, f.b_mask = b_mask;
  analyse(r_mask, &f.r_shift, &f.r_bits);
  analyse(g_mask, &f.g_shift, &f.g_bits);
  analyse(b_mask, &f.b_shift, &f.b_bits);
  f.r_loss = loss_of(f.r_bits), f.g_loss = loss_of(f.g_bits), f.b_loss = loss_of(f.b_bits);
  // For masks of 5, 6 and 5 bits this is 500 + 60 + 5 = 565.
  f.code = 100 * f.r_bits + 10 * f.g_bits + f.b_bits;
}

void dd_ResetPixelFormat() { dd_Format = {}; }

// Each channel is cut to its low 8 bits, so 256 counts as 0 and callers must clamp first. With
// 5-6-5 masks, 255, 255, 255 becomes 31, 63, 31 and packs to 0xFFFF.
uint32_t dd_PackRGB(int32_t red, int32_t green, int32_t blue) {
  const dd_PixelFormat& f = dd_Format;
  return place(uint32_t(red & 255) >> f.r_loss, f.r_shift) | place(uint32_t(green & 255) >> f.g_loss, f.g_shift) |
         place(uint32_t(blue & 255) >> f.b_loss, f.b_shift);
}

void dd_UnpackRGB(uint32_t pixel, int32_t* red, int32_t* green, int32_t* blue) {
  const dd_PixelFormat& f = dd_Format;
  // The final & 255 removes the bits of higher channels, which take leaves in place. The lost low
  // bits return as 0, so a full 5-bit channel reads 31 << 3 = 248, not 255.
  if (red) *red = int32_t((take(pixel, f.r_shift) << f.r_loss) & 255);
  if (green) *green = int32_t((take(pixel, f.g_shift) << f.g_loss) & 255);
  if (blue) *blue = int32_t((take(pixel, f.b_shift) << f.b_loss) & 255);
}

void dd_AnalyseMasks(uint32_t r_mask, uint32_t g_mask, uint32_t b_mask, int32_t loss[3], int32_t shift[3]) {
  const uint32_t masks[3] = {r_mask, g_mask, b_mask};
  for (int i = 0; i < 3; i++) {
    int32_t bits;
    analyse(masks[i], &shift[i], &bits);
    loss[i] = loss_of(bits);
  }
}

// Red fills entries 0 to 255, green 256 to 511 and blue 512 to 767. A pixel is the OR of one entry
// from each part.
void dd_MakeMaskTables(uint32_t r_mask, uint32_t g_mask, uint32_t b_mask, uint32_t table[DD_MASK_TABLE_SIZE]) {
  int32_t loss[3], shift[3];
  dd_AnalyseMasks(r_mask, g_mask, b_mask, loss, shift);
  for (int c = 0; c < 3; c++)
    for (uint32_t i = 0; i < 256; i++) table[c * 256 + i] = place(i >> loss[c], shift[c]);
}

void dd_ResampleImage(const host_DDSurfaceDesc* dst, const host_DDSurfaceDesc* src) {
  if (!usable(dst) || !usable(src)) return;
  if (dst->format.bit_count != src->format.bit_count) return;
  int32_t bytes = bytes_of(src);
  if (!bytes) return;
  if (dst->width == src->width) {
    int32_t rows = dst->height < src->height ? dst->height : src->height;
    copy_rows(dst, src, rows, dst->width * bytes);
    return;
  }
  if (palettised(src)) {
    nearest(dst, src);
    return;
  }
  // The source's layout serves for reading and writing alike, so both images must have the same
  // masks.
  Channels c = channels_of(src);
  if (dst->width < src->width)
    shrink(dst, src, c);
  else
    enlarge(dst, src, c);
}

void dd_ConvertImage(const host_DDSurfaceDesc* dst, const void*, const host_DDSurfaceDesc* src,
                     const uint8_t* palette) {
  if (!usable(dst) || !usable(src)) return;
  if (dst->width != src->width || dst->height != src->height) return;
  // Two palettised images are copied as indices, and the palette is not consulted.
  bool both_palettised = palettised(dst) && palettised(src);
  if (dst->format.bit_count != src->format.bit_count && !both_palettised) {
    if (dst->format.bit_count != 16) return;
    bool from_palette = palettised(src);
    if (from_palette && !palette) return;
    if (!from_palette && src->format.bit_count != 24) return;
    int32_t loss[3], shift[3];
    dd_AnalyseMasks(dst->format.r_mask, dst->format.g_mask, dst->format.b_mask, loss, shift);
    for (int32_t y = 0; y < src->height; y++) {
      const uint8_t* in = row_of(src, y);
      uint8_t* out = row_of(dst, y);
      for (int32_t x = 0; x < src->width; x++) {
        // Byte 0 goes to the red mask, byte 1 to green and byte 2 to blue, for palette entries and
        // 24-bit pixels alike. With 5-6-5 masks, 200, 100, 50 becomes 25, 25, 6, which packs to
        // 0xCB26.
        const uint8_t* rgb = from_palette ? palette + 4 * in[x] : in + 3 * x;
        uint32_t v = 0;
        for (int c = 0; c < 3; c++) v |= place(uint32_t(rgb[c]) >> loss[c], shift[c]);
        put(out + 2 * x, 2, v);
      }
    }
    return;
  }
  int32_t bytes = bytes_of(src);
  if (!bytes) return;
  // Equal depths are copied byte for byte, whatever the masks.
  copy_rows(dst, src, src->height, src->width * bytes);
}
