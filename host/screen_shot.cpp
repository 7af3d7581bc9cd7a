// PNG of the presented screen: signature, IHDR, one IDAT of filter-0 rows, IEND, each chunk
// with its CRC-32. 16-bit screens are widened with their top bits repeated.
#include "host/screen_shot.h"

#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "host/ddraw.h"

namespace {

const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// Keeps the sums below in range: the widest row is 16384 * 3 + 1 = 49153 bytes, and 16384 of them
// come to about 805 million.
constexpr int32_t kMaxSide = 1 << 14;

// Highest byte first, as PNG stores its numbers.
void put32(std::vector<uint8_t>* out, uint32_t v) {
  for (int i = 3; i >= 0; i--) out->push_back(uint8_t(v >> (8 * i)));
}

void chunk(std::vector<uint8_t>* out, const char type[4], const uint8_t* data, size_t size) {
  put32(out, uint32_t(size));
  // Taken after the length has been written, because a chunk's CRC covers its type and data but
  // not its length.
  const size_t start = out->size();
  out->insert(out->end(), type, type + 4);
  if (size) out->insert(out->end(), data, data + size);
  put32(out, uint32_t(crc32(0L, out->data() + start, uInt(out->size() - start))));
}

// Fills the low bits with the top ones so that full intensity stays full. With 5 bits 31 gives 248
// | 7 = 255 and 16 gives 128 | 4 = 132; with 6 bits 63 gives 252 | 3 = 255.
uint8_t widen(uint32_t v, int bits) { return uint8_t((v << (8 - bits)) | (v >> (2 * bits - 8))); }

// One row of the screen into RGB.
bool row_rgb(const host_DDScreen& s, int32_t y, uint8_t* out) {
  const uint8_t* row = static_cast<const uint8_t*>(s.pixels) + size_t(y) * size_t(s.pitch);
  for (int32_t x = 0; x < s.width; ++x, out += 3) {
    if (s.bits == 32) {
      uint32_t p;
      std::memcpy(&p, row + 4 * size_t(x), 4);
      out[0] = uint8_t(p >> 16), out[1] = uint8_t(p >> 8), out[2] = uint8_t(p);
    } else if (s.bits == 16) {
      uint16_t p;
      std::memcpy(&p, row + 2 * size_t(x), 2);
      // Any other format code on a 16-bit screen is read as 5-6-5.
      if (s.format_code == 555) {
        out[0] = widen((p >> 10) & 31, 5), out[1] = widen((p >> 5) & 31, 5), out[2] = widen(p & 31, 5);
      } else {
        out[0] = widen((p >> 11) & 31, 5), out[1] = widen((p >> 5) & 63, 6), out[2] = widen(p & 31, 5);
      }
    } else {
      return false;
    }
  }
  return true;
}

} // namespace

namespace {
host_ScreenSource g_source = nullptr;
}

void host_SetScreenSource(host_ScreenSource source) { g_source = source; }

int host_WriteScreenPNG(const char* path) {
  host_DDScreen s{};
  std::vector<uint32_t> frame;
  if (g_source) {
    int32_t w = 0, h = 0;
    // The first call asks for the size alone, which is checked before memory is taken for it; the
    // second fills the frame.
    if (!g_source(nullptr, 0, &w, &h) || w <= 0 || h <= 0 || w > kMaxSide || h > kMaxSide) return 0;
    frame.resize(size_t(w) * size_t(h));
    if (!g_source(frame.data(), frame.size(), &w, &h)) return 0;
    s.pixels = frame.data();
    s.width = w, s.height = h, s.pitch = w * 4, s.bits = 32;
  } else {
    host_DDGetScreen(&s);
  }
  if (!path || !s.pixels || s.width <= 0 || s.height <= 0 || s.width > kMaxSide || s.height > kMaxSide) return 0;
  // Depths other than 32 and 16 are counted as two bytes here and refused later by row_rgb.
  const int32_t bytes = s.bits == 32 ? 4 : 2;
  if (s.pitch < s.width * bytes) return 0;
  // Each row has a filter byte in front of its pixels: 640 x 480 takes 480 * 1921 = 922080 bytes.
  std::vector<uint8_t> raw(size_t(s.height) * (size_t(s.width) * 3 + 1));
  for (int32_t y = 0; y < s.height; ++y) {
    uint8_t* r = raw.data() + size_t(y) * (size_t(s.width) * 3 + 1);
    r[0] = 0;
    if (!row_rgb(s, y, r + 1)) return 0;
  }
  std::vector<uint8_t> out(kSignature, kSignature + 8);
  uint8_t ihdr[13] = {};
  for (int i = 0; i < 4; i++) {
    ihdr[i] = uint8_t(uint32_t(s.width) >> (24 - 8 * i));
    ihdr[4 + i] = uint8_t(uint32_t(s.height) >> (24 - 8 * i));
  }
  ihdr[8] = 8; // bit depth
  ihdr[9] = 2; // RGB
  chunk(&out, "IHDR", ihdr, sizeof ihdr);
  // The worst case for the buffer. compress2 replaces it with the size really used, which is what
  // the IDAT chunk gets.
  uLongf packed_size = compressBound(uLong(raw.size()));
  std::vector<uint8_t> packed(packed_size);
  if (compress2(packed.data(), &packed_size, raw.data(), uLong(raw.size()), Z_BEST_SPEED) != Z_OK) return 0;
  chunk(&out, "IDAT", packed.data(), packed_size);
  chunk(&out, "IEND", nullptr, 0);
  FILE* f = std::fopen(path, "wb");
  if (!f) return 0;
  const bool ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
  // The file is closed even after a short write, and a failing close counts as failure, since
  // buffered bytes may reach the disk only then.
  return (std::fclose(f) == 0 && ok) ? 1 : 0;
}
