// Direct3D 3 stand-in: objects in fixed tables, the recorder's call log, and the software
// rasteriser. The rasteriser's rules fix every rounding, so a frame is the same bit for bit on
// every machine: 28.4 vertices with the top-left rule, pixel centres on integer coordinates,
// screen-linear z, colour and fog, perspective-correct u and v, and integer texel, modulate,
// fog and blend arithmetic.
#include "host/d3d.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <limits>
#include <mutex>
#include <thread>

#include "host/pool.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The per-pixel helpers of the rasteriser's inner loops.
#define ALWAYS_INLINE inline __attribute__((always_inline))

namespace {

constexpr int32_t MAX_D3D = 4;
constexpr int32_t MAX_DEVICES = 4;
constexpr int32_t MAX_VIEWPORTS = 8;
constexpr int32_t MAX_FORMATS = 16;
constexpr int32_t MAX_MIPS = 16;
// Vertices farther off the screen than this are not drawn (28.4 stays far inside 32 bits).
constexpr float MAX_COORD = 1048576.0f;

struct Device {
  int32_t in_use;
  host_D3D* d3d;
  host_DDSurface* target;
  std::vector<float> depth; // one per target pixel while a z-buffer was attached
  bool has_depth;
  int32_t width, height;
  uint32_t rs[HOST_D3DRS_COUNT];
  uint32_t tss[HOST_D3DTSS_COUNT];
  host_D3DTexture* texture;
  host_D3DViewport* viewports[MAX_VIEWPORTS];
  host_D3DViewport* current;
  int32_t in_scene;
};

struct FailRule {
  uint32_t code;
  int32_t count;
};

} // namespace

struct host_D3D {
  int32_t in_use;
  host_DD* dd;
};

struct host_D3DDev {
  Device d;
};

struct host_D3DViewport {
  int32_t in_use;
  host_D3DDev* device;
  host_D3DViewportDesc desc;
  int32_t set;
};

struct host_D3DTexture {
  int32_t in_use;
  host_DDSurface* surf;
};

namespace {

struct State {
  host_D3D d3d[MAX_D3D];
  host_D3DDev devices[MAX_DEVICES];
  host_D3DViewport viewports[MAX_VIEWPORTS];
  host_Pool<host_D3DTexture, 256, HOST_DD_MAX_SURFACES / 256> textures;
  host_D3DBackend backend;
  bool record;
  std::vector<host_D3DCall> calls;
  host_DDPixelFormat tex_formats[MAX_FORMATS];
  int32_t tex_format_count;
  host_DDPixelFormat z_formats[MAX_FORMATS];
  int32_t z_format_count;
  FailRule fail[HOST_D3D_OP_COUNT];
  int32_t bands; // row bands of the rasteriser; 0: one per processor, at most 8
};

State g;

void default_formats() {
  const host_DDPixelFormat tex[] = {
      {HOST_DDPF_RGB | HOST_DDPF_ALPHAPIXELS, 16, 0x0F00, 0x00F0, 0x000F, 0xF000, 0},
      {HOST_DDPF_RGB | HOST_DDPF_PALETTEINDEXED8, 8, 0, 0, 0, 0, 0},
      {HOST_DDPF_RGB, 16, 0xF800, 0x07E0, 0x001F, 0, 0},
      {HOST_DDPF_RGB, 32, 0xFF0000, 0x00FF00, 0x0000FF, 0, 0},
  };
  g.tex_format_count = 4;
  std::copy(std::begin(tex), std::end(tex), g.tex_formats);
  g.z_format_count = 3;
  for (int32_t i = 0; i < 3; i++) g.z_formats[i] = {HOST_DDPF_ZBUFFER, uint32_t(16 + 8 * i), 0, 0, 0, 0, 0};
}

bool failing(host_D3DOp op, uint32_t* code) {
  FailRule& f = g.fail[op];
  if (f.count == 0) return false;
  if (f.count > 0) f.count--;
  *code = f.code;
  return true;
}

bool recording() { return g.record || g.backend == HOST_D3D_RECORDER; }

host_D3DCall& log(host_D3DOp op, uint32_t a = 0, uint32_t b = 0, uint32_t c = 0, uint32_t d = 0) {
  static host_D3DCall sink;
  if (!recording()) {
    sink = {};
    return sink;
  }
  host_D3DCall call{};
  call.op = op;
  call.a = a, call.b = b, call.c = c, call.d = d;
  g.calls.push_back(std::move(call));
  return g.calls.back();
}

template <typename T, int32_t N> bool live(const T* p, const T (&table)[N]) {
  return p && p >= table && p < table + N && p->in_use;
}
bool live_dev(const host_D3DDev* d) { return d && d >= g.devices && d < g.devices + MAX_DEVICES && d->d.in_use; }

void default_states(Device& d) {
  std::fill(std::begin(d.rs), std::end(d.rs), 0u);
  d.rs[HOST_D3DRS_ZENABLE] = d.has_depth ? HOST_D3DZB_TRUE : HOST_D3DZB_FALSE;
  d.rs[HOST_D3DRS_ZFUNC] = HOST_D3DCMP_LESSEQUAL;
  d.rs[HOST_D3DRS_ZWRITEENABLE] = 1;
  d.rs[HOST_D3DRS_CULLMODE] = HOST_D3DCULL_NONE;
  d.rs[HOST_D3DRS_FILLMODE] = HOST_D3DFILL_SOLID;
  d.rs[HOST_D3DRS_SRCBLEND] = HOST_D3DBLEND_ONE;
  d.rs[HOST_D3DRS_DESTBLEND] = HOST_D3DBLEND_ZERO;
  d.rs[HOST_D3DRS_ALPHAFUNC] = HOST_D3DCMP_ALWAYS;
  d.rs[HOST_D3DRS_TEXTUREPERSPECTIVE] = 1;
  d.tss[HOST_D3DTSS_COLOROP] = HOST_D3DTOP_MODULATE;
  d.tss[HOST_D3DTSS_COLORARG1] = HOST_D3DTA_TEXTURE;
  d.tss[HOST_D3DTSS_COLORARG2] = HOST_D3DTA_CURRENT;
  d.tss[HOST_D3DTSS_ALPHAOP] = HOST_D3DTOP_MODULATE;
  d.tss[HOST_D3DTSS_ALPHAARG1] = HOST_D3DTA_TEXTURE;
  d.tss[HOST_D3DTSS_ALPHAARG2] = HOST_D3DTA_CURRENT;
  d.tss[HOST_D3DTSS_MINFILTER] = HOST_D3DTFG_POINT;
  d.tss[HOST_D3DTSS_MAGFILTER] = HOST_D3DTFG_POINT;
  d.tss[HOST_D3DTSS_MIPFILTER] = HOST_D3DTFP_NONE;
}

// ---- the rasteriser ----

int32_t mask_shift(uint32_t m) {
  int32_t s = 0;
  while (m && !(m & 1)) m >>= 1, s++;
  return s;
}
int32_t mask_bits(uint32_t m) {
  int32_t n = 0;
  for (m >>= mask_shift(m); m & 1; m >>= 1) n++;
  return n;
}
// A channel of n bits widened to 8 by repeating its high bits.
uint32_t widen(uint32_t v, int32_t n) {
  if (n <= 0) return 0;
  if (n >= 8) return v >> (n - 8);
  uint32_t out = 0;
  for (int32_t have = 0; have < 8; have += n) out = (out << n) | v;
  return (out >> ((8 + n - 1) / n * n - 8)) & 0xFF;
}

struct Channel {
  uint32_t mask;
  int32_t shift, bits;
};
struct Format {
  Channel r, g, b, a;
  int32_t bytes;
};
Format format_of(const host_DDPixelFormat& f) {
  auto ch = [](uint32_t m) { return Channel{m, mask_shift(m), mask_bits(m)}; };
  Format out{ch(f.r_mask), ch(f.g_mask), ch(f.b_mask), ch((f.flags & HOST_DDPF_ALPHAPIXELS) ? f.a_mask : 0u),
             int32_t((f.bit_count + 7) / 8)};
  return out;
}
// widen() of every channel value of 1 to 8 bits, looked up per texel.
struct WidenTable {
  uint8_t v[9][256];
  WidenTable() {
    for (int32_t n = 1; n <= 8; n++)
      for (uint32_t x = 0; x < (1u << n); x++) v[n][x] = uint8_t(widen(x, n));
  }
};
const WidenTable widened;

uint32_t unpack(const Format& f, uint32_t v) {
  auto get = [v](const Channel& c) {
    const uint32_t x = (v & c.mask) >> c.shift;
    return c.bits >= 1 && c.bits <= 8 ? uint32_t(widened.v[c.bits][x]) : widen(x, c.bits);
  };
  const uint32_t a = f.a.bits ? get(f.a) : 255u;
  return a << 24 | get(f.r) << 16 | get(f.g) << 8 | get(f.b);
}
uint32_t pack(const Format& f, uint32_t r, uint32_t gch, uint32_t b) {
  auto put = [](const Channel& c, uint32_t v) { return c.bits ? ((v >> (8 - c.bits)) << c.shift) & c.mask : 0u; };
  return put(f.r, r) | put(f.g, gch) | put(f.b, b);
}

struct Level {
  const uint8_t* px;
  int32_t w, h, pitch;
  int32_t wmask, hmask; // size - 1 for a power of two, else -1
};

// How texels are read: the common formats without the decode through the channel masks, and
// a texture of one texel value in every level (a translucent window's), whose samples are that
// texel's colour wherever they fall.
enum TexKind : uint8_t { TEX_NONE, TEX_P8, TEX_565, TEX_X8888, TEX_OTHER, TEX_FLAT };

struct Sampler {
  bool on;
  TexKind kind;
  bool p8;
  Format fmt;
  uint32_t palette[256]; // ARGB
  bool has_key;
  uint32_t key;
  Level levels[MAX_MIPS];
  int32_t level_count;
  bool linear_min, linear_mag;
  bool mip;
  uint32_t flat;   // TEX_FLAT: the colour (ARGB) and whether it is the key
  bool flat_keyed;
};

struct Target {
  uint8_t* px;
  int32_t pitch, width, height;
  Format fmt;
  bool is565;
  int32_t clip[4]; // x1, y1, x2, y2 exclusive
};

struct Vtx {
  int32_t X, Y; // 28.4
  double x, y, z, rhw, fog;
  double c[4]; // a, r, g, b
  double u, v;
};

ALWAYS_INLINE uint32_t to_byte(float v) {
  if (!(v > 0.0f)) return 0;
  if (v >= 255.0f) return 255;
  return uint32_t(v + 0.5f);
}

template <typename T> ALWAYS_INLINE bool compare(uint32_t func, T a, T b) {
  switch (func) {
  case HOST_D3DCMP_NEVER: return false;
  case HOST_D3DCMP_LESS: return a < b;
  case HOST_D3DCMP_EQUAL: return a == b;
  case HOST_D3DCMP_LESSEQUAL: return a <= b;
  case HOST_D3DCMP_GREATER: return a > b;
  case HOST_D3DCMP_NOTEQUAL: return a != b;
  case HOST_D3DCMP_GREATEREQUAL: return a >= b;
  default: return true;
  }
}

ALWAYS_INLINE uint32_t factor(uint32_t f, uint32_t alpha) {
  switch (f) {
  case HOST_D3DBLEND_ZERO: return 0;
  case HOST_D3DBLEND_SRCALPHA: return alpha;
  case HOST_D3DBLEND_INVSRCALPHA: return 255 - alpha;
  default: return 255;
  }
}

// The states a pixel reads, taken once a call (they cannot change while it draws).
struct States {
  bool z_on, z_write, atest, fog, blend, key, persp;
  bool z_lessequal; // the usual depth function, tested without the switch
  bool key_on;      // the key is enabled and the texture has one
  uint32_t zfunc, afunc, aref, colorop, alphaop, fs, fd;
  float zbias;
  bool modulate; // MODULATE on colour and alpha
  uint32_t fog_colour; // RGB
};

struct Raster {
  Device* d;
  Target t;
  Sampler s;
  States st;
  int32_t level;  // chosen once per triangle
  bool minified;  // more texels than pixels: the minification filter
  int32_t band, bands; // the rows y with y % bands == band are this raster's (bands 0 or 1: all)
};

ALWAYS_INLINE bool owns_row(const Raster& r, int32_t y) { return r.bands <= 1 || y % r.bands == r.band; }

States states_of(const Device& d) {
  States st{};
  st.z_on = d.has_depth && d.rs[HOST_D3DRS_ZENABLE];
  st.z_write = d.rs[HOST_D3DRS_ZWRITEENABLE] != 0;
  st.zfunc = d.rs[HOST_D3DRS_ZFUNC];
  st.z_lessequal = st.zfunc == HOST_D3DCMP_LESSEQUAL;
  st.zbias = float(d.rs[HOST_D3DRS_ZBIAS]) * (1.0f / 65536.0f);
  st.atest = d.rs[HOST_D3DRS_ALPHATESTENABLE] != 0;
  st.afunc = d.rs[HOST_D3DRS_ALPHAFUNC];
  st.aref = d.rs[HOST_D3DRS_ALPHAREF];
  st.fog = d.rs[HOST_D3DRS_FOGENABLE] != 0;
  const uint32_t fc = d.rs[HOST_D3DRS_FOGCOLOR];
  st.fog_colour = fc & 0xFFFFFFu;
  st.blend = d.rs[HOST_D3DRS_ALPHABLENDENABLE] != 0;
  st.fs = d.rs[HOST_D3DRS_SRCBLEND];
  st.fd = d.rs[HOST_D3DRS_DESTBLEND];
  st.key = d.rs[HOST_D3DRS_COLORKEYENABLE] != 0;
  st.persp = d.rs[HOST_D3DRS_TEXTUREPERSPECTIVE] != 0;
  st.colorop = d.tss[HOST_D3DTSS_COLOROP];
  st.alphaop = d.tss[HOST_D3DTSS_ALPHAOP];
  st.modulate = st.colorop == HOST_D3DTOP_MODULATE && st.alphaop == HOST_D3DTOP_MODULATE;
  return st;
}

ALWAYS_INLINE int32_t wrap(int32_t i, int32_t n, int32_t mask) {
  if (mask >= 0) return i & mask; // a power of two, as textures are
  const int32_t m = i % n;
  return m < 0 ? m + n : m;
}
// Coordinates far outside the texture are taken at 0: nothing is converted that cannot fit.
ALWAYS_INLINE int32_t texel_floor(float v) {
  if (!(std::fabs(v) < 1073741824.0f)) return 0;
  const int32_t i = int32_t(v); // towards zero, then down: floor without a library call
  return float(i) > v ? i - 1 : i;
}

// 565 widened to 8 bits a channel by bit replication, as RGB.
ALWAYS_INLINE uint32_t expand565(uint32_t v) {
  const uint32_t r = v >> 11, gch = (v >> 5) & 63, b = v & 31;
  return (r << 3 | r >> 2) << 16 | (gch << 2 | gch >> 4) << 8 | (b << 3 | b >> 2);
}

// What the pixel loops read, copied out of the raster once a triangle: the pixels are written
// through byte pointers, which may alias the raster, so its fields would be read again at
// every pixel.
struct Pix {
  States st;
  Level l;        // the chosen level
  float fw, fh;   // its size
  const uint32_t* palette;
  uint32_t key;
  bool has_key, p8;
  Format sfmt;    // the texture's format
  bool is565;     // the target is 565
  Format tfmt;    // the target's format
  uint32_t flat;  // TEX_FLAT
  bool flat_keyed;
};

// The texel at wrapped x of row; keyed set when it is the colour key.
template <TexKind K> ALWAYS_INLINE uint32_t fetch(const Pix& c, const uint8_t* row, int32_t x, bool* keyed) {
  if constexpr (K == TEX_P8) {
    const uint8_t i = row[x];
    *keyed = c.has_key && i == c.key;
    return c.palette[i];
  } else if constexpr (K == TEX_565) {
    uint16_t v;
    memcpy(&v, row + size_t(x) * 2, 2);
    *keyed = c.has_key && v == c.key;
    return 0xFF000000u | expand565(v);
  } else if constexpr (K == TEX_X8888) {
    uint32_t v;
    memcpy(&v, row + size_t(x) * 4, 4);
    *keyed = c.has_key && v == c.key;
    return 0xFF000000u | (v & 0xFFFFFFu);
  } else {
    const uint8_t* p = row + size_t(x) * size_t(c.sfmt.bytes);
    if (c.p8) {
      *keyed = c.has_key && p[0] == c.key;
      return c.palette[p[0]];
    }
    uint32_t v = p[0];
    for (int32_t i = 1; i < c.sfmt.bytes; i++) v |= uint32_t(p[i]) << (8 * i);
    *keyed = c.has_key && v == c.key;
    return unpack(c.sfmt, v);
  }
}
ALWAYS_INLINE const uint8_t* texel_row(const Level& l, int32_t y) {
  return l.px + size_t(wrap(y, l.h, l.hmask)) * size_t(l.pitch);
}
template <TexKind K> ALWAYS_INLINE uint32_t fetch_at(const Pix& c, int32_t x, int32_t y, bool* keyed) {
  return fetch<K>(c, texel_row(c.l, y), wrap(x, c.l.w, c.l.wmask), keyed);
}

// The four texels around a point weighted by (256 - wx or wx) × (256 - wy or wy), each channel
// (sum + 32768) >> 16. The sum is taken as the rows' sums weighted by y, which is the same
// whole number.
#if defined(__SSE2__)
using Px = __m128i; // a pixel's channels in 16-bit lanes b, g, r, a (the upper four unused)
ALWAYS_INLINE Px px_of(uint32_t argb) { return _mm_unpacklo_epi8(_mm_cvtsi32_si128(int32_t(argb)), _mm_setzero_si128()); }
ALWAYS_INLINE uint32_t argb_of(Px p) { return uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(p, p))); }
ALWAYS_INLINE uint32_t alpha_of(Px p) { return uint32_t(_mm_extract_epi16(p, 3)); }
// left: the channels of the upper and the lower left texel in 16-bit lanes; right: the same of
// the right ones.
ALWAYS_INLINE Px bilinear_lanes(__m128i left, __m128i right, uint32_t wx, uint32_t wy) {
  // Texel × weight is at most 255 × 256 and so is the sum of two: whole in 16 bits.
  const __m128i rows = _mm_add_epi16(_mm_mullo_epi16(left, _mm_set1_epi16(int16_t(256 - wx))),
                                     _mm_mullo_epi16(right, _mm_set1_epi16(int16_t(wx))));
  const __m128i wv = _mm_unpacklo_epi64(_mm_set1_epi16(int16_t(256 - wy)), _mm_set1_epi16(int16_t(wy)));
  const __m128i lo = _mm_mullo_epi16(rows, wv), hi = _mm_mulhi_epu16(rows, wv);
  __m128i sum = _mm_add_epi32(_mm_unpacklo_epi16(lo, hi), _mm_unpackhi_epi16(lo, hi));
  sum = _mm_srli_epi32(_mm_add_epi32(sum, _mm_set1_epi32(32768)), 16); // at most 255
  return _mm_packs_epi32(sum, sum);
}
ALWAYS_INLINE Px bilinear(uint32_t t00, uint32_t t10, uint32_t t01, uint32_t t11, uint32_t wx, uint32_t wy) {
  const __m128i zero = _mm_setzero_si128();
  // Eight 16-bit lanes: the upper row's channels, then the lower row's.
  const __m128i left = _mm_unpacklo_epi8(_mm_unpacklo_epi32(_mm_cvtsi32_si128(int32_t(t00)), _mm_cvtsi32_si128(int32_t(t01))), zero);
  const __m128i right = _mm_unpacklo_epi8(_mm_unpacklo_epi32(_mm_cvtsi32_si128(int32_t(t10)), _mm_cvtsi32_si128(int32_t(t11))), zero);
  return bilinear_lanes(left, right, wx, wy);
}
// The same of four 565 texels, widened together as expand565() widens one (alpha 255).
ALWAYS_INLINE Px bilinear565(uint16_t t00, uint16_t t10, uint16_t t01, uint16_t t11, uint32_t wx, uint32_t wy) {
  const __m128i v = _mm_setr_epi16(int16_t(t00), int16_t(t01), int16_t(t10), int16_t(t11), 0, 0, 0, 0);
  const __m128i r5 = _mm_srli_epi16(v, 11);
  const __m128i g6 = _mm_and_si128(_mm_srli_epi16(v, 5), _mm_set1_epi16(63));
  const __m128i b5 = _mm_and_si128(v, _mm_set1_epi16(31));
  const __m128i r = _mm_or_si128(_mm_slli_epi16(r5, 3), _mm_srli_epi16(r5, 2));
  const __m128i g = _mm_or_si128(_mm_slli_epi16(g6, 2), _mm_srli_epi16(g6, 4));
  const __m128i b = _mm_or_si128(_mm_slli_epi16(b5, 3), _mm_srli_epi16(b5, 2));
  const __m128i bg = _mm_unpacklo_epi16(b, g), ra = _mm_unpacklo_epi16(r, _mm_set1_epi16(255));
  return bilinear_lanes(_mm_unpacklo_epi32(bg, ra), _mm_unpackhi_epi32(bg, ra), wx, wy);
}
#else
using Px = uint32_t; // ARGB
ALWAYS_INLINE Px px_of(uint32_t argb) { return argb; }
ALWAYS_INLINE uint32_t argb_of(Px p) { return p; }
ALWAYS_INLINE uint32_t alpha_of(Px p) { return p >> 24; }
ALWAYS_INLINE Px bilinear(uint32_t t00, uint32_t t10, uint32_t t01, uint32_t t11, uint32_t wx, uint32_t wy) {
  uint32_t out = 0;
  for (int32_t shift = 0; shift < 32; shift += 8) {
    auto ch = [shift](uint32_t t) { return (t >> shift) & 0xFF; };
    const uint32_t top = ch(t00) * (256 - wx) + ch(t10) * wx, bottom = ch(t01) * (256 - wx) + ch(t11) * wx;
    out |= ((top * (256 - wy) + bottom * wy + 32768) >> 16) << shift;
  }
  return out;
}
#endif

// ARGB of the texture at (u, v); false when the texel is the colour key and the key is on.
template <TexKind K, bool Linear, bool NoKey = false> ALWAYS_INLINE bool sample(const Pix& c, float u, float v, Px* out) {
  const float fu = u * c.fw, fv = v * c.fh;
  bool keyed = false;
  if constexpr (K == TEX_FLAT) {
    // Four equal texels under weights that sum to 65536 give the texel again.
    (void)fu, (void)fv, (void)keyed;
    if (c.flat_keyed && c.st.key_on) return false;
    *out = px_of(c.flat);
    return true;
  } else if constexpr (!Linear) {
    *out = px_of(fetch_at<K>(c, texel_floor(fu), texel_floor(fv), &keyed));
    return !(keyed && c.st.key_on);
  } else {
    // The key is decided by the nearest texel; the four around the point are weighted in 8 bits.
    if (!NoKey && c.st.key_on) {
      fetch_at<K>(c, texel_floor(fu), texel_floor(fv), &keyed);
      if (keyed) return false;
    }
    const float cu = fu - 0.5f, cv = fv - 0.5f;
    const int32_t x0 = texel_floor(cu), y0 = texel_floor(cv);
    const uint32_t wx = std::fabs(cu) < 1073741824.0f ? uint32_t((cu - float(x0)) * 256.0f) : 0u;
    const uint32_t wy = std::fabs(cv) < 1073741824.0f ? uint32_t((cv - float(y0)) * 256.0f) : 0u;
    const Level& l = c.l;
    const int32_t xa = wrap(x0, l.w, l.wmask), xb = wrap(x0 + 1, l.w, l.wmask);
    const uint8_t *ra = texel_row(l, y0), *rb = texel_row(l, y0 + 1);
#if defined(__SSE2__)
    if constexpr (K == TEX_565) {
      uint16_t t[4];
      memcpy(&t[0], ra + size_t(xa) * 2, 2), memcpy(&t[1], ra + size_t(xb) * 2, 2);
      memcpy(&t[2], rb + size_t(xa) * 2, 2), memcpy(&t[3], rb + size_t(xb) * 2, 2);
      *out = bilinear565(t[0], t[1], t[2], t[3], wx, wy);
      return true;
    }
#endif
    bool k;
    const uint32_t t00 = fetch<K>(c, ra, xa, &k), t10 = fetch<K>(c, ra, xb, &k);
    const uint32_t t01 = fetch<K>(c, rb, xa, &k), t11 = fetch<K>(c, rb, xb, &k);
    *out = bilinear(t00, t10, t01, t11, wx, wy);
    return true;
  }
}

// The depth test of one pixel; zp its depth word.
ALWAYS_INLINE bool depth_passes(const States& st, float z, const float* zp) {
  const float tested = z - st.zbias;
  return st.z_lessequal ? tested <= *zp : compare(st.zfunc, tested, *zp);
}

// A pixel's colour on its way through the stage, fog and blend (Px). The operations below come
// twice, in SSE2 and in plain C++, with the same whole-number results.
// x / 255 for x below 65535 is (x + 1 + ((x + 1) >> 8)) >> 8.
#if defined(__SSE2__)
using Lanes = __m128; // b, g, r, a

ALWAYS_INLINE Lanes lanes_of(float b, float gch, float r, float a) { return _mm_setr_ps(b, gch, r, a); }
ALWAYS_INLINE Lanes lanes_at(const float* base, const float* step, float i) {
  return _mm_add_ps(_mm_loadu_ps(base), _mm_mul_ps(_mm_loadu_ps(step), _mm_set1_ps(i)));
}
// to_byte() of each lane.
ALWAYS_INLINE Px lanes_px(Lanes c) {
  c = _mm_min_ps(_mm_max_ps(c, _mm_setzero_ps()), _mm_set1_ps(255.0f)); // NaN to 0
  const __m128i i = _mm_cvttps_epi32(_mm_add_ps(c, _mm_set1_ps(0.5f)));
  return _mm_packs_epi32(i, i);
}
ALWAYS_INLINE __m128i div255(__m128i x) { // 16-bit lanes
  const __m128i x1 = _mm_add_epi16(x, _mm_set1_epi16(1));
  return _mm_srli_epi16(_mm_add_epi16(x1, _mm_srli_epi16(x1, 8)), 8);
}
// (t × c + 127) / 255 a channel.
ALWAYS_INLINE Px modulate(Px t, Px c) { return div255(_mm_add_epi16(_mm_mullo_epi16(t, c), _mm_set1_epi16(127))); }
// (c × f + fog × (255 − f) + 127) / 255 a channel.
ALWAYS_INLINE Px fogged(Px c, uint32_t f, uint32_t fog) {
  const __m128i x = _mm_add_epi16(_mm_mullo_epi16(c, _mm_set1_epi16(int16_t(f))),
                                  _mm_mullo_epi16(px_of(fog), _mm_set1_epi16(int16_t(255 - f))));
  return div255(_mm_add_epi16(x, _mm_set1_epi16(127)));
}
// min(255, (s × fs + d × fd + 127) / 255) a channel; the sums are taken in 32 bits, where the
// division's rule holds up to 65535 and, beyond, every result is at least 255.
ALWAYS_INLINE Px blended(Px s, Px d, uint32_t fs, uint32_t fd) {
  const __m128i pairs = _mm_unpacklo_epi16(s, d);
  __m128i x = _mm_add_epi32(_mm_madd_epi16(pairs, _mm_set1_epi32(int32_t(fs | fd << 16))), _mm_set1_epi32(127));
  x = _mm_add_epi32(x, _mm_set1_epi32(1));
  x = _mm_srli_epi32(_mm_add_epi32(x, _mm_srli_epi32(x, 8)), 8);
  return _mm_min_epi16(_mm_packs_epi32(x, x), _mm_set1_epi16(255));
}
#else
struct Lanes {
  float v[4]; // b, g, r, a
};
ALWAYS_INLINE Lanes lanes_of(float b, float gch, float r, float a) { return {{b, gch, r, a}}; }
ALWAYS_INLINE Lanes lanes_at(const float* base, const float* step, float i) {
  Lanes out;
  for (int32_t k = 0; k < 4; k++) out.v[k] = base[k] + step[k] * i;
  return out;
}
ALWAYS_INLINE Px lanes_px(Lanes c) {
  uint32_t out = 0;
  for (int32_t k = 0; k < 4; k++) out |= to_byte(c.v[k]) << (8 * k);
  return out;
}
template <typename F> ALWAYS_INLINE uint32_t per_channel(F f) {
  uint32_t out = 0;
  for (int32_t shift = 0; shift < 32; shift += 8) out |= f(shift) << shift;
  return out;
}
ALWAYS_INLINE Px modulate(Px t, Px c) {
  return per_channel([=](int32_t s) { return (((t >> s) & 0xFF) * ((c >> s) & 0xFF) + 127) / 255; });
}
ALWAYS_INLINE Px fogged(Px c, uint32_t f, uint32_t fog) {
  return per_channel([=](int32_t s) { return (((c >> s) & 0xFF) * f + ((fog >> s) & 0xFF) * (255 - f) + 127) / 255; });
}
ALWAYS_INLINE Px blended(Px src, Px d, uint32_t fs, uint32_t fd) {
  return per_channel(
      [=](int32_t s) { return std::min(255u, (((src >> s) & 0xFF) * fs + ((d >> s) & 0xFF) * fd + 127) / 255); });
}
#endif

// Stage 0 for the operations other than MODULATE on both colour and alpha.
uint32_t combine(const States& st, uint32_t tex, uint32_t c) {
  const uint32_t ta = tex >> 24, tr = (tex >> 16) & 0xFF, tg = (tex >> 8) & 0xFF, tb = tex & 0xFF;
  uint32_t a = c >> 24, cr = (c >> 16) & 0xFF, cg = (c >> 8) & 0xFF, cb = c & 0xFF;
  switch (st.colorop) {
  case HOST_D3DTOP_MODULATE:
    cr = (tr * cr + 127) / 255, cg = (tg * cg + 127) / 255, cb = (tb * cb + 127) / 255;
    break;
  case HOST_D3DTOP_SELECTARG1: cr = tr, cg = tg, cb = tb; break;
  default: break;
  }
  switch (st.alphaop) {
  case HOST_D3DTOP_MODULATE: a = (ta * a + 127) / 255; break;
  case HOST_D3DTOP_SELECTARG1: a = ta; break;
  default: break;
  }
  return a << 24 | cr << 16 | cg << 8 | cb;
}

// The states of the common opaque call, known to the pixel loop: depth test less-or-equal with
// writes, MODULATE, fog, no key, alpha test or blend, a 565 target.
bool opaque_call(const Raster& r) {
  const States& st = r.st;
  return st.z_on && st.z_lessequal && st.z_write && st.modulate && st.fog && !st.key_on && !st.atest && !st.blend &&
         r.t.is565;
}
// The common translucent call: depth test less-or-equal without writes, MODULATE, blend, no
// alpha test, a 565 target (fog and key either way).
bool blend_call(const Raster& r) {
  const States& st = r.st;
  return st.z_on && st.z_lessequal && !st.z_write && st.modulate && !st.atest && st.blend && r.t.is565;
}

// A one-value texture blended (the 2D layer's translucent windows): MODULATE, no alpha test, a
// 565 target, the depth test off or less-or-equal without writes, texels not the key.
bool flat_blend_call(const Raster& r) {
  const States& st = r.st;
  return st.modulate && !st.atest && st.blend && r.t.is565 && (!st.z_on || (st.z_lessequal && !st.z_write)) &&
         !(st.key_on && r.s.flat_keyed);
}

// One pixel at p whose depth test passed (zp its depth word, null without the test) through
// texture, modulate, alpha test, fog and blend; Opaque: the states of opaque_call().
template <TexKind K, bool Linear, bool Opaque = false>
ALWAYS_INLINE void shade(const Pix& x, uint8_t* p, float* zp, float z, Lanes c, float fog, float u, float v) {
  const States& st = x.st;
  Px col = lanes_px(c);
  if constexpr (K != TEX_NONE) {
    Px tex;
    if (!sample<K, Linear, Opaque>(x, u, v, &tex)) return;
    col = Opaque || st.modulate ? modulate(tex, col) : px_of(combine(st, argb_of(tex), argb_of(col)));
  }
  if constexpr (Opaque) {
    const uint32_t argb = argb_of(fogged(col, to_byte(fog), st.fog_colour));
    const uint16_t out = uint16_t(((argb >> 8) & 0xF800) | ((argb >> 5) & 0x07E0) | ((argb >> 3) & 0x001F));
    memcpy(p, &out, 2);
    *zp = z;
    return;
  }
  const uint32_t a = alpha_of(col);
  if (st.atest && !compare(st.afunc, a, st.aref)) return;
  if (st.fog) col = fogged(col, to_byte(fog), st.fog_colour);
  uint16_t out;
  if (st.blend) {
    uint16_t dv;
    memcpy(&dv, p, 2);
    const uint32_t dst = x.is565 ? expand565(dv) : unpack(x.tfmt, dv);
    col = blended(col, px_of(dst), factor(st.fs, a), factor(st.fd, a));
  }
  const uint32_t argb = argb_of(col);
  if (x.is565) out = uint16_t(((argb >> 8) & 0xF800) | ((argb >> 5) & 0x07E0) | ((argb >> 3) & 0x001F));
  else out = uint16_t(pack(x.tfmt, (argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF));
  memcpy(p, &out, 2);
  if (zp && st.z_write) *zp = z;
}

bool linear_filter(const Raster& r) { return r.minified ? r.s.linear_min : r.s.linear_mag; }

Pix pix_of(const Raster& r) {
  Pix c;
  c.st = r.st;
  c.l = r.s.on ? r.s.levels[r.level] : Level{};
  c.fw = float(c.l.w), c.fh = float(c.l.h);
  c.palette = r.s.palette;
  c.key = r.s.key;
  c.has_key = r.s.has_key, c.p8 = r.s.p8;
  c.sfmt = r.s.fmt;
  c.is565 = r.t.is565;
  c.tfmt = r.t.fmt;
  c.flat = r.s.flat, c.flat_keyed = r.s.flat_keyed;
  return c;
}

// One pixel of a line or a point: depth test, then the shading of its texture's kind.
void shade_one(Raster& r, int32_t x, int32_t y, double z, const double c[4], double fog, double u, double v) {
  float* zp = nullptr;
  const float zf = float(z);
  if (r.st.z_on) {
    zp = &r.d->depth[size_t(y) * size_t(r.d->width) + size_t(x)];
    if (!depth_passes(r.st, zf, zp)) return;
  }
  const Lanes cf = lanes_of(float(c[3]), float(c[2]), float(c[1]), float(c[0]));
  uint8_t* p = r.t.px + size_t(y) * size_t(r.t.pitch) + size_t(x) * 2;
  const float fu = float(u), fv = float(v), ff = float(fog);
  const bool lin = linear_filter(r);
  const Pix px = pix_of(r);
  switch (r.s.on ? r.s.kind : TEX_NONE) {
  case TEX_NONE: shade<TEX_NONE, false>(px, p, zp, zf, cf, ff, fu, fv); break;
  case TEX_P8: lin ? shade<TEX_P8, true>(px, p, zp, zf, cf, ff, fu, fv) : shade<TEX_P8, false>(px, p, zp, zf, cf, ff, fu, fv); break;
  case TEX_565: lin ? shade<TEX_565, true>(px, p, zp, zf, cf, ff, fu, fv) : shade<TEX_565, false>(px, p, zp, zf, cf, ff, fu, fv); break;
  case TEX_X8888:
    lin ? shade<TEX_X8888, true>(px, p, zp, zf, cf, ff, fu, fv) : shade<TEX_X8888, false>(px, p, zp, zf, cf, ff, fu, fv);
    break;
  case TEX_FLAT: shade<TEX_FLAT, false>(px, p, zp, zf, cf, ff, fu, fv); break;
  default:
    lin ? shade<TEX_OTHER, true>(px, p, zp, zf, cf, ff, fu, fv) : shade<TEX_OTHER, false>(px, p, zp, zf, cf, ff, fu, fv);
    break;
  }
}

bool inside_clip(const Raster& r, int32_t x, int32_t y) {
  return x >= r.t.clip[0] && x < r.t.clip[2] && y >= r.t.clip[1] && y < r.t.clip[3] && owns_row(r, y);
}

bool make_vtx(const host_D3DTLVertex& in, Vtx* out) {
  if (!(std::fabs(in.sx) < MAX_COORD) || !(std::fabs(in.sy) < MAX_COORD)) return false;
  out->X = int32_t(std::floor(double(in.sx) * 16.0 + 0.5));
  out->Y = int32_t(std::floor(double(in.sy) * 16.0 + 0.5));
  out->x = in.sx, out->y = in.sy;
  out->z = in.sz;
  out->rhw = in.rhw;
  out->fog = double(in.specular >> 24);
  for (int32_t i = 0; i < 4; i++) out->c[i] = double((in.color >> (24 - 8 * i)) & 0xFF);
  out->u = in.tu, out->v = in.tv;
  return true;
}

int64_t edge(const Vtx& a, const Vtx& b, int64_t px, int64_t py) {
  return int64_t(b.X - a.X) * (py - a.Y) - int64_t(b.Y - a.Y) * (px - a.X);
}

// The texel and pixel areas of the triangle, in whole units: the level is the last one whose
// texel area is still at least the pixel area, going down by four each level.
void choose_level(Raster& r, const Vtx* v, int64_t area2) {
  r.level = 0;
  r.minified = false;
  const Sampler& s = r.s;
  if (!s.on) return;
  const double tu = (v[1].u - v[0].u) * (v[2].v - v[0].v) - (v[2].u - v[0].u) * (v[1].v - v[0].v);
  const double texels = std::fabs(tu) * 0.5 * double(s.levels[0].w) * double(s.levels[0].h);
  int64_t t = texels < 4.0e18 ? int64_t(texels) : int64_t(4e18);
  const int64_t pixels = std::max<int64_t>(1, area2 / 512); // 28.4 squared, halved
  r.minified = t > pixels;
  if (!s.mip) return;
  while (r.level < s.level_count - 1 && t >= 4 * pixels) t /= 4, r.level++;
}

// What a triangle interpolates: depth, colour, fog, and u and v (times 1/w with their 1/w
// while perspective-correct).
enum Plane { P_B, P_G, P_R, P_A, P_Z, P_FOG, P_U, P_V, P_Q, PLANES }; // the colour's four first, as lanes

// A triangle ready to fill: its pixel rectangle, the edges' sign rule and, for each plane, its
// value at the rectangle's top-left pixel and its steps a pixel in x and y.
struct Tri {
  int32_t x1, x2, y1, y2;
  int64_t bias[3], stepx[3], stepy[3], row[3];
  double at[PLANES], dx[PLANES], dy[PLANES];
};

// A plane's double taken to single precision; beyond its range, at its largest value (NaN stays).
float narrow(double v) {
  constexpr double m = std::numeric_limits<float>::max();
  return v > m ? std::numeric_limits<float>::max() : v < -m ? -std::numeric_limits<float>::max() : float(v);
}

// The rows of the triangle: each row's covered run is found from the edges in whole numbers;
// along the run the planes are stepped in single precision from the run's first pixel.
#if defined(__SSE2__)
// The opaque (or with Blend the translucent) call's run of a row on a power-of-two level, four
// pixels at a time (the last one to three too where the row goes on), every step in the vector
// unit with a channel of the four pixels in four lanes: depth, u, v and 1/w, the division, the
// filter's texels and weights (and the key's nearest texel), the filter, the colour, modulate,
// fog, blend and the 565 packing, each the same whole-number or single-precision operation as
// for one pixel. Only the texel reads go one by one. Returns the first pixel left.
//
// Lanes 0-3 of a channel's 16-bit vector are the four pixels; the filter's vectors hold the
// upper texels in lanes 0-3 and the lower ones in 4-7.
ALWAYS_INLINE __m128i filter4(__m128i left, __m128i right, __m128i wx, __m128i iwx, __m128i wy) {
  const __m128i rows = _mm_add_epi16(_mm_mullo_epi16(left, iwx), _mm_mullo_epi16(right, wx));
  const __m128i lo = _mm_mullo_epi16(rows, wy), hi = _mm_mulhi_epu16(rows, wy);
  const __m128i sum = _mm_add_epi32(_mm_unpacklo_epi16(lo, hi), _mm_unpackhi_epi16(lo, hi));
  return _mm_srli_epi32(_mm_add_epi32(sum, _mm_set1_epi32(32768)), 16); // 32-bit lanes
}
// to_byte() of four floats, in 32-bit lanes.
ALWAYS_INLINE __m128i bytes4(__m128 v) {
  v = _mm_min_ps(_mm_max_ps(v, _mm_setzero_ps()), _mm_set1_ps(255.0f)); // NaN to 0
  return _mm_cvttps_epi32(_mm_add_ps(v, _mm_set1_ps(0.5f)));
}
// 565 channels widened by bit replication, eight 16-bit lanes at a time.
ALWAYS_INLINE void expand565x8(__m128i v, __m128i* b, __m128i* gch, __m128i* r) {
  const __m128i r5 = _mm_srli_epi16(v, 11);
  const __m128i g6 = _mm_and_si128(_mm_srli_epi16(v, 5), _mm_set1_epi16(63));
  const __m128i b5 = _mm_and_si128(v, _mm_set1_epi16(31));
  *r = _mm_or_si128(_mm_slli_epi16(r5, 3), _mm_srli_epi16(r5, 2));
  *gch = _mm_or_si128(_mm_slli_epi16(g6, 2), _mm_srli_epi16(g6, 4));
  *b = _mm_or_si128(_mm_slli_epi16(b5, 3), _mm_srli_epi16(b5, 2));
}
// factor() of four alphas (16-bit lanes).
ALWAYS_INLINE __m128i factor4(uint32_t f, __m128i a) {
  switch (f) {
  case HOST_D3DBLEND_ZERO: return _mm_setzero_si128();
  case HOST_D3DBLEND_SRCALPHA: return a;
  case HOST_D3DBLEND_INVSRCALPHA: return _mm_sub_epi16(_mm_set1_epi16(255), a);
  default: return _mm_set1_epi16(255);
  }
}
// blended() of one channel of four pixels: s, d and the factors in lanes 0-3.
ALWAYS_INLINE __m128i blend4(__m128i s, __m128i d, __m128i fsd) {
  __m128i x = _mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(s, d), fsd), _mm_set1_epi32(128));
  x = _mm_srli_epi32(_mm_add_epi32(x, _mm_srli_epi32(x, 8)), 8);
  return _mm_min_epi16(_mm_packs_epi32(x, x), _mm_set1_epi16(255));
}

template <TexKind K, bool Blend>
int32_t quads(const Pix& px, const float* base, const float* step, uint8_t* p, float* zp, int32_t n, int32_t room) {
  const States& st = px.st;
  const Level& l = px.l;
  const __m128 zero = _mm_setzero_ps(), k256 = _mm_set1_ps(256.0f), half = _mm_set1_ps(0.5f);
  const __m128 lim = _mm_set1_ps(1073741824.0f), sign = _mm_set1_ps(-0.0f), one = _mm_set1_ps(1.0f);
  const __m128 fw = _mm_set1_ps(px.fw), fh = _mm_set1_ps(px.fh), bias = _mm_set1_ps(st.zbias);
  const __m128i wm = _mm_set1_epi32(l.wmask), hm = _mm_set1_epi32(l.hmask), ione = _mm_set1_epi32(1);
  const __m128 lanes = _mm_setr_ps(0.0f, 1.0f, 2.0f, 3.0f);
  const __m128i i127 = _mm_set1_epi16(127), i255 = _mm_set1_epi16(255), i256 = _mm_set1_epi32(256);
  const __m128i byte = _mm_set1_epi32(0xFF);
  // The fog colour: blue and green, then red and alpha (0), each in four lanes.
  const uint32_t fc = st.fog_colour;
  const __m128i fog_bg = _mm_unpacklo_epi64(_mm_set1_epi16(int16_t(fc & 0xFF)), _mm_set1_epi16(int16_t(fc >> 8 & 0xFF)));
  const __m128i fog_ra = _mm_unpacklo_epi64(_mm_set1_epi16(int16_t(fc >> 16 & 0xFF)), _mm_setzero_si128());
  // floor() of each lane, 0 where |v| is not below 2^30 (texel_floor); valid: those lanes.
  auto floor4 = [&](__m128 v, __m128* valid) {
    *valid = _mm_cmplt_ps(_mm_andnot_ps(sign, v), lim);
    const __m128i i = _mm_cvttps_epi32(v);
    const __m128i down = _mm_and_si128(_mm_castps_si128(_mm_cmpgt_ps(_mm_cvtepi32_ps(i), v)), ione);
    return _mm_and_si128(_mm_sub_epi32(i, down), _mm_castps_si128(*valid));
  };
  // (x × f + y × g + 127) / 255 of 16-bit lanes.
  auto mix = [&](__m128i x, __m128i f, __m128i y, __m128i g) {
    return div255(_mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(x, f), _mm_mullo_epi16(y, g)), i127));
  };
  // TEX_FLAT: the one texel value's channels.
  const uint32_t t = px.flat;
  const __m128i flat_bg = _mm_unpacklo_epi64(_mm_set1_epi16(int16_t(t & 0xFF)), _mm_set1_epi16(int16_t(t >> 8 & 0xFF)));
  const __m128i flat_ra = _mm_unpacklo_epi64(_mm_set1_epi16(int16_t(t >> 16 & 0xFF)), _mm_set1_epi16(int16_t(t >> 24)));
  // A plane's bytes at the lanes' pixels fi. Where a plane's step is 0 its bytes are the same
  // at every pixel (base + 0 × fi is base), taken once: the colour where its three (with Blend
  // four) planes are flat, modulate left out where those are 255 (t × 255 modulated is t), and
  // the fog's factor where flat, the fog left out at 255 (it gives the colour again).
  auto plane = [&](int32_t k, __m128 fi) {
    return bytes4(_mm_add_ps(_mm_set1_ps(base[k]), _mm_mul_ps(_mm_set1_ps(step[k]), fi)));
  };
  const bool flat_colour = step[P_B] == 0.0f && step[P_G] == 0.0f && step[P_R] == 0.0f && (!Blend || step[P_A] == 0.0f);
  const __m128i flat_bg_c = _mm_packs_epi32(plane(P_B, zero), plane(P_G, zero));
  const __m128i flat_ra_c = _mm_packs_epi32(plane(P_R, zero), Blend ? plane(P_A, zero) : _mm_setzero_si128());
  const bool white = flat_colour && _mm_movemask_epi8(_mm_cmpeq_epi16(flat_bg_c, i255)) == 0xFFFF &&
                     (_mm_movemask_epi8(_mm_cmpeq_epi16(flat_ra_c, i255)) & (Blend ? 0xFFFF : 0xFF)) == (Blend ? 0xFFFF : 0xFF);
  const bool fog_flat = step[P_FOG] == 0.0f;
  const __m128i fog32 = plane(P_FOG, zero);
  const __m128i flat_fog = _mm_packs_epi32(fog32, fog32), flat_nfog = _mm_sub_epi16(i255, flat_fog);
  const bool unfogged = fog_flat && _mm_cvtsi128_si32(fog32) == 255;
  alignas(16) int32_t xa[4], xb[4], ya[4], yb[4], nx[4], ny[4];
  const bool key = Blend && K != TEX_FLAT && st.key_on;
  int32_t i = 0;
  for (; i <= n; i += 4) {
    // The run's last one to three pixels, where the row has four from i: the lanes past the
    // run are read and written back as they were.
    const int32_t left = n + 1 - i;
    if (left < 4 && i + 4 > room) break;
    const __m128 fi = _mm_add_ps(_mm_set1_ps(float(i)), lanes);
    const __m128 in_run = left >= 4 ? _mm_castsi128_ps(_mm_set1_epi32(-1)) : _mm_cmplt_ps(lanes, _mm_set1_ps(float(left)));
    // Without the depth test (a translucent call only) every pixel of the run is seen.
    __m128 z = zero, old_z = zero, seen = in_run;
    int32_t mask = _mm_movemask_ps(in_run);
    if (Blend ? zp != nullptr : true) {
      z = _mm_add_ps(_mm_set1_ps(base[P_Z]), _mm_mul_ps(_mm_set1_ps(step[P_Z]), fi));
      old_z = _mm_loadu_ps(zp + i);
      seen = _mm_and_ps(_mm_cmple_ps(_mm_sub_ps(z, bias), old_z), in_run);
      mask = _mm_movemask_ps(seen);
      if (mask == 0) continue;
    }
    __m128i tex_bg, tex_ra; // the filtered texels: blue, green; red, alpha
    if constexpr (K == TEX_FLAT) {
      tex_bg = flat_bg, tex_ra = flat_ra;
    } else {
    __m128 u = _mm_add_ps(_mm_set1_ps(base[P_U]), _mm_mul_ps(_mm_set1_ps(step[P_U]), fi));
    __m128 v = _mm_add_ps(_mm_set1_ps(base[P_V]), _mm_mul_ps(_mm_set1_ps(step[P_V]), fi));
    const __m128 q = _mm_add_ps(_mm_set1_ps(base[P_Q]), _mm_mul_ps(_mm_set1_ps(step[P_Q]), fi));
    const __m128 inv = _mm_div_ps(one, q), some = _mm_cmpneq_ps(q, zero);
    u = _mm_and_ps(_mm_mul_ps(u, inv), some), v = _mm_and_ps(_mm_mul_ps(v, inv), some);
    const __m128 fu = _mm_mul_ps(u, fw), fv = _mm_mul_ps(v, fh);
    const __m128 cu = _mm_sub_ps(fu, half), cv = _mm_sub_ps(fv, half);
    __m128 okx, oky;
    if (key) {
      _mm_store_si128(reinterpret_cast<__m128i*>(nx), _mm_and_si128(floor4(fu, &okx), wm));
      _mm_store_si128(reinterpret_cast<__m128i*>(ny), _mm_and_si128(floor4(fv, &oky), hm));
      // The key is on only where the texture has one; no branch on each texel.
      int32_t keyed = 0;
      for (int32_t k = 0; k < 4; k++) {
        const uint8_t* row = l.px + size_t(ny[k]) * size_t(l.pitch);
        uint32_t texel;
        if constexpr (K == TEX_565) {
          uint16_t t16;
          memcpy(&t16, row + size_t(nx[k]) * 2, 2);
          texel = t16;
        } else {
          texel = row[nx[k]];
        }
        keyed |= int32_t(texel == px.key) << k;
      }
      mask &= ~keyed;
      if (mask == 0) continue;
      static const int32_t kLanes[16][4] = {{0, 0, 0, 0}, {-1, 0, 0, 0}, {0, -1, 0, 0}, {-1, -1, 0, 0},
                                            {0, 0, -1, 0}, {-1, 0, -1, 0}, {0, -1, -1, 0}, {-1, -1, -1, 0},
                                            {0, 0, 0, -1}, {-1, 0, 0, -1}, {0, -1, 0, -1}, {-1, -1, 0, -1},
                                            {0, 0, -1, -1}, {-1, 0, -1, -1}, {0, -1, -1, -1}, {-1, -1, -1, -1}};
      seen = _mm_castsi128_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(kLanes[mask])));
    }
    const __m128i x0 = floor4(cu, &okx), y0 = floor4(cv, &oky);
    const __m128i fx = _mm_and_si128(_mm_cvttps_epi32(_mm_mul_ps(_mm_sub_ps(cu, _mm_cvtepi32_ps(x0)), k256)), _mm_castps_si128(okx));
    const __m128i fy = _mm_and_si128(_mm_cvttps_epi32(_mm_mul_ps(_mm_sub_ps(cv, _mm_cvtepi32_ps(y0)), k256)), _mm_castps_si128(oky));
    _mm_store_si128(reinterpret_cast<__m128i*>(xa), _mm_and_si128(x0, wm));
    _mm_store_si128(reinterpret_cast<__m128i*>(xb), _mm_and_si128(_mm_add_epi32(x0, ione), wm));
    _mm_store_si128(reinterpret_cast<__m128i*>(ya), _mm_and_si128(y0, hm));
    _mm_store_si128(reinterpret_cast<__m128i*>(yb), _mm_and_si128(_mm_add_epi32(y0, ione), hm));
    // The weights: x's twice, y's as 256 - wy over wy.
    const __m128i wx = _mm_packs_epi32(fx, fx), iwx = _mm_sub_epi16(_mm_set1_epi16(256), wx);
    const __m128i wy = _mm_packs_epi32(_mm_sub_epi32(i256, fy), fy);
    if constexpr (K == TEX_565) {
      // Put into the lanes from registers: eight stores read back as one would stall.
      __m128i left = _mm_setzero_si128(), right = _mm_setzero_si128();
      auto texel = [](const uint8_t* row, int32_t x) {
        uint16_t t;
        memcpy(&t, row + size_t(x) * 2, 2);
        return int32_t(t);
      };
#define VOBRA_TEXELS(k)                                                                                     \
  {                                                                                                         \
    const uint8_t *ra = l.px + size_t(ya[k]) * size_t(l.pitch), *rb = l.px + size_t(yb[k]) * size_t(l.pitch); \
    left = _mm_insert_epi16(left, texel(ra, xa[k]), k), right = _mm_insert_epi16(right, texel(ra, xb[k]), k);   \
    left = _mm_insert_epi16(left, texel(rb, xa[k]), k + 4);                                                  \
    right = _mm_insert_epi16(right, texel(rb, xb[k]), k + 4);                                                \
  }
      VOBRA_TEXELS(0) VOBRA_TEXELS(1) VOBRA_TEXELS(2) VOBRA_TEXELS(3)
#undef VOBRA_TEXELS
      __m128i lb, lg, lr, rb, rg, rr;
      expand565x8(left, &lb, &lg, &lr);
      expand565x8(right, &rb, &rg, &rr);
      tex_bg = _mm_packs_epi32(filter4(lb, rb, wx, iwx, wy), filter4(lg, rg, wx, iwx, wy));
      tex_ra = _mm_packs_epi32(filter4(lr, rr, wx, iwx, wy), _mm_set1_epi32(255)); // four 255 give 255
    } else {
      static_assert(K == TEX_P8, "the vector loop reads 8-bit, 565 or one-value texels");
      // The palette's colours put into the lanes from registers, as the 565 texels are.
      const uint32_t* pal = px.palette;
      auto pair = [&](int32_t k, int32_t j, const int32_t* ys, const int32_t* xs) {
        const uint8_t *rk = l.px + size_t(ys[k]) * size_t(l.pitch), *rj = l.px + size_t(ys[j]) * size_t(l.pitch);
        return _mm_unpacklo_epi32(_mm_cvtsi32_si128(int32_t(pal[rk[xs[k]]])), _mm_cvtsi32_si128(int32_t(pal[rj[xs[j]]])));
      };
      auto lanes4 = [&](const int32_t* ys, const int32_t* xs) {
        return _mm_unpacklo_epi64(pair(0, 1, ys, xs), pair(2, 3, ys, xs));
      };
      const __m128i a00 = lanes4(ya, xa), a10 = lanes4(ya, xb), a01 = lanes4(yb, xa), a11 = lanes4(yb, xb);
      auto channel = [&](int32_t shift) {
        auto ch = [&](__m128i t) { return _mm_and_si128(_mm_srli_epi32(t, shift), byte); };
        return filter4(_mm_packs_epi32(ch(a00), ch(a01)), _mm_packs_epi32(ch(a10), ch(a11)), wx, iwx, wy);
      };
      tex_bg = _mm_packs_epi32(channel(0), channel(8));
      tex_ra = _mm_packs_epi32(channel(16), Blend ? channel(24) : _mm_setzero_si128());
    }
    }
    // The colour's four planes, modulated by the texels.
    __m128i c_bg = flat_bg_c, c_ra = flat_ra_c;
    if (!flat_colour) {
      c_bg = _mm_packs_epi32(plane(P_B, fi), plane(P_G, fi));
      c_ra = _mm_packs_epi32(plane(P_R, fi), Blend ? plane(P_A, fi) : _mm_setzero_si128());
    }
    __m128i bg = tex_bg, ra = tex_ra;
    if (!white) {
      bg = div255(_mm_add_epi16(_mm_mullo_epi16(tex_bg, c_bg), i127));
      ra = div255(_mm_add_epi16(_mm_mullo_epi16(tex_ra, c_ra), i127));
    }
    [[maybe_unused]] const __m128i alpha = _mm_srli_si128(ra, 8); // lanes 0-3, before the fog
    if ((!Blend || st.fog) && !unfogged) {
      __m128i f = flat_fog, nf = flat_nfog;
      if (!fog_flat) {
        const __m128i f32 = plane(P_FOG, fi);
        f = _mm_packs_epi32(f32, f32), nf = _mm_sub_epi16(i255, f);
      }
      bg = mix(bg, f, fog_bg, nf), ra = mix(ra, f, fog_ra, nf);
    }
    __m128i b = bg, g = _mm_srli_si128(bg, 8), r = ra;
    uint8_t* at = p + size_t(i) * 2;
    const __m128i old = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(at));
    if constexpr (Blend) {
      __m128i db, dg, dr;
      expand565x8(old, &db, &dg, &dr);
      const __m128i fsd = _mm_unpacklo_epi16(factor4(st.fs, alpha), factor4(st.fd, alpha));
      b = blend4(b, db, fsd), g = blend4(g, dg, fsd), r = blend4(r, dr, fsd);
    }
    const __m128i out = _mm_or_si128(_mm_or_si128(_mm_slli_epi16(_mm_and_si128(r, _mm_set1_epi16(0xF8)), 8),
                                                  _mm_slli_epi16(_mm_and_si128(g, _mm_set1_epi16(0xFC)), 3)),
                                     _mm_srli_epi16(b, 3));
    const __m128i m16 = _mm_packs_epi32(_mm_castps_si128(seen), _mm_castps_si128(seen));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(at), _mm_or_si128(_mm_and_si128(m16, out), _mm_andnot_si128(m16, old)));
    if constexpr (!Blend) _mm_storeu_ps(zp + i, _mm_or_ps(_mm_and_ps(seen, z), _mm_andnot_ps(seen, old_z)));
  }
  return i;
}
#endif

ALWAYS_INLINE void prefetch(const void* p) {
#if defined(__SSE2__)
  _mm_prefetch(static_cast<const char*>(p), _MM_HINT_T0);
#else
  (void)p;
#endif
}

template <TexKind K, bool Linear, bool Persp, bool Opaque = false, bool Blend = false> void fill_rows(Raster& r, Tri& t) {
  const Pix px = pix_of(r);
  const States& st = px.st;
  float step[PLANES];
  for (int32_t k = 0; k < PLANES; k++) step[k] = narrow(t.dx[k]);
  for (int32_t y = t.y1; y <= t.y2; y++) {
    if (!owns_row(r, y)) {
      for (int32_t i = 0; i < 3; i++) t.row[i] += t.stepy[i];
      continue;
    }
    int64_t lo = 0, hi = int64_t(t.x2) - t.x1;
    for (int32_t i = 0; i < 3 && lo <= hi; i++) {
      const int64_t have = t.row[i] + t.bias[i];
      const int64_t sx = t.stepx[i];
      if (sx > 0) {
        if (have < 0) lo = std::max(lo, (-have + sx - 1) / sx);
      } else if (sx < 0) {
        if (have < 0) hi = -1;
        else hi = std::min(hi, have / -sx);
      } else if (have < 0) {
        hi = -1;
      }
    }
    for (int32_t i = 0; i < 3; i++) t.row[i] += t.stepy[i];
    if (lo > hi) continue;
    const double ry = double(y - t.y1), rx = double(lo);
    float base[PLANES];
#if defined(__SSE2__)
    // Two planes at a time, each step as narrow() and the line below take it.
    const __m128d vy = _mm_set1_pd(ry), vx = _mm_set1_pd(rx);
    const __m128d most = _mm_set1_pd(double(std::numeric_limits<float>::max())), least = _mm_sub_pd(_mm_setzero_pd(), most);
    for (int32_t k = 0; k + 1 < PLANES; k += 2) {
      __m128d v = _mm_add_pd(_mm_add_pd(_mm_loadu_pd(t.at + k), _mm_mul_pd(_mm_loadu_pd(t.dy + k), vy)),
                             _mm_mul_pd(_mm_loadu_pd(t.dx + k), vx));
      v = _mm_max_pd(least, _mm_min_pd(most, v)); // NaN stays: the second operand is taken
      _mm_storel_pi(reinterpret_cast<__m64*>(base + k), _mm_cvtpd_ps(v));
    }
    static_assert(PLANES % 2 == 1, "the last plane alone");
    base[PLANES - 1] = narrow(t.at[PLANES - 1] + t.dy[PLANES - 1] * ry + t.dx[PLANES - 1] * rx);
#else
    for (int32_t k = 0; k < PLANES; k++) base[k] = narrow(t.at[k] + t.dy[k] * ry + t.dx[k] * rx);
#endif
    const int32_t x0 = t.x1 + int32_t(lo), n = int32_t(hi - lo);
    uint8_t* p = r.t.px + size_t(y) * size_t(r.t.pitch) + size_t(x0) * 2;
    float* zp = st.z_on ? &r.d->depth[size_t(y) * size_t(r.d->width) + size_t(x0)] : nullptr;
    // The same columns two of this raster's rows further down are asked for while this row is drawn.
    const int32_t ahead = 2 * std::max(1, r.bands);
    if (y + ahead <= t.y2) {
      const uint8_t* pa = p + size_t(ahead) * size_t(r.t.pitch);
      for (int32_t k = 0; k <= n; k += 32) prefetch(pa + size_t(k) * 2);
      prefetch(pa + size_t(n) * 2);
      if (zp) {
        const float* za = zp + size_t(ahead) * size_t(r.d->width);
        for (int32_t k = 0; k <= n; k += 16) prefetch(za + k);
        prefetch(za + n);
      }
    }
    int32_t i = 0;
#if defined(__SSE2__)
    if constexpr (Opaque || Blend)
      if (K == TEX_FLAT || (px.l.wmask >= 0 && px.l.hmask >= 0)) {
        // room: the pixels of the row from x0 (the depth rows are as wide as the target's).
        i = std::min(n + 1, quads<K, Blend>(px, base, step, p, zp, n, r.t.width - x0));
        p += size_t(i) * 2;
      }
#endif
    for (; i <= n; i++, p += 2) {
      const float fi = float(i);
      const float z = base[P_Z] + step[P_Z] * fi;
      float* zw = nullptr;
      if (zp) {
        zw = zp + i;
        // A hidden pixel needs nothing else.
        if (Opaque ? !(z - st.zbias <= *zw) : !depth_passes(st, z, zw)) continue;
      }
      const Lanes c = lanes_at(&base[P_B], &step[P_B], fi);
      const float fog = base[P_FOG] + step[P_FOG] * fi;
      float u = 0.0f, v = 0.0f;
      if constexpr (K != TEX_NONE) {
        u = base[P_U] + step[P_U] * fi;
        v = base[P_V] + step[P_V] * fi;
        if constexpr (Persp) {
          const float q = base[P_Q] + step[P_Q] * fi;
          if (q != 0.0f) {
            const float inv = 1.0f / q;
            u *= inv, v *= inv;
          } else {
            u = v = 0.0f;
          }
        }
      }
      shade<K, Linear, Opaque>(px, p, zw, z, c, fog, u, v);
    }
  }
}

using FillFn = void (*)(Raster&, Tri&);

template <TexKind K> FillFn fill_of(bool linear, bool persp, bool opaque = false, bool blend = false) {
  if constexpr (K == TEX_P8 || K == TEX_565) {
    if (linear && persp && opaque) return fill_rows<K, true, true, true>;
    if (linear && persp && blend) return fill_rows<K, true, true, false, true>;
  }
  if (linear) return persp ? fill_rows<K, true, true> : fill_rows<K, true, false>;
  return persp ? fill_rows<K, false, true> : fill_rows<K, false, false>;
}

void fill_triangle(Raster& r, Vtx a, Vtx b, Vtx c) {
  int64_t area = edge(a, b, c.X, c.Y);
  if (area == 0) return;
  const uint32_t cull = r.d->rs[HOST_D3DRS_CULLMODE];
  if ((cull == HOST_D3DCULL_CW && area > 0) || (cull == HOST_D3DCULL_CCW && area < 0)) return;
  if (area < 0) std::swap(b, c), area = -area;
  const Vtx v[3] = {a, b, c};
  choose_level(r, v, area);
  const int32_t minx = std::min({a.X, b.X, c.X}), maxx = std::max({a.X, b.X, c.X});
  const int32_t miny = std::min({a.Y, b.Y, c.Y}), maxy = std::max({a.Y, b.Y, c.Y});
  Tri t;
  t.x1 = std::max(r.t.clip[0], (minx + 15) >> 4), t.x2 = std::min(r.t.clip[2] - 1, maxx >> 4);
  t.y1 = std::max(r.t.clip[1], (miny + 15) >> 4), t.y2 = std::min(r.t.clip[3] - 1, maxy >> 4);
  if (t.x1 > t.x2 || t.y1 > t.y2) return;
  // Edge i lies opposite vertex i; a top or left edge owns the pixels on it.
  const Vtx* ea[3] = {&v[1], &v[2], &v[0]};
  const Vtx* eb[3] = {&v[2], &v[0], &v[1]};
  for (int32_t i = 0; i < 3; i++) {
    const int32_t dx = eb[i]->X - ea[i]->X, dy = eb[i]->Y - ea[i]->Y;
    const bool top_left = (dy == 0 && dx > 0) || dy < 0;
    t.bias[i] = top_left ? 0 : -1;
    t.stepx[i] = -int64_t(dy) * 16;
    t.stepy[i] = int64_t(dx) * 16;
    t.row[i] = edge(*ea[i], *eb[i], int64_t(t.x1) * 16, int64_t(t.y1) * 16);
  }
  // The rows' depth and colour lines are asked for now, so that their misses overlap.
  for (int32_t y = t.y1; y <= t.y2; y++) {
    if (!owns_row(r, y)) continue;
    const uint8_t* row = r.t.px + size_t(y) * size_t(r.t.pitch);
    prefetch(row + size_t(t.x1) * 2), prefetch(row + size_t(t.x2) * 2);
    if (r.st.z_on) {
      const float* z = &r.d->depth[size_t(y) * size_t(r.d->width)];
      prefetch(z + t.x1), prefetch(z + t.x2);
    }
  }
  // Edge i over the area is the weight of vertex i; the weights sum to one, so a plane is
  // vertex 0's value plus the differences of the others weighted (a flat value stays exact).
  const bool persp = r.st.persp;
  double val[3][PLANES];
  for (int32_t i = 0; i < 3; i++) {
    const Vtx& p = v[i];
    const double q = persp ? p.rhw : 1.0;
    const double in[PLANES] = {p.c[3], p.c[2], p.c[1], p.c[0], p.z, p.fog, p.u * q, p.v * q, q};
    std::copy(std::begin(in), std::end(in), val[i]);
  }
  const double inv = 1.0 / double(area);
  for (int32_t k = 0; k < PLANES; k++) {
    const double d1 = val[1][k] - val[0][k], d2 = val[2][k] - val[0][k];
    t.at[k] = val[0][k] + (d1 * double(t.row[1]) + d2 * double(t.row[2])) * inv;
    t.dx[k] = (d1 * double(t.stepx[1]) + d2 * double(t.stepx[2])) * inv;
    t.dy[k] = (d1 * double(t.stepy[1]) + d2 * double(t.stepy[2])) * inv;
  }
  const bool linear = linear_filter(r);
  FillFn fill;
  switch (r.s.on ? r.s.kind : TEX_NONE) {
  case TEX_NONE: fill = fill_rows<TEX_NONE, false, false>; break;
  case TEX_P8: fill = fill_of<TEX_P8>(linear, persp, opaque_call(r), blend_call(r)); break;
  case TEX_565: fill = fill_of<TEX_565>(linear, persp, opaque_call(r), blend_call(r)); break;
  case TEX_X8888: fill = fill_of<TEX_X8888>(linear, persp); break;
  case TEX_FLAT:
    if (flat_blend_call(r)) fill = persp ? fill_rows<TEX_FLAT, false, true, false, true> : fill_rows<TEX_FLAT, false, false, false, true>;
    else fill = persp ? fill_rows<TEX_FLAT, false, true> : fill_rows<TEX_FLAT, false, false>;
    break;
  default: fill = fill_of<TEX_OTHER>(linear, persp); break;
  }
  fill(r, t);
}

int32_t round_px(double v) { return int32_t(std::floor(v + 0.5)); }

void draw_point(Raster& r, const Vtx& a) {
  r.minified = false;
  const int32_t x = round_px(a.x), y = round_px(a.y);
  if (inside_clip(r, x, y)) shade_one(r, x, y, a.z, a.c, a.fog, a.u, a.v);
}

// One pixel per step along the major axis; the last pixel is left out.
void draw_line(Raster& r, const Vtx& a, const Vtx& b) {
  const int32_t x0 = round_px(a.x), y0 = round_px(a.y), x1 = round_px(b.x), y1 = round_px(b.y);
  const int32_t n = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
  r.level = 0;
  r.minified = false;
  for (int32_t i = 0; i < n; i++) {
    const double t = double(i) / double(n);
    const int32_t x = x0 + int32_t(std::floor(double(x1 - x0) * t + 0.5));
    const int32_t y = y0 + int32_t(std::floor(double(y1 - y0) * t + 0.5));
    if (!inside_clip(r, x, y)) continue;
    double c[4];
    for (int32_t k = 0; k < 4; k++) c[k] = a.c[k] + (b.c[k] - a.c[k]) * t;
    shade_one(r, x, y, a.z + (b.z - a.z) * t, c, a.fog + (b.fog - a.fog) * t, a.u + (b.u - a.u) * t,
              a.v + (b.v - a.v) * t);
  }
}

void triangle(Raster& r, const Vtx& a, const Vtx& b, const Vtx& c) {
  switch (r.d->rs[HOST_D3DRS_FILLMODE]) {
  case HOST_D3DFILL_POINT:
    r.level = 0;
    draw_point(r, a), draw_point(r, b), draw_point(r, c);
    break;
  case HOST_D3DFILL_WIREFRAME: draw_line(r, a, b), draw_line(r, b, c), draw_line(r, c, a); break;
  default: fill_triangle(r, a, b, c); break;
  }
}

// A P8 or 565 texture of at most 128 × 128 texels whose every level holds one texel value
// becomes TEX_FLAT; the scan stops at the first other value.
void flatten(Sampler* s) {
  const int32_t bytes = s->kind == TEX_P8 ? 1 : 2;
  const Level& first = s->levels[0];
  if (first.w < 1 || first.h < 1 || first.w > 128 || first.h > 128) return;
  uint32_t value = 0;
  memcpy(&value, first.px, size_t(bytes));
  for (int32_t i = 0; i < s->level_count; i++) {
    const Level& l = s->levels[i];
    if (l.w < 1 || l.h < 1) return;
    for (int32_t y = 0; y < l.h; y++) {
      const uint8_t* row = l.px + size_t(y) * size_t(l.pitch);
      for (int32_t x = 0; x < l.w; x++) {
        uint32_t v = 0;
        memcpy(&v, row + size_t(x) * size_t(bytes), size_t(bytes));
        if (v != value) return;
      }
    }
  }
  s->flat = s->kind == TEX_P8 ? s->palette[value & 0xFF] : 0xFF000000u | expand565(value);
  s->flat_keyed = s->has_key && value == s->key;
  s->kind = TEX_FLAT;
}

bool setup_sampler(Device& d, Sampler* s) {
  s->on = false;
  host_D3DTexture* t = d.texture;
  if (!g.textures.live(t) || d.tss[HOST_D3DTSS_COLOROP] == HOST_D3DTOP_DISABLE) return true;
  host_DDSurfaceDesc desc;
  host_DDSurface* surf = t->surf;
  if (host_DDSurfaceGetSurfaceDesc(surf, &desc) != HOST_DD_OK) return true;
  const host_DDPixelFormat& f = desc.format;
  if (f.flags & HOST_DDPF_FOURCC) return true;
  s->p8 = (f.flags & HOST_DDPF_PALETTEINDEXED8) != 0;
  s->fmt = format_of(f);
  if (s->fmt.bytes < 1 || s->fmt.bytes > 4) return true;
  if (s->p8) {
    host_DDPalette* pal = nullptr;
    host_DDPaletteEntry e[256] = {};
    if (host_DDSurfaceGetPalette(surf, &pal) == HOST_DD_OK) {
      host_DDPaletteGetEntries(pal, 0, 256, e);
      const bool alpha = (host_DDPaletteCaps(pal) & HOST_DDPCAPS_ALPHA) != 0;
      host_DDPaletteRelease(pal);
      for (int32_t i = 0; i < 256; i++)
        s->palette[i] = uint32_t(alpha ? e[i].flags : 255) << 24 | uint32_t(e[i].red) << 16 |
                        uint32_t(e[i].green) << 8 | e[i].blue;
    } else {
      for (uint32_t& p : s->palette) p = 0xFF000000u;
    }
  }
  uint32_t low = 0, high = 0;
  s->has_key = host_DDSurfaceGetColorKey(surf, HOST_DDCKEY_SRCBLT, &low, &high) == HOST_DD_OK;
  s->key = low;
  s->level_count = 0;
  host_DDSurface* level = surf;
  host_DDSurfaceAddRef(level);
  while (level && s->level_count < MAX_MIPS) {
    host_DDSurfaceDesc ld;
    if (host_DDSurfaceLock(level, nullptr, &ld, HOST_DDLOCK_WAIT) != HOST_DD_OK) break;
    auto mask = [](int32_t n) { return n > 0 && (n & (n - 1)) == 0 ? n - 1 : -1; };
    s->levels[s->level_count++] = {static_cast<const uint8_t*>(ld.surface), ld.width, ld.height, ld.pitch,
                                   mask(ld.width), mask(ld.height)};
    host_DDSurfaceUnlock(level, nullptr); // system memory: the pixels stay where they are
    host_DDSurface* next = nullptr;
    host_DDSurfaceGetAttachedSurface(level, HOST_DDSCAPS_MIPMAP, &next);
    host_DDSurfaceRelease(level);
    level = next;
  }
  if (level) host_DDSurfaceRelease(level);
  if (!s->level_count) return true;
  const Format& m = s->fmt;
  auto is = [](const Channel& c, uint32_t mask) { return c.mask == mask; };
  s->kind = TEX_OTHER;
  if (s->p8 && m.bytes == 1) s->kind = TEX_P8;
  else if (!s->p8 && m.bytes == 2 && is(m.r, 0xF800) && is(m.g, 0x07E0) && is(m.b, 0x001F) && !m.a.bits) s->kind = TEX_565;
  else if (!s->p8 && m.bytes == 4 && is(m.r, 0xFF0000) && is(m.g, 0xFF00) && is(m.b, 0xFF) && !m.a.bits) s->kind = TEX_X8888;
  if (s->kind == TEX_P8 || s->kind == TEX_565) flatten(s);
  s->linear_mag = d.tss[HOST_D3DTSS_MAGFILTER] == HOST_D3DTFG_LINEAR;
  s->linear_min = d.tss[HOST_D3DTSS_MINFILTER] == HOST_D3DTFG_LINEAR;
  s->mip = d.tss[HOST_D3DTSS_MIPFILTER] == HOST_D3DTFP_POINT || d.tss[HOST_D3DTSS_MIPFILTER] == HOST_D3DTFP_LINEAR;
  s->on = true;
  return true;
}

// Locks the target for one primitive call; false (and an error) while someone else holds it.
uint32_t begin_raster(Device& d, Raster* r) {
  r->d = &d;
  if (host_DDSurfaceIsLocked(d.target)) return HOST_DD_ERR_WASSTILLDRAWING;
  host_DDSurfaceDesc desc;
  const uint32_t rc = host_DDSurfaceLock(d.target, nullptr, &desc, HOST_DDLOCK_WAIT);
  if (rc != HOST_DD_OK) return rc;
  if (desc.format.bit_count != 16) {
    host_DDSurfaceUnlock(d.target, nullptr);
    return HOST_DD_ERR_UNSUPPORTED;
  }
  r->t.px = static_cast<uint8_t*>(desc.surface);
  r->t.pitch = desc.pitch;
  r->t.width = std::min(desc.width, d.width);
  r->t.height = std::min(desc.height, d.height);
  r->t.fmt = format_of(desc.format);
  r->t.clip[0] = 0, r->t.clip[1] = 0, r->t.clip[2] = r->t.width, r->t.clip[3] = r->t.height;
  if (d.current && d.current->set) {
    const host_D3DViewportDesc& v = d.current->desc;
    r->t.clip[0] = std::max(0, v.x);
    r->t.clip[1] = std::max(0, v.y);
    r->t.clip[2] = int32_t(std::min<int64_t>(r->t.width, int64_t(v.x) + v.width));
    r->t.clip[3] = int32_t(std::min<int64_t>(r->t.height, int64_t(v.y) + v.height));
  }
  setup_sampler(d, &r->s);
  r->st = states_of(d);
  r->st.key_on = r->st.key && r->s.on && r->s.has_key;
  const Format& t = r->t.fmt;
  r->t.is565 = t.r.mask == 0xF800 && t.g.mask == 0x07E0 && t.b.mask == 0x001F;
  return HOST_DD_OK;
}

struct Prims {
  uint32_t type;
  const host_D3DTLVertex* vs;
  const uint16_t* idx;
  uint32_t n; // vertices, or indices
};

// Every primitive of the call, in submission order, cut to r's clip rectangle.
void draw_prims(Raster& r, const Prims& p) {
  auto at = [&](uint32_t i, Vtx* out) { return make_vtx(p.vs[p.idx ? p.idx[i] : i], out); };
  const uint32_t n = p.n;
  Vtx a, b, c;
  if (p.type == HOST_D3DPT_TRIANGLELIST) {
    for (uint32_t i = 0; i + 2 < n; i += 3)
      if (at(i, &a) && at(i + 1, &b) && at(i + 2, &c)) triangle(r, a, b, c);
  } else if (p.type == HOST_D3DPT_TRIANGLEFAN) {
    if (n >= 3 && at(0, &a))
      for (uint32_t i = 1; i + 1 < n; i++)
        if (at(i, &b) && at(i + 1, &c)) triangle(r, a, b, c);
  } else if (p.type == HOST_D3DPT_LINELIST) {
    for (uint32_t i = 0; i + 1 < n; i += 2)
      if (at(i, &a) && at(i + 1, &b)) draw_line(r, a, b);
  }
}

// Row bands: a call whose vertices span enough pixels is drawn by several threads, each
// owning every bands-th row (interleaved, so that the work of a call is shared evenly) and
// drawing every primitive of the call in submission order, so each pixel sees the same writes
// in the same order as with one thread; a triangle's planes start from its own first row in
// every band, so every value is the one-thread value.
constexpr int64_t BAND_MIN_PIXELS = 16384;
constexpr int32_t MAX_BANDS = 8;

// The workers and the caller wait for each other by spinning a short while before they sleep:
// a frame's calls follow each other within microseconds, and waking a sleeping thread costs
// the caller a system call each. A worker sleeping is woken; one spinning sees the call.
class BandPool {
 public:
  ~BandPool() {
    {
      std::lock_guard<std::mutex> lock(m_);
      quit_.store(true, std::memory_order_release);
    }
    go_.notify_all();
    for (std::thread& t : threads_) t.join();
  }
  // Runs job(0 .. bands - 1), band 0 on the calling thread.
  void run(int32_t bands, const std::function<void(int32_t)>& job) {
    std::unique_lock<std::mutex> lock(m_);
    while (int32_t(threads_.size()) < bands - 1) {
      const int32_t index = int32_t(threads_.size()) + 1;
      threads_.emplace_back([this, index] { work(index); });
    }
    job_ = &job;
    pending_.store(bands - 1, std::memory_order_relaxed);
    // The call's number and band count in one word, so that a worker reads both at once.
    call_.store(((call_.load(std::memory_order_relaxed) >> 8) + 1) << 8 | uint64_t(bands), std::memory_order_release);
    lock.unlock();
    if (sleepers_.load(std::memory_order_acquire) > 0) go_.notify_all();
    job(0);
    for (int32_t spin = 0; pending_.load(std::memory_order_acquire) != 0; ++spin) {
      if (spin < SPINS) {
        pause();
        continue;
      }
      lock.lock();
      done_.wait(lock, [this] { return pending_.load(std::memory_order_acquire) == 0; });
      lock.unlock();
      break;
    }
  }

 private:
  static constexpr int32_t SPINS = 1024; // pauses: some tens of microseconds

  static void pause() {
#if defined(__SSE2__)
    _mm_pause();
#endif
  }

  void work(int32_t index) {
    uint64_t seen = 0;
    for (;;) {
      uint64_t call = call_.load(std::memory_order_acquire);
      for (int32_t spin = 0; call == seen && spin < SPINS && !quit_.load(std::memory_order_acquire); ++spin) {
        pause();
        call = call_.load(std::memory_order_acquire);
      }
      if (call == seen) {
        std::unique_lock<std::mutex> lock(m_);
        sleepers_.fetch_add(1, std::memory_order_acq_rel);
        go_.wait(lock, [&] { return quit_.load(std::memory_order_acquire) || call_.load(std::memory_order_acquire) != seen; });
        sleepers_.fetch_sub(1, std::memory_order_acq_rel);
        call = call_.load(std::memory_order_acquire);
      }
      if (quit_.load(std::memory_order_acquire)) return;
      seen = call;
      if (index >= int32_t(call & 0xff)) continue;
      // The caller waits for this band before it sets the next call: job_ stays this call's.
      (*job_)(index);
      if (pending_.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        std::lock_guard<std::mutex> lock(m_);
        done_.notify_one();
      }
    }
  }
  std::mutex m_;
  std::condition_variable go_, done_;
  std::vector<std::thread> threads_;
  const std::function<void(int32_t)>* job_ = nullptr;
  std::atomic<uint64_t> call_{0};
  std::atomic<int32_t> pending_{0};
  std::atomic<int32_t> sleepers_{0};
  std::atomic<bool> quit_{false};
};

BandPool& band_pool() {
  static BandPool pool;
  return pool;
}

// Asked once: the library reads the system's processor list at every call.
int32_t default_bands() {
  static const int32_t bands = [] {
    const uint32_t n = std::thread::hardware_concurrency();
    return n < 1 ? 1 : n > uint32_t(MAX_BANDS) ? MAX_BANDS : int32_t(n);
  }();
  return bands;
}

// The rows [y1, y2) of the clip rectangle that the call's vertices reach, and its pixels.
int64_t reach(const Raster& r, const Prims& p, int32_t* y1, int32_t* y2) {
  float lo = MAX_COORD, hi = -MAX_COORD, left = MAX_COORD, right = -MAX_COORD;
  for (uint32_t i = 0; i < p.n; i++) {
    const host_D3DTLVertex& v = p.vs[p.idx ? p.idx[i] : i];
    if (!(std::fabs(v.sx) < MAX_COORD) || !(std::fabs(v.sy) < MAX_COORD)) continue;
    lo = std::min(lo, v.sy), hi = std::max(hi, v.sy), left = std::min(left, v.sx), right = std::max(right, v.sx);
  }
  if (lo > hi) return 0;
  *y1 = std::max(r.t.clip[1], int32_t(std::floor(lo)));
  *y2 = std::min(r.t.clip[3], int32_t(std::floor(hi)) + 2);
  const int32_t x1 = std::max(r.t.clip[0], int32_t(std::floor(left))), x2 = std::min(r.t.clip[2], int32_t(std::floor(right)) + 2);
  if (*y1 >= *y2 || x1 >= x2) return 0;
  return int64_t(*y2 - *y1) * (x2 - x1);
}

uint32_t draw(Device& d, uint32_t type, const host_D3DTLVertex* vs, uint32_t count, const uint16_t* idx,
              uint32_t icount) {
  if (g.backend == HOST_D3D_RECORDER) return HOST_DD_OK;
  Raster r{};
  const uint32_t rc = begin_raster(d, &r);
  if (rc != HOST_DD_OK) return rc;
  const Prims p = {type, vs, idx, idx ? icount : count};
  const int32_t wanted = g.bands > 0 ? g.bands : default_bands();
  int32_t y1 = 0, y2 = 0;
  const int64_t pixels = wanted > 1 ? reach(r, p, &y1, &y2) : 0;
  const int32_t bands = pixels >= BAND_MIN_PIXELS ? std::min(wanted, y2 - y1) : 1;
  if (bands <= 1) {
    draw_prims(r, p);
  } else {
    const std::function<void(int32_t)> job = [&](int32_t band) {
      Raster own = r;
      own.band = band, own.bands = bands;
      draw_prims(own, p);
    };
    band_pool().run(bands, job);
  }
  host_DDSurfaceUnlock(d.target, nullptr);
  return HOST_DD_OK;
}

} // namespace

// ---- the objects ----

uint32_t host_D3DCreate(host_DD* dd, host_D3D** out) {
  if (!out) return HOST_DD_ERR_INVALIDPARAMS;
  *out = nullptr;
  uint32_t code;
  if (failing(HOST_D3D_OP_CREATE, &code)) return code;
  if (!dd) return HOST_DD_ERR_INVALIDPARAMS;
  log(HOST_D3D_OP_CREATE);
  for (host_D3D& d : g.d3d) {
    if (d.in_use) continue;
    host_DD* held = nullptr;
    if (host_DDQueryInterface4(dd, &held) != HOST_DD_OK) return HOST_DD_ERR_INVALIDPARAMS;
    d = {1, held};
    *out = &d;
    return HOST_DD_OK;
  }
  return HOST_DD_ERR_OUTOFMEMORY;
}

uint32_t host_D3DRelease(host_D3D* d3d) {
  if (!live(d3d, g.d3d)) return 0;
  host_DDRelease(d3d->dd);
  *d3d = {};
  return 0;
}

uint32_t host_D3DEnumDevices(host_D3D* d3d, host_D3DDeviceProc proc, void* context) {
  if (!live(d3d, g.d3d)) return HOST_DD_ERR_INVALIDPARAMS;
  return host_DDEnumDevices(d3d->dd, proc, context);
}

uint32_t host_D3DEnumZBufferFormats(host_D3D* d3d, const host_Guid*, host_D3DFormatProc proc, void* context) {
  if (!live(d3d, g.d3d) || !proc) return HOST_DD_ERR_INVALIDPARAMS;
  for (int32_t i = 0; i < g.z_format_count; i++)
    if (!proc(&g.z_formats[i], context)) break;
  return HOST_DD_OK;
}

uint32_t host_D3DEvictManagedTextures(host_D3D* d3d) {
  if (!live(d3d, g.d3d)) return HOST_DD_ERR_INVALIDPARAMS;
  uint32_t code;
  if (failing(HOST_D3D_OP_EVICT, &code)) return code;
  log(HOST_D3D_OP_EVICT);
  return HOST_DD_OK;
}

uint32_t host_D3DCreateDevice(host_D3D* d3d, const host_Guid* guid, host_DDSurface* target, host_D3DDev** out) {
  if (!out) return HOST_DD_ERR_INVALIDPARAMS;
  *out = nullptr;
  uint32_t code;
  if (failing(HOST_D3D_OP_CREATEDEVICE, &code)) return code;
  host_DDSurfaceDesc desc;
  if (!live(d3d, g.d3d) || !guid || host_DDSurfaceGetSurfaceDesc(target, &desc) != HOST_DD_OK)
    return HOST_DD_ERR_INVALIDPARAMS;
  if (!(desc.caps & HOST_DDSCAPS_3DDEVICE) && g.backend == HOST_D3D_RASTER && desc.format.bit_count != 16)
    return HOST_DD_ERR_UNSUPPORTED;
  for (host_D3DDev& slot : g.devices) {
    if (slot.d.in_use) continue;
    Device& d = slot.d;
    d = Device{};
    d.in_use = 1;
    d.d3d = d3d;
    d.target = target;
    host_DDSurfaceAddRef(target);
    d.width = desc.width, d.height = desc.height;
    host_DDSurface* z = nullptr;
    if (host_DDSurfaceGetAttachedSurface(target, HOST_DDSCAPS_ZBUFFER, &z) == HOST_DD_OK) {
      host_DDSurfaceRelease(z);
      d.has_depth = true;
      if (g.backend == HOST_D3D_RASTER) d.depth.assign(size_t(d.width) * size_t(d.height), 1.0f);
    }
    default_states(d);
    log(HOST_D3D_OP_CREATEDEVICE, d.has_depth ? 1 : 0);
    *out = &slot;
    return HOST_DD_OK;
  }
  return HOST_DD_ERR_OUTOFMEMORY;
}

uint32_t host_D3DCreateViewport(host_D3D* d3d, host_D3DViewport** out) {
  if (!out) return HOST_DD_ERR_INVALIDPARAMS;
  *out = nullptr;
  uint32_t code;
  if (failing(HOST_D3D_OP_CREATEVIEWPORT, &code)) return code;
  if (!live(d3d, g.d3d)) return HOST_DD_ERR_INVALIDPARAMS;
  for (host_D3DViewport& v : g.viewports) {
    if (v.in_use) continue;
    v = {};
    v.in_use = 1;
    log(HOST_D3D_OP_CREATEVIEWPORT);
    *out = &v;
    return HOST_DD_OK;
  }
  return HOST_DD_ERR_OUTOFMEMORY;
}

uint32_t host_D3DDevRelease(host_D3DDev* dev) {
  if (!live_dev(dev)) return 0;
  log(HOST_D3D_OP_RELEASEDEVICE);
  Device& d = dev->d;
  for (host_D3DViewport& v : g.viewports)
    if (v.in_use && v.device == dev) v.device = nullptr;
  host_DDSurfaceRelease(d.target);
  d = Device{};
  return 0;
}

uint32_t host_D3DDevEnumTextureFormats(host_D3DDev* dev, host_D3DFormatProc proc, void* context) {
  if (!live_dev(dev) || !proc) return HOST_DD_ERR_INVALIDPARAMS;
  for (int32_t i = 0; i < g.tex_format_count; i++)
    if (!proc(&g.tex_formats[i], context)) break;
  return HOST_DD_OK;
}

uint32_t host_D3DDevAddViewport(host_D3DDev* dev, host_D3DViewport* vp) {
  uint32_t code;
  if (failing(HOST_D3D_OP_ADDVIEWPORT, &code)) return code;
  if (!live_dev(dev) || !live(vp, g.viewports) || vp->device) return HOST_DD_ERR_INVALIDPARAMS;
  vp->device = dev;
  log(HOST_D3D_OP_ADDVIEWPORT);
  return HOST_DD_OK;
}

uint32_t host_D3DDevDeleteViewport(host_D3DDev* dev, host_D3DViewport* vp) {
  if (!live_dev(dev) || !live(vp, g.viewports) || vp->device != dev) return HOST_DD_ERR_INVALIDPARAMS;
  log(HOST_D3D_OP_DELETEVIEWPORT);
  vp->device = nullptr;
  if (dev->d.current == vp) dev->d.current = nullptr;
  return HOST_DD_OK;
}

uint32_t host_D3DDevSetCurrentViewport(host_D3DDev* dev, host_D3DViewport* vp) {
  uint32_t code;
  if (failing(HOST_D3D_OP_SETCURRENTVIEWPORT, &code)) return code;
  if (!live_dev(dev) || !live(vp, g.viewports) || vp->device != dev) return HOST_DD_ERR_INVALIDPARAMS;
  dev->d.current = vp;
  log(HOST_D3D_OP_SETCURRENTVIEWPORT);
  return HOST_DD_OK;
}

uint32_t host_D3DDevBeginScene(host_D3DDev* dev) {
  uint32_t code;
  if (failing(HOST_D3D_OP_BEGINSCENE, &code)) return code;
  if (!live_dev(dev) || dev->d.in_scene) return HOST_DD_ERR_INVALIDPARAMS;
  dev->d.in_scene = 1;
  log(HOST_D3D_OP_BEGINSCENE);
  return HOST_DD_OK;
}

uint32_t host_D3DDevEndScene(host_D3DDev* dev) {
  uint32_t code;
  if (failing(HOST_D3D_OP_ENDSCENE, &code)) return code;
  if (!live_dev(dev) || !dev->d.in_scene) return HOST_DD_ERR_INVALIDPARAMS;
  dev->d.in_scene = 0;
  log(HOST_D3D_OP_ENDSCENE);
  return HOST_DD_OK;
}

uint32_t host_D3DDevSetRenderState(host_D3DDev* dev, uint32_t state, uint32_t value) {
  uint32_t code;
  if (failing(HOST_D3D_OP_RENDERSTATE, &code)) return code;
  if (!live_dev(dev) || state >= HOST_D3DRS_COUNT) return HOST_DD_ERR_INVALIDPARAMS;
  dev->d.rs[state] = value;
  log(HOST_D3D_OP_RENDERSTATE, state, value);
  return HOST_DD_OK;
}

uint32_t host_D3DDevGetRenderState(host_D3DDev* dev, uint32_t state, uint32_t* value) {
  if (!live_dev(dev) || state >= HOST_D3DRS_COUNT || !value) return HOST_DD_ERR_INVALIDPARAMS;
  *value = dev->d.rs[state];
  return HOST_DD_OK;
}

uint32_t host_D3DDevSetTextureStageState(host_D3DDev* dev, uint32_t stage, uint32_t state, uint32_t value) {
  uint32_t code;
  if (failing(HOST_D3D_OP_STAGESTATE, &code)) return code;
  if (!live_dev(dev) || stage != 0 || state >= HOST_D3DTSS_COUNT) return HOST_DD_ERR_INVALIDPARAMS;
  dev->d.tss[state] = value;
  log(HOST_D3D_OP_STAGESTATE, stage, state, value);
  return HOST_DD_OK;
}

uint32_t host_D3DDevSetLightState(host_D3DDev* dev, uint32_t state, uint32_t value) {
  uint32_t code;
  if (failing(HOST_D3D_OP_LIGHTSTATE, &code)) return code;
  if (!live_dev(dev)) return HOST_DD_ERR_INVALIDPARAMS;
  log(HOST_D3D_OP_LIGHTSTATE, state, value);
  return HOST_DD_OK;
}

uint32_t host_D3DDevSetTransform(host_D3DDev* dev, uint32_t which, const host_D3DMatrix* m) {
  uint32_t code;
  if (failing(HOST_D3D_OP_TRANSFORM, &code)) return code;
  if (!live_dev(dev) || !m) return HOST_DD_ERR_INVALIDPARAMS;
  host_D3DCall& c = log(HOST_D3D_OP_TRANSFORM, which);
  c.f[0] = m->m[2][2], c.f[1] = m->m[2][3], c.f[2] = m->m[3][3];
  return HOST_DD_OK;
}

uint32_t host_D3DDevSetTexture(host_D3DDev* dev, uint32_t stage, host_D3DTexture* texture) {
  uint32_t code;
  if (failing(HOST_D3D_OP_SETTEXTURE, &code)) return code;
  if (!live_dev(dev) || stage != 0 || (texture && !g.textures.live(texture))) return HOST_DD_ERR_INVALIDPARAMS;
  dev->d.texture = texture;
  log(HOST_D3D_OP_SETTEXTURE, stage).texture = texture;
  return HOST_DD_OK;
}

uint32_t host_D3DDevDrawPrimitive(host_D3DDev* dev, uint32_t type, uint32_t fvf, const void* vertices, uint32_t count,
                                  uint32_t flags) {
  uint32_t code;
  if (failing(HOST_D3D_OP_DRAW, &code)) return code;
  if (!live_dev(dev) || fvf != HOST_D3DFVF_TLVERTEX || (!vertices && count)) return HOST_DD_ERR_INVALIDPARAMS;
  if (!dev->d.in_scene) return HOST_DD_ERR_GENERIC;
  const auto* vs = static_cast<const host_D3DTLVertex*>(vertices);
  if (recording()) {
    host_D3DCall& c = log(HOST_D3D_OP_DRAW, type, count, flags);
    c.texture = dev->d.texture;
    c.vertices.assign(vs, vs + count);
  }
  return draw(dev->d, type, vs, count, nullptr, 0);
}

uint32_t host_D3DDevDrawIndexedPrimitive(host_D3DDev* dev, uint32_t type, uint32_t fvf, const void* vertices,
                                         uint32_t vertex_count, const uint16_t* indices, uint32_t index_count,
                                         uint32_t flags) {
  uint32_t code;
  if (failing(HOST_D3D_OP_DRAWINDEXED, &code)) return code;
  if (!live_dev(dev) || fvf != HOST_D3DFVF_TLVERTEX || (!vertices && vertex_count) || (!indices && index_count))
    return HOST_DD_ERR_INVALIDPARAMS;
  if (type != HOST_D3DPT_TRIANGLELIST) return HOST_DD_ERR_UNSUPPORTED;
  if (!dev->d.in_scene) return HOST_DD_ERR_GENERIC;
  for (uint32_t i = 0; i < index_count; i++)
    if (indices[i] >= vertex_count) return HOST_DD_ERR_INVALIDPARAMS;
  const auto* vs = static_cast<const host_D3DTLVertex*>(vertices);
  if (recording()) {
    host_D3DCall& c = log(HOST_D3D_OP_DRAWINDEXED, type, index_count, flags, vertex_count);
    c.texture = dev->d.texture;
    c.vertices.assign(vs, vs + vertex_count);
    c.indices.assign(indices, indices + index_count);
  }
  return draw(dev->d, type, vs, vertex_count, indices, index_count);
}

uint32_t host_D3DViewportRelease(host_D3DViewport* vp) {
  if (!live(vp, g.viewports)) return 0;
  for (host_D3DDev& d : g.devices)
    if (d.d.in_use && d.d.current == vp) d.d.current = nullptr;
  *vp = {};
  return 0;
}

uint32_t host_D3DViewportSetViewport2(host_D3DViewport* vp, const host_D3DViewportDesc* desc) {
  uint32_t code;
  if (failing(HOST_D3D_OP_SETVIEWPORT2, &code)) return code;
  if (!live(vp, g.viewports) || !desc || desc->size != sizeof *desc || desc->width < 0 || desc->height < 0)
    return HOST_DD_ERR_INVALIDPARAMS;
  vp->desc = *desc;
  vp->set = 1;
  host_D3DCall& c = log(HOST_D3D_OP_SETVIEWPORT2);
  c.f[0] = float(desc->x), c.f[1] = float(desc->y), c.f[2] = float(desc->width), c.f[3] = float(desc->height);
  c.f[4] = desc->clip_y, c.f[5] = desc->clip_height;
  return HOST_DD_OK;
}

uint32_t host_D3DViewportClear2(host_D3DViewport* vp, uint32_t count, const host_D3DRect* rects, uint32_t flags,
                                uint32_t colour, float z, uint32_t stencil) {
  uint32_t code;
  if (failing(HOST_D3D_OP_CLEAR2, &code)) return code;
  if (!live(vp, g.viewports) || !live_dev(vp->device) || (count && !rects)) return HOST_DD_ERR_INVALIDPARAMS;
  host_D3DCall& c = log(HOST_D3D_OP_CLEAR2, count, flags, colour, stencil);
  c.f[0] = z;
  if (count) c.f[1] = float(rects[0].x1), c.f[2] = float(rects[0].y1), c.f[3] = float(rects[0].x2), c.f[4] = float(rects[0].y2);
  if (g.backend == HOST_D3D_RECORDER) return HOST_DD_OK;
  Device& d = vp->device->d;
  Raster r{};
  const uint32_t rc = begin_raster(d, &r);
  if (rc != HOST_DD_OK) return rc;
  const uint16_t px = uint16_t(pack(r.t.fmt, (colour >> 16) & 0xFF, (colour >> 8) & 0xFF, colour & 0xFF));
  for (uint32_t i = 0; i < count; i++) {
    const int32_t x1 = std::max(rects[i].x1, r.t.clip[0]), x2 = std::min(rects[i].x2, r.t.clip[2]);
    const int32_t y1 = std::max(rects[i].y1, r.t.clip[1]), y2 = std::min(rects[i].y2, r.t.clip[3]);
    for (int32_t y = y1; y < y2; y++) {
      if (flags & HOST_D3DCLEAR_TARGET) {
        uint8_t* row = r.t.px + size_t(y) * size_t(r.t.pitch);
        int32_t x = x1;
#if defined(__SSE2__)
        const __m128i eight = _mm_set1_epi16(int16_t(px));
        for (; x + 8 <= x2; x += 8) _mm_storeu_si128(reinterpret_cast<__m128i*>(row + size_t(x) * 2), eight);
#endif
        for (; x < x2; x++) memcpy(row + size_t(x) * 2, &px, 2);
      }
      if ((flags & HOST_D3DCLEAR_ZBUFFER) && d.has_depth && x1 < x2) {
        float* row = &d.depth[size_t(y) * size_t(d.width)];
        int32_t x = x1;
#if defined(__SSE2__)
        const __m128 four = _mm_set1_ps(z);
        for (; x + 4 <= x2; x += 4) _mm_storeu_ps(row + x, four);
#endif
        for (; x < x2; x++) row[x] = z;
      }
    }
  }
  host_DDSurfaceUnlock(d.target, nullptr);
  return HOST_DD_OK;
}

uint32_t host_D3DTextureFromSurface(host_DDSurface* surface, host_D3DTexture** out) {
  if (!out) return HOST_DD_ERR_INVALIDPARAMS;
  *out = nullptr;
  host_DDSurfaceDesc desc;
  if (host_DDSurfaceGetSurfaceDesc(surface, &desc) != HOST_DD_OK || !(desc.caps & HOST_DDSCAPS_TEXTURE))
    return HOST_DD_ERR_INVALIDPARAMS;
  host_D3DTexture* t = g.textures.take();
  if (!t) return HOST_DD_ERR_OUTOFMEMORY;
  *t = {1, surface};
  host_DDSurfaceAddRef(surface);
  *out = t;
  return HOST_DD_OK;
}

uint32_t host_D3DTextureRelease(host_D3DTexture* t) {
  if (!g.textures.live(t)) return 0;
  for (host_D3DDev& d : g.devices)
    if (d.d.in_use && d.d.texture == t) d.d.texture = nullptr;
  host_DDSurfaceRelease(t->surf);
  *t = {};
  return 0;
}

int32_t host_D3DLiveTextures() {
  int32_t n = 0;
  for (const host_D3DTexture& t : g.textures) n += t.in_use ? 1 : 0;
  return n;
}

void host_D3DSetBackend(host_D3DBackend backend) { g.backend = backend; }
host_D3DBackend host_D3DGetBackend() { return g.backend; }

void host_D3DReset() {
  for (host_D3DTexture& t : g.textures) t = {};
  g.textures.clear();
  for (host_D3DViewport& v : g.viewports) v = {};
  for (host_D3DDev& d : g.devices) d.d = Device{};
  for (host_D3D& d : g.d3d) d = {};
  g.backend = HOST_D3D_RASTER;
  g.record = false;
  g.calls.clear();
  default_formats();
  for (FailRule& f : g.fail) f = {};
  g.bands = 0;
}

void host_D3DSetRowBands(int32_t bands) { g.bands = bands < 0 ? 0 : std::min(bands, MAX_BANDS); }

void host_D3DRecord(bool on) { g.record = on; }
const std::vector<host_D3DCall>& host_D3DCalls() { return g.calls; }
void host_D3DClearCalls() { g.calls.clear(); }

void host_D3DSetTextureFormats(const host_DDPixelFormat* formats, int32_t count) {
  g.tex_format_count = formats ? std::clamp(count, 0, MAX_FORMATS) : 0;
  for (int32_t i = 0; i < g.tex_format_count; i++) g.tex_formats[i] = formats[i];
}

void host_D3DSetZFormats(const host_DDPixelFormat* formats, int32_t count) {
  g.z_format_count = formats ? std::clamp(count, 0, MAX_FORMATS) : 0;
  for (int32_t i = 0; i < g.z_format_count; i++) g.z_formats[i] = formats[i];
}

void host_D3DFailNext(host_D3DOp op, uint32_t code, int32_t count) {
  if (op < HOST_D3D_OP_COUNT) g.fail[op] = {code, count};
}

namespace {
struct Init {
  Init() { default_formats(); }
} g_init;
} // namespace
