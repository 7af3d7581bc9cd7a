// Shape banks: lookup, the check every bank passes before use, conversion to 16 bits,
// appending, the light table and masks, animated-shape slots and cutting shapes from surfaces.
#include "display/shp.h"

#include <algorithm>
#include <cstdio>

#include "display/io_hooks.h"
#include "display/shp_draw.h"
#include "platform/err.h"
#include "platform/mem.h"
#include "platform/tb.h"
#include "units/d2.v1/gfx.h"
#include "units/dd_vesa/dd_pixel.h"

// Static storage starts this at all zeros, an empty window, so target_clip refuses every target
// until shp_SetClipWindow or shp_Reset has run.
shp_Window shp_ClipWindow;
int32_t shp_LastWidth, shp_LastHeight;
uint32_t shp_SolidColour;
uint8_t shp_SolidRGB[3];
// Zero until shp_InitPixelMasks runs. With a zero mask half() turns every pixel into 0, so the
// mask must be set before NewBank converts shapes in blend mode.
uint32_t shp_HalfMask;
// Allocated once by shp_LightTable, refilled in place by later calls, and freed by
// shp_ReleasePixelTables.
uint16_t* shp_LightTab;
uint16_t shp_PaletteTable[256];
int32_t shp_PixelFormat = SHP_FORMAT_16;
shp_AnimSlot shp_AnimSlots[SHP_ANIM_SLOTS];

namespace {

// Kept as separate components because the packed key depends on the depth of the surface being
// cut; shp_GrabShapeBits packs it on each call.
int32_t key_red, key_green, key_blue;
// One time stamp serves every slot, so all animations advance by the same elapsed count.
uint32_t last_thirds; // tb_Thirds at the last animation update

// The largest value a signed 16-bit width or height field can hold; shp_Reset also uses it for a
// window wider than the usual target.
constexpr int32_t WIDEST = 0x7fff;

// The cast restores the sign: stored 0xffff comes back as -1, which lets valid_shape reject
// negative sizes.
int32_t get16s(const void* p, uint32_t at) { return int16_t(shp_Get16(p, at)); }

// One shape record of avail bytes in a bank of the given format.
bool valid_shape(const uint8_t* s, uint32_t avail, uint8_t format) {
  // The fixed fields can be read only once the whole 50-byte header is known to be there.
  if (avail < SHP_SHAPE_HEADER) return false;
  uint32_t size = shp_Get32(s, SHP_S_SIZE);
  if (size < SHP_SHAPE_HEADER || size > avail) return false;
  int32_t w = get16s(s, SHP_S_WIDTH), h = get16s(s, SHP_S_HEIGHT);
  // Every record must repeat the bank's format, so later code may take the pixel size from the
  // shape itself.
  if (w < 0 || h < 0 || s[SHP_S_ENCODING] != format) return false;
  uint32_t bpp = uint32_t(shp_BytesPerPixel(format));
  // Raw pixels follow the header without row padding: a 10 by 4 shape in 24 bits needs 50 + 120 =
  // 170 bytes. A larger size field passes too.
  if (int32_t(shp_Get32(s, SHP_S_RUNS)) == -1) return uint64_t(SHP_SHAPE_HEADER) + uint64_t(w) * uint64_t(h) * bpp <= size;
  if (h == 0) return true;
  uint32_t rows = shp_Get32(s, SHP_S_ROWS);
  // The sum is made in 64 bits, so a row table offset near the top of the 32-bit range cannot wrap
  // round and pass.
  if (rows < SHP_SHAPE_HEADER || uint64_t(rows) + 4ull * uint64_t(h) > size) return false;
  for (int32_t r = 0; r < h; ++r) {
    uint32_t o = shp_Get32(s, rows + 4 * uint32_t(r));
    if (o < SHP_SHAPE_HEADER || uint64_t(o) + 4 > size) return false;
    uint32_t n = shp_Get32(s, o);
    if (n > size) return false;
    uint64_t p = uint64_t(o) + 4, cols = 0;
    for (uint32_t i = 0; i < n; ++i) {
      // Both words of the run header must lie inside the record. This also keeps p small enough
      // for the 32-bit casts below.
      if (p + 8 > size) return false;
      uint32_t skip = shp_Get32(s, uint32_t(p)), count = shp_Get32(s, uint32_t(p + 4));
      // Skips are stored in bytes while counts are in pixels, so a skip has to be a whole number
      // of pixels.
      if (skip % bpp) return false;
      // Columns add up over the row: in 16 bits a skip of 6 bytes and a count of 4 give 3 + 4 = 7.
      // The total may stay below the width but not pass it, and the unclipped drawing loop relies
      // on that because it tests no column.
      cols += skip / bpp + uint64_t(count);
      if (cols > uint64_t(w)) return false;
      p += 8 + uint64_t(count) * bpp;
      if (p > size) return false;
    }
  }
  return true;
}

// Pixels held by the runs of a (checked) run-coded shape.
uint32_t run_bytes(const uint8_t* s, uint32_t* pixels, uint32_t* runs) {
  // Returns only the bytes of the row counts and run headers, which are equally large in every
  // format; pixels and runs go out through the pointers. Nothing is bounds-checked here, so the
  // shape must have passed valid_shape.
  int32_t h = get16s(s, SHP_S_HEIGHT);
  uint32_t rows = shp_Get32(s, SHP_S_ROWS), bpp = uint32_t(shp_BytesPerPixel(s[SHP_S_ENCODING]));
  uint32_t bytes = 0;
  *pixels = *runs = 0;
  for (int32_t r = 0; r < h; ++r) {
    uint32_t p = shp_Get32(s, rows + 4 * uint32_t(r));
    uint32_t n = shp_Get32(s, p);
    p += 4;
    // One count word per row and two words per run: a row with 2 runs adds 4 + 16 = 20.
    bytes += 4 + 8 * n;
    *runs += n;
    for (uint32_t i = 0; i < n; ++i) {
      uint32_t count = shp_Get32(s, p + 4);
      *pixels += count;
      p += 8 + count * bpp;
    }
  }
  return bytes;
}

// Size of the 16-bit form of a checked shape.
uint32_t converted_size(const uint8_t* s) {
  // Has to agree to the byte with what convert_shape writes, because NewBank allocates from this
  // sum and convert_shape places its row table by it.
  int32_t w = get16s(s, SHP_S_WIDTH), h = get16s(s, SHP_S_HEIGHT);
  bool raw = int32_t(shp_Get32(s, SHP_S_RUNS)) == -1;
  // Raw 24-bit pixels shrink to two bytes each; a raw 8-bit shape is reduced to its header.
  if (raw) return s[SHP_S_ENCODING] == SHP_FORMAT_24 ? SHP_SHAPE_HEADER + uint32_t(w) * uint32_t(h) * 2 : SHP_SHAPE_HEADER;
  uint32_t pixels, runs;
  uint32_t bytes = run_bytes(s, &pixels, &runs);
  // One row with runs of 3 and 5 pixels gives 50 + 20 + 16 + 4 = 90 bytes.
  return SHP_SHAPE_HEADER + bytes + 2 * pixels + 4 * uint32_t(h);
}

// The shift pushes the lowest bit of each channel into the channel below, and the mask removes it.
// In a 5-6-5 layout the mask is 0x7bef, so 0xffff becomes 0x7bef.
uint16_t half(uint16_t p) { return uint16_t((p >> 1) & shp_HalfMask); }

// Writes the 16-bit form of a checked shape at d; pal maps 8-bit pixels. Returns its size.
uint32_t convert_shape(const uint8_t* s, uint8_t* d, const uint16_t* pal) {
  uint8_t enc = s[SHP_S_ENCODING], mode = s[SHP_S_MODE];
  int32_t w = get16s(s, SHP_S_WIDTH), h = get16s(s, SHP_S_HEIGHT);
  // The header is copied whole so that position, size, box and mode carry over; only the fields
  // that change are written afterwards.
  memcpy(d, s, SHP_SHAPE_HEADER);
  shp_Put8(d, SHP_S_ENCODING, SHP_FORMAT_16);
  shp_Put32(d, SHP_S_PIXELS, 0);
  if (int32_t(shp_Get32(s, SHP_S_RUNS)) == -1) {
    if (enc == SHP_FORMAT_8) {
      err_Message("shp_Convert8To16: Converting of NoReadAndSkip Shapes not surported...");
      // An empty shape keeps the numbers of the shapes after it.
      memset(d + 4, 0, SHP_SHAPE_HEADER - 4);
      shp_Put8(d, SHP_S_ENCODING, SHP_FORMAT_16);
      shp_Put8(d, SHP_S_MODE, mode);
      // The clearing above left the height at 0. A run count of 0 instead of the raw mark -1
      // therefore makes a run-coded shape without rows, which the drawing loop passes over.
      shp_Put32(d, SHP_S_RUNS, 0);
      shp_Put32(d, SHP_S_ROWS, SHP_SHAPE_HEADER);
      shp_Put32(d, SHP_S_SIZE, SHP_SHAPE_HEADER);
      return SHP_SHAPE_HEADER;
    }
    const uint8_t* src = s + SHP_S_DATA;
    uint8_t* dst = d + SHP_S_DATA;
    uint32_t n = uint32_t(w) * uint32_t(h), opaque = 0;
    for (uint32_t i = 0; i < n; ++i, src += 3, dst += 2) {
      // A pixel that packs to 0 stays 0 and is transparent from then on, since raw shapes have no
      // runs to tell black from empty. It is left out of the opaque count as well.
      uint16_t v = uint16_t(dd_PackRGB(src[0], src[1], src[2]));
      opaque += v != 0;
      shp_Put16(dst, 0, v);
    }
    shp_Put32(d, SHP_S_PIXELS, opaque);
    shp_Put32(d, SHP_S_SIZE, SHP_SHAPE_HEADER + 2 * n);
    return SHP_SHAPE_HEADER + 2 * n;
  }
  uint32_t bpp = enc == SHP_FORMAT_8 ? 1 : 3;
  uint16_t black = uint16_t(dd_PackRGB(5, 5, 5));
  uint32_t rows = shp_Get32(s, SHP_S_ROWS);
  uint32_t at = SHP_SHAPE_HEADER, total_runs = 0, total_pixels = 0;
  // The new row table goes behind the rows.
  uint32_t table = converted_size(s) - 4 * uint32_t(h);
  for (int32_t r = 0; r < h; ++r) {
    uint32_t p = shp_Get32(s, rows + 4 * uint32_t(r));
    uint32_t n = shp_Get32(s, p);
    p += 4;
    // Row offsets count from the start of the shape, not of the bank, so a record can be moved as
    // one block, as shp_AppendShape does.
    shp_Put32(d, table + 4 * uint32_t(r), at);
    shp_Put32(d, at, n);
    at += 4;
    total_runs += n;
    for (uint32_t i = 0; i < n; ++i) {
      uint32_t skip = shp_Get32(s, p), count = shp_Get32(s, p + 4);
      p += 8;
      // The skip is rescaled to two-byte pixels: 12 bytes in 24 bits are 4 pixels and become 8
      // bytes. The count is in pixels already and stays as it is.
      shp_Put32(d, at, skip / bpp * 2);
      shp_Put32(d, at + 4, count);
      at += 8;
      for (uint32_t k = 0; k < count; ++k, p += bpp, at += 2) {
        uint16_t v;
        if (bpp == 1) {
          v = pal[s[p]];
        } else {
          v = uint16_t(dd_PackRGB(s[p], s[p + 1], s[p + 2]));
          if (v == 0) v = black; // pure black would read as the key colour
        }
        // Blend pixels are halved once here, so the drawing loop has to halve only the target
        // before adding the two.
        if (mode == SHP_MODE_BLEND) v = half(v);
        shp_Put16(d, at, v);
      }
      total_pixels += count;
    }
  }
  shp_Put32(d, SHP_S_ROWS, table);
  // The rows end exactly where the table starts, so the end of the table is also the end of the
  // record.
  at = table + 4 * uint32_t(h);
  shp_Put32(d, SHP_S_RUNS, total_runs);
  shp_Put32(d, SHP_S_PIXELS, total_pixels);
  shp_Put32(d, SHP_S_SIZE, at);
  return at;
}

} // namespace

int32_t shp_BytesPerPixel(uint8_t format) {
  return format == SHP_FORMAT_8 ? 1 : format == SHP_FORMAT_16 ? 2 : format == SHP_FORMAT_24 ? 3 : 0;
}

void shp_Reset() {
  shp_ReleasePixelTables();
  // Opens the window wide; target_clip cuts it down to the real surface on each draw.
  shp_ClipWindow = {0, 0, WIDEST, WIDEST};
  shp_LastWidth = shp_LastHeight = 0;
  shp_SolidColour = 0;
  shp_HalfMask = 0;
  memset(shp_PaletteTable, 0, sizeof shp_PaletteTable);
  shp_PixelFormat = SHP_FORMAT_16;
  memset(shp_AnimSlots, 0, sizeof shp_AnimSlots);
  key_red = key_green = key_blue = 0;
  // Starts from the current counter, otherwise the next update would take all the time counted so
  // far as elapsed.
  last_thirds = tb_Thirds.load();
}

shp_Shape* shp_GetShape(const shp_Bank* bank, int32_t n) {
  // The count field can hold up to 65535 but the offset table has 255 entries, hence the second
  // limit. The offset itself is used as read, so the bank must have passed shp_ValidateBank.
  if (!bank || n < 0 || n >= shp_BankCount(bank) || n >= SHP_MAX_SHAPES) return nullptr;
  uint32_t off = shp_Get32(bank, SHP_B_OFFSETS + 4 * uint32_t(n));
  return reinterpret_cast<shp_Shape*>(const_cast<uint8_t*>(shp_Bytes(bank)) + off);
}

int32_t shp_BankShapeWidth(const shp_Bank* bank, int32_t n) {
  const shp_Shape* s = shp_GetShape(bank, n);
  return s ? shp_ShapeWidth(s) : 0;
}

int32_t shp_BankShapeHeight(const shp_Bank* bank, int32_t n) {
  const shp_Shape* s = shp_GetShape(bank, n);
  return s ? shp_ShapeHeight(s) : 0;
}

int32_t shp_ValidateBank(const shp_Bank* bank, uint32_t blob_size) {
  // The block must cover the full header before the magic and the other header fields may be read.
  if (!bank || blob_size < SHP_BANK_HEADER || memcmp(shp_Bytes(bank), SHP_MAGIC, 8) != 0) return 0;
  uint32_t size = shp_BankSize(bank);
  // From here on the size field is the limit, not blob_size; a block may be longer than the bank
  // inside it.
  if (size < SHP_BANK_HEADER || size > blob_size) return 0;
  int32_t count = shp_BankCount(bank);
  uint8_t format = shp_BankFormat(bank);
  // An unknown format gives 0 bytes per pixel and must stop here, because valid_shape divides by
  // that number.
  if (count > SHP_MAX_SHAPES || shp_BytesPerPixel(format) == 0) return 0;
  for (int32_t i = 0; i < count; ++i) {
    uint32_t off = shp_Get32(bank, SHP_B_OFFSETS + 4 * uint32_t(i));
    // An offset equal to size gets through this test but leaves no bytes for a header, so
    // valid_shape turns it down.
    if (off < SHP_BANK_HEADER || off > size) return 0;
    if (!valid_shape(shp_Bytes(bank) + off, size - off, format)) return 0;
  }
  uint32_t frames = shp_Get32(bank, SHP_B_FRAMES);
  // Offset 0 means the bank has no frame table. Otherwise the first byte of each 8-byte frame is a
  // shape number and must be below the count.
  if (frames != 0) {
    uint32_t n = shp_Get16(bank, SHP_B_FRAMECOUNT);
    if (frames < SHP_BANK_HEADER || uint64_t(frames) + uint64_t(n) * SHP_FRAME_SIZE > size) return 0;
    for (uint32_t k = 0; k < n; ++k)
      if (shp_Bytes(bank)[frames + k * SHP_FRAME_SIZE] >= count) return 0;
  }
  return 1;
}

// The corners are stored as given. A window whose right or bottom edge is not past the other one
// draws nothing.
void shp_SetClipWindow(int32_t x0, int32_t y0, int32_t x1, int32_t y1) { shp_ClipWindow = {x0, y0, x1, y1}; }

// Masks and light table follow dd_Format as it is now, so this has to run again after the screen
// format changes.
void shp_InitPixelMasks(int32_t no_light_table, int32_t pixel_format) {
  if (!no_light_table) shp_LightTable(SHP_LIGHT_INCREASE);
  shp_PixelFormat = pixel_format;
  auto channel = [](int32_t bits, int32_t shift) -> uint32_t {
    if (bits < 1 || shift < 0 || shift > 15) return 0;
    // Keeps all bits of a channel but the top one, which is empty after halving: 5 bits at shift
    // 11 give 15 << 11 = 0x7800.
    return ((1u << (bits - 1)) - 1) << shift;
  };
  uint32_t m = channel(dd_Format.r_bits, dd_Format.r_shift) | channel(dd_Format.g_bits, dd_Format.g_shift) |
               channel(dd_Format.b_bits, dd_Format.b_shift);
  m &= 0xffff;
  // Repeated in the upper half so that one 32-bit operation halves two neighbouring pixels.
  shp_HalfMask = m | (m << 16);
}

int32_t shp_LightTable(int32_t increase) {
  if (!shp_LightTab) {
    shp_LightTab = static_cast<uint16_t*>(m_alloc_debug(SHP_LIGHT_ENTRIES * 2, "d2:shp:shp_LightTable"));
    if (!shp_LightTab) return 0;
  }
  // Every possible 16-bit pixel gets an entry, so drawing can index the table with the pixel
  // alone. With an increase of 48 a channel of 240 stops at 255 instead of reaching 288.
  for (uint32_t p = 0; p < SHP_LIGHT_ENTRIES; ++p) {
    int32_t r, g, b;
    dd_UnpackRGB(p, &r, &g, &b);
    shp_LightTab[p] = uint16_t(dd_PackRGB(std::min(r + increase, 255), std::min(g + increase, 255),
                                          std::min(b + increase, 255)));
  }
  return 1;
}

void shp_ReleasePixelTables() {
  if (shp_LightTab) m_free_debug(shp_LightTab);
  // The drawing code tests this pointer before it brightens, so it must not be left pointing at
  // the freed block.
  shp_LightTab = nullptr;
}

shp_Bank* NewBank(shp_Bank* bank, int32_t format, int32_t keep) {
  if (!bank) return nullptr;
  uint8_t from = shp_BankFormat(bank);
  // Here the result is the bank that was passed in, whatever keep says, so a caller must compare
  // the pointers before freeing both.
  if (format != SHP_FORMAT_16 || (from != SHP_FORMAT_8 && from != SHP_FORMAT_24)) return bank;
  // The size field stands in for the block length, so it must already be right when the bank
  // arrives.
  if (!shp_ValidateBank(bank, shp_BankSize(bank))) {
    if (!keep) m_free_debug(bank);
    return nullptr;
  }
  int32_t count = shp_BankCount(bank);
  uint32_t frames = shp_Get32(bank, SHP_B_FRAMES), frame_bytes = 0;
  if (frames) frame_bytes = uint32_t(shp_Get16(bank, SHP_B_FRAMECOUNT)) * SHP_FRAME_SIZE;
  uint64_t size = SHP_BANK_HEADER + uint64_t(frame_bytes);
  // Two numbers that share one record are converted separately, so the new bank holds that shape
  // twice. The sum is kept in 64 bits for the limit test below.
  for (int32_t i = 0; i < count; ++i) size += converted_size(shp_Bytes(shp_GetShape(bank, i)));
  shp_Bank* out = size <= 0x7fffffff ? static_cast<shp_Bank*>(m_alloc_debug(uint32_t(size), "d2:shp:NewBank")) : nullptr;
  if (!out) {
    if (!keep) m_free_debug(bank);
    return nullptr;
  }
  uint16_t pal[256];
  for (int i = 0; i < 256; ++i) {
    const uint8_t* e = shp_Bytes(bank) + SHP_B_PALETTE + 4 * i;
    pal[i] = uint16_t(dd_PackRGB(e[0], e[1], e[2]));
  }
  memcpy(shp_Bytes(out), shp_Bytes(bank), SHP_BANK_HEADER);
  // Old offsets are cleared so that entries past the last shape do not point into the old layout.
  memset(shp_Bytes(out) + SHP_B_OFFSETS, 0, 4 * SHP_MAX_SHAPES);
  shp_Put8(out, SHP_B_FORMAT, SHP_FORMAT_16);
  uint32_t at = SHP_BANK_HEADER;
  for (int32_t i = 0; i < count; ++i) {
    shp_Put32(out, SHP_B_OFFSETS + 4 * uint32_t(i), at);
    at += convert_shape(shp_Bytes(shp_GetShape(bank, i)), shp_Bytes(out) + at, pal);
  }
  // Frames name shapes by number, and each shape keeps its number, even one that came out empty.
  // The table can be copied unchanged and only its offset is new.
  if (frames) {
    memcpy(shp_Bytes(out) + at, shp_Bytes(bank) + frames, frame_bytes);
    shp_Put32(out, SHP_B_FRAMES, at);
    at += frame_bytes;
  }
  shp_Put32(out, SHP_B_SIZE, at);
  if (!keep) m_free_debug(bank);
  return out;
}

int32_t shp_AppendShape(shp_Bank* bank, uint32_t capacity, const shp_Shape* shape) {
  if (!bank || !shape || capacity < SHP_BANK_HEADER) return 0;
  int32_t count = shp_BankCount(bank);
  // A count of 0 marks a new bank. The width and height fields are not reset here, so the caller
  // has to supply a zeroed header. These writes remain even if the shape is then refused, and the
  // next attempt repeats them.
  if (count == 0) {
    memcpy(shp_Bytes(bank), SHP_MAGIC, 8);
    shp_Put8(bank, SHP_B_ONE, 1);
    shp_Put8(bank, SHP_B_FORMAT, shp_ShapeEncoding(shape));
    shp_Put32(bank, SHP_B_SIZE, SHP_BANK_HEADER);
    // An 8-bit bank keeps the colours its indices meant: the current palette table.
    if (shp_ShapeEncoding(shape) == SHP_FORMAT_8) {
      for (int32_t i = 0; i < 256; ++i) {
        int32_t r, g, b;
        dd_UnpackRGB(shp_PaletteTable[i], &r, &g, &b);
        uint8_t* e = shp_Bytes(bank) + SHP_B_PALETTE + 4 * uint32_t(i);
        e[0] = uint8_t(r), e[1] = uint8_t(g), e[2] = uint8_t(b), e[3] = 0;
      }
    }
  }
  if (count >= SHP_MAX_SHAPES || shp_ShapeEncoding(shape) != shp_BankFormat(bank)) return 0;
  uint32_t at = shp_BankSize(bank), size = shp_Get32(shape, SHP_S_SIZE);
  // The 64-bit sum cannot wrap. With 4000 bytes of capacity and the write position at 2117, a
  // shape of 1900 bytes would end at 4017 and is refused.
  if (at < SHP_BANK_HEADER || size < SHP_SHAPE_HEADER || uint64_t(at) + size > capacity) return 0;
  memcpy(shp_Bytes(bank) + at, shp_Bytes(shape), size);
  shp_Put32(bank, SHP_B_OFFSETS + 4 * uint32_t(count), at);
  shp_Put16(bank, SHP_B_COUNT, uint16_t(count + 1));
  shp_Put32(bank, SHP_B_SIZE, at + size);
  // The bank's width and height are the largest among its shapes: after widths of 12, 20 and 8 the
  // field holds 20.
  if (shp_ShapeWidth(shape) > int16_t(shp_Get16(bank, SHP_B_WIDTH))) shp_Put16(bank, SHP_B_WIDTH, uint16_t(shp_ShapeWidth(shape)));
  if (shp_ShapeHeight(shape) > int16_t(shp_Get16(bank, SHP_B_HEIGHT)))
    shp_Put16(bank, SHP_B_HEIGHT, uint16_t(shp_ShapeHeight(shape)));
  return 1;
}

int32_t shp_RepackBank16(shp_Bank* bank) {
  const dd_PixelFormat& f = dd_Format;
  int32_t bits = f.r_bits + f.g_bits + f.b_bits;
  // Nothing in the bank records the new layout, so a second call would read the repacked pixels as
  // 5-6-5 again and spoil the colours. Call it once per loaded bank.
  if (!bank || shp_BankFormat(bank) != SHP_FORMAT_16 || f.code == 565 || (bits != 15 && bits != 16)) return 0;
  auto repack = [](uint8_t* at) {
    uint16_t v = shp_Get16(at, 0);
    // Splits the 5-6-5 pixel and widens each channel to 8 bits by shifting: 0xffff gives 248, 252,
    // 248.
    uint16_t w = uint16_t(dd_PackRGB((v >> 11) << 3, ((v >> 5) & 63) << 2, (v & 31) << 3));
    if (w == 0 && v != 0) w = 1; // a coloured pixel never turns into the transparent 0
    shp_Put16(at, 0, w);
  };
  for (int32_t i = 0; i < shp_BankCount(bank); ++i) {
    uint32_t off = shp_Get32(bank, SHP_B_OFFSETS + 4 * uint32_t(i));
    bool seen = false; // two numbers of one shape record: repacked once
    for (int32_t j = 0; j < i && !seen; ++j) seen = shp_Get32(bank, SHP_B_OFFSETS + 4 * uint32_t(j)) == off;
    if (seen) continue;
    uint8_t* s = shp_Bytes(bank) + off;
    int32_t w = get16s(s, SHP_S_WIDTH), h = get16s(s, SHP_S_HEIGHT);
    if (int32_t(shp_Get32(s, SHP_S_RUNS)) == -1) {
      for (uint32_t k = 0; k < uint32_t(w) * uint32_t(h); ++k) repack(s + SHP_S_DATA + 2 * k);
      continue;
    }
    uint32_t rows = shp_Get32(s, SHP_S_ROWS);
    for (int32_t r = 0; r < h; ++r) {
      uint32_t p = shp_Get32(s, rows + 4 * uint32_t(r));
      uint32_t n = shp_Get32(s, p);
      p += 4;
      for (uint32_t run = 0; run < n; ++run) {
        uint32_t count = shp_Get32(s, p + 4);
        // Pixels stay two bytes wide, so skips, counts and row offsets remain right and only pixel
        // data is rewritten.
        p += 8;
        for (uint32_t k = 0; k < count; ++k, p += 2) repack(s + p);
      }
    }
  }
  return 1;
}

// Animated shapes.

namespace {

// Byte 0 of a frame is its shape number and byte 1 the time it is held. The bank must have a frame
// table and frame must lie inside it.
const uint8_t* frame_at(const shp_Bank* bank, int32_t frame) {
  return shp_Bytes(bank) + shp_Get32(bank, SHP_B_FRAMES) + uint32_t(frame) * SHP_FRAME_SIZE;
}

} // namespace

int32_t shp_AddAnimSlotDd(int32_t x, int32_t y, const shp_Bank* bank, uint32_t flags) {
  // A bank without frames has nothing to play.
  if (!bank || shp_Get32(bank, SHP_B_FRAMES) == 0 || shp_Get16(bank, SHP_B_FRAMECOUNT) == 0) return -1;
  for (int32_t i = 0; i < SHP_ANIM_SLOTS; ++i) {
    shp_AnimSlot& s = shp_AnimSlots[i];
    // Takes the lowest free slot; when all 16 are in use the result is -1. The slot keeps only the
    // pointer, so the bank must live until the slot is freed.
    if (s.bank) continue;
    s = {};
    s.bank = bank;
    s.shape = frame_at(bank, 0)[0];
    s.shadow = (flags & 1) ? 1 : 0;
    s.x = int16_t(x);
    s.y = int16_t(y);
    return i;
  }
  return -1;
}

void shp_UpdateAnimSlotsDd() {
  uint32_t now = tb_Thirds.load();
  // Unsigned subtraction survives a wrap of the counter: from 0xfffffffe to 1 counts as 3.
  uint32_t elapsed = now - last_thirds;
  last_thirds = now;
  if (elapsed == 0) return;
  for (shp_AnimSlot& s : shp_AnimSlots) {
    // A stopped slot keeps its bank and last shape, so it is still drawn but no longer advances.
    if (!s.bank || s.frame < 0) continue;
    int32_t count = shp_Get16(s.bank, SHP_B_FRAMECOUNT);
    uint8_t play = shp_Get8(s.bank, SHP_B_PLAYMODE);
    // The timer is one byte, so the sum stops at 255 instead of wrapping back to a small value.
    s.timer = uint8_t(std::min<uint32_t>(uint32_t(s.timer) + elapsed, 255));
    // The frame changes only once the timer exceeds its hold time: a value of 3 lasts until 4
    // thirds have passed, and a value of 255 is never exceeded.
    if (s.timer <= frame_at(s.bank, s.frame)[1]) continue;
    // Surplus time is dropped, so a slot moves at most one frame per call, however long the pause
    // was.
    s.timer = 0;
    int32_t next = s.frame + (s.backwards ? -1 : 1);
    // The frame number is a signed byte, so playing forward ends at frame 127 even in a longer
    // table.
    if (next >= count || next > 127) {
      if (play == SHP_PLAY_STOP) {
        s.frame = -1;
        s.shape = frame_at(s.bank, count - 1)[0];
      } else if (play == SHP_PLAY_ONCE) {
        // Clearing the slot frees it, and a later shp_AddAnimSlotDd may hand out the same number
        // again.
        s = {};
      } else {
        s.frame = 0;
        s.shape = frame_at(s.bank, 0)[0];
      }
    } else if (next < 0) {
      if (play == SHP_PLAY_STOP) {
        s.frame = -1;
        s.shape = frame_at(s.bank, 0)[0];
      } else if (play == SHP_PLAY_ONCE) {
        s = {};
      } else {
        s.frame = int8_t(std::max(count - 2, 0));
        s.shape = frame_at(s.bank, s.frame)[0];
      }
    } else {
      s.frame = int8_t(next);
      s.shape = frame_at(s.bank, next)[0];
    }
  }
}

void shp_DrawAnimSlotDd(int32_t slot, gfx_Surface* surface) {
  if (slot < 0 || slot >= SHP_ANIM_SLOTS || !shp_AnimSlots[slot].bank) return;
  const shp_AnimSlot& s = shp_AnimSlots[slot];
  // The shadow goes first, 6 pixels right and down, so the shape itself covers part of it.
  if (s.shadow) shp_ShowShapeShadow(s.x + 6, s.y + 6, surface, s.bank, s.shape);
  shp_ShowShapeFromBank(s.x, s.y, surface, s.bank, s.shape);
}

void shp_FreeAnimSlotDd(int32_t slot) {
  // Releases the slot only; the bank belongs to its owner and is not freed.
  if (slot >= 0 && slot < SHP_ANIM_SLOTS) shp_AnimSlots[slot] = {};
}

void shp_SetSolidColour(int32_t red, int32_t green, int32_t blue) {
  uint32_t p = dd_PackRGB(red, green, blue) & 0xffff;
  // Doubled for drawing in pairs: 0xf800 becomes 0xf800f800.
  shp_SolidColour = p | (p << 16);
  shp_SolidRGB[0] = uint8_t(std::clamp(red, 0, 255));
  shp_SolidRGB[1] = uint8_t(std::clamp(green, 0, 255));
  shp_SolidRGB[2] = uint8_t(std::clamp(blue, 0, 255));
}

void shp_SetKeyColour(int32_t red, int32_t green, int32_t blue) {
  key_red = red, key_green = green, key_blue = blue;
}

// Cutting.

shp_Shape* shp_GrabShapeBits(int32_t x, int32_t y, int32_t width, int32_t height, const gfx_Surface* surface,
                             int32_t mode, int32_t with_runs) {
  if (!surface || !surface->pixels || width < 0 || height < 0 || width > WIDEST || height > WIDEST) return nullptr;
  // The rectangle must lie wholly inside the surface; it is refused, not trimmed.
  if (x < 0 || y < 0 || int64_t(x) + width > surface->width || int64_t(y) + height > surface->height) return nullptr;
  uint32_t bpp;
  uint8_t enc;
  const char* tag;
  switch (surface->bpp) {
  case 24:
    bpp = 3, enc = SHP_FORMAT_24, tag = with_runs ? "shp_t:GrabBit24:ShapeHeader" : "shp_t:GrabBit24NoRS:ShapeHeader";
    break;
  case 15:
  case 16:
    bpp = 2, enc = SHP_FORMAT_16, tag = "shp_t:GrabBit8:ShapeHeader";
    break;
  case 8:
    // Raw 8-bit shapes are not made, as draw() has no loop for them and convert_shape would only
    // empty them.
    if (!with_runs) return nullptr;
    bpp = 1, enc = SHP_FORMAT_8, tag = "d2:shp:_GrabBit8:ShapeHeader";
    break;
  default:
    return nullptr;
  }
  // Stays 0 for 8-bit surfaces, so there index 0 is transparent whatever key colour is set.
  uint32_t key = 0;
  if (bpp == 2) key = dd_PackRGB(key_red, key_green, key_blue) & 0xffff;
  // Built in the same byte order as pixel_at reads. The components must be within 0 to 255 or they
  // would spill into their neighbours.
  if (bpp == 3) key = uint32_t(key_red) | uint32_t(key_green) << 8 | uint32_t(key_blue) << 16;
  auto pixel_at = [&](int32_t c, int32_t r) -> uint32_t {
    const uint8_t* p = surface->pixels + int64_t(y + r) * surface->pitch + int64_t(x + c) * bpp;
    return bpp == 1 ? p[0] : bpp == 2 ? shp_Get16(p, 0) : uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
  };
  // The worst case: every other pixel opaque, one run per opaque pixel plus a closing one.
  uint64_t most = SHP_SHAPE_HEADER + 4ull * height + uint64_t(height) * (4 + 8ull * (width / 2 + 2)) +
                  uint64_t(width) * height * bpp;
  // The work block is sized for the worst case and copied to an exact one at the end. A 4 by 2 cut
  // in 16 bits reserves 50 + 8 + 72 + 16 = 146 bytes.
  if (most > 0x7fffffff) return nullptr;
  uint8_t* d = static_cast<uint8_t*>(m_alloc_debug(uint32_t(most), tag));
  if (!d) return nullptr;
  // The box starts inside out, so the first opaque pixel sets all four edges.
  int32_t bx0 = width, by0 = height, bx1 = 0, by1 = 0;
  uint32_t opaque = 0, runs = 0, at = SHP_SHAPE_HEADER;
  // Here the row table sits directly behind the header, while convert_shape puts it last, so
  // readers must go through SHP_S_ROWS.
  if (with_runs) at += 4 * uint32_t(height);
  for (int32_t r = 0; r < height; ++r) {
    if (with_runs) {
      shp_Put32(d, SHP_SHAPE_HEADER + 4 * uint32_t(r), at);
      uint32_t count_at = at, n = 0;
      at += 4;
      int32_t c = 0;
      // Each pass takes a transparent stretch and then an opaque one. With k as the key, the
      // 16-bit row k k A B k k gives a run of skip 4, count 2 and a closing run of skip 4, count
      // 0.
      while (c < width) {
        int32_t s = c;
        while (c < width && pixel_at(c, r) == key) ++c;
        int32_t o = c;
        while (c < width && pixel_at(c, r) != key) ++c;
        shp_Put32(d, at, uint32_t(o - s) * bpp);
        shp_Put32(d, at + 4, uint32_t(c - o));
        at += 8;
        for (int32_t k = o; k < c; ++k, at += bpp) {
          uint32_t v = pixel_at(k, r);
          memcpy(d + at, &v, bpp);
        }
        if (c > o) {
          bx0 = std::min(bx0, o), bx1 = std::max(bx1, c), by0 = std::min(by0, r), by1 = std::max(by1, r + 1);
          opaque += uint32_t(c - o);
        }
        ++n;
      }
      // The number of runs is known only after the row has been scanned, so its word was left open
      // and is filled in now.
      shp_Put32(d, count_at, n);
      runs += n;
    } else {
      for (int32_t c = 0; c < width; ++c, at += bpp) {
        uint32_t v = pixel_at(c, r);
        if (v == key) {
          v = 0; // raw shapes read 0 as transparent
        } else {
          bx0 = std::min(bx0, c), bx1 = std::max(bx1, c + 1), by0 = std::min(by0, r), by1 = std::max(by1, r + 1);
          ++opaque;
        }
        memcpy(d + at, &v, bpp);
      }
    }
  }
  // Without an opaque pixel the box would still be inside out; it is stored as empty instead.
  if (opaque == 0) bx0 = by0 = bx1 = by1 = 0;
  shp_Put32(d, SHP_S_SIZE, at);
  shp_Put16(d, SHP_S_X, uint16_t(x));
  shp_Put16(d, SHP_S_WIDTH, uint16_t(width));
  shp_Put16(d, SHP_S_Y, uint16_t(y));
  shp_Put16(d, SHP_S_HEIGHT, uint16_t(height));
  shp_Put16(d, SHP_S_COPY, uint16_t(x));
  shp_Put16(d, SHP_S_COPY + 2, uint16_t(y));
  shp_Put16(d, SHP_S_COPY + 4, uint16_t(width));
  shp_Put16(d, SHP_S_COPY + 6, uint16_t(height));
  shp_Put8(d, SHP_S_ENCODING, enc);
  shp_Put8(d, SHP_S_MODE, uint8_t(mode));
  shp_Put16(d, SHP_S_BOX, uint16_t(bx0));
  shp_Put16(d, SHP_S_BOX + 2, uint16_t(by0));
  shp_Put16(d, SHP_S_BOX + 4, uint16_t(bx1));
  shp_Put16(d, SHP_S_BOX + 6, uint16_t(by1));
  shp_Put32(d, SHP_S_RUNS, with_runs ? runs : 0xffffffffu);
  shp_Put32(d, SHP_S_ROWS, with_runs ? SHP_SHAPE_HEADER : 0);
  shp_Put32(d, SHP_S_PIXELS, opaque);
  uint8_t* exact = static_cast<uint8_t*>(m_alloc_debug(at, "shp_t:ShapeHeader"));
  // If the exact block cannot be had the result is null, and the work block is freed in both
  // cases.
  if (exact) memcpy(exact, d, at);
  m_free_debug(d);
  return reinterpret_cast<shp_Shape*>(exact);
}

// The call goes through io_Hook, so the routine behind it can be exchanged; shp_AddAnimSlotDd
// takes the same parameters. The three functions below work the same way.
int32_t shp_AddAnimSlot(int32_t x, int32_t y, const shp_Bank* bank, uint32_t flags) {
  return io_Hook.shp_AddAnimSlot(x, y, bank, flags);
}
void shp_UpdateAnimSlots() { io_Hook.shp_UpdateAnimSlots(); }
void shp_DrawAnimSlot(int32_t slot, gfx_Surface* surface) { io_Hook.shp_DrawAnimSlot(slot, surface); }
void shp_FreeAnimSlot(int32_t slot) { io_Hook.shp_FreeAnimSlot(slot); }
