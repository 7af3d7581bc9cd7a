// The 2D layer of game-d3d8: its start with the texture compression list, its end, the frame
// of every window object drawn as quads with one flush, the full-screen picture, the screen
// clear, the archive banks converted into texture banks as they load, the engine's 2D textures
// drawn as quads, and the install call that puts these bodies into io_Hook and d3_Hook.
#pragma once
#include <cstdint>

struct host_DD;

namespace d8 {

constexpr int32_t D2_COMPRESSION_LINE = 95;

// The compression list: names read from "%sgfx\no_compression.ini" (47 characters at most).
int32_t d2_ReadCompressionList(const char* game_dir);
int32_t d2_CompressionCount();
bool d2_CompressionListed(const char* name); // case ignored
void d2_FreeCompressionList();

int32_t d2_Open(host_DD* display, int32_t width, int32_t height, const char* base_dir);
void d2_Close();
void d2_DrawAll();
void d2_Redraw();
void d2_ShowPicture(int32_t entry);
void d2_HidePicture(int32_t entry);
void d2_ClearScreen();
uint8_t* d2_ConvertGfx(int32_t entry, uint8_t* data);
void d2_FreeGfxData(int32_t entry);
// The frame's leftovers flushed, then the present (the program's dd_Flip).
void d2_Present();

// Draw calls of the last d2_DrawAll's flush and the atlases (textures) of loaded banks.
extern int32_t d2_FrameDraws;
int32_t d2_AtlasCount();

void d8_Install2DHooks();

} // namespace d8
