// The video layer of game-d3d8: the adapters and their modes, the choice from the registry
// (the mode dialog has no resource library here), the one device with its fallbacks, the
// present, the screen-line batch, colour packing for the back-buffer format, the gamma ramp
// and the layer's part of device-loss recovery. Every other Direct3D 8 code of the program
// reads the device, the caps copy and the current mode kept here.
#pragma once
#include <cstdint>

#include "host/d3d8/d8.h"

struct host_Window;

namespace d8 {

// 16 bytes: width, height, depth-stencil format (0: none needed), back-buffer format. Read
// first as a display mode, whose refresh rate the depth format then overwrites.
struct dd_ModeInfo {
  uint32_t width, height, depth_format, back_format;
};
static_assert(sizeof(dd_ModeInfo) == 16);

struct dd_AdapterInfo {
  host_D8AdapterIdentifier identifier;
  host_D8Caps caps;
  uint32_t mode_count;
  dd_ModeInfo* modes; // tag "dd:ModeInfo"
};

constexpr int32_t DD_MAX_LINES = 32;
constexpr uint32_t DD_LINE_FVF = 0x44;
constexpr uint32_t DD_LINE_STRIDE = 20;

extern host_D8* dd_D3D;
extern host_D8Device* dd_Device;
extern host_D8Caps dd_Caps;
extern dd_ModeInfo dd_CurrentMode;
extern host_D8PresentParams dd_PresentParams;
extern dd_AdapterInfo* dd_Adapters; // tag "dd:AdapterInfo"; from enumeration to device creation
extern uint32_t dd_AdapterCount;
extern bool dd_DeviceReady;
extern bool dd_ModeCallbackUsed; // the dialog reads it
// The configured screen size the mode callback looks for (the graphics start-up sets it).
extern uint32_t dd_ConfiguredWidth, dd_ConfiguredHeight;
// The gamma parameters (0 red, 1 green, 2 blue) and the ramp last built from them.
extern float dd_GammaOffset[3], dd_GammaScale[3], dd_GammaExponent[3];
extern host_D8GammaRamp dd_GammaRamp;

// Bits per pixel and name of the format codes 20..31; 0 and null outside.
int32_t dd_FormatBits(uint32_t format);
const char* dd_FormatName(uint32_t format);

int32_t dd_EnumAdapters(uint32_t min_width, uint32_t min_height, uint8_t windowed);
using dd_ModeProc = int32_t (*)(uint32_t count, const dd_ModeInfo* modes);
int32_t dd_CreateDevice(host_Window* window, dd_ModeProc choose, uint8_t windowed, uint8_t extra_back_buffer);
int32_t dd_ChooseMode(uint32_t count, const dd_ModeInfo* modes);
void dd_FreeAdapters();
void dd_RemoveAdapter(uint32_t index);
bool dd_ModeDialog(host_Window* owner);
bool dd_LoadModeChoice(int32_t* adapter, dd_ModeInfo* mode);
// "%ux%ux%ux%u": width, height, back-buffer format, depth format; parsing needs all four.
void dd_ModeToText(const dd_ModeInfo* mode, char* out, uint32_t size);
bool dd_TextToMode(const char* text, dd_ModeInfo* mode);
// The GUID as "%08x-%04x-%04x-%02x%02x%02x%02x%02x%02x%02x%02x" and back (all 11 fields).
void dd_GuidToText(const host_D8Guid* guid, char* out, uint32_t size);
bool dd_TextToGuid(const char* text, host_D8Guid* guid);

void dd_Flip();
void dd_BeginLines();
void dd_Line(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour);
void dd_EndLines();
int32_t dd_LineVertexCount(); // -1 while no batch is open
uint32_t dd_PackRGB(uint8_t r, uint8_t g, uint8_t b);
void dd_UnpackRGB(uint32_t pixel, uint8_t* r, uint8_t* g, uint8_t* b);
void dd_SetGamma(const float offset[3], const float scale[3], const float exponent[3]);
void dd_ApplyGamma();
int32_t dd_TestDevice();
void dd_ReleaseDeviceObjects();
void dd_ResetDevice();
void dd_RestoreDeviceObjects();
void dd_Release();
// Everything back to its start (tests run the layer more than once).
void dd_ResetLayer();

} // namespace d8
