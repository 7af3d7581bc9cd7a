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
//   down SCAN    the key of that scan code down (held until its "up SCAN")
//   up SCAN      that key up
//   ldown X Y    the pointer to (X, Y), the left button down (a "move" then drags)
//   lup X Y      the pointer to (X, Y), the left button up
//   rdown X Y    rup X Y: the same with the right button
//   wheel N      the wheel by N notches (-100 to 100, not 0)
//   shot FILE    the screen as shown now written as PNG to FILE inside the run folder (a
//                relative path of letters, digits, '_', '-', '.', '/', no ".." part,
//                ending in ".png")
//   until FILE N TEXT  frames without input until the file (named as a shot's, without the
//                ".png"; a link in the run folder reaches another's) holds TEXT (the rest of
//                the line, at most 128 characters), at most N frames; the file is read on
//                from where the last frame's look ended
#pragma once
#include <cstdint>

struct host_Window;

constexpr int32_t HOST_SCRIPT_MAX_LINES = 65536;
constexpr int32_t HOST_SCRIPT_LINE = 256;       // longer lines are refused
constexpr int32_t HOST_SCRIPT_MAX_IDLE = 1000000; // none N
constexpr int32_t HOST_SCRIPT_MAX_WHEEL = 100;    // wheel N
constexpr int32_t HOST_SCRIPT_SHOT_NAME = 128;    // shot FILE
constexpr int32_t HOST_SCRIPT_UNTIL_TEXT = 128;   // until FILE N TEXT

// Reads the whole script. 1 ok; 0 when the file cannot be read, a line is too long or not
// understood, or there are too many lines; the reason then stands in host_ScriptError.
int host_ScriptOpen(const char* path);
const char* host_ScriptError();
// 1 while a script is open (its quit may still be coming).
int host_ScriptActive();
// Feeds the next frame of the script into the window; after the last one, the quit request.
void host_ScriptStep(host_Window* window);
// Between frames (a program that waits outside its frames pumps its window): a wait whose
// text has come ends, and the shots that follow it take the screen as the wait shows it. The
// other lines wait for the next frame.
void host_ScriptBetweenFrames();
// Frames fed since the last open (kept after the close).
int32_t host_ScriptFrames();
void host_ScriptClose();
// Shots taken since the last open (written or not).
int32_t host_ScriptShots();
