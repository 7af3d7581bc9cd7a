// Texture shape banks, the screen quad batch and the animated shapes of game-d3d8 (see d8_shp.h).
#include "d3d8/d8_shp.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "d3d8/d8_d3d.h"
#include "d3d8/d8_gfx.h"
#include "d3d8/d8_vesa.h"
#include "platform/err.h"
#include "platform/mem.h"
#include "platform/tb.h"

namespace d8 {

// The batch that shp_AddTextureQuad fills and shp_FlushQuads draws. It sits in ordinary memory, so
// a quad can still be recoloured through its pointer until the flush copies it into the vertex
// buffer.
shp_Quad shp_Quads[SHP_MAX_QUADS];
int32_t shp_QuadCount = 0;
// Counts on across flushes, unlike shp_QuadCount, because each quad takes its depth from it.
// shp_ResetQuads starts it again at 0.
int32_t shp_QuadNumber = 0;
host_D8Buffer* shp_QuadBuffer = nullptr;
shp_TexAnimSlot shp_TexAnimSlots[SHP_TEX_ANIM_SLOTS];

namespace {

// Opaque black, handed to each texture load as the key colour. The decoders keep opaque pixels
// away from it: run pixels are boosted to at least 16 a channel, 1555 pixels are lifted off 0, and
// a raw pixel that would be black has already been skipped as clear.
constexpr uint32_t COLOUR_KEY = 0xFF000000u;
constexpr int64_t MAX_SHAPE_TEXELS = int64_t(4096) * 4096; // a shape claiming more is refused
// Switched off for the 2D quads, whose corners are already screen positions, and switched on again
// by the functions that draw them.
constexpr uint32_t RS_CLIPPING = 136;

// Finds the converted bank by the address of its source bank. The map owns neither side: erasing
// or replacing an entry frees nothing.
std::unordered_map<const shp_Bank*, shp_TexBank*> g_tex_banks;
uint32_t g_last_ticks = 0;
// False until the first update after a start or reset, so that this update counts no elapsed time
// instead of a jump from an old tick value.
bool g_ticks_known = false;

// 0 and 1 give 1, 64 gives 64 and 65 gives 128. The limit of 0x40000000 keeps the shift from
// overflowing into an endless loop.
uint32_t pow2_at_least(uint32_t v) {
  uint32_t p = 1;
  while (p < v && p < 0x40000000u) p <<= 1;
  return p;
}

// One source shape's record inside its bank: start, bytes it may use, its size and encoding.
struct Source {
  const uint8_t* s;
  // The smaller of the shape's own size field and what is left of the bank, so a wrong size field
  // can't lead reads past the bank's end.
  uint32_t avail;
  int32_t width, height;
  uint32_t bpp;
  uint8_t format;
  // Four bytes an entry, of which the first three are read as red, green and blue.
  const uint8_t* palette;
  // True when the run field holds -1: the pixels then lie one after another without row table or
  // runs.
  bool raw;
};

// Finds and checks shape n. On false the record may be unset or half filled, so callers must go by
// the result and not by the fields.
bool source_of(const shp_Bank* bank, uint32_t bank_size, int32_t n, Source* out) {
  if (!bank || bank_size < SHP_BANK_HEADER || n < 0 || n >= shp_BankCount(bank) || n >= SHP_MAX_SHAPES) return false;
  const uint32_t off = shp_Get32(bank, SHP_B_OFFSETS + 4 * uint32_t(n));
  // The sum is taken in 64 bits because an offset near 4 GB would wrap in 32 bits and pass the
  // test.
  if (off < SHP_BANK_HEADER || uint64_t(off) + SHP_SHAPE_HEADER > bank_size) return false;
  const uint8_t* s = shp_Bytes(bank) + off;
  const uint32_t size = shp_Get32(s, SHP_S_SIZE);
  out->s = s;
  out->avail = std::min<uint32_t>(size, bank_size - off);
  out->width = int16_t(shp_Get16(s, SHP_S_WIDTH));
  out->height = int16_t(shp_Get16(s, SHP_S_HEIGHT));
  out->format = shp_BankFormat(bank);
  out->bpp = uint32_t(shp_BytesPerPixel(out->format));
  out->palette = shp_Bytes(bank) + SHP_B_PALETTE;
  out->raw = int32_t(shp_Get32(s, SHP_S_RUNS)) == -1;
  // The size field is tested here too: a shape claiming fewer bytes than its own header is
  // refused, as are negative sizes and unknown pixel formats.
  return out->avail >= SHP_SHAPE_HEADER && out->width >= 0 && out->height >= 0 && out->bpp != 0;
}

// The red, green and blue of a source pixel (16-bit pixels are stored 5-6-5).
void rgb_of(const Source& src, const uint8_t* p, uint8_t* r, uint8_t* g, uint8_t* b) {
  if (src.format == SHP_FORMAT_24) {
    *r = p[0], *g = p[1], *b = p[2];
  } else if (src.format == SHP_FORMAT_16) {
    const uint16_t v = uint16_t(p[0] | p[1] << 8);
    // The top bits are repeated at the bottom so the full range is reached: a 5-bit 31 becomes 248
    // | 7 = 255, and 16 becomes 128 | 4 = 132.
    const uint32_t r5 = v >> 11, g6 = (v >> 5) & 63, b5 = v & 31;
    *r = uint8_t(r5 << 3 | r5 >> 2), *g = uint8_t(g6 << 2 | g6 >> 4), *b = uint8_t(b5 << 3 | b5 >> 2);
  } else {
    const uint8_t* e = src.palette + 4 * uint32_t(p[0]);
    *r = e[0], *g = e[1], *b = e[2];
  }
}

// A raw pixel counts as transparent when its first two bytes (red and green) are 0.
bool raw_clear(const Source& src, const uint8_t* p) {
  // For palette shapes the palette entry decides and not the index. Blue isn't looked at, so a
  // pure blue pixel counts as clear.
  if (src.format == SHP_FORMAT_8) {
    const uint8_t* e = src.palette + 4 * uint32_t(p[0]);
    return e[0] == 0 && e[1] == 0;
  }
  return p[0] == 0 && p[1] == 0;
}

// Walks a shape's pixels with every read checked; put(x, y, r, g, b, alpha) for each opaque one.
template <typename Put>
bool walk(const Source& src, Put put) {
  // Returns false at the first bad offset or run, when earlier pixels may already have been put. A
  // caller has to drop the picture or accept a partial one. The last argument of put tells raw
  // pixels from run pixels, since the converters treat their colours differently.
  const uint8_t* s = src.s;
  if (src.raw) {
    // The whole raw picture is measured before the first read, so the loop below needs no test of
    // its own.
    const uint64_t need = SHP_SHAPE_HEADER + uint64_t(src.width) * uint64_t(src.height) * src.bpp;
    if (need > src.avail) return false;
    const uint8_t* p = s + SHP_S_DATA;
    for (int32_t y = 0; y < src.height; y++)
      for (int32_t x = 0; x < src.width; x++, p += src.bpp) {
        if (raw_clear(src, p)) continue;
        uint8_t r, g, b;
        rgb_of(src, p, &r, &g, &b);
        put(x, y, r, g, b, uint8_t(255), true);
      }
    return true;
  }
  if (src.height == 0) return true;
  // Offsets count from the start of the shape. The row table holds four bytes a row, each pointing
  // to a segment count, which is followed by the segments: bytes to skip, pixel count, then the
  // pixels.
  const uint32_t rows = shp_Get32(s, SHP_S_ROWS);
  if (rows < SHP_SHAPE_HEADER || uint64_t(rows) + 4ull * uint64_t(src.height) > src.avail) return false;
  for (int32_t y = 0; y < src.height; y++) {
    const uint32_t o = shp_Get32(s, rows + 4 * uint32_t(y));
    if (o < SHP_SHAPE_HEADER || uint64_t(o) + 4 > src.avail) return false;
    const uint32_t segments = shp_Get32(s, o);
    // Position and column are 64 bits wide so that adding 32-bit values from the data can't wrap
    // round and slip past the checks.
    uint64_t p = uint64_t(o) + 4, col = 0;
    for (uint32_t i = 0; i < segments; i++) {
      if (p + 8 > src.avail) return false;
      const uint32_t skip = shp_Get32(s, uint32_t(p)), count = shp_Get32(s, uint32_t(p + 4));
      // The skip is stored in bytes and must come out as whole pixels: with 3 bytes a pixel, 9
      // skips three columns and 10 is refused.
      if (skip % src.bpp) return false;
      col += skip / src.bpp;
      if (col + count > uint64_t(src.width)) return false; // a run past the width
      p += 8;
      if (p + uint64_t(count) * src.bpp > src.avail) return false;
      for (uint32_t k = 0; k < count; k++) {
        uint8_t r, g, b;
        rgb_of(src, s + p + uint64_t(k) * src.bpp, &r, &g, &b);
        // Softens the ends of a run with alpha 192. The last pixel is an edge at any length, the
        // first one only in runs of four or more, so a run of 3 keeps two full pixels and a run of
        // 4 has two soft ends.
        const bool edge = k == count - 1 || (k == 0 && count > 3);
        put(int32_t(col + k), y, r, g, b, uint8_t(edge ? 192 : 255), false);
      }
      p += uint64_t(count) * src.bpp;
      col += count;
    }
  }
  return true;
}

// References are counted per texture entry of a shape in a bank, which lets many shapes share one
// atlas.
void add_ref(gfx_Surface* s) {
  if (s) s->refs++;
}
void drop_ref(gfx_Surface* s) {
  if (s && --s->refs <= 0) d8::gfx_FreeSurface(s);
}

gfx_Surface* new_texture(uint32_t side_w, uint32_t side_h, uint32_t format) {
  gfx_Surface t = {};
  t.width = int32_t(side_w);
  t.height = int32_t(side_h);
  t.format = format;
  return d8::gfx_CreateSurface(&t, 0);
}

// The pixels of a locked texture loaded into another texture through surface loading.
bool load_from(gfx_Surface* dst, uint32_t dx, uint32_t dy, const uint32_t* pixels, uint32_t pitch, uint32_t w,
               uint32_t h) {
  // A missing destination counts as a failed load, so callers can pass the result of new_texture
  // unchecked. The pitch is in pixels, not bytes.
  return dst && host_D8LoadTexturePixels(dst->texture, dx, dy, pixels, pitch, w, h, COLOUR_KEY) >= 0;
}

void copy_header(shp_TexShape* t, const Source& src) {
  t->x = int16_t(shp_Get16(src.s, SHP_S_X));
  t->width = int16_t(src.width);
  t->y = int16_t(shp_Get16(src.s, SHP_S_Y));
  t->height = int16_t(src.height);
  memcpy(t->block, src.s + SHP_S_COPY, sizeof t->block);
}

shp_TexShape* empty_shape(const Source* src) {
  shp_TexShape* t = shp_NewTexShape(0, 0);
  if (t && src) {
    copy_header(t, *src);
    t->width = t->height = 0;
  }
  return t;
}

// The per-shape path: square pieces of B, packed into atlases when there are many.
shp_TexShape* convert_pieces(const Source& src, bool* bad) {
  // Decodes the shape into one image in memory, then cuts that into square textures. Unreadable or
  // oversized shapes set bad and give an empty shape; null comes back when the shape or its atlas
  // layout can't be made.
  const int32_t w = src.width, h = src.height;
  if (w == 0 || h == 0) return empty_shape(&src);
  // Tested before the image is allocated, because width and height come from the bank's data and
  // each may be as large as 32767.
  if (int64_t(w) * h > MAX_SHAPE_TEXELS) {
    *bad = true;
    return empty_shape(&src);
  }
  // The smaller side rounded up to a power of two, within the largest texture and not under 64.
  // With 2048 allowed, 640 by 480 gives 512, and 300 by 40 gives 64.
  uint32_t B = std::min(pow2_at_least(uint32_t(std::min(w, h))), gfx_MaxTextureSide);
  B = std::max<uint32_t>(B, 64);
  const int32_t cols = int32_t(float(w) / float(B) + 0.99f), rows = int32_t(float(h) / float(B) + 0.99f);
  const int32_t pieces = cols * rows;
  const uint32_t iw = uint32_t(cols) * B, ih = uint32_t(rows) * B;
  // Starts at zero, which is fully transparent. Texels that no run reaches, and the padding beyond
  // the shape's edges, stay that way.
  std::vector<uint32_t> image(size_t(iw) * ih, 0);
  if (!walk(src, [&](int32_t x, int32_t y, uint8_t r, uint8_t g, uint8_t b, uint8_t a, bool raw) {
        // Raw pixels keep their colours at full alpha; run pixels are brightened and carry the
        // edge alpha from walk.
        const uint32_t texel = raw ? (0xFF000000u | uint32_t(r) << 16 | uint32_t(g) << 8 | b)
                                   : (uint32_t(a) << 24 | uint32_t(shp_Boost(r)) << 16 | uint32_t(shp_Boost(g)) << 8 |
                                      shp_Boost(b));
        image[size_t(y) * iw + uint32_t(x)] = texel;
      })) {
    *bad = true;
    return empty_shape(&src);
  }
  const uint32_t format = gfx_Compression ? HOST_D8FMT_DXT5 : gfx_ShapeFormat;
  // Up to three pieces, or pieces of 512 and more, get a texture each. Smaller ones in larger
  // numbers share atlases, which means fewer textures and texture changes when drawing.
  const bool pack = pieces > 3 && B < std::min<uint32_t>(gfx_MaxTextureSide, 512);
  shp_AtlasSizes atlases = {};
  if (pack && !shp_CalcAtlasSize(pieces, int32_t(B), int32_t(B), &atlases, true)) return nullptr;
  const int32_t textures = pack ? atlases.count : pieces;
  shp_TexShape* t = shp_NewTexShape(textures, pieces);
  if (!t) return nullptr;
  copy_header(t, src);
  t->piece = int32_t(B);
  for (int32_t i = 0; i < textures; i++) {
    const uint32_t side = pack ? uint32_t(atlases.side[i]) : B;
    // An entry may be null when the texture couldn't be made. The coordinates then hold null too,
    // and the drawing passes over that piece.
    t->textures[i] = new_texture(side, side, format);
  }
  int32_t atlas = 0, cell = 0;
  for (int32_t l = 0; l < pieces; l++) {
    // Pieces are numbered row by row. The drawing code works out the same column and row from the
    // index, so the order must stay the same in both places.
    const uint32_t px = B * uint32_t(l % cols), py = B * uint32_t(l / cols);
    const uint32_t* from = image.data() + size_t(py) * iw + px;
    if (!pack) {
      load_from(t->textures[l], 0, 0, from, iw, B, B);
      t->coords[l] = {0.0f, 0.0f, t->textures[l]};
      continue;
    }
    // Cells along one side of the current atlas. The last atlas may be smaller than the ones
    // before it, so this is worked out again for every piece.
    const int32_t J = atlases.side[atlas] / int32_t(B);
    if (cell >= J * J) atlas++, cell = 0;
    if (atlas >= atlases.count) break;
    const int32_t side = atlases.side[atlas];
    const uint32_t cx = B * uint32_t(cell % (side / int32_t(B))), cy = B * uint32_t(cell / (side / int32_t(B)));
    load_from(t->textures[atlas], cx, cy, from, iw, B, B);
    // Stored as a fraction of the atlas side: a cell starting at texel 64 of a 128 atlas gets 0.5.
    t->coords[l] = {float(cx) / float(side), float(cy) / float(side), t->textures[atlas]};
    cell++;
  }
  return t;
}

} // namespace

// A colour that rounds to 0, such as 7, 7, 7, becomes 1 in each channel, so an opaque dark pixel
// doesn't turn into the black that is used as key colour. The top bit marks it opaque.
uint16_t shp_Pack1555(uint8_t r, uint8_t g, uint8_t b) {
  uint16_t v = uint16_t((r >> 3) << 10 | (g >> 3) << 5 | (b >> 3));
  if (v == 0) v = 0x421;
  return uint16_t(v | 0x8000);
}

// Alpha is all or nothing, from the top bit. The darkest packed colour, 0x8421, comes out as
// 0xFF080808.
uint32_t shp_Expand1555(uint16_t v) {
  const uint32_t r = (v >> 10) & 31, g = (v >> 5) & 31, b = v & 31;
  return ((v & 0x8000) ? 0xFF000000u : 0u) | (r << 3 | r >> 2) << 16 | (g << 3 | g >> 2) << 8 | (b << 3 | b >> 2);
}

// Brightens by a quarter within 16 to 255: 100 gives 125, 8 gives 16 and 220 gives 255. The lower
// limit also keeps run pixels from matching the black key.
uint8_t shp_Boost(uint8_t v) { return uint8_t(std::trunc(std::min(255.0f, std::max(16.0f, 1.25f * float(v))))); }

// Writes just the opaque pixels, so the caller must clear the destination first. The pitch is in
// texels, and pixels outside width by height are dropped rather than refused. On false, part of
// the shape may already be written.
bool shp_RLEToA8R8G8B8(const shp_Bank* bank, uint32_t bank_size, int32_t n, uint32_t* out, int32_t pitch,
                       int32_t width, int32_t height) {
  Source src;
  if (!out || !source_of(bank, bank_size, n, &src)) return false;
  return walk(src, [&](int32_t x, int32_t y, uint8_t r, uint8_t g, uint8_t b, uint8_t a, bool raw) {
    if (x >= width || y >= height) return;
    out[int64_t(y) * pitch + x] = raw ? (0xFF000000u | uint32_t(r) << 16 | uint32_t(g) << 8 | b)
                                      : (uint32_t(a) << 24 | uint32_t(shp_Boost(r)) << 16 |
                                         uint32_t(shp_Boost(g)) << 8 | shp_Boost(b));
  });
}

// The texels written are still 32 bits wide: colours are rounded to 5 bits a channel and spread
// out again. Unlike shp_RLEToA8R8G8B8 it neither brightens nor softens the ends of runs.
// shp_ConvertBank fills its shared atlases with it.
bool shp_RLEToX1R5G5B5(const shp_Bank* bank, uint32_t bank_size, int32_t n, uint32_t* out, int32_t pitch,
                       int32_t width, int32_t height) {
  Source src;
  if (!out || !source_of(bank, bank_size, n, &src)) return false;
  return walk(src, [&](int32_t x, int32_t y, uint8_t r, uint8_t g, uint8_t b, uint8_t, bool) {
    if (x >= width || y >= height) return;
    out[int64_t(y) * pitch + x] = shp_Expand1555(shp_Pack1555(r, g, b));
  });
}

// Lists the square textures needed for n cells of w by h. Five cells of 64 by 64: three to a side
// need 192, rounded up to 256; that is only 75 percent used, so the side is halved to 128, which
// holds four. The fifth cell gets a texture of 64. The result is 1, or 0 for bad arguments.
int32_t shp_CalcAtlasSize(int32_t n, int32_t w, int32_t h, shp_AtlasSizes* out, bool split) {
  if (!out || n < 0 || w <= 0 || h <= 0) return 0;
  out->count = 0;
  const int32_t m = std::max(w, h);
  // Rounds the root up generously: even 4 cells give 3 to a side. The halving step below can take
  // back the excess.
  const int32_t k = n > 1 ? int32_t(std::sqrt(float(n)) + 1.0f) : n;
  const int64_t d = int64_t(k) * m;
  int64_t s = 2;
  while (s < d && s < (int64_t(1) << 30)) s <<= 1;
  s = std::min<int64_t>(s, gfx_MaxTextureSide);
  // Halves the side when less than 90 percent would be used and a cell is still smaller than the
  // half. The cells that no longer fit go to further textures, so this is done only when splitting
  // is allowed.
  if (float(d) / float(s) < 0.9f && s > 64 && split && s / 2 > w && s / 2 > h) s /= 2;
  const int32_t cols = std::max<int32_t>(1, int32_t(s / w)), rows = std::max<int32_t>(1, int32_t(s / h));
  const int32_t per = cols * rows;
  const int32_t count = std::min(std::max(1, n / per), SHP_MAX_ATLASES);
  for (int32_t i = 0; i < count; i++) out->side[out->count++] = int32_t(s);
  // The remainder is laid out by a second call with splitting off, which therefore can't recurse
  // again. The list stops at SHP_MAX_ATLASES.
  if (split && n > per && n % per != 0) {
    shp_AtlasSizes rest = {};
    if (!shp_CalcAtlasSize(n % per, w, h, &rest, false)) return 0;
    for (int32_t i = 0; i < rest.count && out->count < SHP_MAX_ATLASES; i++) out->side[out->count++] = rest.side[i];
  }
  return 1;
}

// Makes the shape with its two arrays; a count of 0 leaves that array out. The textures themselves
// are filled in by the caller, who owns the shape until shp_AddTexShape hands it to a bank.
shp_TexShape* shp_NewTexShape(int32_t textures, int32_t coords) {
  if (textures < 0 || coords < 0) return nullptr;
  auto* t = static_cast<shp_TexShape*>(m_alloc_debug(sizeof(shp_TexShape), "shape"));
  if (!t) return nullptr;
  t->texture_count = textures;
  t->coord_count = coords;
  if (textures) t->textures = static_cast<gfx_Surface**>(m_alloc_debug(uint32_t(sizeof(gfx_Surface*) * textures), "shape_surf"));
  if (coords) t->coords = static_cast<shp_TexCoord*>(m_alloc_debug(uint32_t(sizeof(shp_TexCoord) * coords), "shape_u_coords"));
  // The counts were set before the arrays, so shp_FreeTexShape checks the array pointers itself
  // and can clear up a half-made shape.
  if ((textures && !t->textures) || (coords && !t->coords)) {
    shp_FreeTexShape(t);
    return nullptr;
  }
  return t;
}

// Passes the shape to the bank and takes a reference for each texture entry. The entries must be
// final by now: a texture swapped in afterwards would go uncounted. On 0 the shape stays with the
// caller.
int32_t shp_AddTexShape(shp_TexShape* shape, shp_TexBank* bank) {
  if (!shape || !bank || bank->count >= SHP_MAX_SHAPES) return 0;
  for (int32_t i = 0; i < shape->texture_count; i++) add_ref(shape->textures[i]);
  bank->shapes[bank->count++] = shape;
  return 1;
}

// Frees the shape and its arrays. A texture shared with other shapes of a bank just loses a
// reference and goes with the last of them.
void shp_FreeTexShape(shp_TexShape* shape) {
  if (!shape) return;
  for (int32_t i = 0; i < shape->texture_count && shape->textures; i++) {
    gfx_Surface* s = shape->textures[i];
    if (!s) continue;
    if (s->refs > 0)
      drop_ref(s);
    else
      d8::gfx_FreeSurface(s); // never counted: the shape never reached a bank
    // A texture listed twice in the same shape is dropped once only.
    for (int32_t k = i + 1; k < shape->texture_count; k++)
      if (shape->textures[k] == s) shape->textures[k] = nullptr;
  }
  if (shape->textures) m_free_debug(shape->textures);
  if (shape->coords) m_free_debug(shape->coords);
  m_free_debug(shape);
}

// Frees the bank with its shapes. The g_tex_banks entry and any animation slot holding this bank
// are left as they are, so the caller must clear them before they are used again.
void shp_FreeTexBank(shp_TexBank* bank) {
  if (!bank) return;
  for (int32_t i = 0; i < bank->count && bank->shapes; i++) shp_FreeTexShape(bank->shapes[i]);
  if (bank->shapes) m_free_debug(bank->shapes);
  m_free_debug(bank);
}

// Null for a missing bank or a number out of range. The drawing functions accept that null and
// draw nothing.
const shp_TexShape* shp_GetTexShape(const shp_TexBank* bank, int32_t n) {
  if (!bank || n < 0 || n >= bank->count) return nullptr;
  return bank->shapes[n];
}

// Converts a source bank by one of two paths: big or uneven shapes are cut into pieces one by one,
// others go into shared atlases with one cell each. Null means the header was refused, memory ran
// out or no atlas layout was possible. Single bad shapes don't stop the conversion; they become
// empty shapes and a message is shown at the end.
shp_TexBank* shp_ConvertBank(const shp_Bank* bank, uint32_t bank_size) {
  if (!bank || bank_size < SHP_BANK_HEADER || memcmp(shp_Bytes(bank), SHP_MAGIC, 8) != 0) return nullptr;
  const int32_t count = shp_BankCount(bank);
  if (count > SHP_MAX_SHAPES || shp_BytesPerPixel(shp_BankFormat(bank)) == 0) return nullptr;
  auto* tb = static_cast<shp_TexBank*>(m_alloc_debug(sizeof(shp_TexBank), "plyshpbank"));
  if (!tb) return nullptr;
  tb->shapes = static_cast<shp_TexShape**>(m_alloc_debug(sizeof(shp_TexShape*) * SHP_MAX_SHAPES, "plyshpshapes"));
  if (!tb->shapes) {
    m_free_debug(tb);
    return nullptr;
  }
  tb->type = shp_Get8(bank, SHP_B_TYPE);
  tb->cell_width = int16_t(shp_Get16(bank, SHP_B_WIDTH));
  tb->cell_height = int16_t(shp_Get16(bank, SHP_B_HEIGHT));
  // Fonts are left out of the compressed copy made on the atlas path.
  tb->compressible = tb->type != SHP_TYPE_FONT;
  tb->anim_mode = shp_Get8(bank, SHP_B_PLAYMODE);
  tb->anim_value = shp_Get16(bank, SHP_B_FRAMECOUNT);
  bool bad = false;
  std::vector<Source> sources(static_cast<size_t>(count));
  std::vector<bool> usable(static_cast<size_t>(count));
  int32_t min_w = 0x7fff, max_w = 0, min_h = 0x7fff, max_h = 0;
  for (int32_t i = 0; i < count; i++) {
    // Every shape is checked once here. Both paths below go by these flags and don't read the
    // record of a shape that failed.
    usable[size_t(i)] = source_of(bank, bank_size, i, &sources[size_t(i)]);
    if (!usable[size_t(i)]) {
      bad = true;
      continue;
    }
    min_w = std::min(min_w, sources[size_t(i)].width), max_w = std::max(max_w, sources[size_t(i)].width);
    min_h = std::min(min_h, sources[size_t(i)].height), max_h = std::max(max_h, sources[size_t(i)].height);
  }
  bool uneven = false;
  // With one common cell size, banks of very different shapes would waste much of the atlas. The
  // test is a ratio above 2 between largest and smallest: widths of 60 and 200 give 3.3 and count
  // as uneven. Small cells aren't tested, and a smallest side of 0 counts as 1 to avoid dividing
  // by zero.
  if (count > 1 && (tb->cell_width > 127 || tb->cell_height > 127))
    uneven = float(max_w) / float(std::max(min_w, 1)) > 2.0f || float(max_h) / float(std::max(min_h, 1)) > 2.0f;
  // Cells wider than 512 or than the largest texture go by pieces as well, since an atlas couldn't
  // hold them or would hold very few.
  const bool per_shape = int64_t(gfx_MaxTextureSide) < tb->cell_width || tb->cell_width > 512 || uneven;
  if (per_shape) {
    for (int32_t i = 0; i < count; i++) {
      shp_TexShape* t = usable[size_t(i)] ? convert_pieces(sources[size_t(i)], &bad) : empty_shape(nullptr);
      if (t) shp_AddTexShape(t, tb);
    }
  } else if (count > 0) {
    const int32_t cw = tb->cell_width, ch = tb->cell_height;
    shp_AtlasSizes atlases = {};
    // The layout divides by the cell size, so a header with a zero or negative cell is refused
    // here.
    if (cw <= 0 || ch <= 0 || !shp_CalcAtlasSize(count, cw, ch, &atlases, true)) {
      shp_FreeTexBank(tb);
      return nullptr;
    }
    int32_t next = 0;
    for (int32_t a = 0; a < atlases.count && next < count; a++) {
      const int32_t side = atlases.side[a];
      gfx_Surface* atlas = new_texture(uint32_t(side), uint32_t(side), gfx_ShapeFormat);
      if (!atlas || !d8::gfx_LockSurface(atlas)) {
        d8::gfx_FreeSurface(atlas);
        // The shapes not yet placed are missing from the bank then, which the count test at the
        // end reports.
        break;
      }
      // The decoder skips clear pixels, so without this the gaps would show whatever the new
      // texture's memory held.
      memset(atlas->pixels, 0, size_t(atlas->pitch) * size_t(atlas->alloc_height));
      const int32_t cols = std::max(1, side / cw), rows = std::max(1, side / ch);
      // The shapes of this atlas wait here until it is known whether they use the atlas itself or
      // its compressed copy.
      std::vector<shp_TexShape*> made;
      for (int32_t cell = 0; cell < cols * rows && next < count; cell++, next++) {
        const int32_t cx = (cell % cols) * cw, cy = (cell / cols) * ch;
        const Source& src = sources[size_t(next)];
        uint32_t* at = reinterpret_cast<uint32_t*>(atlas->pixels + int64_t(cy) * atlas->pitch) + cx;
        // Limits the decoder to its own cell, so a shape larger than the bank's cell size is cut
        // instead of running into its neighbours.
        const int32_t room_w = std::min(cw, atlas->alloc_width - cx), room_h = std::min(ch, atlas->alloc_height - cy);
        if (!usable[size_t(next)] ||
            !shp_RLEToX1R5G5B5(bank, bank_size, next, at, atlas->pitch_pixels, room_w, room_h)) {
          bad = true;
          // Pixels may already have been written into the cell, but no shape points there, so they
          // aren't drawn.
          made.push_back(empty_shape(usable[size_t(next)] ? &src : nullptr));
          continue;
        }
        shp_TexShape* t = shp_NewTexShape(1, 1);
        if (!t) {
          made.push_back(nullptr);
          continue;
        }
        copy_header(t, src);
        t->textures[0] = atlas;
        t->coords[0] = {float(cx) / float(side), float(cy) / float(side), atlas};
        t->piece = src.width;
        made.push_back(t);
      }
      // The atlas itself serves when compression is off, the bank is a font, or the copy fails.
      gfx_Surface* used = atlas;
      if (gfx_Compression && tb->compressible) {
        gfx_Surface* copy = new_texture(uint32_t(side), uint32_t(side), HOST_D8FMT_DXT5);
        // Reads the atlas through its locked pixels, so it has to come before the unlock below.
        if (copy && load_from(copy, 0, 0, reinterpret_cast<const uint32_t*>(atlas->pixels), uint32_t(atlas->pitch_pixels),
                              uint32_t(side), uint32_t(side)))
          used = copy;
        else
          d8::gfx_FreeSurface(copy);
      }
      d8::gfx_UnlockSurface(atlas);
      for (shp_TexShape* t : made) {
        if (!t) continue;
        // Empty shapes have no texture entry and are passed over. The swap must come before
        // shp_AddTexShape, which counts the references on the final texture.
        if (t->texture_count == 1) t->textures[0] = used, t->coords[0].texture = used;
        shp_AddTexShape(t, tb);
      }
      // A texture no cell's shape took goes: the compressed copy as well as the atlas.
      if (used != atlas && used->refs == 0) d8::gfx_FreeSurface(used);
      // With a compressed copy in use the atlas was just a step on the way and goes; otherwise it
      // goes only if no shape refers to it.
      if (used != atlas || atlas->refs == 0) d8::gfx_FreeSurface(atlas);
    }
  }
  if (bad || tb->count != count) err_Message("Invalid shapebank created...");
  return tb;
}

// Copies a rectangle of a surface into pieces of its own. The shape belongs to no bank and its
// textures are uncounted, which shp_FreeTexShape handles by freeing them directly.
shp_TexShape* shp_CreateTexShapeFromSurface(int32_t x, int32_t y, int32_t width, int32_t height, int32_t piece,
                                            gfx_Surface* source) {
  if (!source || width <= 0 || height <= 0 || int64_t(width) * height > MAX_SHAPE_TEXELS) return nullptr;
  // Without a given piece size the smaller side is used, not rounded to a power of two as in
  // convert_pieces.
  uint32_t B = piece > 0 ? uint32_t(piece) : uint32_t(std::min(width, height));
  B = std::min(B, gfx_MaxTextureSide);
  const int32_t cols = int32_t(float(width) / float(B) + 0.99f), rows = int32_t(float(height) / float(B) + 0.99f);
  shp_TexShape* t = shp_NewTexShape(cols * rows, cols * rows);
  if (!t) return nullptr;
  t->width = int16_t(width), t->height = int16_t(height), t->piece = int32_t(B);
  const uint32_t format = gfx_Compression ? HOST_D8FMT_DXT5 : gfx_ShapeFormat;
  // A key of 0, 0, 0 needs no rewriting, because black is already the colour that load_from passes
  // as key.
  const bool keyed = gfx_KeyColour[0] || gfx_KeyColour[1] || gfx_KeyColour[2];
  const uint32_t key = 0xFF000000u | uint32_t(gfx_KeyColour[0]) << 16 | uint32_t(gfx_KeyColour[1]) << 8 | gfx_KeyColour[2];
  for (int32_t l = 0; l < cols * rows; l++) {
    gfx_Surface* piece_tex = new_texture(B, B, source->format ? source->format : HOST_D8FMT_A8R8G8B8);
    if (!piece_tex) continue;
    d8::gfx_BlitEx(x + int32_t(B) * (l % cols), y + int32_t(B) * (l / cols), int32_t(B), int32_t(B), source, 0, 0, piece_tex,
               0);
    gfx_Surface* out = new_texture(B, B, format);
    if (out && d8::gfx_LockSurface(piece_tex)) {
      // Pixels of the game's key colour, compared without their alpha, are turned into opaque
      // black so that the load below treats them as the key.
      auto* px = reinterpret_cast<uint32_t*>(piece_tex->pixels);
      if (keyed)
        for (size_t i = 0; i < size_t(piece_tex->pitch_pixels) * B; i++)
          if ((px[i] | 0xFF000000u) == key) px[i] = 0xFF000000u;
      load_from(out, 0, 0, px, uint32_t(piece_tex->pitch_pixels), B, B);
      d8::gfx_UnlockSurface(piece_tex);
    }
    d8::gfx_FreeSurface(piece_tex);
    t->textures[l] = out;
    t->coords[l] = {0.0f, 0.0f, out};
  }
  return t;
}

// The half pixel shift lines texels up with pixels, as Direct3D 8 puts pixel centres at whole
// coordinates: x 10 and width 20 give 9.5 to 29.5. Texture coordinates are left at 0 or 1 as marks
// of the corner, which shp_AddTextureQuad and immediate turn into the real ones.
void shp_SetQuad(shp_Quad* q, float x, float y, float w, float h) {
  const float l = x - 0.5f, t = y - 0.5f, r = x + w - 0.5f, b = y + h - 0.5f;
  const shp_Vertex lt = {l, t, 0.0f, 1.0f, 0xFFFFFFFFu, 0.0f, 0.0f}, rt = {r, t, 0.0f, 1.0f, 0xFFFFFFFFu, 1.0f, 0.0f},
                   lb = {l, b, 0.0f, 1.0f, 0xFFFFFFFFu, 0.0f, 1.0f}, rb = {r, b, 0.0f, 1.0f, 0xFFFFFFFFu, 1.0f, 1.0f};
  q->v[0] = lt, q->v[1] = rt, q->v[2] = lb;
  q->v[3] = rt, q->v[4] = rb, q->v[5] = lb;
}

void shp_SetQuadColor(shp_Quad* q, uint8_t r, uint8_t g, uint8_t b) {
  for (shp_Vertex& v : q->v) v.colour = (v.colour & 0xFF000000u) | uint32_t(r) << 16 | uint32_t(g) << 8 | b;
}

// Leaves the colour alone. shp_FlushQuads reads the alpha of the first corner to decide on
// blending, so all six corners must carry the same value.
void shp_SetQuadAlpha(shp_Quad* q, uint8_t alpha) {
  for (shp_Vertex& v : q->v) v.colour = (v.colour & 0x00FFFFFFu) | uint32_t(alpha) << 24;
}

// Cuts the rectangle to the clip window and adds it to the batch. tw and th are the texels the
// texture spans, scaled by the caller for a scaled shape. Null means nothing was added: the batch
// is full, a size isn't positive or the rectangle lies outside. The returned quad is grey 200 at
// full alpha and may be changed until the flush.
shp_Quad* shp_AddTextureQuad(int32_t x, int32_t y, int32_t w, int32_t h, float u0, float v0, float tw, float th,
                             host_D8Texture* texture) {
  const shp_Window& c = shp_ClipWindow;
  if (shp_QuadCount >= SHP_MAX_QUADS || w <= 0 || h <= 0 || tw <= 0.0f || th <= 0.0f) return nullptr;
  if (x >= c.x1 || y >= c.y1 || int64_t(x) + w <= c.x0 || int64_t(y) + h <= c.y0) return nullptr;
  int32_t cut_l = 0, cut_t = 0;
  // The cut is taken before x moves, because the texture has to start that much further in: x -10
  // and width 50 against a window from 0 become x 0, width 40 and a cut of 10 texels.
  if (x < c.x0) cut_l = c.x0 - x, x = c.x0, w -= cut_l;
  if (y < c.y0) cut_t = c.y0 - y, y = c.y0, h -= cut_t;
  if (int64_t(x) + w > c.x1) w = c.x1 - x;
  if (int64_t(y) + h > c.y1) h = c.y1 - y;
  if (w <= 0 || h <= 0) return nullptr;
  shp_Quad* q = &shp_Quads[shp_QuadCount];
  shp_SetQuad(q, float(x), float(y), float(w), float(h));
  const float ul = u0 + float(cut_l) / tw, vt = v0 + float(cut_t) / th;
  const float ur = ul + float(w) / tw, vb = vt + float(h) / th;
  for (shp_Vertex& v : q->v) {
    // The corner marks from shp_SetQuad select the edge: 0 is left or top, 1 is right or bottom.
    v.u = v.u == 0.0f ? ul : ur;
    v.v = v.v == 0.0f ? vt : vb;
    // Later quads get a smaller depth: number 0 has z 1.0 and number 5 has 0.995, with rhw 0.015.
    v.z = 1.0f - 0.001f * float(shp_QuadNumber);
    v.rhw = 0.001f * float(shp_QuadNumber) + 0.01f;
  }
  shp_SetQuadColor(q, 200, 200, 200);
  q->texture = texture;
  q->opaque = false;
  shp_QuadCount++;
  shp_QuadNumber++;
  return q;
}

// Adds a quad for each visible piece and returns the last one, so a caller who changes the
// returned quad reaches just that piece. Null means that nothing was added.
shp_Quad* shp_DrawShapeTinted(int32_t x, int32_t y, const shp_TexShape* shape, float scale, uint8_t r, uint8_t g,
                              uint8_t b) {
  if (!shape || shape->coord_count <= 0) return nullptr;
  shp_Quad* last = nullptr;
  const auto tint = [&](shp_Quad* q) {
    if (q) shp_SetQuadColor(q, r, g, b), last = q;
  };
  if (shape->coord_count == 1) {
    const shp_TexCoord& c = shape->coords[0];
    if (!c.texture) return nullptr;
    const float tw = float(c.texture->alloc_width), th = float(c.texture->alloc_height);
    const int32_t w = int32_t(float(shape->width) * scale + 0.5f), h = int32_t(float(shape->height) * scale + 0.5f);
    // A scaled quad still shows the whole cell: the texel rate follows the scale.
    tint(shp_AddTextureQuad(x, y, w, h, c.u, c.v, tw * scale, th * scale, c.texture->texture));
    return last;
  }
  // Columns of pieces, found with the same rounding as in the conversion because the coordinates
  // are stored row by row: 640 wide in pieces of 512 gives 2.
  const int32_t per_row = int32_t(float(shape->width) / float(std::max(shape->piece, 1)) + 0.99f);
  for (int32_t l = 0; l < shape->coord_count; l++) {
    const shp_TexCoord& c = shape->coords[l];
    if (!c.texture) continue;
    const int32_t px = (l % std::max(per_row, 1)) * shape->piece, py = (l / std::max(per_row, 1)) * shape->piece;
    // Pieces in the last column or row show just the part the shape covers: 640 wide in pieces of
    // 512 leaves 128 for the second, which hides the transparent padding.
    const int32_t w = std::min(shape->piece, shape->width - px), h = std::min(shape->piece, shape->height - py);
    const float tw = float(c.texture->alloc_width), th = float(c.texture->alloc_height);
    tint(shp_AddTextureQuad(x + px, y + py, w, h, c.u, c.v, tw, th, c.texture->texture));
  }
  return last;
}

// May be called again at any time: an existing buffer is kept. It lies in the default pool, so
// Direct3D requires it to be released before the device is reset and made again afterwards.
bool shp_CreateQuadBuffer() {
  if (shp_QuadBuffer) return true;
  if (!dd_Device) return false;
  const uint32_t usage = HOST_D8USAGE_WRITEONLY | HOST_D8USAGE_DYNAMIC | 0x20;
  if (host_D8CreateVertexBuffer(dd_Device, SHP_QUAD_BUFFER_BYTES, usage, SHP_QUAD_FVF, HOST_D8POOL_DEFAULT,
                                &shp_QuadBuffer) < 0)
    shp_QuadBuffer = nullptr;
  return shp_QuadBuffer != nullptr;
}

// The pointer is cleared so that shp_CreateQuadBuffer makes a new buffer. Until then the drawing
// functions find none and skip their work.
void shp_ReleaseQuadBuffer() {
  host_D8BufferRelease(shp_QuadBuffer);
  shp_QuadBuffer = nullptr;
}

namespace {

// Quads are drawn in the order they come, with corners already on the screen and colours of their
// own, hence no depth test, clipping or lighting. These states aren't put back here; that is left
// to the callers.
void two_d_states(int32_t alpha) {
  host_D8SetStreamSource(dd_Device, 0, shp_QuadBuffer, SHP_QUAD_STRIDE);
  host_D8SetVertexShader(dd_Device, SHP_QUAD_FVF);
  d3d_RenderState(HOST_D8RS_ZENABLE, 0);
  d3d_RenderState(RS_CLIPPING, 0);
  d3d_RenderState(HOST_D8RS_LIGHTING, 0);
  // The 2D quads are a scene of their own, without the 3D frame's fog.
  d3d_Blend.fog_scene = 0;
  d3d_Blend.fog_on = 0;
  d3d_RenderState(HOST_D8RS_FOGENABLE, 0);
  // Comes after the fog fields are cleared, as both belong to the same blend state.
  d3d_SetBlendMode(alpha, 0, 0, true, true);
}

// A bound buffer or texture is held by the device. Letting go here means neither is kept alive
// after its owner releases it.
void unbind() {
  host_D8SetStreamSource(dd_Device, 0, nullptr, 0);
  host_D8SetTexture(dd_Device, 0, nullptr);
}

// The whole screen as the viewport of the 2D draws.
void screen_viewport() {
  host_D8Viewport vp = {0, 0, dd_CurrentMode.width, dd_CurrentMode.height, 0.0f, 1.0f};
  if (vp.width && vp.height) host_D8SetViewport(dd_Device, &vp);
  // The viewport was set directly on the device, so a remembered one would no longer match it.
  d3d_ResetViewportCache();
}

// Draws one quad at once, past the batch. It overwrites the start of the shared vertex buffer,
// which does no harm to waiting quads because they are in shp_Quads until the flush. It opens a
// scene of its own, and Direct3D scenes can't be nested, so it must be called outside one.
bool immediate(int32_t x, int32_t y, int32_t w, int32_t h, host_D8Texture* texture, float u1, float v1, float alpha) {
  if (!dd_Device || !texture || !shp_QuadBuffer || w <= 0 || h <= 0) return false;
  shp_Quad q;
  shp_SetQuad(&q, float(x), float(y), float(w), float(h));
  for (shp_Vertex& v : q.v) {
    // Scales the corner marks: u1 and v1 are the coordinates at the right and bottom edges.
    v.u *= u1, v.v *= v1;
    v.z = 1.0f - 0.001f * float(shp_QuadNumber);
    v.rhw = 0.001f * float(shp_QuadNumber) + 0.01f;
  }
  // Clamped first, since a value outside 0 to 1 wouldn't fit the byte. An alpha of 0.5 gives 127.
  shp_SetQuadAlpha(&q, uint8_t(std::clamp(alpha, 0.0f, 1.0f) * 255.0f));
  uint8_t* data = nullptr;
  if (host_D8BufferLock(shp_QuadBuffer, 0, sizeof q.v, &data, HOST_D8LOCK_DISCARD) < 0 || !data) return false;
  memcpy(data, q.v, sizeof q.v);
  host_D8BufferUnlock(shp_QuadBuffer);
  screen_viewport();
  two_d_states(254);
  host_D8BeginScene(dd_Device);
  host_D8SetTexture(dd_Device, 0, texture);
  host_D8DrawPrimitive(dd_Device, HOST_D8PT_TRIANGLELIST, 0, 2);
  host_D8EndScene(dd_Device);
  unbind();
  shp_QuadNumber++;
  return true;
}

} // namespace

// Draws the quads from first on and takes them out of the batch; those before it stay for a later
// flush.
void shp_FlushQuads(int32_t first) {
  first = std::clamp(first, 0, SHP_MAX_QUADS);
  if (dd_Device && shp_QuadBuffer && shp_QuadCount > first) {
    uint8_t* data = nullptr;
    const uint32_t n = uint32_t(shp_QuadCount - first);
    // The old contents are discarded and the quads are written from the buffer's start, so the
    // vertex numbers below count from first and not from the start of the batch.
    const bool locked = host_D8BufferLock(shp_QuadBuffer, 0, n * 6 * SHP_QUAD_STRIDE, &data, HOST_D8LOCK_DISCARD) >= 0 && data;
    if (locked) {
      for (uint32_t i = 0; i < n; i++)
        memcpy(data + size_t(i) * 6 * SHP_QUAD_STRIDE, shp_Quads[first + int32_t(i)].v, 6 * SHP_QUAD_STRIDE);
      host_D8BufferUnlock(shp_QuadBuffer);
      screen_viewport();
      two_d_states(255);
      host_D8BeginScene(dd_Device);
      // Translucent quads (a darkened rectangle, a black fade) are blended: a run ends where the
      // texture or the blending changes.
      // Copied pictures draw every texel: their run ends where that changes too.
      const auto translucent = [](const shp_Quad& q) { return (q.v[0].colour >> 24) < 255; };
      // Only neighbours are joined, because the order decides what covers what: textures A, A, B,
      // A take three draws, not two.
      for (uint32_t i = 0; i < n;) {
        uint32_t run = 1;
        const shp_Quad& head = shp_Quads[first + int32_t(i)];
        host_D8Texture* t = head.texture;
        const bool blend = translucent(head), opaque = head.opaque;
        while (i + run < n && shp_Quads[first + int32_t(i + run)].texture == t &&
               translucent(shp_Quads[first + int32_t(i + run)]) == blend &&
               shp_Quads[first + int32_t(i + run)].opaque == opaque)
          run++;
        d3d_SetBlendMode(blend ? 254 : 255, 0, 0, !opaque, true);
        host_D8SetTexture(dd_Device, 0, t);
        // Six vertices and two triangles a quad, so a run of 3 starting at quad 2 draws 6
        // triangles from vertex 12.
        host_D8DrawPrimitive(dd_Device, HOST_D8PT_TRIANGLELIST, i * 6, 2 * run);
        i += run;
      }
      host_D8EndScene(dd_Device);
    }
  }
  // A failed lock skips the drawing, but the batch still goes back to the first quad.
  shp_QuadCount = first;
  // Also done when nothing was drawn, so the 3D drawing finds depth test and clipping on either
  // way.
  if (dd_Device) {
    d3d_RenderState(HOST_D8RS_ZENABLE, 1);
    d3d_RenderState(RS_CLIPPING, 1);
    unbind();
  }
}

// Restarts the depth numbering and unbinds. Quads still waiting in the batch aren't dropped.
void shp_ResetQuads() {
  shp_QuadNumber = 0;
  if (dd_Device) unbind();
}

// One texel a pixel: a width of 100 on a 256 wide texture shows it from 0 to 0.39. The depth test
// stays off afterwards.
bool shp_DrawTextureAlpha(int32_t x, int32_t y, int32_t w, int32_t h, host_D8Texture* texture, float alpha) {
  uint32_t tw = 0, th = 0;
  if (!texture || host_D8TextureLevelSize(texture, 0, &tw, &th) < 0 || !tw || !th) return false;
  if (!immediate(x, y, w, h, texture, float(w) / float(tw), float(h) / float(th), alpha)) return false;
  d3d_RenderState(RS_CLIPPING, 1);
  return true;
}

// Spreads the whole texture over the rectangle. The depth test comes back on only when z_on_after
// asks for it.
bool shp_DrawTextureStretched(int32_t x, int32_t y, int32_t w, int32_t h, host_D8Texture* texture, float alpha,
                              bool z_on_after) {
  if (!immediate(x, y, w, h, texture, 1.0f, 1.0f, alpha)) return false;
  d3d_RenderState(RS_CLIPPING, 1);
  if (z_on_after) d3d_RenderState(HOST_D8RS_ZENABLE, 1);
  return true;
}

const shp_TexBank* shp_TexBankOf(const shp_Bank* bank) {
  auto it = g_tex_banks.find(bank);
  return it == g_tex_banks.end() ? nullptr : it->second;
}

// A null tex removes the entry. The bank it pointed to isn't freed, and neither is one that gets
// replaced.
void shp_SetTexBankOf(const shp_Bank* bank, shp_TexBank* tex) {
  if (!bank) return;
  if (tex)
    g_tex_banks[bank] = tex;
  else
    g_tex_banks.erase(bank);
}

// Forgets the pairs without freeing a bank; whoever holds the banks must free them.
void shp_ForgetTexBanks() { g_tex_banks.clear(); }

namespace {

// How a shape changes the pixels of a surface in memory. On the screen the same effects come from
// the tint colour of the quads.
enum Ink : int32_t { INK_COPY = 0, INK_SHADOW = 1, INK_SOLID = 2, INK_GREY = 3 };

// The window system's shape calls: quads on the screen, the texels in any other surface.
int32_t show(int32_t x, int32_t y, gfx_Surface* target, const shp_Bank* bank, uint8_t n, float scale, uint8_t r,
             uint8_t g, uint8_t b, int32_t ink) {
  const shp_TexShape* s = shp_GetTexShape(shp_TexBankOf(bank), n);
  if (!s) return 0;
  // Set even when the shape turns out to be clipped away, so a caller can use the size after a
  // result of 0.
  shp_LastWidth = int32_t(float(s->width) * scale), shp_LastHeight = int32_t(float(s->height) * scale);
  if (shp_DrawsIntoPixels(target)) return shp_DrawShapeInto(x, y, target, s, scale, ink);
  return shp_DrawShapeTinted(x, y, s, scale, r, g, b) ? 1 : 0;
}

// One A8R8G8B8 texel of a shape written over a target pixel by the ink.
void put_texel(uint8_t* d, uint32_t texel, int32_t ink) {
  switch (ink) {
  case INK_SHADOW:
    d[0] = uint8_t(d[0] >> 1), d[1] = uint8_t(d[1] >> 1), d[2] = uint8_t(d[2] >> 1);
    break;
  case INK_SOLID:
    // shp_SolidRGB is in the order red, green, blue, while the target's bytes run blue, green,
    // red.
    d[0] = shp_SolidRGB[2], d[1] = shp_SolidRGB[1], d[2] = shp_SolidRGB[0];
    break;
  case INK_GREY: {
    const uint32_t r = texel >> 16 & 0xFF, g = texel >> 8 & 0xFF, b = texel & 0xFF;
    d[0] = d[1] = d[2] = uint8_t((20 * r + 59 * g + 20 * b) / 100);
    break;
  }
  default:
    d[0] = uint8_t(texel), d[1] = uint8_t(texel >> 8), d[2] = uint8_t(texel >> 16);
    break;
  }
  d[3] = 255;
}

// One rectangle of an atlas (its texels from (tx, ty)) drawn at (x, y) of the locked target,
// w x h target pixels, every k-th texel when scaled down.
void copy_cell(const gfx_Surface* atlas, int64_t tx, int64_t ty, int32_t x, int32_t y, int32_t w, int32_t h, int32_t k,
               gfx_Surface* target, int32_t ink) {
  if (!atlas || !atlas->texture || w <= 0 || h <= 0) return;
  host_D8LockedRect rect = {};
  // Locked for reading only. Each way out after this point has to pass the unlock at the end.
  if (host_D8TextureLock(atlas->texture, 0, &rect, HOST_D8LOCK_READONLY) < 0 || !rect.bits) return;
  const int64_t aw = atlas->alloc_width, ah = atlas->alloc_height;
  // Cut to the shape clip window and the target, as the window system's own drawing is.
  const int64_t cx0 = std::max<int64_t>(shp_ClipWindow.x0, 0), cy0 = std::max<int64_t>(shp_ClipWindow.y0, 0);
  const int64_t cx1 = std::min<int64_t>(shp_ClipWindow.x1, target->width);
  const int64_t cy1 = std::min<int64_t>(shp_ClipWindow.y1, target->height);
  const auto* texels = static_cast<const uint8_t*>(rect.bits);
  for (int64_t r = 0; r < h; r++) {
    // k steps through the texels while r steps through target rows: with k = 2, row 3 takes texel
    // row ty + 6.
    const int64_t py = y + r, sy = ty + r * k;
    if (py < cy0 || py >= cy1 || sy < 0 || sy >= ah) continue;
    const auto* row = reinterpret_cast<const uint32_t*>(texels + sy * rect.pitch);
    uint8_t* out = target->pixels + py * target->pitch;
    for (int64_t c = 0; c < w; c++) {
      const int64_t px = x + c, sx = tx + c * k;
      if (px < cx0 || px >= cx1 || sx < 0 || sx >= aw) continue;
      const uint32_t texel = row[sx];
      // Alpha is a yes or no here: a soft edge of 192 is written at full strength and not blended.
      if ((texel >> 24) == 0) continue;
      put_texel(out + px * 4, texel, ink);
    }
  }
  host_D8TextureUnlock(atlas->texture, 0);
}

} // namespace

// True for surfaces that can be locked and have a texture or surface behind them. The screen is
// left out because its shapes go through the quad batch.
bool shp_DrawsIntoPixels(const gfx_Surface* target) {
  return target && target != gfx_ScreenSurface && target->lockable && (target->texture || target->surface);
}

// Returns 1 once the target could be locked, even if nothing was drawn because it isn't 32 bits
// deep or the shape was clipped.
int32_t shp_DrawShapeInto(int32_t x, int32_t y, gfx_Surface* target, const shp_TexShape* shape, float scale,
                          int32_t ink) {
  if (!shape || shape->coord_count <= 0 || !target) return 0;
  // A target the caller had already locked stays locked afterwards.
  const int32_t was_locked = target->locked;
  if (!d8::gfx_LockSurface(target)) return 0;
  if (target->bpp == 32 && target->pixels) {
    // The step between texels for a reduced shape: scale 0.5 gives 2 and 0.25 gives 4. A scale of
    // 1 or more gives 1, so shapes aren't enlarged here.
    const int32_t k = scale < 1.0f && scale > 0.0f ? std::max(1, int32_t(1.0f / scale + 0.5f)) : 1;
    // One atlas cell of the shape, w x h of its pixels from (px, py).
    const auto cell = [&](const shp_TexCoord& c, int32_t px, int32_t py, int32_t w, int32_t h) {
      if (!c.texture) return;
      // Turns the fraction back into a whole texel. The half guards against 64 coming back as
      // 63.99 and being cut to 63.
      const int64_t tx = int64_t(c.u * float(c.texture->alloc_width) + 0.5f);
      const int64_t ty = int64_t(c.v * float(c.texture->alloc_height) + 0.5f);
      copy_cell(c.texture, tx, ty, x + px / k, y + py / k, w / k, h / k, k, target, ink);
    };
    if (shape->coord_count == 1) {
      cell(shape->coords[0], 0, 0, shape->width, shape->height);
    } else {
      const int32_t piece = std::max<int32_t>(shape->piece, 1);
      const int32_t per_row = std::max(1, int32_t(float(shape->width) / float(piece) + 0.99f));
      for (int32_t l = 0; l < shape->coord_count; l++) {
        const int32_t px = (l % per_row) * piece, py = (l / per_row) * piece;
        cell(shape->coords[l], px, py, std::min(piece, shape->width - px), std::min(piece, shape->height - py));
      }
    }
  }
  if (!was_locked) d8::gfx_UnlockSurface(target);
  return 1;
}

int32_t shp_ShowShapeFromBank(int32_t x, int32_t y, gfx_Surface* target, const shp_Bank* bank, uint8_t n) {
  return show(x, y, target, bank, n, 1.0f, 200, 200, 200, INK_COPY);
}
int32_t shp_ShowShapeShadow(int32_t x, int32_t y, gfx_Surface* target, const shp_Bank* bank, uint8_t n) {
  return show(x, y, target, bank, n, 1.0f, 128, 128, 128, INK_SHADOW);
}
// Differs from shp_ShowShapeFromBank just on the screen, by its tint. Into pixels both copy the
// texels unchanged.
int32_t shp_ShowShapeBright(int32_t x, int32_t y, gfx_Surface* target, const shp_Bank* bank, uint8_t n) {
  return show(x, y, target, bank, n, 1.0f, 255, 255, 255, INK_COPY);
}
int32_t shp_ShowShapeSolid(int32_t x, int32_t y, gfx_Surface* target, const shp_Bank* bank, uint8_t n) {
  return show(x, y, target, bank, n, 1.0f, shp_SolidRGB[0], shp_SolidRGB[1], shp_SolidRGB[2], INK_SOLID);
}
int32_t shp_ShowShapeGrey(int32_t x, int32_t y, gfx_Surface* target, const shp_Bank* bank, uint8_t n) {
  return show(x, y, target, bank, n, 1.0f, 128, 128, 128, INK_GREY);
}
int32_t shp_ShowShapeScaled(int32_t x, int32_t y, gfx_Surface* target, const shp_Bank* bank, uint8_t n, int8_t scale,
                            int32_t bright) {
  // Negative scales are divisors: -2 gives half size and -4 a quarter. Anything above -2 shows the
  // shape at full size.
  const float f = scale <= -2 ? 1.0f / float(-int32_t(scale)) : 1.0f;
  const uint8_t c = bright ? 255 : 200;
  return show(x, y, target, bank, n, f, c, c, c, INK_COPY);
}

// Two ways to the same look: in a surface each colour byte is halved, on the screen a black quad
// with alpha 128 is blended over what was drawn before.
void shp_DarkenRect(int32_t x, int32_t y, int32_t w, int32_t h, gfx_Surface* target) {
  if (shp_DrawsIntoPixels(target)) {
    const int32_t was_locked = target->locked;
    if (!d8::gfx_LockSurface(target)) return;
    const int64_t x0 = std::max<int64_t>({x, shp_ClipWindow.x0, 0});
    const int64_t y0 = std::max<int64_t>({y, shp_ClipWindow.y0, 0});
    const int64_t x1 = std::min<int64_t>({int64_t(x) + w, shp_ClipWindow.x1, target->width});
    const int64_t y1 = std::min<int64_t>({int64_t(y) + h, shp_ClipWindow.y1, target->height});
    if (target->bpp == 32 && target->pixels)
      for (int64_t r = y0; r < y1; r++)
        for (int64_t c = x0; c < x1; c++) put_texel(target->pixels + r * target->pitch + c * 4, 0, INK_SHADOW);
    if (!was_locked) d8::gfx_UnlockSurface(target);
    return;
  }
  if (!gfx_WhiteTexture) return;
  // The rectangle's own size is passed as the texture size, so the coordinates run from 0 to 1
  // whatever the white texture measures.
  shp_Quad* q = shp_AddTextureQuad(x, y, w, h, 0.0f, 0.0f, float(w), float(h), gfx_WhiteTexture->texture);
  if (!q) return;
  shp_SetQuadColor(q, 0, 0, 0);
  shp_SetQuadAlpha(q, 128);
}

// Takes the first slot without a bank. The result is -1 when all are taken or the source bank has
// no converted bank. The slot points to that bank without owning it.
int32_t shp_AddAnimSlot(int32_t x, int32_t y, const shp_Bank* bank, uint32_t flags) {
  const shp_TexBank* tb = shp_TexBankOf(bank);
  if (!tb) return -1;
  for (int32_t i = 0; i < SHP_TEX_ANIM_SLOTS; i++) {
    shp_TexAnimSlot& s = shp_TexAnimSlots[i];
    if (s.bank) continue;
    s = {};
    s.bank = tb;
    s.shadow = (flags & 1) ? 1 : 0;
    s.x = int16_t(x), s.y = int16_t(y);
    return i;
  }
  return -1;
}

void shp_FreeAnimSlot(int32_t slot) {
  if (slot >= 0 && slot < SHP_TEX_ANIM_SLOTS) shp_TexAnimSlots[slot] = {};
}

// Moves each running animation on by at most one frame a call, however much time has passed.
void shp_UpdateAnimSlots() {
  const uint32_t now = tb_Ticks.load();
  // Unsigned subtraction, so the difference stays right when the tick counter wraps round to 0.
  const uint32_t advance = g_ticks_known ? now - g_last_ticks : 0;
  g_last_ticks = now;
  g_ticks_known = true;
  const uint8_t elapsed = uint8_t(advance);
  if (!elapsed) return;
  for (int32_t i = 0; i < SHP_TEX_ANIM_SLOTS; i++) {
    shp_TexAnimSlot& s = shp_TexAnimSlots[i];
    // Frame -1 marks an animation that has stopped. Its slot stays in use and goes on showing its
    // last set shape.
    if (!s.bank || s.frame < 0) continue;
    s.timer = uint8_t(s.timer + elapsed);
    // A frame lasts until at least two ticks have gathered; what goes beyond that is dropped when
    // the timer restarts.
    if (s.timer <= 1) continue;
    s.timer = 0;
    const int32_t count = s.bank->count;
    const int32_t frame = s.frame + (s.backwards ? -1 : 1);
    const uint8_t mode = s.bank->anim_mode;
    // Past the last shape a loop starts again at 0, a stop shows shape 0 from then on, and a
    // single play frees its slot. In any other mode the last shape stays.
    if (!s.backwards && frame >= count) {
      if (mode == SHP_PLAY_LOOP) {
        s.frame = 0, s.shape = 0;
      } else if (mode == SHP_PLAY_STOP) {
        s.frame = -1, s.shape = 0;
      } else if (mode == SHP_PLAY_ONCE) {
        d8::shp_FreeAnimSlot(i);
      }
      continue;
    }
    if (s.backwards && frame < 0) {
      if (mode == SHP_PLAY_LOOP) {
        // Going backwards, the loop restarts at the last shape but one: 5 shapes give 3. A bank of
        // one shape gives 0.
        s.frame = int8_t(std::max(count - 2, 0)), s.shape = int16_t(std::max(count - 2, 0));
      } else if (mode == SHP_PLAY_STOP) {
        // The shape isn't changed, so the one drawn last stays, whereas a forward stop goes back
        // to shape 0.
        s.frame = -1;
      } else if (mode == SHP_PLAY_ONCE) {
        d8::shp_FreeAnimSlot(i);
      }
      continue;
    }
    s.frame = int8_t(frame);
    s.shape = int16_t(std::min(frame, count - 1));
  }
}

// The shadow is added first, 6 pixels right and down, so the shape covers it. Both go into the
// quad batch and appear with the next flush.
void shp_DrawAnimSlot(int32_t slot, gfx_Surface*) {
  if (slot < 0 || slot >= SHP_TEX_ANIM_SLOTS || !shp_TexAnimSlots[slot].bank) return;
  const shp_TexAnimSlot& s = shp_TexAnimSlots[slot];
  const shp_TexShape* shape = shp_GetTexShape(s.bank, s.shape);
  if (s.shadow) shp_DrawShapeTinted(s.x + 6, s.y + 6, shape, 1.0f, 128, 128, 128);
  shp_DrawShapeTinted(s.x, s.y, shape, 1.0f, 200, 200, 200);
}

void shp_ResetAnimSlots() {
  for (shp_TexAnimSlot& s : shp_TexAnimSlots) s = {};
  // Makes the next update just note the time, so animations started after the reset don't jump
  // ahead.
  g_ticks_known = false;
}

} // namespace d8
