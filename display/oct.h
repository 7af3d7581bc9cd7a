// Octree colour quantiser: turns a picture of byte triples into palette indices with at most
// the asked number of colours, plainly or with Floyd-Steinberg error diffusion. Colours are
// counted on the grid of the top five bits of each channel; the least populated branches fold
// into their parents until the colours fit. The BMP reader calls it for 8-bit textures taken
// from 24-bit files. Owns the last palette; the work blocks live for one call.
#pragma once
#include <cstdint>

constexpr int32_t OCT_MAX_COLOURS = 256;
constexpr int32_t OCT_LEVELS = 6;      // root (level 0) to the 32 × 32 × 32 cells (level 5)
constexpr int32_t OCT_CELLS = 32768;   // nodes of the leaf level
constexpr int32_t OCT_PALETTE_BYTES = 3 * OCT_MAX_COLOURS;
constexpr int64_t OCT_MAX_PIXELS = int64_t(1) << 30;
constexpr int32_t OCT_ERROR_LIMIT = 20; // largest diffused error per channel

// One node of the tree. Sums are 64-bit so that a large picture cannot overflow them.
struct oct_Node {
  uint64_t sum[3]; // channel values of the pixels gathered here
  uint32_t count;  // pixels gathered here: non-zero = a palette colour, or folded into the parent
  uint32_t weight; // pixels in the whole subtree (the heap key)
  uint8_t child_mask; // bit n: child n still holds colours
  uint8_t palette_index;
};

// The palette of the last call, one array per channel, and the entries it used.
extern uint8_t oct_Palette[3][OCT_MAX_COLOURS];
extern int32_t oct_PaletteUsed;

void oct_Reset();

// pixels: width × height triples (c0, c1, c2), row after row; indices: width × height bytes;
// palette: 768 bytes or null, all of c0, then all of c1, then all of c2 (all 256 entries are
// copied; those above the colour count hold what earlier calls left). colours is taken into
// 1 ... 256. Returns 1, or 0 for a missing buffer, an empty or too large picture, or when
// memory runs out (the indices are then incomplete).
int32_t oct_Quantise(const uint8_t* pixels, uint8_t* indices, int32_t width, int32_t height, int32_t colours,
                     int32_t diffuse, uint8_t* palette);
