// The main window's procedure: activation and deactivation of the application, and the sound
// layer's retry message. Installed on the window by the start; runs inside the window pump,
// so between frames.
#pragma once
#include <cstdint>

struct host_Window;

extern uint8_t main_AppInactive; // set while the application is deactivated
extern uint8_t main_EngineOpen;  // set from the end of main_OpenEngine until the shut-down

// Activation (1) or deactivation (0); repeats are ignored.
void main_WindowActivate(host_Window* window, int active);
// Messages posted to the window: the sound layer's retry (SFX_REACQUIRE_MESSAGE).
void main_WindowMessage(host_Window* window, uint32_t message, uintptr_t wparam, intptr_t lparam);
// Both procedures on the window.
void main_InstallWindowProc(host_Window* window);
void main_ResetWindowProc();
