// Scripted input for the headless program: a text file of frames (VOBRA_INPUT_SCRIPT), one
// line per call of the frame driver, fed into the window's pump through the headless
// injections and host_InputInject, as a user at the keyboard would. The end of the script is
// a quit request, so a scripted run always ends.
//
// Lines ('#' starts a comment, blank lines are skipped):
//   move X Y     the pointer to (X, Y)
//   click X Y    the pointer to (X, Y), the left button down and up
//   rclick X Y   the same with the right button
//   key SCAN     the key of that scan code (1 to 255) down and up
//   none [N]     N frames without input (1 when N is missing)
//   focus 0|1    the window loses or gains the focus
//   quit         the quit request (the window's close button)
#pragma once
#include <cstdint>

struct host_Window;

constexpr int32_t HOST_SCRIPT_MAX_LINES = 65536;
constexpr int32_t HOST_SCRIPT_LINE = 256;       // longer lines are refused
constexpr int32_t HOST_SCRIPT_MAX_IDLE = 1000000; // none N

// Reads the whole script. 1 ok; 0 when the file cannot be read, a line is too long or not
// understood, or there are too many lines; the reason then stands in host_ScriptError.
int host_ScriptOpen(const char* path);
const char* host_ScriptError();
// 1 while a script is open (its quit may still be coming).
int host_ScriptActive();
// Feeds the next frame of the script into the window; after the last one, the quit request.
void host_ScriptStep(host_Window* window);
// Frames fed since the last open (kept after the close).
int32_t host_ScriptFrames();
void host_ScriptClose();
