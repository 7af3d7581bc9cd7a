// The command table, the host variables, the calling convention between the interpreter and
// a command, the host functions scripts call back by id and the handle table. Nothing a
// script reads from its text ever becomes a code address or a record pointer: a callback is
// an id of the registry, a record a handle that is checked against the live record.
#include "scripts/evt_cmd.h"

#include <cstdio>
#include <cstring>

#include "engine3d/d3_figure.h"
#include "engine3d/d3_types.h"
#include "platform/err.h"
#include "platform/mem.h"
#include "platform/sb.h"
#include "scripts/evt.h"

// Binds scripts to the engine by name and by number. evt_CallCommand evaluates the arguments at
// the script's position into an evt_Call and runs the native function; when that function asks to
// wait, the argument words and texts are kept in the script and evt_ResumeCommand later repeats
// the call with them. Engine records reach scripts as numbers made by evt_MakeHandle and are
// checked again at each lookup. The tables are shared state: evt_OpenCommands comes before the
// first import, and evt_CloseCommands clears them except for the handles.
evt_Command* evt_Commands = nullptr;
const evt_Command* evt_ResumedCommand = nullptr;

namespace {

evt_Variable* g_host = nullptr;
int32_t g_host_count = 0;
int32_t g_host_room = 0;

evt_UserFunction g_user[EVT_USER_FUNCTIONS] = {};

struct HandleEntry {
  void* record;
  // Set for tracked objects: tells a new object at a reused address from the one the handle was
  // made for.
  uint32_t serial;
  // Survives release, so a handle given out earlier no longer matches once the entry is used
  // again.
  uint16_t gen;
  uint8_t kind; // 0: free
  uint8_t tracked;
};
HandleEntry g_handles[EVT_HANDLES];

bool alive(const HandleEntry& e) {
  if (!e.record) return false;
  switch (e.kind) {
  // The validity test must come first, because the serial is read from the record itself.
  case EVT_H_OBJECT: return m_is_valid(e.record) && static_cast<const d3_Object*>(e.record)->serial == e.serial;
  case EVT_H_FIGURE:
    for (const ch_Character* c : ch_Characters)
      if (c == e.record) return c->slot >= 0;
    return false;
  case EVT_H_BANK: return e.tracked ? m_is_valid(e.record) != 0 : sb_IsActive() == 0; // tracked: a loaded bank
  case EVT_H_VOICE:
    if (!sb_IsActive()) return !e.tracked; // the stand-in voice of a start without sound
    for (int32_t i = 0; i < sb_VoiceCount(); ++i)
      if (sb_Voice(i) == e.record) return true;
    return false;
  default: return m_is_valid(e.record) != 0;
  }
}

void release(HandleEntry& e) {
  e.record = nullptr;
  e.kind = 0;
  e.serial = 0;
  e.tracked = 0;
}

// Generation in the high half, index + 1 in the low half: index 4 with generation 3 gives 3 *
// 65536 + 5 = 196613.
int32_t handle_of(int32_t index) { return int32_t((uint32_t(g_handles[index].gen) << 16) | uint32_t(index + 1)); }

} // namespace

void evt_OpenCommands() {
  evt_CloseCommands();
  evt_Commands = static_cast<evt_Command*>(m_alloc_debug(EVT_COMMANDS * sizeof(evt_Command), "evt:command_entry"));
}

void evt_CloseCommands() {
  m_free_debug(evt_Commands);
  evt_Commands = nullptr;
  m_free_debug(g_host);
  g_host = nullptr;
  g_host_count = 0;
  g_host_room = 0;
  for (evt_UserFunction& f : g_user) f = nullptr;
  evt_ResumedCommand = nullptr;
}

int32_t evt_ImportCommand(const char* name, evt_CommandFn function, uint8_t return_type, int32_t param_count,
                          const uint8_t* param_types) {
  if (!name || !name[0] || std::strlen(name) > EVT_CMD_NAME - 1) {
    err_Message("evt_ImportCommand: Commandnamelength is invalid...");
    return 0;
  }
  if (evt_FindCommand(name)) {
    err_Message("evt_ImportCommand: Commandname already exists...");
    return 0;
  }
  // At most EVT_CMD_PARAMS - 1, that is 7, parameters are accepted, although the arrays hold 8.
  if (!function || param_count < 0 || param_count > EVT_CMD_PARAMS - 1 || (param_count > 0 && !param_types)) {
    err_Message("evt_ImportCommand: Parametercount is invalid...");
    return 0;
  }
  for (int32_t i = 0; evt_Commands && i < EVT_COMMANDS; ++i) {
    evt_Command& c = evt_Commands[i];
    if (c.function) continue;
    c = evt_Command{};
    std::memcpy(c.name, name, std::strlen(name) + 1);
    c.param_count = param_count;
    for (int32_t p = 0; p < param_count; ++p) c.param_types[p] = param_types[p];
    c.function = function;
    c.return_type = return_type;
    return 1;
  }
  err_Message("evt_ImportCommand: Too many commands!");
  return 0;
}

// Growing moves the array, so a pointer from evt_FindHostVariable does not outlive a later import.
// Without memory the variable is dropped silently.
void evt_ImportVariable(const char* name, int32_t* storage, uint8_t type) {
  if (!name || !storage) return;
  if (g_host_count == g_host_room) {
    const int32_t room = g_host_room + 16;
    auto* grown = static_cast<evt_Variable*>(m_alloc_debug(uint32_t(room) * sizeof(evt_Variable), "evt:t"));
    if (!grown) return;
    if (g_host) std::memcpy(grown, g_host, size_t(g_host_count) * sizeof(evt_Variable));
    m_free_debug(g_host);
    g_host = grown;
    g_host_room = room;
  }
  evt_Variable& v = g_host[g_host_count++];
  v = evt_Variable{};
  // A byte type becomes int as well, since the storage behind it is a 32-bit integer.
  v.type = type == EVT_T_FLOAT ? EVT_T_FLOAT : EVT_T_INT; // the host keeps 32 bits
  std::snprintf(v.name, sizeof v.name, "%s", name);
  v.count = 1;
  v.local = 0;
  v.data = reinterpret_cast<uint8_t*>(storage);
}

const evt_Command* evt_FindCommand(const char* name) {
  if (!name || !evt_Commands) return nullptr;
  for (int32_t i = 0; i < EVT_COMMANDS; ++i)
    if (evt_Commands[i].function && std::strcmp(evt_Commands[i].name, name) == 0) return &evt_Commands[i];
  return nullptr;
}

// The name is cut to the stored length first, so an overlong name still finds its variable; of two
// equal names the earlier import wins.
evt_Variable* evt_FindHostVariable(const char* name) {
  char cut[EVT_VAR_NAME];
  std::snprintf(cut, sizeof cut, "%s", name ? name : "");
  for (int32_t i = 0; i < g_host_count; ++i)
    if (std::strcmp(g_host[i].name, cut) == 0) return &g_host[i];
  return nullptr;
}

int32_t evt_CallCommand(const evt_Command* cmd) {
  evt_Script* sc = evt_Current;
  if (!cmd || !sc || !sc->pos || !sc->source) return 0;
  // Left in place, the bracket would be evaluated as a nested group and the argument commas would
  // be lost inside it.
  if (*sc->pos) ++sc->pos; // the "(" directly behind the name
  evt_Call call{};
  call.count = cmd->param_count;
  if (cmd->param_count == 0) {
    evt_Token t;
    evt_NextToken(&t);
  }
  for (int32_t i = 0; i < cmd->param_count; ++i) {
    // Keeps the text of an earlier string out of an argument that yields none.
    if (cmd->param_types[i] == EVT_T_STRING) evt_StringRegister[0] = 0;
    const int32_t v = evt_Evaluate(nullptr);
    float f = 0.0f;
    // Must be asked right after the evaluation, as the next one overwrites it. A lone 1.5 arrives
    // as 1.5; a computed value is the integer result converted.
    const bool lone = evt_LastWasFloat(&f);
    // An argument can itself call commands that stop or free the script.
    if (!(sc->flags & EVT_F_RUNNING) || !sc->source) return 0;
    switch (cmd->param_types[i]) {
    case EVT_T_BYTE: call.words[i] = v & 0xFF; break;
    case EVT_T_FLOAT:
      call.floats[i] = lone ? f : float(v);
      std::memcpy(&call.words[i], &call.floats[i], 4);
      break;
    case EVT_T_STRING:
      std::snprintf(call.text[i], EVT_TEXT, "%s", evt_StringRegister);
      call.words[i] = i + 1; // the buffer of this call
      break;
    default: call.words[i] = v; break;
    }
  }
  // The last argument has to end at the bracket. For two parameters, f(1,2,3) ends at a comma, and
  // f(1) runs on to the semicolon behind the call.
  if (cmd->param_count > 0 && evt_LastOperator != EVT_OP_RPAREN) {
    evt_Error(sc, sc->pos, "Expecting ')'...possible wrong parameter-count");
    evt_StopScript(sc);
    return 0;
  }
  // The running command must see a first call even when it is reached from within a resumed one,
  // so the outer value is put aside and restored.
  const evt_Command* resumed = evt_ResumedCommand;
  evt_ResumedCommand = nullptr;
  sc->wait = nullptr;
  const int32_t result = cmd->function(sc, call);
  evt_ResumedCommand = resumed;
  if (!sc->source) return result; // the command ended its own script
  // Outside single-step mode a wait is kept for ecmd_Sleep alone; other commands have their wait
  // cleared and the script goes on. Floats need no saving, as their bits are in the words.
  if (sc->wait && (sc->wait == ecmd_Sleep || sc->step_mode == EVT_STEP_SINGLE)) {
    std::memcpy(sc->saved_words, call.words, sizeof sc->saved_words);
    std::memcpy(sc->saved_text, call.text, sizeof sc->saved_text);
    sc->pending = cmd;
  } else {
    sc->wait = nullptr;
  }
  return result;
}

void evt_ResumeCommand(evt_Script* sc) {
  if (!sc) return;
  const evt_Command* cmd = sc->pending;
  // Cleared before the call: a command that is not finished has to set wait again, which makes it
  // pending once more below.
  sc->pending = nullptr;
  sc->wait = nullptr;
  if (!cmd || !cmd->function) return;
  evt_Call call{};
  call.count = cmd->param_count;
  std::memcpy(call.words, sc->saved_words, sizeof call.words);
  std::memcpy(call.text, sc->saved_text, sizeof call.text);
  for (int32_t i = 0; i < cmd->param_count; ++i)
    if (cmd->param_types[i] == EVT_T_FLOAT) std::memcpy(&call.floats[i], &call.words[i], 4);
  const evt_Command* resumed = evt_ResumedCommand;
  evt_ResumedCommand = cmd;
  cmd->function(sc, call);
  evt_ResumedCommand = resumed;
  if (sc->source && sc->wait) sc->pending = cmd;
}

// Registering the same function again returns its existing id, the index + 1.
int32_t evt_RegisterUserFunction(evt_UserFunction function) {
  if (!function) return 0;
  for (int32_t i = 0; i < EVT_USER_FUNCTIONS; ++i)
    if (g_user[i] == function) return i + 1;
  for (int32_t i = 0; i < EVT_USER_FUNCTIONS; ++i)
    if (!g_user[i]) {
      g_user[i] = function;
      return i + 1;
    }
  err_Message("evt_RegisterUserFunction: Too many userfunctions!");
  return 0;
}

evt_UserFunction evt_GetUserFunction(int32_t id) {
  return id >= 1 && id <= EVT_USER_FUNCTIONS ? g_user[id - 1] : nullptr;
}

int32_t evt_MakeHandle(uint8_t kind, void* record) {
  if (!record || kind == 0) return 0;
  int32_t free_index = -1;
  for (int32_t i = 0; i < EVT_HANDLES; ++i) {
    HandleEntry& e = g_handles[i];
    // Done before the comparison, so a new record at the address of a dead one gets a new
    // generation and not the old handle.
    if (e.kind && !alive(e)) release(e); // a record that is gone gives its entry back
    if (e.kind == kind && e.record == record) return handle_of(i);
    if (!e.kind && free_index < 0) free_index = i;
  }
  if (free_index < 0) {
    err_Message("evt_MakeHandle: Too many handles!");
    return 0;
  }
  HandleEntry& e = g_handles[free_index];
  e.record = record;
  e.kind = kind;
  // Runs from 1 to 0x7FFF and then back to 1. It is never 0 and leaves the top bit clear, so
  // handles stay positive.
  e.gen = uint16_t(e.gen % 0x7FFF + 1);
  e.tracked = m_is_valid(record) ? 1 : 0;
  e.serial = kind == EVT_H_OBJECT && e.tracked ? static_cast<const d3_Object*>(record)->serial : 0;
  return handle_of(free_index);
}

// Reports nothing on failure, which lets callers probe a handle; evt_ResolveHandle adds the script
// error and accepts 0 as no record.
bool evt_LookupHandle(uint8_t kind, int32_t handle, void** record) {
  *record = nullptr;
  const uint32_t h = uint32_t(handle);
  const int32_t index = int32_t(h & 0xFFFF) - 1;
  const uint16_t gen = uint16_t(h >> 16);
  if (handle == 0 || index < 0 || index >= EVT_HANDLES) return false;
  HandleEntry& e = g_handles[index];
  if (e.kind != kind || e.gen != gen || !alive(e)) return false;
  *record = e.record;
  return true;
}

bool evt_ResolveHandle(evt_Script* script, uint8_t kind, int32_t handle, void** record) {
  *record = nullptr;
  if (handle == 0 || evt_LookupHandle(kind, handle, record)) return true;
  evt_Error(script, script ? script->pos : nullptr, "Invalid handle");
  return false;
}

void evt_ReleaseHandle(void* record) {
  if (!record) return;
  for (HandleEntry& e : g_handles)
    if (e.record == record) release(e);
}

// Generations restart too, so a handle kept across this call could match a new record. No script
// may still hold one.
void evt_ResetHandles() {
  for (HandleEntry& e : g_handles) e = HandleEntry{};
}

void ecmd_RegisterAll() {
  ecmd_RegisterBasic();
  ecmd_RegisterObjects();
  ecmd_RegisterCharacters();
  ecmd_RegisterSound();
}
