// The SDL side of the program window, for the other stand-ins of host/ only (input, video).
#pragma once
#include <SDL.h>

struct host_Window;

// The SDL window behind the program window; nullptr for a headless one.
SDL_Window* host_WindowSdl(host_Window* window);

// Every SDL event the pump reads goes here first (host/input); 1 when it was input.
int host_InputHandleSdlEvent(const SDL_Event* event);
// The pump tells input about focus changes so that foreground devices lose their acquisition.
void host_InputFocusChanged(host_Window* window, int active);
