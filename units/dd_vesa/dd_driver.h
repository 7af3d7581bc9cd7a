// Display driver and 3D device choice: enumerates the DirectDraw drivers, takes the one stored
// in the registry (key dd_vesa, value dd_Guid) or asks through the display-mode dialog,
// creates the DirectDraw object, and builds the 3D device records with their capability
// summary for the 3D device layer.
#pragma once
#include <cstdint>

#include "host/ddraw.h"

struct host_Window;

constexpr int32_t DD_MAX_DRIVERS = 8;
constexpr int32_t D3D_MAX_CARDS = 8;
constexpr int32_t DD_GUID_TEXT_SIZE = 40;
constexpr char DD_ZERO_GUID_TEXT[] = "00000000-0000-0000-0000000000000000";

struct dd_Driver {
  host_Guid* guid_ptr; // null for the primary driver, else &guid
  host_Guid guid;
  char description[256];
  char name[256];
};

// Flags A (info[0]).
enum : uint8_t {
  D3D_INFO_ALPHA = 0x01,
  D3D_INFO_STIPPLE_ALPHA = 0x02,
  D3D_INFO_PERSPECTIVE = 0x04,
  D3D_INFO_CLIPPING = 0x08,
  D3D_INFO_BILINEAR = 0x10,
  D3D_INFO_ZBUFFER = 0x20,
  D3D_INFO_ANTIALIAS = 0x40,
  D3D_INFO_DITHER = 0x80,
};
// Flags B (info[1]).
enum : uint8_t {
  D3D_INFO2_SUBPIXEL = 0x01,
  D3D_INFO2_MULTITEXTURE = 0x02,
  D3D_INFO2_SOFTWARE = 0x04,
  D3D_INFO2_STIPPLE_ONLY = 0x08,
  D3D_INFO2_WBUFFER = 0x10,
  D3D_INFO2_FOGVERTEX = 0x20,
};

struct d3d_Card {
  host_Guid Guid;
  char description[256];
  char name[256];
  host_D3DDeviceDesc desc; // hardware description, or the emulation one for a software device
  uint8_t info[2];         // flags A, flags B
  int32_t min_tex_width, min_tex_height;
  int32_t max_tex_width, max_tex_height;
  int32_t zmode;
  uint32_t trans_destblend, trans_srcblend;
  uint32_t glow_destblend, glow_srcblend;
  int32_t mip_filter; // 1 none, 2 nearest mip level, 3 blended mip levels
};

extern dd_Driver dd_Drivers[DD_MAX_DRIVERS];
extern int32_t dd_DriverCount;
extern d3d_Card d3d_Cards[D3D_MAX_CARDS];
extern int32_t d3d_CardCount;

int32_t dd_CreateDD(int32_t mode, int32_t bits, host_Window* parent, int32_t ignored);
// The device enumeration callback; bits points to the int32_t depth. 1 to go on.
int d3d_EnumDeviceCallback(const host_Guid* guid, const char* description, const char* name,
                           const host_D3DDeviceDesc* hardware, const host_D3DDeviceDesc* emulation, void* bits);
// The choice dialog; the choice goes to the registry only. d3d: the DirectDraw object whose
// 3D devices are offered when devices_only is 1.
void dd_ModeDialog(int32_t bits, int32_t ignored, host_Window* parent, int32_t devices_only, host_DD* d3d);
char* dd_GuidToText(const host_Guid* guid, char* buffer); // buffer of DD_GUID_TEXT_SIZE
// 1 for exactly 8-4-4-16 hex digits with three dashes, else 0 (null, empty or malformed).
int32_t dd_TextToGuid(const char* text, host_Guid* out);
// Empties both lists and forgets the dialog's last driver.
void dd_DriverReset();
