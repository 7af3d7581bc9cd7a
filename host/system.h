// System services of the host: message boxes, the debugger's output and the console, and the
// program directory. Message boxes have a headless back end that records every call and
// returns at once; tests (and VOBRA_HEADLESS=1) switch it on, so no run ever waits on a box.
#pragma once
#include <cstddef>
#include <cstdint>

enum host_MsgKind : uint8_t {
  HOST_MB_INFO = 0,
  HOST_MB_WARNING = 1,
  HOST_MB_ERROR = 2,
};

// Headless boxes keep their title and text (cut to these sizes); the table keeps the first
// HOST_MAX_BOXES calls, later calls are counted but not kept.
constexpr int HOST_MAX_BOXES = 64;
constexpr int HOST_BOX_TITLE_SIZE = 256;
constexpr int HOST_BOX_TEXT_SIZE = 8192;

// Shows a box and returns when the user closes it; headless: records it and returns at once.
// Title and text are code page 1252, shown as UTF-8.
void host_MessageBox(const char* title, const char* text, host_MsgKind kind);
// Headless is on from the start when VOBRA_HEADLESS=1 or VOBRA_TEST=1 is set.
void host_SetHeadless(bool headless);
bool host_IsHeadless();
int host_MessageBoxCount();               // boxes shown since the last clear
const char* host_MessageBoxText(int i);   // "" when i is not kept
const char* host_MessageBoxTitle(int i);  // "" when i is not kept
host_MsgKind host_MessageBoxKind(int i);  // HOST_MB_INFO when i is not kept
void host_ClearMessageBoxes();

// The debugger's output (stderr) and the console (stdout); text as it stands, no line feed added.
void host_DebugOutput(const char* text);
void host_ConsoleOpen();
void host_ConsoleWrite(const char* text);
void host_ConsoleClose();

// The program file's full path (the target of /proc/self/exe) and its directory, without a
// trailing '/'. The directory can be moved by host_SetProgramDir or VOBRA_PROGRAM_DIR (so
// that tests write their log files into their own folder); the path never moves.
const char* host_ProgramPath();
const char* host_ProgramDir();
// Null or "" goes back to VOBRA_PROGRAM_DIR, else the directory of the program file.
void host_SetProgramDir(const char* dir);

// Code page 1252 to UTF-8 for text leaving the game; always terminates, returns the length.
size_t host_Cp1252ToUtf8(const char* in, char* out, size_t size);
