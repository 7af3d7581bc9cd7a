// What the texture system reads of the device layer: the texture pixel formats and the size
// reduction. Without a device every value stays zero; the device layer fills them when it
// creates a device.
#pragma once
#include <cstdint>

// A texture pixel format as far as the texture system compares them.
struct d3d_PixelFormat {
  uint32_t bit_count;
  uint32_t fourcc; // 0 for an RGB format
  uint32_t r_mask, g_mask, b_mask, a_mask;
};

struct d3d_TexFormats {
  int32_t main_bits; // 4 for a compressed main format
  uint32_t fourcc;   // the compressed format asked for; 0 when the device lacks it
  d3d_PixelFormat main;
  int32_t alt_bits;
  d3d_PixelFormat alt;
  uint8_t display_match;
  uint8_t same_format;      // alternative == main
  uint8_t compressed_found; // the compressed main format is in use
};

extern d3d_TexFormats d3d_UsedTexFormat;
extern uint8_t d3d_TextureReduction; // right shift applied to file texture sizes
