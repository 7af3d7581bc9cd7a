// The basic script commands: randomness from this machine's own stream, time, starting and
// stopping scripts, Sleep and the host callbacks.
#include <cstdint>

#include "platform/rnd.h"
#include "platform/tb.h"
#include "scripts/evt.h"
#include "scripts/evt_cmd.h"

namespace {

// Stands in for the print commands too: scripts may call them, and their arguments are ignored.
int32_t dummy(evt_Script*, const evt_Call&) { return 0; }

int32_t rnd(evt_Script*, const evt_Call& c) {
  const int32_t n = evt_ArgInt(c, 0);
  // Zero is answered before the modulo, which would otherwise divide by zero. A draw of 20 with n
  // = 6 gives 2.
  if (n == 0) return 0;
  return rnd_LocalRand() % n; // a local draw: scripts are presentation
}

int32_t get_time(evt_Script*, const evt_Call&) {
  // Time advances in whole ticks, so two calls within one tick return the same number of
  // milliseconds.
  return int32_t(tb_Ticks.load() * EVT_TICK_MS);
}

int32_t started(evt_Script* sc, int32_t argc, const evt_StartArg* args) {
  // A file that failed to load arrives here as null and gives 0, the same result as a failed
  // start, so scripts test only one value.
  if (!sc) return 0;
  const int32_t id = sc->id;
  const int32_t ok = argc ? evt_RunScriptTyped(sc, argc, args) : evt_RunScript(sc);
  return ok ? id : 0;
}

int32_t run_script(evt_Script*, const evt_Call& c) {
  return started(evt_LoadScriptFile(evt_ArgText(c, 0)), 0, nullptr);
}

int32_t run_script_int(evt_Script*, const evt_Call& c) {
  const evt_StartArg arg{evt_ArgInt(c, 1), ""};
  return started(evt_LoadScriptFile(evt_ArgText(c, 0)), 1, &arg);
}

// An int parameter receiving the text gets 0.
int32_t run_script_string(evt_Script*, const evt_Call& c) {
  const evt_StartArg arg{0, evt_ArgText(c, 1)};
  return started(evt_LoadScriptFile(evt_ArgText(c, 0)), 1, &arg);
}

int32_t stop_script(evt_Script*, const evt_Call& c) {
  if (evt_Script* s = evt_GetScriptById(evt_ArgInt(c, 0))) evt_StopScript(s);
  return 0;
}

int32_t find_script(evt_Script*, const evt_Call& c) {
  const evt_Script* s = evt_FindScriptByName(evt_ArgText(c, 0));
  return s ? s->id : 0;
}

int32_t kill_local_scripts(evt_Script* sc, const evt_Call&) {
  if (!evt_Scripts) return 0;
  // Only running scripts of the caller's own room are stopped; the caller is skipped so that it
  // can carry on after the command.
  const int32_t room = sc->room;
  for (int32_t i = 0; i < EVT_SLOTS; ++i) {
    evt_Script* s = &evt_Scripts[i];
    if (s != sc && (s->flags & EVT_F_RUNNING) && s->room == room) evt_StopScript(s);
  }
  return 0;
}

int32_t call_user(evt_Script* sc, const evt_Call& c) {
  evt_UserFunction f = evt_GetUserFunction(evt_ArgInt(c, 0));
  if (!f) {
    evt_Error(sc, sc->pos, "CallUserFunction(): Invalid userfunction");
    return 0;
  }
  // The plain form passes 0 as the second value, where the extended one passes the script's third
  // argument.
  f(evt_ArgInt(c, 1), 0);
  return 1;
}

int32_t call_user_extended(evt_Script* sc, const evt_Call& c) {
  evt_UserFunction f = evt_GetUserFunction(evt_ArgInt(c, 0));
  if (!f) {
    evt_Error(sc, sc->pos, "CallUserFunctionExtended(): Invalid userfunction");
    return 0;
  }
  f(evt_ArgInt(c, 1), evt_ArgInt(c, 2));
  return 1;
}

} // namespace

// The first call notes the start tick and makes itself the wait function, so even Sleep(0) waits
// once. Each resumed call either sets the wait again or leaves it unset, which lets the script go
// on.
int32_t ecmd_Sleep(evt_Script* sc, const evt_Call& c) {
  const int32_t ms = evt_ArgInt(c, 0);
  const uint32_t now = tb_Ticks.load();
  if (!evt_IsResumed()) {
    sc->wait = ecmd_Sleep;
    sc->sleep_start = now;
    return 1;
  }
  // Milliseconds are rounded down to ticks. If a tick were 10 ms, Sleep(255) begun at tick 1000
  // would wait until tick 1025. With -1 the wait is renewed on every resume, so only something
  // outside this command ends it.
  if (ms == -1 || sc->sleep_start + uint32_t(ms / int32_t(EVT_TICK_MS)) > now) sc->wait = ecmd_Sleep;
  return 1;
}

void ecmd_RegisterBasic() {
  constexpr uint8_t I = EVT_T_INT, S = EVT_T_STRING, F = EVT_T_FLOAT;
  // The type arrays fix the argument order the functions rely on: si puts the file name at index 0
  // and the number at index 1, as run_script_int reads them. The count passed with an array must
  // equal its length.
  const uint8_t i1[] = {I}, s1[] = {S}, f1[] = {F}, si[] = {S, I}, ss[] = {S, S}, ii[] = {I, I}, iii[] = {I, I, I};
  evt_ImportCommand("ecmd_Dummy", dummy, EVT_T_VOID, 0, nullptr);
  evt_ImportCommand("Print", dummy, EVT_T_VOID, 1, s1);
  evt_ImportCommand("PrintInt", dummy, EVT_T_VOID, 1, i1);
  evt_ImportCommand("PrintFloat", dummy, EVT_T_VOID, 1, f1);
  evt_ImportCommand("rnd", rnd, EVT_T_INT, 1, i1);
  evt_ImportCommand("GetTime", get_time, EVT_T_INT, 0, nullptr);
  evt_ImportCommand("RunScript", run_script, EVT_T_INT, 1, s1);
  evt_ImportCommand("RunScriptInt", run_script_int, EVT_T_INT, 2, si);
  evt_ImportCommand("RunScriptString", run_script_string, EVT_T_INT, 2, ss);
  evt_ImportCommand("StopScript", stop_script, EVT_T_VOID, 1, i1);
  evt_ImportCommand("Sleep", ecmd_Sleep, EVT_T_VOID, 1, i1);
  evt_ImportCommand("FindScript", find_script, EVT_T_INT, 1, s1);
  evt_ImportCommand("KillLocalScripts", kill_local_scripts, EVT_T_INT, 0, nullptr);
  evt_ImportCommand("CallUserFunction", call_user, EVT_T_INT, 2, ii);
  evt_ImportCommand("CallUserFunctionExtended", call_user_extended, EVT_T_INT, 3, iii);
}
