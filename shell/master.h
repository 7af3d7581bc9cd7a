// The frame driver MASTER: every screen, box and wait is a loop that calls it once a frame
// with its identity (the address of its loop function; null for a frame outside the screen
// stack) and a flag word, and ends when it returns false. A screen is closed by asking for
// the top n screens to close; each of them then gets false from its next call.
//
// Least body until the frame driver's own module: the flag word, the screen stack with its
// close count, the window messages and the input step, the 2D input dispatch (bit 2), the
// command poll every 7 ticks (bit 17), the 2D drawing and the frame's presentation (bit 7)
// and the frame count. Everything else a frame does is not here yet.
#pragma once
#include <cstdint>

#include "gamestate/gm_hooks.h"

constexpr int32_t SV_MASTER_ENTRIES = 128; // entry 0 stays empty
constexpr uint32_t SV_POLL_TICKS = 7;

// Bits of the flag word that the least body reads.
enum : int32_t {
  SV_MF_2D_INPUT = 0x4,
  SV_MF_2D_DRAW = 0x80,
  SV_MF_COMMANDS = 0x20000,
  SV_MF_NO_INPUT = 0x100000,
  SV_MF_NO_KEYS = 0x200000,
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

extern int32_t sv_MasterFlags;      // the word of the latest call
extern int32_t sv_MasterTop;        // top index of the stack, 0 empty
extern int32_t sv_MasterCloseCount; // screens still to close, counted from the top
extern sv_LoopFunction sv_MasterStack[SV_MASTER_ENTRIES];

bool MASTER(sv_LoopFunction identity, int32_t word);
// Asks for the top n screens to close.
void sv_CloseTopScreens(int32_t n);
// Pumps the window messages of the main window; a quit request sets main_QuitProgram.
int32_t sv_PumpMessages();

// A procedure run at the start of every frame, where the window messages arrive: tests and
// tools feed input and step the time base there. Null: none.
using sv_FrameProc = void (*)();
void sv_SetFrameProc(sv_FrameProc proc);

// The stack, the close count and the flag word back to their start (tests, each game's end).
void sv_ResetMaster();
