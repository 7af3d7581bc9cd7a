// DirectDraw stand-in: drivers, display modes, surfaces in system memory (primary, flipping
// chains, off-screen), locks, blits with colour key and fill, flips, clippers, lost surfaces,
// private data; the GDI bitmap of the window mode; the 3D device list of a driver; the
// display-mode chooser of the resource library. Every surface keeps its pixels in CPU memory.
// Two back ends present the screen: memory (headless, the screen is read back with
// host_DDGetScreen) and SDL2 (the screen goes to a streaming texture of the window).
// The test hooks at the end change the machine the stand-in pretends to be.
#pragma once
#include <cstddef>
#include <cstdint>

struct host_Window;
struct host_DD;
struct host_DDSurface;
struct host_DDClipper;
struct host_DDPalette;
struct host_Dib;

struct host_Guid {
  uint32_t data1;
  uint16_t data2;
  uint16_t data3;
  uint8_t data4[8];
};
static_assert(sizeof(host_Guid) == 16);

// Result codes; 0 is success.
enum : uint32_t {
  HOST_DD_OK = 0,
  HOST_DD_ERR_GENERIC = 0x80DD0001,
  HOST_DD_ERR_SURFACELOST = 0x80DD0002,
  HOST_DD_ERR_UNSUPPORTED = 0x80DD0003,
  HOST_DD_ERR_OUTOFMEMORY = 0x80DD0004,
  HOST_DD_ERR_INVALIDPARAMS = 0x80DD0005,
  HOST_DD_ERR_WASSTILLDRAWING = 0x80DD0006,
};

// Driver enumeration flags.
enum : uint32_t {
  HOST_DDENUM_ATTACHEDSECONDARYDEVICES = 0x01,
  HOST_DDENUM_DETACHEDSECONDARYDEVICES = 0x02,
  HOST_DDENUM_NONDISPLAYDEVICES = 0x04,
};

// Cooperative levels.
enum : uint32_t {
  HOST_DDSCL_NORMAL = 0x01,
  HOST_DDSCL_FULLSCREEN = 0x02,
  HOST_DDSCL_EXCLUSIVE = 0x04,
  HOST_DDSCL_ALLOWREBOOT = 0x08,
  HOST_DDSCL_NOWINDOWCHANGES = 0x10,
  HOST_DDSCL_FPUSETUP = 0x20,
};

constexpr uint32_t HOST_DDSDM_STANDARDVGAMODE = 0x01;
constexpr uint32_t HOST_DDEDM_STANDARDVGAMODES = 0x01;

// Surface description fields in use.
enum : uint32_t {
  HOST_DDSD_CAPS = 0x01,
  HOST_DDSD_HEIGHT = 0x02,
  HOST_DDSD_WIDTH = 0x04,
  HOST_DDSD_PITCH = 0x08,
  HOST_DDSD_BACKBUFFERCOUNT = 0x10,
  HOST_DDSD_PIXELFORMAT = 0x20,
  HOST_DDSD_LPSURFACE = 0x40,
};

// Surface capabilities.
enum : uint32_t {
  HOST_DDSCAPS_PRIMARYSURFACE = 0x001,
  HOST_DDSCAPS_OFFSCREENPLAIN = 0x002,
  HOST_DDSCAPS_3DDEVICE = 0x004,
  HOST_DDSCAPS_FLIP = 0x008,
  HOST_DDSCAPS_COMPLEX = 0x010,
  HOST_DDSCAPS_BACKBUFFER = 0x020,
  HOST_DDSCAPS_FRONTBUFFER = 0x040,
  HOST_DDSCAPS_SYSTEMMEMORY = 0x080,
  HOST_DDSCAPS_VIDEOMEMORY = 0x100,
  HOST_DDSCAPS_TEXTURE = 0x200,
  HOST_DDSCAPS_ZBUFFER = 0x400,
  HOST_DDSCAPS_MIPMAP = 0x800,
};
// Second capability word, kept as given.
enum : uint32_t {
  HOST_DDSCAPS2_TEXTUREMANAGE = 0x01,
  HOST_DDSCAPS2_HINTDYNAMIC = 0x02,
};

// Pixel format flags.
enum : uint32_t {
  HOST_DDPF_RGB = 0x01,
  HOST_DDPF_PALETTEINDEXED8 = 0x02,
  HOST_DDPF_ALPHAPIXELS = 0x04,
  HOST_DDPF_FOURCC = 0x08,
  HOST_DDPF_ZBUFFER = 0x10, // bit_count is the depth
};

// Lock, blit, flip, colour key and surface enumeration flags.
enum : uint32_t {
  HOST_DDLOCK_WAIT = 0x01,
  HOST_DDLOCK_NOSYSLOCK = 0x02,
  HOST_DDBLT_WAIT = 0x01,
  HOST_DDBLT_ASYNC = 0x02,
  HOST_DDBLT_COLORFILL = 0x04,
  HOST_DDBLT_KEYSRC = 0x08,
  HOST_DDFLIP_WAIT = 0x01,
  HOST_DDFLIP_NOVSYNC = 0x02,
  HOST_DDCKEY_SRCBLT = 0x01,
  HOST_DDENUMSURFACES_DOESEXIST = 0x01,
  HOST_DDENUMSURFACES_ALL = 0x02,
};

struct host_DDPixelFormat {
  uint32_t flags;
  uint32_t bit_count;
  uint32_t r_mask;
  uint32_t g_mask;
  uint32_t b_mask;
  uint32_t a_mask;
  uint32_t fourcc; // with HOST_DDPF_FOURCC
};

struct host_DDSurfaceDesc {
  uint32_t flags; // HOST_DDSD_ fields that hold
  int32_t width;
  int32_t height;
  int32_t pitch; // bytes from one row to the next
  int32_t back_buffer_count;
  uint32_t caps;
  void* surface; // first pixel of the top row, while locked
  host_DDPixelFormat format;
  uint32_t caps2;       // HOST_DDSCAPS2_ bits, kept as given
  int32_t mip_count;    // levels of a HOST_DDSCAPS_MIPMAP chain, 1 or more
};

struct host_DDRect {
  int32_t left, top, right, bottom; // right and bottom exclusive
};

// Driver enumeration: guid is null for the primary display driver. Return 1 to go on.
using host_DDDriverProc = int (*)(const host_Guid* guid, const char* description, const char* name,
                                  void* context);
uint32_t host_DDEnumerateDrivers(host_DDDriverProc proc, void* context, uint32_t flags);

// The DirectDraw object (null guid: the primary driver); reference counted.
uint32_t host_DDCreate(const host_Guid* guid, host_DD** out);
// The object's newer interface: the same object with one more reference.
uint32_t host_DDQueryInterface4(host_DD* dd, host_DD** out);
// References left; the last release frees every surface and clipper of the object.
uint32_t host_DDRelease(host_DD* dd);

// Display modes of the driver: return 1 to go on.
using host_DDModeProc = int (*)(const host_DDSurfaceDesc* desc, void* context);
uint32_t host_DDEnumDisplayModes(host_DD* dd, uint32_t flags, const host_DDSurfaceDesc* filter,
                                 host_DDModeProc proc, void* context);
uint32_t host_DDSetCooperativeLevel(host_DD* dd, host_Window* window, uint32_t flags);
uint32_t host_DDSetDisplayMode(host_DD* dd, int32_t width, int32_t height, int32_t bits,
                               int32_t refresh, uint32_t flags);
uint32_t host_DDCreateSurface(host_DD* dd, const host_DDSurfaceDesc* desc, host_DDSurface** out);
uint32_t host_DDRestoreAllSurfaces(host_DD* dd);
uint32_t host_DDGetAvailableVidMem(host_DD* dd, uint32_t caps, uint32_t* total, uint32_t* free);
// Every live surface of the object; each call hands over one reference the callback releases.
using host_DDSurfaceProc = int (*)(host_DDSurface* surface, const host_DDSurfaceDesc* desc,
                                   void* context);
uint32_t host_DDEnumSurfaces(host_DD* dd, uint32_t flags, host_DDSurfaceProc proc, void* context);

uint32_t host_DDCreateClipper(host_DD* dd, host_DDClipper** out);
uint32_t host_DDClipperSetWindow(host_DDClipper* clipper, host_Window* window);
uint32_t host_DDClipperRelease(host_DDClipper* clipper);

uint32_t host_DDSurfaceAddRef(host_DDSurface* surface);
// References left; releasing a flipping chain's front frees its back buffers with it.
uint32_t host_DDSurfaceRelease(host_DDSurface* surface);
uint32_t host_DDSurfaceSetClipper(host_DDSurface* surface, host_DDClipper* clipper);
// Null rect: the whole surface (the only lock the stand-in takes).
uint32_t host_DDSurfaceLock(host_DDSurface* surface, const host_DDRect* rect, host_DDSurfaceDesc* desc,
                            uint32_t flags);
uint32_t host_DDSurfaceUnlock(host_DDSurface* surface, const host_DDRect* rect);
// Copies (or with HOST_DDBLT_COLORFILL fills with fill) src_rect of src into dst_rect of dst;
// rectangles of different sizes stretch (nearest pixel); a clipper clips the destination.
uint32_t host_DDSurfaceBlt(host_DDSurface* dst, const host_DDRect* dst_rect, host_DDSurface* src,
                           const host_DDRect* src_rect, uint32_t flags, uint32_t fill);
// Copies the back buffer into the front; the back buffer keeps its content.
uint32_t host_DDSurfaceFlip(host_DDSurface* front, host_DDSurface* target, uint32_t flags);
uint32_t host_DDSurfaceGetAttachedSurface(host_DDSurface* surface, uint32_t caps, host_DDSurface** out);
uint32_t host_DDSurfaceRestore(host_DDSurface* surface);
uint32_t host_DDSurfaceIsLost(host_DDSurface* surface);
uint32_t host_DDSurfaceGetPixelFormat(host_DDSurface* surface, host_DDPixelFormat* out);
uint32_t host_DDSurfaceGetSurfaceDesc(host_DDSurface* surface, host_DDSurfaceDesc* out);
uint32_t host_DDSurfaceSetColorKey(host_DDSurface* surface, uint32_t flags, uint32_t low, uint32_t high);
// HOST_DD_ERR_GENERIC when the surface has no key of that kind.
uint32_t host_DDSurfaceGetColorKey(host_DDSurface* surface, uint32_t flags, uint32_t* low, uint32_t* high);
// Non-zero while the surface is locked.
int32_t host_DDSurfaceIsLocked(host_DDSurface* surface);
// A z-buffer surface (HOST_DDSCAPS_ZBUFFER) attached to a surface; one at a time. The
// attached surface holds one more reference until it is detached.
uint32_t host_DDSurfaceAddAttachedSurface(host_DDSurface* surface, host_DDSurface* attach);
uint32_t host_DDSurfaceDeleteAttachedSurface(host_DDSurface* surface, host_DDSurface* attach);
uint32_t host_DDSurfaceSetPalette(host_DDSurface* surface, host_DDPalette* palette);
// Adds a reference to the palette it hands out; HOST_DD_ERR_GENERIC for none.
uint32_t host_DDSurfaceGetPalette(host_DDSurface* surface, host_DDPalette** out);
uint32_t host_DDSurfaceSetPrivateData(host_DDSurface* surface, const host_Guid* tag, const void* data,
                                      uint32_t size);
// size: in the buffer's size, out the data's size.
uint32_t host_DDSurfaceGetPrivateData(host_DDSurface* surface, const host_Guid* tag, void* data,
                                      uint32_t* size);

// Palettes of 256 entries; with HOST_DDPCAPS_ALPHA the flags byte of an entry is its alpha.
enum : uint32_t {
  HOST_DDPCAPS_8BIT = 0x01,
  HOST_DDPCAPS_ALLOW256 = 0x02,
  HOST_DDPCAPS_ALPHA = 0x04,
};
struct host_DDPaletteEntry {
  uint8_t red, green, blue, flags;
};
uint32_t host_DDCreatePalette(host_DD* dd, uint32_t caps, const host_DDPaletteEntry* entries, host_DDPalette** out);
uint32_t host_DDPaletteRelease(host_DDPalette* palette);
uint32_t host_DDPaletteGetEntries(host_DDPalette* palette, int32_t first, int32_t count, host_DDPaletteEntry* out);
uint32_t host_DDPaletteSetEntries(host_DDPalette* palette, int32_t first, int32_t count,
                                  const host_DDPaletteEntry* entries);
uint32_t host_DDPaletteCaps(host_DDPalette* palette);

// The GDI side of the window mode: a bottom-up bitmap of unpadded rows (width × bytes per
// pixel), 16 bits as 5-5-5; presented by copying its rows to the window, top row first.
host_Dib* host_DibCreate(host_Window* window, int32_t width, int32_t height, int32_t bits, void** pixels);
void host_DibDelete(host_Dib* dib);
int host_DibBlt(host_Window* window, host_Dib* dib, int32_t x, int32_t y, int32_t width, int32_t height);

// 3D devices of a driver, in the record the device enumeration reads.
enum : uint32_t {
  HOST_D3DDD_COLORMODEL = 0x0001,
  HOST_D3DDD_TRICAPS = 0x0002,
  HOST_D3DDD_DEVICEZBUFFERBITDEPTH = 0x0004,
  HOST_D3DDD_MAXBUFFERSIZE = 0x0008,
};
enum : uint32_t { HOST_D3DCOLOR_MONO = 1, HOST_D3DCOLOR_RGB = 2 };
// Render depths.
enum : uint32_t { HOST_DDBD_8 = 0x800, HOST_DDBD_16 = 0x400, HOST_DDBD_24 = 0x200, HOST_DDBD_32 = 0x100 };
enum : uint32_t {
  HOST_D3DPRASTERCAPS_DITHER = 0x0001,
  HOST_D3DPRASTERCAPS_SUBPIXEL = 0x0002,
  HOST_D3DPRASTERCAPS_STIPPLE = 0x0004,
  HOST_D3DPRASTERCAPS_FOGVERTEX = 0x0008,
  HOST_D3DPRASTERCAPS_ZBUFFERLESSHSR = 0x0010,
  HOST_D3DPRASTERCAPS_ANTIALIASSORTINDEPENDENT = 0x0020,
  HOST_D3DPRASTERCAPS_WBUFFER = 0x0040,
};
enum : uint32_t {
  HOST_D3DPSHADECAPS_ALPHAFLATBLEND = 0x01,
  HOST_D3DPSHADECAPS_ALPHAFLATSTIPPLED = 0x02,
  HOST_D3DPSHADECAPS_ALPHAGOURAUDBLEND = 0x04,
};
constexpr uint32_t HOST_D3DPTEXTURECAPS_PERSPECTIVE = 0x01;
enum : uint32_t {
  HOST_D3DPTFILTERCAPS_NEAREST = 0x01,
  HOST_D3DPTFILTERCAPS_LINEAR = 0x02,
  HOST_D3DPTFILTERCAPS_MIPNEAREST = 0x04,
  HOST_D3DPTFILTERCAPS_MIPLINEAR = 0x08,
  HOST_D3DPTFILTERCAPS_LINEARMIPNEAREST = 0x10,
  HOST_D3DPTFILTERCAPS_LINEARMIPLINEAR = 0x20,
};
enum : uint32_t { HOST_D3DPTBLENDCAPS_MODULATE = 0x01, HOST_D3DPTBLENDCAPS_ADD = 0x02 };
// Blend factor capabilities (source and destination).
enum : uint32_t {
  HOST_D3DPBLENDCAPS_ZERO = 0x001,
  HOST_D3DPBLENDCAPS_ONE = 0x002,
  HOST_D3DPBLENDCAPS_SRCCOLOR = 0x004,
  HOST_D3DPBLENDCAPS_INVSRCCOLOR = 0x008,
  HOST_D3DPBLENDCAPS_SRCALPHA = 0x010,
  HOST_D3DPBLENDCAPS_INVSRCALPHA = 0x020,
  HOST_D3DPBLENDCAPS_DESTALPHA = 0x040,
  HOST_D3DPBLENDCAPS_INVDESTALPHA = 0x080,
  HOST_D3DPBLENDCAPS_DESTCOLOR = 0x100,
  HOST_D3DPBLENDCAPS_INVDESTCOLOR = 0x200,
};
constexpr uint32_t HOST_D3DTEXOPCAPS_MODULATE = 0x01;
// Blend factors, the values the device layer puts into its render states.
enum : uint32_t {
  HOST_D3DBLEND_ZERO = 1,
  HOST_D3DBLEND_ONE = 2,
  HOST_D3DBLEND_SRCCOLOR = 3,
  HOST_D3DBLEND_INVSRCCOLOR = 4,
  HOST_D3DBLEND_SRCALPHA = 5,
  HOST_D3DBLEND_INVSRCALPHA = 6,
  HOST_D3DBLEND_DESTALPHA = 7,
  HOST_D3DBLEND_INVDESTALPHA = 8,
  HOST_D3DBLEND_DESTCOLOR = 9,
  HOST_D3DBLEND_INVDESTCOLOR = 10,
};

struct host_D3DPrimCaps {
  uint32_t raster_caps;
  uint32_t shade_caps;
  uint32_t texture_caps;
  uint32_t texture_filter_caps;
  uint32_t texture_blend_caps;
  uint32_t src_blend_caps;
  uint32_t dest_blend_caps;
};

struct host_D3DDeviceDesc {
  uint32_t flags; // HOST_D3DDD_ fields that hold
  uint32_t color_model;
  int32_t clipping;
  host_D3DPrimCaps tri_caps;
  uint32_t render_bit_depth; // HOST_DDBD_ bits
  uint32_t zbuffer_bit_depth;
  uint32_t max_buffer_size;
  uint32_t min_texture_width, min_texture_height;
  uint32_t max_texture_width, max_texture_height;
  uint32_t texture_op_caps;
  uint16_t max_simultaneous_textures;
};

struct host_D3DDevice {
  host_Guid guid;
  char description[256];
  char name[256];
  host_D3DDeviceDesc hardware; // colour model 0: no hardware device
  host_D3DDeviceDesc emulation;
};

// Return 1 to go on.
using host_D3DDeviceProc = int (*)(const host_Guid* guid, const char* description, const char* name,
                                   const host_D3DDeviceDesc* hardware, const host_D3DDeviceDesc* emulation,
                                   void* context);
uint32_t host_DDEnumDevices(host_DD* dd, host_D3DDeviceProc proc, void* context);

// The display-mode chooser of the resource library: shows the entries under the title and
// returns the index chosen, or -1 when closed as it was opened (selection kept).
using host_DDChooserProc = int32_t (*)(const char* title, const char* const* entries, int32_t count,
                                       int32_t selected);
void host_DDSetChooser(host_DDChooserProc proc); // null: the library is missing
host_DDChooserProc host_DDChooser();
// A chooser over an SDL message box with one button per entry (at most 8).
int32_t host_DDSdlChooser(const char* title, const char* const* entries, int32_t count, int32_t selected);

// Back ends.
enum host_DDBackend : uint8_t {
  HOST_DD_BACKEND_MEMORY = 0,
  HOST_DD_BACKEND_SDL = 1,
};
void host_DDSetBackend(host_DDBackend backend);
host_DDBackend host_DDGetBackend();

// What the screen shows now: the primary surface, or the window's copy of the GDI bitmap.
struct host_DDScreen {
  const void* pixels; // top row first; null when nothing was presented
  int32_t width;
  int32_t height;
  int32_t pitch;
  uint32_t bits;        // 16 or 32
  uint32_t format_code; // 565, 555 or 888
};
void host_DDGetScreen(host_DDScreen* out);
uint32_t host_DDPresentCount(); // frames shown since the reset

// Test hooks: the machine the stand-in pretends to be. host_DDReset frees every object and
// puts the defaults back: one primary driver, the modes 640×480, 800×600, 1024×768, 1152×864
// and 1280×1024 at 16 and 32 bits, a 5-6-5 screen, two back buffers allowed, no pitch padding,
// 16 MB of video memory, one software 3D device, no chooser, the memory back end.
constexpr int32_t HOST_DD_MAX_DRIVERS = 16;
constexpr int32_t HOST_DD_MAX_MODES = 32;
constexpr int32_t HOST_DD_MAX_DEVICES = 16;
// Surfaces and palettes live in tables that grow in chunks of 256 up to these: room for the
// texture table of 4096 with full mip chains (8-bit ones with their palettes), the staging
// surfaces and the screen.
constexpr int32_t HOST_DD_MAX_SURFACES = 32768;
constexpr int32_t HOST_DD_MAX_PALETTES = 8192;

struct host_DDDriver {
  int32_t primary; // 1: enumerated with a null guid
  host_Guid guid;
  char description[256];
  char name[256];
};
struct host_DDMode {
  int32_t width, height, bits;
  int32_t rgb; // the mode's pixel format carries HOST_DDPF_RGB
};
enum host_DDOp : uint8_t {
  HOST_DD_OP_ENUMDRIVERS,
  HOST_DD_OP_CREATE,
  HOST_DD_OP_QUERY,
  HOST_DD_OP_COOPERATIVE,
  HOST_DD_OP_DISPLAYMODE,
  HOST_DD_OP_CREATESURFACE,
  HOST_DD_OP_CLIPPER,
  HOST_DD_OP_LOCK,
  HOST_DD_OP_BLT,
  HOST_DD_OP_FLIP,
  HOST_DD_OP_RESTORE,
  HOST_DD_OP_COUNT,
};

void host_DDReset();
void host_DDSetDrivers(const host_DDDriver* drivers, int32_t count);
void host_DDSetModes(const host_DDMode* modes, int32_t count);
void host_DDSetDevices(const host_D3DDevice* devices, int32_t count);
void host_DDSetScreenFormat(uint32_t format_code); // 565 or 555 for 16-bit surfaces
void host_DDSetMaxBackBuffers(int32_t count);      // 1: a chain of two back buffers is refused
void host_DDSetPitchPadding(int32_t bytes);        // added to every surface row
void host_DDSetVidMem(uint32_t total, uint32_t free);
// The next count calls of op fail with code (count < 0: every call).
void host_DDFailNext(host_DDOp op, uint32_t code, int32_t count);
// Marks a surface lost (null: every surface); locks, blits and flips answer SURFACELOST
// until it is restored.
void host_DDMarkLost(host_DDSurface* surface);
int32_t host_DDLiveSurfaces();
int32_t host_DDLiveObjects();
// Index of the driver (host_DDSetDrivers order) the object was created on; -1 for none.
int32_t host_DDObjectDriver(const host_DD* dd);
