// The video layer. Mode 0 draws into a bottom-up GDI bitmap, modes 2 and 4 into a frame in
// system memory copied into the back buffer at each present, modes 1 and 3 straight into the
// back buffer (which stays in CPU memory, so the 2D layer's 16-bit writes land where 3D
// renders). Owns every global of dd_vesa.h.
#include "units/dd_vesa/dd_vesa.h"

#include <cstdio>
#include <cstring>

#include "host/window.h"
#include "platform/err.h"
#include "platform/mem.h"
#include "units/dd_vesa/dd_driver.h"
#include "units/dd_vesa/dd_pixel.h"

// Opens a video mode, hands out memory to draw in, and presents the finished frame. dd_DD must
// exist before dd_SetMode, which builds the surfaces or bitmap and the pixel format. Each frame
// then runs through dd_BeginDraw or dd_BeginDrawSysLock, writes through dd_Pixels and dd_Pitch,
// dd_EndDraw and dd_Flip. dd_Close takes the mode down, and dd_Reset returns all state to its
// start. DirectDraw results pass through dd_Result, from which dd_Error builds its text.
host_DD* dd_DDBase;
host_DD* dd_DD;
host_DDSurface* dd_FrontBuffer;
host_DDSurface* dd_BackBuffer;
host_DDClipper* dd_Clipper;
host_Window* dd_Window;
int32_t dd_Mode;
int32_t dd_ScreenWidth, dd_ScreenHeight;
int32_t dd_BitPlanes;
int32_t dd_BytesPerPixel, dd_RowBytes, dd_FrameBytes;
// Owned by the bitmap in the DIB mode and by this unit in the two soft modes; in the direct modes
// it is null.
uint8_t* dd_MemBuff;
// Address of the top image row, valid only between a successful begin call and dd_EndDraw.
uint8_t* dd_Pixels;
// Distance from one image row to the one below it, in bytes and in pixels. Both are negative for
// the bottom-up bitmap, so offsets must be computed with signed arithmetic.
int32_t dd_Pitch, dd_PitchPixels;
// Depth of the surface locked last; each successful lock replaces both values.
int32_t dd_LockBits, dd_LockBytes;
int32_t dd_HasMMX;
int32_t dd_TripleBuffer;
int32_t dd_FlipParity;
int32_t dd_Mode800, dd_Mode1024, dd_Mode1152;
int32_t dd_ClipLeft, dd_ClipTop, dd_ClipRight, dd_ClipBottom;
// While this is 1, dd_ClearRect does nothing, so a frame is cleared once at most. dd_Flip sets it
// back to 0.
int32_t dd_TargetCleared = 0;
int32_t dd_ZCleared = 0;
uint32_t dd_Result;

namespace {

constexpr int32_t RETRIES = 4; // restores tried on a lost surface before giving up

host_Dib* g_dib;
// The bitmap's last row in memory, which is the top row of the image.
uint8_t* g_bottom_row;
int32_t g_no_mmx;
char g_error[DD_ERROR_SIZE];
// Maps a character code to its row in kFont. Codes without a glyph map to 0, the checkerboard.
uint8_t g_glyph_index[256];

// Names of surfaces live under this private-data tag, its last byte raised by the slot.
constexpr host_Guid NAME_TAG = {0x76b0dd00, 0x5653, 0x4541, {0x9d, 0x1e, 0x6e, 0x61, 0x6d, 0x65, 0x73, 0x00}};

struct ErrorText {
  uint32_t code;
  const char* name;
  const char* description;
};

const ErrorText kErrors[] = {
    {HOST_DD_ERR_SURFACELOST, "DDERR_SURFACELOST",
     "Access to this surface is being refused because the surface is gone. The DIRECTDRAWSURFACE object "
     "representing this surface should have Restore called on it."},
    {HOST_DD_ERR_UNSUPPORTED, "DDERR_UNSUPPORTED", "The driver cannot carry out this operation."},
    {HOST_DD_ERR_GENERIC, "DDERR_GENERIC", "The operation failed for a reason the driver does not name."},
    {HOST_DD_ERR_OUTOFMEMORY, "DDERR_OUTOFMEMORY", "There is not enough memory left for the operation."},
    {HOST_DD_ERR_INVALIDPARAMS, "DDERR_INVALIDPARAMS", "An argument of the call is not valid."},
    {HOST_DD_ERR_WASSTILLDRAWING, "DDERR_WASSTILLDRAWING",
     "The surface is still busy with an earlier blit or flip."},
};

// 5 × 7 glyphs, one byte a row, top row first, bit 4 leftmost.
const uint8_t kFont[DD_FONT_GLYPHS][7] = {
    {0x15, 0x0A, 0x15, 0x0A, 0x15, 0x0A, 0x15}, // checkerboard
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, // blank
    {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}, // A
    {0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E},
    {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E},
    {0x1E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x1E},
    {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F},
    {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10},
    {0x0E, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0F},
    {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11},
    {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E},
    {0x07, 0x02, 0x02, 0x02, 0x02, 0x12, 0x0C},
    {0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11},
    {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F},
    {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11},
    {0x11, 0x11, 0x19, 0x15, 0x13, 0x11, 0x11},
    {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E},
    {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10},
    {0x0E, 0x11, 0x11, 0x11, 0x15, 0x12, 0x0D},
    {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11},
    {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E},
    {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04},
    {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E},
    {0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04},
    {0x11, 0x11, 0x11, 0x15, 0x15, 0x15, 0x0A},
    {0x11, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x11},
    {0x11, 0x11, 0x11, 0x0A, 0x04, 0x04, 0x04},
    {0x1F, 0x01, 0x02, 0x04, 0x08, 0x10, 0x1F}, // Z
    {0x00, 0x00, 0x0E, 0x01, 0x0F, 0x11, 0x0F}, // a
    {0x10, 0x10, 0x16, 0x19, 0x11, 0x11, 0x1E},
    {0x00, 0x00, 0x0E, 0x10, 0x10, 0x11, 0x0E},
    {0x01, 0x01, 0x0D, 0x13, 0x11, 0x11, 0x0F},
    {0x00, 0x00, 0x0E, 0x11, 0x1F, 0x10, 0x0E},
    {0x06, 0x09, 0x08, 0x1C, 0x08, 0x08, 0x08},
    {0x00, 0x0F, 0x11, 0x11, 0x0F, 0x01, 0x0E},
    {0x10, 0x10, 0x16, 0x19, 0x11, 0x11, 0x11},
    {0x04, 0x00, 0x0C, 0x04, 0x04, 0x04, 0x0E},
    {0x02, 0x00, 0x06, 0x02, 0x02, 0x12, 0x0C},
    {0x10, 0x10, 0x12, 0x14, 0x18, 0x14, 0x12},
    {0x0C, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E},
    {0x00, 0x00, 0x1A, 0x15, 0x15, 0x11, 0x11},
    {0x00, 0x00, 0x16, 0x19, 0x11, 0x11, 0x11},
    {0x00, 0x00, 0x0E, 0x11, 0x11, 0x11, 0x0E},
    {0x00, 0x00, 0x1E, 0x11, 0x1E, 0x10, 0x10},
    {0x00, 0x00, 0x0D, 0x13, 0x0F, 0x01, 0x01},
    {0x00, 0x00, 0x16, 0x19, 0x10, 0x10, 0x10},
    {0x00, 0x00, 0x0E, 0x10, 0x0E, 0x01, 0x1E},
    {0x08, 0x08, 0x1C, 0x08, 0x08, 0x09, 0x06},
    {0x00, 0x00, 0x11, 0x11, 0x11, 0x13, 0x0D},
    {0x00, 0x00, 0x11, 0x11, 0x11, 0x0A, 0x04},
    {0x00, 0x00, 0x11, 0x11, 0x15, 0x15, 0x0A},
    {0x00, 0x00, 0x11, 0x0A, 0x04, 0x0A, 0x11},
    {0x00, 0x00, 0x11, 0x11, 0x0F, 0x01, 0x0E},
    {0x00, 0x00, 0x1F, 0x02, 0x04, 0x08, 0x1F}, // z
    {0x00, 0x01, 0x02, 0x04, 0x08, 0x10, 0x00}, // /
    {0x00, 0x10, 0x08, 0x04, 0x02, 0x01, 0x00}, // backslash
    {0x04, 0x04, 0x08, 0x00, 0x00, 0x00, 0x00}, // '
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x0C}, // .
    {0x00, 0x00, 0x00, 0x00, 0x0C, 0x04, 0x08}, // ,
    {0x00, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x00}, // -
    {0x00, 0x04, 0x04, 0x1F, 0x04, 0x04, 0x00}, // +
    {0x00, 0x0C, 0x0C, 0x00, 0x0C, 0x0C, 0x00}, // :
    {0x02, 0x04, 0x08, 0x08, 0x08, 0x04, 0x02}, // (
    {0x08, 0x04, 0x02, 0x02, 0x02, 0x04, 0x08}, // )
    {0x0E, 0x08, 0x08, 0x08, 0x08, 0x08, 0x0E}, // [
    {0x0E, 0x02, 0x02, 0x02, 0x02, 0x02, 0x0E}, // ]
    {0x0C, 0x12, 0x14, 0x08, 0x15, 0x12, 0x0D}, // &
    {0x02, 0x04, 0x08, 0x10, 0x08, 0x04, 0x02}, // <
    {0x08, 0x04, 0x02, 0x01, 0x02, 0x04, 0x08}, // >
    {0x04, 0x04, 0x04, 0x04, 0x04, 0x00, 0x04}, // !
    {0x0E, 0x11, 0x01, 0x02, 0x04, 0x00, 0x04}, // ?
    {0x00, 0x0C, 0x0C, 0x00, 0x0C, 0x04, 0x08}, // ;
    {0x0A, 0x0A, 0x0A, 0x00, 0x00, 0x00, 0x00}, // double quote
    {0x0A, 0x0A, 0x1F, 0x0A, 0x1F, 0x0A, 0x0A}, // #
    {0x04, 0x0F, 0x14, 0x0E, 0x05, 0x1E, 0x04}, // $
    {0x18, 0x19, 0x02, 0x04, 0x08, 0x13, 0x03}, // %
    {0x00, 0x04, 0x15, 0x0E, 0x15, 0x04, 0x00}, // *
    {0x00, 0x00, 0x1F, 0x00, 0x1F, 0x00, 0x00}, // =
    {0x0E, 0x11, 0x17, 0x15, 0x17, 0x10, 0x0E}, // @
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x1F}, // _
    {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}, // 0
    {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E},
    {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F},
    {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E},
    {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02},
    {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E},
    {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E},
    {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08},
    {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E},
    {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}, // 9
    {0x00, 0x00, 0x08, 0x15, 0x02, 0x00, 0x00}, // ~
};

// The numbers follow the order of kFont: capitals from 2, small letters from 28, marks from 54,
// digits from 80, and the tilde at 90. A glyph added in the middle of the table shifts the later
// ones, so both must change together.
void build_font_index() {
  memset(g_glyph_index, 0, sizeof g_glyph_index);
  g_glyph_index[uint8_t(' ')] = 1;
  for (int i = 0; i < 26; i++) {
    g_glyph_index[uint8_t('A' + i)] = uint8_t(2 + i);
    g_glyph_index[uint8_t('a' + i)] = uint8_t(28 + i);
  }
  const char marks[] = "/\\'.,-+:()[]&<>!?;\"#$%*=@_";
  // The order of the string must match the table: '?' is at position 16 and so gets glyph 70.
  for (int i = 0; marks[i]; i++) g_glyph_index[uint8_t(marks[i])] = uint8_t(54 + i);
  for (int i = 0; i < 10; i++) g_glyph_index[uint8_t('0' + i)] = uint8_t(80 + i);
  g_glyph_index[uint8_t('~')] = 90;
}

// dd_SetMode refuses every mode when this is false, whether through dd_ForceNoMMX, the processor
// or a build for another architecture.
bool cpu_has_mmx() {
  if (g_no_mmx) return false;
#if defined(__x86_64__) || defined(__i386__)
  __builtin_cpu_init();
  return __builtin_cpu_supports("mmx");
#else
  return false;
#endif
}

// Stores the result before testing it, so calls that ignore the return value still update
// dd_Result. A later success overwrites an earlier error, so dd_Error must run before the next
// wrapped call.
bool failed(uint32_t result) {
  dd_Result = result;
  return result != HOST_DD_OK;
}

// Reports a failed creation step of dd_SetMode and closes what exists.
int32_t set_mode_failed(const char* call, int32_t line) {
  dd_Error(__FILE__, line, call);
  // dd_Close goes by dd_Mode, which dd_SetMode stores before its first step, and skips what is
  // still null. It also releases dd_DD, so another attempt needs a new DirectDraw object.
  dd_Close();
  return 0;
}

int enum_ignore(const host_DDSurfaceDesc*, void*) { return 1; }

// The window's client area on the primary surface, which the stand-in puts at (0, 0).
host_DDRect client_rect() {
  int32_t w = 0, h = 0;
  if (dd_Window) host_WindowGetSize(dd_Window, &w, &h);
  // Without a window, or with an empty client area, the frame's own size is used, so the blit
  // never gets an empty target.
  if (w <= 0 || h <= 0) w = dd_ScreenWidth, h = dd_ScreenHeight;
  return {0, 0, w, h};
}

// Pixel size of the drawing memory: the last lock's in the DirectDraw modes, the mode's own
// where nothing is locked (0, 2 and 4).
int32_t draw_bits() {
  if (dd_Mode == DD_MODE_DIRECTWINDOW || dd_Mode == DD_MODE_FULLSCREEN) return dd_LockBits;
  return dd_BitPlanes;
}
int32_t draw_bytes() {
  if (dd_Mode == DD_MODE_DIRECTWINDOW || dd_Mode == DD_MODE_FULLSCREEN) return dd_LockBytes;
  return dd_BytesPerPixel;
}

// Locks the whole surface and publishes its pitch and depth in the globals. A lost surface is
// restored and locked again; any other error ends the attempt at once. Returns null on failure and
// then leaves pitch and depth as they were.
uint8_t* lock_with(host_DDSurface* surface, uint32_t flags) {
  if (!surface) return nullptr;
  host_DDSurfaceDesc desc;
  for (int32_t i = 0;; i++) {
    if (!failed(host_DDSurfaceLock(surface, nullptr, &desc, flags))) break;
    // With RETRIES at 4, i runs from 0 to 4: at most five locks with four restores between them.
    if (dd_Result != HOST_DD_ERR_SURFACELOST || i >= RETRIES) return nullptr;
    if (failed(host_DDSurfaceRestore(surface))) return nullptr;
  }
  dd_Pitch = desc.pitch;
  dd_PitchPixels = dd_BytesPerPixel ? desc.pitch / dd_BytesPerPixel : 0;
  dd_LockBits = int32_t(desc.format.bit_count);
  dd_LockBytes = dd_LockBits / 8;
  return static_cast<uint8_t*>(desc.surface);
}

// Modes 2 and 4: the memory frame into the back buffer, row by row with the buffer's pitch.
bool copy_frame() {
  uint8_t* p = dd_LockFrame(dd_BackBuffer);
  if (!p) return false;
  int32_t pitch = dd_Pitch;
  // The shorter of the two row lengths is copied, so neither the frame's row nor the surface's row
  // is overrun.
  int32_t bytes = pitch < dd_RowBytes ? pitch : dd_RowBytes;
  if (dd_MemBuff && bytes > 0)
    for (int32_t y = 0; y < dd_ScreenHeight; y++)
      memcpy(p + int64_t(y) * pitch, dd_MemBuff + int64_t(y) * dd_RowBytes, size_t(bytes));
  // The lock must end before the caller blits or flips, since DirectDraw does not do either on a
  // locked surface.
  dd_UnlockSurface(dd_BackBuffer);
  return true;
}

// Stretches the frame to the client area if their sizes differ. Either surface may be the lost
// one, so all of them are restored before the next try.
uint32_t blit_to_window() {
  host_DDRect dst = client_rect();
  host_DDRect src = {0, 0, dd_ScreenWidth, dd_ScreenHeight};
  for (int32_t i = 0;; i++) {
    if (!failed(host_DDSurfaceBlt(dd_FrontBuffer, &dst, dd_BackBuffer, &src, HOST_DDBLT_WAIT, 0))) return dd_Result;
    if (dd_Result != HOST_DD_ERR_SURFACELOST || i >= RETRIES) return dd_Result;
    if (failed(host_DDRestoreAllSurfaces(dd_DD))) return dd_Result;
  }
}

uint32_t flip_chain() {
  // With two back buffers the flip waits for the vertical retrace. With one it does not, so
  // drawing can go on sooner.
  uint32_t flags = dd_TripleBuffer ? HOST_DDFLIP_WAIT : HOST_DDFLIP_WAIT | HOST_DDFLIP_NOVSYNC;
  for (int32_t i = 0;; i++) {
    if (!failed(host_DDSurfaceFlip(dd_FrontBuffer, nullptr, flags))) return dd_Result;
    if (dd_Result != HOST_DD_ERR_SURFACELOST || i >= RETRIES) return dd_Result;
    if (failed(host_DDRestoreAllSurfaces(dd_DD))) return dd_Result;
  }
}

// Cuts a rectangle to the frame; false when nothing is left.
bool clip_to_frame(const host_DDRect* in, host_DDRect* out) {
  *out = in ? *in : host_DDRect{0, 0, dd_ScreenWidth, dd_ScreenHeight};
  if (out->left < 0) out->left = 0;
  if (out->top < 0) out->top = 0;
  if (out->right > dd_ScreenWidth) out->right = dd_ScreenWidth;
  if (out->bottom > dd_ScreenHeight) out->bottom = dd_ScreenHeight;
  // Right and bottom are exclusive. In a frame 640 wide, columns 650 to 700 become 650 to 640,
  // which counts as empty.
  return out->left < out->right && out->top < out->bottom;
}

// Zeroes the rectangle's rows; pitch is negative for the bottom-up bitmap.
void zero_rows(uint8_t* top_row, int64_t pitch, const host_DDRect& r) {
  // The rectangle must already be cut to the frame, as nothing is checked here.
  for (int32_t y = r.top; y < r.bottom; y++)
    memset(top_row + y * pitch + int64_t(r.left) * dd_BytesPerPixel, 0,
           size_t(r.right - r.left) * size_t(dd_BytesPerPixel));
}

// With a bitmap open, the pixels belong to it and only the pointer is dropped. Call this while
// g_dib still tells the truth.
void free_frame() {
  if (dd_MemBuff && !g_dib) m_free_debug(dd_MemBuff);
  dd_MemBuff = nullptr;
}

void name_tag(host_Guid* tag, int32_t slot) {
  *tag = NAME_TAG;
  // Each slot gets its own tag, so one surface can carry several names. The sum is cut to a byte,
  // so slots 256 apart share a tag.
  tag->data4[7] = uint8_t(tag->data4[7] + slot);
}

int count_callback(host_DDSurface* surface, const host_DDSurfaceDesc* desc, void* context) {
  uint32_t* allocated = static_cast<uint32_t*>(context);
  // Height and pitch count only when the description marks them as filled in.
  if ((desc->flags & HOST_DDSD_HEIGHT) && (desc->flags & HOST_DDSD_PITCH))
    *allocated += uint32_t(desc->pitch) * uint32_t(desc->height);
  char name[DD_NAME_SIZE];
  if (!dd_GetSurfaceName(surface, name, sizeof name, 0)) snprintf(name, sizeof name, "???");
  // The enumeration hands over a reference to each surface, which must be given back or the
  // surface would never be freed.
  host_DDSurfaceRelease(surface);
  return 1;
}

} // namespace

// Notes which of the three sizes exist at the wanted depth. It only ever sets flags, so the caller
// must zero them first. It returns 1 in all cases, because anything else would end the enumeration
// early.
int dd_EnumVideoModesCallback(const host_DDSurfaceDesc* desc, void* depth) {
  if (!desc || !depth) return 1;
  if (!(desc->format.flags & HOST_DDPF_RGB) || int32_t(desc->format.bit_count) != *static_cast<int32_t*>(depth))
    return 1;
  if (desc->width == 800 && desc->height == 600) dd_Mode800 = 1;
  if (desc->width == 1024 && desc->height == 768) dd_Mode1024 = 1;
  if (desc->width == 1152 && desc->height == 864) dd_Mode1152 = 1;
  return 1;
}

// Fills the resolution flags for a depth without opening a mode. If no DirectDraw object exists,
// one is made for the query and released afterwards; an existing one is left alone. A failed
// enumeration is reported through dd_Error but still returns 1, with the flags found so far.
int32_t dd_CheckModes(int32_t mode, int32_t bits, host_Window* parent, int32_t ignored) {
  bool created = false;
  if (!dd_DD) {
    if (!dd_CreateDD(mode, bits, parent, ignored)) return 0;
    created = true;
  }
  dd_Mode800 = dd_Mode1024 = dd_Mode1152 = 0;
  host_DDSurfaceDesc filter = {};
  filter.flags = HOST_DDSD_PIXELFORMAT;
  filter.format.bit_count = uint32_t(bits);
  int32_t depth = bits;
  if (failed(host_DDEnumDisplayModes(dd_DD, HOST_DDEDM_STANDARDVGAMODES, &filter, dd_EnumVideoModesCallback, &depth)))
    dd_Error(__FILE__, __LINE__, "host_DDEnumDisplayModes(dd_DD, ..., dd_EnumVideoModesCallback)");
  if (created) {
    host_DDRelease(dd_DD);
    host_DDRelease(dd_DDBase);
    dd_DD = dd_DDBase = nullptr;
  }
  return 1;
}

// Keeps the requested size if its flag is set, else takes the first available one in table order.
// If 640 by 480 is asked for and only 1024 by 768 is flagged, the result is 1024 by 768. With no
// flag set it returns 0 and leaves the size unchanged. The flags must come from an earlier
// enumeration.
int32_t dd_PickResolution(int32_t* width, int32_t* height) {
  if (!width || !height) return 0;
  struct Size {
    int32_t w, h;
    const int32_t* available;
  };
  const Size sizes[] = {{800, 600, &dd_Mode800}, {1024, 768, &dd_Mode1024}, {1152, 864, &dd_Mode1152}};
  for (const Size& s : sizes)
    if (s.w == *width && s.h == *height && *s.available) return 1;
  for (const Size& s : sizes) {
    if (*s.available) {
      *width = s.w;
      *height = s.h;
      return 1;
    }
  }
  return 0;
}

int32_t dd_SetMode(int32_t width, int32_t height, int32_t bits, int32_t mode, host_Window* window, int32_t,
                   int32_t triple) {
  if (!dd_DD) return 0;
  // A mode set over an open one: its own frame and bitmap go first.
  free_frame();
  // This must follow free_frame, which looks at g_dib to tell who owns the pixels. The other way
  // round, the bitmap's memory would go to m_free_debug.
  if (g_dib) host_DibDelete(g_dib);
  g_dib = nullptr;
  dd_Mode = mode;
  dd_ScreenWidth = width;
  dd_ScreenHeight = height;
  dd_BitPlanes = bits;
  dd_Window = window;
  dd_Pixels = nullptr;
  g_bottom_row = nullptr;
  dd_TargetCleared = 0;
  dd_ZCleared = 0;
  // Modes of 8 bits or fewer set no masks later, so they keep this zeroed format instead of the
  // last mode's.
  dd_ResetPixelFormat();
  // The limits keep dd_FrameBytes within 32 bits: 16384 × 16384 pixels of 4 bytes make 2^30.
  if (width <= 0 || height <= 0 || width > 16384 || height > 16384 || bits <= 0 || bits > 32) return 0;
  // Rounds up to whole bytes: 15 bits take 2 and 24 bits take 3.
  dd_BytesPerPixel = ((bits + 7) / 8 * 8) / 8;
  dd_RowBytes = width * dd_BytesPerPixel;
  dd_FrameBytes = dd_RowBytes * height;

  dd_HasMMX = cpu_has_mmx() ? 1 : 0;
  dd_Mode800 = dd_Mode1024 = dd_Mode1152 = 0;
  if (!dd_HasMMX) return 0;
  build_font_index();
  dd_TripleBuffer = 0;
  if (mode < DD_MODE_DRAWDIB || mode > DD_MODE_FULLSCREENSOFT) return 0;

  if (mode == DD_MODE_DIRECTWINDOWSOFT || mode == DD_MODE_FULLSCREENSOFT) {
    dd_MemBuff = static_cast<uint8_t*>(m_alloc_debug(uint32_t(dd_FrameBytes), "dd:membuff"));
    if (!dd_MemBuff) return 0;
    memset(dd_MemBuff, 0, size_t(dd_FrameBytes));
  }

  if (mode == DD_MODE_DRAWDIB) {
    void* pixels = nullptr;
    g_dib = host_DibCreate(window, width, height, bits, &pixels);
    if (!g_dib) return 0;
    dd_MemBuff = static_cast<uint8_t*>(pixels);
    memset(dd_MemBuff, 0, size_t(dd_FrameBytes));
    // For 640 by 480 at 16 bits, a row has 1280 bytes and the top image row starts at 1280 × 479 =
    // 613120.
    g_bottom_row = dd_MemBuff + int64_t(dd_RowBytes) * (height - 1);
    // A 16-bit GDI bitmap without explicit masks is laid out 5-5-5, so the masks are set here
    // instead of being asked from a surface.
    if (bits == 16)
      dd_SetPixelFormat(0x7C00, 0x03E0, 0x001F);
    else if (bits == 24 || bits == 32)
      dd_SetPixelFormat(0xFF0000, 0x00FF00, 0x0000FF);
  } else if (mode == DD_MODE_DIRECTWINDOW || mode == DD_MODE_DIRECTWINDOWSOFT) {
    if (failed(host_DDEnumDisplayModes(dd_DD, HOST_DDEDM_STANDARDVGAMODES, nullptr, enum_ignore, nullptr)))
      dd_Error(__FILE__, __LINE__, "host_DDEnumDisplayModes(dd_DD, ..., nullptr)");
    // DirectDraw requires a cooperative level before surfaces can be created.
    if (failed(host_DDSetCooperativeLevel(dd_DD, window,
                                          HOST_DDSCL_NORMAL | HOST_DDSCL_NOWINDOWCHANGES | HOST_DDSCL_FPUSETUP)))
      return set_mode_failed("host_DDSetCooperativeLevel(dd_DD, window, DDSCL_NORMAL ...)", __LINE__);
    host_DDSurfaceDesc desc = {};
    desc.flags = HOST_DDSD_CAPS;
    desc.caps = HOST_DDSCAPS_PRIMARYSURFACE;
    if (failed(host_DDCreateSurface(dd_DD, &desc, &dd_FrontBuffer)))
      return set_mode_failed("host_DDCreateSurface(dd_DD, &desc, &dd_FrontBuffer)", __LINE__);
    dd_SetSurfaceName(dd_FrontBuffer, "dd_FrontBuffer", 0);
    if (failed(host_DDCreateClipper(dd_DD, &dd_Clipper)))
      return set_mode_failed("host_DDCreateClipper(dd_DD, &dd_Clipper)", __LINE__);
    if (failed(host_DDClipperSetWindow(dd_Clipper, window)))
      return set_mode_failed("host_DDClipperSetWindow(dd_Clipper, window)", __LINE__);
    // The primary surface is the whole desktop. The clipper confines blits to the visible part of
    // the window.
    if (failed(host_DDSurfaceSetClipper(dd_FrontBuffer, dd_Clipper)))
      return set_mode_failed("host_DDSurfaceSetClipper(dd_FrontBuffer, dd_Clipper)", __LINE__);
    desc = {};
    desc.flags = HOST_DDSD_CAPS | HOST_DDSD_WIDTH | HOST_DDSD_HEIGHT;
    // A window can't flip, so the back buffer is a separate surface that is blitted. The 3D
    // capability allows it to be a render target.
    desc.caps = HOST_DDSCAPS_OFFSCREENPLAIN | HOST_DDSCAPS_3DDEVICE;
    desc.width = width;
    desc.height = height;
    if (failed(host_DDCreateSurface(dd_DD, &desc, &dd_BackBuffer)))
      return set_mode_failed("host_DDCreateSurface(dd_DD, &desc, &dd_BackBuffer)", __LINE__);
    if (failed(host_DDRestoreAllSurfaces(dd_DD))) {
      dd_Close();
      err_Message("Could not restore dd_FrontBuffer(window)!");
      return 0;
    }
    dd_SetSurfaceName(dd_BackBuffer, "dd_BackBuffer", 0);
  } else {
    host_DDSurfaceDesc filter = {};
    filter.flags = HOST_DDSD_PIXELFORMAT;
    filter.format.bit_count = uint32_t(bits);
    int32_t depth = bits;
    if (failed(host_DDEnumDisplayModes(dd_DD, HOST_DDEDM_STANDARDVGAMODES, &filter, dd_EnumVideoModesCallback, &depth)))
      dd_Error(__FILE__, __LINE__, "host_DDEnumDisplayModes(dd_DD, ..., dd_EnumVideoModesCallback)");
    // Exclusive full-screen access has to come first, as changing the display mode and flipping
    // depend on it.
    if (failed(host_DDSetCooperativeLevel(dd_DD, window,
                                          HOST_DDSCL_FULLSCREEN | HOST_DDSCL_ALLOWREBOOT | HOST_DDSCL_EXCLUSIVE |
                                              HOST_DDSCL_FPUSETUP)))
      return set_mode_failed("host_DDSetCooperativeLevel(dd_DD, window, DDSCL_FULLSCREEN ...)", __LINE__);
    if (failed(host_DDSetDisplayMode(dd_DD, width, height, bits, 0, HOST_DDSDM_STANDARDVGAMODE)))
      return set_mode_failed("host_DDSetDisplayMode(dd_DD, width, height, bits, 0, DDSDM_STANDARDVGAMODE)", __LINE__);
    host_DDSurfaceDesc desc = {};
    desc.flags = HOST_DDSD_CAPS | HOST_DDSD_BACKBUFFERCOUNT;
    desc.caps = HOST_DDSCAPS_PRIMARYSURFACE | HOST_DDSCAPS_FLIP | HOST_DDSCAPS_COMPLEX | HOST_DDSCAPS_3DDEVICE;
    desc.back_buffer_count = triple ? 2 : 1;
    if (!failed(host_DDCreateSurface(dd_DD, &desc, &dd_FrontBuffer))) {
      dd_TripleBuffer = triple ? 1 : 0;
    } else if (triple) {
      // Two back buffers were refused, so one is tried. dd_TripleBuffer stays 0, and flip_chain
      // picks its flags for a single buffer.
      desc.back_buffer_count = 1;
      if (failed(host_DDCreateSurface(dd_DD, &desc, &dd_FrontBuffer)))
        return set_mode_failed("host_DDCreateSurface(dd_DD, &desc, &dd_FrontBuffer)", __LINE__);
    } else {
      return set_mode_failed("host_DDCreateSurface(dd_DD, &desc, &dd_FrontBuffer)", __LINE__);
    }
    dd_SetSurfaceName(dd_FrontBuffer, "dd_FrontBuffer", 0);
    // The back buffer is part of the flip chain and is fetched from it, not created.
    if (failed(host_DDSurfaceGetAttachedSurface(dd_FrontBuffer, HOST_DDSCAPS_BACKBUFFER, &dd_BackBuffer)))
      return set_mode_failed("host_DDSurfaceGetAttachedSurface(dd_FrontBuffer, DDSCAPS_BACKBUFFER)", __LINE__);
    if (failed(host_DDRestoreAllSurfaces(dd_DD))) {
      dd_Close();
      err_Message("Could not restore dd_FrontBuffer!");
      return 0;
    }
    dd_SetSurfaceName(dd_BackBuffer, "dd_BackBuffer", 0);
  }

  // The bitmap got its masks above. The other modes use those the back buffer really has, which
  // may be 5-5-5 or 5-6-5 at 16 bits.
  if (bits > 8 && mode != DD_MODE_DRAWDIB) {
    host_DDPixelFormat pf = {};
    if (failed(host_DDSurfaceGetPixelFormat(dd_BackBuffer, &pf)))
      dd_Error(__FILE__, __LINE__, "host_DDSurfaceGetPixelFormat(dd_BackBuffer, &pf)");
    dd_SetPixelFormat(pf.r_mask, pf.g_mask, pf.b_mask);
  }
  dd_Pitch = 0;
  dd_PitchPixels = 0;
  // This comes after the pixel format, because the fill colour is packed with it. It leaves
  // dd_TargetCleared at 1, so another clear before the first dd_Flip has no effect.
  dd_ClearRect(nullptr, 0, 0, 0);
  // The clip edges are inclusive, hence the - 1.
  dd_SetLineClip(0, 0, width - 1, height - 1);
  return 1;
}

void dd_Close() {
  dd_Pixels = nullptr;
  dd_TargetCleared = 0;
  dd_ZCleared = 0;
  // The soft modes have the same surfaces as their direct counterparts, plus a memory frame that
  // free_frame handles. Folding them together lets each pair share a branch; dd_Mode keeps the
  // folded value afterwards.
  if (dd_Mode == DD_MODE_FULLSCREENSOFT) dd_Mode = DD_MODE_FULLSCREEN;
  if (dd_Mode == DD_MODE_DIRECTWINDOWSOFT) dd_Mode = DD_MODE_DIRECTWINDOW;
  if (dd_Mode == DD_MODE_DRAWDIB) {
    if (g_dib) host_DibDelete(g_dib);
    g_dib = nullptr;
    dd_MemBuff = nullptr;
    g_bottom_row = nullptr;
  } else if (dd_Mode == DD_MODE_DIRECTWINDOW) {
    if (dd_Clipper) host_DDClipperRelease(dd_Clipper);
    if (dd_FrontBuffer) host_DDSurfaceRelease(dd_FrontBuffer);
    if (dd_BackBuffer) host_DDSurfaceRelease(dd_BackBuffer);
    if (dd_DD) host_DDRelease(dd_DD);
    if (dd_DDBase) host_DDRelease(dd_DDBase);
    dd_Clipper = nullptr;
    dd_FrontBuffer = dd_BackBuffer = nullptr;
    // Nulling the pointers makes a second dd_Close do nothing here, and makes dd_SetMode refuse
    // until a new object exists.
    dd_DD = dd_DDBase = nullptr;
    free_frame();
  } else if (dd_Mode == DD_MODE_FULLSCREEN) {
    if (dd_FrontBuffer) host_DDSurfaceRelease(dd_FrontBuffer); // the back buffer goes with it
    dd_FrontBuffer = dd_BackBuffer = nullptr;
    // Gives up exclusive access while the object still exists, so the desktop gets its display
    // back.
    if (dd_DD) host_DDSetCooperativeLevel(dd_DD, dd_Window, HOST_DDSCL_NORMAL);
    if (dd_DD) host_DDRelease(dd_DD);
    if (dd_DDBase) host_DDRelease(dd_DDBase);
    dd_DD = dd_DDBase = nullptr;
    free_frame();
  }
}

// Returns 0 only if a lost surface could not be restored. Restoring brings back the memory but not
// the picture, so the frame must be drawn again.
int32_t dd_RestoreSurfaces() {
  if (dd_Mode == DD_MODE_DRAWDIB || !dd_DD) return 1;
  bool lost = (dd_FrontBuffer && host_DDSurfaceIsLost(dd_FrontBuffer) == HOST_DD_ERR_SURFACELOST) ||
              (dd_BackBuffer && host_DDSurfaceIsLost(dd_BackBuffer) == HOST_DD_ERR_SURFACELOST);
  if (!lost) return 1;
  return failed(host_DDRestoreAllSurfaces(dd_DD)) ? 0 : 1;
}

void dd_Flip() {
  // Reset before presenting, so the next frame can be cleared even if this one fails to appear.
  dd_TargetCleared = 0;
  dd_ZCleared = 0;
  switch (dd_Mode) {
  case DD_MODE_DRAWDIB:
    if (g_dib) host_DibBlt(dd_Window, g_dib, 0, 0, dd_ScreenWidth, dd_ScreenHeight);
    break;
  case DD_MODE_DIRECTWINDOW:
    if (dd_FrontBuffer && dd_BackBuffer) {
      host_DDRect dst = client_rect();
      host_DDRect src = {0, 0, dd_ScreenWidth, dd_ScreenHeight};
      // failed is called only to record the result. This path makes no second try on a lost
      // surface; dd_RestoreSurfaces can recover it.
      failed(host_DDSurfaceBlt(dd_FrontBuffer, &dst, dd_BackBuffer, &src, HOST_DDBLT_WAIT | HOST_DDBLT_ASYNC, 0));
    }
    break;
  case DD_MODE_DIRECTWINDOWSOFT:
    // The blit happens only if the frame reached the back buffer, so a failed lock doesn't show
    // old contents.
    if (dd_FrontBuffer && copy_frame()) blit_to_window();
    break;
  case DD_MODE_FULLSCREEN:
    // The parity changes only when the flip succeeded, and so stays in step with the buffers.
    if (dd_FrontBuffer && flip_chain() == HOST_DD_OK) dd_FlipParity ^= 1;
    break;
  case DD_MODE_FULLSCREENSOFT:
    if (dd_FrontBuffer && copy_frame()) flip_chain();
    break;
  default:
    break;
  }
}

int32_t dd_RedrawIndex() { return 0; }

// Points dd_Pixels and the pitches at the memory to draw in. The DIB and soft modes need no lock;
// the direct modes lock the back buffer, which must then be released through dd_EndDraw. Returns 0
// if there is nothing to draw in.
static int32_t begin_draw(bool sys_lock) {
  switch (dd_Mode) {
  case DD_MODE_DRAWDIB:
    if (g_bottom_row) {
      dd_Pixels = g_bottom_row;
      // Starting at the last row in memory and stepping backwards lets callers treat row 0 as the
      // top.
      dd_Pitch = -dd_RowBytes;
      dd_PitchPixels = -dd_ScreenWidth;
    } else {
      dd_Pixels = dd_MemBuff;
      dd_Pitch = dd_RowBytes;
      dd_PitchPixels = dd_ScreenWidth;
    }
    return dd_Pixels ? 1 : 0;
  case DD_MODE_DIRECTWINDOWSOFT:
  case DD_MODE_FULLSCREENSOFT:
    dd_Pixels = dd_MemBuff;
    dd_Pitch = dd_RowBytes;
    dd_PitchPixels = dd_ScreenWidth;
    return dd_Pixels ? 1 : 0;
  case DD_MODE_DIRECTWINDOW:
  case DD_MODE_FULLSCREEN:
    // Both calls set the pitch themselves; they differ in whether the lock carries the NOSYSLOCK
    // flag.
    dd_Pixels = sys_lock ? dd_LockFrame(dd_BackBuffer) : dd_LockSurface(dd_BackBuffer, 0);
    return dd_Pixels ? 1 : 0;
  default:
    return 0;
  }
}

// Describes the drawing target without locking it. On success either pixels with a pitch or the
// surface is filled in, never both; a caller given a surface must lock it. On 0 only the size and
// depth may be set.
int32_t dd_GetDrawFrame(dd_DrawFrame* out) {
  if (!out) return 0;
  *out = {};
  out->width = dd_ScreenWidth;
  out->height = dd_ScreenHeight;
  out->bits = dd_BitPlanes;
  switch (dd_Mode) {
  case DD_MODE_DRAWDIB:
    if (!g_dib || !dd_MemBuff) return 0;
    out->pixels = g_bottom_row ? g_bottom_row : dd_MemBuff;
    out->pitch = g_bottom_row ? -dd_RowBytes : dd_RowBytes;
    return 1;
  case DD_MODE_DIRECTWINDOWSOFT:
  case DD_MODE_FULLSCREENSOFT:
    if (!dd_MemBuff || !dd_BackBuffer) return 0;
    out->pixels = dd_MemBuff;
    out->pitch = dd_RowBytes;
    return 1;
  case DD_MODE_DIRECTWINDOW:
  case DD_MODE_FULLSCREEN:
    if (!dd_BackBuffer) return 0;
    out->surface = dd_BackBuffer;
    return 1;
  default:
    return 0;
  }
}

int32_t dd_BeginDraw() { return begin_draw(false); }
int32_t dd_BeginDrawSysLock() { return begin_draw(true); }

void dd_EndDraw() {
  // dd_Pixels is null after a failed begin, so no unlock is sent for a lock that was never
  // obtained.
  if (dd_Pixels && (dd_Mode == DD_MODE_DIRECTWINDOW || dd_Mode == DD_MODE_FULLSCREEN))
    dd_UnlockSurface(dd_BackBuffer);
  dd_Pixels = nullptr;
}

uint8_t* dd_LockSurface(host_DDSurface* surface, uint32_t extra_flags) {
  return lock_with(surface, HOST_DDLOCK_WAIT | HOST_DDLOCK_NOSYSLOCK | extra_flags);
}

uint8_t* dd_LockFrame(host_DDSurface* surface) { return lock_with(surface, HOST_DDLOCK_WAIT); }

void dd_UnlockSurface(host_DDSurface* surface) {
  if (surface) failed(host_DDSurfaceUnlock(surface, nullptr));
}

void dd_ReleaseSurface(host_DDSurface* surface) {
  if (surface) host_DDSurfaceRelease(surface);
}

// The colour must already be packed for the surface, and a null rectangle fills all of it. A lost
// surface is restored and filled again, within the same limit as in lock_with.
int32_t dd_FillSurface(host_DDSurface* surface, const host_DDRect* rect, uint32_t colour) {
  if (!surface) return 0;
  for (int32_t i = 0;; i++) {
    if (!failed(host_DDSurfaceBlt(surface, rect, nullptr, nullptr, HOST_DDBLT_WAIT | HOST_DDBLT_COLORFILL, colour)))
      return 1;
    if (dd_Result != HOST_DD_ERR_SURFACELOST || i >= RETRIES) return 0;
    if (failed(host_DDSurfaceRestore(surface))) return 0;
  }
}

// The first call after a dd_Flip decides: later ones return at once, even for another rectangle.
// The colour applies to the back buffer in the direct modes; memory frames are set to zero.
void dd_ClearRect(const host_DDRect* rect, int32_t red, int32_t green, int32_t blue) {
  if (dd_TargetCleared) return;
  host_DDRect r;
  bool any = clip_to_frame(rect, &r);
  switch (dd_Mode) {
  case DD_MODE_DRAWDIB:
    if (g_dib && dd_MemBuff) {
      if (!rect)
        memset(dd_MemBuff, 0, size_t(dd_FrameBytes));
      else if (any && g_bottom_row)
        zero_rows(g_bottom_row, -int64_t(dd_RowBytes), r);
    }
    break;
  case DD_MODE_DIRECTWINDOW:
  case DD_MODE_FULLSCREEN:
    // A null rectangle is passed on as null, so the whole surface is filled.
    if (dd_BackBuffer && any) dd_FillSurface(dd_BackBuffer, rect ? &r : nullptr, dd_PackRGB(red, green, blue));
    break;
  case DD_MODE_DIRECTWINDOWSOFT:
  case DD_MODE_FULLSCREENSOFT:
    if (dd_MemBuff) {
      if (!rect)
        memset(dd_MemBuff, 0, size_t(dd_FrameBytes));
      else if (any)
        zero_rows(dd_MemBuff, dd_RowBytes, r);
    }
    break;
  default:
    break;
  }
  dd_TargetCleared = 1;
}

// Draws into memory already opened by a begin call, and only at 2 bytes a pixel. Horizontal and
// vertical lines leave out the end with the larger coordinate: x from 2 to 6 sets columns 2 to 5,
// in either direction. Sloped lines include both ends.
void dd_LineRaw(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t colour) {
  if (!dd_Pixels || draw_bytes() != 2) return;
  const uint16_t value = uint16_t(colour);
  auto plot = [value](int32_t x, int32_t y) {
    // Clipping is done per pixel against the frame, so the ends may lie outside it.
    if (x < 0 || y < 0 || x >= dd_ScreenWidth || y >= dd_ScreenHeight) return;
    memcpy(dd_Pixels + int64_t(y) * dd_Pitch + int64_t(x) * 2, &value, 2);
  };
  if (y0 == y1) {
    int32_t from = x0 < x1 ? x0 : x1, n = x0 < x1 ? x1 - x0 : x0 - x1;
    for (int32_t i = 0; i < n; i++) plot(from + i, y0);
    return;
  }
  if (x0 == x1) {
    int32_t from = y0 < y1 ? y0 : y1, n = y0 < y1 ? y1 - y0 : y0 - y1;
    for (int32_t i = 0; i < n; i++) plot(x0, from + i);
    return;
  }
  // Widened to 64 bits because the difference of two distant 32-bit coordinates can overflow.
  int64_t dx = x1 > x0 ? int64_t(x1) - x0 : int64_t(x0) - x1;
  int64_t dy = y1 > y0 ? int64_t(y1) - y0 : int64_t(y0) - y1;
  int32_t sx = x1 > x0 ? 1 : -1, sy = y1 > y0 ? 1 : -1;
  bool x_major = dx >= dy;
  int64_t major = x_major ? dx : dy, minor = x_major ? dy : dx;
  // Bresenham's error term: at 0 or above, the next step also moves along the shorter axis. From
  // (0, 0) to (4, 2) it starts at 2 × 2 - 4 = 0, and the points are (0, 0), (1, 1), (2, 1), (3, 2)
  // and (4, 2).
  int64_t err = 2 * minor - major;
  int32_t x = x0, y = y0;
  plot(x, y);
  for (int64_t i = 0; i < major; i++) {
    if (x_major) x += sx; else y += sy;
    if (err >= 0) {
      if (x_major) y += sy; else x += sx;
      err -= 2 * major;
    }
    err += 2 * minor;
    plot(x, y);
  }
}

// Begins and ends drawing for this single line. For many lines, one begin call around several
// dd_LineRaw calls saves the repeated locks.
void dd_DrawLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t colour) {
  if (!dd_BeginDrawSysLock()) return;
  dd_LineRaw(x0, y0, x1, y1, colour);
  dd_EndDraw();
}

// Only stores the edges; dd_LineRaw clips to the frame and does not read them.
void dd_SetLineClip(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  dd_ClipLeft = left;
  dd_ClipTop = top;
  dd_ClipRight = right;
  dd_ClipBottom = bottom;
}

void dd_DrawDebugText(int32_t x, int32_t y, const char* text, int32_t red, int32_t green, int32_t blue) {
  if (!text || x < 0 || y < 0) return;
  if (!dd_BeginDraw()) return;
  uint32_t colour = dd_PackRGB(red, green, blue);
  int32_t bits = draw_bits(), bytes = draw_bytes();
  // Kept in 64 bits so a very long text can't overflow the position. Each character takes 6
  // pixels: 5 for the glyph and 1 as a gap.
  int64_t px = x;
  for (const char* c = text; *c; c++, px += 6) {
    if (*c == ' ') continue;
    // A glyph is drawn whole or not at all. In a frame 640 wide, one starting at 635 fits and one
    // at 636 is skipped.
    if (px + 5 > dd_ScreenWidth || int64_t(y) + 7 > dd_ScreenHeight) continue;
    if (bits != 16 && bits != 32) continue;
    const uint8_t* glyph = kFont[g_glyph_index[uint8_t(*c)]];
    for (int32_t row = 0; row < 7; row++) {
      uint8_t* line = dd_Pixels + (int64_t(y) + row) * dd_Pitch + px * bytes;
      for (int32_t col = 0; col < 5; col++) {
        // Bit 4 is column 0, so a row of 0x11 sets columns 0 and 4.
        if (!(glyph[row] >> (4 - col) & 1)) continue;
        if (bits == 16) {
          uint16_t v = uint16_t(colour);
          memcpy(line + col * 2, &v, 2);
        } else {
          memcpy(line + col * 4, &colour, 4);
        }
      }
    }
  }
  dd_EndDraw();
}

// Any of the pointers may be null to skip that figure. Without a DirectDraw object the figures are
// 0.
void dd_GetVidMem(uint32_t* total, uint32_t* free, uint32_t* allocated) {
  if (total || free) {
    uint32_t t = 0, f = 0;
    if (dd_DD && failed(host_DDGetAvailableVidMem(dd_DD, HOST_DDSCAPS_TEXTURE, &t, &f)))
      dd_Error(__FILE__, __LINE__, "host_DDGetAvailableVidMem(dd_DD, DDSCAPS_TEXTURE, &total, &free)");
    if (total) *total = t;
    if (free) *free = f;
  }
  if (allocated) {
    *allocated = 0;
    if (dd_DD)
      failed(host_DDEnumSurfaces(dd_DD, HOST_DDENUMSURFACES_DOESEXIST | HOST_DDENUMSURFACES_ALL, count_callback,
                                 allocated));
  }
}

int32_t dd_SetSurfaceName(host_DDSurface* surface, const char* name, int32_t slot) {
  if (!surface || !name) return 0;
  host_Guid tag;
  name_tag(&tag, slot);
  // The length includes the closing zero, so the stored name reads back as a complete string.
  return failed(host_DDSurfaceSetPrivateData(surface, &tag, name, uint32_t(strlen(name) + 1))) ? 0 : 1;
}

char* dd_GetSurfaceName(host_DDSurface* surface, char* buffer, uint32_t size, int32_t slot) {
  if (!surface || !buffer || size == 0) return nullptr;
  host_Guid tag;
  name_tag(&tag, slot);
  // Passes the buffer's capacity in; a copy is used because the call may change it.
  uint32_t n = size;
  if (failed(host_DDSurfaceGetPrivateData(surface, &tag, buffer, &n))) return nullptr;
  buffer[size - 1] = 0;
  return buffer;
}

// Builds the text from dd_Result alone and ignores its arguments. If the last result was a
// success, the text becomes empty.
void dd_Error(const char* source, int32_t line, const char* call) {
  (void)source, (void)line, (void)call;
  g_error[0] = 0;
  if (dd_Result == HOST_DD_OK) return;
  for (const ErrorText& e : kErrors) {
    if (e.code == dd_Result) {
      snprintf(g_error, sizeof g_error, "%s: %s", e.name, e.description);
      return;
    }
  }
  snprintf(g_error, sizeof g_error, "Unknown DirectX/Direct3D Error!");
}

// Points to the shared buffer, which the next dd_Error overwrites.
const char* dd_ErrorText() { return g_error; }

int32_t dd_GlyphIndex(uint8_t ch) { return g_glyph_index[ch]; }

// Takes effect at the next dd_SetMode, which is where dd_HasMMX is worked out.
void dd_ForceNoMMX(int32_t force) { g_no_mmx = force; }

// Releases whatever exists without regard to dd_Mode, then zeroes the state. Unlike dd_Close, it
// also clears the MMX override, the error text and the driver lists.
void dd_Reset() {
  // Deleting the bitmap also frees its pixels, so dd_MemBuff is freed only when there is no
  // bitmap.
  if (g_dib) host_DibDelete(g_dib);
  else if (dd_MemBuff) m_free_debug(dd_MemBuff);
  g_dib = nullptr;
  if (dd_BackBuffer) host_DDSurfaceRelease(dd_BackBuffer);
  if (dd_FrontBuffer) host_DDSurfaceRelease(dd_FrontBuffer);
  if (dd_Clipper) host_DDClipperRelease(dd_Clipper);
  if (dd_DD) host_DDRelease(dd_DD);
  if (dd_DDBase) host_DDRelease(dd_DDBase);
  dd_DDBase = dd_DD = nullptr;
  dd_FrontBuffer = dd_BackBuffer = nullptr;
  dd_Clipper = nullptr;
  dd_Window = nullptr;
  dd_Mode = 0;
  dd_ScreenWidth = dd_ScreenHeight = dd_BitPlanes = 0;
  dd_BytesPerPixel = dd_RowBytes = dd_FrameBytes = 0;
  dd_MemBuff = dd_Pixels = nullptr;
  dd_Pitch = dd_PitchPixels = dd_LockBits = dd_LockBytes = 0;
  dd_HasMMX = dd_TripleBuffer = dd_FlipParity = 0;
  dd_Mode800 = dd_Mode1024 = dd_Mode1152 = 0;
  dd_ClipLeft = dd_ClipTop = dd_ClipRight = dd_ClipBottom = 0;
  dd_Result = HOST_DD_OK;
  g_bottom_row = nullptr;
  dd_TargetCleared = 0;
  dd_ZCleared = 0;
  g_no_mmx = 0;
  g_error[0] = 0;
  // Rebuilt here so that dd_GlyphIndex gives valid answers before any mode is set.
  build_font_index();
  dd_ResetPixelFormat();
  dd_DriverReset();
}
