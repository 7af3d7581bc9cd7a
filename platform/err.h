// Error handler and log channels: the one place every module reports messages to, and the
// crash report written when the program faults. Started first, stopped last.
#pragma once
#include <cstdint>

struct host_Window;

using err_ExitProc = void (*)();
using err_CrashProc = void (*)(int fd); // the open report file, or -1 when none was written

// Start flags.
enum : uint8_t {
  ERR_FLAG_LOGFILES = 0x01,
  ERR_FLAG_MSGBOX = 0x02,
  ERR_FLAG_DEBUGGER = 0x04,
  ERR_FLAG_CONSOLE = 0x08,
  ERR_FLAG_STACKWALK = 0x10, // crash report lists uncertain frames with "??? "
  ERR_FLAG_TIMESTAMP = 0x20, // err_Log entries begin with a time stamp
};

// Log channels, one file each; any other value falls back to ERR_CH_ERROR.
enum : uint32_t {
  ERR_CH_ERROR = 1,
  ERR_CH_AI = 2,
  ERR_CH_SIM = 4,
  ERR_CH_DBG = 8,
  ERR_CH_SCRIPT = 16,
  ERR_CH_CUTSCENE = 32,
  ERR_CH_MEISTER = 64,
  ERR_CH_D3 = 128,
  ERR_CH_STATS = 256,
  ERR_CH_MSX = 512,
  ERR_CH_TRACKER = 1024,
  ERR_CH_MEISTER2 = 2048,
};

constexpr int ERR_BUFFER_SIZE = 8192;

void err_Start(err_ExitProc exit_proc, err_CrashProc crash_proc, host_Window* window, uint8_t flags);
void err_Stop();
// The text is written as it stands, never used as a format.
void err_Message(const char* text);
// Formats into a bounded buffer and hands the result to err_Message.
void err_Messagef(const char* format, ...) __attribute__((format(printf, 1, 2)));
void err_Log(const char* source, uint32_t line, const char* text, uint32_t channel);
void err_WriteChannel(const char* text, uint8_t flags, uint32_t channel);
// Loads the symbol file the crash report names its frames from (null: "<program>.dbg"
// beside the program file); err_Start loads it once. False, and no table, when the file is
// missing or not sound: a fault then writes no report.
bool err_LoadSymbols(const char* path);
