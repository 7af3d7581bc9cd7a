// Pixel formats: the screen's channel layout (filled by dd_SetMode), packing and unpacking of
// screen pixels, channel tables for other masks, and the conversion and resampling of images
// between two locked surface descriptions.
#pragma once
#include <cstdint>

#include "host/ddraw.h"

struct dd_PixelFormat {
  uint32_t r_mask, g_mask, b_mask;
  int32_t r_shift, g_shift, b_shift;
  int32_t r_bits, g_bits, b_bits;
  int32_t r_loss, g_loss, b_loss; // 8 - bits, never below 0
  int32_t code;                   // 100 × red bits + 10 × green bits + blue bits
};

constexpr int32_t DD_MASK_TABLE_SIZE = 3 * 256;

extern dd_PixelFormat dd_Format;

// Derives the screen format from its masks; dd_ResetPixelFormat zeroes it.
void dd_SetPixelFormat(uint32_t r_mask, uint32_t g_mask, uint32_t b_mask);
void dd_ResetPixelFormat();

uint32_t dd_PackRGB(int32_t red, int32_t green, int32_t blue);
void dd_UnpackRGB(uint32_t pixel, int32_t* red, int32_t* green, int32_t* blue);
// Loss and shift of each mask, counted over 32 bits (an empty mask: shift 32, loss 8).
void dd_AnalyseMasks(uint32_t r_mask, uint32_t g_mask, uint32_t b_mask, int32_t loss[3], int32_t shift[3]);
void dd_MakeMaskTables(uint32_t r_mask, uint32_t g_mask, uint32_t b_mask, uint32_t table[DD_MASK_TABLE_SIZE]);
// Scales the source image to the destination's size (same bit count).
void dd_ResampleImage(const host_DDSurfaceDesc* dst, const host_DDSurfaceDesc* src);
// Copies or converts an image of the same size; palette: 256 entries of 4 bytes (red, green, blue, -).
void dd_ConvertImage(const host_DDSurfaceDesc* dst, const void* ignored, const host_DDSurfaceDesc* src,
                     const uint8_t* palette);
