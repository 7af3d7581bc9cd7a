// DirectDraw stand-in: objects, surfaces and the GDI bitmap in fixed tables, pixels in CPU
// memory. Presenting (a flip, a blit onto the primary surface, a bitmap copy to the window)
// updates the screen record and, with the SDL back end, shows it in the window.
#include "host/ddraw.h"

#include <cstdlib>
#include <cstring>

#include "host/ddraw_sdl.h"
#include "host/pool.h"
#include "host/window.h"

// Emulates display objects, surfaces, palettes, clippers and bitmaps as slots of one shared State,
// g; the handles given to callers are pointers to those slots, and calls taking an object, surface
// or palette check that it is live before using it. Many calls also ask failing() for an injected
// error before they change anything. An object owns what is created from it and its last release
// destroys that, while back buffers and lower mip levels live as long as their top surface.
// Changes to the screen go through present_screen, which gets the picture from host_DDGetScreen.
// host_DDReset restores the defaults that a static initialiser sets at start-up.
constexpr int32_t MAX_OBJECTS = 8;
constexpr int32_t MAX_CLIPPERS = 8;
constexpr int32_t MAX_PRIVATE = 4;
constexpr uint32_t PRIVATE_SIZE = 256;
// Bounds the back buffers of a primary surface whatever host_DDSetMaxBackBuffers allows.
constexpr int32_t MAX_CHAIN = 2;
constexpr int32_t MAX_DIBS = 4;
constexpr int32_t MAX_MIPS = 16;
// Larger surfaces are refused rather than allocated: 16384 × 16384 × 4 bytes at most.
constexpr int32_t MAX_SIDE = 16384;

// A display object. Its slot is free when in_use is 0, and destroy_object clears it when refs
// reaches 0.
struct host_DD {
  int32_t in_use;
  int32_t refs;
  host_Window* window;
  // The flags of the last host_DDSetCooperativeLevel; the full-screen bit decides the primary's
  // size and whether it may flip.
  uint32_t level;
  int32_t mode_width, mode_height, mode_bits; // 0 until a display mode is set
  // Index into g.drivers, chosen in host_DDCreate.
  int32_t driver;
};

// Has no reference count: host_DDClipperRelease frees it at once. A blit only asks whether a
// clipper is set; the window is stored but does not shape the clipping.
struct host_DDClipper {
  int32_t in_use;
  host_DD* owner;
  host_Window* window;
};

// Counted by its creator, by each surface it is set on and by each host_DDSurfaceGetPalette; the
// slot is cleared when the count reaches 0.
struct host_DDPalette {
  int32_t in_use;
  int32_t refs;
  host_DD* owner;
  uint32_t caps;
  host_DDPaletteEntry entries[256];
};

// A small block of caller data found by its tag. host_DDSurfaceSetPrivateData keeps a tag in at
// most one slot of a surface.
struct PrivateData {
  int32_t used;
  host_Guid tag;
  uint32_t size;
  uint8_t data[PRIVATE_SIZE];
};

// One surface with its own pixel memory. Back buffers and lower mip levels may have refs 0 and
// still be in use, because chain_front or mip_top ties them to their top surface.
struct host_DDSurface {
  int32_t in_use;
  int32_t refs;
  host_DD* owner;
  uint32_t caps;
  // The pitch is the distance between rows in bytes and may exceed width times pixel size, so rows
  // must be reached through it.
  int32_t width, height, pitch;
  host_DDPixelFormat format;
  uint8_t* pixels;
  // A flag, not a count: one unlock ends any number of locks.
  int32_t locked;
  // Set by host_DDMarkLost. Lock, blit and flip then report a lost surface until a restore clears
  // it; the pixels themselves are kept.
  int32_t lost;
  int32_t has_key;
  // An inclusive range of raw pixel values, compared as plain integers and not channel by channel.
  uint32_t key_low, key_high;
  host_DDSurface* chain[MAX_CHAIN]; // a flipping front's back buffers
  host_DDSurface* chain_front;      // a back buffer's front
  host_DDClipper* clipper;
  PrivateData priv[MAX_PRIVATE];
  uint32_t caps2;
  host_DDSurface* mip_next; // the next smaller level of a mip chain
  host_DDSurface* mip_top;  // a lower level's top; it lives and dies with it
  host_DDSurface* zbuffer;  // attached
  host_DDPalette* palette;
};

// Rows lie back to back without padding, the bottom row first; host_DibCreate and host_DibBlt must
// agree on this.
struct host_Dib {
  int32_t in_use;
  int32_t width, height, bits;
  uint8_t* pixels;
};

// An injected error: a positive count fails that many calls, 0 is off, and a negative count fails
// each call until the rule is replaced.
struct FailRule {
  uint32_t code;
  int32_t count;
};

namespace {

struct State {
  host_DD objects[MAX_OBJECTS];
  host_DDClipper clippers[MAX_CLIPPERS];
  // Handles are raw pointers into these pools, so a slot must keep its address while it is in use.
  host_Pool<host_DDPalette, 256, HOST_DD_MAX_PALETTES / 256> palettes;
  host_Pool<host_DDSurface, 256, HOST_DD_MAX_SURFACES / 256> surfaces;
  host_Dib dibs[MAX_DIBS];
  host_DDDriver drivers[HOST_DD_MAX_DRIVERS];
  int32_t driver_count;
  host_DDMode modes[HOST_DD_MAX_MODES];
  int32_t mode_count;
  host_D3DDevice devices[HOST_DD_MAX_DEVICES];
  int32_t device_count;
  // 565 or 555: the channel layout format_for_bits gives to 16-bit pixels.
  uint32_t format_code;
  int32_t max_back_buffers;
  // Extra bytes at the end of each row of newly created surfaces.
  int32_t pitch_padding;
  uint32_t vid_total, vid_free;
  FailRule fail[HOST_DD_OP_COUNT];
  host_DDChooserProc chooser;
  host_DDBackend backend;
  host_DDSurface* primary; // the screen while it exists
  uint8_t* dib_screen;     // the window's copy of the GDI bitmap
  int32_t dib_width, dib_height, dib_pitch, dib_bits;
  // Chooses what host_DDGetScreen returns. host_DibBlt sets it; creating a primary surface or a
  // reset clears it.
  int32_t screen_is_dib;
  // Counts presents with either back end, so it also works without a window.
  uint32_t presents;
};

State g;

// Copies at most 255 characters and needs a buffer of at least 256. strncpy adds no terminator
// when the text fills the limit, hence the explicit one.
void set_text(char* out, const char* text) {
  strncpy(out, text, 255);
  out[255] = 0;
}

// The one device of the software rasteriser (host/d3d), described as a hardware device.
void default_devices() {
  g.device_count = 1;
  host_D3DDevice& d = g.devices[0];
  // Clearing the record first leaves the fields not set below, the emulation description among
  // them, at their defaults.
  d = {};
  d.guid = {0x5f0a0001, 0x4d44, 0x0001, {0x80, 0, 0, 0, 0, 0, 0, 1}};
  set_text(d.description, "Software rasteriser");
  set_text(d.name, "Vobra rasteriser");
  host_D3DDeviceDesc& h = d.hardware;
  // In Direct3D these flags tell the caller which members of the description hold valid data.
  h.flags = HOST_D3DDD_COLORMODEL | HOST_D3DDD_TRICAPS | HOST_D3DDD_DEVICEZBUFFERBITDEPTH;
  h.color_model = HOST_D3DCOLOR_RGB;
  h.clipping = 0;
  h.render_bit_depth = HOST_DDBD_16 | HOST_DDBD_32;
  h.zbuffer_bit_depth = HOST_DDBD_16 | HOST_DDBD_24 | HOST_DDBD_32;
  h.tri_caps.raster_caps = HOST_D3DPRASTERCAPS_SUBPIXEL | HOST_D3DPRASTERCAPS_FOGVERTEX;
  h.tri_caps.shade_caps = HOST_D3DPSHADECAPS_ALPHAGOURAUDBLEND;
  h.tri_caps.texture_caps = HOST_D3DPTEXTURECAPS_PERSPECTIVE;
  h.tri_caps.texture_filter_caps = HOST_D3DPTFILTERCAPS_NEAREST | HOST_D3DPTFILTERCAPS_LINEAR |
                                   HOST_D3DPTFILTERCAPS_MIPNEAREST | HOST_D3DPTFILTERCAPS_MIPLINEAR;
  h.tri_caps.texture_blend_caps = HOST_D3DPTBLENDCAPS_MODULATE;
  h.tri_caps.src_blend_caps = HOST_D3DPBLENDCAPS_ONE | HOST_D3DPBLENDCAPS_SRCALPHA;
  h.tri_caps.dest_blend_caps = HOST_D3DPBLENDCAPS_ZERO | HOST_D3DPBLENDCAPS_ONE | HOST_D3DPBLENDCAPS_INVSRCALPHA;
  h.min_texture_width = h.min_texture_height = 1;
  h.max_texture_width = h.max_texture_height = 1024;
  h.texture_op_caps = HOST_D3DTEXOPCAPS_MODULATE;
  h.max_simultaneous_textures = 1;
}

// Used by the static initialiser and by host_DDReset. It changes settings only; releasing surfaces
// and memory is the reset's work.
void set_defaults() {
  g.driver_count = 1;
  g.drivers[0] = {};
  g.drivers[0].primary = 1;
  set_text(g.drivers[0].description, "Primary Display Driver");
  set_text(g.drivers[0].name, "display");
  static const host_DDMode modes[] = {{640, 480, 16, 1},  {800, 600, 16, 1},   {1024, 768, 16, 1},
                                      {1152, 864, 16, 1}, {1280, 1024, 16, 1}, {640, 480, 32, 1},
                                      {800, 600, 32, 1},  {1024, 768, 32, 1},  {1152, 864, 32, 1},
                                      {1280, 1024, 32, 1}};
  g.mode_count = int32_t(sizeof modes / sizeof modes[0]);
  // The copy is not clamped, so HOST_DD_MAX_MODES must hold at least these ten modes.
  memcpy(g.modes, modes, sizeof modes);
  default_devices();
  g.format_code = 565;
  g.max_back_buffers = 2;
  g.pitch_padding = 0;
  // 16 << 20 is 16777216 bytes, or 16 MiB. These are reported figures only; creating a surface
  // does not lower them.
  g.vid_total = 16u << 20;
  g.vid_free = 16u << 20;
  for (FailRule& f : g.fail) f = {};
  g.chooser = nullptr;
  g.backend = HOST_DD_BACKEND_MEMORY;
}

// Tells whether this call must fail and uses up one count. With count 2, two calls fail and the
// third goes through. The code is written only when the result is true.
bool failing(host_DDOp op, uint32_t* code) {
  FailRule& f = g.fail[op];
  if (f.count == 0) return false;
  if (f.count > 0) f.count--;
  *code = f.code;
  return true;
}

// Rounds up to whole bytes, so 15 bits take 2 and 24 bits take 3.
int32_t bytes_of(uint32_t bits) { return int32_t((bits + 7) / 8); }

// Describes a colour format by depth alone. 8 bits get no masks, being palette indices, and an
// unlisted depth returns just its bit count with no flags.
host_DDPixelFormat format_for_bits(int32_t bits) {
  host_DDPixelFormat f = {};
  f.bit_count = uint32_t(bits);
  if (bits == 8) {
    f.flags = HOST_DDPF_RGB | HOST_DDPF_PALETTEINDEXED8;
  } else if (bits == 16) {
    f.flags = HOST_DDPF_RGB;
    if (g.format_code == 555) {
      f.r_mask = 0x7C00, f.g_mask = 0x03E0, f.b_mask = 0x001F;
    } else {
      f.r_mask = 0xF800, f.g_mask = 0x07E0, f.b_mask = 0x001F;
    }
  } else if (bits == 24 || bits == 32) {
    f.flags = HOST_DDPF_RGB;
    f.r_mask = 0xFF0000, f.g_mask = 0x00FF00, f.b_mask = 0x0000FF;
  }
  return f;
}

// Writes the widths of the channels as decimal digits: masks 0xF800, 0x07E0 and 0x001F have 5, 6
// and 5 bits, giving 565. A paletted format has empty masks and gives 0.
uint32_t format_code_of(const host_DDPixelFormat& f) {
  auto bits = [](uint32_t m) {
    uint32_t n = 0;
    for (; m; m >>= 1) n += m & 1;
    return n;
  };
  return 100 * bits(f.r_mask) + 10 * bits(f.g_mask) + bits(f.b_mask);
}

// Checks that the pointer lies in the table before reading in_use, so a null or foreign pointer is
// rejected without being followed.
bool live_object(const host_DD* dd) {
  return dd && dd >= g.objects && dd < g.objects + MAX_OBJECTS && dd->in_use;
}
bool live_surface(const host_DDSurface* s) { return g.surfaces.live(s); }

// The screen's depth while no display mode is set: the desktop's 16 bits.
int32_t display_bits(const host_DD* dd) { return dd->mode_bits ? dd->mode_bits : 16; }

// The size of the primary surface: the display mode in full screen, otherwise the window's size.
// If that is missing or empty, it falls back to the mode and then to 800 × 600, so the result is
// positive.
void client_size(const host_DD* dd, int32_t* w, int32_t* h) {
  *w = 0, *h = 0;
  if ((dd->level & HOST_DDSCL_FULLSCREEN) && dd->mode_width > 0) {
    *w = dd->mode_width, *h = dd->mode_height;
    return;
  }
  if (dd->window) host_WindowGetSize(dd->window, w, h);
  if (*w <= 0 || *h <= 0) {
    *w = dd->mode_width > 0 ? dd->mode_width : 800;
    *h = dd->mode_height > 0 ? dd->mode_height : 600;
  }
}

// Makes a zeroed surface with one reference. On failure it returns null and puts the reason in
// *result; on success *result is left alone, so callers start it at HOST_DD_OK.
host_DDSurface* new_surface(host_DD* dd, int32_t w, int32_t h, const host_DDPixelFormat& f, uint32_t caps,
                            uint32_t* result) {
  if (w <= 0 || h <= 0 || w > MAX_SIDE || h > MAX_SIDE || f.bit_count == 0 || f.bit_count > 32) {
    *result = HOST_DD_ERR_INVALIDPARAMS;
    return nullptr;
  }
  if (host_DDSurface* slot = g.surfaces.take()) {
    host_DDSurface& s = *slot;
    // For 640 pixels of 16 bits and 8 bytes of padding this is 640 * 2 + 8 = 1288.
    int32_t pitch = w * bytes_of(f.bit_count) + g.pitch_padding;
    uint8_t* p = static_cast<uint8_t*>(calloc(size_t(pitch) * size_t(h), 1));
    if (!p) {
      *result = HOST_DD_ERR_OUTOFMEMORY;
      return nullptr;
    }
    // The slot is filled only once the pixels are allocated, so a failed allocation leaves it
    // unwritten.
    s = {};
    s.in_use = 1;
    s.refs = 1;
    s.owner = dd;
    s.caps = caps;
    s.width = w, s.height = h, s.pitch = pitch;
    s.format = f;
    s.pixels = p;
    return &s;
  }
  *result = HOST_DD_ERR_OUTOFMEMORY;
  return nullptr;
}

void release_palette(host_DDPalette* p);

// Frees a surface with its back buffers and lower mip levels, whatever their own counts are. The
// z-buffer and palette only lose the reference held here and survive if someone else holds one.
void destroy_surface(host_DDSurface* s) {
  for (host_DDSurface* b : s->chain)
    if (b) destroy_surface(b);
  if (s->mip_next) destroy_surface(s->mip_next);
  if (s->zbuffer) {
    host_DDSurface* z = s->zbuffer;
    s->zbuffer = nullptr;
    host_DDSurfaceRelease(z);
  }
  if (s->palette) release_palette(s->palette);
  if (g.primary == s) {
    g.primary = nullptr;
    // A bitmap copy may still be using the same window, so it is closed only when there is none.
    if (g.backend == HOST_DD_BACKEND_SDL && !g.dib_screen) host_DDSdlClose();
  }
  free(s->pixels);
  *s = {};
}

bool live_palette(const host_DDPalette* p) { return g.palettes.live(p); }

// Drops one reference and clears the slot at the last; a palette that is already dead is ignored.
void release_palette(host_DDPalette* p) {
  if (!live_palette(p)) return;
  if (--p->refs <= 0) *p = {};
}

void destroy_object(host_DD* dd) {
  // Starts from top surfaces only, since destroy_surface takes their back buffers and mip levels
  // along. Surfaces go before palettes because they release the palettes they hold.
  for (host_DDSurface& s : g.surfaces)
    if (s.in_use && s.owner == dd && !s.chain_front && !s.mip_top) destroy_surface(&s);
  for (host_DDPalette& p : g.palettes)
    if (p.in_use && p.owner == dd) p = {};
  for (host_DDClipper& c : g.clippers)
    if (c.in_use && c.owner == dd) c = {};
  *dd = {};
}

// Fills the description from the surface's present state, overwriting what the caller had in it.
void fill_desc(const host_DDSurface* s, host_DDSurfaceDesc* d) {
  *d = {};
  d->flags = HOST_DDSD_CAPS | HOST_DDSD_WIDTH | HOST_DDSD_HEIGHT | HOST_DDSD_PITCH | HOST_DDSD_PIXELFORMAT;
  d->width = s->width;
  d->height = s->height;
  d->pitch = s->pitch;
  d->caps = s->caps;
  d->format = s->format;
  d->caps2 = s->caps2;
  d->mip_count = 1;
  // Counts from this level downwards: in a chain of four, the top reports 4 and the third level 2.
  for (const host_DDSurface* m = s->mip_next; m; m = m->mip_next) d->mip_count++;
  int32_t n = 0;
  for (host_DDSurface* b : s->chain) n += b ? 1 : 0;
  if (n) {
    d->flags |= HOST_DDSD_BACKBUFFERCOUNT;
    d->back_buffer_count = n;
  }
}

// The upper bytes start as 0, so a 16- or 24-bit pixel compares correctly with a 32-bit colour
// key.
uint32_t read_pixel(const uint8_t* p, int32_t bytes) {
  uint32_t v = 0;
  memcpy(&v, p, size_t(bytes)); // little-endian
  return v;
}
// Stores the low bytes of v, which relies on a little-endian machine just as read_pixel does.
void write_pixel(uint8_t* p, int32_t bytes, uint32_t v) { memcpy(p, &v, size_t(bytes)); }

// Called after the screen's pixels have changed. The count goes up even with the memory back end,
// which shows nothing.
void present_screen() {
  g.presents++;
  if (g.backend != HOST_DD_BACKEND_SDL) return;
  host_DDScreen screen;
  host_DDGetScreen(&screen);
  if (screen.pixels) host_DDSdlPresent(&screen);
}

// Right and bottom are exclusive: 0, 0, 640, 480 fits a 640 × 480 surface. Empty and reversed
// rectangles are refused.
bool rect_inside(const host_DDRect& r, int32_t w, int32_t h) {
  return r.left >= 0 && r.top >= 0 && r.right <= w && r.bottom <= h && r.left < r.right && r.top < r.bottom;
}

} // namespace

uint32_t host_DDEnumerateDrivers(host_DDDriverProc proc, void* context, uint32_t) {
  uint32_t code;
  if (failing(HOST_DD_OP_ENUMDRIVERS, &code)) return code;
  if (!proc) return HOST_DD_ERR_INVALIDPARAMS;
  for (int32_t i = 0; i < g.driver_count; i++) {
    const host_DDDriver& d = g.drivers[i];
    // The primary driver is announced with a null id, the same value that selects it in
    // host_DDCreate. A zero return from the callback ends the listing.
    if (!proc(d.primary ? nullptr : &d.guid, d.description, d.name, context)) break;
  }
  return HOST_DD_OK;
}

uint32_t host_DDCreate(const host_Guid* guid, host_DD** out) {
  if (!out) return HOST_DD_ERR_INVALIDPARAMS;
  *out = nullptr;
  uint32_t code;
  if (failing(HOST_DD_OP_CREATE, &code)) return code;
  int32_t driver = -1;
  for (int32_t i = 0; i < g.driver_count && driver < 0; i++) {
    const host_DDDriver& d = g.drivers[i];
    // A null id takes the first driver marked primary. A given id is compared with the others
    // only, so a primary driver cannot be chosen by its id.
    if (guid ? !d.primary && memcmp(&d.guid, guid, sizeof *guid) == 0 : d.primary != 0) driver = i;
  }
  if (driver < 0) return HOST_DD_ERR_INVALIDPARAMS;
  for (host_DD& dd : g.objects) {
    if (dd.in_use) continue;
    dd = {};
    dd.in_use = 1;
    dd.refs = 1;
    dd.driver = driver;
    *out = &dd;
    return HOST_DD_OK;
  }
  return HOST_DD_ERR_OUTOFMEMORY;
}

// Returns the same object with one more reference, so the result needs its own host_DDRelease.
uint32_t host_DDQueryInterface4(host_DD* dd, host_DD** out) {
  if (!out) return HOST_DD_ERR_INVALIDPARAMS;
  *out = nullptr;
  if (!live_object(dd)) return HOST_DD_ERR_INVALIDPARAMS;
  uint32_t code;
  if (failing(HOST_DD_OP_QUERY, &code)) return code;
  dd->refs++;
  *out = dd;
  return HOST_DD_OK;
}

// Returns the references left. The last one destroys the object's surfaces, palettes and clippers,
// even surfaces whose own count is above 0.
uint32_t host_DDRelease(host_DD* dd) {
  if (!live_object(dd)) return 0;
  if (--dd->refs > 0) return uint32_t(dd->refs);
  destroy_object(dd);
  return 0;
}

uint32_t host_DDEnumDisplayModes(host_DD* dd, uint32_t, const host_DDSurfaceDesc* filter, host_DDModeProc proc,
                                 void* context) {
  if (!live_object(dd) || !proc) return HOST_DD_ERR_INVALIDPARAMS;
  for (int32_t i = 0; i < g.mode_count; i++) {
    const host_DDMode& m = g.modes[i];
    // The filter looks at the bit depth alone; its width and height are ignored.
    if (filter && (filter->flags & HOST_DDSD_PIXELFORMAT) && filter->format.bit_count != uint32_t(m.bits)) continue;
    host_DDSurfaceDesc d = {};
    d.flags = HOST_DDSD_WIDTH | HOST_DDSD_HEIGHT | HOST_DDSD_PITCH | HOST_DDSD_PIXELFORMAT;
    d.width = m.width;
    d.height = m.height;
    // The pitch of a mode has no padding, unlike that of surfaces made while g.pitch_padding is
    // set.
    d.pitch = m.width * bytes_of(uint32_t(m.bits));
    d.format = format_for_bits(m.bits);
    if (!m.rgb) d.format.flags &= ~HOST_DDPF_RGB;
    if (!proc(&d, context)) break;
  }
  return HOST_DD_OK;
}

uint32_t host_DDSetCooperativeLevel(host_DD* dd, host_Window* window, uint32_t flags) {
  if (!live_object(dd)) return HOST_DD_ERR_INVALIDPARAMS;
  uint32_t code;
  if (failing(HOST_DD_OP_COOPERATIVE, &code)) return code;
  dd->window = window;
  dd->level = flags;
  // Leaving full screen forgets the display mode, so later primaries take the window's size and 16
  // bits.
  if (!(flags & HOST_DDSCL_FULLSCREEN)) dd->mode_width = dd->mode_height = dd->mode_bits = 0;
  return HOST_DD_OK;
}

uint32_t host_DDSetDisplayMode(host_DD* dd, int32_t width, int32_t height, int32_t bits, int32_t, uint32_t) {
  if (!live_object(dd)) return HOST_DD_ERR_INVALIDPARAMS;
  uint32_t code;
  if (failing(HOST_DD_OP_DISPLAYMODE, &code)) return code;
  // Width, height and depth must match one table entry exactly. By default 800 × 600 at 16 bits is
  // accepted and 1600 × 1200 refused; a refusal keeps the mode that was set.
  for (int32_t i = 0; i < g.mode_count; i++) {
    const host_DDMode& m = g.modes[i];
    if (m.width == width && m.height == height && m.bits == bits) {
      dd->mode_width = width, dd->mode_height = height, dd->mode_bits = bits;
      return HOST_DD_OK;
    }
  }
  return HOST_DD_ERR_UNSUPPORTED;
}

// Has two paths: a primary takes its size and format from the object and may bring back buffers,
// while any other surface takes its size from desc and may bring mip levels. *out stays null
// unless the whole group was made.
uint32_t host_DDCreateSurface(host_DD* dd, const host_DDSurfaceDesc* desc, host_DDSurface** out) {
  if (!out) return HOST_DD_ERR_INVALIDPARAMS;
  *out = nullptr;
  if (!live_object(dd) || !desc || !(desc->flags & HOST_DDSD_CAPS)) return HOST_DD_ERR_INVALIDPARAMS;
  uint32_t code;
  if (failing(HOST_DD_OP_CREATESURFACE, &code)) return code;
  uint32_t result = HOST_DD_OK;
  if (desc->caps & HOST_DDSCAPS_PRIMARYSURFACE) {
    if (g.primary) return HOST_DD_ERR_GENERIC; // one screen
    int32_t backs = 0;
    if (desc->caps & HOST_DDSCAPS_FLIP) {
      // Back buffers need full screen and an explicit count.
      if (!(dd->level & HOST_DDSCL_FULLSCREEN) || !(desc->flags & HOST_DDSD_BACKBUFFERCOUNT))
        return HOST_DD_ERR_INVALIDPARAMS;
      backs = desc->back_buffer_count;
      if (backs < 1) return HOST_DD_ERR_INVALIDPARAMS;
      if (backs > g.max_back_buffers || backs > MAX_CHAIN) return HOST_DD_ERR_OUTOFMEMORY;
    }
    int32_t w, h;
    client_size(dd, &w, &h);
    host_DDPixelFormat f = format_for_bits(display_bits(dd));
    host_DDSurface* front = new_surface(dd, w, h, f, desc->caps | HOST_DDSCAPS_FRONTBUFFER, &result);
    if (!front) return result;
    for (int32_t i = 0; i < backs; i++) {
      // Only the first back buffer gets the back buffer flag here, so a search by that flag in
      // host_DDSurfaceGetAttachedSurface meets it first.
      uint32_t caps = (desc->caps & ~(HOST_DDSCAPS_PRIMARYSURFACE)) | (i == 0 ? uint32_t(HOST_DDSCAPS_BACKBUFFER) : 0u);
      host_DDSurface* b = new_surface(dd, w, h, f, caps, &result);
      if (!b) {
        // The back buffers made so far are already linked to front, so destroying front frees them
        // too.
        destroy_surface(front);
        return result;
      }
      // No caller holds it yet; references come from host_DDSurfaceGetAttachedSurface, and
      // chain_front keeps it alive at 0.
      b->refs = 0;
      b->chain_front = front;
      front->chain[i] = b;
    }
    // Set before the window is opened, so that on failure destroy_surface recognises the primary,
    // clears g.primary and closes SDL.
    g.primary = front;
    g.screen_is_dib = 0;
    if (g.backend == HOST_DD_BACKEND_SDL &&
        !host_DDSdlOpen(dd->window, (dd->level & HOST_DDSCL_FULLSCREEN) ? 1 : 0, w, h)) {
      destroy_surface(front);
      return HOST_DD_ERR_GENERIC;
    }
    *out = front;
    return HOST_DD_OK;
  }
  if (!(desc->flags & HOST_DDSD_WIDTH) || !(desc->flags & HOST_DDSD_HEIGHT)) return HOST_DD_ERR_INVALIDPARAMS;
  // Without a format the surface gets the screen's depth, so it can be blitted to the primary
  // without conversion.
  host_DDPixelFormat f = (desc->flags & HOST_DDSD_PIXELFORMAT) ? desc->format : format_for_bits(display_bits(dd));
  if (f.bit_count != 8 && f.bit_count != 15 && f.bit_count != 16 && f.bit_count != 24 && f.bit_count != 32)
    return HOST_DD_ERR_UNSUPPORTED;
  if (desc->caps & HOST_DDSCAPS_ZBUFFER) {
    // A z-buffer needs both the capability and a z-buffer pixel format; one without the other is
    // refused.
    if (!(f.flags & HOST_DDPF_ZBUFFER) || (f.bit_count != 16 && f.bit_count != 24 && f.bit_count != 32))
      return HOST_DD_ERR_INVALIDPARAMS;
  } else if (f.flags & (HOST_DDPF_FOURCC | HOST_DDPF_ZBUFFER)) {
    return HOST_DD_ERR_UNSUPPORTED; // no compressed or depth pixels in colour surfaces
  }
  host_DDSurface* s = new_surface(dd, desc->width, desc->height, f, desc->caps, &result);
  if (!s) return result;
  s->caps2 = desc->caps2;
  if ((desc->caps & HOST_DDSCAPS_MIPMAP) && desc->mip_count > 1) {
    // The limit of 16 levels also keeps the shifts below at 15 or less.
    if (desc->mip_count > MAX_MIPS) {
      destroy_surface(s);
      return HOST_DD_ERR_INVALIDPARAMS;
    }
    host_DDSurface* prev = s;
    for (int32_t i = 1; i < desc->mip_count; i++) {
      // Each level halves both sides but not below 1: 8 × 2 is followed by 4 × 1, 2 × 1 and 1 × 1.
      const int32_t w = desc->width >> i > 0 ? desc->width >> i : 1, h = desc->height >> i > 0 ? desc->height >> i : 1;
      host_DDSurface* m = new_surface(dd, w, h, f, desc->caps, &result);
      if (!m) {
        destroy_surface(s);
        return result;
      }
      m->caps2 = desc->caps2;
      // As with back buffers, the level starts without a holder and mip_top keeps it alive.
      m->refs = 0;
      m->mip_top = s;
      // Linked as soon as it exists, so that destroying s after a later failure frees this level
      // as well.
      prev->mip_next = m;
      prev = m;
    }
  }
  *out = s;
  return HOST_DD_OK;
}

// Clears the lost mark on the object's surfaces, back buffers and mip levels included. It shares
// its injected error with host_DDSurfaceRestore.
uint32_t host_DDRestoreAllSurfaces(host_DD* dd) {
  if (!live_object(dd)) return HOST_DD_ERR_INVALIDPARAMS;
  uint32_t code;
  if (failing(HOST_DD_OP_RESTORE, &code)) return code;
  for (host_DDSurface& s : g.surfaces)
    if (s.in_use && s.owner == dd) s.lost = 0;
  return HOST_DD_OK;
}

uint32_t host_DDGetAvailableVidMem(host_DD* dd, uint32_t, uint32_t* total, uint32_t* free_out) {
  if (!live_object(dd)) return HOST_DD_ERR_INVALIDPARAMS;
  if (total) *total = g.vid_total;
  if (free_out) *free_out = g.vid_free;
  return HOST_DD_OK;
}

uint32_t host_DDEnumSurfaces(host_DD* dd, uint32_t, host_DDSurfaceProc proc, void* context) {
  if (!live_object(dd) || !proc) return HOST_DD_ERR_INVALIDPARAMS;
  for (host_DDSurface& s : g.surfaces) {
    if (!s.in_use || s.owner != dd) continue;
    host_DDSurfaceDesc d;
    fill_desc(&s, &d);
    // The callback receives a reference of its own and must release it, or the surface outlives
    // its other holders. Back buffers and mip levels are listed too.
    s.refs++;
    if (!proc(&s, &d, context)) break;
  }
  return HOST_DD_OK;
}

uint32_t host_DDCreateClipper(host_DD* dd, host_DDClipper** out) {
  if (!out) return HOST_DD_ERR_INVALIDPARAMS;
  *out = nullptr;
  if (!live_object(dd)) return HOST_DD_ERR_INVALIDPARAMS;
  uint32_t code;
  if (failing(HOST_DD_OP_CLIPPER, &code)) return code;
  for (host_DDClipper& c : g.clippers) {
    if (c.in_use) continue;
    c = {};
    c.in_use = 1;
    c.owner = dd;
    *out = &c;
    return HOST_DD_OK;
  }
  return HOST_DD_ERR_OUTOFMEMORY;
}

uint32_t host_DDClipperSetWindow(host_DDClipper* clipper, host_Window* window) {
  if (!clipper || !clipper->in_use) return HOST_DD_ERR_INVALIDPARAMS;
  clipper->window = window;
  return HOST_DD_OK;
}

uint32_t host_DDClipperRelease(host_DDClipper* clipper) {
  if (!clipper || !clipper->in_use) return 0;
  // Surfaces keep a bare pointer to the clipper, so it is removed from them before the slot is
  // cleared and can be given out again.
  for (host_DDSurface& s : g.surfaces)
    if (s.in_use && s.clipper == clipper) s.clipper = nullptr;
  *clipper = {};
  return 0;
}

uint32_t host_DDSurfaceAddRef(host_DDSurface* s) {
  if (!live_surface(s)) return 0;
  return uint32_t(++s->refs);
}

uint32_t host_DDSurfaceRelease(host_DDSurface* s) {
  if (!live_surface(s)) return 0;
  // Back buffers and mip levels can already be at 0, and the test keeps the count from going
  // negative.
  if (s->refs > 0) s->refs--;
  if (s->refs > 0 || s->chain_front || s->mip_top) return uint32_t(s->refs); // lives with its chain's top
  destroy_surface(s);
  return 0;
}

uint32_t host_DDSurfaceSetClipper(host_DDSurface* s, host_DDClipper* clipper) {
  if (!live_surface(s)) return HOST_DD_ERR_INVALIDPARAMS;
  s->clipper = clipper;
  return HOST_DD_OK;
}

// Locks whole surfaces only; a rectangle is refused. The caller gets the surface's own memory, not
// a copy, so writes take effect at once.
uint32_t host_DDSurfaceLock(host_DDSurface* s, const host_DDRect* rect, host_DDSurfaceDesc* desc, uint32_t) {
  if (!live_surface(s) || !desc || rect) return HOST_DD_ERR_INVALIDPARAMS;
  uint32_t code;
  if (failing(HOST_DD_OP_LOCK, &code)) return code;
  if (s->lost) return HOST_DD_ERR_SURFACELOST;
  fill_desc(s, desc);
  desc->flags |= HOST_DDSD_LPSURFACE;
  desc->surface = s->pixels;
  s->locked = 1;
  return HOST_DD_OK;
}

// Does not present, even for the primary; the screen is shown by the next blit, flip or bitmap
// copy.
uint32_t host_DDSurfaceUnlock(host_DDSurface* s, const host_DDRect*) {
  if (!live_surface(s)) return HOST_DD_ERR_INVALIDPARAMS;
  if (!s->locked) return HOST_DD_ERR_GENERIC;
  s->locked = 0;
  return HOST_DD_OK;
}

// Fills or copies a rectangle, stretching by nearest pixel if the sizes differ. Depths must be
// equal, as pixels are moved unchanged. Three paths follow: whole rows for a plain copy, a solid
// fill, and a loop for stretched, keyed or same-surface copies. Each presents if the target is the
// primary.
uint32_t host_DDSurfaceBlt(host_DDSurface* dst, const host_DDRect* dst_rect, host_DDSurface* src,
                           const host_DDRect* src_rect, uint32_t flags, uint32_t fill) {
  if (!live_surface(dst)) return HOST_DD_ERR_INVALIDPARAMS;
  bool filling = (flags & HOST_DDBLT_COLORFILL) != 0;
  if (!filling && !live_surface(src)) return HOST_DD_ERR_INVALIDPARAMS;
  uint32_t code;
  if (failing(HOST_DD_OP_BLT, &code)) return code;
  if (dst->lost || (!filling && src->lost)) return HOST_DD_ERR_SURFACELOST;
  host_DDRect d = dst_rect ? *dst_rect : host_DDRect{0, 0, dst->width, dst->height};
  host_DDRect s = {};
  if (!filling) {
    s = src_rect ? *src_rect : host_DDRect{0, 0, src->width, src->height};
    if (!rect_inside(s, src->width, src->height)) return HOST_DD_ERR_INVALIDPARAMS;
    if (src->format.bit_count != dst->format.bit_count) return HOST_DD_ERR_UNSUPPORTED;
  }
  if (d.left >= d.right || d.top >= d.bottom) return HOST_DD_ERR_INVALIDPARAMS;
  // Without a clipper the rectangle must lie on the surface; with one it is cut to it.
  host_DDRect c = d;
  if (!rect_inside(d, dst->width, dst->height)) {
    if (!dst->clipper) return HOST_DD_ERR_INVALIDPARAMS;
    if (c.left < 0) c.left = 0;
    if (c.top < 0) c.top = 0;
    if (c.right > dst->width) c.right = dst->width;
    if (c.bottom > dst->height) c.bottom = dst->height;
    // Nothing is left after cutting, which counts as success but does not present.
    if (c.left >= c.right || c.top >= c.bottom) return HOST_DD_OK;
  }
  int32_t bytes = bytes_of(dst->format.bit_count);
  int64_t dw = d.right - d.left, dh = d.bottom - d.top;
  // An unscaled copy between two surfaces without a colour key moves whole rows.
  const bool keyed = (flags & HOST_DDBLT_KEYSRC) && src->has_key;
  // The surfaces must differ because memcpy may not be used on overlapping memory.
  if (!filling && !keyed && src != dst && dw == s.right - s.left && dh == s.bottom - s.top) {
    const size_t row = size_t(c.right - c.left) * size_t(bytes);
    for (int32_t y = c.top; y < c.bottom; y++) {
      // Offsets are measured from the uncut rectangle d: if d.left is -10 and c.left is 0, copying
      // starts 10 pixels into the source.
      const int32_t sy = s.top + (y - d.top), sx = s.left + (c.left - d.left);
      memcpy(dst->pixels + size_t(y) * size_t(dst->pitch) + size_t(c.left) * size_t(bytes),
             src->pixels + size_t(sy) * size_t(src->pitch) + size_t(sx) * size_t(bytes), row);
    }
    if (dst == g.primary) present_screen();
    return HOST_DD_OK;
  }
  if (filling) {
    // The first row pixel by pixel, the others as copies of it.
    const size_t row = size_t(c.right - c.left) * size_t(bytes);
    // Points at the top row, which the loop writes before the other rows copy it.
    const uint8_t* first = dst->pixels + size_t(c.top) * size_t(dst->pitch) + size_t(c.left) * size_t(bytes);
    for (int32_t y = c.top; y < c.bottom; y++) {
      uint8_t* out = dst->pixels + size_t(y) * size_t(dst->pitch) + size_t(c.left) * size_t(bytes);
      if (y == c.top)
        for (int32_t x = c.left; x < c.right; x++) write_pixel(out + size_t(x - c.left) * size_t(bytes), bytes, fill);
      else
        memcpy(out, first, row);
    }
    if (dst == g.primary) present_screen();
    return HOST_DD_OK;
  }
  for (int32_t y = c.top; y < c.bottom; y++) {
    uint8_t* out = dst->pixels + size_t(y) * size_t(dst->pitch);
    // Two source rows stretched over four give 0, 0, 1, 1. Using d instead of c keeps the scale
    // unchanged when part of the target is cut off.
    int32_t sy = s.top + int32_t((y - d.top) * (s.bottom - s.top) / dh);
    const uint8_t* in = src->pixels + size_t(sy) * size_t(src->pitch);
    if (src != dst && dw == s.right - s.left && !((flags & HOST_DDBLT_KEYSRC) && src->has_key)) {
      // Unstretched and unkeyed: the row as it stands.
      const int32_t sx = s.left + (c.left - d.left);
      memcpy(out + size_t(c.left) * size_t(bytes), in + size_t(sx) * size_t(bytes), size_t(c.right - c.left) * size_t(bytes));
      continue;
    }
    for (int32_t x = c.left; x < c.right; x++) {
      // The same mapping for columns: shrinking 100 pixels to 50 takes source column 20 for target
      // column 10.
      int32_t sx = s.left + int32_t((x - d.left) * (s.right - s.left) / dw);
      uint32_t v = read_pixel(in + size_t(sx) * size_t(bytes), bytes);
      // Pixels inside the key range are skipped, so the target shows through.
      if ((flags & HOST_DDBLT_KEYSRC) && src->has_key && v >= src->key_low && v <= src->key_high) continue;
      write_pixel(out + size_t(x) * size_t(bytes), bytes, v);
    }
  }
  if (dst == g.primary) present_screen();
  return HOST_DD_OK;
}

// Copies the back buffer into the front instead of swapping them, so pixel pointers stay valid and
// the back buffer keeps its picture. Without a target the first back buffer is used; a given one
// must belong to this front.
uint32_t host_DDSurfaceFlip(host_DDSurface* front, host_DDSurface* target, uint32_t) {
  if (!live_surface(front) || !front->chain[0]) return HOST_DD_ERR_INVALIDPARAMS;
  host_DDSurface* back = target ? target : front->chain[0];
  if (!live_surface(back) || back->chain_front != front) return HOST_DD_ERR_INVALIDPARAMS;
  uint32_t code;
  if (failing(HOST_DD_OP_FLIP, &code)) return code;
  if (front->lost || back->lost) return HOST_DD_ERR_SURFACELOST;
  // One size is enough for both, since a chain is created in one call with equal size, format and
  // pitch.
  memcpy(front->pixels, back->pixels, size_t(front->pitch) * size_t(front->height));
  if (front == g.primary) present_screen();
  return HOST_DD_OK;
}

// Looks at back buffers first, then the next mip level, then the z-buffer, and adds a reference to
// what it returns. Asking each returned mip level in turn walks down the chain.
uint32_t host_DDSurfaceGetAttachedSurface(host_DDSurface* s, uint32_t caps, host_DDSurface** out) {
  if (!out) return HOST_DD_ERR_INVALIDPARAMS;
  *out = nullptr;
  if (!live_surface(s)) return HOST_DD_ERR_INVALIDPARAMS;
  for (host_DDSurface* b : s->chain) {
    if (b && (b->caps & caps) == caps) {
      b->refs++;
      *out = b;
      return HOST_DD_OK;
    }
  }
  if (s->mip_next && (s->mip_next->caps & caps) == caps) {
    s->mip_next->refs++;
    *out = s->mip_next;
    return HOST_DD_OK;
  }
  // Here the z-buffer bit alone is enough, while the searches above need all requested bits.
  if (s->zbuffer && (caps & HOST_DDSCAPS_ZBUFFER)) {
    s->zbuffer->refs++;
    *out = s->zbuffer;
    return HOST_DD_OK;
  }
  return HOST_DD_ERR_GENERIC;
}

uint32_t host_DDSurfaceGetColorKey(host_DDSurface* s, uint32_t flags, uint32_t* low, uint32_t* high) {
  if (!live_surface(s) || !(flags & HOST_DDCKEY_SRCBLT)) return HOST_DD_ERR_INVALIDPARAMS;
  if (!s->has_key) return HOST_DD_ERR_GENERIC;
  if (low) *low = s->key_low;
  if (high) *high = s->key_high;
  return HOST_DD_OK;
}

int32_t host_DDSurfaceIsLocked(host_DDSurface* s) { return live_surface(s) && s->locked ? 1 : 0; }

// Takes a reference on z, so the caller may release its own. There is one z-buffer per surface, of
// exactly the same size.
uint32_t host_DDSurfaceAddAttachedSurface(host_DDSurface* s, host_DDSurface* z) {
  if (!live_surface(s) || !live_surface(z) || s == z || !(z->caps & HOST_DDSCAPS_ZBUFFER)) return HOST_DD_ERR_INVALIDPARAMS;
  if (s->zbuffer) return HOST_DD_ERR_GENERIC;
  if (z->width != s->width || z->height != s->height) return HOST_DD_ERR_INVALIDPARAMS;
  z->refs++;
  s->zbuffer = z;
  return HOST_DD_OK;
}

// A null z means whichever z-buffer is attached; any other must be the attached one.
uint32_t host_DDSurfaceDeleteAttachedSurface(host_DDSurface* s, host_DDSurface* z) {
  if (!live_surface(s) || !s->zbuffer || (z && z != s->zbuffer)) return HOST_DD_ERR_INVALIDPARAMS;
  host_DDSurface* held = s->zbuffer;
  s->zbuffer = nullptr;
  host_DDSurfaceRelease(held);
  return HOST_DD_OK;
}

// A null palette detaches the current one; only 8-bit surfaces accept a palette.
uint32_t host_DDSurfaceSetPalette(host_DDSurface* s, host_DDPalette* p) {
  if (!live_surface(s) || (p && !live_palette(p))) return HOST_DD_ERR_INVALIDPARAMS;
  if (p && s->format.bit_count != 8) return HOST_DD_ERR_UNSUPPORTED;
  // The new reference comes before the old release: setting the same palette again could otherwise
  // drop its last reference and clear it.
  if (p) p->refs++;
  if (s->palette) release_palette(s->palette);
  s->palette = p;
  return HOST_DD_OK;
}

uint32_t host_DDSurfaceGetPalette(host_DDSurface* s, host_DDPalette** out) {
  if (!out) return HOST_DD_ERR_INVALIDPARAMS;
  *out = nullptr;
  if (!live_surface(s)) return HOST_DD_ERR_INVALIDPARAMS;
  if (!s->palette) return HOST_DD_ERR_GENERIC;
  s->palette->refs++;
  *out = s->palette;
  return HOST_DD_OK;
}

uint32_t host_DDCreatePalette(host_DD* dd, uint32_t caps, const host_DDPaletteEntry* entries, host_DDPalette** out) {
  if (!out) return HOST_DD_ERR_INVALIDPARAMS;
  *out = nullptr;
  if (!live_object(dd) || !entries || !(caps & HOST_DDPCAPS_8BIT)) return HOST_DD_ERR_INVALIDPARAMS;
  if (host_DDPalette* slot = g.palettes.take()) {
    host_DDPalette& p = *slot;
    p = {};
    p.in_use = 1;
    p.refs = 1;
    p.owner = dd;
    p.caps = caps;
    // Copies the full table, so entries must point to 256 of them.
    memcpy(p.entries, entries, sizeof p.entries);
    *out = &p;
    return HOST_DD_OK;
  }
  return HOST_DD_ERR_OUTOFMEMORY;
}

uint32_t host_DDPaletteRelease(host_DDPalette* p) {
  if (!live_palette(p)) return 0;
  // Worked out first, because release_palette clears the slot at the last reference.
  const int32_t left = p->refs - 1;
  release_palette(p);
  return uint32_t(left > 0 ? left : 0);
}

uint32_t host_DDPaletteGetEntries(host_DDPalette* p, int32_t first, int32_t count, host_DDPaletteEntry* out) {
  // Written as a subtraction so that first + count cannot overflow. From entry 250, 6 entries are
  // allowed and 7 refused; a count above 256 makes the right side negative and fails too.
  if (!live_palette(p) || !out || first < 0 || count < 0 || first > 256 - count) return HOST_DD_ERR_INVALIDPARAMS;
  memcpy(out, p->entries + first, size_t(count) * sizeof *out);
  return HOST_DD_OK;
}

// Changes the palette for the surfaces that share it but does not present.
uint32_t host_DDPaletteSetEntries(host_DDPalette* p, int32_t first, int32_t count, const host_DDPaletteEntry* in) {
  if (!live_palette(p) || !in || first < 0 || count < 0 || first > 256 - count) return HOST_DD_ERR_INVALIDPARAMS;
  memcpy(p->entries + first, in, size_t(count) * sizeof *in);
  return HOST_DD_OK;
}

uint32_t host_DDPaletteCaps(host_DDPalette* p) { return live_palette(p) ? p->caps : 0; }

// Clears the lost mark only; the pixels are those from before the loss.
uint32_t host_DDSurfaceRestore(host_DDSurface* s) {
  if (!live_surface(s)) return HOST_DD_ERR_INVALIDPARAMS;
  uint32_t code;
  if (failing(HOST_DD_OP_RESTORE, &code)) return code;
  s->lost = 0;
  return HOST_DD_OK;
}

uint32_t host_DDSurfaceIsLost(host_DDSurface* s) {
  if (!live_surface(s)) return HOST_DD_ERR_INVALIDPARAMS;
  return s->lost ? HOST_DD_ERR_SURFACELOST : HOST_DD_OK;
}

uint32_t host_DDSurfaceGetPixelFormat(host_DDSurface* s, host_DDPixelFormat* out) {
  if (!live_surface(s) || !out) return HOST_DD_ERR_INVALIDPARAMS;
  *out = s->format;
  return HOST_DD_OK;
}

uint32_t host_DDSurfaceGetSurfaceDesc(host_DDSurface* s, host_DDSurfaceDesc* out) {
  if (!live_surface(s) || !out) return HOST_DD_ERR_INVALIDPARAMS;
  fill_desc(s, out);
  return HOST_DD_OK;
}

// Needs the source-blit flag. The key takes effect only in blits that pass HOST_DDBLT_KEYSRC.
uint32_t host_DDSurfaceSetColorKey(host_DDSurface* s, uint32_t flags, uint32_t low, uint32_t high) {
  if (!live_surface(s) || !(flags & HOST_DDCKEY_SRCBLT)) return HOST_DD_ERR_INVALIDPARAMS;
  s->has_key = 1;
  s->key_low = low;
  s->key_high = high;
  return HOST_DD_OK;
}

uint32_t host_DDSurfaceSetPrivateData(host_DDSurface* s, const host_Guid* tag, const void* data, uint32_t size) {
  if (!live_surface(s) || !tag || (!data && size) || size > PRIVATE_SIZE) return HOST_DD_ERR_INVALIDPARAMS;
  PrivateData* slot = nullptr;
  // A slot with the same tag is looked for first and overwritten; a free one is taken only if
  // there is none. A new fifth tag is refused.
  for (PrivateData& p : s->priv)
    if (p.used && memcmp(&p.tag, tag, sizeof *tag) == 0) slot = &p;
  for (PrivateData& p : s->priv)
    if (!slot && !p.used) slot = &p;
  if (!slot) return HOST_DD_ERR_OUTOFMEMORY;
  slot->used = 1;
  slot->tag = *tag;
  slot->size = size;
  if (size) memcpy(slot->data, data, size);
  return HOST_DD_OK;
}

uint32_t host_DDSurfaceGetPrivateData(host_DDSurface* s, const host_Guid* tag, void* data, uint32_t* size) {
  if (!live_surface(s) || !tag || !size) return HOST_DD_ERR_INVALIDPARAMS;
  for (PrivateData& p : s->priv) {
    if (!p.used || memcmp(&p.tag, tag, sizeof *tag) != 0) continue;
    // With no buffer or one too small, the needed size is reported: for 16 stored bytes and *size
    // 8, *size becomes 16 and the call fails.
    if (!data || *size < p.size) {
      *size = p.size;
      return HOST_DD_ERR_INVALIDPARAMS;
    }
    memcpy(data, p.data, p.size);
    *size = p.size;
    return HOST_DD_OK;
  }
  return HOST_DD_ERR_GENERIC;
}

host_Dib* host_DibCreate(host_Window*, int32_t width, int32_t height, int32_t bits, void** pixels) {
  if (pixels) *pixels = nullptr;
  if (!pixels || width <= 0 || height <= 0 || width > MAX_SIDE || height > MAX_SIDE ||
      (bits != 16 && bits != 24 && bits != 32))
    return nullptr;
  for (host_Dib& d : g.dibs) {
    if (d.in_use) continue;
    // Zeroed, so a new bitmap starts black.
    uint8_t* p = static_cast<uint8_t*>(calloc(size_t(width) * size_t(bytes_of(uint32_t(bits))) * size_t(height), 1));
    if (!p) return nullptr;
    d = {1, width, height, bits, p};
    *pixels = p;
    return &d;
  }
  return nullptr;
}

// The window's copy in g.dib_screen is separate memory, so the last picture shown outlives the
// bitmap.
void host_DibDelete(host_Dib* dib) {
  if (!dib || dib < g.dibs || dib >= g.dibs + MAX_DIBS || !dib->in_use) return;
  free(dib->pixels);
  *dib = {};
}

int host_DibBlt(host_Window* window, host_Dib* dib, int32_t x, int32_t y, int32_t width, int32_t height) {
  if (!dib || dib < g.dibs || dib >= g.dibs + MAX_DIBS || !dib->in_use) return 0;
  // Only the whole bitmap at the window's origin is accepted; other copies return 0 and draw
  // nothing.
  if (x != 0 || y != 0 || width != dib->width || height != dib->height) return 0;
  // The window's picture: 16 bits stay 5-5-5, 24 and 32 bits become 32-bit pixels.
  int32_t out_bits = dib->bits == 16 ? 16 : 32;
  int32_t out_pitch = dib->width * (out_bits / 8);
  // The copy is reused between frames and allocated again only when size or depth changes.
  if (!g.dib_screen || g.dib_width != dib->width || g.dib_height != dib->height || g.dib_bits != out_bits) {
    free(g.dib_screen);
    g.dib_screen = static_cast<uint8_t*>(calloc(size_t(out_pitch) * size_t(dib->height), 1));
    if (!g.dib_screen) return 0;
    g.dib_width = dib->width, g.dib_height = dib->height, g.dib_bits = out_bits, g.dib_pitch = out_pitch;
    if (g.backend == HOST_DD_BACKEND_SDL && !host_DDSdlOpen(window, 0, dib->width, dib->height)) return 0;
  }
  int32_t in_bytes = bytes_of(uint32_t(dib->bits));
  int32_t in_pitch = dib->width * in_bytes;
  for (int32_t row = 0; row < dib->height; row++) {
    const uint8_t* in = dib->pixels + size_t(dib->height - 1 - row) * size_t(in_pitch); // bottom-up
    uint8_t* out = g.dib_screen + size_t(row) * size_t(out_pitch);
    if (in_bytes * 8 == out_bits) {
      memcpy(out, in, size_t(in_pitch));
      continue;
    }
    for (int32_t i = 0; i < dib->width; i++) {
      // Three bytes, blue first, make one 32-bit pixel: 0x11, 0x22, 0x33 becomes 0x332211 with a
      // zero top byte.
      uint32_t v = uint32_t(in[i * 3]) | uint32_t(in[i * 3 + 1]) << 8 | uint32_t(in[i * 3 + 2]) << 16;
      write_pixel(out + size_t(i) * 4, 4, v);
    }
  }
  // From now on the screen is the bitmap, even while a primary surface exists.
  g.screen_is_dib = 1;
  present_screen();
  return 1;
}

uint32_t host_DDEnumDevices(host_DD* dd, host_D3DDeviceProc proc, void* context) {
  if (!live_object(dd) || !proc) return HOST_DD_ERR_INVALIDPARAMS;
  for (int32_t i = 0; i < g.device_count; i++) {
    const host_D3DDevice& d = g.devices[i];
    if (!proc(&d.guid, d.description, d.name, &d.hardware, &d.emulation, context)) break;
  }
  return HOST_DD_OK;
}

void host_DDSetChooser(host_DDChooserProc proc) { g.chooser = proc; }
host_DDChooserProc host_DDChooser() { return g.chooser; }

// Opens no window itself; that happens when a primary is created or host_DibBlt allocates its
// copy.
void host_DDSetBackend(host_DDBackend backend) { g.backend = backend; }
host_DDBackend host_DDGetBackend() { return g.backend; }

void host_DDGetScreen(host_DDScreen* out) {
  if (!out) return;
  *out = {};
  // The bitmap goes before the primary. With neither, the record stays empty, which present_screen
  // sees from its pixels. The pointer refers to live memory and is good only until that surface or
  // copy is freed.
  if (g.screen_is_dib && g.dib_screen) {
    *out = {g.dib_screen, g.dib_width, g.dib_height, g.dib_pitch, uint32_t(g.dib_bits),
            g.dib_bits == 16 ? 555u : 888u};
  } else if (g.primary) {
    const host_DDSurface* p = g.primary;
    *out = {p->pixels, p->width, p->height, p->pitch, p->format.bit_count, format_code_of(p->format)};
  }
}

uint32_t host_DDPresentCount() { return g.presents; }

// Tears down first and restores the settings last. Handles from before the reset must not be used
// again.
void host_DDReset() {
  for (host_DD& dd : g.objects)
    if (dd.in_use) destroy_object(&dd);
  // Top surfaces first, as they take their dependants with them; the next loop catches what is
  // left. The pixels are freed only in destroy_surface, so both loops run before the pools are
  // cleared.
  for (host_DDSurface& s : g.surfaces)
    if (s.in_use && !s.chain_front && !s.mip_top) destroy_surface(&s);
  for (host_DDSurface& s : g.surfaces)
    if (s.in_use) destroy_surface(&s);
  for (host_DDPalette& p : g.palettes) p = {};
  g.surfaces.clear();
  g.palettes.clear();
  for (host_Dib& d : g.dibs) host_DibDelete(&d);
  host_DDSdlClose();
  free(g.dib_screen);
  g.dib_screen = nullptr;
  g.dib_width = g.dib_height = g.dib_pitch = g.dib_bits = 0;
  g.screen_is_dib = 0;
  g.primary = nullptr;
  g.presents = 0;
  set_defaults();
}

void host_DDSetDrivers(const host_DDDriver* drivers, int32_t count) {
  if (count < 0) count = 0;
  if (count > HOST_DD_MAX_DRIVERS) count = HOST_DD_MAX_DRIVERS;
  // A null list empties the table whatever count says; longer lists were cut to its size above.
  g.driver_count = drivers ? count : 0;
  for (int32_t i = 0; i < g.driver_count; i++) g.drivers[i] = drivers[i];
}

void host_DDSetModes(const host_DDMode* modes, int32_t count) {
  if (count < 0) count = 0;
  if (count > HOST_DD_MAX_MODES) count = HOST_DD_MAX_MODES;
  g.mode_count = modes ? count : 0;
  for (int32_t i = 0; i < g.mode_count; i++) g.modes[i] = modes[i];
}

void host_DDSetDevices(const host_D3DDevice* devices, int32_t count) {
  if (count < 0) count = 0;
  if (count > HOST_DD_MAX_DEVICES) count = HOST_DD_MAX_DEVICES;
  g.device_count = devices ? count : 0;
  for (int32_t i = 0; i < g.device_count; i++) g.devices[i] = devices[i];
}

// Anything other than 555 becomes 565. Existing surfaces keep the format they were made with.
void host_DDSetScreenFormat(uint32_t format_code) { g.format_code = format_code == 555 ? 555 : 565; }
void host_DDSetMaxBackBuffers(int32_t count) { g.max_back_buffers = count; }
// Applies to surfaces created afterwards; a negative value counts as 0.
void host_DDSetPitchPadding(int32_t bytes) { g.pitch_padding = bytes < 0 ? 0 : bytes; }
void host_DDSetVidMem(uint32_t total, uint32_t free_bytes) {
  g.vid_total = total;
  g.vid_free = free_bytes;
}

// Replaces the rule for op, including what was left of its count; a count of 0 cancels it.
void host_DDFailNext(host_DDOp op, uint32_t code, int32_t count) {
  if (op >= HOST_DD_OP_COUNT) return;
  g.fail[op] = {code, count};
}

// A null surface marks all surfaces in use, back buffers and mip levels included.
void host_DDMarkLost(host_DDSurface* surface) {
  if (!surface) {
    for (host_DDSurface& s : g.surfaces)
      if (s.in_use) s.lost = 1;
  } else if (live_surface(surface)) {
    surface->lost = 1;
  }
}

// Counts each back buffer and mip level separately: a primary with two back buffers gives 3.
int32_t host_DDLiveSurfaces() {
  int32_t n = 0;
  for (const host_DDSurface& s : g.surfaces) n += s.in_use ? 1 : 0;
  return n;
}

int32_t host_DDObjectDriver(const host_DD* dd) { return live_object(dd) ? dd->driver : -1; }

int32_t host_DDLiveObjects() {
  int32_t n = 0;
  for (const host_DD& dd : g.objects) n += dd.in_use ? 1 : 0;
  return n;
}

namespace {
// The defaults hold from the start, before any reset.
struct Init {
  // Must come after g in this file, because statics of one file are constructed in the order of
  // their definition.
  Init() { set_defaults(); }
} g_init;
} // namespace
