// Program start and shut-down: the settings and the command line, the single-instance lock,
// the screen saver, the window, the platform services, the display with the engine, the
// input and the 2D layer, the engine's own modules (texts, loading screen, network layer and
// commands, game tables, sound and music), the state loop that alternates between the main
// menu and games, and the shut-down in reverse order. Both programs run main_WinMain.
//
// For tests and developers: VOBRA_HEADLESS=1 opens the headless window and the display's
// memory back end; VOBRA_ERR_FLAGS gives the error handler's flag word; VOBRA_INPUT_SCRIPT
// names an input script (host/input_script.h); VOBRA_TICKS_PER_FRAME=N puts the time base
// into its manual mode and runs N timer events in every frame.
#pragma once
#include <cstddef>
#include <cstdint>

#include "gamestate/gm_hooks.h" // main_GameMode, main_QuitGame
#include "platform/rnd.h"

constexpr uint8_t SHELL_ERR_FLAGS = 16;       // the error handler's start flags: stack walk
constexpr int32_t SHELL_MEM_ENTRIES = 32678;  // the memory tracking table
constexpr uint32_t SHELL_TRACKER_ENTRIES = 128;
constexpr uint32_t SHELL_TICK_MS = 14;
constexpr int32_t SHELL_MAX_TICKS_PER_FRAME = 1000;

constexpr char MAIN_CLASS_NAME[] = "Die Vobra";
constexpr char MAIN_VERSION[] = "Marwendel Version 1.00";
constexpr int32_t MAIN_GAME_VIEW_PANEL = 106; // the game view leaves this much on the right
constexpr int32_t MAIN_CURSOR_MARGIN = 8;     // the mouse's right limit: screen width - 8
constexpr int32_t MAIN_MOUSE_SPEED_FULLSCREEN = 80;
constexpr uint32_t MAIN_INPUT_FULLSCREEN = 1;
constexpr uint32_t MAIN_INPUT_WINDOWED = 6;
constexpr int32_t MAIN_FADE_TICKS = 90;
constexpr int32_t MAIN_LOADING_MARGIN = 48; // the loading text's window above the bottom
constexpr int32_t MAIN_TXT_LOADING = 115;
constexpr char MAIN_LOADING_FORM[] = "Misc\\Loading_main";

// Exit statuses: the POSIX habit, 0 for the normal end, 1 for a failed start or a second copy.
enum : int {
  MAIN_EXIT_OK = 0,
  MAIN_EXIT_FAILED = 1,
};

extern uint8_t main_QuitProgram; // leave the state loop

struct main_Rect {
  int32_t left, top, right, bottom;
};
extern main_Rect main_GameView; // the in-game screen's 3D view

// "Marwendel Version 1.00".
void main_GetVersionString(char* buffer, size_t size);
// argv[1..] joined with single spaces, cut to size.
void main_JoinCommandLine(int argc, char** argv, char* out, size_t size);

// The start's fourth step: when the screen saver is on, it goes off until the shut-down.
void main_ScreenSaverOff();
// The start's steps. Each returns 1, or 0 when its part cannot be opened (the failing step
// is named by main_FailedStep).
int32_t main_CreateWindow(int32_t display_mode);
int32_t main_StartServices();
int32_t main_OpenGraphics(int32_t display_mode);
// The display and the engine closed and opened again after a change of the display options;
// every scene goes, and the contacts into them with it. 0 when the opening failed.
int32_t main_ReopenDisplay();
int32_t main_OpenEngine();
const char* main_FailedStep();
// The step a program's own graphics start-up failed in (named on stderr at the end).
void main_SetFailedStep(const char* step);
// The shut-down steps. main_Shutdown is also the error handler's exit procedure: it runs once
// and undoes only what is up; a second call returns at once.
void main_CloseEngine();
void main_Shutdown();
void main_DestroyWindow();
// The main state loop: the main menu, then the games it chose, until the program ends. 1, or
// 0 when the display could not open again after the options.
int32_t main_StateLoop();

// The whole program: start, state loop, shut-down; the exit status. The program's install
// function (null for none) runs right after shell_InstallHooks.
int main_WinMain(const char* program, rnd_Variant variant, const char* command_line, void (*install)() = nullptr);

// Fills the hook tables in build order: the world's reads for the text engine, then the
// entries the shell and panels own. Every program and the headless driver call it at start.
void shell_InstallHooks();
// The game path: [General] GamePath, the directory that holds data\, gfx\, sfx\, ... (ends
// with a separator).
const char* shell_GamePath();
// Everything the start keeps back to its beginning (tests run the start more than once).
void main_ResetStart();
