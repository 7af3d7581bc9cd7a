// Scripted input: the script is read and checked whole at open, kept as a table of frames,
// and handed out one frame per step.
#include "host/input_script.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/input.h"
#include "host/screen_shot.h"
#include "host/system.h"
#include "host/window.h"

namespace {

// Plays a text script of user input into a window, one line per step. Opening parses the whole
// file into a table of frames, with file names and awaited texts in side tables that frames reach
// by index; a single bad line empties the tables again. Each step then injects the next frame's
// mouse, key, focus or quit event, unless an idle count or a wait on a file's text is still
// running. Position, count and wait are file-level state, so one script runs at a time and opening
// another resets them first.
enum Op : uint8_t { MOVE, CLICK, RCLICK, KEY, IDLE, FOCUS, QUIT, KEY_DOWN, KEY_UP, BUTTON, WHEEL, SHOT, UNTIL };

// One checked line in plain values; its strings stay in g_shots or g_waits. UNTIL keeps its frame
// limit in a, just as IDLE keeps its count.
struct Frame {
  Op op;
  int32_t a, b;    // position, scan code, idle count, focus or wheel notches
  uint32_t button; // BUTTON: the button's datum
  bool down;       // BUTTON: pressed or released
  int32_t shot;    // SHOT: index of its file name; UNTIL: index of its wait
};

std::vector<Frame> g_frames;
std::vector<std::string> g_shots;
// An "until": the file inside the run folder, the text awaited in it, how far it was read
// and the last bytes read (a text may straddle two reads).
struct Wait {
  std::string path, text;
  long offset = 0;
  std::string tail;
};
// A wait carries its own read position, so two "until" lines on the same file each start at byte
// 0, and text already there meets the second one at once.
std::vector<Wait> g_waits;
int32_t g_wait = -1; // the wait running, -1 none
size_t g_next;
int32_t g_left; // idle frames left of the current "none N"
int32_t g_fed;
bool g_open;
bool g_quit_sent;
int32_t g_shot_count;
char g_error[160];

// A whole decimal number in lo ... hi.
bool number(const char* text, int32_t lo, int32_t hi, int32_t* out) {
  if (!text) return false;
  char* end = nullptr;
  long v = strtol(text, &end, 10);
  // No digits, trailing characters ("12x") and values out of range are refused; a number too big
  // for long comes back from strtol as its limit and so fails the range too.
  if (end == text || *end || v < lo || v > hi) return false;
  *out = int32_t(v);
  return true;
}

// A file of the run folder: a relative path of plain characters, no part of it "." or "..";
// a shot's ends in ".png".
bool file_name(const char* name, const char* suffix) {
  if (!name) return false;
  const size_t n = strlen(name), k = strlen(suffix);
  // At least one character must stand before the suffix, so ".png" alone is refused; a leading '/'
  // would leave the run folder.
  if (n < k + 1 || n > size_t(HOST_SCRIPT_SHOT_NAME) || name[0] == '/' || strcmp(name + n - k, suffix) != 0) return false;
  for (const char* c = name; *c; ++c) {
    const bool plain = (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9') || *c == '_' ||
                       *c == '-' || *c == '.' || *c == '/';
    if (!plain) return false;
  }
  // No part may be "." or "..", and no part empty.
  const char* part = name;
  for (;;) {
    const char* end = strchr(part, '/');
    const size_t len = end ? size_t(end - part) : strlen(part);
    // An empty part comes from "a//b" or a trailing '/'. Names that merely begin with dots, such
    // as "..a", pass.
    if (len == 0 || (len == 1 && part[0] == '.') || (len == 2 && part[0] == '.' && part[1] == '.')) return false;
    if (!end) break;
    part = end + 1;
  }
  return true;
}

bool parse(char* line, Frame* f, bool* skip) {
  *skip = false;
  // The cut comes before any word is split off, so a '#' also ends a file name or an awaited text.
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
  int32_t a = 0, b = 0;
  if (!strcmp(word, "until")) {
    // The text is the rest of the line, its spaces inside kept.
    char* text = save ? save + strspn(save, " \t") : nullptr;
    size_t n = text ? strcspn(text, "\r\n") : 0;
    while (n > 0 && (text[n - 1] == ' ' || text[n - 1] == '\t')) --n;
    // The empty suffix lets any ending pass. The number is the most frames to wait, and an empty
    // text is refused because it would be found in anything.
    if (!file_name(x, "") || !number(y, 1, HOST_SCRIPT_MAX_IDLE, &a) || n == 0 || n > size_t(HOST_SCRIPT_UNTIL_TEXT))
      return false;
    g_waits.push_back(Wait{x, std::string(text, n), 0, ""});
    *f = {UNTIL, a, 0, 0, false, int32_t(g_waits.size() - 1)};
    return true;
  }
  // "until" has returned by now; no other line takes more than two arguments, so a third refuses
  // it.
  char* rest = y ? strtok_r(nullptr, seps, &save) : nullptr;
  if (rest) return false;
  if (!strcmp(word, "move") || !strcmp(word, "click") || !strcmp(word, "rclick")) {
    if (!number(x, -32768, 32767, &a) || !number(y, -32768, 32767, &b)) return false;
    *f = {word[0] == 'm' ? MOVE : (word[0] == 'r' ? RCLICK : CLICK), a, b, 0, false, 0};
  } else if (!strcmp(word, "key")) {
    if (y || !number(x, 1, 255, &a)) return false;
    *f = {KEY, a, 0, 0, false, 0};
  } else if (!strcmp(word, "none")) {
    // A missing N means one frame, but an N that is present must be valid: "none 0" is refused.
    if (y || (x && !number(x, 1, HOST_SCRIPT_MAX_IDLE, &a))) return false;
    *f = {IDLE, x ? a : 1, 0, 0, false, 0};
  } else if (!strcmp(word, "focus")) {
    if (y || !number(x, 0, 1, &a)) return false;
    *f = {FOCUS, a, 0, 0, false, 0};
  } else if (!strcmp(word, "down") || !strcmp(word, "up")) {
    if (y || !number(x, 1, 255, &a)) return false;
    *f = {word[0] == 'd' ? KEY_DOWN : KEY_UP, a, 0, 0, false, 0};
  } else if (!strcmp(word, "ldown") || !strcmp(word, "lup") || !strcmp(word, "rdown") || !strcmp(word, "rup")) {
    if (!number(x, -32768, 32767, &a) || !number(y, -32768, 32767, &b)) return false;
    // The first letter picks the button and the second the direction: "ldown" has 'd' there, "lup"
    // has 'u'.
    const uint32_t button = word[0] == 'l' ? HOST_MOUSE_BUTTON0 : HOST_MOUSE_BUTTON1;
    *f = {BUTTON, a, b, button, word[1] == 'd', 0};
  } else if (!strcmp(word, "wheel")) {
    if (y || !number(x, -HOST_SCRIPT_MAX_WHEEL, HOST_SCRIPT_MAX_WHEEL, &a) || a == 0) return false;
    *f = {WHEEL, a, 0, 0, false, 0};
  } else if (!strcmp(word, "shot")) {
    if (y || !file_name(x, ".png")) return false;
    g_shots.emplace_back(x);
    *f = {SHOT, 0, 0, 0, false, int32_t(g_shots.size() - 1)};
  } else if (!strcmp(word, "quit")) {
    if (x) return false;
    *f = {QUIT, 0, 0, 0, false, 0};
  } else {
    return false;
  }
  return true;
}

// Reads what the wait's file gained since the last look; true once its text is in it. A file
// not there yet is looked for again at the next frame.
bool wait_met(Wait& w) {
  const std::string path = std::string(host_ProgramDir()) + "/" + w.path;
  // The file is opened afresh at each look, so it may appear or grow between frames while another
  // program writes it.
  FILE* in = fopen(path.c_str(), "rb");
  if (!in) return false;
  bool found = false;
  if (fseek(in, w.offset, SEEK_SET) == 0) {
    char chunk[4096];
    size_t n;
    while (!found && (n = fread(chunk, 1, sizeof chunk, in)) > 0) {
      w.offset += long(n);
      w.tail.append(chunk, n);
      // The search runs before the tail is trimmed, so a text anywhere in the chunk is seen.
      // Keeping the last text-length bytes joins split reads: for "ready", a read ending in "rea"
      // and a next one starting with "dy" still match.
      found = w.tail.find(w.text) != std::string::npos;
      if (w.tail.size() > w.text.size()) w.tail.erase(0, w.tail.size() - w.text.size());
    }
  }
  fclose(in);
  return found;
}

} // namespace

int host_ScriptOpen(const char* path) {
  // Closing first drops an earlier script and clears the error text; g_fed is reset apart from it
  // because the count outlives a close.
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
    // The buffer holds 256 characters, the newline and the end mark. A full buffer of 257 without
    // a newline is therefore a longer line, whose remainder would otherwise be parsed as a line of
    // its own.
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
      // Blank and comment lines do not count here, though number_of counts them so that the
      // message names the line as an editor shows it.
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
    // parse may already have added names and waits, so the three tables are emptied together and
    // no frame's index is left dangling.
    g_frames.clear();
    g_shots.clear();
    g_waits.clear();
    return 0;
  }
  g_open = true;
  return 1;
}

const char* host_ScriptError() { return g_error; }

int host_ScriptActive() { return g_open ? 1 : 0; }

namespace {
void take_shot(const Frame& f) {
  const std::string path = std::string(host_ProgramDir()) + "/" + g_shots[size_t(f.shot)];
  if (!host_WriteScreenPNG(path.c_str())) fprintf(stderr, "input script: cannot write %s\n", g_shots[size_t(f.shot)].c_str());
  // A shot that could not be written is counted as well; the failure goes to stderr and the script
  // goes on.
  ++g_shot_count;
}
} // namespace

void host_ScriptBetweenFrames() {
  // Does not count as a fed frame and does not use up the wait's frame limit.
  if (!g_open || g_wait < 0 || !wait_met(g_waits[size_t(g_wait)])) return;
  g_wait = -1;
  // The rest of the wait's limit is dropped; left standing, it would make the following steps
  // idle.
  g_left = 0;
  while (g_next < g_frames.size() && g_frames[g_next].op == SHOT) take_shot(g_frames[g_next++]);
}

void host_ScriptStep(host_Window* window) {
  if (!g_open) return;
  ++g_fed;
  // The text is looked for before the count goes down, so it can still arrive at the last moment.
  // The frame that finds it passes without input.
  if (g_wait >= 0 && wait_met(g_waits[size_t(g_wait)])) {
    g_wait = -1;
    g_left = 0;
    return;
  }
  if (g_left > 0) {
    --g_left;
    return;
  }
  // The limit ran out: with N = 3 the starting step leaves 2, two more steps bring it to 0, and
  // the fourth step looks once more, reports and goes straight on to the next line.
  if (g_wait >= 0) {
    const Wait& w = g_waits[size_t(g_wait)];
    fprintf(stderr, "input script: \"%s\" not seen in %s\n", w.text.c_str(), w.path.c_str());
    g_wait = -1;
  }
  // The flag keeps the closing quit from being sent at each further step, or after a "quit" line
  // has already sent one.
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
    // The pointer moves first so that the button goes down at the new place; down and up both fall
    // in this one frame.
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
  // This step is itself the first idle frame, so "none 5" leaves 4 and "none 1" leaves 0.
  case IDLE: g_left = f.a - 1; break;
  case UNTIL:
    g_wait = f.shot;
    g_left = f.a - 1;
    // A text already in the file ends the wait within its own step, and the next step takes the
    // next line.
    if (wait_met(g_waits[size_t(g_wait)])) g_wait = -1, g_left = 0;
    break;
  case FOCUS: host_WindowInjectActivate(window, f.a); break;
  case QUIT:
    host_WindowInjectQuit(window);
    g_quit_sent = true;
    break;
  case KEY_DOWN:
  case KEY_UP: host_InputInject(HOST_INPUT_KEYBOARD, uint32_t(f.a), f.op == KEY_DOWN ? HOST_INPUT_DOWN : 0); break;
  case BUTTON:
    host_InputSetCursorPos(window, f.a, f.b);
    host_InputInject(HOST_INPUT_MOUSE, f.button, f.down ? HOST_INPUT_DOWN : 0);
    break;
  case WHEEL: host_InputInject(HOST_INPUT_MOUSE, HOST_MOUSE_WHEEL, f.a * HOST_INPUT_WHEEL_NOTCH); break;
  case SHOT: take_shot(f); break;
  }
}

int32_t host_ScriptFrames() { return g_fed; }

int32_t host_ScriptShots() { return g_shot_count; }

// Also zeroes the shot count, so host_ScriptShots must be read before closing; g_fed is left
// alone.
void host_ScriptClose() {
  g_frames.clear();
  g_shots.clear();
  g_waits.clear();
  g_wait = -1;
  g_shot_count = 0;
  g_next = 0;
  g_left = 0;
  g_open = false;
  g_quit_sent = false;
  g_error[0] = 0;
}
