// The SDL2 side of the DirectDraw stand-in, for host/ddraw.cpp only: the window it presents
// into, a renderer and a streaming texture of the screen's pixel format.
#pragma once
#include <cstdint>

struct host_Window;
struct host_DDScreen;

// Takes the program window's SDL window (or makes one of its own when the program has none)
// for a screen of width × height; full screen is a desktop-sized window with that logical
// size. 1 ok, 0 when SDL cannot show anything.
int host_DDSdlOpen(host_Window* window, int fullscreen, int32_t width, int32_t height);
// Uploads the screen and shows it; nothing when not open.
void host_DDSdlPresent(const host_DDScreen* screen);
// Drops the renderer and the texture, leaves full screen, closes a window of its own.
void host_DDSdlClose();
int host_DDSdlIsOpen();
