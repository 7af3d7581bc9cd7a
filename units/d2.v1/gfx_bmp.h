// The gfx reader of BMP pictures: uncompressed 24-bit files read by path through the C
// library (ground plans, town maps) into caller buffers or new 24-bit memory surfaces, the
// conversion of such pictures into 16-bit screen pixels, and two colour helpers of the shape
// banks. Also the BMP info header record and its size rules, shared with the display layer's
// reader. No globals.
#pragma once
#include <cstdint>

#include "units/d2.v1/gfx.h"

constexpr int32_t GFX_BMP_FILE_HEADER = 14; // skipped
constexpr int32_t GFX_BMP_INFO_SIZE = 40;   // the only info header read
constexpr int32_t GFX_BMP_HEAD = GFX_BMP_FILE_HEADER + GFX_BMP_INFO_SIZE; // palette or pixels follow
constexpr int32_t GFX_BMP_MAX_SIDE = 16384; // widths and heights above are refused
constexpr int32_t GFX_BMP_MAX_COLOURS = 256; // the display reader refuses longer colour tables

constexpr int32_t GFX_BMP_CANNOT_OPEN = -1;
constexpr int32_t GFX_BMP_REFUSED = -2;

#pragma pack(push, 1)
struct gfx_BMPInfoHeader {
  uint32_t size;
  int32_t width;
  int32_t height; // positive: rows stored bottom-up; negative: top-down
  uint16_t planes;
  uint16_t bit_count;
  uint32_t compression; // 0 uncompressed, 1 RLE8
  uint32_t image_size;
  int32_t x_resolution;
  int32_t y_resolution;
  uint32_t colours_used; // 0: 256 for an 8-bit file
  uint32_t colours_important;
};
#pragma pack(pop)
static_assert(sizeof(gfx_BMPInfoHeader) == GFX_BMP_INFO_SIZE);

// The info header of the first GFX_BMP_HEAD bytes of a file.
gfx_BMPInfoHeader gfx_ParseBMPHeader(const uint8_t head[GFX_BMP_HEAD]);
// 1 when the header is the 40-byte one, the width is 1 ... 16384 and the height is not 0 and
// at most 16384 either way; else 0.
int32_t gfx_BMPHeaderOK(const gfx_BMPInfoHeader& info);

// Width in the low 16 bits, height (signed) in the high 16 bits; GFX_BMP_CANNOT_OPEN, or
// GFX_BMP_REFUSED unless the file is an uncompressed 24-bit one of one plane within the size
// rules. A top-down picture gives a negative result too: take it apart with the two below.
int32_t gfx_GetBMP24Size(const char* path);
constexpr int32_t gfx_BMP24Width(int32_t size) { return size & 0xFFFF; }
constexpr int32_t gfx_BMP24Height(int32_t size) { return int16_t(uint32_t(size) >> 16); }
// Reads the pixels, top row first, red, green, blue, into a buffer of size bytes, which must
// hold width × |height| × 3. 1, or 0 when the file cannot be opened or is refused, the
// buffer is too small, or the file ends early.
int32_t gfx_ReadBMP24(const char* path, uint8_t* buffer, uint32_t size);
// A new 24-bit memory surface with the file's pixels; null when the file is refused, the
// picture is top-down, the surface cannot be made or the pixels cannot be read.
gfx_Surface* gfx_LoadBMPSurface(const char* path);
// Each red, green, blue triple (rows of width × 3 bytes) becomes a screen pixel of a locked
// 15- or 16-bit surface at the same place; what lies outside the surface is left out.
void gfx_RGBToSurface(int32_t ignored_x, int32_t ignored_y, int32_t width, int32_t height, const uint8_t* pixels,
                      int32_t ignored_pitch, int32_t ignored_bpp, gfx_Surface* surface);
// 0 when the three bytes are equal, else 1.
int32_t gfx_CompareRGB(const uint8_t* a, const uint8_t* b);
void gfx_SetRGB(uint8_t* buffer, int32_t red, int32_t green, int32_t blue);
