// The script slots: loading, starting, stepping, waiting, stopping and freeing, the
// scheduler that MASTER calls once a frame, the scene-event hook and the error ring. A
// script is presentation: it runs on each machine alone and requests no command.
#include "scripts/evt.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "engine3d/d3_figure.h"
#include "engine3d/d3_hooks.h"
#include "engine3d/d3_universe.h"
#include "platform/err.h"
#include "platform/mem.h"
#include "platform/tb.h"
#include "platform/vfs.h"
#include "scripts/evt_cmd.h"
#include "scripts/evt_room.h"

// Runs scripts from a fixed array of EVT_SLOTS slots, which evt_Init must allocate before anything
// can load. Loading prepares the text into a free slot, a run function compiles it and enters
// main, and evt_RunScripts then steps the running slots. evt_StopScript lets the script's exit
// function run before evt_FreeScript empties the slot. The scripts share evt_Current, the start
// arguments and the error ring, so these hold only the latest script's state.
evt_Script* evt_Scripts = nullptr;
int32_t evt_NextScriptId = 1;
int32_t evt_LastEventScriptId = -1;
evt_ErrorLine evt_ErrorRing[EVT_ERRORS] = {};
int32_t evt_ErrorPos = 0;

namespace {

// Stack of the evt_Current values that evt_StepScript saves while one script steps another;
// g_depth is the number in use.
evt_Script* g_nesting[EVT_NESTING];
int32_t g_depth = 0;
// Ring index of the newest line, or -1 while there is none; evt_ErrorPos is where the next one
// goes.
int32_t g_last_error = -1;

// Cuts to size - 1 characters and closes with 0: with size 4, "abcdef" becomes "abc". A null
// source gives "". size must be at least 1, or size - 1 wraps.
void copy_cut(char* dst, const char* src, size_t size) {
  size_t n = src ? strnlen(src, size - 1) : 0;
  if (n) std::memcpy(dst, src, n);
  dst[n] = 0;
}

// When the ring is full this overwrites the oldest line.
void ring(int32_t line, const char* text, const char* source) {
  evt_ErrorLine& e = evt_ErrorRing[evt_ErrorPos];
  e.line = line;
  copy_cut(e.text, text, sizeof e.text);
  g_last_error = evt_ErrorPos;
  evt_ErrorPos = (evt_ErrorPos + 1) % EVT_ERRORS;
  err_Log(source ? source : "evt", uint32_t(line), e.text, ERR_CH_SCRIPT);
}

// The script whose prepared text holds the position: the script or one of its includes.
const evt_Script* owner_of(const evt_Script* sc, const char* pos, int depth = 0) {
  // The depth limit ends the search if includes form a cycle.
  if (!sc || !pos || depth > EVT_SLOTS) return nullptr;
  // source_size counts the closing 0, so a position at the very end of the text still finds its
  // script.
  if (sc->source && pos >= sc->source && pos <= sc->source + sc->source_size) return sc;
  for (const evt_Include& inc : sc->includes)
    if (const evt_Script* o = owner_of(evt_IncludedScript(inc), pos, depth + 1)) return o;
  return nullptr;
}

bool same_path(char a, char b) {
  if (a == '/') a = '\\';
  if (b == '/') b = '\\';
  return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
}

// The name of a path below the scripts folder: the path without the folder's prefix, or the
// whole path when it does not start with it.
const char* name_below_folder(const char* path) {
  // Case and slash direction are ignored: "Scripts/room/a" gives "room/a". The result points into
  // path and lives only as long as it does.
  const char* prefix = evt_GetScriptPath();
  size_t i = 0;
  for (; prefix[i]; ++i)
    if (!path[i] || !same_path(path[i], prefix[i])) return path;
  return path + i;
}

// Whether the slot is the included script of another: it is freed with its includer.
bool is_included(const evt_Script* sc) {
  for (int32_t i = 0; evt_Scripts && i < EVT_SLOTS; ++i)
    for (const evt_Include& inc : evt_Scripts[i].includes)
      if (&evt_Scripts[i] != sc && evt_IncludedScript(inc) == sc) return true;
  return false;
}

// Looks for the address in ch_Characters and reads the figure only once found there, so an owner
// pointer whose figure is gone is not dereferenced.
bool figure_alive(const ch_Character* figure) {
  if (!figure) return false;
  for (const ch_Character* c : ch_Characters)
    if (c == figure) return c->slot >= 0;
  return false;
}

void clear_start_args() {
  std::memset(evt_StartInts, 0, sizeof evt_StartInts);
  std::memset(evt_StartStrings, 0, sizeof evt_StartStrings);
}

// Needs a compiled script and start arguments already in place. Old frames and stack are dropped,
// and on failure flags goes back to 0 so the scheduler passes the script by.
bool start_main(evt_Script* sc, bool reset_mode) {
  const evt_Function* main_fn = evt_FindFunction(sc, "main");
  if (!main_fn) {
    evt_Error(sc, nullptr, "evt_RunScript:No entrypoint(main) found in script...");
    return false;
  }
  for (evt_Frame& f : sc->frames) f = evt_Frame{};
  sc->frame = nullptr;
  sc->stack_top = 0;
  sc->flags = EVT_F_RUNNING;
  if (!evt_EnterFunction(sc, main_fn, true)) {
    sc->flags = 0;
    return false;
  }
  if (reset_mode) sc->step_mode = EVT_STEP_NORMAL;
  char line[EVT_ERROR_TEXT];
  std::snprintf(line, sizeof line, "Run script: %.115s", sc->name);
  ring(0, line, sc->name);
  // evt_StepScript later compares these with the current universe and room, so a script belongs to
  // the place where it was started, not loaded.
  sc->universe = d3_CurrentUniverse;
  sc->room = evt_CurrentRoom;
  return true;
}

} // namespace

const char* evt_GetScriptPath() { return "scripts\\"; }

void evt_Error(evt_Script* script, const char* position, const char* text) {
  evt_Script* sc = script ? script : evt_Current;
  // Without a script argument the caller's position is ignored and the running script's own is
  // used.
  if (!script && sc) position = sc->pos;
  if (!sc) {
    ring(0, text, nullptr);
    return;
  }
  // Stays 0 when the position lies in no known text, and the message then has no line prefix.
  // Inside an include it is the include's line, while the logged name remains that of sc.
  int32_t line = 0;
  if (const evt_Script* o = owner_of(sc, position))
    line = evt_LineOf(o->lines, o->line_count, int32_t(position - o->source));
  char out[EVT_ERROR_TEXT];
  if (line) std::snprintf(out, sizeof out, "Line %i:%s", line, text ? text : "");
  else std::snprintf(out, sizeof out, "%s", text ? text : "");
  ring(line, out, sc->name);
}

void evt_RingLine(const char* text) { ring(0, text, nullptr); }

// Points into the ring, so the text changes once later lines wrap round to that entry.
const char* evt_LastError() { return g_last_error >= 0 ? evt_ErrorRing[g_last_error].text : ""; }

void evt_Init() {
  evt_Close();
  evt_OpenCommands();
  evt_Scripts = static_cast<evt_Script*>(m_alloc_debug(EVT_SLOTS * sizeof(evt_Script), "evt:script"));
  for (int32_t i = 0; evt_Scripts && i < EVT_SLOTS; ++i) evt_Scripts[i].id = -1;
  for (evt_ErrorLine& e : evt_ErrorRing) e = evt_ErrorLine{};
  evt_ErrorPos = 0;
  g_last_error = -1;
  g_depth = 0;
  evt_NextScriptId = 1;
  evt_LastEventScriptId = -1;
  evt_ResetLanguage();
  evt_ResetHandles();
}

void evt_Close() {
  if (evt_Scripts) {
    // Freeing a script also frees its includes, so a later slot may already be empty when the loop
    // reaches it. No exit function runs here.
    for (int32_t i = 0; i < EVT_SLOTS; ++i)
      if (evt_Scripts[i].name[0] || evt_Scripts[i].source) evt_FreeScript(&evt_Scripts[i]);
    m_free_debug(evt_Scripts);
    evt_Scripts = nullptr;
  }
  evt_CloseCommands();
  evt_ResetLanguage();
  evt_ResetHandles();
  g_depth = 0;
}

namespace {

// A slot is free when it has neither name nor source. It is not reserved here; fill_slot claims it
// by setting both.
evt_Script* free_slot(const char* path) {
  for (int32_t i = 0; evt_Scripts && i < EVT_SLOTS; ++i)
    if (!evt_Scripts[i].name[0] && !evt_Scripts[i].source) return &evt_Scripts[i];
  err_Messagef("evt_LoadScript: Could not load script %s, because too many scripts are currently in memory!", path);
  return nullptr;
}

// Prepares the text in a buffer of the largest size, then keeps a copy of exactly n + 1 bytes. The
// slot is either filled completely or left empty with id -1.
evt_Script* fill_slot(evt_Script* sc, const char* path, const char* text, int32_t len) {
  char* out = static_cast<char*>(m_alloc_debug(EVT_MAX_SOURCE + 1, "ect_LoadScript:output"));
  int32_t lines[EVT_MAX_LINES];
  int32_t line_count = 0;
  const int32_t n = out ? evt_PrepareSource(text, len, out, lines, &line_count) : -1;
  *sc = evt_Script{};
  sc->id = -1;
  if (n >= 0) {
    sc->source = static_cast<char*>(m_alloc_debug(uint32_t(n + 1), "evt_LoadScript:sc->SourceCode"));
    // Four bytes a line plus four, so an empty table still asks for memory: 0 lines take 4 bytes,
    // 3 lines take 16.
    sc->lines = static_cast<int32_t*>(m_alloc_debug(uint32_t(line_count) * 4u + 4u, "evt:debuginfo"));
    sc->stack = static_cast<uint8_t*>(m_alloc_debug(EVT_STACK, "evt:stack"));
  }
  // A negative n leaves all three pointers null, so failed preparation and failed allocation share
  // this way out.
  if (!sc->source || !sc->lines || !sc->stack) {
    m_free_debug(out);
    m_free_debug(sc->source);
    m_free_debug(sc->lines);
    m_free_debug(sc->stack);
    *sc = evt_Script{};
    sc->id = -1;
    return nullptr;
  }
  std::memcpy(sc->source, out, size_t(n) + 1);
  m_free_debug(out);
  sc->source_size = n + 1;
  std::memcpy(sc->lines, lines, size_t(line_count) * 4u);
  sc->line_count = line_count;
  sc->pos = sc->source;
  copy_cut(sc->name, name_below_folder(path), sizeof sc->name);
  // A path that is only the folder prefix would leave no name, and evt_FindScriptByName skips
  // unnamed slots.
  if (!sc->name[0]) copy_cut(sc->name, path, sizeof sc->name);
  // A script gets a new id even in a reused slot, so an id kept from the slot's earlier script
  // does not find the new one.
  sc->id = evt_NextScriptId++;
  if (evt_NextScriptId <= 0) evt_NextScriptId = 1;
  sc->room = evt_CurrentRoom;
  return sc;
}

} // namespace

evt_Script* evt_LoadScript(const char* path) {
  if (!path || !evt_Scripts) return nullptr;
  tp_vfs_file* f = vfs_Root ? vfs_Tfopen(path, "rb", vfs_Root) : nullptr;
  if (!f) {
    err_Messagef("evt_LoadScript: Could not open t_vfs_file: %s!", path);
    return nullptr;
  }
  evt_Script* sc = free_slot(path);
  if (!sc) {
    vfs_fclose(f);
    return nullptr;
  }
  char* tmp = static_cast<char*>(m_alloc_debug(EVT_MAX_SOURCE + 1, "ect_LoadScript:tmp"));
  int32_t got = 0;
  if (tmp) {
    // Text beyond EVT_MAX_SOURCE bytes is not read, and a failed read counts as an empty text.
    const int32_t r = vfs_fread(tmp, 1, EVT_MAX_SOURCE, f);
    got = r > 0 ? r : 0;
  }
  vfs_fclose(f);
  evt_Script* loaded = tmp ? fill_slot(sc, path, tmp, got) : nullptr;
  m_free_debug(tmp);
  return loaded;
}

// path only supplies the name; no file is opened.
evt_Script* evt_LoadScriptText(const char* path, const char* text, int32_t len) {
  if (!path || !text || !evt_Scripts) return nullptr;
  evt_Script* sc = free_slot(path);
  return sc ? fill_slot(sc, path, text, len < 0 ? 0 : len) : nullptr;
}

evt_Script* evt_LoadScriptFile(const char* name) {
  if (!name) return nullptr;
  char path[EVT_NAME + 32];
  const int n = std::snprintf(path, sizeof path, "%s%s", evt_GetScriptPath(), name);
  // A name that does not fit is refused, since a cut path could name a different file.
  if (n < 0 || size_t(n) >= sizeof path) {
    err_Messagef("evt_LoadScript: Could not open t_vfs_file: %.127s!", name);
    return nullptr;
  }
  return evt_LoadScript(path);
}

// A compile error frees the script, so a caller that needs its id must read it first. A missing
// main leaves it loaded but not running.
int32_t evt_RunScript(evt_Script* sc) {
  if (!sc || !sc->source) return 0;
  if (!evt_Compile(sc)) {
    evt_FreeScript(sc);
    return 0;
  }
  clear_start_args(); // main's parameters get 0 and ""
  return start_main(sc, true) ? 1 : 0;
}

namespace {

// compiled is true when evt_RunScriptArgs has compiled the script already. Unlike evt_RunScript, a
// compile error here leaves the script loaded.
int32_t run_typed(evt_Script* sc, int32_t argc, const evt_StartArg* args, bool compiled) {
  if (!sc || !sc->source) return 0;
  if (!compiled && !evt_Compile(sc)) return 0;
  const evt_Function* main_fn = evt_FindFunction(sc, "main");
  if (!main_fn) {
    evt_Error(sc, nullptr, "evt_RunScript:No entrypoint(main) found in script...");
    return 0;
  }
  if (argc != main_fn->param_count || argc < 0 || argc > EVT_ARGS) {
    evt_Error(sc, nullptr, "evt_RunScript:Wrong parameter count...");
    // A wrong count ends the script through evt_StopScript, which gives its exit function a chance
    // to run; the caller should not go on using sc.
    sc->flags = EVT_F_RUNNING;
    evt_StopScript(sc);
    return 0;
  }
  clear_start_args();
  for (int32_t i = 0; i < argc; ++i) {
    // The declared parameter type decides which field of the argument counts. Strings are copied,
    // so the caller's text may go after the call; a byte keeps the low 8 bits, so 300 becomes 44.
    switch (main_fn->param_types[i]) {
    case EVT_T_STRING: copy_cut(evt_StartStrings[i], args[i].text ? args[i].text : "", EVT_TEXT); break;
    case EVT_T_BYTE: evt_StartInts[i] = args[i].value & 0xFF; break;
    default: evt_StartInts[i] = args[i].value; break;
    }
  }
  return start_main(sc, false) ? 1 : 0;
}

} // namespace

int32_t evt_RunScriptTyped(evt_Script* sc, int32_t argc, const evt_StartArg* args) {
  return run_typed(sc, argc, args, false);
}

int32_t evt_RunScriptArgs(evt_Script* sc, int32_t argc, const intptr_t* args) {
  if (!sc || !sc->source || argc < 0 || argc > EVT_ARGS || (argc > 0 && !args)) return 0;
  // A string parameter takes the host's text; other parameters the integer.
  evt_StartArg typed[EVT_ARGS] = {};
  // Compiled before the arguments are read, because only main's parameter types tell whether an
  // entry is a pointer or an integer.
  if (!evt_Compile(sc)) return 0;
  const evt_Function* main_fn = evt_FindFunction(sc, "main");
  for (int32_t i = 0; i < argc; ++i) {
    // Entries beyond main's parameters are taken as integers and never as pointers; run_typed then
    // rejects the count.
    const bool text = main_fn && i < main_fn->param_count && main_fn->param_types[i] == EVT_T_STRING;
    typed[i].value = text ? 0 : int32_t(args[i]);
    typed[i].text = text ? reinterpret_cast<const char*>(args[i]) : "";
  }
  return run_typed(sc, argc, typed, true);
}

int32_t evt_RunScriptArgLine(evt_Script* sc, const char* text) {
  if (!sc) return 0;
  char words[EVT_ARGS][EVT_TEXT] = {};
  evt_StartArg args[EVT_ARGS] = {};
  int32_t count = 0;
  for (const char* p = text ? text : ""; *p;) {
    while (*p == ' ') ++p;
    if (!*p) break;
    const char* end = p;
    while (*end && *end != ' ') ++end;
    if (count >= 7) return 0; // more than 7 words: nothing is started
    size_t n = size_t(end - p);
    if (n > EVT_TEXT - 1) n = EVT_TEXT - 1;
    std::memcpy(words[count], p, n);
    words[count][n] = 0;
    // A word that starts with a digit is a number up to its first other character: "12ab" gives
    // 12. "-5" starts with a minus and is passed as text with value 0.
    if (words[count][0] >= '0' && words[count][0] <= '9') {
      // Unsigned, so a number too large wraps: 4294967297 gives 1.
      uint32_t v = 0;
      for (const char* c = words[count]; *c >= '0' && *c <= '9'; ++c) v = v * 10u + uint32_t(*c - '0');
      args[count] = {int32_t(v), ""};
    } else {
      args[count] = {0, words[count]};
    }
    ++count;
    p = end;
  }
  if (count == 0) return evt_RunScript(sc);
  return evt_RunScriptTyped(sc, count, args);
}

void evt_FreeScript(evt_Script* sc) {
  if (!sc) return;
  evt_FreeTables(sc);
  for (evt_Include& entry : sc->includes) {
    evt_Script* inc = evt_IncludedScript(entry);
    // Cleared before the recursive call, so that includes which refer back to each other do not
    // recurse without end.
    entry = evt_Include{};
    if (inc && inc != sc) evt_FreeScript(inc);
  }
  m_free_debug(sc->source);
  m_free_debug(sc->lines);
  m_free_debug(sc->stack);
  if (evt_Current == sc) evt_Current = nullptr;
  if (evt_Qualifier == sc) evt_Qualifier = nullptr;
  *sc = evt_Script{};
  sc->id = -1;
}

// Works in two passes. The first starts exit, steps it at once and returns 0; a call with
// EVT_F_LEAVING set, or for a script without exit, frees the slot and returns 1. So 0 does not
// mean that the script goes on as before.
int32_t evt_StopScript(evt_Script* sc) {
  if (!sc || (!sc->name[0] && !sc->source)) return 0;
  if (is_included(sc)) { // its code may be running in its includer
    ring(0, "evt_StopScript: An included script ends with its includer...", sc->name);
    return 0;
  }
  // A command still waiting would be resumed by evt_StepScript and hold exit back.
  sc->pending = nullptr;
  sc->wait = nullptr;
  const evt_Function* exit_fn = evt_FindFunction(sc, "exit");
  if (!(sc->flags & EVT_F_LEAVING) && exit_fn && sc->source) {
    sc->flags = EVT_F_RUNNING | EVT_F_LEAVING;
    std::memset(evt_StartInts, 0, sizeof evt_StartInts);
    std::memset(evt_StartStrings, 0, sizeof evt_StartStrings);
    if (!evt_EnterFunction(sc, exit_fn, true)) {
      sc->flags = EVT_F_LEAVING; // exit cannot run: the slot is freed below
    } else {
      // Lets exit run on through its statements in the single step below instead of one batch a
      // frame.
      sc->step_mode = EVT_STEP_MULTI;
      evt_StepScript(sc);
      return 0;
    }
  }
  sc->flags = 0;
  if (figure_alive(sc->owner)) sc->owner->script_id = -1;
  // Logged before the free, which erases the name.
  ring(0, "Script done...", sc->name);
  evt_FreeScript(sc);
  return 1;
}

void evt_StepScript(evt_Script* sc) {
  if (!sc) return;
  if (g_depth >= EVT_NESTING) {
    evt_RingLine("evt_StepScript: too many nested steps...");
    return;
  }
  g_nesting[g_depth++] = evt_Current;
  evt_Current = sc;
  evt_LastEventScriptId = -1;
  const bool leaving = sc->flags & EVT_F_LEAVING;
  // A script of room 4 pauses while room 5 is current. Room -1, a universe of its own or a running
  // exit lifts this rule.
  bool skip = sc->room != -1 && sc->room != evt_CurrentRoom && !sc->own_universe && !leaving && sc->pos;
  if (!skip && sc->owner) {
    const ch_Character* o = figure_alive(sc->owner) ? sc->owner : nullptr;
    // An owned script steps only while its figure is alive and has the script's room as room_id or
    // location_id.
    skip = !o || (o->room_id != sc->room && o->location_id != sc->room);
  }
  if (!skip && sc->source) {
    const int32_t back = d3_CurrentUniverse;
    const bool switched = (sc->own_universe || leaving) && sc->universe != back;
    if (switched) d3_Hook.d3_SetUniverse(sc->universe, true);
    // If this ends the wait, the script goes on with its statements in the same step.
    if (sc->wait) evt_ResumeCommand(sc);
    bool cut = false;
    if (!sc->wait && (sc->flags & EVT_F_RUNNING)) {
      int32_t work = evt_ExecStatements(sc);
      // A statement may free this very script. The slot is cleared in place, so flags and source
      // then read as empty and the loop ends.
      while (sc->step_mode == EVT_STEP_MULTI && (sc->flags & EVT_F_RUNNING) && sc->source) {
        if (work >= evt_StepWork) {
          cut = true;
          break;
        }
        const int32_t n = evt_ExecStatements(sc);
        // A batch that reports 0 still counts as 1, so the limit is reached in the end: a first
        // result of 3 followed by zeros gives 3, 4, 5.
        work += n > 0 ? n : 1;
      }
    }
    if (switched) d3_Hook.d3_SetUniverse(back, true);
    // A step that does not end is cut: a script goes on next step, an exit that does not
    // end in its step ends the script.
    if (cut && (sc->flags & EVT_F_LEAVING)) {
      evt_Error(sc, sc->pos, "evt_StepScript: exit did not end in its step...");
      // EVT_F_LEAVING is already set, so this call does not start exit again but frees the slot.
      evt_StopScript(sc);
    } else if (cut) {
      evt_Error(sc, sc->pos, "evt_StepScript: Too many statements in one step...");
    }
  }
  evt_Current = g_nesting[--g_depth];
}

// Slots run in index order, so a script started by another is stepped in the same frame if its
// slot is higher, else in the next.
void evt_RunScripts() {
  if (!evt_Scripts) return;
  for (int32_t i = 0; i < EVT_SLOTS; ++i) {
    evt_Script* sc = &evt_Scripts[i];
    if (!(sc->flags & EVT_F_RUNNING)) continue;
    evt_Current = sc;
    evt_StepScript(sc);
  }
  evt_Current = nullptr;
}

// Frees at once, without running exit functions.
void evt_KillAllScripts() {
  if (!evt_Scripts) return;
  for (int32_t i = 0; i < EVT_SLOTS; ++i) {
    evt_Script* sc = &evt_Scripts[i];
    if (sc->name[0] || sc->id != -1 || sc->source) evt_FreeScript(sc);
  }
}

evt_Script* evt_GetScriptById(int32_t id) {
  if (id == -1 || !evt_Scripts) return nullptr;
  for (int32_t i = 0; i < EVT_SLOTS; ++i)
    if (evt_Scripts[i].id == id && evt_Scripts[i].source) return &evt_Scripts[i];
  return nullptr;
}

// Names are stored without the scripts folder, so look them up that way; case does not matter and
// the lowest matching slot wins.
evt_Script* evt_FindScriptByName(const char* name) {
  if (!name || !evt_Scripts) return nullptr;
  for (int32_t i = 0; i < EVT_SLOTS; ++i)
    if (evt_Scripts[i].name[0] && strcasecmp(evt_Scripts[i].name, name) == 0) return &evt_Scripts[i];
  return nullptr;
}

int32_t evt_CountScripts() {
  int32_t n = 0;
  for (int32_t i = 0; evt_Scripts && i < EVT_SLOTS; ++i)
    if (evt_Scripts[i].name[0] || (evt_Scripts[i].flags & EVT_F_RUNNING)) ++n;
  return n;
}

int32_t evt_GetScriptMemSize(const evt_Script* sc) {
  if (!sc) return 0;
  // With 100 bytes of source, 2 functions and 3 variables of count 1 this gives 2584 + 100 + 608 +
  // 144 = 3436, and the loop adds 12 for 3448.
  int32_t size = 2584 + sc->source_size + 304 * sc->function_count + 48 * sc->var_count;
  for (int32_t i = 0; sc->vars && i < sc->var_count; ++i) size += 4 * sc->vars[i].count;
  return size;
}

// With no current room, scripts bound to a room pause, and newly loaded ones get room -1.
void evt_ClearRoomId() { evt_CurrentRoom = -1; }

void evt_SetOwner(evt_Script* sc, ch_Character* figure) {
  if (!sc) return;
  sc->owner = figure;
  // The figure stores the id, not the pointer, so call this after the script is loaded.
  if (figure) figure->script_id = sc->id;
}

int32_t evt_RunEventScript(void*, int32_t, const char* name) {
  evt_LastEventScriptId = -1;
  evt_Script* sc = evt_LoadScriptFile(name);
  if (!sc) return -1;
  // Read first, because evt_RunScript clears the slot on a compile error.
  const int32_t id = sc->id;
  if (!evt_RunScript(sc)) return -1;
  // evt_StepScript sets this back to -1, so it has to be read before the next step.
  evt_LastEventScriptId = id;
  return id;
}

evt_EventHandler evt_GetEventScriptHandler(void*, int32_t, const char*) { return evt_RunEventScript; }

void evt_RunScriptAndWait(const char* name, bool (*frame)()) {
  evt_Script* sc = evt_LoadScriptFile(name);
  if (!sc) return;
  const int32_t id = sc->id;
  if (!evt_RunScript(sc)) return;
  // Looks the script up by id on each pass, since frame may free it and its slot be reused.
  // Nothing here steps the script, so frame must drive the scheduler; when it returns false the
  // wait ends and the script stays as it is.
  while (evt_GetScriptById(id) && (evt_GetScriptById(id)->flags & EVT_F_RUNNING) && frame && frame()) {
  }
}
