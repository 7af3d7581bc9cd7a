// The video layer of game-d3d8 (see d8_vesa.h).
#include "d3d8/d8_vesa.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "platform/err.h"
#include "platform/mem.h"
#include "platform/reg.h"

namespace d8 {

// Lists the display adapters with their usable modes, creates the one Direct3D 8 device from a
// chosen mode, and then serves line drawing, colour packing, gamma and presenting on it.
// dd_EnumAdapters has to run first, because dd_CreateDevice picks from the list it leaves in
// dd_Adapters. Device creation records its result in dd_CurrentMode, which steers the colour
// packing, and in dd_PresentParams, which a later reset uses again. After a device loss the order
// is dd_ReleaseDeviceObjects, dd_ResetDevice, dd_RestoreDeviceObjects. The gamma parameters live
// outside the device, so they can be set before it exists and are applied again whenever the
// device objects are restored.
host_D8* dd_D3D = nullptr;
host_D8Device* dd_Device = nullptr;
host_D8Caps dd_Caps = {};
dd_ModeInfo dd_CurrentMode = {};
host_D8PresentParams dd_PresentParams = {};
dd_AdapterInfo* dd_Adapters = nullptr;
uint32_t dd_AdapterCount = 0;
bool dd_DeviceReady = false;
bool dd_ModeCallbackUsed = false;
uint32_t dd_ConfiguredWidth = 800, dd_ConfiguredHeight = 600;
float dd_GammaOffset[3] = {0.0f, 0.0f, 0.0f};
float dd_GammaScale[3] = {1.0f, 1.0f, 1.0f};
float dd_GammaExponent[3] = {1.0f, 1.0f, 1.0f};
host_D8GammaRamp dd_GammaRamp = {};

namespace {

constexpr const char* REG_KEY = "d8_vesa";
constexpr const char* REG_GUID = "d8_Guid";
constexpr const char* REG_MODE = "d8_Mode";
// Room for 64 vertices, two for each of 32 lines: 64 * 20 = 1280 bytes. The limit checked in
// dd_Line must stay in step with this size.
constexpr uint32_t LINE_BUFFER_BYTES = 64 * DD_LINE_STRIDE;

host_D8Buffer* g_lines = nullptr;
// The locked vertex memory of the open batch; null when there is no buffer or the lock failed, and
// lines are then counted but not drawn.
uint8_t* g_line_data = nullptr;
// Vertices in the open batch, not lines; -1 doubles as the mark that no batch is open.
int32_t g_line_count = -1;

// Indexed by format code minus 20, as is FORMAT_NAMES, so the two tables must keep the same order
// and length.
constexpr int32_t FORMAT_BITS[12] = {24, 32, 32, 16, 16, 16, 16, 8, 0, 16, 16, 32};
constexpr char FORMAT_NAMES[12][12] = {"R8G8B8",   "A8R8G8B8", "X8R8G8B8", "R5G6B5", "X1R5G5B5", "A1R5G5B5",
                                       "A4R4G4B4", "R3G3B2",   "",         "A8R3G3B2", "X4R4G4B4", "A2B10G10R10"};
// Tried in this order, so the deepest format the adapter accepts wins.
constexpr uint32_t DEPTH_FORMATS[] = {HOST_D8FMT_D32, HOST_D8FMT_D24X8, HOST_D8FMT_D16};

bool same_guid(const host_D8Guid& a, const host_D8Guid& b) { return memcmp(&a, &b, sizeof a) == 0; }

// Closes the gap by moving the later modes down one place, so index i then holds the next mode;
// loops that remove must not advance i afterwards. The allocation keeps its size.
void remove_mode(dd_AdapterInfo& a, uint32_t i) {
  memmove(a.modes + i, a.modes + i + 1, (a.mode_count - i - 1) * sizeof(dd_ModeInfo));
  a.mode_count--;
}

// A strict order: equal modes give false both ways, which makes the insertion sort stop at a tie
// and end its walk.
bool mode_before(const dd_ModeInfo& a, const dd_ModeInfo& b) {
  if (a.width != b.width) return a.width < b.width;
  if (a.height != b.height) return a.height < b.height;
  return dd_FormatBits(a.back_format) < dd_FormatBits(b.back_format);
}

// Writes one vertex of DD_LINE_STRIDE bytes: four floats (x, y, z = 0, reciprocal w = 1) in bytes
// 0 to 15 and the colour in bytes 16 to 19. The position is already in screen coordinates, so no
// transform applies to it.
void write_line_vertex(uint8_t* v, int32_t x, int32_t y, uint32_t colour) {
  const float f[4] = {float(x), float(y), 0.0f, 1.0f};
  memcpy(v, f, 16);
  memcpy(v + 16, &colour, 4);
}

// One try of device creation with one retry when an extra back buffer was asked for (a failed
// call may have lowered the count).
bool try_create(uint32_t adapter, host_Window* window, uint32_t behaviour, uint8_t extra) {
  // Set afresh on every call, so a count lowered by an earlier failed behaviour does not carry
  // over into the next one.
  dd_PresentParams.back_buffer_count = 1u + extra;
  for (int32_t attempt = 0; attempt < (extra ? 2 : 1); attempt++)
    if (host_D8CreateDevice(dd_D3D, adapter, HOST_D8DEVTYPE_HAL, window, behaviour, &dd_PresentParams, &dd_Device) >= 0)
      return true;
  // A failed creation must leave null here, since the other functions take a non-null dd_Device as
  // a working device.
  dd_Device = nullptr;
  return false;
}

} // namespace

int32_t dd_FormatBits(uint32_t format) { return format >= 20 && format <= 31 ? FORMAT_BITS[format - 20] : 0; }
const char* dd_FormatName(uint32_t format) { return format >= 20 && format <= 31 ? FORMAT_NAMES[format - 20] : nullptr; }

// The mode arrays go before the adapter array that holds their pointers. Pointer and count are
// cleared together, so a second call finds nothing to free.
void dd_FreeAdapters() {
  for (uint32_t i = 0; dd_Adapters && i < dd_AdapterCount; i++) m_free_debug(dd_Adapters[i].modes);
  m_free_debug(dd_Adapters);
  dd_Adapters = nullptr;
  dd_AdapterCount = 0;
}

// Frees the entry's own mode array before the move overwrites the pointer to it. The entries
// behind it shift down with their mode pointers intact, so a loop that removes must look at the
// same index again.
void dd_RemoveAdapter(uint32_t index) {
  if (!dd_Adapters || index >= dd_AdapterCount) return;
  m_free_debug(dd_Adapters[index].modes);
  memmove(dd_Adapters + index, dd_Adapters + index + 1, (dd_AdapterCount - index - 1) * sizeof(dd_AdapterInfo));
  dd_AdapterCount--;
}

// Rebuilds the adapter list in steps: read each adapter's modes, drop repeats, drop modes that are
// too small or unsupported, sort the rest, then drop adapters left without a mode. Returns the
// number of adapters kept. If Direct3D cannot be created, the list already held stays as it is and
// its count is returned.
int32_t dd_EnumAdapters(uint32_t min_width, uint32_t min_height, uint8_t windowed) {
  if (!dd_D3D) dd_D3D = host_D8Create(HOST_D8_SDK_VERSION);
  if (!dd_D3D) return int32_t(dd_AdapterCount);
  dd_FreeAdapters();
  const uint32_t n = host_D8GetAdapterCount(dd_D3D);
  if (n == 0) return 0;
  dd_Adapters = static_cast<dd_AdapterInfo*>(m_alloc_debug(uint32_t(n * sizeof(dd_AdapterInfo)), "dd:AdapterInfo"));
  if (!dd_Adapters) return 0;
  dd_AdapterCount = n;
  for (uint32_t i = 0; i < n; i++) {
    dd_AdapterInfo& a = dd_Adapters[i];
    host_D8GetAdapterIdentifier(dd_D3D, i, HOST_D8ENUM_NO_WHQL_LEVEL, &a.identifier);
    host_D8GetDeviceCaps(dd_D3D, i, HOST_D8DEVTYPE_HAL, &a.caps);
    host_D8DisplayMode desktop = {};
    host_D8GetAdapterDisplayMode(dd_D3D, i, &desktop);
    // Hardware that removes hidden surfaces without a depth buffer may keep modes that have no
    // matching depth format.
    const bool needs_depth = !(a.caps.raster_caps & HOST_D8PRASTERCAPS_ZBUFFERLESSHSR);
    const uint32_t count = host_D8GetAdapterModeCount(dd_D3D, i);
    a.modes = count ? static_cast<dd_ModeInfo*>(m_alloc_debug(count * uint32_t(sizeof(dd_ModeInfo)), "dd:ModeInfo"))
                    : nullptr;
    // A failed allocation counts as no modes, so the adapter drops out in the last pass instead of
    // being read through null.
    a.mode_count = a.modes ? count : 0;
    for (uint32_t m = 0; m < a.mode_count; m++) {
      host_D8DisplayMode dm = {};
      host_D8EnumAdapterModes(dd_D3D, i, m, &dm);
      memcpy(&a.modes[m], &dm, sizeof dm);
    }
    // Modes that differ only in refresh rate collapse to the first.
    for (uint32_t m = 0; m < a.mode_count; m++)
      for (uint32_t k = m + 1; k < a.mode_count;) {
        if (a.modes[k].back_format == a.modes[m].back_format && a.modes[k].width == a.modes[m].width &&
            a.modes[k].height == a.modes[m].height)
          remove_mode(a, k);
        else
          k++;
      }
    for (uint32_t m = 0; m < a.mode_count;) {
      dd_ModeInfo& mode = a.modes[m];
      const uint32_t f = mode.back_format;
      // A windowed back buffer must also have the desktop's format, so in a window only modes of
      // that one format survive.
      bool keep = mode.width >= min_width && mode.height >= min_height &&
                  host_D8CheckDeviceType(dd_D3D, i, HOST_D8DEVTYPE_HAL, f, f, windowed) >= 0 &&
                  (!windowed || f == desktop.format);
      // Replaces the refresh rate read into this field; the value stays 0 where no depth buffer is
      // needed.
      mode.depth_format = 0;
      // From here a mode survives only with a depth format that exists on the adapter and also
      // works together with the mode's colour format; the first that passes both tests is stored.
      if (keep && needs_depth) {
        keep = false;
        for (uint32_t d : DEPTH_FORMATS)
          if (host_D8CheckDeviceFormat(dd_D3D, i, HOST_D8DEVTYPE_HAL, f, HOST_D8USAGE_DEPTHSTENCIL, HOST_D8RTYPE_SURFACE,
                                       d) >= 0 &&
              host_D8CheckDepthStencilMatch(dd_D3D, i, HOST_D8DEVTYPE_HAL, f, f, d) >= 0) {
            mode.depth_format = d;
            keep = true;
            break;
          }
      }
      if (keep)
        m++;
      else
        remove_mode(a, m);
    }
    // Width, then height, then bits per pixel, all ascending (insertion sort keeps ties in order).
    for (uint32_t m = 1; m < a.mode_count; m++) {
      const dd_ModeInfo v = a.modes[m];
      uint32_t k = m;
      for (; k > 0 && mode_before(v, a.modes[k - 1]); k--) a.modes[k] = a.modes[k - 1];
      a.modes[k] = v;
    }
  }
  // Removal waits until this pass because the loop above hands i to Direct3D as the adapter
  // number.
  for (uint32_t i = 0; i < dd_AdapterCount;) {
    if (dd_Adapters[i].mode_count == 0 || (windowed && !(dd_Adapters[i].caps.caps2 & HOST_D8CAPS2_CANRENDERWINDOWED)))
      dd_RemoveAdapter(i);
    else
      i++;
  }
  return int32_t(dd_AdapterCount);
}

// Has the signature of dd_ModeProc, so it can be passed to dd_CreateDevice. At the configured size
// it goes through the 16-bit formats in order of preference, and only then takes any format. With
// 800x600 in X8R8G8B8 at index 0 and in R5G6B5 at index 1 it returns 1. Without a mode of that
// exact size it returns -1.
int32_t dd_ChooseMode(uint32_t count, const dd_ModeInfo* modes) {
  if (!modes) return -1;
  for (uint32_t f : {HOST_D8FMT_R5G6B5, HOST_D8FMT_X1R5G5B5, HOST_D8FMT_A1R5G5B5, HOST_D8FMT_A4R4G4B4})
    for (uint32_t i = 0; i < count; i++)
      if (modes[i].width == dd_ConfiguredWidth && modes[i].height == dd_ConfiguredHeight && modes[i].back_format == f)
        return int32_t(i);
  for (uint32_t i = 0; i < count; i++)
    if (modes[i].width == dd_ConfiguredWidth && modes[i].height == dd_ConfiguredHeight) return int32_t(i);
  return -1;
}

// No resource library holds the dialog here.
bool dd_ModeDialog(host_Window*) { return false; }

// The full text is 35 characters, so out needs 36 bytes with the terminator; a smaller buffer gets
// a cut but terminated text, which dd_TextToGuid rejects.
void dd_GuidToText(const host_D8Guid* g, char* out, uint32_t size) {
  if (!out || !size) return;
  snprintf(out, size, "%08x-%04x-%04x-%02x%02x%02x%02x%02x%02x%02x%02x", g->data1, g->data2, g->data3, g->data4[0],
           g->data4[1], g->data4[2], g->data4[3], g->data4[4], g->data4[5], g->data4[6], g->data4[7]);
}

bool dd_TextToGuid(const char* text, host_D8Guid* guid) {
  if (!text || !guid) return false;
  unsigned int f[11];
  // Stays -1 unless the scan gets through the whole pattern to %n; the test of text[end] then
  // refuses trailing characters. The caller's guid is written only after both checks.
  int end = -1;
  if (sscanf(text, "%8x-%4x-%4x-%2x%2x%2x%2x%2x%2x%2x%2x%n", &f[0], &f[1], &f[2], &f[3], &f[4], &f[5], &f[6], &f[7], &f[8],
             &f[9], &f[10], &end) != 11 ||
      end < 0 || text[end] != 0)
    return false;
  guid->data1 = f[0];
  guid->data2 = uint16_t(f[1]);
  guid->data3 = uint16_t(f[2]);
  for (int i = 0; i < 8; i++) guid->data4[i] = uint8_t(f[3 + i]);
  return true;
}

void dd_ModeToText(const dd_ModeInfo* mode, char* out, uint32_t size) {
  if (!mode || !out || !size) return;
  snprintf(out, size, "%ux%ux%ux%u", mode->width, mode->height, mode->back_format, mode->depth_format);
}

// The text has the back-buffer format before the depth format, the struct the other way round:
// "800x600x23x80" gives back_format 23 and depth_format 80. On failure mode is left untouched.
bool dd_TextToMode(const char* text, dd_ModeInfo* mode) {
  if (!text || !mode) return false;
  unsigned int w, h, f, d;
  int end = -1;
  if (sscanf(text, "%5ux%5ux%10ux%10u%n", &w, &h, &f, &d, &end) != 4 || end < 0 || text[end] != 0) return false;
  *mode = {w, h, d, f};
  return true;
}

// Succeeds only if the stored GUID matches a listed adapter and the stored mode parses. It needs
// the list from dd_EnumAdapters. *adapter may already be written when the mode text then fails, so
// the caller must not use it after false.
bool dd_LoadModeChoice(int32_t* adapter, dd_ModeInfo* mode) {
  if (!adapter || !mode) return false;
  const int32_t key = reg_OpenKey(REG_KEY, REG_MODE_READ);
  if (key == -1) return false;
  char text[REG_STRING_LEN];
  host_D8Guid guid = {};
  bool found = false;
  if (reg_ReadString(key, REG_GUID, text) && dd_TextToGuid(text, &guid)) {
    for (uint32_t i = 0; i < dd_AdapterCount; i++)
      if (same_guid(dd_Adapters[i].identifier.device_identifier, guid)) {
        *adapter = int32_t(i); // the last match wins
        found = true;
      }
  }
  bool ok = false;
  if (found && reg_ReadString(key, REG_MODE, text)) ok = dd_TextToMode(text, mode);
  reg_CloseKey(key);
  return ok;
}

// Settles on an adapter and a mode, then tries device creation from the fastest vertex processing
// down to software. Returns 1 on success and 0 on failure. With no adapter list it only reports
// whether a device already exists.
int32_t dd_CreateDevice(host_Window* window, dd_ModeProc choose, uint8_t windowed, uint8_t extra_back_buffer) {
  if (!dd_D3D || dd_AdapterCount == 0) return dd_Device ? 1 : 0;
  dd_ModeCallbackUsed = choose != nullptr;
  int32_t adapter = -1;
  dd_ModeInfo wanted = {};
  while (!dd_LoadModeChoice(&adapter, &wanted)) {
    if (!dd_ModeDialog(window)) {
      // Discards an adapter number that dd_LoadModeChoice may have written before it failed on the
      // mode, so the default below applies.
      adapter = -1;
      break;
    }
  }
  if (adapter < 0 || uint32_t(adapter) >= dd_AdapterCount) {
    adapter = 0;
    // Index 0 is valid because enumeration drops adapters without modes; it is the smallest mode
    // after the sort.
    wanted = dd_Adapters[0].modes[0];
  }
  const dd_AdapterInfo& a = dd_Adapters[adapter];
  int32_t index = -1;
  // A callback decides alone and the wanted mode is ignored; an index outside the list ends the
  // creation with 0.
  if (choose) {
    index = choose(a.mode_count, a.modes);
    if (index < 0 || uint32_t(index) >= a.mode_count) return 0;
  } else {
    // Takes the nearest mode, weighing each pixel of size difference four times a step in the
    // format code. For a wanted 800x600 with format 23, the same size with format 22 scores 1,
    // while 640x480 with format 23 scores 4 * (160 + 120) = 1120. Ties keep the earlier mode, and
    // an exact match ends the search.
    int64_t best = INT64_MAX;
    for (uint32_t i = 0; i < a.mode_count; i++) {
      const dd_ModeInfo& m = a.modes[i];
      const int64_t d = 4 * (std::llabs(int64_t(m.width) - wanted.width) + std::llabs(int64_t(m.height) - wanted.height)) +
                        std::llabs(int64_t(m.back_format) - wanted.back_format);
      if (d < best) {
        best = d;
        index = int32_t(i);
        if (d == 0) break;
      }
    }
  }
  const dd_ModeInfo mode = a.modes[index];
  dd_PresentParams = {};
  dd_PresentParams.back_buffer_width = mode.width;
  dd_PresentParams.back_buffer_height = mode.height;
  dd_PresentParams.back_buffer_format = mode.back_format;
  dd_PresentParams.swap_effect = HOST_D8SWAPEFFECT_DISCARD;
  dd_PresentParams.device_window = window;
  dd_PresentParams.windowed = windowed;
  dd_PresentParams.enable_auto_depth_stencil = mode.depth_format != 0;
  dd_PresentParams.auto_depth_stencil_format = mode.depth_format;
  bool ok = false;
  const uint32_t lights = HOST_D8VTXPCAPS_DIRECTIONALLIGHTS | HOST_D8VTXPCAPS_POSITIONALLIGHTS;
  // Hardware vertex processing is tried only if the adapter handles at least eight lights, both
  // directional and positional; a pure device comes first, then a plain one.
  if (a.caps.max_active_lights >= 8 && (a.caps.vertex_processing_caps & lights) == lights) {
    ok = try_create(uint32_t(adapter), window,
                    HOST_D8CREATE_HARDWARE_VERTEXPROCESSING | HOST_D8CREATE_PUREDEVICE, extra_back_buffer) ||
         try_create(uint32_t(adapter), window, HOST_D8CREATE_HARDWARE_VERTEXPROCESSING, extra_back_buffer);
  }
  if (!ok) ok = try_create(uint32_t(adapter), window, HOST_D8CREATE_SOFTWARE_VERTEXPROCESSING, extra_back_buffer);
  if (!ok) return 0;
  dd_Caps = a.caps;
  // Readers of dd_Caps can count on eight lights at least: below that only the software path was
  // tried, where the lights are not bound by the hardware's figure.
  if (dd_Caps.max_active_lights < 8) dd_Caps.max_active_lights = 8;
  dd_CurrentMode = mode;
  dd_DeviceReady = true;
  // Runs last because it needs dd_Device; it creates the line buffer and sends the gamma ramp.
  dd_RestoreDeviceObjects();
  return 1;
}

void dd_Flip() {
  if (dd_Device) host_D8Present(dd_Device);
}

// Opens a batch and locks the whole line buffer, discarding its old contents so that the lock need
// not wait for drawing still using them. If the lock fails the batch is open all the same, so
// dd_Line and dd_EndLines keep their pairing.
void dd_BeginLines() {
  if (g_line_count >= 0) err_Message("Missing dd_EndLines!");
  g_line_count = 0;
  g_line_data = nullptr;
  if (g_lines && host_D8BufferLock(g_lines, 0, 0, &g_line_data, HOST_D8LOCK_DISCARD) < 0) g_line_data = nullptr;
}

void dd_Line(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour) {
  if (g_line_count < 0) {
    err_Message("dd_Line called w/o dd_BeginLines!");
    return;
  }
  // The 32nd line fills vertices 62 and 63 and brings the count to 64, so the 33rd is refused
  // before it could write past the buffer.
  if (g_line_count > 63) {
    err_Message("Too many lines in dd_Line(): Increase dd_MAX_LINES in d8_vesa.c!");
    return;
  }
  if (g_line_data) {
    write_line_vertex(g_line_data + g_line_count * DD_LINE_STRIDE, x1, y1, colour);
    write_line_vertex(g_line_data + (g_line_count + 1) * DD_LINE_STRIDE, x2, y2, colour);
  }
  // Counted even without locked memory, so the limit and dd_LineVertexCount behave the same
  // whether or not anything is drawn.
  g_line_count += 2;
}

void dd_EndLines() {
  if (g_line_count < 0) {
    err_Message("dd_EndLines called w/o dd_BeginLines!");
    return;
  }
  // The buffer has to be unlocked before it is drawn from, and also when the batch is empty.
  if (g_line_data) host_D8BufferUnlock(g_lines);
  if (g_line_data && g_line_count > 0 && dd_Device) {
    // Opens a scene of its own, and Direct3D scenes do not nest, so dd_EndLines belongs outside
    // another begin and end pair.
    host_D8BeginScene(dd_Device);
    host_D8SetVertexShader(dd_Device, DD_LINE_FVF);
    host_D8SetStreamSource(dd_Device, 0, g_lines, DD_LINE_STRIDE);
    host_D8SetRenderState(dd_Device, HOST_D8RS_ZENABLE, HOST_D8ZB_FALSE);
    host_D8DrawPrimitive(dd_Device, HOST_D8PT_LINELIST, 0, uint32_t(g_line_count / 2));
    host_D8EndScene(dd_Device);
  }
  g_line_data = nullptr;
  g_line_count = -1;
}

int32_t dd_LineVertexCount() { return g_line_count; }

// Packs for the current back buffer by dropping the low bits of each channel. For 255, 128, 64 in
// R5G6B5 the parts are 0xF800, 0x0400 and 0x0008, together 0xFC08. Formats without a case give all
// bits set.
uint32_t dd_PackRGB(uint8_t r, uint8_t g, uint8_t b) {
  switch (dd_CurrentMode.back_format) {
  case HOST_D8FMT_R5G6B5: return uint32_t(r & 0xF8) << 8 | uint32_t(g & 0xFC) << 3 | uint32_t(b >> 3);
  case HOST_D8FMT_X1R5G5B5: return uint32_t(r & 0xF8) << 7 | uint32_t(g & 0xF8) << 2 | uint32_t(b >> 3);
  case HOST_D8FMT_A8R8G8B8: return 0xFF000000u | uint32_t(r) << 16 | uint32_t(g) << 8 | b;
  case HOST_D8FMT_X8R8G8B8: return uint32_t(r) << 16 | uint32_t(g) << 8 | b;
  default: return 0xFFFFFFFFu;
  }
}

// Reverses dd_PackRGB except for the bits it dropped, which come back as zero: 0xFC08 in R5G6B5
// gives 248, 128, 64. Formats without a case leave the outputs untouched, so callers should set
// them beforehand.
void dd_UnpackRGB(uint32_t pixel, uint8_t* r, uint8_t* g, uint8_t* b) {
  if (!r || !g || !b) return;
  switch (dd_CurrentMode.back_format) {
  case HOST_D8FMT_R5G6B5:
    *r = uint8_t(((pixel >> 11) & 0x1F) << 3), *g = uint8_t(((pixel >> 5) & 0x3F) << 2), *b = uint8_t((pixel & 0x1F) << 3);
    break;
  case HOST_D8FMT_X1R5G5B5:
    *r = uint8_t(((pixel >> 10) & 0x1F) << 3), *g = uint8_t(((pixel >> 5) & 0x1F) << 3), *b = uint8_t((pixel & 0x1F) << 3);
    break;
  case HOST_D8FMT_A8R8G8B8:
  case HOST_D8FMT_X8R8G8B8: *r = uint8_t(pixel >> 16), *g = uint8_t(pixel >> 8), *b = uint8_t(pixel); break;
  default: break;
  }
}

void dd_SetGamma(const float offset[3], const float scale[3], const float exponent[3]) {
  for (int c = 0; c < 3; c++) {
    dd_GammaOffset[c] = offset[c];
    dd_GammaScale[c] = scale[c];
    dd_GammaExponent[c] = exponent[c];
  }
  dd_ApplyGamma();
}

void dd_ApplyGamma() {
  uint16_t* channels[3] = {dd_GammaRamp.red, dd_GammaRamp.green, dd_GammaRamp.blue};
  const float step = 1.0f / 255.0f;
  for (int i = 0; i < 256; i++)
    for (int c = 0; c < 3; c++) {
      const float x = float(i) * step;
      // Scale applies before the power and offset after it. With scale 1, exponent 2 and offset 0,
      // step 64 gives x = 0.251, v = 0.501 and a ramp entry of 32831.
      float v = std::pow(dd_GammaScale[c] * x, 1.0f / dd_GammaExponent[c]) + dd_GammaOffset[c];
      // A NaN (a zero exponent's 0^inf, say) counts as dark.
      if (!(v > 0.0f)) v = 0.0f;
      // Without this limit a value above 1 would not fit the 16-bit entry after the
      // multiplication.
      if (v > 1.0f) v = 1.0f;
      channels[c][i] = uint16_t(v * 65535.0f);
    }
  // The ramp is built even without a device; dd_RestoreDeviceObjects calls this again once there
  // is one.
  if (dd_Device) host_D8SetGammaRamp(dd_Device, 0, &dd_GammaRamp);
}

int32_t dd_TestDevice() { return dd_Device ? host_D8TestCooperativeLevel(dd_Device) : HOST_D8_E_FAIL; }

// Must run before dd_ResetDevice: the line buffer lives in the default pool, and Direct3D 8
// refuses a reset while such resources exist.
void dd_ReleaseDeviceObjects() {
  host_D8BufferRelease(g_lines);
  g_lines = nullptr;
}

void dd_ResetDevice() {
  if (dd_Device) host_D8Reset(dd_Device, &dd_PresentParams);
}

// Creates the line buffer only if none is held, so repeated calls do not leak one. If creation
// fails, line batches still run but draw nothing.
void dd_RestoreDeviceObjects() {
  if (!dd_Device) return;
  if (!g_lines &&
      host_D8CreateVertexBuffer(dd_Device, LINE_BUFFER_BYTES, HOST_D8USAGE_DYNAMIC | HOST_D8USAGE_WRITEONLY, DD_LINE_FVF,
                                HOST_D8POOL_DEFAULT, &g_lines) < 0)
    g_lines = nullptr;
  dd_ApplyGamma();
}

// Goes from the inside out: the buffer before its device, the device before the Direct3D object.
// The adapter list is kept; dd_ResetLayer frees it.
void dd_Release() {
  dd_ReleaseDeviceObjects();
  host_D8DeviceRelease(dd_Device);
  dd_Device = nullptr;
  dd_DeviceReady = false;
  host_D8Release(dd_D3D);
  dd_D3D = nullptr;
}

void dd_ResetLayer() {
  dd_Release();
  dd_FreeAdapters();
  dd_Caps = {};
  dd_CurrentMode = {};
  dd_PresentParams = {};
  dd_ModeCallbackUsed = false;
  g_line_count = -1;
  g_line_data = nullptr;
  for (int c = 0; c < 3; c++) dd_GammaOffset[c] = 0.0f, dd_GammaScale[c] = 1.0f, dd_GammaExponent[c] = 1.0f;
}

} // namespace d8
