// BMP pictures of the renderer (textures, floor and water maps): 8-bit files, plain or RLE8,
// and uncompressed 24-bit files, read through the virtual file system below its root into
// caller buffers as 8-bit indices with a palette, 24-bit red, green, blue or 32-bit pixels.
// 24-bit files asked for as 8 bits go through the octree quantiser. No globals.
#pragma once
#include <cstdint>

constexpr int32_t BMP_PALETTE_BYTES = 768; // 256 entries of red, green, blue

// LoadBMPBuffer flags.
enum : uint32_t {
  BMP_PIXELS = 0x01,  // deliver the pixels (off without a data buffer)
  BMP_PALETTE = 0x02, // deliver the palette (off without a palette buffer, and with BMP_RGB)
  BMP_UNUSED = 0x04,  // callers set it; the reader does not look at it
  BMP_RGB = 0x08,     // 24-bit red, green, blue
  BMP_RGB0 = 0x10,    // 32-bit red, green, blue, 0; sets BMP_RGB
  BMP_BGR0 = 0x20,    // with BMP_RGB0: blue, green, red, 0
};

// 1 for a file the loader reads (8-bit plain or RLE8, 24-bit plain, one plane, 40-byte
// header, sides of 1 ... 16384, at most 256 colours); then width, |height| and the bit
// count are filled where the pointers are not null. Else 0.
int32_t GetBMPInfo(const char* path, int32_t* width, int32_t* height, int32_t* bit_count);
// Reads a picture as the flags ask. data holds data_size bytes and must take
// width × |height| pixels of 1, 3 or 4 bytes; palette, when given, BMP_PALETTE_BYTES.
// Rows are delivered top row first. 1 on success; 0 when the file cannot be opened, is not
// read by GetBMPInfo's rules, the data buffer is too small, the file ends early or memory
// runs out.
int32_t LoadBMPBuffer(const char* path, uint8_t* data, uint32_t data_size, uint8_t* palette, uint32_t flags);
