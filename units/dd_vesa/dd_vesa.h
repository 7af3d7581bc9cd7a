// The video layer of the DirectDraw program: opens the display in one of five modes, keeps the
// front and back buffer (and in the software modes a frame in system memory), presents each
// frame, restores lost surfaces, and gives direct access to the frame's pixels (lock, clear,
// lines, a built-in debug font). The 3D engine's start sets the mode; the frame driver and
// the 2D layer present. Every stand-in call stores its result in dd_Result first.
#pragma once
#include <cstdint>

#include "host/ddraw.h"

struct host_Window;

// Display modes (d3_mode of the settings).
enum : int32_t {
  DD_MODE_DRAWDIB = 0,
  DD_MODE_DIRECTWINDOW = 1,
  DD_MODE_DIRECTWINDOWSOFT = 2,
  DD_MODE_FULLSCREEN = 3,
  DD_MODE_FULLSCREENSOFT = 4,
};

constexpr int32_t DD_ERROR_SIZE = 1024;
constexpr int32_t DD_FONT_GLYPHS = 91;
constexpr int32_t DD_NAME_SIZE = 64; // surface names read back by the video-memory count

extern host_DD* dd_DDBase;
extern host_DD* dd_DD;
extern host_DDSurface* dd_FrontBuffer;
extern host_DDSurface* dd_BackBuffer;
extern host_DDClipper* dd_Clipper;
extern host_Window* dd_Window;
extern int32_t dd_Mode;
extern int32_t dd_ScreenWidth, dd_ScreenHeight;
extern int32_t dd_BitPlanes;
extern int32_t dd_BytesPerPixel, dd_RowBytes, dd_FrameBytes;
extern uint8_t* dd_MemBuff;
extern uint8_t* dd_Pixels;
extern int32_t dd_Pitch, dd_PitchPixels;
extern int32_t dd_LockBits, dd_LockBytes;
extern int32_t dd_HasMMX;
extern int32_t dd_TripleBuffer;
extern int32_t dd_FlipParity;
extern int32_t dd_Mode800, dd_Mode1024, dd_Mode1152; // availability at the checked depth
extern int32_t dd_ClipLeft, dd_ClipTop, dd_ClipRight, dd_ClipBottom; // line clip, inclusive
extern uint32_t dd_Result;
// The frame's clear flags: the target and the z-buffer were cleared since the last flip or
// mode change. dd_ClearRect sets the target flag; the 3D view's clear reads and sets both.
extern int32_t dd_TargetCleared, dd_ZCleared;

// 1, or 0 when no DirectDraw object could be created.
int32_t dd_CheckModes(int32_t mode, int32_t bits, host_Window* parent, int32_t ignored);
// Keeps width × height when available, else takes the first available of 800 × 600,
// 1024 × 768, 1152 × 864 (after dd_CheckModes); 0 when none is.
int32_t dd_PickResolution(int32_t* width, int32_t* height);
// Mode enumeration callback; depth points to the int32_t depth asked for. Always 1.
int dd_EnumVideoModesCallback(const host_DDSurfaceDesc* desc, void* depth);
int32_t dd_SetMode(int32_t width, int32_t height, int32_t bits, int32_t mode, host_Window* window,
                   int32_t ignored, int32_t triple);
void dd_Close();
int32_t dd_RestoreSurfaces();
void dd_Flip();
// The redraw list of the 2D layer that matches the buffer drawn next: the stand-in's flip
// copies the back buffer and keeps it, so one list serves every frame.
int32_t dd_RedrawIndex();

// The frame the current mode presents, where the 2D layer and its textures draw: the back
// buffer in modes 1 and 3 (surface set; the user locks it), the memory frame in modes 2 and 4
// and the bitmap in mode 0 (pixels set: the top row, the bitmap's pitch negative). The memory
// frames stay put until the mode changes. 0 when no mode is set.
struct dd_DrawFrame {
  host_DDSurface* surface;
  uint8_t* pixels;
  int32_t width, height;
  int32_t pitch; // bytes from one row to the one below
  int32_t bits;
};
int32_t dd_GetDrawFrame(dd_DrawFrame* out);

int32_t dd_BeginDraw();
int32_t dd_BeginDrawSysLock();
void dd_EndDraw();
uint8_t* dd_LockSurface(host_DDSurface* surface, uint32_t extra_flags);
uint8_t* dd_LockFrame(host_DDSurface* surface);
void dd_UnlockSurface(host_DDSurface* surface);
void dd_ReleaseSurface(host_DDSurface* surface);
int32_t dd_FillSurface(host_DDSurface* surface, const host_DDRect* rect, uint32_t colour);
void dd_ClearRect(const host_DDRect* rect, int32_t red, int32_t green, int32_t blue);
void dd_DrawLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t colour);
void dd_LineRaw(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t colour);
void dd_SetLineClip(int32_t left, int32_t top, int32_t right, int32_t bottom);
void dd_DrawDebugText(int32_t x, int32_t y, const char* text, int32_t red, int32_t green, int32_t blue);
void dd_GetVidMem(uint32_t* total, uint32_t* free, uint32_t* allocated);
int32_t dd_SetSurfaceName(host_DDSurface* surface, const char* name, int32_t slot);
char* dd_GetSurfaceName(host_DDSurface* surface, char* buffer, uint32_t size, int32_t slot);

// Composes the report of dd_Result for the failing call; never stops the program.
void dd_Error(const char* source, int32_t line, const char* call);
// The text the last dd_Error composed for its code ("" for code 0).
const char* dd_ErrorText();

// Glyph number of a character in the debug font (0 the checkerboard, 1 blank).
int32_t dd_GlyphIndex(uint8_t ch);
// Test hook: 1 makes the processor check answer "no MMX".
void dd_ForceNoMMX(int32_t force);
// Releases everything and brings every global of the layer to its start state.
void dd_Reset();
