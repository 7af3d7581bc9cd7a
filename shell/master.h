// The frame driver MASTER: every screen, menu, box, cutscene and wait is a loop that calls it
// once a frame with its identity (sv_ScreenIdOf its loop function; 0 for a frame outside the
// screen stack) and a flag word, and ends when it returns false. One call makes one frame:
// window messages, input, the game step, the command stream every 7 ticks, sound, the 3D
// scene and its figures, the 3D and 2D drawing with fades, overlays, status line and cursor,
// the presentation, the global keys, and the day's end, missions, network saves and syncs.
// The flag word chooses which parts run. MASTER also keeps the stack of open screens: a
// screen closes when the close count reaches it, and each closing screen gets false from its
// next call. Operations of modules not built yet are called through sv_Op (shell/sv_ops.h).
#pragma once
#include <cstdint>

#include "gamestate/gm_hooks.h"

constexpr int32_t SV_MASTER_ENTRIES = 128; // entry 0 stays empty: 127 screens at most
// The command stream is polled when the tick count is above the next poll tick, which then
// becomes the tick count + 7: never more often than every 7 ticks (98 ms).
constexpr uint32_t SV_POLL_TICKS = 7;

// Bits of the flag word.
enum : int32_t {
  SV_MF_GAME = 0x1,          // event bar, single-player clock tick, cutscene scheduler
  SV_MF_2D_INPUT = 0x4,      // the window system's input dispatch
  SV_MF_ROOM_ARROWS = 0x8,   // camera-step arrows in rooms
  SV_MF_OBJECTS = 0x10,      // object handling and quick jump
  SV_MF_CLICKS = 0x20,       // click commands on the 3D view
  SV_MF_3D = 0x40,           // 3D update and drawing
  SV_MF_2D_DRAW = 0x80,      // 2D drawing and the presentation
  SV_MF_LOCATION = 0x100,    // right click and location step, event-bar input, the display
  SV_MF_SCRIPTS = 0x200,     // one step of the event scripts
  SV_MF_TOOLTIPS = 0x400,
  SV_MF_OVERLAYS = 0x1000,   // speech bubbles, labels, tooltip
  SV_MF_KEYS = 0x2000,       // Escape, Return, F1 to F11 and the window buttons
  SV_MF_WEATHER = 0x4000,    // hourly weather, sky, thunder
  SV_MF_COMBAT = 0x8000,     // no person collection, standard cursor kept, status line higher
  SV_MF_CUTSCENE = 0x10000,  // a cutscene runs
  SV_MF_COMMANDS = 0x20000,  // send, receive and execute every 7 ticks
  SV_MF_DAYLIGHT = 0x40000,  // daylight and outdoor music
  SV_MF_COMBAT_OVERLAY = 0x80000,
  SV_MF_NO_INPUT = 0x100000, // no input to the game
  SV_MF_NO_KEYS = 0x200000,  // no game keys; network saves and syncs wait
  SV_MF_WAIT = SV_MF_NO_INPUT | SV_MF_NO_KEYS, // a waiting loop adds these
};

// Standard flag words.
enum : int32_t {
  SV_WORD_GAME = 0x67FFF,
  SV_WORD_MENU = 0x24087,
  SV_WORD_PANEL = 0x657C7,
  SV_WORD_BOX = 0x717C6,
  SV_WORD_ROUND = 0x20007,
};

// Texts the frame driver shows.
enum : int32_t {
  SV_TXT_DAY_END = 129,
  SV_TXT_PLAYER_DEAD = 135,
};
constexpr int32_t SV_DAY_END_BOX_FLAGS = 0xC4;
constexpr int32_t SV_MISSION_WORD = 0x65FFF;
constexpr int32_t SV_DAY_END_HOUR = 23;

struct sv_MasterEntry {
  sv_ScreenId identity; // 0: free
  int32_t spare;
};

extern sv_MasterEntry sv_MasterStack[SV_MASTER_ENTRIES];
extern int32_t sv_MasterTop;        // top index, 0 empty
extern int32_t sv_MasterBase;       // the in-game main view's position
extern int32_t sv_MasterCloseCount; // screens still to close, counted from the top
extern int32_t sv_MasterFlags;      // the word of the latest call
extern int32_t sv_NoDraw;           // above 0: the drawing steps are skipped
extern int32_t sv_LastWeatherHour;
extern sv_ScreenId sv_GameScreen;   // the in-game main view's identity, 0 until it exists

bool MASTER(sv_ScreenId identity, int32_t word);
// Closes every screen above the identity (not the identity itself); nothing for the top or
// an identity not on the stack.
void sv_CloseScreensTo(sv_ScreenId identity);
// Asks for the top n screens to close.
void sv_CloseTopScreens(int32_t n);
// Pumps the window messages of the main window; a quit request sets main_QuitProgram and
// returns 0, else 1.
int32_t sv_PumpMessages();

// A procedure run at the start of every call, before the window messages are pumped: the
// scripted input and the manual time base of headless runs. Null: none.
using sv_FrameProc = void (*)();
void sv_SetFrameProc(sv_FrameProc proc);

// The stack's top and close count to 0 (the state loop after each game).
void sv_ResetStack();
// Every value of the frame driver back to its start (tests, the program's start).
void sv_ResetMaster();
