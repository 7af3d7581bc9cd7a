// The program's one window (SDL2), its event pump, activation and the quit request.
#pragma once
#include <cstddef>

struct host_Window;

// Copies the window's title into out (always terminated); an empty text for no window.
void host_GetWindowTitle(const host_Window* window, char* out, size_t size);
