// The script slots and their scheduler: 128 slots loaded from files below the scripts
// folder, started at main, stepped once a frame by MASTER, paused while their room is not
// shown, made to wait by commands, stopped through their exit function; the error ring of
// the last 31 errors. Main thread only. The language is evt_lang.h, commands evt_cmd.h.
#pragma once
#include <cstdint>

#include "scripts/evt_lang.h"

constexpr int EVT_SLOTS = 128;
constexpr int EVT_ERRORS = 31;
constexpr int EVT_ERROR_TEXT = 128;
constexpr int EVT_NESTING = 32;
constexpr uint32_t EVT_TICK_MS = 14;

struct evt_ErrorLine {
  int32_t line;
  char text[EVT_ERROR_TEXT];
};

extern evt_Script* evt_Scripts; // the slot table, null before evt_Init
extern int32_t evt_NextScriptId;
extern int32_t evt_LastEventScriptId;
extern evt_ErrorLine evt_ErrorRing[EVT_ERRORS];
extern int32_t evt_ErrorPos; // the entry written next

// One typed start argument of main: the value for int and byte parameters, the text for
// string parameters.
struct evt_StartArg {
  int32_t value;
  const char* text;
};

void evt_Init();
void evt_Close();
// Loads a script file (a path of the virtual file system); the slot, or null.
evt_Script* evt_LoadScript(const char* path);
// Loads a script from text already read (at most EVT_MAX_SOURCE bytes of it) under a path.
evt_Script* evt_LoadScriptText(const char* path, const char* text, int32_t len);
// The same for a name below the scripts folder.
evt_Script* evt_LoadScriptFile(const char* name);
// The scripts folder ("scripts\\", below the game folder).
const char* evt_GetScriptPath();
// Pre-pass and start at main; 1 on success, 0 otherwise (a failed pre-pass frees the slot).
int32_t evt_RunScript(evt_Script* script);
// The same with count arguments for main's parameters: each an integer, or for a string
// parameter a const char* of the host. 1 on success, 0 otherwise.
int32_t evt_RunScriptArgs(evt_Script* script, int32_t argc, const intptr_t* args);
int32_t evt_RunScriptTyped(evt_Script* script, int32_t argc, const evt_StartArg* args);
// Splits text at blanks: a word beginning with a digit is an integer, any other a string.
int32_t evt_RunScriptArgLine(evt_Script* script, const char* text);
// 1 when the slot was freed, 0 when its exit function was started instead or it is null.
int32_t evt_StopScript(evt_Script* script);
void evt_StepScript(evt_Script* script);
void evt_RunScripts();
void evt_KillAllScripts();
void evt_FreeScript(evt_Script* script);
evt_Script* evt_GetScriptById(int32_t id);
evt_Script* evt_FindScriptByName(const char* name);
int32_t evt_CountScripts();
int32_t evt_GetScriptMemSize(const evt_Script* script);
void evt_ClearRoomId();
// The figure whose behaviour the script is: its script id becomes the running id.
void evt_SetOwner(evt_Script* script, ch_Character* figure);
// Loads and starts a scene event's script: its running id, or -1.
int32_t evt_RunEventScript(void* object, int32_t event, const char* name);
// The scene loader's factory: every event gets evt_RunEventScript.
using evt_EventHandler = int32_t (*)(void* object, int32_t event, const char* name);
evt_EventHandler evt_GetEventScriptHandler(void* object, int32_t event, const char* text);
// Runs the camera script of that name below the scripts folder until it has ended, the
// frames driven by the given procedure (false: stop waiting).
void evt_RunScriptAndWait(const char* name, bool (*frame)());

// Records an error of a script at a position (null script: the current one at its
// position) into the ring and the script log.
void evt_Error(evt_Script* script, const char* position, const char* text);
// Writes a line into the ring as it stands (line 0).
void evt_RingLine(const char* text);
// The entry written last ("" none).
const char* evt_LastError();
