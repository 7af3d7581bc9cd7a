// Scripted input: the script is read and checked whole at open, kept as a table of frames,
// and handed out one frame per step.
#include "host/input_script.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "host/input.h"
#include "host/window.h"

namespace {

enum Op : uint8_t { MOVE, CLICK, RCLICK, KEY, IDLE, FOCUS, QUIT };

struct Frame {
  Op op;
  int32_t a, b; // position, scan code, idle count or focus
};

std::vector<Frame> g_frames;
size_t g_next;
int32_t g_left; // idle frames left of the current "none N"
int32_t g_fed;
bool g_open;
bool g_quit_sent;
char g_error[160];

// A whole decimal number in lo ... hi.
bool number(const char* text, int32_t lo, int32_t hi, int32_t* out) {
  if (!text) return false;
  char* end = nullptr;
  long v = strtol(text, &end, 10);
  if (end == text || *end || v < lo || v > hi) return false;
  *out = int32_t(v);
  return true;
}

bool parse(char* line, Frame* f, bool* skip) {
  *skip = false;
  if (char* hash = strchr(line, '#')) *hash = 0;
  const char* seps = " \t\r\n";
  char* save = nullptr;
  char* word = strtok_r(line, seps, &save);
  if (!word) {
    *skip = true;
    return true;
  }
  char* x = strtok_r(nullptr, seps, &save);
  char* y = x ? strtok_r(nullptr, seps, &save) : nullptr;
  char* rest = y ? strtok_r(nullptr, seps, &save) : nullptr;
  if (rest) return false;
  int32_t a = 0, b = 0;
  if (!strcmp(word, "move") || !strcmp(word, "click") || !strcmp(word, "rclick")) {
    if (!number(x, -32768, 32767, &a) || !number(y, -32768, 32767, &b)) return false;
    *f = {word[0] == 'm' ? MOVE : (word[0] == 'r' ? RCLICK : CLICK), a, b};
  } else if (!strcmp(word, "key")) {
    if (y || !number(x, 1, 255, &a)) return false;
    *f = {KEY, a, 0};
  } else if (!strcmp(word, "none")) {
    if (y || (x && !number(x, 1, HOST_SCRIPT_MAX_IDLE, &a))) return false;
    *f = {IDLE, x ? a : 1, 0};
  } else if (!strcmp(word, "focus")) {
    if (y || !number(x, 0, 1, &a)) return false;
    *f = {FOCUS, a, 0};
  } else if (!strcmp(word, "quit")) {
    if (x) return false;
    *f = {QUIT, 0, 0};
  } else {
    return false;
  }
  return true;
}

} // namespace

int host_ScriptOpen(const char* path) {
  host_ScriptClose();
  g_fed = 0;
  FILE* in = path ? fopen(path, "r") : nullptr;
  if (!in) {
    snprintf(g_error, sizeof g_error, "cannot read the input script");
    return 0;
  }
  char line[HOST_SCRIPT_LINE + 2];
  int32_t number_of = 0;
  bool ok = true;
  while (ok && fgets(line, sizeof line, in)) {
    ++number_of;
    size_t n = strlen(line);
    if (n > HOST_SCRIPT_LINE && line[n - 1] != '\n') {
      snprintf(g_error, sizeof g_error, "line %d is longer than %d characters", int(number_of), int(HOST_SCRIPT_LINE));
      ok = false;
      break;
    }
    Frame f{};
    bool skip = false;
    if (!parse(line, &f, &skip)) {
      snprintf(g_error, sizeof g_error, "line %d is not understood", int(number_of));
      ok = false;
    } else if (!skip) {
      if (int32_t(g_frames.size()) >= HOST_SCRIPT_MAX_LINES) {
        snprintf(g_error, sizeof g_error, "more than %d lines", int(HOST_SCRIPT_MAX_LINES));
        ok = false;
      } else {
        g_frames.push_back(f);
      }
    }
  }
  fclose(in);
  if (!ok) {
    g_frames.clear();
    return 0;
  }
  g_open = true;
  return 1;
}

const char* host_ScriptError() { return g_error; }

int host_ScriptActive() { return g_open ? 1 : 0; }

void host_ScriptStep(host_Window* window) {
  if (!g_open) return;
  ++g_fed;
  if (g_left > 0) {
    --g_left;
    return;
  }
  if (g_next >= g_frames.size()) {
    if (!g_quit_sent) host_WindowInjectQuit(window);
    g_quit_sent = true;
    return;
  }
  const Frame& f = g_frames[g_next++];
  switch (f.op) {
  case MOVE:
  case CLICK:
  case RCLICK:
    host_InputSetCursorPos(window, f.a, f.b);
    if (f.op != MOVE) {
      const uint32_t button = f.op == CLICK ? HOST_MOUSE_BUTTON0 : HOST_MOUSE_BUTTON1;
      host_InputInject(HOST_INPUT_MOUSE, button, HOST_INPUT_DOWN);
      host_InputInject(HOST_INPUT_MOUSE, button, 0);
    }
    break;
  case KEY:
    host_InputInject(HOST_INPUT_KEYBOARD, uint32_t(f.a), HOST_INPUT_DOWN);
    host_InputInject(HOST_INPUT_KEYBOARD, uint32_t(f.a), 0);
    break;
  case IDLE: g_left = f.a - 1; break;
  case FOCUS: host_WindowInjectActivate(window, f.a); break;
  case QUIT:
    host_WindowInjectQuit(window);
    g_quit_sent = true;
    break;
  }
}

int32_t host_ScriptFrames() { return g_fed; }

void host_ScriptClose() {
  g_frames.clear();
  g_next = 0;
  g_left = 0;
  g_open = false;
  g_quit_sent = false;
  g_error[0] = 0;
}
