// BMP pictures through the virtual file system. The file is read front to back (header,
// colour table, pixels), so it may be a loose file, a zip member or a gzip stream. Rows go
// straight to their place top row first; an RLE8 stream writes only inside the picture and
// stops at its end, at a move out of it, or where the data ends.
#include "display/bmp.h"

#include <cstring>

#include "display/oct.h"
#include "platform/mem.h"
#include "platform/vfs.h"
#include "units/d2.v1/gfx_bmp.h"

namespace {

constexpr int32_t STREAM_CHUNK = 4096;

struct Picture {
  gfx_BMPInfoHeader info;
  int32_t depth;   // 8 or 24
  int32_t rle;     // RLE8 stream
  int32_t colours; // entries of the colour table
  int64_t w, h;    // h = |height|
  bool top_down;
};

// Reads the header and checks it by the loader's rules.
bool read_header(tp_vfs_file* f, Picture* p) {
  uint8_t head[GFX_BMP_HEAD];
  if (vfs_fread(head, 1, sizeof head, f) != int32_t(sizeof head)) return false;
  p->info = gfx_ParseBMPHeader(head);
  const gfx_BMPInfoHeader& i = p->info;
  if (!gfx_BMPHeaderOK(i) || i.planes != 1) return false;
  if (i.bit_count == 24 && i.compression == 0) {
    p->depth = 24;
  } else if (i.bit_count == 8 && (i.compression == 0 || i.compression == 1)) {
    p->depth = 8;
  } else {
    return false;
  }
  p->rle = i.compression == 1;
  p->colours = int32_t(i.colours_used);
  if (i.colours_used > uint32_t(GFX_BMP_MAX_COLOURS)) return false;
  if (p->depth == 8 && p->colours == 0) p->colours = GFX_BMP_MAX_COLOURS;
  p->w = i.width;
  p->h = i.height < 0 ? -int64_t(i.height) : i.height;
  p->top_down = i.height < 0;
  return true;
}

bool read_exact(tp_vfs_file* f, uint8_t* dst, int64_t n) { return n == 0 || vfs_fread(dst, 1, uint32_t(n), f) == n; }

// The buffer row of the file's row r.
int64_t row_of(const Picture& p, int64_t r) { return p.top_down ? r : p.h - 1 - r; }

// Plain rows, each padded to four bytes in the file.
bool read_rows(tp_vfs_file* f, const Picture& p, uint8_t* block) {
  const int64_t row = p.w * (p.depth / 8);
  const int64_t pad = (4 - row % 4) % 4;
  uint8_t skip[3];
  for (int64_t r = 0; r < p.h; r++)
    if (!read_exact(f, block + row_of(p, r) * row, row) || !read_exact(f, skip, pad)) return false;
  return true;
}

// The RLE8 stream, read in chunks to its end.
struct Stream {
  tp_vfs_file* f;
  uint8_t buf[STREAM_CHUNK];
  int32_t pos, len;
  bool end;

  int32_t next() {
    if (pos == len) {
      if (end) return -1;
      int32_t n = vfs_fread(buf, 1, sizeof buf, f);
      if (n <= 0) {
        end = true;
        return -1;
      }
      pos = 0;
      len = n;
    }
    return buf[pos++];
  }
};

void decode_rle8(tp_vfs_file* f, const Picture& p, uint8_t* block) {
  Stream s = {};
  s.f = f;
  int64_t x = 0, y = 0;
  auto put = [&](int64_t at, int32_t value) {
    if (at < p.w && y < p.h) block[row_of(p, y) * p.w + at] = uint8_t(value);
  };
  for (;;) {
    const int32_t count = s.next(), value = s.next();
    if (value < 0) return;
    if (count > 0) {
      for (int32_t k = 0; k < count; k++) put(x + k, value);
      x += count;
    } else if (value == 0) {
      x = 0;
      if (++y >= p.h) return;
    } else if (value == 1) {
      return;
    } else if (value == 2) {
      const int32_t dx = s.next(), dy = s.next();
      if (dy < 0) return;
      x += dx;
      y += dy;
      if (y >= p.h || x > p.w) return;
    } else {
      for (int32_t k = 0; k < value; k++) {
        const int32_t b = s.next();
        if (b < 0) return;
        put(x + k, b);
      }
      x += value;
      if (value & 1) s.next();
    }
  }
}

} // namespace

int32_t GetBMPInfo(const char* path, int32_t* width, int32_t* height, int32_t* bit_count) {
  tp_vfs_file* f = path ? vfs_Tfopen(path, "rb", vfs_Root) : nullptr;
  if (!f) return 0;
  Picture p = {};
  bool ok = read_header(f, &p);
  vfs_fclose(f);
  if (!ok) return 0;
  if (width) *width = int32_t(p.w);
  if (height) *height = int32_t(p.h);
  if (bit_count) *bit_count = p.depth;
  return 1;
}

int32_t LoadBMPBuffer(const char* path, uint8_t* data, uint32_t data_size, uint8_t* palette, uint32_t flags) {
  if (!data) flags &= ~uint32_t(BMP_PIXELS);
  if (flags & BMP_RGB0) flags |= BMP_RGB;
  if (!palette || (flags & BMP_RGB)) flags &= ~uint32_t(BMP_PALETTE);

  tp_vfs_file* f = path ? vfs_Tfopen(path, "rb", vfs_Root) : nullptr;
  if (!f) return 0;
  Picture p = {};
  if (!read_header(f, &p)) {
    vfs_fclose(f);
    return 0;
  }
  const int32_t wanted = (flags & BMP_RGB) ? 24 : 8;
  const int64_t n = p.w * p.h;
  const int64_t out_bytes = (flags & BMP_RGB0) ? 4 : wanted / 8;
  if ((flags & BMP_PIXELS) && uint64_t(n * out_bytes) > data_size) {
    vfs_fclose(f);
    return 0;
  }

  // The colour table: the palette of an 8-bit file, skipped in a 24-bit one.
  uint8_t table[4 * GFX_BMP_MAX_COLOURS];
  uint8_t rgb[BMP_PALETTE_BYTES] = {};
  bool ok = read_exact(f, table, 4 * int64_t(p.colours));
  if (ok && p.depth == 8) {
    for (int32_t i = 0; i < p.colours; i++) {
      rgb[3 * i] = table[4 * i + 2];
      rgb[3 * i + 1] = table[4 * i + 1];
      rgb[3 * i + 2] = table[4 * i];
    }
    if (flags & BMP_PALETTE) memcpy(palette, rgb, size_t(3 * p.colours));
  }

  // Pixels at the file's depth: straight into the data buffer when the depths agree.
  const bool load = (flags & BMP_PIXELS) || ((flags & BMP_PALETTE) && p.depth == 24);
  const bool direct = (flags & BMP_PIXELS) && p.depth == wanted;
  uint8_t* block = nullptr;
  if (ok && load) {
    block = direct ? data : static_cast<uint8_t*>(m_alloc_debug(uint32_t(n * (p.depth / 8)), "!bmp:LoadBMPBuffer"));
    ok = block != nullptr;
    if (ok && p.rle)
      decode_rle8(f, p, block);
    else if (ok)
      ok = read_rows(f, p, block);
    if (ok && p.depth == 24)
      for (int64_t i = 0; i < n; i++) {
        uint8_t t = block[3 * i];
        block[3 * i] = block[3 * i + 2];
        block[3 * i + 2] = t;
      }
  }
  vfs_fclose(f);

  if (ok && load && p.depth == 8 && wanted == 24) {
    for (int64_t i = 0; i < n; i++) memcpy(data + 3 * i, rgb + 3 * block[i], 3);
  } else if (ok && load && p.depth == 24 && wanted == 8) {
    // Indices into the data buffer, or a scratch block when only the palette is wanted.
    uint8_t* indices = (flags & BMP_PIXELS) ? data : static_cast<uint8_t*>(m_alloc_debug(uint32_t(n), "!bmp:LoadBMPBuffer:idx"));
    uint8_t planes[OCT_PALETTE_BYTES];
    ok = indices && oct_Quantise(block, indices, int32_t(p.w), int32_t(p.h), OCT_MAX_COLOURS, 1, planes);
    if (ok && (flags & BMP_PALETTE))
      for (int32_t i = 0; i < OCT_MAX_COLOURS; i++)
        for (int32_t ch = 0; ch < 3; ch++) palette[3 * i + ch] = planes[ch * OCT_MAX_COLOURS + i];
    if (indices != data) m_free_debug(indices);
  }
  if (block != data) m_free_debug(block);

  // Widen to 32 bits in place, last pixel first.
  if (ok && (flags & BMP_RGB0) && (flags & BMP_PIXELS)) {
    const bool bgr = flags & BMP_BGR0;
    for (int64_t i = n - 1; i >= 0; i--) {
      const uint8_t r = data[3 * i], g = data[3 * i + 1], b = data[3 * i + 2];
      data[4 * i] = bgr ? b : r;
      data[4 * i + 1] = g;
      data[4 * i + 2] = bgr ? r : b;
      data[4 * i + 3] = 0;
    }
  }
  return ok ? 1 : 0;
}
