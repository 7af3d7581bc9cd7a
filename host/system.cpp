// Message boxes (SDL2, or stderr without a display; recorded when headless), the debugger's
// output and console streams, and the program directory.
#include "host/system.h"

#include <SDL.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

// Turns the program's text and path requests into SDL boxes, terminal output or stored records. A
// message box is either copied into a fixed array, which the getters read back, or converted to
// UTF-8 and shown, with stderr as the fallback. Debug and console text take the same conversion to
// their own streams. One mutex, g_lock, guards the records, the headless decision and the program
// paths; the helpers headless_locked and read_paths rely on their caller holding it.
struct Box {
  char title[HOST_BOX_TITLE_SIZE];
  char text[HOST_BOX_TEXT_SIZE];
  host_MsgKind kind;
};

std::mutex g_lock; // boxes may come from the timer thread too
Box g_boxes[HOST_MAX_BOXES];
// Counts recorded boxes even past HOST_MAX_BOXES, where the text is no longer stored, so readers
// check an index against both limits.
int g_box_count;
int g_headless = -1; // -1: not decided yet, read the environment

char g_program_path[4096];
char g_program_dir[4096];
char g_dir_override[4096];
bool g_paths_read;

bool env_on(const char* name) {
  const char* v = getenv(name);
  return v && strcmp(v, "1") == 0;
}

// Call with g_lock held; host_IsHeadless would lock it a second time. The environment is read
// once, and not at all if host_SetHeadless came first.
bool headless_locked() {
  if (g_headless < 0) g_headless = (env_on("VOBRA_HEADLESS") || env_on("VOBRA_TEST")) ? 1 : 0;
  return g_headless == 1;
}

// size must be at least 1, since size - 1 would wrap at 0. Longer input is cut and still
// terminated.
void copy_cut(char* out, size_t size, const char* in) {
  size_t n = strnlen(in, size - 1);
  memcpy(out, in, n);
  out[n] = 0;
}

// Code points of 0x80..0x9F in code page 1252; 0 where the code page leaves a hole.
constexpr uint16_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

bool has_display() {
  const char* driver = getenv("SDL_VIDEODRIVER");
  if (driver && (strcmp(driver, "dummy") == 0 || strcmp(driver, "offscreen") == 0)) return false;
  const char* x = getenv("DISPLAY");
  const char* w = getenv("WAYLAND_DISPLAY");
  return (x && *x) || (w && *w);
}

void read_paths() {
  if (g_paths_read) return;
  g_paths_read = true;
  // readlink writes no terminator, hence the byte kept back. On failure the path becomes empty and
  // the directory ".".
  ssize_t n = readlink("/proc/self/exe", g_program_path, sizeof g_program_path - 1);
  if (n < 0) n = 0;
  g_program_path[n] = 0;
  copy_cut(g_program_dir, sizeof g_program_dir, g_program_path);
  char* slash = strrchr(g_program_dir, '/');
  // "/opt/app/run" gives "/opt/app", while "/run" keeps its slash and gives "/".
  if (slash && slash != g_program_dir) *slash = 0;
  else if (slash) slash[1] = 0; // the root itself
  else copy_cut(g_program_dir, sizeof g_program_dir, ".");
}

} // namespace

void host_SetHeadless(bool headless) {
  std::lock_guard<std::mutex> hold(g_lock);
  g_headless = headless ? 1 : 0;
}

bool host_IsHeadless() {
  std::lock_guard<std::mutex> hold(g_lock);
  return headless_locked();
}

void host_MessageBox(const char* title, const char* text, host_MsgKind kind) {
  if (!title) title = "";
  if (!text) text = "";
  {
    // The lock ends with this block, so a box waiting for the user does not hold up other threads
    // that need g_lock.
    std::lock_guard<std::mutex> hold(g_lock);
    if (headless_locked()) {
      if (g_box_count < HOST_MAX_BOXES) {
        Box& b = g_boxes[g_box_count];
        copy_cut(b.title, sizeof b.title, title);
        copy_cut(b.text, sizeof b.text, text);
        b.kind = kind;
      }
      if (g_box_count < INT32_MAX) ++g_box_count;
      return;
    }
  }
  // One code page byte becomes at most three in UTF-8, hence the factor 3. The buffers are shared,
  // so show_lock is held until the box is dismissed.
  static char utitle[3 * HOST_BOX_TITLE_SIZE];
  static char utext[3 * HOST_BOX_TEXT_SIZE];
  static std::mutex show_lock;
  std::lock_guard<std::mutex> hold(show_lock);
  host_Cp1252ToUtf8(title, utitle, sizeof utitle);
  host_Cp1252ToUtf8(text, utext, sizeof utext);
  if (has_display()) {
    Uint32 flags = kind == HOST_MB_ERROR     ? SDL_MESSAGEBOX_ERROR
                   : kind == HOST_MB_WARNING ? SDL_MESSAGEBOX_WARNING
                                             : SDL_MESSAGEBOX_INFORMATION;
    if (SDL_ShowSimpleMessageBox(flags, utitle, utext, nullptr) == 0) return;
  }
  fprintf(stderr, "[%s] %s\n", utitle, utext);
  fflush(stderr);
}

int host_MessageBoxCount() {
  std::lock_guard<std::mutex> hold(g_lock);
  return g_box_count;
}

// The pointer leads into g_boxes, so its text can change once the boxes are cleared and new ones
// recorded.
const char* host_MessageBoxText(int i) {
  std::lock_guard<std::mutex> hold(g_lock);
  return (i >= 0 && i < g_box_count && i < HOST_MAX_BOXES) ? g_boxes[i].text : "";
}

const char* host_MessageBoxTitle(int i) {
  std::lock_guard<std::mutex> hold(g_lock);
  return (i >= 0 && i < g_box_count && i < HOST_MAX_BOXES) ? g_boxes[i].title : "";
}

host_MsgKind host_MessageBoxKind(int i) {
  std::lock_guard<std::mutex> hold(g_lock);
  return (i >= 0 && i < g_box_count && i < HOST_MAX_BOXES) ? g_boxes[i].kind : HOST_MB_INFO;
}

void host_ClearMessageBoxes() {
  std::lock_guard<std::mutex> hold(g_lock);
  g_box_count = 0;
}

namespace {

// Both outputs convert the game's code page 1252 to the terminal's UTF-8.
void write_utf8(FILE* to, const char* text) {
  static char out[3 * 8192];
  static std::mutex lock;
  std::lock_guard<std::mutex> hold(lock);
  host_Cp1252ToUtf8(text ? text : "", out, sizeof out);
  fputs(out, to);
  fflush(to);
}

} // namespace

void host_DebugOutput(const char* text) { write_utf8(stderr, text); }

// The console is the terminal the program runs in; there is nothing to allocate.
void host_ConsoleOpen() {}

void host_ConsoleWrite(const char* text) { write_utf8(stdout, text); }

void host_ConsoleClose() { fflush(stdout); }

const char* host_ProgramPath() {
  std::lock_guard<std::mutex> hold(g_lock);
  read_paths();
  return g_program_path;
}

// The override wins, then the environment variable, looked up at every call, then the executable's
// directory.
const char* host_ProgramDir() {
  std::lock_guard<std::mutex> hold(g_lock);
  read_paths();
  if (g_dir_override[0]) return g_dir_override;
  const char* env = getenv("VOBRA_PROGRAM_DIR");
  if (env && *env) return env;
  return g_program_dir;
}

void host_SetProgramDir(const char* dir) {
  std::lock_guard<std::mutex> hold(g_lock);
  copy_cut(g_dir_override, sizeof g_dir_override, dir ? dir : "");
  // "/data//" becomes "/data"; the n > 1 test keeps a lone "/". A null or empty dir removes the
  // override.
  size_t n = strlen(g_dir_override);
  while (n > 1 && g_dir_override[n - 1] == '/') g_dir_override[--n] = 0;
}

// Returns the bytes written without the terminator. For example 0x80 maps to 0x20AC and gives E2
// 82 AC, 0xE9 gives C3 A9, and the hole 0x81 becomes U+FFFD.
size_t host_Cp1252ToUtf8(const char* in, char* out, size_t size) {
  if (!size) return 0;
  size_t n = 0;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(in ? in : ""); *p; ++p) {
    uint32_t c = *p;
    if (c >= 0x80 && c < 0xA0) c = kCp1252High[c - 0x80] ? kCp1252High[c - 0x80] : 0xFFFD;
    char buf[3];
    size_t len;
    if (c < 0x80) {
      buf[0] = char(c);
      len = 1;
    } else if (c < 0x800) {
      buf[0] = char(0xC0 | (c >> 6));
      buf[1] = char(0x80 | (c & 0x3F));
      len = 2;
    } else {
      buf[0] = char(0xE0 | (c >> 12));
      buf[1] = char(0x80 | ((c >> 6) & 0x3F));
      buf[2] = char(0x80 | (c & 0x3F));
      len = 3;
    }
    // Stops before a character that would not fit whole with the terminator, so the output never
    // ends in half a sequence.
    if (n + len >= size) break;
    memcpy(out + n, buf, len);
    n += len;
  }
  out[n] = 0;
  return n;
}
