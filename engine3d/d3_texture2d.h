// Textures of the 2D layer: found or loaded by name, drawn centred, rotated, stretched and
// alpha-blended over the display, and released by reference. Until the 3D device brings its
// own, a CPU stand-in draws into the 16-bit frame the display presents in its mode (that of
// dd_GetDrawFrame, which the 2D layer's work surface wraps) and knows one texture, the solid
// black "BLACK" of translucent backdrops; other names are not found.
#pragma once
#include <cstdint>

constexpr int32_t D3_MAX_TEXTURES2D = 32;
constexpr int32_t D3_TEXTURE2D_NAME = 64;
constexpr uint32_t D3_TEXTURE2D_FLAGS = 127;
constexpr uint32_t D3_TEXTURE2D_ALPHA = 0x20000;

struct d3_Texture2D {
  char name[D3_TEXTURE2D_NAME];
  int32_t refs; // 0: free slot
  uint32_t flags;
  int32_t width, height;
  uint8_t* rgba; // width × height × 4 bytes
};

// Null when the display is not open or the name is not found.
d3_Texture2D* d3_LoadTexture2D(const char* name, int32_t alpha_flag);
// Centred at (x, y), scaled (1.0: the texture's own size), alpha 0 ... 1; false when the
// texture is missing, the display is not open, or another draw is running. The target is the
// display's frame; the caller has its surface over that frame unlocked.
bool d3_DrawTexture2D(d3_Texture2D* texture, float x, float y, int32_t ignored, float angle, float scale_x,
                      float scale_y, float alpha);
void d3_ReleaseTexture2D(d3_Texture2D* texture); // null does nothing
// Frees every texture (tests, shut-down).
void d3_ResetTextures2D();
