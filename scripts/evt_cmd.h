// Command binding: the table of the 256 native commands scripts call by name, the host
// variables scripts see after their own, the calling convention, the host functions scripts
// may call back by id, and the handles by which scripts hold engine records. The command
// families register at start: ecmd_RegisterBasic, ecmd_RegisterObjects,
// ecmd_RegisterCharacters, ecmd_RegisterSound, in that order.
#pragma once
#include <cstdint>

#include "scripts/evt_lang.h"

constexpr int EVT_COMMANDS = 256;
constexpr int EVT_CMD_NAME = 32; // 31 characters
constexpr int EVT_CMD_PARAMS = 8;

// The arguments of one call: a word per parameter (a string's word is its buffer's index
// + 1), the string buffers of this call and the float values.
struct evt_Call {
  int32_t count;
  int32_t words[EVT_CMD_PARAMS];
  char text[EVT_CMD_PARAMS][EVT_TEXT];
  float floats[EVT_CMD_PARAMS];
};
inline int32_t evt_ArgInt(const evt_Call& c, int i) { return c.words[i]; }
inline const char* evt_ArgText(const evt_Call& c, int i) { return c.text[i]; }
inline float evt_ArgFloat(const evt_Call& c, int i) { return c.floats[i]; }

struct evt_Command {
  char name[EVT_CMD_NAME]; // empty: free
  int32_t param_count;
  uint8_t param_types[EVT_CMD_PARAMS];
  evt_CommandFn function; // null: free
  uint8_t return_type;
};

extern evt_Command* evt_Commands; // the table, null before evt_Init
// The command being resumed in this call, null on a first call.
extern const evt_Command* evt_ResumedCommand;

// Allocates the empty command table and the host-variable table; frees them.
void evt_OpenCommands();
void evt_CloseCommands();
// 1, or 0 with a report when the name is too long, exists, or the table is full.
int32_t evt_ImportCommand(const char* name, evt_CommandFn function, uint8_t return_type, int32_t param_count,
                          const uint8_t* param_types);
// Appends a host variable of one int element over the host's storage.
void evt_ImportVariable(const char* name, int32_t* storage, uint8_t type);
const evt_Command* evt_FindCommand(const char* name);
evt_Variable* evt_FindHostVariable(const char* name);
// Reads the argument list of a command behind its name and calls it; the result.
int32_t evt_CallCommand(const evt_Command* command);
// Calls a pending command again with its saved arguments.
void evt_ResumeCommand(evt_Script* script);
// True when the running command is being resumed.
inline bool evt_IsResumed() { return evt_ResumedCommand != nullptr; }

// Host functions scripts call with CallUserFunction(Extended): an id from 1, 0 when full.
using evt_UserFunction = void (*)(int32_t a, int32_t b);
constexpr int EVT_USER_FUNCTIONS = 32;
int32_t evt_RegisterUserFunction(evt_UserFunction function);
evt_UserFunction evt_GetUserFunction(int32_t id);

// Handles: one table of index and generation, 0 = none. A handle of a record that is gone
// resolves to null and records an error in the script.
enum : uint8_t {
  EVT_H_OBJECT = 1,
  EVT_H_FIGURE = 2,
  EVT_H_BANK = 3,
  EVT_H_VOICE = 4,
  EVT_H_PARTICLES = 5,
  EVT_H_RAIN = 6,
};
constexpr int EVT_HANDLES = 1024;
int32_t evt_MakeHandle(uint8_t kind, void* record);
// True with the record (null for handle 0); false for a stale or foreign handle, recorded
// as "Invalid handle" in the calling script.
bool evt_ResolveHandle(evt_Script* script, uint8_t kind, int32_t handle, void** record);
// The same without a record in the script: false for 0, a stale or a foreign handle.
bool evt_LookupHandle(uint8_t kind, int32_t handle, void** record);
void evt_ReleaseHandle(void* record);
void evt_ResetHandles();

// Sleep (ms), of the basic family: its waits are kept in every step mode.
int32_t ecmd_Sleep(evt_Script* script, const evt_Call& call);

// The command families.
void ecmd_RegisterBasic();
void ecmd_RegisterObjects();
void ecmd_RegisterCharacters();
// The sample the figures' footsteps use, set by the scripts ("normal_s" at the start).
extern char ecmd_StepSample[EVT_TEXT];
void ecmd_RegisterSound();
void ecmd_RegisterAll();

// The speaker constants of the sound commands.
extern int32_t ecmd_Speakers[8];
