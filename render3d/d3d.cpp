// The Direct3D device layer over host/d3d. Every device call stores its result in dd_Result
// and a failure goes to dd_Error with the file name "d3_d3d"; the layer then goes on, except
// where device choice or creation cannot.
#include "render3d/d3d.h"

#include <algorithm>
#include <cstring>

#include "display/bmp.h"
#include "engine3d/d3_hooks.h"
#include "engine3d/d3_view.h"
#include "platform/err.h"
#include "platform/mem.h"
#include "platform/reg.h"
#include "units/dd_vesa/dd_vesa.h"

d3d_TexFormats d3d_UsedTexFormat = {};
uint8_t d3d_TextureReduction = 0;
d3d_ZFormat d3d_UsedZBufferFormat = {};
d3d_Card d3d_UsedCard = {};
host_D3D* d3d_D3D = nullptr;
host_D3DDev* d3d_Device = nullptr;
host_D3DViewport* d3d_Viewport = nullptr;
host_DDSurface* d3d_ZBuffer = nullptr;
// 1 while the blended states are on the device. d3d_SetBlendMode changes it, and d3d_BeginScene
// reads it to keep depth writes off when blending carries over.
uint8_t d3d_balpha = 0;

namespace {

// Allocated by d3d_InitDevice and freed by d3d_ReleaseDevice. While it is null,
// d3d_GetVertexBuffer reports a capacity of 0.
D3D_VERTEX_STRUCT* g_vertices = nullptr;
D3D_VERTEX_STRUCT g_precache[3];
// False when the card's mip_filter is 1 or less; d3d_LoadTexture then makes one level whatever
// shift it is asked for.
bool g_mips = false;
uint32_t g_surface_memory = 0;
int32_t g_min_mip = 4;
// Copies of what the device was last told, used to skip repeated state calls. They must change
// together with the device state, and d3d_InitDevice resets them because a new device knows
// nothing of the old one's states.
uint8_t g_wbuffer = 0, g_applied = 0, g_scene_fog = 0, g_scene_z = 1, g_glow = 0, g_ckey = 0, g_atest = 0;
// Last width, height, x, y, near and far sent by d3d_SetView. The -1 values make the first real
// view differ, so it is sent.
float g_view[6] = {-1, -1, -1, -1, -1, -1};

// Vertices go to the device as host_D3DTLVertex without conversion, so size and member offsets
// must agree. A change to either structure has to stop the build here rather than garble the
// drawing.
static_assert(sizeof(D3D_VERTEX_STRUCT) == sizeof(host_D3DTLVertex));
static_assert(offsetof(D3D_VERTEX_STRUCT, diffuse) == offsetof(host_D3DTLVertex, color));
static_assert(offsetof(D3D_VERTEX_STRUCT, u) == offsetof(host_D3DTLVertex, tu));

bool check(uint32_t result, int32_t line, const char* call) {
  dd_Result = result;
  if (result == HOST_DD_OK) return true;
  dd_Error("d3_d3d", line, call);
  return false;
}
// A macro, so that __LINE__ and the text of the call are those of the place where it is used.
#define D3D_CHECK(call) check((call), __LINE__, #call)

void rs(uint32_t state, uint32_t value) { D3D_CHECK(host_D3DDevSetRenderState(d3d_Device, state, value)); }
void tss(uint32_t state, uint32_t value) { D3D_CHECK(host_D3DDevSetTextureStageState(d3d_Device, 0, state, value)); }

// Counts the set bits, which is the channel's width: 0xF800 gives 5.
int32_t mask_bits(uint32_t m) {
  int32_t n = 0;
  for (; m; m >>= 1) n += int32_t(m & 1);
  return n;
}

// Writes the back buffer's red, green and blue widths and returns their sum. Without a back buffer
// the format stays zeroed and all the widths are 0.
int32_t display_widths(int32_t out[3]) {
  host_DDPixelFormat f = {};
  if (dd_BackBuffer) host_DDSurfaceGetPixelFormat(dd_BackBuffer, &f);
  out[0] = mask_bits(f.r_mask), out[1] = mask_bits(f.g_mask), out[2] = mask_bits(f.b_mask);
  return out[0] + out[1] + out[2];
}

// The fourcc is kept only when its flag is set, so a non-zero fourcc in a d3d_PixelFormat marks a
// compressed format. to_dd and the loaders rely on this.
d3d_PixelFormat to_format(const host_DDPixelFormat& f) {
  return {f.bit_count, (f.flags & HOST_DDPF_FOURCC) ? f.fourcc : 0u, f.r_mask, f.g_mask, f.b_mask, f.a_mask};
}
host_DDPixelFormat to_dd(const d3d_PixelFormat& f) {
  host_DDPixelFormat o = {};
  o.bit_count = f.bit_count;
  if (f.fourcc) {
    o.flags = HOST_DDPF_FOURCC;
    o.fourcc = f.fourcc;
  } else {
    o.flags = HOST_DDPF_RGB | (f.bit_count == 8 ? uint32_t(HOST_DDPF_PALETTEINDEXED8) : 0u);
    o.r_mask = f.r_mask, o.g_mask = f.g_mask, o.b_mask = f.b_mask;
  }
  return o;
}

// Writes *chosen only when the stored GUID matches a listed card. With no key, unreadable text or
// a card that is gone, the caller's default stays in place.
bool read_choice(int32_t* chosen) {
  const int32_t key = reg_OpenKey("dd_vesa", 1);
  if (key < 0) return false;
  char text[REG_STRING_LEN] = {};
  host_Guid guid;
  bool found = false;
  if (reg_ReadString(key, "d3d_Guid", text) && dd_TextToGuid(text, &guid)) {
    for (int32_t i = 0; i < d3d_CardCount && !found; i++) {
      if (memcmp(&d3d_Cards[i].Guid, &guid, sizeof guid) == 0) {
        *chosen = i;
        found = true;
      }
    }
  }
  reg_CloseKey(key);
  return found;
}

// Better when at least the wanted bits and nearer to them; an equal count wins on larger masks.
bool closer(uint32_t bits, uint32_t held, int32_t wanted) {
  // The distance is taken from the larger side because the values are unsigned. With 16 wanted and
  // 32 held, an offer of 16 wins (0 against 16), while an offer of 8 fails the first test.
  const auto dist = [wanted](uint32_t b) { return b > uint32_t(wanted) ? b - uint32_t(wanted) : uint32_t(wanted) - b; };
  return int32_t(bits) >= wanted && dist(bits) < dist(held);
}
// Breaks ties between formats of equal depth: 5-6-5 sums to 0xFFFF and 5-5-5 to 0x7FFF, so the one
// that uses more bits for colour wins.
uint32_t mask_sum(const d3d_PixelFormat& f) { return f.r_mask + f.g_mask + f.b_mask; }

// The upper limit is applied first, so the lower one wins if they conflict. A hi of 0 means no
// upper limit, and the result is at least 1.
int32_t clamp_edge(int32_t v, int32_t lo, int32_t hi) {
  if (hi > 0 && v > hi) v = hi;
  if (v < lo) v = lo;
  return v < 1 ? 1 : v;
}

// Entries past count, or all of them without rgb, become opaque black. The flags byte serves as
// alpha, and entry 0 gets 0 there, which makes index 0 the transparent one.
void build_palette(host_DDPaletteEntry out[256], int32_t count, const uint8_t* rgb) {
  for (int32_t i = 0; i < 256; i++) {
    out[i] = {0, 0, 0, 255};
    if (rgb && i < count) out[i] = {rgb[i * 3], rgb[i * 3 + 1], rgb[i * 3 + 2], 255};
  }
  out[0].flags = 0;
}

uint32_t set_palette(host_DDSurface* s, int32_t count, const uint8_t* rgb) {
  host_DDPaletteEntry e[256];
  build_palette(e, count, rgb);
  host_DDPalette* p = nullptr;
  if (!D3D_CHECK(host_DDCreatePalette(dd_DD, HOST_DDPCAPS_8BIT | HOST_DDPCAPS_ALLOW256 | HOST_DDPCAPS_ALPHA, e, &p)))
    return dd_Result;
  D3D_CHECK(host_DDSurfaceSetPalette(s, p));
  // The reference from creation is dropped whether or not the palette could be attached, so the
  // caller never has a palette to free.
  host_DDPaletteRelease(p);
  return dd_Result;
}

// One level from the one above: a box average of 2 × 2 texels for RGB, the top-left texel
// of each block for palette indices.
void halve(const host_DDSurfaceDesc& src, const host_DDSurfaceDesc& dst) {
  const int32_t bytes = int32_t((src.format.bit_count + 7) / 8);
  const auto* sp = static_cast<const uint8_t*>(src.surface);
  auto* dp = static_cast<uint8_t*>(dst.surface);
  // Indices are not averaged, because the number halfway between two indices can name an unrelated
  // colour.
  const bool p8 = (src.format.flags & HOST_DDPF_PALETTEINDEXED8) != 0;
  const uint32_t masks[3] = {src.format.r_mask, src.format.g_mask, src.format.b_mask};
  for (int32_t y = 0; y < dst.height; y++) {
    for (int32_t x = 0; x < dst.width; x++) {
      // Clamping keeps the reads inside a source that is one texel wide or high. Going from 4 x 1
      // to 2 x 1, both sample rows are row 0, which is simply counted twice.
      const int32_t sx = std::min(x * 2, src.width - 1), sy = std::min(y * 2, src.height - 1);
      const int32_t sx1 = std::min(sx + 1, src.width - 1), sy1 = std::min(sy + 1, src.height - 1);
      uint32_t v[4] = {};
      const int32_t xs[4] = {sx, sx1, sx, sx1}, ys[4] = {sy, sy, sy1, sy1};
      for (int32_t i = 0; i < 4; i++) memcpy(&v[i], sp + size_t(ys[i]) * size_t(src.pitch) + size_t(xs[i]) * size_t(bytes), size_t(bytes));
      uint32_t out = v[0];
      if (!p8) {
        out = 0;
        for (uint32_t m : masks) {
          if (!m) continue;
          // Four values of a channel that sits in the top bits would overflow 32 bits, hence the
          // 64-bit sum.
          uint64_t sum = 0;
          for (uint32_t c : v) sum += c & m;
          // The average is made in place and the mask cuts off what falls below the channel. With
          // mask 0xF800 and texels 0xF800, 0xF800, 0 and 0, the sum 0x1F000 over 4 is 0x7C00, kept
          // as 0x7800: 31, 31, 0, 0 became 15.
          out |= uint32_t((sum / 4) & m);
        }
      }
      memcpy(dp + size_t(y) * size_t(dst.pitch) + size_t(x) * size_t(bytes), &out, size_t(bytes));
    }
  }
}

// Fills the levels below top, each from the one before it. The caller must have locked top,
// written its pixels, and pass the description from that lock.
void copy_chain(host_DDSurface* top, const host_DDSurfaceDesc& top_desc) {
  host_DDSurfaceDesc above = top_desc;
  host_DDSurface* level = top;
  host_DDSurface* next = nullptr;
  host_DDSurface* held = nullptr;
  // A failure here is the normal end of the chain, so it does not go through D3D_CHECK and leaves
  // dd_Result alone.
  while (host_DDSurfaceGetAttachedSurface(level, HOST_DDSCAPS_MIPMAP, &next) == HOST_DD_OK) {
    host_DDSurfaceDesc d;
    if (host_DDSurfaceLock(next, nullptr, &d, HOST_DDLOCK_WAIT) != HOST_DD_OK) {
      host_DDSurfaceRelease(next);
      break;
    }
    halve(above, d);
    host_DDSurfaceUnlock(next, nullptr);
    // Each attached surface comes with a reference. The previous level's is held until the next
    // level has been built from it and is dropped only then; the last one is dropped after the
    // loop.
    if (held) host_DDSurfaceRelease(held);
    held = next;
    level = next;
    above = d;
  }
  if (held) host_DDSurfaceRelease(held);
}

void set_keys(host_DDSurface* s, bool key) {
  // The key range is 0 to 0: index 0 on a paletted surface, the pixel value 0 (black) on others.
  // Passing false leaves the surface as it is and does not remove a key set earlier.
  if (key) D3D_CHECK(host_DDSurfaceSetColorKey(s, HOST_DDCKEY_SRCBLT, 0, 0));
}

} // namespace

// Must succeed before d3d_InitDevice. If enumeration fails or finds no card, the Direct3D object
// is released again and the pointer cleared.
bool d3d_CreateD3D(int32_t bits, host_Window* parent, int32_t) {
  if (!dd_DD) return false;
  if (!D3D_CHECK(host_D3DCreate(dd_DD, &d3d_D3D))) {
    d3d_D3D = nullptr;
    return false;
  }
  d3d_CardCount = 0;
  int32_t depth = bits;
  if (!D3D_CHECK(host_D3DEnumDevices(d3d_D3D, d3d_EnumDeviceCallback, &depth)) || d3d_CardCount == 0) {
    host_D3DRelease(d3d_D3D);
    d3d_D3D = nullptr;
    return false;
  }
  int32_t chosen = 0;
  // Walking down from the end leaves the lowest-numbered hardware card chosen. If all are software
  // devices, card 0 stays.
  for (int32_t i = d3d_CardCount - 1; i >= 0; i--)
    if (!(d3d_Cards[i].info[1] & D3D_INFO2_SOFTWARE)) chosen = i;
  // The user is asked only when there are several cards and no stored choice fits one of them. The
  // dialog's answer is picked up by reading the registry again; if that still finds nothing, the
  // default above is used.
  if (d3d_CardCount > 1 && !read_choice(&chosen)) {
    dd_ModeDialog(bits, 0, parent, 1, dd_DD);
    read_choice(&chosen);
  }
  // A copy, so d3d_SetZMode can change zmode without altering the card list.
  d3d_UsedCard = d3d_Cards[chosen];
  g_mips = d3d_UsedCard.mip_filter > 1;
  // Decides where the Z-buffer is placed: a software device gets system memory, a hardware one
  // video memory.
  g_surface_memory = (d3d_UsedCard.info[1] & D3D_INFO2_SOFTWARE) ? uint32_t(HOST_DDSCAPS_SYSTEMMEMORY)
                                                                   : uint32_t(HOST_DDSCAPS_3DDEVICE | HOST_DDSCAPS_VIDEOMEMORY);
  return true;
}

// The first pure Z format is taken whatever its depth, so there is something to fall back on. The
// test on flags is for equality, which leaves out formats with extra flags such as stencil.
// Returning 1 continues the enumeration.
int32_t d3d_EnumZBufferFormatsCallback(const host_DDPixelFormat* f, void* used) {
  auto* z = static_cast<d3d_ZFormat*>(used);
  if (!f || !z || f->flags != HOST_DDPF_ZBUFFER) return 1;
  const uint32_t wanted = uint32_t(z->wanted_depth);
  // The unsigned wrap is needed. With 24 wanted and 16 held, 16 - 24 becomes a huge number, so an
  // offered 32 (distance 8) replaces it. With 16 wanted and 32 held, an offered 16 wins by 0
  // against 16.
  if (z->format.bit_count == 0 ||
      (f->bit_count >= wanted && f->bit_count - wanted <= z->format.bit_count - wanted))
    z->format = *f;
  return 1;
}

// Called once for each format the device offers; it fills two choices side by side. main is for
// ordinary pictures and may be the requested compressed format, while alt is always an
// uncompressed one without alpha bits.
int32_t d3d_EnumTextureFormatsCallback(const host_DDPixelFormat* f, void* used) {
  auto* t = static_cast<d3d_TexFormats*>(used);
  if (!f || !t) return 1;
  // Once the compressed format is found, main is fixed and the plain formats that follow compete
  // for alt alone.
  if (!t->compressed_found && t->fourcc && (f->flags & HOST_DDPF_FOURCC) && f->fourcc == t->fourcc) {
    t->compressed_found = 1;
    t->main = to_format(*f);
  }
  if (f->flags & (HOST_DDPF_ALPHAPIXELS | HOST_DDPF_FOURCC)) return 1;
  // At 8 bits only paletted formats qualify, above that only RGB ones, since the loaders write
  // either indices or masked colour.
  if (f->bit_count < 8 || (f->bit_count == 8 && !(f->flags & HOST_DDPF_PALETTEINDEXED8)) ||
      (f->bit_count > 8 && !(f->flags & HOST_DDPF_RGB)))
    return 1;
  const d3d_PixelFormat c = to_format(*f);
  if (!t->compressed_found) {
    if (t->main.bit_count == 0 || closer(c.bit_count, t->main.bit_count, t->main_bits) ||
        (c.bit_count == t->main.bit_count && mask_sum(c) > mask_sum(t->main)))
      t->main = c;
  }
  // At equal depth larger masks win, unless the held format already has the display's channel
  // widths. On a 5-5-5 display a held 5-5-5 is therefore not displaced by 5-6-5, despite the
  // larger mask sum.
  if (t->alt.bit_count == 0 || closer(c.bit_count, t->alt.bit_count, t->alt_bits) ||
      (c.bit_count == t->alt.bit_count && mask_sum(c) > mask_sum(t->alt) && !t->display_match)) {
    t->alt = c;
    int32_t w[3];
    display_widths(w);
    t->display_match =
        mask_bits(c.r_mask) == w[0] && mask_bits(c.g_mask) == w[1] && mask_bits(c.b_mask) == w[2] ? 1 : 0;
  }
  return 1;
}

// Needs the device. The wanted depths go in through d3d_UsedTexFormat and are overwritten
// afterwards by what was obtained, so readers see the real depths. A fourcc that was not found is
// cleared. Returns whether both choices share depth and masks.
bool d3d_ChooseTextureFormats(int32_t main_bits, uint32_t fourcc, int32_t alt_bits) {
  d3d_TexFormats& t = d3d_UsedTexFormat;
  t = {};
  t.main_bits = main_bits;
  t.fourcc = fourcc;
  t.alt_bits = alt_bits;
  D3D_CHECK(host_D3DDevEnumTextureFormats(d3d_Device, d3d_EnumTextureFormatsCallback, &t));
  if (!t.compressed_found) t.fourcc = 0;
  t.main_bits = t.compressed_found ? 4 : int32_t(t.main.bit_count);
  t.alt_bits = int32_t(t.alt.bit_count);
  t.same_format = t.main.bit_count == t.alt.bit_count && t.main.r_mask == t.alt.r_mask &&
                  t.main.g_mask == t.alt.g_mask && t.main.b_mask == t.alt.b_mask;
  return t.same_format;
}

// Runs after d3d_CreateD3D and needs the back buffer. Tracked state is reset first, then come
// Z-buffer, device, viewport, vertex buffer and texture formats. A card without the Z-buffer flag
// gets no Z surface, and later depth clears are skipped.
bool d3d_InitDevice(int32_t main_bits, uint32_t fourcc, int32_t alt_bits, int32_t z_depth) {
  g_min_mip = 4;
  d3d_TextureReduction = 0;
  d3d_balpha = g_glow = g_ckey = g_atest = 0;
  g_scene_fog = 0;
  g_scene_z = 1;
  g_wbuffer = 0;
  std::fill(std::begin(g_view), std::end(g_view), -1.0f);
  if (!d3d_D3D || !dd_BackBuffer) return false;
  host_DDSurfaceDesc back;
  if (!D3D_CHECK(host_DDSurfaceGetSurfaceDesc(dd_BackBuffer, &back))) return false;
  if (d3d_UsedCard.info[0] & D3D_INFO_ZBUFFER) {
    d3d_UsedZBufferFormat = {};
    d3d_UsedZBufferFormat.wanted_depth = z_depth;
    D3D_CHECK(host_D3DEnumZBufferFormats(d3d_D3D, &d3d_UsedCard.Guid, d3d_EnumZBufferFormatsCallback,
                                         &d3d_UsedZBufferFormat));
    host_DDSurfaceDesc z = {};
    z.flags = HOST_DDSD_CAPS | HOST_DDSD_HEIGHT | HOST_DDSD_WIDTH | HOST_DDSD_PIXELFORMAT;
    z.width = back.width, z.height = back.height;
    z.caps = g_surface_memory | HOST_DDSCAPS_ZBUFFER;
    z.format = d3d_UsedZBufferFormat.format;
    if (!D3D_CHECK(host_DDCreateSurface(dd_DD, &z, &d3d_ZBuffer))) return false;
    // The Z-buffer has to be attached to the back buffer before the device is created on it,
    // because the device takes its depth surface from its render target.
    if (!D3D_CHECK(host_DDSurfaceAddAttachedSurface(dd_BackBuffer, d3d_ZBuffer))) {
      host_DDSurfaceRelease(d3d_ZBuffer);
      d3d_ZBuffer = nullptr;
      return false;
    }
  }
  if (!D3D_CHECK(host_D3DCreateDevice(d3d_D3D, &d3d_UsedCard.Guid, dd_BackBuffer, &d3d_Device)) ||
      !D3D_CHECK(host_D3DCreateViewport(d3d_D3D, &d3d_Viewport)) ||
      !D3D_CHECK(host_D3DDevAddViewport(d3d_Device, d3d_Viewport)) ||
      !D3D_CHECK(host_D3DDevSetCurrentViewport(d3d_Device, d3d_Viewport))) {
    // This also releases d3d_D3D, so after a failure here d3d_CreateD3D must run again before
    // another attempt. The earlier failures leave d3d_D3D in place.
    d3d_ReleaseDevice();
    return false;
  }
  // The three points (0,0), (1,1) and (2,2) lie on one line, so d3d_PrecacheTexture can draw them
  // without covering any area of the picture.
  for (int32_t i = 0; i < 3; i++)
    g_precache[i] = {float(i), float(i), 0.0f, 1.0f, 0xFFFFFFFFu, 0u, float(i), float(i)};
  g_vertices = static_cast<D3D_VERTEX_STRUCT*>(m_alloc_debug(D3D_VERTEX_BUFFER * sizeof(D3D_VERTEX_STRUCT), "d3d:VertexBuffer"));
  // Makes the next d3d_SetRenderStates send the full set instead of the differences.
  g_applied = 0;
  d3d_ChooseTextureFormats(main_bits, fourcc, alt_bits);
  return true;
}

// The first call on a device sends every state; later calls send only what differs from
// d3d_AppliedSettings. Options the card lacks are masked out, so a request for them does no harm.
void d3d_SetRenderStates(const d3d_RenderSettings* s) {
  if (!d3d_Device || !s) return;
  const d3d_Card& c = d3d_UsedCard;
  const uint8_t a = c.info[0], b = c.info[1];
  const uint32_t mip = uint32_t(std::min(s->mipfilter, c.mip_filter));
  const uint32_t filter = (a & D3D_INFO_BILINEAR) && s->bilinear_filtering() ? HOST_D3DTFG_LINEAR : HOST_D3DTFG_POINT;
  const uint32_t persp = (a & D3D_INFO_PERSPECTIVE) && s->perspective_correction() ? 1 : 0;
  const uint32_t aa = (a & D3D_INFO_ANTIALIAS) && s->antialias() ? 1 : 0;
  if (!g_applied) {
    rs(HOST_D3DRS_ZENABLE, uint32_t(c.zmode));
    rs(HOST_D3DRS_ZFUNC, HOST_D3DCMP_LESSEQUAL);
    rs(HOST_D3DRS_CULLMODE, HOST_D3DCULL_NONE);
    tss(HOST_D3DTSS_COLOROP, HOST_D3DTOP_MODULATE);
    rs(HOST_D3DRS_FILLMODE, uint32_t(s->fillmode));
    tss(HOST_D3DTSS_COLOROP, HOST_D3DTOP_MODULATE);
    tss(HOST_D3DTSS_COLORARG1, HOST_D3DTA_TEXTURE);
    tss(HOST_D3DTSS_COLORARG2, HOST_D3DTA_DIFFUSE);
    tss(HOST_D3DTSS_ALPHAOP, HOST_D3DTOP_MODULATE);
    tss(HOST_D3DTSS_ALPHAARG1, HOST_D3DTA_TEXTURE);
    tss(HOST_D3DTSS_ALPHAARG2, HOST_D3DTA_DIFFUSE);
    rs(HOST_D3DRS_TEXTUREPERSPECTIVE, persp);
    tss(HOST_D3DTSS_MIPFILTER, mip);
    tss(HOST_D3DTSS_MINFILTER, filter);
    tss(HOST_D3DTSS_MAGFILTER, filter);
    D3D_CHECK(host_D3DDevSetLightState(d3d_Device, HOST_D3DLIGHTSTATE_FOGMODE, HOST_D3DFOG_NONE));
    rs(HOST_D3DRS_FOGTABLEMODE, HOST_D3DFOG_NONE);
    rs(HOST_D3DRS_ANTIALIAS, aa);
    // Dither and subpixel are only switched on here; switching them off is the work of the other
    // branch, once the setting changes.
    if ((a & D3D_INFO_DITHER) && s->dither()) rs(HOST_D3DRS_DITHERENABLE, 1);
    if ((b & D3D_INFO2_SUBPIXEL) && s->subpixel()) rs(HOST_D3DRS_SUBPIXEL, 1);
    g_applied = 1;
  } else {
    const d3d_RenderSettings& o = d3d_AppliedSettings;
    // Sent each time because zmode belongs to the card record, and a comparison of settings would
    // not show that it changed.
    rs(HOST_D3DRS_ZENABLE, uint32_t(c.zmode));
    if (s->fillmode != o.fillmode) rs(HOST_D3DRS_FILLMODE, uint32_t(s->fillmode));
    if (s->mipfilter != o.mipfilter) tss(HOST_D3DTSS_MIPFILTER, mip);
    if (s->perspective_correction() != o.perspective_correction()) rs(HOST_D3DRS_TEXTUREPERSPECTIVE, persp);
    if (s->bilinear_filtering() != o.bilinear_filtering() && (a & D3D_INFO_BILINEAR)) {
      tss(HOST_D3DTSS_MINFILTER, filter);
      tss(HOST_D3DTSS_MAGFILTER, filter);
    }
    if (s->antialias() != o.antialias() && (a & D3D_INFO_ANTIALIAS)) rs(HOST_D3DRS_ANTIALIAS, aa);
    if (s->dither() != o.dither() && (a & D3D_INFO_DITHER)) rs(HOST_D3DRS_DITHERENABLE, s->dither());
    if (s->subpixel() != o.subpixel() && (b & D3D_INFO2_SUBPIXEL)) rs(HOST_D3DRS_SUBPIXEL, s->subpixel());
  }
  // Stored last, since the comparisons above need the previous settings.
  d3d_AppliedSettings = *s;
}

// Returns the mode in effect, which is the old one when the device, Z-buffer or card support is
// lacking. The new mode is kept in d3d_UsedCard.zmode, where d3d_BeginScene and
// d3d_SetRenderStates pick it up.
bool d3d_SetZMode(bool wbuffer) {
  if (!d3d_Device || !d3d_ZBuffer || !(d3d_UsedCard.info[1] & D3D_INFO2_WBUFFER) || (g_wbuffer != 0) == wbuffer)
    return g_wbuffer != 0;
  d3d_UsedCard.zmode = wbuffer ? 2 : 1;
  rs(HOST_D3DRS_ZENABLE, uint32_t(d3d_UsedCard.zmode));
  g_wbuffer = wbuffer;
  return wbuffer;
}

void d3d_SetView(float width, float height, float x, float y, float near_z, float far_z) {
  if (!d3d_Device || !d3d_Viewport) return;
  // The viewport and the depth range are compared and sent separately, so moving the window does
  // not resend the matrices.
  if (width != g_view[0] || height != g_view[1] || x != g_view[2] || y != g_view[3]) {
    // For 640 x 480 the aspect is 0.75, giving a clip volume from -1 to 1 across and from 0.75
    // down to -0.75. A width of 0 gives 0 instead of a division by zero.
    const float aspect = width != 0.0f ? height / width : 0.0f;
    const host_D3DViewportDesc v = {sizeof v,  int32_t(x), int32_t(y), int32_t(width), int32_t(height), -1.0f, aspect,
                                    2.0f, 2.0f * aspect, 0.0f, 1.0f};
    D3D_CHECK(host_D3DViewportSetViewport2(d3d_Viewport, &v));
    g_view[0] = width, g_view[1] = height, g_view[2] = x, g_view[3] = y;
  }
  if (near_z != g_view[4] || far_z != g_view[5]) {
    host_D3DMatrix id = {};
    for (int32_t i = 0; i < 4; i++) id.m[i][i] = 1.0f;
    // Vertices are passed already transformed, so these matrices do not move them; world and view
    // are plain identities.
    D3D_CHECK(host_D3DDevSetTransform(d3d_Device, HOST_D3DTRANSFORM_WORLD, &id));
    D3D_CHECK(host_D3DDevSetTransform(d3d_Device, HOST_D3DTRANSFORM_VIEW, &id));
    host_D3DMatrix p = {};
    p.m[0][0] = p.m[1][1] = 1.0f;
    // Equals far / (far - near): near 1 and far 101 give 1 / 100 + 1 = 1.01. Equal planes would
    // divide by zero and use 1 instead.
    p.m[2][2] = far_z != near_z ? near_z / (far_z - near_z) + 1.0f : 1.0f;
    p.m[2][3] = 1.0f;
    p.m[3][3] = near_z;
    D3D_CHECK(host_D3DDevSetTransform(d3d_Device, HOST_D3DTRANSFORM_PROJECTION, &p));
    g_view[4] = near_z, g_view[5] = far_z;
  }
}

void d3d_ClearViewport() {
  if (!d3d_Device || !d3d_Viewport) return;
  // The two flags are shared with the display layer and stop a second clear. Whoever needs a fresh
  // clear has to zero them first.
  if (dd_TargetCleared && dd_ZCleared) return;
  uint32_t flags = 0;
  if (d3d_ZBuffer && !dd_ZCleared) flags |= HOST_D3DCLEAR_ZBUFFER;
  if (dd_BackBuffer && !dd_TargetCleared) flags |= HOST_D3DCLEAR_TARGET;
  if (flags) {
    const host_D3DRect r = {d3_View.rect[0], d3_View.rect[1], d3_View.rect[2], d3_View.rect[3]};
    // Only the current view's rectangle is cleared, to the fog colour and to depth 1.0, the
    // farthest value, so that the first face drawn at any pixel passes the less-or-equal test.
    D3D_CHECK(host_D3DViewportClear2(d3d_Viewport, 1, &r, flags, d3_fog_color, 1.0f, 0));
  }
  dd_TargetCleared = dd_ZCleared = 1;
}

bool d3d_BeginScene(bool fog, uint32_t fog_colour, bool zbuffer) {
  if (!d3d_Device) return false;
  D3D_CHECK(host_D3DDevBeginScene(d3d_Device));
  D3D_CHECK(host_D3DDevSetTexture(d3d_Device, 0, nullptr));
  // With the alpha test on, a texel passes only above 0xBF (191). Palette entry 0 has alpha 0 and
  // so drops out.
  rs(HOST_D3DRS_ALPHAREF, 0xBF);
  rs(HOST_D3DRS_ALPHAFUNC, HOST_D3DCMP_GREATER);
  if (fog) rs(HOST_D3DRS_FOGCOLOR, fog_colour);
  rs(HOST_D3DRS_FOGENABLE, fog);
  rs(HOST_D3DRS_ZENABLE, zbuffer ? uint32_t(d3d_UsedCard.zmode) : HOST_D3DZB_FALSE);
  // Blending may still be on from before, and blended faces must not write depth, so writes return
  // only when d3d_balpha is clear.
  rs(HOST_D3DRS_ZWRITEENABLE, zbuffer && !d3d_balpha);
  // d3d_SetBlendMode consults these two, so it neither touches fog nor depth writes in a scene
  // that runs without them.
  g_scene_fog = fog;
  g_scene_z = zbuffer;
  return fog;
}

void d3d_EndScene() {
  if (d3d_Device) D3D_CHECK(host_D3DDevEndScene(d3d_Device));
}

// Moves the device between opaque, translucent and glow drawing, sending mostly the changes. Glow
// wins when both it and translucent are asked for. Call it after d3d_BeginScene, whose fog and
// depth choices it uses. Returns whether the alpha test is on.
bool d3d_SetBlendMode(bool translucent, bool glow, bool colour_key) {
  if (!d3d_Device) return false;
  const bool stipple = (d3d_UsedCard.info[0] & D3D_INFO_STIPPLE_ALPHA) != 0;
  if (translucent || glow) {
    // Shared by both blended modes and sent on entry only. Depth writes go off so that a
    // see-through face does not hide what is drawn behind it later.
    if (!d3d_balpha) {
      rs(HOST_D3DRS_ZBIAS, 16);
      if (g_scene_z) rs(HOST_D3DRS_ZWRITEENABLE, 0);
      rs(HOST_D3DRS_ALPHABLENDENABLE, 1);
      if (stipple) rs(HOST_D3DRS_STIPPLEDALPHA, 1);
      d3d_balpha = 1;
    }
    if (glow && !g_glow) {
      rs(HOST_D3DRS_DESTBLEND, d3d_UsedCard.glow_destblend);
      rs(HOST_D3DRS_SRCBLEND, d3d_UsedCard.glow_srcblend);
      if (g_scene_fog) rs(HOST_D3DRS_FOGENABLE, 0);
      g_glow = 1;
    } else if (!glow) {
      rs(HOST_D3DRS_DESTBLEND, d3d_UsedCard.trans_destblend);
      rs(HOST_D3DRS_SRCBLEND, d3d_UsedCard.trans_srcblend);
      if (g_scene_fog) rs(HOST_D3DRS_FOGENABLE, 1);
      g_glow = 0;
    }
  } else if (d3d_balpha) {
    rs(HOST_D3DRS_ZBIAS, 0);
    if (g_scene_z) rs(HOST_D3DRS_ZWRITEENABLE, 1);
    rs(HOST_D3DRS_ALPHABLENDENABLE, 0);
    if (stipple) rs(HOST_D3DRS_STIPPLEDALPHA, 0);
    // One times the source plus zero times the destination is plain replacement.
    rs(HOST_D3DRS_DESTBLEND, HOST_D3DBLEND_ZERO);
    rs(HOST_D3DRS_SRCBLEND, HOST_D3DBLEND_ONE);
    g_glow = 0;
    d3d_balpha = 0;
  }
  if (colour_key != (g_ckey != 0)) {
    rs(HOST_D3DRS_COLORKEYENABLE, colour_key);
    g_ckey = colour_key;
  }
  // The test is kept to opaque faces: a translucent one with alpha 128 would fail against 191 and
  // disappear altogether.
  const bool test = colour_key && !d3d_balpha;
  if (test != (g_atest != 0)) {
    rs(HOST_D3DRS_ALPHATESTENABLE, test);
    g_atest = test;
  }
  return test;
}

D3D_VERTEX_STRUCT* d3d_GetVertexBuffer(int32_t* capacity) {
  if (capacity) *capacity = g_vertices ? D3D_VERTEX_BUFFER : 0;
  return g_vertices;
}

// Takes separate triangles, three vertices each. The flags tell Direct3D not to clip, light or
// track extents, so the vertices must already be in screen coordinates, coloured and clipped to
// the view.
void d3d_DrawTriangles(D3D_VERTEX_STRUCT* v, int32_t count) {
  if (!d3d_Device || !v || count < 3) return;
  D3D_CHECK(host_D3DDevDrawPrimitive(d3d_Device, HOST_D3DPT_TRIANGLELIST, HOST_D3DFVF_TLVERTEX, v, uint32_t(count),
                                     HOST_D3DDP_DONOTUPDATEEXTENTS | HOST_D3DDP_DONOTCLIP | HOST_D3DDP_DONOTLIGHT));
}

// Drawing with the texture makes Direct3D load it now instead of at its first visible use. The
// texture stays bound to stage 0 afterwards.
void d3d_PrecacheTexture(host_D3DTexture* texture) {
  if (!d3d_Device || !texture) return;
  D3D_CHECK(host_D3DDevSetTexture(d3d_Device, 0, texture));
  D3D_CHECK(host_D3DDevDrawPrimitive(d3d_Device, HOST_D3DPT_TRIANGLELIST, HOST_D3DFVF_TLVERTEX, g_precache, 3, 0));
}

uint32_t d3d_SetTexture(host_D3DTexture* texture) {
  if (!d3d_Device) return HOST_DD_ERR_GENERIC;
  D3D_CHECK(host_D3DDevSetTexture(d3d_Device, 0, texture));
  return dd_Result;
}

// All triangles share the first vertex: 5 vertices make 3 triangles. Clipping is left to the
// caller, as for the other draw calls.
void d3d_DrawFan(const D3D_VERTEX_STRUCT* v, int32_t count) {
  if (!d3d_Device || !v || count < 3) return;
  D3D_CHECK(host_D3DDevDrawPrimitive(d3d_Device, HOST_D3DPT_TRIANGLEFAN, HOST_D3DFVF_TLVERTEX, v, uint32_t(count),
                                     HOST_D3DDP_DONOTUPDATEEXTENTS | HOST_D3DDP_DONOTCLIP | HOST_D3DDP_DONOTLIGHT));
}

// Vertices are taken in pairs, one pair for each separate line.
void d3d_DrawLines(const D3D_VERTEX_STRUCT* v, int32_t count) {
  if (!d3d_Device || !v || count < 2) return;
  D3D_CHECK(host_D3DDevDrawPrimitive(d3d_Device, HOST_D3DPT_LINELIST, HOST_D3DFVF_TLVERTEX, v, uint32_t(count),
                                     HOST_D3DDP_DONOTUPDATEEXTENTS | HOST_D3DDP_DONOTCLIP | HOST_D3DDP_DONOTLIGHT));
}

// Each index must be below vertex_count; the indices are passed on without a check.
void d3d_DrawIndexed(const D3D_VERTEX_STRUCT* v, int32_t vertex_count, const uint16_t* indices, int32_t index_count) {
  if (!d3d_Device || !v || !indices || vertex_count <= 0 || index_count < 3) return;
  D3D_CHECK(host_D3DDevDrawIndexedPrimitive(d3d_Device, HOST_D3DPT_TRIANGLELIST, HOST_D3DFVF_TLVERTEX, v,
                                            uint32_t(vertex_count), indices, uint32_t(index_count),
                                            HOST_D3DDP_DONOTUPDATEEXTENTS | HOST_D3DDP_DONOTCLIP | HOST_D3DDP_DONOTLIGHT));
}

// The chain stops before its edge falls under g_min_mip. Edge 64 with shift 3 ends at 8, so all 4
// levels are kept; edge 16 with shift 3 would end at 2, so only 16, 8 and 4 remain. The result is
// at least 1.
int32_t d3d_MipLevels(int32_t edge, int32_t mip_shift) {
  if (edge <= 0) return 1;
  if ((edge >> mip_shift) < g_min_mip) {
    int32_t n = 0;
    for (int32_t e = edge; e >= g_min_mip; e >>= 1) n++;
    return n < 1 ? 1 : n;
  }
  return mip_shift + 1;
}

// Any old surface is released first, so a failed load leaves both pointers null. Every path
// returns 0; whether it worked shows in *surf. The picture is read whole, resampled into the top
// level, and the smaller levels are derived from that.
uint32_t d3d_LoadTexture(const char* path, const d3d_PixelFormat* format, host_DDSurface** surf,
                         host_D3DTexture** surftext, int32_t mip_shift, int32_t reduction, int32_t width,
                         int32_t height) {
  d3d_ReleaseTexture(surf, surftext);
  if (!d3d_Device || !path || !format || width <= 0 || height <= 0) return 0;
  if (!g_mips) mip_shift = 0;
  if (reduction < 0 || reduction > 15) reduction = 0;
  const d3d_Card& c = d3d_UsedCard;
  // Each step of reduction halves the edge, then the card's limits apply: 256 with reduction 2 is
  // 64, but becomes 128 on a card whose minimum is 128.
  const int32_t tw = clamp_edge(width >> reduction, c.min_tex_width, c.max_tex_width);
  const int32_t th = clamp_edge(height >> reduction, c.min_tex_height, c.max_tex_height);
  // The picture must be the one the texture system measured: its size fixes the buffer.
  int32_t bw = 0, bh = 0, bits = 0;
  if (!GetBMPInfo(path, &bw, &bh, &bits) || bw != width || bh != height || width > 4096 || height > 4096) {
    err_Message("d3d_LoadTexture: the picture is not the size it was measured at");
    return 0;
  }
  const bool p8 = format->bit_count == 8 && !format->fourcc;
  const uint32_t bpp = p8 ? 1u : 3u;
  // One byte for an index, three for a colour. The 4096 limit above keeps the product within 32
  // bits: 4096 * 4096 * 3 is 50331648.
  const uint32_t size = uint32_t(width) * uint32_t(height) * bpp;
  auto* data = static_cast<uint8_t*>(m_alloc_debug(size, "d3d:loadt"));
  uint8_t palette[BMP_PALETTE_BYTES] = {};
  if (!data) return 0;
  if (!LoadBMPBuffer(path, data, size, palette, p8 ? BMP_PIXELS | BMP_PALETTE : BMP_PIXELS | BMP_RGB)) {
    m_free_debug(data);
    err_Message("d3d_LoadTexture: the picture cannot be read");
    return 0;
  }
  const int32_t levels = d3d_MipLevels(std::max(tw, th), mip_shift);
  host_DDSurfaceDesc d = {};
  d.flags = HOST_DDSD_CAPS | HOST_DDSD_WIDTH | HOST_DDSD_HEIGHT | HOST_DDSD_PIXELFORMAT;
  d.width = tw, d.height = th;
  d.caps = HOST_DDSCAPS_TEXTURE | (levels > 1 ? HOST_DDSCAPS_MIPMAP | HOST_DDSCAPS_COMPLEX : 0u);
  // Direct3D manages the video memory copy itself, which is what d3d_EvictManagedTextures acts on.
  d.caps2 = HOST_DDSCAPS2_TEXTUREMANAGE;
  d.mip_count = levels;
  d.format = to_dd(*format);
  if (!D3D_CHECK(host_DDCreateSurface(dd_DD, &d, surf))) {
    m_free_debug(data);
    *surf = nullptr;
    return 0;
  }
  host_DDSurfaceDesc ld;
  if (D3D_CHECK(host_DDSurfaceLock(*surf, nullptr, &ld, HOST_DDLOCK_WAIT | HOST_DDLOCK_NOSYSLOCK))) {
    const int32_t bytes = int32_t((ld.format.bit_count + 7) / 8);
    const uint32_t masks[3] = {ld.format.r_mask, ld.format.g_mask, ld.format.b_mask};
    for (int32_t y = 0; y < th; y++) {
      for (int32_t x = 0; x < tw; x++) {
        // Nearest picture pixel of the target texel.
        const int32_t sx = int32_t(int64_t(x) * width / tw), sy = int32_t(int64_t(y) * height / th);
        const uint8_t* sp = data + (size_t(sy) * size_t(width) + size_t(sx)) * bpp;
        uint32_t v = sp[0];
        if (!p8) {
          v = 0;
          // Fits each 8-bit channel to its mask. For 0xF800 the shift is 11 and the width 5, so
          // 200 becomes 200 >> 3 = 25, stored as 0xC800. A channel without a mask is skipped, as
          // the search for its lowest bit would not end.
          for (int32_t k = 0; k < 3; k++) {
            const uint32_t m = masks[k];
            if (!m) continue;
            int32_t shift = 0, n = 0;
            while (!((m >> shift) & 1)) shift++;
            while ((m >> (shift + n)) & 1) n++;
            v |= (uint32_t(sp[k]) >> (n < 8 ? 8 - n : 0)) << shift;
          }
        }
        memcpy(static_cast<uint8_t*>(ld.surface) + size_t(y) * size_t(ld.pitch) + size_t(x) * size_t(bytes), &v,
               size_t(bytes));
      }
    }
    // Has to come before the unlock, because it reads the top level through the locked pointer.
    copy_chain(*surf, ld);
    host_DDSurfaceUnlock(*surf, nullptr);
  }
  m_free_debug(data);
  if (p8) set_palette(*surf, 256, palette);
  set_keys(*surf, true);
  D3D_CHECK(host_D3DTextureFromSurface(*surf, surftext));
  return 0;
}

// Makes an empty square texture for pixels written at run time. After filling the top level, the
// caller uses d3d_CopyTexture to bring the smaller levels up to date.
void d3d_CreateDynamicTexture(int32_t size, const d3d_PixelFormat* format, host_DDSurface** surf,
                              host_D3DTexture** surftext, int32_t palette_count, const uint8_t* palette,
                              int32_t mip_shift) {
  d3d_ReleaseTexture(surf, surftext);
  if (!d3d_Device || !format) return;
  if (format->fourcc) err_Message("Bad dynamic pixel format...");
  const int32_t edge = clamp_edge(size, d3d_UsedCard.min_tex_width, d3d_UsedCard.max_tex_width);
  int32_t levels = 1;
  // Unlike d3d_MipLevels, this chain may run down to one texel. Edge 64 with shift 3 has 4 levels;
  // edge 4 with shift 5 would shift to 0, so the levels are counted as 4, 2 and 1, which is 3.
  if (mip_shift > 0 && mip_shift < 16 && (edge >> mip_shift) > 0) {
    levels = mip_shift + 1;
  } else if (mip_shift > 0) {
    levels = 0;
    for (int32_t e = edge; e >= 1; e >>= 1) levels++;
  }
  host_DDSurfaceDesc d = {};
  d.flags = HOST_DDSD_CAPS | HOST_DDSD_WIDTH | HOST_DDSD_HEIGHT | HOST_DDSD_PIXELFORMAT;
  d.width = d.height = edge;
  d.caps = HOST_DDSCAPS_TEXTURE | (levels > 1 ? HOST_DDSCAPS_MIPMAP | HOST_DDSCAPS_COMPLEX : 0u);
  // The hint for frequent changes is given only to a texture with a single level.
  d.caps2 = HOST_DDSCAPS2_TEXTUREMANAGE | (levels > 1 ? 0u : uint32_t(HOST_DDSCAPS2_HINTDYNAMIC));
  d.mip_count = levels;
  d.format = to_dd(*format);
  if (!D3D_CHECK(host_DDCreateSurface(dd_DD, &d, surf))) {
    *surf = nullptr;
    return;
  }
  d3d_SetTexturePalette(*surf, palette_count, palette);
  D3D_CHECK(host_D3DTextureFromSurface(*surf, surftext));
}

// A palette is applied only to a paletted surface; the count is held to 0-256 and the remaining
// entries become black.
void d3d_SetTexturePalette(host_DDSurface* surf, int32_t palette_count, const uint8_t* palette) {
  host_DDSurfaceDesc d;
  if (!surf || !D3D_CHECK(host_DDSurfaceGetSurfaceDesc(surf, &d))) return;
  const bool p8 = (d.format.flags & HOST_DDPF_PALETTEINDEXED8) != 0;
  if (palette_count < 0) palette_count = 0;
  if (palette_count > 256) palette_count = 256;
  const bool given = palette && palette_count > 0;
  if (given && p8) set_palette(surf, palette_count, palette);
  // Every surface gets the colour key except a paletted one that was given no palette.
  set_keys(surf, !(p8 && !given));
}

// Rebuilds the smaller levels from the top one. With locked given, the caller's lock is used and
// stays the caller's to undo; otherwise the surface is locked and unlocked here.
uint32_t d3d_CopyTexture(host_DDSurface* surf, const host_DDSurfaceDesc* locked) {
  if (!surf) return HOST_DD_ERR_INVALIDPARAMS;
  host_DDSurfaceDesc d;
  if (locked) {
    copy_chain(surf, *locked);
    return HOST_DD_OK;
  }
  if (!D3D_CHECK(host_DDSurfaceLock(surf, nullptr, &d, HOST_DDLOCK_WAIT))) return dd_Result;
  copy_chain(surf, d);
  host_DDSurfaceUnlock(surf, nullptr);
  return HOST_DD_OK;
}

// The texture interface goes before the surface it was obtained from. Either argument may be null
// or point to null, and both pointers are cleared, so a second call does nothing.
void d3d_ReleaseTexture(host_DDSurface** surf, host_D3DTexture** surftext) {
  if (surftext && *surftext) host_D3DTextureRelease(*surftext);
  if (surf && *surf) host_DDSurfaceRelease(*surf);
  if (surftext) *surftext = nullptr;
  if (surf) *surf = nullptr;
}

uint32_t d3d_EvictManagedTextures() {
  if (!d3d_D3D) return 0;
  D3D_CHECK(host_D3DEvictManagedTextures(d3d_D3D));
  return dd_Result;
}

// Undoes d3d_CreateD3D and d3d_InitDevice, and copes with a half-finished start because each
// object is tested first. The Z-buffer is detached and the viewport removed before they are
// released, and the device goes before the Direct3D object.
void d3d_ReleaseDevice() {
  m_free_debug(g_vertices);
  g_vertices = nullptr;
  if (d3d_ZBuffer) {
    if (dd_BackBuffer) host_DDSurfaceDeleteAttachedSurface(dd_BackBuffer, d3d_ZBuffer);
    host_DDSurfaceRelease(d3d_ZBuffer);
  }
  if (d3d_Device && d3d_Viewport) host_D3DDevDeleteViewport(d3d_Device, d3d_Viewport);
  if (d3d_Viewport) host_D3DViewportRelease(d3d_Viewport);
  if (d3d_Device) host_D3DDevRelease(d3d_Device);
  if (d3d_D3D) host_D3DRelease(d3d_D3D);
  // The cleared pointers turn later drawing calls into no-ops, since those test d3d_Device first.
  d3d_ZBuffer = nullptr;
  d3d_Viewport = nullptr;
  d3d_Device = nullptr;
  d3d_D3D = nullptr;
  g_wbuffer = 0;
  d3d_balpha = g_glow = g_ckey = g_atest = 0;
}

bool d3d_Restore() { return true; }

// The engine reaches this layer through d3_Hook, so this must run before the first device call
// made that way. d3d_CopyTexture and d3d_MipLevels get no entry here.
void d3d_InstallHooks() {
  d3_Hook.d3d_LoadTexture = d3d_LoadTexture;
  d3_Hook.d3d_CreateDynamicTexture = d3d_CreateDynamicTexture;
  d3_Hook.d3d_SetTexturePalette = d3d_SetTexturePalette;
  d3_Hook.d3d_ReleaseTexture = d3d_ReleaseTexture;
  d3_Hook.EvictManagedTextures = d3d_EvictManagedTextures;
  d3_Hook.d3d_SetView = d3d_SetView;
  d3_Hook.d3d_CreateD3D = d3d_CreateD3D;
  d3_Hook.d3d_InitDevice = d3d_InitDevice;
  d3_Hook.d3d_SetRenderStates = d3d_SetRenderStates;
  d3_Hook.d3d_SetZMode = d3d_SetZMode;
  d3_Hook.d3d_ClearViewport = d3d_ClearViewport;
  d3_Hook.d3d_BeginScene = d3d_BeginScene;
  d3_Hook.d3d_EndScene = d3d_EndScene;
  d3_Hook.d3d_SetBlendMode = d3d_SetBlendMode;
  d3_Hook.d3d_GetVertexBuffer = d3d_GetVertexBuffer;
  d3_Hook.d3d_DrawTriangles = d3d_DrawTriangles;
  d3_Hook.d3d_PrecacheTexture = d3d_PrecacheTexture;
  d3_Hook.d3d_SetTexture = d3d_SetTexture;
  d3_Hook.d3d_DrawFan = d3d_DrawFan;
  d3_Hook.d3d_DrawLines = d3d_DrawLines;
  d3_Hook.d3d_DrawIndexed = d3d_DrawIndexed;
  d3_Hook.d3d_ReleaseDevice = d3d_ReleaseDevice;
}
